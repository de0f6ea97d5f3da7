#pragma once
// The one way a table leaves the system as an Excel workbook: a workbook of sheets and rows of cells,
// encoded with libxlsxwriter and marked right to left in every sheet view. Text cells are always written as
// strings, never as formulas, so a name typed as "=1+1" or "@SUM(A1)" stays that text in every spreadsheet
// program; only `excelCellFor` makes number cells, from formatted amounts.
//
// libxlsxwriter writes only files: the workbook is written in this process's private work folder (a file of
// mode 0600 in a folder of mode 0700) and read back; saving goes through writeFileAtomically, so a failed
// write never leaves a truncated file in place of the old one.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tesvar {

// A cell: a text (written as a string, as it is) or a number.
struct ExcelCell {
    bool isNumber = false;
    double number = 0;
    std::string text;

    static ExcelCell ofText(std::string text) { return ExcelCell{false, 0, std::move(text)}; }
    static ExcelCell ofNumber(double number) { return ExcelCell{true, number, {}}; }
    bool operator==(const ExcelCell&) const = default;
};

// A number cell when the trimmed text is a formatted amount (an optional minus, digits and commas, a point
// and at least one digit: "-1,234.50" is −1234.5); otherwise a text cell holding the untrimmed text ("1,234",
// "12", "12.5%", Arabic-Indic digits).
ExcelCell excelCellFor(std::string_view text);
// Every ":", "\", "/", "?", "*", "[" and "]" becomes a blank; trimmed; cut to its first 31 characters.
std::string safeSheetName(std::string_view text);
// Every "\", "/", ":", "*", "?", """, "<", ">" and "|" becomes a blank; trimmed; the length is not limited.
std::string safeExportFileName(std::string_view text);

struct ExcelSheet {
    std::string name;
    bool rightToLeft = false;
    std::vector<std::vector<ExcelCell>> rows;
    // Column widths in characters, by column from A; columns past the list keep the writer's width.
    std::vector<double> columnWidths;
    // Rows (from 0) whose cells are bold.
    std::set<std::size_t> boldRows;

    void appendRow(std::vector<ExcelCell> cells) { rows.push_back(std::move(cells)); }
};

// The sheets of a workbook in order; the first is the one a spreadsheet program opens on unless another is
// chosen.
class ExcelWorkbook {
public:
    // The sheet of that name, created (at the end) when missing.
    ExcelSheet& sheet(const std::string& name);
    void setDefaultSheet(const std::string& name);
    void removeSheet(const std::string& name);
    std::vector<std::string> sheetNames() const;
    const std::vector<ExcelSheet>& sheets() const { return sheets_; }
    const std::string& defaultSheet() const { return defaultSheet_; }

private:
    std::vector<ExcelSheet> sheets_;
    std::string defaultSheet_;
};

// The xlsx bytes of the workbook with every sheet view set right to left; none when the writer gives
// nothing (a workbook without sheets). Throws std::runtime_error when the writer refuses the workbook (a sheet
// name it does not take) or the private work folder cannot be written.
std::optional<std::string> encodeWorkbookRtl(const ExcelWorkbook& workbook);
// The same without the rewrite: each sheet reads right to left only when its own flag says so (an export
// made from the English interface).
std::optional<std::string> encodeWorkbook(const ExcelWorkbook& workbook);
// The package again with the same entries in the same order: each file entry under "xl/worksheets/" ending
// in ".xml" has every sheetView tag without a direction of its own marked rightToLeft="1"; every other entry
// keeps its bytes. Throws std::runtime_error for a package that is not a zip archive or a worksheet part that
// is not UTF-8.
std::string markSheetViewsRightToLeft(std::string_view package);
// The worksheet XML with `<sheetView` (followed by a blank, "/" or ">") gaining rightToLeft="1" as its first
// attribute wherever the rest of that tag names no rightToLeft; every other byte unchanged.
std::string sheetViewsRightToLeft(std::string_view xml);

// What a report export writes (the rows as the screen shows them, amounts formatted).
struct ExcelRowsExport {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::string title;
    std::vector<std::pair<std::string, std::string>> leadingLines;
    std::optional<std::vector<std::string>> totalsRow;
};
// One right-to-left sheet named safeSheetName(title): the leading lines (label, value) and an empty row after
// them when there are any, the header row, the rows through excelCellFor, and, when the totals row has cells,
// an empty row and the totals through excelCellFor. Column widths from the headers and the data rows: the
// longest text plus 4, from 8 to 60.
ExcelWorkbook rowsExportWorkbook(const ExcelRowsExport& table);
// safeExportFileName(title) + "-" + today + ".xlsx".
std::string suggestedExcelFileName(std::string_view title, std::string_view todayIso);

}  // namespace tesvar
