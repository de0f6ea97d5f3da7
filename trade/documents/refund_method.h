#pragma once
// How the money of a sales return goes back: the way the sale took it. A sale paid in several ways is stored
// with the method "cash" and one payment row per way; its return must not be a cash refund by default.

#include <cstdint>
#include <string>

#include "core/format/money.h"

namespace tesvar {

class DataGateway;

// The refund method of a return of `refund` against the sale: the sale's own method when it has no payment
// rows (or only one way among them); of a sale paid in several ways, cash when the cash it took covers the
// refund, else the way that took the most. Rows "on account" are no payment and never chosen.
std::string refundMethodOfSale(DataGateway& gateway, std::int64_t saleId, const std::string& saleMethod, Halalas refund);

}  // namespace tesvar
