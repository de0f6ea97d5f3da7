// Patient files saved through the synced gateway of a device against the data server on loopback: online
// the file takes the next digits-only number on the server; with the server stopped the device numbers it
// "tmp-…" and then "P" + id in one transaction on its copy, and two files saved so never share a number.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"
#include "health/clinic/patient_store.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

TEST(PatientsOnTheServer, OnlineNumbersAreTheServersAndOfflineFilesTakePAndTheirId) {
    TestDataServer server;
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    ensureSchema(direct);
    direct.execute("INSERT INTO patients (file_no, name) VALUES ('2500', 'مريض سابق'), ('2024-17', 'مريض مرقّم')");

    testing::TempFolder folder;
    testing::ManualClock time;
    SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
    options.deviceCode = [] { return std::string("CLIN1111CLIN1111CLIN"); };
    const std::filesystem::path where = folder.path() / "device";
    options.branchFolder = [where] { return where; };
    options.pause = [](std::chrono::milliseconds) {};
    auto gateway = std::make_shared<SyncedDatabase>(
        std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    gateway->open();
    gateway->waitForBackgroundWork();
    ASSERT_TRUE(gateway->deviceCopy());

    HealthContext context;
    context.gateway = gateway;
    context.hasPermission = [](std::string_view) { return true; };
    PatientStore store(context);
    Patient online;
    online.name = "سارة";
    store.savePatient(online);
    EXPECT_EQ(online.fileNo, "2501");
    EXPECT_EQ(queryScalar(direct, "SELECT file_no FROM patients WHERE id = ?", {*online.id})->toText(), "2501");

    server.server().stop();
    try {
        gateway->execute("UPDATE patients SET name = name WHERE id = -1");
    } catch (const OfflineSwitchException&) {
    } catch (const DbException&) {
    }
    ASSERT_FALSE(gateway->online());

    Patient first, second;
    first.name = "نورة";
    second.name = "فهد";
    store.savePatient(first);
    store.savePatient(second);
    EXPECT_EQ(first.fileNo, "P" + std::to_string(*first.id));
    EXPECT_EQ(second.fileNo, "P" + std::to_string(*second.id));
    EXPECT_NE(first.fileNo, second.fileNo);
    LocalDatabase& copy = *gateway->deviceCopy();
    EXPECT_EQ(queryInt(copy, "SELECT COUNT(*) FROM patients WHERE file_no LIKE 'tmp-%'"), 0)
        << "no temporary number is left behind";
    EXPECT_EQ(queryScalar(copy, "SELECT file_no FROM patients WHERE id = ?", {*second.id})->toText(), second.fileNo);
    gateway->close();
}

}  // namespace
}  // namespace tesvar
