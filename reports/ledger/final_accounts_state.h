#pragma once
// The state of the final accounts screen, without a widget: which statements the user may see, the period
// texts and their check, the last computed statements with the error of a later failed load, the balance
// status, and the rows, notes and export rows of every statement. Which statements a configuration offers
// is always filtered by the user's rights; the final accounts are company-wide, so a user bound to a branch
// is refused them all.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files/xlsx_writer.h"
#include "printing/report/report_frame.h"
#include "reports/statements/statement_model.h"

namespace tesvar {

enum class FinalStatementKind { trading, pl, income, balance };

std::string statementTitle(FinalStatementKind kind);
// "trading,pl,income,balance" (the menu's argument): the known names in their order, others skipped.
std::vector<FinalStatementKind> parseFinalStatementKinds(std::string_view list);

enum class StatementRowKind { head, line, total, result };
struct StatementCell {
    std::string label;
    std::string amount;
    bool bold = false;
    bool indented = false;
};
struct StatementTableRow {
    StatementRowKind kind = StatementRowKind::line;
    std::vector<StatementCell> cells;  // one or two
};

inline constexpr const char* kFinalAccountsPeriodError =
    "الفترة غير صحيحة — اكتب التاريخين بالصيغة 2026-01-31 والأول قبل الثاني";
inline constexpr const char* kFinalAccountsLocked = "لا صلاحية لديك لعرض الحسابات الختامية";

bool isBalanceSheetBalanced(const FinalStatements& result);
std::vector<StatementTableRow> statementTableRows(const FinalStatements& result, FinalStatementKind kind);
std::vector<std::string> statementNotes(const FinalStatements& result, FinalStatementKind kind);
// The title row, one row per table row (label and amount of each cell, padded to four), one row per note.
std::vector<std::vector<std::string>> statementExportRows(const FinalStatements& result, FinalStatementKind kind);

class FinalAccountsState {
public:
    // `kinds` and `title` come from the menu entry. `hasPermission` is the signed-in user's check (empty:
    // nothing allowed); `branchBound`: the user is bound to one branch. The period starts as the whole
    // financial year: the year of `fiscalStart` (company.fiscal_start) when it begins with one, else today's,
    // from 1 January to 31 December, so postings dated later this year (a payroll dated the month's last day)
    // are in.
    FinalAccountsState(std::vector<FinalStatementKind> kinds, std::string title,
                       std::function<bool(std::string_view)> hasPermission, bool branchBound, const std::string& today,
                       std::string_view fiscalStart = {});

    const std::string& title() const { return title_; }
    std::string from, to;

    // The configured kinds the user may see, in order (rpt.trading, rpt.pnl for pl and income — both with
    // cost.view, as the permission check asks — and rpt.balance_sheet); none for a branch-bound user.
    std::vector<FinalStatementKind> allowedFinalStatements() const;
    bool locked() const { return allowedFinalStatements().empty(); }

    // Checks the period: the two dates ("yyyy-MM-dd", the first not after the second), or none with the
    // period error set and the loading ended. On success the loading starts.
    std::optional<std::pair<std::string, std::string>> beginLoad();
    void setResult(FinalStatements result);
    // The failure's text form; the last result stays.
    void setLoadError(std::string text);

    bool loading() const { return loading_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::optional<FinalStatements>& result() const { return result_; }
    bool canOutput() const { return result_.has_value() && !locked(); }
    // When the shown period ends before journals already posted: how many and the last one's day, so nobody
    // reads a result that leaves them out as the year's. None otherwise.
    std::optional<std::string> laterPostingsNote() const;

    // The balance status, when there is a result and the balance sheet is allowed: (balanced, text).
    std::optional<std::pair<bool, std::string>> balanceStatus() const;

    ExcelRowsExport excelExport() const;
    PrintableReport printout(const std::string& currency) const;
    static std::string exportedMessage(const std::string& path) { return "صُدِّرت القوائم: " + path; }

private:
    std::vector<FinalStatementKind> kinds_;
    std::string title_;
    std::function<bool(std::string_view)> hasPermission_;
    bool branchBound_;
    bool loading_ = true;
    std::optional<std::string> error_;
    std::optional<FinalStatements> result_;
};

}  // namespace tesvar
