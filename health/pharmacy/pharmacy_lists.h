#pragma once
// The read-only lists behind the pharmacy's tabs: clinic prescriptions waiting to be dispensed, stock batches
// near (or past) their expiry, items below their minimum, and the dispenses of a period. Each gives its rows
// as the query returns them (column name to value) and changes nothing; without a gateway DbException.
//
// Also the reading of one typed line of a Wasfaty prescription entered by hand ("Panadol 500 × 2").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "database/gateway/sql_value.h"
#include "health/common/health_context.h"

namespace tesvar {

class PharmacyLists {
public:
    explicit PharmacyLists(HealthContext context);

    // "open" and "partial" prescriptions of visits not cancelled, newest first, at most 500. A text (trimmed)
    // matches a patient name containing it (taken literally) or a file or prescription number equal to it.
    Rows searchPrescriptionsToDispense(std::string_view text) const;
    // Per item and expiry, the balance over every warehouse of batches expiring within the days given
    // (expired ones included); a balance of 0.0001 or less is left out. By expiry, then name.
    Rows listExpiringBatches(int days) const;
    // Active stock items with a minimum above 0 and less on hand (over every warehouse), by name.
    Rows listBelowMinimumStock() const;
    // Dispenses dated between the two days (both included), newest first, with the patient's name and file and
    // auth_lines, the number of its lines whose drug needs prior approval.
    Rows listPharmacyDispenses(std::string_view from, std::string_view to) const;

private:
    HealthContext context_;
};

// A prescription row of the list waits with some of its lines already dispensed ("partial").
bool prescriptionIsPartlyDispensed(const Row& prescription);

// The statement behind listExpiringBatches (today and "+N days" bound); it runs on the moves' expiry index.
const char* expiringBatchesSql();

// A typed drug line: the name and the quantity after a final "×", "*", "x" or "X" ("Panadol 500 × 2" →
// ("Panadol 500", 2), "X x 1.5" → ("X", 1.5)); without one, or with a quantity that is not above 0, the whole
// line with quantity 1. None for a blank line.
std::optional<std::pair<std::string, double>> parseWasfatyDrugLine(std::string_view line);

}  // namespace tesvar
