#pragma once
// The corrections HR staff make on the attendance screen when the devices did not tell the whole story: a
// punch added by hand, a wrong punch excluded or restored, the overtime of the shown days approved for payroll,
// and an evaluated day corrected by hand or handed back to the computation.
//
// Every correction re-tests hr.attendance; approving overtime tests hr.approve as well, and a user linked to an
// employee cannot approve that employee's overtime unless he is an administrator. Days inside a posted payroll
// run (locked 2, or 3 for a day corrected by hand before the posting) are never changed: the updates carry that
// condition, and an update that changed no row is refused with nothing audited or recomputed. Clock texts are
// whole hours 0–23 and minutes 00–59, so a typo never lands a punch on another day.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hr/attendance/attendance_records.h"
#include "hr/common/hr_context.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kManualPunchInvalid = "اليوم أو الوقت غير صحيح";
inline constexpr std::string_view kManualPunchReasonRequired = "سبب الحركة اليدويّة مطلوب";
inline constexpr std::string_view kCorrectionReasonRequired = "سبب التصحيح مطلوب";
inline constexpr std::string_view kDayInPostedRun = "اليوم داخلٌ في مسيرٍ مرحَّل";
inline constexpr std::string_view kEmployeeMissing = "الموظف غير موجود";
inline constexpr std::string_view kNegativeDayMinutes = "قيم الدقائق لا تكون سالبة";

// Hours and minutes of "H:mm", "HH:mm", "H.mm" or "HH.mm" (trimmed), hours 0–23 and minutes 00–59; none otherwise.
std::optional<std::pair<int, int>> readClock(std::string_view text);

// The edited fields of the day editor, as typed.
struct DayCorrection {
    std::string status;
    std::string in;   // "08:00"; empty clears the time
    std::string out;  // before the in time, or on a shift that crosses midnight: the next day
    std::string workedMin;
    std::string lateMin;
    std::string earlyMin;
    std::string otMin;
    std::string otApprovedMin;
    std::string reason;
};

class AttendanceCorrections {
public:
    explicit AttendanceCorrections(HrContext context);

    // Adds a punch by hand on the day ("yyyy-MM-dd" or any date form) at the clock, and recomputes the day for
    // the employee, with the day before when the punch may belong to it. kManualPunchInvalid for a day or clock that is not one. The same
    // punch entered twice is stored once.
    void addManualPunch(std::int64_t employeeId, std::string_view day, std::string_view clock, std::string_view reason) const;
    // Excludes or restores a punch (the last exclusion reason stays stored); recomputes its employee's days.
    void setPunchIgnored(const Punch& punch, bool ignored, const std::optional<std::string>& reason) const;
    // The shown days whose overtime waits for approval: more overtime than approved, not in a posted run.
    static std::vector<AttendanceDay> pendingOvertime(const std::vector<AttendanceDay>& shown);
    // "اعتماد إضافيّ {n} يوماً — {h:mm} ساعة؟" over the pending days (the whole overtime of each).
    static std::string overtimeQuestion(const std::vector<AttendanceDay>& pending);
    // Approves the whole overtime of each day; returns the number of days approved.
    std::int64_t approveOvertime(const std::vector<AttendanceDay>& days) const;
    // Saves the edited day as a correction the computation leaves alone (locked 1). Refuses an empty reason,
    // negative minutes and clocks outside 00:00–23:59; approved overtime above the overtime is lowered to it.
    void saveDayCorrection(const AttendanceDay& loaded, const DayCorrection& edit) const;
    // Hands a corrected day back to the computation, recomputes it and writes an audit row.
    void unlockDay(const AttendanceDay& day) const;

private:
    DataGateway& db() const { return context_.db(); }
    void recompute(std::int64_t employeeId, const std::string& from, const std::string& to) const;
    // Recomputes the days a punch of that day may belong to: the day itself, and the day before only when that
    // day's punch window runs past midnight (a night shift) or it already has a row the change may move the
    // punch out of. A punch typed for a day without a schedule thus writes that one day, not a bare row for
    // the day before too.
    void recomputeAround(std::int64_t employeeId, const std::string& day) const;
    HrContext context_;
};

}  // namespace tesvar
