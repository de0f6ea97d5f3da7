// The balance of one item per warehouse: order, total, colours and branch texts of the panel, when it stays
// hidden, the user's warehouse restriction, and the inquiry dialog's chosen item.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/tests/warehouse_fixture.h"
#include "inventory/warehouses/warehouse_stock_panel.h"

namespace tesvar {
namespace {

using testing::addStock;
using testing::addWarehouse;
using testing::CatalogueFile;
using testing::contextWith;
using testing::Rights;

// Each test starts from a fresh catalogue with five warehouses and one item. The stock rows cover
// the cases apart: 12.5 in main, a stored 0 in transitZero, -2 in dammam, and no row at all for
// shop and transitEmpty.
class StockPanel : public ::testing::Test {
protected:
    void SetUp() override {
        const std::int64_t jeddah = file.db().execute("INSERT INTO branches (code, name) VALUES ('B1', 'فرع جدة')");
        // This branch carries the same name as the warehouse added for it below, which is the case
        // where the panel drops the branch from the label.
        const std::int64_t same = file.db().execute("INSERT INTO branches (code, name) VALUES ('B2', 'الدمام')");
        main = addWarehouse(file, {.code = "1", .name = "الرئيسي", .branch = jeddah});
        shop = addWarehouse(file, {.code = "2", .name = "المعرض"});
        transitEmpty = addWarehouse(file, {.code = "3", .name = "عبور فارغ", .type = "transit"});
        transitZero = addWarehouse(file, {.code = "4", .name = "عبور", .type = "transit"});
        dammam = addWarehouse(file, {.code = "5", .name = "الدمام", .branch = same});
        item = file.addItem("P1", "أرز");
        addStock(file, item, main, 12.5);
        // A stored row of 0 is not the same as no row: this transit warehouse stays in the panel,
        // while transitEmpty does not appear.
        addStock(file, item, transitZero, 0);
        addStock(file, item, dammam, -2);
    }
    // Flattens each line to "warehouse · branch=quantity", so one vector comparison checks order,
    // labels and quantity texts together. The branch part appears only when the panel filled it
    // in.
    std::vector<std::string> names(const WarehouseStockPanelState& panel) {
        std::vector<std::string> out;
        for (const auto& l : panel.lines()) out.push_back(l.warehouse + (l.branch.empty() ? "" : " · " + l.branch) + "=" + l.qtyText);
        return out;
    }
    CatalogueFile file;
    std::int64_t main = 0, shop = 0, transitEmpty = 0, transitZero = 0, dammam = 0, item = 0;
};

TEST_F(StockPanel, PutsTheDocumentsWarehouseFirstAndTotalsEveryRow) {
    ItemService items(&file.db(), contextWith(file));
    // dammam was added last, so its place at the top of the result comes from being the document's
    // warehouse and not from the order of creation.
    WarehouseStockPanelState panel(dammam, "كيس", false);
    panel.load(items, item);
    ASSERT_TRUE(panel.visible());
    // The empty transit warehouse is left out; the one with a row of 0 stays; the Dammam branch is not
    // repeated after the warehouse of the same name.
    EXPECT_EQ(names(panel), (std::vector<std::string>{"الدمام=-2 كيس", "الرئيسي · فرع جدة=12.5 كيس", "المعرض=0 كيس", "عبور=0 كيس"}));
    EXPECT_TRUE(panel.lines()[0].documentWarehouse);
    EXPECT_FALSE(panel.lines()[1].documentWarehouse);
    // The flag is strict: a balance of 0 is not positive, just as -2 is not.
    const std::vector<bool> positive = {panel.lines()[0].positive, panel.lines()[1].positive, panel.lines()[2].positive,
                                        panel.lines()[3].positive};
    EXPECT_EQ(positive, (std::vector<bool>{false, true, false, false}));
    // The negative balance counts in the total: 12.5 + 0 + 0 - 2 = 10.5.
    EXPECT_DOUBLE_EQ(panel.total(), 10.5);
    EXPECT_EQ(panel.totalText(), "10.5 كيس");

    // With no document warehouse no line is marked, and with an empty unit the total ends at the
    // number, without a trailing space.
    WarehouseStockPanelState noUnit(std::nullopt, "", true);
    noUnit.load(items, item);
    EXPECT_EQ(noUnit.totalText(), "10.5");
    EXPECT_FALSE(noUnit.lines()[0].documentWarehouse);
}

TEST_F(StockPanel, AnItemInOneWarehouseShowsOnlyWhereTheCallerAsksForIt) {
    // A user who sees only the main warehouse gets one row.
    ItemService items(&file.db(), contextWith(file, {.warehouses = std::set<std::int64_t>{main}}));
    // The last argument decides about a single row: with false the panel loads but stays hidden,
    // with true the same row is shown.
    WarehouseStockPanelState lineDialog(main, "كيس", false);
    lineDialog.load(items, item);
    EXPECT_TRUE(lineDialog.loaded());
    EXPECT_FALSE(lineDialog.visible());
    WarehouseStockPanelState inquiry(main, "كيس", true);
    inquiry.load(items, item);
    EXPECT_TRUE(inquiry.visible());
    EXPECT_EQ(names(inquiry), std::vector<std::string>{"الرئيسي · فرع جدة=12.5 كيس"});
    EXPECT_DOUBLE_EQ(inquiry.total(), 12.5);
}

TEST_F(StockPanel, AFailingReadLeavesThePanelEmpty) {
    // Without this table the balance query fails. load must not let the error out; the panel just
    // stays unloaded, hidden and without lines.
    file.db().execute("DROP TABLE branches");
    ItemService items(&file.db(), contextWith(file));
    WarehouseStockPanelState panel(main, "كيس", true);
    panel.load(items, item);
    EXPECT_FALSE(panel.loaded());
    EXPECT_FALSE(panel.visible());
    EXPECT_TRUE(panel.lines().empty());
}

TEST(WarehouseBalances, TheChosenItemIsReadAgainWithItsLevelOnePrice) {
    CatalogueFile file;
    const std::int64_t item = file.addItem("P7", "زيت");
    file.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 12.5)", {item});
    WarehouseBalancesState state(file.shared(), contextWith(file), 1);
    EXPECT_FALSE(state.item().has_value());
    // Only the id is right here and the name is stale. The title below shows the stored code and
    // name, which proves that chooseItem reads the item again by its id.
    Item picked;
    picked.id = item;
    picked.name = "قديم";
    state.chooseItem(picked);
    EXPECT_EQ(state.itemTitle(), "P7  ·  زيت");
    EXPECT_EQ(state.priceText(), "12.50");
    EXPECT_EQ(state.warehouseId(), 1);

    // A state without a database can still be built; the DbException comes only when its item
    // service is asked for.
    WarehouseBalancesState closed(nullptr, contextWith(file), std::nullopt);
    EXPECT_THROW(closed.items(), DbException);
}

}  // namespace
}  // namespace tesvar
