// Two payers saved under one code on two devices through the fault proxy: both online at the same moment,
// one cut off, or both cut off and linked back over a link that loses replies. Both payers and their
// partners arrive, nothing is listed as a conflict and no partner code is given twice: online the second
// takes the first free suffix, a device cut off keeps its own part in the code.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/link_cases.h"
#include "dataserver/testing/synced_devices.h"
#include "health/insurance/insurance_store.h"

namespace tesvar {
namespace {

using testing::Link;
using testing::SyncedDevices;

using PayerCodesCase = testing::LinkCase;

class PayerCodesTest : public ::testing::TestWithParam<PayerCodesCase> {};

TEST_P(PayerCodesTest, PayersSavedUnderOneCodeOnTwoDevicesGetPartnersOfTheirOwn) {
    SyncedDevices devices;
    ServerDatabase& direct = *devices.direct;
    ensureSchema(direct);
    direct.execute("INSERT INTO accounts (code, name, level, category) VALUES ('121', 'العملاء', 3, 'asset')");
    HealthContext contexts[2];
    std::shared_ptr<SyncedDatabase> gateways[2];
    testing::twoDevices(devices, gateways, contexts);
    const std::int64_t partnersBefore = queryInt(direct, "SELECT COUNT(*) FROM partners");

    std::int64_t payers[2] = {};
    const int done = testing::bothDo(devices, gateways, GetParam().link, [&](std::size_t i) {
        Payer payer{.code = "B12", .name = i == 0 ? "بوبا" : "بوبا العربية"};
        payers[i] = InsuranceStore(contexts[i]).savePayer(payer);
    });
    EXPECT_EQ(done, 2);
    const auto serverInt = [&](const std::string& sql, const Args& args = {}) { return queryInt(direct, sql, args); };

    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM payers"), 2);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM partners"), partnersBefore + 2);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();
    EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT code) FROM partners"), partnersBefore + 2) << "a partner code given twice";

    const bool apart[2] = {GetParam().link == Link::bothOffline, GetParam().link != Link::bothOnline};
    std::set<std::string> online;
    for (std::size_t i = 0; i < 2; ++i) {
        const Rows rows = direct.query("SELECT r.code FROM payers p JOIN partners r ON r.id = p.partner_id WHERE p.id = ?", {payers[i]});
        ASSERT_EQ(rows.size(), 1u) << "device " << i << devices.conflicts();
        const std::string code = rows.front().text("code");
        if (apart[i])
            EXPECT_EQ(code, "INS-000" + std::to_string(i + 1) + "-B12") << "device " << i;
        else
            online.insert(code);
    }
    const std::set<std::string> expected[] = {{}, {"INS-B12"}, {"INS-B12", "INS-B12-2"}};
    EXPECT_EQ(online, expected[apart[0] ? 0 : apart[1] ? 1 : 2]);
}

INSTANTIATE_TEST_SUITE_P(Links, PayerCodesTest, testing::everyLink(), testing::linkCaseName);

}  // namespace
}  // namespace tesvar
