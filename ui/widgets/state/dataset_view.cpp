/*
 * Turns report rows into text for the screen, for an Excel sheet and for a printout, and keeps the
 * state of the report screen. Both builders walk the report's columns, read cells through
 * datasetCell and append the row from reportTotalsRow when there is one; they differ in the cell
 * formatter they use. DatasetReportState holds the chosen report, its dates and its loaded rows,
 * and uses load tickets so that only the latest load may change what is shown.
 */
#include "ui/widgets/state/dataset_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/format/numbers.h"
#include "core/text/translation.h"

namespace tesvar {

namespace {

double number(const Value& value) { return toDoubleOrZero(LooseValue(value)); }

std::string wholeNumber(double x) {
    const double r = std::round(x);  // halves away from zero
    char buf[64];
    // A small negative such as -0.4 rounds to negative zero, which would print as "-0"; the test
    // replaces it with plain zero.
    std::snprintf(buf, sizeof buf, "%.0f", r == 0 ? 0.0 : r);
    return buf;
}

std::string oneDecimal(double x) {
    char buf[64];
    const double r = roundTo(x, 1);
    std::snprintf(buf, sizeof buf, "%.1f", r == 0 ? 0.0 : r);
    return buf;
}

// Two decimals at most, at least one: 1234.5 → "1234.5", 12 → "12.0", 33.333 → "33.33".
std::string plainDecimal(double x) {
    char buf[64];
    const double r = roundTo(x, 2);
    std::snprintf(buf, sizeof buf, "%.2f", r == 0 ? 0.0 : r);
    std::string s = buf;
    if (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    return s;
}

// Lives as long as the program, so datasetCell can return a reference to it.
const Value kNull{};

}  // namespace

// A row shorter than the column list reads as null in its missing cells instead of being indexed
// past its end. The reference otherwise points into `row`, so it must not outlive it.
const Value& datasetCell(const DatasetRow& row, std::size_t column) { return column < row.size() ? row[column] : kNull; }

std::string formatReportCell(DatasetColumnKind kind, const Value& value) {
    // Tested before any conversion, so a null cell stays blank instead of being formatted as a
    // number.
    if (value.isNull()) return {};
    switch (kind) {
    case DatasetColumnKind::integer: return wholeNumber(number(value));
    case DatasetColumnKind::money: return formatAmount(LooseValue(number(value)));
    case DatasetColumnKind::pct: return oneDecimal(number(value)) + "%";
    case DatasetColumnKind::hours: return oneDecimal(number(value));
    case DatasetColumnKind::text: return value.toText();
    }
    return {};
}

std::string reportCellDisplay(DatasetColumnKind kind, const Value& value) {
    std::string text = formatReportCell(kind, value);
    // Only text cells go through translation; formatted numbers are passed on as they are.
    return kind == DatasetColumnKind::text ? tr(text) : text;
}

std::string reportExportCell(DatasetColumnKind kind, const Value& value) {
    if (value.isNull()) return {};
    switch (kind) {
    case DatasetColumnKind::text: return tr(value.toText());
    case DatasetColumnKind::integer: return wholeNumber(number(value));
    case DatasetColumnKind::money:
    case DatasetColumnKind::pct:
    // These three kinds share one plain form without a percent sign: a pct of 33.333 exports as
    // "33.33", while formatReportCell gives "33.3%".
    case DatasetColumnKind::hours: return plainDecimal(number(value));
    }
    return {};
}

std::optional<std::vector<Value>> reportTotalsRow(const DatasetView& report, const DatasetRows& rows) {
    bool any = false;
    for (const auto& c : report.columns) any = any || c.summable;
    // No totals row at all unless some column is summable; callers test the optional before adding
    // one.
    if (!any || report.columns.empty()) return std::nullopt;
    std::vector<Value> totals(report.columns.size());
    totals[0] = Value(std::string(kReportTotalLabel));
    // Column 0 carries the label, so summing starts at 1. Columns that are not summable keep a
    // default Value, which holds their place so that indexes still match the columns. With no
    // rows, each summed column totals 0.
    for (std::size_t j = 1; j < report.columns.size(); ++j) {
        if (!report.columns[j].summable) continue;
        double sum = 0;
        for (const auto& row : rows) sum += number(datasetCell(row, j));
        totals[j] = Value(sum);
    }
    return totals;
}

std::vector<ReportSection> reportSections(const std::vector<DatasetView>& reports) {
    std::vector<ReportSection> out;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        // Sections keep the order in which they first appear, and reports of one section need not
        // be adjacent: sections A, B, A give A with indexes 0 and 2, and B with 1. The indexes
        // refer to `reports`, so they hold only while its order is unchanged.
        auto it = std::find_if(out.begin(), out.end(), [&](const ReportSection& s) { return s.name == reports[i].section; });
        // The insertion may reallocate, so the iterator is taken again from its result.
        if (it == out.end()) it = out.insert(out.end(), ReportSection{reports[i].section, {}});
        it->reports.push_back(i);
    }
    return out;
}

// Keeps the first eight characters, year and month with their dashes: "2024-05-17" becomes
// "2024-05-01". The input is not validated.
std::string monthStartIso(const std::string& isoDate) { return isoDate.substr(0, 8) + "01"; }

DatasetExcelSheet datasetExcelSheet(const DatasetView& report, const DatasetRows& rows, const std::string& from,
                                    const std::string& to) {
    DatasetExcelSheet sheet;
    sheet.title = tr(report.title);
    sheet.leadingLines = {{tr("من"), from}, {tr("إلى"), to}};
    for (const auto& c : report.columns) sheet.headers.push_back(tr(c.title));
    for (const auto& row : rows) {
        std::vector<std::string> out;
        for (std::size_t j = 0; j < report.columns.size(); ++j)
            out.push_back(reportExportCell(report.columns[j].kind, datasetCell(row, j)));
        sheet.rows.push_back(std::move(out));
    }
    if (auto totals = reportTotalsRow(report, rows)) {
        // The label is translated here, so the loop skips entry 0 of the totals.
        std::vector<std::string> out{tr(kReportTotalLabel)};
        for (std::size_t j = 1; j < totals->size(); ++j) out.push_back(reportExportCell(report.columns[j].kind, (*totals)[j]));
        sheet.totals = std::move(out);
    }
    return sheet;
}

TabularReportPrintout datasetPrintout(const DatasetView& report, const DatasetRows& rows, const std::string& from,
                                      const std::string& to) {
    TabularReportPrintout p;
    p.title = tr(report.title);
    p.subtitle = from + " — " + to;
    for (const auto& c : report.columns) {
        p.columns.push_back(tr(c.title));
        // Filled in step with the columns, one flag for each; every kind but text counts as
        // numeric.
        p.numeric.push_back(c.kind != DatasetColumnKind::text);
    }
    for (const auto& row : rows) {
        std::vector<std::string> out;
        for (std::size_t j = 0; j < report.columns.size(); ++j)
            out.push_back(reportCellDisplay(report.columns[j].kind, datasetCell(row, j)));
        p.rows.push_back(std::move(out));
    }
    if (auto totals = reportTotalsRow(report, rows)) {
        std::vector<std::string> out{tr(kReportTotalLabel)};
        for (std::size_t j = 1; j < totals->size(); ++j) out.push_back(formatReportCell(report.columns[j].kind, (*totals)[j]));
        p.totals = std::move(out);
    }
    return p;
}

DatasetReportState::DatasetReportState(std::vector<DatasetView> reports, const std::string& today)
    : reports_(std::move(reports)), from_(monthStartIso(today)), to_(today) {
    // The first report starts out selected; with an empty list, selected() returns null.
    if (!reports_.empty()) selectedKey_ = reports_.front().key;
}

// Looks the key up on each call. The pointer goes into reports_, so it is valid only while this
// object keeps that list.
const DatasetView* DatasetReportState::selected() const {
    for (const auto& r : reports_)
        if (r.key == selectedKey_) return &r;
    return nullptr;
}

bool DatasetReportState::select(const std::string& key) {
    for (const auto& r : reports_)
        if (r.key == key) {
            selectedKey_ = key;
            // Rows belong to the report they were loaded for, so they go with the selection, even
            // when the same key is chosen again. An unknown key changes nothing. Starting the next
            // load is left to the caller.
            rows_.reset();
            return true;
        }
    return false;
}

LatestLoad::Ticket DatasetReportState::beginLoad() {
    loading_ = true;
    return loads_.begin();
}

bool DatasetReportState::finishLoad(LatestLoad::Ticket ticket, std::optional<DatasetRows> rows) {
    // An overtaken load leaves loading_ set, because the later one is still due: if load 1 ends
    // after load 2 began, its rows are dropped, and load 2 then stores its own and clears the
    // flag.
    if (!loads_.isLatest(ticket)) return false;  // a later load owns the screen
    // An empty optional from the latest load replaces earlier rows too, leaving none.
    rows_ = std::move(rows);
    loading_ = false;
    return true;
}

}  // namespace tesvar
