/*
 * Drives LineGridState over short lists of document lines and checks both what becomes of the
 * lines and what the host hears about it. The fixture is itself the host: its overrides and the
 * gate it builds write into its own vectors, which the tests read back. A grid test fills
 * GridLines, builds a grid with a config and a gate, calls it as a screen would and compares
 * lines, audit rows, questions and toasts. The HostLines tests use GridLines alone, wrapped round
 * a vector that its owner also changes directly. Texts are compared whole, so their wording and
 * number format are part of the checked behaviour.
 */
#include "trade/grid/line_grid_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace tesvar {
namespace {

// One call of the gate's audit callback. The action is copied into a string because the callback
// gets it as a view, which need not outlive the call.
struct AuditRow {
    std::string action;
    std::optional<std::int64_t> itemId;
    std::string details;
};

// A grid over a few lines with a recording host: every audit row, toast and question is kept.
class GridFixture : public ::testing::Test, public LineGridHost {
protected:
    void linesChanged() override { ++changes; }
    // Keeps only the message; the other two texts are dropped. The reply is whatever the test put
    // into answer, which starts as yes.
    bool confirm(const std::string&, const std::string& message, const std::string&) override {
        questions.push_back(message);
        return answer;
    }
    // Plays the bulk dialog. The request is stored first, then bulkAnswer runs while the grid is
    // still waiting, so a test can change the lines with the dialog open. Last comes bulkResult,
    // new values keyed by line index; left unset, it returns no answer at all.
    std::optional<std::map<std::size_t, double>> askBulkChange(const BulkChangeRequest& request) override {
        lastBulk = request;
        if (bulkAnswer) bulkAnswer(request);
        return bulkResult;
    }

    // Builds the gate most grids here use, holding the given rights. Both callbacks capture the
    // fixture and append to its vectors, so the gate must not outlive the test. A cap of 0 sets no
    // ceiling: in the discount cases a rate of 100 passes under it without a toast.
    LineChangeGate gate(std::set<std::string> rights = {"pos.price_edit", "pos.discount"}, double cap = 0,
                        bool admin = false) {
        LineEditRights r;
        // The set is captured by value because the gate asks long after this function has
        // returned.
        r.may = [rights](std::string_view key) { return rights.count(std::string(key)) > 0; };
        r.signedIn = true;
        r.isAdmin = admin;
        r.maxDiscount = cap;
        return LineChangeGate(
            r, [this](std::string_view action, std::optional<std::int64_t> id, std::string details) {
                audits.push_back({std::string(action), id, std::move(details)});
            },
            [this](const std::string& text, bool error) { toasts.emplace_back(text, error); });
    }

    // A line without a name is called after its id, so line(4, 1, 40) gives the audit text "صنف 4
    // × 1 — 40.00" expected further down.
    static DocumentLine line(std::int64_t id, double qty, double price, std::string name = "") {
        DocumentLine l;
        l.item_id = id;
        l.item_name = name.empty() ? "صنف " + std::to_string(id) : name;
        l.qty = qty;
        l.price = price;
        l.unit_name = "حبة";
        return l;
    }

    // The grid works on this list itself, so a test may change it behind the grid's back between
    // two calls. Googletest makes a new fixture for each test, so no line, toast or audit row
    // passes from one to the next.
    GridLines lines;
    LineGridConfig config;
    std::vector<AuditRow> audits;
    std::vector<std::pair<std::string, bool>> toasts;
    std::vector<std::string> questions;
    bool answer = true;
    int changes = 0;
    std::optional<BulkChangeRequest> lastBulk;
    // Keyed by the line's index at the time the dialog was asked, not by its item id.
    std::optional<std::map<std::size_t, double>> bulkResult;
    std::function<void(const BulkChangeRequest&)> bulkAnswer;
};

TEST_F(GridFixture, QuantityRulesKeepAtLeastOne) {
    lines.append(line(1, 1, 10));
    LineGridState grid(lines, config, gate(), *this);
    grid.stepQuantity(0, -1);
    EXPECT_EQ(lines.at(0).qty, 1);
    grid.stepQuantity(0, +1);
    EXPECT_EQ(lines.at(0).qty, 2);
    // All entries are typed into the same line one after the other, so their order counts: "" and
    // "abc" are ignored and the 1250 left by "1,250" stays. Zero and negative entries become 1,
    // while a fraction such as 2.5 is kept.
    for (const auto& [typed, expected] : std::vector<std::pair<std::string, double>>{
             {"0", 1}, {"-3", 1}, {"2.5", 2.5}, {"1,250", 1250}, {"", 1250}, {"abc", 1250}}) {
        grid.editCell(0, GridColumn::quantity, typed);
        EXPECT_EQ(lines.at(0).qty, expected) << typed;
    }
}

// Each case types one discount into a line of 2 × 100 at 15 % tax and checks the stored rate, the
// stored amount and whether the user was warned.
TEST_F(GridFixture, DiscountRulesAndTheUsersCeiling) {
    struct Case {
        const char* name;
        DiscountMode mode;
        double typed;
        double cap;
        bool admin;
        double rate, value;
        bool warned;
    };
    // The line keeps amounts before tax while the user types them with tax. An entry of 500 is cut
    // to the gross of 230, stored as 200. An entry of 115 is 100 before tax, above the 10 %
    // ceiling on 200, so 20 is stored with a warning. A cut to the gross or to 100 % gives no
    // toast; only the user's ceiling does. 10.00005 is brought back to 10 silently, being within
    // the tolerance.
    const std::vector<Case> cases{
        {"amount cut to the gross with tax", DiscountMode::amount, 500, 0, false, 0, 200, false},
        {"percent over 100", DiscountMode::percentage, 150, 0, false, 100, 0, false},
        {"capped cashier", DiscountMode::percentage, 15, 10, false, 10, 0, true},
        {"within the tolerance", DiscountMode::percentage, 10.00005, 10, false, 10, 0, false},
        {"administrator has no ceiling", DiscountMode::percentage, 15, 10, true, 15, 0, false},
        {"capped amount", DiscountMode::amount, 115, 10, false, 0, 20, true},
        {"negative amount", DiscountMode::amount, -5, 0, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so the line and the toasts of the last case must go first,
        // or a warning from it would count for this one.
        lines.clear();
        toasts.clear();
        lines.append(line(1, 2, 100));
        lines.at(0).tax_rate = 15;
        LineGridConfig cfg;
        cfg.pricesIncludeTax = true;
        cfg.taxEnabled = true;
        LineGridState grid(lines, cfg, gate({"pos.price_edit", "pos.discount"}, c.cap, c.admin), *this);
        // The mode has to be set before the number is applied, since it decides whether 15 means a
        // rate or an amount.
        grid.switchDiscountMode(0, c.mode);
        grid.applyLineDiscount(0, c.typed);
        EXPECT_NEAR(lines.at(0).discount_rate, c.rate, 1e-9) << c.name;
        EXPECT_NEAR(lines.at(0).discount_value, c.value, 1e-9) << c.name;
        EXPECT_EQ(!toasts.empty(), c.warned) << c.name;
        if (c.warned) {
            EXPECT_EQ(toasts.front().first, "سقف الخصم المسموح لك 10٪ — رُدّ الخصم إليه") << c.name;
        }
    }
}

// Stored prices count as tax-inclusive only while tax is enabled too: with tax off a carton priced 115
// changes unit at 115, an amount discount is typed as it stands, and the line dialog shows prices before tax.
TEST_F(GridFixture, PricesCountTaxInclusiveOnlyWithTaxEnabledInEveryCellPath) {
    // The carton has a price of its own, 115, so its price does not come from ten times the 11.5
    // of the single can.
    Item item;
    item.id = 1;
    item.name = "عصير";
    item.unit1 = "علبة";
    item.unit2 = "كرتون";
    item.factor2 = 10;
    item.tax_rate = 15;
    item.levelPrices[1] = 11.5;
    item.unitPrices[2][1] = 115;
    struct Case {
        bool includes, enabled;
        bool inclusive;
        double cartonPrice;
        double discountShown;  // an amount discount of 10 before tax, as the cell shows it
    };
    // With both flags on, 115 / 1.15 gives a line price of 100 and the stored discount of 10 shows
    // as 10 × 1.15 = 11.50. With either flag off, both figures are used as they stand.
    const std::vector<Case> cases{
        {true, true, true, 100, 11.5},
        {true, false, false, 115, 10},
        {false, true, false, 115, 10},
        {false, false, false, 115, 10},
    };
    for (const Case& c : cases) {
        lines.clear();
        lines.append(line(1, 1, 10));
        lines.at(0).unit_name = "علبة";
        lines.at(0).tax_rate = 15;
        lines.at(0).discount_value = 10;
        LineGridConfig cfg;
        cfg.pricesIncludeTax = c.includes;
        cfg.taxEnabled = c.enabled;
        LineGridState grid(lines, cfg, gate(), *this);
        const std::string name = std::to_string(c.includes) + "/" + std::to_string(c.enabled);
        EXPECT_EQ(grid.pricesTaxInclusive(), c.inclusive) << name;  // the flag the line dialog is given
        // Read before the unit changes, while the line still has its first price. The comparison
        // with 10 is exact because discountShown is the literal from the table.
        EXPECT_EQ(grid.cellText(0, GridColumn::discount), c.discountShown == 10 ? "10.00" : "11.50") << name;
        // The unit is found by its name on the item. A refused change ends the test here, as the
        // price and factor below would say nothing.
        ASSERT_TRUE(grid.changeLineUnit(0, item, "كرتون")) << name;
        EXPECT_NEAR(lines.at(0).price, c.cartonPrice, 1e-9) << name;
        EXPECT_EQ(lines.at(0).unit_factor, 10) << name;
    }
}

TEST_F(GridFixture, TheVatCellsShowTheExactTaxRoundedOnce) {
    // 15 % of 16.90 is 2.535 exactly: 2.54 a unit and on the line of one. In doubles it was 2.53499… and the
    // cells showed 2.53, a halala below what the document charges.
    lines.append(line(1, 1, 16.9));
    lines.at(0).tax_rate = 15;
    LineGridConfig cfg = config;
    cfg.taxEnabled = true;
    LineGridState grid(lines, cfg, gate(), *this);
    EXPECT_EQ(grid.cellText(0, GridColumn::unitTax), "2.54");
    // With a quantity of one the line's tax equals the unit's, so the two cells must agree; this
    // one adds the rate in brackets.
    EXPECT_EQ(grid.cellText(0, GridColumn::vatAmount), "2.54 (15%)");
}

// Checks that a discount lives in one field at a time. 10 % of 2 × 100 becomes an amount of 20
// with the rate cleared, and 20 out of 200 becomes 10 % again with the amount cleared.
TEST_F(GridFixture, SwitchingTheDiscountModeKeepsTheAmount) {
    lines.append(line(1, 2, 100));
    lines.at(0).discount_rate = 10;
    LineGridState grid(lines, config, gate(), *this);
    grid.switchDiscountMode(0, DiscountMode::amount);
    EXPECT_EQ(lines.at(0).discount_value, 20);
    EXPECT_EQ(lines.at(0).discount_rate, 0);
    EXPECT_EQ(grid.cellText(0, GridColumn::discount), "20.00");
    grid.switchDiscountMode(0, DiscountMode::percentage);
    EXPECT_EQ(lines.at(0).discount_rate, 10);
    EXPECT_EQ(lines.at(0).discount_value, 0);
    // The discount is only written another way and is worth the same, so no audit row may appear.
    EXPECT_TRUE(audits.empty());
}

TEST_F(GridFixture, PriceAndDiscountNeedTheRightAtTheMomentOfTheChange) {
    lines.append(line(7, 1, 100, "قهوة"));
    bool mayPrice = true;
    LineEditRights r;
    // Captures mayPrice by reference so that the test can withdraw the right later. Any key but
    // the price one is refused, which covers the discount.
    r.may = [&mayPrice](std::string_view key) { return key == "pos.price_edit" ? mayPrice : false; };
    r.signedIn = true;
    LineGridState grid(lines, config,
                       LineChangeGate(r, [this](std::string_view a, std::optional<std::int64_t> id, std::string d) {
                           audits.push_back({std::string(a), id, std::move(d)});
                       }, [this](const std::string& t, bool e) { toasts.emplace_back(t, e); }),
                       *this);
    EXPECT_TRUE(grid.cellEditable(0, GridColumn::unitPrice));
    EXPECT_FALSE(grid.cellEditable(0, GridColumn::discount));
    grid.editCell(0, GridColumn::unitPrice, "90");
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].action, "pos_price");
    EXPECT_EQ(audits[0].itemId, 7);
    // The old price stands first and the new one after the arrow.
    EXPECT_EQ(audits[0].details, "قهوة: 100 ← 90");
    // The right is taken away while the screen is open: the next change is refused.
    mayPrice = false;
    grid.editCell(0, GridColumn::unitPrice, "1");
    // The refused entry of 1 leaves the 90 accepted before it.
    EXPECT_EQ(lines.at(0).price, 90);
    EXPECT_EQ(toasts.back().first, std::string(kNoPriceEditRight));
    grid.applyLineDiscount(0, 50);
    EXPECT_EQ(lines.at(0).discount_rate, 0);
    EXPECT_EQ(toasts.back().first, std::string(kNoDiscountRight));
    // Still the single row of the accepted change: a refusal shows a toast but is not audited.
    EXPECT_EQ(audits.size(), 1u);
}

// The selection has to be tied to the lines, as positions shift under it. The list goes from 1 2 3
// 4 5 to 9 1 2 3 4 5 and then to 9 2 3 4 5, so the ticked items 2 and 4 move from indices 1 and 3
// to 2 and 4 and back to 1 and 3.
TEST_F(GridFixture, SelectionFollowsLinesNotPositions) {
    for (int i = 1; i <= 5; ++i) lines.append(line(i, 1, 10 * i));
    LineGridState grid(lines, config, gate(), *this);
    grid.toggleLineSelected(1);  // item 2
    grid.toggleLineSelected(3);  // item 4
    // A scan inserts a line at the top and a row button deletes another: the ticked lines stay ticked.
    lines.insert(0, line(9, 1, 1));
    grid.deleteLineByButton(1);  // item 1
    std::vector<std::int64_t> ticked;
    for (std::size_t i : grid.selectedIndices()) ticked.push_back(*lines.at(i).item_id);
    EXPECT_EQ(ticked, (std::vector<std::int64_t>{2, 4}));
    grid.deleteSelectedLines();
    // One question covers the whole deletion and names the number of lines, here 2. The size is
    // asserted first because the next line would read past an empty vector.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "حذف 2 سطراً من الفاتورة؟");
    std::vector<std::int64_t> left;
    for (const auto& l : lines.lines()) left.push_back(*l.item_id);
    EXPECT_EQ(left, (std::vector<std::int64_t>{9, 3, 5}));
    ASSERT_EQ(audits.size(), 2u);
    // Going upwards keeps the indices of the ticked lines still to be deleted valid, so item 4 is
    // recorded before item 2.
    EXPECT_EQ(audits[0].itemId, 4);  // from the last line up
    EXPECT_EQ(audits[0].details, "صنف 4 × 1 — 40.00");
    EXPECT_EQ(audits[1].itemId, 2);
    EXPECT_EQ(grid.selectedCount(), 0u);
}

TEST_F(GridFixture, DeletingByKeyIsAuditedByButtonIsNot) {
    for (int i = 1; i <= 3; ++i) lines.append(line(i, 2, 5));
    LineGridState grid(lines, config, gate(), *this);
    grid.deleteLineByButton(0);
    EXPECT_TRUE(audits.empty());
    // The button has already removed item 1, so index 0 is now item 2.
    grid.setFocusedLine(0);  // item 2
    grid.deleteFocusedLine();
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].action, "pos_delete_line");
    EXPECT_EQ(audits[0].itemId, 2);
    // No focused line left: the key takes the last line.
    grid.deleteFocusedLine();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(audits.back().itemId, 3);
    grid.deleteFocusedLine();  // nothing without lines
    EXPECT_EQ(audits.size(), 2u);
}

TEST_F(GridFixture, SelectAllTogglesAndDeclinedDeleteKeepsLines) {
    for (int i = 1; i <= 3; ++i) lines.append(line(i, 1, 1));
    LineGridState grid(lines, config, gate(), *this);
    grid.selectAllLines();
    EXPECT_EQ(grid.selectedCount(), 3u);
    // The host now answers no, so both the lines and the ticks must stay, leaving the user free to
    // try again.
    answer = false;
    grid.deleteSelectedLines();
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(grid.selectedCount(), 3u);
    // With all lines already ticked, the same call clears the selection.
    grid.selectAllLines();
    EXPECT_EQ(grid.selectedCount(), 0u);
}

TEST_F(GridFixture, BulkChangeActsOnTheTickedLinesAfterTheCartMoved) {
    for (int i = 1; i <= 4; ++i) lines.append(line(i, 1, 100));
    LineGridState grid(lines, config, gate(), *this);
    // Nothing is ticked yet, so the grid only shows a toast asking for a selection.
    grid.bulkChangeSelectedLines(true, false);
    EXPECT_EQ(toasts.back().first, std::string(kSelectLinesFirst));
    grid.toggleLineSelected(2);  // item 3
    lines.remove(0);             // removed elsewhere
    // Removing the first line moved item 3 from index 2 to index 1, so the dialog's answer is
    // keyed by 1. A grid that remembered the old index would offer item 4 instead.
    bulkResult = std::map<std::size_t, double>{{1, 80}};
    grid.bulkChangeSelectedLines(true, false);
    ASSERT_TRUE(lastBulk);
    ASSERT_EQ(lastBulk->lines.size(), 1u);
    EXPECT_EQ(lastBulk->lines[0].first, 1u);
    EXPECT_EQ(*lines.at(1).item_id, 3);
    EXPECT_EQ(lines.at(1).price, 80);
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].details, "صنف 3: 100 ← 80");
    // The same price again writes no row.
    grid.bulkChangeSelectedLines(true, false);
    EXPECT_EQ(audits.size(), 1u);
    // A line removed while the dialog is open is not changed through another line's position.
    bulkAnswer = [this](const BulkChangeRequest&) { lines.remove(1); };
    bulkResult = std::map<std::size_t, double>{{1, 10}};
    grid.bulkChangeSelectedLines(true, false);
    for (const auto& l : lines.lines()) EXPECT_EQ(l.price, 100);
}

// Walks down from a very wide grid to a narrow one to see which columns give way, then repeats the
// narrow width for a purchase and without tax.
TEST_F(GridFixture, ColumnsHideInOrderOnANarrowGrid) {
    config.taxEnabled = true;
    config.hasNoteEditor = true;
    LineGridState grid(lines, config, gate(), *this);
    // At 5000 nothing has to hide, so this is the fixed width with the note column included. The
    // item column then needs 160 beside it: one pixel less and the note goes, while the item code
    // stays.
    const int fixed = grid.fitColumnsToWidth(5000).fixedWidth;
    EXPECT_TRUE(grid.fitColumnsToWidth(fixed + 160).shown(GridColumn::note));
    const auto narrower = grid.fitColumnsToWidth(fixed + 159);
    EXPECT_FALSE(narrower.shown(GridColumn::note));
    EXPECT_TRUE(narrower.shown(GridColumn::itemCode));
    const auto narrow = grid.fitColumnsToWidth(300);
    for (GridColumn c : {GridColumn::note, GridColumn::itemCode, GridColumn::unitTax, GridColumn::unitPrice, GridColumn::unit})
        EXPECT_FALSE(narrow.shown(c));
    EXPECT_TRUE(narrow.shown(GridColumn::unitPriceWithTax));
    EXPECT_GE(narrow.itemWidth, 120);
    // Once the columns that may hide are gone, the item column stops at its minimum of 120 and the
    // table is as wide as that makes it.
    EXPECT_EQ(narrow.tableWidth, narrow.fixedWidth + 120);
    // The price column that survives depends on the side: a sale keeps the price with tax, a
    // purchase the price before it. Each change of the config is handed over through setConfig
    // before the widths are worked out again.
    config.purchaseSide = true;
    grid.setConfig(config);
    const auto purchase = grid.fitColumnsToWidth(300);
    EXPECT_TRUE(purchase.shown(GridColumn::unitPrice));
    EXPECT_FALSE(purchase.shown(GridColumn::unitPriceWithTax));
    config.taxEnabled = false;
    grid.setConfig(config);
    const auto untaxed = grid.fitColumnsToWidth(300);
    EXPECT_TRUE(untaxed.shown(GridColumn::unitPrice));
    EXPECT_FALSE(untaxed.shown(GridColumn::unitTax));
}

// Checks the number of rows that fit a height and how many of them are drawn blank below the
// lines.
TEST_F(GridFixture, BlankRowsFillTheHeight) {
    for (int i = 1; i <= 3; ++i) lines.append(line(i, 1, 1));
    LineGridState grid(lines, config, gate(), *this);
    // Twelve rows of 34 on top of a fixed 80. With 3 lines the blanks are 8, not 9, so one row of
    // the target is held back; with 11 lines the result is therefore 0.
    const int twelveRows = 34 + 46 + 12 * 34;
    EXPECT_EQ(LineGridState::targetRowCount(twelveRows), 12);
    EXPECT_EQ(grid.blankRowCount(twelveRows), 8);
    // Without a known height the target is 8. Otherwise it is kept between 1 and 40, as a height
    // of 10 and one of 100000 show.
    EXPECT_EQ(LineGridState::targetRowCount(std::nullopt), 8);
    EXPECT_EQ(LineGridState::targetRowCount(10), 1);
    EXPECT_EQ(LineGridState::targetRowCount(100000), 40);
    for (int i = 4; i <= 11; ++i) lines.append(line(i, 1, 1));
    EXPECT_EQ(grid.blankRowCount(twelveRows), 0);
}

// One free for every two bought: a quantity of 4 adds a gift line of 2 directly after the paid
// line. Item 2 is pushed from index 1 to index 2 and must keep its tick, which the gift line must
// not take over.
TEST_F(GridFixture, GiftLinesFollowTheirPaidLineWithTheirOwnKeys) {
    Item item;
    item.id = 1;
    item.name = "ماء";
    item.unit1 = "حبة";
    item.gift_per = 2;
    item.gift_qty = 1;
    lines.append(line(1, 1, 5, "ماء"));
    lines.append(line(2, 1, 5));
    LineGridState grid(lines, config, gate(), *this);
    // The gift rule is on the item and not on the line, so the grid has to know the item before
    // the quantity changes.
    grid.cacheItem(item);
    grid.toggleLineSelected(1);
    grid.setQuantity(0, 4);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.at(1).qty, 2);
    EXPECT_EQ(lines.at(1).note.value_or(""), "هدية");
    ASSERT_EQ(grid.selectedIndices(), std::vector<std::size_t>{2});
    // Deleting the paid line takes its gift along, which leaves only item 2.
    grid.deleteLineByButton(0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(*lines.at(0).item_id, 2);
    EXPECT_TRUE(grid.isSelected(0));
}

TEST_F(GridFixture, TheHostsItemsAreReadInPlaceAndWinOverTheGridsOwn) {
    // The till and the editor keep the items of their lines; the grid reads that cache as it stands, so an
    // item the host learns after the grid was made shows without being handed over.
    std::map<std::int64_t, Item> host;
    lines.append(line(1, 1, 5, "ماء"));
    LineGridState grid(lines, config, gate(), *this);
    grid.readItemsFrom(host);
    EXPECT_EQ(grid.cachedItem(1), nullptr);
    Item own;
    own.id = 1;
    own.code = "OLD";
    grid.cacheItem(own);
    EXPECT_EQ(grid.cachedItem(1)->code, "OLD");
    Item item;
    item.id = 1;
    item.code = "W1";
    item.barcode1 = "6281000000017";
    host[1] = item;
    ASSERT_NE(grid.cachedItem(1), nullptr);
    // Compares addresses, not contents: the grid must hand out the host's own entry and neither a
    // copy nor the item it was given through cacheItem.
    EXPECT_EQ(grid.cachedItem(1), &host.at(1));
    EXPECT_EQ(grid.cellText(0, GridColumn::barcode), "6281000000017");
}

// Compares only the actions and their order, not the keys they are bound to.
TEST_F(GridFixture, GridKeysReadTheSettingsAndABindingTwiceRunsOnce) {
    LedgerSettings settings{{"pos.key_bulk_price", "F13"}, {"pos.key_bulk_qty", "DELETE"}};
    const auto bindings = gridKeyBindings(settings);
    std::vector<GridKeyAction> actions;
    for (const auto& b : bindings) actions.push_back(b.second);
    // The misspelt key leaves its action out; "delete" bound twice keeps the first (bulk quantities).
    EXPECT_EQ(actions, (std::vector<GridKeyAction>{GridKeyAction::deleteLine, GridKeyAction::itemMoves,
                                                    GridKeyAction::editLine, GridKeyAction::bulkQuantity,
                                                    GridKeyAction::bulkPriceFacts,
                                                    GridKeyAction::bulkQuantityFacts}));
}

// The document editor's lines: the grid edits the host's own list and, after the host added or removed
// lines itself, keeps the keys of the lines that stayed where they were.
TEST(HostLines, TheGridEditsTheHostsListInPlace) {
    std::vector<DocumentLine> document(2);
    document[0].item_name = "أ";
    document[1].item_name = "ب";
    GridLines lines(document);
    ASSERT_EQ(lines.size(), 2u);
    lines.at(1).qty = 7;
    EXPECT_EQ(document[1].qty, 7);  // no copy
    lines.append(DocumentLine{});
    EXPECT_EQ(document.size(), 3u);
    lines.remove(0);
    ASSERT_EQ(document.size(), 2u);
    EXPECT_EQ(document[0].item_name, "ب");
}

// Each case changes the vector behind GridLines, calls adoptHostChanges and compares the new keys
// with those noted before. Lines that stayed must keep their key and new ones must get one not
// used before.
TEST(HostLines, KeysOfTheLinesThatStayedSurviveTheHostsOwnChanges) {
    const auto item = [](std::int64_t id, std::string unit = "حبة") {
        DocumentLine l;
        l.item_id = id;
        l.unit_name = std::move(unit);
        l.qty = 1;
        l.price = 10;
        return l;
    };
    // Has the same item id as its paid line and differs only in price and note, so matching by
    // item alone could give the two each other's key.
    const auto gift = [&](std::int64_t id) {
        DocumentLine l = item(id);
        l.price = 0;
        l.note = "هدية";
        return l;
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<DocumentLine>&)> change;
        // For each line after the change: the index it had before, or -1 for a new line.
        std::vector<int> from;
    };
    // In the last case 1 2 3 4 loses its last and first lines and gets item 7 in between, giving 2
    // 7 3. The old indices are therefore 1, none and 2. The typed quantity shows that a line is
    // still recognised after its contents change.
    const std::vector<Case> cases{
        {"a scan appends", [&](auto& d) { d.push_back(item(9)); }, {0, 1, 2, 3, -1}},
        {"a line removed in the middle", [](auto& d) { d.erase(d.begin() + 1); }, {0, 2, 3}},
        {"the first line removed", [](auto& d) { d.erase(d.begin()); }, {1, 2, 3}},
        {"a gift line after its paid line", [&](auto& d) { d.insert(d.begin() + 3, gift(3)); }, {0, 1, 2, -1, 3}},
        {"the form emptied after a save", [](auto& d) { d.clear(); }, {}},
        {"a quantity typed in place", [](auto& d) { d[2].qty = 5; }, {0, 1, 2, 3}},
        {"two lines imported at the end", [&](auto& d) { d.push_back(item(8)); d.push_back(item(8, "كرتون")); },
         {0, 1, 2, 3, -1, -1}},
        {"the top removed and a scan at the bottom", [&](auto& d) { d.erase(d.begin()); d.push_back(item(9)); },
         {1, 2, 3, -1}},
        {"two removed apart and one added between", [&](auto& d) { d.erase(d.begin() + 3); d.erase(d.begin());
                                                                     d.insert(d.begin() + 1, item(7)); },
         {1, -1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<DocumentLine> document{item(1), item(2), item(3), item(4)};
        GridLines lines(document);
        std::vector<LineKey> before;
        for (std::size_t i = 0; i < lines.size(); ++i) before.push_back(lines.keyAt(i));
        c.change(document);
        // Needed after every direct change of the vector and before any key is read, since only
        // this call brings the keys into line with it.
        lines.adoptHostChanges();
        ASSERT_EQ(lines.size(), c.from.size()) << c.name;
        std::set<LineKey> seen;
        for (std::size_t i = 0; i < c.from.size(); ++i) {
            const LineKey key = lines.keyAt(i);
            EXPECT_TRUE(seen.insert(key).second) << c.name << ": a key given twice";
            // A new line must not take over the key of a removed one either, or it would inherit
            // whatever was tied to that key, such as a tick.
            if (c.from[i] >= 0) EXPECT_EQ(key, before[static_cast<std::size_t>(c.from[i])]) << c.name << " line " << i;
            else EXPECT_EQ(std::find(before.begin(), before.end(), key), before.end()) << c.name << " line " << i;
        }
    }
}

TEST_F(GridFixture, TheSelectionStaysOnItsLinesWhenTheHostAddsAndRemoves) {
    std::vector<DocumentLine> document{line(1, 1, 10), line(2, 1, 20), line(3, 1, 30)};
    GridLines hostLines(document);
    LineGridState grid(hostLines, config, gate(), *this);
    grid.toggleLineSelected(1);
    grid.toggleLineSelected(2);
    grid.setFocusedLine(2);
    // The editor removes the first line and scans a fourth one, outside the grid.
    document.erase(document.begin());
    document.push_back(line(4, 1, 40));
    // The list went from 1 2 3 to 2 3 4. Items 2 and 3 stay ticked at indices 0 and 1, and the
    // focus follows item 3 from index 2 to 1.
    grid.adoptHostChanges();
    EXPECT_EQ(grid.selectedIndices(), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(grid.focusedLine(), 1u);
    bulkResult = std::map<std::size_t, double>{{0, 25}, {1, 35}};
    grid.bulkChangeSelectedLines(true, false);
    EXPECT_EQ(document[0].price, 25);  // item 2
    EXPECT_EQ(document[1].price, 35);  // item 3
    EXPECT_EQ(document[2].price, 40);  // the scanned line is not touched
    ASSERT_EQ(audits.size(), 2u);
    EXPECT_EQ(audits[0].itemId, 2);
    // Another document opened in place of this one: nothing of the old selection is carried over.
    document = {line(5, 1, 1), line(6, 1, 1)};
    // Used instead of adoptHostChanges when the lines belong to another document, so that no new
    // line is matched with an old one.
    grid.hostLinesReplaced();
    EXPECT_TRUE(grid.selectedIndices().empty());
    EXPECT_FALSE(grid.focusedLine());
}

TEST_F(GridFixture, AUnitChangeTakesTheHostsOwnPriceAndARefusalNamesTheHostsRight) {
    Item item;
    item.id = 5;
    item.name = "ماء";
    item.unit1 = "حبة";
    item.unit2 = "كرتون";
    item.factor2 = 12;
    item.levelPrices[1] = 2;
    lines.append(line(5, 1, 2));
    // A purchase takes the unit's cost, never the sale price.
    config.unitPrice = [](const Item&, int unit) -> std::optional<double> { return unit == 2 ? 18.0 : 1.5; };
    LineEditRights rights;
    // Refuses every right, yet the unit change below still goes through and brings its price: only
    // typing a price asks for the price right.
    rights.may = [](std::string_view) { return false; };
    rights.priceRight = "inv.purchase.edit";
    rights.priceRefusal = "لا تملك صلاحية حفظ فاتورة مشتريات";
    LineGridState grid(lines, config, LineChangeGate(rights, {}, [this](const std::string& t, bool e) { toasts.emplace_back(t, e); }),
                       *this);
    ASSERT_TRUE(grid.changeLineUnit(0, item, "كرتون"));
    EXPECT_EQ(lines.at(0).price, 18);
    EXPECT_EQ(lines.at(0).unit_factor, 12);
    EXPECT_FALSE(grid.cellEditable(0, GridColumn::unitPrice));
    grid.setPrice(0, 1);
    EXPECT_EQ(lines.at(0).price, 18);
    // Exactly one toast, from the refused price; the change of unit was silent.
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].first, "لا تملك صلاحية حفظ فاتورة مشتريات");
    grid.bulkChangeSelectedLines(true, false);  // nothing ticked
    grid.selectAllLines();
    grid.bulkChangeSelectedLines(true, false);
    EXPECT_EQ(toasts.back().first, "لا تملك صلاحية حفظ فاتورة مشتريات");
}

}  // namespace
}  // namespace tesvar
