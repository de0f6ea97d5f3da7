// Creating a lease on a real company file: the refusals in their order with the file unchanged after each,
// the lease, its schedule and the unit written together or not at all, the lease number drawn from its
// sequence, the quick tenant with its ledger account and a code that never repeats, and the expiring list.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/counting_gateway.h"
#include "property/leases/lease_service.h"
#include "property/records/rent_schedule.h"
#include "property/testing/property_fixture.h"

namespace tesvar {
namespace {

using testing::CountingGateway;
using testing::PropertyFixture;
using testing::UnitFields;

// Turns the outcome of an action into text, so that one EXPECT_EQ can check either a refusal's
// wording or "(accepted)". Only ValidationError is caught: a DbException leaves the helper and
// fails the test, so a storage error cannot pass for a refusal.
std::string leaseRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "(accepted)";
}

// GoogleTest builds a new object of this class for each test, so the rows made in SetUp and the
// ids kept here are not shared between tests.
class LeaseCreation : public ::testing::Test {
protected:
    void SetUp() override {
        building = property.addBuilding("برج النخيل", "B001");
        // The unit's own rent of 36000 differs from the 12000 in lease(), so a schedule of 1000 a
        // month can only come from the lease terms, not from the unit, which would give 3000.
        unit = property.addUnit(building, "101", {.rent = 36000});
        shop = property.addUnit(building, "G1", {.kind = "shop"});
        tenant = property.addTenant("سالم العتيبي");
    }
    // Valid terms for the vacant unit, returned by value so that a test can spoil one field
    // without touching another test's copy. Fields not named here keep NewLease's own defaults.
    NewLease lease(const char* start = "2025-01-01", const char* end = "2025-12-31") const {
        return {.unitId = unit, .tenantId = tenant, .startDate = start, .endDate = end, .annualRent = 12000};
    }
    PropertyFixture property;
    std::int64_t building = 0, unit = 0, shop = 0, tenant = 0;
};

TEST_F(LeaseCreation, WritesTheLeaseItsScheduleAndTheUnitsStatus) {
    NewLease terms = lease();
    terms.annualServices = 1200;
    terms.deposit = 2000;
    // The spaces around the number must be gone in the saved row, while the blank notes below must
    // become NULL rather than an empty string.
    terms.ejarNo = "  20250001  ";
    terms.notes = "   ";
    const std::int64_t id = LeaseService(property.context()).createLease(terms);

    const Row row = property.db().query("SELECT * FROM prop_leases WHERE id = ?", {id}).front();
    EXPECT_EQ(row.text("lease_no"), "L-2025-0001");
    EXPECT_EQ(row.text("status"), "active");
    EXPECT_EQ(row.text("ejar_no"), "20250001");
    EXPECT_TRUE(row["notes"].isNull());
    // The fixture's clock stands at 2025-06-15 10:00, so the time written can be compared exactly.
    EXPECT_EQ(row.text("created_at"), "2025-06-15T10:00:00");
    EXPECT_EQ(row.text("user_id"), "1");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(row["deposit_paid"]), 0);
    EXPECT_EQ(row.text("commercial"), "0");

    // Twelve monthly rows are expected: 12000 / 12 = 1000 of rent and 1200 / 12 = 100 of services
    // in each, kept in separate columns. The last period must end on the lease's own end date.
    const Rows schedule = property.db().query("SELECT * FROM prop_rent_schedule WHERE lease_id = ? ORDER BY no", {id});
    ASSERT_EQ(schedule.size(), 12u);
    EXPECT_EQ(schedule[0].text("due_date"), "2025-01-01");
    EXPECT_EQ(schedule[11].text("period_to"), "2025-12-31");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(schedule[0]["amount"]), 1000);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(schedule[0]["services"]), 100);
    // A new row is due but has no invoice yet. Creating a lease plans the money without posting
    // it, which is why the journals must still be empty below.
    EXPECT_EQ(schedule[0].text("status"), "due");
    EXPECT_TRUE(schedule[0]["invoice_id"].isNull());
    EXPECT_EQ(queryScalar(property.db(), "SELECT status FROM prop_units WHERE id = ?", {unit})->toText(), "leased");
    EXPECT_EQ(property.count("journals"), 0);
    EXPECT_EQ(property.count("audit_log"), 0);
}

TEST_F(LeaseCreation, RefusesInOrderAndLeavesTheFileAsItWas) {
    const std::int64_t hotelUnit = property.addUnit(building, "102", {.status = "hotel"});
    // The shop is taken up to and including 2025-06-30, and the unit below has only an ended lease
    // over 2024. The overlap cases further down are built around these two rows.
    property.addLeaseRow(shop, tenant, "2025-01-01", "2025-06-30", 12000);
    property.addLeaseRow(unit, tenant, "2024-01-01", "2024-12-31", 12000, "ended");
    // The dump is taken after the setup rows are in, so a difference found later can only come
    // from the refused attempt.
    const std::string before = property.company().dump();
    // Starts from valid terms each time, lets the case spoil them and tries to save. The parameter
    // is auto so that it takes both the std::function of a case and a plain lambda.
    auto withTerms = [&](auto change) {
        NewLease terms = lease();
        change(terms);
        return leaseRefusal([&] { LeaseService(property.context()).createLease(terms); });
    };
    // The changes are held as std::function because each lambda has a type of its own, and some
    // capture the ids of this test while others capture nothing.
    struct Case {
        const char* name;
        std::function<void(NewLease&)> change;
        std::string refusal;
    };
    // In the last case the new lease starts on 2025-06-30, the very day the shop's active lease
    // ends. Both ends of a lease belong to it, so a single shared day is already an overlap.
    const Case cases[] = {
        // Each case breaks one rule and every later one, so only the order picks the message.
        {"not a date", [](NewLease& l) { l.startDate = "2025-02-30"; l.annualRent = 0; }, invalidDateMessage("2025-02-30")},
        {"end equals start", [](NewLease& l) { l.endDate = l.startDate; l.annualRent = 0; l.frequency = "x"; },
         "نهاية العقد بعد بدايته"},
        {"no rent, only services", [&](NewLease& l) { l.annualRent = 0; l.annualServices = 500; l.frequency = "x"; l.unitId = 999; },
         "أدخل الإيجار السنوي"},
        {"unknown frequency", [&](NewLease& l) { l.frequency = "weekly"; l.unitId = 999; }, "دورية غير معروفة"},
        {"no such unit", [&](NewLease& l) { l.unitId = 999; }, "الوحدة غير موجودة"},
        {"hotel-run unit", [&](NewLease& l) { l.unitId = hotelUnit; }, "الوحدة مفروشة تُدار من الفندق — افكك ربطها أولاً"},
        {"one common day with an active lease", [&](NewLease& l) { l.unitId = shop; l.startDate = "2025-06-30"; l.endDate = "2026-06-29"; },
         "على الوحدة عقدٌ ساري في هذه المدة"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withTerms(c.change), c.refusal) << c.name;
        // Compared after each case rather than once at the end, so a write left behind is reported
        // under the name of the case that made it.
        EXPECT_EQ(property.company().dump(), before) << c.name;
    }
    // Overlapping only an ended lease is accepted; so is the day after the active lease ends.
    EXPECT_EQ(withTerms([&](NewLease& l) { l.unitId = shop; l.startDate = "2025-07-01"; l.endDate = "2026-06-30"; }), "(accepted)");
    EXPECT_EQ(withTerms([&](NewLease& l) { l.unitId = unit; l.startDate = "2024-03-01"; l.endDate = "2024-09-30"; }), "(accepted)");
}

TEST_F(LeaseCreation, ARenewalIsNotRefusedForOverlappingTheLeaseItRenews) {
    const std::int64_t old = property.addLeaseRow(unit, tenant, "2025-01-01", "2025-12-31", 12000);
    // The renewal begins on the last day of the old lease, so the two share one day and the
    // ordinary overlap rule applies until renewOf is set.
    NewLease renewal = lease("2025-12-31", "2026-12-30");
    EXPECT_EQ(leaseRefusal([&] { LeaseService(property.context()).createLease(renewal); }), "على الوحدة عقدٌ ساري في هذه المدة");
    // Naming the old lease takes it out of the overlap check. The same terms then pass, which also
    // shows that the refused attempt above left no active lease of its own in the way.
    renewal.renewOf = old;
    EXPECT_EQ(leaseRefusal([&] { LeaseService(property.context()).createLease(renewal); }), "(accepted)");
}

TEST_F(LeaseCreation, ARefusedUserChangesNothing) {
    const std::string before = property.company().dump();
    // The terms are valid, so the missing right is the one reason left for a refusal, and its
    // message names the right in words.
    EXPECT_EQ(leaseRefusal([&] { LeaseService(property.contextWith({"property.view"})).createLease(lease()); }),
              "لا تملك صلاحية: إنشاء عقود الإيجار وتجديدها وإنهاؤها");
    EXPECT_EQ(property.company().dump(), before);
}

// A gateway whose unit update fails: the lease and its rows must go with it.
class FailingUnitUpdate : public CountingGateway {
public:
    using CountingGateway::CountingGateway;
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        // The statement is recognised by how its text begins; everything else goes on to the real
        // gateway. If the service worded this update differently the failure would not fire, and
        // the EXPECT_THROW in the test below would report it.
        if (sql.starts_with("UPDATE prop_units")) throw DbException("disk I/O error");
        return CountingGateway::execute(sql, args);
    }
};

TEST_F(LeaseCreation, AFailureInTheSaveUndoesTheLeaseTheRowsAndTheNumber) {
    const std::string before = property.company().dump();
    FailingUnitUpdate failing(property.db());
    // The context wants a shared_ptr, but the gateway lives on the stack, so the deleter does
    // nothing. The gateway is declared before the context and therefore outlives it.
    PropertyContext context = property.contextOn(std::shared_ptr<DataGateway>(&failing, [](DataGateway*) {}));
    // The storage error must come out of createLease as it is, not turned into a ValidationError.
    EXPECT_THROW(LeaseService(context).createLease(lease()), DbException);
    EXPECT_EQ(property.company().dump(), before);
    // The number was not used up: the next lease still gets the first one.
    const std::int64_t id = LeaseService(property.context()).createLease(lease());
    EXPECT_EQ(queryScalar(property.db(), "SELECT lease_no FROM prop_leases WHERE id = ?", {id})->toText(), "L-2025-0001");
}

TEST_F(LeaseCreation, NumbersComeFromTheSequenceNotFromTheRowsCount) {
    for (int i = 0; i < 7; ++i) {
        // Each lease gets its own unit, because seven leases with the same dates on one unit would
        // be refused as overlapping.
        const std::int64_t u = property.addUnit(building, "A" + std::to_string(i));
        LeaseService(property.context()).createLease({.unitId = u, .tenantId = tenant, .startDate = "2024-01-01",
                                                      .endDate = "2024-12-31", .annualRent = 1000});
    }
    // A lease removed by hand no longer lets the count hand out a number twice.
    property.db().execute("DELETE FROM prop_leases WHERE lease_no = 'L-2024-0007'");
    // With 0007 deleted six rows remain, so a number worked out from the count would be 0007
    // again; the sequence gives 0008. The year in the number follows the lease's start date, here
    // 2026, while the counter runs on across years.
    const std::int64_t id = LeaseService(property.context()).createLease(lease("2026-01-01", "2026-12-31"));
    EXPECT_EQ(queryScalar(property.db(), "SELECT lease_no FROM prop_leases WHERE id = ?", {id})->toText(), "L-2026-0008");
    // As many distinct numbers as rows means that no number was given twice.
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(DISTINCT lease_no) FROM prop_leases"), property.count("prop_leases"));
}

// A context without a gateway must be refused when the service is built, not at its first query:
// the try block holds nothing but the construction.
TEST(LeaseServiceContext, NoGatewayIsNoDatabase) {
    PropertyContext none;
    try {
        LeaseService service(none);
        // FAIL() ends the test here, so a constructor that throws nothing cannot slip through to
        // the checks below.
        FAIL();
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "لا يوجد اتصال بقاعدة البيانات");
    }
    // The braces matter: PropertyAccounts(none) with parentheses would be read as the declaration
    // of a new variable called none, and the context would never be passed.
    EXPECT_THROW(PropertyAccounts{none}, DbException);
    EXPECT_THROW(MaintenanceService{none}, DbException);
}

class QuickTenant : public ::testing::Test {
protected:
    PropertyFixture property;
};

TEST_F(QuickTenant, GetsTheNextCodeItsAccountAndTheTaxFlag) {
    PropertyAccounts accounts(property.context());
    // The name and the tax number come with spaces to be trimmed. Having a tax number is what sets
    // is_taxable to 1; the partner below without one gets 0. No kind is passed, and the partner is
    // saved as a customer.
    const std::int64_t first = accounts.quickAddPartner("0501234567", "  مؤسسة الريان  ", "TEN", " 300000000000003 ");
    const Row row = property.db().query("SELECT * FROM partners WHERE id = ?", {first}).front();
    EXPECT_EQ(row.text("code"), "TEN-0001");
    EXPECT_EQ(row.text("name"), "مؤسسة الريان");
    EXPECT_EQ(row.text("kind"), "customer");
    EXPECT_EQ(row.text("is_taxable"), "1");
    EXPECT_FALSE(row["account_id"].isNull());
    const std::int64_t second = accounts.quickAddPartner("", "فهد", "TEN");
    EXPECT_EQ(queryScalar(property.db(), "SELECT code FROM partners WHERE id = ?", {second})->toText(), "TEN-0002");
    EXPECT_EQ(queryScalar(property.db(), "SELECT is_taxable FROM partners WHERE id = ?", {second})->toText(), "0");
    EXPECT_EQ(leaseRefusal([&] { accounts.quickAddPartner("", "   ", "TEN"); }), "الاسم مطلوب");
}

TEST_F(QuickTenant, ADeletedPartnerNeverMakesACodeRepeat) {
    PropertyAccounts accounts(property.context());
    const std::int64_t first = accounts.quickAddPartner("", "أ", "TEN");
    accounts.quickAddPartner("", "ب", "TEN");
    // One partner with a TEN number is left, TEN-0002. A code made from the count would be
    // TEN-0002 again, while one past the highest number gives TEN-0003.
    property.db().execute("DELETE FROM partners WHERE id = ?", {first});
    // Codes of the prefix that are not numbered by it do not count: TEN-X, TENANT-9.
    property.addTenant("يدوي", "TEN-X1");
    property.addTenant("آخر", "TENANT-9");
    const std::int64_t third = accounts.quickAddPartner("", "ج", "TEN");
    EXPECT_EQ(queryScalar(property.db(), "SELECT code FROM partners WHERE id = ?", {third})->toText(), "TEN-0003");
    // Each prefix is numbered by itself: the first OWN partner gets 0001 although TEN has already
    // reached 0003.
    const std::int64_t owner = accounts.quickAddPartner("", "مالك", "OWN", {}, "vendor");
    EXPECT_EQ(queryScalar(property.db(), "SELECT code FROM partners WHERE id = ?", {owner})->toText(), "OWN-0001");
}

TEST_F(QuickTenant, NeedsTheLeasesRightForATenantAndTheOwnersRightForAnOwner) {
    const std::string before = property.company().dump();
    // Each user here holds the right that the other case needs, so a check that accepted either
    // right for both prefixes would be caught.
    PropertyAccounts viewer(property.contextWith({"property.view", "property.owners"}));
    EXPECT_EQ(leaseRefusal([&] { viewer.quickAddPartner("", "س", "TEN"); }), "لا تملك صلاحية: إنشاء عقود الإيجار وتجديدها وإنهاؤها");
    PropertyAccounts leasing(property.contextWith({"property.leases"}));
    EXPECT_EQ(leaseRefusal([&] { leasing.quickAddPartner("", "س", "OWN", {}, "vendor"); }),
              "لا تملك صلاحية: الملّاك وكشوفهم ورسوم الجمعية");
    EXPECT_EQ(property.company().dump(), before);
}

TEST_F(LeaseCreation, ListsLeasesExpiringLeasesAndTenantChoices) {
    const std::int64_t a = property.addLeaseRow(unit, tenant, "2024-07-01", "2025-06-30", 12000);
    property.addLeaseRow(shop, tenant, "2024-08-01", "2025-07-31", 12000);
    property.addLeaseRow(shop, tenant, "2023-08-01", "2024-07-31", 12000, "ended");
    // The range is matched on the end date with both ends included: the second lease ends on
    // 2025-07-31, the last day asked for. The earliest to end comes first.
    const Rows expiring = LeaseService(property.context()).listExpiringLeases("2025-06-01", "2025-07-31");
    ASSERT_EQ(expiring.size(), 2u);
    EXPECT_EQ(toIntOrZero(expiring[0]["id"]), a);
    EXPECT_EQ(expiring[0].text("building_name"), "برج النخيل");
    EXPECT_EQ(expiring[0].text("tenant"), "سالم العتيبي");
    EXPECT_EQ(expiring[1].text("unit_no"), "G1");
    // The first lease ends on 2025-06-30, one day after this range, so nothing is listed.
    EXPECT_EQ(LeaseService(property.context()).listExpiringLeases("2025-06-01", "2025-06-29").size(), 0u);

    // An empty search lists leases of every status, the highest id first. Searching for G1 finds
    // the shop's two leases, and the status argument narrows them to one.
    const Rows all = LeaseService(property.context()).listLeases("");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_GT(toIntOrZero(all[0]["id"]), toIntOrZero(all[1]["id"]));
    EXPECT_EQ(LeaseService(property.context()).listLeases("G1", "active").size(), 1u);
    EXPECT_EQ(LeaseService(property.context()).listLeaseRentSchedule(a).size(), 12u);

    // The choices for a new lease must leave out the partner coded HTL-GUESTS as well as vendors.
    // The map goes from partner id to name, so the guests' partner is looked for by its name.
    property.addTenant("الضيوف", "HTL-GUESTS");
    const std::int64_t vendor = property.company().addPartner("V-1", "vendor", std::nullopt);
    const auto choices = LeaseService(property.context()).loadTenantChoices();
    EXPECT_TRUE(choices.contains(tenant));
    EXPECT_FALSE(choices.contains(vendor));
    for (const auto& [id, name] : choices) EXPECT_NE(name, "الضيوف");
}

}  // namespace
}  // namespace tesvar
