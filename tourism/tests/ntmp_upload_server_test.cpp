// The daily upload on the data server: two devices share the company through their synced gateways; the
// facility's card is bound to the device that holds its secret, so only that device uploads, and the other
// reads the same ntmp_docs rows and sends nothing.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/format/numbers.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/test_server.h"
#include "tourism/ntmp/ntmp_service.h"
#include "tourism/tests/upload_fixture.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::FakeRoute;
using testing::TestDataServer;
using testing::UploadCompany;

TEST(NtmpUploadOnServer, OnlyTheBoundDeviceUploadsAndBothSeeTheDay) {
    UploadCompany local;  // the card is bound to device A
    local.sale("2025-03-10", 100);
    local.db->close();
    TestDataServer server;
    fs::copy_file(local.db->path(), server.companyFile());
    const auto desk = [&](const std::string& code) {
        SyncedDatabase::Options options{.scheduler = false};
        options.deviceCode = [code] { return normalizeDeviceCode(code); };
        const fs::path where = local.folder.path() / ("desk-" + code);
        options.branchFolder = [where] { return where; };
        options.pendingFile = (where / "pending.json").string();
        auto db = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        db->waitForBackgroundWork();
        return db;
    };
    auto deskA = desk(testing::kDeviceA);
    auto deskB = desk(testing::kDeviceB);
    setAuditGateway(deskA);
    const auto service = [&](std::shared_ptr<SyncedDatabase> db, const char* code) {
        SettingsMap settings = local.settings;
        settings["device.code"] = code;
        NtmpServiceOptions options = local.serviceOptions();
        return std::make_unique<NtmpService>(db, settings, std::make_unique<NtmpClient>(db, settings, options.client),
                                             options);
    };

    const NtmpRunResult b = service(deskB, testing::kDeviceB)->runUpload();
    EXPECT_EQ(b.sent, 0);
    ASSERT_TRUE(b.message);
    EXPECT_EQ(b.message->rfind("هذا الربط صادرٌ لجهاز آخر", 0), 0u) << *b.message;
    EXPECT_TRUE(local.ministry.requests(FakeRoute::submit).empty());

    const NtmpRunResult a = service(deskA, testing::kDeviceA)->runUpload();
    EXPECT_EQ(a.sent, 1);
    EXPECT_EQ(local.held().size(), 3u);
    for (const auto& db : {deskA, deskB}) {
        const Rows rows = db->query("SELECT status, sent_max_line, sent_key_v FROM ntmp_docs WHERE doc_date = '2025-03-10'");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].text("status"), "sent");
        EXPECT_EQ(toIntOrZero(rows[0]["sent_max_line"]), 102);
        EXPECT_EQ(toIntOrZero(rows[0]["sent_key_v"]), kNtmpDigestKey);
    }
    // Nothing is left for either device.
    EXPECT_EQ(service(deskA, testing::kDeviceA)->runUpload().sent, 0);
    EXPECT_EQ(local.held().size(), 3u);
    setAuditGateway(nullptr);
}

}  // namespace
}  // namespace tesvar
