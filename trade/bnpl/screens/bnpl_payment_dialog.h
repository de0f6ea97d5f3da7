#pragma once
// The modal payment dialog of one buy-now-pay-later session, and startBnplPayment, which every place of
// payment calls: the buyer approves on his own phone (a QR code on this screen, or a link sent to his
// phone) and the dialog returns the approved payment. Provider and database work runs on a worker.
#include <QDialog>
#include <QImage>

#include <memory>
#include <optional>
#include <string>

#include "trade/bnpl/bnpl_payment_dialog_state.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tesvar {

// What a payment is made with, taken from the application at the moment of the payment.
struct BnplPaymentContext {
    std::shared_ptr<DataGateway> gateway;
    BnplTextMap settings;  // the company settings with this device's demo switch over them
    LedgerContext ledger;
    std::optional<std::int64_t> userId;
    std::shared_ptr<BnplTransport> liveTransport;  // none: real HTTP (the tests pass a fake's)
};

// The QR code of `text`: black on white, 220 by 220 points with a white margin of 10.
QImage bnplQrImage(const std::string& text);

class BnplPaymentDialog : public QDialog {
    Q_OBJECT
public:
    BnplPaymentDialog(std::shared_ptr<BnplPaymentService> service, std::shared_ptr<DataGateway> gateway,
                      BnplDialogInputs inputs, bool demo, QWidget* parent = nullptr);
    ~BnplPaymentDialog() override;
    BnplPaymentDialogState& state() { return *state_; }
    const std::optional<BnplPayment>& result() const { return result_; }

    void reject() override;  // Escape, the window's close and "إلغاء" all give the session up the same way

private:
    void redraw();
    std::unique_ptr<BnplPaymentDialogState> state_;
    std::optional<BnplPayment> result_;
    QWidget* form_ = nullptr;
    QWidget* session_ = nullptr;
    QLabel* qr_ = nullptr;
    QLabel* linkLine_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* waiting_ = nullptr;
    QLabel* message_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* email_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* checkNow_ = nullptr;
    std::string shownQr_;
};

// Opens the dialog for the provider and returns the approved payment, or none (the user gave up, or the
// provider key names no provider). Throws DbException without an open company database.
std::optional<BnplPayment> startBnplPayment(QWidget* parent, const BnplPaymentContext& context,
                                            const std::string& providerKey, BnplDialogInputs inputs);

}  // namespace tesvar
