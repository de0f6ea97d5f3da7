#pragma once
// The catalogue of leave types: each type's rule decides how a request's days are counted, what its approval
// checks and which type holds the annual balance; payroll pays a day of it at its paid share. Types are never
// deleted: a stopped type keeps its requests, balances and adjustments.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hr/attendance/attendance_records.h"
#include "hr/common/hr_context.h"

namespace tesvar {

class DataGateway;

// The record (LeaveType), its reading from a row (leaveTypeFromRow) and the rule labels (leaveRuleLabels) are
// the attendance records'. A type with id 0 is unsaved.

inline constexpr std::string_view kLeaveTypeCodeNameRequired = "رمز النوع واسمه مطلوبان";
inline constexpr std::string_view kLeaveTypePaidRange = "نسبة الأجر من 0 إلى 1";
inline constexpr std::string_view kLeaveTypeCodeUsed = "رمز النوع مستخدم: ";
inline constexpr std::string_view kLeaveTypeMissing = "نوع الإجازة غير موجود";

// The leave types over the context's gateway; a plain object that keeps nothing between calls.
class LeaveTypeService {
public:
    explicit LeaveTypeService(HrContext context);

    // Every type, active or not, by id.
    std::vector<LeaveType> listLeaveTypes() const;
    // ValidationError kLeaveTypeMissing when there is no such type.
    LeaveType leaveTypeById(std::int64_t id) const;
    // Checks, then inserts or updates one type and writes its audit row; returns the id (set on the record of a
    // new type). Needs hr.leaves. An existing type keeps its stored code whatever the record holds. Each refusal
    // is a ValidationError before anything is written.
    std::int64_t saveLeaveType(LeaveType& type) const;
    // The days a request of the type from .. to counts: every calendar day, and for the rules annual and monthly
    // without the days of official holidays (a day under two holidays is taken off once); weekly rest days are
    // counted. 0 when the end lies before the start. ValidationError for a missing type or a date that is not one.
    double countLeaveDays(std::int64_t typeId, std::string_view from, std::string_view to) const;

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

}  // namespace tesvar
