// Punches, PINs and the reads of attendance; shifts, schedules, holidays, assignments and day exceptions with
// their refusals, each of which leaves the file as it was.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/schema.h"
#include "database/testing/forwarding_gateway.h"
#include "hr/attendance/attendance_repository.h"
#include "hr/testing/attendance_fixture.h"

namespace tesvar {
namespace {

using testing::AttendanceCompany;

// Dereferences the parse result, so the text must be a valid punch time.
LocalSeconds punchAt(const std::string& text) { return *parsePunchTime(text); }

// The normal form trims spaces, turns Arabic-Indic and Persian digits into ASCII, upper-cases
// letters and drops leading zeros, keeping one so that "000" becomes "0". Zeros go only when the
// whole PIN is digits: "A-07" stays as it is.
TEST(AttendancePins, NormalForm) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" 0042 ", "42"}, {"007", "7"}, {"000", "0"}, {"\u0664\u0662", "42"}, {"\u06F0\u06F7", "7"},
        {"ab12", "AB12"}, {"", ""}, {"A-07", "A-07"}};
    for (const auto& [pin, normal] : cases) EXPECT_EQ(normalizePin(pin), normal) << pin;
}

// Keys are normal forms. The worker without a PIN is found by his code 17. "7" and "007" both
// become "7", so neither worker is mapped, not even by code, because a punch with that PIN could
// belong to either. The deleted worker's 99 is absent as well.
TEST(AttendancePins, MapDropsAmbiguousAndDeleted) {
    AttendanceCompany company;
    const std::int64_t a = company.addWorker("E1", "42");
    const std::int64_t b = company.addWorker("17", "");
    company.addWorker("E3", "7");
    company.addWorker("E4", "007");
    const std::int64_t gone = company.addWorker("E5", "99");
    company.db().execute("UPDATE hr_employees SET status = 'deleted' WHERE id = ?", {gone});
    AttendanceRepository repository(company.context());
    const std::map<std::string, std::int64_t> expected = {{"42", a}, {"17", b}};
    EXPECT_EQ(repository.punchPinMap(), expected);
}

// A gateway that stores one punch of another machine as soon as this import begins, as a collector on another
// PC would: the import must not count it as its own.
class ConcurrentPunchGateway : public testing::ForwardingGateway {
public:
    explicit ConcurrentPunchGateway(DataGateway& inner) : ForwardingGateway(inner, "test") {}
    std::int64_t execute(std::string_view sql, const Args& args) override {
        // Matches the import's own statement by its text. The injected row uses a plain INSERT and
        // goes straight to the inner gateway, so it does not come back through here. If the
        // import's wording changed, nothing would be injected and the total of 3 rows in the test
        // would fail.
        if (!injected_ && sql.find("INSERT OR IGNORE INTO hr_punches") != std::string_view::npos) {
            injected_ = true;
            inner().execute("INSERT INTO hr_punches (device_sn, pin, punch_time) VALUES ('OTHER', '5', '2025-01-01 08:00:00')");
        }
        ++executed_;
        return ForwardingGateway::execute(sql, args);
    }
    // Incremented once for each transaction opened through this gateway; the test resets it to
    // count the batches of one import.
    int transactions = 0;
    int executed_ = 0;

protected:
    // The inner gateway runs the real transaction, while the body still writes through this
    // object, so its inserts pass through execute above.
    void runTransaction(const std::function<void()>& body, const std::function<void()>&) override {
        ++transactions;
        inner().transaction(body);
    }

private:
    bool injected_ = false;
};

TEST(AttendancePunches, StoredOnceMatchedAndCountedByTheirOwnInserts) {
    AttendanceCompany company;
    const std::int64_t ali = company.addWorker("E1", "042");
    HrContext context = company.context();
    auto counting = std::make_shared<ConcurrentPunchGateway>(company.db());
    // The repository now works through the counting gateway, while the test's own reads use the
    // company's gateway directly and do not touch the counters.
    context.gateway = counting;
    AttendanceRepository repository(context);

    std::vector<RawPunch> punches = {{" 0042 ", punchAt("2024-05-01 07:58:12"), "SN1"},
                                     {"", punchAt("2024-04-01 07:00:00"), "SN1"},  // no PIN: skipped, no day
                                     {"17", punchAt("2024-05-03 17:00:00"), ""},
                                     {"0042", punchAt("2024-05-01 07:58:12"), "SN1"}};  // the same second again
    const PunchInsertResult first = repository.insertPunches(punches, 3, " DEV3 ", "zk", 9);
    // Four records were read; the one without a PIN and the repeated one drop out, which leaves
    // two.
    EXPECT_EQ(first.added, 2);  // the other machine's punch is not this import's
    EXPECT_EQ(first.read, 4);
    // The record without a PIN is dated 2024-04-01 and would have moved the first day back had it
    // counted.
    EXPECT_EQ(first.firstDay, "2024-05-01");
    EXPECT_EQ(first.lastDay, "2024-05-03");
    // Two rows from this import and the injected one. The injected row has no device id, so the
    // query for device 3 below leaves it out.
    EXPECT_EQ(company.count("hr_punches"), 3);
    const Rows stored = company.db().query("SELECT * FROM hr_punches WHERE device_id = 3 ORDER BY punch_time");
    ASSERT_EQ(stored.size(), 2u);
    // The PIN is stored trimmed but with its zeros. Matching uses the normal form instead: "0042"
    // and the worker's "042" both become "42".
    EXPECT_EQ(stored[0].text("pin"), "0042");
    EXPECT_EQ(toIntOrZero(stored[0]["employee_id"]), ali);
    EXPECT_EQ(stored[1].text("device_sn"), "DEV3");  // the given serial, trimmed
    // A PIN that matches nobody is still stored, with no employee, so the punch is not lost.
    EXPECT_TRUE(stored[1]["employee_id"].isNull());
    EXPECT_EQ(stored[0].text("source"), "zk");

    // Importing the same records again adds nothing, because those rows already exist.
    EXPECT_EQ(repository.insertPunches(punches, 3, "DEV3", "zk", 9).added, 0);
    EXPECT_EQ(repository.insertPunches({}, 3, "DEV3", "zk", 9).read, 0);

    std::vector<RawPunch> many;
    // One punch a minute keeps all 1001 times distinct, so none is dropped as a repeat, and the
    // number is one more than two full batches of 500.
    for (int i = 0; i < 1001; ++i) many.push_back({"42", punchAt("2024-06-01 00:00:00") + i * 60, "SN2"});
    counting->transactions = 0;
    EXPECT_EQ(repository.insertPunches(many, std::nullopt, "FILE", "file", std::nullopt).added, 1001);
    EXPECT_EQ(counting->transactions, 3);  // 500, 500 and 1
}

TEST(AttendancePunches, Reads) {
    AttendanceCompany company;
    const std::int64_t ali = company.addWorker("E1", "1");
    // Four times at the edges of 1 May: the last second before it, its first and last seconds, and
    // the first second after it. They check that a range of days includes the whole of its last
    // day and nothing beyond.
    company.addPunches(ali, {"2024-04-30 23:59:59", "2024-05-01 00:00:00", "2024-05-01 23:59:59", "2024-05-02 00:00:00"});
    DataGateway& db = company.db();
    db.execute("UPDATE hr_punches SET ignored = 1 WHERE punch_time = '2024-05-01 00:00:00'");
    db.execute("INSERT INTO hr_punches (device_id, device_sn, pin, punch_time) VALUES (7, 'A', '9', '2024-05-01 08:00:00')");
    db.execute("INSERT INTO hr_punches (device_id, device_sn, pin, punch_time) VALUES (7, 'A', '9', '2024-05-02 08:00:00')");
    db.execute("INSERT INTO hr_punches (device_id, device_sn, pin, punch_time) VALUES (7, 'B', '9', '2024-05-02 09:00:00')");
    db.execute("INSERT INTO hr_punches (device_id, device_sn, pin, punch_time, ignored) VALUES (7, 'B', '3', '2024-05-02 09:00:00', 1)");
    db.execute("INSERT INTO hr_punches (device_id, device_sn, pin, punch_time) VALUES (8, 'C', '4', 'not a time')");
    AttendanceRepository repository(company.context());

    const std::vector<Punch> day = repository.listPunches("2024-05-01", "2024-05-01");
    // The two punches of the worker on 1 May and the 08:00 one of PIN 9. An ignored punch is still
    // listed, here last because it is the earliest.
    ASSERT_EQ(day.size(), 3u);
    EXPECT_EQ(formatPunchTime(day[0].punch_time), "2024-05-01 23:59:59");  // newest first
    EXPECT_TRUE(day[2].ignored);
    EXPECT_EQ(day[0].employee_name, "موظف E1");
    // With the employee filter the range keeps his three punches from 1 May 00:00:00 to 2 May
    // 00:00:00; those of PIN 9 drop out.
    EXPECT_EQ(repository.listPunches("2024-05-01", "2024-05-02", ali).size(), 3u);

    // Groups by PIN and device serial together and sorts in that order, so PIN 9 appears once for
    // A and once for B. Index 1 is 9 on A, with two punches whose times give first and last.
    const std::vector<UnmatchedPin> pins = repository.unmatchedPunchPins();
    ASSERT_EQ(pins.size(), 3u);  // 4/C, 9/A, 9/B; the ignored 3 nowhere
    EXPECT_EQ(pins[1].pin, "9");
    EXPECT_EQ(pins[1].deviceSn, "A");
    EXPECT_EQ(pins[1].count, 2);
    EXPECT_EQ(pins[1].first, "2024-05-01 08:00:00");
    EXPECT_EQ(pins[1].last, "2024-05-02 08:00:00");

    // The latest time over all serials of device 7, here from B and not from A.
    EXPECT_EQ(formatPunchTime(*repository.lastDevicePunchTime(7)), "2024-05-02 09:00:00");
    EXPECT_FALSE(repository.lastDevicePunchTime(8));  // does not parse
    // A device without punches gives an empty result, not an error.
    EXPECT_FALSE(repository.lastDevicePunchTime(99));

    db.execute("INSERT INTO hr_attendance (employee_id, day, status) VALUES (?, '2024-05-01', 'present')", {ali});
    db.execute("INSERT INTO hr_attendance (employee_id, day, status) VALUES (?, '2024-05-02', 'absent')", {ali});
    db.execute("INSERT INTO hr_attendance (employee_id, day, status) VALUES (999, '2024-05-01', 'absent')");
    EXPECT_EQ(repository.listAttendanceDays("2024-05-01", "2024-05-02").size(), 2u);  // the gone employee's row is not listed
    // An empty status means no filter, the same as leaving it out.
    EXPECT_EQ(repository.listAttendanceDays("2024-05-01", "2024-05-02", std::nullopt, "").size(), 2u);
    const std::vector<AttendanceDay> absent = repository.listAttendanceDays("2024-05-01", "2024-05-02", ali, "absent");
    ASSERT_EQ(absent.size(), 1u);
    EXPECT_EQ(absent[0].employee_code, "E1");
}

TEST(AttendanceShifts, RefusalsLeaveTheFileUnchanged) {
    AttendanceCompany company;
    AttendanceRepository repository(company.context());
    // Stored first so that the last case, " D ", has a code to collide with once its spaces are
    // trimmed.
    repository.saveShift({.code = "D", .name = "نهاري"});
    // Builds a shift with code and name filled in and applies the change to it, so each case shows
    // only what makes it invalid.
    const auto shift = [](auto change) {
        WorkShift s{.code = "X", .name = "تجربة"};
        change(s);
        return s;
    };
    // The bounds are worth noting. A split shift with a second start but no second end is
    // incomplete. From 1320 to 360 is 22:00 to 06:00, 480 minutes across midnight, so a break of
    // 480 is refused: it must be shorter than the shift.
    const std::vector<std::pair<WorkShift, std::string>> cases = {
        {shift([](WorkShift& s) { s.code = "  "; }), "رمز الورديّة واسمها مطلوبان"},
        {shift([](WorkShift& s) { s.grace_in = -10; }), "قيم الدقائق لا تكون سالبة"},
        {shift([](WorkShift& s) { s.window_before = -1; }), "قيم الدقائق لا تكون سالبة"},
        {shift([](WorkShift& s) { s.ot_after = -30; }), "قيم الدقائق لا تكون سالبة"},
        {shift([](WorkShift& s) { s.kind = "flexible"; s.min_minutes = 480; s.break_min = -5; }), "قيم الدقائق لا تكون سالبة"},
        {shift([](WorkShift& s) { s.kind = "split"; s.start2_min = 960; }), "الدوام المقسّم يحتاج وقت الفترة الثانية"},
        {shift([](WorkShift& s) { s.kind = "flexible"; }), "الدوام المرن يحتاج عدد الساعات المطلوبة"},
        {shift([](WorkShift& s) { s.end_min = 480; }), "بداية الورديّة ونهايتها متساويتان"},
        {shift([](WorkShift& s) { s.start_min = 1320; s.end_min = 360; s.break_min = 480; }), "الاستراحة أطول من الورديّة"},
        {shift([](WorkShift& s) { s.code = " D "; }), "رمز الورديّة مستخدم: D"},
    };
    const std::string before = company.dump();
    for (const auto& [s, message] : cases) {
        try {
            repository.saveShift(s);
            // ADD_FAILURE records the failure without throwing, so the catch below does not
            // swallow it.
            ADD_FAILURE() << "saved: " << message;
        } catch (const ValidationError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    // One comparison after all the cases is enough, since a write by any of them would remain in
    // the dump.
    EXPECT_EQ(company.dump(), before);
    // Without hr.attendance nothing is written either.
    AttendanceRepository clerk(company.context(std::set<std::string>{"hr.view"}));
    EXPECT_THROW(clerk.saveShift({.code = "Y", .name = "y"}), ValidationError);
    // Deleting needs the permission as well, and shift D must still be there afterwards.
    EXPECT_THROW(clerk.deleteShift(1), ValidationError);
    EXPECT_EQ(company.dump(), before);
}

TEST(AttendanceShifts, SavesAuditsAndDeletes) {
    AttendanceCompany company;
    AttendanceRepository repository(company.context());
    // A split shift keeps no break, so a first period shorter than the usual hour is accepted.
    WorkShift split{.code = "S", .name = "مقسم", .kind = "split", .start_min = 480, .end_min = 540, .start2_min = 960, .end2_min = 1200};
    const std::int64_t id = repository.saveShift(split);
    WorkShift stored = repository.listShifts().at(0);
    // The default break is dropped on saving. Kept, it would count against a first period of only
    // 480 to 540, which is 60 minutes.
    EXPECT_EQ(stored.break_min, 0);
    EXPECT_EQ(company.db().query("SELECT details FROM audit_log WHERE entity = 'hr_shift'").at(0).text("details"),
              "S 08:00–09:00 · 16:00–20:00");
    // The in-memory shift still carries its second period; saving it as fixed must clear both
    // columns to null, as checked below.
    stored.kind = "fixed";
    stored.end_min = 1020;
    stored.break_min = 60;
    // The shift already has an id, so this updates the row in place and returns the same id.
    EXPECT_EQ(repository.saveShift(stored), id);
    const Row row = company.db().query("SELECT * FROM hr_shifts")[0];
    EXPECT_TRUE(row["start2_min"].isNull());
    EXPECT_TRUE(row["end2_min"].isNull());
    EXPECT_EQ(company.count("audit_log", "entity = 'hr_shift' AND action = 'update'"), 1);
    repository.saveShift({.code = "N", .name = "ليلي", .start_min = 1320, .end_min = 360});  // 420 minutes, accepted

    // The three places that can refer to a shift: schedule days, day exceptions and computed
    // attendance. Each is filled alone and cleared again, so every refusal is due to that one
    // table.
    for (const char* use : {"INSERT INTO hr_schedule_days (schedule_id, day_no, shift_id) VALUES (1, 0, ?)",
                            "INSERT INTO hr_roster (employee_id, day, shift_id) VALUES (1, '2025-01-01', ?)",
                            "INSERT INTO hr_attendance (employee_id, day, status, shift_id) VALUES (1, '2025-01-01', 'present', ?)"}) {
        company.db().execute(use, {id});
        EXPECT_THROW(repository.deleteShift(id), ValidationError);
        company.db().execute("DELETE FROM hr_schedule_days");
        company.db().execute("DELETE FROM hr_roster");
        company.db().execute("DELETE FROM hr_attendance");
    }
    repository.deleteShift(id);
    // The night shift saved above is the one that remains.
    EXPECT_EQ(company.count("hr_shifts"), 1);
    EXPECT_EQ(company.count("audit_log", "entity = 'hr_shift' AND action = 'delete'"), 1);
}

TEST(AttendanceSchedules, SavesExactlyItsCycle) {
    AttendanceCompany company;
    const std::int64_t shift = company.addShift({.code = "D"});
    AttendanceRepository repository(company.context());
    // Takes its own dump before each attempt, so it can be called at any point, even after
    // successful saves.
    const auto refused = [&](WorkSchedule s, const std::string& message) {
        const std::string before = company.dump();
        try {
            repository.saveWorkSchedule(s);
            ADD_FAILURE() << "saved: " << message;
        } catch (const ValidationError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_EQ(company.dump(), before);
    };
    refused(initWorkSchedule({.code = "", .name = "x"}), "رمز الجدول واسمه مطلوبان");
    refused(initWorkSchedule({.code = "A", .name = "x", .cycle_days = 0}), "طول الدورة من يوم إلى 62 يوماً");
    // The start date is supplied so that the length of 63, one over the limit, is the only thing
    // wrong.
    refused(initWorkSchedule({.code = "A", .name = "x", .cycle_days = 63, .start_date = "2025-01-05"}), "طول الدورة من يوم إلى 62 يوماً");
    // A cycle other than a week needs a known first day to count from, while schedules left at the
    // default length do without one.
    refused(initWorkSchedule({.code = "A", .name = "x", .cycle_days = 14}), "الجدول الدوّار يحتاج تاريخ أوّل يومٍ في دورته");
    refused(initWorkSchedule({.code = "A", .name = "x", .cycle_days = 14, .start_date = "2025-02-30"}), "تاريخ بداية الدورة غير صحيح");
    refused(initWorkSchedule({.code = "A", .name = "x", .monthly_rest = 16}), "أيّام الراحة الشهريّة من 0 إلى 15");

    std::map<std::int64_t, std::optional<std::int64_t>> days;
    // Odd days get the shift and even days are explicit rest days, held as entries without a
    // shift.
    for (int d = 0; d < 14; ++d) days[d] = d % 2 ? std::optional<std::int64_t>(shift) : std::nullopt;
    WorkSchedule rotating = initWorkSchedule({.code = "R", .name = "دوّار", .cycle_days = 14, .start_date = "5/1/2025", .days = days});
    const std::int64_t id = repository.saveWorkSchedule(rotating);
    // Rest days are stored as rows too, so there are 14 and not 7.
    EXPECT_EQ(company.count("hr_schedule_days", "schedule_id = " + std::to_string(id)), 14);
    WorkSchedule stored = repository.listWorkSchedules().at(0);
    // The start was typed as 5/1/2025 and read day first.
    EXPECT_EQ(stored.start_date, "2025-01-05");
    EXPECT_EQ(stored.days.at(13), shift);
    EXPECT_EQ(stored.days.at(12), std::nullopt);
    // The map still holds 14 days when the cycle shrinks to 10; days 10 to 13 must be neither kept
    // nor written, which leaves 9 as the highest.
    stored.cycle_days = 10;
    repository.saveWorkSchedule(stored);
    EXPECT_EQ(company.count("hr_schedule_days", "schedule_id = " + std::to_string(id)), 10);
    EXPECT_EQ(queryInt(company.db(), "SELECT MAX(day_no) FROM hr_schedule_days"), 9);
    refused(initWorkSchedule({.code = "R", .name = "x"}), "رمز الجدول مستخدم: R");

    const std::int64_t employee = company.addWorker("E1");
    company.assign(employee, id, "2099-01-01");  // only a future assignment
    const std::string before = company.dump();
    // An assignment that has not started yet is enough to keep the schedule from being deleted.
    EXPECT_THROW(repository.deleteWorkSchedule(id), ValidationError);
    EXPECT_EQ(company.dump(), before);
    company.db().execute("DELETE FROM hr_emp_schedule");
    repository.deleteWorkSchedule(id);
    EXPECT_EQ(company.count("hr_schedule_days"), 0);
    // One entry each for the creation, the shortening and the deletion; the refused attempts add
    // none.
    EXPECT_EQ(company.count("audit_log", "entity = 'hr_schedule'"), 3);
}

TEST(AttendanceHolidays, SavesListsAndFixedDays) {
    AttendanceCompany company;
    AttendanceRepository repository(company.context());
    // The holidays below are given as id, first day, last day and name, and no id means a new one.
    // The dump around each attempt shows that a refusal wrote nothing.
    const auto refused = [&](Holiday h, const std::string& message) {
        const std::string before = company.dump();
        try {
            repository.saveHoliday(h);
            ADD_FAILURE() << "saved: " << message;
        } catch (const ValidationError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_EQ(company.dump(), before);
    };
    refused({std::nullopt, "غداً", "", ""}, "تاريخ العطلة غير صحيح");  // checked before the name
    refused({std::nullopt, "2025-10-05", "2025-10-04", "x"}, "نهاية العطلة قبل بدايتها");
    refused({std::nullopt, "2025-10-05", "", "  "}, "اسم العطلة مطلوب");

    // An empty last day makes a one-day holiday, so day_to equals day_from. The date is read day
    // first and the name is trimmed.
    const std::int64_t one = repository.saveHoliday({std::nullopt, "5/10/2025", "", " يوم "});
    EXPECT_EQ(repository.findHoliday(one)->day_to, "2025-10-05");
    EXPECT_EQ(repository.findHoliday(one)->name, "يوم");
    // The year is written in Arabic-Indic digits and stored in ASCII. The range crosses New Year,
    // so it appears in the lists of both 2025 and 2026.
    repository.saveHoliday({std::nullopt, "\u0662\u0660\u0662\u0665-12-30", "2026-01-02", "رأس السنة"});
    EXPECT_EQ(repository.listHolidays(2025).size(), 2u);
    EXPECT_EQ(repository.listHolidays(2026).size(), 1u);
    EXPECT_EQ(repository.listHolidays(2026)[0].day_from, "2025-12-30");
    EXPECT_EQ(company.db().query("SELECT details FROM audit_log WHERE entity = 'hr_holiday' ORDER BY id").at(0).text("details"),
              "يوم 2025-10-05..2025-10-05");

    repository.saveHoliday({std::nullopt, "2026-02-21", "2026-02-23", "قبل التأسيس"});  // covers, does not start on it
    repository.saveHoliday({std::nullopt, "2027-02-22", "", "أيّ اسم"});
    // A fixed day is skipped only when a holiday starts on it. The range from 21 to 23 February
    // covers the 22nd but starts earlier, so the 22nd is still added; in 2027 a holiday of another
    // name starts there and only September is added.
    EXPECT_EQ(repository.addFixedHolidays(2026), (std::vector<std::string>{"2026-02-22", "2026-09-23"}));
    EXPECT_EQ(repository.addFixedHolidays(2027), (std::vector<std::string>{"2027-09-23"}));
    // A second run finds both days taken and adds nothing, so the call can be repeated.
    EXPECT_TRUE(repository.addFixedHolidays(2027).empty());

    repository.deleteHoliday(one);
    EXPECT_FALSE(repository.findHoliday(one));
    EXPECT_EQ(company.count("audit_log", "entity = 'hr_holiday' AND action = 'delete'"), 1);
}

TEST(AttendanceAssignments, UpdatesInPlaceAndAudits) {
    AttendanceCompany company;
    const std::int64_t schedule = company.addWeeklySchedule("W", {});
    const std::int64_t other = company.addWeeklySchedule("V", {});
    const std::int64_t a = company.addWorker("A"), b = company.addWorker("B"), c = company.addWorker("C");
    // B already has another schedule from the date used below, so assigning him must overwrite
    // that row.
    company.assign(b, other, "2025-03-01");
    AttendanceRepository repository(company.context());
    const std::string before = company.dump();
    EXPECT_THROW(repository.assignSchedule({a}, schedule, "2025-13-01"), ValidationError);
    try {
        repository.assignSchedule({a}, std::nullopt, "2025-03-01");
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_EQ(std::string(e.what()), "اختر الجدول");
    }
    // An empty list of employees is accepted and writes nothing, not even an audit entry.
    repository.assignSchedule({}, schedule, "2025-03-01");
    EXPECT_EQ(company.dump(), before);

    // Returns the date in its stored form: 1/3/2025 is 1 March.
    EXPECT_EQ(repository.assignSchedule({a, b, c}, schedule, "1/3/2025"), "2025-03-01");
    // Three rows for three workers: B's earlier one was changed in place, where a second row for
    // the same day would have made four.
    EXPECT_EQ(company.count("hr_emp_schedule"), 3);
    EXPECT_EQ(company.count("hr_emp_schedule", "schedule_id = " + std::to_string(schedule)), 3);
    // One entry covers the whole call, with the number of employees and the start date.
    EXPECT_EQ(company.db().query("SELECT details FROM audit_log WHERE action = 'hr_schedule_assign'").at(0).text("details"),
              "3 @ 2025-03-01");

    // Today is 2025-06-10: an assignment starting tomorrow is not yet in force.
    company.assign(c, other, "2025-06-11");
    const std::map<std::int64_t, std::string> names = repository.currentScheduleNames();
    EXPECT_EQ(names.at(c), "جدول W");
    // Only C is listed for this schedule; B's start went when his row was overwritten.
    EXPECT_EQ(repository.scheduleAssignmentStarts(other), (std::map<std::int64_t, std::string>{{c, "2025-06-11"}}));
}

TEST(AttendanceExceptions, RestDaysInPlaceAndAudited) {
    AttendanceCompany company;
    const std::int64_t shift = company.addShift({.code = "D"});
    const std::int64_t a = company.addWorker("A"), b = company.addWorker("B");
    AttendanceRepository repository(company.context());
    EXPECT_THROW(repository.saveRosterExceptions({a}, "x", std::nullopt, std::nullopt), ValidationError);
    // No shift in an exception means a rest day.
    repository.saveRosterExceptions({a, b}, "2025-06-12", std::nullopt, std::nullopt);
    // Same worker and day as before, so his rest day turns into a shift and the count stays at
    // two.
    repository.saveRosterExceptions({a}, "2025-06-12", shift, "بدل");
    EXPECT_EQ(company.count("hr_roster"), 2);
    const std::vector<RosterEntry> listed = repository.listRosterExceptions("2025-06-10", "2025-08-09");
    ASSERT_EQ(listed.size(), 2u);
    // Finds B's entry by employee, so the check does not depend on the order of the list.
    const RosterEntry& rest = listed[0].employeeId == b ? listed[0] : listed[1];
    EXPECT_FALSE(rest.shiftId);
    // Two saves give two entries, although the first covered two workers.
    EXPECT_EQ(company.count("audit_log", "action = 'hr_roster'"), 2);
    const std::optional<RosterEntry> removed = repository.deleteRosterException(rest.id);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->day, "2025-06-12");
    // Deleting it again returns nothing and is not audited, so the total below is 3: two saves and
    // one deletion.
    EXPECT_FALSE(repository.deleteRosterException(rest.id));
    EXPECT_EQ(company.count("audit_log", "action = 'hr_roster'"), 3);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(AttendanceSchema, AnOlderFileGetsThePunchTimeIndexOnce) {
    AttendanceCompany company;
    DataGateway& db = company.db();
    // Dropping the index puts the file in the state of one created before it existed.
    db.execute("DROP INDEX ix_hr_punch_time");
    // A stored punch lets the test check that the migration keeps existing rows.
    company.addPunches(company.addWorker("A"), {"2025-06-01 08:00"});
    runSchemaMigrations(db, 94);
    runSchemaMigrations(db, 94);  // a repeated run is harmless
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'ix_hr_punch_time'"), 1);
    EXPECT_EQ(company.count("hr_punches"), 1);
    const Rows plan = db.query(
        "EXPLAIN QUERY PLAN SELECT employee_id, punch_time FROM hr_punches WHERE ignored = 0 AND employee_id IS NOT NULL "
        "AND punch_time >= ? AND punch_time < ?",
        {std::string("2025-06-01"), std::string("2025-06-02")});
    // SQLite names the chosen index in the plan's detail text, so this shows that the range query
    // really uses the index, beyond its mere existence. The bounds are half open, from the day up
    // to but not including the next.
    EXPECT_NE(plan.at(0).text("detail").find("ix_hr_punch_time"), std::string::npos);
}

}  // namespace
}  // namespace tesvar
