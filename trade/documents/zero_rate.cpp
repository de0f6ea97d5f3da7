#include "trade/documents/zero_rate.h"

#include "core/format/utf8.h"

namespace tesvar {

namespace {

constexpr const char* kZeroRateReasonText = "توريد خاضع لنسبة الصفر";


// The reason texts of the codes a 0 % line may carry on its own, in the authority's words.
std::string exemptionReasonText(const std::string& code) {
    if (code == "VATEX-SA-29") return "Financial services mentioned in Article 29 of the VAT Regulations";
    if (code == "VATEX-SA-29-7") return "Life insurance services mentioned in Article 29 of the VAT Regulations";
    if (code == "VATEX-SA-30") return "Real estate transactions mentioned in Article 30 of the VAT Regulations";
    if (code == "VATEX-SA-32") return "Export of goods";
    if (code == "VATEX-SA-33") return "Export of services";
    if (code.rfind("VATEX-SA-34", 0) == 0) return "The international transport";
    if (code == "VATEX-SA-35") return "Medicines and medical equipment";
    if (code == "VATEX-SA-36") return "Qualifying metals";
    if (code == "VATEX-SA-EDU") return "Private education to citizen";
    if (code == "VATEX-SA-HEA") return "Private healthcare to citizen";
    if (code == "VATEX-SA-OOS") return "Not subject to VAT";
    return "";
}

}  // namespace

ZeroRateDeclaration declaredZeroRate(const SettingsMap& settings, std::string_view documentCode, std::string_view lineCode) {
    // The line's own code, else the document's, else the company's; the category is always the one the
    // reason code belongs to, so a category and a reason chosen apart can never disagree (BR-KSA-CL-04).
    const std::string own(utf8::trim(lineCode));
    const std::string exempt(utf8::trim(documentCode));
    if (own.empty() && exempt.empty()) {
        const std::string code = zeroRateReasonCode(settings);
        const std::string category = zeroRateCategoryOfReason(code);
        std::string reason = zeroRateReason(settings);
        // The zero rate's wording stays with a zero-rated code: an exempt or out-of-scope supply under it
        // would be declared as zero-rated, so such a code takes its own words unless the company wrote others.
        if (category != "Z" && !category.empty() && reason == kZeroRateReasonText) reason = exemptionReasonText(code);
        return {category.empty() ? zeroRateCategory(settings) : category, code, reason};
    }
    const std::string code = own.empty() ? exempt : own;
    // A code carried by the line or the document is declared in the authority's words for it.
    std::string reason = exemptionReasonText(code);
    if (reason.empty()) reason = zeroRateReason(settings);
    const std::string category = zeroRateCategoryOfReason(code);
    return {category.empty() ? "Z" : category, code, reason};
}

std::string zeroRateCategory(const SettingsMap& s) { return settingOr(s, "zatca.zero_category", "Z"); }
std::string zeroRateCategoryOfReason(std::string_view code) {
    if (code == "VATEX-SA-29" || code == "VATEX-SA-29-7" || code == "VATEX-SA-30") return "E";
    if (code == "VATEX-SA-OOS") return "O";
    if (code == "VATEX-SA-32" || code == "VATEX-SA-33" || code.rfind("VATEX-SA-34", 0) == 0 || code == "VATEX-SA-35" ||
        code == "VATEX-SA-36" || code == "VATEX-SA-EDU" || code == "VATEX-SA-HEA")
        return "Z";
    return "";
}
std::string zeroRateReasonCode(const SettingsMap& s) { return settingOr(s, "zatca.zero_reason_code", "VATEX-SA-32"); }
std::string zeroRateReason(const SettingsMap& s) { return settingOr(s, "zatca.zero_reason", kZeroRateReasonText); }

}  // namespace tesvar
