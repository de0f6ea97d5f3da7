/*
 * Backs the working-hours screen: it holds the loaded lists and the employee selection, turns them
 * into table rows, reads editor fields and carries out the actions. A load takes a ticket from
 * beginLoad, reads through fetch and hands its result to finishLoad or failLoad, which drop it
 * when a newer load has begun. The actions work from the context passed to them, not from the
 * screen's lists, so a change shows in the tables after the next load. Those that alter schedules,
 * holidays or exceptions write first and then recompute the affected days up to today. They return
 * a message to show, or empty text.
 */
#include "hr/attendance/shifts_screen_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "hr/attendance/shift_rules.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

namespace {

std::string trimmedText(std::string_view text) { return std::string(utf8::trim(text)); }

std::string labelOf(const CodeTable& table, const std::string& code) { return codeLabel(table, code); }

// Recomputes the days from..to that are not after today, for the employees given (everybody when none).
// Returns whether anything was asked.
bool recomputePast(AttendanceRepository& repository, const std::string& today, std::string from, std::string to,
                   std::optional<std::vector<std::int64_t>> employees = std::nullopt) {
    // Dates are "yyyy-MM-dd" text, so comparing them as strings compares them as days. With today
    // 2025-03-30, a range from 2025-03-28 to 2025-04-03 is cut to end on 2025-03-30.
    if (to > today) to = today;
    // A range that lies wholly in the future has its end cut to before its start, and nothing is
    // computed for it.
    if (from > to) return false;
    repository.computeAttendanceDays(from, to, std::move(employees));
    return true;
}

// The first eight characters keep the year, the month and both dashes: "2025-03-17" becomes
// "2025-03-01".
std::string firstOfMonth(const std::string& today) { return today.substr(0, 8) + "01"; }

}  // namespace

ShiftsScreenState::ShiftsScreenState(HrContext context) : context_(std::move(context)) {
    // Reads the member, because the parameter has already been moved from.
    year_ = std::stoi(context_.today().substr(0, 4));
}

std::vector<std::string> ShiftsScreenState::tabTitles() {
    return {"الورديات", "جداول الدوام", "العطل الرسمية", "الإسناد والاستثناءات"};
}

// ---- loading -------------------------------------------------------------------------------------------

LatestLoad::Ticket ShiftsScreenState::beginLoad() { return loads_.begin(); }

// Touches no member: what it reads reaches the screen through finishLoad, where the ticket is
// checked. The year selects the holidays and nothing else.
ShiftsLoad ShiftsScreenState::fetch(const HrContext& context, int year) {
    AttendanceRepository repository(context);
    ShiftsLoad load;
    load.shifts = repository.listShifts();
    load.schedules = repository.listWorkSchedules();
    load.holidays = repository.listHolidays(year);
    load.currentSchedules = repository.currentScheduleNames();
    load.lookups = loadHrLookups(context);
    const std::string today = context.today();
    // Exceptions are listed from today to 60 days ahead, so past ones do not appear: on 2025-03-01
    // the list runs to 2025-04-30.
    load.roster = repository.listRosterExceptions(today, addDaysIso(today, 60));
    return load;
}

bool ShiftsScreenState::finishLoad(LatestLoad::Ticket generation, ShiftsLoad load) {
    // Checked before anything is changed. If the year is switched twice and the first answer
    // arrives last, it must neither replace the newer lists nor end the loading state of the load
    // still running.
    if (!loads_.isLatest(generation)) return false;
    data_ = std::move(load);
    loading_ = false;
    error_.reset();
    return true;
}

bool ShiftsScreenState::failLoad(LatestLoad::Ticket generation, std::string error) {
    // A late failure of an older load is dropped too, or its error would cover the lists of a
    // newer one.
    if (!loads_.isLatest(generation)) return false;
    // The lists are not to be trusted after a failed read: the error takes their place until a load succeeds.
    error_ = std::move(error);
    loading_ = false;
    return true;
}

// ---- selection -----------------------------------------------------------------------------------------

void ShiftsScreenState::toggleEmployee(std::int64_t employee) {
    // erase returns how many entries it removed; 0 means the employee was not selected, so he is
    // added.
    if (!selection_.erase(employee)) selection_.insert(employee);
}

void ShiftsScreenState::toggleAll() {
    const IdNames& listed = data_.lookups.employees;
    // all_of is true for an empty list, hence the separate test: with nobody listed, the selection
    // is left as it is instead of being cleared.
    const bool all = !listed.empty() && std::all_of(listed.begin(), listed.end(), [this](const auto& e) {
        return selection_.count(e.first) > 0;
    });
    // The second press undoes the first: with two of three listed employees selected, one press
    // selects all three and the next clears everything, including ids that are no longer listed.
    if (all) {
        selection_.clear();
        return;
    }
    for (const auto& [id, name] : listed) selection_.insert(id);
}

// ---- tables --------------------------------------------------------------------------------------------

std::vector<ShiftsTableRow> ShiftsScreenState::shiftRows() const {
    std::vector<ShiftsTableRow> rows;
    // The cells follow the column order of the table. A split shift shows a dash for its break
    // because shiftScheduledMinutes does not deduct one from it.
    for (const WorkShift& s : data_.shifts)
        rows.push_back({{s.code, s.name, labelOf(shiftKinds(), s.kind), shiftTimeText(s),
                         isSplitShift(s) ? std::string("—") : std::to_string(s.break_min), std::to_string(s.grace_in),
                         minutesAsHoursText(shiftScheduledMinutes(s)), s.is_active ? "فعّالة" : "موقوفة"},
                        s.id});
    return rows;
}

std::vector<ShiftsTableRow> ShiftsScreenState::scheduleRows() const {
    std::vector<ShiftsTableRow> rows;
    for (const WorkSchedule& s : data_.schedules) {
        // Schedules are matched by name in this count, as the list of schedules in force names them.
        const auto employees = std::count_if(data_.currentSchedules.begin(), data_.currentSchedules.end(),
                                             [&s](const auto& entry) { return entry.second == s.name; });
        rows.push_back({{s.code, s.name, scheduleKindText(s), s.monthly_rest == 0 ? "—" : std::to_string(s.monthly_rest),
                         std::to_string(employees), s.is_active ? "فعّال" : "موقوف"},
                        s.id});
    }
    return rows;
}

std::vector<ShiftsTableRow> ShiftsScreenState::holidayRows() const {
    std::vector<ShiftsTableRow> rows;
    for (const Holiday& h : data_.holidays)
        rows.push_back({{h.name, labelOf(holidayKinds(), h.kind), h.day_from, h.day_to, std::to_string(holidayDayCount(h))},
                        h.id});
    return rows;
}

std::vector<ShiftsTableRow> ShiftsScreenState::employeeRows() const {
    std::vector<ShiftsTableRow> rows;
    for (const auto& [id, name] : data_.lookups.employees) {
        const auto current = data_.currentSchedules.find(id);
        // The first cell stays empty and the employee's state is carried by marked instead.
        ShiftsTableRow row{{"", name, current == data_.currentSchedules.end() ? "—" : current->second}, id};
        row.marked = isSelected(id);
        // The index counts cells from 0, so 2 is the schedule cell, which holds a dash here. It
        // has to move along if the cells are reordered.
        if (current == data_.currentSchedules.end()) row.warnColumn = 2;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ShiftsTableRow> ShiftsScreenState::exceptionRows() const {
    const std::map<std::int64_t, std::string> names = shiftNames();
    std::vector<ShiftsTableRow> rows;
    for (const RosterEntry& r : data_.roster) {
        const std::string employee = nameOf(data_.lookups.employees, r.employeeId).value_or("—");
        // An exception without a shift is a day of rest. One whose shift is not among those loaded
        // shows a dash instead, so that the two cases stay apart.
        std::string shift = "راحة";
        if (r.shiftId) {
            const auto it = names.find(*r.shiftId);
            shift = it == names.end() ? "—" : it->second;
        }
        rows.push_back({{r.day, employee, shift}, r.id});
    }
    return rows;
}

IdNames ShiftsScreenState::activeScheduleChoices() const {
    IdNames out;
    // Suspended schedules stay in the table but cannot be chosen for a new assignment.
    for (const WorkSchedule& s : data_.schedules)
        if (s.is_active && s.id) out.emplace_back(*s.id, s.name);
    return out;
}

// ---- editors -------------------------------------------------------------------------------------------

std::int64_t ShiftsScreenState::readTimeField(const std::string& text, std::int64_t previous) {
    const std::string t = trimmedText(text);
    // A blank field keeps the value it had before; text that is no time is refused with the typed
    // text in the message.
    if (t.empty()) return previous;
    const std::optional<std::int64_t> minutes = parseTimeOfDay(t);
    if (!minutes) throw ValidationError(std::string(kTimeFormatHead) + t + std::string(kTimeFormatTail));
    return *minutes;
}

std::optional<std::int64_t> ShiftsScreenState::readOptionalTimeField(const std::string& text) {
    if (trimmedText(text).empty()) return std::nullopt;
    // The 0 is not used as a value: it would stand in for a blank field, and that case has already
    // returned.
    return readTimeField(text, 0);
}

std::int64_t ShiftsScreenState::hoursToMinutes(const std::string& text) {
    // Rounds to the nearest minute, since the product of a decimal fraction may fall just below a
    // whole number and would lose a minute if cut: 7.5 gives 450 and 7.55 gives 453.
    return static_cast<std::int64_t>(std::round(toDoubleOrZero(LooseValue(trimmedText(text))) * 60.0));
}

std::string ShiftsScreenState::minutesAsHoursField(std::int64_t minutes) {
    // Zero leaves the field empty instead of showing 0.0. Other values get one decimal, a step of
    // six minutes: 450 becomes 7.5, which hoursToMinutes reads as 450 again.
    if (minutes == 0) return {};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(minutes) / 60.0);
    return buffer;
}

WorkSchedule ShiftsScreenState::newSchedule() const {
    WorkSchedule s = initWorkSchedule({});
    std::optional<std::int64_t> first;
    if (!data_.shifts.empty()) first = data_.shifts.front().id;
    // Day 0 is Sunday, as in scheduleDayLabel, so day 5 is Friday and starts as the rest day. The
    // other days get the first loaded shift; with no shifts loaded, the whole week is rest.
    for (int day = 0; day < 7; ++day) s.days[day] = day == 5 ? std::nullopt : first;
    return s;
}

int ShiftsScreenState::scheduleDayRowCount(bool weekly, const std::string& cycleText) {
    if (weekly) return 7;
    const std::optional<std::int64_t> typed = parseIntOrNull(trimmedText(cycleText));
    const std::int64_t n = typed.value_or(7);
    // Keeps the editor at 1 to 62 rows while the number is being typed: 0 shows one row and 90
    // shows 62. Text without a number shows seven.
    return static_cast<int>(std::clamp<std::int64_t>(n, 1, 62));
}

std::string ShiftsScreenState::scheduleDayLabel(bool weekly, int day) {
    static const char* const kWeekdays[] = {"الأحد", "الاثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة", "السبت"};
    if (weekly && day >= 0 && day < 7) return kWeekdays[day];
    // Days are numbered from 0 inside and from 1 on the screen. A rotating cycle need not begin on
    // a Sunday, so its days get numbers instead of weekday names.
    return "اليوم " + std::to_string(day + 1);
}

WorkSchedule ShiftsScreenState::scheduleFromEditor(WorkSchedule schedule, bool weekly, const std::string& cycleText,
                                                   const std::string& startText, const std::string& monthlyRestText) {
    schedule.code = trimmedText(schedule.code);
    schedule.name = trimmedText(schedule.name);
    schedule.cycle_days = weekly ? 7 : parseIntOrNull(trimmedText(cycleText)).value_or(7);
    if (weekly) {
        // A weekly schedule follows the weekdays, so a start date left from an earlier rotating
        // setting is removed.
        schedule.start_date.reset();
    } else {
        const std::optional<std::string> start = normalizeDateText(trimmedText(startText));
        // The first ten characters are the date; a time after it is cut off. Text that is no date
        // leaves the schedule without a start.
        schedule.start_date = start ? std::optional<std::string>(start->substr(0, 10)) : std::nullopt;
    }
    schedule.monthly_rest = toIntOrZero(LooseValue(trimmedText(monthlyRestText)));
    // Removes days beyond the cycle, which remain when it is shortened: going from 14 days to 10
    // keeps days 0 to 9. erase returns the next entry, so the iterator advances in just one of the
    // two branches.
    for (auto it = schedule.days.begin(); it != schedule.days.end();)
        it = it->first >= schedule.cycle_days ? schedule.days.erase(it) : std::next(it);
    return schedule;
}

std::string ShiftsScreenState::assignTitle() const {
    return "إسناد جدول — " + tesvar::countText(static_cast<std::int64_t>(selection_.size()), kEmployeesNoun);
}

std::string ShiftsScreenState::exceptionTitle() const {
    return "استثناء يوم لـ " + std::to_string(selection_.size()) + " موظف";
}

// ---- actions -------------------------------------------------------------------------------------------

std::string ShiftsScreenState::saveShift(const HrContext& context, const WorkShift& shift) {
    AttendanceRepository(context).saveShift(shift);
    return {};
}

std::string ShiftsScreenState::deleteShift(const HrContext& context, std::int64_t id) {
    AttendanceRepository(context).deleteShift(id);
    return {};
}

std::string ShiftsScreenState::saveSchedule(const HrContext& context, const WorkSchedule& schedule) {
    AttendanceRepository repository(context);
    // The id comes from the save because a new schedule has none before it, and the lookup of
    // assigned employees needs it.
    const std::int64_t id = repository.saveWorkSchedule(schedule);
    // The days already evaluated under the old cycle would keep paying by it: the assigned employees' days of the
    // current month are evaluated again.
    const std::string today = context.today();
    const std::string monthStart = firstOfMonth(today);
    // Employees are grouped by the day their recomputation starts, so that each group takes one
    // call.
    std::map<std::string, std::vector<std::int64_t>> byStart;
    for (const auto& [employee, from] : repository.scheduleAssignmentStarts(id)) {
        // With today 2025-03-17, an assignment since 2025-01-05 starts at 2025-03-01 and one since
        // 2025-03-10 at its own date. One from 2025-03-20 has no day to evaluate yet and is left
        // out.
        const std::string start = std::max(from, monthStart);
        if (start <= today) byStart[start].push_back(employee);
    }
    if (byStart.empty()) return {};
    std::size_t count = 0;
    for (const auto& [start, employees] : byStart) {
        repository.computeAttendanceDays(start, today, employees);
        count += employees.size();
    }
    // The map is sorted by day, so its first key is the earliest start of all groups; some
    // employees may have been recomputed from a later day.
    return "حُفظ الجدول وأُعيدت معالجة أيام " + std::to_string(count) + " موظفاً منذ " +
           isolateLeftToRight(byStart.begin()->first);
}

std::string ShiftsScreenState::deleteSchedule(const HrContext& context, std::int64_t id) {
    AttendanceRepository(context).deleteWorkSchedule(id);
    return {};
}

std::string ShiftsScreenState::saveHoliday(const HrContext& context, const Holiday& holiday) {
    AttendanceRepository repository(context);
    std::optional<Holiday> old;
    // The old dates have to be read before the save overwrites them, or the days given up could no
    // longer be found.
    if (holiday.id && *holiday.id != 0) old = repository.findHoliday(*holiday.id);
    const std::int64_t id = repository.saveHoliday(holiday);
    // The recomputation uses the dates as stored, not as they came from the editor.
    const std::optional<Holiday> saved = repository.findHoliday(id);
    if (!saved) return {};
    const std::string today = context.today();
    // Days the holiday no longer covers lose it as much as new days gain it.
    if (old && (old->day_to < addDaysIso(saved->day_from, -1) || old->day_from > addDaysIso(saved->day_to, 1))) {
        // The two ranges have at least one free day between them, so each is recomputed alone and
        // the days between stay untouched. No employees are named, which means everybody.
        recomputePast(repository, today, old->day_from, old->day_to);
        recomputePast(repository, today, saved->day_from, saved->day_to);
    } else {
        // Ranges that overlap or touch are joined, so that shared days are computed once: 10–12
        // March moved to 12–15 March becomes one run over 10–15. A new holiday has just its own
        // range.
        recomputePast(repository, today, old ? std::min(old->day_from, saved->day_from) : saved->day_from,
                      old ? std::max(old->day_to, saved->day_to) : saved->day_to);
    }
    return {};
}

std::string ShiftsScreenState::deleteHoliday(const HrContext& context, std::int64_t id) {
    AttendanceRepository repository(context);
    // Read before the deletion, since the dates are gone afterwards; the recomputation comes after
    // it so that the days are evaluated without the holiday.
    const std::optional<Holiday> old = repository.findHoliday(id);
    repository.deleteHoliday(id);
    if (old) recomputePast(repository, context.today(), old->day_from, old->day_to);
    return {};
}

std::string ShiftsScreenState::addFixedHolidays(const HrContext& context, int year) {
    AttendanceRepository repository(context);
    const std::vector<std::string> added = repository.addFixedHolidays(year);
    // Each added day is recomputed by itself, not the months between them, and a day still ahead
    // is skipped by recomputePast.
    for (const std::string& day : added) recomputePast(repository, context.today(), day, day);
    return fixedHolidaysText(added.size());
}

std::string ShiftsScreenState::fixedHolidaysText(std::size_t added) {
    return "أُضيف " + std::to_string(added) + " من العطل الثابتة";
}

std::string ShiftsScreenState::assignSchedule(const HrContext& context, const std::vector<std::int64_t>& employees,
                                              std::optional<std::int64_t> scheduleId, const std::string& validFrom,
                                              bool pastDaysAbsent) {
    AttendanceRepository repository(context);
    // The start day returned by the repository is used from here on, not the text that was passed
    // in.
    const std::string from = repository.assignSchedule(employees, scheduleId, validFrom, pastDaysAbsent);
    if (!employees.empty()) recomputePast(repository, context.today(), from, context.today(), employees);
    return std::string(kScheduleAssigned);
}

std::string ShiftsScreenState::saveExceptions(const HrContext& context, const std::vector<std::int64_t>& employees,
                                              const std::string& day, std::optional<std::int64_t> shiftId,
                                              const std::string& note) {
    AttendanceRepository repository(context);
    const std::string trimmedNote = trimmedText(note);
    // A note of nothing but blanks is stored as no note.
    const std::string saved = repository.saveRosterExceptions(
        employees, day, shiftId, trimmedNote.empty() ? std::nullopt : std::optional<std::string>(trimmedNote));
    // One day for the employees given; an exception planned for a later day asks for no
    // computation yet.
    if (!employees.empty()) recomputePast(repository, context.today(), saved, saved, employees);
    return {};
}

std::string ShiftsScreenState::deleteException(const HrContext& context, std::int64_t id) {
    AttendanceRepository repository(context);
    // The removed entry is the one source here for the day and employee to recompute, as the
    // caller passes just the id. When none comes back, nothing is recomputed.
    const std::optional<RosterEntry> removed = repository.deleteRosterException(id);
    // The day goes back to what the schedule says; left as it was, it would keep the exception's pay.
    if (removed)
        recomputePast(repository, context.today(), removed->day, removed->day, std::vector<std::int64_t>{removed->employeeId});
    return {};
}

}  // namespace tesvar
