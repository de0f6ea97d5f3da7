/*
 * Builds workbooks in memory first and touches the disk only at the end, through one helper that
 * both ways of saving share. One way writes a dataset sheet to a path the caller already has; the
 * other encodes a table, asks the user for a place and writes there. A system error during the
 * write reaches callers as a DbException with one fixed text, while a cancelled dialog comes back
 * as no path.
 */
#include "ui/widgets/xlsx_export.h"

#include <QFileDialog>
#include <QStandardPaths>

#include <system_error>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/files/file_io.h"

namespace tesvar {

namespace {

constexpr const char* kCannotSave = "تعذّر حفظ الملف";

// A saved document is the user's file, readable by the user alone: exports hold names, phone and tax numbers
// and balances.
void saveWhole(const std::string& path, const std::string& bytes) {
    try {
        writeFileAtomically(path, bytes, 0600);
    } catch (const std::system_error& e) {
        throw DbException(kCannotSave, e);
    }
}

}  // namespace

void writeDatasetXlsx(const std::string& path, const DatasetExcelSheet& sheet, bool rightToLeft) {
    ExcelWorkbook workbook;
    const std::string name = safeSheetName(sheet.title);
    ExcelSheet& ws = workbook.sheet(name);
    workbook.setDefaultSheet(name);
    ws.rightToLeft = rightToLeft;
    const auto texts = [](const std::vector<std::string>& row) {
        std::vector<ExcelCell> cells;
        cells.reserve(row.size());
        for (const std::string& text : row) cells.push_back(ExcelCell::ofText(text));
        return cells;
    };
    // boldRows holds row indexes, so the size is read before appendRow, when it equals the index
    // the next row will get. With two leading lines the title is row 0, the lines are rows 1 and
    // 2, the empty row is 3 and the headers are row 4; inserting after the append would mark the
    // row below instead.
    ws.boldRows.insert(ws.rows.size());
    ws.appendRow({ExcelCell::ofText(sheet.title)});
    for (const auto& [label, value] : sheet.leadingLines) ws.appendRow({ExcelCell::ofText(label), ExcelCell::ofText(value)});
    ws.appendRow({});
    ws.boldRows.insert(ws.rows.size());
    ws.appendRow(texts(sheet.headers));
    for (const auto& row : sheet.rows) ws.appendRow(texts(row));
    if (sheet.totals) {
        ws.boldRows.insert(ws.rows.size());
        ws.appendRow(texts(*sheet.totals));
    }
    std::optional<std::string> bytes;
    try {
        bytes = rightToLeft ? encodeWorkbookRtl(workbook) : encodeWorkbook(workbook);
    } catch (const DbException& e) {
        throw DbException(kCannotSave, e);
    }
    if (!bytes) throw DbException(kCannotSave, "the writer gave nothing");
    saveWhole(path, *bytes);
}

std::optional<std::string> saveBytesWithDialog(QWidget* context, const std::string& suggestedName, const std::string& bytes,
                                               const AskSavePath& ask) {
    std::optional<std::string> path;
    if (ask) {
        path = ask(context, suggestedName);
    } else {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString chosen = QFileDialog::getSaveFileName(context, QString(), folder + "/" + QString::fromStdString(suggestedName));
        // A dismissed dialog gives an empty string, which is turned into no path so that the check
        // below stops before writing.
        if (!chosen.isEmpty()) path = chosen.toStdString();
    }
    if (!path) return std::nullopt;
    saveWhole(*path, bytes);
    return path;
}

std::optional<std::string> exportRowsToExcel(QWidget* context, const ExcelRowsExport& table, const AskSavePath& ask,
                                             const std::string& today) {
    const std::optional<std::string> bytes = encodeWorkbookRtl(rowsExportWorkbook(table));
    if (!bytes) return std::nullopt;
    return saveBytesWithDialog(context, suggestedExcelFileName(table.title, today.empty() ? todayIsoDate() : today), *bytes, ask);
}

}  // namespace tesvar
