#pragma once
// Writes a report sheet to an .xlsx file with libxlsxwriter. Every cell is written as a string, so no text
// from the database can become a formula.

#include <string>

#include "ui/widgets/state/dataset_report.h"

namespace tesvar {

// Title row, the leading lines (label, value), the bold header row, the rows and the bold totals row. The
// sheet reads right to left when `rightToLeft`. Throws DbException "تعذّر حفظ الملف" when the file cannot be
// written.
void writeDatasetXlsx(const std::string& path, const DatasetExcelSheet& sheet, bool rightToLeft);

}  // namespace tesvar
