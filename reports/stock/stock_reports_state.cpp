/*
 * Holds what the two stock reports show and turns their rows into table texts and printouts.
 * Loaded rows enter through setRows, or for balances also through setFirstPage followed by
 * appendPage, and a failure enters through setLoadError. The balances' totals come from the
 * summary when one is held and are otherwise added up from the rows. Headings, cells and totals
 * are separate lists matched only by position, so a column added to one must be added to the
 * others at the same place.
 */
#include "reports/stock/stock_reports_state.h"

#include <algorithm>
#include <cctype>

#include "core/format/numbers.h"
#include "core/text/translation.h"

namespace tesvar {

// "DbException: disk full" loses its first part, while "Cannot open: disk full" stays whole,
// because a type name may hold only letters, digits and underscores and must end in Exception or
// Error.
std::string reportLoadErrorText(const std::string& error) {
    // The error's text form names its type first ("DbException: …"); the user reads only the message.
    std::string message = error;
    const auto colon = message.find(": ");
    if (colon != std::string::npos && colon > 0) {
        const std::string type = message.substr(0, colon);
        // The unsigned char parameter matters: isalnum is undefined for negative values, which the
        // bytes of Arabic UTF-8 text can be where char is signed.
        const bool isType = std::all_of(type.begin(), type.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; }) &&
                            (type.ends_with("Exception") || type.ends_with("Error"));
        if (isType) message = message.substr(colon + 2);
    }
    return "تعذّر تحميل التقرير: " + message;
}

// ---------------------------------------------------------------- the stock balances

StockBalancesState::StockBalancesState(StockReportRights rights) : rights_(rights) {}

// Takes the rows as the complete list: without a summary, hasMore() is false and the totals are
// summed from the rows.
void StockBalancesState::setRows(Rows rows) {
    rows_ = std::move(rows);
    summary_.reset();
    loading_ = false;
    error_.reset();
}

// Replaces the rows and the summary together, so the totals and hasMore() never mix two loads.
void StockBalancesState::setFirstPage(StockBalancesSummary summary, Rows rows) {
    rows_ = std::move(rows);
    summary_ = summary;
    loading_ = false;
    error_.reset();
}

// Leaves the summary alone: it already covers the whole list, and hasMore() turns false once the
// row count reaches summary_->rows.
void StockBalancesState::appendPage(Rows rows) {
    for (Row& r : rows) rows_.push_back(std::move(r));
}

// The summary stays along with the rows, so the totals still belong to the list on screen.
void StockBalancesState::setLoadError(const std::string& error) {
    loading_ = false;
    error_ = reportLoadErrorText(error);
}

double StockBalancesState::totalQuantity() const {
    // Summing the rows here would give only the pages read so far, and the figure would grow with
    // each page.
    if (summary_) return summary_->quantity;
    double sum = 0;
    for (const Row& r : rows_) sum += r.number("qty");
    return sum;
}

double StockBalancesState::totalValue() const {
    if (summary_) return summary_->value;
    double sum = 0;
    for (const Row& r : rows_) sum += r.number("value");
    return sum;
}

std::string StockBalancesState::valueLine() const {
    if (!rights_.canSeeCost) return {};
    return tr("قيمة المخزون: ") + formatAmount(totalValue());
}

// Gives 5 columns with neither right, 7 with costs, 6 with adjustment and 8 with both; cells() and
// totals() test the same rights in the same order.
std::vector<std::string> StockBalancesState::columns() const {
    std::vector<std::string> c{"الرمز", "المادة", "المستودع", "الوحدة", "الكمية"};
    if (rights_.canSeeCost) {
        c.emplace_back("الوسطي");
        c.emplace_back("القيمة");
    }
    if (rights_.canAdjust) c.emplace_back("تعديل");
    return c;
}

std::vector<std::string> StockBalancesState::cells(const Row& row) const {
    // A missing warehouse or unit becomes an empty text rather than being skipped, which would
    // shift the later cells left.
    std::vector<std::string> c{row.text("code"), row.text("name"), row.optionalText("warehouse").value_or(""),
                               row.optionalText("unit1").value_or(""), formatNumberTrimmed(row.number("qty"))};
    if (rights_.canSeeCost) {
        c.push_back(formatAmount(row.number("avg_cost")));
        c.push_back(formatAmount(row.number("value")));
    }
    if (rights_.canAdjust) c.emplace_back();
    return c;
}

std::vector<std::string> StockBalancesState::totals() const {
    // The two empty texts hold the places of the warehouse and the unit, so the quantity falls
    // under its heading.
    std::vector<std::string> t{tr("المجموع"), std::to_string(summary_ ? summary_->rows : static_cast<std::int64_t>(rows_.size())) + tr(" مادة"), "", "",
                               formatNumberTrimmed(totalQuantity())};
    if (rights_.canSeeCost) {
        // Average costs of different items do not add up to anything meaningful, so their place
        // holds a dash.
        t.emplace_back("—");
        t.push_back(formatAmount(totalValue()));
    }
    if (rights_.canAdjust) t.emplace_back();
    return t;
}

// The adjustment right is not consulted: the paper has 5 columns, or 7 with costs, and every row
// and the totals row follow that count.
PrintableReport StockBalancesState::printout(const std::string& today) const {
    PrintableReport report;
    report.title = rights_.canSeeCost ? "جرد المستودع وتقييمه" : "جرد المستودع";
    report.subtitle = today;
    report.facts = {{"عدد المواد", std::to_string(rows_.size())}};
    if (rights_.canSeeCost) report.facts.emplace_back("قيمة المخزون", formatAmount(totalValue()));
    report.columns = {"الرمز", "المادة", "المستودع", "الوحدة", "الكمية"};
    if (rights_.canSeeCost) report.columns.insert(report.columns.end(), {"الوسطي", "القيمة"});
    for (const Row& r : rows_) {
        std::vector<std::string> line{r.text("code"), r.text("name"), r.optionalText("warehouse").value_or(""),
                                      r.optionalText("unit1").value_or(""), formatNumberTrimmed(r.number("qty"))};
        if (rights_.canSeeCost) {
            line.push_back(formatAmount(r.number("avg_cost")));
            line.push_back(formatAmount(r.number("value")));
        }
        report.rows.push_back(std::move(line));
    }
    report.totalsRow = {"المجموع", std::to_string(rows_.size()) + " مادة", "", "", formatNumberTrimmed(totalQuantity())};
    if (rights_.canSeeCost) report.totalsRow.insert(report.totalsRow.end(), {"—", formatAmount(totalValue())});
    report.signatures = {"أمين المستودع", "المحاسب"};
    return report;
}

// ---------------------------------------------------------------- the stock alerts

const std::vector<std::string>& StockAlertsState::modeTitles() {
    // Being static, the list outlives the call, so the returned reference stays valid; the order
    // must follow the values of StockAlertMode.
    static const std::vector<std::string> titles{"تحت الحد الأدنى", "فوق الحد الأعلى", "مواد راكدة"};
    return titles;
}

void StockAlertsState::setRows(Rows rows) {
    rows_ = std::move(rows);
    loading_ = false;
    error_.reset();
}

void StockAlertsState::setLoadError(const std::string& error) {
    loading_ = false;
    error_ = reportLoadErrorText(error);
}

// Stagnant items get 4 columns and both limit modes share the same 5; cells() and printout()
// branch on the same mode_ and must change with this.
std::vector<std::string> StockAlertsState::columns() const {
    if (mode_ == StockAlertMode::stagnant) return {"الرمز", "المادة", "الرصيد", "آخر إخراج"};
    return {"الرمز", "المادة", "الرصيد", "الحد الأدنى", "الحد الأعلى"};
}

std::vector<std::string> StockAlertsState::cells(const Row& row) const {
    std::vector<std::string> c{row.text("code"), row.text("name"), formatNumberTrimmed(row.number("qty"))};
    if (mode_ == StockAlertMode::stagnant) {
        const auto last = row.optionalText("last_out");
        // A missing date and an empty one are treated alike, as no issue recorded.
        c.push_back(last && !last->empty() ? *last : tr("لا يوجد"));
    } else {
        c.push_back(formatNumberTrimmed(row.number("min_qty")));
        c.push_back(formatNumberTrimmed(row.number("max_qty")));
    }
    return c;
}

PrintableReport StockAlertsState::printout(const std::string& today) const {
    PrintableReport report;
    report.title = "تنبيهات المخزون";
    report.subtitle = today;
    report.facts = {{"عدد المواد", std::to_string(rows_.size())}};
    // The headings come from columns(), so only the row cells below need to be kept in step with
    // the mode.
    report.columns = columns();
    for (const Row& r : rows_) {
        std::vector<std::string> line{r.text("code"), r.text("name"), formatNumberTrimmed(r.number("qty"))};
        if (mode_ == StockAlertMode::stagnant) {
            const auto last = r.optionalText("last_out");
            line.push_back(last && !last->empty() ? *last : "لا يوجد");
        } else {
            line.push_back(formatNumberTrimmed(r.number("min_qty")));
            line.push_back(formatNumberTrimmed(r.number("max_qty")));
        }
        report.rows.push_back(std::move(line));
    }
    report.signatures = {"أمين المستودع"};
    return report;
}

}  // namespace tesvar
