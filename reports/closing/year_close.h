#pragma once
// Closing a fiscal period inside one company database. Under periodic inventory the closing-stock journal
// first books the stock on hand at the period's end; the year-close journal then brings every income account
// to zero for the period and carries the result through the profit and loss account to capital, and the
// operations lock moves up to the period's end. All three are written as one unit: a close that fails or
// closes nothing leaves no part of itself behind, and the journal numbers it drew are given back.
//
// On the data server the unit is one commit, and the check that the period is still open is one of its reads,
// so two devices closing the same period at once leave one close.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/tool_run_result.h"
#include "accounting/journals/generated_journals.h"
#include "reports/statements/inventory_valuation.h"

namespace tesvar {

namespace year_close_texts {
inline constexpr const char* kTitle = "الإقفال السنوي";
inline constexpr const char* kNoMovement = "لا توجد حركة إيرادات أو مصاريف في الفترة.";
inline constexpr const char* kAllClosed = "كل الحسابات مقفلة أصلاً.";
inline constexpr const char* kNoResultAccounts = "حسابا الأرباح والخسائر ورأس المال غير معرّفين في الإعدادات";
inline constexpr const char* kUnbalanced = "قيد الإقفال غير متوازن — راجع الحسابات الختامية";
inline constexpr const char* kNoStockAccounts =
    "حسابا «بضاعة أول المدة» و«بضاعة آخر المدة» غير موجودين — حدّدهما في الإعدادات ← الحسابات الافتراضية";
inline constexpr const char* kBadDates = "اكتب تاريخي السنة بصيغة yyyy-MM-dd";
inline constexpr const char* kNotEnded = "السنة لم تنتهِ بعد — أقفلها بعد انتهائها";
}  // namespace year_close_texts

// "السنة مقفلة مسبقاً بتاريخ " + end + " — لم يتغيّر شيء."
std::string alreadyClosedMessage(const std::string& end);

// A company counts as periodic unless system.inventory_method is "perpetual".
bool isPeriodicInventory(const LedgerContext& context);

// One line of the closing-stock journal: a positive amount is a debit, a negative one a credit.
struct ClosingStockLine {
    std::int64_t accountId = 0;
    double amount = 0;
    std::string description;
};

struct ClosingStockLines {
    double closingTotal = 0;  // rounded to halalas
    std::vector<ClosingStockLine> lines;
    double openingTotal = 0;  // rounded to halalas
};

struct ClosingStockResult {
    double closingTotal = 0;
    std::optional<std::int64_t> journalId;  // none when nothing was written
    double openingTotal = 0;
    std::vector<ClosingStockLine> lines;    // what the journal holds
    std::string docNo;                      // the journal's number, empty when nothing was written
};

// The closing-stock journal: one per end date, moving the book balance of every inventory account into the
// opening-stock account and booking the stock value into the inventory accounts against the closing-stock
// account.
class StockValuationService {
public:
    StockValuationService(DataGateway* gateway, LedgerContext context);

    // The account of the setting's code (else the default code), else the first account of that name in
    // code order; none when neither exists.
    std::optional<std::int64_t> stockAccountIdFor(std::string_view settingKey, std::string_view defaultCode,
                                                  std::string_view accountName);
    // Stock valued as of the end date from the moves, or (useCurrentStock) as it is now; book balances up to
    // the end date without any closing-stock journal. ValidationError kNoStockAccounts without the accounts.
    // With the start of the period closed (the year close), opening stock that an item card or an import
    // recorded in the period without a journal is charged to the opening-stock account too, against the
    // opening-balances account: the year's trading then carries it as the final accounts show it.
    ClosingStockLines closingStockLines(bool useCurrentStock, const std::string& endDate,
                                        const std::optional<std::string>& periodStart = std::nullopt);
    // Replaces the closing-stock journal of the date, in one transaction (the caller's when it runs one).
    // Nothing to book: (0, none, 0) and no number drawn; the old journal of the date is gone all the same.
    ClosingStockResult postClosingStockJournal(const std::string& endDate, std::optional<std::int64_t> userId,
                                               bool useCurrentStock = false,
                                               const std::optional<std::string>& periodStart = std::nullopt);
    // Every closing-stock journal of the date with its lines.
    void deleteClosingStockJournals(const std::string& endDate);

    LedgerServiceBase& base() { return base_; }

private:
    LedgerServiceBase base_;
    InventoryValuationService valuation_;
};

class LedgerMaintenanceService {
public:
    LedgerMaintenanceService(DataGateway* gateway, LedgerContext context);

    // The account of the setting's code, else of the default code; none when there is no such account.
    std::optional<std::int64_t> yearCloseAccountId(std::string_view settingKey, std::string_view defaultCode);

    // Closes the period from..to ("yyyy-MM-dd", both included). Needs journals.edit and settings.edit
    // (ValidationError otherwise). Refused (not ok, nothing written) when a year-close journal lies anywhere
    // in the period, when the period has no income movement, or when every income account nets to zero.
    // A missing profit and loss or capital account or an unbalanced journal is a ValidationError; a failing
    // write passes on as it is. In every failure nothing of the close remains.
    ToolRunResult closeFiscalYear(const std::string& from, const std::string& to, std::optional<std::int64_t> userId);

    // The year-close journal and the lock, given the closing-stock journal just posted in the same unit (its
    // lines count in the period's movement even where reads do not see the unit's own writes yet).
    ToolRunResult postYearCloseJournal(const std::string& from, const std::optional<ClosingStockResult>& stock,
                                       const std::string& to, std::optional<std::int64_t> userId);

private:
    // The latest year-close journal dated in the period, none when there is none.
    std::optional<std::string> closedIn(const std::string& from, const std::string& to);
    // Gives back the numbers the unit drew, the last first, so each is still the last one handed out.
    void giveBackDrawnNumbers() noexcept;

    DataGateway* gateway_;
    LedgerServiceBase base_;
    // The journal numbers drawn by the running close. Where the numbers are taken outside the unit (the
    // data server's plain path), a failed or refused close hands them back itself.
    std::vector<std::string> drawn_;
};

// The period the close dialog offers: the fiscal year before the one today lies in, counted from
// company.fiscal_start (calendar years when it is unset, unreadable or the 1st of January).
std::pair<std::string, std::string> previousFiscalYear(const std::string& fiscalStart, const std::string& today);
// The dialog's check of the typed dates (trimmed): none when they may be closed, else the refusal text. An end
// date equal to today passes.
std::optional<std::string> yearCloseDatesRefusal(const std::string& from, const std::string& to, const std::string& today);

}  // namespace tesvar
