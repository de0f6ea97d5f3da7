/*
 * Holds the behaviour of the line grid apart from its drawing: column layout, cell texts, edits,
 * deletes, selection and the bulk change. Typed text goes through editCell to a setter; prices and
 * discounts then pass the LineChangeGate, and a change that went through is reported to the host
 * with linesChanged. Selection, focus and discount modes are stored by LineKey and turned into
 * positions when needed, because gift lines and host edits can shift positions. After the host
 * alters its list, adoptHostChanges or hostLinesReplaced has to run before keys and positions are
 * used together again.
 */
#include "trade/grid/line_grid_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "inventory/catalogue/item_card_state.h"
#include "trade/documents/line_rules.h"
#include "trade/editor/line_taxes.h"

namespace tesvar {

namespace {

std::string twoDecimals(double value) {
    char buffer[64];
    // Negative zero compares equal to 0 and is replaced, so it prints as "0.00" and not "-0.00".
    std::snprintf(buffer, sizeof buffer, "%.2f", value == 0 ? 0.0 : value);
    return buffer;
}

// A rate typed as shown ("7%", "7٪") is the number before its sign.
std::string_view withoutPercentSign(std::string_view text) {
    text = utf8::trim(text);
    // The signs are compared by byte length because the Arabic one takes more than one byte in
    // UTF-8. At most one sign is removed.
    for (std::string_view sign : {std::string_view("%"), std::string_view("٪")})
        if (text.size() >= sign.size() && text.substr(text.size() - sign.size()) == sign) {
            text.remove_suffix(sign.size());
            break;
        }
    return text;
}

// Infinity and NaN count as no number, so they cannot reach a quantity, price or discount through
// a cell.
std::optional<double> readNumber(std::string_view text) {
    const auto v = parseAmountText(text);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace

bool GridColumnLayout::shown(GridColumn column) const {
    return std::any_of(columns.begin(), columns.end(), [column](const auto& c) { return c.first == column; });
}

const std::vector<GridKeyBinding>& gridKeyCatalogue() {
    // The order matters: when two settings name the same key combination, gridKeyBindings gives it
    // to the entry listed first.
    static const std::vector<GridKeyBinding> catalogue{
        {"pos.key_delete_line", "alt+delete", GridKeyAction::deleteLine},
        {"pos.key_item_moves", "ctrl+e", GridKeyAction::itemMoves},
        {"pos.key_discount", "shift+i", GridKeyAction::editLine},
        {"pos.key_bulk_price", "f12", GridKeyAction::bulkPrice},
        {"pos.key_bulk_qty", "f11", GridKeyAction::bulkQuantity},
        {"pos.key_bulk_price_info", "ctrl+f12", GridKeyAction::bulkPriceFacts},
        {"pos.key_bulk_qty_info", "ctrl+f11", GridKeyAction::bulkQuantityFacts},
        {"pos.key_delete_selected", "delete", GridKeyAction::deleteSelected},
    };
    return catalogue;
}

std::vector<std::pair<ShortcutActivator, GridKeyAction>> gridKeyBindings(const LedgerSettings& settings) {
    std::vector<std::pair<ShortcutActivator, GridKeyAction>> out;
    for (const GridKeyBinding& b : gridKeyCatalogue()) {
        const auto it = settings.find(b.setting);
        // A setting that is absent goes in as empty text together with the entry's default; an
        // entry that yields no combination gets no key.
        const auto combo = parseShortcut(it == settings.end() ? std::string_view{} : std::string_view(it->second),
                                         b.defaultText);
        if (!combo) continue;
        // If the item moves key were also set to alt+delete, deleting the line would keep it and
        // the item moves action would have no key.
        const bool taken = std::any_of(out.begin(), out.end(), [&](const auto& e) { return e.first == *combo; });
        if (!taken) out.emplace_back(*combo, b.action);
    }
    return out;
}

LineGridState::LineGridState(GridLines& lines, LineGridConfig config, LineChangeGate gate, LineGridHost& host)
    : lines_(lines), config_(std::move(config)), gate_(std::move(gate)), host_(host) {}

// ---- Items ----

void LineGridState::cacheItem(const Item& item) {
    if (item.id) itemCache_[*item.id] = item;
}

// The host's items are looked up before the grid's own cache, so the host's record wins when both
// hold the id. The result points into one of the two maps and is null for an unknown item, which
// callers have to handle.
const Item* LineGridState::cachedItem(std::optional<std::int64_t> id) const {
    if (!id) return nullptr;
    if (hostItems_)
        if (const auto host = hostItems_->find(*id); host != hostItems_->end()) return &host->second;
    const auto it = itemCache_.find(*id);
    return it == itemCache_.end() ? nullptr : &it->second;
}

// ---- Columns and rows ----

int LineGridState::columnWidth(GridColumn column) {
    switch (column) {
        case GridColumn::number: return 34;
        // The item column has no width of its own; fitColumnsToWidth gives it what the others
        // leave.
        case GridColumn::item: return 0;
        case GridColumn::itemCode: return 110;
        case GridColumn::barcode: return 140;
        case GridColumn::unit: return 80;
        case GridColumn::quantity: return 112;
        case GridColumn::unitPrice: return 92;
        case GridColumn::unitTax: return 78;
        case GridColumn::unitPriceWithTax: return 92;
        case GridColumn::discount: return 130;
        case GridColumn::vatAmount: return 86;
        case GridColumn::extra: return 96;
        case GridColumn::total: return 96;
        case GridColumn::note: return 150;
        case GridColumn::actions: return 68;
    }
    return 0;
}

std::string LineGridState::columnHeader(GridColumn column) const {
    switch (column) {
        case GridColumn::number: return "#";
        case GridColumn::item: return "الصنف";
        case GridColumn::itemCode: return "رمز الصنف";
        case GridColumn::barcode: return "الباركود";
        case GridColumn::unit: return "الوحدة";
        case GridColumn::quantity: return "الكمية";
        case GridColumn::unitPrice: return config_.taxEnabled ? "سعر الوحدة (قبل الضريبة)" : "السعر";
        case GridColumn::unitTax: return "ضريبة الوحدة";
        case GridColumn::unitPriceWithTax: return "سعر الوحدة (شامل)";
        case GridColumn::discount: return "الخصم";
        case GridColumn::vatAmount: return "قيمة الضريبة";
        case GridColumn::extra: return config_.extraColumnLabel.value_or("");
        case GridColumn::total: return "الإجمالي";
        case GridColumn::note: return "ملاحظة";
        case GridColumn::actions: return "";
    }
    return "";
}

// Starts with the full set of columns and drops optional ones, one step at a time, until the item
// column would have at least 160. Without tax, notes and the extra column the fixed widths add up
// to 862, which needs 1022. At 1000 available the item code goes, the fixed part falls to 752 and
// the item column gets 248.
GridColumnLayout LineGridState::fitColumnsToWidth(int available) const {
    bool code = true, units = true, unitTax = true, priceWithTaxFlag = true, price = true;
    bool notes = config_.hasNoteEditor;
    const auto shownColumns = [&] {
        std::vector<GridColumn> c{GridColumn::number, GridColumn::item};
        if (code) c.push_back(GridColumn::itemCode);
        c.push_back(GridColumn::barcode);
        if (units) c.push_back(GridColumn::unit);
        c.push_back(GridColumn::quantity);
        if (price) c.push_back(GridColumn::unitPrice);
        if (config_.taxEnabled && unitTax) c.push_back(GridColumn::unitTax);
        if (config_.taxEnabled && priceWithTaxFlag) c.push_back(GridColumn::unitPriceWithTax);
        c.push_back(GridColumn::discount);
        if (config_.vatAmountColumn && config_.taxEnabled) c.push_back(GridColumn::vatAmount);
        if (config_.extraColumnLabel) c.push_back(GridColumn::extra);
        c.push_back(GridColumn::total);
        if (notes) c.push_back(GridColumn::note);
        c.push_back(GridColumn::actions);
        return c;
    };
    const auto fixedOf = [&](const std::vector<GridColumn>& c) {
        int w = 0;
        for (GridColumn col : c)
            if (col != GridColumn::item) w += columnWidth(col);
        return w;
    };
    // The order of the steps is the order in which columns are given up. Each step clears a flag
    // that shownColumns reads on its next call, so the list is rebuilt after it.
    std::vector<std::function<void()>> steps{[&] { notes = false; }, [&] { code = false; }, [&] { unitTax = false; }};
    if (config_.taxEnabled) {
        // With tax on, one of the two price columns can go: the purchase side keeps the price
        // before tax, the other side keeps the price with tax.
        steps.push_back([&] {
            if (config_.purchaseSide) priceWithTaxFlag = false;
            else price = false;
        });
    }
    steps.push_back([&] { units = false; });
    std::size_t step = 0;
    std::vector<GridColumn> columns = shownColumns();
    // A step for a column that was not shown changes nothing, and the loop simply goes on to the
    // next one.
    while (available < fixedOf(columns) + 160 && step < steps.size()) {
        steps[step++]();
        columns = shownColumns();
    }
    GridColumnLayout layout;
    layout.fixedWidth = fixedOf(columns);
    // When the steps run out and space is still short, the item column keeps 120 and the table
    // becomes wider than the space. In the same example at 700 available, the fixed part ends at
    // 672 and the table at 792.
    layout.tableWidth = std::max(available, layout.fixedWidth + 120);
    layout.itemWidth = layout.tableWidth - layout.fixedWidth;
    for (GridColumn c : columns) layout.columns.emplace_back(c, c == GridColumn::item ? layout.itemWidth : columnWidth(c));
    return layout;
}

// Without a known height the grid aims for 8 rows. Otherwise it counts the whole rows that fit and
// keeps the count within 1 to 40: a height of 500 with a header of 34 and rows of 42 leaves 420,
// so 10 rows. A row height of 0 gives 1 instead of dividing by it.
int LineGridState::targetRowCount(std::optional<int> height, int rowHeight, int headerHeight) {
    if (!height) return 8;
    const int rows = rowHeight > 0 ? (*height - headerHeight - 46) / rowHeight : 1;
    return std::clamp(*height - headerHeight - 46 < 0 ? 1 : rows, 1, 40);
}

int LineGridState::blankRowCount(std::optional<int> height, int rowHeight, int headerHeight) const {
    // The size is cast to int so the difference can fall below zero and be caught by max. A target
    // of 10 with 3 lines gives 6 blank rows.
    return std::max(targetRowCount(height, rowHeight, headerHeight) - static_cast<int>(lines_.size()) - 1, 0);
}

// ---- Cells ----

bool LineGridState::pricesTaxInclusive() const {
    return pricesCountTaxInclusive(config_.pricesIncludeTax, config_.taxEnabled);
}

// The factor between a discount before tax and the one shown to the user. The second rate applies
// on top of the first, so 10 and 15 give 1.1 × 1.15 = 1.265. When prices do not count as including
// tax it is 1 and amounts pass unchanged.
double LineGridState::discountTaxFactor(const DocumentLine& line) const {
    if (!pricesTaxInclusive()) return 1;
    return (1 + line.tax2_rate / 100) * (1 + line.tax_rate / 100);
}

// The tax_rate is charged on the net plus the tax2_rate part. For 2 × 50 less a discount of 10, n
// is 90; with tax2_rate 10, e is 9 and g is 99; with tax_rate 15 the total is 90 + 9 + 14.85 =
// 113.85. The sum is not rounded here; callers format it.
double LineGridState::lineTotal(const DocumentLine& line) {
    const double n = line.qty * line.price - lineDiscountAmount(line);
    const double e = n * line.tax2_rate / 100;
    const double g = n * (1 + line.tax2_rate / 100);
    return n + e + g * line.tax_rate / 100;
}

std::string LineGridState::cellText(std::size_t index, GridColumn column) const {
    if (index >= lines_.size()) return "";
    const DocumentLine& line = lines_.at(index);
    const Item* item = cachedItem(line.item_id);
    switch (column) {
        case GridColumn::number: return std::to_string(index + 1);
        case GridColumn::item: return line.item_name;
        // The cached item's current code goes before the code stored on the line, which serves
        // when the item is unknown.
        case GridColumn::itemCode: return item ? item->code : line.item_code;
        case GridColumn::barcode: return item ? itemLineCode(*item) : line.item_code;
        case GridColumn::unit: return line.unit_name;
        case GridColumn::quantity: return formatNumberTrimmed(line.qty);
        case GridColumn::unitPrice: return formatPrice(line.price);
        case GridColumn::unitTax: return formatHalalas(amountTimes(line.price, line.tax_rate, 100));
        case GridColumn::unitPriceWithTax: return formatPrice(priceWithTax(line.price, line.tax_rate));
        case GridColumn::discount:
            // A rate carries its sign: "5.00" alone reads as riyals, and the line would lose 5 % instead.
            return discountModeOf(index) == DiscountMode::amount
                       ? twoDecimals(lineDiscountAmount(line) * discountTaxFactor(line))
                       : twoDecimals(line.discount_rate) + "%";
        case GridColumn::vatAmount: {
            std::string text = formatAmount(lineVatAmount(line));
            if (line.tax_rate != 0) text += " (" + formatNumberTrimmed(line.tax_rate) + "%)";
            // A 0 % line with its own exemption reason shows the reason's short code.
            if (const std::string mark = lineExemptionMark(line); !mark.empty()) text += " (" + mark + ")";
            return text;
        }
        // The callback receives a null item when the item is not cached.
        case GridColumn::extra: return config_.extraColumnText ? config_.extraColumnText(line, item) : "";
        case GridColumn::total: return formatAmount(lineTotal(line));
        case GridColumn::note: return line.note.value_or("");
        case GridColumn::actions: return "";
    }
    return "";
}

bool LineGridState::cellEditable(std::size_t index, GridColumn column) const {
    if (index >= lines_.size()) return false;
    switch (column) {
        case GridColumn::quantity: return true;
        case GridColumn::unitPrice:
        // This only decides whether the cell opens for typing; the gate tests the right again when
        // the value is applied.
        case GridColumn::unitPriceWithTax: return gate_.mayEditPrice();
        case GridColumn::discount: return !config_.discountDisabled && gate_.mayDiscount();
        case GridColumn::note: return config_.hasNoteEditor;
        default: return false;
    }
}

void LineGridState::editCell(std::size_t index, GridColumn column, std::string_view text) {
    if (index >= lines_.size()) return;
    // A note is free text, so it leaves before the number parsing that would reject it.
    if (column == GridColumn::note) {
        setNote(index, text);
        return;
    }
    const auto v = readNumber(column == GridColumn::discount ? withoutPercentSign(text) : text);
    // Text that is no number leaves the line as it was, and the host is not told of a change.
    if (!v) return;
    switch (column) {
        case GridColumn::quantity: setQuantity(index, *v); break;
        case GridColumn::unitPrice: setPrice(index, *v); break;
        case GridColumn::unitPriceWithTax: setPriceWithTax(index, *v); break;
        case GridColumn::discount: applyLineDiscount(index, *v); break;
        default: break;
    }
}

// ---- Line edits ----

void LineGridState::changed() { host_.linesChanged(); }

// The rule may insert or remove a line, so positions and references into the list taken before
// this call must not be used after it. An item that is not cached is passed on as no item.
void LineGridState::resyncGiftLine(std::size_t index) {
    if (!config_.giftLines || index >= lines_.size()) return;
    const Item* item = cachedItem(lines_.at(index).item_id);
    lines_.syncGiftLine(index, item ? std::optional<Item>(*item) : std::nullopt);
}

void LineGridState::resyncAllGiftLines() {
    if (!config_.giftLines) return;
    // Keys are collected first because each sync can shift the lines behind it; a list of
    // positions would soon point at the wrong lines. Gift lines are left out, as they follow their
    // paid lines.
    std::vector<LineKey> keys;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (!isGiftLine(lines_.at(i)) && lines_.at(i).item_id) keys.push_back(lines_.keyAt(i));
    for (LineKey key : keys)
        if (const auto i = lines_.indexOf(key)) resyncGiftLine(*i);
}

void LineGridState::stepQuantity(std::size_t index, int step) {
    if (index >= lines_.size()) return;
    DocumentLine& line = lines_.at(index);
    // Only the sign of step counts, so 5 adds one just as 1 does. A step down turns 3 into 2, and
    // a quantity of 1 or less becomes 1.
    line.qty = step > 0 ? line.qty + 1 : (line.qty > 1 ? line.qty - 1 : 1);
    resyncGiftLine(index);
    changed();
}

void LineGridState::setQuantity(std::size_t index, double value) {
    if (index >= lines_.size()) return;
    // Zero or a negative number becomes 1; typing 0 does not delete the line.
    lines_.at(index).qty = value <= 0 ? 1 : value;
    resyncGiftLine(index);
    changed();
}

void LineGridState::setPrice(std::size_t index, double value) {
    if (index >= lines_.size()) return;
    if (gate_.changePrice(lines_.at(index), value)) changed();
}

void LineGridState::setPriceWithTax(std::size_t index, double value) {
    if (index >= lines_.size()) return;
    DocumentLine& line = lines_.at(index);
    // The tax comes off before the gate is called, so both the stored price and the audit row hold
    // the price before tax. Only tax_rate is involved here, matching how the cell's text is built.
    if (gate_.changePrice(line, priceExcludingTax(value, line.tax_rate))) changed();
}

// A mode chosen for the line wins. Without one, a stored amount above 0 means amount and the rest
// means percentage, so a line that arrives with a discount shows it in the form it was stored.
DiscountMode LineGridState::discountModeOf(std::size_t index) const {
    if (index >= lines_.size()) return DiscountMode::percentage;
    const auto it = discountModes_.find(lines_.keyAt(index));
    if (it != discountModes_.end()) return it->second;
    return lines_.at(index).discount_value > 0 ? DiscountMode::amount : DiscountMode::percentage;
}

void LineGridState::switchDiscountMode(std::size_t index, DiscountMode mode) {
    if (index >= lines_.size() || discountModeOf(index) == mode) return;
    DocumentLine& line = lines_.at(index);
    // The discount's worth is read before either field is overwritten, so switching changes its
    // form and not its value: 10 percent on 2 × 50 becomes an amount of 10, and switching back
    // gives 10 / 100 × 100 = 10 percent.
    const double a = lineDiscountAmount(line);
    if (mode == DiscountMode::amount) {
        line.discount_value = a;
        line.discount_rate = 0;
    } else {
        const double base = line.qty * line.price;
        // A line worth 0 has no meaningful percentage, and the check avoids dividing by zero.
        line.discount_rate = base == 0 ? 0 : a / base * 100;
        line.discount_value = 0;
    }
    // The choice has to be remembered by key, because a line with no discount holds 0 in both
    // fields and could not show which mode was picked.
    discountModes_[lines_.keyAt(index)] = mode;
    changed();
}

void LineGridState::applyLineDiscount(std::size_t index, double value) {
    if (index >= lines_.size() || config_.discountDisabled) return;
    DocumentLine& line = lines_.at(index);
    // The same typed number means different things by mode: 10 is 10 percent in one and 10 in
    // money, including tax where prices do, in the other.
    const bool done = discountModeOf(index) == DiscountMode::amount
                          ? gate_.applyDiscountAmount(line, value, discountTaxFactor(line))
                          : gate_.applyDiscountRate(line, value);
    if (done) changed();
}

bool LineGridState::changeLineUnit(std::size_t index, const Item& item, std::string_view unitName) {
    if (index >= lines_.size()) return false;
    int unit = 0;
    for (int u = 1; u <= 6; ++u) {
        // The first unit is accepted even when the item has no name set for it, since
        // itemUnitNameOf is asked for one; units 2 to 6 count only if the item names them. No
        // match returns false with the line untouched.
        if ((u == 1 || item.unitName(u)) && itemUnitNameOf(item, u) == unitName) {
            unit = u;
            break;
        }
    }
    if (unit == 0) return false;
    // The item is cached before the gift line is synced, because resyncGiftLine looks it up by id.
    cacheItem(item);
    // The old gift line has to go while the paid line still carries the old unit, since the search
    // matches gift lines by item and unit.
    lines_.removeGiftLineOf(index);
    // The reference is taken after the removal, which may have moved the records.
    DocumentLine& line = lines_.at(index);
    line.unit_name = std::string(unitName);
    line.unit_factor = itemUnitFactorOf(item, unit);
    LineGridPricing pricing;
    pricing.priceLevel = config_.priceLevel;
    pricing.pricesIncludeTax = pricesTaxInclusive();
    pricing.priceOf = config_.unitPrice;
    line.price = unitPriceBeforeTax(pricing, item, itemUnitIndexByName(item, unitName), line.tax2_rate);
    resyncGiftLine(index);
    lines_.adoptHostChanges();  // the line's new unit is what tells it apart from now on
    changed();
    return true;
}

void LineGridState::setNote(std::size_t index, std::string_view text) {
    if (index >= lines_.size()) return;
    // Empty text and text of spaces alone both clear the note; other text is stored untrimmed. The
    // unsigned char parameter matters because isspace is undefined for negative values, which the
    // bytes of Arabic text can be.
    const bool blank = std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
    lines_.at(index).note = blank ? std::nullopt : std::optional<std::string>(std::string(text));
    changed();
}

// ---- Deleting ----

void LineGridState::forgetMissingKeys() {
    // Erasing invalidates the iterator, so the loop continues from the one erase returns.
    for (auto it = selected_.begin(); it != selected_.end();) it = lines_.indexOf(*it) ? std::next(it) : selected_.erase(it);
    for (auto it = discountModes_.begin(); it != discountModes_.end();)
        it = lines_.indexOf(it->first) ? std::next(it) : discountModes_.erase(it);
    if (focused_ && !lines_.indexOf(*focused_)) focused_.reset();
}

void LineGridState::adoptHostChanges() {
    lines_.adoptHostChanges();
    // Without this the selection, the modes and the focus would go on holding keys of lines that
    // are gone. Lines that kept their key keep all three.
    forgetMissingKeys();
}

void LineGridState::hostLinesReplaced() {
    // Every line gets a new key, so the cleanup that follows drops the whole selection, the stored
    // modes and the focus, even if the new lines look like the old ones.
    lines_.resetKeys();
    forgetMissingKeys();
}

void LineGridState::deleteLineByButton(std::size_t index) {
    if (index >= lines_.size()) return;
    // The record is copied because the search for its gift line runs after it has left the list.
    const DocumentLine removed = lines_.at(index);
    lines_.remove(index);
    // The gift line of the removed paid line: the first gift line of its item and unit.
    const int gift = findGiftLineIndex(lines_.lines(), removed);
    // Deleting a gift line by itself takes no other line with it, even if another gift of the same
    // item and unit exists.
    if (gift >= 0 && !isGiftLine(removed)) lines_.remove(static_cast<std::size_t>(gift));
    forgetMissingKeys();
    changed();
}

void LineGridState::deleteFocusedLine() {
    if (lines_.empty()) return;
    // With no focused line the last one is deleted.
    const std::size_t index = focusedLine().value_or(lines_.size() - 1);
    const DocumentLine line = lines_.at(index);
    lines_.remove(index);
    gate_.audit("pos_delete_line", line,
                line.item_name + " × " + formatNumberTrimmed(line.qty) + " — " + formatAmount(lineTotal(line)));
    const int gift = findGiftLineIndex(lines_.lines(), line);
    if (gift >= 0 && !isGiftLine(line)) lines_.remove(static_cast<std::size_t>(gift));
    // The focus does not move to a neighbour, so pressing the key again deletes the last line
    // unless the host sets a focus in between.
    focused_.reset();
    forgetMissingKeys();
    changed();
    host_.refocusItemEntry();
}

void LineGridState::deleteSelectedLines() {
    const std::vector<std::size_t> indices = selectedIndices();
    if (indices.empty()) return;
    if (!host_.confirm("حذف الأسطر", "حذف " + std::to_string(indices.size()) + " سطراً من الفاتورة؟", "حذف")) return;
    std::vector<LineKey> keys;
    for (std::size_t i : indices) keys.push_back(lines_.keyAt(i));
    // From the last line up, each by its key: a gift line removed with its paid line never shifts the others.
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
        const auto i = lines_.indexOf(*k);
        // A selected gift line may already have gone together with its paid line earlier in this
        // loop.
        if (!i) continue;
        const DocumentLine line = lines_.at(*i);
        lines_.remove(*i);
        // Each selected line found here gets a row of its own; a gift line that merely follows its
        // paid line gets none.
        gate_.audit("pos_delete_line", line,
                    line.item_name + " × " + formatNumberTrimmed(line.qty) + " — " + formatAmount(lineTotal(line)));
        const int gift = findGiftLineIndex(lines_.lines(), line);
        if (gift >= 0 && !isGiftLine(line)) lines_.remove(static_cast<std::size_t>(gift));
    }
    selected_.clear();
    forgetMissingKeys();
    changed();
}

// ---- Focus and selection ----

void LineGridState::setFocusedLine(std::optional<std::size_t> index) {
    // An index outside the list leaves the focus as it is; only an empty index clears it.
    if (index && *index < lines_.size()) focused_ = lines_.keyAt(*index);
    else if (!index) focused_.reset();
}

std::optional<std::size_t> LineGridState::focusedLine() const {
    if (!focused_) return std::nullopt;
    return lines_.indexOf(*focused_);
}

void LineGridState::selectAllLines() {
    if (lines_.empty()) return;
    // The comparison counts keys that still name a line, so a leftover key cannot make a partial
    // selection look complete. If everything is selected already, the same action clears the
    // selection.
    if (selectedIndices().size() == lines_.size()) {
        selected_.clear();
    } else {
        selected_.clear();
        for (std::size_t i = 0; i < lines_.size(); ++i) selected_.insert(lines_.keyAt(i));
    }
    changed();
}

void LineGridState::toggleLineSelected(std::size_t index) {
    if (index >= lines_.size()) return;
    const LineKey key = lines_.keyAt(index);
    // erase returns how many keys it removed, so 0 means the line was not selected and is added.
    if (!selected_.erase(key)) selected_.insert(key);
    changed();
}

void LineGridState::clearSelection() {
    if (selected_.empty()) return;
    selected_.clear();
    changed();
}

bool LineGridState::isSelected(std::size_t index) const {
    return index < lines_.size() && selected_.count(lines_.keyAt(index)) > 0;
}

std::vector<std::size_t> LineGridState::selectedIndices() const {
    std::vector<std::size_t> out;
    for (LineKey key : selected_)
        if (const auto i = lines_.indexOf(key)) out.push_back(*i);
    // Key order is not line order: a line inserted at the top has a higher key than those below
    // it. Callers rely on ascending positions, the delete to work from the bottom up and the bulk
    // change for its rows.
    std::sort(out.begin(), out.end());
    return out;
}

// ---- Bulk change ----

void LineGridState::bulkChangeSelectedLines(bool prices, bool withFacts) {
    const std::vector<std::size_t> indices = selectedIndices();
    if (indices.empty()) {
        gate_.toast(std::string(kSelectLinesFirst), false);
        return;
    }
    // The right is tested before the dialog opens, so nobody fills in prices that would be
    // refused; changePrice tests it again on applying.
    if (prices && !gate_.mayEditPrice()) {
        gate_.toast(gate_.priceRefusal(), true);
        return;
    }
    BulkChangeRequest request;
    request.prices = prices;
    request.taxEnabled = config_.taxEnabled;
    std::vector<std::int64_t> ids;
    for (std::size_t i : indices) {
        request.lines.emplace_back(i, lines_.at(i));
        const auto id = lines_.at(i).item_id.value_or(0);
        // Each item is asked for once however many lines carry it, and lines without an item are
        // skipped.
        if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    if (withFacts && !ids.empty()) request.facts = host_.loadPriceFacts(ids);
    // The keys are taken before the dialog runs, in the same order as indices, so an offset in one
    // is the offset in the other.
    std::vector<LineKey> keys;
    for (std::size_t i : indices) keys.push_back(lines_.keyAt(i));
    const auto result = host_.askBulkChange(request);
    if (!result || result->empty()) return;
    // The dialog answered by position; the positions are taken back to the lines they named when it opened.
    std::map<std::size_t, double> values;
    for (const auto& [pos, value] : *result) {
        const auto at = std::find(indices.begin(), indices.end(), pos);
        if (at == indices.end()) continue;
        if (const auto now = lines_.indexOf(keys[static_cast<std::size_t>(at - indices.begin())])) values[*now] = value;
    }
    applyBulkChange(prices, values);
}

void LineGridState::applyBulkChange(bool prices, const std::map<std::size_t, double>& values) {
    if (values.empty()) return;
    // The positions are exchanged for keys before the first change, and positions outside the list
    // are dropped.
    std::vector<std::pair<LineKey, double>> byKey;
    for (const auto& [i, v] : values)
        if (i < lines_.size()) byKey.emplace_back(lines_.keyAt(i), v);
    bool any = false;
    for (const auto& [key, value] : byKey) {
        const auto i = lines_.indexOf(key);
        if (!i) continue;
        if (prices) {
            // The same right governs the whole run, so the first refusal ends it and the message
            // appears once.
            if (!gate_.changePrice(lines_.at(*i), value)) return;
        } else {
            lines_.at(*i).qty = value;
        }
        any = true;
    }
    // Gift lines are synced after the quantities are all written, in one pass, since they depend
    // on quantity and the sync can shift positions.
    if (!prices) resyncAllGiftLines();
    if (any) changed();
}

std::optional<std::int64_t> LineGridState::movementItemId() const {
    if (const auto f = focusedLine(); f && lines_.at(*f).item_id) return lines_.at(*f).item_id;
    // The last line stands in when nothing is focused, and also when the focused line has no item.
    if (!lines_.empty() && lines_.at(lines_.size() - 1).item_id) return lines_.at(lines_.size() - 1).item_id;
    return std::nullopt;
}

// The result tells the caller whether the key was dealt with here. False means either that there
// was nothing to act on or that the host has to open something itself.
bool LineGridState::runKeyAction(GridKeyAction action) {
    switch (action) {
        case GridKeyAction::deleteLine:
            if (lines_.empty()) return false;
            deleteFocusedLine();
            return true;
        case GridKeyAction::deleteSelected:
            if (selectedIndices().empty()) return false;
            deleteSelectedLines();
            return true;
        // The bulk actions count as handled even with no selection, because the user has then been
        // shown a message.
        case GridKeyAction::bulkPrice: bulkChangeSelectedLines(true, false); return true;
        case GridKeyAction::bulkQuantity: bulkChangeSelectedLines(false, false); return true;
        case GridKeyAction::bulkPriceFacts: bulkChangeSelectedLines(true, true); return true;
        case GridKeyAction::bulkQuantityFacts: bulkChangeSelectedLines(false, true); return true;
        case GridKeyAction::itemMoves:
            if (!movementItemId()) {
                gate_.toast("اختر صنفاً أولاً لعرض حركته", true);
                // The message is the whole answer when there is no item, so the host must not go
                // on to open the movement.
                return true;
            }
            return false;  // the host opens the movement
        case GridKeyAction::editLine: return false;  // the host opens the line dialog
    }
    return false;
}

}  // namespace tesvar
