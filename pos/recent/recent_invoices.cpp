/*
 * Reads the latest sales, sale returns and quotations for the cashier and works out what each row
 * shows and offers. The SQL is built apart from its execution, so the statement and its arguments
 * can be examined without a database. Loading then runs up to three queries: the rows themselves,
 * the ways each was paid, and the credit sales whose method has to be named anew. The remaining
 * functions work on loaded rows alone and need no gateway, except the phone lookup, which reads
 * one document by id.
 */
#include "pos/recent/recent_invoices.h"

#include <algorithm>
#include <map>

#include "accounting/payments/payment_methods.h"
#include "accounting/vouchers/invoice_collections.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "trade/doclist/documents_list.h"

namespace tesvar {

namespace {
// Serves both as the shown column and as a search condition, so a search matches the name the row
// displays. NULLIF turns an empty text into NULL for COALESCE to pass over: name '' with phone
// '0501' gives '0501'. The query has to use the aliases i and p.
constexpr const char* kPartnerExpr = "COALESCE(NULLIF(i.buyer_name, ''), NULLIF(i.buyer_phone, ''), p.name)";
}  // namespace

// The arguments must be added in the order of their question marks: the shift first, then the
// three search patterns.
RecentInvoicesSql recentInvoicesSql(const DataScopes& scopes, const RecentInvoicesQuery& query) {
    RecentInvoicesSql out;
    std::string condition = std::string("i.kind IN ('sale', 'sale_return', 'quote')") + documentScopeClause(scopes);
    // With the chip on but no open shift the condition is dropped, so documents of every shift are
    // listed.
    if (query.shiftOnly && query.shiftId) {
        condition += " AND i.shift_id = ?";
        out.args.emplace_back(*query.shiftId);
    }
    const std::string text(utf8::trim(query.search));
    if (!text.empty()) {
        condition += std::string(" AND (i.doc_no LIKE ? OR ") + kPartnerExpr +
                     " LIKE ? OR COALESCE(NULLIF(i.buyer_phone, ''), p.mobile) LIKE ?)";
        // The text is bound, not joined into the SQL, but % and _ in it still work as wildcards.
        // "12" becomes "%12%" and finds "S-0125".
        const std::string pattern = "%" + text + "%";
        for (int i = 0; i < 3; ++i) out.args.emplace_back(pattern);
    }
    // The limit applies after the filters, so a search reaches older documents too. Newest means
    // the highest id, not the latest doc_date.
    out.sql = std::string("SELECT i.id, i.doc_no, i.kind, i.doc_date, i.net_total, i.payment_method, i.created_at, ") +
              kPartnerExpr + " AS partner FROM invoices i LEFT JOIN partners p ON p.id = i.partner_id WHERE " +
              condition + " ORDER BY i.id DESC LIMIT " + std::to_string(kRecentInvoicesLimit);
    return out;
}

std::string recentInvoicePhone(DataGateway* gateway, std::int64_t id) {
    if (!gateway) return {};
    const Rows rows = gateway->query(
        "SELECT COALESCE(NULLIF(i.buyer_phone, ''), p.mobile) AS phone FROM invoices i "
        "LEFT JOIN partners p ON p.id = i.partner_id WHERE i.id = ?",
        {id});
    return rows.empty() ? std::string() : rows.front().text("phone");
}

std::vector<RecentInvoiceRow> loadRecentInvoices(DataGateway* gateway, const DataScopes& scopes,
                                                 const RecentInvoicesQuery& query) {
    if (!gateway) throw DbException(kNoDatabaseMessage);
    const RecentInvoicesSql q = recentInvoicesSql(scopes, query);
    std::vector<RecentInvoiceRow> rows;
    for (const Row& r : gateway->query(q.sql, q.args)) {
        RecentInvoiceRow row;
        row.id = r.integer("id");
        row.docNo = r.text("doc_no");
        row.kind = r.text("kind");
        row.docDate = r.text("doc_date");
        row.netTotal = r.number("net_total");
        row.paymentMethod = r.text("payment_method");
        row.createdAt = r.text("created_at");
        row.partner = r.optionalText("partner");
        rows.push_back(std::move(row));
    }
    // A sale paid in cash and card is stored as "cash" with a row per way: the row names both.
    if (!rows.empty()) {
        // One mark and one id per row, so three rows give "?, ?, ?". Both lists are used again for
        // the credit query below.
        std::string marks;
        Args ids;
        std::map<std::int64_t, RecentInvoiceRow*> byId;
        for (RecentInvoiceRow& row : rows) {
            marks += marks.empty() ? "?" : ", ?";
            ids.emplace_back(row.id);
            // The pointers stay valid because the vector no longer grows from here on; adding or
            // removing rows after this would break them.
            byId[row.id] = &row;
        }
        // Sorting by id keeps the order in which the ways were recorded, and rows with an amount
        // of zero or less do not count as a way.
        for (const Row& r : gateway->query("SELECT invoice_id, method FROM invoice_payments WHERE invoice_id IN (" + marks +
                                               ") AND amount > 0 ORDER BY id",
                                           ids)) {
            const auto it = byId.find(r.integer("invoice_id"));
            if (it == byId.end()) continue;
            std::vector<std::string>& methods = it->second->paymentMethods;
            const std::string method = r.text("method");
            // A method used twice is named once: cash, card, cash gives cash and card.
            if (std::find(methods.begin(), methods.end(), method) == methods.end()) methods.push_back(method);
        }
        // A single way is cleared, so the title falls back to the document's own method. This has
        // to wait until every payment row has been read.
        for (RecentInvoiceRow& row : rows)
            if (row.paymentMethods.size() < 2) row.paymentMethods.clear();
        // A credit sale that receipts settled in full since (a customer who paid later) was paid: the row names
        // the way that paid it, as the sale's printout does.
        for (const Row& r : gateway->query("SELECT i.id, " + settledPaymentMethodSql("i.", invoiceCollectedSql("i.id")) +
                                               " AS method FROM invoices i WHERE i.id IN (" + marks +
                                               ") AND i.payment_method = 'credit'",
                                           ids)) {
            // Replaces the loaded "credit" with the method the SQL expression gives for the sale.
            const auto it = byId.find(r.integer("id"));
            if (it != byId.end()) it->second->paymentMethod = r.text("method");
        }
    }
    return rows;
}

// The sign comes from the kind: a sale of 100, a return stored as 30 and a quotation of 50 make
// 70.
double recentInvoicesTotal(const std::vector<RecentInvoiceRow>& rows) {
    double total = 0;
    for (const RecentInvoiceRow& r : rows) {
        if (r.kind == "sale") total += r.netTotal;
        else if (r.kind == "sale_return") total -= r.netTotal;
    }
    return total;
}

std::string recentInvoiceWhen(const RecentInvoiceRow& row) {
    // An empty or unreadable created_at shows the document's date without a time.
    const auto moment = parseIsoDateTime(row.createdAt);
    if (!moment) return row.docDate;
    return formatIsoDate(moment) + " · " + formatTime12h(moment);
}

// The fallback is handed to the label lookup, and an unknown or empty method goes there with the
// cash title.
std::string recentPaymentTitle(const std::string& method) {
    std::string fallback = "نقداً";
    if (method == "credit") fallback = "آجل";
    else if (method == "card") fallback = "بطاقة";
    else if (method == "bank" || method == "transfer") fallback = "تحويل";
    else if (method == "check") fallback = "شيك";
    return paymentMethodLabel(method, fallback);
}

std::string recentPaymentTitle(const RecentInvoiceRow& row) {
    // The list is filled only for two or more ways, so an empty one means that the single method
    // speaks for the row.
    if (row.paymentMethods.empty()) return recentPaymentTitle(row.paymentMethod);
    std::string title;
    for (const std::string& m : row.paymentMethods) title += (title.empty() ? "" : " + ") + recentPaymentTitle(m);
    return title;
}

std::string recentKindBadge(const std::string& kind) {
    if (kind == "sale_return") return "مرتجع";
    if (kind == "quote") return "عرض سعر";
    return "فاتورة";
}

// The rights come in as plain flags, so the rule can be checked without a screen or a session. A
// return can offer nothing but the reprint, and a quotation's conversion depends on no flag here.
RecentRowActions recentRowActions(const RecentInvoiceRow& row, bool mayReturn, bool whatsappDisabled, bool mayReprint) {
    RecentRowActions a;
    a.convert = row.kind == "quote";
    a.saleReturn = row.kind == "sale" && mayReturn;
    a.whatsapp = row.kind == "sale" && !whatsappDisabled;
    a.reprint = mayReprint;
    return a;
}

}  // namespace tesvar
