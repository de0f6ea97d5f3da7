#pragma once
// The web leads list as a workbook, and a workbook or CSV file back into leads. The export's first row is
// its header, whose first ten texts are names the import accepts, so an exported file imports again (as
// duplicates of what is already there). Every cell is written as text: a lead's name that looks like a
// formula stays that text in any spreadsheet program.

#include <filesystem>
#include <string>
#include <vector>

#include "core/files/xlsx_writer.h"
#include "crm/leads/lead_list.h"
#include "crm/leads/lead_store.h"

namespace tesvar {

// The thirteen export headers: "تاريخ التسجيل", "الاسم", "رقم الجوال", "الخدمة المطلوبة", "الوقت المفضل
// للتواصل", "التاريخ المفضل للموعد", "من أين تعرفت علينا", "الموقع", "الحملة", "ملاحظة", "الحالة",
// "موعد المتابعة", "ملاحظة الموظف".
const std::vector<std::string>& webLeadExportHeaders();
// One lead's cells in that order: the registration time with a blank for "T", the status label, null as "".
std::vector<std::string> webLeadExportRow(const Lead& lead);
// The sheet "المسجلون": the headers (translated when `english`), then a row per lead in list order.
ExcelWorkbook webLeadsWorkbook(const std::vector<Lead>& leads, bool english);
// Writes the workbook atomically with mode 0600.
void exportWebLeads(const std::vector<Lead>& leads, const std::filesystem::path& path, bool english);

// The file through importWebLeadFile. Needs "clinic.leads".
LeadFileSummary importWebLeadsFromFile(LeadStore& store, const CrmContext& context, const std::string& path);

}  // namespace tesvar
