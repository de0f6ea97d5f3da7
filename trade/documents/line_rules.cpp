/*
 * Turns catalogue items into document lines and keeps the free gift lines that depend on them in
 * step. Adding an item resolves its unit, then a price for the document kind, then tax, and either
 * raises the quantity of a matching line or appends a new one; on sales, quotes and sale orders
 * the gift line is recomputed afterwards. Unit lookups fall back to unit 1 and factor 1, so a
 * price can be worked out even for an item with incomplete units. The date lock and the zero-value
 * check stand apart and only read their arguments.
 */
#include "trade/documents/line_rules.h"

#include <cmath>

#include "access/settings/settings_store.h"
#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "trade/documents/trading_document.h"
#include "trade/editor/line_taxes.h"

namespace tesvar {

namespace {
// Unit 1 counts as defined even without a name, which gives the fallbacks below a unit to land on.
// Units 2 to 6 need a name that is not blank.
bool unitDefined(const Item& item, int unit) {
    if (unit == 1) return true;
    if (unit < 2 || unit > 6) return false;
    const auto name = item.unitName(unit);
    return name && !trimmed(*name).empty();
}
std::string settingOf(const LedgerSettings* s, std::string_view key) {
    if (!s) return {};
    auto it = s->find(key);
    return it == s->end() ? std::string() : it->second;
}
}  // namespace

std::string itemUnitNameOf(const Item& item, int unit) {
    if (unit >= 2 && unit <= 6) {
        const auto name = item.unitName(unit);
        if (name && !trimmed(*name).empty()) return *name;
    }
    return item.unit1;
}

// A missing, zero or negative factor becomes 1, so a price or cost multiplied by it is neither
// wiped out nor turned negative.
double itemUnitFactorOf(const Item& item, int unit) {
    const double f = (unit >= 2 && unit <= 6) ? item.unitFactor(unit) : 1.0;
    return f > 0 ? f : 1.0;
}

int itemDefaultUnitIndex(const Item& item) {
    const int u = static_cast<int>(item.default_unit);
    return unitDefined(item, u) ? u : 1;
}

// The lowest matching unit wins when two share a name. An unknown name also gives 1, so the result
// alone does not tell a match from a fallback.
int itemUnitIndexByName(const Item& item, std::string_view unitName) {
    for (int u = 1; u <= 6; ++u)
        if (unitDefined(item, u) && item.unitName(u).value_or("") == unitName) return u;
    return 1;
}

// Looks for the unit's own price at the level, then its price at level 1, and takes it only when
// above 0. Otherwise the item's level price is scaled by the unit factor: 10 with a factor of 12
// gives 120.
double itemUnitPrice(const Item& item, int unit, int priceLevel) {
    double stored = 0;
    if (auto perUnit = item.unitPrices.find(unit); perUnit != item.unitPrices.end()) {
        if (auto it = perUnit->second.find(priceLevel); it != perUnit->second.end()) stored = it->second;
        else if (auto first = perUnit->second.find(1); first != perUnit->second.end()) stored = first->second;
    }
    if (stored > 0) return stored;
    return itemPriceForLevel(item, priceLevel) * itemUnitFactorOf(item, unit);
}

double unitCostForGrid(const Item& item, int unit) {
    if (auto it = item.unitCosts.find(unit); it != item.unitCosts.end() && it->second > 0) return it->second;
    return item.last_cost * itemUnitFactorOf(item, unit);
}

std::string itemLineCode(const Item& item) {
    const std::string barcode = trimmed(item.barcode1.value_or(""));
    return barcode.empty() ? item.code : barcode;
}

double unitPriceBeforeTax(const LineGridPricing& grid, const Item& item, int unit, double exciseRate) {
    // A price supplied by the grid is returned untouched, even when the grid's prices include tax.
    if (grid.priceOf)
        if (auto own = grid.priceOf(item, unit)) return *own;
    const double price = itemUnitPrice(item, unit, grid.priceLevel);
    if (grid.pricesIncludeTax && (item.tax_rate > 0 || exciseRate > 0))
        return priceBeforeTaxFromInclusive(price, item.tax_rate, exciseRate);
    return price;
}

// Sales-side kinds take the selling price, purchases and stock notes the cost. A kind in neither
// group gets 0.
double linePriceForKind(std::string_view kind, const Item& item, int unit, int priceLevel) {
    if (isSalesSideKind(kind)) return itemUnitPrice(item, unit, priceLevel);
    if (kind == "purchase" || kind == "purchase_return" || kind == "purchase_order" || kind == "stock_in" ||
        kind == "stock_out")
        return unitCostForGrid(item, unit);
    return 0;
}

// A unit price (a price keeps four decimals of its own) below this is no price: the line is given away.
constexpr double kNoUnitPriceBelow = 0.0001;

// Both conditions are needed: a zero price without the gift note is an ordinary line, and so is a
// noted line that carries a price.
bool isGiftLine(const DocumentLine& line) {
    return std::fabs(line.price) < kNoUnitPriceBelow && line.note && trimmed(*line.note) == kGiftNote;
}

int findGiftLineIndex(const std::vector<DocumentLine>& lines, const DocumentLine& line) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (isGiftLine(lines[i]) && lines[i].item_id == line.item_id && lines[i].unit_name == line.unit_name)
            return static_cast<int>(i);
    return -1;
}

// Recomputes the gift earned by the paid line at `index` and updates, inserts or removes its gift
// line. Without an item the gift quantity is 0, so an existing gift line goes. Inserting or
// erasing invalidates references into `lines`.
void syncGiftLine(std::vector<DocumentLine>& lines, std::size_t index, const std::optional<Item>& item) {
    if (index >= lines.size()) return;
    const DocumentLine paid = lines[index];
    if (isGiftLine(paid) || !paid.item_id) return;
    double giftQty = 0;
    // Only full steps earn a gift: with 2 free per 10, a quantity of 25 gives floor(2.5) × 2 = 4.
    // Requiring gift_per above 0 also guards the division.
    if (item && item->gift_qty > 0 && item->gift_per > 0 && paid.qty > 0)
        giftQty = std::floor(paid.qty / item->gift_per) * item->gift_qty;
    const int gift = findGiftLineIndex(lines, paid);
    if (giftQty > 0) {
        if (gift >= 0) {
            lines[static_cast<std::size_t>(gift)].qty = giftQty;
            return;
        }
        DocumentLine g;
        g.item_id = paid.item_id;
        g.item_code = paid.item_code;
        g.item_name = paid.item_name;
        g.unit_name = paid.unit_name;
        g.unit_factor = paid.unit_factor;
        g.qty = giftQty;
        // Without this note isGiftLine would not recognise the line, and the next sync would
        // insert a second one.
        g.note = std::string(kGiftNote);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index) + 1, g);
    } else if (gift >= 0) {
        lines.erase(lines.begin() + gift);
    }
}

// Holds only for a sale of an item that consumes a different item; one naming itself does not
// count.
bool isTailorFabricLine(std::string_view kind, const LedgerSettings& settings, const Item& item) {
    std::string flag = settingOf(&settings, "tailor.fabric");
    for (char& c : flag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return kind == "sale" && (flag == "1" || flag == "true") && item.consume_item_id && item.consume_item_id != item.id;
}

std::size_t addItemAsDocumentLine(TradeDocument& document, const Item& item, const LineEntry& entry) {
    const int unit = entry.unit.value_or(itemDefaultUnitIndex(item));
    const double price = linePriceForKind(document.kind, item, unit, document.price_level);
    const std::string unitName = itemUnitNameOf(item, unit);
    const bool giftKinds = document.kind == "sale" || document.kind == "quote" || document.kind == "sale_order";
    const bool tailoring = entry.settings && isTailorFabricLine(document.kind, *entry.settings, item);
    // Tailoring lines are never merged, so each one added stays a line of its own.
    if (!tailoring && settingOf(entry.settings, "sales.add_method") == "increase_qty") {
        for (std::size_t i = 0; i < document.lines.size(); ++i) {
            DocumentLine& l = document.lines[i];
            if (l.item_id == item.id && l.unit_name == unitName && !isGiftLine(l)) {
                // The merged line keeps its price, discount and tax rate; only the quantity grows.
                l.qty += entry.qty;
                // The merged quantity may reach the next gift step.
                if (giftKinds) syncGiftLine(document.lines, i, item);
                // `l` may dangle by now, as the sync can reallocate the lines.
                return i;
            }
        }
    }
    const bool stockNote = document.kind == "stock_in" || document.kind == "stock_out" || document.kind == "transfer";
    // Stock notes take the tax switch from the caller, other kinds from the settings. Null
    // settings read as empty text, which leaves tax off.
    const bool taxes = stockNote ? entry.taxOn : settingOf(entry.settings, "tax.enabled") == "1";
    DocumentLine l;
    l.item_id = item.id;
    l.item_code = itemLineCode(item);
    l.item_name = item.name;
    l.qty = entry.qty;
    l.unit_name = unitName;
    l.unit_factor = itemUnitFactorOf(item, unit);
    l.tax_rate = taxes ? item.tax_rate : 0;
    // A catalogue price that holds its VAT sells at that price: the line carries it before tax, as the line
    // grid and the cashier do, or an item priced 115 would be sold at 115 plus 15 % more.
    const bool inclusive =
        taxes && entry.settings && isSalesSideKind(document.kind) && getFlagSetting(*entry.settings, "tax.price_includes");
    // At 15 %, an inclusive 115 becomes 100 before tax. Excise is passed as 0 here, so only the
    // item's tax rate is taken out.
    l.price = inclusive && l.tax_rate > 0 ? priceBeforeTaxFromInclusive(price, l.tax_rate, 0) : price;
    document.lines.push_back(l);
    const std::size_t index = document.lines.size() - 1;
    if (giftKinds) syncGiftLine(document.lines, index, item);
    return index;
}

// Gives the date part alone, or nothing when the setting is blank or cannot be read as a date.
std::optional<std::string> lockDate(const LedgerSettings& settings) {
    const std::string text = trimmed(settingOf(&settings, "system.lock_date"));
    if (text.empty()) return std::nullopt;
    auto normal = normalizeDateText(std::string_view(text));
    if (!normal) return std::nullopt;
    return normal->substr(0, 10);
}

bool isDateLocked(const LedgerSettings& settings, std::string_view date) {
    const auto lock = lockDate(settings);
    if (!lock) return false;
    auto normal = normalizeDateText(date);
    const std::string d = normal ? normal->substr(0, 10) : std::string(date.substr(0, 10));
    // The lock date itself is locked too. Both sides are compared as text, which is why they are
    // normalised and cut to ten characters first.
    return d <= *lock;
}

// Collects copies of item lines with a positive quantity whose net counts as zero; gift lines can
// be among them.
std::vector<DocumentLine> zeroValueLines(const std::vector<DocumentLine>& lines) {
    std::vector<DocumentLine> out;
    for (const auto& l : lines)
        if (l.item_id && l.qty > 0 && isZeroAmount(lineNet(l))) out.push_back(l);
    return out;
}

}  // namespace tesvar
