// Establishment documents and government corrections saved from two devices, each through its synced gateway
// to the data server on loopback: a document saved on one device edited and deleted (with its files) on the
// other by the id the first wrote, and the corrections of a GOSI report written in one batch on one device
// and read back, with their audit rows, on the other.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/hr_seed.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/test_server.h"
#include "hr/compliance/company_docs.h"
#include "hr/compliance/compliance_checks.h"
#include "hr/government/government_reports.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

// Each test starts a data server, opens a direct connection to it and gives two devices their own
// synced gateway and context. A change is written through one device's context, then the other
// device pulls the feed before it reads, because its gateway is built without a scheduler. The
// direct connection seeds rows and counts what reached the server. The schema must be in place
// before the devices open, and the server and the temporary folder are declared first so that they
// outlive the gateways.
struct ComplianceDevice {
    std::shared_ptr<SyncedDatabase> gateway;
    HrContext context;
};

// The code serves both as the device's identity and as its folder name, so two devices sharing one
// temporary folder keep their local files apart.
ComplianceDevice complianceDeviceOn(TestDataServer& server, testing::TempFolder& folder, testing::ManualClock& time, const std::string& code) {
    SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
    // The code and the path are captured by value: the options keep these callbacks after this
    // function has returned.
    options.deviceCode = [code] { return code; };
    const std::filesystem::path where = folder.path() / code;
    options.branchFolder = [where] { return where; };
    options.pause = [](std::chrono::milliseconds) {};
    ComplianceDevice d;
    d.gateway = std::make_shared<SyncedDatabase>(
        std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    d.gateway->open();
    // Work begun by open() ends here, so a test starts from a settled gateway.
    d.gateway->waitForBackgroundWork();
    d.context.gateway = d.gateway;
    d.context.hasPermission = [](std::string_view) { return true; };
    d.context.settings = [] { return std::make_shared<const LedgerSettings>(); };
    // The instant is 10:00 UTC, far enough from midnight that the local day is still 10 March from
    // UTC-10 to UTC+13.
    d.context.clock = [] { return std::chrono::system_clock::from_time_t(1773136800); };  // 2026-03-10
    // The audit callback keeps a plain pointer, so it must not outlive the gateway; the context
    // carrying the callback also holds the shared pointer that keeps it alive.
    DataGateway* db = d.gateway.get();
    d.context.audit = [db](std::string_view action, std::string_view entity, std::optional<std::int64_t> id, std::string_view details) {
        db->execute("INSERT INTO audit_log (at, user_id, action, entity, entity_id, details) VALUES ('2026-03-10', 1, ?, ?, ?, ?)",
                    {std::string(action), std::string(entity), id, std::string(details)});
    };
    return d;
}

TEST(ComplianceOnTheServer, TwoDevicesEditAndDeleteOneEstablishmentDocument) {
    TestDataServer server;
    // This connection goes round both devices' gateways, so its counts show what the server holds
    // and not what a device believes.
    ServerDatabase direct{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    testing::startWithProgramSchema(server);
    ensureSchema(direct);
    testing::TempFolder folder;
    testing::ManualClock time;
    ComplianceDevice a = complianceDeviceOn(server, folder, time, "HCAA1111HCAA1111HCAA");
    ComplianceDevice b = complianceDeviceOn(server, folder, time, "HCBB2222HCBB2222HCBB");

    CompanyDocument doc;
    doc.kind = "municipal";
    doc.expiry_date = "2026-01-01";
    const std::int64_t id = saveCompanyDoc(a.context, doc);
    for (int i = 0; i < 2; ++i)
        direct.execute("INSERT INTO hr_files (owner_type, owner_id, name, size, data, created_at) VALUES ('company_doc', ?, 'a.pdf', 3, 'YWJj', '2026-03-10')",
                       {id});
    // The owner id is the document's but the owner type differs: a count or a delete that matched
    // on the id alone would take this file too.
    direct.execute("INSERT INTO hr_files (owner_type, owner_id, name, size, data, created_at) VALUES ('employee', ?, 'b.pdf', 3, 'YWJj', '2026-03-10')", {id});

    // Device B sees the expired document, renews it in place and the finding goes.
    auto docsFinding = [](const HrContext& c) { return listComplianceIssues(c).back().findings.size(); };
    b.gateway->pullFeed();
    // The document group is read as the last one in the list. Expiry on 2026-01-01 lies before the
    // context's 2026-03-10, hence one finding.
    EXPECT_EQ(docsFinding(b.context), 1u);
    CompanyDocument edited = HrRepository(b.context).listCompanyDocs().at(0);
    // Two, not three: the employee's file with the same owner id is left out.
    EXPECT_EQ(edited.files, 2);
    edited.expiry_date = "2027-01-01";
    // The record read on B carries the id given on A, so the save updates that row; the count of
    // one below shows that no second document was made.
    EXPECT_EQ(saveCompanyDoc(b.context, edited), id);
    a.gateway->pullFeed();
    EXPECT_EQ(docsFinding(a.context), 0u);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_company_docs"), 1);

    deleteCompanyDoc(a.context, id);
    b.gateway->pullFeed();
    EXPECT_TRUE(HrRepository(b.context).listCompanyDocs().empty());
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_files WHERE owner_type = 'company_doc'"), 0);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_files WHERE owner_type = 'employee'"), 1);
    // One row each for A's first save, B's renewal and A's delete.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM audit_log WHERE entity = 'hr_company_doc'"), 3);
}

TEST(ComplianceOnTheServer, GovernmentCorrectionsWrittenOnOneDeviceReadOnTheOther) {
    TestDataServer server;
    ServerDatabase direct{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    testing::startWithProgramSchema(server);
    ensureSchema(direct);
    direct.batch(hrSeedStatements(false));
    const std::int64_t ali = direct.execute(
        "INSERT INTO hr_employees (code, name, status, id_number, gosi_wage) VALUES ('1', 'علي', 'active', '1000000008', 5000)");
    const std::int64_t omar = direct.execute(
        "INSERT INTO hr_employees (code, name, status, id_number, gosi_wage) VALUES ('2', 'عمر', 'active', '1000000016', 4000)");
    testing::TempFolder folder;
    testing::ManualClock time;
    ComplianceDevice a = complianceDeviceOn(server, folder, time, "HCAA1111HCAA1111HCAA");
    ComplianceDevice b = complianceDeviceOn(server, folder, time, "HCBB2222HCBB2222HCBB");

    // The quotes keep the thousands comma inside its field. Ali's 5,000.40 stands against a stored
    // 5000, Omar's 4,200 against 4000.
    const char* csv = "رقم الهوية,رقم المشترك,الأجر\n1000000008,55501,\"5,000.40\"\n1000000016,55502,\"4,200\"\n";
    ReconciliationResult r = reconcileGovernmentReport(a.context, "gosi", governmentRowsOfDelimitedText(csv));
    // Both employees differ, since neither has a registration status or subscriber number yet;
    // Omar's wage differs as well.
    ASSERT_EQ(r.differences.size(), 2u);
    EXPECT_EQ(writeGovernmentFixes(a.context, "gosi", r.differences), 2);

    b.gateway->pullFeed();
    // The same report compared on B finds nothing left, which shows both that the corrections
    // arrived and that writing them settles the comparison.
    EXPECT_TRUE(reconcileGovernmentReport(b.context, "gosi", governmentRowsOfDelimitedText(csv)).differences.empty());
    EXPECT_EQ(queryDouble(direct, "SELECT gosi_wage FROM hr_employees WHERE id = ?", {omar}), 4200.0);
    // The gap of 0.40 does not count as a wage difference, so the stored figure stays as it was.
    EXPECT_EQ(queryDouble(direct, "SELECT gosi_wage FROM hr_employees WHERE id = ?", {ali}), 5000.0);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_employees WHERE gosi_status = 'registered'"), 2);
    // The details name the fields written for one employee: this row is Omar's, with the wage, and
    // the next is Ali's, without it.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM audit_log WHERE action = 'hr_gov_sync' AND details = 'gosi gosi_status,gosi_no,gosi_wage'"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM audit_log WHERE action = 'hr_gov_sync' AND details = 'gosi gosi_status,gosi_no'"), 1);
}

}  // namespace
}  // namespace tesvar
