/*
 * Builds the cashier's totals panel once, then rewrites its texts from a TotalsPanelView each time
 * display() runs. What the cashier types or presses leaves through the on... callbacks; the panel
 * changes no cart figure itself, so new figures show at the next display(). Two flags, one for the
 * on-screen keyboard and one for the focus, meet in updateFold(), which swaps the full panel for a
 * one-line strip. display() fills the strip as well as the full panel, whichever is showing. Pay
 * buttons outlive a redraw unless their methods or captions change.
 */
#include "pos/checkout/screens/totals_panel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGuiApplication>
#include <QInputMethod>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "core/format/numbers.h"
#include "pos/keys/pos_key_bindings.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/state/view_state_rules.h"

namespace tesvar {

namespace {
// Green marks change to hand back; red marks an amount still owed and the note that discounts are
// off.
const QColor kTotalsPanelGreen(0x1E, 0x8E, 0x3E);
const QColor kTotalsPanelRed(0xC0, 0x39, 0x2B);

// Empties a layout but keeps the layout itself; takeAt(0) returns null once nothing is left, which
// ends the loop. Widgets are deleted on the spot, so this suits plain labels and not a button
// whose click may still be running.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// A small tile: caption, figure, and an optional line under it.
QWidget* tile(QWidget* parent, const std::string& caption, QLabel** value, const std::string& under = {}) {
    // The box owns its labels; the caller receives the figure label through `value` only to set
    // its text later, and must not delete it.
    auto* box = new QWidget(parent);
    box->setObjectName("pos-totals-tile");
    // The selector names the box, so the background does not spread to the labels inside it.
    box->setStyleSheet("#pos-totals-tile { background: rgba(0,0,0,0.04); border-radius: 8px; }");
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(10, 6, 10, 6);
    v->addWidget(new QLabel(trq(caption), box));
    *value = new QLabel(box);
    QFont bold = (*value)->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 3);
    (*value)->setFont(bold);
    v->addWidget(*value);
    if (!under.empty()) {
        auto* u = new QLabel(trq(under), box);
        u->setStyleSheet("color: #6B7280;");
        v->addWidget(u);
    }
    return box;
}

// A tile that is pressed: a button sized by the captions laid out in it.
class PressedTile : public QPushButton {
public:
    using QPushButton::QPushButton;
    // QPushButton measures its own text and icon, both absent here, and would cut off the labels
    // laid out inside. The layout's size is used instead, with the usual hint until a layout is
    // set.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint(); }
};

// The method icons of the pay buttons.
std::string_view methodIcon(const std::string& method) {
    if (method == "cash") return "cash";
    if (method == "card") return "credit-card";
    if (method == "check") return "receipt";
    if (method == "transfer" || method == "bank") return "transfer";
    if (method == "credit") return "clock-hour-4";
    if (method == "tabby" || method == "tamara") return "calendar-due";
    // A method without an icon of its own still gets a button with this general one.
    return "coins";
}
}  // namespace

std::string discountFieldText(double value) {
    // NaN and infinity also give an empty field, since neither can be shown as an amount to edit.
    if (value == 0 || !std::isfinite(value)) return {};
    char text[64];
    // Adds decimals until the text reads back as exactly the same double: 10 stops at "10.0",
    // while 12.25 fails with one decimal and stops at "12.25".
    for (int digits = 1; digits <= 15; ++digits) {
        std::snprintf(text, sizeof text, "%.*f", digits, value);
        if (std::strtod(text, nullptr) == value) return text;
    }
    // Reached when no fixed form reads back, as with 1e-20, which is all zeros at fifteen
    // decimals, or a number too long for the buffer. Significant digits are used instead of
    // decimals.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Creates every fixed widget, then connects the signals, and reads the keyboard's state last,
// because updateFold() needs both strip_ and full_. Only the figure rows and the pay buttons are
// made later, in display().
TotalsPanel::TotalsPanel(QColor accent, QWidget* parent) : QWidget(parent), accent_(accent) {
    setObjectName("pos-totals-panel");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);

    // The folded strip: the grand total on one line. Pressing it takes the focus into the panel, which
    // unfolds it.
    strip_ = new PressedTile(this);
    strip_->setObjectName("pos-folded-total");
    // The strip lies outside full_, so focus on it would not count as focus inside the panel; its
    // click handler passes the focus to the paid field instead.
    strip_->setFocusPolicy(Qt::NoFocus);
    strip_->setStyleSheet(QString("#pos-folded-total { background: %1; border-radius: 6px; padding: 4px 12px; } "
                                  "#pos-folded-total QLabel { color: white; }").arg(accent.name()));
    auto* stripRow = new QHBoxLayout(strip_);
    stripRow->setContentsMargins(12, 4, 12, 4);
    auto* stripCaption = new QLabel(trq("المجموع الكلي"), strip_);
    stripTotal_ = new QLabel(strip_);
    stripTotal_->setObjectName("pos-folded-net-due");
    QFont stripFont = stripTotal_->font();
    stripFont.setBold(true);
    stripFont.setPointSize(stripFont.pointSize() + 4);
    stripTotal_->setFont(stripFont);
    stripConverted_ = new QLabel(strip_);
    stripConverted_->setObjectName("pos-folded-converted");
    stripConverted_->hide();
    for (QLabel* l : {stripCaption, stripTotal_, stripConverted_}) {
        // The labels cover the button, so they let the mouse through; otherwise a press on the
        // text would not reach the strip.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        stripRow->addWidget(l);
    }
    stripRow->addStretch(1);
    strip_->hide();
    root->addWidget(strip_);

    // Everything that folds away lives under full_, which is also the widget the focus test asks
    // about.
    full_ = new QWidget(this);
    full_->setObjectName("pos-totals-full");
    root->addWidget(full_);
    auto* outer = new QVBoxLayout(full_);
    outer->setContentsMargins(0, 4, 0, 4);
    auto* row = new QHBoxLayout;

    // 1. The grand total.
    auto* totalTile = new QWidget(this);
    totalTile->setObjectName("pos-totals-total-tile");
    totalTile->setStyleSheet(QString("#pos-totals-total-tile { background: %1; border-radius: 8px; } "
                                     "#pos-totals-total-tile QLabel { color: white; }").arg(accent.name()));
    auto* tileLayout = new QVBoxLayout(totalTile);
    tileLayout->addWidget(new QLabel(trq("المجموع الكلي"), totalTile));
    total_ = new QLabel(totalTile);
    total_->setObjectName("pos-totals-net-due");
    QFont big = total_->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 12);
    total_->setFont(big);
    tileLayout->addWidget(total_);
    converted_ = new QLabel(totalTile);
    converted_->setObjectName("pos-totals-converted");
    converted_->hide();
    tileLayout->addWidget(converted_);
    row->addWidget(totalTile);

    // 2. The figures table.
    auto* table = new QWidget(this);
    figures_ = new QGridLayout(table);
    figures_->setContentsMargins(6, 0, 6, 0);
    figures_->setVerticalSpacing(2);
    row->addWidget(table);

    // 3. The document discount.
    auto* discountBox = new QWidget(this);
    discountBox->setObjectName("pos-document-discount");
    auto* d = new QVBoxLayout(discountBox);
    d->setContentsMargins(6, 0, 6, 0);
    d->addWidget(new QLabel(trq("خصم على الإجمالي"), discountBox));
    auto* kinds = new QHBoxLayout;
    percent_ = new QRadioButton(trq("نسبة %"), discountBox);
    percent_->setObjectName("pos-discount-percent");
    amount_ = new QRadioButton(discountBox);
    amount_->setObjectName("pos-discount-amount");
    auto* group = new QButtonGroup(discountBox);
    group->addButton(percent_);
    group->addButton(amount_);
    // Checked before the signals are connected, so the starting choice is not reported as a
    // change. It matches the default of TotalsPanelView, where discountIsAmount is false.
    percent_->setChecked(true);
    kinds->addWidget(percent_);
    kinds->addWidget(amount_);
    d->addLayout(kinds);
    discount_ = new QLineEdit(discountBox);
    discount_->setObjectName("pos-discount-field");
    discount_->setFixedWidth(120);
    // This is a hint to the on-screen keyboard, not a validator: other text can still be typed or
    // pasted, and it reaches onDiscountEdited as it stands.
    discount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    d->addWidget(discount_);
    discountOff_ = new QLabel(trq("الخصم معطَّل من إعدادات نقطة البيع"), discountBox);
    discountOff_->setStyleSheet(QString("color: %1;").arg(kTotalsPanelRed.name()));
    discountOff_->hide();
    d->addWidget(discountOff_);
    row->addWidget(discountBox);

    // 4. The exchange rate, 5. the quantity, 6. the count.
    rateTile_ = new QWidget(this);
    auto* rateLayout = new QVBoxLayout(rateTile_);
    rateCaption_ = new QLabel(rateTile_);
    rate_ = new QLabel(rateTile_);
    rateLayout->addWidget(rateCaption_);
    rateLayout->addWidget(rate_);
    rateLayout->addWidget(new QLabel(trq("Ctrl+Shift+4 لتغييره"), rateTile_));
    rateTile_->hide();
    row->addWidget(rateTile_);
    row->addWidget(tile(this, "إجمالي الكمية", &quantity_, "إجمالي وحدة"));
    // tile() has just set the pointer, so the name can be given only after the call.
    quantity_->setObjectName("pos-totals-quantity");
    row->addWidget(tile(this, "عدد الأصناف", &count_, "صنف"));
    count_->setObjectName("pos-totals-count");

    // 7. The profit tile, pressed for the breakdown.
    profitTile_ = new PressedTile(this);
    profitTile_->setObjectName("pos-totals-profit-tile");
    profitTile_->setCursor(Qt::PointingHandCursor);
    profitTile_->setStyleSheet("#pos-totals-profit-tile { background: rgba(0,0,0,0.04); border: none; border-radius: 8px; "
                               "text-align: start; }");
    auto* profitLayout = new QVBoxLayout(profitTile_);
    profitLayout->setContentsMargins(10, 6, 10, 6);
    auto* profitCaption = new QLabel(trq("الربح"), profitTile_);
    profit_ = new QLabel(profitTile_);
    profit_->setObjectName("pos-totals-profit");
    QFont profitFont = profit_->font();
    profitFont.setBold(true);
    profitFont.setPointSize(profitFont.pointSize() + 3);
    profit_->setFont(profitFont);
    auto* profitUnder = new QLabel(trq("اضغط للتفصيل"), profitTile_);
    profitUnder->setStyleSheet("color: #6B7280;");
    for (QLabel* l : {profitCaption, profit_, profitUnder}) {
        // As on the strip, presses must pass through the labels to the tile beneath.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        profitLayout->addWidget(l);
    }
    profitTile_->hide();
    row->addWidget(profitTile_);

    // 8. The tender box.
    auto* tender = new QWidget(this);
    auto* tenderLayout = new QGridLayout(tender);
    tenderLayout->addWidget(new QLabel(trq("المدفوع"), tender), 0, 0);
    paid_ = new QLineEdit(tender);
    paid_->setObjectName("pos-paid-field");
    paid_->setFixedWidth(140);
    paid_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    tenderLayout->addWidget(paid_, 0, 1);
    tenderLayout->addWidget(new QLabel(trq("المتبقي"), tender), 1, 0);
    remainder_ = new QLabel(tender);
    remainder_->setObjectName("pos-paid-remainder");
    QFont bold = remainder_->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 3);
    remainder_->setFont(bold);
    tenderLayout->addWidget(remainder_, 1, 1);
    row->addWidget(tender);
    row->addStretch(1);
    // The tiles were created with the panel as parent; adding the row to full_'s layout moves them
    // under full_. Without that they would stay visible when full_ is hidden, and the focus test
    // would miss the fields.
    outer->addLayout(row);

    auto* buttonRow = new QHBoxLayout;
    // The pay buttons get a layout of their own, so display() can empty it without touching the
    // split and quotation buttons beside it.
    buttons_ = new QHBoxLayout;
    buttonRow->addLayout(buttons_);
    split_ = new QPushButton(kitIcon("coins", accent), trq("دفع متعدد"), this);
    split_->setObjectName("pos-pay-split");
    split_->hide();
    buttonRow->addWidget(split_);
    quote_ = new QPushButton(kitIcon("file-dollar", accent), trq("عرض سعر"), this);
    quote_->setObjectName("pos-quote");
    quote_->setEnabled(false);
    buttonRow->addWidget(quote_);
    buttonRow->addStretch(1);
    outer->addLayout(buttonRow);

    // textEdited fires for the user's edits and not for setText(), so display() can write to the
    // fields without calling back into the cashier. Each callback is tested first because calling
    // an empty std::function throws.
    connect(paid_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (onPaidEdited) onPaidEdited(t.toStdString());
    });
    connect(discount_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (onDiscountEdited) onDiscountEdited(t.toStdString());
    });
    // One of the two radio buttons is enough to listen to: they exclude each other, so choosing
    // the percentage switches amount_ off and reports false. Connecting both would announce each
    // change twice.
    connect(amount_, &QRadioButton::toggled, this, [this](bool on) {
        if (onDiscountKind) onDiscountKind(on);
    });
    connect(split_, &QPushButton::clicked, this, [this] {
        if (onSplit) onSplit();
    });
    connect(quote_, &QPushButton::clicked, this, [this] {
        if (onQuote) onQuote();
    });
    connect(profitTile_, &QPushButton::clicked, this, [this] {
        if (onProfit) onProfit();
    });
    connect(strip_, &QPushButton::clicked, this, [this] {
        // The flag is set by hand so that updateFold() shows the full panel before the paid field
        // is given the focus; a hidden field could not take it at once. The focus signal that
        // follows finds the flag already right and does nothing.
        focusInside_ = true;
        updateFold();
        paid_->setFocus(Qt::OtherFocusReason);
    });
    // Watches the focus of the whole application, since it may go to a widget outside the panel.
    // `now` is null when no widget has the focus, which counts as outside. Moving between two
    // fields of the panel changes nothing.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const bool inside = now && full_->isAncestorOf(now);
        if (inside == focusInside_) return;
        focusInside_ = inside;
        updateFold();
    });
    QInputMethod* input = QGuiApplication::inputMethod();
    // Qt gives the keyboard's rectangle in device-independent pixels while setKeyboardInset()
    // takes physical ones, hence the product: a height of 300 at a ratio of 2 is passed as 600.
    connect(input, &QInputMethod::keyboardRectangleChanged, this, [this, input] {
        setKeyboardInset(input->keyboardRectangle().height() * devicePixelRatioF(), devicePixelRatioF());
    });
    // A keyboard already open sends no change signal, so its present state is read once here.
    keyboardCovers_ = keyboardShownForInset(input->keyboardRectangle().height() * devicePixelRatioF(), devicePixelRatioF());
    updateFold();
}

void TotalsPanel::setKeyboardInset(double physicalInset, double devicePixelRatio) {
    keyboardCovers_ = keyboardShownForInset(physicalInset, devicePixelRatio);
    updateFold();
}

void TotalsPanel::updateFold() {
    // Both conditions are needed: with the keyboard up and the focus in the paid field the panel
    // stays whole, so the cashier sees what is being typed.
    const bool fold = keyboardCovers_ && !focusInside_;
    // full_'s own state is compared too, so the visibility is still put right when folded_ already
    // agrees but the widget does not.
    if (fold == folded_ && full_->isHidden() == fold) return;
    folded_ = fold;
    // The full panel stays built while folded, only hidden, so its fields keep what was typed.
    full_->setVisible(!fold);
    strip_->setVisible(fold);
}

void TotalsPanel::display(const CartFigures& f, bool taxEnabled, const std::string& paidText,
                          const std::vector<std::string>& methods, bool mayPay) {
    // Fields not set here keep their defaults, so this form also hides the profit tile, the split
    // button and the display currency, and shows a percentage discount of 0.
    TotalsPanelView v;
    v.figures = f;
    v.taxEnabled = taxEnabled;
    v.paidText = paidText;
    v.methods = methods;
    v.mayPay = mayPay;
    v.mayQuote = mayPay;
    display(v);
}

void TotalsPanel::display(const TotalsPanelView& v) {
    const CartFigures& f = v.figures;
    total_->setText(QString::fromStdString(formatHalalas(f.netDueHalalas)));
    if (v.displayCode && v.displaySymbol) {
        // The rate is the price of one unit of the display currency: 375 due at a rate of 3.75
        // shows 100. The test avoids dividing by zero.
        const double converted = v.displayRate > 0 ? f.netDue / v.displayRate : 0.0;
        converted_->setText(QString::fromStdString(formatAmount(converted) + " " + *v.displaySymbol));
        converted_->show();
        stripConverted_->setText(converted_->text());
        stripConverted_->show();
        rateCaption_->setText(trq("سعر الصرف (" + *v.displayCode + ")"));
        rate_->setText(QString::fromStdString(formatPrice(v.displayRate)));
        rateTile_->show();
    } else {
        converted_->hide();
        stripConverted_->hide();
        rateTile_->hide();
    }
    // Copied even while the strip is hidden, so folding needs no redraw to show the current total.
    stripTotal_->setText(total_->text());

    // The rows are made afresh because which ones appear can differ from one call to the next.
    clearLayout(figures_);
    int r = 0;
    for (const TotalsRow& row : totalsRows(f, v.taxEnabled)) {
        figures_->addWidget(new QLabel(trq(row.label)), r, 0);
        auto* value = new QLabel(QString::fromStdString(formatAmount(row.amount)));
        value->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        figures_->addWidget(value, r++, 1);
    }

    // The discount box: the kind without announcing it, the field rewritten only when it no longer reads
    // as the value in force (so a half-typed "10." stays as typed).
    amount_->setText(trq("مبلغ (" + v.currency + ")"));
    {
        // Both are blocked because checking one unchecks the other; amount_'s signal would
        // otherwise reach onDiscountKind as if the cashier had chosen.
        const QSignalBlocker a(amount_), p(percent_);
        (v.discountIsAmount ? amount_ : percent_)->setChecked(true);
    }
    const std::optional<double> shown = parseTypedAmount(discount_->text().toStdString());
    // Text that cannot be read counts as 0, so it stays while no discount is in force and is
    // replaced once another value is.
    if (shown.value_or(0) != v.discountValue)
        discount_->setText(QString::fromStdString(discountFieldText(v.discountValue)));
    percent_->setEnabled(!v.discountDisabled);
    amount_->setEnabled(!v.discountDisabled);
    discount_->setEnabled(!v.discountDisabled);
    discountOff_->setVisible(v.discountDisabled);

    quantity_->setText(QString::fromStdString(formatNumberTrimmed(f.quantitySum)));
    count_->setText(QString::number(static_cast<qulonglong>(f.lineCount)));
    if (v.profit) profit_->setText(QString::fromStdString(formatAmount(*v.profit)));
    profitTile_->setVisible(v.profit.has_value());

    // Written only when different, because setText() moves the cursor to the end and would disturb
    // typing in the middle of the number.
    if (paid_->text().toStdString() != v.paidText) paid_->setText(QString::fromStdString(v.paidText));
    // Amount and colour come from the same TenderFigures, so they cannot disagree.
    const TenderFigures t = tenderFigures(v.paidText, f);
    remainder_->setText(QString::fromStdString(formatHalalas(t.shown())));
    remainder_->setStyleSheet(QString("color: %1;").arg((t.changeDue() ? kTotalsPanelGreen : kTotalsPanelRed).name()));

    // The pay buttons are made again only when the methods or their keys change: a press that sells the
    // cart redraws the panel while its button is still announcing the click.
    std::vector<std::string> captions;
    // Captions are built on every call, if only for the comparison below; a method whose key is
    // "F9" gets " (F9)" after its label.
    for (const std::string& method : v.methods) {
        QString caption = trq(posPaymentMethodLabel(method));
        if (const auto key = v.keyCaptions.find(method); key != v.keyCaptions.end() && !key->second.empty())
            caption += " (" + QString::fromStdString(key->second) + ")";
        captions.push_back(caption.toStdString());
    }
    if (v.methods != shownMethods_ || captions != shownCaptions_) {
        while (QLayoutItem* item = buttons_->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->setParent(nullptr);  // out of the panel now, gone once its click has returned
                w->deleteLater();
            }
            delete item;
        }
        // These are plain pointers to the buttons just given up, and the loop that enables the
        // buttons would otherwise follow them after their deletion.
        payButtons_.clear();
        for (std::size_t i = 0; i < v.methods.size(); ++i) {
            // The click handler keeps its own copy of the method, since the view may be gone by
            // the time the button is pressed.
            const std::string method = v.methods[i];
            auto* b = new QPushButton(kitIcon(methodIcon(method), QColor(Qt::white)), QString::fromStdString(captions[i]), this);
            b->setObjectName(QString::fromStdString("pos-pay-" + method));
            setButtonRole(b, ButtonRole::primary);
            connect(b, &QPushButton::clicked, this, [this, method] {
                if (onPay) onPay(method);
            });
            buttons_->addWidget(b);
            payButtons_.push_back(b);
        }
        shownMethods_ = v.methods;
        shownCaptions_ = captions;
    }
    // Outside the rebuild, because mayPay can change while the methods and captions stay the same.
    for (QPushButton* b : payButtons_) b->setEnabled(v.mayPay);
    split_->setVisible(v.offerSplit);
    split_->setEnabled(v.mayPay);
    quote_->setEnabled(v.mayQuote);
}

}  // namespace tesvar
