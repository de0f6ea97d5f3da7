#pragma once
// Protection of small secrets for the current user on this machine, in place of the Windows data
// protection API: AES-256-GCM under a key derived (HKDF-SHA256) from a random per-user key file (mode 0600)
// together with the machine identifier and the user id, so a copied application folder does not open on
// another machine or under another account.
//
// Protected form: "TDP1", a 12-byte nonce, the cipher text and its 16-byte tag. Every failure (missing or
// damaged key file, foreign, truncated or changed bytes) raises SecretStoreException("DPAPI").

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

class DataProtection {
public:
    DataProtection(std::filesystem::path keyFile, std::string machineIdentifier);

    // `context` is bound into the protected bytes (associated data): they open only with the same context.
    // The key file is created on the first protect.
    std::vector<std::uint8_t> protect(const std::vector<std::uint8_t>& plain, std::string_view context = {}) const;
    std::vector<std::uint8_t> unprotect(const std::vector<std::uint8_t>& sealed, std::string_view context = {}) const;

    const std::filesystem::path& keyFile() const noexcept { return keyFile_; }

private:
    std::vector<std::uint8_t> derivedKey(bool create) const;

    std::filesystem::path keyFile_;
    std::string machineIdentifier_;
};

// The protection of this user on this machine: key file "user.key" in the application folder, the
// machine identifier of readMachineIdentifier().
std::shared_ptr<const DataProtection> userDataProtection();

std::vector<std::uint8_t> protectBytesForUser(const std::vector<std::uint8_t>& bytes, std::string_view context = {});
std::vector<std::uint8_t> unprotectBytesForUser(const std::vector<std::uint8_t>& bytes, std::string_view context = {});

}  // namespace tesvar
