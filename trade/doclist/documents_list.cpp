#include "trade/doclist/documents_list.h"

#include <algorithm>
#include <set>
#include <utility>

#include "access/permissions/permission_check.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "database/schema/owing_documents.h"
#include "database/schema/statement_builders.h"
#include "database/schema/text_indexes.h"
#include "trade/partners/partner_service.h"
#include "core/dates/dates.h"
#include "accounting/posting/trade_document.h"
#include "accounting/vouchers/invoice_collections.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

double num(const Row& row, std::string_view column) { return row.number(column); }

std::string trimmedCopy(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

// What was collected of the document i (through journals that still exist) and the unpaid part of its
// posted returns.
const std::string& collectedOfI() {
    static const std::string sql = invoiceCollectedSql("i.id");
    return sql;
}
constexpr std::string_view kReturnedOfI =
    "COALESCE((SELECT SUM(r.net_total - r.paid_amount) FROM invoices r WHERE r.source_doc_id = i.id "
    "AND r.kind LIKE '%_return' AND r.is_posted = 1), 0)";

const std::string& computedColumns() {
    static const std::string sql =
        "SELECT i.*, "
        "CASE WHEN COALESCE(i.buyer_name, '') <> '' THEN i.buyer_name "
        "WHEN COALESCE(i.buyer_phone, '') <> '' THEN i.buyer_phone ELSE p.name END AS partner_name, "
        "w.name AS warehouse_name, w2.name AS warehouse_to_name, " + collectedOfI() + " AS collected, "
        "z.status AS zatca_status, z.response_code AS zatca_code, "
        "(SELECT CASE WHEN COALESCE(j.entry_no, '') <> '' THEN j.entry_no ELSE j.doc_no END FROM journals j "
        "WHERE j.id = i.journal_id) AS journal_no, "
        "(SELECT COUNT(*) FROM invoices r WHERE r.source_doc_id = i.id AND r.kind LIKE '%_return') AS returns_n, "
        "COALESCE((SELECT SUM(r.net_total) FROM invoices r WHERE r.source_doc_id = i.id AND r.kind LIKE '%_return'), 0) "
        "AS returns_value, " + std::string(kReturnedOfI) + " AS returned "
        "FROM invoices i LEFT JOIN partners p ON p.id = i.partner_id LEFT JOIN warehouses w ON w.id = i.warehouse_id "
        "LEFT JOIN warehouses w2 ON w2.id = i.warehouse_to_id LEFT JOIN zatca_docs z ON z.invoice_id = i.id";
    return sql;
}

// The payment filter written on the documents themselves, for the count and total: only the two sums the
// condition needs are computed, and only for documents that their own columns do not already rule out.
std::string paymentConditionOnDocuments(std::string_view filter) {
    // A credit document that receipts settled in full (a hotel or rent invoice paid at the desk) was paid:
    // it is no longer listed as credit, as its printout no longer reads «آجل». One that its returns took back
    // whole (a cancelled Umrah booking's invoice) owes nothing either, as its row's chip says.
    if (filter == "credit")
        return "i.status <> 'draft' AND (i.payment_method = 'credit' OR " + sqlRoundedAmount("i.net_total - i.paid_amount") +
               " > 0) AND NOT " + settledByReceiptsSql("i.", "(" + collectedOfI() + " + " + std::string(kReturnedOfI) + ")");
    // The documents that may owe come from their index; the sums are worked out for them alone.
    if (filter == "unpaid")
        return schema::documentsMayOweCondition("i.") + " AND " +
               sqlRoundedAmount("i.net_total - i.paid_amount - " + collectedOfI() + " - " +
                                std::string(kReturnedOfI)) +
               " > 0";
    return {};
}

std::string joined(const std::vector<std::string>& conditions) {
    std::string out;
    for (const auto& c : conditions) out += (out.empty() ? "" : " AND ") + c;
    return out;
}

}  // namespace

std::string documentScopeClause(const DataScopes& scopes) {
    std::string clause;
    if (scopes.warehouses && !scopes.warehouses->empty()) {
        const std::string ids = joinSortedIds(scopes.warehouses);
        clause += " AND (i.warehouse_id IS NULL OR i.warehouse_id IN (" + ids + ") OR i.warehouse_to_id IN (" + ids + "))";
    }
    clause += currentBranchClause(scopes, "i.branch_id");
    return clause;
}

bool prepareDocumentTextIndex(DataGateway& gateway) { return catchUpTextIndex(gateway, TextIndex::invoices); }

bool textIndexCanSearch(std::string_view text) {
    return utf8::length(text) >= 3 && text.find_first_of("%_") == std::string_view::npos;
}

std::string documentTextIndexQuery(std::string_view text, std::string_view columns) {
    std::string phrase = "\"";
    for (char c : text) {
        if (c == '"') phrase += '"';
        phrase += c;
    }
    phrase += "\"";
    return columns.empty() ? phrase : std::string(columns) + " : " + phrase;
}

namespace {

// Scope, kind and period. keepKindOffIndex: the kind must not pick the kind index (see below); keepDateOffIndex:
// nor the period the date index.
DocumentListFilter documentBaseFilter(const DataScopes& scopes, std::string_view kind, std::string_view from,
                                      std::string_view to, bool keepKindOffIndex, bool keepDateOffIndex = false) {
    DocumentListFilter f;
    const std::string scope = documentScopeClause(scopes);
    if (!scope.empty()) f.conditions.push_back(scope.substr(5));
    if (!kind.empty()) {
        f.conditions.emplace_back(keepKindOffIndex ? "+i.kind = ?" : "i.kind = ?");
        f.args.emplace_back(std::string(kind));
    }
    if (!from.empty()) {
        f.conditions.emplace_back(keepDateOffIndex ? "+i.doc_date >= ?" : "i.doc_date >= ?");
        f.args.emplace_back(std::string(from));
    }
    if (!to.empty()) {
        f.conditions.emplace_back(keepDateOffIndex ? "+i.doc_date <= ?" : "i.doc_date <= ?");
        f.args.emplace_back(std::string(to));
    }
    return f;
}

// The waiting documents read for this very search, or none.
const DocumentSearchWaiting* waitingOf(const DocumentSearchWaiting* waiting, std::string_view text) {
    return waiting && waiting->search == text ? waiting : nullptr;
}

// The ids of the documents holding the text in their own number or buyer, a superset the LIKE conditions
// decide: the index's, and the waiting documents' by their listed texts, compared here unless read for the
// search already.
SqlStatement ownTextCandidates(const std::string& text, const DocumentSearchWaiting* waiting) {
    if (waiting) return {invoiceTextIndexCandidatesAmong(), {documentTextIndexQuery(text), waiting->ids}};
    return {invoiceTextIndexCandidates("texts LIKE ?", text), {documentTextIndexQuery(text), "%" + text + "%"}};
}

}  // namespace

DocumentListFilter documentListFilter(const DataScopes& scopes, std::string_view kind, std::string_view from,
                                      std::string_view to, std::string_view search, bool useTextIndex,
                                      const DocumentSearchWaiting* waiting) {
    const std::string text = trimmedCopy(search);
    const bool indexed = useTextIndex && textIndexCanSearch(text);
    // "+": with the index narrowing the documents, the kind must not pick the kind index, whose walk in
    // date order would visit every document of the kind to find the few the index names.
    DocumentListFilter f = documentBaseFilter(scopes, kind, from, to, indexed);
    if (indexed) {
        // The documents holding the text in their number or buyer, and those of partners holding it in their
        // name or mobile: a superset of the LIKE matches below, which decide.
        const SqlStatement own = ownTextCandidates(text, waitingOf(waiting, text));
        f.conditions.emplace_back("i.id IN (" + own.sql + " UNION ALL SELECT d.id FROM invoices d WHERE d.partner_id IN (" +
                                  textIndexCandidates(TextIndex::partners) + "))");
        f.args.insert(f.args.end(), own.args.begin(), own.args.end());
        f.args.emplace_back(documentTextIndexQuery(text, "{name mobile}"));
    }
    if (!text.empty()) {
        f.conditions.emplace_back(
            "(i.doc_no LIKE ? OR p.name LIKE ? OR p.mobile LIKE ? OR i.buyer_name LIKE ? OR i.buyer_phone LIKE ?)");
        for (int k = 0; k < 5; ++k) f.args.emplace_back("%" + text + "%");
    }
    return f;
}

std::string documentListSql(const std::vector<std::string>& conditions) {
    std::string sql = computedColumns();
    if (!conditions.empty()) sql += " WHERE " + joined(conditions);
    return sql;
}

std::string paymentFilterCondition(std::string_view filter) {
    if (filter == "credit")
        return "q.status <> 'draft' AND (q.payment_method = 'credit' OR " + sqlRoundedAmount("q.net_total - q.paid_amount") +
               " > 0) AND NOT " + settledByReceiptsSql("q.", "(q.collected + q.returned)");
    // Collections are positive amounts and a return's paid part never exceeds its total, so a document whose
    // own net is not a halala above what was paid with it cannot owe: testing that first spares the sums of
    // collections and returns of every settled document.
    if (filter == "unpaid")
        return schema::documentsMayOweCondition("q.") + " AND " +
               sqlRoundedAmount("q.net_total - q.paid_amount - q.collected - q.returned") + " > 0";
    return {};
}

namespace {

// The search goes through the text indexes when the text suits them and both are up to date.
bool searchUsesTextIndex(DataGateway& db, std::string_view search) {
    return textIndexCanSearch(trimmedCopy(search)) && prepareDocumentTextIndex(db) && preparePartnerTextIndex(db);
}

// The documents holding the text in their own number or buyer: the index narrows, LIKE decides. The
// documents still waiting for the index are compared by the text their list keeps, so a long list (after an
// upgrade or a large sync) is read alone, not each waiting document's row.
void addOwnTextCondition(DocumentListFilter& f, const std::string& text, const DocumentSearchWaiting* waiting) {
    const SqlStatement own = ownTextCandidates(text, waiting);
    f.conditions.emplace_back("i.id IN (" + own.sql + ") AND (i.doc_no LIKE ? OR i.buyer_name LIKE ? OR i.buyer_phone LIKE ?)");
    f.args.insert(f.args.end(), own.args.begin(), own.args.end());
    for (int k = 0; k < 3; ++k) f.args.emplace_back("%" + text + "%");
}

void addPartnersCondition(DocumentListFilter& f, std::string_view text, bool in) {
    const SqlStatement partners = documentSearchPartnersStatement(text);
    f.conditions.push_back(in ? "i.partner_id IN (" + partners.sql + ")"
                              : "(i.partner_id IS NULL OR i.partner_id NOT IN (" + partners.sql + "))");
    f.args.insert(f.args.end(), partners.args.begin(), partners.args.end());
}

}  // namespace

SqlStatement documentSearchPartnersStatement(std::string_view search) {
    const std::string text = trimmedCopy(search);
    return {"SELECT p.id FROM partners p WHERE p.id IN (" + textIndexCandidates(TextIndex::partners) +
                ") AND (p.name LIKE ? OR p.mobile LIKE ?)",
            {documentTextIndexQuery(text, "{name mobile}"), "%" + text + "%", "%" + text + "%"}};
}

SqlStatement documentSearchPageIdsStatement(const DataScopes& scopes, std::string_view kind, std::string_view from,
                                            std::string_view to, std::string_view search,
                                            const std::vector<std::int64_t>& partnerIds, int limit, int offset,
                                            const DocumentSearchWaiting* waiting) {
    const std::string text = trimmedCopy(search);
    // Each part gives at most the rows up to the end of the page, newest first, so none reads further back than
    // the page needs; the page is then cut from their union.
    const std::string most = std::to_string(std::max(limit, 0) + std::max(offset, 0));
    std::string sql;
    Args args;
    auto part = [&](const DocumentListFilter& f) {
        sql += (sql.empty() ? "" : " UNION ") + std::string("SELECT * FROM (SELECT i.id, i.doc_date FROM invoices i WHERE ") +
               joined(f.conditions) + " ORDER BY i.doc_date DESC, i.id DESC LIMIT " + most + ")";
        args.insert(args.end(), f.args.begin(), f.args.end());
    };
    if (partnerIds.size() <= kSearchPartnerWalks) {
        // One walk of the partner's documents in date order per partner: it stops at the page.
        for (const std::int64_t id : partnerIds) {
            DocumentListFilter f = documentBaseFilter(scopes, kind, from, to, false);
            f.conditions.emplace_back("i.partner_id = ?");
            f.args.emplace_back(id);
            part(f);
        }
    } else {
        // The partners' documents together, found through the index by partner whatever the kind's or the
        // period's statistics say.
        DocumentListFilter f = documentBaseFilter(scopes, kind, from, to, true, true);
        addPartnersCondition(f, text, true);
        part(f);
    }
    DocumentListFilter own = documentBaseFilter(scopes, kind, from, to, true);
    addOwnTextCondition(own, text, waitingOf(waiting, text));
    part(own);
    return {"SELECT id FROM (" + sql + ") ORDER BY doc_date DESC, id DESC LIMIT " + std::to_string(std::max(limit, 0)) +
                " OFFSET " + std::to_string(std::max(offset, 0)),
            std::move(args)};
}

// The list's total: what its documents are worth, a draft's never (it is no sale until approved); the count
// still counts the drafts it shows.
constexpr const char* kListedTotal = "COALESCE(SUM(CASE WHEN COALESCE(i.status, '') <> 'draft' THEN i.net_total ELSE 0 END), 0)";

SqlStatement documentSearchSummaryStatement(const DataScopes& scopes, std::string_view kind, std::string_view from,
                                            std::string_view to, std::string_view search, std::string_view filter,
                                            const DocumentSearchWaiting* waiting) {
    const std::string text = trimmedCopy(search);
    const std::string payment = paymentConditionOnDocuments(filter);
    // The partners' documents are counted and summed from the index of documents by partner alone; the
    // documents found by their own text are added unless their partner's were counted already.
    DocumentListFilter ofPartners = documentBaseFilter(scopes, kind, from, to, true, true);
    addPartnersCondition(ofPartners, text, true);
    DocumentListFilter own = documentBaseFilter(scopes, kind, from, to, true);
    addOwnTextCondition(own, text, waitingOf(waiting, text));
    addPartnersCondition(own, text, false);
    if (!payment.empty()) {
        ofPartners.conditions.push_back(payment);
        own.conditions.push_back(payment);
    }
    Args args = ofPartners.args;
    args.insert(args.end(), own.args.begin(), own.args.end());
    return {std::string("SELECT SUM(n) AS n, SUM(t) AS t FROM (SELECT COUNT(*) AS n, ") + kListedTotal + " AS t "
            "FROM invoices i WHERE " + joined(ofPartners.conditions) +
                " UNION ALL SELECT COUNT(*), " + kListedTotal + " FROM invoices i WHERE " +
                joined(own.conditions) + ")",
            std::move(args)};
}

std::optional<DocumentSearchWaiting> readDocumentSearchWaiting(DataGateway& db, std::string_view search) {
    const std::string text = trimmedCopy(search);
    if (!searchUsesTextIndex(db, text)) return std::nullopt;
    const Rows rows = db.query(waitingInvoiceMatchesSql("texts LIKE ?", text), {"%" + text + "%"});
    return DocumentSearchWaiting{text, rows.empty() || rows.front()["ids"].isNull() ? "[]" : rows.front().text("ids")};
}

Rows loadDocumentListPage(DataGateway& db, const DataScopes& scopes, std::string_view kind, std::string_view from,
                          std::string_view to, std::string_view search, std::string_view filter, int limit, int offset,
                          const DocumentSearchWaiting* given) {
    // Waiting documents read for the search: the indexes were brought up to date when they were.
    const DocumentSearchWaiting* waiting = waitingOf(given, trimmedCopy(search));
    const bool indexed = waiting || searchUsesTextIndex(db, search);
    const std::string payment = paymentFilterCondition(filter);
    if (indexed && payment.empty()) {
        // A search can match a great many documents (every sale of a busy customer): the page's documents are
        // chosen by walking the matching partners' documents and the documents found by their own text in
        // date order, each as far as the page reaches, and the computed columns are worked out for them alone.
        const SqlStatement partners = documentSearchPartnersStatement(search);
        std::vector<std::int64_t> partnerIds;
        for (const Row& r : db.query(partners.sql + " LIMIT " + std::to_string(kSearchPartnerWalks + 1), partners.args))
            partnerIds.push_back(r.integer("id"));
        const SqlStatement ids =
            documentSearchPageIdsStatement(scopes, kind, from, to, search, partnerIds, limit, offset, waiting);
        return db.query(computedColumns() + " WHERE i.id IN (" + ids.sql + ") ORDER BY i.doc_date DESC, i.id DESC", ids.args);
    }
    const auto f = documentListFilter(scopes, kind, from, to, search, indexed, waiting);
    const std::string list = documentListSql(f.conditions);
    // Limit and offset are integers of the program, written into the text; every outside value is an argument.
    const std::string tail = " LIMIT " + std::to_string(std::max(limit, 0)) + " OFFSET " + std::to_string(std::max(offset, 0));
    if (!payment.empty())
        return db.query("SELECT * FROM (" + list + ") q WHERE " + payment + " ORDER BY q.doc_date DESC, q.id DESC" + tail, f.args);
    if (!trimmedCopy(search).empty()) {
        // A search can match a great many documents (every sale of a busy customer), which are sorted before the
        // page is cut: the page's documents are chosen from their narrow rows first, so the computed columns are
        // worked out for the page alone, not for every match.
        std::string pageIds = "SELECT i.id FROM invoices i LEFT JOIN partners p ON p.id = i.partner_id";
        if (!f.conditions.empty()) pageIds += " WHERE " + joined(f.conditions);
        pageIds += " ORDER BY i.doc_date DESC, i.id DESC" + tail;
        return db.query(computedColumns() + " WHERE i.id IN (" + pageIds + ") ORDER BY i.doc_date DESC, i.id DESC", f.args);
    }
    return db.query(list + " ORDER BY i.doc_date DESC, i.id DESC" + tail, f.args);
}

DocumentListSummary loadDocumentListSummary(DataGateway& db, const DataScopes& scopes, std::string_view kind,
                                            std::string_view from, std::string_view to, std::string_view search,
                                            std::string_view filter, const DocumentSearchWaiting* given) {
    const DocumentSearchWaiting* waiting = waitingOf(given, trimmedCopy(search));
    const bool indexed = waiting || searchUsesTextIndex(db, search);
    if (indexed) {
        const SqlStatement s = documentSearchSummaryStatement(scopes, kind, from, to, search, filter, waiting);
        const Rows rows = db.query(s.sql, s.args);
        if (rows.empty()) return {};
        return {rows.front().integer("n"), rows.front().number("t")};
    }
    const auto f = documentListFilter(scopes, kind, from, to, search, indexed);
    // One aggregate over the documents: the same selection as the page's, without the columns only a shown
    // row needs.
    std::vector<std::string> conditions = f.conditions;
    if (const std::string payment = paymentConditionOnDocuments(filter); !payment.empty()) conditions.push_back(payment);
    // The partner (one row at most per document) is read only when the search compares its name and mobile.
    std::string sql = std::string("SELECT COUNT(*) AS n, ") + kListedTotal + " AS t FROM invoices i";
    if (!trimmedCopy(search).empty()) sql += " LEFT JOIN partners p ON p.id = i.partner_id";
    if (!conditions.empty()) sql += " WHERE " + joined(conditions);
    const Rows rows = db.query(sql, f.args);
    if (rows.empty()) return {};
    return {rows.front().integer("n"), rows.front().number("t")};
}

double remainingAmount(const Row& row) {
    const double rest = num(row, "net_total") - num(row, "paid_amount") - num(row, "collected") - num(row, "returned");
    return rest > 0 ? rest : 0;
}

std::string listedPaidText(const Row& row) {
    return isDraftRow(row) ? std::string("—") : formatAmount(num(row, "paid_amount") + num(row, "collected"));
}

std::string listedRemainingText(const Row& row) { return isDraftRow(row) ? std::string("—") : formatAmount(remainingAmount(row)); }

bool isCreditRow(const Row& row) {
    return row.text("payment_method") == "credit" || exceedsAmount(num(row, "net_total"), num(row, "paid_amount"));
}

bool isDraftRow(const Row& row) { return row.text("status") == "draft"; }

bool isSaleOrPurchaseList(std::string_view kind) { return kind == "sale" || kind == "purchase"; }

bool isStockOnlyKind(std::string_view kind) { return kind == "transfer" || kind == "stock_in" || kind == "stock_out"; }

std::string documentListModule(std::string_view kind) {
    return kind == "purchase" || kind == "purchase_return" ? "purchase" : "sales";
}

bool opensInEditor(std::string_view listKind, const Row& row) {
    return !(listKind == "sale" || listKind == "sale_return") || isDraftRow(row);
}

ListChip statusChip(std::string_view listKind, const Row& row) {
    if (isDraftRow(row)) return {"مسودّة", ChipTone::amber, {}};
    if (isSaleOrPurchaseList(listKind) && isCreditRow(row)) {
        if (!exceedsAmount(remainingAmount(row), 0)) return {"مسدّدة", ChipTone::green, {}};
        return {"غير مسدّدة", ChipTone::amber, {}};
    }
    return {};
}

ListChip returnsChip(const Row& row) {
    const std::int64_t n = row.integer("returns_n");
    if (n == 0) return {};
    const double value = num(row, "returns_value");
    const bool full = !exceedsAmount(num(row, "net_total"), value);
    std::string tip = std::to_string(n) + " مرتجع بقيمة " + formatAmount(value);
    if (full) tip += " — الفاتورة كاملة";
    return {full ? "مرتجع كلي" : "مرتجع جزئي", full ? ChipTone::red : ChipTone::amber, tip};
}

std::string partyCellText(std::string_view listKind, const Row& row) {
    if (listKind == "transfer") return row.text("warehouse_to_name");
    if (!row["partner_name"].isNull() && !row.text("partner_name").empty()) return row.text("partner_name");
    return listKind == "stock_in" || listKind == "stock_out" ? "—" : "نقدي";
}

EInvoiceCell einvoiceCell(const Row& row) {
    const std::string status = row["zatca_status"].isNull() ? std::string() : row.text("zatca_status");
    EInvoiceCell c;
    if (status == "accepted" || status == "cleared") c = {"أُرسلت", ChipTone::green};
    else if (status == "reported_with_warnings") c = {"بملاحظات", ChipTone::amber};
    else if (status == "rejected") c = {"مرفوضة", ChipTone::red};
    else if (status == "failed") c = {"تعذّر", ChipTone::amber};
    else if (status.empty()) c = {"لم تُجهَّز", ChipTone::grey};
    else c = {"بالانتظار", ChipTone::grey};
    c.opensAnswer = status == "rejected" || status == "reported_with_warnings" || status == "failed";
    c.offersResend = !(status == "accepted" || status == "cleared" || status == "reported_with_warnings");
    return c;
}

std::optional<std::string> rowDeleteBlockReason(std::string_view listKind, const Row& row, const RowActionContext& c) {
    if (isDraftRow(row)) return std::nullopt;
    const std::string kind = row.text("kind").empty() ? std::string(listKind) : row.text("kind");
    return c.postedBlockReason ? c.postedBlockReason(kind) : std::nullopt;
}

std::vector<RowActionButton> rowActions(std::string_view listKind, const Row& row, const RowActionContext& c) {
    auto allowed = [&](std::string_view key) { return c.hasPermission && c.hasPermission(key); };
    const std::string id = row.text("id");
    const bool draft = isDraftRow(row);
    const bool hasPartner = !row["partner_id"].isNull() && row.integer("partner_id") != 0;
    const bool owes = exceedsAmount(remainingAmount(row), 0);
    std::vector<RowActionButton> out;
    if (isSaleOrPurchaseList(listKind) && !draft && hasPartner && owes && allowed("vouchers.edit"))
        out.push_back({RowAction::collect, listKind == "purchase" ? "سداد بسند صرف" : "سداد بسند قبض", true, "inv-collect-" + id});
    if (listKind == "sale" && !draft && hasPartner && owes && c.installmentsModuleOn)
        out.push_back({RowAction::instalments, "تقسيط الفاتورة", true, "inv-plan-" + id});
    if (opensInEditor(listKind, row))
        out.push_back({RowAction::edit, draft ? "تعديل المسودّة" : "تعديل", true, "inv-edit-" + id});
    if (c.printing) out.push_back({RowAction::preview, "معاينة وطباعة", true, "inv-preview-" + id});
    if (c.labels && isSaleOrPurchaseList(listKind)) out.push_back({RowAction::labels, "طباعة ملصقات أصناف الفاتورة", true, {}});
    if (isOrderKind(listKind)) {
        const bool closed = row.text("status") == "closed";
        out.push_back({RowAction::convert, closed ? "حُوّل إلى فاتورة مسبقاً" : "تحويل إلى فاتورة", !closed, {}});
    }
    if (isSaleOrPurchaseList(listKind) && !draft)
        out.push_back({RowAction::makeReturn, "مرتجع هذه الفاتورة",
                       allowed(listKind == "sale" ? "inv.sale_return" : "inv.return"), {}});
    if (draft) out.push_back({RowAction::approve, "اعتماد المسودّة", true, {}});
    if (c.einvoiceSend && (listKind == "sale" || listKind == "sale_return") && !draft && einvoiceCell(row).offersResend)
        out.push_back({RowAction::resendEInvoice, "إعادة الإرسال للهيئة", !c.sending, "inv-zatca-send-" + id});
    const auto reason = rowDeleteBlockReason(listKind, row, c);
    out.push_back({RowAction::remove, reason ? *reason : "حذف", allowed("inv.delete") && !reason, {}});
    return out;
}

// ---- State ----

DocumentsListState::DocumentsListState(DataGateway* gateway, InventoryContext context, std::string kind, std::string today)
    : gateway_(gateway), context_(std::move(context)), kind_(std::move(kind)) {
    dateTo = today;
    dateFrom = addDaysIso(today, isOrderKind(kind_) ? -365 : -30);
}

std::string DocumentsListState::queryKey() const {
    return dateFrom + "|" + dateTo + "|" + trimmedCopy(searchText) + "|" + filter;
}

Rows DocumentsListState::page(int limit, int offset, const DocumentSearchWaiting* waiting) const {
    if (!gateway_) throw DbException("لا يوجد اتصال بقاعدة البيانات");
    const std::string search = trimmedCopy(searchText);
    const bool searching = !search.empty();
    return loadDocumentListPage(*gateway_, context_.dataScopes(), kind_, searching ? "" : dateFrom,
                                searching ? "" : dateTo, search, isSaleOrPurchaseList(kind_) ? filter : "all", limit,
                                offset, waiting);
}

void DocumentsListState::acceptSummary(int forReload, DocumentListSummary summary) {
    if (forReload == reloadCounter_) summary_ = summary;
}

void DocumentsListState::reload() {
    const int mine = ++reloadCounter_;
    if (!gateway_) throw DbException("لا يوجد اتصال بقاعدة البيانات");
    const std::string search = trimmedCopy(searchText);
    const bool searching = !search.empty();
    // The waiting documents the search finds are compared once, for the count and total and the page both.
    std::optional<DocumentSearchWaiting> waiting;
    if (searching) {
        try {
            waiting = readDocumentSearchWaiting(*gateway_, search);
        } catch (const std::exception&) {
            // Each of the two then compares them itself.
        }
    }
    const DocumentSearchWaiting* read = waiting ? &*waiting : nullptr;
    try {
        acceptSummary(mine, loadDocumentListSummary(*gateway_, context_.dataScopes(), kind_, searching ? "" : dateFrom,
                                                    searching ? "" : dateTo, search,
                                                    isSaleOrPurchaseList(kind_) ? filter : "all", read));
    } catch (const std::exception&) {
        // The count and total shown before stay.
    }
    const std::string key = queryKey();
    const bool inPlace = key == shownKey_ && !rows_.empty();
    const int want = inPlace ? std::max<int>(kPageSize, static_cast<int>(rows_.size())) : kPageSize;
    try {
        Rows got = page(want + 1, 0, read);
        hasMore_ = static_cast<int>(got.size()) > want;
        if (hasMore_) got.resize(static_cast<std::size_t>(want));
        rows_.assign(got.begin(), got.end());
        shownKey_ = key;
    } catch (const std::exception&) {
        // A failing page leaves the rows shown before.
    }
}

void DocumentsListState::loadNextPage() {
    if (!hasMore_) return;
    Rows got;
    try {
        got = page(kPageSize + 1, static_cast<int>(rows_.size()));
    } catch (const std::exception&) {
        return;
    }
    hasMore_ = static_cast<int>(got.size()) > kPageSize;
    if (hasMore_) got.resize(kPageSize);
    std::set<std::string> shown;
    for (const auto& r : rows_) shown.insert(r.text("id"));
    for (auto& r : got)
        if (shown.insert(r.text("id")).second) rows_.push_back(std::move(r));
}

}  // namespace tesvar
