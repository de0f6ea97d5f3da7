/*
 * Asks the cashier for an order note or a number in a modal dialog and hands the answer back as an
 * optional, empty when the dialog is cancelled. The number dialog keeps its value in a stepper
 * object and uses the field as its display: typing goes from the field to the stepper, while
 * arrows and keys change the stepper first and then rewrite the field. A panel of price figures
 * can stand under the field, built by a function that other callers can use as well.
 */
#include "pos/screens/pos_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "pos/screens/pos_controls.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {
// The caption is translated here, so callers pass the source text.
QPushButton* accentButton(const std::string& caption, QColor accent, QWidget* parent) {
    auto* b = new QPushButton(trq(caption), parent);
    setButtonRole(b, ButtonRole::primary);
    return b;
}
}  // namespace

// Saving a text of blanks only gives the same empty result as the remove button, so the caller has
// one case for "no note" and another, none, for "leave it as it is".
std::optional<std::string> showOrderNoteDialog(QWidget* parent, const std::optional<std::string>& note, QColor accent) {
    QDialog dialog(parent);
    dialog.setObjectName("order-note-dialog");
    dialog.setWindowTitle(trq("ملاحظة على الطلب"));
    dialog.setFixedWidth(420);
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel(trq("ملاحظة على الطلب"), &dialog);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(16);
    title->setFont(f);
    layout->addWidget(title);
    auto* text = new QPlainTextEdit(&dialog);
    text->setObjectName("order-note-text");
    text->setPlaceholderText(trq("بدون بصل · التوصيل بعد المغرب · العميل يستلم بنفسه…"));
    text->setPlainText(QString::fromStdString(note.value_or("")));
    // Four text lines tall, with 16 pixels on top of that.
    text->setFixedHeight(text->fontMetrics().lineSpacing() * 4 + 16);
    layout->addWidget(text);
    layout->addWidget(
        kitLabel(LabelRole::mutedText, trq("تظهر في تذكرة المطبخ وفي الفاتورة المطبوعة."), std::nullopt, &dialog));
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"), &dialog);
    buttons->addWidget(cancel);
    std::optional<std::string> result;
    // Removing is offered only when there is a note to remove.
    if (note && !note->empty()) {
        auto* remove = new QPushButton(trq("حذف الملاحظة"), &dialog);
        remove->setObjectName("order-note-remove");
        setButtonRole(remove, ButtonRole::destructive);
        buttons->addWidget(remove);
        // The captures by reference hold because exec() below blocks while result and dialog are
        // still on this stack frame.
        QObject::connect(remove, &QPushButton::clicked, &dialog, [&] {
            result = std::string();
            dialog.accept();
        });
    }
    buttons->addStretch(1);
    auto* save = accentButton("حفظ", accent, &dialog);
    save->setObjectName("order-note-save");
    buttons->addWidget(save);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, &dialog, [&] {
        result = text->toPlainText().trimmed().toStdString();
        dialog.accept();
    });
    // Waits for the event loop that exec() starts, so the focus is set after the dialog has
    // opened. With text as context the call is dropped if the widget has gone.
    QTimer::singleShot(0, text, [text] { text->setFocus(); });
    // Both accepting buttons set result before they call accept, so it is filled whenever this
    // test passes.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return result;
}

// The panel belongs to parent, but the caller still has to place it in a layout.
QWidget* makePriceInfoPanel(const ItemPriceInfo& info, QColor accent, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName("price-info-panel");
    QColor tint = accent;
    tint.setAlphaF(0.10);
    // The accent at a tenth of its opacity. HexArgb is needed because the default name() leaves
    // out the alpha and would paint the full colour.
    panel->setStyleSheet(QString("#price-info-panel { background: %1; border-radius: 6px; }").arg(tint.name(QColor::HexArgb)));
    auto* grid = new QGridLayout(panel);
    // Builds one cell, a muted caption over a bold value; without a colour the value keeps the
    // normal text colour.
    const auto cell = [&](int row, int col, const std::string& caption, const QString& value, std::optional<QColor> color) {
        auto* box = new QVBoxLayout;
        box->addWidget(kitLabel(LabelRole::mutedText, trq(caption), std::nullopt, panel));
        auto* v = new QLabel(value, panel);
        QFont f = v->font();
        f.setBold(true);
        v->setFont(f);
        if (color) v->setStyleSheet(QString("color: %1;").arg(color->name()));
        box->addWidget(v);
        grid->addLayout(box, row, col);
    };
    const auto amount = [](double v) { return QString::fromStdString(formatAmount(v)); };
    cell(0, 0, "آخر شراء", amount(info.lastPurchasePrice), std::nullopt);
    cell(0, 1, "آخر بيع", amount(info.lastSalePrice), std::nullopt);
    cell(0, 2, "متوسط التكلفة", amount(info.averageCost), QColor(0x6D, 0x4C, 0x33));
    cell(1, 0, "سعر الجملة", amount(info.level2Price), std::nullopt);
    cell(1, 1, "سعر البيع", amount(info.level1Price), std::nullopt);
    // A stock of zero or less is drawn in red.
    cell(1, 2, "المتبقي", QString::fromStdString(formatNumberTrimmed(info.stockQuantity)),
         info.stockQuantity <= 0 ? std::optional<QColor>(QColor(0xC0, 0x39, 0x2B)) : std::nullopt);
    return panel;
}

// The stepper is set up before the field, whose first text is the stepper's own formatting of the
// value.
NumberStepperDialog::NumberStepperDialog(const std::string& title, double value, QColor accent,
                                         std::optional<ItemPriceInfo> info, QWidget* parent)
    : QDialog(parent), stepper_(value) {
    setObjectName("number-stepper-dialog");
    setWindowTitle(trq(title));
    setFixedWidth(340);
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(trq(title), this);
    caption->setWordWrap(true);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    layout->addWidget(caption);
    auto* row = new QHBoxLayout;
    // The arrows get no action here; their clicks are connected further down, once the field that
    // step() writes to exists.
    auto* up = new ArrowStepButton("chevron-right", accent, {}, this);
    up->setObjectName("stepper-up");
    field_ = new QLineEdit(QString::fromStdString(stepper_.text()), this);
    field_->setObjectName("stepper-field");
    field_->setAlignment(Qt::AlignCenter);
    QFont big = field_->font();
    big.setPointSize(20);
    big.setBold(true);
    field_->setFont(big);
    // A hint for on-screen keyboards; it does not stop other characters from being typed.
    field_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* down = new ArrowStepButton("chevron-left", accent, {}, this);
    down->setObjectName("stepper-down");
    up->setToolTip("+1");
    down->setToolTip("-1");
    row->addWidget(up);
    row->addWidget(field_, 1);
    row->addWidget(down);
    layout->addLayout(row);
    layout->addWidget(kitLabel(LabelRole::mutedText, trq("↑ ↓ للزيادة والنقص · Shift للعشرات"), std::nullopt, this));
    // The info is dereferenced as soon as priceInfoShown agrees, so that rule must refuse an empty
    // optional.
    if (priceInfoShown(info)) layout->addWidget(makePriceInfoPanel(*info, accent, this));
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"), this);
    auto* apply = accentButton("تطبيق", accent, this);
    apply->setObjectName("stepper-apply");
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(apply);
    layout->addLayout(buttons);
    connect(up, &QToolButton::clicked, this, [this] { step(1); });
    connect(down, &QToolButton::clicked, this, [this] { step(-1); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(field_, &QLineEdit::returnPressed, this, &QDialog::accept);
    // Listens to textEdited, not textChanged: the setText in step() would otherwise send the
    // formatted text back into the stepper.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& t) { stepper_.setText(t.toStdString()); });
    field_->installEventFilter(this);
    field_->setFocus();
    field_->selectAll();
}

// The stepper is the source of the number and the field follows. Selecting the text lets the next
// typed digit replace it.
void NumberStepperDialog::step(double delta) {
    stepper_.step(delta);
    field_->setText(QString::fromStdString(stepper_.text()));
    field_->selectAll();
}

double NumberStepperDialog::value() const { return stepper_.value(); }

// Takes Up and Down before the field sees them and steps by 1, or by 10 with Shift; returning true
// ends the key there. Other keys go on to the field.
bool NumberStepperDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const double big = key->modifiers() & Qt::ShiftModifier ? 10 : 1;
        if (key->key() == Qt::Key_Up) {
            step(big);
            return true;
        }
        if (key->key() == Qt::Key_Down) {
            step(-big);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Accepting returns the number even when it equals the starting value; a caller that cares has to
// compare.
std::optional<double> showNumberStepperDialog(QWidget* parent, const std::string& title, double value, QColor accent,
                                              std::optional<ItemPriceInfo> info) {
    NumberStepperDialog dialog(title, value, accent, info, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.value();
}

}  // namespace tesvar
