#include "ui/widgets/xlsx_export.h"

#include <xlsxwriter.h>

#include "core/errors/errors.h"

namespace tesvar {

void writeDatasetXlsx(const std::string& path, const DatasetExcelSheet& sheet, bool rightToLeft) {
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book) throw DbException("تعذّر حفظ الملف", "cannot create " + path);
    lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    if (rightToLeft) worksheet_right_to_left(ws);
    lxw_row_t r = 0;
    auto put = [&](lxw_row_t row, std::size_t col, const std::string& text, lxw_format* f) {
        worksheet_write_string(ws, row, static_cast<lxw_col_t>(col), text.c_str(), f);
    };
    put(r++, 0, sheet.title, bold);
    for (const auto& [label, value] : sheet.leadingLines) {
        put(r, 0, label, nullptr);
        put(r, 1, value, nullptr);
        ++r;
    }
    ++r;
    for (std::size_t c = 0; c < sheet.headers.size(); ++c) put(r, c, sheet.headers[c], bold);
    ++r;
    for (const auto& row : sheet.rows) {
        for (std::size_t c = 0; c < row.size(); ++c) put(r, c, row[c], nullptr);
        ++r;
    }
    if (sheet.totals)
        for (std::size_t c = 0; c < sheet.totals->size(); ++c) put(r, c, (*sheet.totals)[c], bold);
    if (workbook_close(book) != LXW_NO_ERROR) throw DbException("تعذّر حفظ الملف", "cannot write " + path);
}

}  // namespace tesvar
