/*
 * Gives punches without an employee their owner by device number. linkPinToEmployee checks for a
 * clash, stores the number, then runs assignUnmatchedPunches, which resolves every waiting number
 * and not just the new one; the employees and first days it returns drive the recomputation.
 */
#include "hr/attendance/pin_linking.h"

#include <map>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "hr/attendance/attendance_repository.h"

namespace tesvar {

PinLinking::PinLinking(HrContext context) : context_(std::move(context)) {}

std::vector<AssignedPunches> PinLinking::assignUnmatchedPunches() const {
    AttendanceRepository repository(context_);
    const std::map<std::string, std::int64_t> pins = repository.punchPinMap();
    std::vector<SqlStatement> statements;
    std::map<std::int64_t, std::string> firstDays;
    // Grouping is by the number as stored, so "17" and "017" come as two rows that may lead to one
    // employee.
    for (const Row& row : db().query("SELECT pin, MIN(punch_time) AS first FROM hr_punches WHERE employee_id IS NULL GROUP BY pin")) {
        const std::string pin = row.text("pin");
        const auto it = pins.find(normalizePin(pin));
        if (it == pins.end()) continue;
        statements.push_back({"UPDATE hr_punches SET employee_id = ? WHERE employee_id IS NULL AND pin = ?", {it->second, pin}});
        const std::string day = row.text("first").substr(0, 10);
        auto [at, added] = firstDays.try_emplace(it->second, day);
        // The earliest day over all of an employee's numbers wins: 2025-03-04 from one and
        // 2025-03-01 from another leave 2025-03-01. Dates in this form sort as text.
        if (!added && day < at->second) at->second = day;
    }
    if (!statements.empty()) db().batch(statements);
    std::vector<AssignedPunches> out;
    for (const auto& [employee, day] : firstDays) out.push_back({employee, day});
    return out;
}

std::vector<AssignedPunches> PinLinking::linkPinToEmployee(std::string_view pin, std::int64_t employeeId) const {
    context_.requireRight("hr.attendance");
    const std::string trimmed(utf8::trim(pin));
    const std::string normal = normalizePin(trimmed);
    // The employee himself is left out, so linking his own number again is no clash; deleted
    // employees do not hold a number.
    for (const Row& row : db().query("SELECT id, name, code, device_pin FROM hr_employees WHERE id <> ? AND status <> 'deleted'",
                                     {employeeId})) {
        std::string key(utf8::trim(row.text("device_pin")));
        if (key.empty()) key = std::string(utf8::trim(row.text("code")));
        if (!key.empty() && normalizePin(key) == normal)
            throw ValidationError("الرقم " + std::string(pin) + " مضبوطٌ للموظف " + row.text("name"));
    }
    // Without this check the update would match no row and the link would seem to succeed.
    if (queryInt(db(), "SELECT COUNT(*) FROM hr_employees WHERE id = ?", {employeeId}) == 0)
        throw ValidationError("الموظف غير موجود");
    db().execute("UPDATE hr_employees SET device_pin = ? WHERE id = ?", {trimmed, employeeId});
    const std::vector<AssignedPunches> assigned = assignUnmatchedPunches();
    context_.writeAudit("hr_pin_link", "hr_employee", employeeId, pin);
    AttendanceRepository repository(context_);
    const std::string today = context_.today();
    // A punch dated after today would give a range that ends before it starts, so the end is at
    // least the first day.
    for (const AssignedPunches& a : assigned)
        repository.computeAttendanceDays(a.firstDay, std::max(a.firstDay, today), std::vector<std::int64_t>{a.employeeId});
    return assigned;
}

}  // namespace tesvar
