#pragma once
// Two small folds neighbouring screens use: the piece count of a kitchen ticket and the row match with which
// the collection of one credit invoice finds its row in the partner's list.

#include <cstdint>

#include "database/gateway/sql_value.h"

namespace tesvar {

// One entry of a kitchen ticket as the count needs it: the quantity of its order line.
struct TicketEntry {
    double quantity = 0;
};
// The running total plus the entry's quantity; folded from 0 over a ticket's entries.
double sumTicketPieces(double runningTotal, const TicketEntry& entry);
// The row's id, read loosely ("12" as text too), equals the invoice id.
bool matchesInvoiceId(const Row& row, std::int64_t invoiceId);

}  // namespace tesvar
