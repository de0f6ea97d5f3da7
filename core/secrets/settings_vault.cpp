/*
 * Turns settings into sealed text and back, with the prefix of the text choosing key and
 * associated data. Sealing fetches the random vault key from the secret store, creating it if
 * needed, and writes its id in front of nonce and cipher text. Opening splits the text at its
 * dots, compares the id with the key at hand and then decrypts. The oldest form skips the store
 * and the id, since its key is computed from the device code.
 */
#include "core/secrets/settings_vault.h"

#include <vector>

#include "core/device/device_code.h"
#include "core/files/base64.h"
#include "core/secrets/crypto.h"
#include "core/secrets/secret_store.h"

namespace tesvar {
namespace {

// Fixed for good: every "KVV1." value depends on it.
constexpr std::string_view kV1Label = "tesvar.vault.v1";
static_assert(kV1Label.size() == 15);
constexpr std::string_view kV1Prefix = "KVV1.";
constexpr std::string_view kV2Prefix = "KVV2.";
constexpr std::string_view kV2AssociatedData = "KVV2";
constexpr std::string_view kV3Prefix = "KVV3.";

// Differs from the associated data of "KVV2." values even when the device code is empty, so
// changing the prefix of a sealed text from one form to the other makes it fail to open.
std::string deviceBoundData(const SettingsVault& vault) { return "KVV3|" + normalizeDeviceCode(vault.deviceCode()); }

// A short fingerprint: the first 8 hexadecimal digits (32 bits) of a hash over a label and the
// key. It tells keys apart without showing the key; the authentication tag remains the real check.
std::string keyIdOf(const std::vector<std::uint8_t>& key) {
    std::string material = "tesvar.vault.key-id|";
    material.append(key.begin(), key.end());
    return crypto::sha256Hex(material).substr(0, 8);
}

std::optional<std::vector<std::uint8_t>> decodeKey(const std::string& text) {
    auto key = decodeBase64Url(text);
    if (!key || key->size() != 32) return std::nullopt;
    return key;
}

// The lambda runs when the store has no key yet. A stored key that does not decode to 32 bytes
// raises an error instead of being replaced, because values sealed under the old key could not be
// opened with a new one.
std::vector<std::uint8_t> vaultKeyForSealing(const SettingsVault& vault) {
    const std::string stored = vault.secretStore().readOrCreateSecret(kVaultKeySecretName, [] {
        const auto key = crypto::randomBytes(32);
        return encodeBase64Url(key.data(), key.size(), false);
    });
    auto key = decodeKey(stored);
    if (!key) throw std::runtime_error("settings vault key is damaged");
    return *key;
}

std::string seal(const std::uint8_t* key, std::string_view value, std::string_view aad, std::string head) {
    // GCM loses its protection when a nonce repeats under the same key, so every call draws a new
    // one. Sealing the same value twice therefore gives different texts, and sealed texts cannot
    // be compared to see whether the values are equal.
    const auto nonce = crypto::randomBytes(12);
    const auto sealed = crypto::aesGcmSeal(key, nonce.data(), reinterpret_cast<const std::uint8_t*>(value.data()),
                                           value.size(), aad);
    return head + encodeBase64Url(nonce.data(), nonce.size()) + "." + encodeBase64Url(sealed.data(), sealed.size());
}

std::optional<std::string> open(const std::uint8_t* key, std::string_view nonceText, std::string_view bodyText,
                                std::string_view aad) {
    const auto nonce = decodeBase64Url(nonceText);
    const auto body = decodeBase64Url(bodyText);
    // aesGcmOpen gets the nonce as a bare pointer without a length, so the 12 bytes must be
    // checked here.
    if (!nonce || nonce->size() != 12 || !body) return std::nullopt;
    auto plain = crypto::aesGcmOpen(key, nonce->data(), body->data(), body->size(), aad);
    if (!plain || !crypto::isValidUtf8(plain->data(), plain->size())) return std::nullopt;
    return std::string(plain->begin(), plain->end());
}

// Keeps empty parts, so n dots give n + 1 parts: "a..b" gives "a", "" and "b". The views point
// into the caller's text, which must outlive them.
std::vector<std::string_view> splitDots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

}  // namespace

SettingsVault::SettingsVault(std::string deviceCode) : SettingsVault(std::move(deviceCode), deviceSecretStore()) {}

// Keeps a pointer to the store, which must outlive the vault and its copies.
SettingsVault::SettingsVault(std::string deviceCode, SecretStore& secretStore)
    : deviceCode_(std::move(deviceCode)), secretStore_(&secretStore) {}

std::array<std::uint8_t, 32> deriveVaultKey(std::string_view deviceCode) {
    return crypto::sha256(std::string(kV1Label) + "|" + normalizeDeviceCode(deviceCode));
}

bool isVaultValue(std::string_view stored) {
    return stored.rfind(kV1Prefix, 0) == 0 || stored.rfind(kV2Prefix, 0) == 0 || isDeviceBoundValue(stored);
}

bool isDeviceBoundValue(std::string_view stored) { return stored.rfind(kV3Prefix, 0) == 0; }

std::string sealDeviceBoundSecret(const SettingsVault& vault, const std::optional<std::string>& value) {
    const std::string text = value.value_or(std::string());
    // Returning before the key is fetched means that an empty setting never creates a vault key.
    if (text.empty()) return {};
    if (isVaultValue(text)) return text;
    const auto key = vaultKeyForSealing(vault);
    return seal(key.data(), text, deviceBoundData(vault), std::string(kV3Prefix) + keyIdOf(key) + ".");
}

std::string sealSettingSecret(const SettingsVault& vault, const std::optional<std::string>& value) {
    const std::string text = value.value_or(std::string());
    if (text.empty()) return {};
    // Makes sealing repeatable: a value read from the database and saved again without being
    // opened is not wrapped twice.
    if (isVaultValue(text)) return text;
    const auto key = vaultKeyForSealing(vault);
    return seal(key.data(), text, kV2AssociatedData, std::string(kV2Prefix) + keyIdOf(key) + ".");
}

// Unlike the newer forms it seals whatever it gets, including empty or already sealed text, and
// writes no key id. The result has two parts after the prefix, nonce and body.
std::string sealSettingSecretV1(const SettingsVault& vault, std::string_view value) {
    const auto key = deriveVaultKey(vault.deviceCode());
    return seal(key.data(), value, {}, std::string(kV1Prefix));
}

std::optional<std::string> openSettingSecret(const SettingsVault& vault, const std::optional<std::string>& stored) {
    try {
        const std::string text = stored.value_or(std::string());
        if (text.empty()) return std::string();
        if (text.rfind(kV1Prefix, 0) == 0) {
            const auto parts = splitDots(std::string_view(text).substr(kV1Prefix.size()));
            if (parts.size() != 2) return std::nullopt;
            const auto key = deriveVaultKey(vault.deviceCode());
            return open(key.data(), parts[0], parts[1], {});
        }
        const bool bound = isDeviceBoundValue(text);
        if (bound || text.rfind(kV2Prefix, 0) == 0) {
            // Serves both forms, as "KVV2." and "KVV3." are equally long. "KVV2.1a2b3c4d.N.B"
            // leaves the parts "1a2b3c4d", "N" and "B".
            const auto parts = splitDots(std::string_view(text).substr(kV2Prefix.size()));
            if (parts.size() != 3) return std::nullopt;
            // Reads without creating: a newly made key could not open an existing value.
            const auto stored = vault.secretStore().readSecret(kVaultKeySecretName);
            if (!stored) return std::nullopt;
            const auto key = decodeKey(*stored);
            if (!key || keyIdOf(*key) != parts[0]) return std::nullopt;
            const std::string associated = bound ? deviceBoundData(vault) : std::string(kV2AssociatedData);
            return open(key->data(), parts[1], parts[2], associated);
        }
        return text;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace tesvar
