#pragma once
// How the invoices settled after they were saved were paid: the method of each receipt linked to them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

class DataGateway;

// The method by which the receipt whose journal id is the given SQL column was taken: the one its desk
// recorded with it (a folio, rent or Umrah booking payment), else the account it was received into or paid
// from (a cash box is cash, a bank account a transfer), so a payment voucher that settled a purchase from
// the box reads cash too. A bank transfer reads "transfer" whichever desk wrote it.
std::string collectionMethodSql(std::string_view journalColumn);

// What settled the invoice after it was saved, by method, in the order the methods first came: the
// collections of receipts that still exist.
struct CollectedByMethod {
    std::string method;
    double amount = 0;
};
std::vector<CollectedByMethod> invoiceCollectionsByMethod(DataGateway& gateway, std::int64_t invoiceId);

// Paid is paid, on every list, filter and report as on the printout: one test of "settled by receipts" that
// each of them builds its SQL on, never a copy of its own. `alias` is the query's alias of invoices with its
// dot ("i." or "q."); the id, net_total, paid_amount and payment_method columns are read through it.

// What the receipts that still exist collected of the invoice whose id is the SQL column.
std::string invoiceCollectedSql(std::string_view invoiceIdColumn);
// The invoice was settled in full by receipts after it was saved: they collected something of it and, to the
// halala, nothing of its net is owed beyond what was paid with it and what they collected. `collected` is the
// SQL of what they collected (invoiceCollectedSql of its id, or a column of a query that holds it). In
// brackets, so "NOT " may stand before it.
std::string settledByReceiptsSql(std::string_view alias, std::string_view collected);
// The invoice was paid, not sold on credit: its method is no credit (a missing method is none), or receipts
// settled it in full.
std::string paidInvoiceSql(std::string_view alias, std::string_view collected);
// The payment method the invoice reads, as its printout does: a credit invoice that receipts settled in full
// takes the first way that paid it (a payment row of its own, else the first receipt's method); any other
// keeps its stored method.
std::string settledPaymentMethodSql(std::string_view alias, std::string_view collected);

}  // namespace tesvar
