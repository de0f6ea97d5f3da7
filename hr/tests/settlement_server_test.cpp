// Settlements and provisions from two devices, each through its synced gateway to the data server on
// loopback: a second settlement of one employee is refused on the other device, and a month's provisions
// posted on one device are released by a settlement posted on the other, paid and reversed with every figure
// exact; clearance ticks made on one device are kept by the other's.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/hr_seed.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"
#include "hr/settlements/provision_service.h"
#include "hr/settlements/settlement_service.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

struct SettlementDevicePc {
    std::shared_ptr<SyncedDatabase> gateway;
    HrContext context;
};

SettlementDevicePc settlementPcOn(TestDataServer& server, testing::TempFolder& folder, testing::ManualClock& time, const std::string& code,
                                  std::shared_ptr<const LedgerSettings> settings) {
    SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
    options.deviceCode = [code] { return code; };
    const std::filesystem::path where = folder.path() / code;
    options.branchFolder = [where] { return where; };
    options.pause = [](std::chrono::milliseconds) {};
    SettlementDevicePc d;
    d.gateway = std::make_shared<SyncedDatabase>(
        std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    d.gateway->open();
    d.gateway->waitForBackgroundWork();
    d.context.gateway = d.gateway;
    d.context.hasPermission = [](std::string_view) { return true; };
    d.context.settings = [settings] { return settings; };
    d.context.userId = 1;
    return d;
}

std::int64_t settlementHalalas(ServerDatabase& db, const std::string& sql, const Args& args = {}) {
    return queryInt(db, "SELECT CAST(ROUND(COALESCE((" + sql + "), 0) * 100) AS INTEGER)", args);
}

TEST(SettlementsOnTheServer, TwoDevicesSettleOneEmployeeOnceWithProvisionsReleased) {
    TestDataServer server;
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    ensureSchema(direct);
    direct.batch(hrSeedStatements(false));
    const std::int64_t bank = direct.execute("INSERT INTO accounts (code, name, category) VALUES ('1321', 'البنك', 'asset')");
    direct.execute("INSERT INTO accounts (code, name, category) VALUES ('5101', 'الرواتب', 'expense')");
    const std::int64_t eosExpense = direct.execute("INSERT INTO accounts (code, name, category) VALUES ('5103', 'مصروف نهاية الخدمة', 'expense')");
    const std::int64_t eosProvision = direct.execute("INSERT INTO accounts (code, name, category) VALUES ('2301', 'مخصص نهاية الخدمة', 'liability')");
    direct.execute("INSERT INTO accounts (code, name, category) VALUES ('5104', 'مصروف الإجازات', 'expense')");
    direct.execute("INSERT INTO accounts (code, name, category) VALUES ('2302', 'مخصص الإجازات', 'liability')");
    const std::int64_t account = direct.execute("INSERT INTO accounts (code, name, category) VALUES ('11411', 'خالد', 'asset')");
    const std::int64_t e = direct.execute(
        "INSERT INTO hr_employees (code, name, status, join_date, account_id, in_gosi) VALUES ('E1', 'خالد', 'active', '2022-01-01', ?, 0)", {account});
    const std::int64_t basic = queryInt(direct, "SELECT id FROM hr_pay_items WHERE code = 'BASIC'");
    direct.execute("UPDATE hr_pay_items SET in_leave_pay = 0 WHERE id = ?", {basic});
    direct.execute("INSERT INTO hr_emp_pay (employee_id, item_id, amount, valid_from) VALUES (?, ?, 8000, '2022-01-01')", {e, basic});
    auto settings = std::make_shared<const LedgerSettings>(LedgerSettings{{"acc.salaries", "5101"},
                                                                          {"acc.eos_expense", "5103"},
                                                                          {"acc.eos_provision", "2301"},
                                                                          {"acc.leave_expense", "5104"},
                                                                          {"acc.leave_provision", "2302"}});
    testing::TempFolder folder;
    testing::ManualClock time;
    SettlementDevicePc a = settlementPcOn(server, folder, time, "SEAA1111SEAA1111SEAA", settings);
    SettlementDevicePc b = settlementPcOn(server, folder, time, "SEBB2222SEBB2222SEBB", settings);
    const auto later = [&] {
        time.advance(std::chrono::seconds(11));
        a.gateway->waitForBackgroundWork();
        b.gateway->waitForBackgroundWork();
    };

    // A posts December's provision (12 010.96); B sees it as the employee's booked provision.
    ProvisionService(a.context).postProvisions("2024-12");
    later();
    EXPECT_DOUBLE_EQ(SettlementService(b.context).previousProvision(e, "eos"), 12010.96);
    EXPECT_EQ(ProvisionService(b.context).computeProvisions("2025-01").at(0).eosPrevious, 12010.96);

    // A saves a settlement; B's settlement of the same employee is refused with A's number.
    Settlement onA;
    onA.employee_id = e;
    onA.end_date = "2025-01-31";
    onA.reason = "contract_end";
    SettlementService(a.context).computeSettlement(onA, true);
    SettlementService(a.context).saveSettlement(onA);
    later();
    Settlement onB = onA;
    onB.id.reset();
    onB.doc_no.clear();
    try {
        SettlementService(b.context).saveSettlement(onB);
        ADD_FAILURE() << "a second settlement was saved";
    } catch (const ValidationError& error) {
        EXPECT_EQ(std::string(error.what()), "للموظف مخالصةٌ قائمة " + onA.doc_no);
    }
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_settlements"), 1);

    // B posts A's draft: the provision is released and only the difference is expense.
    const std::optional<std::int64_t> journal = SettlementService(b.context).postSettlement(*onA.id, "2025-01-31");
    ASSERT_TRUE(journal);
    EXPECT_EQ(settlementHalalas(direct, "SELECT debit FROM journal_lines WHERE journal_id = ? AND account_id = ?", {*journal, eosProvision}), 1201096);
    EXPECT_EQ(settlementHalalas(direct, "SELECT debit FROM journal_lines WHERE journal_id = ? AND account_id = ?", {*journal, eosExpense}), 33972);
    EXPECT_EQ(settlementHalalas(direct, "SELECT eos FROM hr_settlements WHERE id = ?", {*onA.id}), 1235068);
    EXPECT_EQ(queryInt(direct, "SELECT status = 'ended' FROM hr_employees WHERE id = ?", {e}), 1);
    later();
    EXPECT_TRUE(ProvisionService(a.context).computeProvisions("2025-01").empty());

    // A pays, B reverses both; the books return to December's provision alone.
    SettlementService(a.context).paySettlement(*onA.id, bank, "2025-02-01");
    EXPECT_EQ(settlementHalalas(direct, "SELECT SUM(credit) FROM journal_lines WHERE account_id = ?", {bank}), 1235068);
    later();
    SettlementService(b.context).unpaySettlement(*onA.id);
    SettlementService(b.context).unpostSettlement(*onA.id);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM journals"), 1);
    EXPECT_EQ(settlementHalalas(direct, "SELECT SUM(debit) - SUM(credit) FROM journal_lines"), 0);
    EXPECT_EQ(queryInt(direct, "SELECT status = 'active' FROM hr_employees WHERE id = ?", {e}), 1);

    // Clearance ticks from both devices: B's tick keeps the one A made before it.
    EXPECT_EQ(SettlementService(a.context).saveClearance(*onA.id, "gosi", true), "gosi");
    later();
    EXPECT_EQ(SettlementService(b.context).saveClearance(*onA.id, "qiwa", true), "gosi,qiwa");
    EXPECT_EQ(direct.query("SELECT clearance FROM hr_settlements WHERE id = ?", {*onA.id}).at(0).text("clearance"), "gosi,qiwa");
}

}  // namespace
}  // namespace tesvar
