#pragma once
// Consistent copies of an open company database, and the work files they are written to.
//
// A copy is only ever taken through SQLite: the online backup on the gateway's own connection (a few hundred
// pages per step, so saves go on in between; after a few restarts caused by another program's writes it
// takes VACUUM INTO instead), or VACUUM INTO through the gateway. A live file is never copied byte for byte:
// while anyone writes, such a copy can be torn and still look like a good backup. A copy that fails fails.
//
// Work files live in "tesvar-cloud" inside this user's private work folder (mode 0700) and are created new
// with O_EXCL and O_NOFOLLOW, mode 0600, so a planted file or link can neither be read from nor written
// through.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

class CompanyHost;
class DataGateway;
class LocalDatabase;
class ServerDatabase;

// "tesvar-cloud" in the private work folder, created when missing.
std::filesystem::path cloudWorkFolder();
// The work file prefix + microseconds since 1970 + ".db" in cloudWorkFolder, created empty and new (mode
// 0600). Another number is taken when that name is already there.
std::filesystem::path newCloudWorkFile(std::string_view prefix, std::chrono::system_clock::time_point now);

// Creates an empty file that did not exist (O_EXCL, O_NOFOLLOW, mode 0600); std::system_error otherwise.
void createNewFile(const std::filesystem::path& path);
// Flushes a written file to disk; std::system_error when it cannot.
void flushFileToDisk(const std::filesystem::path& path);
// Removes a file when it is there; never throws.
void removeFileQuietly(const std::filesystem::path& path) noexcept;

// True when the first 16 bytes of the file begin with "SQLite format 3"; false when not or unreadable.
bool isSqliteDatabaseFile(const std::filesystem::path& path);

struct OnlineCopyOptions {
    // A step holds the company's connection: a save that asks during one waits for its end. 32 pages take
    // a fraction of a millisecond, about what a save takes itself; 256 made every save during a copy wait
    // two to four times as long as one without.
    int pagesPerStep = 32;
    // Restarts (another connection wrote meanwhile) taken before falling back to VACUUM INTO.
    int maxRestarts = 3;
    // Runs after every unfinished step (tests write from elsewhere here).
    std::function<void()> betweenSteps;
};

// Copies the open database into `destination`, an empty file: the online backup on the gateway's own
// connection, VACUUM INTO after too many restarts. The copy is flushed to disk. Fails with DbException.
void copyDatabaseOnline(LocalDatabase& database, const std::filesystem::path& destination,
                        const OnlineCopyOptions& options = {});
// "VACUUM INTO ?" through the gateway into `destination`, an empty file; flushed. Fails with DbException.
void vacuumDatabaseInto(DataGateway& database, const std::filesystem::path& destination);
// The online copy of a database file that this program has not open: a connection of its own to the file,
// which must exist ("ملف قاعدة البيانات غير موجود: " and the path otherwise).
void copyDatabaseFile(const std::string& databasePath, const std::filesystem::path& destination);

// The safety copy taken of the current company file before a Drive backup is restored over it: the company
// path without its extension, ".before-cloud-restore-", yyyyMMdd, "-", HHmmss (local) and ".db", beside it.
std::filesystem::path driveRestoreSafetyPath(const std::filesystem::path& companyPath,
                                             std::chrono::system_clock::time_point now);
inline constexpr const char* kSafetyCopyFailedText = "تعذّر أخذ نسخة أمان من القاعدة الحالية — لم يتغيّر شيء";
// Takes that copy through SQLite (VACUUM INTO the open gateway when given, else the online copy on a
// connection of its own), never as a byte copy of the live file. None when the company file does not exist.
// Any failure is DbException kSafetyCopyFailedText, and no partial copy stays.
std::optional<std::filesystem::path> takeRestoreSafetyCopy(const std::filesystem::path& companyPath,
                                                           const std::shared_ptr<LocalDatabase>& open,
                                                           std::chrono::system_clock::time_point now);

// The database a backup is taken of.
class SnapshotSource {
public:
    virtual ~SnapshotSource() = default;
    // Names the database in the backups.
    virtual std::string label() const = 0;
    // Writes a consistent SQLite copy into `destination`, an empty file.
    virtual void writeTo(const std::filesystem::path& destination) = 0;
};

// A company file: copied online in steps on its open gateway's connection when it has one (saves go on
// between the steps), else through a connection of its own.
class FileSnapshotSource : public SnapshotSource {
public:
    FileSnapshotSource(std::string path, std::shared_ptr<LocalDatabase> open, std::string label = {});
    std::string label() const override { return label_; }
    void writeTo(const std::filesystem::path& destination) override;
    const std::string& path() const noexcept { return path_; }
    bool viaOpenGateway() const noexcept { return static_cast<bool>(open_); }

private:
    std::string path_;
    std::shared_ptr<LocalDatabase> open_;
    std::string label_;
};

// A company on the data server: its whole database streamed from the snapshot endpoint into the file.
class ServerSnapshotSource : public SnapshotSource {
public:
    // `owner` keeps the gateway that holds `server` alive.
    ServerSnapshotSource(std::string label, ServerDatabase& server, std::shared_ptr<DataGateway> owner);
    std::string label() const override { return label_; }
    void writeTo(const std::filesystem::path& destination) override;
    ServerDatabase& server() { return server_; }

private:
    std::string label_;
    ServerDatabase& server_;
    std::shared_ptr<DataGateway> owner_;
};

// The server database's company name trimmed; else the host of its address; else "server".
std::string serverSnapshotLabel(const ServerDatabase& server);

// The source for the open company: a file profile with a local gateway copies the file; a synced server
// database streams the server's copy; the older branch link copies its own mirror file, labelled with the
// mirror's path (the server database is not where that device's work is). None for no profile, no gateway
// or a bare server gateway.
std::unique_ptr<SnapshotSource> snapshotSourceFor(CompanyHost& host);

}  // namespace tesvar
