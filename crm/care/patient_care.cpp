/*
 * Edits a patient's referral data and marketing consent, and answers whether the patient refuses
 * marketing. Consent lives in patients and in crm_optouts, so the setter changes both in one
 * transaction and the reader asks both.
 */
#include "crm/care/patient_care.h"

#include <algorithm>
#include <vector>

#include "company/messaging/mobile_optouts.h"
#include "company/messaging/whatsapp_outbox.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

std::optional<std::string> normalizePatientTags(std::string_view text) {
    std::string unified(text);
    const std::string arabicComma = "\xD8\x8C";  // "،"
    // Each pass swaps one Arabic comma for a plain one, so the loop ends when none is left.
    for (std::size_t at; (at = unified.find(arabicComma)) != std::string::npos;) unified.replace(at, arabicComma.size(), ",");
    std::vector<std::string> tags;
    std::size_t start = 0;
    // `<=` lets the empty piece after a last comma through: "a," reaches start 2 at size 2, finds
    // a blank tag, drops it and stops.
    while (start <= unified.size()) {
        const std::size_t comma = unified.find(',', start);
        const std::string_view tag = utf8::trim(std::string_view(unified).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start));
        // Compared byte for byte, so tags that differ only in case are both kept.
        if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.emplace_back(tag);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (tags.empty()) return std::nullopt;
    std::string joined;
    for (const auto& t : tags) joined += (joined.empty() ? "" : ",") + t;
    return joined;
}

std::string patientTagsForEditing(std::string_view stored) {
    std::string out;
    // Going byte by byte is sound in UTF-8: a plain comma never occurs inside a longer character.
    for (const char c : stored) {
        if (c == ',') out += "، ";
        else out += c;
    }
    return out;
}

void savePatientReferral(const CrmContext& context, std::int64_t patientId, std::optional<std::int64_t> referrerId,
                         std::optional<std::int64_t> sourceId, std::string_view tags) {
    context.requirePermission("crm.pipeline");
    if (referrerId && *referrerId == patientId) throw BusinessRuleError(std::string(kSelfReferral));
    // All three columns are overwritten, so an empty source, referrer or tag text clears what was
    // stored. A count of 0 means that no such patient exists.
    if (context.db().execute("UPDATE patients SET source_id = ?, referred_by = ?, tags = ? WHERE id = ?",
                             {sourceId, referrerId, normalizePatientTags(tags), patientId}) == 0)
        throw BusinessRuleError("المريض غير موجود");
}

void setPatientMarketingConsent(const CrmContext& context, std::int64_t patientId, bool consent) {
    context.requirePermission("crm.campaigns");
    DataGateway& db = context.db();
    // No result means no patient; a result holding NULL means a patient without a mobile, whose
    // consent can still be changed.
    const auto mobile = queryScalar(db, "SELECT mobile FROM patients WHERE id = ?", {patientId});
    if (!mobile) throw BusinessRuleError("المريض غير موجود");
    const std::string number = mobile->isNull() ? std::string() : normalizeMobileIntl(mobile->toText());
    const std::string now = context.nowIso();
    db.transaction(
        [&] {
            db.execute("UPDATE patients SET marketing_consent = ?, opt_out_at = ? WHERE id = ?",
                       {consent ? 1 : 0, consent ? Value() : Value(now), patientId});
            // Leaves only the lambda: the consent written above is kept, and just the list by
            // number is skipped.
            if (number.empty()) return;
            if (consent) {
                db.execute("DELETE FROM crm_optouts WHERE mobile = ? AND reason = ?",
                           {number, std::string(kPatientFileOptOutReason)});
            } else {
                // A number already on the list keeps its own reason and time.
                db.execute("INSERT OR IGNORE INTO crm_optouts (mobile, at, reason) VALUES (?, ?, ?)",
                           {number, now, std::string(kPatientFileOptOutReason)});
            }
        },
        [] {});
}

// An unknown patient gives false. A NULL consent is not a refusal by itself; the opt-out list then
// decides.
bool patientRefusesMarketing(DataGateway& gateway, std::int64_t patientId) {
    const Rows rows = gateway.query("SELECT marketing_consent, mobile FROM patients WHERE id = ?", {patientId});
    if (rows.empty()) return false;
    if (!rows.front()["marketing_consent"].isNull() && rows.front().integer("marketing_consent") == 0) return true;
    return isMobileOptedOut(gateway, rows.front().text("mobile"));
}

}  // namespace tesvar
