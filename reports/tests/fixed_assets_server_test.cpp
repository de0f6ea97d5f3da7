// The fixed-asset writes on a company database served by the data server on loopback, through the synced
// gateway of two devices: a run and a disposal land whole, and two devices running the same year's
// depreciation, or disposing of the same asset, at once leave one charge and one disposal.

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <tuple>

#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"
#include "reports/assets/fixed_assets.h"
#include "reports/tests/closing_ledger.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

LedgerContext everyRight() {
    LedgerContext c;
    c.hasPermission = [](std::string_view) { return true; };
    return c;
}

struct ServerAssets {
    TestDataServer server;
    testing::TempFolder folder;
    testing::ManualClock time;
    ServerDatabase direct{server.url(), TestDataServer::kKey, TestDataServer::kCompany};

    ServerAssets() {
        direct.open();
        ensureSchema(direct);
        testing::insertFirstRunChart(direct);
        direct.execute("INSERT INTO assets (code, name, purchase_date, cost, life_years, accum_depr) VALUES "
                       "('1', 'حاسوب', '2025-01-01', 12000, 5, 0), ('2', 'سيارة', '2022-01-01', 10000, 5, 6000)");
        // Each on one of the fixed assets' own accounts, as the asset card sets it.
        direct.execute("UPDATE assets SET account_id = (SELECT id FROM accounts WHERE code = CASE assets.code WHEN '1' THEN '115' "
                       "ELSE '114' END)");
    }

    std::unique_ptr<SyncedDatabase> device(const std::string& code) {
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        options.deviceCode = [code] { return code; };
        const auto where = folder.path() / code;
        options.branchFolder = [where] { return where; };
        options.copyPullWait = std::chrono::minutes(1);
        auto db = std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        db->waitForBackgroundWork();
        return db;
    }
    std::int64_t count(const std::string& sql) { return queryInt(direct, sql); }
};

TEST(FixedAssetsOnTheServer, ARunAndADisposalLandWhole) {
    ServerAssets company;
    auto device = company.device("ab12-cd34");
    FixedAssetService service(device.get(), everyRight());
    const DepreciationRunResult run = service.runDepreciation("2025-12-31", false, 1);
    ASSERT_EQ(run.count, 2);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM journal_lines WHERE journal_id = " + std::to_string(*run.journalId)), 4);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM asset_depr WHERE journal_id = " + std::to_string(*run.journalId)), 2);
    EXPECT_DOUBLE_EQ(queryDouble(company.direct, "SELECT accum_depr FROM assets WHERE code = '2'"), 8000);
    const WrittenJournal disposal = service.disposeAsset(2, "2025-12-31", 1, 1500);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM journal_lines WHERE journal_id = " + std::to_string(disposal.id)), 4);
    EXPECT_EQ(company.count("SELECT is_disposed FROM assets WHERE code = '2'"), 1);
    device->close();
}

TEST(FixedAssetsOnTheServer, TwoDevicesChargeAYearOnceAndDisposeOfAnAssetOnce) {
    ServerAssets company;
    auto first = company.device("ab12-cd34");
    auto second = company.device("ee99-ff00");
    for (int round = 0; round < 2; ++round) {
        std::latch start(2);
        std::string errors[2];
        auto act = [&](SyncedDatabase& db, std::string& error) {
            start.arrive_and_wait();
            try {
                FixedAssetService service(&db, everyRight());
                if (round == 0) service.runDepreciation("2025-12-31", false, 1);
                else service.disposeAsset(2, "2025-12-31", 1, 1500);
            } catch (const std::exception& e) {
                error = e.what();
            }
        };
        std::thread one(act, std::ref(*first), std::ref(errors[0]));
        std::thread two(act, std::ref(*second), std::ref(errors[1]));
        one.join();
        two.join();
        if (round == 0) {
            EXPECT_EQ(company.count("SELECT COUNT(*) FROM journals WHERE source_type = 'depreciation'"), 1)
                << errors[0] << " / " << errors[1];
            EXPECT_EQ(company.count("SELECT COUNT(*) FROM asset_depr"), 2);
            EXPECT_DOUBLE_EQ(queryDouble(company.direct, "SELECT accum_depr FROM assets WHERE code = '1'"), 2400);
        } else {
            EXPECT_EQ(company.count("SELECT COUNT(*) FROM journals WHERE source_type = 'asset_disposal'"), 1)
                << errors[0] << " / " << errors[1];
            EXPECT_TRUE(errors[0].empty() != errors[1].empty()) << "one refused: " << errors[0] << " / " << errors[1];
        }
    }
    first->close();
    second->close();
}

// One device runs the year, the other disposes of an asset half a year later: the disposal charges the part
// period first and books the gain on the carrying amount (1 200 and 600 on an asset of 12 000 over five
// years), and the first device's later run leaves the disposed asset alone. Accumulated stays in halalas.
TEST(FixedAssetsOnTheServer, ADisposalOnAnotherDeviceChargesThePartPeriodOnce) {
    ServerAssets company;
    company.direct.execute("INSERT INTO assets (code, name, purchase_date, cost, life_years, accum_depr, account_id) VALUES "
                           "('3', 'آلة', '2024-01-01', 12000, 5, 0, (SELECT id FROM accounts WHERE code = '115'))");
    const std::int64_t id = company.count("SELECT id FROM assets WHERE code = '3'");
    auto first = company.device("ab12-cd34");
    auto second = company.device("ee99-ff00");
    FixedAssetService one(first.get(), everyRight());
    ASSERT_GT(one.runDepreciation("2024-12-31", false, 1).count, 0);
    FixedAssetService two(second.get(), everyRight());
    EXPECT_EQ(toHalalas(two.disposalPreview(id, "2025-06-30", 9000).partCharge), 120000);
    const WrittenJournal disposal = two.disposeAsset(id, "2025-06-30", 1, 9000);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM journal_lines WHERE journal_id = " + std::to_string(disposal.id)), 6);
    EXPECT_EQ(queryDouble(company.direct, "SELECT accum_depr FROM assets WHERE code = '3'"), 3600);
    EXPECT_EQ(toHalalas(queryDouble(company.direct, "SELECT COALESCE(SUM(amount), 0) FROM asset_depr WHERE asset_id = ?", {id})),
              360000);
    EXPECT_EQ(toHalalas(queryDouble(company.direct,
                                    "SELECT credit FROM journal_lines WHERE journal_id = ? AND description = 'ربح رأسمالي'",
                                    {disposal.id})),
              60000);
    one.runDepreciation("2025-12-31", false, 1);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM asset_depr WHERE asset_id = " + std::to_string(id)), 2);
    first->close();
    second->close();
}

TEST(FixedAssetsOnTheServer, TwoDevicesAddingAssetsEachPostTheirCost) {
    ServerAssets company;
    auto first = company.device("ab12-cd34");
    auto second = company.device("ee99-ff00");
    const std::int64_t cash = company.count("SELECT id FROM accounts WHERE code = '1311'");
    const std::int64_t computers = company.count("SELECT id FROM accounts WHERE code = '115'");
    std::latch start(2);
    std::string errors[2];
    auto add = [&](SyncedDatabase& db, const std::string& code, std::string& error) {
        start.arrive_and_wait();
        try {
            FixedAssetService service(&db, everyRight());
            FixedAsset asset = newFixedAsset("2025-07-01");
            asset.code = code;
            asset.name = "طابعة " + code;
            asset.cost = 3000;
            asset.account_id = computers;
            service.saveAsset(asset, cash, 1);
        } catch (const std::exception& e) {
            error = e.what();
        }
    };
    std::thread one(add, std::ref(*first), "10", std::ref(errors[0]));
    std::thread two(add, std::ref(*second), "11", std::ref(errors[1]));
    one.join();
    two.join();
    EXPECT_TRUE(errors[0].empty() && errors[1].empty()) << errors[0] << " / " << errors[1];
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM assets WHERE code IN ('10', '11')"), 2);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM journals WHERE source_type = 'asset_purchase'"), 2);
    EXPECT_EQ(company.count("SELECT COUNT(DISTINCT doc_no) FROM journals WHERE source_type = 'asset_purchase'"), 2);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM journals j JOIN assets a ON a.id = j.source_id WHERE j.source_type = "
                            "'asset_purchase' AND a.code IN ('10', '11')"),
              2);
    EXPECT_DOUBLE_EQ(queryDouble(company.direct, "SELECT SUM(debit) FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
                                                 "WHERE j.source_type = 'asset_purchase'"),
                     6000);
    first->close();
    second->close();
}

// A cost edited on one device posts its correction with it; a form the other device loaded before that save
// corrects from the cost now stored, so the register and the asset's account agree whichever saves last.
TEST(FixedAssetsOnTheServer, ACostEditedOnEitherDeviceIsPostedFromTheStoredCost) {
    ServerAssets company;
    auto first = company.device("ab12-cd34");
    auto second = company.device("ee99-ff00");
    const std::int64_t id = company.count("SELECT id FROM assets WHERE code = '1'");
    FixedAssetService one(first.get(), everyRight());
    FixedAssetService two(second.get(), everyRight());
    FixedAsset stale = *two.findAsset(id);
    FixedAsset edited = *one.findAsset(id);
    edited.cost = 15000;
    one.saveAsset(edited, std::nullopt, 1);
    const auto onAccount = [&] {
        return toHalalas(queryDouble(company.direct, "SELECT COALESCE(SUM(debit - credit), 0) FROM journal_lines WHERE account_id = "
                                                     "(SELECT id FROM accounts WHERE code = '115')"));
    };
    // Brought with the opening balances: the register posted no purchase, so the correction stands against them.
    EXPECT_EQ(onAccount(), 300000);
    stale.name = "حاسوب مكتبي";
    stale.cost = 14000;
    two.saveAsset(stale, std::nullopt, 1);
    EXPECT_EQ(onAccount(), 200000) << "15 000 stored, 14 000 saved: 1 000 back";
    EXPECT_DOUBLE_EQ(queryDouble(company.direct, "SELECT cost FROM assets WHERE id = ?", {id}), 14000);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM journals WHERE source_type = 'asset_purchase' AND source_id = " + std::to_string(id)), 2);
    first->close();
    second->close();
}

// The computer's card loaded on the second device, then its 2025 run made on the first.
struct StaleCardAfterARun {
    ServerAssets company;
    std::unique_ptr<SyncedDatabase> first = company.device("ab12-cd34"), second = company.device("ee99-ff00");
    std::int64_t id = company.count("SELECT id FROM assets WHERE code = '1'");
    FixedAssetService one{first.get(), everyRight()}, two{second.get(), everyRight()};
    FixedAsset stale = *two.findAsset(id);
    StaleCardAfterARun() { one.runDepreciation("2025-12-31", false, 1); }
    ~StaleCardAfterARun() {
        first->close();
        second->close();
    }
};

// A cost corrected on a form loaded before the other device's run brings that run's year to the corrected
// cost from what the server holds, and the next run on the first device charges the schedule's year.
TEST(FixedAssetsOnTheServer, ACostCorrectedAfterARunElsewhereBringsThatYearToTheNewCost) {
    StaleCardAfterARun x;
    auto [company, one, two, id, stale] = std::tie(x.company, x.one, x.two, x.id, x.stale);
    stale.cost = 18000;
    two.saveAsset(stale, std::nullopt, 1);
    one.runDepreciation("2026-12-31", false, 1);
    const auto charged = [&](const std::string& year) {
        return toHalalas(queryDouble(company.direct, "SELECT COALESCE(SUM(amount), 0) FROM asset_depr WHERE asset_id = ? AND "
                                                     "substr(doc_date, 1, 4) = ?",
                                     {id, year}));
    };
    EXPECT_EQ(charged("2025"), 360000);
    EXPECT_EQ(charged("2026"), 360000);
    EXPECT_EQ(toHalalas(queryDouble(company.direct, "SELECT accum_depr FROM assets WHERE id = ?", {id})), 720000);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM journals WHERE description LIKE 'تصحيح اهتلاك الأصل%'"), 1);
}

// A life shortened on one device after a run on the other, from a form loaded before it: the change takes
// effect after the run the server holds, and the years left take what the asset carries then.
TEST(FixedAssetsOnTheServer, ALifeShortenedElsewhereAfterARunSpreadsWhatIsLeftOverTheYearsLeft) {
    StaleCardAfterARun x;
    auto [company, one, two, id, stale] = std::tie(x.company, x.one, x.two, x.id, x.stale);
    stale.life_years = 3;
    two.saveAsset(stale, std::nullopt, 1);
    std::vector<Halalas> charged;
    for (const char* on : {"2026-12-31", "2027-12-31", "2028-12-31"}) {
        one.runDepreciation(on, false, 1);
        charged.push_back(toHalalas(queryDouble(company.direct, "SELECT COALESCE(SUM(amount), 0) FROM asset_depr WHERE asset_id = ? "
                                                                "AND doc_date = ?",
                                                {id, std::string(on)})));
    }
    EXPECT_EQ(charged, (std::vector<Halalas>{480000, 480000, 0}));
    EXPECT_EQ(toHalalas(queryDouble(company.direct, "SELECT accum_depr FROM assets WHERE id = ?", {id})), 1200000);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM asset_depr WHERE period = 'تعديل شروط الاهتلاك' AND doc_date = '2026-01-01'"), 1);
}

}  // namespace
}  // namespace tesvar
