#pragma once
// Employment contracts (hr_contracts): written as a draft, then activated. Activation draws the contract's
// number, closes the contract that ran until then and writes the employee's monthly pay lines of the four
// contract items from the contract's start. A running contract is never edited as signed: a change of pay or
// job is a renewal or amendment, a new draft copied from it. A running contract can be ended at a date, and
// a draft deleted with its attachments.
//
// Every writing call needs hr.contracts; pay amounts of a draft are taken only from a user who also holds
// hr.salary (otherwise the stored amounts stay). Audit texts carry the number, a status or a date, never pay.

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

struct EmploymentContract {
    std::optional<std::int64_t> id;
    std::string doc_no;
    std::int64_t employee_id = 0;
    std::string kind = "indefinite";
    std::string start_date;
    std::optional<std::string> end_date;
    std::int64_t probation_days = 0;
    std::int64_t probation_ext = 0;
    std::optional<std::int64_t> job_id;
    std::optional<std::string> location;
    double week_hours = 0;
    std::int64_t leave_days = 0;
    std::int64_t notice_emp = 0;
    std::int64_t notice_er = 0;
    double basic = 0;
    double housing = 0;
    double transport = 0;
    double other = 0;
    bool housing_kind = false;
    bool transport_kind = false;
    std::optional<std::string> qiwa_no;
    std::optional<std::string> qiwa_status;
    std::string status = "draft";
    std::optional<std::int64_t> renew_of;
    std::optional<std::string> signed_at;
    std::optional<std::string> terms;
    std::optional<std::string> notes;
    std::optional<std::string> created_at;

    double total() const { return basic + housing + transport + other; }
};

// A row read back; start_date defaults to `today` when the row has none.
EmploymentContract contractFromRow(const Row& row, std::string_view today);
// The 27 columns, without id, in the table's order.
ValueMap contractToMap(const EmploymentContract& contract);

const CodeTable& contractKindLabels();
const CodeTable& contractStatusLabels();

// The messages of the contract rules.
inline constexpr std::string_view kContractStartInvalid = "تاريخ بداية العقد غير صحيح";
inline constexpr std::string_view kContractEndInvalid = "تاريخ نهاية العقد غير صحيح";
inline constexpr std::string_view kContractEndBeforeStart = "نهاية العقد قبل بدايته";
inline constexpr std::string_view kContractFixedNeedsEnd = "العقد محدد المدة يلزمه تاريخ نهاية";
inline constexpr std::string_view kContractProbationNegative = "أيام التجربة لا تكون سالبة";
inline constexpr std::string_view kContractProbationTooLong = "لا تتجاوز الفترة التجريبية 180 يوماً بتمديدها (المادة 53)";
inline constexpr std::string_view kContractPayNegative = "بنود الأجر لا تكون سالبة";
inline constexpr std::string_view kContractLeaveTooShort = "الإجازة السنوية لا تقل عن 21 يوماً (المادة 109)";
inline constexpr std::string_view kContractMissing = "العقد غير موجود";
inline constexpr std::string_view kContractAlreadyActive = "العقد مفعّل من قبل";
inline constexpr std::string_view kContractEmployeeMissing = "الموظف غير موجود";
inline constexpr std::string_view kContractEmployeeEnded = "انتهت خدمة الموظف — لا يُفعَّل له عقد";
inline constexpr std::string_view kContractPendingRenewal = "للعقد تجديدٌ مسودة لم يُفعَّل بعد";
inline constexpr std::string_view kContractRenewStartInvalid = "تاريخ البداية غير صحيح";
inline constexpr std::string_view kContractOnlyActiveEnds = "لا يُنهى إلا العقد الساري";
inline constexpr std::string_view kContractEndDateInvalid = "تاريخ النهاية غير صحيح";
inline constexpr std::string_view kContractOnlyDraftDeleted = "لا يُحذف إلا العقد المسودة — العقد الساري يُنهى";

// Checks the rules in their order and normalises the dates in the record; ValidationError with the first
// failing rule's message.
void validateContract(EmploymentContract& contract);
// The renewal or amendment draft of the contract from the start date (not saved).
EmploymentContract renewalDraftFrom(const EmploymentContract& old, const std::string& start);
// The end of a renewal of a fixed contract: the old contract's length in months and days laid from the new
// start on the calendar (2024-01-01..2024-12-31 from 2025-01-01 ends 2025-12-31). None for any other kind or
// an old contract without end date.
std::optional<std::string> renewalEndDate(const EmploymentContract& old, const std::string& newStart);
// The day before the date ("yyyy-MM-dd").
std::string dayBefore(std::string_view date);

class ContractService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without an open database.
    explicit ContractService(HrContext context);

    std::optional<EmploymentContract> activeContractOf(std::int64_t employeeId);
    std::vector<EmploymentContract> contractsOfEmployee(std::int64_t employeeId);
    std::optional<EmploymentContract> contractById(std::int64_t id);
    // Every running contract, by start and then id, so that of two running contracts of one employee the
    // later one wins for every reader, as in activeContractOf.
    std::vector<EmploymentContract> listActiveContracts();

    // A new or draft contract whole; of a stored contract that is no longer a draft only its Qiwa number and
    // status, signing date and notes (checking only the signing date). Returns the id and sets it.
    std::int64_t saveContract(EmploymentContract& contract);
    // Activates a draft in one transaction whose guards are read again inside it; the number drawn is given
    // back when it fails. Returns the active contract.
    EmploymentContract activateContract(std::int64_t id);
    EmploymentContract renewContract(std::int64_t id, std::string_view startText);
    void endContract(std::int64_t id, std::string_view endText);
    // The draft, its attachments and the audit row, all or nothing.
    void deleteDraftContract(std::int64_t id);

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

}  // namespace tesvar
