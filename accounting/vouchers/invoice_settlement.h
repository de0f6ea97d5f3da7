#pragma once
// How a voucher settles a partner's open invoices: the amount spread over them oldest first, and one
// invoice_collections row per settled invoice, pointing to the voucher's journal.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "accounting/common/amounts.h"
#include "accounting/vouchers/invoice_collections.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

// Invoice id → amount settled, in the order the invoices were served.
using InvoiceAllocation = std::vector<std::pair<std::int64_t, double>>;

// Serves the open-invoice rows (id, doc_date, remaining) oldest first (equal dates by id), only the selected
// ids when a selection is given. The amount and every share are worked in halalas.
InvoiceAllocation allocateToInvoices(const Rows& openInvoices, double amount, const std::set<std::int64_t>& selectedIds = {});

// What a voucher settles on its counter party's open invoices: exactly what its counter account is posted —
// the money that moved, plus the cash discount actually posted, less the VAT actually split out of the money
// (pass 0 for a discount or a rate that posts no line). Settling more than that would leave the invoices and
// the partner's ledger disagreeing. Worked in halalas; every voucher that settles invoices uses this rule.
double voucherSettlementAmount(double amount, double postedDiscount = 0, double postedVatRate = 0);

// The posted credit invoices (purchase ones with the flag, else sale ones) of partners that have a ledger
// account, only that account's when one is given, whose open amount is a halala or more; newest first (doc_date,
// then id). Each row holds id, doc_no, doc_date, kind, partner_id, net_total, paid_amount, buyer_name,
// buyer_phone, remaining (net total less the paid amount, the collections of existing journals and the
// unrefunded part of its posted returns; for a partner other than the walk-in customer at most the balance his
// account still shows) and walk_in (1 when a buyer name or phone is written on the invoice, else 0).
Rows listCreditInvoices(DataGateway& gateway, bool purchase, std::optional<std::int64_t> partnerAccountId = std::nullopt);

// True when the row's walk_in value is the boolean true.
bool isWalkInInvoiceRow(const Row& row);

// Writes one collection row per allocation entry (one creation time for all), inside the caller's
// transaction when there is one. Each row is written by one statement that also checks, at that moment,
// what the invoice still owes (net total less paid amount and the collections of existing journals) and
// never records more than that: two vouchers settling the same invoice at once cannot over-settle it.
// Returns what was recorded, which is the allocation unless another voucher got there first.
InvoiceAllocation recordInvoiceCollections(DataGateway& gateway, std::int64_t journalId, const InvoiceAllocation& allocation,
                                           const std::string& voucherDate);

// Links a receipt's journal to one invoice for at most what the invoice still owes (net total less its paid
// amount and the collections of existing journals), read inside the writing transaction, which joins the
// caller's; the row is written with a plain insert, which a synced gateway numbers like any other. Worked in
// halalas. Returns the amount linked, 0 when the invoice owes nothing.
double linkReceiptToInvoice(DataGateway& gateway, std::int64_t journalId, std::int64_t invoiceId, double amount,
                            const std::string& date);

}  // namespace tesvar
