#pragma once
// The partner card (create or edit one customer or vendor with its opening balance) and the quick customer
// dialog of the sales screens: thin views over PartnerCardState and QuickCustomerState.

#include <QColor>
#include <QDialog>

#include <functional>
#include <optional>

#include "trade/partners/partner_states.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class LabeledCheckbox;

// The CRM file button of a saved customer's card (kind "customer"): app fills the slot; an empty slot, or a
// maker that gives no widget (module off, no right), leaves the card without it.
using PartnerCrmFileButton = std::function<QWidget*(const std::string& kind, std::int64_t id)>;
PartnerCrmFileButton& partnerCrmFileButton();

class PartnerCardDialog : public QDialog {
    Q_OBJECT
public:
    PartnerCardDialog(std::function<PartnerService&()> service, std::optional<Partner> partner, std::string kind,
                      QColor accent, QWidget* parent = nullptr);
    PartnerCardState& state() { return state_; }
    // The save button's action: closes with Accepted when saved, else shows the error toast.
    void save();
    QPushButton* saveButton() const { return save_; }
    QLineEdit* field(const char* name) const;

private:
    void build();
    void refreshTaxable();
    // After a customer's save: its mobile's leads that no customer holds are linked when the user agrees.
    void offerLeadLink();
    std::function<PartnerService&()> service_;
    PartnerCardState state_;
    QColor accent_;
    QPushButton* save_ = nullptr;
    LabeledCheckbox* taxable_ = nullptr;
    QLabel* simplifiedNote_ = nullptr;
};

class QuickCustomerDialog : public QDialog {
    Q_OBJECT
public:
    QuickCustomerDialog(std::function<PartnerService&()> service, QColor accent, QWidget* parent = nullptr);
    QuickCustomerState& state() { return state_; }
    void save();
    const std::optional<Partner>& saved() const { return saved_; }
    QPushButton* saveButton() const { return save_; }

private:
    void rebuild();
    std::function<PartnerService&()> service_;
    QuickCustomerState state_;
    QColor accent_;
    QVBoxLayout* body_ = nullptr;
    QPushButton* save_ = nullptr;
    std::optional<Partner> saved_;
};

// The trading documents' quick entry of a vendor (or a customer, or both for stock notes): the saved partner,
// or none.
std::optional<Partner> addQuickVendor(QWidget* context, std::function<PartnerService&()> service, std::string typed,
                                      std::string kind, QColor accent);

// The saved customer, or none when the user cancels.
std::optional<Partner> showQuickAddCustomerDialog(QWidget* context, QColor accent,
                                                  std::function<PartnerService&()> service);
// The partner of a document, as stored after a save in its card; none when cancelled, missing or the walk-in
// customer (whose refusal is shown as a toast).
std::optional<Partner> editPartnerFromDocument(QWidget* context, PartnerService& service, std::int64_t partnerId,
                                               QColor accent);

}  // namespace tesvar
