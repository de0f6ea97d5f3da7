#pragma once
// The data maintenance tools of the open company: the stock rebuilds, the selling prices converted to or from
// tax-inclusive, posting saved documents that lost their journal, the journal balance check, and the year
// close with its undo. The tools call the services that own the work (the stock rebuilds, the posting engine,
// the partner accounts, the year close); every tool re-tests "tools.maintenance", and every write of a tool is
// one transaction, so a failing tool leaves the file as it was.

#include <cstdint>
#include <optional>
#include <string>

#include "accounting/common/tool_run_result.h"
#include "inventory/catalogue/inventory_context.h"

namespace tesvar {

class DataGateway;

namespace data_tools_texts {
inline constexpr const char* kJournalsTitle = "فحص توازن القيود";
inline constexpr const char* kAllBalanced = "كل السندات متوازنة (Σ مدين = Σ دائن)، وحُدّثت مجاميع الترويسات.";
inline constexpr const char* kPostingTitle = "ترحيل المستندات";
inline constexpr const char* kNothingToPost = "كل المستندات مرحّلة — لا شيء ناقص";
inline constexpr const char* kUndoTitle = "التراجع عن الإقفال";
inline constexpr const char* kOtherFailures = "… وغيرها";
}  // namespace data_tools_texts

class DataToolsService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    DataToolsService(DataGateway* gateway, InventoryContext context);

    ToolRunResult rebuildStockCosts();
    ToolRunResult rebuildStockBalances();
    // Every item price of a taxed item times (or divided by) 1 + its rate, unrounded.
    ToolRunResult convertSellingPrices(bool toInclusive);
    // Saved trading documents without a journal.
    std::int64_t countUnpostedDocuments();
    // Each document is one transaction: its partner's missing account, its journal and its journal_id
    // together, so a document is never posted twice. A document dated in the locked period is a failure.
    ToolRunResult postUnpostedDocuments(std::optional<std::int64_t> userId);
    // Lists the journals whose sides differ by half a halala or more and sets every header's totals to its
    // lines' sums.
    ToolRunResult checkJournalBalances();
    ToolRunResult closeFiscalYear(const std::string& from, const std::string& to, std::optional<std::int64_t> userId);
    // Deletes the year-close and closing-stock journals of the end date and the lock the close set, with an
    // audit row per journal, in one transaction.
    ToolRunResult undoYearClose(const std::string& endDate);

private:
    void requireRight() const;

    DataGateway* gateway_;
    InventoryContext context_;
};

}  // namespace tesvar
