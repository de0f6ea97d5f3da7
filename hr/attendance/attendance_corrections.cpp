/*
 * Stores manual changes to attendance: added punches, punches ignored or restored, approved
 * overtime, corrected days and their release. Punch changes go to hr_punches and the days they
 * touch are then computed again, while a day correction writes the hr_attendance row directly and
 * sets locked to 1. A locked value of 2 or more means payroll has posted the day, which is then
 * refused or skipped. That is tested on the loaded record and again in the UPDATE's condition,
 * because the screen's copy may be out of date. Writers test the rights first and add their audit
 * row after the change is stored.
 */
#include "hr/attendance/attendance_corrections.h"

#include <algorithm>
#include <cstdio>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "hr/attendance/attendance_repository.h"
#include "hr/attendance/day_evaluation.h"

namespace tesvar {

namespace {

bool isClockDigit(char c) { return c >= '0' && c <= '9'; }

// Gives the ten-character day, or none when the text cannot be normalised or is not a real day.
// Later code cuts and compares these texts by position, so the fixed length matters.
std::optional<std::string> punchDayOf(std::string_view typed) {
    const std::optional<std::string> normal = normalizeDateText(typed);
    if (!normal || normal->size() < 10 || !parseDayStart(*normal)) return std::nullopt;
    return normal->substr(0, 10);
}

// Zero padding keeps every moment the same length, so that moments can be compared as plain text:
// 8:05 becomes "08:05:00" and sorts before "10:00:00".
std::string punchClockText(const std::string& day, std::pair<int, int> clock) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s %02d:%02d:00", day.c_str(), clock.first, clock.second);
    return buffer;
}

// 135 minutes read "2:15" and 65 read "1:05"; the minutes are padded, the hours are not.
std::string overtimeHoursText(std::int64_t minutes) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(minutes / 60),
                  static_cast<long long>(minutes % 60));
    return buffer;
}

// The typed minutes: empty or unreadable is 0, a negative number is refused.
std::int64_t editorMinutes(std::string_view text) {
    const std::int64_t value = toIntOrZero(std::string(utf8::trim(text)));
    if (value < 0) throw ValidationError(std::string(kNegativeDayMinutes));
    return value;
}

// An empty field means no time and clears the stored one, while text that is not a clock time is
// refused rather than treated as empty.
std::optional<std::string> editorClock(const std::string& day, std::string_view text) {
    const std::string trimmed(utf8::trim(text));
    if (trimmed.empty()) return std::nullopt;
    const std::optional<std::pair<int, int>> clock = readClock(trimmed);
    if (!clock) throw ValidationError("الوقت «" + trimmed + "» بصيغة 08:30");
    return punchClockText(day, *clock);
}

}  // namespace

// Takes one or two hour digits, a colon or a dot, and exactly two minute digits. "8:30" has its
// separator at 1 and length 4, so it passes; "8:5" is too short, "830" has no separator and
// "24:00" is out of range, so all three give none.
std::optional<std::pair<int, int>> readClock(std::string_view text) {
    const std::string t(utf8::trim(text));
    const std::size_t sep = t.find_first_of(":.");
    if (sep == std::string::npos || sep == 0 || sep > 2 || t.size() != sep + 3) return std::nullopt;
    // Every other character must be a digit. This also refuses a second separator or a sign, and
    // means the stoi calls below cannot fail.
    for (std::size_t i = 0; i < t.size(); ++i)
        if (i != sep && !isClockDigit(t[i])) return std::nullopt;
    const int hours = std::stoi(t.substr(0, sep));
    const int minutes = std::stoi(t.substr(sep + 1));
    if (hours > 23 || minutes > 59) return std::nullopt;
    return std::make_pair(hours, minutes);
}

AttendanceCorrections::AttendanceCorrections(HrContext context) : context_(std::move(context)) {}

void AttendanceCorrections::recompute(std::int64_t employeeId, const std::string& from, const std::string& to) const {
    AttendanceRepository(context_).computeAttendanceDays(from, to, std::vector<std::int64_t>{employeeId});
}

// A punch in the early hours may belong to the night shift of the day before, so that day is
// computed again too when it could be affected. It is included when it already has an attendance
// row, or when its planned window reaches past midnight into `day`. A window ending at 06:00 on
// `day` brings it in; one ending exactly at midnight does not.
void AttendanceCorrections::recomputeAround(std::int64_t employeeId, const std::string& day) const {
    const std::string before = addDaysIso(day, -1);
    bool withBefore = queryInt(db(), "SELECT COUNT(*) FROM hr_attendance WHERE employee_id = ? AND day = ?", {employeeId, before}) > 0;
    if (!withBefore) {
        AttendanceRepository repository(context_);
        const AttendancePlan plan = repository.buildAttendancePlan({employeeId}, before, before);
        const auto employee = plan.find(employeeId);
        const std::optional<LocalSeconds> dayStart = parseDayStart(day);
        if (employee != plan.end() && dayStart)
            if (const auto planned = employee->second.find(before); planned != employee->second.end())
                if (const std::optional<TimeSpan> window = dayWindow(planned->second)) withBefore = window->to > *dayStart;
    }
    recompute(employeeId, withBefore ? before : day, day);
}

void AttendanceCorrections::addManualPunch(std::int64_t employeeId, std::string_view day, std::string_view clock,
                                           std::string_view reason) const {
    context_.requireRight("hr.attendance");
    // The day and the clock time are both read before either is judged, because they share one
    // error message.
    const std::optional<std::string> date = punchDayOf(day);
    const std::optional<std::pair<int, int>> time = readClock(clock);
    if (!date || !time) throw ValidationError(std::string(kManualPunchInvalid));
    const std::string why(utf8::trim(reason));
    if (why.empty()) throw ValidationError(std::string(kManualPunchReasonRequired));
    const Rows rows = db().query("SELECT code, device_pin FROM hr_employees WHERE id = ?", {employeeId});
    if (rows.empty()) throw ValidationError(std::string(kEmployeeMissing));
    // A day of a month whose payroll is posted is closed: the punch would change what was paid.
    if (queryInt(db(), "SELECT COUNT(*) FROM hr_runs r JOIN hr_run_emps e ON e.run_id = r.id WHERE e.employee_id = ? AND "
                       "r.status IN ('posted', 'paid') AND r.from_date <= ? AND r.to_date >= ?",
                 {employeeId, *date, *date}) > 0)
        throw ValidationError(std::string(kDayInPostedRun));
    const std::string storedPin = rows.front().text("device_pin");
    // A blank device PIN falls back to the employee code, so a manual punch always carries the
    // identifier chosen for that employee.
    const std::string pin = utf8::trim(storedPin).empty() ? rows.front().text("code") : storedPin;
    const std::string moment = punchClockText(*date, *time);
    SqlStatement insert = buildInsertStatement(
        "hr_punches", {{"device_sn", "MANUAL"}, {"pin", pin}, {"punch_time", moment}, {"source", "manual"},
                       {"employee_id", employeeId}, {"user_id", context_.userId}, {"reason", why}});
    // "INSERT INTO" is 11 characters long. The swap relies on the builder writing exactly that
    // text; otherwise find returns npos and replace throws. With OR IGNORE, a punch that breaks a
    // uniqueness constraint is skipped instead of failing.
    insert.sql.replace(insert.sql.find("INSERT INTO"), 11, "INSERT OR IGNORE INTO");
    db().execute(insert.sql, insert.args);
    context_.writeAudit("hr_punch_manual", "hr_employee", employeeId, moment + " " + std::string(reason));
    // Must follow the insert, since the days are computed from the stored punches.
    recomputeAround(employeeId, *date);
}

// The punch is marked, not deleted, so the choice can be reversed. COALESCE keeps the earlier
// reason when none is given. A punch not tied to an employee has no day to compute again.
void AttendanceCorrections::setPunchIgnored(const Punch& punch, bool ignored, const std::optional<std::string>& reason) const {
    context_.requireRight("hr.attendance");
    db().execute("UPDATE hr_punches SET ignored = ?, reason = COALESCE(?, reason) WHERE id = ?",
                 {static_cast<std::int64_t>(ignored ? 1 : 0), reason, punch.id});
    context_.writeAudit("hr_punch_ignore", "hr_punch", punch.id,
                        std::string(ignored ? "true" : "false") + " " + reason.value_or(""));
    if (punch.employee_id) {
        recomputeAround(*punch.employee_id, dayTextOf(punch.punch_time));
    }
}

// A day is pending when part of its overtime is not approved yet: 90 minutes with 30 approved is
// listed, 90 with 90 is not. Days posted by payroll are left out because their approval can no
// longer change.
std::vector<AttendanceDay> AttendanceCorrections::pendingOvertime(const std::vector<AttendanceDay>& shown) {
    std::vector<AttendanceDay> out;
    for (const AttendanceDay& d : shown)
        if (d.ot_min > d.ot_approved_min && d.locked < 2) out.push_back(d);
    return out;
}

std::string AttendanceCorrections::overtimeQuestion(const std::vector<AttendanceDay>& pending) {
    std::int64_t total = 0;
    // Sums the full overtime rather than the unapproved rest, because approval overwrites the
    // approved figure with the full one: 90 minutes with 30 already approved count as 90.
    for (const AttendanceDay& d : pending) total += d.ot_min;
    return "اعتماد إضافيّ " + std::to_string(pending.size()) + " يوماً — " + overtimeHoursText(total) + " ساعة؟";
}

// Approves the full overtime of each eligible day in one batch and returns the number of
// statements sent. Unsaved days (id 0), posted days and days without overtime are skipped; when
// nothing is left, it returns 0 without an audit row.
std::int64_t AttendanceCorrections::approveOvertime(const std::vector<AttendanceDay>& days) const {
    context_.requireRight("hr.attendance");
    context_.requireRight("hr.approve");
    std::vector<SqlStatement> statements;
    for (const AttendanceDay& d : days) {
        if (d.id == 0 || d.locked >= 2 || d.ot_min <= 0) continue;
        // The condition on locked is repeated in the statement so that a day payroll has posted
        // since it was loaded keeps its approved minutes.
        statements.push_back({"UPDATE hr_attendance SET ot_approved_min = ? WHERE id = ? AND locked < 2", {d.ot_min, d.id}});
    }
    if (statements.empty()) return 0;
    if (context_.userId) {
        // Nobody approves his own overtime, unless he is an administrator.
        const bool admin = queryInt(db(), "SELECT COUNT(*) FROM users u JOIN roles r ON r.id = u.role_id WHERE u.id = ? AND r.is_admin = 1",
                                    {*context_.userId}) > 0;
        if (!admin) {
            // One day belonging to the user refuses the whole request. This runs before the batch,
            // so nothing has been written when it throws.
            for (const AttendanceDay& d : days) {
                if (queryInt(db(), "SELECT COUNT(*) FROM hr_employees WHERE id = ? AND user_id = ?", {d.employee_id, *context_.userId}) > 0)
                    throw ValidationError("لا تعتمد إجازتك أو إضافيّك بنفسك");
            }
        }
    }
    db().batch(statements);
    context_.writeAudit("hr_ot_approve", "hr_attendance", std::nullopt, std::to_string(statements.size()) + " true");
    return static_cast<std::int64_t>(statements.size());
}

void AttendanceCorrections::saveDayCorrection(const AttendanceDay& loaded, const DayCorrection& edit) const {
    context_.requireRight("hr.attendance");
    const std::string reason(utf8::trim(edit.reason));
    if (reason.empty()) throw ValidationError(std::string(kCorrectionReasonRequired));
    if (loaded.locked >= 2) throw ValidationError(std::string(kDayInPostedRun));
    // The edits are applied to a copy, so the caller's record stays unchanged, including its id
    // after an insert.
    AttendanceDay d = loaded;
    d.employee_code.clear();
    d.employee_name.clear();
    if (!edit.status.empty()) d.status = edit.status;
    d.first_in = editorClock(d.day, edit.in);
    d.last_out = editorClock(d.day, edit.out);
    if (d.last_out) {
        bool crossesMidnight = false;
        if (d.shift_id) {
            const Rows shift = db().query("SELECT start_min, end_min FROM hr_shifts WHERE id = ?", {*d.shift_id});
            // A shift that ends at a smaller minute of the day than it starts runs past midnight:
            // 22:00 to 06:00 is 1320 to 360.
            crossesMidnight = !shift.empty() && shift.front().integer("end_min") < shift.front().integer("start_min");
        }
        // An out time before the in time, or on a night shift, is on the following morning.
        if (crossesMidnight || (d.first_in && *d.last_out < *d.first_in))
            d.last_out = addDaysIso(d.day, 1) + d.last_out->substr(10);
    }
    d.worked_min = editorMinutes(edit.workedMin);
    d.late_min = editorMinutes(edit.lateMin);
    d.early_min = editorMinutes(edit.earlyMin);
    d.ot_min = editorMinutes(edit.otMin);
    // Approved minutes cannot exceed the day's overtime: 120 typed against 90 is stored as 90.
    d.ot_approved_min = std::min(editorMinutes(edit.otApprovedMin), d.ot_min);
    // Marks the day as corrected by hand; unlockDay looks for exactly this value when it releases
    // the day.
    d.locked = 1;
    d.note = reason;
    const ValueMap values = {{"employee_id", d.employee_id}, {"day", d.day},           {"shift_id", d.shift_id},
                             {"status", d.status},           {"first_in", d.first_in}, {"last_out", d.last_out},
                             {"worked_min", d.worked_min},   {"late_min", d.late_min}, {"early_min", d.early_min},
                             {"ot_min", d.ot_min},           {"ot_approved_min", d.ot_approved_min},
                             {"locked", d.locked},           {"note", d.note}};
    if (d.id == 0) {
        const SqlStatement insert = buildInsertStatement("hr_attendance", values);
        d.id = db().execute(insert.sql, insert.args);
    } else {
        const SqlStatement update = buildUpdateStatement("hr_attendance", values, "id = ? AND locked < 2", {d.id});
        // No changed row is taken to mean that payroll has posted the day since it was loaded, so
        // the user is told instead of the edit being lost silently.
        if (db().execute(update.sql, update.args) == 0) throw ValidationError(std::string(kDayInPostedRun));
    }
    context_.writeAudit("hr_attendance_edit", "hr_employee", d.employee_id, d.day + " " + d.status + " " + std::string(edit.reason));
}

// Releases a corrected day and computes it again, which replaces the typed figures with calculated
// ones. Only locked = 1 is released. When nothing changes, a second query tells a posted day,
// which is an error, from one that was not corrected, which needs no work and no audit row.
void AttendanceCorrections::unlockDay(const AttendanceDay& day) const {
    context_.requireRight("hr.attendance");
    if (day.locked >= 2) throw ValidationError(std::string(kDayInPostedRun));
    if (db().execute("UPDATE hr_attendance SET locked = 0 WHERE id = ? AND locked = 1", {day.id}) == 0) {
        // Posted by payroll since the screen loaded it, or not a corrected day at all.
        if (queryInt(db(), "SELECT COUNT(*) FROM hr_attendance WHERE id = ? AND locked >= 2", {day.id}) > 0)
            throw ValidationError(std::string(kDayInPostedRun));
        return;
    }
    context_.writeAudit("hr_attendance_unlock", "hr_employee", day.employee_id, day.day);
    // Runs after the lock is cleared, and for this day alone: no punch has changed, so the day
    // before is not affected.
    recompute(day.employee_id, day.day, day.day);
}

}  // namespace tesvar
