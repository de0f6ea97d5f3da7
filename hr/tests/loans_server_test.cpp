// Loans, their vouchers and the month's adjustments from two devices, each through its synced gateway to the
// data server on loopback: numbers never collide, every voucher and plan is exact to the halala, the payroll
// of either device deducts the same instalment, and a run approved on one device freezes the month on the other.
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
#include "hr/adjustments/pay_adjustments.h"
#include "hr/loans/loan_service.h"
#include "hr/payroll/payroll_service.h"
#include "hr/records/employee.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

// The context holds the same gateway through its own member. It is kept here as a SyncedDatabase
// too, so that the test can wait for its background work.
struct LoanDevicePc {
    std::shared_ptr<SyncedDatabase> gateway;
    HrContext context;
};

// Builds one device: a synced gateway with its own folder, named after the device code, and a
// context that works through it. Both devices are given the same manual clock, so a single advance
// moves time for both.
LoanDevicePc loanPcOn(TestDataServer& server, testing::TempFolder& folder, testing::ManualClock& time, const std::string& code) {
    // With the scheduler off and a clock moved by hand, the test decides when time passes for the
    // gateway.
    SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
    options.deviceCode = [code] { return code; };
    const std::filesystem::path where = folder.path() / code;
    options.branchFolder = [where] { return where; };
    // Pauses return at once, so waiting between attempts costs the test no real time.
    options.pause = [](std::chrono::milliseconds) {};
    LoanDevicePc d;
    d.gateway = std::make_shared<SyncedDatabase>(
        std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    d.gateway->open();
    d.gateway->waitForBackgroundWork();
    d.context.gateway = d.gateway;
    d.context.hasPermission = [](std::string_view) { return true; };
    d.context.settings = [] { return std::make_shared<const LedgerSettings>(); };
    d.context.userId = 1;
    // Years in tm count from 1900 and months from 0, so 126 and 2 mean March 2026: noon on the
    // 10th, local time. The -1 leaves it to mktime to work out whether summer time applies.
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 2;
    tm.tm_mday = 10;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const auto now = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    // The context's clock holds a copy of that moment and does not follow the manual clock, so the
    // business date stays 10 March while the sync time moves on.
    d.context.clock = [now] { return now; };
    return d;
}

// Wraps a query that returns one value and gives it in whole halalas, with no row or NULL counted
// as 0. A sum such as 56.9999999 becomes 5700, so amounts are compared as integers without
// floating-point noise.
std::int64_t halalasOf(ServerDatabase& db, const std::string& sql, const Args& args = {}) {
    return queryInt(db, "SELECT CAST(ROUND(COALESCE((" + sql + "), 0) * 100) AS INTEGER)", args);
}

TEST(LoansOnTheServer, TwoDevicesLendDeductAndFreezeTheMonth) {
    TestDataServer server;
    // Talks to the server without a sync layer, so the checks below see what really arrived there
    // and not a device's local view.
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    testing::startWithProgramSchema(server);
    // The schema has to be in place before the seed statements and the rows below are written, and
    // all of it before a device opens its gateway.
    ensureSchema(direct);
    direct.batch(hrSeedStatements(false));
    const std::int64_t cash = direct.execute("INSERT INTO accounts (code, name, category) VALUES ('1111', 'الصندوق', 'asset')");
    const std::int64_t aliAccount = direct.execute("INSERT INTO accounts (code, name, category) VALUES ('11411', 'علي', 'asset')");
    const std::int64_t omarAccount = direct.execute("INSERT INTO accounts (code, name, category) VALUES ('11412', 'عمر', 'asset')");
    const std::int64_t ali = direct.execute(
        "INSERT INTO hr_employees (code, name, status, join_date, account_id) VALUES ('1', 'علي', 'active', '2024-01-01', ?)", {aliAccount});
    const std::int64_t omar = direct.execute(
        "INSERT INTO hr_employees (code, name, status, join_date, account_id) VALUES ('2', 'عمر', 'active', '2024-01-01', ?)", {omarAccount});
    testing::TempFolder folder;
    testing::ManualClock time;
    LoanDevicePc a = loanPcOn(server, folder, time, "LNAA1111LNAA1111LNAA");
    LoanDevicePc b = loanPcOn(server, folder, time, "LNBB2222LNBB2222LNBB");
    // Moves the shared clock on and lets both gateways finish. It is called wherever one device
    // must see what the other has written.
    const auto later = [&] {
        time.advance(std::chrono::seconds(11));
        a.gateway->waitForBackgroundWork();
        b.gateway->waitForBackgroundWork();
    };

    const std::int64_t onA = LoanService(a.context).saveLoan(cash, "2026-03-05", ali, "2026-03", 3, 1000, "", 1);
    // The second loan is made before time is advanced, so the two devices have to get different
    // loan, voucher and entry numbers without a sync step in between.
    const std::int64_t onB = LoanService(b.context).saveLoan(cash, "2026-03-06", omar, "2026-03", 100, 57, "", 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(DISTINCT doc_no) FROM hr_loans"), 2);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(DISTINCT doc_no) FROM journals"), 2);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(DISTINCT entry_no) FROM journals"), 2);
    for (const auto& [loan, total] : {std::pair{onA, 100000}, std::pair{onB, 5700}}) {
        // Each instalment is rounded to halalas before adding: 33333 + 33333 + 33334 = 100000 for
        // the first loan, and 100 × 57 = 5700 for the second.
        EXPECT_EQ(halalasOf(direct, "SELECT SUM(ROUND(amount * 100)) / 100.0 FROM hr_loan_plan WHERE loan_id = ?", {loan}), total);
        // The link runs both ways: the loan holds its journal, and that journal's source is the
        // loan.
        EXPECT_EQ(queryInt(direct, "SELECT source_id FROM journals WHERE id = (SELECT journal_id FROM hr_loans WHERE id = ?)", {loan}), loan);
    }
    EXPECT_EQ(halalasOf(direct, "SELECT SUM(debit) - SUM(credit) FROM journal_lines"), 0);
    // The employee's account is debited with the 57.00 he received, so the loan stands as money he
    // owes.
    EXPECT_EQ(halalasOf(direct, "SELECT SUM(debit) - SUM(credit) FROM journal_lines WHERE account_id = ?", {omarAccount}), 5700);
    later();

    // Either device's payroll deducts the same instalment of the month.
    HrContext ctxA = a.context, ctxB = b.context;
    // Read once from the server, so both payrolls start from the same employee record and a
    // difference could only come from the loan data each device sees.
    const Employee omarRecord = employeeFromRow(direct.query("SELECT * FROM hr_employees WHERE id = ?", {omar}).at(0));
    for (const HrContext& ctx : {ctxA, ctxB}) {
        const PayrollEmployee pay = PayrollService(ctx).computeEmployee(omarRecord, "2026-03");
        ASSERT_FALSE(pay.lines.empty());
        EXPECT_EQ(pay.lines.back().code, "LOAN");
        // 57.00 over 100 months is 0.57 a month, compared as 57 halalas.
        EXPECT_EQ(toHalalas(pay.lines.back().amount), 57);
    }
    EXPECT_EQ(LoanService(a.context).listLoans(true).size(), 2u);

    // B's adjustment is accepted while the month is open; A's run of the month, once approved, freezes it on B.
    MonthlyAdjustment bonus;
    bonus.employee_id = ali;
    bonus.period = "2026-03";
    bonus.name = "مكافأة";
    bonus.amount = 250;
    PayAdjustmentService(b.context).saveMonthlyAdjustment(bonus);
    // The approved run is written straight into the tables through A's gateway, so it reaches B
    // like any other change made on A.
    const std::int64_t run = a.gateway->execute(
        "INSERT INTO hr_runs (doc_no, period, from_date, to_date, status) VALUES ('R-1', '2026-03', '2026-03-01', '2026-03-31', 'approved')");
    a.gateway->execute("INSERT INTO hr_run_emps (run_id, employee_id) VALUES (?, ?)", {run, ali});
    // Without this step B might not know about the run yet, and the refusals below would depend on
    // timing.
    later();
    MonthlyAdjustment late = bonus;
    // Id 0 makes this a new adjustment instead of an edit of the one already stored, so adding and
    // deleting are each tested against the closed month.
    late.id = 0;
    EXPECT_THROW(PayAdjustmentService(b.context).saveMonthlyAdjustment(late), ValidationError);
    EXPECT_THROW(PayAdjustmentService(b.context).deleteMonthlyAdjustment(bonus), ValidationError);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_adjust"), 1);

    // A loan made on A is deleted on B with its voucher and plan; the books still balance.
    LoanService(b.context).deleteLoan(onA);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_loans"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_loan_plan WHERE loan_id = ?", {onA}), 0);
    // What is left is the voucher of the other loan, made on B.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM journals"), 1);
    EXPECT_EQ(halalasOf(direct, "SELECT SUM(debit) - SUM(credit) FROM journal_lines"), 0);
}

}  // namespace
}  // namespace tesvar
