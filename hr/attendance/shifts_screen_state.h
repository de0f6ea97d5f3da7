#pragma once
// The state of the working-hours screen («الدوام»): its four tabs (shifts, work schedules, official holidays,
// assignments and day exceptions) over one load, the shown year of the holidays, the selected employees, the
// rules of its buttons, the texts of its tables and editors, and the actions its dialogs run.
//
// A load carries a generation number: one overtaken by a later load (quick year changes) is dropped when it
// ends. A failed load is kept as its error text, which the screen shows in place of the lists.
//
// The actions run on a worker. Each saves through AttendanceRepository, which re-tests hr.attendance, and then
// recomputes the attendance days the change touches, only the past and today: a holiday its old and new days,
// a deleted holiday its days, the fixed holidays their two days, an exception its day, an assignment its
// employees from its date, and a schedule its employees from the later of their assignment and the first of
// the current month (earlier months are the attendance screen's recompute). Locked days are never touched.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hr/attendance/attendance_repository.h"
#include "hr/attendance/shift_rules.h"
#include "hr/common/hr_context.h"
#include "hr/repository/hr_repository.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

struct ShiftsLoad {
    std::vector<WorkShift> shifts;
    std::vector<WorkSchedule> schedules;
    std::vector<Holiday> holidays;
    std::map<std::int64_t, std::string> currentSchedules;
    HrLookups lookups;
    std::vector<RosterEntry> roster;
};

// The texts of one table row, in column order, whether it shows a warning colour in a column, and, for the
// employees list, whether its first (untitled) column shows the selection mark.
struct ShiftsTableRow {
    std::vector<std::string> cells;
    std::optional<std::int64_t> id;
    int warnColumn = -1;
    std::optional<bool> marked;
};

class ShiftsScreenState {
public:
    static constexpr std::string_view kNoShifts = "لا ورديّات بعد";
    static constexpr std::string_view kNoSchedules = "لا جداول بعد — أضف ورديّةً ثمّ جدولاً";
    static constexpr std::string_view kNoHolidays = "لا عطل لهذه السنة";
    static constexpr std::string_view kNoExceptions = "لا استثناءات";
    static constexpr std::string_view kChooseEmployees = "اختر موظفاً أو أكثر من القائمة";
    static constexpr std::string_view kScheduleAssigned = "أُسند الجدول";
    static constexpr std::string_view kTimeFormatHead = "الوقت «";
    static constexpr std::string_view kTimeFormatTail = "» بصيغة 08:30";

    explicit ShiftsScreenState(HrContext context);

    // The shift editor's fields by the shift's kind: start and end times with graces, punch windows and
    // overtime for a fixed, split or flexible shift; a second period for a split one; a break for a fixed or
    // flexible one; the daily hours for a flexible, open or remote one.
    static bool shiftIsTimed(std::string_view kind) { return kind == "fixed" || kind == "split" || kind == "flexible"; }
    static bool shiftHasSecondPeriod(std::string_view kind) { return kind == "split"; }
    static bool shiftHasBreak(std::string_view kind) { return kind == "fixed" || kind == "flexible"; }
    static bool shiftNeedsDailyHours(std::string_view kind) { return kind == "flexible" || kind == "open" || kind == "remote"; }

    // ----- loading
    LatestLoad::Ticket beginLoad();
    // The six reads in their order: shifts, schedules, the shown year's holidays, the schedules in force today,
    // the lookups, the exceptions from today to 60 days ahead.
    static ShiftsLoad fetch(const HrContext& context, int year);
    bool finishLoad(LatestLoad::Ticket generation, ShiftsLoad load);
    bool failLoad(LatestLoad::Ticket generation, std::string error);
    bool loading() const { return loading_; }
    const std::optional<std::string>& loadError() const { return error_; }
    LatestLoad::Ticket generation() const { return loads_.latest(); }

    const std::vector<WorkShift>& shifts() const { return data_.shifts; }
    const std::vector<WorkSchedule>& schedules() const { return data_.schedules; }
    const std::vector<Holiday>& holidays() const { return data_.holidays; }
    const std::vector<RosterEntry>& roster() const { return data_.roster; }
    const HrLookups& lookups() const { return data_.lookups; }
    const std::map<std::int64_t, std::string>& currentSchedules() const { return data_.currentSchedules; }

    int shownYear() const { return year_; }
    void previousYear() { --year_; }
    void nextYear() { ++year_; }
    int currentTab() const { return tab_; }
    void setCurrentTab(int tab) { tab_ = tab; }
    static std::vector<std::string> tabTitles();

    // ----- selection (no right needed)
    const std::set<std::int64_t>& selection() const { return selection_; }
    bool isSelected(std::int64_t employee) const { return selection_.count(employee) > 0; }
    void toggleEmployee(std::int64_t employee);
    // Clears the selection when every listed employee is selected, else selects all of them.
    void toggleAll();
    std::vector<std::int64_t> selectedIds() const { return {selection_.begin(), selection_.end()}; }

    // ----- rights, asked again at every call
    bool canEditAttendance() const { return context_.allowed("hr.attendance"); }

    // ----- tables
    std::vector<ShiftsTableRow> shiftRows() const;
    std::vector<ShiftsTableRow> scheduleRows() const;
    std::vector<ShiftsTableRow> holidayRows() const;
    std::vector<ShiftsTableRow> employeeRows() const;  // first cell empty: the selection mark
    std::vector<ShiftsTableRow> exceptionRows() const;
    std::map<std::int64_t, std::string> shiftNames() const { return shiftNamesById(data_.shifts); }
    // Active schedules by code as (id, name), for the assignment picker.
    IdNames activeScheduleChoices() const;

    // ----- editors
    // A new shift: fixed, 08:00 to 17:00 and the column defaults.
    static WorkShift newShift() { return WorkShift{}; }
    // A typed time: an empty field keeps the previous value; unreadable text raises ValidationError
    // "الوقت «…» بصيغة 08:30".
    static std::int64_t readTimeField(const std::string& text, std::int64_t previous);
    static std::optional<std::int64_t> readOptionalTimeField(const std::string& text);
    // Typed hours to minutes, halves away from zero (7.5 → 450); 0 for an empty or unreadable text.
    static std::int64_t hoursToMinutes(const std::string& text);
    // The editor's text of required minutes: one decimal, empty for 0.
    static std::string minutesAsHoursField(std::int64_t minutes);
    // A new weekly schedule: the first shift by code on every day but Friday (day 5); all rest without shifts.
    WorkSchedule newSchedule() const;
    // The day rows of the schedule editor: 7 when weekly, else the typed cycle (7 when no number) held to 1..62.
    static int scheduleDayRowCount(bool weekly, const std::string& cycleText);
    static std::string scheduleDayLabel(bool weekly, int day);
    // The schedule as the editor saves it (cycle, start date, monthly rest, day map cut to the cycle).
    static WorkSchedule scheduleFromEditor(WorkSchedule schedule, bool weekly, const std::string& cycleText,
                                           const std::string& startText, const std::string& monthlyRestText);
    std::string deleteShiftQuestion(const WorkShift& shift) const { return "حذف الورديّة «" + shift.name + "»؟"; }
    std::string deleteScheduleQuestion(const WorkSchedule& s) const { return "حذف الجدول «" + s.name + "»؟"; }
    std::string deleteHolidayQuestion(const Holiday& h) const { return "حذف العطلة «" + h.name + "»؟"; }
    std::string assignTitle() const;
    std::string exceptionTitle() const;

    // ----- actions (worker); each returns the toast text, empty for none
    static std::string saveShift(const HrContext& context, const WorkShift& shift);
    static std::string deleteShift(const HrContext& context, std::int64_t id);
    static std::string saveSchedule(const HrContext& context, const WorkSchedule& schedule);
    static std::string deleteSchedule(const HrContext& context, std::int64_t id);
    static std::string saveHoliday(const HrContext& context, const Holiday& holiday);
    static std::string deleteHoliday(const HrContext& context, std::int64_t id);
    static std::string addFixedHolidays(const HrContext& context, int year);
    static std::string assignSchedule(const HrContext& context, const std::vector<std::int64_t>& employees,
                                      std::optional<std::int64_t> scheduleId, const std::string& validFrom,
                                      bool pastDaysAbsent = false);
    static std::string saveExceptions(const HrContext& context, const std::vector<std::int64_t>& employees,
                                      const std::string& day, std::optional<std::int64_t> shiftId, const std::string& note);
    static std::string deleteException(const HrContext& context, std::int64_t id);
    // "أُضيف N من العطل الثابتة".
    static std::string fixedHolidaysText(std::size_t added);

    const HrContext& context() const { return context_; }

private:
    HrContext context_;
    ShiftsLoad data_;
    bool loading_ = true;
    std::optional<std::string> error_;
    LatestLoad loads_;
    int year_ = 0;
    int tab_ = 0;
    std::set<std::int64_t> selection_;
};

}  // namespace tesvar
