#pragma once
// The dataset report viewer's plain side over rows already loaded: what a report looks like (its key, title,
// section and columns), how a cell is shown and exported, the totals row, the Excel sheet and the printout it
// hands on, and the screen state (selection, period, rows, loads). No widgets and no database here: the
// report engine (reports/engine/dataset_report.h) owns the loaders and their SQL; tests drive this directly.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"  // Value
#include "ui/widgets/state/latest_load.h"
#include "core/errors/errors.h"  // kNoDatabaseMessage

namespace tesvar {

// `integer` stands for the kind named int (a C++ keyword).
enum class DatasetColumnKind { text, integer, money, pct, hours };

struct DatasetColumn {
    std::string title;  // Arabic
    DatasetColumnKind kind = DatasetColumnKind::text;
    bool summable = false;
};

// One row: a value per column, in column order (numbers, texts or null).
using DatasetRow = std::vector<Value>;
using DatasetRows = std::vector<DatasetRow>;
// Reads the rows of one report for a period (dates "yyyy-MM-dd"); runs on a worker thread.
using DatasetLoad = std::function<DatasetRows(const std::string& from, const std::string& to)>;

// One report as the viewer shows it; the engine's DatasetReport adds the loader that reads its rows.
struct DatasetView {
    std::string key;      // unique within one viewer
    std::string title;    // Arabic
    std::string section;  // Arabic, groups the reports in the list
    std::vector<DatasetColumn> columns;
};

inline constexpr const char* kReportTotalLabel = "الإجمالي";
inline constexpr const char* kReportNoData = "لا بيانات في هذه الفترة";

// Value j of a row; null when the row is shorter (a loader that broke its promise shows empty cells).
const Value& datasetCell(const DatasetRow& row, std::size_t column);

// The display text of one cell: "" for null; int rounded (halves away from zero); money "#,##0.00"; pct
// rounded to one decimal with "%"; hours like pct without "%"; text its text form (untranslated).
std::string formatReportCell(DatasetColumnKind kind, const Value& value);
// formatReportCell, with text cells through tr (what the screen and the printout show).
std::string reportCellDisplay(DatasetColumnKind kind, const Value& value);
// The Excel text of one cell: "" for null; text through tr; int rounded; money, pct and hours rounded to
// two decimals in plain form without grouping and with at least one decimal, without "%".
std::string reportExportCell(DatasetColumnKind kind, const Value& value);

// None when no column is summable; otherwise element 0 is the text "الإجمالي" (even for a summable first
// column) and element j ≥ 1 is the sum of column j (a real; 0 for no rows) or null when not summable.
std::optional<std::vector<Value>> reportTotalsRow(const DatasetView& report, const DatasetRows& rows);

struct ReportSection {
    std::string name;
    std::vector<std::size_t> reports;  // indexes into the definitions, in definition order
};
// Sections in the order each first comes in the definitions.
std::vector<ReportSection> reportSections(const std::vector<DatasetView>& reports);

// The first day of the month of a "yyyy-MM-dd" date: its first 8 characters and "01".
std::string monthStartIso(const std::string& isoDate);

// What the Excel export writes: texts only (so nothing can be read as a formula).
struct DatasetExcelSheet {
    std::string title;
    std::vector<std::pair<std::string, std::string>> leadingLines;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::optional<std::vector<std::string>> totals;
};
DatasetExcelSheet datasetExcelSheet(const DatasetView& report, const DatasetRows& rows, const std::string& from,
                                    const std::string& to);

// What the print hands to the printing engine: display texts, no information lines.
struct TabularReportPrintout {
    std::string title;
    std::string subtitle;
    std::vector<std::string> columns;
    std::vector<bool> numeric;  // per column: aligned to the end
    std::vector<std::vector<std::string>> rows;
    std::optional<std::vector<std::string>> totals;
};
TabularReportPrintout datasetPrintout(const DatasetView& report, const DatasetRows& rows, const std::string& from,
                                      const std::string& to);

// The screen's state. Loads may overlap; only the one started last may set the rows (each load carries a
// ticket, and a later start makes every earlier ticket stale), so a slower earlier load never shows its
// rows under another report's columns.
class DatasetReportState {
public:
    DatasetReportState(std::vector<DatasetView> reports, const std::string& today);

    const std::vector<DatasetView>& reports() const { return reports_; }
    const DatasetView* selected() const;
    const std::string& selectedKey() const { return selectedKey_; }
    const std::string& from() const { return from_; }
    const std::string& to() const { return to_; }
    const std::optional<DatasetRows>& rows() const { return rows_; }
    bool loading() const { return loading_; }

    // Picking a date only stores it.
    void setFrom(std::string from) { from_ = std::move(from); }
    void setTo(std::string to) { to_ = std::move(to); }
    // Makes the report selected and clears the rows; the screen then loads. False for an unknown key.
    bool select(const std::string& key);

    bool canShow() const { return !loading_; }
    bool canExport() const { return rows_ && !rows_->empty(); }

    // Starts a load: loading on; the returned ticket identifies it.
    LatestLoad::Ticket beginLoad();
    // The load's end: rows (none when it failed). Applied only for the latest ticket; false when dropped.
    bool finishLoad(LatestLoad::Ticket ticket, std::optional<DatasetRows> rows);

private:
    std::vector<DatasetView> reports_;
    std::string selectedKey_;
    std::string from_;
    std::string to_;
    std::optional<DatasetRows> rows_;
    bool loading_ = false;
    LatestLoad loads_;
};

}  // namespace tesvar
