/*
 * Builds the question about an unanswered card charge and keeps the cashier's answer. The approval
 * path needs a code, while the other path can be taken at once, and each stores answer_ before it
 * accepts the dialog. askUnknownCardCharge() runs the dialog modally and hands that answer back.
 */
#include "pos/checkout/screens/card_charge_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/format/utf8.h"
#include "pos/checkout/cashier_checkout.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

UnknownCardChargeDialog::UnknownCardChargeDialog(const std::string& message, QColor accent, QWidget* parent)
    : QDialog(parent) {
    setObjectName("unknown-card-charge-dialog");
    setWindowTitle(trq(std::string(kUnknownChargeTitle)));
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(trq(std::string(kUnknownChargeTitle)), this);
    header->setFixedHeight(40);
    header->setStyleSheet(QString("background: %1; color: white; font-weight: bold; padding: 0 12px;").arg(accent.name()));
    layout->addWidget(header);
    auto* text = new QLabel(trq(message), this);
    text->setObjectName("unknown-card-charge-message");
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* caption = new QLabel(trq(std::string(kUnknownChargeAuthCode)), this);
    layout->addWidget(caption);
    authCode_ = new QLineEdit(this);
    authCode_->setObjectName("unknown-card-charge-code");
    authCode_->setMaxLength(32);
    layout->addWidget(authCode_);
    auto* buttons = new QHBoxLayout;
    approved_ = new QPushButton(trq(std::string(kUnknownChargeShowedApproval)), this);
    approved_->setObjectName("unknown-card-charge-approved");
    // Starts disabled because the code field starts empty; the textChanged handler below enables
    // it.
    approved_->setEnabled(false);
    failed_ = new QPushButton(trq(std::string(kUnknownChargeDidNotGoThrough)), this);
    failed_->setObjectName("unknown-card-charge-failed");
    buttons->addWidget(approved_);
    buttons->addWidget(failed_);
    layout->addLayout(buttons);
    // The approval counts only with the code the terminal shows: it is what the receipt and the
    // reconciliation carry.
    connect(authCode_, &QLineEdit::textChanged, this,
            [this](const QString& t) { approved_->setEnabled(!utf8::trim(t.toStdString()).empty()); });
    connect(approved_, &QPushButton::clicked, this, [this] {
        const std::string code(utf8::trim(authCode_->text().toStdString()));
        // The code is trimmed and checked again here, so " 123 " is stored as "123" and a code of
        // blanks alone is never accepted as an approval.
        if (code.empty()) return;
        answer_ = UnknownChargeAnswer{true, code};
        accept();
    });
    connect(failed_, &QPushButton::clicked, this, [this] {
        // A code already typed is dropped: this answer carries an empty one.
        answer_ = UnknownChargeAnswer{false, {}};
        accept();
    });
}

// The result of exec() is not needed. Closing the window or pressing Escape rejects the dialog
// without setting answer_, so the caller gets none and must treat the charge as still undecided.
std::optional<UnknownChargeAnswer> askUnknownCardCharge(QWidget* parent, const std::string& message, QColor accent) {
    UnknownCardChargeDialog dialog(message, accent, parent);
    dialog.exec();
    return dialog.answer();
}

}  // namespace tesvar
