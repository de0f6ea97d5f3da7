/*
 * Builds three modal dialogs and the functions that run them. Each dialog keeps its answer in an
 * optional that its own buttons fill just before accept(), so cancelling, Escape or the window's
 * close button leaves it empty. The show functions make the dialog on the stack, wait in exec()
 * and return the answer by value, so nothing of the dialog outlives the call.
 */
#include "restaurant/screens/restaurant_order_dialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "pos/checkout/checkout_figures.h"
#include "restaurant/order/order_screen_state.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/theme.h"

namespace tesvar {
namespace {

double typedOrZero(const QLineEdit* field) { return parseTypedAmount(field->text().toStdString()).value_or(0); }

QLineEdit* amountField(QWidget* parent, const std::string& text) {
    auto* field = new QLineEdit(qs(text), parent);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Amounts read left to right in an Arabic interface too, so the digits and the decimal point
    // keep their order while typing.
    field->setAlignment(Qt::AlignLeft);
    field->setLayoutDirection(Qt::LeftToRight);
    return field;
}

QPushButton* filledAction(const std::string& label, QColor accent, QWidget* parent) {
    auto* b = new QPushButton(trq(label), parent);
    // As the dialog's default button it also answers to Enter pressed in a field.
    b->setDefault(true);
    b->setStyleSheet(QString("QPushButton { background: %1; color: white; border-radius: 6px; padding: 6px 16px; }").arg(accent.name()));
    return b;
}

}  // namespace

OrderDiscountDialog::OrderDiscountDialog(double percent, double value, QColor accent, QWidget* parent) : QDialog(parent) {
    setObjectName("rest-discount-dialog");
    setWindowTitle(trq("خصم الطلب"));
    auto* v = new QVBoxLayout(this);
    const auto row = [this, v](const std::string& label, QLineEdit* field) {
        auto* h = new QHBoxLayout;
        auto* l = new QLabel(trq(label), this);
        l->setFixedWidth(80);
        h->addWidget(l);
        h->addWidget(field, 1);
        v->addLayout(h);
    };
    // A percent of 0 leaves the field blank, so the cashier types into an empty field and not
    // behind a zero.
    percent_ = amountField(this, percent != 0 ? formatNumberTrimmed(percent) : "");
    percent_->setObjectName("rest-discount-percent");
    value_ = amountField(this, value != 0 ? formatNumberTrimmed(value) : "");
    value_->setObjectName("rest-discount-value");
    row("نسبة %", percent_);
    row("قيمة", value_);
    // One field counts: typing in one empties the other.
    connect(percent_, &QLineEdit::textEdited, this, [this] { value_->clear(); });
    // textEdited is sent for the user's typing and not for clear(). With textChanged each clear
    // would set off the other handler, and the text just typed would be wiped.
    connect(value_, &QLineEdit::textEdited, this, [this] { percent_->clear(); });
    auto* hint = new QLabel(trq("املأ خانةً واحدة — النسبة تُلغي القيمة والعكس."), this);
    hint->setWordWrap(true);
    setTextTone(hint, Tone::muted);
    v->addWidget(hint);
    auto* actions = new QHBoxLayout;
    auto* remove = new QPushButton(trq("إلغاء الخصم"), this);
    remove->setObjectName("rest-discount-remove");
    connect(remove, &QPushButton::clicked, this, [this] {
        // Removing the discount is an answer of its own, with apply false. It must stay distinct
        // from an empty answer_, which means the dialog was left without a decision.
        answer_ = OrderDiscountAnswer{false, 0, 0};
        accept();
    });
    auto* apply = filledAction("تطبيق", accent, this);
    apply->setObjectName("rest-discount-apply");
    connect(apply, &QPushButton::clicked, this, [this] {
        answer_ = OrderDiscountAnswer{true, typedOrZero(percent_), typedOrZero(value_)};
        accept();
    });
    actions->addWidget(remove);
    actions->addStretch(1);
    actions->addWidget(apply);
    v->addLayout(actions);
    setFixedWidth(360);
}

std::optional<OrderDiscountAnswer> showOrderDiscountDialog(QWidget* parent, double percent, double value, QColor accent) {
    OrderDiscountDialog dialog(percent, value, accent, parent);
    dialog.exec();
    return dialog.answer();
}

OrderLinePriceDialog::OrderLinePriceDialog(const DocumentLine& line, QColor accent, QWidget* parent) : QDialog(parent) {
    setObjectName("rest-price-dialog");
    const LineNumberDialog d = RestaurantOrderScreenState::priceDialogOf(line);
    // The title reads in the interface's language with the item's own name.
    setWindowTitle(trq("سعر ") + trq(line.item_name) + (d.factor > 1 ? trq(" (شامل الضريبة)") : QString()));
    auto* v = new QVBoxLayout(this);
    field_ = amountField(this, formatPrice(d.start));
    field_->setObjectName("rest-price-field");
    field_->setFixedWidth(320);
    // With the whole price selected, the first digit typed replaces it.
    field_->selectAll();
    v->addWidget(field_);
    auto* actions = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* save = filledAction("حفظ", accent, this);
    save->setObjectName("rest-price-save");
    connect(save, &QPushButton::clicked, this, [this] {
        // Saving an emptied field answers 0, which is not the same as cancelling: then answer_ has
        // no value at all.
        answer_ = typedOrZero(field_);
        accept();
    });
    actions->addWidget(cancel);
    actions->addStretch(1);
    actions->addWidget(save);
    v->addLayout(actions);
}

std::optional<double> showOrderLinePriceDialog(QWidget* parent, const DocumentLine& line, QColor accent) {
    OrderLinePriceDialog dialog(line, accent, parent);
    dialog.exec();
    return dialog.answer();
}

TableStatusSheet::TableStatusSheet(const RestaurantTableRow& row, QWidget* parent) : QDialog(parent) {
    setObjectName("rest-table-status-sheet");
    setWindowTitle(trq("حالة ") + trq(row.name));
    auto* v = new QVBoxLayout(this);
    for (const char* status : kTableStatuses) {
        const QColor colour(QString::fromStdString(tableStatusColour(status)));
        auto* b = new QPushButton(QString::fromUtf8("● ") + trq(tableStatusLabel(status)), this);
        b->setObjectName(QString("rest-status-") + status);
        b->setFlat(true);
        // The alignment is chosen by the layout direction, so the dot and the name start at the
        // leading edge in both languages.
        b->setStyleSheet(QString("QPushButton { text-align: %1; color: %2; padding: 6px; }")
                             .arg(layoutDirection() == Qt::RightToLeft ? "right" : "left", colour.name()));
        // The handler keeps its own string copy of the status code, the same code that names the
        // button.
        connect(b, &QPushButton::clicked, this, [this, code = std::string(status)] {
            chosen_ = code;
            accept();
        });
        v->addWidget(b);
    }
    // Without an open order no label is made and note_ stays null, so a caller of openOrderNote()
    // has to test it.
    if (row.orderId) {
        note_ = new QLabel(trq("على الطاولة طلب مفتوح — تبقى مشغولة حتى يُغلق بالدفع."), this);
        note_->setObjectName("rest-status-note");
        note_->setWordWrap(true);
        note_->setStyleSheet("color: #8A6A1F;");
        v->addWidget(note_);
    }
}

std::optional<std::string> showTableStatusSheet(QWidget* parent, const RestaurantTableRow& row) {
    TableStatusSheet sheet(row, parent);
    sheet.exec();
    return sheet.chosen();
}

}  // namespace tesvar
