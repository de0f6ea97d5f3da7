#pragma once
// The state of the trial balance screen, without a widget: the filter (period texts, branch, level, grouped
// or flat view, hide zero accounts), the loaded rows and their roll-up, and everything the table, the summary
// cards, the badge, the print and the Excel export show. The view draws it and forwards input; loads run on a
// worker and hand their rows (or their error) to setRows / setLoadError.
//
// The totals, the difference and the badge are sums over the loaded rows, whatever the view, the level or
// hide zero: each row carries its own lines only, so every journal line counts once.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accounting/reports/ledger_rows.h"
#include "core/files/xlsx_writer.h"
#include "printing/report/report_frame.h"

namespace tesvar {

struct TrialBalanceDisplayRow {
    std::optional<std::string> title;  // a group header (the category's name)
    std::optional<LedgerRow> row;      // an account or a subtotal row
    bool isTotal = false;              // a subtotal: its name is "مجموع " + the account's name
    std::string accountName;           // the account's own name (also on a subtotal row)
};

struct TrialBalanceCard {
    std::string title;
    double amount = 0;
    bool count = false;  // a number of rows, not an amount
};

inline constexpr const char* kTrialBalanceTitle = "ميزان المراجعة";
inline constexpr const char* kAllBranches = "جميع الفروع";

class TrialBalanceState {
public:
    // `boundBranch`: the branch the signed-in user is bound to; he sees it only, never all branches.
    TrialBalanceState(const std::string& today, std::optional<std::int64_t> boundBranch = std::nullopt);

    std::string from, to;
    int level = 9;
    bool grouped = true;
    bool hideZero = true;

    std::optional<std::int64_t> branch() const { return branch_; }
    void setBranch(std::optional<std::int64_t> branch);
    std::optional<std::int64_t> boundBranch() const { return boundBranch_; }
    // The branches read when the screen opens: (id, name) in their order.
    void setBranches(std::vector<std::pair<std::int64_t, std::string>> branches);
    // The branch choices: "جميع الفروع" (none) first, then every branch; a bound user gets his branch only.
    // Empty while no branch is known (the dropdown is then hidden).
    std::vector<std::pair<std::optional<std::int64_t>, std::string>> branchChoices() const;

    bool loading() const { return loading_; }
    const std::optional<std::string>& error() const { return error_; }
    void beginLoad();
    void setRows(std::vector<LedgerRow> rows);
    // The journals dated after the period's end, read with the rows: the balance up to `to` leaves them out
    // and says so, with a way to count them.
    void setLaterJournals(std::int64_t count, std::string lastDate);
    // "قيود بعد هذا التاريخ لم تُحسب: n" while journals lie after `to`; none otherwise.
    std::optional<std::string> laterJournalsNote() const;
    // Moves the end of the period to the last of those journals (the screen loads again).
    void includeLaterJournals();
    // A failed load ends the loading and keeps the rows of the last one.
    void setLoadError(std::string text);

    const std::vector<LedgerRow>& rows() const { return rows_; }
    const TrialBalanceRollUp& rollUp() const { return rollUp_; }
    bool canOutput() const { return !rows_.empty(); }

    std::vector<TrialBalanceDisplayRow> displayRows() const;
    // The eight column sums over the loaded rows.
    std::vector<double> columnTotals() const;
    // Period debit less period credit.
    double difference() const;
    // Balanced below half a halala, the ledger's one test.
    bool balanced() const;
    std::string badgeText() const { return balanced() ? "متوازن" : "غير متوازن"; }
    std::string statusText() const;
    // "ميزان المراجعة  (from — to)".
    std::string tableTitle() const;
    // The summary cards; the display currency card only with a rate above 0.
    std::vector<TrialBalanceCard> summaryCards(const std::optional<DisplayCurrency>& currency) const;

    // "المجموع", "", then the eight column sums as "#,##0.00".
    std::vector<std::string> totalsRow() const;
    // One row of ten texts per display row; zero amounts as "—" when dashForZero.
    std::vector<std::vector<std::string>> exportRows(bool dashForZero = false) const;
    static const std::vector<std::string>& outputColumns();
    PrintableReport printout() const;
    ExcelRowsExport excelExport() const;
    // The toast after an export.
    static std::string exportedMessage(const std::string& path) { return "صُدِّر الميزان: " + path; }

private:
    std::vector<std::pair<std::string, std::string>> levelAndCountFacts() const;

    std::optional<std::int64_t> boundBranch_;
    std::optional<std::int64_t> branch_;
    std::vector<std::pair<std::int64_t, std::string>> branches_;
    bool loading_ = true;
    std::optional<std::string> error_;
    std::vector<LedgerRow> rows_;
    TrialBalanceRollUp rollUp_;
    std::int64_t laterJournals_ = 0;
    std::string lastJournalDate_;
};

}  // namespace tesvar
