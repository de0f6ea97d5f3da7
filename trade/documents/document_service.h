#pragma once
// The one way a trading document reaches the database. Inside one gateway transaction the save checks the
// document, draws its number, writes its invoices row, payments and lines, moves stock and cost for every
// line through the stock engine and posts its journal through the posting engine. When anything fails
// nothing of the attempt stays: the transaction is not committed, a number drawn in the attempt is given
// back, and the caller's record gets back its id, number and status.
//
// One service runs one save at a time (its engines keep per-save state); a mutex makes that so for a service
// shared between threads. Screens build their own.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/posting/document_figures.h"
#include "accounting/posting/exact_document_figures.h"
#include "accounting/posting/posting_error.h"
#include "accounting/posting/trade_document.h"
#include "database/schema/document_numbering.h"
#include "inventory/catalogue/inventory_context.h"
#include "trade/documents/einvoicing_policy.h"

namespace tesvar {

struct ReturnAllowances;
struct SourceFiguresTaken;

class DataGateway;
class DocumentPostingEngine;
class StockEngine;
class EInvoiceQueue;

// Per item, base quantities (qty × unit factor, a factor not above 0 counting 1).
using ItemQuantities = std::vector<std::pair<std::int64_t, double>>;

// What earlier returns took from a source document, per item in base units: the lines of every document
// naming the source, leaving out drafts and the document `excludeId` (0 for none). The save's return check
// and the return picker both count by this one rule.
ItemQuantities returnedBaseQuantities(DataGateway& gateway, std::int64_t sourceId, std::int64_t excludeId);

class DocumentService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway. The context gives the
    // settings snapshot, the user's rights and scopes; the queue, when given, receives every posted sale and
    // sales return after its commit.
    DocumentService(DataGateway* gateway, InventoryContext context, EInvoiceQueue* einvoiceQueue = nullptr);
    ~DocumentService();

    DocumentService(const DocumentService&) = delete;
    DocumentService& operator=(const DocumentService&) = delete;

    // Saves the document in one transaction and gives its id. Throws PostingError (a message for the user),
    // DocumentRuleError from the stock engine, or the gateway's DbException; the record then holds again the
    // id, number and status it had at the call.
    std::int64_t saveTradeDocument(TradeDocument& document, std::optional<std::int64_t> userId, bool asDraft = false);
    // The body of the save, for a caller that runs it inside a transaction of its own.
    std::int64_t saveTradeDocumentInTransaction(TradeDocument& document, std::optional<std::int64_t> userId,
                                                bool asDraft = false, bool allowPostedEdit = false);

    // None when no invoices row has the id.
    std::optional<TradeDocument> loadTradeDocument(std::int64_t id);
    std::vector<DocumentPayment> loadDocumentPayments(std::int64_t id);

    // A return names a source of its own side (a sale for a sales return, a purchase for a purchase return),
    // only items of that source and no more of each than what earlier returns left.
    // A return against a source is also valued at most at what the source charged for the returned goods
    // (net after the line's and the document's discounts, and its VAT), per item in proportion to the base
    // quantity; above it the save is refused with a sentence naming both figures.
    void checkReturnAgainstSource(const TradeDocument& document);

    bool isZatcaPhase2() const;
    std::optional<std::string> postedInvoiceEditBlock(std::string_view kind) const;
    // A posted sale or sales return whose row says so (is_posted 1, status not "draft"): the e-invoice
    // queue's only documents.
    bool isReadyForEInvoice(std::int64_t id);

    DocumentNumbering& numbering() { return numbering_; }

private:
    // Every figure of the lines, the totals and the payments is a finite number; gives the document's totals.
    DocumentTotals checkDocumentIsValid(const TradeDocument& document, const std::vector<DocumentLine>& items);
    // The items, warehouses and partner the document names exist.
    void checkDocumentReferences(const TradeDocument& document, const std::vector<DocumentLine>& items);
    std::int64_t saveDocumentDetails(TradeDocument& document, const DocumentTotals& totals, std::int64_t id,
                                     std::optional<std::int64_t> userId, bool asDraft, bool inserted);
    void checkReturnValuesAgainstSource(const TradeDocument& document, std::int64_t sourceId);
    // A tax document saved on the server is dated no earlier than the last issued document of its number
    // series (the server sees every device's), else the save is refused naming both dates.
    void checkDateAfterSeries(const TradeDocument& document);
    // The lines of a document that returns name (none when no return names it), before an edit renumbers them.
    Rows linesReturnsName(std::int64_t id);
    // An edit's figures (`figures`, made from its lines) keep, on each line its returns took back whole, what
    // they took; the document's discount stays the edit's (refused, naming the return, when no line is left
    // to carry it).
    void keepWhatReturnsTook(DocumentFigures& figures, const TradeDocument& document, const Rows& oldLines);
    // After an edit, the returns against the document name the lines they gave back at their new places.
    void keepReturnsOnTheirLines(std::int64_t id, const Rows& oldLines, const TradeDocument& document);
    // A return against a source carries the source's currency and rate.
    void takeReturnSourceCurrency(TradeDocument& document);
    std::string setting(std::string_view key) const;
    bool isWarehouseAllowed(std::optional<std::int64_t> id) const;
    bool isCostCenterAllowed(std::optional<std::int64_t> id) const;

    DataGateway* gateway_;
    InventoryContext context_;
    EInvoiceQueue* queue_;
    DocumentNumbering numbering_;
    std::unique_ptr<DocumentPostingEngine> posting_;
    std::unique_ptr<StockEngine> stock_;
    std::mutex saveMutex_;
    // The accounts of the document this save inserted, for its journal.
    std::optional<std::int64_t> insertedId_;
    std::optional<std::int64_t> insertedCash_;
    std::optional<std::int64_t> insertedBank_;
    // A re-saved document's journal number, kept for its new journal.
    std::optional<std::string> keptJournalNumber_;
    // The allowances of the return being saved against its source, read once for the save.
    std::shared_ptr<const ReturnAllowances> returnAllowances_;
    // The stored figures of its source and what its other returns took of them, read once for the save too.
    std::shared_ptr<const SourceFiguresTaken> returnTaken_;
    // The figures of the document being saved, made once for its row, its lines and its journal.
    std::optional<DocumentFigures> figures_;
    DocumentFigures documentFigures(const TradeDocument& document);
};

// "تاريخ هذا المستند {date} قبل تاريخ آخر مستندٍ في سلسلة أرقامه ({number} بتاريخ {last}) — …".
std::string seriesDateRefusal(std::string_view date, std::string_view lastNumber, std::string_view lastDate);

// A line's discount above its quantity at its price, or the document's above its lines' nets after their own
// discounts, refused with this sentence before anything is written (a draft may hold it until it is issued).
// `lineName` empty: the document's discount.
std::string discountAboveGoodsMessage(std::string_view lineName, Halalas discount, Halalas goods);
void refuseDiscountAboveGoods(const TradeDocument& document, const std::vector<DocumentLine>& items,
                              const DocumentTotals& totals);

// The refusal of a save by a user without the kind's right.
std::string noDocumentRightMessage(std::string_view kind);

}  // namespace tesvar
