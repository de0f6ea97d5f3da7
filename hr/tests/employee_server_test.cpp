// Employees saved and deleted by two devices, each through its synced gateway to the data server on loopback:
// each gets his own code and ledger account, a code the other device took is refused, and a deletion from the
// second device removes what the first one saved, with the guard read on the server.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/test_server.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

// One simulated device. The context is given the same gateway the struct holds, so a repository
// built on it works through this device's own copy.
struct Device {
    std::shared_ptr<SyncedDatabase> gateway;
    HrContext context;
};

// Builds and opens a device. Its code also names its branch folder, so two devices with different
// codes share one temporary folder without sharing files. The lambdas capture by value because the
// options are used after this function's references may be gone.
Device deviceOn(TestDataServer& server, testing::TempFolder& folder, testing::ManualClock& time, const std::string& code,
                std::shared_ptr<const LedgerSettings> settings) {
    SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
    options.deviceCode = [code] { return code; };
    const std::filesystem::path where = folder.path() / code;
    options.branchFolder = [where] { return where; };
    // Any wait the gateway asks for through this hook returns at once, so the test does not sleep.
    options.pause = [](std::chrono::milliseconds) {};
    Device d;
    d.gateway = std::make_shared<SyncedDatabase>(
        std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    d.gateway->open();
    d.gateway->waitForBackgroundWork();
    d.context.gateway = d.gateway;
    // All rights are granted, so the refusals below come from the data and not from a missing
    // permission.
    d.context.hasPermission = [](std::string_view) { return true; };
    d.context.settings = [settings] { return settings; };
    return d;
}

TEST(EmployeesOnTheServer, TwoDevicesSaveAndDeleteThroughTheServer) {
    TestDataServer server;
    // A plain server connection beside the two devices. What it reads is the server's own state,
    // whatever the devices' copies hold.
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    testing::startWithProgramSchema(server);
    ensureSchema(direct);
    direct.execute("INSERT INTO accounts (code, name, level, nature, category) VALUES ('1231', 'ذمم الموظفين', 4, 'debit', 'asset')");
    // Employee accounts are numbered under this parent: 1231 followed by 001 gives 1231001, the
    // next one 1231002.
    const auto settings = std::make_shared<const LedgerSettings>(LedgerSettings{{"acc.employees", "1231"}});
    testing::TempFolder folder;
    testing::ManualClock time;
    Device a = deviceOn(server, folder, time, "HRAA1111HRAA1111HRAA", settings);
    Device b = deviceOn(server, folder, time, "HRBB2222HRBB2222HRBB", settings);

    Employee first;
    first.name = "أحمد";
    first.iban = "SA0380000000608010167519";
    HrRepository(a.context).saveEmployee(first);
    Employee second;
    second.name = "سالم";
    // The test asks for no feed pull between the two saves, yet the second employee must get code
    // 2 and not a second 1.
    HrRepository(b.context).saveEmployee(second);
    EXPECT_EQ(first.code, "1");
    EXPECT_EQ(second.code, "2");
    // Both optionals are dereferenced below, so the test stops here if either is empty.
    ASSERT_TRUE(first.account_id && second.account_id);
    EXPECT_EQ(queryScalar(direct, "SELECT code FROM accounts WHERE id = ?", {*first.account_id})->toText(), "1231001");
    EXPECT_EQ(queryScalar(direct, "SELECT code FROM accounts WHERE id = ?", {*second.account_id})->toText(), "1231002");
    EXPECT_EQ(queryScalar(direct, "SELECT account_id FROM hr_employees WHERE id = ?", {*first.id})->toText(),
              std::to_string(*first.account_id));

    Employee taken;
    taken.name = "خالد";
    taken.code = "1";
    EXPECT_THROW(HrRepository(b.context).saveEmployee(taken), ValidationError);

    // A contract activated on the server a moment ago forbids the deletion from the other device.
    direct.execute("INSERT INTO hr_contracts (employee_id, status, start_date) VALUES (?, 'active', '2025-01-01')", {*second.id});
    EXPECT_THROW(HrRepository(a.context).deleteEmployee(*second.id), ValidationError);
    // The reverse direction: device b deletes what device a saved, and the employee's ledger
    // account must go with him.
    HrRepository(b.context).deleteEmployee(*first.id);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_employees WHERE id = ?", {*first.id}), 0);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM accounts WHERE id = ?", {*first.account_id}), 0);
    // The one row left is the second employee, whose deletion was refused because of his active
    // contract.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_employees"), 1);
    a.gateway->close();
    b.gateway->close();
}

}  // namespace
}  // namespace tesvar
