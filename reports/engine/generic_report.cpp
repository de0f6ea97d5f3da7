/*
 * Computes all that a generic report shows from a ReportDefinition and the loaded rows.
 * GenericReportState holds the filter fields and the rows: beginLoad gives a ticket, and
 * finishLoad or failLoad with that ticket ends the load. The free functions derive the display
 * rows, totals and net line anew from the rows at each call, so nothing derived can go stale.
 * Columns are named throughout by their position in the definition, and the visible list picks
 * which of them reach the screen, the printout and the workbook.
 */
#include "reports/engine/generic_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <tuple>

#include "core/dates/dates.h"
#include "core/files/xlsx_writer.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "printing/report/report_frame.h"

namespace tesvar {

namespace {

// A ratio column's declaration: the percent map first, then the plain one.
const ReportRatio* genericReportRatioOf(const ReportDefinition& definition, std::size_t column, bool& percent) {
    // A column declared in both maps counts as a percent ratio, and percent is set on every path,
    // so the caller's earlier value does not matter.
    if (const auto it = definition.percentRatios.find(column); it != definition.percentRatios.end()) {
        percent = true;
        return &it->second;
    }
    percent = false;
    if (const auto it = definition.plainRatios.find(column); it != definition.plainRatios.end()) return &it->second;
    return nullptr;
}

std::string genericReportCellAt(const ReportRow& row, std::size_t column) {
    // A row may be shorter than the definition's columns; its absent cells read as empty.
    return column < row.size() ? row[column] : std::string();
}

std::string genericReportTrimmed(const std::string& text) { return std::string(utf8::trim(text)); }

}  // namespace

std::vector<std::size_t> visibleReportColumns(const ReportDefinition& definition, bool mayViewCost) {
    std::vector<std::size_t> out;
    // Keeps positions and not names, so with cost column 2 hidden out of four the list is 0, 1, 3,
    // and those numbers still index the full row.
    for (std::size_t i = 0; i < definition.columns.size(); ++i)
        if (mayViewCost || !definition.costColumns.count(i)) out.push_back(i);
    return out;
}

double sumReportColumn(const ReportRows& rows, std::size_t column) {
    double sum = 0;
    for (const ReportRow& row : rows)
        if (column < row.size()) sum += toDoubleOrZero(row[column]);  // toDoubleOrZero drops the commas
    return sum;
}

ReportTotals reportTotals(const ReportDefinition& definition, const std::vector<std::size_t>& visible,
                          const ReportRows& rows) {
    ReportTotals totals;
    for (std::size_t column : definition.numericColumns) {
        // A hidden column gets no total, so a cost column's sum does not leak into a totals row of
        // a user who may not see it.
        if (std::find(visible.begin(), visible.end(), column) == visible.end()) continue;
        if (definition.untotalledColumns.count(column)) continue;
        bool percent = false;
        const ReportRatio* ratio = genericReportRatioOf(definition, column, percent);
        if (!ratio) {
            totals[column] = sumReportColumn(rows, column);
            continue;
        }
        // The ratio is taken of the sums, not averaged over the rows: numerators 30 and 10 over
        // denominators 100 and 300 give 40 / 400, shown as 10.0%, while the mean of 30% and 3.33%
        // would be 16.7%. Both sums read the loaded rows directly, so the two source columns need
        // not be visible.
        const double denominator = sumReportColumn(rows, ratio->denominator);
        // Skipping here avoids a division by zero and leaves the column without an entry, which
        // reportTotalCellText shows as an empty cell.
        if (isZeroAmount(denominator)) continue;
        const double value = sumReportColumn(rows, ratio->numerator) / denominator;
        totals[column] = percent ? value * 100 : value;
    }
    return totals;
}

std::string reportNumberShownText(const std::string& text) {
    static constexpr std::string_view kMinusSign = "\xE2\x88\x92";
    std::size_t sign = 0;
    if (text.starts_with('-')) sign = 1;
    else if (text.starts_with(kMinusSign)) sign = kMinusSign.size();
    // No sign, or a sign with nothing after it, such as a lone "-" used as a dash, is not a
    // negative number and stays as it is.
    if (sign == 0 || text.size() == sign) return text;
    const char next = text[sign];
    // Only a digit or a point after the sign makes it a number: "-.5" is isolated, "-abc" is not.
    if ((next < '0' || next > '9') && next != '.') return text;
    return isolateLeftToRight(text);
}

std::string reportTotalCellText(const ReportDefinition& definition, std::size_t column, const ReportTotals& totals) {
    const auto it = totals.find(column);
    if (it == totals.end()) return {};
    // The order of the tests decides: a count column is shown as a count even if it also has a
    // percent ratio.
    if (definition.countColumns.count(column)) return formatNumberTrimmed(it->second);
    if (definition.percentRatios.count(column)) {
        char buffer[64];
        // The value was already multiplied by 100 in reportTotals, so a ratio of 0.25 arrives as
        // 25 and prints "25.0%".
        std::snprintf(buffer, sizeof buffer, "%.1f%%", it->second);
        return buffer;
    }
    return formatAmount(it->second);
}

std::vector<ReportDisplayRow> reportDisplayRows(const ReportDefinition& definition,
                                                const std::vector<std::size_t>& visible, const ReportRows& rows) {
    std::vector<ReportDisplayRow> out;
    out.reserve(rows.size() + (definition.grouping ? definition.grouping->groups.size() : 0));
    if (!definition.grouping) {
        for (const ReportRow& row : rows) out.push_back({row, false});
        return out;
    }
    const ReportGrouping& grouping = *definition.grouping;
    const std::size_t g = grouping.groupColumn;
    // Marks the rows already given to a group. It keeps a row from showing twice when two groups
    // have the same value, and afterwards tells which rows belong to none.
    std::vector<bool> placed(rows.size(), false);
    for (const ReportGroup& group : grouping.groups) {
        ReportRows members;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A row belongs to the first group whose value its cell equals.
            if (placed[i] || g >= rows[i].size() || rows[i][g] != group.value) continue;
            placed[i] = true;
            members.push_back(rows[i]);
        }
        if (members.empty()) continue;
        for (const ReportRow& row : members) out.push_back({row, false});
        ReportTotals totals = reportTotals(definition, visible, members);
        for (auto it = totals.begin(); it != totals.end();) {
            // erase returns the next entry, so the iterator moves on in one branch only. An amount
            // that rounds to zero is dropped to leave its cell empty, while a percentage of 0 is
            // kept as a result worth showing.
            if (toHalalas(it->second) == 0 && !definition.percentRatios.count(it->first)) it = totals.erase(it);
            else ++it;
        }
        // As wide as the definition, not as the visible list, because readers of a display row
        // index it by column position just like a loaded row.
        ReportRow cells(definition.columns.size());
        for (std::size_t k = 0; k < visible.size(); ++k) {
            const std::size_t column = visible[k];
            // The first visible column gives its place to the label and the row count, so a total
            // of its own would not be shown.
            cells[column] = k == 0 ? group.totalLabel + " (" + std::to_string(members.size()) + ")"
                                   : reportTotalCellText(definition, column, totals);
        }
        out.push_back({std::move(cells), true});
    }
    // Rows of no group keep their loaded order and get no total row, yet they still count in the
    // report's overall totals and net line.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!placed[i]) out.push_back({rows[i], false});
    return out;
}

std::optional<std::pair<std::string, std::string>> reportNetLine(const ReportDefinition& definition,
                                                                 const ReportRows& rows) {
    if (!definition.grouping || !definition.grouping->net || rows.empty()) return std::nullopt;
    const ReportNet& net = *definition.grouping->net;
    // Sums all loaded rows, grouped or not, and does not ask whether the two columns are visible.
    return std::make_pair(net.label,
                          formatAmount(sumReportColumn(rows, net.plusColumn) - sumReportColumn(rows, net.minusColumn)));
}

std::vector<std::string> reportTotalsRow(const ReportDefinition& definition, const std::vector<std::size_t>& visible,
                                         const ReportTotals& totals) {
    std::vector<std::string> out;
    // Callers take an empty row to mean that there is no totals line, so the label is never shown
    // by itself.
    if (totals.empty()) return out;
    for (std::size_t k = 0; k < visible.size(); ++k)
        out.push_back(k == 0 ? std::string(kReportTotalsLabel) : reportTotalCellText(definition, visible[k], totals));
    return out;
}

// The members are initialised in the order they are declared, and definition_ comes first. The
// others read it through the member because the parameter has been moved from by then; the
// definition must not be null.
GenericReportState::GenericReportState(ReportDefinitionPtr definition, std::string initialSearch,
                                       const std::string& today, bool mayViewCost)
    : definition_(std::move(definition)),
      visible_(visibleReportColumns(*definition_, mayViewCost)),
      from_(openingDates(*definition_, today).first),
      to_(openingDates(*definition_, today).second),
      search_(std::move(initialSearch)) {}

std::pair<std::string, std::string> GenericReportState::openingDates(const ReportDefinition& definition,
                                                                     const std::string& today) {
    // With today "2024-05-17" and an offset of 7 the dates are "2024-05-01" and "2024-05-24". The
    // start follows today's month even when the offset carries the end into the next one.
    return {today.substr(0, 8) + "01",
            definition.toDateOffsetDays == 0 ? today : addDaysIso(today, definition.toDateOffsetDays)};
}

void GenericReportState::openOn(const std::string& today) {
    std::tie(from_, to_) = openingDates(*definition_, today);
}

ReportFilter GenericReportState::filter(const DataScopes& scopes) const {
    ReportFilter f;
    f.from = genericReportTrimmed(from_);
    f.to = genericReportTrimmed(to_);
    f.search = genericReportTrimmed(search_);
    // Times and a choice may be set on the state whatever the definition says; they reach the
    // loader only if the definition offers them.
    if (definition_->timeOfDay) {
        f.timeFrom = timeFrom_;
        f.timeTo = timeTo_;
    }
    if (definition_->choice) f.choice = choice_;
    f.scopes = scopes;
    return f;
}

LatestLoad::Ticket GenericReportState::beginLoad() {
    loading_ = true;
    // The new ticket makes each earlier one outdated, so their answers are dropped when they
    // arrive. The old rows stay until this load ends.
    return loads_.begin();
}

bool GenericReportState::finishLoad(LatestLoad::Ticket ticket, ReportRows rows) {
    // Loading stays on here, since the later load is still running and will switch it off itself.
    if (!loads_.isLatest(ticket)) return false;
    rows_ = std::move(rows);
    loading_ = false;
    return true;
}

std::optional<std::string> GenericReportState::failLoad(LatestLoad::Ticket ticket, const std::string& errorText) {
    if (!loads_.isLatest(ticket)) return std::nullopt;
    // Rows of an earlier period must not stand under the new filter, and without rows printing and
    // export are off too.
    rows_.clear();
    loading_ = false;
    return tr(kReportLoadFailedPrefix) + errorText;
}

std::vector<ReportDisplayRow> GenericReportState::displayRows() const {
    return reportDisplayRows(*definition_, visible_, rows_);
}

ReportTotals GenericReportState::totals() const { return reportTotals(*definition_, visible_, rows_); }

std::optional<std::pair<std::string, std::string>> GenericReportState::netLine() const {
    return reportNetLine(*definition_, rows_);
}

// The number is joined before tr is called, so the translation gets the whole text "12 سطر" and
// not the word alone.
std::string GenericReportState::rowCountText() const { return tr(std::to_string(rows_.size()) + " سطر"); }

std::string GenericReportState::printSubtitle(const std::string& today) const {
    switch (definition_->dates) {
        case ReportDates::range: {
            std::string out = tr("من") + " " + genericReportTrimmed(from_);
            // A time is printed only if the definition offers times, the same condition as in
            // filter, so the subtitle does not name a limit the loader never got.
            if (timeFrom_ && definition_->timeOfDay) out += " " + *timeFrom_;
            out += " " + tr("إلى") + " " + genericReportTrimmed(to_);
            if (timeTo_ && definition_->timeOfDay) out += " " + *timeTo_;
            return out;
        }
        case ReportDates::asOf:
            return tr("في تاريخ") + " " + genericReportTrimmed(to_);
        case ReportDates::none:
            break;
    }
    // Reached for a report without dates, which is stamped with the day of printing.
    return tr("في تاريخ") + " " + today;
}

PrintableReport GenericReportState::printRequest(const std::string& today) const {
    PrintableReport report;
    report.title = definition_->title;
    report.subtitle = printSubtitle(today);
    // Counts the loaded rows, so the group total rows printed among them are not included.
    report.facts.emplace_back("عدد الأسطر", std::to_string(rows_.size()));
    if (const std::string s = genericReportTrimmed(search_); !s.empty()) report.facts.emplace_back("البحث", s);
    if (const auto net = netLine()) report.facts.push_back(*net);
    for (std::size_t column : visible_) report.columns.push_back(definition_->columns[column]);
    for (const ReportDisplayRow& row : displayRows()) {
        std::vector<std::string> cells;
        cells.reserve(visible_.size());
        // Going through visible_ leaves hidden cost columns out of the printout and gives each row
        // the same number of cells as the headers, short rows being filled with empty ones.
        for (std::size_t column : visible_) cells.push_back(genericReportCellAt(row.cells, column));
        report.rows.push_back(std::move(cells));
    }
    report.totalsRow = reportTotalsRow(*definition_, visible_, totals());
    report.note = definition_->note;
    return report;
}

ExcelWorkbook GenericReportState::workbook() const {
    ExcelWorkbook book;
    // The title may hold ":" or "/", which no spreadsheet takes in a sheet name.
    const std::string name = safeSheetName(definition_->title);
    ExcelSheet& sheet = book.sheet(name);
    book.setDefaultSheet(name);
    sheet.rightToLeft = true;
    // Each cell is written as text, so the sheet keeps the figures exactly as they were formatted,
    // commas and "%" included.
    const auto text = [](std::string s) { return ExcelCell::ofText(std::move(s)); };
    std::vector<ExcelCell> header;
    for (std::size_t column : visible_) header.push_back(text(definition_->columns[column]));
    sheet.appendRow(std::move(header));
    for (const ReportDisplayRow& row : displayRows()) {
        std::vector<ExcelCell> cells;
        for (std::size_t column : visible_) cells.push_back(text(genericReportCellAt(row.cells, column)));
        sheet.appendRow(std::move(cells));
    }
    if (const auto totalsRow = reportTotalsRow(*definition_, visible_, totals()); !totalsRow.empty()) {
        std::vector<ExcelCell> cells;
        for (const std::string& cell : totalsRow) cells.push_back(text(cell));
        sheet.appendRow(std::move(cells));
    }
    // The net line has just two cells, label and amount, and so sits under the first two columns
    // whatever they hold.
    if (const auto net = netLine()) sheet.appendRow({text(net->first), text(net->second)});
    // Done last, once the report's sheet exists and is the default, so the workbook is not left
    // without a sheet.
    for (const std::string& other : book.sheetNames())
        if (other != name) book.removeSheet(other);
    return book;
}

std::string GenericReportState::exportFileName(const std::string& today) const {
    return suggestedExcelFileName(definition_->title, today);
}

}  // namespace tesvar
