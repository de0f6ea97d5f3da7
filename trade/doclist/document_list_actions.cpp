#include "trade/doclist/document_list_actions.h"

#include "accounting/common/lock_date.h"
#include "core/dates/dates.h"
#include "accounting/posting/posting_error.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "inventory/stock/stock_engine.h"
#include "trade/documents/document_service.h"
#include "trade/documents/einvoicing_policy.h"

namespace tesvar {

DocumentListActions::DocumentListActions(DataGateway* gateway, InventoryContext context, EInvoiceQueue* queue)
    : gateway_(&requireGateway(gateway)), context_(std::move(context)), queue_(queue) {}

bool DocumentListActions::deleteTradeDocument(std::int64_t id) {
    if (!context_.allowed("inv.delete")) throw PostingError(std::string(kNoDeleteRight));
    DataGateway& db = *gateway_;
    std::string kind;
    const bool deleted = db.transaction([&] {
        const Rows rows = db.query("SELECT kind, status, doc_date FROM invoices WHERE id = ?", {id});
        if (rows.empty()) return false;
        kind = rows.front().text("kind");
        if (rows.front().text("status") != "draft") {
            if (auto block = EInvoicingPolicy(&db, *context_.ledger.settings).postedInvoiceEditBlockMessage(kind))
                throw PostingError(*block);
            // Its automatic journal belongs to a closed period: removing it would change closed books.
            if (isDateLocked(context_.ledger.settingOr("system.lock_date"), rows.front().text("doc_date")))
                throw PostingError(std::string(kLockedPeriodDelete));
        }
        // A cleared or reported e-invoice is a filed tax document whatever the settings say now.
        if (!db.query("SELECT 1 FROM zatca_docs WHERE invoice_id = ? AND status IN "
                      "('accepted', 'cleared', 'reported', 'reported_with_warnings') LIMIT 1",
                      {id})
                 .empty())
            throw PostingError(std::string(kReportedEInvoiceNoDelete));
        // A voucher that collected against the document stays posted: deleting the document under it would
        // leave money booked against nothing.
        if (!db.query("SELECT 1 FROM invoice_collections c JOIN journals j ON j.id = c.journal_id "
                      "WHERE c.invoice_id = ? LIMIT 1",
                      {id})
                 .empty())
            throw PostingError(std::string(kLinkedCollectionsFirst));
        StockEngine stock(db, context_.ledger);
        stock.clearPostingCaches();
        stock.reverseDocumentStock(id, StockReversal::remove);
        db.batch({{"DELETE FROM invoice_payments WHERE invoice_id = ?", {id}},
                  {"DELETE FROM doc_cost_centers WHERE doc_type = 'invoice' AND doc_id = ?", {id}},
                  {"DELETE FROM invoice_collections WHERE invoice_id = ?", {id}},
                  {"DELETE FROM invoice_vat_groups WHERE invoice_id = ?", {id}},
                  {"DELETE FROM invoice_lines WHERE invoice_id = ?", {id}},
                  {"DELETE FROM invoices WHERE id = ?", {id}}});
        return true;
    });
    if (deleted) context_.ledger.writeAudit("delete_invoice", "invoices", id, kind);
    return deleted;
}

std::optional<std::string> DocumentListActions::approveDraftFromList(std::int64_t id, std::optional<std::int64_t> userId) {
    DocumentService documents(gateway_, context_, queue_);
    auto d = documents.loadTradeDocument(id);
    if (!d) return std::nullopt;
    if (d->status != "draft") throw PostingError(std::string(kNotADraftAnyMore));
    if (isDateLocked(context_.ledger.settingOr("system.lock_date"), d->doc_date))
        throw PostingError(std::string(kLockedPeriodSave));
    // The service re-tests the kind's right, moves the stock, posts the journal and, after the commit, hands a
    // posted sale or sales return to the e-invoice queue.
    const std::int64_t saved = documents.saveTradeDocument(*d, userId, false);
    context_.ledger.writeAudit("save_invoice", "invoices", saved, d->kind);
    return d->doc_no;
}

}  // namespace tesvar
