#pragma once
// The fixed column layouts in which master data leaves and enters the system as spreadsheets, one per kind,
// and the fitting of a user's file to them: the header row removed, customer and vendor columns matched by
// their header texts (synonyms and Arabic spelling folded), and the two chart-of-accounts layouts told apart.
// The export writes a template's columns in order and every importer reads a data row by the same positions.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/xlsx_writer.h"

namespace tesvar {

// The order is the index the export and the import branch on; employees keep index 5 although this
// build does not offer them.
enum class ImportKind { items = 0, customers = 1, vendors = 2, accounts = 3, accountsVertical = 4, employees = 5 };

struct ExchangeTemplate {
    ImportKind kind;
    std::string title;  // also the sheet name and part of the suggested file names
    std::vector<std::string> headers;
    std::vector<std::string> sampleRow;  // one text per header
};

// The six templates in the order items, customers, vendors, accounts, accountsVertical, employees.
const std::vector<ExchangeTemplate>& exchangeTemplates();
const ExchangeTemplate& exchangeTemplateFor(ImportKind kind);
// "items", "customers", "vendors", "accounts", "accountsVertical", "employees".
std::string importKindName(ImportKind kind);
// The kind a screen argument names ("items", "customers", …, or its index "0".."5"); none otherwise.
std::optional<ImportKind> importKindFromName(std::string_view name);

// Trimmed; Arabic diacritics and tatweel removed; أ, إ, آ → ا; ى → ي; ة → ه; runs of blanks, "_", "-", ":",
// "/", "(" and ")" made one space; trimmed again and ASCII letters lower-cased.
std::string normalizeHeader(std::string_view text);

// Per template column, the file column it is read from, or none when unmatched.
using ColumnMapping = std::vector<std::optional<std::size_t>>;
// None when fewer than two template columns are recognised or every recognised column already stands at
// its own position; otherwise the mapping.
std::optional<ColumnMapping> mapColumnsByHeader(const std::vector<std::string>& firstRow,
                                                const std::vector<std::string>& templateHeaders);
// The row in template column order; an unmatched column or one past the row's end is an empty text.
std::vector<std::string> reorderRowByColumns(const std::vector<std::string>& row, const ColumnMapping& mapping);
// A row that repeats the template's headers (at least two of its cells are header texts of the kind, compared
// as normalizeHeader folds them): a header row wherever it stands, never a record.
bool isTemplateHeaderRow(const std::vector<std::string>& row, ImportKind kind);
// accountsVertical or accounts from the marker headers of the first eight rows; none when none decides.
std::optional<ImportKind> detectAccountsLayout(const std::vector<std::vector<std::string>>& rows);

struct PreparedRows {
    ImportKind kind;  // the template to use (a detected chart layout replaces the chosen one)
    std::vector<std::vector<std::string>> rows;
    bool matchedByHeader = false;
    bool layoutSwitched = false;
};
// The file's rows fitted to the chosen template: layout detection for the chart, header matching for
// customers and vendors, else the first row dropped when its cells joined hold the template's first header.
PreparedRows prepareRowsForTemplate(std::vector<std::vector<std::string>> rows, ImportKind chosen);

// The template workbook: one right-to-left sheet named by the title, the headers and the sample row, every
// cell a text.
ExcelWorkbook exchangeTemplateWorkbook(ImportKind kind);
// "نموذج-" + title + ".xlsx".
std::string exchangeTemplateFileName(ImportKind kind);

}  // namespace tesvar
