#pragma once
// The data service of attendance: punches and evaluated days, shifts, work schedules, official holidays,
// schedule assignments and day exceptions, and the computation run that brings the evaluated days up to date.
// A plain object over the context's gateway, built on demand; it keeps nothing between calls. Every call is
// synchronous (screens run it on a worker) and a failing statement reaches the caller as the gateway's
// DbException.
//
// Every write of shifts, schedules, holidays, assignments and exceptions tests hr.attendance first and refuses
// with ValidationError before anything is written; each refusal leaves the file as it was. The computation run
// itself is not a right of its own: it only re-derives days from what is stored, and leave approvals, device
// pulls and the changes below all ask it to.
//
// The run writes each day with one upsert keyed by (employee, day) that leaves locked rows alone, so two runs
// over the same days (two machines, the collector beside a user) both finish and agree.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hr/attendance/attendance_records.h"
#include "hr/attendance/day_evaluation.h"
#include "hr/common/hr_context.h"

namespace tesvar {

class DataGateway;

// The normal form of a PIN: trimmed, Arabic-Indic digits made ASCII, leading zeros of an all-digit PIN removed
// ("007" → "7", "000" → "0"), anything else upper-cased.
std::string normalizePin(std::string_view text);

// One punch as a device client or file parser delivers it.
struct RawPunch {
    std::string pin;
    LocalSeconds time = 0;
    std::string deviceSn;  // empty: the serial given to insertPunches
    std::optional<std::int64_t> state;
    std::optional<std::string> raw;
};

struct PunchInsertResult {
    std::int64_t added = 0;              // rows this call added (punches already stored are not counted)
    std::optional<std::string> firstDay;  // smallest and largest day among punches with a PIN, new or not
    std::optional<std::string> lastDay;
    std::int64_t read = 0;  // punches given
};

struct UnmatchedPin {
    std::int64_t count = 0;
    std::string first;
    std::string last;
    std::string pin;
    std::string deviceSn;
};

struct RosterEntry {
    std::int64_t id = 0;
    std::int64_t employeeId = 0;
    std::string day;
    std::optional<std::int64_t> shiftId;  // none: a rest day
    std::optional<std::string> note;
};

// Employee id → (day "yyyy-MM-dd" → plan).
using AttendancePlan = std::map<std::int64_t, std::map<std::string, PlannedDay>>;

// The refusals.
inline constexpr std::string_view kShiftCodeNameRequired = "رمز الورديّة واسمها مطلوبان";
inline constexpr std::string_view kNegativeMinutes = "قيم الدقائق لا تكون سالبة";
inline constexpr std::string_view kSplitNeedsSecondPeriod = "الدوام المقسّم يحتاج وقت الفترة الثانية";
inline constexpr std::string_view kFlexibleNeedsHours = "الدوام المرن يحتاج عدد الساعات المطلوبة";
inline constexpr std::string_view kShiftStartEqualsEnd = "بداية الورديّة ونهايتها متساويتان";
inline constexpr std::string_view kBreakTooLong = "الاستراحة أطول من الورديّة";
inline constexpr std::string_view kShiftCodeUsed = "رمز الورديّة مستخدم: ";
inline constexpr std::string_view kShiftInUse = "الورديّة مستخدمة في جدولٍ أو حضور — أوقفها بدلاً من حذفها";
inline constexpr std::string_view kScheduleCodeNameRequired = "رمز الجدول واسمه مطلوبان";
inline constexpr std::string_view kCycleDaysRange = "طول الدورة من يوم إلى 62 يوماً";
inline constexpr std::string_view kRotatingNeedsStart = "الجدول الدوّار يحتاج تاريخ أوّل يومٍ في دورته";
inline constexpr std::string_view kCycleStartInvalid = "تاريخ بداية الدورة غير صحيح";
inline constexpr std::string_view kMonthlyRestRange = "أيّام الراحة الشهريّة من 0 إلى 15";
inline constexpr std::string_view kScheduleCodeUsed = "رمز الجدول مستخدم: ";
inline constexpr std::string_view kScheduleAssigned = "الجدول مسند إلى موظفين — أوقفه بدلاً من حذفه";
inline constexpr std::string_view kHolidayDateInvalid = "تاريخ العطلة غير صحيح";
inline constexpr std::string_view kHolidayEndsBeforeStart = "نهاية العطلة قبل بدايتها";
inline constexpr std::string_view kHolidayNameRequired = "اسم العطلة مطلوب";
inline constexpr std::string_view kValidFromInvalid = "تاريخ السريان غير صحيح";
inline constexpr std::string_view kChooseSchedule = "اختر الجدول";
inline constexpr std::string_view kDayInvalid = "التاريخ غير صحيح";

class AttendanceRepository {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without an open database.
    explicit AttendanceRepository(HrContext context);

    // ----- punches and days
    // Normalised PIN → employee id of every employee not deleted (device_pin, else code); a PIN two employees
    // share resolves to nobody.
    std::map<std::string, std::int64_t> punchPinMap();
    // Stores the punches with INSERT OR IGNORE on the (serial, PIN, second) key, in transactions of 500; a failing
    // one raises its error and those before it stay stored. `added` counts the rows these statements added.
    PunchInsertResult insertPunches(const std::vector<RawPunch>& punches, std::optional<std::int64_t> deviceId,
                                    std::string_view serial, std::string_view source, std::optional<std::int64_t> userId);
    // Newest first, at most 3000, from the first day through the end of the last; ignored punches included.
    std::vector<Punch> listPunches(std::string_view from, std::string_view to,
                                   std::optional<std::int64_t> employeeId = std::nullopt);
    std::vector<UnmatchedPin> unmatchedPunchPins();
    // The device's latest punch, none when it has none or it does not read as a date-time.
    std::optional<LocalSeconds> lastDevicePunchTime(std::int64_t deviceId);
    std::vector<AttendanceDevice> listAttendanceDevices(bool activeOnly = false);
    std::optional<AttendanceDevice> findDevice(std::int64_t deviceId);
    // Days of employees that still exist, by day and employee code; an empty status filters nothing.
    std::vector<AttendanceDay> listAttendanceDays(std::string_view from, std::string_view to,
                                                  std::optional<std::int64_t> employeeId = std::nullopt,
                                                  std::string_view status = {});

    // ----- shifts
    std::vector<WorkShift> listShifts();
    // Checks, then inserts or updates and writes the audit row; returns the id. A split shift keeps no break.
    std::int64_t saveShift(WorkShift shift);
    // Refused while a schedule day, a day exception or an attendance day refers to the shift.
    void deleteShift(std::int64_t id);

    // ----- schedules
    // Every schedule by code with its day map.
    std::vector<WorkSchedule> listWorkSchedules();
    // Checks, then writes the schedule and exactly cycle_days day rows in one transaction; returns the id.
    std::int64_t saveWorkSchedule(WorkSchedule schedule);
    // Refused while any assignment, past or future, names the schedule.
    void deleteWorkSchedule(std::int64_t id);

    // ----- holidays
    // Holidays touching the year (all without one), by first day.
    std::vector<Holiday> listHolidays(std::optional<int> year = std::nullopt);
    std::optional<Holiday> findHoliday(std::int64_t id);
    std::int64_t saveHoliday(Holiday holiday);
    void deleteHoliday(std::int64_t id);
    // Adds the fixed holidays of the year no holiday starts on; returns the days added ("yyyy-MM-dd").
    std::vector<std::string> addFixedHolidays(int year);

    // ----- assignments and day exceptions
    // The assignment of each employee from the date (updated when one exists for that date); the date is
    // returned normalised. Nothing for an empty list. Work days of a date in the past before today, the day the
    // assignment is made, count as absences without punches only with `pastDaysAbsent`.
    std::string assignSchedule(const std::vector<std::int64_t>& employees, std::optional<std::int64_t> scheduleId,
                               std::string_view validFrom, bool pastDaysAbsent = false);
    // The day's exception of each employee (a rest day without a shift); the day is returned normalised.
    std::string saveRosterExceptions(const std::vector<std::int64_t>& employees, std::string_view day,
                                     std::optional<std::int64_t> shiftId, std::optional<std::string> note);
    // Removes the exception and gives back what it was (none when already gone).
    std::optional<RosterEntry> deleteRosterException(std::int64_t id);
    std::vector<RosterEntry> listRosterExceptions(std::string_view from, std::string_view to);
    // Employee id → the name of the schedule in force today.
    std::map<std::int64_t, std::string> currentScheduleNames();
    // Employee id → the earliest date from which the employee follows the schedule, for its assigned employees.
    std::map<std::int64_t, std::string> scheduleAssignmentStarts(std::int64_t scheduleId);

    // ----- the computation run
    // The plan of every employee (with a row) and day from..to, both included.
    AttendancePlan buildAttendancePlan(const std::vector<std::int64_t>& employees, std::string_view from,
                                       std::string_view to);
    // Brings hr_attendance up to date for from..to; returns the rows inserted or updated. Without employees it
    // covers everybody not deleted who was employed in the range. Future days, days still running with no punch
    // and locked rows are never written. ValidationError for a range that is not two dates.
    std::int64_t computeAttendanceDays(std::string_view from, std::string_view to,
                                       std::optional<std::vector<std::int64_t>> employeeIds = std::nullopt);

    const HrContext& context() const { return context_; }

private:
    DataGateway& db() const { return *gateway_; }
    LocalSeconds now() const;
    HrContext context_;
    std::shared_ptr<DataGateway> gateway_;
};

}  // namespace tesvar
