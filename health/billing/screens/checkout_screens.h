#pragma once
// The checkout's views: the bill dialog over CheckoutState, checkoutClinicVisit that opens it and prints the
// receipt after a save, and the two desk printouts (the visit receipt and the service ticket) shown in the
// printable dialog.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "health/billing/bill_receipt.h"
#include "health/billing/checkout_state.h"
#include "printing/screens/printable_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tesvar {

class BnplPaymentService;

class BillDialog : public QDialog {
    Q_OBJECT
public:
    explicit BillDialog(CheckoutState state, QWidget* parent = nullptr);
    std::optional<std::int64_t> billId() const { return billId_; }
    const CheckoutState& state() const { return state_; }

    QLineEdit* pointsField() const { return points_; }
    QLineEdit* paidField() const { return paid_; }
    QComboBox* methodBox() const { return method_; }
    QPushButton* saveButton() const { return save_; }
    QTableWidget* table() const { return table_; }
    void applyPoints();
    void save();

    // Seams the tests replace: the provider's payment dialog (the approved payment, or none) and the payment
    // service the capture and withdrawal go through.
    std::function<std::optional<BnplPayment>(const std::string& provider, const CheckoutState& state)> startPayment;
    std::function<std::shared_ptr<BnplPaymentService>(const std::string& provider)> paymentService;

signals:
    void saveFinished();

private:
    void drawPoints();
    void drawNote();
    void saveWithInstalments(const std::string& provider);
    CheckoutState state_;
    std::optional<std::int64_t> billId_;
    QLineEdit* points_ = nullptr;
    QLabel* pointsText_ = nullptr;
    QLineEdit* paid_ = nullptr;
    QComboBox* method_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* save_ = nullptr;
    QTableWidget* table_ = nullptr;
    bool busy_ = false;
};

// Loads the visit's billing (a failure or nothing to bill: a red toast and none), shows the bill dialog and,
// after a save, the visit receipt. The saved bill's id, or none.
std::optional<std::int64_t> checkoutClinicVisit(QWidget* parent, const HealthContext& context, std::int64_t visitId);

// The printouts as views, laid out for the printable dialog.
QWidget* billReceiptView(const BillReceipt& receipt);
QWidget* serviceTicketView(const ServiceTicket& ticket);
// The ticket's paper: 80 mm wide, as tall as the view laid out at its 300 width, 5 mm margins.
PrintablePageFormat serviceTicketPage(QWidget* view);

// Shown in the printable dialog; a missing bill or visit shows nothing (none).
PrintableDialog* printClinicBillReceipt(QWidget* context, const HealthContext& health, std::int64_t billId);
PrintableDialog* printServiceTicket(QWidget* context, const HealthContext& health, std::int64_t visitId);

}  // namespace tesvar
