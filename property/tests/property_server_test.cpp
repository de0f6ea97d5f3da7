// Leases saved at the same moment from two places: two desks on one company file, and two devices on the
// data server over loopback, each with its own device copy. Every lease gets a number of its own, and one
// unit never gets two leases of one period.

#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/test_server.h"
#include "property/charges/property_charges.h"
#include "property/leases/lease_service.h"
#include "property/testing/property_fixture.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::PropertyFixture;
using testing::TempFolder;
using testing::TestDataServer;

// Races pairs of threads, each on a gateway of its own, against the property services, then checks
// the rows that were stored. One fixture opens two separate connections to a single company file;
// the other copies that file to a test server and gives each device its own folder. A latch lets
// both threads go together, and results are read after both are joined. The tests own their
// gateways, so the pointer made here has a deleter that does nothing: the gateway must outlive
// every service or context built on it.
std::shared_ptr<DataGateway> unowned(DataGateway& gateway) {
    return std::shared_ptr<DataGateway>(&gateway, [](DataGateway*) {});
}

// Two connections to the file of one PropertyFixture. The desks do the racing, while the counts
// are read through the fixture's own connection, so the tests see what was really stored and not
// what one desk believes.
class TwoDesksOnOneFile : public ::testing::Test {
protected:
    void SetUp() override {
        building = property.addBuilding("برج", "B001");
        unitA = property.addUnit(building, "1");
        unitB = property.addUnit(building, "2");
        tenant = property.addTenant("سالم");
        deskA = std::make_unique<LocalDatabase>(property.company().path(), LocalDatabase::Options{.separateConnection = true});
        deskB = std::make_unique<LocalDatabase>(property.company().path(), LocalDatabase::Options{.separateConnection = true});
        deskA->open();
        deskB->open();
    }
    // Each lease covers the same whole year, so two of them collide only when they name the same
    // unit. No frequency is given; the tests count on the default making 12 instalments.
    NewLease lease(std::int64_t unit) const {
        return {.unitId = unit, .tenantId = tenant, .startDate = "2025-01-01", .endDate = "2025-12-31", .annualRent = 12000};
    }
    // Runs both saves released together; returns what each one threw ("" when it saved).
    std::pair<std::string, std::string> atOnce(const std::function<void(DataGateway&)>& a,
                                              const std::function<void(DataGateway&)>& b) {
        // Neither thread passes the latch until both have arrived. Without it the first thread
        // could finish its save before the second had even started, and the test would prove
        // nothing about simultaneous saves.
        std::latch start(2);
        std::string outA, outB;
        auto run = [&start](const std::function<void(DataGateway&)>& f, DataGateway& g, std::string& out) {
            start.arrive_and_wait();
            try {
                // An exception leaving a thread's function ends the whole program, so the two
                // expected kinds are turned into text here. Any other kind still stops the test
                // run.
                f(g);
            } catch (const ValidationError& e) {
                out = e.what();
            } catch (const DbException& e) {
                // The prefix tells a database failure from a refusal by the service, so it cannot
                // match a test that expects a refusal's exact words.
                out = "DbException: " + e.message();
            }
        };
        // std::thread copies its arguments, hence the reference wrappers: the desks must be the
        // real ones and the texts must land in outA and outB. Each thread writes only its own
        // string, and the strings are read after both joins, so no lock is needed.
        std::thread ta(run, std::cref(a), std::ref(*deskA), std::ref(outA));
        std::thread tb(run, std::cref(b), std::ref(*deskB), std::ref(outB));
        ta.join();
        tb.join();
        return {outA, outB};
    }
    // Members are destroyed in reverse order, so both desks go before the fixture whose company
    // file they have open.
    PropertyFixture property;
    std::unique_ptr<LocalDatabase> deskA, deskB;
    std::int64_t building = 0, unitA = 0, unitB = 0, tenant = 0;
};

TEST_F(TwoDesksOnOneFile, LeasesSavedAtOnceGetTwoNumbers) {
    for (int round = 0; round < 5; ++round) {
        // New units in every round keep the leases from overlapping, so the number is the only
        // thing the two desks compete for.
        const std::int64_t a = property.addUnit(building, "A" + std::to_string(round));
        const std::int64_t b = property.addUnit(building, "B" + std::to_string(round));
        const auto [errA, errB] = atOnce([&](DataGateway& g) { LeaseService(property.contextOn(unowned(g))).createLease(lease(a)); },
                                         [&](DataGateway& g) { LeaseService(property.contextOn(unowned(g))).createLease(lease(b)); });
        EXPECT_EQ(errA, "");
        EXPECT_EQ(errB, "");
    }
    EXPECT_EQ(property.count("prop_leases"), 10);
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(DISTINCT lease_no) FROM prop_leases"), 10);
    // Five rounds of two make ten leases. Ten different numbers ending at 0010 also show that no
    // number was skipped. MAX compares text here, which works because the numbers are padded with
    // zeros.
    EXPECT_EQ(queryScalar(property.db(), "SELECT MAX(lease_no) FROM prop_leases")->toText(), "L-2025-0010");
}

TEST_F(TwoDesksOnOneFile, OneUnitGetsOneLeaseOfAPeriodWhenBothDesksSaveAtOnce) {
    const auto save = [&](DataGateway& g) { LeaseService(property.contextOn(unowned(g))).createLease(lease(unitA)); };
    const auto [errA, errB] = atOnce(save, save);
    // Exactly one save must succeed, but which desk wins is left open.
    EXPECT_EQ((errA.empty() ? 1 : 0) + (errB.empty() ? 1 : 0), 1);
    // The winner's text is empty, so joining the two gives the loser's message whichever desk it
    // was.
    EXPECT_EQ(errA + errB, "على الوحدة عقدٌ ساري في هذه المدة");
    EXPECT_EQ(property.count("prop_leases"), 1);
    // Twelve rows are one lease's schedule: the refused save left no instalments behind.
    EXPECT_EQ(property.count("prop_rent_schedule"), 12);
}

TEST_F(TwoDesksOnOneFile, QuickTenantsSavedAtOnceGetTwoCodes) {
    const auto [errA, errB] = atOnce(
        [&](DataGateway& g) { PropertyAccounts(property.contextOn(unowned(g))).quickAddPartner("", "أ", "TEN"); },
        [&](DataGateway& g) { PropertyAccounts(property.contextOn(unowned(g))).quickAddPartner("", "ب", "TEN"); });
    EXPECT_EQ(errA, "");
    EXPECT_EQ(errB, "");
    const Rows codes = property.db().query("SELECT code FROM partners WHERE code LIKE 'TEN-%' ORDER BY code");
    ASSERT_EQ(codes.size(), 2u);
    // The codes are checked in order without asking which desk got which, since that depends on
    // the race.
    EXPECT_EQ(codes[0].text("code"), "TEN-0001");
    EXPECT_EQ(codes[1].text("code"), "TEN-0002");
}

TEST_F(TwoDesksOnOneFile, OneInstalmentIssuedFromBothDesksAtOnceIsInvoicedOnce) {
    property.addWarehouse();
    const std::int64_t leaseId = LeaseService(property.context()).createLease(lease(unitA));
    for (int no = 1; no <= 4; ++no) {
        const std::int64_t row =
            queryInt(property.db(), "SELECT id FROM prop_rent_schedule WHERE lease_id = ? AND no = ?", {leaseId, no});
        // Each thread fills in its own variable. A desk that is refused leaves its value at 0, so
        // the comparison with the stored invoice is made only for a desk that reported no error.
        std::int64_t a = 0, b = 0;
        const auto [errA, errB] =
            atOnce([&](DataGateway& g) { a = LeaseService(property.contextOn(unowned(g))).issueRentInvoice(row); },
                   [&](DataGateway& g) { b = LeaseService(property.contextOn(unowned(g))).issueRentInvoice(row); });
        // The second desk either finds the invoice made or is told the row is being invoiced elsewhere.
        const std::string busy = "الدفعة قيد الفوترة على جهاز آخر — أعد المحاولة بعد قليل";
        EXPECT_TRUE(errA.empty() || errA == busy) << errA;
        EXPECT_TRUE(errB.empty() || errB == busy) << errB;
        // Both desks may succeed, and then both must return the same stored invoice id. Both being
        // refused is a failure, because the instalment would stay without an invoice.
        EXPECT_TRUE(errA.empty() || errB.empty());
        const std::int64_t stored = queryInt(property.db(), "SELECT invoice_id FROM prop_rent_schedule WHERE id = ?", {row});
        if (errA.empty()) EXPECT_EQ(a, stored);
        if (errB.empty()) EXPECT_EQ(b, stored);
        EXPECT_EQ(queryScalar(property.db(), "SELECT status FROM prop_rent_schedule WHERE id = ?", {row})->toText(), "invoiced");
    }
    EXPECT_EQ(property.count("invoices"), 4);
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(DISTINCT doc_no) FROM invoices"), 4);
}

// The company is prepared locally, then served from a copy. Each device works through its own
// SyncedDatabase, while direct queries the server without a device copy in between, so the checks
// show what actually reached the server.
class TwoDevicesOnTheServer : public ::testing::Test {
protected:
    void SetUp() override {
        building = property.addBuilding("برج", "B001");
        unitA = property.addUnit(building, "1");
        unitB = property.addUnit(building, "2");
        tenant = property.addTenant("سالم");
        property.addWarehouse();
        // The local file is closed before it is copied, so the server starts from a file that this
        // connection is no longer writing. Later checks therefore go through direct and not
        // through property.db().
        property.db().close();
        fs::copy_file(property.company().path(), server.companyFile());
        direct = std::make_unique<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    }
    // Builds a device with its own code, folder and pending file, so that two devices share
    // nothing but the server. Device 1 gets sixteen times B and then 0001, device 2 sixteen times
    // C and then 0002. The scheduler is off, and the tests call pullFeed themselves where a device
    // must catch up.
    std::unique_ptr<SyncedDatabase> device(int n) {
        SyncedDatabase::Options options{.scheduler = false};
        const std::string code = std::string(16, "ABCDEF0123456789"[n % 16]) + "000" + std::to_string(n % 10);
        options.deviceCode = [code] { return code; };
        const fs::path where = folder.path() / ("device" + std::to_string(n));
        // The path is captured by value because the options keep this function after device() has
        // returned and its locals are gone.
        options.branchFolder = [where] { return where; };
        options.pendingFile = (where / "pending.json").string();
        auto db = std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        // Work started by opening is finished before the device is handed over, so it cannot mix
        // with the steps of the test.
        db->waitForBackgroundWork();
        return db;
    }
    // Quarterly and commercial: 12,000 a year is four instalments of 3,000, each with 15 % VAT of
    // 450, so 3,450 an instalment and 13,800 a lease.
    NewLease lease(std::int64_t unit) const {
        return {.unitId = unit, .tenantId = tenant, .startDate = "2025-01-01", .endDate = "2025-12-31", .annualRent = 12000,
                .frequency = "quarterly", .commercial = true};
    }

    // The server is declared first and so destroyed last, after direct. The devices are locals of
    // each test and are gone before any of these members.
    TestDataServer server;
    PropertyFixture property;
    TempFolder folder;
    std::unique_ptr<ServerDatabase> direct;
    std::int64_t building = 0, unitA = 0, unitB = 0, tenant = 0;
};

TEST_F(TwoDevicesOnTheServer, EachDevicesLeaseReachesTheServerWithItsOwnNumberAndRows) {
    auto first = device(1);
    auto second = device(2);
    const std::int64_t a = LeaseService(property.contextOn(unowned(*first))).createLease(lease(unitA));
    const std::int64_t b = LeaseService(property.contextOn(unowned(*second))).createLease(lease(unitB));
    EXPECT_NE(a, b);
    const Rows leases = direct->query("SELECT id, lease_no, unit_id FROM prop_leases ORDER BY lease_no");
    ASSERT_EQ(leases.size(), 2u);
    EXPECT_EQ(leases[0].text("lease_no"), "L-2025-0001");
    EXPECT_EQ(leases[1].text("lease_no"), "L-2025-0002");
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM prop_rent_schedule"), 8);
    EXPECT_DOUBLE_EQ(queryDouble(*direct, "SELECT SUM(amount + services + vat) FROM prop_rent_schedule"), 2 * 13800);
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM prop_units WHERE status = 'leased'"), 2);
    // The second device, refused for the unit the first one let, leaves the server unchanged.
    EXPECT_THROW(LeaseService(property.contextOn(unowned(*second))).createLease(lease(unitA)), ValidationError);
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM prop_leases"), 2);
}

TEST_F(TwoDevicesOnTheServer, TwoDevicesRunningTheDueInvoicingTogetherInvoiceEachInstalmentOnce) {
    auto first = device(1);
    auto second = device(2);
    LeaseService(property.contextOn(unowned(*first))).createLease(lease(unitA));
    LeaseService(property.contextOn(unowned(*second))).createLease(lease(unitB));
    // The first instalments on one device first: the service items and accounts are made once, and both
    // copies have followed the server's feed, before the race.
    first->pullFeed();
    // One instalment of each lease is due on the first day, which makes two invoices and leaves
    // six instalments for the race.
    EXPECT_EQ(LeaseService(property.contextOn(unowned(*first))).invoiceDueRentRows("2025-01-01"), 2);
    first->pullFeed();
    second->pullFeed();
    std::latch start(2);
    std::string errors;
    std::mutex errorsMutex;
    auto run = [&](SyncedDatabase& db) {
        start.arrive_and_wait();
        try {
            LeaseService(property.contextOn(unowned(db))).invoiceDueRentRows("2025-12-31");
        } catch (const std::exception& e) {
            // Both threads append to the same string, so the lock is needed here, unlike in atOnce
            // where each has its own. Any message at all fails the test: neither run may be
            // refused because it met the other.
            std::lock_guard lock(errorsMutex);
            errors += e.what();
        }
    };
    std::thread a(run, std::ref(*first));
    std::thread b(run, std::ref(*second));
    a.join();
    b.join();
    EXPECT_EQ(errors, "");
    // Eight quarterly instalments of two leases: one invoice each, however the two runs met.
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 8);
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM prop_rent_schedule WHERE invoice_id IS NOT NULL"), 8);
    // Eight linked rows could still share an invoice; eight different ids rule that out, and the
    // next query rules out ids that point to no invoice.
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(DISTINCT invoice_id) FROM prop_rent_schedule"), 8);
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM prop_rent_schedule s LEFT JOIN invoices i ON i.id = s.invoice_id "
                                "WHERE i.id IS NULL"), 0);
}

TEST_F(TwoDevicesOnTheServer, AssociationFeesOfAPeriodBilledOnOneDeviceAreNotBilledAgainOnTheOther) {
    auto first = device(1);
    auto second = device(2);
    const std::int64_t owner = PropertyChargesService(property.contextOn(unowned(*first))).saveOwner({.name = "أحمد"});
    for (const std::int64_t unit : {unitA, unitB})
        direct->execute("INSERT INTO prop_unit_owners (unit_id, owner_id, share) VALUES (?, ?, 100)", {unit, owner});
    // The ownership rows were written straight to the server, so both devices must pull the feed
    // before they bill or collect from their own copies.
    first->pullFeed();
    second->pullFeed();
    const AssociationBillingResult billed =
        PropertyChargesService(property.contextOn(unowned(*first))).billAssociationCharges(building, "2025-Q2", 0, 100);
    EXPECT_EQ(billed.invoiced, 2);
    second->pullFeed();
    const AssociationBillingResult again =
        PropertyChargesService(property.contextOn(unowned(*second))).billAssociationCharges(building, "2025-Q2", 0, 100);
    EXPECT_EQ(again.invoiced, 0);
    EXPECT_EQ(again.skipped, 2);
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM prop_assoc_charges"), 2);
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 2);
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM prop_assoc_charges c JOIN invoices i ON i.id = c.invoice_id"), 2);
    // Collected on the second device: one receipt, the fee paid.
    PropertyChargesService(property.contextOn(unowned(*second)))
        .collectAssociationCharge(queryInt(*direct, "SELECT MIN(id) FROM prop_assoc_charges"));
    // Only the charge with the lowest id was collected, so one of the two is paid in full and the
    // other stays open.
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM prop_assoc_charges WHERE paid = amount"), 1);
}

TEST_F(TwoDevicesOnTheServer, AUtilityBillOnADeviceMakesItsMeterAndPostsTheOwnersShareOfTheRent) {
    auto first = device(1);
    // Declared after the device it points to, so it is destroyed first; the context does not keep
    // the device alive.
    PropertyContext context = property.contextOn(unowned(*first));
    const std::int64_t owner = PropertyChargesService(context).saveOwner({.name = "أحمد", .mgmtFeeRate = 10});
    direct->execute("INSERT INTO prop_unit_owners (unit_id, owner_id, share) VALUES (?, ?, 100)", {unitA, owner});
    first->pullFeed();
    const std::int64_t leaseId = LeaseService(context).createLease(lease(unitA));
    const std::int64_t bill = PropertyChargesService(context).recordUtilityBill(
        {.unitId = unitA, .kind = "water", .meterNo = "W-9", .period = "2025-01", .amount = 100, .chargeTo = "owner"});
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM prop_meters WHERE unit_id = ? AND meter_no = 'W-9'", {unitA}), 1);
    EXPECT_EQ(queryInt(*direct, "SELECT m.unit_id FROM prop_utility_bills x JOIN prop_meters m ON m.id = x.meter_id WHERE x.id = ?",
                       {bill}),
              unitA);
    LeaseService(context).collectRent(leaseId, "cash", "", 1150);
    // 1,150 with VAT on a commercial lease: 1,000 without, less the 10 % fee, less the water bill of 100.
    const std::int64_t partner = queryInt(*direct, "SELECT partner_id FROM prop_owners WHERE id = ?", {owner});
    // Credits less debits on the owner's partner account give what is owed to the owner: 1,000 -
    // 100 - 100 = 800, all of it to one owner with a 100 % share. COALESCE turns an account
    // without lines into 0, so a missing posting shows as a wrong amount.
    EXPECT_DOUBLE_EQ(queryDouble(*direct,
                                 "SELECT COALESCE(SUM(jl.credit - jl.debit), 0) FROM journal_lines jl JOIN partners p "
                                 "ON p.account_id = jl.account_id WHERE p.id = ?",
                                 {partner}),
                     800);
}

}  // namespace
}  // namespace tesvar
