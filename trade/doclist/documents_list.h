#pragma once
// The register of saved trading documents of one kind: the visibility scope, the filter and list query, one
// page of rows with the columns computed in SQL, the count and total of the whole selection, the values the
// screen derives from a row (remaining amount, chips, the row's actions) and the list's state with its
// paging and late-answer guard. Plain C++ over the gateway; the screen is a thin view over it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/sql_statement.h"
#include "inventory/catalogue/inventory_context.h"

namespace tesvar {

// " AND …" conditions on the alias i: the user's warehouses (a document without a warehouse, or either of a
// transfer's two warehouses allowed) and the user's branch (documents without a branch stay visible). The one
// visibility rule of documents: the list, the top bar's search and every other document query use it.
std::string documentScopeClause(const DataScopes& scopes);

// Brings the documents' text index up to date with the documents changed since it was last read; false when
// the file has no such index or it cannot be written (a read-only file), and the search then compares rows.
bool prepareDocumentTextIndex(DataGateway& gateway);
// Whether the index can stand in for LIKE "%text%": three characters or more (a trigram) and none of LIKE's
// own wildcards, which the index would take literally.
bool textIndexCanSearch(std::string_view text);
// The index query of one text: the phrase, quoted, optionally limited to some columns ("{doc_no buyer_phone}").
std::string documentTextIndexQuery(std::string_view text, std::string_view columns = {});

struct DocumentListFilter {
    std::vector<std::string> conditions;
    Args args;
};

// The documents still waiting for the text index (after an upgrade, a large sync) that a search finds by their
// listed texts, compared once for the search's count and total and its page: each of those would otherwise
// compare every waiting text again, which with a long list waiting is most of what a search costs. Read for
// one search and used by it alone: a later search reads its own.
struct DocumentSearchWaiting {
    std::string search;  // the text, trimmed, they were read for; any other search ignores them
    std::string ids;     // their ids, one JSON array
};
// Brings the text indexes up to date as the search would and reads them; none when the search does not go
// through the indexes (a text too short for them, a file that cannot have them), and the page and its count
// then read as without.
std::optional<DocumentSearchWaiting> readDocumentSearchWaiting(DataGateway& db, std::string_view search);

// Scope, kind, period and the search over number, partner name and mobile, buyer name and phone. With
// useTextIndex the search first narrows the documents through the documents' and the partners' text indexes
// (both brought up to date by the caller), and the same LIKE conditions then decide.
// `waiting`, read for this search, stands in for comparing the waiting texts again.
DocumentListFilter documentListFilter(const DataScopes& scopes, std::string_view kind, std::string_view from,
                                      std::string_view to, std::string_view search, bool useTextIndex = false,
                                      const DocumentSearchWaiting* waiting = nullptr);
std::string documentListSql(const std::vector<std::string>& conditions);

// The search through the text indexes, taken apart by where the text was found: every document of the
// partners holding it in their name or mobile, and the documents holding it in their own number or buyer. A
// busy customer's documents are then read from the index of documents by partner in date order, as far as
// the page reaches, and counted and summed from that index alone. Used when the text suits the indexes and
// both are up to date; the rows found are exactly those of the LIKE conditions.
//
// The ids of the partners whose name or mobile holds the text.
SqlStatement documentSearchPartnersStatement(std::string_view search);
// Up to this many partners are walked one by one; past it their documents are read together and sorted.
inline constexpr std::size_t kSearchPartnerWalks = 32;
// The ids of one page of the search, newest first; partnerIds as the statement above gave them (more than
// kSearchPartnerWalks: the partners are selected again inside the statement).
SqlStatement documentSearchPageIdsStatement(const DataScopes& scopes, std::string_view kind, std::string_view from,
                                            std::string_view to, std::string_view search,
                                            const std::vector<std::int64_t>& partnerIds, int limit, int offset,
                                            const DocumentSearchWaiting* waiting = nullptr);
// The count n and total t of the search with a payment filter.
SqlStatement documentSearchSummaryStatement(const DataScopes& scopes, std::string_view kind, std::string_view from,
                                            std::string_view to, std::string_view search, std::string_view filter,
                                            const DocumentSearchWaiting* waiting = nullptr);

// The payment filter's condition on the wrapped rows q; empty for "all" and anything unknown.
std::string paymentFilterCondition(std::string_view filter);

// `waiting`: as readDocumentSearchWaiting gave them for this search (the indexes were brought up to date then).
Rows loadDocumentListPage(DataGateway& db, const DataScopes& scopes, std::string_view kind, std::string_view from,
                          std::string_view to, std::string_view search, std::string_view filter, int limit, int offset,
                          const DocumentSearchWaiting* waiting = nullptr);

struct DocumentListSummary {
    std::int64_t count = 0;
    double total = 0;
};
DocumentListSummary loadDocumentListSummary(DataGateway& db, const DataScopes& scopes, std::string_view kind,
                                            std::string_view from, std::string_view to, std::string_view search,
                                            std::string_view filter, const DocumentSearchWaiting* waiting = nullptr);

// ---- Values of a row ----

// net − paid − collected − returned, 0 when not above 0.
double remainingAmount(const Row& row);
// The list's «المدفوع» and «المتبقي» cells: paid and collected, and what remains; a draft has moved no money
// (its stored paid amount is only what its save will take), so both read "—".
std::string listedPaidText(const Row& row);
std::string listedRemainingText(const Row& row);
bool isCreditRow(const Row& row);
bool isDraftRow(const Row& row);
bool isSaleOrPurchaseList(std::string_view kind);
bool isStockOnlyKind(std::string_view kind);
// The module whose colour the list takes: "purchase" for purchases and their returns, else "sales".
std::string documentListModule(std::string_view kind);
// Whether a tap on the row opens the editor (every kind but sales, and drafts of those) or the print dialog.
bool opensInEditor(std::string_view listKind, const Row& row);

enum class ChipTone { none, green, amber, red, grey };
struct ListChip {
    std::string text;
    ChipTone tone = ChipTone::none;
    std::string tooltip;
};
ListChip statusChip(std::string_view listKind, const Row& row);
ListChip returnsChip(const Row& row);
// "نقدي", "—" or the party of the row; the receiving warehouse for a transfer.
std::string partyCellText(std::string_view listKind, const Row& row);

// ---- The row's actions ----

enum class RowAction { collect, instalments, edit, preview, labels, convert, makeReturn, approve, resendEInvoice, remove };

struct RowActionButton {
    RowAction action;
    std::string tooltip;
    bool enabled = true;
    std::string key;  // "inv-collect-<id>" and the like; empty for the others
};

struct RowActionContext {
    PermissionCheck hasPermission;
    bool installmentsModuleOn = false;
    bool printing = false;  // the print dialog is there: every row offers "معاينة وطباعة"
    bool labels = false;    // the label screen is there: sale and purchase rows offer their items' labels
    // The e-invoicing policy's reason why a posted document of the kind may not be deleted.
    std::function<std::optional<std::string>(std::string_view kind)> postedBlockReason;
    // The e-invoice column is shown (a sale or sales return list in phase 2) and the list can send; while
    // one send runs the resend of every row is disabled.
    bool einvoiceSend = false;
    bool sending = false;
};

// none for a draft; otherwise the policy's reason for the row's kind (the list's when the row has none).
std::optional<std::string> rowDeleteBlockReason(std::string_view listKind, const Row& row, const RowActionContext& c);
// The strip of the row, in the order shown. The preview is offered when the print dialog is there; the
// labels come with the label printing screen.
std::vector<RowActionButton> rowActions(std::string_view listKind, const Row& row, const RowActionContext& c);

// ---- The e-invoice column (of sales and sales returns, in phase 2) ----

struct EInvoiceCell {
    std::string text;
    ChipTone tone = ChipTone::grey;
    bool opensAnswer = false;   // the authority's answer is shown on a tap
    bool offersResend = false;  // "إعادة الإرسال للهيئة" follows the label
};
// The label of the row's e-invoice status (zatca_status): sent, with notes, refused, failed, not prepared
// yet, or waiting.
EInvoiceCell einvoiceCell(const Row& row);

// ---- The list's state ----

class DocumentsListState {
public:
    static constexpr int kPageSize = 100;

    // today "yyyy-MM-dd" is passed in so the defaults are testable.
    DocumentsListState(DataGateway* gateway, InventoryContext context, std::string kind, std::string today);

    const std::string& kind() const { return kind_; }
    std::string dateFrom, dateTo, searchText;
    std::string filter = "all";
    // An e-invoice send from this list runs.
    bool sending = false;

    // Reloads the summary and the rows. An unchanged key with rows shown refreshes in place and keeps the
    // number of rows shown; a changed key loads the first page. A failing query leaves what was shown.
    void reload();
    void loadNextPage();
    bool hasMore() const { return hasMore_; }
    const std::vector<Row>& rows() const { return rows_; }
    const std::optional<DocumentListSummary>& summary() const { return summary_; }
    int reloadCounter() const { return reloadCounter_; }
    std::string queryKey() const;

    // Summaries started by earlier reloads are dropped: only the latest reload's answer is stored.
    void acceptSummary(int forReload, DocumentListSummary summary);

private:
    Rows page(int limit, int offset, const DocumentSearchWaiting* waiting = nullptr) const;
    DataGateway* gateway_;
    InventoryContext context_;
    std::string kind_;
    std::vector<Row> rows_;
    std::optional<DocumentListSummary> summary_;
    std::string shownKey_;
    bool hasMore_ = false;
    int reloadCounter_ = 0;
};

}  // namespace tesvar
