// Facility cards of one company on the data server, saved and read by two devices through their synced
// gateways: the save and its sibling copies land together (a remote transaction does not show its own writes
// until it ends), and each facility stays bound to the one device that holds its secret.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/format/numbers.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/test_server.h"
#include "tourism/ntmp/facility_card_state.h"
#include "tourism/tests/ntmp_fixture.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::NtmpCompany;
using testing::TestDataServer;

struct TwoDevices {
    NtmpCompany local;  // the company file to put on the server, and the fake ministry
    TestDataServer server;
    std::vector<std::shared_ptr<SyncedDatabase>> desks;

    TwoDevices() {
        local.db->close();
        fs::copy_file(local.db->path(), server.companyFile());
    }
    std::shared_ptr<SyncedDatabase> desk(const std::string& code) {
        SyncedDatabase::Options options{.scheduler = false};
        options.deviceCode = [code] { return normalizeDeviceCode(code); };
        const fs::path where = local.folder.path() / ("desk-" + code);
        options.branchFolder = [where] { return where; };
        options.pendingFile = (where / "pending.json").string();
        auto db = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        db->waitForBackgroundWork();
        desks.push_back(db);
        return db;
    }
    NtmpClient client(std::shared_ptr<DataGateway> db, const std::string& code) {
        SettingsMap settings = local.settings;
        settings["device.code"] = code;
        return NtmpClient(std::move(db), settings, local.options());
    }
};

TEST(FacilityCardOnServer, TwoDevicesEachKeepTheirOwnFacility) {
    TwoDevices t;
    auto deskA = t.desk(testing::kDeviceA);
    auto deskB = t.desk(testing::kDeviceB);
    NtmpClient a = t.client(deskA, testing::kDeviceA);
    NtmpClient b = t.client(deskB, testing::kDeviceB);
    setAuditGateway(deskA);

    a.saveFacilityCard(1, "F-OLD", "", "12 34");
    a.saveFacilityCard(2, "F-1", "S3cr3t", "1234");  // copies to branch 1 in the same remote transaction
    const Rows cards = deskB->query("SELECT * FROM ntmp_facilities ORDER BY branch_id");
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].text("facility_id"), "F-1");
    EXPECT_EQ(cards[0].text("facility_secret"), cards[1].text("facility_secret"));
    EXPECT_EQ(cards[0].text("device_id"), testing::deviceA());
    EXPECT_EQ(queryInt(*deskB, "SELECT COUNT(*) FROM audit_log WHERE action = 'ntmp_facility'"), 1);

    // Device A uploads for the facility; device B reads it as foreign and is told why.
    EXPECT_TRUE(a.facilityForBranch(1)->isUsable());
    const auto seenByB = b.facilityForBranch(1);
    EXPECT_TRUE(seenByB->facilityId.empty() && seenByB->facilitySecret.empty());
    EXPECT_NE(b.checkFacilityReady(1).message.find(testing::deviceA()), std::string::npos);

    // A card of its own saved on device B is bound to B and leaves A's cards alone.
    b.saveFacilityCard(3, "F-3", "B-secret", "9999");
    EXPECT_TRUE(b.facilityForBranch(3)->isUsable());
    EXPECT_FALSE(a.facilityForBranch(3)->isUsable());
    const Rows after = deskA->query("SELECT branch_id, device_id FROM ntmp_facilities ORDER BY branch_id");
    EXPECT_EQ(after[0].text("device_id"), testing::deviceA());
    EXPECT_EQ(after[2].text("device_id"), normalizeDeviceCode(testing::kDeviceB));

    // A refused save writes nothing on the server either.
    FacilityCardState dialog(b, std::nullopt);
    dialog.load();
    dialog.chooseBranch(4);
    dialog.setFacilityIdText("\u200B");
    EXPECT_FALSE(dialog.save());
    EXPECT_EQ(queryInt(*deskA, "SELECT COUNT(*) FROM ntmp_facilities"), 3);
}

}  // namespace
}  // namespace tesvar
