#pragma once
// The positions of a pre-printed form as an Excel workbook: measured with a ruler, typed into a spreadsheet
// and read back. Users edit the file by hand, so its sheets, headers, accepted values and every message of
// the import are fixed. The import is all or nothing: one error anywhere and the template is unchanged.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files/xlsx_reader.h"
#include "printing/templates/print_template.h"

namespace tesvar {

inline constexpr std::string_view kPositionsFieldsSheet = "الحقول";
inline constexpr std::string_view kPositionsSettingsSheet = "الإعدادات";
inline constexpr std::string_view kPositionsNotAWorkbook = "الملفّ ليس ملفّ إكسل (xlsx) يُقرأ";
// A positions workbook is small: the reader refuses more (with the message above).
inline constexpr std::size_t kPositionsMaxFileBytes = 20u << 20;
inline constexpr std::size_t kPositionsMaxRows = 2000;

struct OverlaySetting {
    std::string_view key;
    std::string_view label;
    double low = 0;
    double high = 0;
    bool whole = false;  // stored rounded to an integer
};
// The eight settings of the settings sheet, in row order.
const std::vector<OverlaySetting>& overlaySettingsTable();

struct PositionsImportResult {
    int count = 0;                    // settings and field rows applied; 0 whenever there are errors
    std::vector<std::string> errors;  // in the order found
};

// The workbook's bytes: the sheets "الحقول" (opened first) and "الإعدادات", both right to left.
std::string buildPositionsWorkbook(const PrintTemplate& t);
// Changes the template only when the file has no error.
PositionsImportResult importPositionsWorkbook(PrintTemplate& t, std::string_view bytes);

// Writing the workbook to a chosen path (".xlsx" appended unless it ends so in any case), saved atomically;
// and reading one back. `message` is the toast: the success text, or the failure with its reason.
struct PositionsFileOutcome {
    bool ok = false;
    std::string path;     // the file written
    std::string message;  // Arabic
    PositionsImportResult import;  // the import's own result (its errors are shown in their own dialog)
};
PositionsFileOutcome exportPositionsWorkbookTo(const PrintTemplate& t, const std::string& chosenPath);
PositionsFileOutcome importPositionsFromPath(PrintTemplate& t, const std::string& path);
// The lines of the import errors dialog: the first 30 errors after "• ", then "و" + the rest + " خطأً غيرها".
std::vector<std::string> importErrorLines(const std::vector<std::string>& errors);

// The first row with a cell whose trimmed text is "المفتاح", and the column of each trimmed header text of
// that row (a repeated text: the later column).
struct SheetHeader {
    std::size_t row = 0;
    std::map<std::string, std::size_t, std::less<>> columns;
};
std::optional<SheetHeader> findHeaderRow(const std::vector<XlsxRow>& rows);
// The trimmed text of a cell's value; "" for a missing cell.
std::string sheetCellText(const XlsxCell* cell);
// Arabic-Indic digits and "٫" or "," as the decimal point, blanks removed; none when that is no number.
std::optional<double> parseSheetNumber(std::string_view text);
// "يمين"/"start"/"right", "وسط"/"center", "يسار"/"end"/"left"; none for an empty cell, "" for other text.
std::optional<std::string> parseAlignmentCell(std::string_view text);
// A whole number without decimals, any other with one decimal.
std::string formatMmShort(double mm);
// The file name the export suggests: "مواضع-" + the name (or "الدفتر") with the characters a file name
// cannot hold as blanks, + ".xlsx".
std::string positionsFileName(std::string_view templateName);

}  // namespace tesvar
