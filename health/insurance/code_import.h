#pragma once
// The medical code import: a code list (ICD-10-AM, SBS, SFDA, dental, CPT) into ref_codes, or the facility's
// services linked to their standard codes. Rows come from readSpreadsheetRows (CSV with quoted fields, or the
// first sheet of a workbook, both under its size limits); every row written goes in one batch, so a failure
// writes nothing. Rows without what they need are skipped with a message and never stop the import.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/xlsx_reader.h"
#include "health/common/health_context.h"

namespace tesvar {

struct CodeImportKind {
    std::string_view key;  // also the code system stored in ref_codes
    std::string_view label;
};
// The kinds in the order of the drop-down; "services" links services instead of loading a list.
const std::vector<CodeImportKind>& codeImportKinds();
inline constexpr std::string_view kServiceLinksKind = "services";
// The hint of the import dialog for a kind.
std::string codeImportHint(std::string_view kind);

struct CodeImportResult {
    std::int64_t written = 0;
    std::vector<std::string> skipped;  // in file order
};

// "استُورد N سطر"; the body lists "تُرك N:" and the first 200 messages, one a line (empty when none).
std::string codeImportResultTitle(const CodeImportResult& result);
std::string codeImportResultBody(const CodeImportResult& result);
inline constexpr std::size_t kCodeImportShownMessages = 200;

// A first row whose first cell, trimmed and lower-cased, is a header word.
bool isCodeHeaderRow(const std::vector<std::string>& row);
int codeHeaderRowCount(const SpreadsheetRows& rows);
SpreadsheetRows dropCodeHeaderRow(const SpreadsheetRows& rows);

class CodeImportService {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit CodeImportService(HealthContext context);
    // Each write re-tests "ins.setup".
    CodeImportResult importCodeList(std::string_view system, const SpreadsheetRows& rows);
    CodeImportResult importServiceCodeLinks(const SpreadsheetRows& rows);

private:
    HealthContext context_;
};

// Reads the file (SpreadsheetError with the reader's text for a file it refuses), then imports it as the kind
// says.
CodeImportResult runCodeImport(const HealthContext& context, std::string_view kind, const std::filesystem::path& path);

}  // namespace tesvar
