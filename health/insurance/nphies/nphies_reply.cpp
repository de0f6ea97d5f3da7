/*
 * Turns the raw answer of the insurance exchange into a list of NphiesOutcome values and writes
 * the message log around that work. receiveNphiesReply drives it: it inserts the raw text as a log
 * row, parses the body, has readNphiesReply walk the Bundle, then updates the row. The walk reads
 * one message at a time, collecting its header and issues before its responses, and calls itself
 * for a Bundle carried as an entry. The small JSON helpers return null or none for what is absent,
 * so the readers can chain them; a wrong type in selected fields, or an amount out of range,
 * throws and ends the whole reading. nphiesDecision and isNphiesError work on finished outcomes
 * and touch neither the JSON nor the database.
 */
#include "health/insurance/nphies/nphies_reply.h"
#include "health/insurance/nphies/nphies_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/untrusted_text.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "core/format/outside_json.h"
#include "core/format/utf8.h"

namespace tesvar {

namespace {

// Being noreturn, it can stand as the last statement of a function that must return a value, as in
// the catch block of parseNphiesReplyBody.
[[noreturn]] void unreadable(const std::string& what) { throw NphiesException(kNphiesReplyUnreadable, what); }

// A key holding JSON null counts as missing, and so does any key of something that is no object,
// so callers test for null once. The pointer leads into the document itself and is valid only
// while that document lives unchanged.
const FhirJson* member(const FhirJson& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A value as text: a string itself, a number or boolean in its JSON form; none otherwise.
std::optional<std::string> asText(const FhirJson* value) {
    // A number 12 gives "12" and true gives "true", so an identifier sent without quotes is still
    // read. Objects and lists give none.
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number() || value->is_boolean()) return value->dump();
    return std::nullopt;
}

// Numbers unchanged; text with "," removed and parsed; anything else 0. A value that is not finite or lies
// beyond the largest amount a payer could mean ("1e309" read as infinity) refuses the reply: stored, it would
// turn every total it enters into nonsense.
double asNumber(const FhirJson* value) {
    double out = 0;
    if (!value) return 0;
    if (value->is_number()) out = value->get<double>();
    else if (value->is_string()) out = toDoubleOrZero(LooseValue(value->get<std::string>()));
    // NaN passes every "greater than" test as false, so finiteness has to be tested separately
    // from the limit. The exception ends the reading of the whole reply, not just of this
    // response.
    if (!std::isfinite(out) || std::fabs(out) > kNphiesLargestAmount) unreadable("an amount out of range");
    return out;
}

// Only the end of the URL is compared, so the extension is recognised under whatever base address
// it is published.
bool isAdjudicationOutcome(const FhirJson& extension) {
    const std::optional<std::string> url = asText(member(extension, "url"));
    return url && url->ends_with("adjudication-outcome");
}

// An amount of a reply ({"value", "currency"}): the exchange works in riyals, so an amount in another
// currency refuses its response (the first such amount names the currency) rather than being stored as that
// many riyals. ISO 4217 writes codes in capitals; a payer writing "sar" still means riyals.
double riyalAmount(NphiesOutcome& o, const FhirJson* amount) {
    if (!amount) return 0;
    // An amount whose currency is missing, blank or not text skips this check and is read as
    // riyals.
    if (const FhirJson* currency = member(*amount, "currency"); currency && currency->is_string()) {
        std::string code = nphiesTrim(currency->get<std::string>());
        const std::string upper = utf8::asciiUpper(code);
        if (!code.empty() && upper != "SAR") {
            // The code came from outside: shown only when it is a code (three letters), in capitals.
            const bool plain = upper.size() == 3 && std::all_of(upper.begin(), upper.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
            // An earlier refusal is kept, so the text names the first foreign currency met. "usd"
            // is shown as "USD"; "US Dollar" is not three letters and is shown as "?".
            if (!o.refusal) o.refusal = kNphiesReplyOtherCurrency + (plain ? upper : std::string("?"));
            // The result is dropped on purpose: the call is made for its range check, so an absurd
            // amount refuses the reply in a foreign currency too.
            asNumber(member(*amount, "value"));
            return 0;
        }
    }
    return asNumber(member(*amount, "value"));
}

// Reads an item's number in whichever JSON form it arrives: 2, 2.0 and "2" all give 2. Whatever
// cannot be read gives 0, so such items share the key 0 in the per-item maps.
std::int64_t asSequence(const FhirJson* value) {
    if (!value) return 0;
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // The bound lies just under the largest 64-bit integer (about 9.22e18); converting a
        // double beyond that range to an integer is undefined behaviour in C++.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return 0;
        return static_cast<std::int64_t>(std::trunc(d));
    }
    if (value->is_string()) return parseIntOrNull(value->get<std::string>()).value_or(0);
    return 0;
}

// The first element of the object's "coding" list; none when missing or empty.
const FhirJson* firstCoding(const FhirJson* codeableConcept) {
    const FhirJson* list = codeableConcept ? member(*codeableConcept, "coding") : nullptr;
    // Only the first element is considered: if it is no object the result is none, even when a
    // later one would be usable.
    if (!list || !list->is_array() || list->empty() || !(*list)[0].is_object()) return nullptr;
    return &(*list)[0];
}

// Comparing the optional with the text is false when there is no code, so an entry without a
// category is simply no benefit.
bool isBenefit(const FhirJson& entry) {
    const FhirJson* coding = firstCoding(member(entry, "category"));
    const std::optional<std::string> code = asText(coding ? member(*coding, "code") : nullptr);
    return code == "benefit";
}

// Lets callers loop without a null test. The empty list is static because a reference is returned;
// a local one would be gone by the time the loop runs. A value that is no list is passed over
// silently, not refused.
const FhirJson& listOrEmpty(const FhirJson* value) {
    static const FhirJson kEmpty = FhirJson::array();
    return value && value->is_array() ? *value : kEmpty;
}

// Stricter than asText: absent or null gives none, but a value of another type, such as a number,
// refuses the reply.
std::optional<std::string> typedText(const FhirJson& resource, const char* key) {
    const FhirJson* v = member(resource, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) unreadable(std::string(key) + " is no text");
    return v->get<std::string>();
}

// The texts of one message's OperationOutcome resources, split by severity. They belong to the
// message as a whole, so outcomeOf copies them into each response of that message.
struct ReplyIssues {
    std::vector<std::string> errors;
    std::vector<std::string> notices;
};

// What the message's header says of the message it answers and of who sent it to whom.
struct ReplyHeader {
    // Stays "ok" when the message has no header or the header gives no code, so that absence alone
    // does not make isNphiesError report an error.
    std::string responseCode = "ok";
    std::optional<std::string> responseIdentifier;
    std::optional<std::string> sender;
    std::optional<std::string> receiver;
};

// An Organization reference's identifier as "system|value"; none without one.
std::optional<std::string> identifierKey(const FhirJson* reference) {
    const FhirJson* identifier = reference ? member(*reference, "identifier") : nullptr;
    if (!identifier || !identifier->is_object()) return std::nullopt;
    const std::optional<std::string> system = asText(member(*identifier, "system"));
    const std::optional<std::string> value = asText(member(*identifier, "value"));
    if (!system && !value) return std::nullopt;
    // The bar is written even when one half is missing: a value "123" without a system gives
    // "|123", which cannot be confused with a system "123" without a value ("123|").
    return system.value_or("") + "|" + value.value_or("");
}

// Reads one ClaimResponse or CoverageEligibilityResponse. Header and issues come from the message
// around it and must be complete before this is called.
NphiesOutcome outcomeOf(const FhirJson& resource, const ReplyHeader& header, const ReplyIssues& issues) {
    NphiesOutcome o;
    o.responseCode = header.responseCode;
    o.responseIdentifier = header.responseIdentifier;
    o.responseSender = header.sender;
    o.responseReceiver = header.receiver;
    o.notices = issues.notices;
    // Read without a check because readMessage calls this only after matching the type against a
    // known name.
    o.resourceType = resource.at("resourceType").get<std::string>();
    o.outcome = typedText(resource, "outcome");
    o.disposition = typedText(resource, "disposition");
    for (const FhirJson& extension : listOrEmpty(member(resource, "extension"))) {
        if (!isAdjudicationOutcome(extension)) continue;
        const FhirJson* coding = firstCoding(member(extension, "valueCodeableConcept"));
        o.adjudicationOutcome = asText(coding ? member(*coding, "code") : nullptr).value_or("");
    }
    const FhirJson& insurance = listOrEmpty(member(resource, "insurance"));
    // Only the first insurance entry counts. Without "inforce" the field stays none, which differs
    // from false; a value that is not a boolean is stored as false.
    if (!insurance.empty())
        if (const FhirJson* inforce = member(insurance[0], "inforce")) o.inforce = inforce->is_boolean() && inforce->get<bool>();
    // A preAuthRef of another type is ignored here, while typedText would refuse the reply for it.
    if (const FhirJson* ref = member(resource, "preAuthRef"); ref && ref->is_string()) o.preAuthRef = ref->get<std::string>();
    if (const FhirJson* request = member(resource, "request")) {
        if (!request->is_object()) unreadable("request is no object");
        if (const FhirJson* identifier = member(*request, "identifier")) {
            if (!identifier->is_object()) unreadable("request.identifier is no object");
            o.requestIdentifier = asText(member(*identifier, "value"));
        }
        if (const FhirJson* reference = member(*request, "reference")) {
            if (!reference->is_string()) unreadable("request.reference is no text");
            o.requestReference = reference->get<std::string>();
        }
    }
    if (const FhirJson* identifiers = member(resource, "identifier")) {
        if (!identifiers->is_array()) unreadable("identifier is no list");
        if (!identifiers->empty()) o.identifier = asText(member((*identifiers)[0], "value"));
    }
    // With several benefit totals the last one wins. With none, benefitTotal stays empty, which
    // isNphiesError treats differently from a benefit of 0.
    for (const FhirJson& total : listOrEmpty(member(resource, "total")))
        if (isBenefit(total)) {
            const FhirJson* amount = member(total, "amount");
            o.benefitTotal = riyalAmount(o, amount);
        }
    // The message's own errors go in first and the response's errors are appended after them, so
    // this assignment has to precede the loop.
    o.errors = issues.errors;
    for (const FhirJson& error : listOrEmpty(member(resource, "error"))) {
        const FhirJson* coding = firstCoding(member(error, "code"));
        const std::string code = asText(coding ? member(*coding, "code") : nullptr).value_or("");
        const std::string display = asText(coding ? member(*coding, "display") : nullptr).value_or("");
        // The trim removes the space left over when the code or the display is missing.
        o.errors.push_back(nphiesTrim(code + " " + display));
    }
    // A date that nphiesUtcMoment cannot read leaves decidedAt empty, and readMessage then fills
    // in the time of the message.
    if (const std::optional<std::string> created = typedText(resource, "created")) o.decidedAt = nphiesUtcMoment(*created);
    for (const FhirJson& item : listOrEmpty(member(resource, "item"))) {
        const std::int64_t sequence = asSequence(member(item, "itemSequence"));
        for (const FhirJson& adjudication : listOrEmpty(member(item, "adjudication"))) {
            if (isBenefit(adjudication)) {
                const FhirJson* amount = member(adjudication, "amount");
                // Assignment, not a sum: of two benefit adjudications with the same item sequence,
                // the later one stays.
                o.itemBenefits[sequence] = riyalAmount(o, amount);
            }
            // The approved quantity is a plain number under "value", not an amount with a
            // currency, so it bypasses riyalAmount but keeps the range check of asNumber.
            const FhirJson* category = firstCoding(member(adjudication, "category"));
            if (asText(category ? member(*category, "code") : nullptr) == "approved-quantity")
                o.itemQuantities[sequence] = asNumber(member(adjudication, "value"));
        }
        for (const FhirJson& extension : listOrEmpty(member(item, "extension")))
            if (isAdjudicationOutcome(extension)) {
                const FhirJson* coding = firstCoding(member(extension, "valueCodeableConcept"));
                // An empty code is not stored, so a key in itemOutcomes means that the item has an
                // outcome of its own.
                if (const auto code = asText(coding ? member(*coding, "code") : nullptr); code && !code->empty())
                    o.itemOutcomes[sequence] = *code;
            }
    }
    if (const FhirJson* period = member(resource, "preAuthPeriod")) {
        if (!period->is_object()) unreadable("preAuthPeriod is no object");
        // Kept as the payer wrote it, without the conversion to UTC that decidedAt gets.
        o.preAuthPeriodEnd = asText(member(*period, "end"));
    }
    return o;
}

// A payer's request for more information: what it is about (the first "about" reference, by identifier or
// by URL), its texts (each payload's "contentString", else the reason's text) and when it was asked.
NphiesOutcome infoRequestOf(const FhirJson& resource, const ReplyHeader& header) {
    NphiesOutcome o;
    o.responseCode = header.responseCode;
    o.responseIdentifier = header.responseIdentifier;
    o.responseSender = header.sender;
    o.responseReceiver = header.receiver;
    o.resourceType = "CommunicationRequest";
    o.identifier = std::nullopt;
    if (const FhirJson* identifiers = member(resource, "identifier")) {
        if (!identifiers->is_array()) unreadable("identifier is no list");
        if (!identifiers->empty()) o.identifier = asText(member((*identifiers)[0], "value"));
    }
    const FhirJson& about = listOrEmpty(member(resource, "about"));
    if (!about.empty()) {
        // Only the first reference is examined; a first element that is no object refuses the
        // reply.
        if (!about[0].is_object()) unreadable("about is no reference");
        if (const FhirJson* identifier = member(about[0], "identifier")) {
            if (!identifier->is_object()) unreadable("about.identifier is no object");
            o.requestIdentifier = asText(member(*identifier, "value"));
        }
        if (const FhirJson* reference = member(about[0], "reference")) {
            if (!reference->is_string()) unreadable("about.reference is no text");
            o.requestReference = reference->get<std::string>();
        }
    }
    std::string text;
    // Joins the pieces with " · " and skips missing or blank ones, so no separator stands alone:
    // "Report", " " and "X-ray" give "Report · X-ray".
    const auto add = [&text](const std::optional<std::string>& piece) {
        if (!piece) return;
        const std::string clean = nphiesTrim(*piece);
        if (clean.empty()) return;
        text += (text.empty() ? "" : " · ") + clean;
    };
    for (const FhirJson& payload : listOrEmpty(member(resource, "payload"))) add(asText(member(payload, "contentString")));
    // Reasons are used only when no payload gave any text, so the two sources are never mixed.
    if (text.empty())
        for (const FhirJson& reason : listOrEmpty(member(resource, "reasonCode"))) {
            // The reason is itself the object that holds "coding". Its own text is preferred, then
            // the coding's display, then the bare code.
            const FhirJson* coding = firstCoding(&reason);
            std::optional<std::string> reasonText = asText(member(reason, "text"));
            if (!reasonText) reasonText = asText(coding ? member(*coding, "display") : nullptr);
            if (!reasonText) reasonText = asText(coding ? member(*coding, "code") : nullptr);
            add(reasonText);
        }
    o.requestedText = text;
    std::optional<std::string> asked = typedText(resource, "authoredOn");
    if (asked) o.decidedAt = nphiesUtcMoment(*asked);
    return o;
}

}  // namespace

// Checks the fixed positions first, then the optional fraction, then the zone, and finally shifts
// the time to UTC through a count of seconds. The result always has whole seconds and ends in "Z",
// so moments sent with different offsets can be compared.
std::optional<std::string> nphiesUtcMoment(std::string_view t) {
    // yyyy-MM-ddTHH:mm:ss[.fff](Z|+hh:mm|-hh:mm)
    const auto digits = [&t](std::size_t at, std::size_t n) -> std::optional<int> {
        // The length is checked before any character is read, so a short text gives none and
        // nothing is read past its end.
        if (at + n > t.size()) return std::nullopt;
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    // 20 is the length of the shortest accepted form, "yyyy-MM-ddTHH:mm:ssZ". The length test must
    // come first, since the indexes after it rely on it.
    if (t.size() < 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return std::nullopt;
    const auto y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2), h = digits(11, 2), mi = digits(14, 2), s = digits(17, 2);
    // Second 60 is let through for leap seconds; hour 24 is not accepted.
    if (!y || !mo || !d || !h || !mi || !s || !isCalendarDay(*y, *mo, *d) || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
    std::size_t at = 19;
    if (at < t.size() && t[at] == '.') {
        // The digits of a fraction are skipped, not rounded: "10:40:00.999" counts as 10:40:00. A
        // dot without a digit after it refuses the text.
        ++at;
        const std::size_t start = at;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
        if (at == start) return std::nullopt;
    }
    int offsetMinutes = 0;
    // Nothing to do for "Z", as the offset is already 0. Both accepted forms must end exactly at
    // the end of the text, so trailing characters refuse it.
    if (at < t.size() && t[at] == 'Z' && at + 1 == t.size()) {
    } else if (at + 6 == t.size() && (t[at] == '+' || t[at] == '-') && t[at + 3] == ':') {
        const auto oh = digits(at + 1, 2), om = digits(at + 4, 2);
        if (!oh || !om || *oh > 14 || *om > 59) return std::nullopt;
        // The sign applies to hours and minutes together: "-03:30" is -210 minutes, not -180 plus
        // 30.
        offsetMinutes = (*oh * 60 + *om) * (t[at] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // The offset is subtracted because local time runs ahead of UTC by it: 10:40 at +03:00 is
    // 38400 - 10800 = 27600 seconds, which is 07:40Z. A leap second counts as second 59, so it
    // does not spill into the next minute.
    const std::int64_t seconds = daysFromCivil(*y, *mo, *d) * 86400 + *h * 3600 + *mi * 60 + std::min(*s, 59) -
                                 static_cast<std::int64_t>(offsetMinutes) * 60;
    // Rounds down for negative values too, where plain division would round towards zero. For -1
    // second this gives day -1 and a rest of 86399 (23:59:59); otherwise the rest would be
    // negative.
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const std::int64_t rest = seconds - days * 86400;
    const DateTime day = civilFromDays(days);
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02dZ", day.year, day.month, day.day,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return std::string(out);
}

std::string issueText(const FhirJson& issue) {
    const FhirJson* details = member(issue, "details");
    const FhirJson* coding = firstCoding(details);
    const std::optional<std::string> code = asText(coding ? member(*coding, "code") : nullptr);
    std::optional<std::string> text = asText(details ? member(*details, "text") : nullptr);
    // The fallbacks run in order and stop at the first text present; an empty string counts as
    // present.
    if (!text) text = asText(member(issue, "diagnostics"));
    if (!text) text = asText(coding ? member(*coding, "display") : nullptr);
    std::string out;
    if (code) out = *code;
    if (text) out += (out.empty() ? "" : " ") + *text;
    return nphiesTrim(out);
}

namespace {

// Collects the resources in entry order as pointers into the bundle, which must outlive the list.
// A missing "entry" gives an empty list, and an entry without a resource is skipped, but a wrong
// type at any of these levels refuses the reply.
std::vector<const FhirJson*> resourcesOf(const FhirJson& bundle) {
    if (!bundle.is_object()) unreadable("the reply is no object");
    std::vector<const FhirJson*> resources;
    if (const FhirJson* entries = member(bundle, "entry")) {
        if (!entries->is_array()) unreadable("entry is no list");
        for (const FhirJson& entry : *entries) {
            if (!entry.is_object()) unreadable("an entry is no object");
            const FhirJson* resource = member(entry, "resource");
            if (!resource) continue;
            if (!resource->is_object()) unreadable("a resource is no object");
            resources.push_back(resource);
        }
    }
    return resources;
}

// Takes the first MessageHeader wherever it stands among the entries and ignores later ones.
// Without one the defaults of ReplyHeader remain.
ReplyHeader headerOf(const std::vector<const FhirJson*>& resources) {
    ReplyHeader header;
    for (const FhirJson* r : resources)
        if (asText(member(*r, "resourceType")) == "MessageHeader") {
            const FhirJson* response = member(*r, "response");
            if (const std::optional<std::string> code = asText(response ? member(*response, "code") : nullptr))
                header.responseCode = *code;
            header.responseIdentifier = asText(response ? member(*response, "identifier") : nullptr);
            header.sender = identifierKey(member(*r, "sender"));
            const FhirJson& destinations = listOrEmpty(member(*r, "destination"));
            if (!destinations.empty()) header.receiver = identifierKey(member(destinations[0], "receiver"));
            break;
        }
    return header;
}

// The outcomes of one message Bundle; `nested` keeps those of the message Bundles it carries as entries.
std::vector<NphiesOutcome> readMessage(const FhirJson& bundle, bool& anyResponse) {
    // Only this message's direct resources are listed here; those of a carried Bundle are gathered
    // when the function calls itself for it.
    const std::vector<const FhirJson*> resources = resourcesOf(bundle);
    const auto typeOf = [](const FhirJson& r) { return asText(member(r, "resourceType")).value_or(""); };
    const ReplyHeader header = headerOf(resources);
    // Filled in a pass of its own before any response is read, because an OperationOutcome may
    // stand after the responses its issues have to reach.
    ReplyIssues issues;
    for (const FhirJson* r : resources)
        if (typeOf(*r) == "OperationOutcome")
            for (const FhirJson& issue : listOrEmpty(member(*r, "issue"))) {
                // Severity decides: an informational issue is told, never taken for an error.
                if (asText(member(issue, "severity")) == "information") issues.notices.push_back(issueText(issue));
                else issues.errors.push_back(issueText(issue));
            }
    // A response that names no time of its own was made when the message carrying it was.
    std::optional<std::string> sentAt;
    if (const FhirJson* timestamp = member(bundle, "timestamp"); timestamp && timestamp->is_string())
        sentAt = nphiesUtcMoment(timestamp->get<std::string>());
    std::vector<NphiesOutcome> out, asked;
    for (const FhirJson* r : resources) {
        const std::string type = typeOf(*r);
        if (type == "ClaimResponse" || type == "CoverageEligibilityResponse") {
            out.push_back(outcomeOf(*r, header, issues));
            if (!out.back().decidedAt) out.back().decidedAt = sentAt;
            anyResponse = true;
        } else if (type == "CommunicationRequest") {
            asked.push_back(infoRequestOf(*r, header));
            if (!asked.back().decidedAt) asked.back().decidedAt = sentAt;
            anyResponse = true;
        } else if (type == "Bundle") {
            // The nested call returns at least one outcome even when it found no response, so its
            // flag is needed to tell real answers from that placeholder, which is not taken over.
            bool inner = false;
            // The nested message uses its own header, issues and timestamp; nothing of the outer
            // message is handed down. The depth check in parseNphiesReplyBody bounds how far this
            // recursion can go for a received body.
            std::vector<NphiesOutcome> nested = readMessage(*r, inner);
            if (inner)
                for (NphiesOutcome& o : nested) {
                    o.carried = true;
                    out.push_back(std::move(o));
                }
            anyResponse = anyResponse || inner;
        }
    }
    // Held back until now so that this message's own requests for information follow its
    // responses, whatever the entry order.
    for (NphiesOutcome& o : asked) out.push_back(std::move(o));
    // Guarantees a list that is never empty, which receiveNphiesReply needs to take the first
    // element. This outcome has no resourceType, which sets it apart from a real response.
    if (out.empty()) {
        NphiesOutcome only;
        only.responseCode = header.responseCode;
        only.responseIdentifier = header.responseIdentifier;
        only.responseSender = header.sender;
        only.responseReceiver = header.receiver;
        only.errors = issues.errors;
        only.notices = issues.notices;
        out.push_back(std::move(only));
    }
    return out;
}

}  // namespace

// Also fills decidedAt, from the Bundle's own timestamp only.
NphiesOutcome readNphiesReplyHeader(const FhirJson& bundle) {
    const ReplyHeader header = headerOf(resourcesOf(bundle));
    NphiesOutcome o;
    o.responseCode = header.responseCode;
    o.responseIdentifier = header.responseIdentifier;
    o.responseSender = header.sender;
    o.responseReceiver = header.receiver;
    if (const FhirJson* timestamp = member(bundle, "timestamp"); timestamp && timestamp->is_string())
        o.decidedAt = nphiesUtcMoment(timestamp->get<std::string>());
    return o;
}

// The flag matters only between nested messages. At the top level the placeholder outcome is
// wanted, since it carries the response code and the errors of a reply without a response.
std::vector<NphiesOutcome> readNphiesReply(const FhirJson& bundle) {
    bool anyResponse = false;
    return readMessage(bundle, anyResponse);
}

std::optional<std::string> nphiesDecision(const NphiesOutcome& o) {
    // "approved" is returned as it is. "pended" falls through and, because the next test requires
    // the adjudication outcome to be missing, gives none even when the outcome is "partial".
    if (o.adjudicationOutcome && *o.adjudicationOutcome != "pended") return o.adjudicationOutcome;
    if (!o.adjudicationOutcome && o.outcome == "partial") return std::string("partial");
    return std::nullopt;
}

// For "base/Claim/cl-12" the last slash splits off "cl-12", and the slash before it isolates
// "Claim". "Claim/cl-12" without a base works as well; a bare "cl-12" gives none.
std::optional<std::pair<std::string, std::int64_t>> nphiesRequestOfReference(std::string_view reference) {
    const std::size_t slash = reference.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view id = reference.substr(slash + 1);
    const std::string_view before = reference.substr(0, slash);
    const std::size_t typeStart = before.rfind('/');
    const std::string_view type = typeStart == std::string_view::npos ? before : before.substr(typeStart + 1);
    // Both kinds are sent as a Claim resource, so only the id's prefix tells them apart. The
    // length of 4 means the three prefix characters and at least one digit, and it keeps the two
    // substr calls in range.
    if (type != "Claim" || id.size() < 4) return std::nullopt;
    const std::string_view prefix = id.substr(0, 3);
    const std::optional<std::int64_t> number = parseIntOrNull(std::string(id.substr(3)));
    if (!number || *number < 1) return std::nullopt;
    if (prefix == "cl-") return std::make_pair(std::string("claim"), *number);
    if (prefix == "pa-") return std::make_pair(std::string("prior_auth"), *number);
    return std::nullopt;
}

bool isNphiesError(const NphiesOutcome& o) {
    // A benefit of 0 is enough here, as only its presence is tested. Error texts on a response
    // without any outcome do count as an error.
    const bool decidedInPart = o.outcome == "partial" && o.benefitTotal.has_value();
    return o.responseCode != "ok" || o.outcome == "error" || (!o.errors.empty() && o.outcome != "complete" && !decidedInPart);
}

FhirJson parseNphiesReplyBody(std::string_view body) {
    // The size is checked first, before anything walks through the text.
    if (body.size() > kNphiesReplyMaxBytes) throw NphiesException(kNphiesReplyTooLarge, std::to_string(body.size()));
    // Checked on the text before a tree is built, because reading carried messages recurses with
    // the nesting.
    if (outsideJsonTooDeep(body)) unreadable("nested too deep");
    try {
        return FhirJson::parse(body.begin(), body.end());
    } catch (const FhirJson::exception&) {
        // Broken syntax, invalid UTF-8 and text after the JSON value all end up here, so callers
        // have to handle only NphiesException.
        unreadable("not JSON");
    }
}

std::string nphiesResponseType(std::string_view requestType) {
    std::string type(requestType);
    // Replaces the suffix only at the very end; 8 is the length of "-request". In "claim-request"
    // it is found at 5, and 5 + 8 equals the size of 13. A type without the suffix is returned
    // unchanged.
    if (const std::size_t at = type.rfind("-request"); at != std::string::npos && at + 8 == type.size())
        type.replace(at, 8, "-response");
    return type;
}

std::int64_t logNphiesMessage(DataGateway& db, std::string_view direction, const NphiesLogSubject& subject,
                              const FhirJson& bundle, const std::optional<std::string>& status) {
    const FhirJson* id = member(bundle, "id");
    // The replace handler makes dump substitute invalid UTF-8; by default it would throw, and the
    // message would go unlogged.
    return db.execute(
        "INSERT INTO nphies_messages (direction, message_type, entity, entity_id, bundle_id, status, payload, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {std::string(direction), subject.messageType, subject.entity, subject.entityId, Value(asText(id)), Value(status),
         bundle.dump(-1, ' ', false, FhirJson::error_handler_t::replace), nowIsoText()});
}

std::int64_t logManualNphiesMessage(DataGateway& db, const NphiesLogSubject& subject) {
    return db.execute(
        "INSERT INTO nphies_messages (direction, message_type, entity, entity_id, status, created_at) VALUES ('out', ?, ?, ?, ?, ?)",
        {subject.messageType, subject.entity, subject.entityId, "manual", nowIsoText()});
}

void pruneNphiesPayloads(DataGateway& db, const NphiesLogSubject& subject, std::string_view eligibilityBefore,
                         std::string_view pollBefore) {
    std::vector<SqlStatement> statements;
    // Runs once per direction, so many sent messages cannot push out the received ones. With three
    // kept, rows 4, 7, 9 and 12 lose only the payload of row 4. Rows without a payload, such as
    // manual ones, count among the newest too.
    if (subject.entity == "claim" || subject.entity == "prior_auth")
        for (const char* direction : {"out", "in"})
            statements.push_back(
                {"UPDATE nphies_messages SET payload = NULL WHERE entity = ? AND entity_id = ? AND direction = ? AND payload IS "
                 "NOT NULL AND id NOT IN (SELECT id FROM nphies_messages WHERE entity = ? AND entity_id = ? AND direction = ? "
                 "ORDER BY id DESC LIMIT ?)",
                 {subject.entity, subject.entityId, std::string(direction), subject.entity, subject.entityId,
                  std::string(direction), static_cast<std::int64_t>(kNphiesKeptSends)}});
    // This and the next statement do not depend on the subject: each call clears old eligibility
    // and poll payloads throughout the table. The dates are compared as text, so a row written on
    // the given day itself, being longer than the bare date, is kept.
    statements.push_back({"UPDATE nphies_messages SET payload = NULL WHERE entity = 'coverage' AND payload IS NOT NULL AND "
                          "created_at < ?",
                          {std::string(eligibilityBefore)}});
    statements.push_back({"UPDATE nphies_messages SET payload = NULL WHERE entity = 'poll' AND payload IS NOT NULL AND "
                          "created_at < ?",
                          {std::string(pollBefore)}});
    db.batch(statements);
}

ReceivedNphiesReply receiveNphiesReply(DataGateway& db, const NphiesLogSubject& subject, std::string_view body) {
    // The raw text goes on record first; an oversized body is kept up to the limit.
    const std::string kept = replaceInvalidUtf8(body.substr(0, std::min(body.size(), kNphiesReplyMaxBytes)));
    ReceivedNphiesReply out;
    // Inserted as "unreadable" so that any exception further down leaves the right status without
    // a handler. This works only if the row outlives the exception, so the call must not sit in a
    // transaction that is rolled back because of it.
    out.logId = db.execute(
        "INSERT INTO nphies_messages (direction, message_type, entity, entity_id, status, payload, created_at) "
        "VALUES ('in', ?, ?, ?, 'unreadable', ?, ?)",
        {nphiesResponseType(subject.messageType), subject.entity, subject.entityId, kept, nowIsoText()});
    // Parses the original body, not the stored copy: the copy may be cut short and has its invalid
    // bytes replaced, which would hide exactly what has to be refused.
    out.bundle = parseNphiesReplyBody(body);
    // Valid JSON of another kind, such as a lone OperationOutcome, is refused too and keeps its
    // row as "unreadable".
    if (!out.bundle.is_object() || asText(member(out.bundle, "resourceType")) != "Bundle") unreadable("no Bundle");
    out.outcomes = readNphiesReply(out.bundle);
    const NphiesOutcome& first = out.outcomes.front();
    // A payer's question is what such a reply is about: logged as one, never as a plain "ok".
    const bool asks = std::any_of(out.outcomes.begin(), out.outcomes.end(),
                                  [](const NphiesOutcome& o) { return o.resourceType == "CommunicationRequest"; });
    // Completes the same row and leaves its payload as the raw text. A first outcome of "complete"
    // is logged as "complete"; one without an outcome gets the header's response code, for example
    // "ok".
    db.execute("UPDATE nphies_messages SET bundle_id = ?, status = ? WHERE id = ?",
               {Value(asText(member(out.bundle, "id"))),
                asks ? std::string(kNphiesInfoRequestStatus) : first.outcome.value_or(first.responseCode), out.logId});
    return out;
}

}  // namespace tesvar
