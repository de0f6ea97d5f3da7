#include "health/insurance/insurance_records.h"

#include "accounting/common/amounts.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"

namespace tesvar {

namespace {

bool insuranceFlag(const Value& cell) { return toIntOrZero(cell) == 1; }

std::string insuranceText(const Row& row, std::string_view column, std::string_view fallback = {}) {
    const Value& v = row[column];
    return v.isNull() ? std::string(fallback) : v.toText();
}

std::optional<std::int64_t> insuranceId(const Row& row, std::string_view column) {
    return textToIntOrNull(row[column]);
}

}  // namespace

Payer payerFromRow(const Row& row) {
    Payer p;
    p.id = insuranceId(row, "id");
    p.code = insuranceText(row, "code");
    p.name = insuranceText(row, "name");
    p.englishName = textOrNull(row["name_en"]);
    p.kind = insuranceText(row, "kind", "insurer");
    p.nphiesId = textOrNull(row["nphies_id"]);
    p.parentPayerId = insuranceId(row, "parent_payer_id");
    p.partnerId = insuranceId(row, "partner_id");
    p.gateway = insuranceText(row, "gateway", "manual");
    p.isActive = insuranceFlag(row["is_active"]);
    return p;
}

InsurancePolicy insurancePolicyFromRow(const Row& row) {
    InsurancePolicy p;
    p.id = insuranceId(row, "id");
    p.payerId = toIntOrZero(row["payer_id"]);
    p.policyNo = insuranceText(row, "policy_no");
    p.name = insuranceText(row, "name");
    p.holderName = textOrNull(row["holder_name"]);
    p.startDate = textOrNull(row["start_date"]);
    p.endDate = textOrNull(row["end_date"]);
    p.isActive = insuranceFlag(row["is_active"]);
    return p;
}

PolicyClass policyClassFromRow(const Row& row) {
    PolicyClass c(toIntOrZero(row["policy_id"]));
    c.id = insuranceId(row, "id");
    c.name = insuranceText(row, "name");
    c.copayPct = toDoubleOrZero(row["copay_pct"]);
    c.copayMax = toDoubleOrZero(row["copay_max"]);
    c.annualLimit = toDoubleOrZero(row["annual_limit"]);
    c.authOver = toDoubleOrZero(row["auth_over"]);
    c.excludedCategories = parseCategoryList(row.optionalText("excluded_categories"));
    c.authCategories = parseCategoryList(row.optionalText("auth_categories"));
    return c;
}

PatientCoverage patientCoverageFromRow(const Row& row) {
    PatientCoverage c;
    c.id = insuranceId(row, "id");
    c.patientId = toIntOrZero(row["patient_id"]);
    c.payerId = toIntOrZero(row["payer_id"]);
    c.policyId = insuranceId(row, "policy_id");
    c.classId = insuranceId(row, "class_id");
    c.memberNo = insuranceText(row, "member_no");
    c.relation = insuranceText(row, "relation", "self");
    c.subscriberName = textOrNull(row["subscriber_name"]);
    c.subscriberIdNo = textOrNull(row["subscriber_id_no"]);
    c.startDate = textOrNull(row["start_date"]);
    c.expiryDate = textOrNull(row["expiry_date"]);
    c.isPrimary = insuranceFlag(row["is_primary"]);
    c.isActive = insuranceFlag(row["is_active"]);
    c.payerName = insuranceText(row, "payer_name");
    c.className = textOrNull(row["class_name"]);
    c.policyNo = textOrNull(row["policy_no"]);
    return c;
}

CategorySet parseCategoryList(const std::optional<std::string>& text) {
    CategorySet out;
    if (!text) return out;
    std::string_view rest = *text;
    while (true) {
        const std::size_t comma = rest.find(',');
        std::string piece = trimmed(rest.substr(0, comma));
        if (!piece.empty()) out.insert(std::move(piece));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return out;
}

std::string joinCategoryList(const CategorySet& categories) {
    std::string out;
    for (const std::string& key : categories) {
        if (!out.empty()) out += ',';
        out += key;
    }
    return out;
}

bool isCoverageValidOn(const PatientCoverage& coverage, std::string_view date) {
    if (!coverage.isActive) return false;
    if (coverage.startDate && !coverage.startDate->empty() && date < std::string_view(*coverage.startDate)) return false;
    if (coverage.expiryDate && !coverage.expiryDate->empty() && date > std::string_view(*coverage.expiryDate))
        return false;
    return true;
}

std::string payerKindName(std::string_view kind) {
    return kind == "tpa" ? "شركة إدارة مطالبات (TPA)" : "شركة تأمين";
}

std::string payerKindTag(std::string_view kind) { return kind == "tpa" ? "TPA" : "تأمين"; }

std::string payerGatewayLabel(std::string_view gateway) {
    if (gateway == "manual") return "يدوي (نماذج ورقية وتصدير)";
    if (gateway == "nphies") return "نفيس مباشر";
    if (gateway == "intermediary") return "عبر وسيط معتمد";
    return std::string(gateway);
}

const std::vector<ServiceCategory>& serviceCategoryLabels() {
    static const std::vector<ServiceCategory> categories = {
        {"consultation", "كشف واستشارة"}, {"procedure", "إجراء"}, {"lab", "مختبر"},
        {"radiology", "أشعة"},           {"dental", "أسنان"},   {"physio", "علاج طبيعي"},
        {"pharmacy", "دواء"},            {"other", "أخرى"}};
    return categories;
}

std::string serviceCategoryLabel(std::string_view key) {
    for (const ServiceCategory& c : serviceCategoryLabels())
        if (c.key == key) return std::string(c.label);
    return std::string(key);
}

}  // namespace tesvar
