#include "health/insurance/code_import.h"

#include <map>

#include "accounting/common/amounts.h"
#include "core/format/counted.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/insurance_store.h"

namespace tesvar {

namespace {

std::string codeImportCell(const std::vector<std::string>& row, std::size_t i) {
    return i < row.size() ? trimmed(row[i]) : std::string();
}

bool codeImportRowBlank(const std::vector<std::string>& row) {
    for (const std::string& cell : row)
        if (!trimmed(cell).empty()) return false;
    return true;
}

}  // namespace

const std::vector<CodeImportKind>& codeImportKinds() {
    static const std::vector<CodeImportKind> kinds = {{"icd10am", "ICD-10-AM (التشخيص)"},
                                                      {"sbs", "SBS (نظام الفوترة السعودي)"},
                                                      {"sfda", "SFDA (الأدوية)"},
                                                      {"dental", "رموز الأسنان"},
                                                      {"cpt", "CPT"},
                                                      {"services", "ربط الخدمات بالرموز الموحدة"}};
    return kinds;
}

std::string codeImportHint(std::string_view kind) {
    if (kind == kServiceLinksKind)
        return "الأعمدة: رمز الخدمة الداخلي · الرمز الموحد · النظام (اختياري، الافتراضي sbs). الخدمة غير المعروفة تُترك.";
    return "الأعمدة: الرمز · الوصف بالإنجليزية · الوصف بالعربية (اختياري). الرمز الموجود يُحدَّث وصفه. القوائم "
           "الرسمية تُنزَّل من بوابة نفيس ومجلس الضمان الصحي.";
}

std::string codeImportResultTitle(const CodeImportResult& result) {
    return "استُورد " + tesvar::countText(static_cast<std::int64_t>(result.written), kLinesNoun);
}

std::string codeImportResultBody(const CodeImportResult& result) {
    if (result.skipped.empty()) return {};
    std::string body = "تُرك " + std::to_string(result.skipped.size()) + ":";
    const std::size_t shown = std::min(result.skipped.size(), kCodeImportShownMessages);
    for (std::size_t i = 0; i < shown; ++i) body += "\n" + result.skipped[i];
    return body;
}

bool isCodeHeaderRow(const std::vector<std::string>& row) {
    if (row.empty()) return false;
    const std::string first = utf8::asciiLower(trimmed(row.front()));
    for (std::string_view word : {"code", "الرمز", "رمز", "service code", "internal code", "كود"})
        if (first == word) return true;
    return false;
}

int codeHeaderRowCount(const SpreadsheetRows& rows) { return !rows.empty() && isCodeHeaderRow(rows.front()) ? 1 : 0; }

SpreadsheetRows dropCodeHeaderRow(const SpreadsheetRows& rows) {
    if (codeHeaderRowCount(rows) == 0) return rows;
    return SpreadsheetRows(rows.begin() + 1, rows.end());
}

CodeImportService::CodeImportService(HealthContext context) : context_(std::move(context)) { context_.db(); }

CodeImportResult CodeImportService::importCodeList(std::string_view system, const SpreadsheetRows& rows) {
    context_.requirePermission(kInsuranceSetupRight);
    CodeImportResult result;
    std::vector<SqlStatement> statements;
    statements.reserve(rows.size());
    std::int64_t n = codeHeaderRowCount(rows);
    for (const auto& row : dropCodeHeaderRow(rows)) {
        ++n;
        const std::string code = codeImportCell(row, 0);
        if (code.empty()) {
            if (!codeImportRowBlank(row)) result.skipped.push_back("سطر " + std::to_string(n) + ": بلا رمز");
            continue;
        }
        const std::string arabic = codeImportCell(row, 2);
        statements.emplace_back(
            "INSERT INTO ref_codes (system, code, display, display_ar) VALUES (?, ?, ?, ?) "
            "ON CONFLICT(system, code) DO UPDATE SET display = excluded.display, "
            "display_ar = COALESCE(excluded.display_ar, ref_codes.display_ar)",
            Args{std::string(system), code, codeImportCell(row, 1), arabic.empty() ? Value() : Value(arabic)});
    }
    if (!statements.empty()) context_.db().batch(statements);
    result.written = static_cast<std::int64_t>(statements.size());
    context_.writeAudit("import", "ref_codes", std::nullopt,
                        std::string(system) + ": " + std::to_string(result.written));
    return result;
}

CodeImportResult CodeImportService::importServiceCodeLinks(const SpreadsheetRows& rows) {
    context_.requirePermission(kInsuranceSetupRight);
    DataGateway& g = context_.db();
    std::map<std::string, std::int64_t, std::less<>> services;
    for (const Row& r : g.query("SELECT id, code FROM service_catalog")) services[trimmed(r.text("code"))] = r.integer("id");
    CodeImportResult result;
    std::vector<SqlStatement> statements;
    std::int64_t n = codeHeaderRowCount(rows);
    for (const auto& row : dropCodeHeaderRow(rows)) {
        ++n;
        const std::string internal = codeImportCell(row, 0);
        const std::string standard = codeImportCell(row, 1);
        if (internal.empty() && standard.empty()) continue;
        const auto service = services.find(internal);
        if (service == services.end()) {
            result.skipped.push_back("سطر " + std::to_string(n) + ": لا خدمة برمز " + internal);
            continue;
        }
        if (standard.empty()) {
            result.skipped.push_back("سطر " + std::to_string(n) + ": بلا رمز موحد");
            continue;
        }
        std::string system = utf8::asciiLower(codeImportCell(row, 2));
        if (system.empty()) system = "sbs";
        statements.emplace_back("UPDATE service_catalog SET std_code = ?, std_system = ? WHERE id = ?",
                                Args{standard, system, service->second});
    }
    if (!statements.empty()) g.batch(statements);
    result.written = static_cast<std::int64_t>(statements.size());
    context_.writeAudit("import", "service_catalog", std::nullopt, "std codes: " + std::to_string(result.written));
    return result;
}

CodeImportResult runCodeImport(const HealthContext& context, std::string_view kind, const std::filesystem::path& path) {
    const SpreadsheetRows rows = readSpreadsheetRows(path);
    refuseUnstoredFormulas(rows);
    CodeImportService service(context);
    if (kind == kServiceLinksKind) return service.importServiceCodeLinks(rows);
    return service.importCodeList(kind, rows);
}

}  // namespace tesvar
