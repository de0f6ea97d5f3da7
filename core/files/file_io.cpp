/*
 * Reads, replaces and creates files and folders through POSIX calls, so that link handling, modes
 * and flushing are under direct control. Writing goes through a randomly named temporary file that
 * is flushed before it is renamed into place, followed by a flush of the folder. Write and
 * folder-creation failures surface through fail() as std::system_error, whereas readFileBytes
 * reports its own system-call failures as an empty optional.
 */
#include "core/files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <openssl/rand.h>

namespace tesvar {
namespace {

// Reads errno when it throws, so a caller that cleans up first must save errno and put it back.
[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

std::string randomSuffix() {
    unsigned char b[8];
    if (RAND_bytes(b, sizeof b) != 1) {
        for (auto& c : b) c = static_cast<unsigned char>(::rand());
    }
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        s.push_back(hex[c >> 4]);
        s.push_back(hex[c & 15]);
    }
    return s;
}

}  // namespace

void syncFolder(const std::filesystem::path& folder) noexcept {
    // The parent path of a bare file name is empty and stands for the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void writeFileAtomically(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size, unsigned mode) {
    const std::filesystem::path folder = path.parent_path();
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        // The temporary file sits in the target's own folder because a rename is atomic only
        // within one file system.
        temp = path;
        temp += "." + randomSuffix() + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // Only a name collision earns another try with a new suffix; any other error is final.
        if (fd < 0 && errno != EEXIST) fail("create " + temp.string());
    }
    if (fd < 0) fail("create " + temp.string());
    const auto cleanup = [&] {
        ::close(fd);
        ::unlink(temp.c_str());
    };
    ::fchmod(fd, mode);  // the umask may have taken bits away; never adds any beyond `mode`
    std::size_t done = 0;
    // write() may take fewer bytes than offered, so the loop continues from `done`; an interrupted
    // call is simply repeated.
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            cleanup();
            errno = e;
            fail("write " + temp.string());
        }
        done += static_cast<std::size_t>(n);
    }
    // The contents must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (::fsync(fd) != 0) {
        const int e = errno;
        cleanup();
        errno = e;
        fail("fsync " + temp.string());
    }
    ::close(fd);
    // The descriptor is already closed here, so a failure only unlinks; calling cleanup() would
    // close it a second time.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        errno = e;
        fail("rename " + path.string());
    }
    syncFolder(folder);
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
    writeFileAtomically(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), mode);
}

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path, std::size_t maxSize) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Checking the open descriptor rather than the path ensures that the file examined is the file
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > maxSize) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
        // The file can grow after fstat, so the limit is applied again to the bytes actually read.
        if (out.size() > maxSize) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return out;
}

void createFolders(const std::filesystem::path& folder, unsigned mode) {
    if (folder.empty()) return;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return;
    createFolders(folder.parent_path(), mode);
    // EEXIST is tolerated because another process may create the folder first; the check below
    // then refuses anything there that is not a folder.
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) fail("mkdir " + folder.string());
    if (!std::filesystem::is_directory(folder, ec)) {
        errno = ENOTDIR;
        fail("mkdir " + folder.string());
    }
}

}  // namespace tesvar
