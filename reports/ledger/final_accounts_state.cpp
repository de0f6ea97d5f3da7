/*
 * Holds the period, the loaded result and the access rules of the final statements, and turns the
 * result into table rows, notes, export rows and the print's frame. A load starts with beginLoad,
 * which checks the typed period, and ends in setResult or setLoadError. statementTableRows is the
 * common source of the tables, so screen, print and export show the same figures. The export and
 * the balance status go through allowedFinalStatements first, so a statement the user may not see
 * stays out of them.
 */
#include "reports/ledger/final_accounts_state.h"

#include <algorithm>

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "core/format/text_helpers.h"
#include "core/text/arabic_count.h"

namespace tesvar {

namespace {

// Amounts stay whole cents until they become text here: 12345 is formatted as 123.45.
std::string centsText(Cents cents) { return formatAmount(static_cast<double>(cents) / 100.0); }

StatementCell cellOf(const StatementLine& line, bool indented = false) {
    return {line.label, centsText(line.amountCents), false, indented};
}

// Two columns side by side, the shorter one padded with empty cells.
std::vector<StatementTableRow> sideBySideRows(const std::vector<StatementCell>& right, const std::vector<StatementCell>& left) {
    std::vector<StatementTableRow> rows;
    const std::size_t n = std::max(right.size(), left.size());
    // With three cells on one side and one on the other there are three rows, and the last two
    // have an empty cell on the short side.
    for (std::size_t i = 0; i < n; ++i)
        rows.push_back({StatementRowKind::line, {i < right.size() ? right[i] : StatementCell{},
                                                 i < left.size() ? left[i] : StatementCell{}}});
    return rows;
}

std::vector<StatementCell> cellsOf(const std::vector<StatementLine>& lines) {
    std::vector<StatementCell> out;
    for (const auto& l : lines) out.push_back(cellOf(l));
    return out;
}

// Each section as a bold cell with its label and total, then its lines indented.
std::vector<StatementCell> balanceSheetColumn(const std::vector<StatementSection>& sections) {
    std::vector<StatementCell> out;
    for (const auto& s : sections) {
        // The section's total stands in its heading, above its lines, so no total row follows
        // them. A section without lines still shows its heading.
        out.push_back({s.label, centsText(s.total()), true, false});
        for (const auto& l : s.lines) out.push_back(cellOf(l, true));
    }
    return out;
}

StatementTableRow head(std::string right, std::string left) {
    return {StatementRowKind::head, {{std::move(right), "المبلغ", true}, {std::move(left), "المبلغ", true}}};
}

std::optional<std::string> periodDate(const std::string& typed) {
    auto date = normalizeDateText(std::string_view(trimmed(typed)));
    // Only a full ten-character date passes. beginLoad compares the two dates as plain text, which
    // is right only when both have the same full form.
    if (!date || date->size() != 10) return std::nullopt;
    return date;
}

}  // namespace

std::string statementTitle(FinalStatementKind kind) {
    // The number belongs to the kind, not to the place in the list: a balance sheet shown alone is
    // still titled "4.".
    switch (kind) {
        case FinalStatementKind::trading: return "1. حساب المتاجرة";
        case FinalStatementKind::pl: return "2. حساب الأرباح والخسائر";
        case FinalStatementKind::income: return "3. قائمة الدخل";
        case FinalStatementKind::balance: return "4. الميزانية العمومية";
    }
    return {};
}

std::vector<FinalStatementKind> parseFinalStatementKinds(std::string_view list) {
    std::vector<FinalStatementKind> out;
    std::size_t start = 0;
    // The end counts as a comma, so the last name is read too and start then passes the size,
    // which ends the loop. An empty list makes one pass with an empty name and gives no kinds.
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = trimmed(list.substr(start, comma - start));
        std::optional<FinalStatementKind> kind;
        if (name == "trading") kind = FinalStatementKind::trading;
        else if (name == "pl") kind = FinalStatementKind::pl;
        else if (name == "income") kind = FinalStatementKind::income;
        else if (name == "balance") kind = FinalStatementKind::balance;
        // Unknown names and repeats are skipped, and the order of first mention is kept: "pl, x,
        // trading, pl" gives pl, then trading.
        if (kind && std::find(out.begin(), out.end(), *kind) == out.end()) out.push_back(*kind);
        start = comma + 1;
    }
    return out;
}

bool isBalanceSheetBalanced(const FinalStatements& r) {
    // Equal totals are not enough: a difference left in the journals also makes the sheet
    // unbalanced.
    return r.journalDifferenceCents == 0 && r.assetsTotal() == r.liabilitiesTotal();
}

// The head row must come first, because its cell count sets the number of columns when the table
// is drawn. Rows after it may have fewer cells but not more.
std::vector<StatementTableRow> statementTableRows(const FinalStatements& r, FinalStatementKind kind) {
    std::vector<StatementTableRow> rows;
    const auto append = [&](std::vector<StatementTableRow> more) { rows.insert(rows.end(), more.begin(), more.end()); };
    switch (kind) {
        case FinalStatementKind::trading: {
            rows.push_back(head("القسم الأول (المصروفات / الإضافات)", "القسم الثاني (الإيرادات / الخصومات / المخزون)"));
            append(sideBySideRows(cellsOf(r.trading.debitLines), cellsOf(r.trading.creditLines)));
            rows.push_back({StatementRowKind::total, {{"إجمالي القسم الأول", centsText(r.trading.debitTotal()), true},
                                                      {"إجمالي القسم الثاني", centsText(r.trading.creditTotal()), true}}});
            // The label tells loss from profit, so the amount is shown without its sign: -5000
            // cents appear as a loss of 50.00. Zero is labelled a profit.
            const Cents g = r.grossResult();
            rows.push_back({StatementRowKind::result, {{g < 0 ? "إجمالي الخسارة" : "إجمالي الربح", centsText(g < 0 ? -g : g), true}}});
            break;
        }
        case FinalStatementKind::pl: {
            rows.push_back(head("القسم الأول: المصروفات", "القسم الثاني: الإيرادات"));
            append(sideBySideRows(cellsOf(r.profitLoss.debitLines), cellsOf(r.profitLoss.creditLines)));
            rows.push_back({StatementRowKind::total, {{"إجمالي المصروفات", centsText(r.profitLoss.debitTotal()), true},
                                                      {"إجمالي الإيرادات المنقولة", centsText(r.profitLoss.creditTotal()), true}}});
            // Shown without a sign under a loss or profit label, like the gross result of the
            // trading account.
            const Cents n = r.netResult();
            rows.push_back({StatementRowKind::result,
                            {{n < 0 ? "صافي الخسارة (بعد خصم المصروفات من إجمالي الربح)" : "صافي الربح (بعد خصم المصروفات من إجمالي الربح)",
                              centsText(n < 0 ? -n : n), true}}});
            break;
        }
        case FinalStatementKind::income: {
            rows.push_back({StatementRowKind::head, {{"البند", "المبلغ", true}}});
            rows.push_back({StatementRowKind::line, {{"صافي المبيعات", centsText(r.netSalesCents)}}});
            rows.push_back({StatementRowKind::line, {{"ناقص: تكلفة المبيعات", centsText(r.costOfSales())}}});
            const Cents g = r.grossResult();
            // One column that adds down: a loss keeps its minus sign.
            rows.push_back({StatementRowKind::total, {{g < 0 ? "مجمل الخسارة" : "مجمل الربح", centsText(g), true}}});
            // Other revenues appear only when there are lines, with heading and total together.
            // The expenses below keep their heading and total even with no lines.
            if (!r.revenueLines.empty()) {
                rows.push_back({StatementRowKind::line, {{"يضاف: إيرادات أخرى", "", true}}});
                for (const auto& l : r.revenueLines) rows.push_back({StatementRowKind::line, {cellOf(l, true)}});
                rows.push_back({StatementRowKind::total, {{"إجمالي الإيرادات الأخرى", centsText(r.otherRevenuesTotal()), true}}});
            }
            rows.push_back({StatementRowKind::line, {{"ناقص: المصروفات التشغيلية والإدارية", "", true}}});
            for (const auto& l : r.expenseLines) rows.push_back({StatementRowKind::line, {cellOf(l, true)}});
            rows.push_back({StatementRowKind::total, {{"إجمالي المصروفات التشغيلية", centsText(r.expensesTotal()), true}}});
            const Cents n = r.netResult();
            // This amount also keeps its minus sign, unlike the same net result in the profit and
            // loss account, because the column has to add down to it.
            rows.push_back({StatementRowKind::result,
                            {{n < 0 ? "صافي الدخل / الخسارة للفترة" : "صافي الدخل / الربح للفترة", centsText(n), true}}});
            break;
        }
        case FinalStatementKind::balance: {
            rows.push_back(head("الأصول", "الخصوم وحقوق الملكية"));
            // Each side is flattened on its own before pairing, so a section on one side need not
            // line up with one on the other. Two sections with one and two lines make five cells.
            append(sideBySideRows(balanceSheetColumn(r.assetSections), balanceSheetColumn(r.liabilitySections)));
            rows.push_back({StatementRowKind::result, {{"إجمالي الأصول", centsText(r.assetsTotal()), true},
                                                       {"إجمالي الخصوم وحقوق الملكية", centsText(r.liabilitiesTotal()), true}}});
            break;
        }
    }
    return rows;
}

std::vector<std::string> statementNotes(const FinalStatements& r, FinalStatementKind kind) {
    switch (kind) {
        case FinalStatementKind::trading:
            // The test is the same as for the result row, so the note and the table agree on loss
            // or profit; zero counts as a profit in both.
            return {r.grossResult() < 0 ? "ملاحظة: إجمالي الخسارة تنقل إلى الأرباح والخسائر."
                                        : "ملاحظة: إجمالي الربح ينقل إلى الأرباح والخسائر."};
        case FinalStatementKind::pl:
            return {r.netResult() < 0 ? "ملاحظة: صافي الخسارة تنقل للميزانية في جانب الأصول."
                                      : "ملاحظة: صافي الربح ينقل للميزانية في جانب الخصوم وحقوق الملكية."};
        case FinalStatementKind::income: return {"قائمة الدخل هي أرقام المتاجرة والأرباح والخسائر نفسها في عمود واحد."};
        case FinalStatementKind::balance: {
            if (isBalanceSheetBalanced(r)) return {"الميزانية متوازنة: إجمالي الأصول يساوي إجمالي الخصوم وحقوق الملكية."};
            std::vector<std::string> notes{"الميزانية غير متوازنة لأن في دفتر اليومية قيوداً غير متوازنة:"};
            // One note per journal, so each is laid out as its own line in the notes box.
            for (const auto& j : r.unbalancedJournals) notes.push_back("• " + j);
            return notes;
        }
    }
    return {};
}

std::vector<std::vector<std::string>> statementExportRows(const FinalStatements& r, FinalStatementKind kind) {
    std::vector<std::vector<std::string>> out{{statementTitle(kind), "", "", ""}};
    for (const auto& row : statementTableRows(r, kind)) {
        std::vector<std::string> cells;
        for (const auto& c : row.cells) {
            cells.push_back(c.label);
            cells.push_back(c.amount);
        }
        // Rows with one cell have only two texts here; the rest is filled with empty ones so that
        // every row matches the four export headers.
        cells.resize(4);
        out.push_back(std::move(cells));
    }
    for (const auto& note : statementNotes(r, kind)) out.push_back({note, "", "", ""});
    return out;
}

namespace {

// The four digits of the financial year: those fiscalStart begins with, else today's.
std::string financialYearOf(const std::string& today, std::string_view fiscalStart) {
    const auto digits = [](std::string_view text) {
        return text.size() >= 4 && std::all_of(text.begin(), text.begin() + 4, [](char c) { return c >= '0' && c <= '9'; });
    };
    // "2023-01-01" gives 2023, while an empty text or one such as "n/a" falls back to today's
    // year. The length is tested before the characters, so a short text is never read past its
    // end.
    if (digits(fiscalStart)) return std::string(fiscalStart.substr(0, 4));
    return today.substr(0, 4);
}

}  // namespace

std::optional<std::string> FinalAccountsState::laterPostingsNote() const {
    // No note without a result, nor when no journal was posted after the period.
    if (!result_ || result_->laterJournals <= 0) return std::nullopt;
    // The dates keep their own order inside the Arabic sentence.
    return "تنتهي الفترة في " + isolateLeftToRight(result_->to) + " وبعدها قيودٌ مرحَّلة لم تدخل هذه القوائم: " +
           arabicCount(result_->laterJournals, kJournalsNoun) + " (آخرها " + isolateLeftToRight(result_->lastLaterJournalDay) +
           ") — مُدَّ «إلى» لتشملها.";
}

// Both ends of the starting period come from the same year, so it runs from January 1 to December
// 31. They are only defaults: beginLoad reads from and to again at each load.
FinalAccountsState::FinalAccountsState(std::vector<FinalStatementKind> kinds, std::string title,
                                       std::function<bool(std::string_view)> hasPermission, bool branchBound,
                                       const std::string& today, std::string_view fiscalStart)
    : from(financialYearOf(today, fiscalStart) + "-01-01"),
      to(financialYearOf(today, fiscalStart) + "-12-31"),
      kinds_(std::move(kinds)),
      title_(std::move(title)),
      hasPermission_(std::move(hasPermission)),
      branchBound_(branchBound) {}

std::vector<FinalStatementKind> FinalAccountsState::allowedFinalStatements() const {
    std::vector<FinalStatementKind> out;
    // Fails closed: a user bound to a branch, or a state without a permission check, gets no
    // statements at all.
    if (branchBound_ || !hasPermission_) return out;
    for (FinalStatementKind k : kinds_) {
        // Profit and loss and the income statement share one key, as they show the same figures.
        // Every kind but the balance sheet needs two permissions: with "rpt.pnl" and no
        // "cost.view" both of these are left out.
        const char* key = k == FinalStatementKind::trading ? "rpt.trading"
                          : k == FinalStatementKind::balance ? "rpt.balance_sheet"
                                                             : "rpt.pnl";
        // Costs and gross profit need cost.view whatever the permission check of the session says.
        const bool costs = k != FinalStatementKind::balance;
        if (hasPermission_(key) && (!costs || hasPermission_("cost.view"))) out.push_back(k);
    }
    return out;
}

std::optional<std::pair<std::string, std::string>> FinalAccountsState::beginLoad() {
    const auto f = periodDate(from), t = periodDate(to);
    // Dates written year first sort as text in calendar order, so "2024-02-10" comes before
    // "2024-11-01". A period of a single day is valid.
    if (!f || !t || *f > *t) {
        loading_ = false;
        error_ = kFinalAccountsPeriodError;
        // The caller must not start a load when it gets nothing. An earlier result stays in place
        // beside the error.
        return std::nullopt;
    }
    loading_ = true;
    // The load gets the normalized dates; what was typed in from and to is left as it is.
    return std::pair{*f, *t};
}

void FinalAccountsState::setResult(FinalStatements result) {
    result_ = std::move(result);
    // An error is cleared here and not in beginLoad, so the old message stays until a load
    // succeeds.
    error_.reset();
    loading_ = false;
}

void FinalAccountsState::setLoadError(std::string text) {
    // The last good result is kept, so the statements can still be shown and printed.
    error_ = std::move(text);
    loading_ = false;
}

std::optional<std::pair<bool, std::string>> FinalAccountsState::balanceStatus() const {
    const auto allowed = allowedFinalStatements();
    // Without the right to see the balance sheet there is no status either, since the status would
    // reveal its outcome.
    if (!result_ || std::find(allowed.begin(), allowed.end(), FinalStatementKind::balance) == allowed.end())
        return std::nullopt;
    if (isBalanceSheetBalanced(*result_)) return std::pair{true, std::string("الميزانية متوازنة")};
    // The figure is the difference in the journals, not the gap between the two totals of the
    // sheet.
    return std::pair{false, "فرق القيود " + centsText(result_->journalDifferenceCents)};
}

ExcelRowsExport FinalAccountsState::excelExport() const {
    ExcelRowsExport table;
    table.headers = {"البند", "المبلغ", "البند", "المبلغ"};
    table.title = title_;
    if (!result_) return table;
    for (FinalStatementKind k : allowedFinalStatements()) {
        // An empty row separates statements, but none stands before the first.
        if (!table.rows.empty()) table.rows.push_back({"", "", "", ""});
        for (auto& row : statementExportRows(*result_, k)) table.rows.push_back(std::move(row));
    }
    // The dates are those of the loaded result, because from and to may have been edited since the
    // load.
    table.leadingLines = {{"من", result_->from}, {"إلى", result_->to}};
    return table;
}

// Gives only the title, period, currency and signatures; finalStatementsPageLayout adds the
// statements. Without a result the subtitle stays empty.
PrintableReport FinalAccountsState::printout(const std::string& currency) const {
    PrintableReport report;
    report.title = title_;
    if (result_) report.subtitle = "من " + result_->from + " إلى " + result_->to;
    if (!currency.empty()) report.facts.emplace_back("العملة", currency);
    report.signatures = {"المحاسب", "المدير المالي"};
    return report;
}

}  // namespace tesvar
