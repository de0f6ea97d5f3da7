#pragma once
// The employees kind of the Excel data exchange: rows of the employees template saved as employees (found by
// code or ID number; branch, department and job by name or code, the missing department or job made on the
// spot), with an activated indefinite contract from the row's pay when the employee has no running one; and
// the employees export laid out like the template. Both need the HR module, hr.employees and hr.salary,
// tested again here whatever the screen showed.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hr/common/hr_context.h"

namespace tesvar {

// "national", "iqama", "border" (ten digits beginning 1, 2, 3–9) or "passport".
std::string idTypeForNumber(const std::string& normalised);

// Why the user may not bring employees in or take them out; none when he may.
std::optional<std::string> employeesExchangeRefusal(const HrContext& context);

// Why the user may not bring employees in: the exchange's refusal, or the employees' parent account
// (acc.employees) not set to an account of the chart, so that the imported employees would get no account.
std::optional<std::string> employeesImportRefusal(const HrContext& context);

class EmployeesImporter {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without an open database; reads the lookups once.
    explicit EmployeesImporter(HrContext context);
    // One row of the template: true when it matched a stored employee. A refusal raises the message whole.
    bool importRow(const std::vector<std::string>& row);

private:
    std::optional<std::int64_t> departmentFor(const std::string& text);
    std::optional<std::int64_t> jobFor(const std::string& text);

    HrContext context_;
    std::map<std::string, std::int64_t> branches_, departments_, jobs_;
    // The program's first HR day, read at the first row that asks it (after that row's save, so the first
    // employee of a new company counts) and kept for the run: the rows this run enters are entered now,
    // after every stored employee, and leave the least entry day as it is.
    std::optional<std::optional<std::string>> firstHrDay_;
};

// The exchange's saver of one run: an importer prepared once, each refusal raised as the row's whole reason.
std::function<bool(const std::vector<std::string>& row)> employeesRowSaver(const HrContext& context);

// Every employee in code order as 24 texts (the template's columns), his current BASIC, HOUSING, TRANSPORT
// and OTHER amounts last; refused without the rights.
std::vector<std::vector<std::string>> employeesExportRows(const HrContext& context);

}  // namespace tesvar
