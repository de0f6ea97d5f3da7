/*
 * Turns database rows into the insurance records, converts category lists between text and set,
 * tests whether a card is valid on a date and supplies display labels. Category keys link these
 * parts: a class row's comma-separated text becomes a set that the coverage split searches by
 * exact key, and the same keys find their labels here. The functions are independent of each
 * other's state and can be called in any order.
 */
#include "health/insurance/insurance_records.h"

#include "accounting/common/amounts.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"

namespace tesvar {

// The fallbacks for kind and gateway repeat the defaults in the Payer struct, so a row without
// them and a newly made Payer agree; change both together.
Payer payerFromRow(const Row& row) {
    Payer p;
    p.id = row.optionalInteger("id");
    p.code = row.text("code");
    p.name = row.text("name");
    p.englishName = row.nonEmptyText("name_en");
    p.kind = row.textOr("kind", "insurer");
    p.nphiesId = row.nonEmptyText("nphies_id");
    p.parentPayerId = row.optionalInteger("parent_payer_id");
    p.partnerId = row.optionalInteger("partner_id");
    p.gateway = row.textOr("gateway", "manual");
    p.isActive = row.flag("is_active");
    return p;
}

InsurancePolicy insurancePolicyFromRow(const Row& row) {
    InsurancePolicy p;
    p.id = row.optionalInteger("id");
    p.payerId = row.integer("payer_id");
    p.policyNo = row.text("policy_no");
    p.name = row.text("name");
    p.holderName = row.nonEmptyText("holder_name");
    p.startDate = row.nonEmptyText("start_date");
    p.endDate = row.nonEmptyText("end_date");
    p.isActive = row.flag("is_active");
    return p;
}

PolicyClass policyClassFromRow(const Row& row) {
    PolicyClass c(row.integer("policy_id"));
    c.id = row.optionalInteger("id");
    c.name = row.text("name");
    c.copayPct = row.number("copay_pct");
    c.copayMax = row.number("copay_max");
    c.annualLimit = row.number("annual_limit");
    c.authOver = row.number("auth_over");
    c.excludedCategories = parseCategoryList(row.optionalText("excluded_categories"));
    c.authCategories = parseCategoryList(row.optionalText("auth_categories"));
    return c;
}

PatientCoverage patientCoverageFromRow(const Row& row) {
    PatientCoverage c;
    c.id = row.optionalInteger("id");
    c.patientId = row.integer("patient_id");
    c.payerId = row.integer("payer_id");
    c.policyId = row.optionalInteger("policy_id");
    c.classId = row.optionalInteger("class_id");
    c.memberNo = row.text("member_no");
    c.relation = row.textOr("relation", "self");
    c.subscriberName = row.nonEmptyText("subscriber_name");
    c.subscriberIdNo = row.nonEmptyText("subscriber_id_no");
    c.startDate = row.nonEmptyText("start_date");
    c.expiryDate = row.nonEmptyText("expiry_date");
    c.isPrimary = row.flag("is_primary");
    c.isActive = row.flag("is_active");
    // The last three fields come from joined tables, so the query has to select them under these
    // names for them to be filled.
    c.payerName = row.text("payer_name");
    c.className = row.nonEmptyText("class_name");
    c.policyNo = row.nonEmptyText("policy_no");
    return c;
}

// " lab, ,dental,lab" gives {dental, lab}: blanks are trimmed, the empty piece is dropped and the
// set removes the duplicate.
CategorySet parseCategoryList(const std::optional<std::string>& text) {
    CategorySet out;
    if (!text) return out;
    std::string_view rest = *text;
    while (true) {
        const std::size_t comma = rest.find(',');
        std::string piece = trimmed(rest.substr(0, comma));
        if (!piece.empty()) out.insert(std::move(piece));
        // Leaves after the last piece has been handled. Without this stop, npos + 1 would wrap to
        // 0, nothing would be removed and the loop would not end.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return out;
}

// Key order makes equal sets produce equal text. A key that contains a comma would come back from
// parseCategoryList as two.
std::string joinCategoryList(const CategorySet& categories) {
    std::string out;
    for (const std::string& key : categories) {
        if (!out.empty()) out += ',';
        out += key;
    }
    return out;
}

// Text comparison works because "yyyy-MM-dd" has fixed width with the year first. Pass a bare
// date: with an expiry of "2025-12-31" that same day is valid, but "2025-12-31 10:00" sorts after
// it and is refused.
bool isCoverageValidOn(const PatientCoverage& coverage, std::string_view date) {
    if (!coverage.isActive) return false;
    if (coverage.startDate && !coverage.startDate->empty() && date < std::string_view(*coverage.startDate)) return false;
    if (coverage.expiryDate && !coverage.expiryDate->empty() && date > std::string_view(*coverage.expiryDate))
        return false;
    return true;
}

// Whatever is not "tpa" is named as an insurer, whereas payerGatewayLabel shows an unknown gateway
// as its raw text.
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

// Built once and shared; the views point at string literals, so they stay valid for the whole run.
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
