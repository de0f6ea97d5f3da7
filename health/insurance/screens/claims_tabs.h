#pragma once
// The claims workspace's own tabs, thin views over the states of claims_state.h: «المطالبات» (the list by
// status, the check before sending, export and send, the form, the NPHIES message and the payer's answer),
// «الدفعات وأعمار الذمم» (what payers owe by age, and their payments) and «نفيس والطابور» (the send queue
// and the message log). Work that reads or writes runs on a worker through runWithFeedback; a result that
// arrives after the tab is gone is dropped.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "health/insurance/nphies/claims_state.h"
#include "ui/widgets/xlsx_export.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class DatePickButton;
class EmptyStateView;
class FormTextField;

class PayerReplyDialog : public QDialog {
    Q_OBJECT
public:
    // With the claim's lines, a partial answer lets the user tick those the payer refused.
    PayerReplyDialog(const ClaimListRow& claim, QWidget* parent = nullptr, std::vector<ClaimLineCorrection> lines = {});
    void chooseStatus(const std::string& status);
    // The reply as typed: the amount only for a partial one, empty texts as none.
    PayerReply reply() const;
    FormTextField* amountField() const { return amount_; }
    FormTextField* referenceField() const { return reference_; }
    FormTextField* noteField() const { return note_; }
    // The box of each line given, in their order: ticked when the payer refused it.
    const std::vector<QCheckBox*>& refusedBoxes() const { return refusedBoxes_; }
    // Everything typed and ticked, so that an answer the save refuses is asked again as it was.
    struct Typed {
        std::string status;
        QString amount, reference, note;
        std::vector<bool> refused;
    };
    Typed typed() const;
    void restore(const Typed& typed);

private:
    void showFields();
    std::string status_ = "accepted";
    QButtonGroup* segments_;
    FormTextField *amount_, *reference_, *note_, *reason_;
    std::vector<ClaimLineCorrection> lines_;
    QWidget* refusedPanel_ = nullptr;
    std::vector<QCheckBox*> refusedBoxes_;
};

// The correction of a draft or refused claim: each line's standard code, shown name and (on a dental claim)
// tooth, beside the amount it claims, and the diagnoses, the main one first.
class ClaimCorrectionDialog : public QDialog {
    Q_OBJECT
public:
    ClaimCorrectionDialog(ClaimCorrection correction, QWidget* parent = nullptr);
    // The correction as typed: the first diagnosis row is the main one.
    ClaimCorrection correction() const;
    struct LineFields {
        FormTextField *code = nullptr, *display = nullptr, *tooth = nullptr;
    };
    struct DiagnosisFields {
        FormTextField *code = nullptr, *display = nullptr;
    };
    const std::vector<LineFields>& lineFields() const { return lines_; }
    const std::vector<DiagnosisFields>& diagnosisFields() const { return diagnoses_; }
    void addDiagnosisRow(const ClaimDiagnosisCorrection& diagnosis = {});
    QPushButton* addDiagnosisButton() const { return addDiagnosis_; }

private:
    ClaimCorrection base_;
    std::vector<LineFields> lines_;
    std::vector<DiagnosisFields> diagnoses_;
    QVBoxLayout* diagnosisList_;
    QPushButton* addDiagnosis_;
};

class ClaimsTab : public QWidget {
    Q_OBJECT
public:
    explicit ClaimsTab(HealthContext context, NphiesExchangeOptions options = {}, QWidget* parent = nullptr);
    ClaimsState& state() { return state_; }
    void loadClaims();
    void chooseFilter(std::optional<std::string> status);
    void checkClaimsBeforeSending();
    void exportAndSendReadyClaims();
    void printClaimForm(std::int64_t claimId);
    void showClaimMessage(std::int64_t claimId);
    void openPayerReplyDialog(const ClaimListRow& claim);
    void openClaimCorrection(std::int64_t claimId);

    QComboBox* filterBox() const { return filter_; }
    QPushButton* checkButton() const { return check_; }
    QPushButton* sendButton() const { return send_; }
    QCheckBox* tick(std::size_t row) const { return row < ticks_.size() ? ticks_[row] : nullptr; }
    QPushButton* replyButton(std::size_t row) const { return row < replies_.size() ? replies_[row] : nullptr; }
    QPushButton* correctButton(std::size_t row) const { return row < corrects_.size() ? corrects_[row] : nullptr; }

    // Tests stand in for the user: the save dialog of the workbook, the payer reply dialog and the check
    // result (none: the real dialogs).
    AskSavePath askSavePath;
    std::function<bool(PayerReplyDialog&)> answerReply;
    std::function<bool(ClaimCorrectionDialog&)> answerCorrection;
    std::function<void(const ClaimCheckResult&)> showCheckResult;
    // The form dialog opened by the last print (none before).
    QDialog* lastForm() const { return lastForm_; }

signals:
    void reloaded();
    void sendFinished(const QString& message);
    void formShown();

private:
    void redraw();
    // The dialog of one answer; a save refused (the claim answered meanwhile, an amount out of range) is said
    // and the dialog asked again with what was typed.
    void askPayerReply(const ClaimListRow& claim, const std::vector<ClaimLineCorrection>& lines,
                       const std::optional<PayerReplyDialog::Typed>& typed);
    HealthContext context_;
    NphiesExchangeOptions options_;
    ClaimsState state_;
    QComboBox* filter_;
    QPushButton *check_, *send_;
    QVBoxLayout* list_;
    EmptyStateView* empty_;
    std::vector<QCheckBox*> ticks_;
    std::vector<QPushButton*> replies_;
    std::vector<QPushButton*> corrects_;
    QDialog* lastForm_ = nullptr;
};

class NphiesQueueTab : public QWidget {
    Q_OBJECT
public:
    explicit NphiesQueueTab(HealthContext context, NphiesExchangeOptions options = {}, QWidget* parent = nullptr);
    void listNphiesMessages();
    void runPollFromQueue();
    void runRetryFromQueue();
    void showLoggedMessage(std::int64_t messageId);
    const NphiesQueueLists& lists() const { return lists_; }
    QPushButton* pollButton() const { return poll_; }
    QPushButton* retryButton() const { return retry_; }

signals:
    void reloaded();

private:
    void redraw();
    HealthContext context_;
    NphiesQueueState state_;
    NphiesQueueLists lists_;
    QPushButton *poll_ = nullptr, *retry_ = nullptr;
    QVBoxLayout* list_;
};

class PayerPaymentDialog : public QDialog {
    Q_OBJECT
public:
    PayerPaymentDialog(PayerPaymentState& state, QWidget* parent = nullptr);
    // The search picker over the accounts of the kind; tests choose accounts without it.
    std::function<std::optional<PayerPaymentState::Account>(const std::string& title, ClaimStore::PaymentAccountKind kind)>
        pickAccount;
    // "ترحيل التسوية": closes only when the payment can be posted as typed; otherwise says what is missing and
    // keeps everything typed.
    void accept() override;
    QPushButton* postButton() const { return post_; }
    QPushButton* bankButton() const { return bank_; }
    QPushButton* discountsButton() const { return discounts_; }
    QString refusalText() const;

private:
    void redrawClaims();
    PayerPaymentState& state_;
    QVBoxLayout* claims_;
    QPushButton *bank_, *discounts_, *post_;
    QLabel* refusal_;
    DatePickButton* date_;
};

class PayerAgingTab : public QWidget {
    Q_OBJECT
public:
    explicit PayerAgingTab(HealthContext context, QWidget* parent = nullptr);
    void loadAgingRows();
    void openPayerPaymentDialog();
    const std::vector<AgingLine>& lines() const { return lines_; }
    QPushButton* paymentButton() const { return pay_; }
    // Tests fill the dialog's state instead of a user; true posts.
    std::function<bool(PayerPaymentState&)> answerPayment;

signals:
    void reloaded();
    // A payment was posted: the claims it settled are paid now, and a list showing them is out of date.
    void paymentPosted();

private:
    void askAndPost(PayerPaymentState state);
    void redraw();
    HealthContext context_;
    std::vector<AgingLine> lines_;
    QPushButton* pay_ = nullptr;
    QVBoxLayout* table_;
};

}  // namespace tesvar
