#pragma once
// The state of the attendance screen «الحضور والانصراف», without widgets: the date range (first of the month to
// today when it opens; a cleared or unreadable field means today), the employee and status filters, and what a
// load brings (lookups, shift names, days, punches, unmatched numbers, devices) applied in one step by the load
// that was begun last.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/files/xlsx_writer.h"
#include "hr/attendance/attendance_corrections.h"
#include "hr/attendance/attendance_repository.h"
#include "hr/repository/hr_repository.h"
#include "hr/state/hr_screen_state.h"

namespace tesvar {

// The HH:mm of a stored "yyyy-MM-dd HH:mm:ss", "—" for none or a shorter text.
std::string storedClockText(const std::optional<std::string>& stored);

struct AttendanceFilters {
    std::string from;  // "yyyy-MM-dd"
    std::string to;
    std::optional<std::int64_t> employeeId;
    std::string status;  // empty: every status
};

struct AttendanceLoad {
    HrLookups lookups;
    std::map<std::int64_t, std::string> shiftNames;
    std::vector<AttendanceDay> days;
    std::vector<Punch> punches;
    std::vector<UnmatchedPin> unmatched;
    std::vector<AttendanceDevice> devices;
};

class AttendanceScreenState : public HrScreenState<AttendanceRepository> {
public:
    explicit AttendanceScreenState(HrContext context);

    // Opening: the range from the first of this month to today.
    void open();
    std::string fromField;
    std::string toField;
    std::optional<std::int64_t> employeeFilter;
    std::string statusFilter;
    AttendanceFilters filters() const;

    // Reads everything a load shows, one read after the other, on the caller's thread (a worker).
    static AttendanceLoad fetch(const HrContext& context, const AttendanceFilters& filters);
    // Applies a load begun with beginLoad unless a later one was begun; returns whether it was applied.
    bool finishLoad(std::uint64_t generation, AttendanceLoad load);
    const AttendanceLoad& loaded() const { return load_; }
    bool loading() const { return loading_; }

    // The counts of the three tabs: days, punches, unmatched numbers.
    std::vector<std::size_t> tabCounts() const;
    // Each status that occurs among the loaded days, in the order of the status list, with its number of days.
    std::vector<std::pair<std::string, std::size_t>> statusCounts() const;

    // The rights the screen's buttons follow (each action tests its right again).
    bool canCorrect() const { return context().allowed("hr.attendance"); }
    bool canApprove() const { return canCorrect() && context().allowed("hr.approve"); }

    // The Excel export of the loaded days, with the range as its leading lines.
    ExcelRowsExport exportTable() const;
    // The day editor's fields as a loaded day gives them (the reason empty).
    static DayCorrection editorFields(const AttendanceDay& day);
    // "عولج {n} يوماً" after the recomputation of the shown range.
    static std::string recomputeToast(std::int64_t days);
    // "قُرئ {read} وأُضيف {added} جديداً", and " — {n} سطراً لم يُفهم" when lines were not understood.
    static std::string importToast(std::int64_t read, std::int64_t added, std::int64_t notUnderstood);

    // The colour of a day's status: absent in red, missing punches in amber, present in green, else the text's.
    enum class StatusTone { plain, absent, missing, present };
    static StatusTone statusTone(std::string_view status);
    // Computes the days of the range again (the one employee when the filter names one), on a worker over a
    // copy of the context; needs hr.attendance. The number of days computed.
    static std::int64_t recomputeDays(const HrContext& context, const AttendanceFilters& range);

private:
    AttendanceLoad load_;
    bool loading_ = true;
};

}  // namespace tesvar
