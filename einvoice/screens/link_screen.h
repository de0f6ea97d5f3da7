#pragma once
// The e-invoicing link screen, at the top of the e-invoicing section of the settings screen: how far this
// device's link has come, the link run with the OTP, the certificate request, the devices with a link of
// their own and the period's sales documents with their e-invoice status. It only draws LinkScreenState.
#include <QWidget>

#include "einvoice/screens/link_screen_state.h"

class QLineEdit;
class QVBoxLayout;

namespace tesvar {

class EInvoicingLinkScreen : public QWidget {
public:
    explicit EInvoicingLinkScreen(LinkScreenContext context, QWidget* parent = nullptr);
    LinkScreenState& state() { return *state_; }
    // Rebuilds from the state (after each change).
    void rebuild();

    // The confirmation the actions ask (tests answer it themselves).
    using Confirm = LinkScreenState::Confirm;
    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

private:
    void toast(const std::string& text, bool error);
    void openRequestDialog();

    LinkScreenContext context_;
    LinkScreenState* state_;
    QVBoxLayout* body_;
    QWidget* content_ = nullptr;
    QLineEdit* otp_;
    Confirm confirm_;
};

}  // namespace tesvar
