/*
 * Builds the edit dialog for one item: a header, a list of seven tabs and a row of buttons around
 * a scroll area that holds the body of the chosen tab. The entered data lives in state_, and the
 * widgets are throwaway views of it, so showTab can drop a body and build it again from state_ at
 * any time. Plain text boxes go through named boxes in state_, while combo boxes and check boxes
 * mostly write straight into its item. Handlers change state_ first and then call showTab if the
 * change affects what the tab displays. The gateway and state_ have to be ready, and the item
 * loaded, before the frame is built.
 */
#include "inventory/screens/item_card.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "accounting/ledger/account_service.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/media/media_store.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/screens/cost_adjust_dialog.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/theme.h"

namespace tesvar {
namespace {

// Makes a wrapped line of help text, translated here, so callers pass the source text. The style
// argument replaces the grey default completely; an empty one gives the normal text colour.
QLabel* note(const std::string& text, const QString& style = QStringLiteral("color: #666;")) {
    auto* label = new QLabel(trq(text));
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

// Stacks a small label over a widget and returns the pair as one widget. The layout makes the
// child belong to the box, so deleting a tab body also deletes what was wrapped in it.
QWidget* labelled(const std::string& label, QWidget* child) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new QLabel(trq(label)));
    column->addWidget(child);
    return box;
}

// A price pair (the row of its two boxes) with a label over each box.
QWidget* captionedPair(const std::string& before, const std::string& withTax, QWidget* pair) {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);
    grid->addWidget(new QLabel(trq(before)), 0, 0);
    grid->addWidget(new QLabel(trq(withTax)), 0, 1);
    // The pair is a single widget holding two boxes, so it spans both columns to sit under the two
    // labels.
    grid->addWidget(pair, 1, 0, 1, 2);
    return box;
}

// Lays widgets side by side without margins and takes them over as children. The stretch is left
// to the layout, so two plain line edits share the width.
QWidget* rowOf(std::initializer_list<QWidget*> children) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    for (QWidget* child : children) line->addWidget(child);
    return row;
}

// Fills a combo box with translated labels and keeps the untranslated value as item data, which is
// what the handlers store. A current value that matches no choice makes findData return -1, and
// the box then shows the first choice without changing the item.
QComboBox* choiceBox(const std::vector<std::pair<std::string, std::string>>& choices, const std::string& current) {
    auto* combo = new QComboBox;
    for (const auto& [value, label] : choices) combo->addItem(trq(label), qs(value));
    combo->setCurrentIndex(std::max(0, combo->findData(qs(current))));
    return combo;
}

// Gives access to the optional name of units 2 to 6 so that callers can read, set or clear it in
// place. Unit 1 is a plain string that cannot be absent, so it has no entry here: for 1, as for a
// number above 6, the result is null and callers must test for n == 1 before dereferencing.
std::optional<std::string>* unitName(Item& item, int n) {
    switch (n) {
    case 2: return &item.unit2;
    case 3: return &item.unit3;
    case 4: return &item.unit4;
    case 5: return &item.unit5;
    case 6: return &item.unit6;
    default: return nullptr;
    }
}

}  // namespace

// Sets up the gateway, the state and the callbacks, loads the card and builds the frame. state_ is
// constructed from *gateway_, so gateway_ has to be initialised first, which in C++ depends on the
// order of declaration in the class and not on the order written here.
ItemCard::ItemCard(std::shared_ptr<DataGateway> gateway, InventoryContext context, std::optional<Item> item,
                   std::optional<std::int64_t> groupId, QColor accent, StockAdjustOpener adjust, QWidget* parent)
    : QDialog(parent), gateway_(std::move(gateway)), state_(*gateway_, std::move(context), std::move(item), groupId),
      accent_(accent), adjust_(std::move(adjust)) {
    setLayoutDirection(uiLanguage() == "en" ? Qt::LeftToRight : Qt::RightToLeft);
    // Loading comes before the frame because buildFrame already reads the title, the edit rights
    // and the first tab from state_.
    state_.loadItemCard();
    buildFrame();
}

void ItemCard::buildFrame() {
    resize(860, 620);
    setWindowTitle(qs(state_.title()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    auto* header = new QWidget;
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("background: %1;").arg(accent_.name()));
    auto* headerRow = new QHBoxLayout(header);
    auto* icon = new QLabel;
    icon->setPixmap(kitIcon("package", QColor(Qt::white)).pixmap(20, 20));
    headerRow->addWidget(icon);
    title_ = new QLabel(qs(state_.title()));
    title_->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 15px;"));
    headerRow->addWidget(title_, 1);
    auto* close = new QToolButton;
    close->setIcon(kitIcon("x", QColor(Qt::white)));
    close->setStyleSheet(QStringLiteral("color: white;"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(close);
    column->addWidget(header);

    auto* middle = new QHBoxLayout;
    tabs_ = new QListWidget;
    tabs_->setFixedWidth(170);
    for (const std::string& label : ItemCardState::tabLabels()) tabs_->addItem(trq(label));
    // The first row is chosen before the signal is connected. Otherwise the change would run
    // selectTab and showTab while scroll_ does not yet exist.
    tabs_->setCurrentRow(0);
    connect(tabs_, &QListWidget::currentRowChanged, this, [this](int row) {
        // The list reports row -1 when it has no current row, and that is no tab to show.
        if (row >= 0) selectTab(row);
    });
    middle->addWidget(tabs_);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    middle->addWidget(scroll_, 1);
    column->addLayout(middle, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    save_ = new QPushButton(trq(state_.item().isNew() ? "إضافة" : "تعديل"));
    // Buttons of a dialog are auto-default in Qt, so Enter typed in a text box could press one of
    // them. Turning this off here and on the other push buttons keeps Enter from saving, deleting
    // or closing the card.
    save_->setAutoDefault(false);
    setButtonRole(save_, ButtonRole::primary);
    connect(save_, &QPushButton::clicked, this, [this] {
        // A refused save leaves the dialog open with the typed values still in place.
        if (save()) accept();
    });
    delete_ = new QPushButton(trq("حذف"));
    delete_->setAutoDefault(false);
    setButtonRole(delete_, ButtonRole::destructive);
    connect(delete_, &QPushButton::clicked, this, &ItemCard::deleteOrDisable);
    auto* cancel = new QPushButton(trq("إلغاء الأمر"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    save_->setVisible(state_.canEdit());
    // A new item has nothing to delete yet. recordOpeningStock shows this button later if it saves
    // the item while the card is open.
    delete_->setVisible(state_.canEdit() && !state_.item().isNew());
    // The order of every dialog: the deletion apart at the reading start, then cancel and save at the end.
    buttons->addWidget(delete_);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    column->addLayout(buttons);
    // The first body must be drawn by hand, since choosing row 0 above happened before the handler
    // was connected.
    showTab();
}

// Switches tabs both for a click in the list and for a call from code. Setting the list row emits
// the signal that calls this method again; that inner call finds the row already equal to tab and
// so does not set it again, which ends the chain.
void ItemCard::selectTab(int tab) {
    state_.selectTab(tab);
    if (tabs_->currentRow() != tab) tabs_->setCurrentRow(tab);
    showTab();
}

// Finds the text box of a field on the tab now drawn. showTab empties the map, so a field that
// belongs to another tab gives null, and a pointer obtained here must not be kept across a redraw.
QLineEdit* ItemCard::boxFor(const std::string& field) const {
    const auto it = boxes_.find(field);
    return it == boxes_.end() ? nullptr : it->second;
}

// Creates a text box that starts with the state's text for the field and writes each edit back to
// it. It uses textEdited, which Qt emits for the user's typing but not for setText, so filling a
// box from code never counts as input. The box is also noted in boxes_ for boxFor.
QLineEdit* ItemCard::bindBox(const std::string& field, bool numeric, const std::string& hint) {
    auto* edit = new QLineEdit(qs(state_.box(field)));
    edit->setObjectName(qs("item-" + field));
    if (!hint.empty()) edit->setPlaceholderText(trq(hint));
    // The pattern limits which characters can be typed, not how they are arranged: "1,250.5" and
    // "-3" pass, but so does an unfinished "-". Turning the text into a number is left to the
    // state.
    if (numeric) edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.,]*")), edit));
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) { state_.setBox(field, text.toStdString()); });
    boxes_[field] = edit;
    return edit;
}

// Makes two linked boxes, the price before tax and the price with tax, where typing in one
// recalculates the other. Only the price before tax is a bound box; the second is derived through
// state_. The two handlers cannot trigger each other because each fills the other box with
// setText, which does not emit textEdited.
QWidget* ItemCard::pricePair(const std::string& field, const std::string& hint, const std::string& taxHint) {
    // The state's box for this price has to exist before bindBox reads its text.
    state_.ensurePriceBox(field);
    QLineEdit* before = bindBox(field, true, hint);
    auto* with = new QLineEdit(qs(state_.withTaxText(field)));
    with->setObjectName(qs("item-" + field + "-tax"));
    if (!taxHint.empty()) with->setPlaceholderText(trq(taxHint));
    // Qt calls handlers in the order they were connected. bindBox connected its own first, so
    // state_ already holds the new price when the price with tax is read here.
    connect(before, &QLineEdit::textEdited, this, [this, field, with] { with->setText(qs(state_.withTaxText(field))); });
    connect(with, &QLineEdit::textEdited, this, [this, field, before](const QString& text) {
        // The typed price with tax goes into state_ first, and the price before tax is then read
        // back from there, so the box shows exactly what the state now holds.
        state_.setWithTaxText(field, text.toStdString());
        before->setText(qs(state_.box(field)));
    });
    // Remembered so that recomputeTaxBoxes can refresh this box when the rate changes without a
    // redraw.
    taxBoxes_.emplace_back(field, with);
    return rowOf({before, with});
}

// Refreshes the prices with tax on the current tab after a change of rate. The prices before tax
// stay as they are, and setText does not start the handlers that would write the shown values
// back.
void ItemCard::recomputeTaxBoxes() {
    for (const auto& [field, with] : taxBoxes_) with->setText(qs(state_.withTaxText(field)));
}

// Replaces the body of the scroll area with a new one built from state_. It is used for changing
// tabs and also as the general refresh after a change, so anything a tab should keep must be in
// state_ before this is called.
void ItemCard::showTab() {
    // These hold raw pointers into the old body, so they are emptied before it goes; the builder
    // below fills them again.
    boxes_.clear();
    taxBoxes_.clear();
    QWidget* (ItemCard::*builders[])() = {&ItemCard::generalTab, &ItemCard::unitsTab,    &ItemCard::pricesTab,
                                          &ItemCard::optionsTab, &ItemCard::accountsTab, &ItemCard::openingTab,
                                          &ItemCard::balancesTab};
    // A redraw is often asked for by a control of the old body while it is still signalling: the old body
    // goes once that signal is done.
    if (QWidget* old = scroll_->takeWidget()) {
        // takeWidget has handed the old body over to this code. Had it stayed in the scroll area,
        // setWidget below would have deleted it at once.
        old->hide();
        old->deleteLater();
    }
    // The position in the table is the tab number, so the builders must stay in the same order as
    // ItemCardState::tabLabels. The clamp keeps a number outside 0 to 6 within the table.
    body_ = (this->*builders[std::clamp(state_.tab(), 0, 6)])();
    body_->setContentsMargins(12, 8, 12, 8);
    scroll_->setWidget(body_);
    for (int i = 0; i < tabs_->count(); ++i) {
        QFont font = tabs_->item(i)->font();
        font.setBold(i == state_.tab());
        tabs_->item(i)->setFont(font);
    }
}

// Builds the tab with the name, code, group, place on the shelf, limits, gifts and notes. Brand
// and description appear only if the state asks for them, and costPriceRow may add nothing.
QWidget* ItemCard::generalTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* groups = new QComboBox;
    groups->setMinimumWidth(220);
    // The blank entry carries an invalid QVariant, which the handler below turns into "no group".
    groups->addItem(QString(), QVariant());
    for (const Row& g : state_.groups()) groups->addItem(trq(g.text("name")), QVariant::fromValue<qlonglong>(g.integer("id")));
    // Chosen before the handler is connected, so that merely drawing the tab does not run
    // chooseGroup. A group id that is not in the list shows the blank entry, while the item keeps
    // its id.
    if (state_.item().group_id) groups->setCurrentIndex(std::max(0, groups->findData(QVariant::fromValue<qlonglong>(*state_.item().group_id))));
    QLineEdit* code = bindBox("code");
    connect(groups, &QComboBox::currentIndexChanged, this, [this, groups, code](int index) {
        const QVariant v = groups->itemData(index);
        state_.chooseGroup(v.isValid() ? std::optional<std::int64_t>(v.toLongLong()) : std::nullopt);
        // Choosing a group may change the item code in the state, so the box is read again. This
        // is why the code box is created before this handler even though both stand in the same
        // row.
        code->setText(qs(state_.box("code")));
    });
    column->addWidget(rowOf({labelled("رمز المادة", code), labelled("المجموعة", groups)}));
    column->addWidget(labelled("اسم المادة", bindBox("name")));
    column->addWidget(labelled("الاسم اللاتيني", bindBox("name_lat")));
    if (state_.showsBrands()) column->addWidget(labelled("العلامة التجارية", bindBox("brand", false, "تُجمَّع بها تقارير الربح والمبيعات")));
    auto* type = choiceBox({{"stock", "مستودعية"}, {"service", "خدمية"}, {"asset", "أصل ثابت"}}, state_.item().item_type);
    connect(type, &QComboBox::currentIndexChanged, this,
            [this, type](int) { state_.item().item_type = type->currentData().toString().toStdString(); });
    column->addWidget(labelled("نوع المادة", type));
    QLineEdit* shelf = bindBox("shelf");
    QLineEdit* drawer = bindBox("drawer");
    drawer->setMaximumWidth(120);
    column->addWidget(rowOf({labelled("الرف", shelf), labelled("الدرج", drawer)}));
    if (QWidget* costRow = costPriceRow()) column->addWidget(costRow);
    auto* limits = kitLabel(LabelRole::heading, trq("حدود المادة"));
    limits->setStyleSheet(QStringLiteral("margin-top: 6px;"));
    column->addWidget(limits);
    column->addWidget(rowOf({labelled("الحد الأدنى", bindBox("min_qty", true)), labelled("الحد الأعلى", bindBox("max_qty", true)),
                             labelled("حد الطلب", bindBox("reorder_qty", true))}));
    auto* gifts = kitLabel(LabelRole::heading, trq("الهدايا"));
    gifts->setStyleSheet(QStringLiteral("margin-top: 6px;"));
    column->addWidget(gifts);
    column->addWidget(rowOf({labelled("هدية", bindBox("gift_qty", true)), labelled("لكل", bindBox("gift_per", true))}));
    if (state_.showsDescription()) column->addWidget(labelled("وصف المنتج", bindBox("description")));
    auto* notes = new QPlainTextEdit(qs(state_.box("notes")));
    notes->setObjectName(QStringLiteral("item-notes"));
    notes->setMaximumHeight(70);
    // Unlike textEdited on a line edit, textChanged also fires when code sets the text. Here the
    // starting text goes in through the constructor, before the connection, so drawing the tab
    // writes nothing.
    connect(notes, &QPlainTextEdit::textChanged, this, [this, notes] { state_.setBox("notes", notes->toPlainText().toStdString()); });
    column->addWidget(labelled("ملاحظات", notes));
    column->addStretch();
    return page;
}

// Builds one block for each of the six units, with its name, factor, barcode and, for a named
// unit, its sale and purchase prices. The sale price here is level 1 and uses the same state field
// as the prices tab, so an edit on one shows on the other.
QWidget* ItemCard::unitsTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* defaults = new QButtonGroup(page);
    Item& item = state_.item();
    for (int n = 1; n <= 6; ++n) {
        auto* block = new QWidget;
        auto* grid = new QGridLayout(block);
        grid->setContentsMargins(0, 4, 0, 4);
        grid->addWidget(new QLabel(trq("الوحدة " + std::to_string(n))), 0, 0);
        auto* names = new QComboBox;
        names->setEditable(false);
        names->addItem(trq("بدون"), QString());
        for (const std::string& name : state_.unitNames()) names->addItem(trq(name), qs(name));
        // Unit 1 is tested first because unitName gives null for it.
        const std::string current = n == 1 ? item.unit1 : unitName(item, n)->value_or("");
        // A name the item carries but the list lacks is added for this box. Without it the box
        // would fall back to the first entry and show the unit as unnamed.
        if (!current.empty() && names->findData(qs(current)) < 0) names->addItem(trq(current), qs(current));
        names->setCurrentIndex(std::max(0, names->findData(qs(current))));
        connect(names, &QComboBox::currentIndexChanged, this, [this, names, n](int) {
            const std::string chosen = names->currentData().toString().toStdString();
            // Unit 1 must always have a name, so choosing the empty entry gives it "قطعة", and the
            // redraw then shows that name. For units 2 to 6 the same choice clears the name.
            if (n == 1) state_.item().unit1 = chosen.empty() ? "قطعة" : chosen;
            else *unitName(state_.item(), n) = chosen.empty() ? std::nullopt : std::optional<std::string>(chosen);
            // Whether a block has price boxes depends on its unit having a name, so the tab is
            // built again.
            showTab();
        });
        grid->addWidget(names, 0, 1);
        auto* isDefault = new QRadioButton(trq("افتراضية"));
        isDefault->setChecked(item.default_unit == n);
        // The button id is the unit number itself, which lets idClicked below store it directly as
        // default_unit.
        defaults->addButton(isDefault, n);
        grid->addWidget(isDefault, 0, 2);
        // Unit 1 is the base in which the stock is counted, so it has no factor to enter.
        if (n >= 2) grid->addWidget(labelled("عامل التحويل", bindBox("factor" + std::to_string(n), true)), 1, 0);
        grid->addWidget(labelled("رمز الباركود", bindBox("barcode" + std::to_string(n))), 1, 1);
        const bool named = n == 1 || unitName(item, n)->has_value();
        if (named) {
            // Unit 1 uses the item's own price field, "price1". The others join the unit and the
            // level, so unit 3 at level 1 is "uprice3_1".
            const std::string sale = n == 1 ? "price1" : "uprice" + std::to_string(n) + "_1";
            // Each box of a pair under its own label: the second one is the price with the tax.
            grid->addWidget(captionedPair("سعر البيع", "السعر شامل الضريبة",
                                          pricePair(sale, n == 1 ? "" : "بالمعامل", n == 1 ? "" : "—")), 2, 0);
            grid->addWidget(captionedPair("سعر الشراء", "الشراء شامل الضريبة",
                                          pricePair("ucost" + std::to_string(n), "بالمعامل", "—")), 2, 1);
        }
        column->addWidget(block);
    }
    connect(defaults, &QButtonGroup::idClicked, this, [this](int id) { state_.item().default_unit = id; });
    auto* variable = new QCheckBox(trq("عامل التحويل غير ثابت (يُدخل يدوياً في الفاتورة)"));
    variable->setChecked(item.factor_variable);
    connect(variable, &QCheckBox::toggled, this, [this](bool on) { state_.item().factor_variable = on; });
    column->addWidget(variable);
    column->addWidget(note("الرصيد يُخزَّن دائماً بالوحدة الأولى؛ بيع 1 كرتونة بعامل 60 يُنقص 60 من الرصيد."));
    column->addStretch();
    return page;
}

// Builds the price grid of levels against units, followed by the pricing policy, the taxes and the
// cost policy. Cost figures, both in the hints and in the labels, depend on canSeeCost.
QWidget* ItemCard::pricesTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    // The percent is an icon before the line, never a character of its text (a "%" there read as a stray
    // sign at the line's start in the right-to-left card).
    auto* taxRow = new QHBoxLayout;
    auto* percent = new QLabel;
    percent->setObjectName(QStringLiteral("item-tax-icon"));
    percent->setPixmap(kitIcon("percentage").pixmap(16, 16));
    auto* line = new QLabel(qs(state_.taxLine()));
    line->setObjectName(QStringLiteral("item-tax-line"));
    taxRow->addWidget(percent);
    taxRow->addWidget(line, 1);
    column->addLayout(taxRow);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(trq("المستوى")), 0, 0);
    // From here u is the position in the grid and units[u] the unit number, and the two can
    // differ: with units 1 and 3, unit 3 stands in column 2.
    const std::vector<int> units = itemUnitNumbers(state_.item());
    for (std::size_t u = 0; u < units.size(); ++u) {
        auto* head = new QWidget;
        auto* headColumn = new QVBoxLayout(head);
        headColumn->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(qs(state_.unitColumnHeading(units[u])));
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(QStringLiteral("font-weight: bold;"));
        headColumn->addWidget(name);
        headColumn->addWidget(rowOf({new QLabel(trq("قبل الضريبة")), new QLabel(trq("شامل الضريبة"))}));
        grid->addWidget(head, 0, static_cast<int>(u) + 1);
    }
    const Item& item = state_.item();
    // Rows 1 to 7 are the price levels, between the headings in row 0 and the purchase price in
    // row 8. The labels are counted from 0, hence level - 1.
    for (int level = 1; level <= 7; ++level) {
        grid->addWidget(new QLabel(trq(ItemCardState::levelLabels()[level - 1])), level, 0);
        for (std::size_t u = 0; u < units.size(); ++u) {
            const int n = units[u];
            if (n == 1) {
                // The column is fixed at 1, which agrees with the headings as long as unit 1 comes
                // first in units.
                grid->addWidget(pricePair("price" + std::to_string(level)), level, 1);
            } else {
                // A factor that is zero or negative counts as 1, so the hint falls back to the
                // price of the base unit instead of showing zero or a negative amount.
                const double factor = item.unitFactor(n) > 0 ? item.unitFactor(n) : 1;
                // The hint is the price that follows from the base unit: a level price of 2.5 and
                // a factor of 60 give 150. It is only a placeholder, so the box remains empty and
                // the derived figure is not stored as a price of its own.
                const std::string hint = formatAmount(itemPriceForLevel(item, level) * factor);
                grid->addWidget(pricePair("uprice" + std::to_string(n) + "_" + std::to_string(level), hint, "—"), level,
                                static_cast<int>(u) + 1);
            }
        }
    }
    grid->addWidget(new QLabel(trq("سعر الشراء")), 8, 0);
    for (std::size_t u = 0; u < units.size(); ++u) {
        const int n = units[u];
        const double factor = n == 1 || item.unitFactor(n) <= 0 ? 1 : item.unitFactor(n);
        // The purchase price hint is the last cost times the factor, for example 2 times 12 gives
        // 24. Users who may not see costs get an empty hint instead, so the figure does not leak
        // through the placeholder.
        grid->addWidget(pricePair("ucost" + std::to_string(n), state_.canSeeCost() ? formatAmount(item.last_cost * factor) : "", "—"), 8,
                        static_cast<int>(u) + 1);
    }
    column->addLayout(grid);
    column->addWidget(note(state_.gridNote()));
    auto* pricing = choiceBox({{"fixed", "سعر ثابت (حقيقي)"}, {"weighted", "نسبة ربح على الوسطي"}, {"last", "نسبة ربح على آخر شراء"},
                               {"max", "نسبة ربح على السعر الأعظمي"}},
                              item.pricing_policy);
    connect(pricing, &QComboBox::currentIndexChanged, this,
            [this, pricing](int) { state_.item().pricing_policy = pricing->currentData().toString().toStdString(); });
    column->addWidget(rowOf({labelled("سياسة التسعير", pricing), labelled("نسبة الربح %", bindBox("profit_rate", true))}));
    if (state_.taxEnabled()) {
        auto* exempt = new QCheckBox(trq("غير خاضع للضريبة (معفى أو بنسبة صفر)"));
        exempt->setObjectName(QStringLiteral("item-no-vat"));
        exempt->setChecked(state_.exempt());
        connect(exempt, &QCheckBox::toggled, this, [this](bool on) {
            state_.setExempt(on);
            // The exemption affects the tax line and the prices with tax, so the tab is rebuilt
            // from the new state.
            showTab();
        });
        column->addWidget(exempt);
    }
    if (!state_.taxRates().empty()) {
        column->addWidget(new QLabel(trq("الضرائب المفعّلة")));
        auto* chips = new QHBoxLayout;
        for (const TaxRate& rate : state_.taxRates()) {
            auto* chip = new QPushButton(trq(rate.name) + QStringLiteral(" ") + qs(formatNumberTrimmed(rate.rate)) + QStringLiteral("%"));
            chip->setAutoDefault(false);
            chip->setCheckable(true);
            const std::int64_t id = rate.id.value_or(0);
            const auto& ids = item.tax_ids;
            chip->setChecked(std::find(ids.begin(), ids.end(), id) != ids.end());
            connect(chip, &QPushButton::clicked, this, [this, id] {
                // The click has already flipped the chip on screen. The redraw runs after a
                // refusal too, and sets the chip back to what the item's tax_ids really contain.
                if (const auto refused = state_.toggleTax(id)) showToast(this, *refused, true);
                showTab();
            });
            chips->addWidget(chip);
        }
        chips->addStretch();
        column->addLayout(chips);
    }
    if (state_.showsTaxRateBox()) {
        QLineEdit* rate = bindBox("tax_rate", true);
        // Typing a rate refreshes the derived boxes and the tax line in place. A full redraw would
        // replace the box being typed in and take the focus away. bindBox connected its handler
        // first, so the new rate is already in state_.
        connect(rate, &QLineEdit::textEdited, this, [this, line] {
            recomputeTaxBoxes();
            line->setText(qs(state_.taxLine()));
        });
        column->addWidget(labelled("نسبة الضريبة %", rate));
    }
    auto* cost = choiceBox({{"weighted", "الوسطي الموزون"}, {"fifo", "الوارد أولاً صادر أولاً"}, {"last", "آخر سعر شراء"}, {"max", "السعر الأعظمي"}},
                           item.cost_policy);
    // The cost policy is stored apart from the pricing policy above, although both use the values
    // "weighted", "last" and "max".
    connect(cost, &QComboBox::currentIndexChanged, this,
            [this, cost](int) { state_.item().cost_policy = cost->currentData().toString().toStdString(); });
    column->addWidget(labelled("سياسة التكلفة", cost));
    if (state_.canSeeCost())
        column->addWidget(rowOf({labelled("الوسطي الحالي", new QLabel(qs(formatAmount(item.avg_cost)))),
                                 labelled("آخر شراء", new QLabel(qs(formatAmount(item.last_cost)))),
                                 labelled("الأعظمي", new QLabel(qs(formatAmount(item.max_cost))))}));
    if (QWidget* costRow = costPriceRow()) column->addWidget(costRow);
    column->addStretch();
    return page;
}

// Makes the cost row shared by the general and prices tabs; callers check for null and then leave
// it out. Its callback reads the stock rows afresh on each use and opens the adjustment dialog. It
// dereferences the item id, so it may only run for an item that has been saved.
QWidget* ItemCard::costPriceRow() {
    return itemCostRow(state_.item(), state_.context(), [this] {
        Rows rows = ItemService(gateway_.get(), state_.context()).itemStockAndCostByWarehouse(*state_.item().id);
        if (openCostAdjustDialog(this, gateway_, state_.context(), state_.item(), rows, std::nullopt, accent_)) {
            // The dialog reported a change, so the state's stock rows are reloaded before the
            // redraw.
            state_.reloadStockRows();
            showTab();
        }
    });
}

// Builds the tab of switches and choices: serial numbers, fabric, warranty, point of sale, picture
// and security level. Dependent controls are either hidden in place or rebuilt by showTab.
QWidget* ItemCard::optionsTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    Item& item = state_.item();
    // Makes a check box tied directly to a flag of the item. The handler keeps a reference to the
    // field itself and not a copy, so the item inside state_ must stay where it is while this tab
    // is on screen.
    auto check = [&](const std::string& label, bool& flag) {
        auto* box = new QCheckBox(trq(label));
        box->setChecked(flag);
        connect(box, &QCheckBox::toggled, this, [&flag](bool on) { flag = on; });
        return box;
    };
    auto* serial = check("تفعيل الأرقام التسلسلية", item.has_serial);
    column->addWidget(serial);
    auto* forced = new QWidget;
    auto* forcedColumn = new QVBoxLayout(forced);
    forcedColumn->setContentsMargins(24, 0, 0, 0);
    forcedColumn->addWidget(check("فرض الرقم التسلسلي عند الإدخال", item.force_serial_in));
    forcedColumn->addWidget(check("فرض الرقم التسلسلي عند الإخراج", item.force_serial_out));
    forced->setVisible(item.has_serial);
    // The two dependent boxes follow the switch without a redraw. Hiding them leaves their flags
    // as they were, so switching serial numbers off and on again brings back the earlier choice.
    connect(serial, &QCheckBox::toggled, forced, &QWidget::setVisible);
    column->addWidget(forced);
    if (state_.showsFabric()) {
        auto* fabricHeading = kitLabel(LabelRole::heading, trq("محلّ الثياب: القماش الذي يُفصَّل منه هذا الثوب"));
        fabricHeading->setStyleSheet(QStringLiteral("margin-top: 6px;"));
        column->addWidget(fabricHeading);
        auto* fabricRow = new QHBoxLayout;
        fabricRow->addWidget(new QLabel(trq("القماش")));
        auto* fabric = new QLabel(state_.fabricName() ? qs(*state_.fabricName()) : trq("لا قماش — يُباع كصنفٍ عاديّ"));
        fabric->setObjectName(QStringLiteral("item-fabric"));
        fabricRow->addWidget(fabric, 1);
        auto* choose = new QPushButton(trq("اختيار"));
        choose->setAutoDefault(false);
        choose->setObjectName(QStringLiteral("item-fabric-pick"));
        connect(choose, &QPushButton::clicked, this, [this] {
            SearchPickerOptions<Item> o;
            o.title = "القماش";
            o.accent = accent_;
            o.load = [this](const std::string& text) { return state_.searchFabricItems(text); };
            o.labelOf = [](const Item& i) { return i.code + " - " + i.name; };
            o.subtitleOf = [](const Item& i) { return i.unit1; };
            // Closing the picker without a choice gives no value, and the fabric then stays as it
            // was.
            if (const auto chosen = showSearchPicker(this, o)) state_.chooseFabric(*chosen);
            showTab();
        });
        fabricRow->addWidget(choose);
        // The button for removing the fabric is offered only if one is set; the redraw after
        // choosing or clearing keeps this in step.
        if (state_.item().consume_item_id) {
            auto* clear = new QToolButton;
            clear->setIcon(kitIcon("x"));
            clear->setToolTip(trq("بلا قماش"));
            connect(clear, &QToolButton::clicked, this, [this] {
                state_.clearFabric();
                showTab();
            });
            fabricRow->addWidget(clear);
        }
        column->addLayout(fabricRow);
        QLineEdit* metres = bindBox("consume_qty", true);
        // This replaces the object name "item-consume_qty" given by bindBox. boxFor still finds
        // the box under "consume_qty", since its map uses the field name.
        metres->setObjectName(QStringLiteral("item-fabric-qty"));
        column->addWidget(labelled("أمتار الثوب", metres));
        column->addWidget(note("اختيارٌ أوّل — ويُسأل عن القماش وأمتاره عند بيع كلّ ثوب (٣ أو ٣٫٥ أو ٤ أو ٤٫٥)"));
        column->addWidget(note("يُسحب القماشُ من المستودع بأمتاره عند البيع ويعود في المرتجع، وتكلفتُه تكلفةُ الثوب. ولا تُطبع الأمتارُ للزبون، ولا يُطلب للثوب نفسه رصيد."));
    }
    column->addWidget(check("المادة فعّالة", item.is_active));
    auto* warranty = check("للمادة ضمان — يُسأل عنه عند البيع مع الأرقام التسلسلية", item.has_warranty);
    column->addWidget(warranty);
    auto* policies = new QComboBox;
    // The first entry has no id and stands for the default policy. Its text changes when there are
    // no policies, telling the user where to add one.
    policies->addItem(trq(state_.warrantyPolicies().empty() ? "لا سياسات — أضفها من: النظام ← سياسات الضمان" : "السياسة الافتراضية"), QVariant());
    for (const WarrantyPolicy& p : state_.warrantyPolicies()) policies->addItem(trq(warrantyPolicyLabel(p)), QVariant::fromValue<qlonglong>(p.id.value_or(0)));
    // A stored policy that is no longer in the list shows as the first entry, but the item keeps
    // its id until the user picks another entry, because the handler is connected afterwards.
    if (item.warranty_policy_id) policies->setCurrentIndex(std::max(0, policies->findData(QVariant::fromValue<qlonglong>(*item.warranty_policy_id))));
    connect(policies, &QComboBox::currentIndexChanged, this, [this, policies](int index) {
        const QVariant v = policies->itemData(index);
        state_.item().warranty_policy_id = v.isValid() ? std::optional<std::int64_t>(v.toLongLong()) : std::nullopt;
    });
    QWidget* policyRow = labelled("سياسة الضمان", policies);
    policyRow->setVisible(item.has_warranty);
    connect(warranty, &QCheckBox::toggled, policyRow, &QWidget::setVisible);
    column->addWidget(policyRow);
    column->addWidget(check("إظهار اختصار المادة في نقطة البيع والمطاعم", item.show_in_pos));
    column->addWidget(note("عند الإلغاء تختفي المادة من شبكة الاختصارات وتبقى قابلة للبيع بالبحث أو بالباركود — مناسب للمواد الأولية وما لا يُباع مباشرةً."));
    auto* image = new QHBoxLayout;
    image->addWidget(new QLabel(trq("صورة المادة")));
    auto* pick = new QPushButton(trq(item.image_path ? "تغيير" : "اختيار صورة"));
    pick->setAutoDefault(false);
    connect(pick, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, trq("صورة المادة"), QString(),
                                                          trq("صور") + QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
        // An empty name means the file dialog was cancelled, so the present picture stays.
        if (file.isEmpty()) return;
        try {
            // The picture is stored as soon as it is chosen, while the path only goes into the
            // item held by the card. If storing throws, the assignment does not happen and the
            // earlier path remains.
            state_.item().image_path = storeImageFile(gateway_.get(), file.toStdString());
        } catch (const std::exception& e) {
            // The namespace is spelled out because a plain tr inside this class would find the one
            // inherited from QObject.
            showToast(this, tesvar::tr("تعذّر حفظ الصورة: ") + e.what(), true);
        }
        showTab();
    });
    image->addWidget(pick);
    if (item.image_path) {
        auto* remove = new QPushButton(trq("إزالة"));
        remove->setAutoDefault(false);
        connect(remove, &QPushButton::clicked, this, [this] {
            // Only the path in the item is cleared here; this handler does not touch the stored
            // file.
            state_.item().image_path.reset();
            showTab();
        });
        image->addWidget(remove);
    }
    image->addStretch();
    column->addLayout(image);
    column->addWidget(note("تُنسخ الصورة إلى مجلد بيانات البرنامج، فلا تتأثر بنقل الملف الأصلي."));
    auto* level = new QComboBox;
    // The levels run from 0 to 9 in order, so the index of an entry equals its level and the
    // handler can store the index.
    for (int l = 0; l <= 9; ++l) level->addItem(QString::number(l), l);
    // A stored level outside the range is shown as the nearest end, for example 12 as 9, and is
    // not rewritten unless the user chooses another entry.
    level->setCurrentIndex(static_cast<int>(std::clamp<std::int64_t>(item.security_level, 0, 9)));
    connect(level, &QComboBox::currentIndexChanged, this, [this](int index) { state_.item().security_level = std::max(0, index); });
    column->addWidget(labelled("درجة السرية", level));
    column->addStretch();
    return page;
}

// Builds one line for each of the four accounts of the item, with a search button and, if an
// account is set, a button to clear it. An unset account is shown as the default.
QWidget* ItemCard::accountsTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(note("إن تُركت فارغة يرث النظام حسابات المجموعة ثم الحسابات الافتراضية في الإعدادات."));
    Item& item = state_.item();
    // Pairs each label with a pointer to its field in the item, so one loop serves all four. The
    // handlers copy the pointer, not the table, which is gone once this method returns; the item
    // in state_ has to stay in place.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>*>> rows = {
        {"حساب المبيعات", &item.sales_account_id},
        {"حساب المشتريات", &item.purchase_account_id},
        {"حساب المخزون", &item.inventory_account_id},
        {"حساب تكلفة البضاعة المباعة", &item.cogs_account_id}};
    AccountService accounts(gateway_.get());
    for (const auto& [label, field] : rows) {
        // This text stays both when no account is set and when the stored id finds no account.
        std::string shown = tesvar::tr("افتراضي");
        if (*field)
            if (const auto account = accounts.findAccountById(**field)) shown = account->code + " - " + account->name;
        auto* value = new QLabel(qs(shown));
        auto* search = new QToolButton;
        search->setText(QStringLiteral("🔍"));
        // The names of a structured binding are copied into captures of their own, because
        // capturing them directly is not allowed before C++20.
        connect(search, &QToolButton::clicked, this, [this, label = label, field = field] {
            SearchPickerOptions<Account> o;
            o.title = label;
            o.accent = accent_;
            // The search function holds its own share of the gateway, so it does not depend on the
            // card for it. Each search makes its own AccountService, since the one above lives
            // only while the tab is built.
            auto gateway = gateway_;
            o.load = [gateway](const std::string& text) { return AccountService(gateway.get()).searchAccounts(text, true); };
            o.labelOf = [](const Account& a) { return a.code + " - " + a.name; };
            if (const auto chosen = showSearchPicker(this, o)) *field = chosen->id;
            showTab();
        });
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(trq(label)));
        line->addWidget(value, 1);
        line->addWidget(search);
        if (*field) {
            auto* clear = new QToolButton;
            clear->setIcon(kitIcon("x"));
            connect(clear, &QToolButton::clicked, this, [this, field = field] {
                field->reset();
                showTab();
            });
            line->addWidget(clear);
        }
        column->addLayout(line);
    }
    column->addStretch();
    return page;
}

// Builds the form for the stock on hand before the program came into use. Its values are written
// to the opening fields of state_ and not to named boxes, so they survive a redraw but boxFor does
// not find them.
QWidget* ItemCard::openingTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(note("بضاعة أول المدة: الكمية والتكلفة الموجودتان قبل بدء العمل بالبرنامج.", QString()));
    column->addWidget(note("تُسجَّل حركة إدخال افتتاحية بتاريخ بداية السنة المالية، ولا تُحتسب ضمن مشتريات الفترة."));
    auto* warehouses = new QComboBox;
    for (const CardWarehouse& w : state_.warehouses()) warehouses->addItem(trq(w.name), QVariant::fromValue<qlonglong>(w.id));
    if (state_.openingWarehouse)
        warehouses->setCurrentIndex(std::max(0, warehouses->findData(QVariant::fromValue<qlonglong>(*state_.openingWarehouse))));
    connect(warehouses, &QComboBox::currentIndexChanged, this, [this, warehouses](int index) {
        // Index -1 means that no warehouse is chosen, and the state then holds none.
        state_.openingWarehouse = index < 0 ? std::nullopt : std::optional<std::int64_t>(warehouses->itemData(index).toLongLong());
    });
    column->addWidget(labelled("المستودع", warehouses));
    // Makes a text box tied directly to one of the state's strings. The reference is to a member
    // of state_, so it stays valid after this method returns.
    auto field = [this](std::string& target, const std::string& hint, const char* name) {
        auto* edit = new QLineEdit(qs(target));
        edit->setObjectName(QString::fromLatin1(name));
        if (!hint.empty()) edit->setPlaceholderText(trq(hint));
        connect(edit, &QLineEdit::textEdited, this, [&target](const QString& text) { target = text.toStdString(); });
        return edit;
    };
    column->addWidget(rowOf({labelled("الكمية", field(state_.openingQty, "", "opening-qty")),
                             labelled("تكلفة الوحدة", field(state_.openingCost, "فارغ: سعر الشراء في البطاقة", "opening-cost")),
                             labelled("التاريخ", field(state_.openingDate, "", "opening-date"))}));
    // Recording needs both the right to edit the item and the right to correct stock. The hint
    // about corrections below needs only the second.
    if (state_.canEdit() && state_.canCorrectStock()) {
        auto* record = new QPushButton(trq("تسجيل مخزون أول المدة"));
        record->setAutoDefault(false);
        record->setObjectName(QStringLiteral("opening-record"));
        record->setStyleSheet(QStringLiteral("background: %1; color: white; padding: 6px;").arg(accent_.name()));
        connect(record, &QPushButton::clicked, this, &ItemCard::recordOpeningStock);
        column->addWidget(record);
    }
    if (state_.canCorrectStock()) column->addWidget(note("لتصحيح كميةٍ أو تكلفةٍ سُجّلت: «تعديل» في تبويب «الأرصدة»."));
    // The message appears through the redraw that recordOpeningStock does after a success.
    if (!state_.openingMessage().empty()) {
        auto* done = new QLabel(qs(state_.openingMessage()));
        done->setObjectName(QStringLiteral("opening-message"));
        done->setStyleSheet(QStringLiteral("color: #2e7d32;"));
        column->addWidget(done);
    }
    column->addStretch();
    return page;
}

// Shows the stock by warehouse, or a centred message if there is none. The number of columns
// depends on the user's rights, and the headings and the cells test the same conditions in the
// same order to stay aligned.
QWidget* ItemCard::balancesTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    if (state_.stockRows().empty()) {
        auto* empty = new QLabel(QStringLiteral("📥\n") + trq(std::string(ItemCardState::kNoBalances)));
        empty->setAlignment(Qt::AlignCenter);
        empty->setObjectName(QStringLiteral("balances-empty"));
        column->addWidget(empty, 1);
        return page;
    }
    QStringList headers = {trq("المستودع"), trq("الكمية")};
    if (state_.canSeeCost()) headers << trq("الوسطي") << trq("القيمة");
    // The edit column needs the right to correct stock and also a callback to open the adjustment,
    // as adjust_ may be empty.
    const bool edit = state_.canCorrectStock() && adjust_;
    if (edit) headers << trq("تعديل");
    auto* table = new QTableWidget(static_cast<int>(state_.stockRows().size()), headers.size());
    table->setObjectName(QStringLiteral("balances-table"));
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < static_cast<int>(state_.stockRows().size()); ++r) {
        const ItemStockRow& row = state_.stockRows()[static_cast<std::size_t>(r)];
        // Counts the columns as they are filled, so the edit button lands at index 4 when costs
        // are shown and at index 2 when they are not.
        int c = 0;
        table->setItem(r, c++, new QTableWidgetItem(trq(row.warehouse)));
        table->setItem(r, c++, new QTableWidgetItem(qs(formatNumberTrimmed(row.qty))));
        if (state_.canSeeCost()) {
            table->setItem(r, c++, new QTableWidgetItem(qs(formatAmount(row.avgCost))));
            // The value is worked out here from the quantity and the average cost: 10 at 2.5 gives
            // 25.
            table->setItem(r, c++, new QTableWidgetItem(qs(formatAmount(row.qty * row.avgCost))));
        }
        if (edit) {
            auto* button = new QToolButton;
            button->setIcon(kitIcon("pencil"));
            button->setToolTip(trq("تعديل الكمية والتكلفة"));
            button->setObjectName(qs("item-stock-edit-" + std::to_string(row.warehouseId)));
            // The row is copied into the handler, so the click does not depend on the state's list
            // of rows remaining unchanged.
            connect(button, &QToolButton::clicked, this, [this, row] {
                if (adjust_(this, *state_.item().id, state_.item().name, row.warehouseId, row.warehouse)) {
                    // The adjustment reported a change to the stock, so the costs are refreshed
                    // before the tab is drawn again.
                    state_.refreshCosts();
                    showTab();
                }
            });
            table->setCellWidget(r, c, button);
        }
    }
    column->addWidget(table);
    return page;
}

// Saves through the state and reports whether it worked. The state returns a message only for a
// refusal, which is shown as a toast; closing the dialog is left to the caller.
bool ItemCard::save() {
    const std::optional<CardMessage> refused = state_.saveItemCard();
    if (refused) {
        showToast(this, refused->text, refused->error);
        return false;
    }
    return true;
}

// The header's close button, the cancel button, Esc and closing the window all end here, so this
// is the one place that asks about unsaved typing. askLeave, if set, answers in place of the
// built-in question, and an answer of true means leave. accept does not pass through here, so a
// successful save closes without asking.
void ItemCard::reject() {
    if (state_.hasTypedChanges() && !(askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion))) return;
    QDialog::reject();
}

// Records the opening stock. The state may have to save a new item first, in which case the title
// and buttons change to those of an existing item while the card stays open.
void ItemCard::recordOpeningStock() {
    // Read before the call, because recording can turn a new item into a saved one and the
    // difference would be lost.
    const bool wasNew = state_.item().isNew();
    if (const std::optional<CardMessage> refused = state_.recordOpeningStock()) {
        showToast(this, refused->text, refused->error);
        return;
    }
    if (wasNew && !state_.item().isNew()) {
        // Saved on the way: the card now edits an existing item.
        title_->setText(qs(state_.title()));
        setWindowTitle(title_->text());
        save_->setText(trq("تعديل"));
        delete_->setVisible(state_.canEdit());
    }
    // Redrawn on every success, so that the tab shows the message from the state.
    showTab();
}

// Asks first, then tries to delete. If the state refuses, a second dialog gives the reason and,
// for an active item, offers to deactivate it instead.
void ItemCard::deleteOrDisable() {
    if (!confirmDialog(this, state_.deleteQuestion())) return;
    const std::optional<std::string> refusal = state_.deleteItem();
    // No refusal means the item is gone. The card closes with accept, which skips the question
    // about unsaved changes and tells the caller that something changed.
    if (!refusal) {
        accept();
        return;
    }
    // The dialog lives on the stack and runs modally below, so its layout and buttons are
    // destroyed with it when this method returns.
    QDialog keep(this);
    keep.setObjectName(QStringLiteral("item-keep-dialog"));
    keep.setLayoutDirection(layoutDirection());
    keep.setWindowTitle(qs(state_.keepDialogTitle()));
    keep.setFixedWidth(440);
    auto* column = new QVBoxLayout(&keep);
    auto* reason = new QLabel(trq(*refusal));
    reason->setWordWrap(true);
    reason->setStyleSheet(QStringLiteral("font-weight: 600;"));
    column->addWidget(reason);
    auto* body = new QLabel(qs(state_.keepDialogBody()));
    body->setWordWrap(true);
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(trq("إغلاق"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, &keep, &QDialog::reject);
    buttons->addWidget(close);
    // An item that is already inactive gets no such button, so its dialog can only be closed.
    if (state_.item().is_active) {
        auto* disable = new QPushButton(QStringLiteral("⛔ ") + trq("تعطيل المادة"));
        disable->setAutoDefault(false);
        disable->setObjectName(QStringLiteral("item-keep-deactivate"));
        connect(disable, &QPushButton::clicked, &keep, &QDialog::accept);
        buttons->addWidget(disable);
    }
    column->addLayout(buttons);
    // Anything but the deactivate button, including Esc, leaves the item as it is and returns to
    // the open card.
    if (keep.exec() != QDialog::Accepted) return;
    state_.deactivateItem();
    // The toast goes on the parent window if there is one, because this card closes on the next
    // line and would take the message with it.
    showToast(parentWidget() ? parentWidget() : this, state_.deactivatedText());
    accept();
}

}  // namespace tesvar
