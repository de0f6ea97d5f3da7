/*
 * Walks a FHIR message Bundle and collects every reason it may not leave, instead of stopping at
 * the first. The small readers at the top turn absent or wrongly typed members into null or empty
 * text, so the rules below can chain lookups without guarding each step. outgoingRequestProblems
 * reads the header from the first entry, applies a rule set per resource type, then compares dates
 * gathered across resources. Only when no named rule fires does the generic search for empty
 * values run. requireSendableRequest turns a non-empty result into an exception.
 */
#include "health/insurance/nphies/nphies_request_check.h"

#include <algorithm>
#include <optional>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "health/insurance/claim_records.h"
#include "health/insurance/nphies/nphies_text.h"

namespace tesvar {

namespace {

// Hands back a shared null for a non-object or a missing key, so nested calls fall through to null
// instead of throwing. The reference points into the object passed in, which must outlive it.
const FhirJson& memberOf(const FhirJson& object, const char* key) {
    static const FhirJson kNone;
    if (!object.is_object()) return kNone;
    const auto it = object.find(key);
    return it == object.end() ? kNone : *it;
}

// A missing member, a non-string value and blank text all come back as "", so an identifier stored
// as a JSON number counts as empty.
std::string textOf(const FhirJson& object, const char* key) {
    const FhirJson& v = memberOf(object, key);
    return v.is_string() ? nphiesTrim(v.get<std::string>()) : std::string();
}

const FhirJson& firstOf(const FhirJson& list) {
    static const FhirJson kNone;
    return list.is_array() && !list.empty() ? list[0] : kNone;
}

// What is wrong with a patient's birth date for the exchange, which takes a Gregorian "yyyy-MM-dd" only: a
// Hijri date (a year of 1300–1599, in any of its written forms) would be read as a Gregorian one of six
// centuries ago, and a slash form fails the platform's validation. None when it may be sent.
std::optional<std::string> birthDateProblem(const std::string& birth) {
    int year = 0;
    // Reads at most four leading ASCII digits: "1445-03-02" gives 1445, while "15/03/1990" stops
    // at 15 with two digits and falls through to the format check.
    std::size_t digits = 0;
    while (digits < birth.size() && digits < 4 && birth[digits] >= '0' && birth[digits] <= '9') year = year * 10 + (birth[digits++] - '0');
    // Tested before the general check, whose year < 1900 condition would also catch these years
    // but give the less helpful message.
    if (digits == 4 && year >= 1300 && year <= 1599)
        return "تاريخ ميلاد المريض هجري (" + birth + ") — أدخله بالميلادي في ملف المريض";
    const auto valid = normalizeDateText(std::optional<std::string_view>(birth));
    // Comparing the normalised day with the original refuses text that had to be rewritten to
    // become a date, as well as a date with a time after it.
    if (!valid || valid->substr(0, 10) != birth || year < 1900)
        return "تاريخ ميلاد المريض (" + birth + ") ليس تاريخاً ميلادياً بصيغة yyyy-MM-dd — صحّحه في ملف المريض";
    return std::nullopt;
}

// The day the request's service was given: an eligibility request's servicedDate, or the first item's of a
// claim or prior authorisation; empty for other resources.
std::string serviceDateOf(const FhirJson& resource) {
    const std::string type = textOf(resource, "resourceType");
    if (type == "CoverageEligibilityRequest") return textOf(resource, "servicedDate");
    if (type != "Claim") return {};
    const FhirJson& items = memberOf(resource, "item");
    if (!items.is_array()) return {};
    // Items without a date are passed over, so the day may come from a later item than the first.
    for (const FhirJson& item : items)
        if (const std::string day = textOf(item, "servicedDate"); !day.empty()) return day;
    return {};
}

std::string firstCode(const FhirJson& codeable) { return textOf(firstOf(memberOf(codeable, "coding")), "code"); }

class Gaps {
public:
    void add(std::string text) {
        // The same gap can be found twice: a missing facility licence is seen in the header's
        // sender and again in the provider Organization, with identical text. The linear search
        // keeps one copy and the order of discovery.
        if (std::find(list_.begin(), list_.end(), text) == list_.end()) list_.push_back(std::move(text));
    }
    // Empties the collector, so call it once, after the last add.
    std::vector<std::string> take() { return std::move(list_); }

private:
    std::vector<std::string> list_;
};

// Any empty text or empty object left in the message: invalid wherever it is, named by its path when no
// clearer rule below has named it.
void findEmpty(const FhirJson& value, const std::string& path, std::vector<std::string>& out) {
    // Null, numbers and booleans match no branch and are not reported.
    if (value.is_string()) {
        if (nphiesTrim(value.get<std::string>()).empty()) out.push_back(path);
    } else if (value.is_object()) {
        if (value.empty()) out.push_back(path);
        for (auto it = value.begin(); it != value.end(); ++it) findEmpty(it.value(), path + "." + it.key(), out);
    } else if (value.is_array()) {
        // Empty arrays are excused when the path contains either diagnosis name, for example
        // "Bundle.entry[1].resource.item[0].diagnosisSequence". Empty texts and objects under the
        // same path are still reported.
        if (value.empty() && path.find(".diagnosis") == std::string::npos &&
            path.find("diagnosisSequence") == std::string::npos)
            out.push_back(path);
        for (std::size_t i = 0; i < value.size(); ++i) findEmpty(value[i], path + "[" + std::to_string(i) + "]", out);
    }
}

void checkClaim(const FhirJson& claim, Gaps& gaps) {
    const bool priorAuth = textOf(claim, "use") == "preauthorization";
    if (textOf(firstOf(memberOf(claim, "identifier")), "value").empty())
        gaps.add(priorAuth ? "رقم طلب الموافقة فارغ" : "رقم المطالبة فارغ");
    const FhirJson& items = memberOf(claim, "item");
    if (!items.is_array() || items.empty()) gaps.add("لا خدمات في الطلب");
    const std::string medication = std::string(kNphiesCanonicalBase) + "/terminology/CodeSystem/medication-codes";
    if (items.is_array())
        for (const FhirJson& item : items) {
            // Only the first coding of an item is judged; further codings are not looked at here.
            const FhirJson& coding = firstOf(memberOf(memberOf(item, "productOrService"), "coding"));
            const std::string display = textOf(coding, "display");
            const std::string code = textOf(coding, "code");
            if (code.empty()) gaps.add("الخدمة «" + display + "» بلا رمز موحّد");
            else if (textOf(coding, "system") == medication && (code.size() != 14 || !medicationGtin(code)))
                gaps.add("الدواء «" + display + "» بلا رمز GTIN من 14 رقمًا");
        }
    const std::string type = firstCode(memberOf(claim, "type"));
    // Only an oral prior authorisation needs the complaint; an oral claim passes without it. One
    // supportingInfo entry with the chief-complaint category and non-blank text is enough.
    if (priorAuth && type == "oral") {
        bool complaint = false;
        const FhirJson& info = memberOf(claim, "supportingInfo");
        if (info.is_array())
            for (const FhirJson& entry : info)
                if (firstCode(memberOf(entry, "category")) == "chief-complaint" &&
                    !textOf(memberOf(entry, "code"), "text").empty())
                    complaint = true;
        if (!complaint) gaps.add("الشكوى الرئيسية للزيارة فارغة");
    }
}

}  // namespace

std::vector<std::string> outgoingRequestProblems(const FhirJson& bundle) {
    Gaps gaps;
    const FhirJson& entries = memberOf(bundle, "entry");
    // Returning here also protects entries[0] below, which needs at least one element.
    if (!entries.is_array() || entries.empty()) {
        gaps.add("رسالة بلا محتوى");
        return gaps.take();
    }
    const FhirJson& header = memberOf(entries[0], "resource");
    if (textOf(memberOf(memberOf(header, "sender"), "identifier"), "value").empty())
        gaps.add("رقم ترخيص المنشأة في نفيس فارغ");
    const FhirJson& destination = firstOf(memberOf(header, "destination"));
    if (textOf(memberOf(memberOf(destination, "receiver"), "identifier"), "value").empty())
        gaps.add("معرّف الشركة في نفيس فارغ");
    // birth is filled only after birthDateProblem accepts it, so the later string comparison works
    // on yyyy-MM-dd text, where alphabetical order is date order. Birth 2024-05-10 with service
    // 2024-05-09 is a gap; the same day for both is not.
    std::string birth, served;
    for (const FhirJson& entry : entries) {
        const FhirJson& r = memberOf(entry, "resource");
        const std::string type = textOf(r, "resourceType");
        const FhirJson& identifier = firstOf(memberOf(r, "identifier"));
        // The first resource that yields a date wins. The comparison waits until the loop ends
        // because Patient and Claim may come in either order.
        if (served.empty()) served = serviceDateOf(r);
        if (type == "Patient") {
            if (textOf(identifier, "value").empty()) gaps.add("رقم هوية المريض فارغ");
            if (textOf(r, "birthDate").empty()) gaps.add("تاريخ ميلاد المريض فارغ");
            else if (auto problem = birthDateProblem(textOf(r, "birthDate"))) gaps.add(std::move(*problem));
            else birth = textOf(r, "birthDate");
            if (nphiesTrim(textOf(firstOf(memberOf(r, "name")), "text")).empty()) gaps.add(kPatientNameMissing);
        } else if (type == "Practitioner") {
            if (textOf(identifier, "value").empty()) gaps.add("الرقم المهني للطبيب (الهيئة السعودية للتخصصات) فارغ");
        } else if (type == "Coverage") {
            if (textOf(identifier, "value").empty()) gaps.add("رقم العضوية فارغ");
        } else if (type == "Organization") {
            // The resource id alone tells the two organisations apart: any id other than
            // "provider" is reported as the payer's.
            if (textOf(identifier, "value").empty())
                gaps.add(textOf(r, "id") == "provider" ? "رقم ترخيص المنشأة في نفيس فارغ" : "معرّف الشركة في نفيس فارغ");
        } else if (type == "Encounter") {
            if (textOf(identifier, "value").empty()) gaps.add("رقم الزيارة فارغ");
        } else if (type == "Claim") {
            checkClaim(r, gaps);
        }
    }
    // A patient born after the service was given is a typing slip in the file; the payer would refuse it.
    if (!birth.empty() && served.size() >= 10 && birth > served.substr(0, 10))
        gaps.add("تاريخ ميلاد المريض (" + birth + ") بعد تاريخ الخدمة (" + served.substr(0, 10) + ") — صحّحه في ملف المريض");
    std::vector<std::string> out = gaps.take();
    if (out.empty()) {
        // Nothing named is missing, yet an empty text would still make the message invalid.
        std::vector<std::string> paths;
        findEmpty(bundle, "Bundle", paths);
        for (const std::string& path : paths) out.push_back("حقل فارغ في الرسالة: " + path);
    }
    return out;
}

// NphiesService::exchangeMessage passes polls and eligibility requests through here as well as
// claims, so a rule added above must hold for those Bundles too or be tied to a resource type.
void requireSendableRequest(const FhirJson& bundle) {
    const std::vector<std::string> gaps = outgoingRequestProblems(bundle);
    if (gaps.empty()) return;
    std::string text = kRequestNotSent;
    for (std::size_t i = 0; i < gaps.size(); ++i) text += (i ? " · " : "") + gaps[i];
    throw BusinessRuleError(text);
}

}  // namespace tesvar
