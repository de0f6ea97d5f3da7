// Creating a month's payroll run and posting an approved run happen once, whichever two devices do them and
// however: both online at the same moment, one cut off, or both cut off and linked back over a link that loses
// replies. The second device's act is refused whole (no second run, no second salary journal, nothing
// orphaned), the refusal is listed for the user by its run, the rest of the offline work arrives, and the
// books stay balanced.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/errors/errors.h"
#include "database/gateway/server_database.h"
#include "database/schema/hr_seed.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/link_cases.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/synced_devices.h"
#include "hr/payroll/payroll_service.h"

namespace tesvar {
namespace {

using testing::Link;
using testing::SyncedDevices;

using OnceCase = testing::LinkCase;

class PayrollOnceTest : public ::testing::TestWithParam<OnceCase> {
protected:
    void SetUp() override {
        ServerDatabase& direct = *devices.direct;
        testing::startWithProgramSchema(devices.server);
        ensureSchema(direct);
        direct.batch(hrSeedStatements(false));
        direct.execute("INSERT INTO accounts (code, name, category) VALUES ('5101', 'الرواتب', 'expense')");
        const std::int64_t basic = queryInt(direct, "SELECT id FROM hr_pay_items WHERE code = 'BASIC'");
        for (int i = 1; i <= 3; ++i) {
            const std::int64_t account =
                direct.execute("INSERT INTO accounts (code, name, category) VALUES (?, ?, 'asset')", {"1141" + std::to_string(i), "موظف"});
            const std::int64_t e = direct.execute(
                "INSERT INTO hr_employees (code, name, status, join_date, account_id, in_gosi) VALUES (?, ?, 'active', '2024-01-01', ?, 0)",
                {"E" + std::to_string(i), "موظف " + std::to_string(i), account});
            direct.execute("INSERT INTO hr_emp_pay (employee_id, item_id, amount, valid_from) VALUES (?, ?, ?, '2024-01-01')",
                           {e, basic, 3333.34 + i});
        }
        for (int n = 0; n < 2; ++n) {
            gateways[n] = devices.device(n + 1);
            contexts[n].gateway = gateways[n];
            contexts[n].hasPermission = [](std::string_view) { return true; };
            contexts[n].settings = [settings = settings] { return settings; };
            contexts[n].userId = 1;
        }
    }

    // Every device sees what the server holds now.
    void everyoneCaughtUp() {
        for (auto& g : gateways) ASSERT_TRUE(testing::catchUp(*g));
    }

    // Both devices do the act as the case says; the number that succeeded on their own side. Cut off, the
    // second device also makes next month's run.
    int bothDo(const std::function<void(PayrollService&)>& act) {
        return testing::bothDo(
            devices, gateways, GetParam().link,
            [&](std::size_t i) {
                PayrollService service(contexts[i]);
                act(service);
            },
            [&] { PayrollService(contexts[1]).createRun(std::nullopt, std::string("أبريل"), "2026-04"); });
    }

    std::int64_t serverInt(const std::string& sql, const Args& args = {}) { return queryInt(*devices.direct, sql, args); }

    // The books after any of the cases: balanced, no line without its journal, no run number twice.
    void expectSoundBooks() {
        EXPECT_EQ(serverInt("SELECT CAST(ROUND(COALESCE(SUM(debit) - SUM(credit), 0) * 100) AS INTEGER) FROM journal_lines"), 0);
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM journal_lines WHERE journal_id NOT IN (SELECT id FROM journals)"), 0);
        EXPECT_EQ(serverInt("SELECT COUNT(*) - COUNT(DISTINCT doc_no) FROM hr_runs"), 0);
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM (SELECT x.employee_id FROM hr_run_emps x JOIN hr_runs r ON r.id = x.run_id "
                            "GROUP BY r.period, x.employee_id HAVING COUNT(*) > 1)"),
                  0);
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM hr_run_lines WHERE run_id NOT IN (SELECT id FROM hr_runs)"), 0);
    }

    void expectListedOnce(const std::string& words) {
        if (GetParam().link == Link::bothOnline) {
            EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0);
            return;
        }
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open' AND tbl = 'hr_runs' AND kind = 'error' "
                            "AND instr(server, ?) > 0",
                            {words}),
                  1);
        // The document counters are another matter (several devices drawing numbers offline).
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 1) << "only the refused act is listed" << devices.conflicts();
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM hr_runs WHERE period = '2026-04'"), 1) << "the rest of the offline work was lost";
    }

    SyncedDevices devices;
    std::shared_ptr<const LedgerSettings> settings = std::make_shared<const LedgerSettings>(LedgerSettings{{"acc.salaries", "5101"}});
    std::shared_ptr<SyncedDatabase> gateways[2];
    HrContext contexts[2];
};

TEST_P(PayrollOnceTest, AnApprovedRunIsPostedOnce) {
    const auto [run, excluded] = PayrollService(contexts[0]).createRun(std::nullopt, std::nullopt, "2026-03");
    PayrollService(contexts[0]).approveRun(run, 1);
    everyoneCaughtUp();
    const int done = bothDo([&](PayrollService& s) { s.postRun(run, std::nullopt, "2026-03-31", 1); });
    if (GetParam().link == Link::bothOnline) EXPECT_EQ(done, 1) << "both devices posted the run";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM journals WHERE source_type = 'payroll'"), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM hr_runs r JOIN journals j ON j.id = r.journal_id WHERE r.id = ? AND r.status = 'posted'", {run}),
              1);
    EXPECT_EQ(serverInt("SELECT CAST(ROUND(SUM(debit) * 100) AS INTEGER) FROM journal_lines"),
              serverInt("SELECT CAST(ROUND(SUM(gross) * 100) AS INTEGER) FROM hr_run_emps WHERE run_id = ?", {run}));
    expectSoundBooks();
    expectListedOnce("رُحّل مرتين");
}

TEST_P(PayrollOnceTest, AMonthsRunIsCreatedOnce) {
    everyoneCaughtUp();
    const int done = bothDo([&](PayrollService& s) { s.createRun(std::nullopt, std::nullopt, "2026-03"); });
    if (GetParam().link == Link::bothOnline) EXPECT_EQ(done, 1) << "both devices made a run of the month";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM hr_runs WHERE period = '2026-03'"), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM hr_run_emps x JOIN hr_runs r ON r.id = x.run_id WHERE r.period = '2026-03'"), 3);
    expectSoundBooks();
    expectListedOnce("أُنشئ مرتين");
}

TEST_P(PayrollOnceTest, ADraftRunIsApprovedOnce) {
    const auto [run, excluded] = PayrollService(contexts[0]).createRun(std::nullopt, std::nullopt, "2026-03");
    everyoneCaughtUp();
    const int done = bothDo([&](PayrollService& s) { s.approveRun(run, 1); });
    if (GetParam().link == Link::bothOnline) EXPECT_EQ(done, 1) << "both devices approved the run";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM hr_runs WHERE id = ? AND status = 'approved'", {run}), 1);
    expectSoundBooks();
    expectListedOnce("اعتُمد مرتين");
}

TEST_P(PayrollOnceTest, APostedRunIsPaidOnce) {
    const std::int64_t cash = devices.direct->execute("INSERT INTO accounts (code, name, category) VALUES ('1311', 'الصندوق', 'asset')");
    const auto [run, excluded] = PayrollService(contexts[0]).createRun(std::nullopt, std::nullopt, "2026-03");
    PayrollService(contexts[0]).approveRun(run, 1);
    PayrollService(contexts[0]).postRun(run, std::nullopt, "2026-03-31", 1);
    everyoneCaughtUp();
    const int done = bothDo([&](PayrollService& s) { s.payRun(run, std::nullopt, cash, "2026-04-01", 1); });
    if (GetParam().link == Link::bothOnline) EXPECT_EQ(done, 1) << "both devices paid the run";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM hr_runs WHERE id = ? AND status = 'paid'", {run}), 1);
    // One voucher per employee, each the one its line points at; the cash left the box once.
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM journals WHERE source_type = 'payment'"), 3) << devices.conflicts();
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM hr_run_emps x JOIN journals j ON j.id = x.pay_journal_id WHERE x.run_id = ?", {run}), 3);
    EXPECT_EQ(serverInt("SELECT CAST(ROUND(SUM(credit) * 100) AS INTEGER) FROM journal_lines WHERE account_id = ?", {cash}),
              serverInt("SELECT CAST(ROUND(SUM(net) * 100) AS INTEGER) FROM hr_run_emps WHERE run_id = ?", {run}));
    EXPECT_EQ(serverInt("SELECT COUNT(*) - COUNT(DISTINCT doc_no) FROM journals WHERE source_type = 'payment'"), 0);
    expectSoundBooks();
    expectListedOnce("صُرف مرتين");
}

INSTANTIATE_TEST_SUITE_P(Links, PayrollOnceTest, testing::everyLink(), testing::linkCaseName);

}  // namespace
}  // namespace tesvar
