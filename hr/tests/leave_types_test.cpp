/*
 * Checks the leave type catalogue against a seeded company database: what the seed statements
 * insert, which saves are refused, how a type is stored and edited, and how leave days are
 * counted. The company fixture runs the seed first, and the tests then work through the leave type
 * service while reading the tables directly to confirm the effect. Refusals are turned into text
 * so a test can compare the exact message. Where nothing may change, a text dump of the table is
 * taken before the action and compared afterwards.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/hr_seed.h"
#include "hr/leave/leave_balance.h"
#include "hr/leave/leave_types.h"
#include "hr/testing/attendance_fixture.h"

using namespace tesvar;
using tesvar::testing::AttendanceCompany;

namespace {

// The constructor runs the seed batch, so each test starts with the catalogue filled and can look
// a type up by its code instead of relying on a fixed id.
struct TypesCompany {
    AttendanceCompany company;
    TypesCompany() { company.db().batch(hrLeaveTypeSeedStatements(false)); }
    std::int64_t typeId(const std::string& code) {
        return queryInt(company.db(), "SELECT id FROM hr_leave_types WHERE code = ?", {code});
    }
    // Joins all columns of all types in id order and appends the number of audit rows. Comparing
    // two of these texts therefore shows a changed cell, an added or removed type, and also a
    // write that left nothing but an audit entry.
    std::string snapshot() {
        std::string out;
        for (const Row& r : company.db().query("SELECT * FROM hr_leave_types ORDER BY id")) {
            for (const Value& v : r.values()) out += v.toText() + "|";
            out += "\n";
        }
        return out + std::to_string(company.count("audit_log"));
    }
};

// Returns the message of a ValidationError, or "saved" when the body ran to its end. Other
// exception types are not caught, so they fail the test instead of passing for a refusal.
std::string refusal(const std::function<void()>& body) {
    try {
        body();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "saved";
}

}  // namespace

TEST(LeaveTypes, TheSeedsAreElevenAndNeverOverwriteAStoredType) {
    TypesCompany s;
    const LeaveTypeService service(s.company.context());
    ASSERT_EQ(service.listLeaveTypes().size(), 11u);
    const LeaveType iddah = service.leaveTypeById(s.typeId("IDDAH"));
    EXPECT_EQ(iddah.rule, "fixed");
    EXPECT_DOUBLE_EQ(iddah.days, 130);
    EXPECT_DOUBLE_EQ(service.leaveTypeById(s.typeId("UNPAID")).paid, 0);
    // Name, days and the active flag are all changed by hand, so a second seeding that overwrote
    // any of them would show in the snapshot.
    s.company.db().execute("UPDATE hr_leave_types SET name = 'زواج', days = 7, is_active = 0 WHERE code = 'MARRIAGE'");
    const std::string before = s.snapshot();
    s.company.db().batch(hrLeaveTypeSeedStatements(false));
    EXPECT_EQ(s.snapshot(), before);
    EXPECT_FALSE(service.leaveTypeById(s.typeId("MARRIAGE")).is_active);
    EXPECT_EQ(refusal([&] { service.leaveTypeById(9999); }), "نوع الإجازة غير موجود");
}

TEST(LeaveTypes, RefusalsLeaveTheCatalogueAsItWas) {
    TypesCompany s;
    struct Case {
        std::string what;
        LeaveType type;
        std::optional<std::set<std::string>> rights;
        std::string message;
    };
    // An empty message means that the save has to be refused but its wording is not compared. The
    // last case uses it: a valid type saved by a user who holds hr.view alone.
    const Case cases[] = {
        {"blank code", {.code = "  ", .name = "اختبار"}, std::nullopt, "رمز النوع واسمه مطلوبان"},
        {"blank name", {.code = "EXAM2", .name = " "}, std::nullopt, "رمز النوع واسمه مطلوبان"},
        {"150 %", {.code = "EXAM2", .name = "اختبار", .paid = 1.5}, std::nullopt, "نسبة الأجر من 0 إلى 1"},
        {"negative pay", {.code = "EXAM2", .name = "اختبار", .paid = -0.1}, std::nullopt, "نسبة الأجر من 0 إلى 1"},
        {"used code with spaces", {.code = " HAJJ ", .name = "حج"}, std::nullopt, "رمز النوع مستخدم:  HAJJ "},
        {"no right", {.code = "EXAM2", .name = "اختبار"}, std::set<std::string>{"hr.view"}, ""},
    };
    const std::string before = s.snapshot();
    for (const Case& c : cases) {
        // The save takes the type by reference and can write an id into it, so it works on a copy
        // of the constant case. The id still being 0 afterwards shows that a refused save leaves
        // the caller's object marked as new.
        LeaveType type = c.type;
        const std::string got = refusal([&] { LeaveTypeService(s.company.context(c.rights)).saveLeaveType(type); });
        if (c.message.empty()) EXPECT_NE(got, "saved") << c.what;
        else EXPECT_EQ(got, c.message) << c.what;
        EXPECT_EQ(type.id, 0) << c.what;
    }
    EXPECT_EQ(s.snapshot(), before);
}

TEST(LeaveTypes, SavingANewTypeAndEditingOneThatKeepsItsCode) {
    TypesCompany s;
    const LeaveTypeService service(s.company.context());
    const std::int64_t audit = s.company.count("audit_log");
    // 0 and 1 are the two ends of the allowed pay share, and both must be accepted; 1.5 and -0.1
    // are refused in the test above.
    for (double paid : {0.0, 1.0}) {
        LeaveType type{.code = paid == 0 ? " STUDY " : "TRAIN", .name = " دراسية ", .rule = "", .paid = paid, .is_active = true};
        const std::int64_t id = service.saveLeaveType(type);
        EXPECT_EQ(type.id, id);
        const LeaveType stored = service.leaveTypeById(id);
        EXPECT_EQ(stored.name, "دراسية");
        // An empty rule is stored as "other", so a stored type has a rule even when the caller
        // gave none.
        EXPECT_EQ(stored.rule, "other");
        EXPECT_DOUBLE_EQ(stored.paid, paid);
    }
    // The lookup is by the exact code, so it finds the type only if " STUDY " was trimmed before
    // it was written.
    EXPECT_EQ(service.leaveTypeById(s.typeId("STUDY")).code, "STUDY");

    LeaveType hajj = service.leaveTypeById(s.typeId("HAJJ"));
    const std::optional<std::string> english = hajj.name_en;
    // The code of an existing type is not editable: the save succeeds, the other fields change,
    // and the stored code stays HAJJ rather than becoming PILGRIM.
    hajj.code = "PILGRIM";
    hajj.name = "الحج";
    hajj.days = 10;
    hajj.is_active = false;
    service.saveLeaveType(hajj);
    const LeaveType stored = service.leaveTypeById(hajj.id);
    EXPECT_EQ(stored.code, "HAJJ");
    EXPECT_EQ(stored.name, "الحج");
    EXPECT_EQ(stored.name_en, english);
    EXPECT_DOUBLE_EQ(stored.days, 10);
    EXPECT_FALSE(stored.is_active);
    // Two new types and one edit make three entries. The total also grows by exactly three, so the
    // saves write no audit row of another kind.
    EXPECT_EQ(s.company.count("audit_log", "action = 'hr_leave_type'"), 3);
    EXPECT_EQ(s.company.count("audit_log"), audit + 3);
}

TEST(LeaveTypes, TheDayCountTakesEachHolidayOffOnceForAnnualAndMonthlyRest) {
    TypesCompany s;
    const LeaveTypeService service(s.company.context());
    s.company.addHoliday("2025-09-23", "2025-09-23", "اليوم الوطني");
    const std::int64_t annual = s.typeId("ANNUAL");
    const std::int64_t sick = s.typeId("SICK");
    const std::int64_t monthly = s.typeId("MONTHLY");
    struct Case {
        std::int64_t type;
        std::string from;
        std::string to;
        double days;
    };
    // 21 to 25 September is five days: annual leave drops the holiday on the 23rd and gives 4,
    // while sick leave keeps it and gives 5. An end before the start counts 0, a date written
    // 21/09/2025 is understood, and 30 December to 2 January counts 4 across the year's end.
    std::vector<Case> cases = {
        {annual, "2025-09-21", "2025-09-25", 4},  {sick, "2025-09-21", "2025-09-25", 5},
        {annual, "2025-09-25", "2025-09-21", 0},  {sick, "2025-09-25", "2025-09-21", 0},
        {monthly, "2025-09-19", "2025-09-20", 2}, {monthly, "2025-09-23", "2025-09-23", 0},
        {annual, "21/09/2025", "2025-09-21", 1},  {annual, "2025-12-30", "2026-01-02", 4},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(service.countLeaveDays(c.type, c.from, c.to), c.days) << c.from << " .. " << c.to;
    // A second holiday over the same day takes it off once.
    s.company.addHoliday("2025-09-22", "2025-09-24", "عطلة");
    // The holidays now cover the 22nd, 23rd and 24th, so 5 - 3 = 2. Subtracting the lengths of
    // both holidays, 1 + 3, would count the 23rd twice and give 1.
    EXPECT_DOUBLE_EQ(service.countLeaveDays(annual, "2025-09-21", "2025-09-25"), 2);
    // Ten bytes are the first five Arabic letters in UTF-8, which is the first word of the
    // message; what follows it is not compared.
    EXPECT_EQ(refusal([&] { service.countLeaveDays(annual, "2025-02-30", "2025-03-01"); }).substr(0, 10), std::string("تاريخ غير صالح").substr(0, 10));
    EXPECT_EQ(refusal([&] { service.countLeaveDays(4242, "2025-03-01", "2025-03-02"); }), "نوع الإجازة غير موجود");
}
