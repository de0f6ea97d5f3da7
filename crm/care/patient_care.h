#pragma once
// What the patient's 360 file changes about the patient: the source, the referrer and the tags, and the
// marketing consent. One refusal of marketing lives in two places, the patient's consent and the opt-out
// list by number; the file keeps both in step, so no sender reaches a patient who withdrew.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crm/store/crm_context.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

inline constexpr std::string_view kSelfReferral = "لا يُحيل المريض نفسه";
inline constexpr std::string_view kPatientFileOptOutReason = "من ملف المريض";

// Split on "," or "،", each trimmed, blanks and repeats dropped, joined with ","; none when nothing is left:
// "VIP، سكري،، vip" → "VIP,سكري,vip".
std::optional<std::string> normalizePatientTags(std::string_view text);
// The stored tags as the dialog shows them: each "," as "، ".
std::string patientTagsForEditing(std::string_view stored);

// Needs "crm.pipeline"; "لا يُحيل المريض نفسه" when the referrer is the patient.
void savePatientReferral(const CrmContext& context, std::int64_t patientId, std::optional<std::int64_t> referrerId,
                         std::optional<std::int64_t> sourceId, std::string_view tags);
// Needs "crm.campaigns". Withdrawing sets marketing_consent 0 with the time and puts the patient's mobile
// (normalised) on the opt-out list with the reason "من ملف المريض"; giving it back clears both (an opt-out
// recorded elsewhere for the number stays).
void setPatientMarketingConsent(const CrmContext& context, std::int64_t patientId, bool consent);
// True when either store says the patient refuses marketing: consent 0, or the mobile on the opt-out list.
bool patientRefusesMarketing(DataGateway& gateway, std::int64_t patientId);

}  // namespace tesvar
