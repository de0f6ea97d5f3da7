/*
 * Works out how much of a voucher goes to a partner's open invoices and writes the rows that link
 * the two. listCreditInvoices supplies the open rows, voucherSettlementAmount gives the money to
 * spread, allocateToInvoices splits it, and recordInvoiceCollections stores the shares once the
 * journal exists. The later functions build SQL text that tells what was collected, whether an
 * invoice is settled and by which method. Collections are summed through a join to journals, so a
 * row whose journal is gone no longer counts.
 */
#include "accounting/vouchers/invoice_settlement.h"

#include "accounting/vouchers/invoice_collections.h"

#include <algorithm>

#include "accounting/common/amounts.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

// Sorts pointers, so the caller's rows are neither copied nor reordered, then hands out money
// until it runs out. With 150 to spread over invoices owing 100 and 80, the older gets 100 and the
// newer 50. Money beyond what the invoices owe appears in no share, so the shares may add up to
// less than the amount.
InvoiceAllocation allocateToInvoices(const Rows& openInvoices, double amount, const std::set<std::int64_t>& selectedIds) {
    std::vector<const Row*> rows;
    for (const auto& r : openInvoices) rows.push_back(&r);
    std::stable_sort(rows.begin(), rows.end(), [](const Row* a, const Row* b) {
        // Dates are compared as text, which gives calendar order as long as they are stored year
        // first.
        auto da = a->text("doc_date"), db = b->text("doc_date");
        if (da != db) return da < db;
        return a->integer("id") < b->integer("id");
    });
    InvoiceAllocation out;
    Halalas left = toHalalas(amount);
    for (const Row* r : rows) {
        auto id = r->integer("id");
        // An empty selection makes every invoice eligible, not none.
        if (!selectedIds.empty() && !selectedIds.count(id)) continue;
        if (left <= 0) break;
        Halalas remaining = toHalalas(r->number("remaining"));
        Halalas share = std::min(left, remaining);
        // A row with nothing left, or a negative remainder, gets no entry and cannot add money
        // back to what is left.
        if (share > 0) {
            out.emplace_back(id, fromHalalas(share));
            left -= share;
        }
    }
    return out;
}

// For money of 115 holding 15 percent VAT and a posted discount of 5, the VAT inside is 15 and the
// result is 115 + 5 - 15 = 105.
double voucherSettlementAmount(double amount, double postedDiscount, double postedVatRate) {
    const Halalas money = toHalalas(amount);
    Halalas vat = 0;
    if (postedVatRate > kNoVatRateAtOrBelow) vat = taxInsideHalalas(money, postedVatRate);
    const Halalas settled = money + toHalalas(postedDiscount) - vat;
    return fromHalalas(settled > 0 ? settled : 0);
}

// An invoice of 1000 with 200 paid, 300 collected and a return of 100 not yet refunded has an
// open_amount of 400; if the partner's account shows 250, remaining is 250. An account that shows
// zero or less, or has no lines, brings remaining to 0 and the outer filter drops the invoice.
// Retail partners are not capped by the balance.
Rows listCreditInvoices(DataGateway& gateway, bool purchase, std::optional<std::int64_t> partnerAccountId) {
    // What a registered partner owes on an invoice never exceeds what his account still shows: money settled
    // through other journals (a manual entry, an opening balance) lowers the open amount too. Each account's
    // balance is summed once, not once per invoice.
    const std::string balance = purchase ? "l.credit - l.debit" : "l.debit - l.credit";
    const std::string accounts =
        partnerAccountId ? "l.account_id = ?" : "l.account_id IN (SELECT account_id FROM partners WHERE account_id IS NOT NULL)";
    std::string sql =
        "WITH balances AS (SELECT l.account_id, SUM(" + balance + ") AS balance FROM journal_lines l WHERE " + accounts +
        " GROUP BY l.account_id) "
        "SELECT id, doc_no, doc_date, kind, partner_id, net_total, paid_amount, buyer_name, buyer_phone, remaining, "
        "walk_in FROM (SELECT *, CASE WHEN is_retail = 0 THEN MIN(open_amount, MAX(0, balance)) ELSE open_amount END "
        "AS remaining FROM (SELECT i.id, i.doc_no, i.doc_date, i.kind, i.partner_id, i.net_total, i.paid_amount, "
        "i.buyer_name, i.buyer_phone, COALESCE(p.is_retail, 0) AS is_retail, "
        "i.net_total - i.paid_amount - COALESCE((SELECT SUM(c.amount) FROM invoice_collections c JOIN journals j ON "
        "j.id = c.journal_id WHERE c.invoice_id = i.id), 0) - COALESCE((SELECT SUM(r.net_total - r.paid_amount) FROM "
        "invoices r WHERE r.source_doc_id = i.id AND r.kind = ? AND r.is_posted = 1), 0) AS open_amount, "
        "COALESCE(b.balance, 0) AS balance, "
        "CASE WHEN TRIM(COALESCE(i.buyer_name, '')) <> '' OR TRIM(COALESCE(i.buyer_phone, '')) <> '' THEN 1 ELSE 0 "
        "END AS walk_in FROM invoices i JOIN partners p ON p.id = i.partner_id LEFT JOIN balances b ON b.account_id = "
        "p.account_id WHERE i.kind = ? AND i.is_posted = 1 AND p.account_id IS NOT NULL";
    // Arguments bind by position: the account of the balances part, the return kind, the invoice
    // kind, then the account filter. A placeholder added to the text needs its argument at the
    // matching place here.
    Args args;
    if (partnerAccountId) args.push_back(*partnerAccountId);
    args.push_back(purchase ? "purchase_return" : "sale_return");
    args.push_back(purchase ? "purchase" : "sale");
    if (partnerAccountId) {
        sql += " AND p.account_id = ?";
        args.push_back(*partnerAccountId);
    }
    // Closes the two nested selects, so any further invoice condition must be appended before this
    // line. Comparing the rounded value drops floating-point leftovers smaller than a halala.
    sql += ")) WHERE " + sqlRoundedAmount("remaining") + " > 0 ORDER BY doc_date DESC, id DESC";
    return gateway.query(sql, args);
}

bool isWalkInInvoiceRow(const Row& row) {
    const Value& v = row["walk_in"];
    return v.isInt() && v.intValue() == 1;
}

// The journal must already be stored, because the open amount counts only collections that join to
// one; this is also how a repeated invoice id sees the row written just before it. An invoice that
// now owes 60 gets 60 out of a planned 100.
InvoiceAllocation recordInvoiceCollections(DataGateway& gateway, std::int64_t journalId, const InvoiceAllocation& allocation,
                                           const std::string& voucherDate) {
    InvoiceAllocation recorded;
    if (allocation.empty()) return recorded;
    const std::string createdAt = nowIsoText();
    gateway.transaction([&] {
        for (const auto& [invoiceId, amount] : allocation) {
            // One statement decides and writes: the open amount is read by the insert itself, inside the
            // writing transaction, so no other voucher can slip in between a check and the write.
            auto rowId = gateway.execute(
                "INSERT INTO invoice_collections (invoice_id, journal_id, amount, doc_date, created_at) "
                "SELECT ?, ?, " + sqlRoundedAmount("MIN(?, o.open_amount)") + ", ?, ? FROM (SELECT i.net_total - i.paid_amount - "
                "COALESCE((SELECT SUM(c.amount) FROM invoice_collections c JOIN journals j ON j.id = c.journal_id WHERE "
                "c.invoice_id = i.id), 0) AS open_amount FROM invoices i WHERE i.id = ?) o WHERE " +
                    sqlRoundedAmount("o.open_amount") + " > 0",
                {invoiceId, journalId, amount, voucherDate, createdAt, invoiceId});
            // Zero means the select yielded no open amount for this invoice, so no row was
            // inserted.
            if (rowId == 0) continue;
            // The statement may have cut the amount, so the stored value is reported, not the
            // planned one.
            auto written = gateway.query("SELECT amount FROM invoice_collections WHERE id = ?", {rowId});
            if (!written.empty()) recorded.emplace_back(invoiceId, written.front().number("amount"));
        }
    });
    return recorded;
}

double linkReceiptToInvoice(DataGateway& gateway, std::int64_t journalId, std::int64_t invoiceId, double amount,
                            const std::string& date) {
    return gateway.transaction([&] {
        const Rows open = gateway.query(
            "SELECT i.net_total - i.paid_amount - COALESCE((SELECT SUM(c.amount) FROM invoice_collections c JOIN journals j "
            "ON j.id = c.journal_id WHERE c.invoice_id = i.id), 0) AS open_amount FROM invoices i WHERE i.id = ?",
            {invoiceId});
        if (open.empty()) return 0.0;
        // A receipt of 100 against 60 still open links 60; an amount of zero or less writes no
        // row.
        const Halalas share = std::min(toHalalas(amount), toHalalas(open.front().number("open_amount")));
        if (share <= 0) return 0.0;
        gateway.execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount, doc_date, created_at) VALUES (?, ?, ?, ?, ?)",
                        {invoiceId, journalId, fromHalalas(share), date, nowIsoText()});
        return fromHalalas(share);
    });
}

// Builds a scalar subquery that tries the payment tables in turn and takes the first method that
// is not empty. Failing those, a journal with a moved line on an account whose code starts with
// 131 counts as cash, any other as transfer; a stored bank is also reported as transfer. The
// column name goes into the SQL as it is, so it must be a column reference of the enclosing query.
std::string collectionMethodSql(std::string_view journalColumn) {
    const std::string j(journalColumn);
    return "(SELECT CASE m WHEN 'bank' THEN 'transfer' ELSE m END FROM (SELECT COALESCE("
           "(SELECT NULLIF(f.method, '') FROM htl_folio_lines f WHERE f.journal_id = " + j +
           " AND f.kind = 'payment' AND COALESCE(f.method, '') <> '' LIMIT 1), "
           "(SELECT NULLIF(pp.method, '') FROM prop_payments pp WHERE pp.journal_id = " + j +
           " AND COALESCE(pp.method, '') <> '' LIMIT 1), "
           "(SELECT NULLIF(up.method, '') FROM umr_payments up WHERE up.voucher_id = " + j + " LIMIT 1), "
           "CASE WHEN EXISTS (SELECT 1 FROM journal_lines ml JOIN accounts ma ON ma.id = ml.account_id WHERE ml.journal_id = " +
           j + " AND (ml.debit > 0 OR ml.credit > 0) AND ma.code LIKE '131%') THEN 'cash' ELSE 'transfer' END) AS m))";
}

// Collections of 50 cash, 30 transfer and 20 cash come back as cash 70, then transfer 30: groups
// follow their earliest collection row. Totals below a halala are left out.
std::vector<CollectedByMethod> invoiceCollectionsByMethod(DataGateway& gateway, std::int64_t invoiceId) {
    std::vector<CollectedByMethod> out;
    const Rows rows = gateway.query("SELECT " + collectionMethodSql("c.journal_id") +
                                        " AS method, SUM(c.amount) AS amount, MIN(c.id) AS first FROM invoice_collections c "
                                        "JOIN journals j ON j.id = c.journal_id WHERE c.invoice_id = ? GROUP BY 1 ORDER BY first",
                                    {invoiceId});
    for (const Row& r : rows)
        if (toHalalas(r.number("amount")) > 0) out.push_back({r.text("method"), r.number("amount")});
    return out;
}

// Pass a qualified column, since a bare id would be looked up in the subquery's own tables first.
std::string invoiceCollectedSql(std::string_view invoiceIdColumn) {
    return "COALESCE((SELECT SUM(sc.amount) FROM invoice_collections sc JOIN journals sj ON sj.id = sc.journal_id "
           "WHERE sc.invoice_id = " + std::string(invoiceIdColumn) + "), 0)";
}

// The alias carries its dot, as in "i.", because it is put directly before the column names.
// Something must have been collected, so an invoice fully covered by paid_amount alone does not
// match. For 500 with 100 paid, a collected 400 matches and 399 does not.
std::string settledByReceiptsSql(std::string_view alias, std::string_view collected) {
    const std::string a(alias), c(collected);
    return "(" + c + " > 0 AND " + sqlRoundedAmount(a + "net_total - " + a + "paid_amount - " + c) + " <= 0)";
}

// Any method other than credit, even a null one, counts as paid; a credit invoice counts once
// receipts cover it.
std::string paidInvoiceSql(std::string_view alias, std::string_view collected) {
    const std::string a(alias);
    return "(COALESCE(" + a + "payment_method, '') <> 'credit' OR " + settledByReceiptsSql(alias, collected) + ")";
}

// For a settled credit invoice, takes the first positive non-credit payment on the invoice, then
// the method of its first collection, and keeps credit if neither exists. Other invoices keep
// their own method.
std::string settledPaymentMethodSql(std::string_view alias, std::string_view collected) {
    const std::string a(alias);
    return "(CASE WHEN " + a + "payment_method = 'credit' AND " + settledByReceiptsSql(alias, collected) +
           " THEN COALESCE((SELECT sp.method FROM invoice_payments sp WHERE sp.invoice_id = " + a +
           "id AND sp.method <> 'credit' AND sp.amount > 0 ORDER BY sp.id LIMIT 1), (SELECT " +
           collectionMethodSql("sm.journal_id") + " FROM invoice_collections sm JOIN journals smj ON smj.id = "
           "sm.journal_id WHERE sm.invoice_id = " + a + "id AND sm.amount > 0 ORDER BY sm.id LIMIT 1), " + a +
           "payment_method) ELSE " + a + "payment_method END)";
}

}  // namespace tesvar
