#include "hr/attendance/attendance_screen_state.h"

namespace tesvar {

AttendanceScreenState::AttendanceScreenState(HrContext context) : HrScreenState<AttendanceRepository>(std::move(context)) {}

void AttendanceScreenState::open() {
    const std::string today = context().today();
    fromField = attendanceRangeStart(today);
    toField = today;
}

AttendanceFilters AttendanceScreenState::filters() const {
    const std::string today = context().today();
    return {attendanceFilterDay(fromField, today), attendanceFilterDay(toField, today), employeeFilter, statusFilter};
}

AttendanceLoad AttendanceScreenState::fetch(const HrContext& context, const AttendanceFilters& filters) {
    AttendanceLoad load;
    load.lookups = loadHrLookups(context);
    AttendanceRepository repository(context);
    for (const WorkShift& s : repository.listShifts())
        if (s.id) load.shiftNames[*s.id] = s.name;
    load.days = repository.listAttendanceDays(filters.from, filters.to, filters.employeeId, filters.status);
    load.punches = repository.listPunches(filters.from, filters.to, filters.employeeId);
    load.unmatched = repository.unmatchedPunchPins();
    load.devices = repository.listAttendanceDevices(false);
    return load;
}

bool AttendanceScreenState::finishLoad(std::uint64_t generation, AttendanceLoad load) {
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
    for (const auto& [code, label] : attendanceStatusLabels()) {
        std::size_t n = 0;
        for (const AttendanceDay& d : load_.days) n += d.status == code ? 1 : 0;
        if (n > 0) out.emplace_back(code, n);
    }
    return out;
}

}  // namespace tesvar
