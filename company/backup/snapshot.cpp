#include "company/backup/snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "access/settings/settings_store.h"
#include "company/opening/company_open.h"
#include "core/errors/errors.h"
#include "core/files/app_folders.h"
#include "core/files/file_io.h"
#include "database/gateway/legacy_mirror_database.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"

namespace tesvar {
namespace fs = std::filesystem;
namespace {

constexpr const char* kCopyFailed = "تعذّر نسخ قاعدة البيانات";

std::string trimText(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Empties a file this program created, without following a link.
void truncateOwnFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "truncate " + path.string());
    ::close(fd);
}

}  // namespace

fs::path cloudWorkFolder() {
    const fs::path folder = privateTempFolder() / "tesvar-cloud";
    createFolders(folder, 0700);
    return folder;
}

fs::path newCloudWorkFile(std::string_view prefix, std::chrono::system_clock::time_point now) {
    const fs::path folder = cloudWorkFolder();
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    for (int attempt = 0;; ++attempt) {
        const fs::path file = folder / (std::string(prefix) + std::to_string(micros) + ".db");
        try {
            createNewFile(file);
            return file;
        } catch (const std::system_error& e) {
            if (e.code() != std::errc::file_exists || attempt >= 1000) throw;
            ++micros;
        }
    }
}

void createNewFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "create " + path.string());
    ::close(fd);
}

void flushFileToDisk(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) throw std::system_error(err, std::generic_category(), "fsync " + path.string());
}

void removeFileQuietly(const fs::path& path) noexcept {
    if (!path.empty()) ::unlink(path.c_str());
}

bool isSqliteDatabaseFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    char head[16] = {};
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    static constexpr char kHead[] = "SQLite format 3";
    return got >= sizeof kHead - 1 && std::memcmp(head, kHead, sizeof kHead - 1) == 0;
}

void copyDatabaseOnline(LocalDatabase& database, const fs::path& destination, const OnlineCopyOptions& options) {
    int restarts = 0;
    int lastRemaining = -1;
    bool gaveUp = false;
    // The copy goes to the disk as it is written, about a megabyte at a time: left to the end, the whole
    // company went out in one go, and every save's own sync on that disk waited behind it. Each megabyte is
    // sent on its way once the previous one has arrived, so the disk never has more than about two of them
    // queued ahead of a save's sync. Sending is not syncing: no file system journal commit is forced (a
    // save's sync would wait for that one too), and the sync at the end still makes the copy durable and
    // reports a failure. The megabyte does not follow the step: short steps keep a save's wait for the
    // connection short, and sending each on its own would wait on the disk once for every few pages.
    constexpr int kSendPages = 256;
    struct CopyWriteBack {
        int fd = -1;
        int unsent = 0;
        ~CopyWriteBack() {
            if (fd >= 0) ::close(fd);
        }
        void afterStep(const fs::path& file, int pages) {
            unsent += pages;
            if (unsent < kSendPages) return;
            unsent = 0;
            if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) return;
#ifdef __linux__
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE);
#else
            ::fdatasync(fd);
#endif
        }
    } writeBack;
    try {
        database.backupInto(destination.string(), options.pagesPerStep, [&](int remaining, int) {
            writeBack.afterStep(destination, options.pagesPerStep);
            // SQLite starts over when another connection wrote: the pages left go up again.
            if (lastRemaining >= 0 && remaining > lastRemaining) ++restarts;
            if (options.betweenSteps) options.betweenSteps();
            // A save that asked for the connection during the step has it before the next step: the
            // connection is handed over in the order it was asked for.
            lastRemaining = remaining;
            if (restarts > options.maxRestarts) {
                gaveUp = true;
                return false;
            }
            return true;
        });
    } catch (const DbException&) {
        if (!gaveUp) throw;
        // Writes from elsewhere keep restarting the copy: VACUUM INTO reads one consistent state instead.
        try {
            truncateOwnFile(destination);
        } catch (const std::exception& e) {
            throw DbException(kCopyFailed, e);
        }
        vacuumDatabaseInto(database, destination);
        return;
    }
    try {
        flushFileToDisk(destination);
    } catch (const std::exception& e) {
        throw DbException(kCopyFailed, e);
    }
}

void vacuumDatabaseInto(DataGateway& database, const fs::path& destination) {
    database.execute("VACUUM INTO ?", {Value(destination.string())});
    try {
        flushFileToDisk(destination);
    } catch (const std::exception& e) {
        throw DbException(kCopyFailed, e);
    }
}

void copyDatabaseFile(const std::string& databasePath, const fs::path& destination) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(databasePath), ec))
        throw DbException("ملف قاعدة البيانات غير موجود: " + databasePath);
    LocalDatabase::Options own;
    own.separateConnection = true;
    own.sharedFolder = true;  // never creates a missing file
    own.inUseLock = true;     // a restore waits until the copy is taken
    LocalDatabase file(databasePath, own);
    file.open();
    try {
        copyDatabaseOnline(file, destination);
    } catch (...) {
        file.close();
        throw;
    }
    file.close();
}

fs::path driveRestoreSafetyPath(const fs::path& companyPath, std::chrono::system_clock::time_point now) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    fs::path withoutExtension = companyPath;
    withoutExtension.replace_extension();
    return withoutExtension.string() + ".before-cloud-restore-" + stamp + ".db";
}

std::optional<fs::path> takeRestoreSafetyCopy(const fs::path& companyPath, const std::shared_ptr<LocalDatabase>& open,
                                              std::chrono::system_clock::time_point now) {
    std::error_code ec;
    if (!fs::exists(companyPath, ec)) return std::nullopt;
    const fs::path safety = driveRestoreSafetyPath(companyPath, now);
    bool created = false;
    try {
        createNewFile(safety);
        created = true;
        if (open) vacuumDatabaseInto(*open, safety);
        else copyDatabaseFile(companyPath.string(), safety);
        if (!isSqliteDatabaseFile(safety)) throw DbException(kSafetyCopyFailedText);
        fs::permissions(safety, fs::perms::owner_read | fs::perms::owner_write);
    } catch (const std::exception& e) {
        if (created) removeFileQuietly(safety);
        throw DbException(kSafetyCopyFailedText, e);
    }
    // Only the newest safety copy stays: each is the whole company, and older restores' copies would pile up.
    const std::string stem = companyPath.stem().string() + ".before-cloud-restore-";
    ec.clear();
    for (fs::directory_iterator it(companyPath.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool stamped = name.size() == stem.size() + 15 + 3 && name.compare(0, stem.size(), stem) == 0 &&
                             name.compare(name.size() - 3, 3, ".db") == 0 && name[stem.size() + 8] == '-';
        if (stamped && it->path() != safety && it->is_regular_file(ec)) removeFileQuietly(it->path());
    }
    return safety;
}

FileSnapshotSource::FileSnapshotSource(std::string path, std::shared_ptr<LocalDatabase> open, std::string label)
    : path_(std::move(path)), open_(std::move(open)), label_(label.empty() ? path_ : std::move(label)) {}

void FileSnapshotSource::writeTo(const fs::path& destination) {
    if (open_) {
        // The online copy in steps, not VACUUM INTO: one statement would hold the connection, and every
        // save of the user, for the whole copy of a large company.
        copyDatabaseOnline(*open_, destination);
        return;
    }
    copyDatabaseFile(path_, destination);
}

ServerSnapshotSource::ServerSnapshotSource(std::string label, ServerDatabase& server, std::shared_ptr<DataGateway> owner)
    : label_(std::move(label)), server_(server), owner_(std::move(owner)) {}

void ServerSnapshotSource::writeTo(const fs::path& destination) {
    // Inflated into the file as it arrives and flushed to disk; the cap is the server link's own.
    server_.downloadSnapshotToFile(false, destination.string(), server_.maxSnapshotBytes());
}

std::string serverSnapshotLabel(const ServerDatabase& server) {
    if (std::string company = trimText(server.company()); !company.empty()) return company;
    std::string_view url = server.baseUrl();
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
    url = url.substr(0, url.find_first_of("/?#"));
    if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
    std::string host;
    if (!url.empty() && url.front() == '[') {
        host = std::string(url.substr(1, url.find(']') == std::string_view::npos ? url.size() - 1 : url.find(']') - 1));
    } else {
        host = std::string(url.substr(0, url.find(':')));
    }
    return host.empty() ? std::string("server") : host;
}

std::unique_ptr<SnapshotSource> snapshotSourceFor(CompanyHost& host) {
    const std::optional<DatabaseProfile> profile = host.profile();
    std::shared_ptr<DataGateway> gateway = host.settingsStore().gateway();
    if (!profile || !gateway) return nullptr;
    if (profile->mode != DbMode::remote) {
        return std::make_unique<FileSnapshotSource>(profile->path, std::dynamic_pointer_cast<LocalDatabase>(gateway));
    }
    if (auto* synced = dynamic_cast<SyncedDatabase*>(gateway.get())) {
        return std::make_unique<ServerSnapshotSource>(serverSnapshotLabel(synced->server()), synced->server(), gateway);
    }
    if (auto* legacy = dynamic_cast<LegacyMirrorDatabase*>(gateway.get())) {
        // The device's work is in its mirror file; the server's database would not hold it.
        std::shared_ptr<LocalDatabase> mirror(gateway, &legacy->mirror());
        return std::make_unique<FileSnapshotSource>(mirror->path(), mirror, mirror->path());
    }
    return nullptr;
}

}  // namespace tesvar
