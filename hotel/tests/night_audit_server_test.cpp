// The night audit and a check-out through the data server over loopback: two desks starting the run at once
// close the day once, and a desk whose transaction reads do not see its own writes closes the worked
// example's Thursday with the same figures as a desk on the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <memory>
#include <string>
#include <thread>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/test_server.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"
#include "tourism/queue/gov_reporting_service.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::HotelFixture;
using testing::refusalOf;
using testing::TempFolder;
using testing::TestDataServer;

std::shared_ptr<DataGateway> unowned(DataGateway& gateway) { return std::shared_ptr<DataGateway>(&gateway, [](DataGateway*) {}); }

class AuditOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        testing::seedCompany(hotel);
        e = buildNightAuditExample(hotel);
        hotel.db().close();
        fs::copy_file(hotel.path(), server.companyFile());
        direct = std::make_unique<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    }
    std::unique_ptr<SyncedDatabase> desk(int n, bool deviceCopy) {
        SyncedDatabase::Options options{.scheduler = false};
        const std::string code = std::string(16, "ABCDEF0123456789"[n % 16]) + "000" + std::to_string(n % 10);
        options.deviceCode = [code] { return code; };
        const fs::path where = folder.path() / ("desk" + std::to_string(n));
        if (deviceCopy) options.branchFolder = [where] { return where; };
        options.pendingFile = (where / "pending.json").string();
        auto db = std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        db->waitForBackgroundWork();
        EXPECT_EQ(db->atomicCommitReady(), deviceCopy);
        return db;
    }
    NightAuditService audit(DataGateway& db) {
        const HotelContext context = hotel.contextOn(unowned(db));
        return NightAuditService(context, std::make_shared<GovReportingService>(context.gateway, *context.settings, context.clock));
    }
    std::int64_t count(const std::string& sql) { return queryInt(*direct, sql); }

    TestDataServer server;
    HotelFixture hotel;
    testing::NightAuditExample e;
    TempFolder folder;
    std::unique_ptr<ServerDatabase> direct;
};

TEST_F(AuditOnServer, TwoDesksStartingTheRunAtOnceCloseTheDayOnce) {
    auto deskA = desk(1, true);
    auto deskB = desk(2, true);
    std::latch start(2);
    std::string outcomes[2];
    const auto run = [&](int n, DataGateway& db) {
        start.arrive_and_wait();
        try {
            outcomes[n] = refusalOf([&] { audit(db).runNightAudit("2024-03-07"); });
        } catch (const std::exception& error) {
            outcomes[n] = error.what();
        }
    };
    std::thread one(run, 0, std::ref(*deskA));
    std::thread two(run, 1, std::ref(*deskB));
    one.join();
    two.join();
    EXPECT_EQ((outcomes[0] == "(accepted)") + (outcomes[1] == "(accepted)"), 1) << outcomes[0] << " / " << outcomes[1];
    // The other desk is refused, or its commit is turned back by the server (a read its copy answered
    // before the first desk's day reached it): either way nothing of it stands.
    const std::string& other = outcomes[0] == "(accepted)" ? outcomes[1] : outcomes[0];
    EXPECT_TRUE(other == "نهاية يوم 2024-03-07 أُجريت" || other.rfind("DbException", 0) == 0) << other;
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_audit_days WHERE biz_date = '2024-03-07'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_audit_days"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_folio_lines WHERE by_audit = 1 AND biz_date = '2024-03-07'"), 4)
        << "R1's night and breakfast, R2's night, R5's fee";
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_gov_queue WHERE target = 'tourism'"), 1);
}

TEST_F(AuditOnServer, ADeskWhoseReadsDoNotSeeItsWritesClosesTheDayWithTheSameFigures) {
    auto plain = desk(3, false);
    const NightAuditResult result = audit(*plain).runNightAudit();
    EXPECT_EQ(result.nights, 2);
    EXPECT_DOUBLE_EQ(result.roomRevenue, 952.39);
    EXPECT_DOUBLE_EQ(result.occupancy, 60.0);
    const Row day = direct->query("SELECT * FROM htl_audit_days WHERE biz_date = '2024-03-07'")[0];
    EXPECT_EQ(day.text("rooms_sold"), "3");
    EXPECT_EQ(day.text("rooms_available"), "5");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(day["room_revenue"]), 952.39);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(day["total_revenue"]), 1219.78);
    EXPECT_EQ(day.text("no_shows"), "2");
    // The fee posted inside the run is on the invoice the run made for it.
    const Row fee = direct->query("SELECT l.* FROM htl_folio_lines l JOIN htl_trx_codes c ON c.id = l.code_id "
                                  "WHERE c.code = 'NOSHOW' AND l.res_id = ?",
                                  {e.r5})[0];
    ASSERT_FALSE(fee["invoice_id"].isNull());
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = " + fee.text("invoice_id")), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_rooms WHERE hk_status = 'dirty'"), 3);
    // The day's report carries the committed day.
    const auto payload = nlohmann::json::parse(
        queryScalar(*direct, "SELECT payload FROM htl_gov_queue WHERE target = 'tourism' AND ref_date = '2024-03-07'")->toText());
    EXPECT_EQ(payload["rooms_sold"], 3);
    EXPECT_DOUBLE_EQ(payload["room_revenue"].get<double>(), 952.39);

    // The guest of 102 pays and leaves from the same desk the next morning.
    const HotelContext context = hotel.contextOn(unowned(*plain));
    FolioService(context).recordFolioPayment(e.r2, "cash", 350);
    const CheckOutResult out =
        FrontDeskService(context, std::make_shared<GovReportingService>(context.gateway, *context.settings, context.clock))
            .checkOut(e.r2, false);
    ASSERT_EQ(out.invoiceIds.size(), 1u);
    EXPECT_EQ(queryScalar(*direct, "SELECT status FROM htl_reservations WHERE id = ?", {e.r2})->toText(), "checked_out");
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_folios WHERE res_id = " + std::to_string(e.r2) + " AND status = 'closed'"), 1);
}

}  // namespace
}  // namespace tesvar
