/*
 * Holds the loaded rows of two sales reports, the profit analysis and the top items, and turns
 * them into table cells, totals and printouts. In both, setRows replaces the rows and clears the
 * error, while setLoadError ends the loading and keeps the earlier rows. Sums are taken from the
 * held rows at each call, so nothing has to be refreshed after a load. Column lists and cells are
 * built separately and must keep the same order and width.
 */
#include "reports/sales/sales_reports_state.h"

#include <cmath>
#include <cstdio>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "reports/stock/stock_reports_state.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

// Divides without a check, so callers must rule out zero sales first. A profit of 25 on sales of
// 200 gives "12.5%".
std::string percentText(double profit, double sales) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", profit / sales * 100);
    return buffer;
}

}  // namespace

std::string salesMarginText(double profit, double sales) {
    // Sales of less than a halala are none: no margin of a rounding rest.
    if (!exceedsAmount(sales, 0)) return "—";
    return percentText(profit, sales);
}

// ---------------------------------------------------------------- the sales analysis

SalesAnalysisState::SalesAnalysisState(const std::string& today) : from(today.substr(0, 4) + "-01-01"), to(today) {}

// Built once on the first call, so the returned reference stays valid. The order of the list is
// the order of the chips.
const std::vector<std::pair<SalesDimension, std::string>>& SalesAnalysisState::dimensionChips() {
    static const std::vector<std::pair<SalesDimension, std::string>> chips{
        {SalesDimension::partner, "حسب العميل"},  {SalesDimension::item, "حسب المادة"},
        {SalesDimension::costCenter, "حسب مركز الكلفة"}, {SalesDimension::branch, "حسب الفرع"},
        {SalesDimension::user, "حسب المندوب"}};
    return chips;
}

void SalesAnalysisState::setRows(Rows rows) {
    rows_ = std::move(rows);
    loading_ = false;
    error_.reset();
}

void SalesAnalysisState::setLoadError(const std::string& error) {
    loading_ = false;
    error_ = reportLoadErrorText(error);
}

// Covers the held rows alone: groups that a limited query left out are not in the sum.
double SalesAnalysisState::totalSales() const {
    double sum = 0;
    for (const Row& r : rows_) sum += r.number("sales");
    return sum;
}

double SalesAnalysisState::totalProfit() const {
    double sum = 0;
    for (const Row& r : rows_) sum += r.number("profit");
    return sum;
}

std::string SalesAnalysisState::summary() const {
    const double sales = totalSales(), profit = totalProfit();
    std::string text = tr("المبيعات") + " " + formatAmount(sales) + "  ·  " + tr("الربح") + " " + formatAmount(profit);
    // The margin is left out when sales are zero or negative, which also keeps the division away
    // from zero.
    if (sales > 0) text += "  (" + percentText(profit, sales) + ")";
    return text;
}

// Six headings, in the order in which cells and the rows of printout fill them.
const std::vector<std::string>& SalesAnalysisState::columns() {
    static const std::vector<std::string> c{"الاسم", "عدد الفواتير", "المبيعات", "التكلفة", "الربح", "نسبة الربح"};
    return c;
}

std::vector<std::string> SalesAnalysisState::cells(const Row& row) const {
    const double sales = row.number("sales"), profit = row.number("profit");
    // The group without a record is named by the report, so its name follows the interface language.
    const std::string name = row.text("name");
    return {name == kSalesUnnamedGroup ? tr(name) : name, std::to_string(row.integer("invoices")), formatAmount(sales),
            formatAmount(row.number("cost")), formatAmount(profit), salesMarginText(profit, sales)};
}

bool SalesAnalysisState::profitIsNegative(const Row& row) { return row.number("profit") < 0; }

PrintableReport SalesAnalysisState::printout() const {
    PrintableReport report;
    report.title = "تحليل الربحية";
    report.subtitle = "من " + from + " إلى " + to;
    // Used for both the facts and the totals row. Sales of 1000 with a profit of 250 give a cost
    // total of 750; the cost column itself is not added up.
    const double sales = totalSales(), profit = totalProfit();
    report.facts = {{"المبيعات", formatAmount(sales)}, {"الربح", formatAmount(profit)}};
    report.columns = columns();
    for (const Row& r : rows_) {
        // A group with more returns than sales, say sales of -200 and a profit of -50, prints
        // 25.0%, where the table's cells show a dash.
        const double s = r.number("sales"), p = r.number("profit");
        // The printout shows a margin for negative sales too; only no sales at all have none.
        report.rows.push_back({r.text("name"), std::to_string(r.integer("invoices")), formatAmount(s),
                               formatAmount(r.number("cost")), formatAmount(p),
                               toHalalas(s) == 0 ? std::string("—") : percentText(p, s)});
    }
    // The cost total is what the two other totals leave, so the three always agree on paper.
    report.totalsRow = {"المجموع", "", formatAmount(sales), formatAmount(sales - profit), formatAmount(profit), ""};
    return report;
}

// ---------------------------------------------------------------- the top items

TopItemsState::TopItemsState(const std::string& today, bool canSeeCost)
    : from(today.substr(0, 4) + "-01-01"), canSeeCost_(canSeeCost) {}

// The card's title depends on whether the user may see cost; the printout keeps one title for
// both.
std::string TopItemsState::cardTitle() const { return canSeeCost_ ? "ربحية المواد" : "أعلى المواد مبيعاً"; }

void TopItemsState::setRows(Rows rows) {
    rows_ = std::move(rows);
    loading_ = false;
    error_.reset();
}

void TopItemsState::setLoadError(const std::string& error) {
    // The rows are not touched, so those of the last successful load remain beside the error until
    // setRows clears it.
    loading_ = false;
    error_ = reportLoadErrorText(error);
}

std::vector<std::string> TopItemsState::columns() const {
    std::vector<std::string> c{"الرمز", "المادة", "الكمية", "المبيعات"};
    // The profit column hangs on canSeeCost_ here, in cells and in the printout's totals row. All
    // three must test the same flag, or rows of four and five cells would stand under the wrong
    // headings.
    if (canSeeCost_) c.emplace_back("الربح");
    return c;
}

std::vector<std::string> TopItemsState::cells(const Row& row) const {
    // The quantity goes without trailing zeros, unlike the money columns.
    std::vector<std::string> c{row.text("code"), row.text("name"), formatNumberTrimmed(row.number("qty")),
                               formatAmount(row.number("amount"))};
    if (canSeeCost_) c.push_back(formatAmount(row.number("profit")));
    return c;
}

PrintableReport TopItemsState::printout() const {
    PrintableReport report;
    report.title = "أعلى المواد مبيعاً";
    report.subtitle = "من " + from;
    report.facts = {{"عدد المواد", std::to_string(rows_.size())}};
    report.columns = columns();
    // Both sums are gathered in the same pass that builds the rows; the profit sum reaches the
    // paper only when the user may see cost.
    double amount = 0, profit = 0;
    for (const Row& r : rows_) {
        report.rows.push_back(cells(r));
        amount += r.number("amount");
        profit += r.number("profit");
    }
    // The blank cells under the item name and the quantity keep the amount below its own heading;
    // no total of quantities is given.
    report.totalsRow = {"المجموع", "", "", formatAmount(amount)};
    if (canSeeCost_) report.totalsRow.push_back(formatAmount(profit));
    return report;
}

}  // namespace tesvar
