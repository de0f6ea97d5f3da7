#pragma once
// The employee record of hr_employees with its code tables, and the two cell readers every HR record uses.
// employeeToMap writes all 49 columns in the table's order: inserts and updates of an employee always carry
// every column, so a column the screens do not edit (muqeem_status, security_level, user_id) is written back
// as it was read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

// An ordered code table: (code, Arabic label), in the order of every pick list.
using CodeTable = std::vector<std::pair<std::string, std::string>>;

const CodeTable& idKindLabels();
const CodeTable& employeeStatusLabels();
const CodeTable& endReasonLabels();
const CodeTable& genderChoices();
const CodeTable& maritalLabels();
const CodeTable& payMethodLabels();
const CodeTable& gosiSchemeLabels();
const CodeTable& gosiStatusLabels();
const CodeTable& qiwaStatusLabels();

// None for a null cell; else the cell's text trimmed, none when that is empty.
std::optional<std::string> optionalTrimmedText(const Value& cell);
// toIntOrZero of the cell; 0 reads as none.
std::optional<std::int64_t> optionalId(const Value& cell);

struct Employee {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::optional<std::string> name_en;
    std::string nationality = "SA";
    std::string gender = "m";
    std::optional<std::string> birth_date;
    bool is_muslim = true;
    std::optional<std::string> marital;
    std::string id_type = "national";
    std::optional<std::string> id_number;
    std::optional<std::string> id_expiry;
    std::optional<std::string> passport_no;
    std::optional<std::string> passport_expiry;
    std::optional<std::string> border_no;
    std::optional<std::string> mobile;
    std::optional<std::string> email;
    std::optional<std::string> address;
    std::optional<std::string> emergency_name;
    std::optional<std::string> emergency_phone;
    std::optional<std::string> join_date;
    std::optional<std::int64_t> branch_id;
    std::optional<std::int64_t> department_id;
    std::optional<std::int64_t> job_id;
    std::optional<std::int64_t> manager_id;
    std::optional<std::int64_t> cost_center_id;
    std::optional<std::int64_t> account_id;
    std::optional<std::int64_t> user_id;
    std::optional<std::string> device_pin;
    std::optional<std::string> iban;
    std::optional<std::string> bank_code;
    std::string pay_method = "bank";
    std::optional<std::string> gosi_no;
    std::optional<std::string> gosi_first_reg;
    double gosi_wage = 0;
    std::string gosi_scheme = "auto";
    std::optional<std::string> gosi_status;
    std::optional<std::string> qiwa_status;
    std::optional<std::string> muqeem_status;
    bool in_mudad = true;
    bool in_qiwa = true;
    bool in_gosi = true;
    bool in_muqeem = true;
    std::optional<std::int64_t> grade_id;
    std::string status = "active";
    std::optional<std::string> end_date;
    std::optional<std::string> end_reason;
    std::int64_t security_level = 0;
    std::optional<std::string> notes;
    std::optional<std::string> created_at;

    bool operator==(const Employee&) const = default;
};

Employee employeeFromRow(const Row& row);
// The 49 columns without id, in the table's order; nationality upper-cased, the flags as 1 and 0.
ValueMap employeeToMap(const Employee& employee);
// The column names employeeToMap writes, in order.
const std::vector<std::string>& employeeColumns();

}  // namespace tesvar
