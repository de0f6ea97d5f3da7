/*
 * Turns Wasfaty's settings into addresses and headers, and its replies into WasfatyPrescription
 * records. A reply body passes through decodeWasfatyBody and then parseWasfatyReply, which unwraps
 * plain JSON or hands a FHIR Bundle to its own reader; both readers end in the same record with
 * status "open". Settings are read through wasfatySetting, so trimming and defaults apply alike to
 * the checks and to the request built from them. The drug list also has a stored JSON form,
 * written and read back by the two payload functions.
 */
#include "health/pharmacy/wasfaty_records.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/format/numbers.h"
#include "core/format/outside_json.h"
#include "core/format/outside_number.h"
#include "core/format/untrusted_text.h"
#include "core/format/utf8.h"
#include "health/pharmacy/pharmacy_errors.h"

namespace tesvar {
namespace {

using json = nlohmann::ordered_json;

// Used when the setting is missing or blank. {key} is filled in by wasfatyHeaders, {rx} and {id}
// by wasfatyUrl.
constexpr const char* kWasfatyDefaultAuthHeader = "Authorization: Bearer {key}";
constexpr const char* kWasfatyDefaultFetchPath = "/prescriptions/{rx}?national_id={id}";
constexpr const char* kWasfatyDefaultDispensePath = "/prescriptions/{rx}/dispense";
// Wrappers and objects standing for a text are followed no deeper than this.
constexpr int kWasfatyMaxWrapperDepth = 8;

std::string wasfatyTrim(std::string_view text) { return std::string(utf8::trim(text)); }

std::string wasfatyLower(std::string text) { return utf8::asciiLower(text); }

// The search resumes after the inserted text, so a replacement that itself contains the searched
// text is not expanded again. The searched text must not be empty: it would match at every
// position and the loop would not end.
void replaceEvery(std::string& text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// The length 3 is given explicitly because the literal contains a NUL; without it the view would
// end before that character and NUL would go unnoticed.
bool hasLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A JSON value as the reader compares it: a text as it stands, anything else in its JSON form.
std::string wasfatyValueText(const json& value) {
    // Null and a missing member both end up as empty text, which the readers take as "not given".
    if (value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>();
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The order of the keys is their priority: with {"code": " ", "gtin": "628"} and the keys code,
// gtin, the blank code is passed over and "628" is found. The pointer leads into the object, so it
// is valid only while that object lives unchanged.
const json* pickFilledValue(const json& object, std::initializer_list<const char*> keys) {
    if (!object.is_object()) return nullptr;
    for (const char* key : keys) {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null()) continue;
        // Zero, false and an empty object count as filled, since their JSON forms "0", "false" and
        // "{}" are not blank.
        if (!utf8::trim(wasfatyValueText(*it)).empty()) return &*it;
    }
    return nullptr;
}

// A text may come wrapped in an object: for {"name": {"text": "X"}} the key name yields the inner
// object, and the second call finds "X". The depth bound keeps a reply from driving the recursion
// further; beyond it the text reads as empty.
std::string pickFilledTextAt(const json& object, std::initializer_list<const char*> keys, int depth) {
    const json* value = pickFilledValue(object, keys);
    if (!value) return {};
    if (value->is_object()) {
        if (depth >= kWasfatyMaxWrapperDepth) return {};
        return pickFilledTextAt(*value, {"text", "display", "name", "value"}, depth + 1);
    }
    return wasfatyTrim(wasfatyValueText(*value));
}

std::string pickFilledText(const json& object, std::initializer_list<const char*> keys) {
    return pickFilledTextAt(object, keys, 0);
}

std::optional<std::string> noneIfEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// A number, or a text with its thousands commas removed read as a real; 0 when unreadable.
double wasfatyNumber(const json& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return 0;
    std::string t = wasfatyTrim(value.get<std::string>());
    t.erase(std::remove(t.begin(), t.end(), ','), t.end());
    if (t.empty()) return 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // The whole text must be a number: "1,250.5" gives 1250.5, but "12 mg" stops at the space and
    // gives 0.
    if (end != t.c_str() + t.size()) return 0;
    return v;
}

// The comparison is also false for NaN, which therefore becomes 1. A fraction such as 0.5 stays as
// it is.
double packsOrOne(double qty) { return qty > 0 ? qty : 1; }

// The packs of one drug as the platform sent them: none given reads as 1 pack, and so does 0; anything else
// must be a finite number of packs from 0 to kWasfatyMaxPacks (a text may carry thousands commas and
// Arabic-Indic digits), or the whole prescription is refused with the reason ("1e309", -3 and "nan" are
// never taken as infinity or as one pack).
double replyPacks(const json* value, std::string_view prescriptionNo, std::string_view drug) {
    // Missing, null and blank quantities are settled before the strict reader, so that they count
    // as one pack and do not refuse the prescription.
    if (!value || value->is_null()) return 1;
    if (value->is_string() && utf8::trim(value->get_ref<const std::string&>()).empty()) return 1;
    const OutsideNumber packs = readOutsideJsonNumber(*value, {0, kWasfatyMaxPacks}, true);
    if (!packs)
        throw StateFailure("الوصفة " + std::string(prescriptionNo) + ": كمية الدواء «" + std::string(drug) + "» " +
                           packs.problem + " — لم تُحفظ الوصفة");
    // Zero lies within the accepted range and becomes 1 only here.
    return packsOrOne(*packs.value);
}

// Compares exactly, so the caller must lower the case first. An empty status matches nothing: a
// reply that gives no status is treated as open.
bool isClosedPlainStatus(const std::string& status) {
    // Besides the closed states, a prescription on hold, a draft and a stopped one are not to be served.
    static const char* closed[] = {"dispensed", "completed", "cancelled", "canceled", "expired", "on-hold", "draft", "stopped"};
    return std::any_of(std::begin(closed), std::end(closed), [&](const char* s) { return status == s; });
}

// Peels wrappers one call at a time until it reaches the object holding the prescription, then
// reads that. Nothing is returned for a non-object or too many wrappers; a closed prescription or
// a bad quantity throws StateFailure.
std::optional<WasfatyPrescription> readPlainReply(const json& reply, std::string_view nationalId,
                                                  std::string_view prescriptionNo, int depth) {
    if (!reply.is_object()) return std::nullopt;
    // Tested at each level, so a Bundle inside "data" is recognised too. The contains test must
    // come first: operator[] on a const object requires the key to exist.
    if (reply.contains("resourceType") && reply["resourceType"] == "Bundle")
        return readFhirPrescriptionBundle(reply, prescriptionNo, nationalId);
    // Only an object is entered. When "data" holds a list or a text, the fields are read from the
    // current level.
    if (const json* inner = pickFilledValue(reply, {"data", "prescription", "result"}); inner && inner->is_object()) {
        if (depth >= kWasfatyMaxWrapperDepth) return std::nullopt;
        return readPlainReply(*inner, nationalId, prescriptionNo, depth + 1);
    }
    const std::string status = wasfatyLower(pickFilledText(reply, {"status", "state"}));
    // Stops before any drug is read, so a closed prescription is reported by its status even if
    // one of its quantities is unreadable.
    if (isClosedPlainStatus(status))
        throw StateFailure("الوصفة " + std::string(prescriptionNo) + " حالتها في وصفتي: " + status);
    // A lasting empty object for the reference below to bind to. Lookups in it find nothing, so
    // the fallbacks on the reply itself take over without a separate branch.
    static const json kEmpty = json::object();
    const json& patient = reply.contains("patient") && reply["patient"].is_object() ? reply["patient"] : kEmpty;

    WasfatyPrescription out;
    if (const json* items = pickFilledValue(reply, {"items", "medications", "lines", "drugs"}); items && items->is_array()) {
        for (const json& item : *items) {
            if (!item.is_object()) continue;
            const std::string itemStatus = wasfatyLower(pickFilledText(item, {"status"}));
            // Drugs already served or cancelled are left out one by one while the prescription
            // stays open. If that removes them all, the result is a prescription with an empty
            // drug list, not "not found".
            if (itemStatus == "dispensed" || itemStatus == "cancelled") continue;
            WasfatyDrug drug;
            drug.drug = pickFilledText(item, {"drug_name", "name", "trade_name", "description", "generic_name", "medication"});
            // Comes before the quantity is read, so a nameless entry is dropped and cannot refuse
            // the whole prescription.
            if (drug.drug.empty()) continue;
            drug.sfdaCode = noneIfEmpty(pickFilledText(item, {"sfda_code", "sfda", "code", "gtin", "drug_code"}));
            drug.qty = replyPacks(pickFilledValue(item, {"quantity", "qty", "dispense_qty", "packs"}), prescriptionNo, drug.drug);
            drug.dose = noneIfEmpty(pickFilledText(item, {"dose", "dosage", "instructions", "sig"}));
            out.drugs.push_back(std::move(drug));
        }
    }
    out.extNo = pickFilledText(reply, {"prescription_no", "rx_no", "prescriptionNumber", "number", "id"});
    // A reply that omits its number gets the one that was asked for, which the dispense report
    // later sends.
    if (out.extNo.empty()) out.extNo = std::string(prescriptionNo);
    out.idNo = pickFilledText(patient, {"national_id", "id_no", "identity", "nationalId"});
    if (out.idNo.empty()) out.idNo = pickFilledText(reply, {"national_id", "id_no", "patient_id"});
    // The patient object comes first, then the reply, then the identity asked for. The client
    // compares idNo with that same identity, so this last fallback passes its check.
    if (out.idNo.empty()) out.idNo = std::string(nationalId);
    std::string name = pickFilledText(patient, {"name", "full_name"});
    if (name.empty()) name = pickFilledText(reply, {"patient_name"});
    out.patientName = noneIfEmpty(std::move(name));
    std::vector<std::string> parts;
    for (std::string part : {pickFilledText(reply, {"prescriber", "doctor", "physician", "doctor_name"}),
                             pickFilledText(reply, {"facility", "facility_name", "hospital"})})
        if (!part.empty()) parts.push_back(std::move(part));
    // Prescriber and facility share one field: "A" and "B" give "A — B", one alone stands without
    // the dash, and neither leaves the field unset.
    if (!parts.empty()) out.prescriber = parts.size() == 2 ? parts[0] + " — " + parts[1] : parts[0];
    out.status = "open";
    return out;
}

// Returns a reference to a lasting null when the object or the key is missing, so lookups can be
// chained through absent levels without a test at each. Otherwise the reference leads into the
// argument, which must outlive it.
const json& memberOrNull(const json& object, const char* key) {
    static const json kNull;
    if (!object.is_object()) return kNull;
    const auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

// Same convention as memberOrNull: a non-list or an empty list gives the lasting null.
const json& firstElement(const json& list) {
    static const json kNull;
    return list.is_array() && !list.empty() ? list.front() : kNull;
}

}  // namespace

// Each drug is written with the same five keys, null where a value is missing, so reading back can
// tell a missing code from an empty one. Invalid UTF-8 is replaced rather than thrown on.
std::string wasfatyDrugsToPayload(const std::vector<WasfatyDrug>& drugs) {
    json list = json::array();
    for (const WasfatyDrug& d : drugs) {
        json o = json::object();
        o["drug"] = d.drug;
        o["sfda_code"] = d.sfdaCode ? json(*d.sfdaCode) : json(nullptr);
        o["qty"] = d.qty;
        o["dose"] = d.dose ? json(*d.dose) : json(nullptr);
        o["item_id"] = d.itemId ? json(*d.itemId) : json(nullptr);
        list.push_back(std::move(o));
    }
    return list.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Parses without exceptions: unreadable text becomes a discarded value, which is not an array, and
// gives an empty list. List elements that are not objects are skipped.
std::vector<WasfatyDrug> wasfatyDrugsFromPayload(std::string_view payload) {
    std::vector<WasfatyDrug> out;
    const json list = json::parse(payload.begin(), payload.end(), nullptr, false);
    if (!list.is_array()) return out;
    for (const json& o : list) {
        if (!o.is_object()) continue;
        WasfatyDrug d;
        d.drug = wasfatyValueText(memberOrNull(o, "drug"));
        if (const json& v = memberOrNull(o, "sfda_code"); !v.is_null()) d.sfdaCode = wasfatyValueText(v);
        // A missing or unreadable stored quantity becomes 0, not the one pack that replyPacks
        // assumes for a reply that gives none.
        d.qty = wasfatyNumber(memberOrNull(o, "qty"));
        if (const json& v = memberOrNull(o, "dose"); !v.is_null()) d.dose = wasfatyValueText(v);
        // Through a checked conversion: a stored copy that was changed outside the program holds no id beyond
        // the 64-bit range.
        if (const json& v = memberOrNull(o, "item_id"); !v.is_null())
            d.itemId = v.is_number_integer() && !v.is_number_unsigned() ? std::optional(v.get<std::int64_t>())
                                                                         : truncatedInt64(wasfatyNumber(v));
        out.push_back(std::move(d));
    }
    return out;
}

WasfatySettings::WasfatySettings(WasfatySettingsMap settings, std::optional<EnvironmentMap> environment)
    : settings_(std::move(settings)), environment_(std::move(environment)) {}

// A blank value counts as missing. Three keys then have a default; any other gives empty text,
// which checkWasfatySettings relies on to report a missing pharmacy number.
std::string WasfatySettings::wasfatySetting(std::string_view key) const {
    const auto it = settings_.find(key);
    std::string value = it == settings_.end() ? std::string() : wasfatyTrim(it->second);
    if (!value.empty()) return value;
    if (key == "wasfaty.auth_header") return kWasfatyDefaultAuthHeader;
    if (key == "wasfaty.fetch_path") return kWasfatyDefaultFetchPath;
    if (key == "wasfaty.dispense_path") return kWasfatyDefaultDispensePath;
    return {};
}

// Reads the map directly, without trimming: only the exact text "patient" selects that mode, and
// everything else, including a missing setting, means "account".
std::string WasfatySettings::wasfatyBillingMode() const {
    const auto it = settings_.find("wasfaty.billing");
    return it != settings_.end() && it->second == "patient" ? "patient" : "account";
}

// With the start fixed at 0, rfind tests the prefix alone. The comparison is case-sensitive, so an
// upper-case scheme counts as not linked.
bool WasfatySettings::isWasfatyLinked() const { return wasfatySetting("wasfaty.endpoint").rfind("https://", 0) == 0; }

// Gives the host with its port, if one is written: from "u@h:8443/v1" after the scheme it keeps
// "h:8443". Without "://" the result is empty.
std::string WasfatySettings::wasfatyKeyHost() const {
    const std::string endpoint = wasfatySetting("wasfaty.endpoint");
    const std::size_t scheme = endpoint.find("://");
    if (scheme == std::string::npos) return {};
    std::string rest = endpoint.substr(scheme + 3);
    // The path and query are cut off before '@' is looked for, or an '@' in a query would be taken
    // for the end of the user part.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    return rest;
}

std::optional<std::string> WasfatySettings::environmentValue(std::string_view name) const {
    // A supplied map replaces the process environment entirely: a name missing from it is not
    // looked up with getenv.
    if (environment_) {
        const auto it = environment_->find(name);
        if (it == environment_->end()) return std::nullopt;
        return it->second;
    }
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

// Collects every problem instead of stopping at the first, so the user can correct them together.
// An empty list means the settings can be used.
std::vector<std::string> WasfatySettings::checkWasfatySettings() const {
    std::vector<std::string> problems;
    if (!isWasfatyLinked()) problems.emplace_back("عنوان واجهة وصفتي غير مضبوط (https)");
    const std::string pharmacy = wasfatySetting("wasfaty.pharmacy_id");
    if (pharmacy.empty()) problems.emplace_back("رقم الصيدلية في وصفتي غير مضبوط");
    const std::string header = wasfatySetting("wasfaty.auth_header");
    const std::string key = environmentValue(kWasfatySecretVariable).value_or("");
    // The key is required only when the header template has a place for it; a template with a
    // fixed value needs no environment variable.
    if (header.find("{key}") != std::string::npos && key.empty())
        problems.emplace_back("مفتاح وصفتي غير مضبوط في متغيّر البيئة TESVAR_WASFATY_SECRET");
    bool unsafe = hasLineBreakOrNul(pharmacy) || hasLineBreakOrNul(header);
    // Splits the template at the first colon just as wasfatyHeaders does, so the name judged here
    // is the name that would be sent. The key is examined only if it would be inserted.
    const std::size_t colon = header.find(':');
    if (colon != std::string::npos && colon >= 1) {
        if (!isHttpToken(utf8::trim(std::string_view(header).substr(0, colon)))) unsafe = true;
        if (header.find("{key}") != std::string::npos && hasLineBreakOrNul(key)) unsafe = true;
    }
    // One message covers the header, the key and the pharmacy number, and it does not repeat their
    // values.
    if (unsafe) problems.emplace_back("ترويسة مفتاح وصفتي أو رقم الصيدلية فيها محارف ممنوعة");
    return problems;
}

// Throws one StateFailure holding all the problems, one per line, and returns silently when there
// are none.
void WasfatySettings::requireWasfatyConfigured() const {
    const auto problems = checkWasfatySettings();
    if (problems.empty()) return;
    std::string message;
    for (const std::string& p : problems) message += (message.empty() ? "" : "\n") + p;
    throw StateFailure(message);
}

// The two fixed headers come first, then the key header, then the pharmacy number. The last two
// are left out when they are missing or unusable; nothing is thrown here.
std::vector<std::pair<std::string, std::string>> WasfatySettings::wasfatyHeaders() const {
    std::vector<std::pair<std::string, std::string>> headers = {{"Accept", "application/json"},
                                                                {"Content-Type", "application/json; charset=utf-8"}};
    const std::string header = wasfatySetting("wasfaty.auth_header");
    const std::size_t colon = header.find(':');
    if (colon != std::string::npos && colon >= 1) {
        const std::string name = wasfatyTrim(std::string_view(header).substr(0, colon));
        std::string value = wasfatyTrim(std::string_view(header).substr(colon + 1));
        // The key goes in after the split at the colon, so a colon inside it cannot move the
        // split: the key "a:b" in the default template gives the value "Bearer a:b".
        replaceEvery(value, "{key}", environmentValue(kWasfatySecretVariable).value_or(""));
        // A header that could split the request is never sent, even by a caller that did not check first.
        if (isHttpToken(name) && !hasLineBreakOrNul(value)) headers.emplace_back(name, std::move(value));
    }
    const std::string pharmacy = wasfatySetting("wasfaty.pharmacy_id");
    if (!pharmacy.empty() && !hasLineBreakOrNul(pharmacy)) headers.emplace_back("X-Pharmacy-Id", pharmacy);
    return headers;
}

// Fills the path in a single pass from left to right. With the default fetch path, number "A/1"
// and identity "10" give "/prescriptions/A%2F1?national_id=10", so a slash in a number cannot add
// a path segment.
std::string WasfatySettings::wasfatyUrl(std::string_view pathKey, std::string_view nationalId,
                                        std::string_view prescriptionNo) const {
    // Slashes at the end of the base are dropped and a missing one at the start of the path is
    // added below, so "v1/" with "rx" and "v1" with "/rx" both give "v1/rx".
    std::string base = wasfatySetting("wasfaty.endpoint");
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string path = wasfatySetting(pathKey);
    // Values are encoded before they go in, so a value holding "{id}" is never replaced again.
    std::string out;
    std::size_t pos = 0;
    while (pos < path.size()) {
        // Near the end of the path compare looks at the characters that remain, so an unfinished
        // "{r" simply does not match and is copied as it stands.
        if (path.compare(pos, 4, "{rx}") == 0) {
            out += percentEncodeComponent(prescriptionNo);
            pos += 4;
        } else if (path.compare(pos, 4, "{id}") == 0) {
            out += percentEncodeComponent(nationalId);
            pos += 4;
        } else if (path.compare(pos, 10, "{pharmacy}") == 0) {
            out += percentEncodeComponent(wasfatySetting("wasfaty.pharmacy_id"));
            pos += 10;
        } else {
            out += path[pos++];
        }
    }
    if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
    return base + out;
}

// Letters, digits and - . _ ~ pass through; every other byte becomes % and two upper-case hex
// digits. It works on bytes, so a UTF-8 letter of two bytes such as "é" becomes "%C3%A9".
std::string percentEncodeComponent(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Through unsigned char, because a byte above 127 may be negative as char and would then
        // index before the start of the hex table.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
            c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Accepts the characters HTTP allows in a header name. A space, a colon, a line break or a
// non-ASCII byte fails, and so does an empty name.
bool isHttpToken(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

std::string wasfatyErrorText(int status, const json& reply) {
    // A refused login gets a fixed text that points at the settings, whatever the reply says.
    if (status == 401 || status == 403) return "رفضت وصفتي الدخول — تحقّق من المفتاح ورقم الصيدلية";
    std::string detail;
    if (reply.is_object()) {
        // The first of these keys that is not null decides, and later ones are not consulted:
        // status 422 with {"message": "bad rx"} ends as "(422): bad rx" after the platform's name.
        for (const char* key : {"message", "error_description", "error"}) {
            const auto it = reply.find(key);
            if (it != reply.end() && !it->is_null()) {
                detail = wasfatyValueText(*it);
                break;
            }
        }
    }
    // A reply that was not JSON arrives as a string. It is quoted only when short, so that a whole
    // error page does not end up in the message.
    if (detail.empty() && reply.is_string() && utf8::length(reply.get<std::string>()) < 200) detail = reply.get<std::string>();
    std::string out = "وصفتي (" + std::to_string(status) + ")";
    if (!detail.empty()) out += ": " + detail;
    return out;
}

std::optional<WasfatyPrescription> parseWasfatyReply(const json& reply, std::string_view nationalId,
                                                     std::string_view prescriptionNo) {
    return readPlainReply(reply, nationalId, prescriptionNo, 0);
}

// Gathers the resources, takes the patient from the first Patient, then builds one drug per active
// MedicationRequest. Nothing is returned only when the bundle has no such request at all; if none
// of them is active, the result is a prescription without drugs.
std::optional<WasfatyPrescription> readFhirPrescriptionBundle(const json& bundle, std::string_view prescriptionNo,
                                                              std::string_view nationalId) {
    // Pointers into the bundle, not copies, so the bundle must stay unchanged until the function
    // returns.
    std::vector<const json*> resources;
    if (const json& entry = memberOrNull(bundle, "entry"); entry.is_array())
        for (const json& e : entry)
            if (const json& r = memberOrNull(e, "resource"); r.is_object()) resources.push_back(&r);
    const auto isType = [](const json* r, const char* type) { return wasfatyValueText(memberOrNull(*r, "resourceType")) == type; };
    if (std::none_of(resources.begin(), resources.end(), [&](const json* r) { return isType(r, "MedicationRequest"); }))
        return std::nullopt;

    std::string identity, patientName;
    for (const json* r : resources) {
        if (!isType(r, "Patient")) continue;
        identity = wasfatyTrim(wasfatyValueText(memberOrNull(firstElement(memberOrNull(*r, "identifier")), "value")));
        const json& name = firstElement(memberOrNull(*r, "name"));
        patientName = wasfatyTrim(wasfatyValueText(memberOrNull(name, "text")));
        // The ready-made name text is preferred. Without it the given names and the family name
        // are joined by spaces: given ["A", "B"] and family "C" make "A B C".
        if (patientName.empty()) {
            std::vector<std::string> parts;
            if (const json& given = memberOrNull(name, "given"); given.is_array())
                for (const json& g : given)
                    if (const std::string t = wasfatyTrim(wasfatyValueText(g)); !t.empty()) parts.push_back(t);
            if (const std::string family = wasfatyTrim(wasfatyValueText(memberOrNull(name, "family"))); !family.empty())
                parts.push_back(family);
            for (const std::string& p : parts) patientName += (patientName.empty() ? "" : " ") + p;
        }
        break;
    }

    WasfatyPrescription out;
    std::string group, prescriber;
    for (const json* r : resources) {
        if (!isType(r, "MedicationRequest")) continue;
        // Only an active request (FHIR R4's status; none given means active) may be served: one on hold or
        // a draft is not yet a prescription to dispense.
        const json& statusValue = memberOrNull(*r, "status");
        const std::string status = statusValue.is_null() ? "active" : wasfatyValueText(statusValue);
        if (status != "active") continue;
        // The first active request that has a value supplies it for the whole prescription. This
        // comes before the drug's name is checked, so a request dropped for having no name can
        // still give the number and the prescriber.
        if (group.empty()) group = wasfatyTrim(wasfatyValueText(memberOrNull(memberOrNull(*r, "groupIdentifier"), "value")));
        if (prescriber.empty()) prescriber = wasfatyTrim(wasfatyValueText(memberOrNull(memberOrNull(*r, "requester"), "display")));
        const json& medication = memberOrNull(*r, "medicationCodeableConcept");
        const json& coding = firstElement(memberOrNull(medication, "coding"));
        WasfatyDrug drug;
        drug.drug = wasfatyTrim(wasfatyValueText(memberOrNull(medication, "text")));
        if (drug.drug.empty()) drug.drug = wasfatyTrim(wasfatyValueText(memberOrNull(coding, "display")));
        // As in the plain reader, a nameless drug is dropped before its quantity can refuse the
        // prescription.
        if (drug.drug.empty()) continue;
        // If any level is absent the chain ends in the lasting null, so the address is valid and
        // replyPacks reads it as one pack. The message names the group number once one is known,
        // otherwise the number asked for.
        drug.qty = replyPacks(&memberOrNull(memberOrNull(memberOrNull(*r, "dispenseRequest"), "quantity"), "value"),
                              group.empty() ? prescriptionNo : std::string_view(group), drug.drug);
        drug.sfdaCode = noneIfEmpty(wasfatyTrim(wasfatyValueText(memberOrNull(coding, "code"))));
        drug.dose = noneIfEmpty(wasfatyTrim(wasfatyValueText(memberOrNull(firstElement(memberOrNull(*r, "dosageInstruction")), "text"))));
        out.drugs.push_back(std::move(drug));
    }
    // The group number ties the requests of one prescription together; without one, the number
    // asked for stands in.
    out.extNo = group.empty() ? std::string(prescriptionNo) : group;
    out.idNo = identity.empty() ? std::string(nationalId) : identity;
    out.patientName = noneIfEmpty(patientName);
    out.prescriber = noneIfEmpty(prescriber);
    out.status = "open";
    return out;
}

// Repairs invalid UTF-8 first, so the depth test and the parser work on the same text. Depth is
// measured on that text before any JSON tree is built, and excess depth is the one case that
// returns nothing.
std::optional<json> decodeWasfatyBody(std::string_view body) {
    const std::string text = replaceInvalidUtf8(body);
    if (outsideJsonTooDeep(text)) return std::nullopt;
    json parsed = json::parse(text, nullptr, false);
    // Text that does not parse is kept whole as a JSON string, which lets wasfatyErrorText quote
    // it and the client tell cut JSON from a web page. An empty body becomes an empty string.
    if (parsed.is_discarded()) return json(text);
    return parsed;
}

}  // namespace tesvar
