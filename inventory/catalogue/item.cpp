/*
 * Converts catalogue items between database rows and Item values, and answers questions about an
 * item's units, prices and barcodes. A row becomes an Item through itemFromRow and goes back
 * through itemToRow, or through itemToUpdateRow when the stored costs must stay untouched. The
 * unit accessors turn the numbered fields into lookups by unit number 1 to 6, which the unit list
 * and the barcode search build on. Price extraction and scale barcode parsing work on their
 * arguments alone. Nothing here runs a query.
 */
#include "inventory/catalogue/item.h"

#include <cmath>

#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"

namespace tesvar {

namespace {

bool flag(const Row& row, std::string_view column) { return toBoolOrFalse(row[column].loose()); }

// Reads the comma-separated id list that itemToRow writes. A piece that is not an integer is
// dropped without failing the rest, so "3,x,7" gives 3 and 7.
std::vector<std::int64_t> parseTaxIds(std::string_view text) {
    std::vector<std::int64_t> out;
    std::size_t start = 0;
    // The start may equal the size, after a trailing comma or for empty text; that last empty
    // piece is still a valid substr and the loop then breaks.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (const auto id = parseIntOrNull(piece)) out.push_back(*id);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

// A missing optional becomes an empty Value, which keeps "not set" distinct from an empty text or
// an id of 0.
Value optionalText(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }
Value optionalId(const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(); }
// Flags are stored as the integers 1 and 0.
Value boolean(bool b) { return Value(std::int64_t{b ? 1 : 0}); }

}  // namespace

// Unit 1 is a plain string and so always yields a value, even an empty one; units 2 to 6 may yield
// none, as does a number outside 1 to 6.
std::optional<std::string> Item::unitName(int unit) const {
    switch (unit) {
    case 1: return unit1;
    case 2: return unit2;
    case 3: return unit3;
    case 4: return unit4;
    case 5: return unit5;
    case 6: return unit6;
    default: return std::nullopt;
    }
}

// Unit 1 is the base unit, so its factor is fixed at 1; a number outside 2 to 6 gets the same. The
// other factors come back as stored, whether or not the unit has a name.
double Item::unitFactor(int unit) const {
    switch (unit) {
    case 2: return factor2;
    case 3: return factor3;
    case 4: return factor4;
    case 5: return factor5;
    case 6: return factor6;
    default: return 1;
    }
}

// Returns a reference into the item, so it must not outlive the item. The static empty value gives
// unknown unit numbers something to refer to after the call ends.
const std::optional<std::string>& Item::barcode(int unit) const {
    static const std::optional<std::string> none;
    switch (unit) {
    case 1: return barcode1;
    case 2: return barcode2;
    case 3: return barcode3;
    case 4: return barcode4;
    case 5: return barcode5;
    case 6: return barcode6;
    default: return none;
    }
}

// Ordered by unit: index 0 is the column of unit 1, index 5 that of unit 6.
const std::array<std::string_view, 6>& itemBarcodeColumns() {
    static constexpr std::array<std::string_view, 6> columns = {"barcode1", "barcode2", "barcode3",
                                                                "barcode4", "barcode5", "barcode6"};
    return columns;
}

// Text columns with a fallback get it when the row has no value, for example "stock" for the item
// type and "weighted" for the cost policy. The level prices are not part of the row, so whoever
// needs itemPriceForLevel must fill them separately.
Item itemFromRow(const Row& row) {
    Item item;
    item.id = row.integer("id");
    item.code = row["code"].toText();
    item.name = row["name"].toText();
    item.name_lat = row.optionalText("name_lat");
    item.group_id = row.optionalInteger("group_id");
    item.item_type = row.textOr("item_type", "stock");
    item.unit1 = row.textOr("unit1", "قطعة");
    item.barcode1 = row.optionalText("barcode1");
    item.brand = row.optionalText("brand");
    item.tax_ids = parseTaxIds(row["tax_ids"].toText());
    item.unit2 = row.optionalText("unit2");
    item.factor2 = row.number("factor2");
    item.barcode2 = row.optionalText("barcode2");
    item.unit3 = row.optionalText("unit3");
    item.factor3 = row.number("factor3");
    item.barcode3 = row.optionalText("barcode3");
    item.unit4 = row.optionalText("unit4");
    item.factor4 = row.number("factor4");
    item.barcode4 = row.optionalText("barcode4");
    item.unit5 = row.optionalText("unit5");
    item.factor5 = row.number("factor5");
    item.barcode5 = row.optionalText("barcode5");
    item.unit6 = row.optionalText("unit6");
    item.factor6 = row.number("factor6");
    item.barcode6 = row.optionalText("barcode6");
    item.factor_variable = flag(row, "factor_variable");
    item.default_unit = row.integer("default_unit");
    item.tax_rate = row.number("tax_rate");
    item.pricing_policy = row.textOr("pricing_policy", "fixed");
    item.cost_policy = row.textOr("cost_policy", "weighted");
    item.profit_rate = row.number("profit_rate");
    item.min_qty = row.number("min_qty");
    item.max_qty = row.number("max_qty");
    item.reorder_qty = row.number("reorder_qty");
    item.gift_qty = row.number("gift_qty");
    item.gift_per = row.number("gift_per");
    item.has_expiry = flag(row, "has_expiry");
    item.has_serial = flag(row, "has_serial");
    item.force_serial_in = flag(row, "force_serial_in");
    item.force_serial_out = flag(row, "force_serial_out");
    item.is_assembly = flag(row, "is_assembly");
    item.sales_account_id = row.optionalInteger("sales_account_id");
    item.purchase_account_id = row.optionalInteger("purchase_account_id");
    item.cogs_account_id = row.optionalInteger("cogs_account_id");
    item.inventory_account_id = row.optionalInteger("inventory_account_id");
    item.avg_cost = row.number("avg_cost");
    item.last_cost = row.number("last_cost");
    item.max_cost = row.number("max_cost");
    item.description = row.optionalText("description");
    item.image_path = row.optionalText("image_path");
    item.has_warranty = flag(row, "has_warranty");
    item.warranty_policy_id = row.optionalInteger("warranty_policy_id");
    item.consume_item_id = row.optionalInteger("consume_item_id");
    item.consume_qty = row.number("consume_qty");
    // A query that does not select this column must not hide the item from the point of sale, so
    // absence counts as true; a column that is present is read like the other flags.
    item.show_in_pos = row.contains("show_in_pos") ? flag(row, "show_in_pos") : true;
    item.pos_sort = row.integer("pos_sort");
    item.security_level = row.integer("security_level");
    item.is_active = flag(row, "is_active");
    item.notes = row.optionalText("notes");
    // Shelf and drawer are trimmed here and again in itemToRow, so a blank position is held and
    // stored as none.
    item.shelf = trimmedOrNull(row["shelf"].loose());
    item.drawer = trimmedOrNull(row["drawer"].loose());
    return item;
}

// The id is left out, so the caller has to say which row is meant. The tax ids 3 and 7 are joined
// as "3,7", and an empty list is stored as an empty Value.
ValueMap itemToRow(const Item& item) {
    std::string taxIds;
    for (std::int64_t id : item.tax_ids) {
        if (!taxIds.empty()) taxIds += ",";
        taxIds += std::to_string(id);
    }
    // Keep these columns in step with itemFromRow: one written here but not read there would be
    // overwritten with the field's default when a loaded item is saved.
    return {
        {"code", item.code},
        {"name", item.name},
        {"name_lat", optionalText(item.name_lat)},
        {"group_id", optionalId(item.group_id)},
        {"item_type", item.item_type},
        {"unit1", item.unit1},
        {"barcode1", optionalText(item.barcode1)},
        {"brand", optionalText(item.brand)},
        {"tax_ids", taxIds.empty() ? Value() : Value(taxIds)},
        {"unit2", optionalText(item.unit2)},
        {"factor2", item.factor2},
        {"barcode2", optionalText(item.barcode2)},
        {"unit3", optionalText(item.unit3)},
        {"factor3", item.factor3},
        {"barcode3", optionalText(item.barcode3)},
        {"unit4", optionalText(item.unit4)},
        {"factor4", item.factor4},
        {"barcode4", optionalText(item.barcode4)},
        {"unit5", optionalText(item.unit5)},
        {"factor5", item.factor5},
        {"barcode5", optionalText(item.barcode5)},
        {"unit6", optionalText(item.unit6)},
        {"factor6", item.factor6},
        {"barcode6", optionalText(item.barcode6)},
        {"factor_variable", boolean(item.factor_variable)},
        {"default_unit", item.default_unit},
        {"tax_rate", item.tax_rate},
        {"pricing_policy", item.pricing_policy},
        {"cost_policy", item.cost_policy},
        {"profit_rate", item.profit_rate},
        {"min_qty", item.min_qty},
        {"max_qty", item.max_qty},
        {"reorder_qty", item.reorder_qty},
        {"gift_qty", item.gift_qty},
        {"gift_per", item.gift_per},
        {"has_expiry", boolean(item.has_expiry)},
        {"has_serial", boolean(item.has_serial)},
        {"force_serial_in", boolean(item.force_serial_in)},
        {"force_serial_out", boolean(item.force_serial_out)},
        {"is_assembly", boolean(item.is_assembly)},
        {"sales_account_id", optionalId(item.sales_account_id)},
        {"purchase_account_id", optionalId(item.purchase_account_id)},
        {"cogs_account_id", optionalId(item.cogs_account_id)},
        {"inventory_account_id", optionalId(item.inventory_account_id)},
        {"avg_cost", item.avg_cost},
        {"last_cost", item.last_cost},
        {"max_cost", item.max_cost},
        {"description", optionalText(item.description)},
        {"image_path", optionalText(item.image_path)},
        {"show_in_pos", boolean(item.show_in_pos)},
        {"pos_sort", item.pos_sort},
        {"has_warranty", boolean(item.has_warranty)},
        {"warranty_policy_id", optionalId(item.warranty_policy_id)},
        {"consume_item_id", optionalId(item.consume_item_id)},
        {"consume_qty", item.consume_qty},
        {"security_level", item.security_level},
        {"is_active", boolean(item.is_active)},
        {"notes", optionalText(item.notes)},
        {"shelf", optionalText(trimmedOrNull(item.shelf))},
        {"drawer", optionalText(trimmedOrNull(item.drawer))},
    };
}

// Drops the three cost columns, so saving an item that was loaded earlier cannot put old costs
// over ones stored since.
ValueMap itemToUpdateRow(const Item& item) {
    ValueMap row = itemToRow(item);
    std::erase_if(row, [](const auto& column) {
        return column.first == "avg_cost" || column.first == "last_cost" || column.first == "max_cost";
    });
    return row;
}

// Falls back from the asked level to level 1, then to 0. With prices 10 for level 1 and 8 for
// level 3, level 3 gives 8 and level 2 gives 10. A level present with price 0 returns 0 and does
// not fall back.
double itemPriceForLevel(const Item& item, int level) {
    if (auto it = item.levelPrices.find(level); it != item.levelPrices.end()) return it->second;
    if (auto it = item.levelPrices.find(1); it != item.levelPrices.end()) return it->second;
    return 0;
}

// Unit 1 is listed even when its name is blank; the others need a name that is not only spaces.
// Gaps are kept: with unit 2 blank and unit 3 named the result is 1, 3.
std::vector<int> itemUnitNumbers(const Item& item) {
    std::vector<int> out{1};
    for (int unit = 2; unit <= 6; ++unit) {
        const auto name = item.unitName(unit);
        if (name && !utf8::trim(*name).empty()) out.push_back(unit);
    }
    return out;
}

// Takes the tax out of a price that includes it: 115 at 15 percent gives 100, and 10 gives 8.6957.
// A rate of 0 or below leaves the price as it is, apart from the rounding to four places.
double priceExcludingTax(double price, double ratePercent) {
    return roundTo(ratePercent > 0 ? price / (1 + ratePercent / 100) : price, 4);
}

// Searches in ascending unit order, so the lowest unit wins when two share a barcode. The barcode
// of an unnamed unit is not considered.
std::optional<int> unitForBarcode(const Item& item, std::string_view text) {
    const std::string_view wanted = utf8::trim(text);
    // Without this test a blank scan would match a unit whose stored barcode is blank.
    if (wanted.empty()) return std::nullopt;
    for (int unit : itemUnitNumbers(item)) {
        const auto& code = item.barcode(unit);
        if (code && utf8::trim(*code) == wanted) return unit;
    }
    return std::nullopt;
}

// Expected layout: prefix, item code, quantity, then optionally one more digit. With prefix "21",
// five code digits, five quantity digits and three fraction digits, "2100042012505" gives code
// "00042" and quantity 01250 / 1000 = 1.25.
std::optional<ScaleBarcode> parseScaleBarcode(std::string_view text, int fractionDigits, std::string_view prefix,
                                              int quantityDigits, int codeDigits) {
    const std::string_view t = utf8::trim(text);
    if (prefix.empty() || prefix.size() >= t.size()) return std::nullopt;
    if (t.substr(0, prefix.size()) != prefix) return std::nullopt;
    // Covers the prefix too, so a prefix holding anything but digits never yields a result.
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // Must come before the casts to size_t below, where a negative count would turn into a huge
    // length.
    if (codeDigits < 1 || quantityDigits < 1 || fractionDigits < 0 || fractionDigits > quantityDigits) return std::nullopt;
    const std::size_t body = prefix.size() + static_cast<std::size_t>(codeDigits) + static_cast<std::size_t>(quantityDigits);
    // The one extra digit is accepted but not read.
    if (t.size() != body && t.size() != body + 1) return std::nullopt;
    ScaleBarcode out;
    // Kept as text, so leading zeros survive for the comparison with item codes.
    out.code = std::string(t.substr(prefix.size(), static_cast<std::size_t>(codeDigits)));
    const std::string_view digits = t.substr(prefix.size() + static_cast<std::size_t>(codeDigits), static_cast<std::size_t>(quantityDigits));
    double whole = 0;
    // Summed in a double, so a long quantity field loses precision at worst and cannot overflow an
    // integer.
    for (char c : digits) whole = whole * 10 + (c - '0');
    out.quantity = whole / std::pow(10.0, fractionDigits);
    // A quantity of zero is not a weighed item, so the text is reported as no scale barcode.
    if (!(out.quantity > 0)) return std::nullopt;
    return out;
}

}  // namespace tesvar
