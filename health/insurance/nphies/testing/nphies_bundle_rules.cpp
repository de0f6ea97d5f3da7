/*
 * Checks a FHIR message Bundle against a fixed set of NPHIES rules and returns what it finds as
 * short texts, an empty list meaning that nothing was found. checkBundle() walks a request: the
 * whole tree for nulls and empty texts, then the envelope and header, then an index of entries by
 * URL that the reference check and checkClaim() share. checkReply() asks far less of an answer.
 * Problems pile up in one list, and a check ends early where later ones would have nothing to
 * read. The public wrappers turn a JSON exception into a problem.
 */
#include "health/insurance/nphies/testing/nphies_bundle_rules.h"

#include <cmath>
#include <map>
#include <regex>
#include <set>

#include "core/format/money.h"

namespace tesvar::testing {

namespace {

using Problems = std::vector<std::string>;

// Gives "" for a missing member, a member that is no string and a value that is no object, so a
// comparison with an expected text fails in all three cases without throwing.
std::string text(const FhirJson& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The member, or a null value when the object lacks it (const operator[] must not be asked for a missing key).
const FhirJson& at(const FhirJson& object, const char* key) {
    // Static, so that the returned reference outlives the call. Being no object itself, it lets
    // chained calls such as at(at(x, "meta"), "profile") end in null. A found member is a
    // reference into `object`, which must outlive it.
    static const FhirJson kNone;
    if (!object.is_object()) return kNone;
    const auto it = object.find(key);
    return it == object.end() ? kNone : *it;
}

// The path is built on the way down, so a finding names its place, for example "null value at
// Bundle.entry[0].resource.id".
void findNulls(const FhirJson& value, const std::string& path, Problems& out) {
    if (value.is_null()) {
        out.push_back("null value at " + path);
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) findNulls(it.value(), path + "." + it.key(), out);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) findNulls(value[i], path + "[" + std::to_string(i) + "]", out);
    }
}

// FHIR allows no empty text: an identifier without its value is refused by the platform.
void findEmptyTexts(const FhirJson& value, const std::string& path, Problems& out) {
    // Text made up of blanks, tabs or line breaks counts as empty. Objects without members are
    // reported as well, while an empty array is not.
    if (value.is_string() && value.get<std::string>().find_first_not_of(" \t\r\n") == std::string::npos) {
        out.push_back("empty text at " + path);
    } else if (value.is_object()) {
        if (value.empty()) out.push_back("empty object at " + path);
        for (auto it = value.begin(); it != value.end(); ++it) findEmptyTexts(it.value(), path + "." + it.key(), out);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) findEmptyTexts(value[i], path + "[" + std::to_string(i) + "]", out);
    }
}

// Gathers string members named "reference" at any depth, repeats included, for checkBundle() to
// look up.
void collectReferences(const FhirJson& value, std::vector<std::string>& out) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == "reference" && it->is_string()) out.push_back(it->get<std::string>());
            collectReferences(it.value(), out);
        }
    } else if (value.is_array()) {
        for (const FhirJson& v : value) collectReferences(v, out);
    }
}

void checkMoney(const FhirJson& money, const std::string& where, Problems& out) {
    if (!money.is_object() || !money.contains("value") || !money["value"].is_number() || text(money, "currency") != "SAR")
        out.push_back(where + ": not SAR money");
    else if (std::fabs(money["value"].get<double>() * 100 - std::round(money["value"].get<double>() * 100)) > 1e-6)
        out.push_back(where + ": more than two decimals");
}

void checkProfile(const FhirJson& resource, const std::string& where, Problems& out) {
    // The version is part of the match: a profile ending in "encounter-auth-AMB|1.0.0" passes, the
    // same one without "|1.0.0" does not. A missing meta arrives as null and fails the array test.
    static const std::regex kProfile(R"(^http://nphies\.sa/fhir/ksa/nphies-fs/StructureDefinition/[A-Za-z-]+\|1\.0\.0$)");
    const FhirJson* profiles = &at(at(resource, "meta"), "profile");
    if (!profiles || !profiles->is_array() || profiles->size() != 1 || !(*profiles)[0].is_string() ||
        !std::regex_match((*profiles)[0].get<std::string>(), kProfile))
        out.push_back(where + ": meta.profile is not one versioned NPHIES profile");
}

// Looks at the first coding alone; further codings are ignored, and a missing or empty list gives
// "".
std::string firstCode(const FhirJson& cc) {
    if (!cc.is_object() || !cc.contains("coding") || !cc["coding"].is_array() || cc["coding"].empty())
        return {};
    return text(cc["coding"][0], "code");
}
std::string firstSystem(const FhirJson& cc) {
    if (!cc.is_object() || !cc.contains("coding") || !cc["coding"].is_array() || cc["coding"].empty())
        return {};
    return text(cc["coding"][0], "system");
}

const std::string kBase = "http://nphies.sa";
// Built from kBase, so it has to stay below it: such constants are initialised in the order of
// their definition within the file.
const std::string kExt = kBase + "/fhir/ksa/nphies-fs/StructureDefinition/";

// `byUrl` holds the entries after the header by their full URL, and its pointers must stay valid
// for the call. `base` is the sender's endpoint, from which the expected references are put
// together. Findings are appended to `out`, and no finding ends the checks early.
void checkClaim(const FhirJson& claim, const std::map<std::string, const FhirJson*>& byUrl, const std::string& base,
                Problems& out) {
    const bool priorAuth = text(claim, "use") == "preauthorization";
    if (text(claim, "use") != "claim" && !priorAuth) out.push_back("Claim.use is neither claim nor preauthorization");
    const FhirJson& profiles = at(at(claim, "meta"), "profile");
    const std::string profile = profiles.is_array() && !profiles.empty() && profiles[0].is_string() ? profiles[0].get<std::string>() : "";
    // The bar after the word ties it to the end of the profile name, just before the version, as
    // in "oral-priorauth|1.0.0".
    if (profile.find(priorAuth ? "-priorauth|" : "-claim|") == std::string::npos)
        out.push_back("Claim profile does not match its use");

    // Stays null when the Bundle has no visit. The visit checks below are then skipped, but an
    // extension-encounter on the Claim is still reported, since it has nothing to name.
    const FhirJson* encounter = nullptr;
    for (const auto& [url, resource] : byUrl)
        if (text(*resource, "resourceType") == "Encounter") encounter = resource;
    bool period = false, encounterExt = false;
    for (const FhirJson& e : claim.value("extension", FhirJson::array())) {
        const std::string url = text(e, "url");
        if (url == kExt + "extension-accountingPeriod") {
            period = true;
            // For example 2024-05-01 passes and 2024-05-17 is reported.
            if (!std::regex_match(text(e, "valueDate"), std::regex(R"(^\d{4}-\d{2}-01$)")))
                out.push_back("accounting period is not the first of a month");
        } else if (url == kExt + "extension-encounter") {
            encounterExt = true;
            if (!encounter || text(at(e, "valueReference"), "reference") != base + "/Encounter/" + text(*encounter, "id"))
                out.push_back("extension-encounter does not name the Bundle's Encounter");
        }
    }
    if (!period) out.push_back("Claim lacks extension-accountingPeriod");
    if (encounter && !encounterExt) out.push_back("Claim with a visit lacks extension-encounter");

    static const std::set<std::string> kSubTypes = {"op", "ip", "emr"};
    if (!kSubTypes.count(firstCode(at(claim, "subType"))))
        out.push_back("Claim.subType is no claim-subtype code (op, ip, emr)");
    if (encounter) {
        // The sub-type fixes the encounter class, so "ip" needs IMP. A sub-type outside the table
        // has been reported just above and is not reported a second time here.
        static const std::map<std::string, std::string> kClassOf = {{"op", "AMB"}, {"ip", "IMP"}, {"emr", "EMER"}};
        const auto cls = kClassOf.find(firstCode(at(claim, "subType")));
        if (cls != kClassOf.end() && text(at(*encounter, "class"), "code") != cls->second)
            out.push_back("Encounter.class does not fit Claim.subType");
        // A prior authorisation is asked for before the visit and a claim is made after it, hence
        // "planned" against "finished".
        if (text(*encounter, "status") != (priorAuth ? "planned" : "finished"))
            out.push_back("Encounter.status does not fit the use");
    }

    // The oral and vision prior-authorisation profiles: an ambulatory authorisation encounter, the sub-type
    // "op" (an emergency included), and for oral requests exactly one chief complaint.
    const std::string claimType = firstCode(at(claim, "type"));
    if (priorAuth && (claimType == "oral" || claimType == "vision")) {
        if (firstCode(at(claim, "subType")) != "op") out.push_back("an " + claimType + " prior authorisation is not subType op");
        if (encounter) {
            const FhirJson& encounterProfiles = at(at(*encounter, "meta"), "profile");
            if (!encounterProfiles.is_array() || encounterProfiles.size() != 1 ||
                encounterProfiles[0] != kExt + "encounter-auth-AMB|1.0.0")
                out.push_back("the Encounter of an " + claimType + " prior authorisation lacks profile encounter-auth-AMB");
            if (text(at(*encounter, "class"), "code") != "AMB") out.push_back("the Encounter of an " + claimType + " prior authorisation is not AMB");
        }
        if (claimType == "oral") {
            int complaints = 0;
            for (const FhirJson& info : claim.value("supportingInfo", FhirJson::array()))
                if (firstCode(at(info, "category")) == "chief-complaint") {
                    // An entry counts as a complaint by its category, even when it has no content;
                    // that gives a problem of its own. Free text or a code is enough as content.
                    ++complaints;
                    if (text(at(info, "code"), "text").empty() && firstCode(at(info, "code")).empty())
                        out.push_back("supportingInfo chiefComplaint without a complaint");
                }
            if (complaints != 1) out.push_back("an oral prior authorisation needs exactly one supportingInfo chiefComplaint");
        }
    }
    // A stay is institutional, its prior authorisation included.
    if (encounter && text(at(*encounter, "class"), "code") == "IMP" && claimType != "institutional")
        out.push_back("an inpatient encounter on a " + claimType + " request (institutional expected)");
    // The closed supportingInfo slices of each kind's profiles: vision takes only attachment and info; the
    // others take the chief complaint, info and attachments.
    static const std::map<std::string, std::set<std::string>> kSlices = {
        {"vision", {"attachment", "info"}},
        {"oral", {"chief-complaint", "info", "attachment"}},
        {"professional", {"chief-complaint", "info", "attachment"}},
        {"institutional", {"chief-complaint", "info", "attachment"}},
        {"pharmacy", {"chief-complaint", "info", "attachment"}}};
    for (const FhirJson& info : claim.value("supportingInfo", FhirJson::array())) {
        if (firstSystem(at(info, "category")) != kBase + "/terminology/CodeSystem/claim-information-category")
            out.push_back("supportingInfo category outside claim-information-category");
        // A claim type missing from the table skips the slice check, while the category's code
        // system is checked for all types.
        const auto slices = kSlices.find(claimType);
        if (slices != kSlices.end() && !slices->second.count(firstCode(at(info, "category"))))
            out.push_back("supportingInfo " + firstCode(at(info, "category")) + " outside the " + claimType + " profile's slices");
    }

    const std::size_t diagnoses = claim.value("diagnosis", FhirJson::array()).size();
    const std::size_t careTeam = claim.value("careTeam", FhirJson::array()).size();
    // Sequences must run 1, 2, 3 in array order, since items point to diagnoses by these numbers.
    // A missing sequence reads as 0, which cannot match because n + 1 starts at 1.
    for (std::size_t n = 0; n < diagnoses; ++n)
        if (at(claim, "diagnosis")[n].value("sequence", 0) != static_cast<int>(n + 1)) out.push_back("diagnosis sequences are not 1..D");
    static const std::set<std::string> kItemSystems = {kBase + "/terminology/CodeSystem/procedures",
                                                       kBase + "/terminology/CodeSystem/medication-codes",
                                                       kBase + "/terminology/CodeSystem/oral-health-op",
                                                       kBase + "/terminology/CodeSystem/services"};
    // Each net is converted before it is added, so the sum is compared with Claim.total in halalas
    // and fractions of a riyal held as doubles do not drift apart.
    Halalas total = 0;  // the item nets, each in its halalas
    const FhirJson items = claim.value("item", FhirJson::array());
    for (std::size_t k = 0; k < items.size(); ++k) {
        const FhirJson& item = items[k];
        const std::string where = "item " + std::to_string(k + 1);
        if (item.value("sequence", 0) != static_cast<int>(k + 1)) out.push_back(where + ": sequence out of order");
        // Collects the URLs seen on this item, so that the required extensions can be checked by
        // absence once the loop is done.
        std::set<std::string> extensions;
        for (const FhirJson& e : item.value("extension", FhirJson::array())) {
            const std::string url = text(e, "url");
            extensions.insert(url);
            // Cutting off kExt leaves the short name, so the message reads like "item 1
            // extension-tax: not SAR money".
            if (url == kExt + "extension-tax" || url == kExt + "extension-patient-share")
                checkMoney(at(e, "valueMoney"), where + " " + url.substr(kExt.size()), out);
            else if (url == kExt + "extension-package" && !at(e, "valueBoolean").is_boolean())
                out.push_back(where + ": extension-package without a boolean");
        }
        for (const char* needed : {"extension-package", "extension-tax", "extension-patient-share"})
            if (!extensions.count(kExt + needed)) out.push_back(where + ": lacks " + needed);
        if (!kItemSystems.count(firstSystem(at(item, "productOrService"))))
            out.push_back(where + ": productOrService in no item code system");
        const std::string itemCode = firstCode(at(item, "productOrService"));
        if (itemCode.empty()) out.push_back(where + ": productOrService without a code");
        // The medication code system is made of 14-digit GTINs; a registration number is none of its codes.
        if (firstSystem(at(item, "productOrService")) == kBase + "/terminology/CodeSystem/medication-codes" &&
            !std::regex_match(itemCode, std::regex(R"(^\d{14}$)")))
            out.push_back(where + ": medication code " + itemCode + " is no 14-digit GTIN");
        if (claimType == "pharmacy" && firstSystem(at(item, "productOrService")) != kBase + "/terminology/CodeSystem/medication-codes")
            out.push_back(where + ": a pharmacy item outside the medication code system");
        if (item.contains("careTeamSequence")) {
            if (careTeam == 0) out.push_back(where + ": careTeamSequence without a careTeam");
            // The type test comes first because get<int>() would throw on a string. The numbers
            // count from 1, so a care team of three allows 1 to 3. diagnosisSequence below is held
            // to the same rule against the number of diagnoses.
            for (const FhirJson& s : item["careTeamSequence"])
                if (!s.is_number_integer() || s.get<int>() < 1 || s.get<std::size_t>() > careTeam)
                    out.push_back(where + ": careTeamSequence outside the care team");
        }
        for (const FhirJson& s : item.value("diagnosisSequence", FhirJson::array()))
            if (!s.is_number_integer() || s.get<int>() < 1 || s.get<std::size_t>() > diagnoses)
                out.push_back(where + ": diagnosisSequence outside 1.." + std::to_string(diagnoses));
        checkMoney(at(item, "unitPrice"), where + " unitPrice", out);
        checkMoney(at(item, "net"), where + " net", out);
        // net = quantity × unit price − discount, to the halala.
        if (at(at(item, "net"), "value").is_number() && at(at(item, "unitPrice"), "value").is_number() &&
            at(at(item, "quantity"), "value").is_number() && at(at(item, "quantity"), "value").get<double>() > 0) {
            // Stays 0 when the item has no discount extension. Two units at 50.00 with a discount
            // of 10.00 need a net of 90.00, in halalas 10000 − 1000 = 9000. Tax and patient share
            // do not enter this sum.
            Halalas discount = 0;
            for (const FhirJson& e : item.value("extension", FhirJson::array()))
                if (text(e, "url") == kExt + "extension-discount" && at(at(e, "valueMoney"), "value").is_number())
                    discount = toHalalas(at(at(e, "valueMoney"), "value").get<double>());
            const Halalas gross = amountTimes(at(at(item, "unitPrice"), "value").get<double>(),
                                              at(at(item, "quantity"), "value").get<double>());
            if (gross - discount != toHalalas(at(at(item, "net"), "value").get<double>()))
                out.push_back(where + ": net is not quantity × unit price − discount");
        }
        // A net that is no number is left out of the sum; checkMoney() has reported it already.
        if (at(at(item, "net"), "value").is_number()) total += toHalalas(at(at(item, "net"), "value").get<double>());
        // regex_match needs the whole text to fit, so a date followed by a time is reported too.
        if (!std::regex_match(text(item, "servicedDate"), std::regex(R"(^\d{4}-\d{2}-\d{2})")))
            out.push_back(where + ": servicedDate is no date");
    }
    checkMoney(at(claim, "total"), "Claim.total", out);
    if (at(at(claim, "total"), "value").is_number() && toHalalas(at(at(claim, "total"), "value").get<double>()) != total)
        out.push_back("Claim.total is not the sum of the item nets");
    const FhirJson insurance = claim.value("insurance", FhirJson::array());
    // The size is tested first, so insurance[0] is read only when there is exactly one entry. A
    // missing `focal` counts as false.
    if (insurance.size() != 1 || !insurance[0].value("focal", false)) out.push_back("Claim.insurance is not one focal coverage");
}

}  // namespace

// Besides the 8-4-4-4-12 shape, the third group must start with 4 (the version) and the fourth
// with 8, 9, a or b (the variant). Hex letters must be lower case, so an upper-case GUID is
// refused.
bool isGuidV4(const std::string& value) {
    static const std::regex kGuid(R"(^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$)");
    return std::regex_match(value, kGuid);
}

// The order of the checks carries the later ones: once the resourceType, the entry list and the
// resources have been confirmed, entries can be indexed without further tests. An early return
// hands back the problems found so far, so a caller may see fewer findings than the Bundle would
// give after the first is corrected.
static std::vector<std::string> checkBundle(const FhirJson& bundle) {
    Problems out;
    findNulls(bundle, "Bundle", out);
    findEmptyTexts(bundle, "Bundle", out);
    // This return also covers a value that is no object, on which bundle.value() further down
    // would throw.
    if (text(bundle, "resourceType") != "Bundle") return out.push_back("not a Bundle"), out;
    if (text(bundle, "type") != "message") out.push_back("Bundle.type is not message");
    if (!isGuidV4(text(bundle, "id"))) out.push_back("Bundle.id is no GUID");
    checkProfile(bundle, "Bundle", out);
    // "2024-05-17T09:00:05Z" passes; the same time with an offset such as +03:00 or with fractions
    // of a second does not.
    if (!std::regex_match(text(bundle, "timestamp"), std::regex(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$)")))
        out.push_back("Bundle.timestamp is not UTC to the second");
    // A copy of the entry list. byUrl, focus and header point into it, so it has to live,
    // unchanged, until the end of the function.
    const FhirJson entries = bundle.value("entry", FhirJson());
    if (!entries.is_array() || entries.size() < 2) return out.push_back("Bundle holds no header and focus"), out;
    for (const FhirJson& e : entries)
        if (!e.is_object() || !e.contains("resource") || !e["resource"].is_object())
            return out.push_back("an entry without a resource"), out;

    const FhirJson& header = entries[0]["resource"];
    if (text(header, "resourceType") != "MessageHeader") return out.push_back("the first entry is no MessageHeader"), out;
    // BV-00168: the MessageHeader id is a GUID.
    if (!isGuidV4(text(header, "id"))) out.push_back("MessageHeader.id is no GUID");
    if (text(header, "id") == text(bundle, "id")) out.push_back("MessageHeader and Bundle share an id");
    if (text(entries[0], "fullUrl") != "urn:uuid:" + text(header, "id")) out.push_back("MessageHeader fullUrl is not its urn:uuid");
    checkProfile(header, "MessageHeader", out);
    // The prefix for the other entries' URLs. A "/" is added when they are built, so a trailing
    // one here would double it.
    const std::string base = text(at(header, "source"), "endpoint");
    if (base.empty() || base.back() == '/') out.push_back("MessageHeader.source.endpoint is no base without a trailing /");

    std::map<std::string, const FhirJson*> byUrl;
    // Starts at 1 because the header has a urn:uuid instead of a resource URL. When two entries
    // share a URL, emplace keeps the first, and the second is reported but still checked in the
    // loops below.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const FhirJson& r = entries[i]["resource"];
        const std::string where = text(r, "resourceType") + "/" + text(r, "id");
        const std::string url = base + "/" + where;
        if (text(entries[i], "fullUrl") != url) out.push_back(where + ": fullUrl is not its resource URL");
        if (!byUrl.emplace(url, &r).second) out.push_back(where + ": twice in the Bundle");
        checkProfile(r, where, out);
    }

    const std::string event = text(at(header, "eventCoding"), "code");
    if (text(at(header, "eventCoding"), "system") != kBase + "/terminology/CodeSystem/ksa-message-events")
        out.push_back("eventCoding is not in ksa-message-events");
    // Says which resource type has to stand second for each event. An event outside the table is
    // reported as unknown and its focus type is not judged.
    static const std::map<std::string, std::string> kFocusOf = {{"eligibility-request", "CoverageEligibilityRequest"},
                                                                {"claim-request", "Claim"},
                                                                {"priorauth-request", "Claim"},
                                                                {"poll-request", "Task"}};
    const auto focusType = kFocusOf.find(event);
    const FhirJson& focus = entries[1]["resource"];
    if (focusType == kFocusOf.end()) out.push_back("unknown event " + event);
    else if (text(focus, "resourceType") != focusType->second) out.push_back("the focus is no " + focusType->second);
    const FhirJson headerFocus = header.value("focus", FhirJson::array());
    if (headerFocus.size() != 1 || text(headerFocus[0], "reference") != text(entries[1], "fullUrl"))
        out.push_back("MessageHeader.focus does not name the second entry");
    // Both events have a Claim as their focus, so the type alone cannot tell them apart and `use`
    // has to agree with the event.
    if (event == "claim-request" && text(focus, "use") != "claim") out.push_back("a claim-request whose Claim is no claim");
    if (event == "priorauth-request" && text(focus, "use") != "preauthorization")
        out.push_back("a priorauth-request whose Claim is no preauthorization");

    const FhirJson destinations = header.value("destination", FhirJson::array());
    if (destinations.size() != 1) {
        out.push_back("MessageHeader has not one destination");
    } else {
        const FhirJson& d = destinations[0];
        const FhirJson& receiver = at(at(d, "receiver"), "identifier");
        // A poll is addressed to the exchange, other events to a payer. The payer's endpoint has
        // to repeat its licence value: for the value 12345 it must end in
        // /license/payer-license/12345.
        if (event == "poll-request") {
            if (text(d, "endpoint") != kBase || text(receiver, "system") != kBase + "/license/nphies" ||
                text(receiver, "value") != "NPHIES")
                out.push_back("a poll goes to NPHIES itself");
        } else if (text(receiver, "system") != kBase + "/license/payer-license" ||
                   text(d, "endpoint") != kBase + "/license/payer-license/" + text(receiver, "value")) {
            out.push_back("the destination is not the payer's licence");
        }
    }
    const FhirJson& sender = at(at(header, "sender"), "identifier");
    if (text(sender, "system") != kBase + "/license/provider-license") out.push_back("sender is not the provider licence");

    std::vector<std::string> references;
    // The header is left out, as its focus has been checked above. References are compared as full
    // text with the index, so a relative one such as "Patient/1" is reported even when that
    // patient is in the Bundle.
    for (std::size_t i = 1; i < entries.size(); ++i) collectReferences(entries[i]["resource"], references);
    for (const std::string& reference : references)
        if (!byUrl.count(reference)) out.push_back("reference " + reference + " resolves to no entry");

    // A second pass, because checkClaim() needs the complete index: the Encounter a Claim names
    // may stand after it in the Bundle.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const FhirJson& r = entries[i]["resource"];
        if (text(r, "resourceType") == "Claim") checkClaim(r, byUrl, base, out);
        const std::string type = text(r, "resourceType");
        if (type == "Patient" || type == "Practitioner" || type == "Coverage" || type == "Organization" || type == "Claim" ||
            type == "Encounter" || type == "CoverageEligibilityRequest" || type == "Task") {
            // The first identifier alone is looked at, so a value in a later one does not satisfy
            // the rule.
            const FhirJson& identifiers = at(r, "identifier");
            if (!identifiers.is_array() || identifiers.empty() || text(identifiers[0], "value").empty())
                out.push_back(type + "/" + text(r, "id") + ": no identifier with a value");
        }
        if (text(r, "resourceType") == "Patient") {
            const FhirJson& identifiers = at(r, "identifier");
            const std::string system =
                identifiers.is_array() && !identifiers.empty() ? firstSystem(at(identifiers[0], "type")) : std::string();
            if (system != "http://terminology.hl7.org/CodeSystem/v2-0203") out.push_back("Patient identifier type is not v2-0203");
            static const std::set<std::string> kGenders = {"male", "female", "unknown", "other"};
            if (!kGenders.count(text(r, "gender"))) out.push_back("Patient.gender is no administrative gender");
        }
    }
    return out;
}

// Held to less than a request: ids, profiles, timestamps, references and empty texts are not
// looked at. What must be there is a message Bundle whose entries have resources and whose first
// one is a MessageHeader with a response code.
static std::vector<std::string> checkReply(const FhirJson& bundle) {
    Problems out;
    findNulls(bundle, "Bundle", out);
    if (text(bundle, "resourceType") != "Bundle") return out.push_back("not a Bundle"), out;
    if (text(bundle, "type") != "message") out.push_back("Bundle.type is not message");
    const FhirJson entries = bundle.value("entry", FhirJson());
    if (!entries.is_array() || entries.empty()) return out.push_back("a reply without entries"), out;
    for (const FhirJson& e : entries)
        if (!e.is_object() || !e.contains("resource") || !e["resource"].is_object()) out.push_back("an entry without a resource");
    // Any finding so far ends the check here, which also ensures that the first entry has a
    // resource before it is read below.
    if (!out.empty()) return out;
    const FhirJson& header = entries[0]["resource"];
    if (text(header, "resourceType") != "MessageHeader") out.push_back("the first entry is no MessageHeader");
    else if (text(at(header, "response"), "code").empty())
        out.push_back("the MessageHeader carries no response code");
    return out;
}

// A member of an unexpected type, such as a sequence given as text, makes the JSON library throw
// inside checkBundle(). The problems gathered up to then are lost with its list, and the caller
// gets a single "malformed" entry instead, so a test sees a finding rather than an exception.
std::vector<std::string> nphiesBundleProblems(const FhirJson& bundle) {
    try {
        return checkBundle(bundle);
    } catch (const FhirJson::exception& e) {
        return {std::string("malformed: ") + e.what()};
    }
}

std::vector<std::string> nphiesReplyProblems(const FhirJson& bundle) {
    try {
        return checkReply(bundle);
    } catch (const FhirJson::exception& e) {
        return {std::string("malformed: ") + e.what()};
    }
}

}  // namespace tesvar::testing
