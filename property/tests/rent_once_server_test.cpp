// A rent instalment is invoiced once, from two devices through the fault proxy: both online at the same
// moment, one cut off, or both cut off and linked back over a link that loses replies. The second device's
// invoice is refused whole (no second invoice, no second journal, the instalment pointing at the one that
// stands), listed for the user by the instalment, and the rest of its work arrives.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/errors/errors.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/link_cases.h"
#include "dataserver/testing/synced_devices.h"
#include "property/leases/lease_service.h"
#include "property/repository/property_repository.h"
#include "property/testing/property_fixture.h"

namespace tesvar {
namespace {

using testing::Link;
using testing::PropertyFixture;
using testing::SyncedDevices;

std::shared_ptr<DataGateway> unownedDevice(DataGateway& gateway) { return std::shared_ptr<DataGateway>(&gateway, [](DataGateway*) {}); }

using OnceCase = testing::LinkCase;

class RentOnceTest : public ::testing::TestWithParam<OnceCase> {};

TEST_P(RentOnceTest, AnInstalmentIsInvoicedOnce) {
    PropertyFixture property;
    property.addWarehouse();
    const std::int64_t building = property.addBuilding("برج النخيل", "B001");
    const std::int64_t unit = property.addUnit(building, "101");
    const std::int64_t tenant = property.addTenant("سالم");
    const std::int64_t lease = property.addLease(
        {.unitId = unit, .tenantId = tenant, .startDate = "2025-01-01", .endDate = "2025-12-31", .annualRent = 12000});
    const std::int64_t july = queryInt(property.db(), "SELECT id FROM prop_rent_schedule WHERE lease_id = ? AND no = 7", {lease});
    const std::int64_t august = queryInt(property.db(), "SELECT id FROM prop_rent_schedule WHERE lease_id = ? AND no = 8", {lease});
    // The service items the invoices sell exist before the devices take their copies.
    LeaseService(property.context()).issueRentInvoice(
        queryInt(property.db(), "SELECT id FROM prop_rent_schedule WHERE lease_id = ? AND no = 1", {lease}));
    property.db().close();
    SyncedDevices devices(property.company().path());
    const std::shared_ptr<SyncedDatabase> gateways[2] = {devices.device(1), devices.device(2)};
    const auto serverInt = [&](const std::string& sql, const Args& args = {}) { return queryInt(*devices.direct, sql, args); };
    const std::int64_t invoicesBefore = serverInt("SELECT COUNT(*) FROM invoices");
    const std::int64_t journalsBefore = serverInt("SELECT COUNT(*) FROM journals");

    const int done = testing::bothDo(
        devices, gateways, GetParam().link,
        [&](std::size_t i) { LeaseService(property.contextOn(unownedDevice(*gateways[i]))).issueRentInvoice(july); },
        [&] { LeaseService(property.contextOn(unownedDevice(*gateways[1]))).issueRentInvoice(august); });
    // Online the second device finds the instalment invoiced (and gives that invoice back) or busy.
    EXPECT_GE(done, 1);

    const bool offline = GetParam().link != Link::bothOnline;
    const std::int64_t added = offline ? 2 : 1;  // July once, and August when the cut-off device invoiced it
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM invoices") - invoicesBefore, added);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM journals") - journalsBefore, added);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM prop_rent_schedule s JOIN invoices i ON i.id = s.invoice_id WHERE s.id = ?", {july}), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM invoices WHERE id NOT IN (SELECT invoice_id FROM prop_rent_schedule WHERE invoice_id IS NOT NULL)"),
              0)
        << "an invoice no instalment points at";
    EXPECT_EQ(serverInt("SELECT COUNT(*) - COUNT(DISTINCT kind || '/' || doc_no) FROM invoices"), 0);
    EXPECT_EQ(serverInt("SELECT CAST(ROUND(COALESCE(SUM(debit) - SUM(credit), 0) * 100) AS INTEGER) FROM journal_lines"), 0);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM journal_lines WHERE journal_id NOT IN (SELECT id FROM journals)"), 0);
    const std::string open = "SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'";
    if (offline) {
        EXPECT_EQ(serverInt(open + " AND tbl = 'prop_rent_schedule' AND kind = 'error' AND instr(server, 'فُوترت مرتين') > 0"), 1);
        EXPECT_EQ(serverInt(open), 1) << "only the refused act is listed" << devices.conflicts();
    } else {
        EXPECT_EQ(serverInt(open), 0);
    }
}

// The first rent invoice of a company, raced: the accounts, items and counters the program makes on first use
// are made on each device apart, and on the server once; the only row on the conflicts list is the act's own,
// in words, and every document of the other device's work points at the records the server holds.
TEST_P(RentOnceTest, TheFirstInvoiceOfACompanyMakesItsRecordsOnceAndListsOnlyTheAct) {
    PropertyFixture property;
    property.addWarehouse();
    const std::int64_t building = property.addBuilding("برج النخيل", "B001");
    const std::int64_t unit = property.addUnit(building, "101");
    const std::int64_t lease = property.addLease(
        {.unitId = unit, .tenantId = property.addTenant("سالم"), .startDate = "2025-01-01", .endDate = "2025-12-31", .annualRent = 12000});
    const std::int64_t july = queryInt(property.db(), "SELECT id FROM prop_rent_schedule WHERE lease_id = ? AND no = 7", {lease});
    const std::int64_t august = queryInt(property.db(), "SELECT id FROM prop_rent_schedule WHERE lease_id = ? AND no = 8", {lease});
    ASSERT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM items WHERE code LIKE 'PRP-%'"), 0);
    property.db().close();
    SyncedDevices devices(property.company().path());
    const std::shared_ptr<SyncedDatabase> gateways[2] = {devices.device(1), devices.device(2)};
    const auto serverInt = [&](const std::string& sql, const Args& args = {}) { return queryInt(*devices.direct, sql, args); };
    testing::bothDo(
        devices, gateways, GetParam().link,
        [&](std::size_t i) { LeaseService(property.contextOn(unownedDevice(*gateways[i]))).issueRentInvoice(july); },
        [&] { LeaseService(property.contextOn(unownedDevice(*gateways[1]))).issueRentInvoice(august); });
    const bool offline = GetParam().link != Link::bothOnline;
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM accounts WHERE code IN ('413', '414')"), 2);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM items WHERE code IN ('PRP-RENT', 'PRP-SVC')"), 2);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM invoices"), offline ? 2 : 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM journal_lines WHERE account_id NOT IN (SELECT id FROM accounts)"), 0);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM invoice_lines WHERE item_id IS NOT NULL AND item_id NOT IN (SELECT id FROM items)"), 0);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM items WHERE sales_account_id IS NOT NULL AND sales_account_id NOT IN (SELECT id FROM accounts)"), 0);
    EXPECT_EQ(serverInt("SELECT CAST(ROUND(COALESCE(SUM(debit) - SUM(credit), 0) * 100) AS INTEGER) FROM journal_lines"), 0);
    if (offline) {
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl = 'prop_rent_schedule' AND kind = 'error' AND instr(server, 'فُوترت مرتين') > 0"), 1);
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts"), 1) << "only the refused act is listed" << devices.conflicts();
    } else {
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts"), 0) << devices.conflicts();
    }
    for (const Row& r : devices.direct->query("SELECT server FROM _sync_conflicts"))
        for (const char* raw : {"{", "constraint", "UNIQUE", "SQL"}) EXPECT_EQ(r.text("server").find(raw), std::string::npos) << r.text("server");
}

// A lease on the server with its first instalment invoiced (the service items made), and the two devices.
struct LeaseOnServer {
    PropertyFixture property;
    std::int64_t lease = 0;
    std::unique_ptr<SyncedDevices> devices;
    std::shared_ptr<SyncedDatabase> gateways[2];

    LeaseOnServer() {
        property.addWarehouse();
        const std::int64_t building = property.addBuilding("برج النخيل", "B001");
        const std::int64_t unit = property.addUnit(building, "101");
        lease = property.addLease(
            {.unitId = unit, .tenantId = property.addTenant("سالم"), .startDate = "2025-01-01", .endDate = "2025-12-31", .annualRent = 12000});
        LeaseService(property.context())
            .issueRentInvoice(queryInt(property.db(), "SELECT id FROM prop_rent_schedule WHERE lease_id = ? AND no = 1", {lease}));
        property.db().close();
        devices = std::make_unique<SyncedDevices>(property.company().path());
        gateways[0] = devices->device(1);
        gateways[1] = devices->device(2);
    }
    LeaseService on(std::size_t device) { return LeaseService(property.contextOn(unownedDevice(*gateways[device]))); }
    std::int64_t serverInt(const std::string& sql, const Args& args = {}) { return queryInt(*devices->direct, sql, args); }
    void expectListed(const std::string& words, bool offline) {
        const std::string open = "SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'";
        if (!offline) {
            EXPECT_EQ(serverInt(open), 0);
            return;
        }
        EXPECT_EQ(serverInt(open + " AND tbl = 'prop_leases' AND kind = 'error' AND instr(server, ?) > 0", {words}), 1);
        EXPECT_EQ(serverInt(open), 1) << "only the refused act is listed" << devices->conflicts();
    }
};

TEST_P(RentOnceTest, ALeaseIsEndedOnce) {
    LeaseOnServer f;
    const int done = testing::bothDo(*f.devices, f.gateways, GetParam().link,
                                     [&](std::size_t i) { f.on(i).terminateLease(f.lease, "2025-06-10", "نقل عمل"); });
    const bool offline = GetParam().link != Link::bothOnline;
    if (!offline) EXPECT_EQ(done, 1) << "both devices ended the lease";
    EXPECT_EQ(f.serverInt("SELECT COUNT(*) FROM prop_leases WHERE id = ? AND status = 'ended'", {f.lease}), 1);
    EXPECT_EQ(f.serverInt("SELECT (LENGTH(notes) - LENGTH(REPLACE(notes, 'إنهاء:', ''))) / LENGTH('إنهاء:') FROM prop_leases WHERE id = ?",
                          {f.lease}),
              1)
        << "the reason is written once";
    f.expectListed("أُنهي مرتين", offline);
}

// Two collections on one lease at once: online each pays what the other left (no instalment's payment written
// over the other's); cut off, the second is refused whole with its receipt and listed, never half-merged.
TEST_P(RentOnceTest, ACollectionPaysWhatIsStillOwed) {
    LeaseOnServer f;
    const std::int64_t invoicesBefore = f.serverInt("SELECT COUNT(*) FROM invoices");
    const std::int64_t journalsBefore = f.serverInt("SELECT COUNT(*) FROM journals");
    const int done =
        testing::bothDo(*f.devices, f.gateways, GetParam().link, [&](std::size_t i) { f.on(i).collectRent(f.lease, "cash", "", 1000); });
    const bool offline = GetParam().link != Link::bothOnline;
    if (!offline) EXPECT_EQ(done, 2);
    EXPECT_EQ(f.serverInt("SELECT COUNT(*) FROM prop_payments WHERE lease_id = ?", {f.lease}), offline ? 1 : 2);
    EXPECT_EQ(f.serverInt("SELECT CAST(ROUND(SUM(paid) * 100) AS INTEGER) FROM prop_rent_schedule WHERE lease_id = ?", {f.lease}),
              f.serverInt("SELECT CAST(ROUND(SUM(amount) * 100) AS INTEGER) FROM prop_payments WHERE lease_id = ?", {f.lease}))
        << "what the instalments show paid is what was collected";
    EXPECT_EQ(f.serverInt("SELECT COUNT(*) FROM prop_payments WHERE journal_id NOT IN (SELECT id FROM journals)"), 0);
    EXPECT_EQ(f.serverInt("SELECT CAST(ROUND(COALESCE(SUM(debit) - SUM(credit), 0) * 100) AS INTEGER) FROM journal_lines"), 0);
    EXPECT_EQ(f.serverInt("SELECT COUNT(*) - COUNT(DISTINCT kind || '/' || doc_no) FROM invoices"), 0);
    // Nothing of a refused collection stays in the books: no receipt journal without its payment, no invoice
    // it issued for an instalment, no receipt set against an invoice.
    const std::int64_t payments = f.serverInt("SELECT COUNT(*) FROM prop_payments WHERE lease_id = ?", {f.lease});
    EXPECT_EQ(f.serverInt("SELECT COUNT(*) FROM journals") - journalsBefore,
              payments + f.serverInt("SELECT COUNT(*) FROM invoices") - invoicesBefore)
        << "one receipt journal per payment and one journal per invoice";
    EXPECT_EQ(f.serverInt("SELECT COUNT(*) FROM invoices WHERE id NOT IN "
                          "(SELECT invoice_id FROM prop_rent_schedule WHERE invoice_id IS NOT NULL)"),
              0)
        << "an invoice no instalment points at";
    EXPECT_EQ(f.serverInt("SELECT COUNT(*) FROM invoice_collections WHERE journal_id NOT IN (SELECT journal_id FROM prop_payments)"), 0)
        << "a receipt set against an invoice without its payment";
    EXPECT_EQ(f.serverInt("SELECT CAST(ROUND(COALESCE(SUM(amount), 0) * 100) AS INTEGER) FROM invoice_collections"),
              f.serverInt("SELECT CAST(ROUND(SUM(paid) * 100) AS INTEGER) FROM prop_rent_schedule WHERE lease_id = ? AND invoice_id IS NOT NULL",
                          {f.lease}))
        << "what the invoices show collected is what the instalments show paid";
    f.expectListed("سُجّل مرتين", offline);
}

// Each device makes a lease on its own unit and opens a maintenance request, online at once or cut off: every
// one arrives, each with a number of its own (a device working apart keeps its part in the number).
TEST_P(RentOnceTest, LeasesAndRequestsMadeOnTwoDevicesKeepTheirOwnNumbers) {
    PropertyFixture property;
    property.addWarehouse();
    const std::int64_t building = property.addBuilding("برج النخيل", "B001");
    const std::int64_t units[2] = {property.addUnit(building, "101"), property.addUnit(building, "102")};
    const std::int64_t tenants[2] = {property.addTenant("سالم"), property.addTenant("فهد")};
    // One lease and one request made before the devices take their copies: the counters stand at 2.
    const std::int64_t first = property.addBuilding("برج الورود", "B002");
    LeaseService(property.context())
        .createLease({.unitId = property.addUnit(first, "201"), .tenantId = tenants[0], .startDate = "2025-01-01", .endDate = "2025-12-31",
                      .annualRent = 12000});
    MaintenanceService(property.context()).createMaintenanceRequest({.description = "تسرب ماء", .buildingId = first});
    property.db().close();
    SyncedDevices devices(property.company().path());
    const std::shared_ptr<SyncedDatabase> gateways[2] = {devices.device(1), devices.device(2)};
    const auto serverInt = [&](const std::string& sql) { return queryInt(*devices.direct, sql); };

    const int done = testing::bothDo(devices, gateways, GetParam().link, [&](std::size_t i) {
        const PropertyContext on = property.contextOn(unownedDevice(*gateways[i]));
        LeaseService(on).createLease(
            {.unitId = units[i], .tenantId = tenants[i], .startDate = "2025-03-01", .endDate = "2026-02-28", .annualRent = 24000});
        MaintenanceService(on).createMaintenanceRequest({.description = "مكيف لا يبرد", .unitId = units[i]});
    });
    EXPECT_EQ(done, 2);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM prop_leases"), 3);
    EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT lease_no) FROM prop_leases"), 3) << "a lease number given twice";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM prop_maint_requests"), 3);
    EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT req_no) FROM prop_maint_requests"), 3) << "a request number given twice";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM prop_leases WHERE lease_no = 'L-2025-0001'"), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM prop_rent_schedule WHERE lease_id NOT IN (SELECT id FROM prop_leases)"), 0);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();
}

// Each device enters a tenant and an owner in the property screens, online at once or cut off: every one
// arrives with a code of its own. Online the codes go on in the company's series (TEN-0002, TEN-0003); a
// device cut off keeps its part in the code, as in a lease number.
TEST_P(RentOnceTest, TenantsAndOwnersEnteredOnTwoDevicesKeepTheirOwnCodes) {
    PropertyFixture property;
    property.addWarehouse();
    PropertyAccounts(property.context()).quickAddPartner("", "سالم", "TEN");
    property.db().close();
    SyncedDevices devices(property.company().path());
    const std::shared_ptr<SyncedDatabase> gateways[2] = {devices.device(1), devices.device(2)};
    const auto serverInt = [&](const std::string& sql, const Args& args = {}) { return queryInt(*devices.direct, sql, args); };
    std::int64_t tenants[2] = {};
    std::int64_t owners[2] = {};
    const int done = testing::bothDo(devices, gateways, GetParam().link, [&](std::size_t i) {
        PropertyAccounts accounts(property.contextOn(unownedDevice(*gateways[i])));
        tenants[i] = accounts.quickAddPartner("", i == 0 ? "فهد" : "نورة", "TEN");
        owners[i] = accounts.quickAddPartner("", i == 0 ? "مالك أول" : "مالك ثان", "OWN", {}, "vendor");
    });
    EXPECT_EQ(done, 2);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM partners WHERE substr(code, 1, 4) = 'TEN-'"), 3);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM partners WHERE substr(code, 1, 4) = 'OWN-'"), 2);
    EXPECT_EQ(serverInt("SELECT COUNT(*) - COUNT(DISTINCT code) FROM partners"), 0) << "a code given twice";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM partners WHERE code = 'TEN-0001'"), 1);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM partners p JOIN accounts a ON a.id = p.account_id WHERE p.id IN (?, ?)",
                            {tenants[i], owners[i]}),
                  2)
            << "device " << i << ": a partner or its account lost";
    }
    const bool apart[2] = {GetParam().link == Link::bothOffline, GetParam().link != Link::bothOnline};
    // The company's form: the prefix, "-" and four digits; the counter after the highest code of the prefix.
    const auto companyCounter = [](const std::string& code, const std::string& prefix) -> std::int64_t {
        if (code.size() != prefix.size() + 5 || code.compare(0, prefix.size() + 1, prefix + "-") != 0) return -1;
        if (!std::all_of(code.begin() + static_cast<std::ptrdiff_t>(prefix.size()) + 1, code.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return -1;
        return std::stoll(code.substr(prefix.size() + 1));
    };
    std::int64_t highestTenant = 1;
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string tenant = queryScalar(*devices.direct, "SELECT code FROM partners WHERE id = ?", {tenants[i]})->toText();
        const std::string owner = queryScalar(*devices.direct, "SELECT code FROM partners WHERE id = ?", {owners[i]})->toText();
        if (apart[i]) {
            // "TEN-", the device's part ("0002-" for the device whose code ends in 0002) and its own counter.
            const std::string part = "000" + std::to_string(i + 1) + "-";
            EXPECT_EQ(tenant, "TEN-" + part + "0001");
            EXPECT_EQ(owner, "OWN-" + part + "0001");
        } else {
            EXPECT_GT(companyCounter(tenant, "TEN"), 1) << tenant;
            EXPECT_GT(companyCounter(owner, "OWN"), 0) << owner;
            highestTenant = std::max(highestTenant, companyCounter(tenant, "TEN"));
        }
    }
    // Alone online the device takes the very next code; two at once may leave a gap where one drew again.
    if (GetParam().link == Link::secondOffline)
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM partners WHERE code = 'TEN-0002' AND id = ?", {tenants[0]}), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();
    // Back online the company's series goes on after its own codes.
    const std::int64_t later = PropertyAccounts(property.contextOn(unownedDevice(*gateways[1]))).quickAddPartner("", "سارة", "TEN");
    EXPECT_GT(companyCounter(queryScalar(*devices.direct, "SELECT code FROM partners WHERE id = ?", {later})->toText(), "TEN"), highestTenant);
}

// Each device saves a building with no code, online at once or cut off, after B002 was deleted: every one
// arrives with a code of its own. Online the codes go on after the highest in use (B004, B005: never the
// freed B003 again); a device cut off keeps its part in the code. A typed code is kept as typed.
TEST_P(RentOnceTest, BuildingsSavedOnTwoDevicesKeepTheirOwnCodes) {
    PropertyFixture property;
    property.addWarehouse();
    PropertyRepository here(property.context());
    for (const char* name : {"برج النخيل", "برج الورود", "برج الياسمين"}) here.saveBuilding({{"name", name}, {"code", ""}});
    property.db().execute("DELETE FROM prop_buildings WHERE code = 'B002'");
    property.db().close();
    SyncedDevices devices(property.company().path());
    const std::shared_ptr<SyncedDatabase> gateways[2] = {devices.device(1), devices.device(2)};
    const auto serverInt = [&](const std::string& sql, const Args& args = {}) { return queryInt(*devices.direct, sql, args); };
    std::int64_t made[2][2] = {};
    const int done = testing::bothDo(devices, gateways, GetParam().link, [&](std::size_t i) {
        PropertyRepository repository(property.contextOn(unownedDevice(*gateways[i])));
        for (std::size_t k = 0; k < 2; ++k)
            made[i][k] = repository.saveBuilding({{"name", "مبنى " + std::to_string(i) + "/" + std::to_string(k)}, {"code", ""}});
    });
    EXPECT_EQ(done, 2);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM prop_buildings"), 6) << "a building lost";
    EXPECT_EQ(serverInt("SELECT COUNT(*) - COUNT(DISTINCT code) FROM prop_buildings"), 0) << "a code given twice";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM prop_buildings WHERE code IN ('B002', 'B003') AND id IN (?, ?, ?, ?)",
                        {made[0][0], made[0][1], made[1][0], made[1][1]}),
              0)
        << "the freed code given again";
    const bool apart[2] = {GetParam().link == Link::bothOffline, GetParam().link != Link::bothOnline};
    for (std::size_t i = 0; i < 2; ++i) {
        for (std::size_t k = 0; k < 2; ++k) {
            const std::string code = queryScalar(*devices.direct, "SELECT code FROM prop_buildings WHERE id = ?", {made[i][k]})->toText();
            if (apart[i]) {
                EXPECT_EQ(code, "B000" + std::to_string(i + 1) + "-00" + std::to_string(k + 1)) << "device " << i;
            } else {
                EXPECT_TRUE(code.size() == 4 && code >= "B004" && code <= "B009") << "device " << i << ": " << code;
            }
        }
    }
    if (GetParam().link == Link::secondOffline) {
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM prop_buildings WHERE code = 'B004' AND id = ?", {made[0][0]}), 1)
            << "alone online, the very next code";
    }
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();
    // Back online the company's series goes on after its own codes; a typed code is kept as typed.
    PropertyRepository later(property.contextOn(unownedDevice(*gateways[1])));
    const std::int64_t next = later.saveBuilding({{"name", "برج لاحق"}, {"code", ""}});
    const std::string nextCode = queryScalar(*devices.direct, "SELECT code FROM prop_buildings WHERE id = ?", {next})->toText();
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM prop_buildings WHERE code = ?", {nextCode}), 1) << nextCode;
    EXPECT_GT(nextCode, "B004");
    const std::int64_t typed = later.saveBuilding({{"name", "برج يدوي"}, {"code", "TWR-9"}});
    EXPECT_EQ(queryScalar(*devices.direct, "SELECT code FROM prop_buildings WHERE id = ?", {typed})->toText(), "TWR-9");
}

INSTANTIATE_TEST_SUITE_P(Links, RentOnceTest, testing::everyLink(), testing::linkCaseName);

}  // namespace
}  // namespace tesvar
