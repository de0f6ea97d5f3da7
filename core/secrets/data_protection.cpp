#include "core/secrets/data_protection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "core/files/app_folders.h"
#include "core/files/file_io.h"
#include "core/secrets/crypto.h"
#include "core/secrets/secret_store.h"

namespace tesvar {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "TDP1";
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::string_view kSalt = "tesvar.data-protection.v1";

[[noreturn]] void refuse() { throw SecretStoreException("DPAPI"); }

// Reads the key file: a regular file of exactly 32 bytes owned by this user. None when it does not exist.
std::optional<std::vector<std::uint8_t>> readKeyFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        refuse();
    }
    struct stat st {};
    std::vector<std::uint8_t> key(kKeySize);
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                    st.st_size == static_cast<off_t>(kKeySize) &&
                    ::read(fd, key.data(), kKeySize) == static_cast<ssize_t>(kKeySize);
    ::close(fd);
    if (!ok) refuse();  // a damaged key is never replaced: that would lose every secret sealed with it
    return key;
}

// Creates the key file if no one else has: the random key goes to a private temporary file that is then
// linked to the final name, which fails when another program created it first.
void createKeyFile(const fs::path& file) {
    createFolders(file.parent_path(), 0700);
    const std::vector<std::uint8_t> key = crypto::randomBytes(kKeySize);
    const fs::path temp = fs::path(file.string() + "." + crypto::toHex(crypto::randomBytes(6).data(), 6) + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) refuse();
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(temp.c_str());
        refuse();
    }
    const int linked = ::link(temp.c_str(), file.c_str());
    const int linkError = errno;
    ::unlink(temp.c_str());
    if (linked != 0 && linkError != EEXIST) refuse();
    syncFolder(file.parent_path());
}

std::mutex& keyMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

DataProtection::DataProtection(fs::path keyFile, std::string machineIdentifier)
    : keyFile_(std::move(keyFile)), machineIdentifier_(std::move(machineIdentifier)) {}

std::vector<std::uint8_t> DataProtection::derivedKey(bool create) const {
    std::lock_guard lock(keyMutex());
    auto key = readKeyFile(keyFile_);
    if (!key && create) {
        createKeyFile(keyFile_);
        key = readKeyFile(keyFile_);
    }
    if (!key) refuse();
    try {
        const std::string info = "machine=" + machineIdentifier_ + ";uid=" + std::to_string(::getuid());
        return crypto::hkdfSha256(*key, kSalt, info, kKeySize);
    } catch (const std::exception&) {
        refuse();
    }
}

std::vector<std::uint8_t> DataProtection::protect(const std::vector<std::uint8_t>& plain, std::string_view context) const {
    const std::vector<std::uint8_t> key = derivedKey(true);
    try {
        const std::vector<std::uint8_t> nonce = crypto::randomBytes(kNonceSize);
        const std::string aad = std::string(kMagic) + std::string(context);
        const auto sealed = crypto::aesGcmSeal(key.data(), nonce.data(), plain.data(), plain.size(), aad);
        std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
        out.insert(out.end(), nonce.begin(), nonce.end());
        out.insert(out.end(), sealed.begin(), sealed.end());
        return out;
    } catch (const std::exception&) {
        refuse();
    }
}

std::vector<std::uint8_t> DataProtection::unprotect(const std::vector<std::uint8_t>& sealed, std::string_view context) const {
    if (sealed.size() < kMagic.size() + kNonceSize + 16 || std::memcmp(sealed.data(), kMagic.data(), kMagic.size()) != 0)
        refuse();
    const std::vector<std::uint8_t> key = derivedKey(false);
    const std::uint8_t* nonce = sealed.data() + kMagic.size();
    const std::uint8_t* body = nonce + kNonceSize;
    const std::size_t bodySize = sealed.size() - kMagic.size() - kNonceSize;
    const std::string aad = std::string(kMagic) + std::string(context);
    auto plain = crypto::aesGcmOpen(key.data(), nonce, body, bodySize, aad);
    if (!plain) refuse();
    return std::move(*plain);
}

std::shared_ptr<const DataProtection> userDataProtection() {
    // A test run that did not point the application folder somewhere must not create or use the user's
    // own key: it gets a key in its private work folder instead.
    const char* home = std::getenv("TESVAR_HOME");
    const fs::path folder = isTestRun() && (!home || !*home) ? privateTempFolder() : appSupportFolder();
    return std::make_shared<DataProtection>(folder / "user.key", readMachineIdentifier());
}

std::vector<std::uint8_t> protectBytesForUser(const std::vector<std::uint8_t>& bytes, std::string_view context) {
    return userDataProtection()->protect(bytes, context);
}

std::vector<std::uint8_t> unprotectBytesForUser(const std::vector<std::uint8_t>& bytes, std::string_view context) {
    return userDataProtection()->unprotect(bytes, context);
}

}  // namespace tesvar
