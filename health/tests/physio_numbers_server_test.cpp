// Sessions added to one physiotherapy plan on two devices through the fault proxy: both online at the same
// moment, one cut off, or both cut off and linked back over a link that loses replies. Every session
// arrives, nothing is listed as a conflict and no number is given twice in the plan. Online a session takes
// the next number of the plan; a device cut off numbers it above the plan's series by its own id, so it
// cannot meet another device's number, and the plan still completes once every session is recorded.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/link_cases.h"
#include "dataserver/testing/synced_devices.h"
#include "health/physio/physio_store.h"

namespace tesvar {
namespace {

using testing::Link;
using testing::SyncedDevices;

using PhysioNumbersCase = testing::LinkCase;

class PhysioNumbersTest : public ::testing::TestWithParam<PhysioNumbersCase> {};

TEST_P(PhysioNumbersTest, SessionsAddedToOnePlanOnTwoDevicesNeverShareANumber) {
    SyncedDevices devices;
    ServerDatabase& direct = *devices.direct;
    ensureSchema(direct);
    direct.execute("INSERT INTO doctors (name) VALUES ('أ. ريم')");
    direct.execute("INSERT INTO patients (file_no, name) VALUES ('P-1', 'منى')");
    direct.execute("INSERT INTO service_catalog (code, name, category, price, is_active) VALUES ('PT', 'جلسة', 'physio', 150, 1)");
    HealthContext contexts[2];
    std::shared_ptr<SyncedDatabase> gateways[2];
    testing::twoDevices(devices, gateways, contexts);
    PhysioPlanRequest request;
    request.patientId = 1;
    request.therapist.id = 1;
    request.service.id = 1;
    request.service.price = 150;
    request.sessions = 3;
    request.priceMode = "package";
    request.startDate = "2025-03-05";
    const std::int64_t plan = PhysioStore(contexts[0]).createPhysioPlan(request);
    for (auto& g : gateways) ASSERT_TRUE(testing::catchUp(*g));

    std::int64_t added[2] = {};
    const int done = testing::bothDo(devices, gateways, GetParam().link,
                                     [&](std::size_t i) { added[i] = PhysioStore(contexts[i]).addPhysioSession(plan); });
    EXPECT_EQ(done, 2);
    const auto serverInt = [&](const std::string& sql, const Args& args = {}) { return queryInt(direct, sql, args); };

    // Nothing lost, nothing listed, no number twice.
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM physio_sessions WHERE plan_id = ?", {plan}), 5);
    EXPECT_EQ(serverInt("SELECT sessions_total FROM physio_plans WHERE id = ?", {plan}), 5) << "the plan counts every session added";
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM physio_sessions WHERE id = ? AND plan_id = ?", {added[i], plan}), 1) << "device " << i;
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();
    EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT session_no) FROM physio_sessions WHERE plan_id = ?", {plan}), 5)
        << "a session number given twice";

    // Each device's number in the form of how it drew it: online the next of the plan, apart above them.
    const bool apart[2] = {GetParam().link == Link::bothOffline, GetParam().link != Link::bothOnline};
    std::set<std::int64_t> online = {1, 2, 3};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::int64_t number = serverInt("SELECT session_no FROM physio_sessions WHERE id = ?", {added[i]});
        if (apart[i])
            EXPECT_EQ(number, kPhysioApartSessionBase + added[i]) << "device " << i;
        else
            online.insert(number);
    }
    const std::size_t onlineDevices = apart[0] ? 0 : apart[1] ? 1 : 2;
    EXPECT_EQ(online.size(), 3 + onlineDevices);
    EXPECT_EQ(*online.rbegin(), static_cast<std::int64_t>(3 + onlineDevices)) << "online numbers go on without a gap";

    // Back online the next session goes on after the online ones, whatever came from a device cut off.
    for (auto& g : gateways) ASSERT_TRUE(testing::catchUp(*g));
    const std::int64_t later = PhysioStore(contexts[1]).addPhysioSession(plan);
    EXPECT_EQ(serverInt("SELECT session_no FROM physio_sessions WHERE id = ?", {later}), static_cast<std::int64_t>(4 + onlineDevices));

    // The plan completes once the last of its sessions, wherever numbered, is recorded.
    PhysioStore store(contexts[0]);
    ASSERT_TRUE(testing::catchUp(*gateways[0]));
    for (const Row& r : direct.query("SELECT id FROM physio_sessions WHERE plan_id = ? ORDER BY session_no", {plan}))
        store.recordPhysioSession({.sessionId = r.integer("id")});
    EXPECT_EQ(queryScalar(direct, "SELECT status FROM physio_plans WHERE id = ?", {plan})->toText(), "completed");
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM physio_sessions WHERE plan_id = ? AND status = 'done'", {plan}), 6);
}

INSTANTIATE_TEST_SUITE_P(Links, PhysioNumbersTest, testing::everyLink(), testing::linkCaseName);

}  // namespace
}  // namespace tesvar
