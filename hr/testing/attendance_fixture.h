#pragma once
// A company file for the attendance tests and benchmarks: the HR test company with shifts, weekly and rotating
// schedules, assignments, day exceptions, holidays, approved leaves and punches per employee and day. Each
// builder writes its rows directly, so a test states only what it is about.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hr/attendance/attendance_records.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar::testing {

class AttendanceCompany : public HrCompany {
public:
    struct ShiftRow {
        std::string code;
        std::string kind = "fixed";
        std::string start = "08:00";
        std::string end = "17:00";
        std::optional<std::string> start2 = std::nullopt;
        std::optional<std::string> end2 = std::nullopt;
        int breakMin = 60;
        int minMinutes = 0;
    };
    std::int64_t addShift(const ShiftRow& row);
    // A week: day number (0 Sunday … 6 Saturday) → shift; days left out are rest days.
    std::int64_t addWeeklySchedule(const std::string& code, const std::map<int, std::int64_t>& days);
    std::int64_t addRotatingSchedule(const std::string& code, int cycleDays, const std::string& start,
                                     const std::map<int, std::int64_t>& days);
    void assign(std::int64_t employee, std::int64_t schedule, const std::string& validFrom);
    void addRoster(std::int64_t employee, const std::string& day, std::optional<std::int64_t> shift);
    std::int64_t addHoliday(const std::string& from, const std::string& to, const std::string& name = "عطلة");
    void addApprovedLeave(std::int64_t employee, const std::string& from, const std::string& to);
    // An active employee with a device PIN (and employment dates when given).
    std::int64_t addWorker(const std::string& code, const std::optional<std::string>& pin = std::nullopt,
                           const std::optional<std::string>& join = std::nullopt,
                           const std::optional<std::string>& end = std::nullopt);
    // Punches of an employee at "yyyy-MM-dd HH:mm[:ss]" local times, matched to him.
    void addPunches(std::int64_t employee, const std::vector<std::string>& times);

    // The evaluated row of an employee and day, none when there is none.
    std::optional<AttendanceDay> day(std::int64_t employee, const std::string& day);
    // "status first_in–last_out worked/late/early/ot" of a day, "none" without a row, for compact tables.
    std::string dayText(std::int64_t employee, const std::string& day);
};

}  // namespace tesvar::testing
