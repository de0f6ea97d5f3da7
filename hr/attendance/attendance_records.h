#pragma once
// The plain records through which the attendance, leave, loan, payroll and establishment-document services hand
// rows to their screens, each built from one gateway row by its row builder. None of them writes anything.
//
// Reading rules, the same for every builder: integers through toIntOrZero and reals through toDoubleOrZero (a
// NULL cell gives 0), a boolean is true only for a cell holding 1, a text takes its default for NULL, an
// optional field stays absent for NULL. Where a column has a default in the schema that is not 0 (a leave
// type's paid share, a shift's active flag), a NULL cell reads as that default: rows this program writes never
// hold NULL there, and a file migrated from elsewhere should not turn a paid leave into an unpaid one.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "database/schema/statement_builders.h"
#include "hr/records/employee.h"

namespace tesvar {

// Local wall-clock moments of attendance as seconds counted from 1970-01-01 00:00 of the same wall clock. The
// punches are stored as local texts and every rule adds minutes to a day's local midnight, so the arithmetic is
// done on the wall clock itself: no time zone or summer-time change moves a punch from one day to another.
using LocalSeconds = std::int64_t;

// "yyyy-MM-dd HH:mm:ss" of a moment.
std::string formatPunchTime(LocalSeconds moment);
// A stored punch time ("yyyy-MM-dd HH:mm[:ss]" or with "T"), or none when it is no valid date and time.
std::optional<LocalSeconds> parsePunchTime(std::string_view text);
// Local midnight of the date the text begins with; none when its first ten characters are not a date.
std::optional<LocalSeconds> parseDayStart(std::string_view text);
// "yyyy-MM-dd" of the day a moment falls on.
std::string dayTextOf(LocalSeconds moment);

struct AttendanceDevice {
    std::int64_t id = 0;
    std::string name;
    std::string brand = "zk";
    std::optional<std::string> host;
    std::optional<std::int64_t> port;
    std::optional<std::string> user_name;
    bool has_secret = false;
    std::optional<std::string> serial_no;
    std::optional<std::int64_t> branch_id;
    bool move_branch = false;
    bool is_active = false;
    std::optional<std::string> last_seen;
    std::optional<std::string> last_error;
};
AttendanceDevice deviceFromRow(const Row& row);

struct Punch {
    std::int64_t id = 0;
    std::string pin;
    LocalSeconds punch_time = 0;
    std::string device_sn;
    std::string source = "file";
    std::optional<std::int64_t> employee_id;
    std::string employee_name;
    bool ignored = false;
    std::optional<std::string> reason;
};
// ValidationError when punch_time holds no date-time (every writer stores a valid one).
Punch punchFromRow(const Row& row);
// "zk", "hik", "push", "file", "manual" with their labels.
const CodeTable& punchSourceLabels();

struct AttendanceDay {
    std::int64_t id = 0;
    std::int64_t employee_id = 0;
    std::string day;
    std::optional<std::int64_t> shift_id;
    std::string status = "absent";
    std::optional<std::string> first_in;
    std::optional<std::string> last_out;
    std::int64_t worked_min = 0;
    std::int64_t late_min = 0;
    std::int64_t early_min = 0;
    std::int64_t ot_min = 0;
    std::int64_t ot_approved_min = 0;
    std::int64_t locked = 0;
    std::optional<std::string> note;
    std::string employee_code;
    std::string employee_name;
};
AttendanceDay attendanceDayFromRow(const Row& row);
const CodeTable& attendanceStatusLabels();

// One hr_shifts row; times are minutes after midnight.
struct WorkShift {
    std::optional<std::int64_t> id;  // none for a new shift
    std::string code;
    std::string name;
    std::string kind = "fixed";
    std::int64_t start_min = 480;
    std::int64_t end_min = 1020;
    std::optional<std::int64_t> start2_min;
    std::optional<std::int64_t> end2_min;
    std::int64_t break_min = 60;
    std::int64_t grace_in = 15;
    std::int64_t grace_out = 0;
    std::int64_t window_before = 120;
    std::int64_t window_after = 240;
    std::int64_t min_minutes = 0;
    std::int64_t ot_after = 30;
    bool is_active = true;
};
WorkShift shiftFromRow(const Row& row);
// Every column but id and color; the second period only for kind split (NULL otherwise).
ValueMap shiftToRow(const WorkShift& shift);
// The five kinds in their order with their labels.
const CodeTable& shiftKinds();

struct WorkSchedule {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::int64_t cycle_days = 7;
    std::optional<std::string> start_date;
    std::int64_t monthly_rest = 0;
    bool is_active = true;
    std::map<std::int64_t, std::optional<std::int64_t>> days;  // day number → shift, none = rest
};
struct WorkScheduleInit {
    std::optional<std::int64_t> id;
    std::optional<std::string> code;
    std::optional<std::string> name;
    std::optional<std::int64_t> cycle_days;
    std::optional<std::string> start_date;
    std::optional<std::int64_t> monthly_rest;
    std::optional<bool> is_active;
    std::optional<std::map<std::int64_t, std::optional<std::int64_t>>> days;
};
WorkSchedule initWorkSchedule(const WorkScheduleInit& init);
// cycle_days 0 or NULL reads as 7; the day map stays empty.
WorkSchedule workScheduleFromRow(const Row& row);
ValueMap workScheduleToRow(const WorkSchedule& schedule);
// A week with no start date; every other schedule rotates.
bool isWeeklySchedule(const WorkSchedule& schedule);

struct Holiday {
    std::optional<std::int64_t> id;
    std::string day_from;
    std::string day_to;
    std::string name;
    std::string kind = "national";
};
Holiday holidayFromRow(const Row& row);
ValueMap holidayToRow(const Holiday& holiday);
const CodeTable& holidayKinds();

struct MonthlyAdjustment {
    std::int64_t id = 0;
    std::int64_t employee_id = 0;
    std::string period;
    std::string kind = "earning";
    std::string name;
    double amount = 0;
    std::optional<std::string> note;
    std::string employee_name;
};
MonthlyAdjustment monthlyAdjustmentFromRow(const Row& row);
const CodeTable& adjustmentKindLabels();

struct LoanInstalment {
    std::int64_t id = 0;
    std::string period;
    double amount = 0;
    bool paid = false;
    std::optional<std::int64_t> run_id;
};
struct Loan {
    std::int64_t id = 0;
    std::string doc_no;
    std::int64_t employee_id = 0;
    std::string day;
    double amount = 0;
    std::optional<std::int64_t> cash_account_id;
    std::optional<std::int64_t> journal_id;
    std::optional<std::string> note;
    double paid_sum = 0;
    std::string employee_name;
    std::vector<LoanInstalment> instalments;
};
Loan loanFromRow(const Row& row);
// True while the amount not yet repaid is at least one halala (compared in halalas).
bool loanIsOutstanding(const Loan& loan);

struct LeaveRequest {
    std::int64_t id = 0;
    std::string doc_no;
    std::int64_t employee_id = 0;
    std::int64_t type_id = 0;
    std::string from_date;
    std::string to_date;
    double days = 0;
    std::string status = "draft";
    std::optional<std::int64_t> approved_by;
    std::optional<std::string> note;
    std::optional<std::string> created_at;
    std::string employee_name;
    std::string type_name;
};
LeaveRequest leaveRequestFromRow(const Row& row);
const CodeTable& leaveStatusLabels();

struct LeaveType {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    std::optional<std::string> name_en;
    std::string rule = "other";
    double days = 0;
    double paid = 1;  // the share of pay kept; a NULL cell reads as the column default, full pay
    bool is_active = false;
};
LeaveType leaveTypeFromRow(const Row& row);
const CodeTable& leaveRuleLabels();

struct PayrollRun {
    std::int64_t id = 0;
    std::string doc_no;
    std::string period;
    std::string from_date;
    std::string to_date;
    std::optional<std::int64_t> branch_id;
    std::string status = "draft";
    std::optional<std::int64_t> journal_id;
    std::optional<std::int64_t> pay_journal_id;
    std::int64_t n = 0;
    double net_sum = 0;
};
PayrollRun payrollRunFromRow(const Row& row);
const CodeTable& payrollRunStatusLabels();

struct PayrollLine {
    std::string code;
    std::string name;
    std::string kind = "earning";
    double qty = 0;
    double amount = 0;
    std::optional<std::string> mudad_field;
    std::optional<std::int64_t> ref_id;
};
PayrollLine payrollLineFromRow(const Row& row);

struct PayrollEmployee {
    std::int64_t employee_id = 0;
    std::string code;
    std::string name;
    double days = 0;
    double gross = 0;
    double deductions = 0;
    double net = 0;
    double gosi_wage = 0;
    double gosi_ee = 0;
    double gosi_er = 0;
    std::optional<std::string> iban;
    bool in_mudad = false;
    std::optional<std::string> id_number;
    std::vector<PayrollLine> lines;
};
PayrollEmployee initPayrollEmployee(std::int64_t employeeId, std::string code, std::string name, double days, double gross,
                                    double deductions, double net, double gosiWage, double gosiEe, double gosiEr,
                                    std::optional<std::string> iban, bool inMudad, std::optional<std::string> idNumber,
                                    std::vector<PayrollLine> lines = {});
PayrollEmployee payrollEmployeeFromRow(const Row& row);

struct CompanyDocument {
    std::optional<std::int64_t> id;
    std::string kind = "other";
    std::optional<std::string> name;
    std::optional<std::string> number;
    std::optional<std::string> issuer;
    std::optional<std::int64_t> branch_id;
    std::optional<std::string> issue_date;
    std::optional<std::string> expiry_date;
    std::optional<std::string> notes;
    std::int64_t files = 0;
};
CompanyDocument companyDocFromRow(const Row& row);
const CodeTable& companyDocumentKinds();

}  // namespace tesvar
