// Tables added in bulk on two devices through the fault proxy: both online at the same moment, one cut off,
// or both cut off and linked back over a link that loses replies. Each device's list on the screen is the
// one it loaded before the other added anything; every table still arrives with a code and a name no other
// table has, and nothing is listed as a conflict.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/link_cases.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/synced_devices.h"
#include "restaurant/tables/restaurant_tables.h"

namespace tesvar {
namespace {

using testing::Link;
using testing::SyncedDevices;

using TableCodesCase = testing::LinkCase;

class TableCodesTest : public ::testing::TestWithParam<TableCodesCase> {};

TEST_P(TableCodesTest, TablesAddedOnTwoDevicesNeverShareACodeOrAName) {
    SyncedDevices devices;
    ServerDatabase& direct = *devices.direct;
    testing::startWithProgramSchema(devices.server);
    ensureSchema(direct);
    direct.execute("INSERT INTO rest_tables (code, name, area, seats) VALUES ('1', 'طاولة 1', 'الصالة', 4), "
                   "('2', 'طاولة 2', 'الصالة', 4)");
    std::shared_ptr<SyncedDatabase> gateways[2];
    for (int n = 0; n < 2; ++n) gateways[n] = devices.device(n + 1);
    for (auto& g : gateways) ASSERT_TRUE(testing::catchUp(*g));
    std::vector<RestaurantTableRow> shown[2];
    for (std::size_t i = 0; i < 2; ++i) shown[i] = RestaurantTablesState(gateways[i]).fetchRows();

    const int done = testing::bothDo(devices, gateways, GetParam().link, [&](std::size_t i) {
        RestaurantTablesState(gateways[i]).addTables({"2", "طاولة", "الصالة", "4"}, shown[i]);
    });
    EXPECT_EQ(done, 2);
    const auto serverInt = [&](const std::string& sql) { return queryInt(direct, sql); };
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM rest_tables"), 6) << devices.conflicts();
    EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT code) FROM rest_tables"), 6) << "a code given twice";
    EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT name) FROM rest_tables"), 6) << "a name given twice";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();
    // Online the series goes on (3 to 6); a device cut off numbers in its own part («0002-1»).
    const bool apart[2] = {GetParam().link == Link::bothOffline, GetParam().link != Link::bothOnline};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string part = "000" + std::to_string(i + 1) + "-";
        if (apart[i])
            EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM rest_tables WHERE code IN (?, ?) AND name = 'طاولة ' || code",
                               {part + "1", part + "2"}),
                      2)
                << "device " << i;
    }
    const std::int64_t online = GetParam().link == Link::bothOnline ? 4 : GetParam().link == Link::secondOffline ? 2 : 0;
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM rest_tables WHERE code IN ('3', '4', '5', '6') AND name = 'طاولة ' || code"), online);
}

INSTANTIATE_TEST_SUITE_P(Links, TableCodesTest, testing::everyLink(), testing::linkCaseName);

}  // namespace
}  // namespace tesvar
