#pragma once
// The document posting engine: turns one saved trading document into one automatic journal (is_auto = 1,
// the document as its source), from fixed rules per kind, the default accounts of the settings, the
// accounts of items, groups, partners and payment methods, and the document's rate.
//
// The engine runs inside the document save's transaction (a transaction it opens itself joins the
// caller's). Its account caches live as long as the object and are guarded by a mutex, so one engine may
// serve several threads.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/posting/posting_error.h"
#include "accounting/posting/document_figures.h"
#include "accounting/posting/trade_document.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

// Which account an item posts to for one of its account columns (sales, purchases, inventory, cost of goods
// sold): the item's own when it names one (not NULL or 0), else its group's, else none, and the caller takes
// the default account of the settings. The stock valuation by account follows the same rule.
std::optional<std::int64_t> itemOrGroupAccount(const Value& itemAccount, const Value& groupAccount);

// One journal line as the engine builds it (amounts in base currency, not yet rounded).
struct PostingLine {
    std::optional<std::int64_t> account_id;
    double debit = 0;
    double credit = 0;
    std::optional<std::int64_t> currency_id;
    double rate = 1;
    std::string description;
    std::optional<std::int64_t> cost_center_id;
    std::optional<std::int64_t> partner_id;
    std::string doc_date;
    std::optional<std::int64_t> branch_id;
};

class PaymentAccountResolver {
public:
    explicit PaymentAccountResolver(DataGateway* gateway);
    // The active payment link's account; else the fallback code (or the method's built-in code: cash 1311;
    // card, transfer, check 1321) resolved to an account id.
    std::optional<std::int64_t> paymentMethodAccountId(std::string_view method,
                                                       std::optional<std::string> fallbackCode = std::nullopt);

private:
    DataGateway* gateway_;
};

class DocumentPostingEngine {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway. The context's settings
    // snapshot gives the default accounts, the inventory method and the numbering switches.
    DocumentPostingEngine(DataGateway* gateway, LedgerContext context = {});

    // True for the documents that get a journal: trading kinds always, receipt and issue vouchers only
    // with a partner.
    static bool documentIsPosted(const TradeDocument& document);
    // What this engine posts: the documents above and, under perpetual inventory, every receipt and issue
    // voucher (without a partner their stock goes against the vouchers' counter-account at cost, so the
    // inventory account follows the stock value).
    bool postsJournal(const TradeDocument& document) const;

    // Builds the lines, each a stored figure (or a line's cost) in whole halalas, and refuses a journal whose
    // sides differ by any halala (PostingError "القيد غير متوازن (مدين … / دائن …) — …": a document whose
    // subtotal is below zero is told so, one with no partner's account whose paid amount is not its payable
    // is told that, any other is sent to the default accounts of the settings). Nothing is moved between lines
    // to make the sides meet. Then it draws the number from "journal" and writes the journal and its lines in
    // one transaction. None for a document that is never posted, and for one whose every line is 0.00: no
    // journal, no number.
    // A re-saved document passes the number of the journal its reversal removed and keeps it.
    // The journal posts the document's stored figures (`figures` when the caller holds them, else those stored
    // for its id, else — a document never saved — those its lines make), riyals included, and works none.
    std::optional<std::int64_t> postDocumentJournal(const TradeDocument& document, std::optional<std::int64_t> userId,
                                                    std::optional<std::string> keptNumber = std::nullopt,
                                                    const DocumentFigures* figures = nullptr);

    std::vector<PostingLine> buildDocumentJournalLines(const TradeDocument& document, const DocumentFigures* figures = nullptr);
    // The cash or bank account a payment of the document by the method goes through, as its journal posts it.
    std::optional<std::int64_t> paymentAccountOf(const TradeDocument& document, std::string_view method) {
        return documentPaymentAccount(document, method);
    }

    void loadDefaultAccountIds();
    std::optional<std::int64_t> defaultAccountId(std::string_view settingKey, std::string_view defaultCode);
    // column: one of sales_account_id, purchase_account_id, cogs_account_id, inventory_account_id.
    std::optional<std::int64_t> itemAccountId(std::int64_t itemId, std::string_view column, std::string_view settingKey,
                                              std::string_view defaultCode);
    std::optional<std::int64_t> partnerAccountId(std::optional<std::int64_t> partnerId);
    std::optional<std::int64_t> documentPaymentAccount(const TradeDocument& document, std::string_view method);

    // The costing engine's prefetch hands its item rows (with the item's and its group's account columns,
    // the group's prefixed "g_", and item_type) to the engine so postings need no item queries.
    void cacheItemRow(const Row& row);
    std::optional<std::int64_t> itemPostingAccount(std::int64_t itemId, std::string_view column, std::string_view settingKey,
                                                   std::string_view defaultCode) {
        return itemAccountId(itemId, column, settingKey, defaultCode);
    }

    // The settings readers of the document service.
    bool isPerpetualInventory() const { return perpetual(); }
    bool isTailorFabricMode() const;
    std::string costMethod() const { return context_.settingOr("company.cost_method", "weighted"); }
    // Empties every cache but the account codes (at the start of each save and before a delete).
    void clearPostingCaches();

private:
    std::optional<std::int64_t> accountIdForCode(const std::string& code);
    bool isStockItem(std::int64_t itemId);
    bool perpetual() const;

    DataGateway* gateway_;
    LedgerContext context_;
    std::mutex mutex_;  // guards the three caches below
    std::unordered_map<std::string, std::optional<std::int64_t>> accountIdsByCode_;
    std::unordered_map<std::int64_t, Row> itemRows_;
    std::unordered_map<std::int64_t, std::string> itemTypes_;
};

}  // namespace tesvar
