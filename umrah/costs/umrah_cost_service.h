#pragma once
// What a departure costs the agency: one row per cost, and for a cost that names a supplier a credit
// purchase invoice of the Umrah cost item, saved with the row in one transaction so both are stored or
// neither. Each save re-tests umrah.costs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/gateway/sql_value.h"
#include "umrah/common/umrah_codes.h"
#include "umrah/common/umrah_context.h"

namespace tesvar {

// flight, hotel, transport, meals, visa, guide, other, in the order of the kind dropdown.
const UmrahVocabulary& umrahCostKinds();

// The VAT percentage typed in the cost form: 15 when it is not a number.
double typedCostVatRate(std::string_view text);

class UmrahCostService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    explicit UmrahCostService(UmrahContext context);

    // The departure's costs by id, with supplier_name and the invoice's doc_no.
    Rows listDepartureCosts(std::int64_t departureId);
    // The amount is stored and invoiced rounded to halalas and must stay above 0; the VAT between 0 and 100.
    std::int64_t saveUmrahCost(std::int64_t departureId, std::string_view description, std::string_view kind,
                               std::optional<std::int64_t> supplierId, double amount, double vatRate);

private:
    UmrahContext context_;
    DataGateway& db_;
};

// "label — description", and "فاتورة مشتريات n على supplier" or "بلا مورد — غير مرحّلة".
std::string costRowTitle(const Row& cost);
std::string costRowSubtitle(const Row& cost);

}  // namespace tesvar
