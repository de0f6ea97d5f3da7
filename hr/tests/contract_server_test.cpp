// A draft contract activated by two devices, each through its synced gateway to the data server on loopback:
// the first activation numbers it and writes its pay lines on the server, the second is refused and draws no
// number; a renewal from the second device then closes the first contract as renewed.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/hr_seed.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/test_server.h"
#include "hr/contracts/employment_contract.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

// One device of the company: a gateway and the context that services take. The context shares the
// same gateway, so a ContractService built from it reads and writes as that device.
struct ContractDevice {
    std::shared_ptr<SyncedDatabase> gateway;
    HrContext context;
};

// Opens a device under the given code, which is both its device code and the name of its branch
// folder. Two devices in one test therefore need different codes, or they would share one folder.
ContractDevice contractDeviceOn(TestDataServer& server, testing::TempFolder& folder, testing::ManualClock& time, const std::string& code) {
    // The scheduler is off and the pause below returns at once, so the test follows its own calls
    // and the manual clock, not real waiting.
    SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
    options.deviceCode = [code] { return code; };
    const std::filesystem::path where = folder.path() / code;
    options.branchFolder = [where] { return where; };
    options.pause = [](std::chrono::milliseconds) {};
    ContractDevice d;
    d.gateway = std::make_shared<SyncedDatabase>(
        std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    d.gateway->open();
    // Background work begun by opening is finished before the context is handed out, so a test
    // starts from a settled device.
    d.gateway->waitForBackgroundWork();
    d.context.gateway = d.gateway;
    // Each right is granted, so a refusal in these tests comes from the state of the contract and
    // not from a missing permission.
    d.context.hasPermission = [](std::string_view) { return true; };
    d.context.settings = [] { return std::make_shared<const LedgerSettings>(); };
    return d;
}

TEST(ContractsOnTheServer, TwoDevicesActivateOneDraftOnce) {
    TestDataServer server;
    // This connection goes around both devices. The checks below read through it, so they see what
    // the server holds and not a device's copy.
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    testing::startWithProgramSchema(server);
    ensureSchema(direct);
    direct.batch(hrSeedStatements(false));
    const std::int64_t employee = direct.execute("INSERT INTO hr_employees (code, name, status) VALUES ('1', 'أحمد', 'active')");
    // Only basic and housing carry an amount, which gives the two pay lines counted after the
    // activation.
    const std::int64_t draft = direct.execute(
        "INSERT INTO hr_contracts (employee_id, status, start_date, basic, housing) VALUES (?, 'draft', '2025-03-01', 5000, 1250)",
        {employee});
    testing::TempFolder folder;
    testing::ManualClock time;
    ContractDevice a = contractDeviceOn(server, folder, time, "HRAA1111HRAA1111HRAA");
    ContractDevice b = contractDeviceOn(server, folder, time, "HRBB2222HRBB2222HRBB");

    const EmploymentContract active = ContractService(a.context).activateContract(draft);
    EXPECT_EQ(active.doc_no, "1");
    try {
        ContractService(b.context).activateContract(draft);
        ADD_FAILURE() << "activated twice";
    } catch (const ValidationError& error) {
        EXPECT_EQ(std::string(error.what()), "العقد مفعّل من قبل");
    }
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_emp_pay WHERE contract_id = ?", {draft}), 2);
    // next_no is the number to be drawn next: the first activation took 1 and left 2. Had the
    // refused one drawn as well, 3 would stand here.
    EXPECT_EQ(queryInt(direct, "SELECT next_no FROM sequences WHERE name = 'hr_contract'"), 2);
    EXPECT_EQ(queryScalar(direct, "SELECT status FROM hr_contracts WHERE id = ?", {draft})->toText(), "active");

    // The second device renews it from 2026-01-01 and activates the renewal.
    ContractService second(b.context);
    // Renewing only makes a draft; the first contract is closed when that draft is activated. Its
    // end is then the day before the new start: 2026-01-01 gives 2025-12-31.
    const EmploymentContract renewal = second.renewContract(draft, "2026-01-01");
    second.activateContract(*renewal.id);
    EXPECT_EQ(queryScalar(direct, "SELECT status FROM hr_contracts WHERE id = ?", {draft})->toText(), "renewed");
    EXPECT_EQ(queryScalar(direct, "SELECT end_date FROM hr_contracts WHERE id = ?", {draft})->toText(), "2025-12-31");
    EXPECT_EQ(queryScalar(direct, "SELECT doc_no FROM hr_contracts WHERE id = ?", {*renewal.id})->toText(), "2");
}

TEST(ContractsOnTheServer, AnActivationThatLosesTheRaceOnTheServerLeavesNothing) {
    TestDataServer server;
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    testing::startWithProgramSchema(server);
    ensureSchema(direct);
    direct.batch(hrSeedStatements(false));
    const std::int64_t employee = direct.execute("INSERT INTO hr_employees (code, name, status) VALUES ('1', 'أحمد', 'active')");
    const std::int64_t draft = direct.execute(
        "INSERT INTO hr_contracts (employee_id, status, start_date, basic) VALUES (?, 'draft', '2025-03-01', 5000)", {employee});
    testing::TempFolder folder;
    testing::ManualClock time;
    ContractDevice b = contractDeviceOn(server, folder, time, "HRBB2222HRBB2222HRBB");
    // While this device's activation is being written, another device activates the same draft on the server:
    // its checks all passed, and only the server can see that it lost.
    b.context.audit = [&direct, draft](std::string_view action, std::string_view, std::optional<std::int64_t>, std::string_view) {
        // The update goes through the direct connection, so it is not part of what the device is
        // writing and stays when the device's activation is undone.
        if (action == "activate") direct.execute("UPDATE hr_contracts SET status = 'active', doc_no = 'X' WHERE id = ?", {draft});
    };
    try {
        ContractService(b.context).activateContract(draft);
        ADD_FAILURE() << "activated over another device's activation";
    } catch (const ValidationError& error) {
        // Losing on the server gives the same message as activating a contract that is visibly
        // active, so a caller handles one refusal for both.
        EXPECT_EQ(std::string(error.what()), "العقد مفعّل من قبل");
    }
    // No pay line may remain, since a loser that dropped only its status change would leave lines
    // for a contract it did not activate. The X below shows that the winner's number was not
    // overwritten.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_emp_pay WHERE contract_id = ?", {draft}), 0);
    EXPECT_EQ(queryScalar(direct, "SELECT doc_no FROM hr_contracts WHERE id = ?", {draft})->toText(), "X");
}

}  // namespace
}  // namespace tesvar
