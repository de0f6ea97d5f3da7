// Employees entered with a blank code on two devices through the fault proxy: both online at the same
// moment, one cut off, or both cut off and linked back over a link that loses replies. Each arrives with its
// own code and ledger account, nothing is listed as a conflict. Online the code goes on in the company's
// series (2, 3); a device cut off keeps its part in the code, so two devices never give one code twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/link_cases.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/synced_devices.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {
namespace {

using testing::Link;
using testing::SyncedDevices;

using CodesCase = testing::LinkCase;

class EmployeeCodesTest : public ::testing::TestWithParam<CodesCase> {};

TEST_P(EmployeeCodesTest, BlankCodesDrawnOnTwoDevicesAreNeverGivenTwice) {
    SyncedDevices devices;
    ServerDatabase& direct = *devices.direct;
    testing::startWithProgramSchema(devices.server);
    ensureSchema(direct);
    direct.execute("INSERT INTO accounts (code, name, level, nature, category) VALUES ('1231', 'ذمم الموظفين', 4, 'debit', 'asset')");
    const auto settings = std::make_shared<const LedgerSettings>(LedgerSettings{{"acc.employees", "1231"}});
    HrContext contexts[2];
    std::shared_ptr<SyncedDatabase> gateways[2];
    testing::twoDevices(devices, gateways, contexts);
    for (HrContext& context : contexts) context.settings = [settings] { return settings; };
    Employee earlier;
    earlier.name = "أحمد";
    HrRepository(contexts[0]).saveEmployee(earlier);
    ASSERT_EQ(earlier.code, "1");
    for (auto& g : gateways) ASSERT_TRUE(testing::catchUp(*g));

    std::int64_t ids[2] = {};
    std::string codes[2];
    const int done = testing::bothDo(devices, gateways, GetParam().link, [&](std::size_t i) {
        Employee e;
        e.name = i == 0 ? "سالم" : "فهد";
        HrRepository(contexts[i]).saveEmployee(e);
        ids[i] = *e.id;
        codes[i] = e.code;
    });
    EXPECT_EQ(done, 2);
    const auto serverInt = [&](const std::string& sql, const Args& args = {}) { return queryInt(direct, sql, args); };
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM hr_employees"), 3);
    EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT code) FROM hr_employees"), 3) << "a code given twice";
    EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT account_id) FROM hr_employees e JOIN accounts a ON a.id = e.account_id"), 3)
        << "an employee without an account of his own";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();

    const bool apart[2] = {GetParam().link == Link::bothOffline, GetParam().link != Link::bothOnline};
    std::int64_t highest = 1;
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string stored = queryScalar(direct, "SELECT code FROM hr_employees WHERE id = ?", {ids[i]})->toText();
        EXPECT_EQ(stored, codes[i]) << "device " << i;
        if (apart[i]) {
            EXPECT_EQ(stored, "000" + std::to_string(i + 1) + "-1") << "the device's part and its own counter";
        } else {
            // The company's digits-only series after "1"; two devices at once may leave a gap where one drew
            // again.
            const std::optional<std::int64_t> n = parseIntOrNull(stored);
            ASSERT_TRUE(n) << stored;
            EXPECT_GT(*n, 1);
            highest = std::max(highest, *n);
        }
    }
    if (GetParam().link == Link::secondOffline) EXPECT_EQ(codes[0], "2") << "alone online, the very next code";
    // Back online the company's series goes on after its own codes.
    Employee later;
    later.name = "نورة";
    HrRepository(contexts[1]).saveEmployee(later);
    const std::optional<std::int64_t> n = parseIntOrNull(later.code);
    ASSERT_TRUE(n) << later.code;
    EXPECT_GT(*n, highest);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM hr_employees e JOIN accounts a ON a.id = e.account_id WHERE e.id = ?", {*later.id}), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, EmployeeCodesTest, testing::everyLink(), testing::linkCaseName);

}  // namespace
}  // namespace tesvar
