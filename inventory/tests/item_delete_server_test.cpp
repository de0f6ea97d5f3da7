// An item deleted on one device (the items screen's delete: its prices, unit prices, costs, balances and the
// item) while another device, cut off too, changes its price: whichever links back first, no price or balance
// stands on the server or a copy without its item, and the two devices' acts leave one card.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/row_dependencies.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/program_schema_company.h"
#include "database/testing/dangling_rows_of_file.h"
#include "dataserver/testing/synced_devices.h"
#include "inventory/catalogue/item_service.h"

namespace tesvar {
namespace {

using testing::SyncedDevices;

class ItemDeleteTest : public ::testing::TestWithParam<bool> {};  // the pricing device links back first

TEST_P(ItemDeleteTest, NoPriceStandsWithoutItsItem) {
    const bool editorFirst = GetParam();
    SyncedDevices devices;
    testing::startWithProgramSchema(devices.server);
    ensureSchema(*devices.direct);
    InventoryContext contexts[2];
    std::shared_ptr<SyncedDatabase> gateways[2];
    for (int n = 0; n < 2; ++n) {
        gateways[n] = devices.device(n + 1);
        contexts[n].ledger.gateway = gateways[n];
        contexts[n].ledger.hasPermission = [](std::string_view) { return true; };
        contexts[n].ledger.settings = std::make_shared<const LedgerSettings>();
        contexts[n].ledger.userId = 1;
    }
    Item item;
    item.code = "IX832";
    item.name = "قلم رصاص";
    item.levelPrices[1] = 30;
    const std::int64_t id = ItemService(gateways[0].get(), contexts[0]).saveItem(item);
    for (auto& g : gateways) {
        ASSERT_TRUE(testing::catchUp(*g));
        ASSERT_TRUE(g->switchToDeviceCopy());
    }
    Item priced = *ItemService(gateways[0].get(), contexts[0]).getItemById(id);
    priced.levelPrices[1] = 33;
    ItemService(gateways[0].get(), contexts[0]).saveItem(priced);
    ASSERT_EQ(ItemService(gateways[1].get(), contexts[1]).deleteItem(id), std::nullopt);
    for (int n : {editorFirst ? 0 : 1, editorFirst ? 1 : 0}) {
        ASSERT_TRUE(testing::linkBack(*gateways[n]));
        EXPECT_EQ(testing::danglingRowsOfFile(devices.server.companyFile()), "") << "on the server" << devices.conflicts();
    }
    for (auto& g : gateways) {
        ASSERT_TRUE(testing::catchUp(*g));
        EXPECT_EQ(testing::danglingRowsOfFile(g->deviceCopy()->path()), "") << "on a copy";
    }
    const std::int64_t items = queryInt(*devices.direct, "SELECT COUNT(*) FROM items WHERE id = ?", {id});
    EXPECT_EQ(items, editorFirst ? 1 : 0) << "held whole for a choice, or deleted whole";
    EXPECT_EQ(queryInt(*devices.direct, "SELECT COUNT(*) FROM item_prices WHERE item_id = ?", {id}), items);
    EXPECT_EQ(queryInt(*devices.direct, "SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open' AND tbl NOT IN ('sequences', 'audit_log')"), 1)
        << devices.conflicts();
}

INSTANTIATE_TEST_SUITE_P(Orders, ItemDeleteTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "PriceThenDelete" : "DeleteThenPrice"); });

}  // namespace
}  // namespace tesvar
