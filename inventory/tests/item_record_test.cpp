// The item record: reading a row, the columns written back, the unit model and the small shared helpers.
#include <gtest/gtest.h>

#include <memory>

#include "inventory/catalogue/item.h"

namespace tesvar {
namespace {

// Checks the item record in memory, without a database: rows are put together from name and value
// pairs, read into an Item, and items are turned back into rows. Column names and values are split
// into two lists in the same order, since a Row matches them by position. The reading tests fix
// what a missing or odd cell becomes, and the writing tests fix the column order and what an
// update leaves out. The rest covers functions on an item or a text: level prices, units, tax,
// barcodes and scale labels.
Row makeRow(std::vector<std::pair<std::string, Value>> cells) {
    auto columns = std::make_shared<Row::Columns>();
    std::vector<Value> values;
    for (auto& [c, v] : cells) {
        columns->push_back(c);
        values.push_back(std::move(v));
    }
    return Row(columns, std::move(values));
}

TEST(ItemRecord, ARowReadsWithTheDefaultsOfMissingCells) {
    // Three cells are given, so whatever else is checked comes from the reader's own defaults.
    const Item item = itemFromRow(makeRow({{"id", 7}, {"code", 1001}, {"name", "زيت"}}));
    EXPECT_EQ(item.id, 7);
    EXPECT_EQ(item.code, "1001");  // an integer cell reads as its digits
    EXPECT_TRUE(item.show_in_pos);  // no column: shown in the cashier grid
    EXPECT_FALSE(item.is_active);   // no column: inactive
    EXPECT_EQ(item.default_unit, 0);
    EXPECT_EQ(item.tax_rate, 0);
    // Missing text columns fall back to working values, not to empty strings.
    EXPECT_EQ(item.item_type, "stock");
    EXPECT_EQ(item.unit1, "قطعة");
    EXPECT_EQ(item.pricing_policy, "fixed");
    EXPECT_EQ(item.cost_policy, "weighted");
    EXPECT_FALSE(item.group_id);
    EXPECT_TRUE(item.levelPrices.empty());

    // A new item starts from other defaults than a row with missing cells: unit 1 instead of 0,
    // tax 15 instead of 0, and active instead of inactive. Changing one set must not change the
    // other.
    const Item fresh;
    EXPECT_EQ(fresh.default_unit, 1);
    EXPECT_EQ(fresh.tax_rate, 15);
    EXPECT_TRUE(fresh.is_active);
    EXPECT_TRUE(fresh.isNew());
}

TEST(ItemRecord, TaxIdsShelvesAndFlagsAreReadAsTheirRulesSay) {
    struct Case {
        Value taxIds;
        std::vector<std::int64_t> expected;
    };
    // Parts that are blank or not whole numbers are skipped without spoiling the rest: "3, ,x,7"
    // gives 3 and 7, and in "12.5,4" the first part is dropped, not cut to 12. NULL and an empty
    // text both give an empty list.
    for (const Case& c : {Case{"3, ,x,7", {3, 7}}, Case{"", {}}, Case{Value(), {}}, Case{"12.5,4", {4}}, Case{" 5 ", {5}}}) {
        EXPECT_EQ(itemFromRow(makeRow({{"tax_ids", c.taxIds}})).tax_ids, c.expected) << c.taxIds.toText();
    }
    // Cells may hold text where a flag or a number is meant: "true" and "1" count as set, "4"
    // reads as an id, and the comma in "1,250.5" is a thousands separator. A shelf is trimmed, and
    // a drawer of blanks becomes no drawer.
    const Item item = itemFromRow(makeRow({{"shelf", "  A1 "}, {"drawer", "   "}, {"show_in_pos", 0}, {"is_active", "true"},
                                           {"has_serial", "1"}, {"group_id", "4"}, {"factor2", "1,250.5"}}));
    EXPECT_EQ(item.shelf, "A1");
    EXPECT_FALSE(item.drawer);
    EXPECT_FALSE(item.show_in_pos);
    EXPECT_TRUE(item.is_active);
    EXPECT_TRUE(item.has_serial);
    EXPECT_EQ(item.group_id, 4);
    EXPECT_DOUBLE_EQ(item.factor2, 1250.5);
}

TEST(ItemRecord, TheRowWrittenHoldsTheSixtyColumnsInInsertOrder) {
    Item item;
    item.code = "1";
    item.name = "زيت";
    item.shelf = "  B2 ";
    item.has_expiry = true;
    const ValueMap row = itemToRow(item);
    // An assertion, because the loop below indexes the row by position and must not run past its
    // end.
    ASSERT_EQ(row.size(), 60u);
    const std::vector<std::string> expected = {
        "code", "name", "name_lat", "group_id", "item_type", "unit1", "barcode1", "brand", "tax_ids", "unit2", "factor2",
        "barcode2", "unit3", "factor3", "barcode3", "unit4", "factor4", "barcode4", "unit5", "factor5", "barcode5", "unit6",
        "factor6", "barcode6", "factor_variable", "default_unit", "tax_rate", "pricing_policy", "cost_policy", "profit_rate",
        "min_qty", "max_qty", "reorder_qty", "gift_qty", "gift_per", "has_expiry", "has_serial", "force_serial_in",
        "force_serial_out", "is_assembly", "sales_account_id", "purchase_account_id", "cogs_account_id",
        "inventory_account_id", "avg_cost", "last_cost", "max_cost", "description", "image_path", "show_in_pos", "pos_sort",
        "has_warranty", "warranty_policy_id", "consume_item_id", "consume_qty", "security_level", "is_active", "notes",
        "shelf", "drawer"};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(row[i].first, expected[i]) << i;
    // Finds a value by column name. An absent column yields a text that none of the expectations
    // holds, so the check fails instead of reading something undefined.
    auto value = [&row](std::string_view column) {
        for (const auto& [c, v] : row)
            if (c == column) return v;
        return Value("missing");
    };
    EXPECT_TRUE(value("tax_ids").isNull());  // an empty list is NULL, not ""
    EXPECT_EQ(value("has_expiry"), Value(1));
    EXPECT_EQ(value("is_active"), Value(1));
    // The spaces around the shelf are removed on writing as well as on reading.
    EXPECT_EQ(value("shelf"), Value("B2"));

    item.tax_ids = {3, 7};
    // Position 8 is tax_ids in the list above; the ids are joined without spaces, a form the
    // reader accepts.
    EXPECT_EQ(itemToRow(item)[8].second, Value("3,7"));

    // An update leaves the costs to the stock engine.
    const ValueMap update = itemToUpdateRow(item);
    // Sixty columns less the three costs.
    EXPECT_EQ(update.size(), 57u);
    for (const auto& [c, v] : update) EXPECT_TRUE(c != "avg_cost" && c != "last_cost" && c != "max_cost") << c;
}

TEST(ItemRecord, LevelPricesUnitsAndPricesWithoutTax) {
    Item item;
    // No prices at all gives 0. Once level 1 has a price, a level without its own, such as 3,
    // falls back to it.
    EXPECT_EQ(itemPriceForLevel(item, 3), 0);
    item.levelPrices = {{1, 10}, {2, 8}};
    EXPECT_EQ(itemPriceForLevel(item, 3), 10);
    EXPECT_EQ(itemPriceForLevel(item, 2), 8);

    item.unit2 = "كرتونة";
    // A name of blanks is no unit, and gaps are allowed: units 3 and 4 drop out while 5 keeps its
    // number and does not move up.
    item.unit3 = "   ";
    item.unit5 = "علبة";
    EXPECT_EQ(itemUnitNumbers(item), (std::vector<int>{1, 2, 5}));

    struct Case {
        double price, rate, expected;
    };
    // 115 at 15% is 115 / 1.15 = 100. 10 / 1.15 = 8.69565... comes back rounded to four decimals,
    // 8.6957, and a negative rate takes nothing off.
    for (const Case& c : {Case{115, 15, 100}, Case{100, 0, 100}, Case{10, 15, 8.6957}, Case{50, -5, 50}}) {
        EXPECT_DOUBLE_EQ(priceExcludingTax(c.price, c.rate), c.expected) << c.price << " " << c.rate;
    }
}

// The six units with their factors and barcodes: a barcode picks the unit it belongs to.
TEST(ItemRecord, ABarcodePicksItsUnit) {
    Item item;
    item.barcode1 = "1000";
    item.unit2 = "دستة";
    item.factor2 = 12;
    item.barcode2 = "2000";
    item.unit3 = "كرتونة";
    item.factor3 = 60;
    // Here the spaces are in the stored barcode, while the case " 4000" has them in the typed
    // text; both sides have to be trimmed before comparing.
    item.barcode3 = " 3000 ";
    item.unit4 = "صندوق";
    item.factor4 = 120;
    item.barcode4 = "4000";
    item.unit5 = "طن";
    item.factor5 = 500;
    item.barcode5 = "5000";
    item.barcode6 = "6000";  // unit 6 has no name: not a unit of the item
    struct Case {
        std::string text;
        std::optional<int> unit;
        double factor;
    };
    for (const Case& c : {Case{"1000", 1, 1}, Case{"2000", 2, 12}, Case{"3000", 3, 60}, Case{" 4000", 4, 120},
                          Case{"5000", 5, 500}, Case{"6000", std::nullopt, 0}, Case{"", std::nullopt, 0},
                          Case{"9999", std::nullopt, 0}}) {
        const auto unit = unitForBarcode(item, c.text);
        EXPECT_EQ(unit, c.unit) << c.text;
        // The factor is compared only when a unit was found, so the 0 in the other cases is not
        // tested.
        if (unit) EXPECT_EQ(item.unitFactor(*unit), c.factor);
    }
}

TEST(ItemRecord, ScaleLabelsGiveTheCodeAndTheQuantity) {
    struct Case {
        std::string text;
        int fraction;
        std::string prefix;
        std::optional<ScaleBarcode> expected;
    };
    // A label is the prefix, five digits of item code and six of quantity, so "20" + "12345" +
    // "001250" has 13 characters, or 14 with a check digit that is ignored. With a fraction of 3
    // the quantity is 1250 / 1000 = 1.25; with 0 it stays 1250. The twelve- and fifteen-character
    // texts fit neither length.
    const std::vector<Case> cases = {
        {"2012345001250", 3, "20", ScaleBarcode{"12345", 1.25}},
        {"20123450012507", 3, "20", ScaleBarcode{"12345", 1.25}},  // with its check digit
        {" 2012345001250 ", 3, "20", ScaleBarcode{"12345", 1.25}},
        {"2012345001250", 0, "20", ScaleBarcode{"12345", 1250}},
        {"2012345001250", 3, "", std::nullopt},       // no prefix: the feature is off
        {"2012345000000", 3, "20", std::nullopt},     // quantity 0
        {"20123A5001250", 3, "20", std::nullopt},     // a letter
        {"2112345001250", 3, "20", std::nullopt},     // another prefix
        {"201234500125", 3, "20", std::nullopt},      // too short
        {"201234500125077", 3, "20", std::nullopt},   // too long
        {"2012345001250", 7, "20", std::nullopt},     // more decimals than quantity digits
        {"20", 3, "20", std::nullopt},
    };
    for (const Case& c : cases) {
        // The 6 is the number of quantity digits and the 5 the number of code digits, which is why
        // seven decimals are refused above.
        EXPECT_EQ(parseScaleBarcode(c.text, c.fraction, c.prefix, 6, 5), c.expected) << c.text << " " << c.fraction;
    }
}

}  // namespace
}  // namespace tesvar
