/*
 * Carries an attendance screen from its raw filter fields to counts, toasts and an export table.
 * The fields are resolved into filters, a static fetch reads everything for them into one bundle
 * without touching the object, and finishLoad swaps that bundle in on the object. The counts and
 * the export rows then work on the bundle alone and query nothing. Recomputing days is separate:
 * it writes through the repository and leaves the loaded bundle as it was, so new figures appear
 * only after another load.
 */
#include "hr/attendance/attendance_screen_state.h"

#include "core/format/counted.h"
#include "hr/attendance/shift_rules.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

std::string storedClockText(const std::optional<std::string>& stored) {
    // Sixteen characters are the least that hold date, space and HH:mm, so the substr below cannot
    // start past the end: "2024-03-05 08:30:00" gives "08:30".
    if (!stored || stored->size() < 16) return "—";
    return stored->substr(11, 5);
}

AttendanceScreenState::AttendanceScreenState(HrContext context) : HrScreenState<AttendanceRepository>(std::move(context)) {}

// Sets the range only; the employee and status filters keep their values.
void AttendanceScreenState::open() {
    const std::string today = context().today();
    fromField = attendanceRangeStart(today);
    toField = today;
}

AttendanceFilters AttendanceScreenState::filters() const {
    // Read once, so both bounds fall back to the same day even if midnight passes between the two
    // calls.
    const std::string today = context().today();
    return {attendanceFilterDay(fromField, today), attendanceFilterDay(toField, today), employeeFilter, statusFilter};
}

AttendanceLoad AttendanceScreenState::fetch(const HrContext& context, const AttendanceFilters& filters) {
    AttendanceLoad load;
    load.lookups = loadHrLookups(context);
    AttendanceRepository repository(context);
    for (const WorkShift& s : repository.listShifts())
        if (s.id) load.shiftNames[*s.id] = s.name;
    // The status narrows the days alone; punches follow range and employee, and the unmatched
    // numbers follow no filter.
    load.days = repository.listAttendanceDays(filters.from, filters.to, filters.employeeId, filters.status);
    load.punches = repository.listPunches(filters.from, filters.to, filters.employeeId);
    load.unmatched = repository.unmatchedPunchPins();
    load.devices = repository.listAttendanceDevices(false);
    return load;
}

bool AttendanceScreenState::finishLoad(std::uint64_t generation, AttendanceLoad load) {
    // With loads 1 and 2 begun, a late result of 1 is dropped here and loading_ is left untouched,
    // because load 2 decides when loading ends.
    if (!isLatest(generation)) return false;
    load_ = std::move(load);
    loading_ = false;
    return true;
}

std::vector<std::size_t> AttendanceScreenState::tabCounts() const {
    return {load_.days.size(), load_.punches.size(), load_.unmatched.size()};
}

std::vector<std::pair<std::string, std::size_t>> AttendanceScreenState::statusCounts() const {
    std::vector<std::pair<std::string, std::size_t>> out;
    // A day whose status is not in the label list is counted nowhere, so the sum can be below the
    // number of days.
    for (const auto& [code, label] : attendanceStatusLabels()) {
        std::size_t n = 0;
        for (const AttendanceDay& d : load_.days) n += d.status == code ? 1 : 0;
        if (n > 0) out.emplace_back(code, n);
    }
    return out;
}

ExcelRowsExport AttendanceScreenState::exportTable() const {
    const AttendanceFilters range = filters();
    ExcelRowsExport out;
    out.headers = {"اليوم", "الرمز", "الموظف", "الحالة", "الدخول", "الخروج", "العمل", "التأخير", "المبكر", "الإضافي", "المعتمد"};
    out.title = "الحضور";
    out.leadingLines = {{"من", range.from}, {"إلى", range.to}};
    for (const AttendanceDay& d : load_.days) {
        // Cells are positional and must keep the order of the headers above.
        out.rows.push_back({d.day, d.employee_code, d.employee_name, codeLabel(attendanceStatusLabels(), d.status),
                            storedClockText(d.first_in), storedClockText(d.last_out), minutesAsHoursText(d.worked_min),
                            minutesAsHoursText(d.late_min), minutesAsHoursText(d.early_min), minutesAsHoursText(d.ot_min),
                            minutesAsHoursText(d.ot_approved_min)});
    }
    return out;
}

DayCorrection AttendanceScreenState::editorFields(const AttendanceDay& day) {
    const auto clock = [](const std::optional<std::string>& stored) {
        // Empty rather than the dash of storedClockText, since this text goes into an editable
        // field.
        return stored && stored->size() >= 16 ? stored->substr(11, 5) : std::string();
    };
    // Filled by position, so the order must match DayCorrection; minutes stay plain numbers, 90 as
    // "90".
    return {day.status,
            clock(day.first_in),
            clock(day.last_out),
            std::to_string(day.worked_min),
            std::to_string(day.late_min),
            std::to_string(day.early_min),
            std::to_string(day.ot_min),
            std::to_string(day.ot_approved_min),
            {}};
}

std::string AttendanceScreenState::recomputeToast(std::int64_t days) { return "عولج " + std::to_string(days) + " يوماً"; }

std::string AttendanceScreenState::importToast(std::int64_t read, std::int64_t added, std::int64_t notUnderstood) {
    std::string text = "قُرئ " + std::to_string(read) + " وأُضيف " + std::to_string(added) + " جديداً";
    // The verb first, so it stays singular whatever the count ("لم يُفهم سطران").
    if (notUnderstood >= 1) text += " — لم يُفهم " + tesvar::countText(notUnderstood, kLinesNoun);
    return text;
}


AttendanceScreenState::StatusTone AttendanceScreenState::statusTone(std::string_view status) {
    if (status == "absent") return StatusTone::absent;
    if (status == "missing") return StatusTone::missing;
    if (status == "present") return StatusTone::present;
    return StatusTone::plain;
}

std::int64_t AttendanceScreenState::recomputeDays(const HrContext& context, const AttendanceFilters& range) {
    // Tested here because the computation run checks no right itself.
    context.requireRight("hr.attendance");
    std::optional<std::vector<std::int64_t>> employees;
    // Left unset, not an empty list, when no employee is chosen: that is what makes the run cover
    // everybody. The status filter plays no part.
    if (range.employeeId) employees = std::vector<std::int64_t>{*range.employeeId};
    return AttendanceRepository(context).computeAttendanceDays(range.from, range.to, employees);
}

}  // namespace tesvar
