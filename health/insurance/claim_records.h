#pragma once
// Claims and prior authorisations: their numbers, the labels their codes are shown under, the data service
// that holds the SQL of claims, and the small helpers several screens share.
//
// A claim asks a payer to pay its share of one billed visit or pharmacy sale ("CL" + id); a prior
// authorisation asks a payer in advance to approve services ("PA" + id). Both start as "draft".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/format/loose_value.h"
#include "health/common/health_context.h"

namespace tesvar {

// The shown text of a claim status and a claim type; a code outside the tables is shown as stored.
std::string claimStatusLabel(std::string_view status);
std::string claimTypeLabel(std::string_view type);

std::string claimNumberFor(std::int64_t claimId);        // "CL12"
std::string priorAuthNumberFor(std::int64_t priorAuthId);  // "PA7"

// True for a prior-authorisation status of "approved" or "partial". Whether a partial approval covers a given
// line is InsuranceStore::approvalOfOrders's answer, not this one's.
bool isApprovalGranted(const std::optional<std::string>& status);

// The value's text (none as empty): its first 10 characters, or today's date when it is shorter than 10.
std::string leadingDatePart(const LooseValue& value);
std::string leadingDatePart(const LooseValue& value, std::string_view today);

class ClaimStore {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit ClaimStore(HealthContext context);
    const HealthContext& context() const { return context_; }
    DataGateway& gateway() const { return *context_.gateway; }

private:
    HealthContext context_;
};

}  // namespace tesvar
