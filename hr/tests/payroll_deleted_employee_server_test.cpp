// An employee deleted on one device while another, cut off too, makes the month's payroll run with him in it.
// Whichever links back first, no run, pay line or employee row on the server or a copy points at a deleted
// employee: the run is held whole (approving and posting it would pay someone the file no longer holds) or
// the delete is held, one card says so in words, and settling the card leaves the run whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "access/auth/signed_in_user.h"
#include "company/linking/sync_conflicts.h"
#include "database/gateway/server_database.h"
#include "database/schema/hr_seed.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/dangling_rows_of_file.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/synced_devices.h"
#include "hr/payroll/payroll_service.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {
namespace {

class PayrollDeletedEmployeeTest : public ::testing::TestWithParam<bool> {  // the deleting device links back first
protected:
    void SetUp() override {
        ServerDatabase& direct = *devices.direct;
        testing::startWithProgramSchema(devices.server);
        ensureSchema(direct);
        direct.batch(hrSeedStatements(false));
        direct.execute("INSERT INTO accounts (code, name, category) VALUES ('5101', 'الرواتب', 'expense')");
        const std::int64_t basic = queryInt(direct, "SELECT id FROM hr_pay_items WHERE code = 'BASIC'");
        for (int i = 1; i <= 2; ++i) {
            const std::int64_t account =
                direct.execute("INSERT INTO accounts (code, name, category) VALUES (?, ?, 'asset')", {"1141" + std::to_string(i), "موظف"});
            employee[i - 1] = direct.execute(
                "INSERT INTO hr_employees (code, name, status, join_date, account_id, in_gosi) VALUES (?, ?, 'active', '2024-01-01', ?, 0)",
                {"E" + std::to_string(i), i == 1 ? "سالم العتيبي" : "فهد القحطاني", account});
            direct.execute("INSERT INTO hr_emp_pay (employee_id, item_id, amount, valid_from) VALUES (?, ?, 1500, '2024-01-01')",
                           {employee[i - 1], basic});
        }
        for (int n = 0; n < 2; ++n) {
            gateways[n] = devices.device(n + 1);
            contexts[n].gateway = gateways[n];
            contexts[n].hasPermission = [](std::string_view) { return true; };
            contexts[n].settings = [settings = settings] { return settings; };
            contexts[n].userId = 1;
        }
        keeper.username = "keeper";
        keeper.permissions = {"tools.maintenance"};
        for (auto& g : gateways) {
            ASSERT_TRUE(testing::catchUp(*g));
            ASSERT_TRUE(g->switchToDeviceCopy());
        }
    }

    std::int64_t serverInt(const std::string& sql, const Args& args = {}) { return queryInt(*devices.direct, sql, args); }
    void expectNothingDangling(const std::string& when) {
        EXPECT_EQ(testing::danglingRowsOfFile(devices.server.companyFile()), "") << "on the server, " << when << devices.conflicts();
        for (const auto& g : gateways) {
            if (!g->online()) continue;
            ASSERT_TRUE(testing::catchUp(*g));
            EXPECT_EQ(testing::danglingRowsOfFile(g->deviceCopy()->path()), "") << "on a copy, " << when;
        }
    }
    Rows openCards() {
        return devices.direct->query("SELECT * FROM _sync_conflicts WHERE status = 'open' AND tbl NOT IN ('sequences', 'audit_log')");
    }
    // The run stands whole (the run, a pay row and lines for each of the two employees) or not at all.
    bool runStandsWhole(const std::string& when) {
        const std::int64_t runs = serverInt("SELECT COUNT(*) FROM hr_runs WHERE period = '2026-03'");
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM hr_run_emps x JOIN hr_runs r ON r.id = x.run_id WHERE r.period = '2026-03'"), 2 * runs)
            << when;
        EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT l.employee_id) FROM hr_run_lines l JOIN hr_runs r ON r.id = l.run_id "
                            "WHERE r.period = '2026-03'"),
                  2 * runs)
            << when;
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM hr_run_emps WHERE run_id NOT IN (SELECT id FROM hr_runs)"), 0) << when;
        return runs == 1;
    }

    testing::SyncedDevices devices;
    std::shared_ptr<const LedgerSettings> settings = std::make_shared<const LedgerSettings>(LedgerSettings{{"acc.salaries", "5101"}});
    std::shared_ptr<SyncedDatabase> gateways[2];  // E deletes, F makes the run
    HrContext contexts[2];
    std::int64_t employee[2] = {0, 0};
    SignedInUser keeper;
};

TEST_P(PayrollDeletedEmployeeTest, NoRunPaysAnEmployeeTheFileNoLongerHolds) {
    const bool deleterFirst = GetParam();
    HrRepository(contexts[0]).deleteEmployee(employee[0]);
    const auto [run, excluded] = PayrollService(contexts[1]).createRun(std::nullopt, std::nullopt, "2026-03");
    ASSERT_GT(run, 0);
    devices.loseReplies(17, 5);
    for (int n : {deleterFirst ? 0 : 1, deleterFirst ? 1 : 0}) {
        ASSERT_TRUE(testing::linkBack(*gateways[n]));
        expectNothingDangling("after a replay");
    }
    devices.mend();
    const Rows cards = openCards();
    ASSERT_EQ(cards.size(), 1u) << "one act, one card" << devices.conflicts();
    const bool stands = runStandsWhole("after the replays");
    const std::int64_t employees = serverInt("SELECT COUNT(*) FROM hr_employees WHERE id = ?", {employee[0]});
    if (deleterFirst) {
        EXPECT_FALSE(stands) << "the run pays a deleted employee";
        EXPECT_EQ(employees, 0);
        EXPECT_EQ(cards.front().text("tbl"), "hr_runs");
        EXPECT_EQ(cards.front().text("kind"), "error");
        EXPECT_NE(cards.front().text("server").find("«سالم العتيبي»"), std::string::npos) << cards.front().text("server");
    } else {
        EXPECT_TRUE(stands) << "the run was lost";
        EXPECT_EQ(employees, 1) << "the employee was deleted under his run";
        EXPECT_EQ(cards.front().text("kind"), "deleted_here");
    }

    // The branch's side where it is offered, else the server's: the run stays whole either way.
    SyncConflictsState state([this] { return std::static_pointer_cast<DataGateway>(gateways[0]); }, [this] { return &keeper; });
    state.loadOpenConflicts();
    ASSERT_EQ(state.conflicts().size(), 1u);
    const Row shown = state.conflicts().front();
    EXPECT_FALSE(state.recordLabel(shown).empty());
    ResolveOutcome settled = state.resolve(shown, true);
    if (!settled.resolved) {
        EXPECT_TRUE(state.branchBlocked(shown).has_value()) << settled.toast.value_or("");
        settled = state.resolve(shown, false);
    }
    EXPECT_TRUE(settled.resolved) << settled.toast.value_or("");
    expectNothingDangling("after the settlement");
    EXPECT_EQ(runStandsWhole("after the settlement"), stands);
}

INSTANTIATE_TEST_SUITE_P(Orders, PayrollDeletedEmployeeTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "EmployeeDeletedFirst" : "RunFirst"); });

}  // namespace
}  // namespace tesvar
