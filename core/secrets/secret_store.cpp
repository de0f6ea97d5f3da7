/*
 * Stores text secrets under text keys, either in a map or as one encrypted file per key. In the
 * file variant the key does double duty: encoded, it names the file, and unencoded it is the
 * context handed to protect and unprotect. Creating a missing secret goes through the plain read
 * and write methods, with a lock on the folder held around both. Those two lock mutex_ themselves,
 * and std::mutex is not recursive, so a method that calls them must not hold it.
 */
#include "core/secrets/secret_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "core/errors/errors.h"
#include "core/files/app_folders.h"
#include "core/files/base64.h"
#include "core/files/file_io.h"
#include "core/secrets/crypto.h"
#include "core/secrets/data_protection.h"

namespace tesvar {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxSecretFile = 1024 * 1024;

// Holds an exclusive flock on ".lock" for the life of the object. Such a lock belongs to the
// opened file description, and every object opens its own, so two threads of one program exclude
// each other just as two programs do.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder) {
        const fs::path lockPath = folder / ".lock";
        // O_NOFOLLOW makes the open fail when ".lock" is a symbolic link, and O_CLOEXEC keeps
        // programs started meanwhile from inheriting the descriptor.
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + lockPath.string());
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }

private:
    int fd_ = -1;
};

std::vector<std::uint8_t> utf8Bytes(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace

// The URL-safe alphabet has no "/", so a key containing one still names a single file directly in
// the folder. The ".bin" ending keeps entries apart from ".lock".
std::string secretFileName(std::string_view key) { return encodeBase64Url(key, false) + ".bin"; }

bool isTestRun() {
    const char* v = std::getenv("TESVAR_TEST");
    if (!v) return false;
    const std::string s(v);
    return s == "1" || s == "true";
}

// ---- memory variant

std::optional<std::string> MemorySecretStore::readSecret(std::string_view key) {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemorySecretStore::writeSecret(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    values_[std::string(key)] = std::string(value);
}

void MemorySecretStore::deleteSecret(std::string_view key) {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
}

std::string MemorySecretStore::readOrCreateSecret(std::string_view key, const std::function<std::string()>& make) {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it != values_.end()) return it->second;
    // make() runs with the mutex held, so it must not call back into this store. If it throws,
    // nothing is stored.
    std::string value = make();
    values_[std::string(key)] = value;
    return value;
}

// ---- file variant

FileSecretStore::FileSecretStore(fs::path folder, std::shared_ptr<const DataProtection> protection)
    : folder_(std::move(folder)), protection_(std::move(protection)) {}

FileSecretStore::FileSecretStore() : FileSecretStore(appSupportFolder() / "secrets", userDataProtection()) {}

fs::path FileSecretStore::secretFileFor(std::string_view key) {
    createFolders(folder_, 0700);
    return folder_ / secretFileName(key);
}

// Failures to create the folder, read the file or unprotect it all end as none, just like a
// missing entry; readOrCreateSecret therefore has to tell the two apart itself.
std::optional<std::string> FileSecretStore::readSecret(std::string_view key) {
    try {
        std::lock_guard lock(mutex_);
        const fs::path file = secretFileFor(key);
        const auto bytes = readFileBytes(file, kMaxSecretFile);
        if (!bytes) return std::nullopt;
        const auto plain = protection_->unprotect(*bytes, key);
        if (!crypto::isValidUtf8(plain.data(), plain.size())) return std::nullopt;
        return std::string(plain.begin(), plain.end());
    } catch (...) {
        return std::nullopt;
    }
}

void FileSecretStore::writeSecret(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    const fs::path file = secretFileFor(key);
    // Protecting comes before the file is touched, so a failure here leaves the earlier entry as
    // it was.
    const auto sealed = protection_->protect(utf8Bytes(value), key);
    writeFileAtomically(file, sealed.data(), sealed.size(), 0600);
}

void FileSecretStore::deleteSecret(std::string_view key) {
    std::lock_guard lock(mutex_);
    const fs::path file = secretFileFor(key);
    // A file that is already gone counts as deleted, so deleting twice is no error.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        throw std::system_error(errno, std::generic_category(), "unlink " + file.string());
    syncFolder(folder_);
}

std::string FileSecretStore::readOrCreateSecret(std::string_view key, const std::function<std::string()>& make) {
    createFolders(folder_, 0700);
    FolderLock folderLock(folder_);
    // Read after the lock is taken: a caller that waited for another one finds the value that one
    // stored and skips make().
    if (auto existing = readSecret(key)) return *existing;
    // An entry that exists but does not open is kept for whoever can still open it, never replaced.
    std::error_code ec;
    if (fs::exists(folder_ / secretFileName(key), ec)) throw SecretStoreException("DPAPI");
    std::string value = make();
    writeSecret(key, value);
    return value;
}

SecretStore& deviceSecretStore() {
    static std::unique_ptr<SecretStore> store = []() -> std::unique_ptr<SecretStore> {
        if (isTestRun()) return std::make_unique<MemorySecretStore>();
        return std::make_unique<FileSecretStore>();
    }();
    return *store;
}

}  // namespace tesvar
