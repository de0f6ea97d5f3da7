/*
 * Settings rows and environment variables become in-memory maps, and the NPHIES and intermediary
 * views answer from those maps without going back to the database. The loaders at the end fill a
 * view; its getters then derive identity, addresses and the key header, and its problem list
 * gathers what blocks a connection. Secrets arrive only through the environment map, so they stay
 * apart from the settings rows. A changed setting is seen only by a view loaded afterwards.
 */
#include "health/insurance/nphies/nphies_settings.h"

#include <sys/stat.h>

#include "health/insurance/nphies/nphies_text.h"

#include <cstdlib>
#include <string_view>

#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// Column k becomes the map key; should a key come back twice, the later row wins.
NphiesSettingsMap settingsRows(DataGateway& db, std::string_view sql) {
    NphiesSettingsMap out;
    for (const Row& row : db.query(sql)) out[row.text("k")] = row.text("v");
    return out;
}

// The explicit length 3 keeps the NUL in the searched set; without it the view would end before
// that character.
bool holdsLineBreakOrNul(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

}  // namespace

// An unset variable gets no entry, while one set to nothing is kept as an empty string;
// keyPassword passes that difference on to its caller.
EnvironmentMap nphiesEnvironment() {
    EnvironmentMap out;
    for (const char* name : {kNphiesKeyPasswordVariable, kIntermediaryKeyVariable})
        if (const char* v = std::getenv(name)) out[name] = v;
    return out;
}

// Explicit ASCII ranges keep the result independent of the locale: "X-Api-Key" passes, "X Key"
// fails at the space.
bool isHttpToken(const std::string& text) {
    if (text.empty()) return false;
    static constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
    for (unsigned char c : text) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && kSpecials.find(static_cast<char>(c)) == std::string_view::npos) return false;
    }
    return true;
}

// A missing key and an empty value look alike to callers; practiceCodeFor searches the map itself
// because it must tell them apart.
std::string NphiesSettings::value(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

std::optional<std::string> NphiesSettings::keyPassword() const {
    const auto it = environment_.find(kNphiesKeyPasswordVariable);
    if (it == environment_.end()) return std::nullopt;
    return it->second;
}

std::string NphiesSettings::identifierBase() const {
    std::string base = nphiesTrim(value("nphies.base_url"));
    if (base.empty()) return std::string(kDefaultIdentifierBase) + providerId();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

NphiesProviderIdentity NphiesSettings::providerIdentity() const {
    const std::string name = providerName();
    return {.licenseId = providerId(), .name = name.empty() ? providerId() : name, .identifierBase = identifierBase()};
}

std::string NphiesSettings::practiceCodeFor(const std::optional<std::string>& specialty) const {
    if (const auto it = values_.find("nphies.practice." + specialty.value_or("")); it != values_.end()) return it->second;
    return value("nphies.practice_code");
}

// Checks run to the end instead of stopping at the first failure, so the user sees all the
// problems found at once.
std::vector<std::string> NphiesSettings::directSetupProblems() const {
    std::vector<std::string> out;
    const std::string address = nphiesTrim(endpoint());
    if (address.empty())
        out.emplace_back(kNphiesEndpointMissing);
    else if (!address.starts_with("https://"))
        // Claims carry national ids and diagnoses: they never travel without TLS.
        out.emplace_back(kNphiesEndpointNotHttps);
    if (nphiesTrim(providerId()).empty()) out.emplace_back(kNphiesLicenceMissing);
    if (nphiesTrim(certPath()).empty()) out.emplace_back(kNphiesCertificateMissing);
    const std::string key = nphiesTrim(keyPath());
    if (key.empty()) {
        out.emplace_back(kNphiesKeyMissing);
    } else {
        // The key signs for the facility: on a shared machine only its owner may read it, and a link could
        // hand another file in its place. A missing file is reported when the key is loaded.
        struct stat info {};
        // lstat examines the link itself; stat would follow it and S_ISLNK could not match. Mode
        // 0600 passes, 0640 is reported for its group read bit.
        if (::lstat(key.c_str(), &info) == 0 && (S_ISLNK(info.st_mode) || (info.st_mode & (S_IRGRP | S_IROTH)) != 0))
            out.emplace_back(kNphiesKeyFileExposed);
    }
    return out;
}

std::string IntermediarySettings::value(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

std::string IntermediarySettings::intermediaryEndpoint() const { return nphiesTrim(value("intermediary.endpoint")); }

std::optional<HeaderLine> IntermediarySettings::intermediaryAuthHeader() const {
    const std::string line = nphiesTrim(value("intermediary.auth_header"));
    const std::size_t colon = line.find(':');
    // The line is already trimmed, so a colon past position 0 guarantees a non-empty name.
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    HeaderLine header{.name = nphiesTrim(std::string_view(line).substr(0, colon)),
                      .value = nphiesTrim(std::string_view(line).substr(colon + 1))};
    const auto key = environment_.find(kIntermediaryKeyVariable);
    const std::string keyText = key == environment_.end() ? std::string() : key->second;
    // The search resumes after the inserted key, so a key that itself contains "{key}" is not
    // expanded again and the loop ends. "Bearer {key}" with key "abc" gives "Bearer abc".
    for (std::size_t at = header.value.find("{key}"); at != std::string::npos; at = header.value.find("{key}", at + keyText.size()))
        header.value.replace(at, 5, keyText);
    return header;
}

std::vector<std::string> IntermediarySettings::intermediarySetupProblems() const {
    std::vector<std::string> out;
    if (nphiesTrim(value("nphies.provider_id")).empty()) out.emplace_back(kNphiesLicenceMissing);
    const std::string address = intermediaryEndpoint();
    if (address.empty())
        out.emplace_back(kIntermediaryEndpointMissing);
    else if (!address.starts_with("https://"))
        out.emplace_back(kIntermediaryEndpointNotHttps);
    const std::optional<HeaderLine> header = intermediaryAuthHeader();
    if (!header)
        out.emplace_back(kIntermediaryHeaderMissing);
    else if (!isHttpToken(header->name) || holdsLineBreakOrNul(header->value))
        // A line break in the name, the value or the substituted key would start a header or a request of its own.
        out.emplace_back(kIntermediaryHeaderInvalid);
    // Checked separately because the header is still built without a key, with "{key}" replaced by
    // nothing.
    const auto key = environment_.find(kIntermediaryKeyVariable);
    if (key == environment_.end() || key->second.empty()) out.emplace_back(kIntermediaryKeyMissing);
    return out;
}

NphiesSettings loadNphiesSettings(DataGateway& db, EnvironmentMap environment) {
    return NphiesSettings(settingsRows(db, "SELECT k, v FROM settings WHERE k LIKE 'nphies.%'"), std::move(environment));
}

// The licence number is loaded too, since intermediarySetupProblems requires it; other "nphies."
// settings stay out of this view.
IntermediarySettings loadIntermediarySettings(DataGateway& db, EnvironmentMap environment) {
    return IntermediarySettings(
        settingsRows(db, "SELECT k, v FROM settings WHERE k LIKE 'intermediary.%' OR k = 'nphies.provider_id'"),
        std::move(environment));
}

}  // namespace tesvar
