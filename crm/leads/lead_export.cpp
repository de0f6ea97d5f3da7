/*
 * Builds a one-sheet workbook from a list of leads, encodes it and writes it to disk; the opposite
 * direction is a permission check in front of the store's file import. The header list and the row
 * function are joined by position alone, so both must keep the same order.
 */
#include "crm/leads/lead_export.h"

#include <algorithm>
#include <stdexcept>

#include "core/files/file_io.h"
#include "core/text/translation.h"

namespace tesvar {

const std::vector<std::string>& webLeadExportHeaders() {
    static const std::vector<std::string> headers{
        "تاريخ التسجيل", "الاسم",  "رقم الجوال", "الخدمة المطلوبة", "الوقت المفضل للتواصل", "التاريخ المفضل للموعد",
        "من أين تعرفت علينا", "الموقع", "الحملة", "ملاحظة", "الحالة", "موعد المتابعة", "ملاحظة الموظف"};
    return headers;
}

// A new column has to be added at the same place here and in webLeadExportHeaders; nothing checks
// that the two lengths match.
std::vector<std::string> webLeadExportRow(const Lead& lead) {
    std::string received = lead.row.text("received_at");
    // "2024-03-05T10:30:00" becomes "2024-03-05 10:30:00"; an empty time stays empty.
    std::replace(received.begin(), received.end(), 'T', ' ');
    return {received,
            lead.name(),
            lead.mobile(),
            lead.service(),
            lead.row.text("contact_time"),
            lead.preferredDate(),
            lead.row.text("source"),
            lead.row.text("site"),
            lead.row.text("utm_campaign"),
            lead.row.text("note"),
            webLeadStatusLabel(lead.status()),
            lead.row.text("follow_up_date"),
            lead.row.text("staff_note")};
}

ExcelWorkbook webLeadsWorkbook(const std::vector<Lead>& leads, bool english) {
    ExcelWorkbook book;
    ExcelSheet& sheet = book.sheet("المسجلون");
    sheet.rightToLeft = !english;
    std::vector<ExcelCell> header;
    for (const std::string& title : webLeadExportHeaders()) header.push_back(ExcelCell::ofText(english ? tr(title) : title));
    sheet.appendRow(std::move(header));
    // Rows count from 0, so this is the header appended just above.
    sheet.boldRows.insert(0);
    for (const Lead& lead : leads) {
        std::vector<ExcelCell> cells;
        // The loop keeps the returned vector alive until it ends, so each text can be moved out of
        // it.
        for (std::string& text : webLeadExportRow(lead)) cells.push_back(ExcelCell::ofText(std::move(text)));
        sheet.appendRow(std::move(cells));
    }
    return book;
}

void exportWebLeads(const std::vector<Lead>& leads, const std::filesystem::path& path, bool english) {
    const ExcelWorkbook book = webLeadsWorkbook(leads, english);
    // The encoder follows the same flag as the sheet's rightToLeft, so the two agree on direction.
    const std::optional<std::string> bytes = english ? encodeWorkbook(book) : encodeWorkbookRtl(book);
    // Encoding finishes before the path is touched, so a failure here leaves a file already at
    // that path as it was.
    if (!bytes) throw std::runtime_error("تعذّر إنشاء الملف");
    writeFileAtomically(path, *bytes, 0600);
}

LeadFileSummary importWebLeadsFromFile(LeadStore& store, const CrmContext& context, const std::string& path) {
    context.requirePermission("clinic.leads");
    return store.importWebLeadFile(path);
}

}  // namespace tesvar
