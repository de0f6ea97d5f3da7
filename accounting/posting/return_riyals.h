#pragma once
// What a return of a document in another currency gives back in riyals. A sale's totals are posted at its
// rate once; its returns reverse those riyals: of each total (what the buyer owes, the VAT, the excise, the
// document discount), what the returns up to and including this one come to at the rate, less what the
// returns before it came to, each rounded once. However the sale is returned, in one part or many, its
// returns clear to the halala the riyals the sale charged. The journal posts these figures and the credit
// note declares them.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/format/money.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

struct ReturnRiyals {
    Halalas total = 0, vat = 0, excise = 0, discount = 0;
};

// The return's own totals, in its currency (each rounded to its halalas as stored).
struct ReturnTotals {
    double total = 0, vat = 0, excise = 0, discount = 0;
};

// The riyals of the return `id` (of `kind`, against `sourceId`, at `rate`) given its own totals, after the
// posted returns of the same source and kind saved before it; none at a rate of 1, or when one of those
// returns was written at another rate.
std::optional<ReturnRiyals> returnRiyals(DataGateway& gateway, std::int64_t sourceId, std::string_view kind, std::int64_t id,
                                         double rate, const ReturnTotals& own);

}  // namespace tesvar
