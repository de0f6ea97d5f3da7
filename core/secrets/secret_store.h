#pragma once
// The device secret store: small secrets of this machine and user (data-server keys, payment-provider keys,
// OAuth client secrets) that must not sit in plain text in a company database or the device preferences.
//
// File variant: one file per key in the folder "secrets" (mode 0700) of the application folder, named by
// the key's UTF-8 in URL-safe Base64 without "=" plus ".bin", holding protectBytesForUser of the value (with
// the key bound in, so a file copied onto another key's name does not open). Writes go to a temporary file
// that is flushed and renamed into place, so a failed write leaves the previous value intact.
// Memory variant: a map for the life of the process, chosen for the whole process under the test harness.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

class DataProtection;

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The value, or none when there is no entry or it cannot be read (damaged, foreign, another user's).
    // Never throws.
    virtual std::optional<std::string> readSecret(std::string_view key) = 0;
    // Replaces any earlier value. Throws SecretStoreException("DPAPI") when protecting fails and
    // std::system_error when the file cannot be written.
    virtual void writeSecret(std::string_view key, std::string_view value) = 0;
    // Removes the entry when there is one.
    virtual void deleteSecret(std::string_view key) = 0;
    // The stored value when there is one; otherwise stores make() and returns it. Atomic across threads and
    // programs, so two first callers never end up with different values. An entry that exists but cannot
    // be read raises SecretStoreException("DPAPI") instead of being replaced.
    virtual std::string readOrCreateSecret(std::string_view key, const std::function<std::string()>& make) = 0;
};

class MemorySecretStore : public SecretStore {
public:
    std::optional<std::string> readSecret(std::string_view key) override;
    void writeSecret(std::string_view key, std::string_view value) override;
    void deleteSecret(std::string_view key) override;
    std::string readOrCreateSecret(std::string_view key, const std::function<std::string()>& make) override;

private:
    std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> values_;
};

class FileSecretStore : public SecretStore {
public:
    // `folder` is the "secrets" folder itself.
    FileSecretStore(std::filesystem::path folder, std::shared_ptr<const DataProtection> protection);
    // The "secrets" folder of the application folder, with this user's protection.
    FileSecretStore();

    std::optional<std::string> readSecret(std::string_view key) override;
    void writeSecret(std::string_view key, std::string_view value) override;
    void deleteSecret(std::string_view key) override;
    std::string readOrCreateSecret(std::string_view key, const std::function<std::string()>& make) override;

    // The file of a key, creating the folder when it is missing.
    std::filesystem::path secretFileFor(std::string_view key);

private:
    std::filesystem::path folder_;
    std::shared_ptr<const DataProtection> protection_;
    std::mutex mutex_;
};

// "Z2RyaXZlLmNsaWVudF9zZWNyZXQ.bin" for "gdrive.client_secret".
std::string secretFileName(std::string_view key);

// True when the process runs under the test harness (TESVAR_TEST is "1" or "true").
bool isTestRun();

// The process-wide store, decided once on first use: the memory variant under the test harness, the file
// variant otherwise.
SecretStore& deviceSecretStore();

}  // namespace tesvar
