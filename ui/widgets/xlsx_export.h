#pragma once
// Report tables saved as Excel workbooks, on the system's one workbook writer (core/files/xlsx_writer.h):
// every text is written as a string, so no text from the database can become a formula, and the file is
// saved whole or not at all.

#include <functional>
#include <optional>
#include <string>

#include "core/files/xlsx_writer.h"
#include "ui/widgets/state/dataset_view.h"

class QWidget;

namespace tesvar {

// Title row, the leading lines (label, value), the bold header row, the rows and the bold totals row, every
// cell a text. The sheet reads right to left when `rightToLeft`. Throws DbException "تعذّر حفظ الملف" when
// the file cannot be written (an older file of that name is then left as it was).
void writeDatasetXlsx(const std::string& path, const DatasetExcelSheet& sheet, bool rightToLeft);

// Asks where to save (UI thread): the chosen path, or none when the user cancels. The default is the
// platform's save dialog with the suggested name and no file-type filter.
using AskSavePath = std::function<std::optional<std::string>(QWidget* context, const std::string& suggestedName)>;

// Asks for a place and writes the bytes there as a whole new file (replacing one of that name). The path,
// or none when the user cancelled (nothing is written). Throws DbException "تعذّر حفظ الملف" when the file
// cannot be written.
std::optional<std::string> saveBytesWithDialog(QWidget* context, const std::string& suggestedName, const std::string& bytes,
                                               const AskSavePath& ask = {});
// The report table as one right-to-left sheet (rowsExportWorkbook), offered as "<title>-<today>.xlsx". The
// saved path, or none when encoding gave nothing (no dialog then) or the user cancelled; callers show their
// own message with the path.
std::optional<std::string> exportRowsToExcel(QWidget* context, const ExcelRowsExport& table, const AskSavePath& ask = {},
                                             const std::string& today = {});

}  // namespace tesvar
