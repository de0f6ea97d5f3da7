#pragma once
// What the generic report screen computes from a definition and the loaded rows, without a widget: the
// visible columns, the display rows with their group totals, the totals, the net line, the printout and the
// workbook; and the page's state with its loads. Tests drive all of it directly.
//
// Loads may overlap (a second "عرض" before the first answered): each carries a ticket and only the one
// started last may set the rows, so a slower earlier load never replaces a newer answer.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reports/engine/report_definition.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

class ExcelWorkbook;
struct PrintableReport;

inline constexpr const char* kReportTotalsLabel = "المجموع";
inline constexpr const char* kReportEmptyText = "لا بيانات في هذه الفترة";
inline constexpr const char* kReportLoadFailedPrefix = "تعذّر تحميل التقرير: ";
inline constexpr const char* kReportExportedPrefix = "صُدِّر التقرير: ";

// Positions 0 … n−1 of the columns in order, without the cost columns when the user may not see costs.
std::vector<std::size_t> visibleReportColumns(const ReportDefinition& definition, bool mayViewCost);

// Σ of the cells at the column, commas removed; a missing, empty or unreadable cell adds 0.
double sumReportColumn(const ReportRows& rows, std::size_t column);

using ReportTotals = std::map<std::size_t, double>;
// A total per visible numeric column: the plain sum, or for a ratio column Σ numerator ÷ Σ denominator
// (× 100 for a percent ratio), left out when the denominator's sum rounds to 0.00 (isZeroAmount); none for an
// untotalled column.
ReportTotals reportTotals(const ReportDefinition& definition, const std::vector<std::size_t>& visible,
                          const ReportRows& rows);
// "" without a total; "#,##0.##" for a count column; one decimal and "%" for a percent ratio; an amount else.
std::string reportTotalCellText(const ReportDefinition& definition, std::size_t column, const ReportTotals& totals);

// A numeric cell's text as the table draws it: a number with a leading minus ("-3.00", "−3.00") is kept
// left to right, so a right-to-left table shows "-3.00" as loaded and never "3.00-"; any other text as it is.
std::string reportNumberShownText(const std::string& text);

struct ReportDisplayRow {
    ReportRow cells;
    bool total = false;  // a group's total row
    bool operator==(const ReportDisplayRow&) const = default;
};
// Without grouping every row as it came. With grouping: each group's rows, then its total row (the label and
// " (n)" under the first visible column, the group's totals under the others, a total that rounds to
// 0.00 left empty except in a percent column); groups without rows add nothing; rows of no group come last.
std::vector<ReportDisplayRow> reportDisplayRows(const ReportDefinition& definition,
                                                const std::vector<std::size_t>& visible, const ReportRows& rows);

// (label, amount of Σ plus − Σ minus) over all rows; none without a net in the grouping or without rows.
std::optional<std::pair<std::string, std::string>> reportNetLine(const ReportDefinition& definition,
                                                                 const ReportRows& rows);

// "المجموع" under the first visible column and the totals under the others; empty when there is no total.
std::vector<std::string> reportTotalsRow(const ReportDefinition& definition, const std::vector<std::size_t>& visible,
                                         const ReportTotals& totals);

// The page of one definition.
class GenericReportState {
public:
    // `today` is "yyyy-MM-dd": the from date starts at the first of its month, the to date at today plus the
    // definition's offset.
    GenericReportState(ReportDefinitionPtr definition, std::string initialSearch, const std::string& today,
                       bool mayViewCost);

    const ReportDefinition& definition() const { return *definition_; }
    const ReportDefinitionPtr& definitionPtr() const { return definition_; }
    const std::vector<std::size_t>& visibleColumns() const { return visible_; }

    const std::string& from() const { return from_; }
    const std::string& to() const { return to_; }
    const std::string& search() const { return search_; }
    const std::optional<std::string>& timeFrom() const { return timeFrom_; }
    const std::optional<std::string>& timeTo() const { return timeTo_; }
    // The from and to dates a page opens with on `today` (see the constructor).
    static std::pair<std::string, std::string> openingDates(const ReportDefinition& definition, const std::string& today);
    // The page opens on another day (the definition's working day): both dates as the constructor sets them.
    void openOn(const std::string& today);
    void setFrom(std::string text) { from_ = std::move(text); }
    void setTo(std::string text) { to_ = std::move(text); }
    void setSearch(std::string text) { search_ = std::move(text); }
    // "HH:mm" or none; the screen loads after each change.
    void setTimeFrom(std::optional<std::string> time) { timeFrom_ = std::move(time); }
    void setTimeTo(std::optional<std::string> time) { timeTo_ = std::move(time); }
    // The chosen record of a definition with a choice (none: no record); the screen loads after each change.
    const std::optional<std::int64_t>& choice() const { return choice_; }
    void setChoice(std::optional<std::int64_t> id) { choice_ = id; }

    const ReportRows& rows() const { return rows_; }
    bool loading() const { return loading_; }
    bool canPrint() const { return !rows_.empty(); }
    bool canExport() const { return !rows_.empty(); }

    // What the loader gets: the field texts trimmed, the times only when the definition offers them, the
    // chosen record only when it offers a choice.
    ReportFilter filter(const DataScopes& scopes) const;
    // Starts a load: loading on; the ticket names it.
    LatestLoad::Ticket beginLoad();
    LatestLoad::Ticket currentTicket() const { return loads_.latest(); }
    // The load's rows; false (nothing changes) when a later load has started meanwhile.
    bool finishLoad(LatestLoad::Ticket ticket, ReportRows rows);
    // The load failed with the error's text form: rows empty, loading off, and the toast to show; none when
    // a later load has started meanwhile.
    std::optional<std::string> failLoad(LatestLoad::Ticket ticket, const std::string& errorText);

    std::vector<ReportDisplayRow> displayRows() const;
    ReportTotals totals() const;
    std::optional<std::pair<std::string, std::string>> netLine() const;
    // "<n> سطر", translated as one text.
    std::string rowCountText() const;

    // By the date kind: "من <from>[ HH:mm] إلى <to>[ HH:mm]", "في تاريخ <to>", or "في تاريخ <today>".
    std::string printSubtitle(const std::string& today) const;
    PrintableReport printRequest(const std::string& today) const;
    // One right-to-left sheet named safeSheetName(title): the visible headers, the display rows, the totals
    // row right after them and then the net line, every cell a text.
    ExcelWorkbook workbook() const;
    // suggestedExcelFileName of the title.
    std::string exportFileName(const std::string& today) const;

private:
    ReportDefinitionPtr definition_;
    std::vector<std::size_t> visible_;
    std::string from_, to_, search_;
    std::optional<std::string> timeFrom_, timeTo_;
    std::optional<std::int64_t> choice_;
    ReportRows rows_;
    bool loading_ = true;
    LatestLoad loads_;
};

}  // namespace tesvar
