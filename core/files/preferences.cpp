/*
 * Keeps keys and values as one JSON object in a file, read whole for each lookup and rewritten
 * whole for each change. Writers go through modify, which takes the process mutex, then the file
 * lock, loads the object, applies a callback and stores only if that returns true. Readers take
 * just the mutex: the file is replaced in one step, so they see either the old or the new content.
 * Nothing is cached, so another program's change shows at the next read.
 */
#include "core/files/preferences.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "core/files/app_folders.h"
#include "core/files/file_io.h"

namespace tesvar {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

std::mutex& processMutex() {
    static std::mutex m;
    return m;
}

// Holds an exclusive lock on a sidecar file for one read-modify-write.
class FileLock {
public:
    // The lock sits on a separate file because storing replaces the preferences file: a lock on
    // that one would stay with the replaced file and no longer keep others out.
    explicit FileLock(const fs::path& file) {
        const fs::path lockPath = fs::path(file.string() + ".lock");
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + lockPath.string());
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                // Saved because close may change errno. The destructor does not run when the
                // constructor throws, so the descriptor is closed here.
                const int e = errno;
                ::close(fd_);
                throw std::system_error(e, std::generic_category(), "flock " + lockPath.string());
            }
        }
    }
    ~FileLock() {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

// The stored object; an unreadable or damaged file reads as empty. `damaged` tells which.
Json load(const fs::path& file, bool* damaged = nullptr) {
    if (damaged) *damaged = false;
    const auto bytes = readFileBytes(file);
    if (!bytes || bytes->empty()) return Json::object();
    Json j = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
    // Valid JSON that is not an object, such as [1], counts as damaged too; an empty file does not
    // and is simply filled by the next change.
    if (j.is_discarded() || !j.is_object()) {
        if (damaged) *damaged = true;
        return Json::object();
    }
    return j;
}

// dump runs first and throws on a text that is not UTF-8, before anything is written.
void store(const fs::path& file, const Json& j) { writeFileAtomically(file, j.dump(2), 0600); }

template <class Change>
void modify(const fs::path& file, Change&& change) {
    std::lock_guard guard(processMutex());
    // The lock file lives in this folder, so the folder must exist before the lock is taken.
    createFolders(file.parent_path(), 0700);
    FileLock lock(file);
    bool damaged = false;
    Json j = load(file, &damaged);
    if (damaged) {
        // Keep the damaged file beside the new one instead of overwriting what may still be recovered.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        std::error_code ec;
        fs::rename(file, fs::path(file.string() + ".damaged-" + std::to_string(ms)), ec);
    }
    if (change(j)) store(file, j);
}

}  // namespace

DevicePreferences::DevicePreferences(fs::path file) : file_(std::move(file)) {}

std::optional<std::string> DevicePreferences::text(std::string_view key) const {
    try {
        std::lock_guard guard(processMutex());
        const Json j = load(file_);
        const auto it = j.find(std::string(key));
        if (it == j.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    } catch (...) {
        return std::nullopt;
    }
}

// A stored text comes back as JSON, quotes included: abc gives "abc".
std::optional<std::string> DevicePreferences::json(std::string_view key) const {
    try {
        std::lock_guard guard(processMutex());
        const Json j = load(file_);
        const auto it = j.find(std::string(key));
        if (it == j.end()) return std::nullopt;
        return it->dump();
    } catch (...) {
        return std::nullopt;
    }
}

void DevicePreferences::setText(std::string_view key, std::string_view value) {
    modify(file_, [&](Json& j) {
        j[std::string(key)] = std::string(value);
        return true;
    });
}

void DevicePreferences::setJson(std::string_view key, std::string_view jsonText) {
    // Parsed before modify, so invalid input neither takes a lock nor touches the file.
    Json value = Json::parse(jsonText, nullptr, false);
    if (value.is_discarded()) throw std::invalid_argument("not JSON");
    modify(file_, [&](Json& j) {
        j[std::string(key)] = value;
        return true;
    });
}

void DevicePreferences::remove(std::string_view key) {
    // An absent key erases 0 entries, so the file is not rewritten.
    modify(file_, [&](Json& j) { return j.erase(std::string(key)) > 0; });
}

// make runs with both locks held, so it must not use any DevicePreferences: the mutex is not
// recursive. If it throws, nothing is stored. An empty text or a value of another type under the
// key is replaced.
std::string DevicePreferences::textOrInsert(std::string_view key, const std::function<std::string()>& make) {
    std::string result;
    modify(file_, [&](Json& j) {
        const auto it = j.find(std::string(key));
        if (it != j.end() && it->is_string() && !it->get<std::string>().empty()) {
            result = it->get<std::string>();
            return false;
        }
        result = make();
        j[std::string(key)] = result;
        return true;
    });
    return result;
}

DevicePreferences devicePreferences() { return DevicePreferences(appSupportFolder() / "preferences.json"); }

}  // namespace tesvar
