#pragma once
// Wasfaty, the national e-prescription platform, as the pharmacy sees it without the network: the stored
// prescription and its drugs, the link's settings (read from the settings map and an environment map that
// tests inject), the request's address and headers, the error texts of a failed reply, and the tolerant
// reader of a fetched prescription (a plain JSON object, possibly inside wrappers, or an HL7 FHIR R4
// Bundle of MedicationRequests).
//
// The platform key never sits in settings: it is the environment variable TESVAR_WASFATY_SECRET, read when
// a request is built. A header whose name is no token, or a CR, LF or NUL in the header or the key, refuses
// the exchange as a settings problem (no request can be split or carry an extra header).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tesvar {

inline constexpr const char* kWasfatySecretVariable = "TESVAR_WASFATY_SECRET";
// The most packs of one drug a fetched prescription may ask for; more is no prescription.
inline constexpr double kWasfatyMaxPacks = 10000;

struct WasfatyDrug {
    std::string drug;
    std::optional<std::string> sfdaCode;
    double qty = 1;
    std::optional<std::string> dose;
    std::optional<std::int64_t> itemId;
    bool operator==(const WasfatyDrug&) const = default;
};

struct WasfatyPrescription {
    std::optional<std::int64_t> id;
    std::string extNo;
    std::string idNo;
    std::optional<std::string> patientName;
    std::optional<std::string> prescriber;
    std::vector<WasfatyDrug> drugs;
    std::string status = "open";
    std::optional<std::int64_t> dispenseId;
    bool operator==(const WasfatyPrescription&) const = default;
};

// The payload column: a JSON array of {"drug", "sfda_code", "qty", "dose", "item_id"} in this order.
std::string wasfatyDrugsToPayload(const std::vector<WasfatyDrug>& drugs);
std::vector<WasfatyDrug> wasfatyDrugsFromPayload(std::string_view payload);

using EnvironmentMap = std::map<std::string, std::string, std::less<>>;
using WasfatySettingsMap = std::map<std::string, std::string, std::less<>>;

// The link's settings: a copy of the settings map and the environment the key is read from. Without an
// environment map the process environment is read at the moment a header is built.
class WasfatySettings {
public:
    WasfatySettings() = default;
    WasfatySettings(WasfatySettingsMap settings, std::optional<EnvironmentMap> environment = std::nullopt);

    // The key's value trimmed; for auth_header, fetch_path and dispense_path their default when empty.
    std::string wasfatySetting(std::string_view key) const;
    // "patient" only when wasfaty.billing is exactly that; otherwise "account".
    std::string wasfatyBillingMode() const;
    // The patient pays for a Wasfaty prescription at the counter (else it goes on the account).
    bool wasfatyBillsPatient() const { return wasfatyBillingMode() == "patient"; }
    // The endpoint starts with "https://" (exact, case-sensitive).
    bool isWasfatyLinked() const;
    // The host the key is sent to ("" when the endpoint has none).
    std::string wasfatyKeyHost() const;
    // The problems, in order: endpoint, pharmacy id, missing key, an unsafe header.
    std::vector<std::string> checkWasfatySettings() const;
    // StateFailure with the problems joined by line feeds, when there are any.
    void requireWasfatyConfigured() const;

    // Accept, Content-Type, the auth header (when its template has a ":" after its first character), and
    // X-Pharmacy-Id when the pharmacy id is set, in this order.
    std::vector<std::pair<std::string, std::string>> wasfatyHeaders() const;
    // The endpoint without trailing "/", then the path template with {rx}, {id} and {pharmacy} replaced,
    // each percent-encoded as a URI component; a "/" is put in front of a path without one.
    std::string wasfatyUrl(std::string_view pathKey, std::string_view nationalId, std::string_view prescriptionNo) const;

    std::optional<std::string> environmentValue(std::string_view name) const;

private:
    WasfatySettingsMap settings_;
    std::optional<EnvironmentMap> environment_;
};

// RFC 3986 unreserved characters kept, every other byte of the UTF-8 text as %XX.
std::string percentEncodeComponent(std::string_view text);
// An RFC 9110 token: one or more of the characters a header name may hold.
bool isHttpToken(std::string_view name);

// The message of a failed reply: the access text for 401 and 403; else "وصفتي (" + status + ")" and, when
// the reply carries one, ": " and its detail.
std::string wasfatyErrorText(int status, const nlohmann::ordered_json& reply);

// The prescription a fetch reply carries, or none; StateFailure for a closed prescription, and for a drug
// whose quantity is not a finite number of packs from 0 to kWasfatyMaxPacks (none given and 0 read as one
// pack). Wrappers ("data", "prescription", "result") are followed at most 8 deep.
std::optional<WasfatyPrescription> parseWasfatyReply(const nlohmann::ordered_json& reply, std::string_view nationalId,
                                                     std::string_view prescriptionNo);
std::optional<WasfatyPrescription> readFhirPrescriptionBundle(const nlohmann::ordered_json& bundle,
                                                              std::string_view prescriptionNo, std::string_view nationalId);

// The reply body decoded: UTF-8 (a byte that is not UTF-8 becomes U+FFFD), then JSON no deeper than 64
// levels; a body that is not JSON is its text. none when the JSON is deeper than that.
std::optional<nlohmann::ordered_json> decodeWasfatyBody(std::string_view body);

}  // namespace tesvar
