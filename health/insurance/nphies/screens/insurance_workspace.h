#pragma once
// «المطالبات والموافقات»: the insurance workspace page and its prior-authorisations tab, thin views over
// PriorAuthorizationsState. The list and the saves run on a worker through runWithFeedback; the reply
// dialog only gathers what was typed.

#include <QDialog>
#include <QWidget>

#include <vector>

#include "health/common/health_context.h"
#include "health/insurance/nphies/nphies_gateway.h"
#include "health/insurance/nphies/prior_auths_state.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class DatePickButton;
class EmptyStateView;
class FormTextField;

class PriorAuthReplyDialog : public QDialog {
    Q_OBJECT
public:
    PriorAuthReplyDialog(const std::string& title, PriorAuthReplyForm form, QWidget* parent = nullptr);
    // The values as typed; fields hidden by the status keep their text.
    PriorAuthReplyForm form() const;
    void chooseStatus(const std::string& status);
    FormTextField* numberField() const { return number_; }
    FormTextField* amountField() const { return amount_; }
    FormTextField* noteField() const { return note_; }
    QPushButton* saveButton() const { return save_; }

private:
    void showFields();
    PriorAuthReplyForm form_;
    QButtonGroup* segments_;
    FormTextField *number_, *amount_, *note_;
    DatePickButton* until_;
    QPushButton* save_;
};

class PriorAuthorizationsTab : public QWidget {
    Q_OBJECT
public:
    explicit PriorAuthorizationsTab(HealthContext context, QWidget* parent = nullptr);
    void reload();
    const std::vector<PriorAuthEntry>& entries() const { return entries_; }
    // The entry's "تسجيل الرد" button; none when the entry offers no reply.
    QPushButton* replyButton(std::size_t row) const;
    // Opens the reply dialog (exec) and saves when "حفظ" was pressed.
    void enterReply(const PriorAuthEntry& entry);
    // Tests answer the dialog instead of a user; none: the dialog is shown modally.
    std::function<bool(PriorAuthReplyDialog&)> answerDialog;
    // The request's UCAF/DCAF form in the printable dialog.
    void printForm(std::int64_t priorAuthId);
    QToolButton* printButton(std::size_t row) const { return row < printButtons_.size() ? printButtons_[row] : nullptr; }
    QDialog* lastForm() const { return lastForm_; }

signals:
    void reloaded();
    void formShown();

private:
    void redraw();
    HealthContext context_;
    PriorAuthorizationsState state_;
    std::vector<QToolButton*> printButtons_;
    QDialog* lastForm_ = nullptr;
    std::vector<PriorAuthEntry> entries_;
    QVBoxLayout* list_;
    EmptyStateView* empty_;
    std::vector<QPushButton*> replyButtons_;
};

class ClaimsTab;
class NphiesQueueTab;
class PayerAgingTab;

// «المطالبات والتأمين»: the claims, the prior authorisations, the payments and ageing, and the NPHIES queue.
class InsuranceWorkspace : public QWidget {
    Q_OBJECT
public:
    explicit InsuranceWorkspace(HealthContext context, QWidget* parent = nullptr);
    InsuranceWorkspace(HealthContext context, NphiesExchangeOptions options, QWidget* parent = nullptr);
    QTabWidget* tabs() const { return tabs_; }
    ClaimsTab* claims() const { return claims_; }
    PriorAuthorizationsTab* priorAuthorizations() const { return priorAuths_; }
    PayerAgingTab* payments() const { return payments_; }
    NphiesQueueTab* queue() const { return queue_; }

private:
    QTabWidget* tabs_;
    ClaimsTab* claims_;
    PriorAuthorizationsTab* priorAuths_;
    PayerAgingTab* payments_;
    NphiesQueueTab* queue_;
};

}  // namespace tesvar
