// The property repository on a real company file: the unit rows with their lease and arrears columns, the
// board figures, unit numbers per building, owners' shares, buildings, technicians, bulk units, the
// building-wide owner, the hotel link and unlink, and the right every write re-tests.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/counting_gateway.h"
#include "property/repository/property_repository.h"
#include "property/testing/property_fixture.h"

namespace tesvar {
namespace {

using testing::PropertyFixture;
using testing::UnitFields;

// Turns an action into text that a case table can compare: the message of the ValidationError it
// throws, or "(accepted)" when it throws nothing. Other exception types are not caught here, so a
// database error fails the test and is never taken for a refusal.
std::string setupRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "(accepted)";
}

// Two buildings and a tenant in a fresh company file for each test. Units are added by the tests
// themselves, since most of them depend on exact counts or numbers.
class Units : public ::testing::Test {
protected:
    void SetUp() override {
        palms = property.addBuilding("برج النخيل", "B001");
        rose = property.addBuilding("عمارة الورد", "B002");
        tenant = property.addTenant("سالم");
    }
    // Builds a new repository from a newly taken context on each call, so a test that moves
    // property.today or property.now gets a context taken after the change.
    PropertyRepository repo() { return PropertyRepository(property.context()); }
    PropertyFixture property;
    std::int64_t palms = 0, rose = 0, tenant = 0;
};

TEST_F(Units, RowsCarryTheNewestActiveLeaseAndTheOpenInstalmentsDueBeforeToday) {
    const std::int64_t u = property.addUnit(palms, "101", {.status = "leased"});
    property.addLeaseRow(u, tenant, "2025-01-01", "2025-06-30", 12000);
    // Starts after today, 2025-06-15, yet it is the one whose tenant and end date the unit row
    // must show. None of its instalments is due, so all the arrears come from the first lease.
    const std::int64_t second = property.addLeaseRow(u, property.addTenant("نورة"), "2025-07-01", "2026-06-30", 12000);
    // Six rows of the first lease are due before 2025-06-15; one is half paid, one settled within 0.005.
    property.db().execute("UPDATE prop_rent_schedule SET paid = 500, status = 'partial' WHERE no = 1 AND lease_id <> ?", {second});
    // Leaves 0.004 unpaid, less than half a halala, so this instalment must add nothing to the
    // overdue sum.
    property.db().execute("UPDATE prop_rent_schedule SET paid = 999.996, status = 'paid' WHERE no = 2 AND lease_id <> ?", {second});
    const Row row = *repo().getPropertyUnit(u);
    // The lease columns come from the newest active lease alone, while the overdue sum takes in
    // the instalments of every lease on the unit.
    EXPECT_EQ(toIntOrZero(row["lease_id"]), second);
    EXPECT_EQ(row.text("tenant"), "نورة");
    EXPECT_EQ(row.text("lease_end"), "2026-06-30");
    EXPECT_EQ(row.text("building_name"), "برج النخيل");
    EXPECT_EQ(row.text("building_code"), "B001");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(row["overdue"]), 500 + 1000 * 4);  // rows 1 (half), 3, 4, 5, 6
}

// A unit's overdue figure is the sum of its instalments as each shows what is due, in halalas: two of 100.005
// owe 200.02, and two that each show 0.00 owe nothing.
TEST_F(Units, OverdueIsTheSumOfTheHalalasEachInstalmentShows) {
    struct Case {
        const char* name;
        double first, second;  // the two open instalments' amounts, nothing paid
        Halalas overdue;
    };
    // Each instalment is rounded before adding. 100.005 shows as 100.01, so two make 20002
    // halalas, where rounding the raw sum 200.01 would give 20001. Two of 0.004 make 0, where the
    // raw sum 0.008 would round up to 1.
    const Case cases[] = {
        {"two of 100.005", 100.005, 100.005, 20002},
        {"two of 0.004", 0.004, 0.004, 0},
        {"one halala", 0.01, 0, 1},
        {"half a halala", 0.005, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The instalments are removed before the leases they point to. The units of earlier cases
        // stay in the building, which is why each case puts its own name in the unit number.
        property.db().execute("DELETE FROM prop_rent_schedule");
        property.db().execute("DELETE FROM prop_leases");
        const std::int64_t u = property.addUnit(palms, std::string("U-") + c.name, {.status = "leased"});
        const std::int64_t lease = property.addLeaseRow(u, tenant, "2025-01-01", "2025-06-30", 12000);
        // Settles every instalment first, then the next two statements reopen numbers 1 and 2 with
        // the case's amounts. In the opposite order this update would mark those two as paid
        // again.
        property.db().execute("UPDATE prop_rent_schedule SET paid = amount + services + vat, status = 'paid' WHERE lease_id = ?", {lease});
        property.db().execute("UPDATE prop_rent_schedule SET amount = ?, services = 0, vat = 0, paid = 0, status = 'invoiced' "
                              "WHERE lease_id = ? AND no = 1", {c.first, lease});
        property.db().execute("UPDATE prop_rent_schedule SET amount = ?, services = 0, vat = 0, paid = 0, status = 'invoiced' "
                              "WHERE lease_id = ? AND no = 2", {c.second, lease});
        const Row row = *repo().getPropertyUnit(u);
        EXPECT_EQ(toHalalas(toDoubleOrZero(row["overdue"])), c.overdue);
        // The arrears flag must agree with the rounded figure: a unit that shows 0.00 is not in
        // arrears, even with 0.008 left unpaid.
        EXPECT_EQ(unitInArrears(row), c.overdue > 0);
        // Starts at -1, which no case expects, so a unit missing from the list fails even where
        // the right figure is 0.
        Halalas listed = -1;
        for (const Row& r : repo().listPropertyUnits())
            if (toIntOrZero(r["id"]) == u) listed = toHalalas(toDoubleOrZero(r["overdue"]));
        EXPECT_EQ(listed, c.overdue) << "the list reads as the unit does";
    }
}

TEST_F(Units, AnInstalmentDueTodayIsNotYetOverdueAndTheBoundIsTheLocalDay) {
    const std::int64_t u = property.addUnit(palms, "101", {.status = "leased"});
    property.addLeaseRow(u, tenant, "2025-06-15", "2026-06-14", 12000);
    // The first instalment is due on 2025-06-15, which is today, and only those due before today
    // count.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(repo().getPropertyUnit(u)->operator[]("overdue")), 0);
    // At 01:30 in Riyadh on the 16th the UTC date is still the 15th; the row due on the 15th is overdue
    // because the local day is the one bound into the query.
    property.today = "2025-06-16";
    property.now = "2025-06-16T01:30:00";
    // One day later the first monthly instalment, 12000 / 12 = 1000, has become overdue.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(repo().getPropertyUnit(u)->operator[]("overdue")), 1000);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(repo().listPropertyUnits().front()["overdue"]), 1000);
    // A date far from the engine's own clock shows that no date('now') is read.
    property.today = "2027-01-01";
    // By then all twelve instalments are past due: 12 x 1000.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(repo().getPropertyUnit(u)->operator[]("overdue")), 12000);
}

TEST_F(Units, AnEndedLeasesArrearsStayOnAVacantUnitWithoutTenant) {
    const std::int64_t u = property.addUnit(palms, "101");
    // Three monthly instalments of 1000, none of them paid, on a lease that is no longer active.
    property.addLeaseRow(u, tenant, "2025-01-01", "2025-03-31", 12000, "ended");
    const Row row = *repo().getPropertyUnit(u);
    // Only an active lease fills the lease and tenant columns, but what an ended one still owes
    // must stay visible: 3 x 1000 on a vacant unit.
    EXPECT_TRUE(row["lease_id"].isNull());
    EXPECT_EQ(row.text("tenant"), "");
    EXPECT_EQ(row.text("status"), "vacant");
    EXPECT_TRUE(unitInArrears(row));
    EXPECT_DOUBLE_EQ(toDoubleOrZero(row["overdue"]), 3000);
}

TEST_F(Units, ListFiltersOrderAsTextAndKeepInactiveUnitsOut) {
    property.addUnit(palms, "9");
    property.addUnit(palms, "10", {.status = "leased"});
    property.addUnit(rose, "1");
    property.addUnit(rose, "2", {.active = false});
    auto numbers = [](const Rows& rows) {
        std::string out;
        for (const Row& r : rows) out += r.text("unit_no") + " ";
        return out;
    };
    // Unit numbers are compared as text, so 10 comes before 9. The first building's units come
    // before the second's, and the inactive unit 2 is missing.
    EXPECT_EQ(numbers(repo().listPropertyUnits()), "10 9 1 ");
    EXPECT_EQ(numbers(repo().listPropertyUnits({.building = rose})), "1 ");
    EXPECT_EQ(numbers(repo().listPropertyUnits({.status = "leased"})), "10 ");
    // The search is trimmed and also matches the building's name.
    EXPECT_EQ(numbers(repo().listPropertyUnits({.search = " الورد "})), "1 ");
    // Unit 9 stays out although its building's code, B001, contains a 1, so the code is not
    // searched.
    EXPECT_EQ(numbers(repo().listPropertyUnits({.search = "1"})), "10 1 ");
    // An unknown id gives an empty optional and does not throw.
    EXPECT_TRUE(repo().getPropertyUnit(999) == std::nullopt);
}

TEST_F(Units, BoardFiguresFollowTheBuildingAloneNeverTheStatusChipOrSearch) {
    const std::int64_t leased = property.addUnit(palms, "101", {.status = "leased"});
    property.addLeaseRow(leased, tenant, "2024-09-01", "2025-08-14", 12000);  // ends within 60 days; rows overdue
    property.addUnit(palms, "102");
    property.addUnit(palms, "103", {.status = "hotel"});
    property.addUnit(palms, "104", {.status = "maintenance"});
    property.addUnit(palms, "105", {.active = false});
    property.addUnit(rose, "1");
    const UnitBoardFigures palmsFigures = repo().unitBoardStatistics(palms);
    // The inactive unit is left out of the total. Arrears are the ten instalments due from 1
    // September 2024 to 1 June 2025, 10 x 1000; the lease ends exactly 60 days after today, so it
    // counts as ending soon.
    EXPECT_EQ(palmsFigures, (UnitBoardFigures{.total = 4, .leased = 1, .vacant = 1, .hotel = 1, .maintenance = 1,
                                              .endingSoon = 1, .arrears = 10000}));
    // No building means all of them: four active units in the first and one in the second.
    EXPECT_EQ(repo().unitBoardStatistics(std::nullopt).total, 5);
    // A building without units must give zeros throughout, the same as a default-made value.
    EXPECT_EQ(repo().unitBoardStatistics(property.addBuilding("فارغ", "B003")), UnitBoardFigures{});
    // The list follows the chip and the search, the figures never do.
    EXPECT_EQ(repo().listPropertyUnits({.building = palms, .status = "vacant", .search = "102"}).size(), 1u);
    EXPECT_EQ(repo().unitBoardStatistics(palms), palmsFigures);

    const Rows buildings = repo().listBuildingsWithCounts();
    // The empty building added above is listed as well, which makes three.
    ASSERT_EQ(buildings.size(), 3u);
    EXPECT_EQ(buildings[0].text("units"), "4");   // the hotel unit counts, the inactive one does not
    EXPECT_EQ(buildings[0].text("leased"), "1");
}

TEST_F(Units, EndingSoonCountsLeasesUpToSixtyDaysAndThosePastTheirEnd) {
    Row row;
    // Makes a leased unit whose lease ends on the given day. The end date doubles as the unit
    // number, which keeps the numbers distinct within the building.
    auto unitEnding = [&](const char* end) {
        const std::int64_t u = property.addUnit(palms, end, {.status = "leased"});
        property.addLeaseRow(u, tenant, "2024-01-01", end, 1200);
        return *repo().getPropertyUnit(u);
    };
    // From 15 June, 60 days reach 14 August, which still counts; the 15th, tested next, is one day
    // too far.
    EXPECT_TRUE(unitEndingSoon(unitEnding("2025-08-14"), "2025-06-15"));   // today + 60
    EXPECT_FALSE(unitEndingSoon(unitEnding("2025-08-15"), "2025-06-15"));
    EXPECT_TRUE(unitEndingSoon(unitEnding("2025-05-31"), "2025-06-15"));   // past its end, still active
    // A unit with no lease has no end date, and that must not be read as a date already past.
    EXPECT_FALSE(unitEndingSoon(*repo().getPropertyUnit(property.addUnit(palms, "x")), "2025-06-15"));
}

TEST_F(Units, UnitNumbersAreUniqueWithinTheirBuilding) {
    // The number is stored without its surrounding spaces, and a new unit starts vacant although
    // no status is given.
    const std::int64_t id = repo().savePropertyUnit({{"building_id", palms}, {"unit_no", " 12 "}, {"kind", "apartment"}});
    EXPECT_EQ(queryScalar(property.db(), "SELECT unit_no FROM prop_units WHERE id = ?", {id})->toText(), "12");
    EXPECT_EQ(queryScalar(property.db(), "SELECT status FROM prop_units WHERE id = ?", {id})->toText(), "vacant");
    struct Case {
        const char* name;
        ValueMap values;
        std::string refusal;
    };
    // The duplicate test works on the trimmed number, within one building, and leaves out the row
    // being edited, or saving an unchanged number would be refused. The refusal quotes the number
    // as typed, "12 " with its space, hence the two spaces in the expected text.
    const Case cases[] = {
        {"blank number", {{"building_id", palms}, {"unit_no", "   "}}, "رقم الوحدة مطلوب"},
        {"no building", {{"unit_no", "13"}}, "اختر المبنى"},
        {"same number", {{"building_id", palms}, {"unit_no", "12 "}}, "الوحدة 12  موجودة في المبنى"},
        {"other building", {{"building_id", rose}, {"unit_no", "12"}}, "(accepted)"},
        {"itself", {{"id", id}, {"building_id", palms}, {"unit_no", "12"}, {"floor", "3"}}, "(accepted)"},
    };
    for (const Case& c : cases) EXPECT_EQ(setupRefusal([&] { repo().savePropertyUnit(c.values); }), c.refusal) << c.name;
    EXPECT_EQ(queryScalar(property.db(), "SELECT floor FROM prop_units WHERE id = ?", {id})->toText(), "3");
    // The form never writes status, room or activity.
    property.db().execute("UPDATE prop_units SET status = 'leased' WHERE id = ?", {id});
    // The values carry a status and an activity flag, but neither may reach the row. It keeps
    // 'leased' and 1, which the query joins into "leased1".
    repo().savePropertyUnit({{"id", id}, {"building_id", palms}, {"unit_no", "12"}, {"status", "vacant"}, {"is_active", 0}});
    EXPECT_EQ(queryScalar(property.db(), "SELECT status || is_active FROM prop_units WHERE id = ?", {id})->toText(), "leased1");
}

TEST_F(Units, OwnersSharesMustEachBePositiveAndAddUpToAHundred) {
    const std::int64_t u = property.addUnit(palms, "101");
    const std::int64_t a = property.addOwner("أ"), b = property.addOwner("ب"), c = property.addOwner("ج");
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, double>> shares;
        std::string refusal;
    };
    // The tolerance lies between 0.005 and 0.01: 60 + 39.995 = 99.995 passes, while three times
    // 33.33 = 99.99 is refused. A zero share is refused even though the sum is exactly 100. All
    // cases write to the same unit, so the last accepted one decides which owners remain.
    const Case cases[] = {
        {"33.33 three times is a binary sum just over 0.01 away", {{a, 33.33}, {b, 33.33}, {c, 33.33}},
         "مجموع الحصص 99.99٪ — يجب أن يكون 100٪"},
        {"50 and 49.9", {{a, 50}, {b, 49.9}}, "مجموع الحصص 99.9٪ — يجب أن يكون 100٪"},
        {"a zero share", {{a, 100}, {b, 0}}, "الحصة أكبر من صفر"},
        {"33.33, 33.33, 33.34", {{a, 33.33}, {b, 33.33}, {c, 33.34}}, "(accepted)"},
        {"60 and 39.995", {{c, 60}, {a, 39.995}}, "(accepted)"},
    };
    for (const Case& k : cases) EXPECT_EQ(setupRefusal([&] { repo().saveUnitOwners(u, k.shares); }), k.refusal) << k.name;
    const Rows owners = repo().listUnitOwners(u);
    ASSERT_EQ(owners.size(), 2u);  // replaced as a whole, in entry order
    EXPECT_EQ(owners[0].text("name"), "ج");
    EXPECT_EQ(owners[1].text("name"), "أ");
    // An empty list is exempt from the rule of a hundred and removes all the owners.
    repo().saveUnitOwners(u, {});
    EXPECT_TRUE(repo().listUnitOwners(u).empty());
}

TEST_F(Units, BuildingsGetAnAutomaticCodeOnlyWhenNoneIsTyped) {
    // A separate company file is needed because SetUp has already added buildings B001 and B002 to
    // the shared one.
    PropertyFixture fresh;
    PropertyRepository r(fresh.context());
    const std::int64_t first = r.saveBuilding({{"name", "برج"}, {"code", ""}, {"kind", "residential"}});
    EXPECT_EQ(queryScalar(fresh.db(), "SELECT code FROM prop_buildings WHERE id = ?", {first})->toText(), "B001");
    // A typed code is taken as it is, even one that another building already has.
    r.saveBuilding({{"name", "يدوي"}, {"code", "B001"}});
    const std::int64_t third = r.saveBuilding({{"name", "ثالث"}, {"code", "  "}});
    // Both earlier buildings are coded B001, yet the next automatic code is B003 and not B002, so
    // it is not worked out from the highest code in use. A code of spaces counts as none typed.
    EXPECT_EQ(queryScalar(fresh.db(), "SELECT code FROM prop_buildings WHERE id = ?", {third})->toText(), "B003");
    EXPECT_EQ(setupRefusal([&] { r.saveBuilding({{"name", "  "}}); }), "اسم المبنى مطلوب");
    // A row of the list goes back as it is: its counts are not columns.
    Rows listed = r.listBuildingsWithCounts();
    // Copies every column of the listed row, the unit counts included. The save must ignore the
    // names that are not columns of the table and, because an id is present, update that building
    // and return the same id.
    ValueMap edit;
    for (std::size_t i = 0; i < listed[0].size(); ++i) edit.emplace_back(listed[0].columns()[i], listed[0][i]);
    EXPECT_EQ(r.saveBuilding(edit), toIntOrZero(listed[0]["id"]));
}

TEST_F(Units, ATechniciansEditKeepsThePartnerSetOutsideTheForm) {
    const std::int64_t vendor = property.company().addPartner("V-7", "vendor", std::nullopt);
    const std::int64_t id = property.addTechnician("خالد", "سباكة", vendor);
    // The values leave out partner_id. The edit must therefore keep the stored partner; writing a
    // null for the absent name would cut the technician's link to the vendor.
    repo().saveTechnician({{"id", id}, {"name", " خالد سعيد "}, {"mobile", "0555"}, {"specialty", "كهرباء"}});
    const Row row = property.db().query("SELECT * FROM prop_technicians WHERE id = ?", {id}).front();
    EXPECT_EQ(row.text("name"), "خالد سعيد");
    EXPECT_EQ(row.text("specialty"), "كهرباء");
    EXPECT_EQ(toIntOrZero(row["partner_id"]), vendor);
    const std::int64_t fresh = repo().saveTechnician({{"name", "جديد"}, {"mobile", ""}, {"specialty", "أخرى"}});
    // A new technician saved without a partner has a null there.
    EXPECT_TRUE(property.db().query("SELECT partner_id FROM prop_technicians WHERE id = ?", {fresh}).front()["partner_id"].isNull());
    EXPECT_EQ(setupRefusal([&] { repo().saveTechnician({{"name", "  "}}); }), "اسم الفني مطلوب");
    // The edited technician and the new one; the one refused for a blank name was not stored.
    EXPECT_EQ(repo().listActiveTechnicians().size(), 2u);
}

TEST_F(Units, BulkUnitsSkipNumbersPresentAndRefuseWideRanges) {
    property.addUnit(palms, "105");
    struct Case {
        const char* name;
        std::int64_t first, last;
        std::string outcome;
    };
    // The outcome is either the number of units added or the refusal. 101 to 110 is ten numbers,
    // one already present, so nine are added. A last number left empty arrives as -1 and fails
    // like a reversed range.
    const Case cases[] = {
        {"101–110 with 105 present", 101, 110, "9"},
        {"1–502", 1, 502, "المدى غير صالح"},
        {"10–9", 10, 9, "المدى غير صالح"},
        {"empty last number", 1, -1, "المدى غير صالح"},
        {"1–3 plain decimals", 1, 3, "3"},
    };
    for (const Case& c : cases) {
        std::string outcome;
        // When the call throws, outcome is never assigned and stays empty; the check below then
        // compares the refusal text in its place.
        const std::string refusal = setupRefusal([&] {
            outcome = std::to_string(repo().addUnitsInBulk({.buildingId = palms, .floor = "1", .first = c.first,
                                                            .kind = "office", .last = c.last, .area = 80, .annualRent = 30000}));
        });
        EXPECT_EQ(outcome.empty() ? refusal : outcome, c.outcome) << c.name;
    }
    // The numbers are stored without leading zeros: 1, not 001.
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM prop_units WHERE building_id = ? AND unit_no IN ('1', '2', '3')", {palms}), 3);
    // SQLite writes a real number with its decimal part when it is joined to text, hence 30000.0.
    EXPECT_EQ(queryScalar(property.db(), "SELECT kind || rent_amount || status FROM prop_units WHERE unit_no = '110'")->toText(),
              "office30000.0vacant");
    // 1–501 is the widest range accepted.
    EXPECT_EQ(repo().addUnitsInBulk({.buildingId = rose, .first = 1, .last = 501}), 501);
}

TEST_F(Units, OneOwnerForEveryActiveUnitOfABuilding) {
    const std::int64_t a = property.addUnit(palms, "1"), b = property.addUnit(palms, "2");
    property.addUnit(palms, "3", {.active = false});
    const std::int64_t old = property.addOwner("قديم"), owner = property.addOwner("جديد");
    // This unit already has an owner with the whole share. The assignment must replace that share,
    // since adding to it would leave the unit at 200%.
    property.addShare(a, old, 100);
    // Counts the active units only; the inactive unit 3 is neither counted nor given an owner.
    EXPECT_EQ(repo().assignOwnerToAllUnits(palms, owner), 2);
    for (std::int64_t u : {a, b}) {
        const Rows rows = repo().listUnitOwners(u);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(toIntOrZero(rows[0]["owner_id"]), owner);
        EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[0]["share"]), 100);
    }
    EXPECT_EQ(repo().assignOwnerToAllUnits(property.addBuilding("فارغ", "B9"), owner), 0);
    const Rows owners = repo().listOwnersWithUnitCounts();
    EXPECT_EQ(owners[0].text("name"), "جديد");
    // Two units, not three, which confirms that the inactive one received no share.
    EXPECT_EQ(owners[0].text("units"), "2");
}

TEST_F(Units, TheGenericRowSaveNamesOnlyPropertyTables) {
    // These are std::invalid_argument and not ValidationError: a wrong table is a mistake in the
    // calling code, not a message for the user.
    EXPECT_THROW(repo().savePropertyRow("users", std::nullopt, {{"username", "x"}}), std::invalid_argument);
    // Column names are part of the SQL text and cannot be bound as parameters, so a name that is
    // not a plain column is refused before anything runs.
    EXPECT_THROW(repo().savePropertyRow("prop_units", std::nullopt, {{"unit_no) VALUES ('x'); --", "x"}}), std::invalid_argument);
    // The id passed in is returned even when no row has it, so the return value does not prove
    // that something was saved. The count below shows that no row was inserted either.
    EXPECT_EQ(repo().savePropertyRow("prop_owners", 999, {{"name", "x"}}), 999);  // no such row: nothing changes
    EXPECT_EQ(property.count("prop_owners"), 0);
}

// Adds one vacant unit, B001 number 101, and two room types to the Units set-up, for the tests
// that tie a unit to a hotel room.
class HotelLink : public Units {
protected:
    void SetUp() override {
        // Has to run first: the unit below needs the building it creates.
        Units::SetUp();
        unit = property.addUnit(palms, "101", {.floor = "1"});
        type = property.addRoomType("STD", "غرفة قياسية");
        suite = property.addRoomType("STE", "جناح");
    }
    std::int64_t unit = 0, type = 0, suite = 0;
};

TEST_F(HotelLink, LinkMakesTheRoomAndRunsTheUnitFurnished) {
    const std::int64_t room = repo().linkUnitToHotelRoom(unit, type);
    const Row r = property.db().query("SELECT * FROM htl_rooms WHERE id = ?", {room}).front();
    // The room number is the building's code, a dash and the unit number, which keeps units 101 of
    // two buildings apart in the hotel.
    EXPECT_EQ(r.text("room_no"), "B001-101");
    EXPECT_EQ(r.text("floor"), "1");
    EXPECT_EQ(r.text("hk_status"), "clean");
    EXPECT_EQ(toIntOrZero(r["type_id"]), type);
    const Row u = *repo().getPropertyUnit(unit);
    EXPECT_EQ(u.text("status"), "hotel");
    EXPECT_EQ(u.text("furnished"), "1");
    EXPECT_EQ(toIntOrZero(u["room_id"]), room);
    // Linking again returns the same room and writes nothing.
    const std::string before = property.company().dump();
    // A different type is passed on purpose: on a unit already linked it is ignored, and the room
    // keeps its first type.
    EXPECT_EQ(repo().linkUnitToHotelRoom(unit, suite), room);
    EXPECT_EQ(property.company().dump(), before);
}

TEST_F(HotelLink, RefusalsLeaveNoRoomBehind) {
    const std::int64_t leased = property.addUnit(palms, "102", {.status = "leased"});
    property.addLeaseRow(leased, tenant, "2025-01-01", "2025-12-31", 12000);
    const std::int64_t taken = property.addUnit(palms, "103");
    // A hotel room that no unit points to already has the number this unit would get, B001-103.
    property.db().execute("INSERT INTO htl_rooms (room_no, type_id) VALUES ('B001-103', ?)", {type});
    const std::string before = property.company().dump();
    EXPECT_EQ(setupRefusal([&] { repo().linkUnitToHotelRoom(999, type); }), "الوحدة غير موجودة");
    EXPECT_EQ(setupRefusal([&] { repo().linkUnitToHotelRoom(leased, type); }), "على الوحدة عقد إيجار ساري — أنهِه أولاً");
    EXPECT_EQ(setupRefusal([&] { repo().linkUnitToHotelRoom(taken, type); }), "في الفندق غرفةٌ برقم B001-103");
    // The whole file is compared, so a refusal may not leave behind a room, a changed status or
    // any other trace.
    EXPECT_EQ(property.company().dump(), before);
}

TEST_F(HotelLink, AnUnlinkedUnitCanBeLinkedAgainThroughItsOwnRoom) {
    const std::int64_t room = repo().linkUnitToHotelRoom(unit, type);
    repo().unlinkUnitFromHotelRoom(unit);
    Row u = *repo().getPropertyUnit(unit);
    // The unlink clears the unit's status and room but leaves it furnished. The room row is kept
    // and only made inactive, which is what lets the next link find it again.
    EXPECT_EQ(u.text("status"), "vacant");
    EXPECT_TRUE(u["room_id"].isNull());
    EXPECT_EQ(u.text("furnished"), "1");
    EXPECT_EQ(queryScalar(property.db(), "SELECT is_active FROM htl_rooms WHERE id = ?", {room})->toText(), "0");

    // The relink brings the same room back, with the type now chosen.
    EXPECT_EQ(repo().linkUnitToHotelRoom(unit, suite), room);
    EXPECT_EQ(queryScalar(property.db(), "SELECT is_active || '/' || type_id FROM htl_rooms WHERE id = ?", {room})->toText(),
              "1/" + std::to_string(suite));
    // Still one room: the relink reactivated the old row. A second insert would need the number
    // that row already holds.
    EXPECT_EQ(property.count("htl_rooms"), 1);
    EXPECT_EQ(repo().getPropertyUnit(unit)->text("status"), "hotel");
}

// A unit update that fails: the room written before it must go too, or it would block every retry.
class FailingUnitWrite : public testing::CountingGateway {
public:
    using CountingGateway::CountingGateway;
    // Fails only on statements that begin with exactly "UPDATE prop_units" and passes the rest to
    // the real file. The writes to the rooms table therefore go through, which puts the failure in
    // the middle of a link or unlink.
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        if (sql.starts_with("UPDATE prop_units")) throw DbException("disk I/O error");
        return CountingGateway::execute(sql, args);
    }
};

TEST_F(HotelLink, ALinkOrUnlinkThatFailsHalfwayLeavesNothingBehind) {
    FailingUnitWrite failing(property.db());
    // The gateway is a local variable, so the shared pointer gets a deleter that does nothing; the
    // default one would delete an object on the stack. The repository is declared after the
    // gateway and so is destroyed before it.
    PropertyRepository broken(property.contextOn(std::shared_ptr<DataGateway>(&failing, [](DataGateway*) {})));
    const std::string before = property.company().dump();
    EXPECT_THROW(broken.linkUnitToHotelRoom(unit, type), DbException);
    // Equal dumps mean that the room row, written before the failing unit update, was rolled back
    // with it.
    EXPECT_EQ(property.company().dump(), before);
    // The retry is not refused for a room number the failed attempt took.
    const std::int64_t room = repo().linkUnitToHotelRoom(unit, type);
    const std::string linked = property.company().dump();
    EXPECT_THROW(broken.unlinkUnitFromHotelRoom(unit), DbException);
    // The same for the unlink: the room must not stay inactive while the unit still points to it.
    EXPECT_EQ(property.company().dump(), linked);
    EXPECT_EQ(queryScalar(property.db(), "SELECT is_active FROM htl_rooms WHERE id = ?", {room})->toText(), "1");
}

TEST_F(HotelLink, AnInactiveRoomThatAnotherUnitPointsAtStaysTaken) {
    const std::int64_t room = repo().linkUnitToHotelRoom(unit, type);
    repo().unlinkUnitFromHotelRoom(unit);
    const std::int64_t other = property.addUnit(rose, "7");
    // Points a second unit at the inactive room, so the room is no longer free for its first unit
    // to take back.
    property.db().execute("UPDATE prop_units SET room_id = ? WHERE id = ?", {room, other});
    // Reactivating the room here would leave two units sharing it, so the number counts as taken
    // although the room is inactive.
    EXPECT_EQ(setupRefusal([&] { repo().linkUnitToHotelRoom(unit, type); }), "في الفندق غرفةٌ برقم B001-101");
}

TEST_F(HotelLink, UnlinkIsRefusedWhileTheRoomHasLiveReservations) {
    const std::int64_t room = repo().linkUnitToHotelRoom(unit, type);
    const std::int64_t guest = property.db().execute("INSERT INTO htl_guests (name) VALUES ('ضيف')");
    property.db().execute(
        "INSERT INTO htl_reservations (conf_no, status, guest_id, type_id, room_id, arrival, departure) "
        "VALUES ('R1', 'confirmed', ?, ?, ?, '2025-07-01', '2025-07-03')",
        {guest, type, room});
    // The confirmed reservation lies in the future, with nobody in the room yet, and still blocks
    // the unlink.
    EXPECT_EQ(setupRefusal([&] { repo().unlinkUnitFromHotelRoom(unit); }), "على الغرفة حجوزاتٌ قائمة");
    EXPECT_EQ(repo().getPropertyUnit(unit)->text("status"), "hotel");
    // A checked-out reservation is no longer live, so the same unlink now goes through.
    property.db().execute("UPDATE htl_reservations SET status = 'checked_out'");
    repo().unlinkUnitFromHotelRoom(unit);
    EXPECT_EQ(repo().getPropertyUnit(unit)->text("status"), "vacant");
    repo().unlinkUnitFromHotelRoom(unit);  // no room: nothing happens
    // An unknown unit is passed over in silence here, whereas linking one is refused with a
    // message.
    repo().unlinkUnitFromHotelRoom(999);
}

TEST_F(Units, EveryWriteOfTheSetUpNeedsTheSetUpRight) {
    const std::int64_t u = property.addUnit(palms, "101");
    const std::int64_t owner = property.addOwner("م");
    property.addRoomType("STD", "قياسية");
    const std::string before = property.company().dump();
    // This user may view property and work on leases but lacks the set-up right, so neither of
    // those two may open these writes.
    PropertyRepository refused(property.contextWith({"property.view", "property.leases"}));
    // The unlink is in the list although this unit has no room and a permitted user's call would
    // do nothing: the right has to be tested before the method looks at the data.
    const std::function<void()> writes[] = {
        [&] { refused.savePropertyUnit({{"building_id", palms}, {"unit_no", "9"}}); },
        [&] { refused.saveUnitOwners(u, {{owner, 100}}); },
        [&] { refused.saveBuilding({{"name", "x"}}); },
        [&] { refused.saveTechnician({{"name", "x"}}); },
        [&] { refused.addUnitsInBulk({.buildingId = palms, .first = 1, .last = 2}); },
        [&] { refused.assignOwnerToAllUnits(palms, owner); },
        [&] { refused.linkUnitToHotelRoom(u, 1); },
        [&] { refused.unlinkUnitFromHotelRoom(u); },
    };
    for (const auto& write : writes) EXPECT_EQ(setupRefusal(write), "لا تملك صلاحية: إعداد المباني والوحدات");
    // None of the refused calls may have written anything before its right was tested.
    EXPECT_EQ(property.company().dump(), before);
}

}  // namespace
}  // namespace tesvar
