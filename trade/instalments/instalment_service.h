#pragma once
// The instalment plans' data service: lists, the overdue count, load and save of a plan, and the collection
// of an instalment by a receipt voucher. Writes re-test their right ("installments.plan" to save a plan,
// "installments.collect" to collect); every write is one transaction.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "accounting/common/ledger_context.h"
#include "core/errors/errors.h"
#include "database/gateway/sql_value.h"
#include "trade/instalments/instalment_plan.h"

namespace tesvar {

class DataGateway;

// A refusal of the collection: a user error whose text form is "Exception: " and the message, and whose
// user text (userErrorText) is the bare message.
class InstalmentError : public UserError {
public:
    explicit InstalmentError(std::string message) : UserError("Exception: " + message, message, std::nullopt) {}
};

inline constexpr std::string_view kNoInstalmentPlanRight = "لا تملك صلاحية تقسيط الفواتير";
inline constexpr std::string_view kNoInstalmentCollectRight = "لا تملك صلاحية تحصيل الأقساط";

class InstalmentPlanService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    InstalmentPlanService(DataGateway* gateway, LedgerContext context = {});

    // Lateness compares the due date with `today` ("yyyy-MM-dd", the local date), bound as an argument.
    std::int64_t countOverdueInstalments(std::string_view today);
    Rows listInstalmentPlans(bool openOnly, std::string_view search, std::string_view today);
    Rows listDueInstalments(std::string_view today, bool lateOnly = false,
                            std::optional<std::string> until = std::nullopt);
    std::optional<InstalmentPlan> getInstalmentPlan(std::int64_t planId);
    std::optional<std::int64_t> findInstalmentPlanForInvoice(std::int64_t invoiceId);
    // The plan's partner as its printed schedule names them (name, mobile, commercial register); none without one.
    std::optional<Row> planPartnerForPrint(const InstalmentPlan& plan);
    // Numbers a new plan from the plain "install_plan" sequence; the plan row and its unpaid instalments are
    // written in one transaction, and a failed save gives the number back.
    std::int64_t saveInstalmentPlan(InstalmentPlan& plan);
    // The receipt voucher's journal id. The voucher and both updates are one transaction; an amount above the
    // instalment's remaining amount is refused.
    std::int64_t collectInstalment(const std::string& date, std::int64_t instalmentId, std::string_view method,
                                   std::optional<std::int64_t> userId, double amount);

private:
    DataGateway& gateway_;
    LedgerContext context_;
};

}  // namespace tesvar
