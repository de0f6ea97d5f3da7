// The employee file's saves from two devices, each through its synced gateway to the data server on loopback:
// the card's expiry moved only forward whichever device saves, an attachment stored by one device read back
// whole and deleted by the other, and a probation termination that another device already recorded refused.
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
#include "hr/file/employee_records.h"
#include "hr/file/hr_attachments.h"
#include "hr/file/probation.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

// One simulated device, with its gateway and the context its services run on. The gateway must
// live as long as the context, because the audit function keeps a plain pointer to it.
struct FileDevice {
    std::shared_ptr<SyncedDatabase> gateway;
    HrContext context;
};

// Opens a device with its own code and branch folder, and waits for the work that opening starts
// before handing it out. Two devices of one test must be given different codes, since the code is
// also the folder's name.
FileDevice fileDeviceOn(TestDataServer& server, testing::TempFolder& folder, testing::ManualClock& time, const std::string& code) {
    SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
    options.deviceCode = [code] { return code; };
    const std::filesystem::path where = folder.path() / code;
    options.branchFolder = [where] { return where; };
    options.pause = [](std::chrono::milliseconds) {};
    FileDevice d;
    d.gateway = std::make_shared<SyncedDatabase>(
        std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    d.gateway->open();
    d.gateway->waitForBackgroundWork();
    d.context.gateway = d.gateway;
    // With all rights granted, a refusal in these tests can come only from the state of the data.
    d.context.hasPermission = [](std::string_view) { return true; };
    d.context.settings = [] { return std::make_shared<const LedgerSettings>(); };
    // The pointer stays valid when the device is returned: moving or copying the shared pointer
    // does not move the gateway it points to.
    DataGateway* db = d.gateway.get();
    // Audit rows go through the device's own gateway, so they reach the server the same way as the
    // saves they describe. The date and the user are fixed.
    d.context.audit = [db](std::string_view action, std::string_view entity, std::optional<std::int64_t> id, std::string_view details) {
        db->execute("INSERT INTO audit_log (at, user_id, action, entity, entity_id, details) VALUES ('2025-06-10', 1, ?, ?, ?, ?)",
                    {std::string(action), std::string(entity), id, std::string(details)});
    };
    return d;
}

// The server side of a test: the data server, a direct connection to it and one active employee.
// The order of the members matters, because the connection is built from the server's address and
// must be destroyed before the server.
struct FileServer {
    TestDataServer server;
    ServerDatabase direct{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    testing::TempFolder folder;
    testing::ManualClock time;
    std::int64_t employee = 0;
    // The schema must exist before the seed rows, and both before the employee. Tests open their
    // devices after this, on a company that is already filled.
    FileServer() {
        testing::startWithProgramSchema(server);
        ensureSchema(direct);
        direct.batch(hrSeedStatements(false));
        employee = direct.execute("INSERT INTO hr_employees (code, name, status, id_expiry) VALUES ('1', 'أحمد', 'active', '2026-01-01')");
    }
    // Reads one value straight from the server as text, and gives the word NULL when the query
    // yields no value.
    std::string text(const std::string& sql, const Args& args = {}) {
        const auto v = queryScalar(direct, sql, args);
        return v ? v->toText() : std::string("NULL");
    }
};

// Device a moves the card from 2026-01-01 to 2027-03-01. Device b then saves 2026-06-01 without
// having been told to pull the feed. Measured against the old 2026-01-01 that would be a step
// forward, so the result shows that the comparison is made with the server's date.
TEST(FileTabsOnTheServer, TheCardExpiryMovesOnlyForwardFromEitherDevice) {
    FileServer s;
    FileDevice a = fileDeviceOn(s.server, s.folder, s.time, "HFAA1111HFAA1111HFAA");
    FileDevice b = fileDeviceOn(s.server, s.folder, s.time, "HFBB2222HFBB2222HFBB");
    EmployeeDocument later;
    later.employee_id = s.employee;
    later.expiry_date = std::string("2027-03-01");
    EmployeeRecordsService(a.context).saveEmployeeDocument(later);
    EmployeeDocument earlier;
    earlier.employee_id = s.employee;
    earlier.expiry_date = std::string("2026-06-01");
    EmployeeRecordsService(b.context).saveEmployeeDocument(earlier);
    EXPECT_EQ(s.text("SELECT id_expiry FROM hr_employees WHERE id = ?", {s.employee}), "2027-03-01");
    EXPECT_EQ(queryInt(s.direct, "SELECT COUNT(*) FROM hr_documents"), 2);
    // The other device's copy has them once it has read the server's feed.
    b.gateway->pullFeed();
    EXPECT_EQ(EmployeeRecordsService(b.context).listEmployeeDocuments(s.employee).size(), 2u);
}

// The attachment crosses both ways: b sees it after pulling the feed, and a sees the deletion
// after its own pull. Without those pulls each would be asking a copy that may be behind.
TEST(FileTabsOnTheServer, AnAttachmentOfOneDeviceIsReadAndDeletedByTheOther) {
    FileServer s;
    FileDevice a = fileDeviceOn(s.server, s.folder, s.time, "HFAA1111HFAA1111HFAA");
    FileDevice b = fileDeviceOn(s.server, s.folder, s.time, "HFBB2222HFBB2222HFBB");
    std::vector<std::uint8_t> bytes(70000);
    // The bytes follow a pattern that runs through all 256 values, zero included: index 37 gives
    // 259, stored as 3. A cut, shifted or text-handled content would not compare equal.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    const std::int64_t id = HrFileService(a.context).addHrFile("doc", 5, "/home/x/scan.pdf", bytes);
    b.gateway->pullFeed();
    const auto listed = HrFileService(b.context).listHrFiles("doc", 5);
    ASSERT_EQ(listed.size(), 1u);
    // Of the path given on the first device, the file's name is all that is kept.
    EXPECT_EQ(listed[0].name, "scan.pdf");
    EXPECT_EQ(listed[0].size, 70000);
    EXPECT_EQ(HrFileService(b.context).readHrFileData(id), bytes);
    HrFileService(b.context).deleteHrFile(id);
    a.gateway->pullFeed();
    EXPECT_FALSE(HrFileService(a.context).readHrFileData(id));
    // One row for a's attach and one for b's detach; the entity is the owner type with hr_ in
    // front.
    EXPECT_EQ(queryInt(s.direct, "SELECT COUNT(*) FROM audit_log WHERE action IN ('attach', 'detach') AND entity = 'hr_doc'"), 2);
}

// Both devices hold the same active contract when they start. The first termination ends it, and
// the second must be refused on the server's state even though device b was not asked to pull the
// feed.
TEST(FileTabsOnTheServer, ATerminationAnotherDeviceRecordedFirstIsRefused) {
    FileServer s;
    const std::int64_t contract = s.direct.execute(
        "INSERT INTO hr_contracts (employee_id, status, start_date, probation_days) VALUES (?, 'active', '2025-06-01', 90)", {s.employee});
    FileDevice a = fileDeviceOn(s.server, s.folder, s.time, "HFAA1111HFAA1111HFAA");
    FileDevice b = fileDeviceOn(s.server, s.folder, s.time, "HFBB2222HFBB2222HFBB");
    ProbationReview first{.employee_id = s.employee, .contract_id = contract, .review_date = "2025-07-01", .decision = "terminate"};
    // Copied before the first save, so that nothing the save may write into the first review is
    // carried into the second.
    ProbationReview second = first;
    ProbationService(a.context).recordProbationReview(first);
    // A try block instead of EXPECT_THROW, because the message is checked too: it must say that
    // there is no contract in force.
    try {
        ProbationService(b.context).recordProbationReview(second);
        ADD_FAILURE() << "terminated twice";
    } catch (const ValidationError& error) {
        EXPECT_EQ(std::string(error.what()), "لا عقد سارٍ للموظف");
    }
    // The refused review leaves no row, and the contract ends on the first review's date.
    EXPECT_EQ(queryInt(s.direct, "SELECT COUNT(*) FROM hr_probation_reviews"), 1);
    EXPECT_EQ(s.text("SELECT end_reason FROM hr_employees WHERE id = ?", {s.employee}), "probation");
    EXPECT_EQ(s.text("SELECT end_date FROM hr_contracts WHERE id = ?", {contract}), "2025-07-01");
}

}  // namespace
}  // namespace tesvar
