/*
 * Checks the pricing, gift, merge and date rules that act on a document's lines before a save,
 * with a plain item and an in-memory document. The tests start from one carton item, change the
 * fields a rule reads, and compare what the rule returns. Where lines are added, the settings
 * passed to the add decide merging and tax, and the item decides price, cost and gifts. Gift lines
 * sit in the same list as paid lines, so list sizes and positions are part of what is checked.
 */
#include <gtest/gtest.h>

#include "trade/documents/line_rules.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

// Builds the shared item: a base unit, a second unit of 12 and a third unit left blank. Level
// prices map a level to a price (level 3 is 1.5), and unit prices map a unit to its own level
// prices (unit 2 at level 1 is 20). The tests get their own copy, so they can overwrite fields
// freely.
Item cartonItem() {
    Item item;
    item.id = 9;
    item.code = "C9";
    item.name = "عصير";
    item.unit1 = "علبة";
    item.unit2 = "كرتونة";
    item.factor2 = 12;
    item.unit3 = "";
    item.factor3 = 0;
    item.levelPrices = {{1, 2}, {3, 1.5}};
    item.unitPrices = {{2, {{1, 20}}}};
    item.last_cost = 1.25;
    item.tax_rate = 15;
    return item;
}

TEST(LineRules, UnitsPricesAndCosts) {
    Item item = cartonItem();
    item.default_unit = 3;  // unit 3 has no name
    // A unit without a name counts as absent: index, factor and name all fall back to the base
    // unit, and so does a lookup by an unknown name below.
    EXPECT_EQ(itemDefaultUnitIndex(item), 1);
    EXPECT_EQ(itemUnitFactorOf(item, 3), 1);
    EXPECT_EQ(itemUnitNameOf(item, 3), "علبة");
    EXPECT_EQ(itemUnitIndexByName(item, "كرتونة"), 2);
    EXPECT_EQ(itemUnitIndexByName(item, "كيس"), 1);
    EXPECT_DOUBLE_EQ(itemUnitPrice(item, 2, 3), 20);   // unit 2 has no level-3 price: level 1's
    EXPECT_DOUBLE_EQ(itemUnitPrice(item, 1, 3), 1.5);  // the level price
    // With no cost stored for the unit, it is derived from the last cost and the factor: 1.25 × 12
    // = 15. A stored unit cost, 14 below, wins over that product.
    EXPECT_DOUBLE_EQ(unitCostForGrid(item, 2), 15);
    item.unitCosts = {{2, 14}};
    EXPECT_DOUBLE_EQ(unitCostForGrid(item, 2), 14);
    EXPECT_EQ(itemLineCode(item), "C9");
    item.barcode1 = " 628 ";
    EXPECT_EQ(itemLineCode(item), "628");
    LineGridPricing grid;
    grid.pricesIncludeTax = true;
    item.levelPrices = {{1, 115}};
    // The listed 115 holds 15 % VAT, so the price before tax is 115 ÷ 1.15 = 100. With the item's
    // rate at 0, further down, nothing is taken out.
    EXPECT_NEAR(unitPriceBeforeTax(grid, item, 1), 100, 1e-9);
    // An excise item listed at 115 loses its excise with its VAT: 115 ÷ (1.5 × 1.15) sells at 115 again.
    EXPECT_NEAR(unitPriceBeforeTax(grid, item, 1, 50), 66.666666666, 1e-6);
    EXPECT_NEAR(unitPriceBeforeTax(grid, item, 1, 50) * 1.5 * 1.15, 115, 1e-9);
    item.tax_rate = 0;
    EXPECT_NEAR(unitPriceBeforeTax(grid, item, 1), 115, 1e-9);
    // A transfer line carries no price, while a stock-in line is priced at the item's last cost.
    EXPECT_DOUBLE_EQ(linePriceForKind("transfer", item, 1, 1), 0);
    EXPECT_DOUBLE_EQ(linePriceForKind("stock_in", item, 1, 1), 1.25);
}

// An item added to a document takes the tax out of a price that holds it exactly where the line charges VAT:
// on the sales side with tax on; a purchase takes its cost, a line without VAT its price.
TEST(LineRules, AnAddedLineCarriesATaxInclusivePriceBeforeTax) {
    struct Case {
        const char* kind;
        const char* taxEnabled;
        const char* pricesInclude;
        double itemRate;
        double price, taxRate;
    };
    // At 15 %, 115 becomes 100 on the sales side. With tax off the price stays 115 and the line's
    // rate drops to 0; a purchase takes the unit cost of 40 and keeps its 15 % rate.
    const Case cases[] = {
        {"sale", "1", "1", 15, 100, 15},       {"quote", "1", "1", 15, 100, 15},
        {"sale_order", "1", "1", 15, 100, 15}, {"sale_return", "1", "1", 15, 100, 15},
        {"sale", "1", "0", 15, 115, 15},       {"sale", "0", "1", 15, 115, 0},
        {"sale", "1", "1", 0, 115, 0},         {"purchase", "1", "1", 15, 40, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " tax " + c.taxEnabled + " include " + c.pricesInclude);
        Item item = cartonItem();
        item.levelPrices = {{1, 115}};
        item.unitCosts = {{1, 40}};
        item.tax_rate = c.itemRate;
        LedgerSettings settings{{"tax.enabled", c.taxEnabled}, {"tax.price_includes", c.pricesInclude}};
        TradeDocument d = newTradeDocument(c.kind);
        const std::size_t i = addItemAsDocumentLine(d, item, {.settings = &settings});
        EXPECT_NEAR(d.lines.at(i).price, c.price, 1e-9);
        EXPECT_DOUBLE_EQ(d.lines.at(i).tax_rate, c.taxRate);
    }
}

TEST(LineRules, GiftLinesFollowTheirPaidLine) {
    Item item = cartonItem();
    item.gift_per = 10;
    item.gift_qty = 1;
    TradeDocument d = newTradeDocument("sale");
    LedgerSettings settings;
    // One gift is earned per full 10, so 25 gives 2 and the remaining 5 earn nothing. The returned
    // index is that of the paid line, which the later syncs need.
    const std::size_t i = addItemAsDocumentLine(d, item, {.settings = &settings, .qty = 25});
    ASSERT_EQ(d.lines.size(), 2u);
    EXPECT_TRUE(isGiftLine(d.lines[1]));
    EXPECT_DOUBLE_EQ(d.lines[1].qty, 2);
    EXPECT_DOUBLE_EQ(documentNetTotal(d), 50);  // the gift adds nothing
    // Below 10 the sync removes the gift line, and at 10 it puts it back with quantity 1.
    d.lines[i].qty = 9;
    syncGiftLine(d.lines, i, item);
    EXPECT_EQ(d.lines.size(), 1u);
    d.lines[i].qty = 10;
    syncGiftLine(d.lines, i, item);
    ASSERT_EQ(d.lines.size(), 2u);
    EXPECT_DOUBLE_EQ(d.lines[1].qty, 1);
    DocumentLine notGift = d.lines[1];
    notGift.price = 0.5;
    EXPECT_FALSE(isGiftLine(notGift));
}

TEST(LineRules, RepeatedItemMergesOnlyWhenAskedAndTheMergeKeepsTheGift) {
    Item item = cartonItem();
    item.gift_per = 10;
    item.gift_qty = 1;
    // The second settings object is left empty, so it shows the behaviour without an add method:
    // repeated items stay separate lines.
    LedgerSettings merge{{"sales.add_method", "increase_qty"}}, append;
    TradeDocument d = newTradeDocument("sale");
    addItemAsDocumentLine(d, item, {.settings = &merge, .qty = 9});
    addItemAsDocumentLine(d, item, {.settings = &merge, .qty = 1});
    ASSERT_EQ(d.lines.size(), 2u);  // one paid line of 10 and its gift
    EXPECT_DOUBLE_EQ(d.lines[0].qty, 10);
    EXPECT_TRUE(isGiftLine(d.lines[1]));
    // A different unit is never merged into the existing line, so the list grows from 2 to 3.
    addItemAsDocumentLine(d, item, {.settings = &merge, .qty = 1, .unit = 2});
    EXPECT_EQ(d.lines.size(), 3u);
    TradeDocument e = newTradeDocument("purchase");
    addItemAsDocumentLine(e, item, {.settings = &append});
    addItemAsDocumentLine(e, item, {.settings = &append});
    EXPECT_EQ(e.lines.size(), 2u);
    EXPECT_DOUBLE_EQ(e.lines[0].price, 1.25);
}

TEST(LineRules, LockDateAndZeroValueLines) {
    const LedgerSettings locked{{"system.lock_date", "2024-03-31"}}, open;
    EXPECT_TRUE(isDateLocked(locked, "2024-03-31"));
    // The date is given in Arabic-Indic digits, so it must be normalised before comparing; the
    // lock date itself counts as locked, and without a setting no date is.
    EXPECT_TRUE(isDateLocked(locked, "٢٠٢٤-٠٣-٣٠"));
    EXPECT_FALSE(isDateLocked(locked, "2024-04-01"));
    EXPECT_FALSE(isDateLocked(open, "2000-01-01"));
    // Five units at price 0 count as received at no value, but a line with quantity 0 does not.
    const auto zero = zeroValueLines({itemLine(1, 5, 0), itemLine(1, 0, 0), itemLine(1, 1, 3)});
    EXPECT_EQ(zero.size(), 1u);
    // A line whose value posts as 0.00 is received at no value; one that posts a halala is not.
    const auto belowAHalala = zeroValueLines({itemLine(1, 1, 0.004), itemLine(1, 1, 0.005), itemLine(1, 1000, 0.004)});
    ASSERT_EQ(belowAHalala.size(), 1u);
    EXPECT_DOUBLE_EQ(belowAHalala.front().price, 0.004);
    EXPECT_DOUBLE_EQ(belowAHalala.front().qty, 1);
}

}  // namespace
}  // namespace tesvar::testing
