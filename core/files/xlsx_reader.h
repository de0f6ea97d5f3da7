#pragma once
// Reads the cells of an .xlsx (or .xlsm) workbook: its sheets in workbook order, each as rows of cells, on
// libzip and pugixml. A workbook is outside input, so every size is bounded before it is trusted: the file,
// the number of zip entries, each entry's inflated bytes (read in chunks, never by the size the archive
// declares), the shared strings, the rows and cells of a sheet. XML is read without any entity expansion.
// A file that is no workbook, a damaged one and one over a limit are refused with WorkbookError; nothing
// partial is returned.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"

namespace tesvar {

inline constexpr std::string_view kWorkbookUnreadable = "تعذّرت قراءة ملف Excel — تأكّد أنه غير محميّ بكلمة مرور";
inline constexpr std::string_view kWorkbookTooLarge = "ملف Excel أكبر من الحدّ المسموح — قسّمه إلى ملفات أصغر";

// The refusal of a workbook: the user's text, and whether a limit (rather than damage) was the cause.
class WorkbookError : public ValidationError {
public:
    WorkbookError(bool overLimit, const std::string& detail);
    bool overLimit() const { return overLimit_; }
    // What was wrong, for the log; never shown.
    const std::string& detail() const { return detail_; }

private:
    bool overLimit_;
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
};

struct XlsxCell {
    enum class Kind { empty, number, text, boolean, error };
    Kind kind = Kind::empty;
    double number = 0;  // number and boolean (1 or 0)
    std::string text;   // text and error; for a number its text as stored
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
    // The sheet's rows from the first row on: a missing row is an empty row, a missing cell an empty cell,
    // and each row ends at its last stored cell. Throws WorkbookError.
    std::vector<XlsxRow> readSheet(std::size_t index);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "A1"-style reference to its zero-based column; -1 when it is none.
int xlsxColumnIndex(std::string_view reference);

}  // namespace tesvar
