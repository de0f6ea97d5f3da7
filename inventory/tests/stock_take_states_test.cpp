// The stock take screens' states: a count text that is no number is refused and never stored as 0, a
// carton barcode counts its pieces, untouched fields keep their stored decimals, and the sessions list's
// choices and messages.
#include <gtest/gtest.h>

#include "accounting/common/ledger_context.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "inventory/stocktake/count_file.h"
#include "inventory/stocktake/stock_take_states.h"
#include "inventory/tests/warehouse_fixture.h"

namespace tesvar {
namespace {

using testing::addStock;
using testing::addWarehouse;
using testing::CatalogueFile;
using testing::contextWith;
using testing::Rights;

TEST(CountText, ReadsCountsAndRefusesWhatIsNone) {
    const struct {
        const char* text;
        bool valid;
        std::optional<double> count;
    } cases[] = {
        {"12", true, 12},         {" 2.5 ", true, 2.5},   {"", true, std::nullopt}, {"  ", true, std::nullopt},
        {"١٢٫٥", true, 12.5},     {"1,234.5", true, 1234.5}, {"0", true, 0},       {"abc", false, std::nullopt},
        {"12x", false, std::nullopt}, {"-2", false, std::nullopt}, {"nan", false, std::nullopt}, {"inf", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const CountReading r = readCountText(c.text);
        EXPECT_EQ(r.valid, c.valid) << c.text;
        if (c.valid) EXPECT_EQ(r.count, c.count) << c.text;
    }
}

struct SessionFile {
    SessionFile() {
        w1 = addWarehouse(file, {.code = "W1", .name = "الرئيسي"});
        item = file.addItem("P1", "عصير", {{"barcode1", "628100"}, {"unit1", "حبة"}, {"unit3", "كرتون"}, {"factor3", 12.0},
                                            {"barcode3", "628199"}, {"item_type", "stock"}});
        addStock(file, item, w1, 30, 2);
        context = contextWith(file, Rights{{"stock.take", "stock.take.close", "cost.view", "items.view"}});
        auto settings = std::make_shared<LedgerSettings>();
        (*settings)["system.inventory_method"] = "periodic";
        context.ledger.settings = settings;
        take = StockTakeService(&file.db(), context).createStockTake(std::nullopt, 1, w1);
    }
    StockTakeSessionState session() { return StockTakeSessionState(file.shared(), context, 1, take); }
    std::optional<double> stored() {
        const Rows r = file.db().query("SELECT counted_qty FROM stock_take_lines WHERE item_id = ?", {item});
        if (r.empty() || r.front()["counted_qty"].isNull()) return std::nullopt;
        return toDoubleOrZero(r.front()["counted_qty"]);
    }
    CatalogueFile file;
    InventoryContext context;
    std::int64_t w1 = 0, item = 0, take = 0;
};

class SessionState : public ::testing::Test, public SessionFile {};

TEST_F(SessionState, ScansAddUpAndACartonCountsItsPieces) {
    StockTakeSessionState s = session();
    s.load();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.scan("628100").empty());
    EXPECT_EQ(stored(), 3);
    s.scan("628199");
    EXPECT_EQ(stored(), 15);
    ASSERT_EQ(s.lines().size(), 1u);
    EXPECT_EQ(s.countedText(*s.lines()[0].id), "15");
    s.scan("لا-يوجد");
    ASSERT_TRUE(s.toast());
    EXPECT_TRUE(s.toast()->error);
    EXPECT_EQ(stored(), 15);
}

TEST_F(SessionState, ACountThatIsNoNumberIsRefusedAndNeverStoredAsZero) {
    StockTakeSessionState s = session();
    s.load();
    s.scan("628100");
    const std::int64_t line = *s.lines()[0].id;
    s.typeCount(line, "12a");
    EXPECT_TRUE(s.fieldInvalid(line));
    EXPECT_FALSE(s.commitCount(line));
    EXPECT_EQ(s.toast()->text, kNotANumber);
    EXPECT_FALSE(s.saveAllCounts());
    EXPECT_EQ(stored(), 1);
    EXPECT_TRUE(s.unsaved());
    // The wrong text survives a reload, so the user sees what to mend.
    s.load();
    EXPECT_EQ(s.countedText(line), "12a");
    s.typeCount(line, "");
    EXPECT_TRUE(s.commitCount(line));
    EXPECT_EQ(stored(), std::nullopt);
    s.typeCount(line, "٧");
    EXPECT_TRUE(s.saveAllCounts());
    EXPECT_EQ(stored(), 7);
}

TEST_F(SessionState, SavingAllLeavesUntouchedCountsWithTheirDecimals) {
    StockTakeService(&file.db(), context).addCountedQuantity(take, item, 0.125);
    StockTakeSessionState s = session();
    s.load();
    EXPECT_EQ(s.countedText(*s.lines()[0].id), "0.13");
    EXPECT_TRUE(s.saveAllCounts());
    EXPECT_DOUBLE_EQ(*stored(), 0.125);
}

TEST_F(SessionState, ClosingSavesTheCountsAndReportsTheResult) {
    StockTakeSessionState s = session();
    s.load();
    s.scan("628100");
    s.typeCount(*s.lines()[0].id, "28");
    EXPECT_TRUE(s.closeTake());
    EXPECT_EQ(s.toast()->text, "سُوِّي 1 صنفاً · زيادة 0.00 · عجز 4.00");
    EXPECT_FALSE(s.isOpen());
    EXPECT_DOUBLE_EQ(queryDouble(file.db(), "SELECT qty FROM stock WHERE item_id = ?", {item}), 28);
    EXPECT_FALSE(s.saveAllCounts());
}

TEST_F(SessionState, TheSessionsListOffersEveryWarehouseOnlyWithTwoAndReportsWhatItOpened) {
    StockTakeSessionsState list(file.shared(), context, 1);
    list.reload();
    EXPECT_FALSE(list.loading());
    EXPECT_EQ(list.takes().size(), 1u);
    EXPECT_EQ(list.warehouseChoices().size(), 1u);
    addWarehouse(file, {.code = "W2", .name = "الفرع"});
    addWarehouse(file, {.code = "W3", .name = "المعرض"});
    list.reload();
    ASSERT_EQ(list.warehouseChoices().size(), 4u);
    EXPECT_EQ(list.warehouseChoices()[0].second, 0);
    EXPECT_FALSE(list.startNewStockTake(0, "").has_value());
    EXPECT_EQ(list.toast()->text, "فُتحت 2 جلسة جرد — وتُرك ما له جلسة مفتوحة: الرئيسي");
    EXPECT_EQ(list.takes().size(), 3u);
    EXPECT_FALSE(list.startNewStockTake(0, "").has_value());
    EXPECT_EQ(list.toast()->text, std::string(StockTakeSessionsState::kAllOpen));
    EXPECT_TRUE(list.toast()->error);
    EXPECT_EQ(list.countText(), "3 جلسة");
    EXPECT_EQ(closeQuestionText(3).rfind("ما زال 3 صنفاً غير مجرود", 0), 0u);
    EXPECT_EQ(closeQuestionText(0).rfind("سيُسوّى المخزون", 0), 0u);
    EXPECT_FALSE(list.closeTake(take));
    EXPECT_EQ(list.toast()->text, kNothingCounted);
    EXPECT_TRUE(list.deleteTake(take));
    EXPECT_EQ(list.takes().size(), 2u);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST_F(SessionState, ACountFileAddsItsCountsAndReportsTheUnknownCodes) {
    StockTakeSessionState s = session();
    s.load();
    EXPECT_TRUE(s.importCountFile("628199,2\n628100\n999,1\n", false));
    EXPECT_EQ(s.toast()->text, "استُورد 1 صنفاً · 1 باركود غير معروف");
    EXPECT_EQ(stored(), 25);
    EXPECT_TRUE(s.importCountFile("628100,4", true));
    EXPECT_EQ(stored(), 4);
    const std::string before = file.dump();
    EXPECT_FALSE(s.importCountFile(std::string("\x89PNG\0\0", 6), false));
    EXPECT_EQ(s.toast()->text, kCountFileNotText);
    EXPECT_FALSE(s.importCountFile("abc,x\n", false));
    EXPECT_EQ(s.toast()->text, "لا أسطر مقروءة في الملف — الصيغة: باركود,كمية");
    EXPECT_EQ(file.dump(), before);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST_F(SessionState, InsertingEveryItemAndZeroingTheUncountedReportTheirNumbers) {
    const std::int64_t other = file.addItem("P2", "ماء", {{"item_type", "stock"}});
    addStock(file, other, w1, 4, 1);
    StockTakeSessionState s = session();
    s.load();
    s.scan("628100");
    EXPECT_EQ(s.proposedSinceDate(), "");  // a line is counted
    EXPECT_EQ(s.zeroPreview("").first, "سيُصفَّر 1 صنفاً");
    EXPECT_TRUE(s.zeroUncounted(""));
    EXPECT_EQ(s.toast()->text, "صُفّر 1 صنفاً — راجعها في الجدول ثم أغلق الجرد");
    EXPECT_EQ(s.uncountedCount(), 0);
    EXPECT_TRUE(s.insertAllItems());
    EXPECT_EQ(s.toast()->text, "أُدرج 0 صنفاً");
    EXPECT_EQ(stored(), 1);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST_F(SessionState, TheItemStockAdjustmentRefusesBadFieldsAndSavesOnlyAChange) {
    // The open session of the warehouse would refuse a second one: close it first.
    file.db().execute("DELETE FROM stock_takes");
    ItemStockAdjustState s(file.shared(), context, 1, item, "عصير", w1, "الرئيسي");
    s.load();
    EXPECT_EQ(s.quantityText, "30");
    EXPECT_EQ(s.costText, "2");
    EXPECT_EQ(s.save(), false);  // nothing changed: no stock take
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM stock_takes"), 0);
    const struct {
        const char* quantity;
        const char* cost;
        std::string_view error;
    } refused[] = {{"1,5", "2", ItemStockAdjustState::kBadQuantity}, {"-1", "2", ItemStockAdjustState::kBadQuantity},
                   {"abc", "2", ItemStockAdjustState::kBadQuantity}, {"5", "x", ItemStockAdjustState::kBadCost},
                   {"5", "-2", ItemStockAdjustState::kBadCost}};
    for (const auto& r : refused) {
        s.quantityText = r.quantity;
        s.costText = r.cost;
        EXPECT_EQ(s.save(), std::nullopt) << r.quantity << " " << r.cost;
        EXPECT_EQ(s.errorLine(), r.error) << r.quantity << " " << r.cost;
    }
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM stock_takes"), 0);
    s.quantityText = "27٫5";
    s.costText = "2";
    EXPECT_EQ(s.save(), true);
    EXPECT_EQ(s.doneText(), "عُدّل عصير في الرئيسي");
    EXPECT_DOUBLE_EQ(queryDouble(file.db(), "SELECT qty FROM stock WHERE item_id = ?", {item}), 27.5);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM stock_takes WHERE status = 'closed'"), 1);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST_F(SessionState, ACostFieldSetsTheLinesCostAndIgnoresWhatIsNoCost) {
    StockTakeSessionState s = session();
    s.load();
    s.scan("628100");
    const std::int64_t line = *s.lines()[0].id;
    EXPECT_EQ(s.costText(line), "2");
    for (const char* wrong : {"-1", "abc", ""}) {
        s.typeCost(line, wrong);
        EXPECT_FALSE(s.commitCost(line)) << wrong;
    }
    EXPECT_FALSE(StockTakeService(&file.db(), context).listStockTakeLines(take)[0].costSet);
    s.typeCost(line, "2.75");
    EXPECT_TRUE(s.commitCost(line));
    const StockTakeLine stored = StockTakeService(&file.db(), context).listStockTakeLines(take)[0];
    EXPECT_DOUBLE_EQ(stored.unitCost, 2.75);
    EXPECT_TRUE(stored.costSet);

    StockTakeSessionsState list(file.shared(), context, 1);
    list.reload();
    const auto report = list.valueReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->rows.size(), 1u);
    EXPECT_EQ(report->rows[0][2], "60.00");  // 30 at 2
    EXPECT_EQ(report->rows[0][3], "2.75");   // the counted 1 at 2.75
}

}  // namespace
}  // namespace tesvar
