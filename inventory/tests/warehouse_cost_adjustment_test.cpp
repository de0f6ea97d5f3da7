// The item cost adjustment: the revaluation of every warehouse or of one, the journal between the item's
// inventory account and the stock differences account, the refusals that leave everything as it was, the
// form that hands its statements to the stock take, and the card's cost row and dialog.
#include <gtest/gtest.h>

#include <cmath>

#include "accounting/common/ledger_context.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "inventory/tests/warehouse_fixture.h"
#include "inventory/warehouses/cost_adjustment.h"

namespace tesvar {
namespace {

using testing::addStock;
using testing::addWarehouse;
using testing::CatalogueFile;
using testing::contextWith;
using testing::Rights;

// An item stocked in two warehouses (A: 10 at 5 with an open and a used-up layer, B: 5 at 6) and the two
// accounts of the journal.
struct StockedItem {
    // The value on hand is 10 * 5 + 5 * 6 = 80, the base of the changes expected below: a cost of
    // 7 gives 15 * 7 - 80 = 25. The item's own avg_cost is 5 although the rows average 80 / 15 =
    // 5.33, so an old cost quoted as 5.00 is not the weighted average.
    StockedItem() {
        a = addWarehouse(file, {.code = "A", .name = "أ"});
        b = addWarehouse(file, {.code = "B", .name = "ب"});
        item = file.addItem("P1", "أرز", {{"avg_cost", 5.0}, {"last_cost", 5.0}, {"max_cost", 6.0}});
        addStock(file, item, a, 10, 5);
        addStock(file, item, b, 5, 6);
        layer(a, 8, 5);
        layer(a, 0, 4);  // used up: keeps its cost
        layer(b, 5, 6);
        // The default settings name no account, so journals land on 1232 and 511 by their codes.
        // Changing either code breaks nearly every journal expectation here.
        inventory = file.db().execute("INSERT INTO accounts (code, name) VALUES ('1232', 'المخزون')");
        differences = file.db().execute("INSERT INTO accounts (code, name) VALUES ('511', 'فروقات الجرد')");
    }
    // qty_in is a fixed 10; left alone tells an open layer from a used-up one.
    void layer(std::int64_t warehouse, double left, double cost) {
        file.db().execute("INSERT INTO cost_layers (item_id, warehouse_id, doc_date, qty_in, qty_left, unit_cost) VALUES (?, ?, '2025-01-01', 10, ?, ?)",
                          {item, warehouse, left, cost});
    }
    // Builds a new settings map on each call and copies extraSettings into it. A test must
    // therefore fill extraSettings before calling this, because a context already handed to a
    // service keeps the map it got. The extra keys are written last and would replace the
    // inventory method as well.
    InventoryContext context(const std::string& method = "perpetual", Rights rights = {}) {
        InventoryContext c = contextWith(file, rights);
        auto settings = std::make_shared<LedgerSettings>();
        (*settings)["system.inventory_method"] = method;
        for (const auto& [k, v] : extraSettings) (*settings)[k] = v;
        c.ledger.settings = settings;
        return c;
    }
    double number(const std::string& sql, const Args& args = {}) { return queryDouble(file.db(), sql, args); }
    // "account:debit:credit" per line of the item's cost journals.
    std::vector<std::string> journalLines() {
        // Collects the lines of all cost journals in the file, oldest first, so a second
        // adjustment in one test appends to the list instead of replacing it.
        std::vector<std::string> out;
        for (const Row& r : file.db().query(
                 "SELECT a.code, l.debit, l.credit FROM journal_lines l JOIN journals j ON j.id = l.journal_id JOIN accounts a ON a.id = l.account_id "
                 "WHERE j.source_type = 'cost_adjust' AND j.is_auto = 1 ORDER BY l.id"))
            out.push_back(r.text("code") + ":" + formatAmountText(r["debit"]) + ":" + formatAmountText(r["credit"]));
        return out;
    }
    // %g keeps six significant digits and drops trailing zeros: 25.00 becomes "25" and 2.67 stays
    // "2.67". Amounts of a million or more would turn into exponent form, so expected figures have
    // to stay small.
    static std::string formatAmountText(const Value& v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", toDoubleOrZero(v.loose()));
        return buffer;
    }
    CatalogueFile file;
    std::map<std::string, std::string> extraSettings;
    std::int64_t a = 0, b = 0, item = 0, inventory = 0, differences = 0;
};

// StockedItem is kept apart from the gtest base so that a table-driven test can also build a fresh
// one for each row; the inherited one is made once per test.
class CostAdjustment : public ::testing::Test, public StockedItem {};

TEST_F(CostAdjustment, RevaluesTheStockAndPostsTheChangeInValue) {
    // The changes follow from the opening value of 80: at 7 it is 105 - 80 = 25, at 4 it is 60 -
    // 80 = -20. For warehouse A alone it is 10 * (7 - 5) = 20, and the item's average becomes (70
    // + 30) / 15. The debit line comes first, so a loss starts with 511 and a gain with 1232.
    const struct {
        const char* what;
        double cost;
        // Used as a flag only: true is stored as 1, and the real warehouse id is taken from the
        // row's own StockedItem.
        std::optional<std::int64_t> onlyA;
        double change;
        double avgA, avgB, item;
        std::vector<std::string> lines;
    } cases[] = {
        {"every warehouse up", 7, std::nullopt, 25, 7, 7, 7, {"1232:25:0", "511:0:25"}},
        {"every warehouse down", 4, std::nullopt, -20, 4, 4, 4, {"511:20:0", "1232:0:20"}},
        {"warehouse A only", 7, true, 20, 7, 6, 100.0 / 15, {"1232:20:0", "511:0:20"}},
    };
    for (const auto& c : cases) {
        // Each row needs an untouched file, since the adjustment before it has already changed
        // costs, layers and journals.
        StockedItem t;
        CostAdjustmentService service(&t.file.db(), t.context());
        CostAdjustOptions options;
        options.date = "2025-05-02";
        if (c.onlyA) options.warehouseId = t.a;
        EXPECT_NEAR(service.adjustItemCost(t.item, std::string(kCardReason), 3, c.cost, options), c.change, 1e-9) << c.what;
        EXPECT_DOUBLE_EQ(t.number("SELECT avg_cost FROM stock WHERE warehouse_id = ?", {t.a}), c.avgA) << c.what;
        EXPECT_DOUBLE_EQ(t.number("SELECT avg_cost FROM stock WHERE warehouse_id = ?", {t.b}), c.avgB) << c.what;
        EXPECT_NEAR(t.number("SELECT avg_cost FROM items WHERE id = ?", {t.item}), c.item, 1e-9) << c.what;
        EXPECT_DOUBLE_EQ(t.number("SELECT unit_cost FROM cost_layers WHERE warehouse_id = ? AND qty_left > 0", {t.a}), c.avgA) << c.what;
        // Warehouse A's used-up layer is the only one with nothing left. It records what was
        // already consumed, so a revaluation must not rewrite it.
        EXPECT_DOUBLE_EQ(t.number("SELECT unit_cost FROM cost_layers WHERE qty_left = 0"), 4) << c.what;
        // A revaluation changes value, not quantity: the 15 pieces stay and no stock move is
        // written.
        EXPECT_DOUBLE_EQ(t.number("SELECT SUM(qty) FROM stock"), 15) << c.what;
        EXPECT_EQ(t.file.count("SELECT COUNT(*) FROM stock_moves"), 0) << c.what;
        EXPECT_EQ(t.journalLines(), c.lines) << c.what;
        const Row journal = t.file.db().query("SELECT doc_date, source_id, total_debit, user_id FROM journals").front();
        EXPECT_EQ(journal.text("doc_date"), "2025-05-02") << c.what;
        EXPECT_EQ(journal.text("source_id"), std::to_string(t.item)) << c.what;
        EXPECT_EQ(journal.text("user_id"), "3") << c.what;
    }
}

TEST_F(CostAdjustment, TheDescriptionAndTheAuditRowNameTheOldAndNewCost) {
    CostAdjustmentService service(&file.db(), context());
    // The reason given here shows up in the audit details after the dot, while the journal's
    // description carries just the item and the two costs.
    service.adjustItemCost(item, std::string(kCardReason), std::nullopt, 7);
    EXPECT_EQ(file.db().query("SELECT description FROM journals").front().text("description"), "تعديل تكلفة أرز: من 5.00 إلى 7.00");
    const Row audit = file.db().query("SELECT action, entity, entity_id, details FROM audit_log").front();
    EXPECT_EQ(audit.text("action"), "cost_adjust");
    EXPECT_EQ(audit.text("entity"), "items");
    EXPECT_EQ(audit.text("entity_id"), std::to_string(item));
    EXPECT_EQ(audit.text("details"), "أرز: 5.00 ← 7.00 · من بطاقة الصنف");
}

TEST_F(CostAdjustment, PostsToTheItemsOwnInventoryAccountElseItsGroups) {
    const std::int64_t groupAccount = file.db().execute("INSERT INTO accounts (code, name) VALUES ('1235', 'مخزون المجموعة')");
    const std::int64_t ownAccount = file.db().execute("INSERT INTO accounts (code, name) VALUES ('1236', 'مخزون الأرز')");
    const std::int64_t group = file.addGroup("9", "حبوب");
    file.db().execute("UPDATE item_groups SET inventory_account_id = ? WHERE id = ?", {groupAccount, group});
    file.db().execute("UPDATE items SET group_id = ? WHERE id = ?", {group, item});
    // The item has no account of its own yet, so the group's 1235 is used ahead of the general
    // 1232.
    CostAdjustmentService service(&file.db(), context());
    service.adjustItemCost(item, "", std::nullopt, 7);
    EXPECT_EQ(journalLines(), (std::vector<std::string>{"1235:25:0", "511:0:25"}));

    // The group's account stays set, which shows that the item's own one wins. Stock now stands at
    // 7, so a cost of 6 gives 15 * (6 - 7) = -15: 511 is debited and 1236 credited, below the two
    // lines already posted.
    file.db().execute("UPDATE items SET inventory_account_id = ? WHERE id = ?", {ownAccount, item});
    service.adjustItemCost(item, "", std::nullopt, 6);
    EXPECT_EQ(journalLines(), (std::vector<std::string>{"1235:25:0", "511:0:25", "511:15:0", "1236:0:15"}));
}

TEST_F(CostAdjustment, AStockValueJournalForManyItemsNetsEachInventoryAccountAndBalancesToTheHalala) {
    const std::int64_t own = file.db().execute("INSERT INTO accounts (code, name) VALUES ('1236', 'مخزون الأرز')");
    const std::int64_t x = file.addItem("X", "أرز", {{"inventory_account_id", own}});
    const std::int64_t y = file.addItem("Y", "سكر");
    const std::int64_t z = file.addItem("Z", "ملح");
    CostAdjustmentService service(&file.db(), context());
    // Amounts are summed per inventory account and then rounded. x gives 10.00 on its own account;
    // y and z share 1232 with -3.001 + 0.333 = -2.668, which rounds to -2.67. The differences line
    // is taken from the rounded figures, 10.00 - 2.67 = 7.33; rounding the raw sum 7.336 would
    // give 7.34 and the journal would be out by 0.01.
    const auto id = service.postStockValueJournal("2025-06-01", "تسوية جرد ST-1", "stock_take", 7, 2,
                                                  {{x, 10.004}, {y, -3.001}, {z, 0.333}});
    ASSERT_TRUE(id.has_value());
    std::vector<std::string> lines;
    for (const Row& r : file.db().query("SELECT a.code, l.debit, l.credit FROM journal_lines l JOIN accounts a ON a.id = l.account_id "
                                        "WHERE l.journal_id = ? ORDER BY l.line_no", {*id}))
        lines.push_back(r.text("code") + ":" + formatAmountText(r["debit"]) + ":" + formatAmountText(r["credit"]));
    EXPECT_EQ(lines, (std::vector<std::string>{"1236:10:0", "1232:0:2.67", "511:0:7.33"}));
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM journals WHERE id = ? AND source_type = 'stock_take' AND source_id = 7 AND total_debit = 10 "
                         "AND total_credit = 10", {*id}),
              1);
    // Both amounts round to 0.00, so there is no line to post: the call answers with no id and the
    // journal count stays at one.
    EXPECT_EQ(service.postStockValueJournal("2025-06-01", "لا شيء", "stock_take", 8, 2, {{x, 0.004}, {y, -0.001}}), std::nullopt);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM journals"), 1);
}

TEST_F(CostAdjustment, PostsNothingForNoChangePeriodicInventoryOrAnEmptyStock) {
    // The first change is 15 * 0.0002 = 0.003, which rounds to 0.00. Under the periodic method the
    // change of 15 * 4 = 60 is still returned and the costs are still written; it is just not
    // posted. Without stock rows the item's own cost is set all the same.
    const struct {
        const char* what;
        std::string method;
        double cost;
        bool clearStock;
        double change;
    } cases[] = {
        {"a change below half a halala", "perpetual", 5.0002, false, 0.003},
        {"periodic inventory", "periodic", 9, false, 60},
        {"no stock rows", "perpetual", 9, true, 0},
    };
    for (const auto& c : cases) {
        // The rows share one file, so journals and stock costs are put back before each. Deleted
        // stock is not restored, so the row that clears it has to stay last.
        file.db().execute("DELETE FROM journals");
        file.db().execute("UPDATE stock SET avg_cost = 5");
        if (c.clearStock) file.db().execute("DELETE FROM stock");
        CostAdjustmentService service(&file.db(), context(c.method));
        EXPECT_NEAR(service.adjustItemCost(item, "", std::nullopt, c.cost), c.change, 1e-9) << c.what;
        EXPECT_EQ(file.count("SELECT COUNT(*) FROM journals"), 0) << c.what;
        EXPECT_DOUBLE_EQ(number("SELECT avg_cost FROM items WHERE id = ?", {item}), c.cost) << c.what;
    }
}

TEST_F(CostAdjustment, AWarehouseWithoutStockTakesTheCostButAddsNoValue) {
    const std::int64_t empty = addWarehouse(file, {.code = "C", .name = "ج"});
    const std::int64_t owing = addWarehouse(file, {.code = "D", .name = "د"});
    // Both rows start at a cost of 3, so counting them would show: the four pieces owed would add
    // -4 * (7 - 3) = -16 to the change. Quantities of zero or less count as no value, and the
    // result stays 10 * 2 + 5 * 1 = 25.
    addStock(file, item, empty, 0, 3);
    addStock(file, item, owing, -4, 3);
    CostAdjustmentService service(&file.db(), context("periodic"));
    EXPECT_DOUBLE_EQ(service.adjustItemCost(item, "", std::nullopt, 7), 25);
    EXPECT_DOUBLE_EQ(number("SELECT avg_cost FROM stock WHERE warehouse_id = ?", {empty}), 7);
    EXPECT_DOUBLE_EQ(number("SELECT avg_cost FROM stock WHERE warehouse_id = ?", {owing}), 7);
    // The preview starts from the costs just written: 15 pieces at 7 going to 8 make 15, again
    // without the four owed.
    EXPECT_DOUBLE_EQ(service.previewCostChange(item, 8), 15);
}

TEST_F(CostAdjustment, TheCostPolicyDecidesWhichFiguresFollow) {
    // avg_cost takes the new cost under each of these policies. last_cost follows under "last" and
    // max_cost under "max"; the figure that does not follow keeps its starting 5 or 6.
    const struct {
        const char* policy;
        double last, max;
    } cases[] = {{"last", 9, 6}, {"max", 5, 9}, {"weighted", 5, 6}};
    for (const auto& c : cases) {
        // Puts all three figures back, or the 9 written by the previous policy would hide whether
        // this one wrote it.
        file.db().execute("UPDATE items SET cost_policy = ?, avg_cost = 5, last_cost = 5, max_cost = 6 WHERE id = ?", {c.policy, item});
        CostAdjustmentService service(&file.db(), context("periodic"));
        service.adjustItemCost(item, "", std::nullopt, 9);
        EXPECT_DOUBLE_EQ(number("SELECT avg_cost FROM items WHERE id = ?", {item}), 9) << c.policy;
        EXPECT_DOUBLE_EQ(number("SELECT last_cost FROM items WHERE id = ?", {item}), c.last) << c.policy;
        EXPECT_DOUBLE_EQ(number("SELECT max_cost FROM items WHERE id = ?", {item}), c.max) << c.policy;
    }
}

TEST_F(CostAdjustment, ARefusedAdjustmentLeavesEverythingAsItWas) {
    Rights clerk;
    clerk.keys = {"items.view", "cost.view"};
    // NaN has its own row because it compares false with everything, so a bare "cost < 0" would
    // let it through. The locked row uses the lock date itself, which shows that the last locked
    // day is closed too. 2025-02-30 has the right shape but is not a day of the calendar.
    const struct {
        const char* what;
        std::function<void(StockedItem&)> prepare;
        std::int64_t itemOffset;
        double cost;
        std::optional<std::string> date;
        Rights rights;
        std::string refusal;
    } cases[] = {
        {"a negative cost", {}, 0, -1, std::nullopt, {}, std::string(kNegativeCost)},
        {"not a number", {}, 0, std::nan(""), std::nullopt, {}, std::string(kNegativeCost)},
        {"an item that is gone", {}, 1000, 7, std::nullopt, {}, std::string(kItemMissing)},
        {"no stock differences account", [](StockedItem& t) { t.file.db().execute("DELETE FROM accounts WHERE code = '511'"); }, 0, 7,
         std::nullopt, {}, std::string(kStockAccountsMissing)},
        {"a differences setting naming no account", [](StockedItem& t) { t.extraSettings["acc.stock_diff"] = "599"; }, 0, 7,
         std::nullopt, {}, std::string(kStockAccountsMissing)},
        {"a locked date", [](StockedItem& t) { t.extraSettings["system.lock_date"] = "2025-03-31"; }, 0, 7, "2025-03-31", {},
         std::string(kLockedPeriodSave)},
        {"no right to edit items", {}, 0, 7, std::nullopt, clerk, std::string(kNoItemsEditRight)},
        {"a date that is no date", {}, 0, 7, "2025-02-30", {}, invalidDateMessage("2025-02-30")},
    };
    for (const auto& c : cases) {
        StockedItem t;
        // prepare must run before the dump, so that its own edits don't count as a change, and
        // before context(), which copies extraSettings.
        if (c.prepare) c.prepare(t);
        const std::string before = t.file.dump();
        CostAdjustmentService service(&t.file.db(), t.context("perpetual", c.rights));
        CostAdjustOptions options;
        options.date = c.date;
        try {
            service.adjustItemCost(t.item + c.itemOffset, "", std::nullopt, c.cost, options);
            // Reached only if the call returned without refusing. A different exception type is
            // not caught here and fails the test by itself.
            ADD_FAILURE() << c.what;
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.message(), c.refusal) << c.what;
        }
        EXPECT_EQ(t.file.dump(), before) << c.what;
    }
}

TEST_F(CostAdjustment, AJournalThatFailsTakesTheRevaluationBackWithIt) {
    // A journal line the file refuses.
    file.db().execute("CREATE TRIGGER no_lines BEFORE INSERT ON journal_lines BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Taken after the trigger is in place. The journal lines fail, and the dump must still match,
    // so costs and journal have to share one transaction.
    const std::string before = file.dump();
    CostAdjustmentService service(&file.db(), context());
    EXPECT_ANY_THROW(service.adjustItemCost(item, "", std::nullopt, 7));
    EXPECT_EQ(file.dump(), before);
}

TEST_F(CostAdjustment, TheStockTakesFormOnlyCollectsItsStatements) {
    std::vector<SqlStatement> collected;
    CostAdjustOptions options;
    // With a list to fill, the service computes the change, 5 * (8 - 6) = 10, and appends its
    // statements instead of running them. The file must stay untouched until the caller runs the
    // batch.
    options.statements = &collected;
    options.warehouseId = b;
    const std::string before = file.dump();
    CostAdjustmentService service(&file.db(), context());
    EXPECT_DOUBLE_EQ(service.adjustItemCost(item, "جرد", std::nullopt, 8, options), 10);
    EXPECT_EQ(file.dump(), before);
    ASSERT_EQ(collected.size(), 3u);
    EXPECT_EQ(collected[0].sql, "UPDATE stock SET avg_cost = ? WHERE item_id = ? AND warehouse_id = ?");
    file.db().batch(collected);
    EXPECT_DOUBLE_EQ(number("SELECT avg_cost FROM stock WHERE warehouse_id = ?", {b}), 8);
    // A keeps 50 of value and B now holds 40, so the item's average is 90 / 15 = 6.
    EXPECT_NEAR(number("SELECT avg_cost FROM items WHERE id = ?", {item}), (10 * 5 + 5 * 8) / 15.0, 1e-9);
    // The collected statements hold neither a journal nor an audit row; in this form both are left
    // to the caller.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM journals"), 0);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM audit_log"), 0);
}

// The stock take hands over the engine of its own save: what it costs after the revaluation, before any
// statement has run, is costed at the new cost; an engine of its own would still see the old one.
TEST_F(CostAdjustment, TheCallersEngineSeesTheNewCostBeforeTheStatementsRun) {
    // Runs once with the caller's engine passed in and once without. With it, B answers 8 although
    // its stock row still reads 6; without it, the caller's engine goes on answering 6. A was not
    // revalued and stays at 5 both times.
    for (bool shared : {true, false}) {
        StockedItem t;
        StockEngine engine(t.file.db(), t.context().ledger);
        std::vector<SqlStatement> collected;
        CostAdjustOptions options;
        options.statements = &collected;
        options.warehouseId = t.b;
        if (shared) options.engine = &engine;
        CostAdjustmentService service(&t.file.db(), t.context());
        EXPECT_DOUBLE_EQ(service.adjustItemCost(t.item, "", std::nullopt, 8, options), 10);
        EXPECT_DOUBLE_EQ(engine.costPriceForMethod(t.item, t.b), shared ? 8 : 6) << shared;
        EXPECT_DOUBLE_EQ(engine.costPriceForMethod(t.item, t.a), 5) << shared;
        EXPECT_DOUBLE_EQ(t.number("SELECT avg_cost FROM stock WHERE warehouse_id = ?", {t.b}), 6) << shared;
    }
}

TEST(ItemCostCard, TheRowAndTheDialogFollowTheRightsAndTheTypedCost) {
    CatalogueFile file;
    Item item;
    item.id = 4;
    item.name = "أرز";
    item.unit1 = "كيس";
    item.avg_cost = 12.5;
    item.last_cost = 10;
    Rights viewer;
    viewer.keys = {"cost.view"};
    Rights nobody;
    nobody.keys = {};
    ASSERT_TRUE(ItemCostRow::of(item, contextWith(file)));
    // The row quotes the average cost with two decimals and the base unit.
    EXPECT_EQ(ItemCostRow::of(item, contextWith(file))->value, "12.50 / كيس");
    EXPECT_TRUE(ItemCostRow::of(item, contextWith(file))->canAdjust);
    // cost.view alone shows the row but gives no right to adjust; without it, as on the next line,
    // there is no row at all.
    EXPECT_FALSE(ItemCostRow::of(item, contextWith(file, viewer))->canAdjust);
    EXPECT_FALSE(ItemCostRow::of(item, contextWith(file, nobody)));
    Item unsaved = item;
    unsaved.id.reset();
    // An item that was never saved has no id to adjust, so it gets no row even with full rights.
    EXPECT_FALSE(ItemCostRow::of(unsaved, contextWith(file)));

    // The field starts from the cost the policy goes by: the average for "weighted", but last_cost
    // for "last", hence 10 although the average is 3. The text is trimmed to what a user would
    // type, 12.5 and not 12.50.
    const struct {
        const char* policy;
        double avg;
        std::string start;
    } starts[] = {{"weighted", 12.5, "12.5"}, {"weighted", 10, "10"}, {"weighted", 0, "0"}, {"last", 3, "10"}};
    for (const auto& s : starts) {
        Item i = item;
        i.cost_policy = s.policy;
        i.avg_cost = s.avg;
        EXPECT_EQ(CostAdjustDialogState(i, 1, false).text, s.start) << s.policy << s.avg;
    }

    // The callback supplies the change in value for a typed cost, so the dialog needs no database
    // here. For 11 it gives (11 - 12) * 4 = -4.
    CostAdjustDialogState dialog(item, 4, true, [](double cost) { return (cost - 12) * 4; });
    EXPECT_EQ(dialog.title(), "تعديل سعر التكلفة — أرز");
    EXPECT_EQ(dialog.fieldLabel(), "التكلفة الجديدة (كيس)");
    EXPECT_EQ(dialog.stockLine(), "الكمية في المخازن: 4 · التكلفة الحالية: 12.50");
    // Blanks around the number are accepted and zero is a valid cost; empty, non-numeric and
    // negative text keeps the button off.
    for (auto [text, enabled] : {std::pair{"", false}, std::pair{"abc", false}, std::pair{"-1", false}, std::pair{" 11 ", true},
                                 std::pair{"0", true}}) {
        dialog.text = text;
        EXPECT_EQ(dialog.canApply(), enabled) << text;
    }
    dialog.text = "11";
    EXPECT_EQ(dialog.differenceText(), std::optional<std::string>("فرق قيمة المخزون: -4.00"));
    EXPECT_TRUE(dialog.differenceNegative());
    EXPECT_EQ(dialog.note(), "يُعاد تقييمُ الرصيد في كلّ المستودعات، ويُرحَّل الفرقُ بقيدٍ بين المخزون وفروقات الجرد.");
    // No stock and no callback, so there is no difference to show.
    EXPECT_EQ(CostAdjustDialogState(item, 0, false).differenceText(), std::nullopt);
    EXPECT_EQ(dialog.doneText(11), "عُدّلت تكلفةُ أرز إلى 11.00");
}

}  // namespace
}  // namespace tesvar
