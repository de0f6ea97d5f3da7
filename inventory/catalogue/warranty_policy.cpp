/*
 * Reads warranty_policies rows into WarrantyPolicy records, lists the active ones and words a
 * policy's period for display.
 */
#include "inventory/catalogue/warranty_policy.h"

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

WarrantyPolicy warrantyPolicyFromRow(const Row& row) {
    WarrantyPolicy p;
    p.id = row.integer("id");
    p.name = row.text("name");
    p.months = row.integer("months");
    // A null leaves terms unset, which stays distinct from terms stored as an empty text.
    if (!row["terms"].isNull()) p.terms = row.text("terms");
    p.is_default = toBoolOrFalse(row["is_default"]);
    p.is_active = toBoolOrFalse(row["is_active"]);
    return p;
}

std::string warrantyPolicyLabel(const WarrantyPolicy& policy) {
    const std::int64_t n = policy.months;
    // The test for less than 12 also catches 0, which divides evenly by 12 and would otherwise
    // read as 0 years. 18 stays in months, 12 gives 1 with the singular word, 24 gives 2 with the
    // plural.
    if (n < 12 || n % 12 != 0) return policy.name + " (" + std::to_string(n) + " شهراً)";
    return policy.name + " (" + std::to_string(n / 12) + " " + (n == 12 ? "سنة" : "سنوات") + ")";
}

std::vector<WarrantyPolicy> listWarrantyPolicies(DataGateway& db) {
    std::vector<WarrantyPolicy> out;
    for (const Row& r : db.query("SELECT * FROM warranty_policies WHERE is_active = 1 ORDER BY is_default DESC, id"))
        out.push_back(warrantyPolicyFromRow(r));
    return out;
}

}  // namespace tesvar
