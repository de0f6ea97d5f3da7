/*
 * Turns database rows into the FHIR messages sent to the NPHIES exchange and turns such a message
 * back into a few Arabic lines for reading. The resource builders each make one resource from a
 * row. buildMessageBundle then wraps the main resource, the focus, with a MessageHeader and the
 * further resources it is given. Resources point at one another by URL, and resourceUrl forms both
 * those references and the Bundle's fullUrl values, so a caller has to pass along the resources
 * the focus refers to. The builder holds one instant and one random source for its whole life, so
 * the timestamps it writes agree.
 */
#include "health/insurance/nphies/fhir_message_builder.h"

#include <initializer_list>
#include <variant>
#include "health/insurance/claim_records.h"
#include "health/insurance/nphies/nphies_text.h"

#include <openssl/rand.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/format/numbers.h"

namespace tesvar {

namespace {

std::string textOf(const Value& value) { return value.toText(); }

// Splits at ASCII whitespace. Runs of blanks, and blanks at either end, give no empty words, so a
// blank text yields an empty list.
std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            if (!word.empty()) out.push_back(std::move(word));
            // A moved-from string has an unspecified content; clear() makes it usable again before
            // the next character is appended.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

// The meta element of a resource: a profile array holding a single versioned profile URL.
FhirJson meta(std::string_view profile) { return {{"profile", FhirJson::array({nphiesProfileUrl(profile)})}}; }

// object() is spelled out so that the JSON library does not have to infer from the shape of the
// braces whether an object or an array is meant.
FhirJson coding(std::string system, std::string code) {
    return FhirJson::object({{"system", std::move(system)}, {"code", std::move(code)}});
}

// A CodeableConcept with a single coding and no text.
FhirJson codeable(std::string system, std::string code) {
    return FhirJson::object({{"coding", FhirJson::array({coding(std::move(system), std::move(code))})}});
}

// The integer 1, a number whose integer part is 1, or a text that reads as the integer 1.
bool isPrimaryFlag(const Value& value) {
    if (value.isInt()) return value.intValue() == 1;
    // The fraction is dropped, not rounded: 1.9 counts as the flag 1, 0.9 does not. A null matches
    // none of the three kinds and reads as not primary.
    if (value.isReal()) return std::isfinite(value.realValue()) && std::trunc(value.realValue()) == 1.0;
    if (value.isText()) return parseIntOrNull(value.textValue()) == std::optional<std::int64_t>(1);
    return false;
}

// The code system URL of a service line. A null system means "sbs"; a name outside the ones
// compared here, an empty text included, falls to the general services system. buildClaim compares
// the result with the medication system to decide whether the code has to be a GTIN.
std::string itemCodeSystem(const Value& stdSystem) {
    const std::string system = stdSystem.isNull() ? "sbs" : textOf(stdSystem);
    if (system == "sbs") return nphiesCodeSystem("procedures");
    if (system == "sfda") return nphiesCodeSystem("medication-codes");
    if (system == "ada" || system == "dental") return nphiesCodeSystem("oral-health-op");
    return nphiesCodeSystem("services");
}

}  // namespace

// Which kinds of supporting information a claim type may carry; vision differs from the others in
// having no chief complaint. buildClaim asks this before adding the complaint. It adds "info"
// without asking, since both branches allow it, so a type that refused "info" would need a check
// there too.
bool supportingCategoryAllowed(std::string_view claimType, std::string_view category) {
    if (claimType == "vision") return category == "attachment" || category == "info";
    return category == "chief-complaint" || category == "info" || category == "attachment";
}

// RAND_bytes returns 1 on success alone. On failure the buffer cannot be relied on, and ids made
// from it might repeat, so the message is abandoned with an exception instead.
void secureRandomBytes(unsigned char* out, std::size_t size) {
    if (RAND_bytes(out, static_cast<int>(size)) != 1) throw std::runtime_error("secure random generator failed");
}

// The part after "|" pins the profile to a version, as FHIR canonical references allow.
// nphiesExtensionUrl uses the same path without a version, because an extension's url is a plain
// identifier.
std::string nphiesProfileUrl(std::string_view profile) {
    return std::string(kNphiesCanonicalBase) + "/fhir/ksa/nphies-fs/StructureDefinition/" + std::string(profile) + "|" +
           std::string(kNphiesProfileVersion);
}
std::string nphiesCodeSystem(std::string_view name) {
    return std::string(kNphiesCanonicalBase) + "/terminology/CodeSystem/" + std::string(name);
}
std::string nphiesLicenceSystem(std::string_view name) {
    return std::string(kNphiesCanonicalBase) + "/license/" + std::string(name);
}
std::string nphiesIdentifierSystem(std::string_view name) {
    return std::string(kNphiesCanonicalBase) + "/identifier/" + std::string(name);
}
std::string nphiesExtensionUrl(std::string_view name) {
    return std::string(kNphiesCanonicalBase) + "/fhir/ksa/nphies-fs/StructureDefinition/" + std::string(name);
}
std::string hl7CodeSystem(std::string_view name) {
    return std::string(kHl7TerminologyBase) + "/CodeSystem/" + std::string(name);
}

double fhirNumber(const Value& value) { return toDoubleOrZero(value); }

// The pair is the claim's subType code followed by the Encounter class. A missing visit, or a
// visit type other than the two tested, counts as outpatient.
CareSetting careSettingOf(const std::optional<Row>& visit) {
    const std::string type = visit ? visit->text("visit_type") : std::string();
    if (type == "inpatient") return {"ip", "IMP"};
    if (type == "emergency") return {"emr", "EMER"};
    return {"op", "AMB"};
}

// Oral and vision claims are outpatient whatever the visit says: an oral claim on an inpatient
// visit still gives "op" and "AMB". buildEncounter and buildClaim both go through this overload,
// which keeps the Encounter's class and the claim's subType in agreement.
CareSetting careSettingOf(const std::optional<Row>& visit, std::string_view claimType) {
    if (claimType == "oral" || claimType == "vision") return {"op", "AMB"};
    return careSettingOf(visit);
}

// Oral and vision authorisation requests have their own Encounter profile, named after the class.
// As careSettingOf gives those two types the class "AMB", buildEncounter arrives at
// "encounter-auth-AMB" for them.
std::string encounterProfileOf(std::string_view claimType, std::string_view use, std::string_view encounterClass) {
    if (use == "preauthorization" && (claimType == "oral" || claimType == "vision"))
        return "encounter-auth-" + std::string(encounterClass);
    return "encounter";
}

// Accepts 8 to 14 digits after trimming and pads with zeros on the left to the 14 digits of a
// GTIN: "12345678" becomes "00000012345678". A letter, a dash or an inner blank gives none, and
// the caller decides what to send then.
std::optional<std::string> medicationGtin(std::string_view code) {
    const std::string text = nphiesTrim(std::string(code));
    if (text.size() < 8 || text.size() > 14) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    return std::string(14 - text.size(), '0') + text;
}

// The instant is stored once and not read again from the clock, so a builder kept for a long time
// goes on stamping its messages with the time it was made. An empty random source is replaced by
// secureRandomBytes; passing one that returns fixed bytes makes the ids repeatable.
FhirMessageBuilder::FhirMessageBuilder(NphiesProviderIdentity provider, std::chrono::system_clock::time_point now,
                                       RandomBytesSource random)
    : provider_(std::move(provider)), now_(now), random_(random ? std::move(random) : RandomBytesSource(secureRandomBytes)) {}

// A random UUID of version 4, written in lower case in groups of 8-4-4-4-12 digits.
std::string FhirMessageBuilder::newUuid() {
    std::array<unsigned char, 16> b{};
    random_(b.data(), b.size());
    // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 become the
    // variant, binary 10. For example 0xAB turns into 0x4B in byte 6, and 0xFF into 0xBF in byte
    // 8. The other 122 bits stay random.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        // The dashes go before bytes 4, 6, 8 and 10; with two digits a byte that makes 32 digits
        // and 4 dashes, the 36 characters reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 0x0F];
    }
    return out;
}

std::string FhirMessageBuilder::messageTimestamp() const {
    // The time is floored to whole seconds first, because the standard leaves it to the
    // implementation whether to_time_t rounds or truncates a finer time.
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(now_));
    std::tm utc{};
    // gmtime_r fills the caller's struct instead of a shared static one, so builders on several
    // worker threads do not disturb each other.
    gmtime_r(&t, &utc);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return buffer;
}

// The day in local time, whereas messageTimestamp is in UTC; close to midnight the two can name
// different days.
std::string FhirMessageBuilder::builderDate() const { return formatIsoDate(localDateTime(now_)); }

// The absolute URL of a resource. The fullUrl of a Bundle entry and the references to it are
// matched as text, so both have to be made here from the same type and id.
std::string FhirMessageBuilder::resourceUrl(std::string_view type, std::string_view id) const {
    return provider_.identifierBase + "/" + std::string(type) + "/" + std::string(id);
}

FhirJson FhirMessageBuilder::referenceTo(std::string_view type, std::string_view id) const {
    return FhirJson::object({{"reference", resourceUrl(type, id)}});
}

// A claim type that is not one of the four listed takes the professional profile. The suffix tells
// a prior authorisation from a claim: "oral" gives "oral-priorauth" or "oral-claim".
std::string FhirMessageBuilder::claimProfileUrl(std::string_view claimType, bool priorAuthorisation) {
    std::string word = "professional";
    for (std::string_view known : {"institutional", "oral", "vision", "pharmacy"})
        if (claimType == known) word = known;
    return nphiesProfileUrl(word + (priorAuthorisation ? "-priorauth" : "-claim"));
}

// Amounts are rounded to halalas at this last step too, so a raw value such as the patient share
// cannot carry more than two decimals.
FhirJson FhirMessageBuilder::sarMoney(double amount) {
    return FhirJson::object({{"value", roundToHalalas(amount)}, {"currency", "SAR"}});
}

// Wraps the focus and the further resources in a message Bundle. The focus needs a resourceType
// and an id, and so does each further resource: at() throws when one is missing. The header and
// then the Bundle draw a UUID each, in that order, which matters to a caller that feeds fixed
// random bytes.
FhirJson FhirMessageBuilder::buildMessageBundle(std::string_view eventCode, const FhirJson& focus,
                                                const std::vector<FhirJson>& further,
                                                const std::optional<std::string>& payerLicence) {
    const std::string focusUrl = resourceUrl(focus.at("resourceType").get<std::string>(), focus.at("id").get<std::string>());
    FhirJson destination = FhirJson::object();
    // With a licence the message is addressed to that payer; without one, as for a poll, it is
    // addressed to the exchange itself.
    if (payerLicence) {
        destination["endpoint"] = nphiesLicenceSystem("payer-license") + "/" + *payerLicence;
        destination["receiver"] = {{"type", "Organization"},
                                   {"identifier", {{"system", nphiesLicenceSystem("payer-license")}, {"value", *payerLicence}}}};
    } else {
        destination["endpoint"] = std::string(kNphiesCanonicalBase);
        destination["receiver"] = {{"type", "Organization"},
                                   {"identifier", {{"system", nphiesLicenceSystem("nphies")}, {"value", "NPHIES"}}}};
    }
    FhirJson header = FhirJson::object();
    const std::string headerId = newUuid();
    header["resourceType"] = "MessageHeader";
    header["id"] = headerId;
    header["meta"] = meta("message-header");
    header["eventCoding"] = coding(nphiesCodeSystem("ksa-message-events"), std::string(eventCode));
    header["destination"] = FhirJson::array({std::move(destination)});
    header["sender"] = {{"type", "Organization"},
                        {"identifier", {{"system", nphiesLicenceSystem("provider-license")}, {"value", provider_.licenseId}}}};
    header["source"] = {{"endpoint", provider_.identifierBase}};
    header["focus"] = FhirJson::array({FhirJson::object({{"reference", focusUrl}})});

    FhirJson bundle = FhirJson::object();
    bundle["resourceType"] = "Bundle";
    bundle["id"] = newUuid();
    bundle["meta"] = meta("bundle");
    bundle["type"] = "message";
    bundle["timestamp"] = messageTimestamp();
    FhirJson entries = FhirJson::array();
    // FHIR requires the MessageHeader to be the first entry of a message Bundle. It is identified
    // by its UUID alone, while the resources after it go under provider URLs that references can
    // reach.
    entries.push_back({{"fullUrl", "urn:uuid:" + headerId}, {"resource", std::move(header)}});
    entries.push_back({{"fullUrl", focusUrl}, {"resource", focus}});
    // These entries keep the caller's order. A resource passed twice would be entered twice under
    // the same fullUrl, as nothing here removes duplicates.
    for (const FhirJson& resource : further)
        entries.push_back({{"fullUrl", resourceUrl(resource.at("resourceType").get<std::string>(),
                                                   resource.at("id").get<std::string>())},
                           {"resource", resource}});
    bundle["entry"] = std::move(entries);
    return bundle;
}

FhirJson FhirMessageBuilder::buildProviderOrganization() const {
    FhirJson o = FhirJson::object();
    o["resourceType"] = "Organization";
    // This fixed id is written out again wherever another resource refers to the provider: in the
    // encounter, the claim, the eligibility request and the poll task. Changing it here alone
    // would leave those references pointing at nothing.
    o["id"] = "provider";
    o["meta"] = meta("provider-organization");
    // The braces stand for the array's contents, its one object, and that object's key and value
    // pairs. With one level fewer the library would build an array of two arrays instead of an
    // array holding an object.
    o["identifier"] = FhirJson::array({{{"system", nphiesLicenceSystem("provider-license")}, {"value", provider_.licenseId}}});
    o["active"] = true;
    o["type"] = FhirJson::array({codeable(nphiesCodeSystem("organization-type"), "prov")});
    o["name"] = provider_.name;
    return o;
}

FhirJson FhirMessageBuilder::buildPayerOrganization(const Row& payer) const {
    FhirJson o = FhirJson::object();
    o["resourceType"] = "Organization";
    // The prefix keeps a payer's id apart from the provider's under the same Organization type.
    // Coverage, claim and eligibility request repeat it in their references, so payer 7 has to be
    // "payer-7" in all of them.
    o["id"] = "payer-" + payer.text("id");
    o["meta"] = meta("insurer-organization");
    o["identifier"] = FhirJson::array({{{"system", nphiesLicenceSystem("payer-license")}, {"value", payer.text("nphies_id")}}});
    o["active"] = true;
    o["type"] = FhirJson::array({codeable(nphiesCodeSystem("organization-type"), "ins")});
    o["name"] = payer["name_en"].isNull() ? payer.text("name") : payer.text("name_en");
    return o;
}

// Builds the Patient with one identifier, the names on file, and the phone and birth date when
// there are any.
FhirJson FhirMessageBuilder::buildPatient(const Row& patient) const {
    const std::string idType = patient["id_type"].isNull() ? "national" : patient.text("id_type");
    // National id is the starting choice, kept for a null id_type and for a type not tested below.
    // In each branch the comma joins two assignments into one statement, so the type code and its
    // system change together.
    std::string typeCode = "NI", system = nphiesIdentifierSystem("nationalid");
    if (idType == "iqama") typeCode = "PRC", system = nphiesIdentifierSystem("iqama");
    else if (idType == "passport") typeCode = "PPN", system = nphiesIdentifierSystem("passportnumber");
    else if (idType == "border") typeCode = "BN", system = nphiesIdentifierSystem("bordernumber");

    // Every name the patient has goes: the English one first (split into given and family names), then the
    // Arabic one as written. The exchange's Patient profile asks for a name's text, not for an English name.
    const std::string english = nphiesTrim(patient.text("name_en"));
    const std::string arabic = nphiesTrim(patient.text("name"));
    const std::vector<std::string> parts = wordsOf(english);
    FhirJson names = FhirJson::array();
    if (!english.empty()) {
        FhirJson name = FhirJson::object();
        name["use"] = "official";
        name["text"] = english;
        // The last word is taken as the family name and the words before it as given names: "A B
        // C" gives family "C" and given "A" and "B". A single word becomes the family name with no
        // given name.
        if (!parts.empty()) name["family"] = parts.back();
        if (parts.size() >= 2) name["given"] = std::vector<std::string>(parts.begin(), parts.end() - 1);
        names.push_back(std::move(name));
    }
    // When both columns hold the same text after trimming it is sent once, not as two official
    // names.
    if (!arabic.empty() && arabic != english) names.push_back({{"use", "official"}, {"text", arabic}});
    if (names.empty()) names.push_back({{"use", "official"}, {"text", patient.text("name")}});

    FhirJson p = FhirJson::object();
    p["resourceType"] = "Patient";
    p["id"] = patient.text("id");
    p["meta"] = meta("patient");
    FhirJson identifier = FhirJson::object();
    identifier["type"] = codeable(hl7CodeSystem("v2-0203"), typeCode);
    identifier["system"] = system;
    identifier["value"] = patient.text("id_no");
    p["identifier"] = FhirJson::array({std::move(identifier)});
    p["active"] = true;
    p["name"] = std::move(names);
    if (const std::string mobile = patient.text("mobile"); !mobile.empty())
        p["telecom"] = FhirJson::array({{{"system", "phone"}, {"value", mobile}}});
    const std::string gender = patient.text("gender");
    // A gender other than the two exact lower-case words, a missing one included, is sent as
    // "unknown", which is a valid FHIR value.
    p["gender"] = gender == "female" ? "female" : gender == "male" ? "male" : "unknown";
    if (const std::string birth = patient.text("birth_date"); !birth.empty()) p["birthDate"] = birth;
    return p;
}

// The patient_id and payer given here have to be those of the Patient and payer Organization in
// the same message, since the references are made from these ids without looking at the other
// resources.
FhirJson FhirMessageBuilder::buildCoverage(const Row& coverage, const Row& payer) const {
    FhirJson c = FhirJson::object();
    c["resourceType"] = "Coverage";
    c["id"] = coverage.text("id");
    c["meta"] = meta("coverage");
    c["identifier"] = FhirJson::array({{{"system", provider_.identifierBase + "/memberid"}, {"value", coverage.text("member_no")}}});
    c["status"] = "active";
    c["type"] = {{"coding", FhirJson::array({{{"system", nphiesCodeSystem("coverage-type")},
                                              {"code", "EHCPOL"},
                                              {"display", "extended healthcare"}}})}};
    c["subscriber"] = referenceTo("Patient", coverage.text("patient_id"));
    c["beneficiary"] = referenceTo("Patient", coverage.text("patient_id"));
    c["relationship"] = codeable(hl7CodeSystem("subscriber-relationship"),
                                 coverage["relation"].isNull() ? "self" : coverage.text("relation"));
    // The period appears when at least one of its dates is known, and then holds just the known
    // ones, so neither an empty period nor an empty date is sent.
    if (!coverage["start_date"].isNull() || !coverage["expiry_date"].isNull()) {
        FhirJson period = FhirJson::object();
        if (!coverage["start_date"].isNull()) period["start"] = coverage.text("start_date");
        if (!coverage["expiry_date"].isNull()) period["end"] = coverage.text("expiry_date");
        c["period"] = std::move(period);
    }
    c["payor"] = FhirJson::array({referenceTo("Organization", "payer-" + payer.text("id"))});
    // The class name travels as the name of the policy's entry, so without a policy number no
    // class is sent at all.
    if (!coverage["policy_no"].isNull()) {
        FhirJson k = FhirJson::object();
        k["type"] = codeable(hl7CodeSystem("coverage-class"), "plan");
        k["value"] = coverage.text("policy_no");
        if (!coverage["class_name"].isNull()) k["name"] = coverage.text("class_name");
        c["class"] = FhirJson::array({std::move(k)});
    }
    return c;
}

FhirJson FhirMessageBuilder::buildPractitioner(const Row& doctor) const {
    FhirJson p = FhirJson::object();
    p["resourceType"] = "Practitioner";
    p["id"] = doctor.text("id");
    p["meta"] = meta("practitioner");
    // A doctor without a licence number gets no identifier rather than an empty one; the check before sending
    // refuses such a request with the missing number named.
    if (const std::string licence = nphiesTrim(doctor.text("license_no")); !licence.empty()) {
        FhirJson identifier = FhirJson::object();
        identifier["type"] = codeable(hl7CodeSystem("v2-0203"), "MD");
        identifier["system"] = nphiesLicenceSystem("practitioner-license");
        identifier["value"] = licence;
        p["identifier"] = FhirJson::array({std::move(identifier)});
    }
    p["active"] = true;
    p["name"] = FhirJson::array(
        {{{"use", "official"}, {"text", doctor["name_en"].isNull() ? doctor.text("name") : doctor.text("name_en")}}});
    return p;
}

// The visit as an Encounter. For a prior authorisation the care is still to come, hence "planned";
// for any other use it is "finished". The claim type has to be the one given to buildClaim, as it
// settles both the class and the profile.
FhirJson FhirMessageBuilder::buildEncounter(const Row& visit, std::string_view use, std::string_view claimType) const {
    const CareSetting setting = careSettingOf(visit, claimType);
    FhirJson e = FhirJson::object();
    e["resourceType"] = "Encounter";
    e["id"] = visit.text("id");
    e["meta"] = meta(encounterProfileOf(claimType, use, setting.encounterClass));
    e["identifier"] = FhirJson::array({{{"system", provider_.identifierBase + "/encounter"}, {"value", visit.text("visit_no")}}});
    e["status"] = use == "preauthorization" ? "planned" : "finished";
    e["class"] = coding(hl7CodeSystem("v3-ActCode"), setting.encounterClass);
    e["subject"] = referenceTo("Patient", visit.text("patient_id"));
    e["period"] = {{"start", visit.text("visit_date")}};
    e["serviceProvider"] = referenceTo("Organization", "provider");
    return e;
}

// Builds a claim or, when the use is "preauthorization", a prior authorisation request. The lines
// are worked out first because they yield the total; the resource is then filled around them. Care
// team, encounter, related claim, complaint and information are each left out when the parts do
// not have them.
FhirJson FhirMessageBuilder::buildClaim(const ClaimMessageParts& parts) const {
    const bool priorAuth = parts.use == "preauthorization";
    const bool withCareTeam = parts.doctor.has_value();
    const std::size_t diagnosisCount = parts.diagnoses.size();
    // One service date serves all the lines: the visit's date, or the builder's day when there is
    // no visit or it has no date.
    const std::string serviceDate =
        parts.visit && !(*parts.visit)["visit_date"].isNull() ? parts.visit->text("visit_date") : builderDate();

    FhirJson items = FhirJson::array();
    // The total is summed in whole halalas, so adding many lines gathers no floating-point drift.
    Halalas total = 0;
    int k = 0;
    for (const Row& row : parts.items) {
        ++k;
        const double qty = fhirNumber(row["qty"]);
        const double unitPrice = fhirNumber(row["unit_price"]);
        const double net = fhirNumber(row["net"]);
        const double patientShare = fhirNumber(row["patient_share"]);
        // The line is worked in halalas so that what is sent adds up exactly: net = quantity × unit price −
        // discount. The unit price is rounded to halalas (up, where rounding it down would make the line
        // cost more than it does); the halalas the rounding adds are the line's discount.
        const Halalas netHalalas = net > 0 ? toHalalas(net) : amountTimes(unitPrice, qty);
        Halalas unitHalalas = toHalalas(unitPrice);
        // With net 10.00, quantity 3 and unit price 3.333, the price rounds to 333 halalas and 3 ×
        // 333 = 999 falls short of 1000. The ceiling of 1000 / 3 gives 334, 3 × 334 = 1002, and 2
        // halalas are left as discount. Taking off 1e-9 stops a quotient that lies a hair above a
        // whole number from being raised by a full halala; the loop after it adds the halala back
        // if the price is then still too low.
        if (qty > 0 && amountTimes(fromHalalas(unitHalalas), qty) < netHalalas)
            unitHalalas = static_cast<Halalas>(std::ceil(static_cast<double>(netHalalas) / qty - 1e-9));
        while (qty > 0 && amountTimes(fromHalalas(unitHalalas), qty) < netHalalas) ++unitHalalas;
        // This holds a real price reduction as well as the rounding excess: unit price 100.00,
        // quantity 1 and net 90.00 give 1000 halalas. A quantity of zero or less has no discount.
        const Halalas discount = qty > 0 ? std::max<Halalas>(0, amountTimes(fromHalalas(unitHalalas), qty) - netHalalas) : 0;
        const double lineNet = fromHalalas(netHalalas);
        // The tax of a line is the VAT its payer is charged: an exempt patient's share carries none.
        const double tax = roundToHalalas(fhirNumber(row["vat"]));
        // The total is the sum of the net amounts; the tax is reported in each line's extension
        // and is not added in.
        total += toHalalas(lineNet);

        FhirJson item = FhirJson::object();
        // Package, tax and patient share are sent on every line, even when an amount is 0; the
        // discount is added just when there is one.
        item["extension"] = FhirJson::array(
            {{{"url", nphiesExtensionUrl("extension-package")}, {"valueBoolean", false}},
             {{"url", nphiesExtensionUrl("extension-tax")}, {"valueMoney", sarMoney(tax)}},
             {{"url", nphiesExtensionUrl("extension-patient-share")}, {"valueMoney", sarMoney(patientShare)}}});
        if (discount > 0)
            item["extension"].push_back({{"url", nphiesExtensionUrl("extension-discount")}, {"valueMoney", sarMoney(fromHalalas(discount))}});
        // Lines are numbered from 1 in the order of the parts, so reordering the items changes
        // which service a sequence number means.
        item["sequence"] = k;
        // A sequence may only name a care team member the claim carries.
        if (withCareTeam) item["careTeamSequence"] = FhirJson::array({1});
        FhirJson sequences = FhirJson::array();
        // Each line is linked to all the diagnoses: with two of them the list is [1, 2]. The
        // numbers are the ones the diagnosis loop further down hands out, so both have to count
        // from 1 without gaps.
        for (std::size_t n = 1; n <= diagnosisCount; ++n) sequences.push_back(static_cast<int>(n));
        item["diagnosisSequence"] = std::move(sequences);
        // A medication is named by its GTIN, the code the medication code system is made of.
        const std::string system = itemCodeSystem(row["std_system"]);
        std::string code = row.text("std_code");
        // A code that cannot be a GTIN goes out as it is stored instead of being dropped:
        // "1234567890123" becomes "01234567890123", while "ABC-1" stays unchanged.
        if (system == nphiesCodeSystem("medication-codes")) code = medicationGtin(code).value_or(code);
        FhirJson itemCoding = {{"system", system}, {"code", code}};
        // FHIR allows no empty text: a display that is not known is left out.
        if (const std::string display = row.text("display"); !nphiesTrim(display).empty()) itemCoding["display"] = display;
        item["productOrService"] = {{"coding", FhirJson::array({std::move(itemCoding)})}};
        item["servicedDate"] = serviceDate;
        item["quantity"] = {{"value", qty}};
        item["unitPrice"] = sarMoney(fromHalalas(unitHalalas));
        item["net"] = sarMoney(lineNet);
        if (const std::string tooth = row.text("tooth_no"); !tooth.empty())
            item["bodySite"] = codeable(nphiesCodeSystem("fdi-oral-region"), tooth);
        items.push_back(std::move(item));
    }

    FhirJson c = FhirJson::object();
    c["resourceType"] = "Claim";
    c["id"] = parts.resourceId;
    c["meta"] = {{"profile", FhirJson::array({claimProfileUrl(parts.claimType, priorAuth)})}};
    FhirJson extensions = FhirJson::array();
    // This extension is the claim's link to its Encounter, so when a visit is given the message
    // needs the resource buildEncounter makes from the same visit.
    if (parts.visit)
        extensions.push_back({{"url", nphiesExtensionUrl("extension-encounter")},
                              {"valueReference", referenceTo("Encounter", parts.visit->text("id"))}});
    // Keeps the year and month of the builder's day and sets the day to 01: a claim built on the
    // 17th carries the first of that month. It follows the day of building, not the service date.
    extensions.push_back({{"url", nphiesExtensionUrl("extension-accountingPeriod")},
                          {"valueDate", builderDate().substr(0, 7) + "-01"}});
    c["extension"] = std::move(extensions);
    // Authorisations and claims are numbered under separate systems, so the same value may occur
    // in both without meaning the same request.
    c["identifier"] = FhirJson::array({{{"system", provider_.identifierBase + (priorAuth ? "/authorization" : "/claim")},
                                        {"value", parts.identifierValue}}});
    c["status"] = "active";
    c["type"] = codeable(hl7CodeSystem("claim-type"), parts.claimType);
    c["subType"] = codeable(nphiesCodeSystem("claim-subtype"), careSettingOf(parts.visit, parts.claimType).subType);
    c["use"] = parts.use;
    c["patient"] = referenceTo("Patient", parts.patient.text("id"));
    c["created"] = messageTimestamp();
    c["insurer"] = referenceTo("Organization", "payer-" + parts.payer.text("id"));
    c["provider"] = referenceTo("Organization", "provider");
    c["priority"] = codeable(hl7CodeSystem("processpriority"), "normal");
    // The earlier claim is named by its identifier under the "/claim" system, so the value has to
    // be what that claim was sent with as identifierValue. An authorisation request ignores it.
    if (parts.relatedClaimIdentifier && !priorAuth)
        c["related"] = FhirJson::array(
            {{{"claim", {{"identifier", {{"system", provider_.identifierBase + "/claim"}, {"value", *parts.relatedClaimIdentifier}}}}},
              {"relationship", codeable(hl7CodeSystem("related-claim-relationship"), "prior")}}});
    c["payee"] = {{"type", codeable(hl7CodeSystem("payeetype"), "provider")}};
    if (withCareTeam) {
        FhirJson member = FhirJson::object();
        // The one member is number 1, the value the lines give as careTeamSequence.
        member["sequence"] = 1;
        member["provider"] = referenceTo("Practitioner", parts.doctor->text("id"));
        member["role"] = codeable(hl7CodeSystem("claimcareteamrole"), "primary");
        member["qualification"] = codeable(nphiesCodeSystem("practice-codes"), parts.doctor->text("practice_code"));
        c["careTeam"] = FhirJson::array({std::move(member)});
    }
    FhirJson supporting = FhirJson::array();
    // The chief complaint goes first: the oral request's profile requires it; a kind whose profile has no
    // slice for it (vision) goes without.
    if (parts.chiefComplaint && supportingCategoryAllowed(parts.claimType, "chief-complaint")) {
        if (const std::string complaint = nphiesTrim(*parts.chiefComplaint); !complaint.empty()) {
            FhirJson entry = FhirJson::object();
            // The number comes from the entries already present, so it stays gapless when one is
            // skipped: the information below is number 2 after a complaint and number 1 without
            // one.
            entry["sequence"] = static_cast<int>(supporting.size() + 1);
            entry["category"] = codeable(nphiesCodeSystem("claim-information-category"), "chief-complaint");
            entry["code"] = {{"text", complaint}};
            supporting.push_back(std::move(entry));
        }
    }
    if (parts.supportingInfo) {
        if (const std::string info = nphiesTrim(*parts.supportingInfo); !info.empty()) {
            FhirJson entry = FhirJson::object();
            entry["sequence"] = static_cast<int>(supporting.size() + 1);
            entry["category"] = codeable(nphiesCodeSystem("claim-information-category"), "info");
            entry["valueString"] = info;
            supporting.push_back(std::move(entry));
        }
    }
    // The element is left out when nothing was added, because FHIR does not allow empty arrays.
    if (!supporting.empty()) c["supportingInfo"] = std::move(supporting);
    FhirJson diagnoses = FhirJson::array();
    int n = 0;
    for (const Row& row : parts.diagnoses) {
        FhirJson d = FhirJson::object();
        // Counted from 1 in the order of the parts, which is what the lines' diagnosisSequence
        // relies on.
        d["sequence"] = ++n;
        FhirJson diagnosisCoding = {{"system", std::string(kHl7FhirBase) + "/fhir/sid/icd-10-am"}, {"code", row.text("code")}};
        if (const std::string display = row.text("display"); !nphiesTrim(display).empty()) diagnosisCoding["display"] = display;
        d["diagnosisCodeableConcept"] = {{"coding", FhirJson::array({std::move(diagnosisCoding)})}};
        d["type"] = FhirJson::array(
            {codeable(nphiesCodeSystem("diagnosis-type"), isPrimaryFlag(row["is_primary"]) ? "principal" : "secondary")});
        diagnoses.push_back(std::move(d));
    }
    c["diagnosis"] = std::move(diagnoses);
    FhirJson insurance = FhirJson::object();
    insurance["sequence"] = 1;
    insurance["focal"] = true;
    insurance["coverage"] = referenceTo("Coverage", parts.coverage.text("id"));
    // An approval number that is present but empty is treated like a missing one, so no empty
    // string goes into the array.
    if (parts.preAuthRef && !parts.preAuthRef->empty()) insurance["preAuthRef"] = FhirJson::array({*parts.preAuthRef});
    c["insurance"] = FhirJson::array({std::move(insurance)});
    c["item"] = std::move(items);
    c["total"] = sarMoney(fromHalalas(total));
    return c;
}

// Asks the payer whether the coverage is valid and what it covers. The request id serves as both
// resource id and identifier value, so it also has to be fit for use in a URL.
FhirJson FhirMessageBuilder::buildEligibilityRequest(const Row& coverage, std::string_view serviceDate,
                                                     std::string_view requestId, const Row& patient,
                                                     const Row& payer) const {
    FhirJson r = FhirJson::object();
    r["resourceType"] = "CoverageEligibilityRequest";
    r["id"] = std::string(requestId);
    r["meta"] = meta("eligibility-request");
    r["identifier"] = FhirJson::array(
        {{{"system", provider_.identifierBase + "/coverageeligibilityrequest"}, {"value", std::string(requestId)}}});
    r["status"] = "active";
    r["priority"] = codeable(hl7CodeSystem("processpriority"), "normal");
    r["purpose"] = FhirJson::array({"benefits", "validation"});
    r["patient"] = referenceTo("Patient", patient.text("id"));
    r["servicedDate"] = std::string(serviceDate);
    r["created"] = messageTimestamp();
    r["provider"] = referenceTo("Organization", "provider");
    r["insurer"] = referenceTo("Organization", "payer-" + payer.text("id"));
    r["insurance"] = FhirJson::array({{{"coverage", referenceTo("Coverage", coverage.text("id"))}}});
    return r;
}

// The Task that asks the exchange for waiting messages. Both of its times are equal, as the
// builder's instant does not move.
FhirJson FhirMessageBuilder::buildPollTask(std::string_view taskId) const {
    FhirJson t = FhirJson::object();
    t["resourceType"] = "Task";
    t["id"] = std::string(taskId);
    t["meta"] = meta("poll-request");
    t["identifier"] = FhirJson::array({{{"system", provider_.identifierBase + "/task"}, {"value", std::string(taskId)}}});
    t["status"] = "requested";
    t["intent"] = "order";
    t["priority"] = "routine";
    t["code"] = codeable(nphiesCodeSystem("task-code"), "poll");
    t["authoredOn"] = messageTimestamp();
    t["lastModified"] = messageTimestamp();
    t["requester"] = referenceTo("Organization", "provider");
    // The exchange is named by identifier and not by reference, because the message has no
    // Organization entry for it.
    t["owner"] = {{"identifier", {{"system", nphiesLicenceSystem("nphies")}, {"value", "NPHIES"}}}};
    return t;
}

// Puts the request together with the four resources it refers to, directly or through the
// coverage: provider, payer, patient and coverage. The rows have to belong together, because the
// coverage points at its own patient_id and not at the patient row passed in.
FhirJson buildEligibilityMessage(FhirMessageBuilder& builder, const Row& coverage, const Row& patient, const Row& payer,
                                 std::string_view serviceDate, std::chrono::system_clock::time_point requestedAt) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(requestedAt.time_since_epoch()).count();
    // The coverage id plus the milliseconds since the epoch: coverage 12 asked at 1500 ms gives
    // "elig-12-1500". Asking again for the same coverage at a later time therefore gives a new id.
    // The time is the caller's requestedAt, not the builder's instant.
    const std::string requestId = "elig-" + coverage.text("id") + "-" + std::to_string(ms);
    const FhirJson request = builder.buildEligibilityRequest(coverage, serviceDate, requestId, patient, payer);
    return builder.buildMessageBundle("eligibility-request", request,
                                      {builder.buildProviderOrganization(), builder.buildPayerOrganization(payer),
                                       builder.buildPatient(patient), builder.buildCoverage(coverage, payer)},
                                      payer.text("nphies_id"));
}

// The exchange is the receiver, as no payer licence is passed, and the provider's Organization is
// the one resource the Task refers to. Three UUIDs are drawn: for the Task, the header and the
// Bundle.
FhirJson buildPollMessage(FhirMessageBuilder& builder) {
    const FhirJson task = builder.buildPollTask(builder.newUuid());
    return builder.buildMessageBundle("poll-request", task, {builder.buildProviderOrganization()}, std::nullopt);
}

namespace {

// The text at a path of object keys and array indexes; empty when any step is missing or not text.
std::string fhirTextAt(const FhirJson& node, std::initializer_list<std::variant<const char*, std::size_t>> path,
                       bool quantity = false) {
    // Walks by pointer, so no part of the tree is copied. Each step is tested before it is taken,
    // because operator[] on a const JSON value must not be given a missing key or index.
    const FhirJson* at = &node;
    for (const auto& step : path) {
        if (const auto* key = std::get_if<const char*>(&step)) {
            if (!at->is_object() || !at->contains(*key)) return {};
            at = &(*at)[*key];
        } else {
            // Callers write an index as std::size_t{0}, since a plain 0 would not select this
            // alternative of the variant.
            const std::size_t index = std::get<std::size_t>(step);
            if (!at->is_array() || at->size() <= index) return {};
            at = &(*at)[index];
        }
    }
    if (at->is_string()) return at->get<std::string>();
    // A whole number stored as a JSON integer is shown plainly even where it is an amount; the
    // choice between quantity and amount format applies to reals alone. Booleans, nulls, objects
    // and arrays give an empty text.
    if (at->is_number_integer()) return std::to_string(at->get<long long>());
    if (at->is_number()) return quantity ? formatNumberTrimmed(at->get<double>()) : formatAmount(at->get<double>());
    return {};
}

// A code without a label is returned as it is, so that the reader still sees something.
std::string careSettingLabel(std::string_view subType) {
    if (subType == "op") return "عيادات خارجية";
    if (subType == "emr") return "طوارئ";
    if (subType == "ip") return "تنويم";
    return std::string(subType);
}

}  // namespace

// Summarises a message Bundle or a single resource given by itself. Anything that is not a JSON
// object gives an empty list, and so does a message with none of the resource types handled below.
std::vector<std::string> fhirMessageSummary(const FhirJson& message) {
    // These pointers lead into the message itself, so it must not change while they are in use.
    std::vector<const FhirJson*> resources;
    if (message.is_object() && message.value("resourceType", std::string()) == "Bundle" && message.contains("entry") &&
        message["entry"].is_array()) {
        for (const FhirJson& entry : message["entry"])
            if (entry.is_object() && entry.contains("resource") && entry["resource"].is_object()) resources.push_back(&entry["resource"]);
    } else if (message.is_object()) {
        resources.push_back(&message);
    }
    // Lines are gathered in groups and joined at the end, so the order of the output does not
    // depend on the order of the Bundle's entries. For patient, insurer and member a later
    // resource of the same type replaces the earlier one.
    std::vector<std::string> head, services, closing;
    std::string patient, insurer, member;
    for (const FhirJson* r : resources) {
        const std::string type = r->value("resourceType", std::string());
        if (type == "Claim") {
            const std::string number = fhirTextAt(*r, {"identifier", std::size_t{0}, "value"});
            const std::string use = r->value("use", std::string());
            std::string line = (use == "preauthorization" ? "طلب موافقة مسبقة" : "مطالبة");
            if (!number.empty()) line += " " + number;
            const std::string kind = fhirTextAt(*r, {"type", "coding", std::size_t{0}, "code"});
            const std::string setting = fhirTextAt(*r, {"subType", "coding", std::size_t{0}, "code"});
            // A professional claim is named by where the care was given (outpatient, emergency, inpatient).
            if (kind == "professional" && !setting.empty()) {
                line += " — " + careSettingLabel(setting);
            } else {
                if (!kind.empty()) line += " — " + claimTypeLabel(kind);
                // The care setting is added only when its label differs from the claim type's, so
                // that the same word is not shown twice.
                if (!setting.empty() && careSettingLabel(setting) != claimTypeLabel(kind)) line += " · " + careSettingLabel(setting);
            }
            head.push_back(line);
            if (r->contains("item") && (*r)["item"].is_array()) {
                std::size_t n = 0;
                for (const FhirJson& item : (*r)["item"]) {
                    std::string name = fhirTextAt(item, {"productOrService", "coding", std::size_t{0}, "display"});
                    const std::string code = fhirTextAt(item, {"productOrService", "coding", std::size_t{0}, "code"});
                    // A line shows the display with the code in brackets, or the code alone when
                    // there is no display: "1. X-ray (58500)" or "1. 58500". The number is the
                    // position in the list, not the item's own sequence.
                    if (name.empty()) name = code;
                    else if (!code.empty()) name += " (" + code + ")";
                    std::string text = std::to_string(++n) + ". " + name;
                    if (const std::string qty = fhirTextAt(item, {"quantity", "value"}, true); !qty.empty()) text += " — الكمية " + qty;
                    if (const std::string net = fhirTextAt(item, {"net", "value"}); !net.empty()) text += " — الصافي " + net;
                    services.push_back(std::move(text));
                }
            }
            if (const std::string total = fhirTextAt(*r, {"total", "value"}); !total.empty())
                closing.push_back("الإجمالي: " + total + " ريال");
        } else if (type == "Patient") {
            patient = fhirTextAt(*r, {"name", std::size_t{0}, "text"});
            if (const std::string id = fhirTextAt(*r, {"identifier", std::size_t{0}, "value"}); !id.empty())
                patient += (patient.empty() ? "" : " — ") + std::string("الهوية ") + id;
        } else if (type == "Organization" && fhirTextAt(*r, {"type", std::size_t{0}, "coding", std::size_t{0}, "code"}) == "ins") {
            // Only an Organization typed "ins", as buildPayerOrganization marks it, reaches this
            // line; the provider's, typed "prov", is passed over.
            insurer = fhirTextAt(*r, {"name"});
        } else if (type == "Coverage") {
            member = fhirTextAt(*r, {"identifier", std::size_t{0}, "value"});
        }
    }
    // Claim headings come first, then patient, insurer and member, then the services, and the
    // totals last. With several claims in one message the headings stand together, and the service
    // numbers start again at 1 for each claim.
    std::vector<std::string> out = head;
    if (!patient.empty()) out.push_back("المريض: " + patient);
    if (!insurer.empty()) out.push_back("الشركة: " + insurer);
    if (!member.empty()) out.push_back("رقم العضوية: " + member);
    out.insert(out.end(), services.begin(), services.end());
    out.insert(out.end(), closing.begin(), closing.end());
    return out;
}

}  // namespace tesvar
