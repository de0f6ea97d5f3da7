#pragma once
// A warranty policy: a named warranty period with optional written terms, linked to items and chosen for the
// serial numbers of a sold piece. The record, its label and the active list; the service that saves and
// deletes policies, and their screen, are trade's.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

struct WarrantyPolicy {
    std::optional<std::int64_t> id;
    std::string name;
    std::int64_t months = 12;
    std::optional<std::string> terms;
    bool is_default = false;
    bool is_active = true;
    bool operator==(const WarrantyPolicy&) const = default;
};

WarrantyPolicy warrantyPolicyFromRow(const Row& row);
// The name and the period: "(N شهراً)" below 12 months or off a whole year, else "(1 سنة)" / "(Y سنوات)".
std::string warrantyPolicyLabel(const WarrantyPolicy& policy);
// The active policies, the default first.
std::vector<WarrantyPolicy> listWarrantyPolicies(DataGateway& db);

}  // namespace tesvar
