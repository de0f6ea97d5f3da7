/*
 * Each public method tests the maintenance right first and then works through one shared gateway.
 * Apart from the plain count, the tools answer with a title, a message and a success flag. Stock
 * rebuilds and the year close are passed on to the code that owns them, while price conversion,
 * the balance check and the undo build their SQL here. A refused right leaves as an exception, but
 * a finding such as an unbalanced journal comes back as a result with a false flag. Posting
 * catches errors per document, so one bad document does not stop the rest.
 */
#include "reports/closing/data_tools.h"

#include "accounting/common/amounts.h"
#include "database/schema/statement_builders.h"
#include "accounting/journals/journal_sources.h"
#include "accounting/ledger/account_service.h"
#include "accounting/posting/posting_engine.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "inventory/stock/stock_rebuild.h"
#include "reports/closing/year_close.h"
#include "trade/documents/document_service.h"

namespace tesvar {

using namespace data_tools_texts;

namespace {

// Shared by the count and the posting run, so both select by the same conditions. It starts at
// FROM so that each caller can put its own column list in front. COALESCE lets a document with a
// NULL status through; a bare comparison with NULL would drop it.
const char* kUnpostedConditions =
    " FROM invoices WHERE journal_id IS NULL AND COALESCE(status, '') <> 'draft'"
    " AND kind IN ('sale', 'purchase', 'sale_return', 'purchase_return')";

// Works on its own copy of the text and searches from the start again after each erase, so a
// prefix wrapped around another goes too: "PostingError: PostingError: x" becomes "x".
std::string withoutPostingPrefix(std::string text) {
    static const std::string prefix = "PostingError: ";
    for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix)) text.erase(at, prefix.size());
    return text;
}

// The separator goes before each part except the first, so an empty list gives an empty text and a
// single part comes back unchanged.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

}  // namespace

// The service keeps a pointer and does not own the gateway, which must outlive it. The check
// happens here, so the methods use gateway_ without testing it for null.
DataToolsService::DataToolsService(DataGateway* gateway, InventoryContext context)
    : gateway_(&requireGateway(gateway)), context_(std::move(context)) {}

// Throws instead of returning a flag, so a tool that gets past this call holds the right and has
// touched no data before it.
void DataToolsService::requireRight() const {
    if (!context_.allowed("tools.maintenance")) throw ValidationError(std::string(kNoMaintenanceRight));
}

ToolRunResult DataToolsService::rebuildStockCosts() {
    requireRight();
    return recomputeStockCosts(*gateway_, context_);
}

ToolRunResult DataToolsService::rebuildStockBalances() {
    requireRight();
    // The namespace has to be spelled out: the plain name would find this member, which takes no
    // arguments, and would not compile.
    return tesvar::rebuildStockBalances(*gateway_, context_);
}

ToolRunResult DataToolsService::convertSellingPrices(bool toInclusive) {
    requireRight();
    // The filter drops zero and missing rates, so the factor below is above 1 and the division
    // cannot be by zero.
    const Rows rows = gateway_->query(
        "SELECT p.item_id, p.level, p.price, i.tax_rate FROM item_prices p JOIN items i ON i.id = p.item_id "
        "WHERE COALESCE(i.tax_rate, 0) > 0 AND COALESCE(p.price, 0) > 0");
    std::vector<SqlStatement> updates;
    for (const Row& r : rows) {
        const double price = r.number("price");
        // The rate is a percentage: 15 gives 1.15, so a price of 100 becomes 115, and 115 divided
        // by the same factor gives 100 again.
        const double factor = 1 + r.number("tax_rate") / 100;
        updates.emplace_back("UPDATE item_prices SET price = ? WHERE item_id = ? AND level = ?",
                             Args{toInclusive ? price * factor : price / factor, r["item_id"], r["level"]});
    }
    if (!updates.empty()) gateway_->batch(updates);
    // The count is of price rows, not items: an item priced at three levels counts as three.
    return {toInclusive ? "أسعار البيع شاملة الضريبة" : "أسعار البيع غير شاملة الضريبة",
            "حُوِّل " + std::to_string(updates.size()) + " سعراً بنسبة ضريبة كل مادة. والمواد المعفاة لم تُمسّ.", true};
}

std::int64_t DataToolsService::countUnpostedDocuments() {
    requireRight();
    return queryInt(*gateway_, std::string("SELECT COUNT(*)") + kUnpostedConditions);
}

ToolRunResult DataToolsService::postUnpostedDocuments(std::optional<std::int64_t> userId) {
    requireRight();
    // The list is read once, before the loop, and in date order, so older documents are posted
    // first.
    const Rows documents = gateway_->query(std::string("SELECT id, doc_no, doc_date, partner_id") + kUnpostedConditions +
                                           " ORDER BY doc_date, id");
    if (documents.empty()) return {kPostingTitle, std::string(kNothingToPost) + ".", true};
    const std::string lock = context_.ledger.settingOr("system.lock_date");
    // These helpers share the gateway whose transaction is opened below, so what they write for a
    // document belongs to that document's transaction.
    DocumentService loader(gateway_, context_);
    DocumentPostingEngine engine(gateway_, context_.ledger);
    PartnerAccounts partners(gateway_, context_.ledger);
    std::int64_t posted = 0, created = 0;
    std::vector<std::string> failures;
    for (const Row& d : documents) {
        const std::string docNo = d.text("doc_no");
        const std::int64_t id = d["id"].intValue();
        // ISO dates sort as text, and the cut to ten characters drops a time of day. The lock day
        // itself is locked: with a lock of 2024-12-31 a document of that day is refused and one of
        // 2025-01-01 goes on.
        if (!lock.empty() && d.text("doc_date").substr(0, 10) <= lock.substr(0, 10)) {
            failures.push_back(docNo + ": " + std::string(kLockedPeriodSave));
            continue;
        }
        try {
            bool accountMade = false;
            const bool done = gateway_->transaction([&] {
                // Reset inside the body, so the flag speaks for the run that was committed and not
                // for an earlier attempt.
                accountMade = false;
                if (const auto partnerId = toOptionalId(d["partner_id"])) {
                    // The partner is read afresh for each document. When two documents share a
                    // partner without an account, the second finds the account made for the first
                    // and does not make another.
                    const Rows p = gateway_->query("SELECT * FROM partners WHERE id = ?", {*partnerId});
                    if (!p.empty() && !toOptionalId(p.front()["account_id"])) {
                        Partner partner = partnerFromRow(p.front());
                        partners.savePartner(partner, true);
                        accountMade = true;
                    }
                }
                const auto document = loader.loadTradeDocument(id);
                if (!document) return false;
                // The journal and the mark that it exists go together: a re-run never posts twice.
                const auto journalId = engine.postDocumentJournal(*document, userId);
                if (journalId) gateway_->execute("UPDATE invoices SET journal_id = ? WHERE id = ?", {*journalId, id});
                return true;
            });
            if (!done) {
                failures.push_back(docNo + ": المستند غير موجود");
                continue;
            }
            // Counted after the transaction has returned, so a document that was rolled back
            // raises neither number.
            if (accountMade) ++created;
            ++posted;
        } catch (const std::exception& e) {
            failures.push_back(docNo + ": " + withoutPostingPrefix(errorText(e)));
        }
    }
    std::string message = "رُحّل " + std::to_string(posted) + " من " + std::to_string(documents.size()) + " مستند";
    if (created > 0) message += "، وأُنشئ " + std::to_string(created) + " حساب جهة";
    if (!failures.empty()) {
        message += ".\nتعذّر ترحيل " + std::to_string(failures.size()) + ":\n";
        // At most ten reasons are listed, while the count above names them all: 12 failures give
        // ten lines and a closing line for the others. The min keeps the end iterator inside the
        // vector.
        const std::vector<std::string> shown(failures.begin(),
                                             failures.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(10, failures.size())));
        message += joined(shown, "\n");
        if (failures.size() > 10) message += std::string("\n") + kOtherFailures;
    }
    if (context_.ledger.audit && posted > 0)
        context_.ledger.writeAudit("post_unposted", "invoices", std::nullopt, "رُحّل " + std::to_string(posted) + " مستند");
    // One failure is enough for a false flag, even though the other documents stay posted.
    return {kPostingTitle, message, failures.empty()};
}

ToolRunResult DataToolsService::checkJournalBalances() {
    requireRight();
    std::vector<std::string> unbalanced;
    gateway_->transaction([&] {
        unbalanced.clear();
        // The LEFT JOIN keeps journals without lines; their sums fall back to 0, so they count as
        // balanced. Rounding the difference keeps floating-point dust in the sums from being
        // reported as an imbalance.
        for (const Row& r : gateway_->query(
                 "SELECT j.id, j.doc_no FROM journals j LEFT JOIN journal_lines jl ON jl.journal_id = j.id GROUP BY j.id, "
                 "j.doc_no HAVING " + sqlRoundedAmount("COALESCE(SUM(jl.debit), 0) - COALESCE(SUM(jl.credit), 0)") +
                     " <> 0 ORDER BY j.id"))
            unbalanced.push_back(r.text("doc_no"));
        // Every header takes its lines' sums in one statement.
        gateway_->execute(
            "UPDATE journals SET total_debit = COALESCE((SELECT SUM(debit) FROM journal_lines WHERE journal_id = journals.id), 0), "
            "total_credit = COALESCE((SELECT SUM(credit) FROM journal_lines WHERE journal_id = journals.id), 0)");
    });
    if (unbalanced.empty()) return {kJournalsTitle, kAllBalanced, true};
    // The header totals have been rewritten by now in this case too; the false flag tells of the
    // journals, not of a failed update.
    return {kJournalsTitle,
            "يوجد " + std::to_string(unbalanced.size()) + " سند غير متوازن: " + joined(unbalanced, "، "), false};
}

ToolRunResult DataToolsService::closeFiscalYear(const std::string& from, const std::string& to,
                                                std::optional<std::int64_t> userId) {
    requireRight();
    LedgerMaintenanceService service(gateway_, context_.ledger);
    return service.closeFiscalYear(from, to, userId);
}

ToolRunResult DataToolsService::undoYearClose(const std::string& endDate) {
    requireRight();
    // The undo deletes journals, so the maintenance right alone is not enough.
    if (!context_.allowed("journals.edit")) throw ValidationError(std::string(kNoJournalsEditRight));
    const std::string d = trimmed(endDate);
    ToolRunResult result;
    gateway_->transaction([&] {
        const Rows closes = gateway_->query("SELECT id, doc_no FROM journals WHERE source_type = ? AND doc_date = ? ORDER BY id",
                                            {std::string(journal_sources::kYearClose), d});
        // Finding no close is a result and not an error: the body returns before its first write.
        // Closing-stock journals of that date are left alone as well, since they are looked up
        // further down.
        if (closes.empty()) {
            result = {kUndoTitle, "لا قيدَ إقفالٍ بتاريخ " + d + " — لم يتغيّر شيء.", false};
            return;
        }
        const auto stored = queryScalar(*gateway_, "SELECT v FROM settings WHERE k = 'system.lock_date'");
        // The lock is released only when it still holds exactly this date. After undoing
        // 2024-12-31, a lock that has since moved to 2025-03-31 stays.
        const bool release = stored && !stored->isNull() && stored->toText() == d;
        const Rows stocks = gateway_->query("SELECT id FROM journals WHERE source_type = ? AND doc_date = ? ORDER BY id",
                                            {std::string(journal_sources::kClosingStock), d});
        std::vector<SqlStatement> batch;
        std::vector<std::int64_t> deleted;
        std::vector<std::string> numbers;
        for (const Rows* rows : {&closes, &stocks})
            for (const Row& j : *rows) {
                // Lines go before their header, so no line is left pointing at a deleted journal.
                batch.emplace_back("DELETE FROM journal_lines WHERE journal_id = ?", Args{j["id"]});
                batch.emplace_back("DELETE FROM journals WHERE id = ?", Args{j["id"]});
                deleted.push_back(j["id"].intValue());
            }
        // The message names the year-close journals; the closing-stock journals deleted with them
        // appear in the audit rows below.
        for (const Row& j : closes) numbers.push_back(j.text("doc_no"));
        if (release) batch.emplace_back("DELETE FROM settings WHERE k = 'system.lock_date'");
        gateway_->batch(batch);
        // Written after the batch: if a delete fails, its exception leaves the body before a
        // deletion is recorded.
        for (std::int64_t id : deleted) context_.ledger.writeAudit("delete", "journals", id, "التراجع عن الإقفال " + d);
        result = {kUndoTitle,
                  "حُذف قيدُ الإقفال " + joined(numbers, "، ") +
                      (release ? " وفُكّ تثبيتُ العمليات — عادت أرصدةُ الإيرادات والمصاريف كما كانت."
                               : " — عادت أرصدةُ الإيرادات والمصاريف كما كانت."),
                  true};
    });
    return result;
}

}  // namespace tesvar
