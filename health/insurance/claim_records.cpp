/*
 * Turns claim codes, numbers and dates into the text that screens and forms show, and constructs
 * the claim store. The helpers work from their arguments alone, except the one-argument
 * leadingDatePart, which takes today's date itself.
 */
#include "health/insurance/claim_records.h"

#include "core/dates/dates.h"
#include "core/format/utf8.h"

namespace tesvar {

std::string claimStatusLabel(std::string_view status) {
    if (status == "draft") return "مسودة";
    if (status == "ready") return "جاهزة للإرسال";
    if (status == "queued") return "في طابور الإرسال";
    if (status == "submitted") return "مُرسلة";
    if (status == "accepted") return "مقبولة";
    if (status == "partial") return "مقبولة جزئياً";
    if (status == "rejected") return "مرفوضة";
    if (status == "paid") return "مدفوعة";
    if (status == "cancelled") return "ملغاة";
    return std::string(status);
}

std::string claimTypeLabel(std::string_view type) {
    if (type == "professional") return "عيادات خارجية";
    if (type == "institutional") return "تنويم";
    if (type == "oral") return "أسنان";
    if (type == "vision") return "بصريات";
    if (type == "pharmacy") return "صيدلية";
    return std::string(type);
}

std::string claimTypeLabel(std::string_view type, const std::optional<std::string>& visitType) {
    // Only the professional type is relabelled; an "institutional" claim of an emergency visit
    // keeps its own label.
    if (type == "professional" && visitType && *visitType == "emergency") return "طوارئ";
    return claimTypeLabel(type);
}

std::string claimNumberFor(std::int64_t claimId) { return "CL" + std::to_string(claimId); }
std::string priorAuthNumberFor(std::int64_t priorAuthId) { return "PA" + std::to_string(priorAuthId); }

std::string claimSentIdentifier(std::string_view claimNo, std::int64_t resubmission) {
    // Zero and below give the bare number, so asking for the sending before the first correction
    // (1 - 1 = 0) yields "CL12".
    if (resubmission <= 0) return std::string(claimNo);
    return std::string(claimNo) + "-" + std::to_string(resubmission);
}

bool isApprovalGranted(const std::optional<std::string>& status) {
    // No status at all counts as not granted, and it is tested before the value is read.
    return status && (*status == "approved" || *status == "partial");
}

std::string leadingDatePart(const LooseValue& value, std::string_view today) {
    const std::string text = value.toText();
    // Only the length is checked, so a caller that needs a real date must still parse the result.
    if (text.size() < 10) return std::string(today);
    return text.substr(0, 10);
}

std::string leadingDatePart(const LooseValue& value) { return leadingDatePart(value, todayIsoDate()); }

// Checks for an open database up front, since gateway() dereferences its pointer without a test.
ClaimStore::ClaimStore(HealthContext context) : context_(std::move(context)) { context_.db(); }

}  // namespace tesvar
