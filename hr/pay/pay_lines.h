#pragma once
// The pay catalogue and an employee's pay: the pay items (earnings and deductions) and the monthly amounts of
// an employee, each valid from a date. effectivePayLines is the one reader of the pay in force on a date:
// contract activation, payroll, settlements and the HR reports all ask it.
//
// Every writing call tests its rights first (hr.settings for the catalogue, hr.salary and hr.employees for
// an employee's pay). Audit texts name the item and the date, never an amount.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "database/schema/statement_builders.h"
#include "hr/common/hr_context.h"
#include "hr/records/employee.h"

namespace tesvar {

struct PayItem {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::optional<std::string> name_en;
    std::string kind = "earning";  // "earning" or "deduction"
    bool fixed = true;
    bool in_gosi = false;
    bool in_eos = true;
    bool in_leave_pay = true;
    bool in_absence = true;
    std::string mudad_field = "other";
    std::optional<std::int64_t> account_id;
    std::int64_t sort = 0;
    bool is_active = true;
};

struct EmployeePayLine {
    std::optional<std::int64_t> id;
    std::int64_t item_id = 0;
    double amount = 0;
    std::string valid_from;
    std::optional<std::int64_t> contract_id;
    std::optional<std::string> note;
    std::string item_name;
    std::string item_code;
};

PayItem payItemFromRow(const Row& row);
ValueMap payItemToMap(const PayItem& item);
EmployeePayLine employeePayLineFromRow(const Row& row);

// ("basic", "الأساسي"), ("housing", "السكن"), ("transport", "النقل"), ("other", "أخرى").
const CodeTable& mudadFieldLabels();
// The items a contract writes when it is activated; their codes never change.
const std::vector<std::string>& contractPayItemCodes();
bool isContractPayItemCode(std::string_view code);

inline constexpr std::string_view kPayItemCodeAndNameRequired = "رمز البند واسمه مطلوبان";
inline constexpr std::string_view kPayItemCodeUsed = "رمز البند مستعمل";
inline constexpr std::string_view kPayDateInvalid = "تاريخ السريان غير صحيح";
inline constexpr std::string_view kPayAmountInvalid = "المبلغ غير صحيح";
inline constexpr std::string_view kPayAmountNegative = "بنود الأجر لا تكون سالبة";

// Of the lines (newest valid_from first, then item sort), the one in force per item on the date: the latest
// valid_from not after it, a zero amount stopping its item. In the order the items were first met.
std::vector<EmployeePayLine> effectiveLinesOf(const std::vector<EmployeePayLine>& lines, std::string_view date);

class PayService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without an open database.
    explicit PayService(HrContext context);

    std::vector<PayItem> listPayItems(bool activeOnly = false);
    // The code trimmed and upper-cased; the four contract codes keep their code. Requires hr.settings.
    std::int64_t savePayItem(PayItem& item);

    std::vector<EmployeePayLine> listEmployeePayLines(std::int64_t employeeId);
    // The pay in force on the date (today when none is given).
    std::vector<EmployeePayLine> effectivePayLines(std::int64_t employeeId, std::optional<std::string> date = std::nullopt);
    // Writes the amount of the item from the date, over a line of the same item and date (which then is a line
    // written by hand). The amount is the text as typed: an unreadable one is refused, never taken as 0, since
    // a 0 stops the item. Requires hr.salary and hr.employees.
    void addPayLine(std::int64_t employeeId, std::int64_t itemId, std::string_view dateText,
                    const std::optional<std::string>& note, std::string_view amountText);
    // Removes the line, audited with its item and date. A line already gone is no error. Requires hr.salary
    // and hr.employees.
    void deletePayLine(std::int64_t id);

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

}  // namespace tesvar
