#pragma once
// The current master data of one kind as rows laid out like its template, so an exported file can be edited
// and imported again; and the workbook those rows make. Amounts are the shortest text that reads back as the
// same number ("10.0", "100000.0"); every cell is a text.

#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "core/files/xlsx_writer.h"
#include "reports/exchange/exchange_templates.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kEmployeesExportElsewhere = "تصدير الموظفين يكون من شاشة الموظفين";

using ExportRows = std::vector<std::vector<std::string>>;

// Items, customers, vendors and the chart in either layout; a partner of kind "both" is in both partner
// exports; balances are the larger of (debits − credits) and 0 on each side over every journal line of the
// account. Employees are refused with ValidationError kEmployeesExportElsewhere.
ExportRows exportRowsForKind(DataGateway& gateway, ImportKind kind);

// One right-to-left sheet named by the title: the header row, then the rows, every cell a text.
ExcelWorkbook masterDataWorkbook(ImportKind kind, const ExportRows& rows);
// The title, "-", the date and ".xlsx".
std::string masterDataFileName(ImportKind kind, const std::string& todayIso);
// The audit row of one export: action "export", entity the kind's name, details "rows=" and the count.
void auditMasterDataExport(const LedgerContext& context, ImportKind kind, std::size_t rowCount);

}  // namespace tesvar
