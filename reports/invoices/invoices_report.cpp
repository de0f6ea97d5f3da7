/*
 * Turns one filter state into a query, the query into document rows, and those rows into the
 * table, totals, printout and workbook of the invoices report. The column catalogue is the common
 * ground: its cells compute the text of a document row, its keys choose the text of a line row,
 * and the saved column choice is a list of the same keys. A load takes a ticket from beginLoad(),
 * runs loadInvoicesReport() on the state's query, then ends in finishLoad() or failLoad(), which
 * ignore a ticket that is no longer the latest. Everything shown afterwards is derived again from
 * the loaded rows, so screen, print and export agree.
 */
#include "reports/invoices/invoices_report.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

#include "access/settings/settings_store.h"
#include "accounting/payments/payment_methods.h"
#include "accounting/posting/trade_document.h"
#include "accounting/vouchers/invoice_collections.h"
#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/files/xlsx_writer.h"
#include "database/schema/statement_builders.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "printing/report/report_frame.h"
#include "reports/engine/period_conditions.h"
#include "reports/general/general_reports.h"
#include "trade/doclist/documents_list.h"

namespace tesvar {

namespace {

// The name typed on the document wins, then its phone, then the partner's name; an empty text
// counts as missing. The fragment works only in a statement that aliases invoices as i and
// partners as p.
constexpr const char* kInvoicesBuyerNameSql = "COALESCE(NULLIF(i.buyer_name, ''), NULLIF(i.buyer_phone, ''), p.name)";
constexpr const char* kInvoicesBuyerPhoneSql = "COALESCE(NULLIF(i.buyer_phone, ''), p.mobile)";
// The document number with its separators dropped, read as an integer.
constexpr const char* kInvoicesNumberSql =
    "CAST(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(i.doc_no, '-', ''), '.', ''), '/', ''), ' ', ''), '#', '') AS INTEGER)";

// A kind is a return when "_return" follows at least one other character: "sale_return" is one,
// "sale" and a bare "_return" are not.
bool invoicesIsReturn(const Row& document) {
    const std::string kind = document.text("kind");
    return kind.size() > 7 && kind.compare(kind.size() - 7, 7, "_return") == 0;
}

// Stored figures of a return are turned negative here: a sale_return with net_total 115 reads
// -115, a sale with the same figure 115. Callers must not apply the sign again.
double invoicesSigned(const Row& document, const char* field) {
    return document.number(field) * (invoicesIsReturn(document) ? -1 : 1);
}

std::string invoicesTrimmed(const std::string& text) { return std::string(utf8::trim(text)); }

// The field name is copied into a string that the cell function owns, since the column outlives
// this call in the static catalogue.
InvoiceReportColumn invoicesText(std::string key, std::string title, const char* field, int width, bool shown) {
    std::string name = field;
    return {std::move(key), std::move(title), [name](const Row& d) { return d.text(name); }, false, width, shown};
}

InvoiceReportColumn invoicesAmount(std::string key, std::string title, const char* field, bool shown) {
    std::string name = field;
    return {std::move(key), std::move(title),
            [name](const Row& d) { return formatAmount(invoicesSigned(d, name.c_str())); }, true, 2, shown};
}

// The order of the pushes is the order of the table, the printout and the workbook. Keys are
// stored in the settings and compared in invoiceLineCellText(), so renaming one drops it from
// saved choices and blanks its line cells unless the comparison follows.
std::vector<InvoiceReportColumn> invoicesMakeColumns() {
    std::vector<InvoiceReportColumn> c;
    c.push_back(invoicesText("doc_no", "رقم الفاتورة", "doc_no", 2, true));
    c.push_back({"kind", "نوع الفاتورة", [](const Row& d) { return documentKindTitle(d.text("kind")); }, false, 3, true});
    c.push_back(invoicesText("doc_date", "التاريخ", "doc_date", 3, true));
    c.push_back({"time", "الوقت",
                 [](const Row& d) {
                     // A document without a creation moment shows an empty time, not midnight.
                     const auto created = d.optionalText("created_at");
                     return created ? formatTime12h(parseIsoDateTime(*created)) : std::string();
                 },
                 false, 2, true});
    c.push_back({"partner", "الجهة",
                 [](const Row& d) {
                     const std::string p = d.text("partner");
                     return p.empty() ? std::string("نقدي") : p;
                 },
                 false, 4, true});
    c.push_back(invoicesText("mobile", "الجوال", "mobile", 2, false));
    c.push_back(invoicesText("tax_number", "الرقم الضريبي", "tax_number", 3, false));
    c.push_back(invoicesText("commercial_reg", "السجل التجاري", "commercial_reg", 3, false));
    c.push_back({"payment", "طريقة الدفع",
                 [](const Row& d) {
                     // The way the receipts settled it, as its printout names it.
                     const std::string method = d.optionalText("settled_method").value_or(d.text("payment_method"));
                     return paymentMethodLabel(method, builtinPaymentLabel(method));
                 },
                 false, 2, true});
    c.push_back(invoicesText("warehouse", "المستودع", "warehouse", 3, true));
    c.push_back({"total_qty", "الكمية",
                 [](const Row& d) { return formatNumberTrimmed(invoicesSigned(d, "total_qty")); }, true, 2, true});
    c.push_back(invoicesText("cost_center", "مركز الكلفة", "cost_center", 3, false));
    c.push_back(invoicesText("user", "المستخدم", "user_name", 3, false));
    c.push_back(invoicesAmount("total_before", "قبل الضريبة", "total_before", true));
    c.push_back(invoicesAmount("discount_value", "الخصم", "discount_value", true));
    c.push_back(invoicesAmount("tax_value", "الضريبة", "tax_value", true));
    c.push_back(invoicesAmount("tax2_value", "انتقائية", "tax2_value", false));
    c.push_back(invoicesAmount("net_total", "الإجمالي", "net_total", true));
    // No sign is applied in this cell or the next, as both helpers already return signed amounts.
    c.push_back({"paid_amount", "المدفوع", [](const Row& d) { return formatAmount(invoiceReceivedAmount(d)); }, true, 2,
                 true});
    c.push_back({"rest", "المتبقي", [](const Row& d) { return formatAmount(invoiceRemainingAmount(d)); }, true, 2, true});
    // Stays positive: it is the sum of the returns made against this document, not an amount of
    // the document's own.
    c.push_back({"returns_value", "المرتجع منها",
                 [](const Row& d) { return formatAmount(d.number("returns_value")); }, true, 2, false});
    c.push_back({"status", "الحالة",
                 [](const Row& d) { return std::string(d.text("status") == "draft" ? "مسودّة" : "معتمدة"); }, false, 2,
                 true});
    c.push_back({"journal", "القيد",
                 [](const Row& d) { return std::string(d["journal_id"].isNull() ? "غير مرحّلة" : "مرحّلة"); }, false, 2,
                 false});
    c.push_back(invoicesText("notes", "ملاحظات", "notes", 4, false));
    return c;
}

// Columns switched on once for users whose choice was saved before they had seen them. A column
// added to the catalogue but not listed here stays hidden for anyone with a saved choice.
constexpr const char* kInvoicesNewColumns[] = {"total_qty", "time"};

// Splits at commas and drops empty parts, so ",a,,b" gives "a" and "b", and an empty text gives
// nothing.
std::vector<std::string> invoicesSplit(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further comma the position is clamped to the text's end; start then moves one
        // past it and the loop stops after the last part.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string part = text.substr(start, comma - start);
        if (!part.empty()) out.push_back(std::move(part));
        start = comma + 1;
    }
    return out;
}

// The inverse of invoicesSplit() as long as no key is empty or holds a comma.
std::string invoicesJoin(const std::vector<std::string>& keys) {
    std::string out;
    for (const std::string& k : keys) out += (out.empty() ? "" : ",") + k;
    return out;
}

// " AND <moment or date> <op> ?" for one bound of the period; nothing for an empty date.
void invoicesPeriodBound(SqlCondition& where, const std::string& date, const std::optional<std::string>& time,
                         const char* op) {
    // The date decides alone whether there is a bound: a time without a date is ignored.
    const std::string cleaned = cleanReportDateText(invoicesTrimmed(date));
    if (cleaned.empty()) return;
    // With a time, date and time are compared as one ISO text, which sorts chronologically. From
    // 2024-03-01 at 14:30, a document of that day created at 09:15 is left out, while one of
    // 2024-03-02 passes at whatever hour. Seconds are cut off, so an upper bound of 14:30 takes in
    // that whole minute, and a document without a creation time counts as 00:00.
    if (time) {
        where.sql += std::string(" AND (i.doc_date || 'T' || COALESCE(NULLIF(substr(i.created_at, 12, 5), ''), "
                                 "'00:00')) ") + op + " ?";
        where.args.emplace_back(cleaned + "T" + cleanReportDateText(*time));
    } else {
        where.sql += std::string(" AND i.doc_date ") + op + " ?";
        where.args.emplace_back(cleaned);
    }
}

}  // namespace

// Built on first use and kept for the program's life. Pointers into this vector are handed out by
// findInvoiceReportColumn() and visibleColumns(), so it must not change afterwards.
const std::vector<InvoiceReportColumn>& invoiceReportColumns() {
    static const std::vector<InvoiceReportColumn> columns = invoicesMakeColumns();
    return columns;
}

// Null for an unknown key, which is how saved keys that no longer exist are recognised.
const InvoiceReportColumn* findInvoiceReportColumn(std::string_view key) {
    for (const InvoiceReportColumn& c : invoiceReportColumns())
        if (c.key == key) return &c;
    return nullptr;
}

std::vector<std::string> defaultInvoiceReportColumns() {
    std::vector<std::string> out;
    for (const InvoiceReportColumn& c : invoiceReportColumns())
        if (c.shownByDefault) out.push_back(c.key);
    return out;
}

// Hidden columns are included: seen means offered to the user, not switched on.
std::string invoiceReportColumnsSeenText() {
    std::vector<std::string> keys;
    for (const InvoiceReportColumn& c : invoiceReportColumns()) keys.push_back(c.key);
    return invoicesJoin(keys);
}

// Reads "collected", an alias that loadInvoicesReport() adds to the row. A sale with 50 paid and
// 40 collected later gives 90; a return with 50 paid back gives -50.
double invoiceReceivedAmount(const Row& document) {
    const double paid = invoicesSigned(document, "paid_amount");
    return invoicesIsReturn(document) ? paid : paid + document.number("collected");
}

double invoiceRemainingAmount(const Row& document) {
    if (invoicesIsReturn(document)) {
        // A return linked to its source owes nothing itself, because its unpaid part already
        // lowers the source's rest through "returned"; counting it here too would take it off
        // twice.
        if (!document["source_doc_id"].isNull()) return 0;
        // Both terms are negative: a return of 100 with 60 paid back leaves -100 + 60 = -40.
        return invoicesSigned(document, "net_total") - invoicesSigned(document, "paid_amount");
    }
    // Net 115, paid 50, collected 40 and returned 10 leave 15. With 30 returned the result would
    // be -5, which is shown as 0.
    const double rest = document.number("net_total") - document.number("paid_amount") -
                        document.number("collected") - document.number("returned");
    return rest > 0 ? rest : 0;
}

// Works in whole halalas so that the cells of a line add up exactly. The arithmetic uses the
// stored positive figures, and the sign of a return is applied only when a value is shown.
std::string invoiceLineCellText(const InvoiceReportColumn& column, const Row& document, const Row& line) {
    const double sign = invoicesIsReturn(document) ? -1 : 1;
    const Halalas before = toHalalas(document.number("total_before"));
    const Halalas tax = toHalalas(line.number("tax_value")), tax2 = toHalalas(line.number("tax2_value"));
    // The line's total includes both taxes, so they are taken off to get the amount before tax.
    // For example, a total of 115 with tax 15 gives a net of 100. On a document with 200 before
    // tax and a discount of 20, the line's share is 100 × 20 ÷ 200 = 10, and its final total is
    // 100 - 10 + 15 = 105.
    const Halalas net = toHalalas(line.number("total")) - tax - tax2;
    // The line's part of the document's discount: net × discount ÷ before, exact and rounded once; what the
    // line comes to is its net less that part, so the row adds up.
    const Halalas discount = before > 0 ? mulDivHalalas(net, toHalalas(document.number("discount_value")), before) : 0;
    const auto shown = [sign](Halalas h) { return formatHalalas(sign < 0 ? -h : h); };
    const std::string& key = column.key;
    // The line row reuses the document's columns for its own facts: the number column holds an
    // arrow, the kind column the item code, and the partner column the item with its quantity,
    // unit and price, which stay unsigned even on a return.
    if (key == "doc_no") return "↳";
    if (key == "kind") return line.text("item_code");
    if (key == "partner")
        return line.text("item_name") + "  (" + formatNumberTrimmed(line.number("qty")) + " " +
               line.text("unit_name") + " × " + formatAmount(line.number("price")) + ")";
    // Uses the base quantity, as the document's total_qty does, so the lines sum to the figure
    // above them even when they were sold in different units.
    if (key == "total_qty") return formatNumberTrimmed(sign * line.number("base_qty"));
    if (key == "total_before") return shown(net);
    if (key == "discount_value") return shown(discount);
    if (key == "tax_value") return shown(tax);
    if (key == "tax2_value") return shown(tax2);
    if (key == "net_total") return shown(net - discount + tax + tax2);
    // The remaining columns belong to the document as a whole and stay blank on a line.
    return {};
}

InvoiceColumnsRestore restoreInvoiceReportColumns(const std::string& saved, const std::string& seen) {
    InvoiceColumnsRestore out;
    // Set first, because it stands both when nothing was saved and when no key is kept in the end.
    out.visible = defaultInvoiceReportColumns();
    if (saved.empty()) return out;
    // Unknown and repeated keys are dropped and the saved order is kept: "doc_no,xyz,doc_no"
    // becomes just "doc_no".
    std::vector<std::string> kept;
    for (const std::string& key : invoicesSplit(saved))
        if (findInvoiceReportColumn(key) && std::find(kept.begin(), kept.end(), key) == kept.end()) kept.push_back(key);
    const std::vector<std::string> seenKeys = invoicesSplit(seen);
    for (const char* added : kInvoicesNewColumns) {
        // A new column already on the seen list is left as the user saved it; otherwise one that
        // had been switched off would come back at every start.
        if (std::find(seenKeys.begin(), seenKeys.end(), added) != seenKeys.end()) continue;
        if (std::find(kept.begin(), kept.end(), added) == kept.end()) kept.emplace_back(added);
        // Set even when the column was already among the kept keys, since the seen list still
        // lacks it.
        out.markSeen = true;
    }
    // The kept list is empty here when the saved text held no known key and both new columns had
    // been seen; the default choice then remains.
    if (!kept.empty()) out.visible = std::move(kept);
    return out;
}

const std::vector<std::string>& invoiceReportKinds() {
    static const std::vector<std::string> kinds{"sale",     "sale_return", "purchase",   "purchase_return", "stock_in",
                                                "stock_out", "transfer",   "quote",      "sale_order",      "purchase_order"};
    return kinds;
}

// Without a test every kind is removed, so a missing permission check offers nothing instead of
// everything.
void retainViewableDocumentKinds(std::vector<std::string>& kinds, const std::function<bool(const std::string&)>& test) {
    kinds.erase(std::remove_if(kinds.begin(), kinds.end(), [&](const std::string& k) { return !test || !test(k); }),
                kinds.end());
}

// Drops the same five separators as the SQL reading of doc_no, so both sides of the range compare
// alike: "2024-001" becomes 2024001.
std::int64_t invoiceReportNumber(std::string_view text) {
    std::string digits;
    for (char ch : utf8::trim(text))
        if (ch != '-' && ch != '.' && ch != '/' && ch != ' ' && ch != '#') digits += ch;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An empty text, a number too large for 64 bits and trailing letters all give 0. A negative
    // result cannot occur, as every "-" was dropped before.
    if (error != std::errc() || end != digits.data() + digits.size()) return 0;
    return value;
}

InvoicesReportData loadInvoicesReport(DataGateway& gateway, const InvoicesReportQuery& query) {
    InvoicesReportData data;
    // Without a kind the IN list would be empty, so no statement is run.
    if (query.kinds.empty()) return data;
    // Arguments are matched to the question marks by position. Each condition must append its
    // marks and its arguments together, and the select list, which comes before the WHERE, must
    // not bring in marks of its own.
    SqlCondition where{"i.kind IN (", {}};
    for (std::size_t k = 0; k < query.kinds.size(); ++k) {
        where.sql += k ? ", ?" : "?";
        where.args.emplace_back(query.kinds[k]);
    }
    where.sql += ")";
    invoicesPeriodBound(where, query.from, query.timeFrom, ">=");
    invoicesPeriodBound(where, query.to, query.timeTo, "<=");
    where.sql += documentScopeClause(query.scopes);
    // A missing method is no credit. Paid is paid: a credit invoice that receipts settled in full (a hotel or
    // rent invoice paid at the desk) was paid, not sold on credit, as its printout reads.
    const std::string collected = invoiceCollectedSql("i.id");
    if (query.payment == InvoicesPayment::cash) where.sql += " AND " + paidInvoiceSql("i.", collected);
    if (query.payment == InvoicesPayment::credit)
        where.sql += " AND i.payment_method = 'credit' AND NOT " + settledByReceiptsSql("i.", collected);
    if (const std::string n = invoicesTrimmed(query.fromNumber); !n.empty()) {
        where.sql += std::string(" AND ") + kInvoicesNumberSql + " >= ?";
        where.args.emplace_back(invoiceReportNumber(n));
    }
    if (const std::string n = invoicesTrimmed(query.toNumber); !n.empty()) {
        where.sql += std::string(" AND ") + kInvoicesNumberSql + " <= ?";
        where.args.emplace_back(invoiceReportNumber(n));
    }
    if (const std::string s = invoicesTrimmed(query.search); !s.empty()) {
        where.sql += std::string(" AND (i.doc_no LIKE ? OR ") + kInvoicesBuyerNameSql + " LIKE ? OR " +
                     kInvoicesBuyerPhoneSql + " LIKE ? OR i.notes LIKE ?)";
        // One argument for each of the four LIKE conditions above; a further searched field needs
        // a further argument.
        for (int k = 0; k < 4; ++k) where.args.emplace_back("%" + s + "%");
    }
    // The aliases are the field names that the column cells and the amount helpers read. Joins are
    // LEFT so that a document without partner, warehouse, cost centre or user is still listed. The
    // two return sums differ: returns_value counts every return, returned only the unpaid part of
    // posted ones. A posted return of 50 with 20 paid back plus a draft return of 10 give 60 and
    // 30.
    const std::string sql =
        std::string("SELECT i.*, ") + kInvoicesBuyerNameSql + " AS partner, " + kInvoicesBuyerPhoneSql +
        " AS mobile, p.tax_number, p.commercial_reg, w.name AS warehouse, c.name AS cost_center, "
        "u.full_name AS user_name, "
        "COALESCE((SELECT SUM(lq.base_qty) FROM invoice_lines lq WHERE lq.invoice_id = i.id), 0) AS total_qty, "
        "COALESCE(rs.returns_value, 0) AS returns_value, "
        + collected + " AS collected, " + settledPaymentMethodSql("i.", collected) + " AS settled_method, "
        "COALESCE(rs.returned, 0) AS returned "
        "FROM invoices i LEFT JOIN partners p ON p.id = i.partner_id LEFT JOIN warehouses w ON w.id = i.warehouse_id "
        // The returns of every document summed in one pass: a lookup per document would read the whole table
        // each time, as almost every document has no source and the planner skips that index.
        "LEFT JOIN (SELECT r.source_doc_id AS source_id, SUM(r.net_total) AS returns_value, "
        "SUM(CASE WHEN r.is_posted = 1 THEN COALESCE(r.net_total, 0) - COALESCE(r.paid_amount, 0) ELSE 0 END) "
        "AS returned FROM invoices r WHERE r.source_doc_id IS NOT NULL AND r.kind LIKE '%_return' "
        "GROUP BY r.source_doc_id) rs ON rs.source_id = i.id "
        "LEFT JOIN cost_centers c ON c.id = i.cost_center_id LEFT JOIN users u ON u.id = i.user_id WHERE " +
        where.sql + " ORDER BY i.doc_date, i.id";
    data.documents = gateway.query(sql, where.args);
    if (!query.detail || data.documents.empty()) return data;
    // Keeps the number of bound ids per statement limited: 900 documents are read as 400, 400 and
    // 100.
    for (std::size_t start = 0; start < data.documents.size(); start += kInvoicesReportLineChunk) {
        const std::size_t end = std::min(start + kInvoicesReportLineChunk, data.documents.size());
        std::string marks;
        Args ids;
        for (std::size_t k = start; k < end; ++k) {
            marks += k == start ? "?" : ", ?";
            ids.emplace_back(data.documents[k].integer("id"));
        }
        for (Row& line : gateway.query("SELECT l.*, it.code AS item_code, COALESCE(NULLIF(l.line_name, ''), it.name) "
                                       "AS item_name FROM invoice_lines l LEFT JOIN items it ON it.id = l.item_id "
                                       "WHERE l.invoice_id IN (" + marks + ") ORDER BY l.invoice_id, l.line_no",
                                       ids)) {
            const std::int64_t owner = line.integer("invoice_id");
            // Rows arrive ordered by invoice and line number, so appending keeps each document's
            // lines in order. A document without lines gets no entry in the map.
            data.lines[owner].push_back(std::move(line));
        }
    }
    return data;
}

// ---- InvoicesReportState ------------------------------------------------------------------------------

InvoicesReportState::InvoicesReportState(const std::string& today, std::function<bool(const std::string&)> canOpenKind)
    : from(addDaysIso(today, -30)), to(today), canOpen_(std::move(canOpenKind)) {
    // Both lists pass the same test, so the chosen kinds start as a subset of the offered ones;
    // setKindChosen() keeps it that way.
    offered_ = invoiceReportKinds();
    retainViewableDocumentKinds(offered_, canOpen_);
    chosen_ = {"sale", "sale_return", "purchase", "purchase_return"};
    retainViewableDocumentKinds(chosen_, canOpen_);
    visible_ = defaultInvoiceReportColumns();
}

bool InvoicesReportState::kindChosen(const std::string& kind) const {
    return std::find(chosen_.begin(), chosen_.end(), kind) != chosen_.end();
}

void InvoicesReportState::setKindChosen(const std::string& kind, bool chosen) {
    // A kind that is not offered is ignored, which keeps kinds the user may not open out of the
    // query.
    if (std::find(offered_.begin(), offered_.end(), kind) == offered_.end()) return;
    // Rebuilt from the offered list instead of appended to, which gives chip order: with only
    // "purchase" chosen, adding "sale" yields "sale", "purchase".
    std::vector<std::string> next;
    for (const std::string& k : offered_)
        if (k == kind ? chosen : kindChosen(k)) next.push_back(k);
    chosen_ = std::move(next);
}

// Copies the filters as they are now, so later typing does not alter a load that has already been
// given its query.
InvoicesReportQuery InvoicesReportState::query(const DataScopes& scopes) const {
    InvoicesReportQuery q;
    q.kinds = chosen_;
    q.from = invoicesTrimmed(from);
    q.to = invoicesTrimmed(to);
    q.timeFrom = timeFrom;
    q.timeTo = timeTo;
    q.search = invoicesTrimmed(search);
    q.fromNumber = invoicesTrimmed(fromNumber);
    q.toNumber = invoicesTrimmed(toNumber);
    q.payment = payment;
    q.detail = detail_;
    q.scopes = scopes;
    return q;
}

void InvoicesReportState::clear() {
    loads_.begin();  // a load still running answers to nobody
    data_ = {};
    loading_ = false;
}

// The previous rows stay in place while the new load runs; they are replaced only when it finishes
// or fails.
LatestLoad::Ticket InvoicesReportState::beginLoad() {
    loading_ = true;
    return loads_.begin();
}

bool InvoicesReportState::finishLoad(LatestLoad::Ticket ticket, InvoicesReportData data) {
    // A stale result leaves the loading flag alone too, because that flag then belongs to the
    // newer load or was reset by clear().
    if (!loads_.isLatest(ticket)) return false;
    data_ = std::move(data);
    loading_ = false;
    return true;
}

std::optional<std::string> InvoicesReportState::failLoad(LatestLoad::Ticket ticket, const std::string& errorText) {
    if (!loads_.isLatest(ticket)) return std::nullopt;
    data_ = {};
    loading_ = false;
    return tr("تعذّر تحميل التقرير: ") + errorText;
}

// The rows point into the loaded data, so they are valid only until the next finishLoad(),
// failLoad() or clear().
std::vector<InvoicesReportState::ShownRow> InvoicesReportState::shownRows() const {
    std::vector<ShownRow> out;
    out.reserve(data_.documents.size());
    for (const Row& document : data_.documents) {
        out.push_back({&document, nullptr});
        // Switching detail off hides the lines at once without a load. Switching it on shows lines
        // only if the last load was made with detail.
        if (!detail_) continue;
        const auto it = data_.lines.find(document.integer("id"));
        if (it == data_.lines.end()) continue;
        for (const Row& line : it->second) out.push_back({&document, &line});
    }
    return out;
}

std::string InvoicesReportState::countText() const {
    const std::string documents = std::to_string(data_.documents.size());
    if (!detail_) return tr(documents + " مستند");
    std::size_t lines = 0;
    for (const auto& [id, rows] : data_.lines) lines += rows.size();
    return tr(documents + " مستند · " + std::to_string(lines) + " صنف");
}

// Walks the catalogue, not the saved keys, so a column switched on last still appears in its
// catalogue place.
std::vector<const InvoiceReportColumn*> InvoicesReportState::visibleColumns() const {
    std::vector<const InvoiceReportColumn*> out;
    for (const InvoiceReportColumn& c : invoiceReportColumns())
        if (columnVisible(c.key)) out.push_back(&c);
    return out;
}

bool InvoicesReportState::columnVisible(const std::string& key) const {
    return std::find(visible_.begin(), visible_.end(), key) != visible_.end();
}

// True means that the column now has the wanted state, including when it already had it. False
// means an unknown key or an attempt to hide the last visible column.
bool InvoicesReportState::setColumnVisible(const std::string& key, bool visible) {
    if (!findInvoiceReportColumn(key)) return false;
    if (visible) {
        if (!columnVisible(key)) visible_.push_back(key);
        return true;
    }
    if (!columnVisible(key)) return true;
    if (visible_.size() <= 1) return false;
    visible_.erase(std::find(visible_.begin(), visible_.end(), key));
    return true;
}

void InvoicesReportState::resetColumns() { visible_ = defaultInvoiceReportColumns(); }

std::optional<std::string> InvoicesReportState::restoreColumns(SettingsStore& settings) {
    InvoiceColumnsRestore restored = restoreInvoiceReportColumns(getSetting(settings, kInvoicesColumnsSetting),
                                                                 getSetting(settings, kInvoicesColumnsSeenSetting));
    // Applied before the write below, so the choice holds even when saving the seen list fails.
    // Only that write is caught; an exception from reading the settings reaches the caller.
    visible_ = std::move(restored.visible);
    if (!restored.markSeen) return std::nullopt;
    try {
        saveSetting(settings, kInvoicesColumnsSeenSetting, invoiceReportColumnsSeenText());
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// The seen list is written along with the choice: without it, a new column the user has just
// switched off would be switched on again by the next restore. An empty list of keys is restored
// as the default choice.
void saveInvoiceReportColumns(SettingsStore& settings, const std::vector<std::string>& visibleKeys) {
    saveSetting(settings, kInvoicesColumnsSetting, invoicesJoin(visibleKeys));
    saveSetting(settings, kInvoicesColumnsSeenSetting, invoiceReportColumnsSeenText());
}

std::string InvoicesReportState::cellText(const ShownRow& row, const InvoiceReportColumn& column) const {
    if (!row.document) return {};
    return row.line ? invoiceLineCellText(column, *row.document, *row.line) : column.cell(*row.document);
}

double InvoicesReportState::columnTotal(const InvoiceReportColumn& column) const {
    if (!column.numeric) return 0;
    double sum = 0;
    // Adds up the cell texts instead of the raw fields, so the total matches the rounded figures
    // on display, with the signs the cells gave them. Lines are not counted, as their amounts are
    // already in their document.
    for (const Row& document : data_.documents) sum += toDoubleOrZero(column.cell(document));
    return sum;
}

std::vector<std::string> InvoicesReportState::totalsRow() const {
    std::vector<std::string> out;
    bool first = true;
    for (const InvoiceReportColumn* c : visibleColumns()) {
        // The label takes the first visible column even when that column is numeric, and its total
        // is then not shown in this row.
        out.push_back(first ? std::string("المجموع") : c->numeric ? formatAmount(columnTotal(*c)) : std::string());
        first = false;
    }
    return out;
}

PrintableReport InvoicesReportState::printRequest() const {
    PrintableReport report;
    report.title = kInvoicesReportTitle;
    std::string period = from;
    if (timeFrom) period += " " + *timeFrom;
    period += " — " + to;
    if (timeTo) period += " " + *timeTo;
    report.subtitle = period;
    report.facts.emplace_back("عدد المستندات", std::to_string(data_.documents.size()));
    // Looked up in the whole catalogue, so the total is printed even when its column is hidden.
    // The result is dereferenced unchecked, so the key "net_total" must stay in the catalogue.
    report.facts.emplace_back("الإجمالي", formatAmount(columnTotal(*findInvoiceReportColumn("net_total"))));
    // Taken once and used for titles and cells alike, so that both have the same columns in the
    // same order.
    const auto columns = visibleColumns();
    for (const InvoiceReportColumn* c : columns) report.columns.push_back(c->title);
    for (const ShownRow& row : shownRows()) {
        std::vector<std::string> cells;
        cells.reserve(columns.size());
        for (const InvoiceReportColumn* c : columns) cells.push_back(cellText(row, *c));
        report.rows.push_back(std::move(cells));
    }
    report.totalsRow = totalsRow();
    return report;
}

ExcelWorkbook InvoicesReportState::workbook() const {
    ExcelWorkbook book;
    const std::string name = safeSheetName(kInvoicesReportTitle);
    ExcelSheet& sheet = book.sheet(name);
    book.setDefaultSheet(name);
    sheet.rightToLeft = true;
    const auto columns = visibleColumns();
    std::vector<ExcelCell> header;
    for (const InvoiceReportColumn* c : columns) header.push_back(ExcelCell::ofText(c->title));
    sheet.appendRow(std::move(header));
    for (const ShownRow& row : shownRows()) {
        std::vector<ExcelCell> cells;
        cells.reserve(columns.size());
        for (const InvoiceReportColumn* c : columns) cells.push_back(ExcelCell::ofText(cellText(row, *c)));
        sheet.appendRow(std::move(cells));
    }
    // Leaves the report's sheet as the only one in the workbook.
    for (const std::string& other : book.sheetNames())
        if (other != name) book.removeSheet(other);
    return book;
}

std::string InvoicesReportState::exportFileName(const std::string& today) const {
    return suggestedExcelFileName(kInvoicesReportTitle, today);
}

}  // namespace tesvar
