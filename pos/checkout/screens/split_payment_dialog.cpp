/*
 * Splits one sale's total over several payments by editing a SplitPaymentForm. Row widgets write
 * each edit into form_; the figures, the credit note and the confirm button are then read back
 * from it, so no amount is worked out in a widget. Adding or removing a row or changing a method
 * goes through rebuild(), which makes the row widgets anew, while a typed amount needs only
 * refreshFigures(). confirm() stores the accepted payments in result_ before the dialog closes;
 * cancelling leaves it empty.
 */
#include "pos/checkout/screens/split_payment_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "pos/keys/pos_key_bindings.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {
// Green marks money paid and a cash invoice, red credit and errors, brown the previous balance and
// a partly credit invoice, grey the change.
const QColor kGreen(0x1E, 0x8E, 0x3E);
const QColor kRed(0xC0, 0x39, 0x2B);
const QColor kBrown(0x8D, 0x5A, 0x2B);
const QColor kGrey(0x6B, 0x72, 0x80);

// Returns the value label for the caller to fill. captionOut is for the remainder box, whose
// caption later switches between change and credit; the Qt parents own the labels.
QLabel* figureBox(QWidget* parent, QHBoxLayout* row, const std::string& caption, QColor colour, QLabel** captionOut = nullptr) {
    auto* box = new QFrame(parent);
    box->setStyleSheet("QFrame { background: rgba(0,0,0,0.04); border-radius: 6px; }");
    auto* v = new QVBoxLayout(box);
    auto* c = new QLabel(trq(caption), box);
    auto* value = new QLabel(box);
    QFont f = value->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 3);
    value->setFont(f);
    value->setStyleSheet(QString("color: %1;").arg(colour.name()));
    v->addWidget(c);
    v->addWidget(value);
    row->addWidget(box);
    if (captionOut) *captionOut = c;
    return value;
}
}  // namespace

// The form learns only whether there is a customer, and previousBalance never reaches it: the old
// balance is shown but enters neither the paid figure nor the remainder.
SplitPaymentDialog::SplitPaymentDialog(double total, std::vector<std::string> methods, std::optional<std::string> customer,
                                       double previousBalance, QColor accent, QWidget* parent)
    : QDialog(parent), form_(total, std::move(methods), customer.has_value()), accent_(accent),
      customer_(std::move(customer)), previousBalance_(previousBalance) {
    setObjectName("split-payment-dialog");
    setWindowTitle(trq("دفع بطرق متعددة"));
    setMaximumWidth(620);
    setMinimumWidth(560);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(trq("دفع بطرق متعددة"), this);
    header->setFixedHeight(44);
    header->setStyleSheet(QString("background: %1; color: white; font-weight: bold; padding: 0 12px;").arg(accent.name()));
    layout->addWidget(header);

    auto* figures = new QHBoxLayout;
    QLabel* totalValue = figureBox(this, figures, "إجمالي الفاتورة", accent);
    totalValue->setText(QString::fromStdString(formatAmount(total)));
    paid_ = figureBox(this, figures, "المدفوع", kGreen);
    remainder_ = figureBox(this, figures, "الباقي للعميل", kGrey, &remainderCaption_);
    // Tested in halalas, so a balance that comes to 0 halalas gets no box even if the double is
    // not exactly 0.
    if (toHalalas(previousBalance) != 0)
        figureBox(this, figures, "رصيد سابق", kBrown)->setText(QString::fromStdString(formatAmount(previousBalance)));
    layout->addLayout(figures);

    rowsLayout_ = new QVBoxLayout;
    layout->addLayout(rowsLayout_);
    auto* add = new QPushButton(trq("طريقة دفع أخرى"), this);
    add->setObjectName("split-add-row");
    layout->addWidget(add, 0, Qt::AlignLeading);
    // This button stands outside rowsLayout_, so rebuild() can run straight from its click without
    // deleting the sender.
    connect(add, &QPushButton::clicked, this, [this] {
        form_.addRow();
        rebuild();
    });
    creditNote_ = new QLabel(trq("المتبقي سيُسجَّل ذمة — اختر العميل أولاً وإلا فلا يمكن قيده."), this);
    creditNote_->setWordWrap(true);
    creditNote_->setStyleSheet(QString("color: %1;").arg(kRed.name()));
    layout->addWidget(creditNote_);
    error_ = new QLabel(this);
    error_->setObjectName("split-error");
    error_->setStyleSheet(QString("color: %1;").arg(kRed.name()));
    error_->hide();
    layout->addWidget(error_);

    auto* footer = new QHBoxLayout;
    footer_ = new QLabel(this);
    footer->addWidget(footer_);
    footer->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"), this);
    footer->addWidget(cancel);
    confirm_ = new QPushButton(trq("إتمام البيع"), this);
    confirm_->setObjectName("split-confirm");
    setButtonRole(confirm_, ButtonRole::primary);
    footer->addWidget(confirm_);
    layout->addLayout(footer);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &SplitPaymentDialog::confirm);
    // Comes last because it ends in refreshFigures(), which uses the labels and confirm_ without a
    // null test.
    rebuild();
}

// Whatever a row shows must already be in the form, as the old widgets are dropped. Handlers keep
// the row's index: once row 0 of three is gone, the old row 2 is row 1, and only new widgets carry
// the new numbers.
void SplitPaymentDialog::rebuild() {
    // Deleting a layout item does not delete its widget, hence two deletes; takeAt(0) gives null
    // once the layout is empty.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        delete item->widget();  // rows are only rebuilt outside their own signals (queued)
        delete item;
    }
    const std::vector<std::string> choices = form_.choosableMethods();
    for (std::size_t i = 0; i < form_.rows().size(); ++i) {
        auto* line = new QWidget(this);
        line->setObjectName(QString("split-row-%1").arg(i));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        auto* method = new QComboBox(line);
        method->setObjectName("split-method");
        method->setFixedWidth(160);
        // The item shows the translated label and carries the raw method as data, which findData
        // and the handler below use, so the form never receives a translated name.
        for (const std::string& m : choices) method->addItem(trq(posPaymentMethodLabel(m)), QString::fromStdString(m));
        method->setCurrentIndex(method->findData(QString::fromStdString(form_.rows()[i].method)));
        auto* amount = new QLineEdit(QString::fromStdString(form_.rows()[i].amountText), line);
        amount->setObjectName("split-amount");
        amount->setFixedWidth(140);
        amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        h->addWidget(method);
        h->addWidget(amount);
        const std::string refLabel = SplitPaymentForm::referenceLabel(form_.rows()[i].method);
        if (!refLabel.empty()) {
            auto* ref = new QLineEdit(QString::fromStdString(form_.rows()[i].reference), line);
            ref->setObjectName("split-reference");
            ref->setPlaceholderText(trq(refLabel));
            h->addWidget(ref, 1);
            connect(ref, &QLineEdit::textEdited, this, [this, i](const QString& t) { form_.row(i).reference = t.toStdString(); });
        } else {
            h->addStretch(1);
        }
        auto* remove = new QPushButton(kitIcon("x"), QString(), line);
        remove->setToolTip(trq("حذف السطر"));
        remove->setStyleSheet(QString("color: %1;").arg(kRed.name()));
        remove->setEnabled(form_.rows().size() > 1);
        h->addWidget(remove);
        // activated fires only on the user's choice, so setCurrentIndex above starts no rebuild.
        // The method decides whether the row has a reference field, hence a full rebuild here.
        connect(method, &QComboBox::activated, this, [this, i, method](int index) {
            form_.row(i).method = method->itemData(index).toString().toStdString();
            QMetaObject::invokeMethod(this, &SplitPaymentDialog::rebuild, Qt::QueuedConnection);
        });
        // Only the figures are refreshed: a rebuild would delete the field under the cursor at
        // every keystroke.
        connect(amount, &QLineEdit::textEdited, this, [this, i](const QString& t) {
            form_.row(i).amountText = t.toStdString();
            refreshFigures();
        });
        connect(remove, &QPushButton::clicked, this, [this, i] {
            if (form_.removeRow(i)) QMetaObject::invokeMethod(this, &SplitPaymentDialog::rebuild, Qt::QueuedConnection);
        });
        rowsLayout_->addWidget(line);
    }
    refreshFigures();
}

void SplitPaymentDialog::refreshFigures() {
    paid_->setText(QString::fromStdString(formatHalalas(form_.paid())));
    const Halalas left = form_.remainder();
    if (form_.remainderOnCredit()) {
        remainderCaption_->setText(trq("المتبقي (آجل)"));
        remainder_->setStyleSheet(QString("color: %1;").arg(kRed.name()));
        remainder_->setText(QString::fromStdString(formatHalalas(left)));
    } else {
        remainderCaption_->setText(trq("الباقي للعميل"));
        remainder_->setStyleSheet(QString("color: %1;").arg(kGrey.name()));
        // Without credit the remainder is turned round to read as change: -2000 halalas left is
        // shown as 2000.
        remainder_->setText(QString::fromStdString(formatHalalas(-left)));
    }
    creditNote_->setVisible(form_.showsCreditNote());
    footer_->setText(trq(form_.remainderOnCredit() ? "الفاتورة: آجلة جزئياً" : "الفاتورة: فورية"));
    footer_->setStyleSheet(QString("color: %1;").arg((form_.remainderOnCredit() ? kBrown : kGreen).name()));
    confirm_->setEnabled(form_.mayConfirm());
    // Each refresh withdraws an earlier refusal, since the amounts behind it may have changed.
    error_->hide();
}

// Asks the form again although the button follows mayConfirm(), as this method is public and can
// be called without the button. A refusal keeps the dialog open and result_ unchanged.
void SplitPaymentDialog::confirm() {
    auto out = form_.confirm();
    if (auto* text = std::get_if<std::string>(&out)) {
        error_->setText(trq(*text));
        error_->show();
        return;
    }
    result_ = std::get<0>(std::move(out));
    accept();
}

std::optional<std::vector<DocumentPayment>> showSplitPaymentDialog(QWidget* parent, double total,
                                                                   const std::vector<std::string>& methods,
                                                                   const std::optional<std::string>& customer,
                                                                   double previousBalance, QColor accent) {
    SplitPaymentDialog dialog(total, methods, customer, previousBalance, accent, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // Copies the payments out before the local dialog is destroyed.
    return dialog.result();
}

}  // namespace tesvar
