#pragma once
// The trial period of an employee's running contract and its reviews (hr_probation_reviews). A review
// confirms the employee, extends the period (up to 180 days in all) or ends the service during it, which ends
// the contract and the employee at the review date with the end reason "probation" and earns no award.
//
// recordProbationReview checks and writes in one transaction: the contract is read inside it and must be the
// employee's running one; an extension or termination needs hr.contracts as well as hr.employees and a review
// date within the period (from the contract's start to its last day), since a termination recorded as
// "probation" after the period would take the employee's award away.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "database/schema/statement_builders.h"
#include "hr/common/hr_context.h"
#include "hr/contracts/employment_contract.h"
#include "hr/records/employee.h"

namespace tesvar {

struct ProbationReview {
    std::int64_t employee_id = 0;
    std::optional<std::int64_t> contract_id;
    std::string review_date;
    std::string decision = "confirm";
    std::int64_t extend_days = 0;
    std::optional<double> score;
    std::optional<std::string> notes;
    std::optional<std::int64_t> user_id;
};

const CodeTable& probationDecisions();
ProbationReview probationReviewFromRow(const Row& row);
ValueMap probationReviewToMap(const ProbationReview& review);

inline constexpr std::int64_t kProbationCeilingDays = 180;

// The last day of the trial period: start + (days + extension − 1) days; none when the period is below one
// day or the start is no date. The one rule of the tab, the HR expiry alerts and the expiry report.
std::optional<std::string> probationLastDay(std::string_view startDate, std::int64_t probationDays, std::int64_t probationExt);
std::optional<std::string> probationLastDay(const EmploymentContract& contract);
// 180 − days − extension, never below 0.
std::int64_t availableProbationExtension(const EmploymentContract& contract);

inline constexpr std::string_view kProbationDateInvalid = "تاريخ التقييم غير صحيح";
inline constexpr std::string_view kProbationNoContract = "لا عقد سارٍ للموظف";
inline constexpr std::string_view kProbationDaysRequired = "أدخل أيام التمديد";
inline constexpr std::string_view kProbationBeforeStart = "تاريخ التقييم قبل بداية العقد";
inline constexpr std::string_view kProbationNone = "بلا فترة تجريبية";
inline constexpr std::string_view kProbationDecisionUnknown = "قرار التقييم غير معروف";
// "التمديد يتجاوز 180 يوماً (المادة 53) — المتاح {} يوماً"
std::string probationCeilingText(std::int64_t available);
// "انقضت الفترة التجريبية في ⁦{date}⁩ — الإنهاء الآن ليس خلال التجربة"
std::string probationOverText(std::string_view lastDay);

class ProbationService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without an open database.
    explicit ProbationService(HrContext context);

    // Newest first, of every contract of the employee.
    std::vector<ProbationReview> listProbationReviews(std::int64_t employeeId);
    // Checks and writes the review with its effect on the contract and the employee, all or nothing. The
    // review takes the contract's id.
    void recordProbationReview(ProbationReview& review);

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

}  // namespace tesvar
