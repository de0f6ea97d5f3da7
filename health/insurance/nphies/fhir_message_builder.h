#pragma once
// The FHIR R4 resources and message Bundles of the facility's NPHIES traffic. A builder is made for one
// exchange from the facility's identity, one captured moment and a source of random bytes; it neither reads
// the database nor talks to the network. Keys are written in the order the platform's profiles list them
// (ordered_json keeps insertion order); a key whose condition fails is left out, never written as null.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/gateway/sql_value.h"
#include "health/insurance/nphies/nphies_settings.h"

namespace tesvar {

using FhirJson = nlohmann::ordered_json;

// The published bases of the platform's canonical URLs, and the profile version every meta names.
inline constexpr std::string_view kNphiesCanonicalBase = "http://nphies.sa";
inline constexpr std::string_view kHl7TerminologyBase = "http://terminology.hl7.org";
inline constexpr std::string_view kHl7FhirBase = "http://hl7.org";
inline constexpr std::string_view kNphiesProfileVersion = "1.0.0";

// Fills the buffer with cryptographically secure random bytes; throws when the generator fails.
using RandomBytesSource = std::function<void(unsigned char* out, std::size_t size)>;
// OpenSSL's generator.
void secureRandomBytes(unsigned char* out, std::size_t size);

// The URL forms of the platform.
std::string nphiesProfileUrl(std::string_view profile);
std::string nphiesCodeSystem(std::string_view name);
std::string nphiesLicenceSystem(std::string_view name);
std::string nphiesIdentifierSystem(std::string_view name);
std::string nphiesExtensionUrl(std::string_view name);
std::string hl7CodeSystem(std::string_view name);

// A loosely typed cell read as a number: numbers unchanged, text without "," parsed, else 0.
double fhirNumber(const Value& value);

// What a claim or prior-authorisation message is made of (rows as the gateway returns them).
struct ClaimMessageParts {
    std::string claimType;
    Row coverage;
    std::optional<Row> doctor;  // with practice_code added
    Rows diagnoses;
    std::string resourceId;
    std::string identifierValue;
    Rows items;
    Row patient;
    Row payer;
    std::string use = "claim";  // or "preauthorization"
    std::optional<Row> visit;
    std::optional<std::string> preAuthRef = std::nullopt;
    // The identifier of the earlier sending this claim replaces (a refused claim sent again corrected).
    std::optional<std::string> relatedClaimIdentifier = std::nullopt;
    std::optional<std::string> supportingInfo = std::nullopt;
    // The visit's chief complaint: an oral prior authorisation must carry it.
    std::optional<std::string> chiefComplaint = std::nullopt;
};

// The supportingInfo categories a claim type's profiles allow ("chief-complaint", "info", "attachment"):
// the vision profiles close their slices to "attachment" and "info".
bool supportingCategoryAllowed(std::string_view claimType, std::string_view category);

class FhirMessageBuilder {
public:
    // `now` is the one moment of the exchange: timestamps, the accounting period and default dates.
    FhirMessageBuilder(NphiesProviderIdentity provider, std::chrono::system_clock::time_point now,
                       RandomBytesSource random = secureRandomBytes);

    const NphiesProviderIdentity& provider() const { return provider_; }

    // A version-4 UUID from 16 random bytes.
    std::string newUuid();
    // `now` in UTC to the second: "2024-05-01T07:30:15Z".
    std::string messageTimestamp() const;
    // `now` as a local date "yyyy-MM-dd".
    std::string builderDate() const;

    std::string resourceUrl(std::string_view type, std::string_view id) const;
    FhirJson referenceTo(std::string_view type, std::string_view id) const;
    static std::string profileUrl(std::string_view profile) { return nphiesProfileUrl(profile); }
    static std::string claimProfileUrl(std::string_view claimType, bool priorAuthorisation);
    static FhirJson sarMoney(double amount);

    // The Bundle: MessageHeader first, the focus second, then the further resources in order. With a payer
    // licence (also an empty one) the message goes to that payer; without one to NPHIES itself.
    FhirJson buildMessageBundle(std::string_view eventCode, const FhirJson& focus, const std::vector<FhirJson>& further,
                                const std::optional<std::string>& payerLicence);

    FhirJson buildProviderOrganization() const;
    FhirJson buildPayerOrganization(const Row& payer) const;
    FhirJson buildPatient(const Row& patient) const;
    FhirJson buildCoverage(const Row& coverage, const Row& payer) const;
    FhirJson buildPractitioner(const Row& doctor) const;
    // A claim's encounter has happened ("finished"); a prior authorisation asks for care still "planned".
    // The claim type decides the care setting and profile an oral or vision request's encounter must take.
    FhirJson buildEncounter(const Row& visit, std::string_view use = "claim", std::string_view claimType = {}) const;
    FhirJson buildClaim(const ClaimMessageParts& parts) const;
    FhirJson buildEligibilityRequest(const Row& coverage, std::string_view serviceDate, std::string_view requestId,
                                     const Row& patient, const Row& payer) const;
    FhirJson buildPollTask(std::string_view taskId) const;

private:
    NphiesProviderIdentity provider_;
    std::chrono::system_clock::time_point now_;
    RandomBytesSource random_;
};

// The eligibility message of one coverage: request id "elig-<coverage>-<epoch ms>", then the request, the
// facility, the payer, the patient and the coverage.
FhirJson buildEligibilityMessage(FhirMessageBuilder& builder, const Row& coverage, const Row& patient, const Row& payer,
                                 std::string_view serviceDate, std::chrono::system_clock::time_point requestedAt);
// The poll for replies: a Task to NPHIES with the facility as the only further resource.
FhirJson buildPollMessage(FhirMessageBuilder& builder);

// The care setting a visit's type gives: the claim sub-type code and the encounter class code.
struct CareSetting {
    std::string subType;         // "ip", "emr" or "op"
    std::string encounterClass;  // "IMP", "EMER" or "AMB"
};
CareSetting careSettingOf(const std::optional<Row>& visit);
// The same for a request of a claim type: the exchange's oral and vision profiles fix the sub-type "op" and an
// ambulatory encounter, a dental or eye emergency included.
CareSetting careSettingOf(const std::optional<Row>& visit, std::string_view claimType);
// The profile of a request's Encounter: oral and vision prior authorisations name the authorisation encounter
// profile of their class ("encounter-auth-AMB"); every other request the generic one.
std::string encounterProfileOf(std::string_view claimType, std::string_view use, std::string_view encounterClass);
// A medication code as the medication code system writes it: the 14-digit GTIN, shorter GTINs padded with
// leading zeros; none when the text is no GTIN (8 to 14 digits).
std::optional<std::string> medicationGtin(std::string_view code);

// A message as a clerk reads it, one line each: the claim's number and kind, the patient, the insurer, the
// member number, every service with its quantity and net, and the total (a bundle, or a single resource).
// What the message does not hold is left out; a message with none of these gives no line.
std::vector<std::string> fhirMessageSummary(const FhirJson& message);

}  // namespace tesvar
