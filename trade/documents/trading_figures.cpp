/*
 * Computes dashboard totals and finds the sales documents still to be sent as e-invoices, both by
 * SQL through the gateway. The dashboard call runs one statement per figure and returns a map
 * keyed by name. The pending list and its count first ask the e-invoicing policy for phase 2, then
 * share the conditions built by pendingWhere, so they select alike.
 */
#include "trade/documents/trading_figures.h"

#include "access/permissions/permission_check.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "trade/documents/einvoicing_policy.h"

namespace tesvar {

std::map<std::string, double> loadTradingFigures(DataGateway& g, const IdScope& warehouses, const std::string& today) {
    // Expects today as YYYY-MM-DD: from "2031-05-17" the first 8 characters plus "01" give
    // "2031-05-01", and the first 4 lead to "2031-01-01". Dates in this form sort as text in
    // calendar order, which the range comparisons rely on.
    const std::string month = today.substr(0, 8) + "01", year = today.substr(0, 4) + "-01-01";
    const char* sum =
        "SELECT COALESCE(SUM(net_total),0) FROM invoices WHERE kind = ? AND doc_date >= ? AND doc_date <= ? AND status <> 'draft'";
    std::map<std::string, double> out;
    out["sales_today"] = queryDouble(g, sum, {"sale", today, today});
    out["sales_month"] = queryDouble(g, sum, {"sale", month, today});
    out["sales_year"] = queryDouble(g, sum, {"sale", year, today});
    out["purchase_month"] = queryDouble(g, sum, {"purchase", month, today});
    // A balance over the whole ledger, with no date limit. Customers owe on the debit side, so
    // debit less credit is positive for them; payables turn the sign round.
    out["receivables"] = queryDouble(g,
                                     "SELECT COALESCE(SUM(jl.debit - jl.credit),0) FROM journal_lines jl JOIN accounts a "
                                     "ON a.id = jl.account_id WHERE a.party_kind = 'customer'");
    out["payables"] = queryDouble(g,
                                  "SELECT COALESCE(SUM(jl.credit - jl.debit),0) FROM journal_lines jl JOIN accounts a "
                                  "ON a.id = jl.account_id WHERE a.party_kind = 'vendor'");
    DataScopes scopes;
    scopes.warehouses = warehouses;
    // WHERE 1 = 1 gives the appended warehouse clause a condition to follow.
    out["stock_value"] = queryDouble(g, "SELECT COALESCE(SUM(s.qty * s.avg_cost),0) FROM stock s WHERE 1 = 1" +
                                            allowedWarehousesClause(scopes, "s.warehouse_id"));
    out["items_count"] = static_cast<double>(queryInt(g, "SELECT COUNT(*) FROM items"));
    out["partners_count"] = static_cast<double>(queryInt(g, "SELECT COUNT(*) FROM partners"));
    // Counts documents of every kind, not sales alone.
    out["invoices_month"] = static_cast<double>(
        queryInt(g, "SELECT COUNT(*) FROM invoices WHERE doc_date >= ? AND doc_date <= ? AND status <> 'draft'", {month, today}));
    return out;
}

namespace {
// Starts at FROM so that callers can put their own SELECT in front. Each date adds its placeholder
// and its argument together, from before to; changing one order without the other would bind the
// dates wrongly.
std::string pendingWhere(Args& args, const std::optional<std::string>& from, const std::optional<std::string>& to) {
    // The left joins keep invoices without a partner or an e-invoice row; for the latter z.id is
    // null, which the last condition accepts.
    std::string where =
        " FROM invoices i LEFT JOIN partners p ON p.id = i.partner_id LEFT JOIN zatca_docs z ON z.invoice_id = i.id "
        "WHERE i.kind IN ('sale', 'sale_return') AND i.status <> 'draft' "
        "AND (z.id IS NULL OR z.status IN ('draft', 'rejected', 'failed'))";
    if (from) {
        where += " AND i.doc_date >= ?";
        args.push_back(*from);
    }
    if (to) {
        where += " AND i.doc_date <= ?";
        args.push_back(*to);
    }
    return where;
}
bool phase2(DataGateway& g, const LedgerSettings& settings) {
    return EInvoicingPolicy(&g, settings).currentZatcaPhase() == ZatcaPhase::phase2;
}
}  // namespace

std::vector<PendingEInvoiceRow> listPendingZatcaInvoices(DataGateway& g, const LedgerSettings& settings,
                                                         std::optional<std::string> from, std::optional<std::string> to) {
    std::vector<PendingEInvoiceRow> out;
    if (!phase2(g, settings)) return out;
    Args args;
    const std::string where = pendingWhere(args, from, to);
    // NULLIF turns an empty text into null, so COALESCE moves on to the next name instead of
    // showing a blank.
    for (const Row& r : g.query("SELECT i.id, i.doc_no, i.doc_date, i.net_total, "
                                "COALESCE(NULLIF(i.buyer_name, ''), NULLIF(i.buyer_phone, ''), NULLIF(p.name, ''), 'عميل قطاعي') "
                                "AS partner_name, COALESCE(z.status, 'new') AS zstatus" +
                                    where + " ORDER BY i.doc_date, i.id",
                                args)) {
        PendingEInvoiceRow row;
        row.id = r.integer("id");
        row.doc_no = r.text("doc_no");
        row.doc_date = r.text("doc_date");
        row.net_total = r.number("net_total");
        row.partner_name = r.text("partner_name");
        row.status = r.text("zstatus");
        out.push_back(std::move(row));
    }
    return out;
}

std::int64_t countPendingZatcaInvoices(DataGateway& g, const LedgerSettings& settings, std::optional<std::string> from,
                                       std::optional<std::string> to) {
    if (!phase2(g, settings)) return 0;
    Args args;
    const std::string where = pendingWhere(args, from, to);
    return queryInt(g, "SELECT COUNT(*)" + where, args);
}

}  // namespace tesvar
