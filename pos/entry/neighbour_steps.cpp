/*
 * Adds an entry's quantity to a running total, and compares a row's id with an invoice id.
 */
#include "pos/entry/neighbour_steps.h"

#include "core/format/numbers.h"

namespace tesvar {

double sumTicketPieces(double runningTotal, const TicketEntry& entry) { return runningTotal + entry.quantity; }

bool matchesInvoiceId(const Row& row, std::int64_t invoiceId) { return row.integer("id") == invoiceId; }

}  // namespace tesvar
