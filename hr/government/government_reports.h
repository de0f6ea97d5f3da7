#pragma once
// A report exported from a government portal (GOSI subscribers, Qiwa contracts, Muqeem residents) matched
// to the employee files by identity number, and the chosen corrections written back. The file is outside
// input: delimited text keeps its quoting and uses one separator, the one of its header line; workbooks go
// through the import limits; nothing is trusted before it is measured.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files/xlsx_reader.h"
#include "hr/common/hr_context.h"
#include "hr/records/employee.h"

namespace tesvar {

inline constexpr std::string_view kGovNoIdColumn = "لم يُعرف عمود رقم الهوية أو الإقامة في الملف";
inline constexpr std::string_view kGovNothingChosen = "لا إصلاح مختار";

// The platforms that can be reconciled, in the dropdown's order, with their labels and hints.
const CodeTable& governmentReportKinds();
std::string governmentReportHint(std::string_view kind);

// The names an identity column goes by in the portals' reports, matched as findHeaderColumn matches.
const std::vector<std::string>& governmentIdSynonyms();
// Lower case, harakat U+064B–U+0652 removed, "أ"/"إ" → "ا", "ة" → "ه", white space runs → one blank, trimmed.
std::string normalizeHeaderText(std::string_view text);
// For each synonym in order, the first cell whose folded text contains it; -1 when none.
int findHeaderColumn(const std::vector<std::string>& header, const std::vector<std::string>& synonyms);
// The first of the first 15 rows holding an identity column; -1 when none.
int findIdHeaderRow(const SpreadsheetRows& rows);

// Delimited text with the quoting of spreadsheetRowsOfCsv, split on one separator: the one of ",", ";" and
// tab that gives the header line the most cells. Throws SpreadsheetError for text that is not UTF-8.
SpreadsheetRows governmentRowsOfDelimitedText(std::string_view bytes);
// The rows of a picked file: ".csv" as delimited text and ".xls" (an old Excel workbook, its first sheet) within
// the import limits of workbooks, anything else a workbook as readSpreadsheetRows reads it. Throws
// SpreadsheetError.
SpreadsheetRows readGovernmentReportFile(const std::filesystem::path& path);

// A Qiwa contract status text: negations first ("غير", "لا", "not", words beginning with "in"/"un",
// "expired", "منته…", "ملغ…") → "pending"; then "موثق", "authent…", "active", "سار…", "approved", "معتمد" →
// "authenticated"; any other text "pending"; an empty one none.
std::optional<std::string> qiwaStatusOfReportText(std::string_view text);

using GovCorrections = std::vector<std::pair<std::string, std::string>>;

struct GovernmentDifference {
    std::string identity;
    std::string employeeName;
    std::string text;
    std::optional<std::int64_t> employeeId;
    GovCorrections corrections;
    bool selected = false;
    bool selectable() const { return employeeId && !corrections.empty(); }
};

struct ReconciliationResult {
    std::vector<GovernmentDifference> differences;
    std::int64_t matched = 0;
    std::vector<std::string> withoutFile;
    std::vector<GovernmentDifference> absent;
};

// Matches the rows to the employees; ValidationError kGovNoIdColumn without an identity header in rows 1–15.
ReconciliationResult reconcileGovernmentReport(const HrContext& context, std::string_view platform, const SpreadsheetRows& rows);
// The columns a correction may write.
const std::vector<std::string>& governmentFixColumns();
// The selected lines with corrections, in one batch, with one "hr_gov_sync" audit row per line naming the
// corrected columns. Requires hr.employees; a column outside governmentFixColumns refuses the whole batch.
// Returns the number of lines written.
std::int64_t writeGovernmentFixes(const HrContext& context, std::string_view platform, const std::vector<GovernmentDifference>& lines);
// The summary line of a result.
std::string reconciliationSummary(const std::string& fileName, const ReconciliationResult& result);

}  // namespace tesvar
