/*
 * Lays out one sale line for editing and passes what the cashier types to LineEditForm, which
 * holds the texts and does the arithmetic. User edits go from a field into the form; where one
 * value changes another, the handler reads the form's new text back into the other field. Saving
 * goes through the form too, and its result decides whether the dialog closes, stays open or shows
 * an error. The fabric box is built once and refilled whenever the fabric changes. Callbacks for
 * item movement and fabric choice come from the caller, and an absent one removes or disables its
 * button.
 */
#include "pos/checkout/screens/line_edit_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "trade/documents/line_rules.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {
const QColor kLineEditGreen(0x1E, 0x8E, 0x3E);
const QColor kLineEditBrown(0x8D, 0x5A, 0x2B);
const QColor kBlue(0x1D, 0x5F, 0xA8);
const QColor kLineEditRed(0xC0, 0x39, 0x2B);

// A fact of the item: its caption, then its value in bold (in `colour` when given). Returns the value.
QWidget* fact(QGridLayout* grid, int row, int column, const std::string& caption, const QString& value,
              std::optional<QColor> colour = std::nullopt) {
    QLabel* shown = kitLabel(LabelRole::boldRowText, value, colour);
    // Each fact takes two grid columns, caption then value: fact column 0 fills grid columns 0 and
    // 1, fact column 1 fills 2 and 3.
    grid->addWidget(kitLabel(LabelRole::line, trq(caption) + ":"), row, column * 2);
    grid->addWidget(shown, row, column * 2 + 1);
    return shown;
}

// The item's balance per warehouse, the grid's warehouse marked.
QWidget* balancePanel(const std::vector<WarehouseBalance>& balances, std::optional<std::int64_t> marked,
                      const std::string& unit, QColor accent, QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName("line-edit-balances");
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(trq("الرصيد في المستودعات"), panel);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    v->addWidget(title);
    if (balances.empty()) {
        v->addWidget(new QLabel(trq("لا مستودعات"), panel));
        return panel;
    }
    double total = 0;
    // Negative balances count too, so 10 in one warehouse and -3 in another give a total of 7.
    for (const WarehouseBalance& b : balances) total += b.qty;
    auto* totalLine = new QLabel(trq("الإجمالي: " + formatNumberTrimmed(total) + " " + unit), panel);
    totalLine->setObjectName("line-edit-balance-total");
    v->addWidget(totalLine);
    auto* grid = new QGridLayout;
    int r = 0;
    for (const WarehouseBalance& b : balances) {
        auto* name = new QLabel(QString::fromStdString(b.name), panel);
        auto* qty = new QLabel(QString::fromStdString(formatNumberTrimmed(b.qty)), panel);
        qty->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        if (marked && *marked == b.warehouseId) {
            name->setObjectName("line-edit-balance-marked");
            for (QLabel* l : {name, qty}) {
                l->setFont(bold);
                l->setStyleSheet(QString("color: %1;").arg(accent.name()));
            }
        }
        grid->addWidget(name, r, 0);
        // The row advances only here, after the name has been placed, so both labels of a
        // warehouse land on the same row.
        grid->addWidget(qty, r++, 1);
    }
    v->addLayout(grid);
    return panel;
}

// Adds a caption with its field below it. The object name matters beyond styling:
// LineEditDialog::field() finds the field by it, so each name must stay unique within the dialog.
QLineEdit* labelledField(QVBoxLayout* layout, QWidget* parent, const QString& caption, const std::string& text,
                         const char* name) {
    layout->addWidget(new QLabel(caption, parent));
    auto* field = new QLineEdit(QString::fromStdString(text), parent);
    field->setObjectName(name);
    layout->addWidget(field);
    return field;
}
}  // namespace

// Keeps a reference to the caller's line, which must outlive the dialog. The form is set up in the
// initializer list because the widgets below take their opening texts from it.
LineEditDialog::LineEditDialog(DocumentLine& line, LineEditInput input, QColor accent, LineEditActions actions,
                               QWidget* parent)
    : QDialog(parent), line_(line), form_(line, std::move(input)), accent_(accent), actions_(std::move(actions)) {
    setObjectName("line-edit-dialog");
    setWindowTitle(trq("تعديل السطر"));
    setMaximumWidth(560);
    setMinimumWidth(460);
    // The input parameter was moved into the form, so from here on it is read through the form and
    // not through the parameter.
    const LineEditInput& in = form_.input();
    const std::optional<std::int64_t> itemId = form_.itemId();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    auto* header = new QWidget(this);
    header->setObjectName("line-edit-header");
    header->setFixedHeight(44);
    header->setStyleSheet(QString("#line-edit-header { background: %1; } #line-edit-header QLabel { color: white; font-weight: bold; }")
                              .arg(accent.name()));
    auto* h = new QHBoxLayout(header);
    auto* icon = new QLabel(header);
    icon->setPixmap(kitIcon("package", QColor(Qt::white)).pixmap(20, 20));
    h->addWidget(icon);
    auto* title = new QLabel(header);
    // Cut to 300 pixels so that a long name does not push the header buttons out; the facts below
    // show it whole.
    title->setText(title->fontMetrics().elidedText(QString::fromStdString(line.item_name), Qt::ElideRight, 300));
    h->addWidget(title, 1);
    // The button and its shortcut are made together, and only for a line that has an item id and a
    // caller that can show the movement. An empty key sequence leaves the caption without
    // brackets.
    if (itemId && actions_.showItemMovement) {
        const QString keyText = actions_.itemMovementKey.toString(QKeySequence::NativeText);
        auto* moves = new QPushButton(trq("حركة المادة") + (keyText.isEmpty() ? QString() : " (" + keyText + ")"), header);
        moves->setObjectName("line-edit-moves");
        moves->setStyleSheet("QPushButton { color: white; border: 1px solid white; border-radius: 6px; padding: 2px 10px; }");
        // A plain copy for the two handlers, which run long after this local optional is gone.
        const std::int64_t id = *itemId;
        connect(moves, &QPushButton::clicked, this, [this, id] { actions_.showItemMovement(id); });
        h->addWidget(moves);
        auto* key = new QShortcut(actions_.itemMovementKey, this);
        connect(key, &QShortcut::activated, this, [this, id] { actions_.showItemMovement(id); });
    }
    auto* close = new QPushButton(kitIcon("x", QColor(Qt::white)), QString(), header);
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    h->addWidget(close);
    outer->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* v = new QVBoxLayout(body);

    // What the cashier needs to decide, two facts a row.
    auto* info = new QWidget(body);
    info->setObjectName("line-edit-info");
    info->setStyleSheet("#line-edit-info { background: #EAF2FB; border-radius: 8px; }");
    auto* grid = new QGridLayout(info);
    // Points into the form's input, or is null when the line came without its item. The facts then
    // fall back on the line's own code and price, the costs show 0, and the shelf and drawer row
    // is left out.
    const Item* item = in.item ? &*in.item : nullptr;
    fact(grid, 0, 0, "الباركود", QString::fromStdString(item ? itemLineCode(*item) : line.item_code));
    fact(grid, 0, 1, "المنتج", QString::fromStdString(line.item_name));
    fact(grid, 1, 0, "السعر الافتراضي", QString::fromStdString(formatAmount(item ? itemPriceForLevel(*item, 1) : line.price)));
    // Worked out once from the line as it was opened: a price of 100 at 15 % shows 115. Typing in
    // the price fields does not change this fact.
    fact(grid, 1, 1, "السعر شامل الضريبة",
         QString::fromStdString(formatAmount(line.price * (1 + form_.appliedRate() / 100))), kLineEditGreen);
    fact(grid, 2, 0, "متوسط سعر الشراء", QString::fromStdString(formatAmount(item ? item->avg_cost : 0.0)), kLineEditBrown);
    fact(grid, 2, 1, "آخر سعر شراء", QString::fromStdString(formatAmount(item ? item->last_cost : 0.0)), kLineEditBrown);
    // Zero counts as out of stock: only a balance above 0 is blue, the rest is red.
    fact(grid, 3, 0, "المخزون الحالي", QString::fromStdString(formatNumberTrimmed(in.stock)), in.stock > 0 ? kBlue : kLineEditRed)
        ->setObjectName("line-edit-stock");
    fact(grid, 3, 1, "الوحدة", QString::fromStdString(line.unit_name));
    if (item) {
        fact(grid, 4, 0, "الرف", QString::fromStdString(item->shelf && !item->shelf->empty() ? *item->shelf : "—"));
        fact(grid, 4, 1, "الدرج", QString::fromStdString(item->drawer && !item->drawer->empty() ? *item->drawer : "—"));
    }
    v->addWidget(info);
    // Shown only when the caller supplied balances. An empty list still gives the panel, with a
    // line saying there are no warehouses. Quantities are labelled with the item's first unit, or
    // with the line's unit when there is no item.
    if (in.balances) v->addWidget(balancePanel(*in.balances, in.warehouseId, item ? item->unit1 : line.unit_name, accent, body));

    // 1. Name, 2. barcode.
    auto* name = labelledField(v, body, trq("اسم الصنف"), form_.nameText, "line-edit-name");
    // textEdited fires for the user's typing and not for setText(), so the form is written only by
    // real edits.
    connect(name, &QLineEdit::textEdited, this, [this](const QString& t) { form_.nameText = t.toStdString(); });
    if (form_.showsBarcode()) {
        // For a unit other than the first, the caption names the unit, since the barcode being
        // changed belongs to that unit alone.
        const QString caption = form_.unitNumber() == 1 ? trq("الباركود")
                                                        : trq("الباركود") + " — " + QString::fromStdString(line.unit_name);
        auto* barcode = labelledField(v, body, caption, form_.barcodeText, "line-edit-barcode");
        barcode->setPlaceholderText(trq("امسح الباركود الجديد أو اكتبه"));
        connect(barcode, &QLineEdit::textEdited, this, [this](const QString& t) { form_.barcodeText = t.toStdString(); });
    }
    // 3, 4. The two prices, each rewriting the other.
    price_ = labelledField(v, body, trq("سعر الوحدة (غير شامل الضريبة)"), form_.priceText, "line-edit-price");
    priceWithTax_ = labelledField(v, body, trq("سعر الوحدة (شامل الضريبة)"), form_.priceWithTaxText, "line-edit-price-tax");
    price_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    priceWithTax_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The form recomputes the other price and this handler copies it across. Both handlers listen
    // to textEdited, which setText() does not emit; with textChanged the two fields would keep
    // rewriting each other while the user types.
    connect(price_, &QLineEdit::textEdited, this, [this](const QString& t) {
        form_.typePrice(t.toStdString());
        priceWithTax_->setText(QString::fromStdString(form_.priceWithTaxText));
    });
    connect(priceWithTax_, &QLineEdit::textEdited, this, [this](const QString& t) {
        form_.typePriceWithTax(t.toStdString());
        price_->setText(QString::fromStdString(form_.priceText));
    });
    // 5. Fabric.
    buildFabricBox(v);
    // 6, 7. Discount.
    v->addWidget(new QLabel(trq("نوع الحسم"), body));
    kind_ = new QComboBox(body);
    kind_->setObjectName("line-edit-discount-kind");
    kind_->addItem(trq("نسبة مئوية %"), false);
    kind_->addItem(trq("مبلغ ثابت"), true);
    kind_->setCurrentIndex(form_.discountFixed ? 1 : 0);
    // Locks the kind and the amount. The form checks the same flag when saving and then leaves the
    // line's discount as it is.
    kind_->setEnabled(!in.discountDisabled);
    // Switching the kind does not convert the number: a typed 10 goes from 10 % to an amount of
    // 10. The handler relies on the order of the two items above, where index 1 is the fixed
    // amount.
    connect(kind_, &QComboBox::activated, this, [this](int index) { form_.discountFixed = index == 1; });
    v->addWidget(kind_);
    auto* discount = labelledField(v, body, trq("مبلغ الحسم"), form_.discountText, "line-edit-discount");
    discount->setEnabled(!in.discountDisabled);
    discount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(discount, &QLineEdit::textEdited, this, [this](const QString& t) { form_.discountText = t.toStdString(); });
    if (in.discountDisabled) {
        auto* off = new QLabel(trq("الخصم معطَّل من إعدادات نقطة البيع"), body);
        setTextTone(off, Tone::danger);
        v->addWidget(off);
    }
    // 8. Note.
    v->addWidget(new QLabel(trq("الوصف / ملاحظة السطر"), body));
    note_ = new QPlainTextEdit(QString::fromStdString(form_.noteText), body);
    note_->setObjectName("line-edit-note");
    note_->setPlaceholderText(trq("رقم تسلسلي أو IMEI أو أي بيان يظهر في الفاتورة"));
    note_->setFixedHeight(note_->fontMetrics().lineSpacing() * 3 + 14);
    // QPlainTextEdit has no textEdited signal, so textChanged is used. It is connected after the
    // opening text is in place, and the handler only copies text into the form, so it cannot loop.
    connect(note_, &QPlainTextEdit::textChanged, this, [this] { form_.noteText = note_->toPlainText().toStdString(); });
    v->addWidget(note_);
    // 9. Exemption, 10. the item card.
    if (form_.showsExempt()) {
        exempt_ = new QCheckBox(trq("معفى من الضريبة في هذه الفاتورة"), body);
        exempt_->setObjectName("line-edit-exempt");
        exempt_->setChecked(form_.exempt());
        // Connected after setChecked(), so the opening state triggers nothing. A toggle changes
        // the tax that applies, and the taxed price is then rewritten from the net price, which
        // stays as typed.
        connect(exempt_, &QCheckBox::toggled, this, [this](bool on) {
            form_.setExempt(on);
            priceWithTax_->setText(QString::fromStdString(form_.priceWithTaxText));
        });
        v->addWidget(exempt_);
    }
    if (form_.showsItemCard()) {
        itemCard_ = new QCheckBox(trq(in.itemCardLabel), body);
        itemCard_->setObjectName("line-edit-item-card");
        // The tick is only remembered here; the form acts on it at the end of a successful save.
        connect(itemCard_, &QCheckBox::toggled, this, [this](bool on) { form_.itemCardTicked = on; });
        v->addWidget(itemCard_);
    }
    v->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"), this);
    buttons->addWidget(cancel);
    save_ = new QPushButton(kitIcon("check", QColor(Qt::white)), trq("حفظ"), this);
    save_->setObjectName("line-edit-save");
    setButtonRole(save_, ButtonRole::primary);
    buttons->addWidget(save_);
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Goes through save() and not straight to accept(), because a refused change has to keep the
    // dialog open with the typed values.
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
}

// Null when the field was not built, as with the barcode of a line that does not offer it.
QLineEdit* LineEditDialog::field(const char* name) const { return findChild<QLineEdit*>(name); }

// Creates the fixed widgets of the box even when the line has no fabric; refreshFabricBox() then
// fills or hides them. It must run before any call of changeFabric(), which refreshes these same
// widgets.
void LineEditDialog::buildFabricBox(QVBoxLayout* layout) {
    fabricBox_ = new QWidget(this);
    fabricBox_->setObjectName("line-edit-fabric");
    fabricBox_->setStyleSheet("#line-edit-fabric { background: #FFF4DC; border-radius: 8px; }");
    auto* v = new QVBoxLayout(fabricBox_);
    auto* top = new QHBoxLayout;
    fabricName_ = new QLabel(fabricBox_);
    fabricName_->setObjectName("line-edit-fabric-name");
    top->addWidget(fabricName_, 1);
    auto* change = new QPushButton(trq("تغيير"), fabricBox_);
    change->setObjectName("line-edit-fabric-change");
    connect(change, &QPushButton::clicked, this, &LineEditDialog::changeFabric);
    // Without a callback the button stays visible but disabled, and changeFabric() returns early
    // when called directly.
    change->setEnabled(static_cast<bool>(actions_.changeFabric));
    top->addWidget(change);
    v->addLayout(top);
    auto* metresRow = new QHBoxLayout;
    metres_ = new QLineEdit(fabricBox_);
    metres_->setObjectName("line-edit-fabric-metres");
    metres_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    metres_->setFixedWidth(120);
    connect(metres_, &QLineEdit::textEdited, this, [this](const QString& t) { form_.fabricMetresText = t.toStdString(); });
    metresRow->addWidget(metres_);
    fabricUnit_ = new QLabel(fabricBox_);
    metresRow->addWidget(fabricUnit_);
    metresRow->addStretch(1);
    v->addLayout(metresRow);
    fabricChips_ = new QWidget(fabricBox_);
    auto* chips = new FlowLayout(fabricChips_, 6, 6);
    chips->setContentsMargins(0, 0, 0, 0);
    v->addWidget(fabricChips_);
    auto* note = new QLabel(trq("أمتارُ السطر كلِّه — تُسحب من المخزون ولا تُطبع للزبون"), fabricBox_);
    note->setWordWrap(true);
    setTextTone(note, Tone::muted);
    v->addWidget(note);
    layout->addWidget(fabricBox_);
    refreshFabricBox();
}

// Brings the box in line with the form's fabric: hidden without one, otherwise name, unit, metres
// and chips are rewritten. The chips are rebuilt because their captions carry the fabric's unit,
// which can differ after a change.
void LineEditDialog::refreshFabricBox() {
    const auto& fabric = form_.fabric();
    fabricBox_->setVisible(fabric.has_value());
    if (!fabric) return;
    fabricName_->setText(trq("القماش") + ": " + QString::fromStdString(fabric->name));
    const QString unit = fabric->unit.empty() ? trq(std::string(kDefaultFabricUnit)) : QString::fromStdString(fabric->unit);
    fabricUnit_->setText(unit);
    metres_->setText(QString::fromStdString(form_.fabricMetresText));
    QLayout* chips = fabricChips_->layout();
    // Taking an item out of a layout frees neither the item nor its widget, so both are deleted
    // here; otherwise the old chips would remain beside the new ones. No chip's handler calls this
    // method, so a chip is not deleted during its own click.
    while (QLayoutItem* item = chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const double m : garmentMetreChips()) {
        auto* b = new QPushButton(QString::fromStdString(metresCaption(m)) + " " + unit + " " + trq("للثوب"), fabricChips_);
        b->setObjectName(QString::fromStdString("line-edit-chip-" + metresCaption(m)));
        connect(b, &QPushButton::clicked, this, [this, m] {
            // The chip is per garment while the field holds the whole line: 3.5 on a line of 4
            // garments writes 14.
            form_.pickMetresPerGarment(m);
            metres_->setText(QString::fromStdString(form_.fabricMetresText));
        });
        chips->addWidget(b);
    }
    auto* own = new QPushButton(trq(std::string(kCustomerFabric)), fabricChips_);
    own->setObjectName("line-edit-chip-customer");
    connect(own, &QPushButton::clicked, this, [this] {
        // The customer brings the fabric, so none is drawn. "0" is a valid entry, unlike an empty
        // field: the save then writes a consumption of 0 and keeps the fabric's id on the line.
        // The form is set directly because setText() does not reach it through textEdited.
        form_.fabricMetresText = "0";
        metres_->setText("0");
    });
    chips->addWidget(own);
}

void LineEditDialog::changeFabric() {
    if (!actions_.changeFabric) return;
    const auto& fabric = form_.fabric();
    // The callback is the caller's code and may outlast this dialog, so members are touched
    // afterwards only while the pointer is still set.
    QPointer<LineEditDialog> alive(this);
    // The metres per garment passed on come from the text now in the field, not from the value the
    // fabric was opened with: 12 typed for 4 garments passes 3.
    const auto chosen = actions_.changeFabric(fabric ? std::optional<std::int64_t>(fabric->id) : std::nullopt,
                                              form_.fabricMetresPerGarment(), form_.garments());
    // Without a choice, the fabric and the typed metres stay as they were.
    if (!alive || !chosen) return;
    form_.chooseFabric(chosen->first, chosen->second);
    refreshFabricBox();
}

// Runs the form's save and acts on its two results, closed and error, which are independent.
// Closed without error is a full success, an error without closed is a refusal that leaves the
// dialog open, and both together mean the line was written but the item card was not.
bool LineEditDialog::save() {
    // A second press while a save is still running is ignored and reports false; the button is
    // disabled for the same reason.
    if (saving_) return false;
    saving_ = true;
    save_->setEnabled(false);
    QPointer<LineEditDialog> alive(this);
    const LineEditSave out = form_.save(line_);
    // The save calls out to the caller's code, during which the dialog may be destroyed. From here
    // on no member may be touched, so only the local result is returned.
    if (!alive) return out.closed;  // closed meanwhile: the answer is dropped
    saving_ = false;
    save_->setEnabled(true);
    // Shown before accept(). When the dialog is about to close, the toast goes on the parent,
    // since one on the dialog would vanish with it; a refusal is shown on the dialog itself.
    if (out.error) showToast(out.closed && parentWidget() ? parentWidget() : this, *out.error, true);
    if (out.closed) accept();
    return out.closed;
}

bool showLineEditDialog(QWidget* context, DocumentLine& line, LineEditInput input, QColor accent, LineEditActions actions) {
    LineEditDialog dialog(line, std::move(input), accent, std::move(actions), context);
    // Closing or cancelling rejects the dialog, so false means that the line was not written.
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace tesvar
