/*
 * Turns the loaded ageing rows into what the card, the table and the print show. No derived figure
 * is stored: setRows replaces the rows, and the totals, cells and printout are worked out from
 * them on each call. The printout takes its rows from the same tableCells as the table and drops
 * the last cell. The two open-document functions at the end keep no state and work only on the
 * items they are given.
 */
#include "reports/ledger/ageing_report_state.h"

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "reports/ledger/ageing.h"

namespace tesvar {

namespace {

// Cells and column totals both read their figures here, so a value is converted the same way in a
// row and in its total.
double ageingFigure(const LedgerRow& row, std::string_view key) { return toDoubleOrZero(ledgerRowValue(row, key)); }

}  // namespace

// The match is exact, so "Vendor" also becomes "customer"; kind_ never holds a third value.
AgeingReportState::AgeingReportState(std::string kind) : kind_(kind == "vendor" ? "vendor" : "customer") {}

std::string AgeingReportState::title() const { return isVendor() ? "أعمار ذمم الموردين" : "أعمار ذمم الزبائن"; }

std::string AgeingReportState::tabTitle() const { return isVendor() ? "أعمار ذمم الموردين" : "أعمار ذمم العملاء"; }

void AgeingReportState::setRows(std::vector<LedgerRow> rows) {
    rows_ = std::move(rows);
    loading_ = false;
    // Without this the text of an earlier failed load would stay set beside the new rows.
    error_.reset();
}

void AgeingReportState::setLoadError(std::string text) {
    loading_ = false;
    error_ = std::move(text);
}

double AgeingReportState::columnTotal(const std::string& key) const {
    // In halalas, as the rows were summed.
    Halalas sum = 0;
    for (const LedgerRow& r : rows_) sum += toHalalas(ageingFigure(r, key));
    return fromHalalas(sum);
}

std::string AgeingReportState::totalDueText() const {
    return tr("الإجمالي المستحق: ") + formatAmount(columnTotal("total"));
}

// The order must match tableCells, and the credit limit must stay last because printout cuts the
// last entry of both.
const std::vector<std::string>& AgeingReportState::tableColumns() {
    static const std::vector<std::string> columns = {"الجهة",     "غير مستحق",  "1–30 يوم", "31–60 يوم",
                                                     "61–90 يوم", "أكثر من 90", "الإجمالي", "السقف"};
    return columns;
}

std::vector<std::string> AgeingReportState::tableCells(const LedgerRow& row) {
    std::vector<std::string> cells{ledgerRowValue(row, "name").toText()};
    for (AgeingBucket b : kAgeingBuckets) cells.push_back(formatAmountOrDash(ageingFigure(row, ageingBucketKey(b))));
    cells.push_back(formatAmount(ageingFigure(row, "total")));
    cells.push_back(formatAmountOrDash(ageingFigure(row, "credit_limit")));
    return cells;
}

PrintableReport AgeingReportState::printout(const std::string& today) const {
    PrintableReport report;
    report.title = title();
    report.subtitle = tr("حتى تاريخ") + " " + today;
    report.facts = {{"عدد الجهات", std::to_string(rows_.size())},
                    {"الإجمالي المستحق", formatAmount(columnTotal("total"))},
                    {"متأخّر أكثر من 90 يوماً", formatAmount(columnTotal("over90"))}};
    report.columns = {tableColumns().begin(), tableColumns().end() - 1};
    for (const LedgerRow& r : rows_) {
        auto cells = tableCells(r);
        cells.pop_back();
        report.rows.push_back(std::move(cells));
    }
    // Seven cells for the seven printed columns: the caption, the five buckets and the total.
    report.totalsRow = {"المجموع"};
    for (AgeingBucket b : kAgeingBuckets) report.totalsRow.push_back(formatAmount(columnTotal(std::string(ageingBucketKey(b)))));
    report.totalsRow.push_back(formatAmount(columnTotal("total")));
    report.signatures = {"المحاسب", "المدير المالي"};
    return report;
}

std::vector<std::vector<std::string>> partnerOpenItemsPrintRows(const std::vector<PartnerOpenItem>& items) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PartnerOpenItem& it = items[i];
        std::string age = std::to_string(it.ageDays);
        // The mark follows the days past the term, not the age: an age of 40 with 10 days overdue
        // prints "40 ⚠", the same age with none overdue prints "40".
        if (it.overdueDays >= 1) age += " ⚠";
        rows.push_back({std::to_string(i + 1), it.party, it.note, formatAmount(it.base), it.docDate,
                        formatAmount(it.remaining), age, it.docNo + "-" + tr(journalSourceTitle(it.source))});
    }
    return rows;
}

PrintableReport partnerOpenItemsPrintout(const std::vector<PartnerOpenItem>& items, bool isVendor,
                                         const std::string& accountCode, const std::string& accountName,
                                         const std::string& toDate) {
    PrintableReport report;
    report.title = isVendor ? "أعمار الذمم الدائنة" : "أعمار الذمم المدينة";
    report.subtitle = accountCode + " - " + accountName + "  ·  " + tr("إلى تاريخ") + " " + toDate;
    Halalas base = 0, remaining = 0, overdue = 0;
    for (const PartnerOpenItem& it : items) {
        base += toHalalas(it.base);
        remaining += toHalalas(it.remaining);
        // Only the open part counts as overdue: a late charge of 100 with 30 left adds 30.
        if (it.overdueDays > 0) overdue += toHalalas(it.remaining);
    }
    report.facts = {{"عدد الذمم", std::to_string(items.size())}, {"المتأخّر منها", formatHalalas(overdue)}};
    report.columns = {"الرقم",   "اسم الجهة", "ملاحظات",  "أساس الدين",
                      "تاريخ الدين", "الباقي",    "عمر الدين", "أصل السند"};
    report.rows = partnerOpenItemsPrintRows(items);
    // The sums must sit under the fourth and sixth columns, the base and the remainder.
    report.totalsRow = {"", "المجموع", "", formatHalalas(base), "", formatHalalas(remaining), "", ""};
    report.note = "العلامة ⚠ تعني تجاوز المهلة المتّفق عليها — لا مجرّد قِدَم الدين.";
    report.signatures = {"المحصِّل", "المحاسب"};
    return report;
}

}  // namespace tesvar
