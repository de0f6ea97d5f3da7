#pragma once
// Reads the cells of an .xlsx (or .xlsm) workbook: its sheets in workbook order, each as rows of cells, on
// libzip and pugixml. A workbook is outside input, so every size is bounded before it is trusted: the file,
// the number of zip entries, each entry's inflated bytes (read in chunks, never by the size the archive
// declares), the shared strings, the rows and cells of a sheet. XML is read without any entity expansion.
// A file that is no workbook, a damaged one (texts that are not UTF-8 included) and one over a limit are
// refused with WorkbookError, and so is one that the memory cannot hold; nothing partial is returned.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"

namespace tesvar {

inline constexpr std::string_view kWorkbookUnreadable = "تعذّرت قراءة ملف Excel — تأكّد أنه غير محميّ بكلمة مرور";
inline constexpr std::string_view kWorkbookTooLarge = "ملف Excel أكبر من الحدّ المسموح — قسّمه إلى ملفات أصغر";

// A number cell whose stored value is no number (empty, a blank, a word): "الخانة C5: " before it.
inline constexpr std::string_view kStoredValueNotANumber =
    "قيمتها المحفوظة ليست رقماً — افتح الملف في برنامج الجداول واحفظه";

// The refusal of a workbook: the user's text, and whether a limit (rather than damage) was the cause.
class WorkbookError : public ValidationError {
public:
    WorkbookError(bool overLimit, const std::string& detail);
    // A cell the reader refuses, named in the text every reader shows as it is.
    static WorkbookError cellRefused(const std::string& reference);
    bool overLimit() const { return overLimit_; }
    // The text names the cell refused: shown as it is, never replaced by a general text.
    bool namesCell() const { return namesCell_; }
    // What was wrong, for the log; never shown.
    const std::string& detail() const { return detail_; }

private:
    WorkbookError(const std::string& message, const std::string& detail, bool namesCell);
    bool overLimit_;
    bool namesCell_ = false;
    std::string detail_;
};

struct XlsxLimits {
    std::size_t maxFileBytes = 32u << 20;
    std::size_t maxEntries = 4096;
    std::size_t maxEntryBytes = 64u << 20;   // one part inflated
    std::size_t maxTotalBytes = 160u << 20;  // every part read, inflated
    std::size_t maxSharedStrings = 1000000;
    std::size_t maxSheets = 256;
    std::size_t maxRows = 1048576;   // per sheet
    std::size_t maxColumns = 16384;  // the format's own last column, XFD
    std::size_t maxCells = 2000000;  // per sheet, the empty cells before a filled one included
    std::size_t maxCellCharacters = 32767;  // the format's own longest cell
    // The bytes of cell texts one sheet may hold beyond the cells themselves. A shared string counts again at
    // every cell that shows it: a few kilobytes of references to one long string cannot grow into gigabytes.
    std::size_t maxTextBytes = 64u << 20;
    // An XML part with a document type is refused rather than read without its entities.
    bool refuseDocumentType = false;
};

struct XlsxCell {
    enum class Kind { empty, number, text, boolean, error };
    Kind kind = Kind::empty;
    double number = 0;  // number and boolean (1 or 0)
    std::string text;   // text and error; for a number its text as stored
    bool formula = false;     // the cell holds a formula: the value is the one the writer stored, never evaluated
    bool dateStyled = false;  // a number shown as a date (its number format is a date format)
    bool date1904 = false;    // the workbook counts days from 1904
    bool notStored = false;   // a number or boolean cell whose stored value is none: the reader refuses it
};

using XlsxRow = std::vector<XlsxCell>;

class XlsxWorkbook {
public:
    // Opens the workbook and reads its sheet list and shared strings. Throws WorkbookError.
    explicit XlsxWorkbook(std::string_view bytes, XlsxLimits limits = {});
    ~XlsxWorkbook();
    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

    std::size_t sheetCount() const;
    const std::string& sheetName(std::size_t index) const;
    // The sheet of that exact name; none when the workbook has none.
    std::optional<std::size_t> sheetIndex(std::string_view name) const;
    // The sheet's rows from the first row on: a missing row is an empty row, a missing cell an empty cell,
    // and each row ends at its last stored cell. Throws WorkbookError; a number cell whose stored value is no
    // number (a boolean's neither 0 nor 1) with WorkbookError::cellRefused naming it.
    std::vector<XlsxRow> readSheet(std::size_t index);
    // The same rows handed over one at a time with their zero-based index (missing rows are not handed over),
    // read as the sheet inflates: the sheet is never held whole. Throws WorkbookError; rows handed over
    // before a refusal are the caller's to drop.
    void forEachRow(std::size_t index, const std::function<void(std::size_t rowIndex, XlsxRow&& row)>& onRow);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "A1"-style reference to its zero-based column; -1 when it is none.
int xlsxColumnIndex(std::string_view reference);

// Whether the bytes are UTF-8 as the standard allows it (no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool isWellFormedUtf8(std::string_view bytes);

// ---- The spreadsheet a user picks for an import: a delimited text file or a workbook, as plain rows ----

inline constexpr std::string_view kSpreadsheetDamaged = "الملف تالف أو ليس ملف إكسل (xlsx)";
inline constexpr std::string_view kSpreadsheetTooLarge = "الملف أكبر من المسموح للاستيراد";
inline constexpr std::string_view kSpreadsheetNotUtf8 = "ملف CSV ليس بترميز UTF-8 — احفظه بترميز UTF-8 ثم أعد المحاولة";
inline constexpr std::string_view kSpreadsheetUnopenable = "تعذّر فتح الملف";
inline constexpr std::string_view kSpreadsheetOldExcel =
    "ملف Excel قديم (xls) لا يُقرأ هنا — احفظه من Excel بصيغة xlsx أو CSV ثم أعد المحاولة";

// Every refusal of an import file: the user's text, and whether a size limit was the cause.
class SpreadsheetError : public ValidationError {
public:
    SpreadsheetError(std::string_view message, bool overLimit, std::string detail);
    bool overLimit() const { return overLimit_; }
    const std::string& detail() const { return detail_; }

private:
    bool overLimit_;
    std::string detail_;
};

// The bounds of an import: a file of at most 50 MB; parts measured while inflating, at most 200 MB each and
// 300 MB in all; at most 1 000 000 cells in the block from A1 to the last filled row and the widest filled
// column, 16 384 columns, 32 767 characters a cell and 64 MB of cell texts; no document types.
XlsxLimits spreadsheetImportLimits();

using SpreadsheetRows = std::vector<std::vector<std::string>>;
// Told the number of rows read so far, every few thousand rows of a workbook, on the reading thread.
using SpreadsheetReadProgress = std::function<void(std::size_t rowsRead)>;
inline constexpr std::size_t kSpreadsheetProgressRows = 10000;

// The rows of a picked file, each a list of trimmed texts. A path ending in ".csv" (any case) is delimited
// text, anything else a workbook (its first sheet). Throws SpreadsheetError; nothing partial is returned.
SpreadsheetRows readSpreadsheetRows(const std::filesystem::path& path, const SpreadsheetReadProgress& progress = {});
// Delimited text: UTF-8 (a byte-order mark is dropped); lines end at "\n", "\r\n" or "\r"; lines blank after
// trimming are skipped. One separator splits the whole file: the one given, else the one of ",", ";" and tab
// that its header line (the first line not blank) holds most often outside quotes, "," on a tie or when it
// holds none; the other two are text. A field that starts with a double quote runs to its closing quote
// (separators and line ends inside are text, "" is one quote), as spreadsheet programs save it; quotes
// anywhere else are ordinary text. A line whose number of cells differs from the header line's refuses the
// file with kCsvRowWidth naming the line (counted from 1, blank lines included).
SpreadsheetRows spreadsheetRowsOfCsv(std::string_view bytes, std::optional<char> separator = {});
// "السطر n: عدد خاناته c وعدد خانات سطر العناوين h — …".
std::string csvRowWidthRefusal(std::size_t line, std::size_t cells, std::size_t headerCells);
// The separator spreadsheetRowsOfCsv takes from the header line of the text.
char csvHeaderSeparator(std::string_view bytes);
// How a reader of delimited text other than the import's own splits it.
struct DelimitedTextOptions {
    std::string_view separators = ",;\t";
    // Rows whose cells are all empty (",,,") dropped too, not only blank lines.
    bool dropEmptyRows = false;
    // Reading stops once this many rows are read: the head of a file, to choose how to read the whole.
    std::size_t maxRows = SIZE_MAX;
    // Every row has as many cells as the first, or the text is refused naming the first that has not.
    bool sameWidthAsHeader = false;
};
// Delimited text read as spreadsheetRowsOfCsv reads it and within the same limits (the file's size and the
// cells in all), split only at the given separators. Throws SpreadsheetError.
SpreadsheetRows spreadsheetRowsOfDelimitedText(std::string_view bytes, const DelimitedTextOptions& options);
// A workbook's first sheet, or the sheet of that name (none when it has none), as a block anchored at A1:
// an old binary workbook (.xls) is refused with kSpreadsheetOldExcel;
// one entry per column up to the last used column, rows whose texts are all empty skipped.
std::optional<SpreadsheetRows> spreadsheetRowsOfWorkbook(std::string_view bytes, std::optional<std::string> sheetName = {},
                                                         XlsxLimits limits = spreadsheetImportLimits(),
                                                         const SpreadsheetReadProgress& progress = {});
// What a cell holding a formula without the result its writer stored reads as (scripts and spreadsheet
// libraries write formulas so; nothing here evaluates them): a mark no typed text holds, that the importers
// refuse with kFormulaWithoutResult instead of reading it as an empty cell.
inline constexpr std::string_view kUnstoredFormulaMark = "\xEF\xB7\x90=";  // U+FDD0, a noncharacter, and "="
inline constexpr std::string_view kFormulaWithoutResult = "صيغة بلا نتيجة محفوظة — افتح الملف في برنامج الجداول واحفظه";
inline bool isUnstoredFormulaText(std::string_view text) { return text == kUnstoredFormulaMark; }
// "C5" of the zero-based row and column.
std::string xlsxCellReference(std::size_t row, std::size_t column);
// For a reader that takes a file whole: refuses it with SpreadsheetError "الخانة C5: kFormulaWithoutResult"
// at the first cell of the rows (read from A1) that holds a formula without its stored result.
void refuseUnstoredFormulas(const std::vector<std::vector<std::string>>& rows);

// The text form of a cell: texts as stored; numbers in plain decimal without grouping or exponent ("10",
// "10.5", "6281000000018"); date-styled numbers "yyyy-MM-dd"; booleans "TRUE" / "FALSE"; errors their code;
// formulas their stored value, and kUnstoredFormulaMark when none was stored.
std::string spreadsheetCellText(const XlsxCell& cell);
// Days since the workbook's epoch as "yyyy-MM-dd" (1900 counting with its leap day 1900-02-29 as serial 60);
// none outside 1900-01-01 .. 9999-12-31.
std::optional<std::string> serialDateText(double serial, bool date1904 = false);

}  // namespace tesvar
