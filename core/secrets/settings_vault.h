#pragma once
// The settings vault seals the few secrets that have to live in the company database (a government link's
// shared secret, the e-invoicing private key and certificate secrets) before they are written, and opens
// them after they are read.
//
// Sealing key: 32 random bytes per device, kept in the device secret store under "vault.key.v2" and made at
// the first seal. Sealed form "KVV2." + key id (8 hexadecimal digits) + "." + nonce + "." + cipher text
// and tag (URL-safe Base64, AES-256-GCM). A database copied to another machine carries only values that
// this machine's secret store can open. Values sealed the older way ("KVV1.", keyed by the device code
// alone) still open; values stored before sealing began are returned unchanged.
//
// The secrets of a device's own link (the e-invoicing key and certificate secrets) are sealed bound to the
// device: "KVV3." is "KVV2." with the normalised device code in the associated data, so a value copied into
// another device's row, or opened with another code on this machine, does not open.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

class SecretStore;

inline constexpr const char* kVaultKeySecretName = "vault.key.v2";

class SettingsVault {
public:
    explicit SettingsVault(std::string deviceCode);
    SettingsVault(std::string deviceCode, SecretStore& secretStore);

    const std::string& deviceCode() const noexcept { return deviceCode_; }
    SecretStore& secretStore() const noexcept { return *secretStore_; }

private:
    std::string deviceCode_;
    SecretStore* secretStore_;
};

// The key of "KVV1." values: SHA-256 of a fixed label, "|" and the normalised device code.
std::array<std::uint8_t, 32> deriveVaultKey(std::string_view deviceCode);

// True for a text that starts with "KVV1.", "KVV2." or "KVV3.".
bool isVaultValue(std::string_view stored);

// None and "" give ""; a sealed value comes back unchanged; anything else is sealed as "KVV2.". Throws
// when the random source, the cipher or the secret store fails.
std::string sealSettingSecret(const SettingsVault& vault, const std::optional<std::string>& value);
// None and "" give ""; a text that is not sealed comes back unchanged; a sealed text gives its value, or
// none when it cannot be opened (another device, damaged). Never throws.
std::optional<std::string> openSettingSecret(const SettingsVault& vault, const std::optional<std::string>& stored);

// As sealSettingSecret, but "KVV3.", bound to the vault's normalised device code. A value sealed the older
// ways comes back unchanged: open it and seal the plain text to bind it.
std::string sealDeviceBoundSecret(const SettingsVault& vault, const std::optional<std::string>& value);
// True for a "KVV3." text.
bool isDeviceBoundValue(std::string_view stored);

// "KVV1." sealing with the device-derived key, for reading and testing values that older versions wrote.
std::string sealSettingSecretV1(const SettingsVault& vault, std::string_view value);

}  // namespace tesvar
