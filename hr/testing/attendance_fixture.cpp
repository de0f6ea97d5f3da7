/*
 * Writes the rows of a test company straight into the database and reads evaluated days back.
 * Shifts come first, because schedule days and roster entries carry their ids; a schedule then
 * reaches an employee through assign. The code here evaluates no attendance: day and dayText show
 * what hr_attendance holds, so the evaluation has to run between writing punches and reading a
 * day.
 */
#include "hr/testing/attendance_fixture.h"

#include "database/gateway/data_gateway.h"
#include "hr/attendance/shift_rules.h"

namespace tesvar::testing {

std::int64_t AttendanceCompany::addShift(const ShiftRow& row) {
    const auto minute = [](const std::optional<std::string>& t) -> Value {
        // A shift without a second period gets null in start2_min and end2_min, not zero. A time
        // that is given must be one parseTimeOfDay can read.
        if (!t) return {};
        return *parseTimeOfDay(*t);
    };
    return db().execute(
        "INSERT INTO hr_shifts (code, name, kind, start_min, end_min, start2_min, end2_min, break_min, min_minutes) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {row.code, "ورديّة " + row.code, row.kind, minute(row.start), minute(row.end), minute(row.start2),
         minute(row.end2), row.breakMin, row.minMinutes});
}

std::int64_t AttendanceCompany::addWeeklySchedule(const std::string& code, const std::map<int, std::int64_t>& days) {
    const std::int64_t id =
        db().execute("INSERT INTO hr_schedules (code, name, cycle_days) VALUES (?, ?, 7)", {code, "جدول " + code});
    // Writes a row for all seven days, with a null shift for a day the map leaves out: {1: s}
    // gives day 1 the shift s and six days null. Keys outside 0–6 are not looked up.
    for (int d = 0; d < 7; ++d) {
        const auto it = days.find(d);
        db().execute("INSERT INTO hr_schedule_days (schedule_id, day_no, shift_id) VALUES (?, ?, ?)",
                     {id, d, it == days.end() ? Value() : Value(it->second)});
    }
    return id;
}

std::int64_t AttendanceCompany::addRotatingSchedule(const std::string& code, int cycleDays, const std::string& start,
                                                    const std::map<int, std::int64_t>& days) {
    const std::int64_t id = db().execute("INSERT INTO hr_schedules (code, name, cycle_days, start_date) VALUES (?, ?, ?, ?)",
                                         {code, "جدول " + code, cycleDays, start});
    // Day numbers count from 0 within the cycle: cycleDays 4 with shifts for 0 and 1 writes rows
    // 0–3, the last two with a null shift. A key of cycleDays or more is not looked up.
    for (int d = 0; d < cycleDays; ++d) {
        const auto it = days.find(d);
        db().execute("INSERT INTO hr_schedule_days (schedule_id, day_no, shift_id) VALUES (?, ?, ?)",
                     {id, d, it == days.end() ? Value() : Value(it->second)});
    }
    return id;
}

void AttendanceCompany::assign(std::int64_t employee, std::int64_t schedule, const std::string& validFrom) {
    db().execute("INSERT INTO hr_emp_schedule (employee_id, schedule_id, valid_from) VALUES (?, ?, ?)",
                 {employee, schedule, validFrom});
}

// An empty shift is still written as a row, so an exception that takes the shift away differs from
// having no exception.
void AttendanceCompany::addRoster(std::int64_t employee, const std::string& day, std::optional<std::int64_t> shift) {
    db().execute("INSERT INTO hr_roster (employee_id, day, shift_id) VALUES (?, ?, ?)", {employee, day, shift});
}

std::int64_t AttendanceCompany::addHoliday(const std::string& from, const std::string& to, const std::string& name) {
    return db().execute("INSERT INTO hr_holidays (day_from, day_to, name) VALUES (?, ?, ?)", {from, to, name});
}

void AttendanceCompany::addApprovedLeave(std::int64_t employee, const std::string& from, const std::string& to) {
    // Takes the leave type with the lowest id, whichever that is, and adds one only when the table
    // has none, which queryInt reports as 0.
    std::int64_t type = queryInt(db(), "SELECT id FROM hr_leave_types ORDER BY id LIMIT 1");
    if (type == 0) type = db().execute("INSERT INTO hr_leave_types (code, name) VALUES ('ANNUAL', 'سنوية')");
    db().execute("INSERT INTO hr_leaves (employee_id, type_id, from_date, to_date, status) VALUES (?, ?, ?, ?, 'approved')",
                 {employee, type, from, to});
}

std::int64_t AttendanceCompany::addWorker(const std::string& code, const std::optional<std::string>& pin,
                                          const std::optional<std::string>& join, const std::optional<std::string>& end) {
    const std::int64_t id = addEmployee({.code = code, .name = "موظف " + code});
    // Sets all three columns, so an argument left out stores null over whatever addEmployee put
    // there.
    db().execute("UPDATE hr_employees SET device_pin = ?, join_date = ?, end_date = ? WHERE id = ?", {pin, join, end, id});
    return id;
}

void AttendanceCompany::addPunches(std::int64_t employee, const std::vector<std::string>& times) {
    for (const std::string& t : times) {
        // "2024-02-05 08:00" has 16 characters and gets ":00"; text of another length is stored as
        // given.
        const std::string stored = t.size() == 16 ? t + ":00" : t;
        // The pin column takes the employee's id as text, not the device PIN from addWorker;
        // employee_id ties the punch to him directly.
        db().execute("INSERT INTO hr_punches (device_sn, pin, punch_time, source, employee_id) VALUES ('TEST', ?, ?, "
                     "'file', ?)",
                     {std::to_string(employee), stored, employee});
    }
}

std::optional<AttendanceDay> AttendanceCompany::day(std::int64_t employee, const std::string& dayText) {
    const Rows rows = db().query("SELECT * FROM hr_attendance WHERE employee_id = ? AND day = ?", {employee, dayText});
    if (rows.empty()) return std::nullopt;
    return attendanceDayFromRow(rows[0]);
}

std::string AttendanceCompany::dayText(std::int64_t employee, const std::string& dayText) {
    const std::optional<AttendanceDay> d = day(employee, dayText);
    if (!d) return "none";
    // Cuts HH:mm out of a stored "yyyy-MM-dd HH:mm:ss": the date and the separator take the first
    // 11 characters. A missing punch shows as "-".
    const auto clock = [](const std::optional<std::string>& t) { return t ? t->substr(11, 5) : std::string("-"); };
    return d->status + " " + clock(d->first_in) + "–" + clock(d->last_out) + " " + std::to_string(d->worked_min) + "/" +
           std::to_string(d->late_min) + "/" + std::to_string(d->early_min) + "/" + std::to_string(d->ot_min);
}

}  // namespace tesvar::testing
