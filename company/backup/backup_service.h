#pragma once
// The backup service of this computer: a consistent copy of the open company database, packed into a backup
// file, uploaded into the backup folder of the linked Google Drive, the oldest backups of the same database
// beyond the kept count deleted, and the outcome recorded on this computer.
//
// Everything the service keeps belongs to this computer: plain values in the device preferences, secrets
// (the OAuth client secret, the refresh token, the backup password) only in the device secret store. None
// of them is written to the company database, the audit log or the program's log.
//
// One operation at a time: the busy flag is tested and set in one atomic step, so the panel, the scheduled
// check and the backup at close can never run two; the second caller gets "نسخٌ آخر جارٍ الآن". The calls
// block; callers run them on a worker thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "company/backup/drive_client.h"
#include "company/restore/restore_job.h"
#include "core/files/preferences.h"

namespace tesvar {

class LocalDatabase;
class SecretStore;
class SnapshotSource;

// A Drive backup staged for its restore, and the safety copy taken of the current database (none when the
// company file did not exist).
struct DriveRestorePreparation {
    RestoreJob job;
    std::optional<std::filesystem::path> safetyCopy;
};

inline constexpr const char* kBackupBusyText = "نسخٌ آخر جارٍ الآن";
inline constexpr const char* kDriveNotLinkedText = "حساب Google غير مربوط على هذا الجهاز";
inline constexpr const char* kNoBackupPasswordText = "التشفير مفعّل ولا كلمة مرور محفوظة على هذا الجهاز";
inline constexpr const char* kSnapshotNotSqliteText = "اللقطة ليست قاعدة بيانات سليمة";
inline constexpr const char* kDefaultDriveFolder = "Tesvar Backups";

// Another backup or restore is running.
class BackupBusyException : public std::runtime_error {
public:
    BackupBusyException() : std::runtime_error(kBackupBusyText) {}
};

// Local date-time text, ISO 8601 without a zone: yyyy-MM-ddTHH:mm:ss.mmm, with three more digits when the
// microseconds are not zero.
std::string backupTimeText(std::chrono::system_clock::time_point moment);
// Reads such a text leniently (date alone, minutes, seconds, any fraction, "T" or a blank, a trailing "Z" or
// offset); none when it does not parse.
std::optional<std::chrono::system_clock::time_point> parseBackupTime(std::string_view text);

// The label with \ / : * ? " < > | replaced by "_", "_", yyyy-MM-dd, "_", HH-mm-ss (local) and ".tesvarbak".
std::string driveBackupFileName(std::string_view label, std::chrono::system_clock::time_point moment);

// The inflate cap for a Drive backup: its appProperties `raw` (a decimal size) plus 1 MiB, else `configured`.
std::uint64_t driveUnpackCap(const DriveFile& file, std::uint64_t configured);
// The most a downloaded Drive backup may inflate to: driveUnpackCap, and never more than the free space of
// the folder it unpacks into less kUnpackFreeMargin. No ratio to the bytes downloaded bounds it (a company
// that once held far more packs a thousand to one): the unpacking holds a restore to what its database
// header declares and refuses a stream of zero pages its freelist does not account for (backup_file.h).
inline constexpr std::uint64_t kUnpackFreeMargin = std::uint64_t{64} << 20;
std::uint64_t driveRestoreUnpackCap(const DriveFile& file, std::uint64_t downloadedBytes, std::uint64_t freeBytes,
                                    std::uint64_t configured);
// The download cap of a Drive backup: its listed size when Drive gave one, else `configured`.
std::uint64_t driveDownloadCap(const DriveFile& file, std::uint64_t configured);

// The backup keys of the device preferences.
class BackupPreferences {
public:
    explicit BackupPreferences(DevicePreferences preferences) : prefs_(std::move(preferences)) {}

    std::optional<std::string> text(std::string_view key) const { return prefs_.text(key); }
    void setText(std::string_view key, std::string_view value) { prefs_.setText(key, value); }
    void remove(std::string_view key) { prefs_.remove(key); }
    // A stored true (JSON true, or a text "true"/"1"); false otherwise.
    bool flag(std::string_view key) const;
    void setFlag(std::string_view key, bool value);
    // A stored whole number (JSON number or decimal text); none otherwise.
    std::optional<std::int64_t> integer(std::string_view key) const;
    void setInteger(std::string_view key, std::int64_t value);
    std::optional<std::chrono::system_clock::time_point> time(std::string_view key) const;

    const DevicePreferences& device() const { return prefs_; }

private:
    DevicePreferences prefs_;
};

class BackupService {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using Listener = std::function<void(const std::string& status)>;

    BackupService(BackupPreferences preferences, SecretStore& secrets, std::shared_ptr<GoogleAuthClient> auth,
                  std::shared_ptr<DriveClient> drive, Clock clock = {});

    BackupPreferences& preferences() { return prefs_; }
    SecretStore& secrets() { return secrets_; }
    DriveClient& drive() { return *drive_; }
    GoogleAuthClient& auth() { return *auth_; }
    std::chrono::system_clock::time_point now() const { return clock_(); }

    bool busy() const noexcept { return busy_.load(); }
    std::string status() const;
    // Called on the thread that changes the status.
    int addListener(Listener listener);
    void removeListener(int id);
    void setBackupStatus(const std::string& status);

    // gdrive.email is not empty and the secret store holds a non-empty refresh token.
    bool isDriveLinked();
    // gdrive.keep clamped to 1..365 (10 when absent).
    int driveKeepCount() const;

    // One backup run; the uploaded file. Every failure after the busy test is recorded as the last result.
    DriveFile backupToDrive(SnapshotSource& source);
    // The backups in the backup folder (appProperties tesvar "1" or a name ending in ".tesvarbak"), newest
    // first.
    std::vector<DriveFile> listDriveBackups();
    // Deletes the backups of that label beyond the kept count; a deletion that fails is skipped. The count
    // deleted.
    int pruneOldDriveBackups(const std::string& label);
    void recordLastDriveResult(std::chrono::system_clock::time_point at, const std::string& message, bool ok);
    // gdrive.folder_id, or the folder found or created by name (then remembered).
    std::string driveFolderId();
    // Calls the listeners with the current status (the link changed).
    void notifyListeners() { setBackupStatus(status()); }

    // Downloads a Drive backup into the work folder (capped at its listed size), unpacks it (capped by its
    // raw size; the saved password when none is given and it is encrypted), takes the safety copy of the
    // company file (through `open`'s VACUUM INTO when given) and stages the database with the restore job.
    // Work files go in every outcome; the company file is not touched.
    DriveRestorePreparation prepareDriveRestore(const DriveFile& file, const std::string& companyPath,
                                                std::optional<std::string> password,
                                                const std::shared_ptr<LocalDatabase>& open,
                                                RestoreJobOptions jobOptions = {});

private:
    class BusyGuard;

    BackupPreferences prefs_;
    SecretStore& secrets_;
    std::shared_ptr<GoogleAuthClient> auth_;
    std::shared_ptr<DriveClient> drive_;
    Clock clock_;
    std::atomic<bool> busy_{false};
    mutable std::mutex mutex_;  // guards status_, listeners_ and nextListener_
    std::string status_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
};

// The OAuth client of the Google account link.
struct OAuthClientConfig {
    std::string clientId;
    std::string clientSecret;
};

// Builds the Google clients over a client configuration; the Drive link sets the real one.
using DriveConnector = std::function<std::pair<std::shared_ptr<GoogleAuthClient>, std::shared_ptr<DriveClient>>(
    const OAuthClientConfig& client)>;
void setDriveConnector(DriveConnector connector);

// The process-wide service, built on first use over the device preferences, the device secret store and the
// Drive connector (without one every Drive request fails as unreachable).
std::shared_ptr<BackupService> backupService();
// Forgets the service (the OAuth client was saved), so the next call builds it anew.
void forgetBackupService();

}  // namespace tesvar
