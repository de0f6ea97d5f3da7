#pragma once
// Linking a device number (PIN) that matches no employee to an employee, and assigning every unassigned punch
// whose number now resolves. A link is refused when another employee's key (his device PIN, else his code)
// normalises to the same number: "17" beside "017" or a code "17" would make the number ambiguous, and from then
// on the punches of both would match nobody. Every employee whose punches were assigned is recomputed from his
// earliest assigned punch up to today, not only the linked one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hr/common/hr_context.h"

namespace tesvar {

class DataGateway;

struct AssignedPunches {
    std::int64_t employeeId = 0;
    std::string firstDay;  // "yyyy-MM-dd" of the earliest punch assigned to him
};

class PinLinking {
public:
    explicit PinLinking(HrContext context);

    // Assigns the unassigned punches (excluded ones included) whose normalised PIN belongs to exactly one
    // employee; one entry per employee who received punches, by employee id. Recomputes nothing.
    std::vector<AssignedPunches> assignUnmatchedPunches() const;
    // Sets the trimmed PIN as the employee's device PIN, assigns the punches that now resolve, writes the audit
    // row and recomputes each employee who received punches from his earliest one to today. Needs
    // hr.attendance; refused with "الرقم {pin} مضبوطٌ للموظف {name}" when another employee's key normalises alike.
    std::vector<AssignedPunches> linkPinToEmployee(std::string_view pin, std::int64_t employeeId) const;

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

}  // namespace tesvar
