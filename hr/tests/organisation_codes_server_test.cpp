// Departments and jobs entered on two devices with the code the form proposed, through the fault proxy: both
// online at the same moment, one cut off, or both cut off and linked back over a link that loses replies.
// Each arrives with a code of its own and nothing is listed as a conflict: online the codes go on in the
// company's series, a device cut off keeps its part in the code. A code the user typed is kept as typed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/link_cases.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/synced_devices.h"
#include "hr/organisation/hr_settings_state.h"
#include "hr/organisation/organisation.h"

namespace tesvar {
namespace {

using testing::Link;
using testing::SyncedDevices;

using OrgCodesCase = testing::LinkCase;

class OrganisationCodesTest : public ::testing::TestWithParam<OrgCodesCase> {};

TEST_P(OrganisationCodesTest, ProposedCodesLeftAsProposedAreNeverGivenTwice) {
    SyncedDevices devices;
    ServerDatabase& direct = *devices.direct;
    testing::startWithProgramSchema(devices.server);
    ensureSchema(direct);
    HrContext contexts[2];
    std::shared_ptr<SyncedDatabase> gateways[2];
    testing::twoDevices(devices, gateways, contexts);
    Department head{.code = "01", .name = "الإدارة العامة"};
    OrganisationService(contexts[0]).saveDepartment(head);
    Job first{.code = "001", .name = "محاسب"};
    OrganisationService(contexts[0]).saveJob(first);
    for (auto& g : gateways) ASSERT_TRUE(testing::catchUp(*g));

    // Each device opens its forms first, as two users do, then saves them as proposed.
    std::string proposed[2][2];
    for (std::size_t i = 0; i < 2; ++i) {
        proposed[i][0] = OrganisationService(contexts[i]).nextHrCode(false);
        proposed[i][1] = OrganisationService(contexts[i]).nextHrCode(true);
    }
    EXPECT_EQ(proposed[0][0], proposed[1][0]) << "both forms propose the same department code";
    std::string codes[2][2];
    const int done = testing::bothDo(devices, gateways, GetParam().link, [&](std::size_t i) {
        Department d{.code = proposed[i][0], .name = i == 0 ? "المبيعات" : "المشتريات"};
        HrSettingsState::saveDepartment(contexts[i], d, proposed[i][0]);
        Job j{.code = proposed[i][1], .name = i == 0 ? "مندوب" : "أمين مخزن"};
        HrSettingsState::saveJob(contexts[i], j, proposed[i][1]);
        codes[i][0] = d.code;
        codes[i][1] = j.code;
    });
    EXPECT_EQ(done, 2);
    const auto serverInt = [&](const std::string& sql) { return queryInt(direct, sql); };
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM hr_departments"), 3) << devices.conflicts();
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM hr_jobs"), 3) << devices.conflicts();
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();
    const bool apart[2] = {GetParam().link == Link::bothOffline, GetParam().link != Link::bothOnline};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string part = "000" + std::to_string(i + 1) + "-";
        EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_departments WHERE code = ?", {codes[i][0]}), 1) << codes[i][0];
        EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_jobs WHERE code = ?", {codes[i][1]}), 1) << codes[i][1];
        if (apart[i]) {
            EXPECT_EQ(codes[i][0], part + "01") << "device " << i;
            EXPECT_EQ(codes[i][1], part + "001") << "device " << i;
        } else {
            EXPECT_TRUE(codes[i][0] == "02" || codes[i][0] == "03") << "device " << i << ": " << codes[i][0];
            EXPECT_TRUE(codes[i][1] == "002" || codes[i][1] == "003") << "device " << i << ": " << codes[i][1];
        }
    }
    if (GetParam().link == Link::secondOffline) EXPECT_EQ(codes[0][0], "02") << "alone online, the very next code";

    // A code the user typed over the proposal is kept as typed.
    Department typed{.code = "HQ", .name = "المقر"};
    HrSettingsState::saveDepartment(contexts[1], typed, OrganisationService(contexts[1]).nextHrCode(false));
    EXPECT_EQ(typed.code, "HQ");
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM hr_departments WHERE code = 'HQ'"), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, OrganisationCodesTest, testing::everyLink(), testing::linkCaseName);

}  // namespace
}  // namespace tesvar
