// Payroll runs from two devices, each through its synced gateway to the data server on loopback: runs of one
// month created on both never share an employee (also when one device computed before the other saved), and
// a run made on one device is approved, posted, paid and reversed on the other with every figure exact.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/hr_seed.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/test_server.h"
#include "hr/payroll/payroll_service.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

// One simulated office PC. Both members hold the same gateway object: the context hands it to the
// payroll services, while the direct pointer lets the test wait for its background work.
struct RunDevicePc {
    std::shared_ptr<SyncedDatabase> gateway;
    HrContext context;
};

// Builds a device that differs from the other one in its code and folder alone. The server, the
// clock and the settings are shared, so any difference in a result comes from which device acted
// first.
RunDevicePc runPcOn(TestDataServer& server, testing::TempFolder& folder, testing::ManualClock& time, const std::string& code,
                    std::shared_ptr<const LedgerSettings> settings) {
    // With the scheduler off and a manual clock, time moves when the test says so, and the order
    // of the two devices' steps is the same on each run.
    SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
    options.deviceCode = [code] { return code; };
    // A subfolder per device code keeps the two devices' local files apart although both live in
    // one temporary folder.
    const std::filesystem::path where = folder.path() / code;
    options.branchFolder = [where] { return where; };
    // The pause returns at once, so a wait the gateway makes through it costs the test no real
    // time.
    options.pause = [](std::chrono::milliseconds) {};
    RunDevicePc d;
    d.gateway = std::make_shared<SyncedDatabase>(
        std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    d.gateway->open();
    // The gateway is opened and its first background work finished before a service gets it, so
    // the first payroll call does not race with that work.
    d.gateway->waitForBackgroundWork();
    d.context.gateway = d.gateway;
    d.context.hasPermission = [](std::string_view) { return true; };
    d.context.settings = [settings] { return settings; };
    d.context.userId = 1;
    return d;
}

// Reads an amount as whole halalas so that tests compare integers. The query becomes a scalar
// subquery; no row or a NULL sum counts as 0, and rounding comes before the cast, so 9000.03 gives
// 900003 even if the stored sum is a hair below it.
std::int64_t runHalalas(ServerDatabase& db, const std::string& sql, const Args& args = {}) {
    return queryInt(db, "SELECT CAST(ROUND(COALESCE((" + sql + "), 0) * 100) AS INTEGER)", args);
}

TEST(PayrollRunsOnTheServer, TwoDevicesNeverPayOneEmployeeTwiceAndCarryARunThrough) {
    TestDataServer server;
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    testing::startWithProgramSchema(server);
    ensureSchema(direct);
    direct.batch(hrSeedStatements(false));
    const std::int64_t bank = direct.execute("INSERT INTO accounts (code, name, category) VALUES ('1321', 'البنك', 'asset')");
    direct.execute("INSERT INTO accounts (code, name, category) VALUES ('5101', 'الرواتب', 'expense')");
    const std::int64_t basic = queryInt(direct, "SELECT id FROM hr_pay_items WHERE code = 'BASIC'");
    std::vector<std::int64_t> staff;
    // Employee 1 alone gets branch 7; the others have no branch. A run of branch 7 therefore takes
    // exactly one of the four.
    for (int i = 1; i <= 4; ++i) {
        const std::int64_t account =
            direct.execute("INSERT INTO accounts (code, name, category) VALUES (?, ?, 'asset')", {"1141" + std::to_string(i), "موظف"});
        const std::int64_t e = direct.execute(
            "INSERT INTO hr_employees (code, name, status, join_date, account_id, in_gosi, branch_id) VALUES (?, ?, 'active', '2024-01-01', ?, 0, ?)",
            {"E" + std::to_string(i), "موظف " + std::to_string(i), account, i == 1 ? Value(std::int64_t(7)) : Value()});
        // The odd halala makes rounding slips visible. Employees 2 to 4 earn 2000.01 + 3000.01 +
        // 4000.01 = 9000.03, the 900003 halalas expected further down.
        direct.execute("INSERT INTO hr_emp_pay (employee_id, item_id, amount, valid_from) VALUES (?, ?, ?, '2024-01-01')",
                       {e, basic, 1000.0 * i + 0.01});
        staff.push_back(e);
    }
    auto settings = std::make_shared<const LedgerSettings>(LedgerSettings{{"acc.salaries", "5101"}});
    testing::TempFolder folder;
    testing::ManualClock time;
    RunDevicePc a = runPcOn(server, folder, time, "PRAA1111PRAA1111PRAA", settings);
    RunDevicePc b = runPcOn(server, folder, time, "PRBB2222PRBB2222PRBB", settings);
    // Moves the shared clock on and drains both gateways, so that the next step on one device can
    // build on what the other wrote.
    const auto later = [&] {
        time.advance(std::chrono::seconds(11));
        a.gateway->waitForBackgroundWork();
        b.gateway->waitForBackgroundWork();
    };

    // A computes the whole month; B saves a run of branch 7 meanwhile; A's write leaves B's employee out.
    const PreparedPayrollRun prepared = PayrollService(a.context).prepareRun(std::nullopt, std::nullopt, "2026-03");
    ASSERT_EQ(prepared.employees.size(), 4u);
    const auto [runB, noneB] = PayrollService(b.context).createRun(std::int64_t(7), std::nullopt, "2026-03");
    // The prepared run still lists four employees, one of whom B has saved since. The write must
    // look again and drop him instead of trusting the preparation.
    const auto [runA, excluded] = PayrollService(a.context).writePreparedRun(prepared);
    ASSERT_EQ(excluded.size(), 1u);
    // Compared as a prefix, since the number of B's run follows the text.
    EXPECT_EQ(excluded[0].rfind("موظف 1 — في المسير ", 0), 0u);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_run_emps WHERE run_id = ?", {runA}), 3);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM (SELECT employee_id FROM hr_run_emps GROUP BY employee_id HAVING COUNT(*) > 1)"), 0);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(DISTINCT doc_no) FROM hr_runs"), 2);
    later();
    // Once every employee is taken, neither device can make another run of the month, and no number is drawn.
    for (RunDevicePc* d : {&a, &b})
        EXPECT_THROW(PayrollService(d->context).createRun(std::nullopt, std::nullopt, "2026-03"), ValidationError);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_runs"), 2);

    // A's run is approved, posted, paid and reversed on B; the books stay exact to the halala.
    PayrollService onB(b.context);
    onB.approveRun(runA, 1);
    // The date is typed day first; the next check finds it stored as 2026-03-31.
    const std::int64_t journal = onB.postRun(runA, std::nullopt, "31/3/2026", 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM journals WHERE id = ? AND doc_date = '2026-03-31' AND source_type = 'payroll'", {journal}), 1);
    EXPECT_EQ(runHalalas(direct, "SELECT SUM(debit) FROM journal_lines WHERE journal_id = ?", {journal}), 900003);
    // Summed over all journal lines, not just this journal, so a stray line anywhere would break
    // the zero.
    EXPECT_EQ(runHalalas(direct, "SELECT SUM(debit) - SUM(credit) FROM journal_lines"), 0);
    later();
    EXPECT_EQ(PayrollService(a.context).payRun(runA, std::nullopt, bank, "2026-04-01", 1), 3);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(DISTINCT doc_no) FROM journals WHERE source_type = 'payment'"), 3);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(DISTINCT entry_no) FROM journals WHERE source_type = 'payment'"), 3);
    // These employees have no social insurance and no deductions, so the bank pays out the same
    // total as the salary debits.
    EXPECT_EQ(runHalalas(direct, "SELECT SUM(credit) FROM journal_lines WHERE account_id = ?", {bank}), 900003);
    later();
    // Payment is reversed before posting, the opposite of the order in which they were made. The
    // run ends as approved, not as a draft, and no journal is left.
    onB.unpayRun(runA);
    onB.unpostRun(runA);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM journals"), 0);
    EXPECT_EQ(queryInt(direct, "SELECT status = 'approved' FROM hr_runs WHERE id = ?", {runA}), 1);
}

}  // namespace
}  // namespace tesvar
