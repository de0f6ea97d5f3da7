#pragma once
// The facility's NPHIES connection as one exchange reads it: the "nphies." settings (the facility's identity
// for the messages, the care team's practice codes, a direct connection's address, certificate and key) and
// the intermediary's address and key header. Each view lists, in Arabic, what is missing before a message
// may be sent; the senders refuse while such a list is not empty.
//
// The keys themselves are never settings: they come from the machine's environment, handed in as a map so
// a test sets them without touching the process.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tesvar {

class DataGateway;

// Environment variable name to value, as read when a view is made.
using EnvironmentMap = std::map<std::string, std::string, std::less<>>;
// The variables the NPHIES views read from the process environment (only those that are set).
EnvironmentMap nphiesEnvironment();

inline constexpr const char* kNphiesKeyPasswordVariable = "TESVAR_NPHIES_KEY_PASSWORD";
inline constexpr const char* kIntermediaryKeyVariable = "TESVAR_INTERMEDIARY_KEY";
// The base of the facility's resource URLs when "nphies.base_url" is empty: a local placeholder that only
// names the facility, followed by its licence number.
inline constexpr const char* kDefaultIdentifierBase = "http://provider.tesvar.local/";

struct NphiesProviderIdentity {
    std::string licenseId;
    std::string name;
    std::string identifierBase;  // without a trailing "/"
    bool operator==(const NphiesProviderIdentity&) const = default;
};

using NphiesSettingsMap = std::map<std::string, std::string, std::less<>>;

class NphiesSettings {
public:
    NphiesSettings() = default;
    explicit NphiesSettings(NphiesSettingsMap values, EnvironmentMap environment = {})
        : values_(std::move(values)), environment_(std::move(environment)) {}

    std::string endpoint() const { return value("nphies.endpoint"); }
    std::string keyPath() const { return value("nphies.key_path"); }
    std::string certPath() const { return value("nphies.cert_path"); }
    std::string providerId() const { return value("nphies.provider_id"); }
    std::string providerName() const { return value("nphies.provider_name"); }
    // The password of the certificate's key, from the environment; none when the variable is not set.
    std::optional<std::string> keyPassword() const;

    // "nphies.base_url" trimmed without its trailing "/"s, or the default base and the licence number.
    std::string identifierBase() const;
    NphiesProviderIdentity providerIdentity() const;
    // "nphies.practice.<specialty>" when that key exists (even empty), else "nphies.practice_code", else "".
    std::string practiceCodeFor(const std::optional<std::string>& specialty) const;
    std::vector<std::string> directSetupProblems() const;

private:
    std::string value(const std::string& key) const;
    NphiesSettingsMap values_;
    EnvironmentMap environment_;
};

struct HeaderLine {
    std::string name;
    std::string value;
    bool operator==(const HeaderLine&) const = default;
};

class IntermediarySettings {
public:
    IntermediarySettings() = default;
    IntermediarySettings(NphiesSettingsMap values, EnvironmentMap environment)
        : values_(std::move(values)), environment_(std::move(environment)) {}

    std::string intermediaryEndpoint() const;
    // The header of "intermediary.auth_header" ("name: value", "{key}" replaced by the key); none without a
    // colon after the first character.
    std::optional<HeaderLine> intermediaryAuthHeader() const;
    std::vector<std::string> intermediarySetupProblems() const;

private:
    std::string value(const std::string& key) const;
    NphiesSettingsMap values_;
    EnvironmentMap environment_;
};

// The views over the company's settings table, read anew for each exchange.
NphiesSettings loadNphiesSettings(DataGateway& db, EnvironmentMap environment = nphiesEnvironment());
IntermediarySettings loadIntermediarySettings(DataGateway& db, EnvironmentMap environment = nphiesEnvironment());

// A header name is an RFC 9110 token: one or more of the visible characters other than the delimiters.
bool isHttpToken(const std::string& text);

// The problem texts, as the senders show them.
inline constexpr const char* kNphiesEndpointMissing = "عنوان نفيس غير مضبوط";
inline constexpr const char* kNphiesEndpointNotHttps = "عنوان نفيس يجب أن يكون https";
inline constexpr const char* kNphiesLicenceMissing = "رقم ترخيص المنشأة في نفيس غير مضبوط";
inline constexpr const char* kNphiesCertificateMissing = "شهادة المنشأة غير مضبوطة";
inline constexpr const char* kNphiesKeyMissing = "مفتاح الشهادة غير مضبوط";
inline constexpr const char* kNphiesKeyFileExposed = "ملف مفتاح الشهادة مقروء لغير مالكه — اجعله للمالك وحده";
inline constexpr const char* kIntermediaryEndpointMissing = "عنوان الوسيط غير مضبوط";
inline constexpr const char* kIntermediaryEndpointNotHttps = "عنوان الوسيط يجب أن يكون https";
inline constexpr const char* kIntermediaryHeaderMissing = "ترويسة مفتاح الوسيط غير مضبوطة";
inline constexpr const char* kIntermediaryHeaderInvalid = "ترويسة مفتاح الوسيط غير صالحة";
inline constexpr const char* kIntermediaryKeyMissing = "مفتاح الوسيط غير مضبوط في متغيّر البيئة TESVAR_INTERMEDIARY_KEY";

}  // namespace tesvar
