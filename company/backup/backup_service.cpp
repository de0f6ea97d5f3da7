/*
 * Runs the Drive backups and restores of this computer, one operation at a time. A backup goes
 * from snapshot to packed file to upload, then deletes older backups of the same label and records
 * the outcome in the preferences, where the scheduled check reads it. A restore goes the other
 * way, from download through unpacking to a staged RestoreJob, with a safety copy of the current
 * database in between. Listeners follow the progress through the status text. The process shares
 * one service, built on first use by backupService() and dropped when the connector changes or the
 * service is forgotten.
 */
#include "company/backup/backup_service.h"

#include <limits>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>

#include "company/backup/backup_file.h"
#include "company/backup/snapshot.h"
#include "core/secrets/secret_store.h"

namespace tesvar {
namespace fs = std::filesystem;
using SysClock = std::chrono::system_clock;
namespace {

std::tm localParts(SysClock::time_point moment) {
    const std::time_t t = SysClock::to_time_t(moment);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Reads exactly n decimal digits starting at `at`. Text that is too short fails before any
// character is read, and `out` changes only on success, so a caller's default of 0 survives a
// failure.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

// Removes an operation's two work files when it ends, whatever its outcome.
struct RemoveWorkFiles {
    // References, because both paths are still empty when this object is made; the operation names
    // its files later and the destructor sees those names.
    fs::path& a;
    fs::path& b;
    ~RemoveWorkFiles() {
        removeFileQuietly(a);
        removeFileQuietly(b);
    }
};

}  // namespace

// Holds busy for one operation (tested and set in one step) and empties the status at its end.
class BackupService::BusyGuard {
public:
    // When this throws, the destructor does not run, so the flag and the status of the operation
    // already under way stay as they are.
    explicit BusyGuard(BackupService& s) : s_(s) {
        bool expected = false;
        if (!s_.busy_.compare_exchange_strong(expected, true)) throw BackupBusyException();
    }
    ~BusyGuard() {
        s_.busy_.store(false);
        // Clearing the status calls listeners, which may throw. An exception must not leave a
        // destructor, least of all while a failed operation is unwinding.
        try {
            s_.setBackupStatus("");
        } catch (...) {
        }
    }

private:
    BackupService& s_;
};

// Writes local time without an offset, which parseBackupTime() reads back as local time. The
// fraction has three digits, or six when the microseconds need them: 250000 gives ".250" and
// 250123 gives ".250123".
std::string backupTimeText(SysClock::time_point moment) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(moment.time_since_epoch()).count() % 1000000;
    const long long frac = micros < 0 ? micros + 1000000 : micros;
    // to_time_t truncates toward the past only for positive times, which are the only ones written here.
    const std::tm tm = localParts(moment);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03lld", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, frac / 1000);
    std::string text = buf;
    if (frac % 1000 != 0) {
        std::snprintf(buf, sizeof buf, "%03lld", frac % 1000);
        text += buf;
    }
    return text;
}

// Accepts a date alone, or a date and time joined by 'T' or a space, with optional seconds,
// fraction and zone. Text with a zone is an instant of its own; without one it is local time.
// Anything else gives nullopt, which BackupPreferences::time() passes on as if no time were
// stored.
std::optional<SysClock::time_point> parseBackupTime(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    std::tm tm{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    // The order matters: the length test has to come before s[4] and s[7] are read.
    if (!digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d))
        return std::nullopt;
    std::size_t at = 10;
    long long micros = 0;
    std::optional<int> offsetMinutes;
    if (at < s.size()) {
        if ((s[at] != 'T' && s[at] != ' ') || !digits(s, at + 1, 2, h) || at + 3 >= s.size() || s[at + 3] != ':' ||
            !digits(s, at + 4, 2, mi))
            return std::nullopt;
        at += 6;
        if (at < s.size() && s[at] == ':') {
            if (!digits(s, at + 1, 2, sec)) return std::nullopt;
            at += 3;
            if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
                ++at;
                int places = 0;
                while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
                    // Digits past the sixth are skipped, not rounded: ".1234567" gives 123456
                    // microseconds.
                    if (places < 6) micros = micros * 10 + (s[at] - '0');
                    ++places;
                    ++at;
                }
                if (places == 0) return std::nullopt;
                // Scales a short fraction up to microseconds: ".5" is read as 5 and becomes 500000
                // after five rounds.
                for (int p = places; p < 6; ++p) micros *= 10;
            }
        }
        if (at < s.size()) {
            if (s[at] == 'Z' && at + 1 == s.size()) {
                offsetMinutes = 0;
            } else if (s[at] == '+' || s[at] == '-') {
                // The offset may be written +03, +0300 or +03:00, and nothing may follow it.
                int oh = 0, om = 0;
                if (!digits(s, at + 1, 2, oh)) return std::nullopt;
                std::size_t next = at + 3;
                if (next < s.size() && s[next] == ':') ++next;
                if (next < s.size() && !digits(s, next, 2, om)) return std::nullopt;
                if (next < s.size() && next + 2 != s.size()) return std::nullopt;
                // The sign covers hours and minutes alike: "-03:30" is -210, not -150.
                offsetMinutes = (s[at] == '-' ? -1 : 1) * (oh * 60 + om);
            } else {
                return std::nullopt;
            }
        }
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    std::time_t t;
    if (offsetMinutes) {
        // The fields are read as UTC and the offset is then taken off: 12:00 at +03:00 is 12:00
        // minus 180 minutes, so 09:00 UTC.
        t = timegm(&tm) - static_cast<std::time_t>(*offsetMinutes) * 60;
    } else {
        // -1 lets mktime work out whether daylight saving applies on that date; the 0 left by the
        // initialiser would claim that it does not.
        tm.tm_isdst = -1;
        t = std::mktime(&tm);
    }
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return SysClock::from_time_t(t) + std::chrono::microseconds(micros);
}

// Only ASCII characters are replaced, so the bytes of a UTF-8 label stay intact. The time uses
// hyphens because a colon is among the replaced characters: "A/B" gives a name like
// "A_B_2024-05-01_09-30-00.tesvarbak".
std::string driveBackupFileName(std::string_view label, SysClock::time_point moment) {
    std::string name(label);
    for (char& c : name)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    const std::tm tm = localParts(moment);
    char buf[40];
    std::snprintf(buf, sizeof buf, "_%04d-%02d-%02d_%02d-%02d-%02d.tesvarbak", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return name + buf;
}

// Trusts the "raw" property, the snapshot size backupToDrive() stored at upload, only to lower the
// limit. A missing or malformed value leaves the configured cap. The limit of 18 digits keeps the
// sum below from overflowing 64 bits. With raw "5000000" the cap is 5000000 + 1048576 = 6048576
// bytes.
std::uint64_t driveUnpackCap(const DriveFile& file, std::uint64_t configured) {
    const auto raw = file.appProperties.find("raw");
    if (raw == file.appProperties.end() || raw->second.empty() || raw->second.size() > 18) return configured;
    std::uint64_t size = 0;
    for (char c : raw->second) {
        if (c < '0' || c > '9') return configured;
        size = size * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return std::min(size + (std::uint64_t{1} << 20), configured);
}

std::uint64_t driveRestoreUnpackCap(const DriveFile& file, std::uint64_t downloadedBytes, std::uint64_t freeBytes,
                                    std::uint64_t configured) {
    // No ratio to the downloaded bytes: a company that once held far more packs a thousand to one. The
    // unpacking itself holds a restore to what its database header declares.
    (void)downloadedBytes;
    const std::uint64_t cap = driveUnpackCap(file, configured);
    // The comparison comes before the subtraction because the values are unsigned: with less free
    // space than the margin, the difference would wrap to a huge cap instead of 0.
    return std::min(cap, freeBytes > kUnpackFreeMargin ? freeBytes - kUnpackFreeMargin : 0);
}

std::uint64_t driveDownloadCap(const DriveFile& file, std::uint64_t configured) {
    // A size of zero or less says nothing about the file, so only the configured cap applies.
    if (file.size <= 0) return configured;
    return std::min(static_cast<std::uint64_t>(file.size), configured);
}

// Accepts true, the strings "true" and "1", and the integer 1. A missing key, broken JSON or any
// other value is false, so a damaged preference never throws into a backup.
bool BackupPreferences::flag(std::string_view key) const {
    const std::optional<std::string> json = prefs_.json(key);
    if (!json) return false;
    try {
        const nlohmann::json v = nlohmann::json::parse(*json);
        if (v.is_boolean()) return v.get<bool>();
        if (v.is_string()) return v.get<std::string>() == "true" || v.get<std::string>() == "1";
        if (v.is_number_integer()) return v.get<std::int64_t>() == 1;
    } catch (const std::exception&) {
    }
    return false;
}

void BackupPreferences::setFlag(std::string_view key, bool value) { prefs_.setJson(key, value ? "true" : "false"); }

std::optional<std::int64_t> BackupPreferences::integer(std::string_view key) const {
    const std::optional<std::string> json = prefs_.json(key);
    if (!json) return std::nullopt;
    try {
        const nlohmann::json v = nlohmann::json::parse(*json);
        if (v.is_number_integer()) return v.get<std::int64_t>();
        // The fraction is cut off: 12.7 reads as 12.
        if (v.is_number_float()) return static_cast<std::int64_t>(v.get<double>());
        if (v.is_string()) {
            const std::string t = v.get<std::string>();
            std::size_t used = 0;
            const long long n = std::stoll(t, &used);
            // The whole string has to be a number: "12" passes, while "12x" stops after two
            // characters and gives nullopt. For text with no number at all stoll throws, which
            // ends in nullopt too.
            if (used == t.size()) return n;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void BackupPreferences::setInteger(std::string_view key, std::int64_t value) {
    prefs_.setJson(key, std::to_string(value));
}

std::optional<SysClock::time_point> BackupPreferences::time(std::string_view key) const {
    const std::optional<std::string> t = prefs_.text(key);
    return t ? parseBackupTime(*t) : std::nullopt;
}

BackupService::BackupService(BackupPreferences preferences, SecretStore& secrets, std::shared_ptr<GoogleAuthClient> auth,
                             std::shared_ptr<DriveClient> drive, Clock clock)
    : prefs_(std::move(preferences)),
      secrets_(secrets),
      auth_(std::move(auth)),
      drive_(std::move(drive)),
      clock_(clock ? std::move(clock) : Clock(&SysClock::now)) {}

std::string BackupService::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

int BackupService::addListener(Listener listener) {
    std::lock_guard lock(mutex_);
    listeners_.emplace(nextListener_, std::move(listener));
    return nextListener_++;
}

void BackupService::removeListener(int id) {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
}

void BackupService::setBackupStatus(const std::string& status) {
    std::vector<Listener> toCall;
    {
        std::lock_guard lock(mutex_);
        status_ = status;
        // The listeners are copied under the lock and called after it is released, so a listener
        // can call status() or removeListener() without deadlocking.
        for (const auto& [id, l] : listeners_) toCall.push_back(l);
    }
    for (const Listener& l : toCall) l(status);
}

// Stricter than the schedule rules, which look at the address alone. With the address present but
// the token gone, a scheduled backup still starts, fails in backupToDrive() and is recorded there.
bool BackupService::isDriveLinked() {
    if (prefs_.text("gdrive.email").value_or("").empty()) return false;
    const std::optional<std::string> token = secrets_.readSecret("gdrive.refresh_token");
    return token && !token->empty();
}

int BackupService::driveKeepCount() const {
    const std::int64_t keep = prefs_.integer("gdrive.keep").value_or(10);
    // The lower bound of 1 keeps pruning from deleting the backup just uploaded; a stored 0 counts
    // as 1 and 1000 as 365.
    return static_cast<int>(std::clamp<std::int64_t>(keep, 1, 365));
}

// The id is remembered after the first lookup, so a later change of gdrive.folder has no effect
// until gdrive.folder_id is removed.
std::string BackupService::driveFolderId() {
    if (std::optional<std::string> id = prefs_.text("gdrive.folder_id"); id && !id->empty()) return *id;
    std::string name = prefs_.text("gdrive.folder").value_or("");
    if (name.empty()) name = kDefaultDriveFolder;
    const std::string id = drive_->findOrCreateFolder(name);
    prefs_.setText("gdrive.folder_id", id);
    return id;
}

std::vector<DriveFile> BackupService::listDriveBackups() {
    std::vector<DriveFile> files = drive_->listFolder(driveFolderId());
    std::vector<DriveFile> backups;
    for (DriveFile& f : files) {
        const auto tag = f.appProperties.find("tesvar");
        const bool tagged = tag != f.appProperties.end() && tag->second == "1";
        // The ending alone is enough, so a backup file without the "tesvar" property is listed
        // too.
        const bool named = f.name.size() >= 10 && f.name.compare(f.name.size() - 10, 10, ".tesvarbak") == 0;
        if (tagged || named) backups.push_back(std::move(f));
    }
    // Newest first; pruneOldDriveBackups() relies on this order to keep the right files.
    std::stable_sort(backups.begin(), backups.end(),
                     [](const DriveFile& a, const DriveFile& b) { return a.createdTime > b.createdTime; });
    return backups;
}

int BackupService::pruneOldDriveBackups(const std::string& label) {
    const int keep = driveKeepCount();
    int seen = 0;
    int deleted = 0;
    for (const DriveFile& f : listDriveBackups()) {
        const auto db = f.appProperties.find("db");
        // Backups of other companies in the same folder are neither counted nor deleted. A file
        // without a "db" property counts as having an empty label.
        if ((db == f.appProperties.end() ? std::string() : db->second) != label) continue;
        // With keep at 3 and five backups of this label, seen is 0, 1 and 2 for the newest three,
        // which stay; the other two are deleted.
        if (seen++ < keep) continue;
        try {
            drive_->deleteFile(f.id);
            ++deleted;
        } catch (const std::exception&) {
            // One old backup that will not go does not fail the run; the next run tries it again.
        }
    }
    return deleted;
}

void BackupService::recordLastDriveResult(SysClock::time_point at, const std::string& message, bool ok) {
    const std::string when = backupTimeText(at);
    prefs_.setText("gdrive.last_at", when);
    prefs_.setFlag("gdrive.last_ok", ok);
    prefs_.setText("gdrive.last_msg", message);
    // A failure leaves the time of the last success in place, so the 24 hours of the daily rule
    // keep counting from the last good backup.
    if (ok) prefs_.setText("gdrive.last_ok_at", when);
}

DriveFile BackupService::backupToDrive(SnapshotSource& source) {
    // Declared before the cleanup object and so destroyed after it: the work files are removed
    // before busy is released. It stands outside the try, so a refused second run does not
    // overwrite the last result with a failure.
    BusyGuard guard(*this);
    fs::path snapshot;
    fs::path packed;
    const RemoveWorkFiles cleanup{snapshot, packed};
    try {
        if (!isDriveLinked()) throw CloudLinkException(kDriveNotLinkedText);
        std::optional<std::string> password;
        if (prefs_.flag("gdrive.encrypt")) {
            password = secrets_.readSecret("gdrive.backup_password");
            // Checked before the snapshot is taken: with encryption on, a missing password ends
            // the run instead of uploading a plain file.
            if (!password || password->empty()) throw BackupFileException(kNoBackupPasswordText);
        }
        setBackupStatus("أخذ لقطة من قاعدة البيانات");
        const SysClock::time_point start = clock_();
        snapshot = newCloudWorkFile("snap-", start);
        source.writeTo(snapshot);
        if (!isSqliteDatabaseFile(snapshot)) throw BackupFileException(kSnapshotNotSqliteText);
        const std::uint64_t raw = fs::file_size(snapshot);

        setBackupStatus(password ? "ضغط النسخة وتشفيرها" : "ضغط النسخة");
        packed = snapshot.string() + ".tesvarbak";
        PackOptions pack;
        pack.password = password;
        const std::uint64_t packedSize = packBackupFile(snapshot, packed, pack);
        // Frees the space of the uncompressed copy before the upload, which may take long.
        removeFileQuietly(snapshot);

        setBackupStatus("الرفع إلى Google Drive");
        const std::string label = source.label();
        const std::map<std::string, std::string> properties{
            {"tesvar", "1"}, {"db", label}, {"enc", password ? "1" : "0"}, {"raw", std::to_string(raw)}};
        const std::string name = driveBackupFileName(label, start);
        DriveFile uploaded;
        try {
            uploaded = drive_->upload(driveFolderId(), name, packed, properties);
        } catch (const DriveRequestException& e) {
            if (e.status() != 404) throw;
            // The remembered folder is gone: find or create it again by name, once.
            prefs_.remove("gdrive.folder_id");
            uploaded = drive_->upload(driveFolderId(), name, packed, properties);
        }

        setBackupStatus("حذف النسخ الأقدم");
        const int deleted = pruneOldDriveBackups(label);
        // Rounds up to whole KB: 1500 bytes give 2523 / 1024 = 2.
        std::string outcome = name + " (" + std::to_string((packedSize + 1023) / 1024) + " KB)";
        if (deleted > 0) outcome += " — حُذفت " + std::to_string(deleted) + " أقدم";
        // Records the start of the run, not its end, so the duration of an upload does not push
        // the next daily backup later.
        recordLastDriveResult(start, outcome, true);
        return uploaded;
    } catch (const std::exception& e) {
        // A failure to write the preferences is swallowed so that the rethrow below still carries
        // the error that ended the backup.
        try {
            recordLastDriveResult(clock_(), e.what(), false);
        } catch (...) {
        }
        throw;
    }
}

// Leaves the open database in place and returns a staged job for the caller to carry on with.
// Errors go to the caller only; the last-result preferences describe backups and are not touched
// here.
DriveRestorePreparation BackupService::prepareDriveRestore(const DriveFile& file, const std::string& companyPath,
                                                          std::optional<std::string> password,
                                                          const std::shared_ptr<LocalDatabase>& open,
                                                          RestoreJobOptions jobOptions) {
    BusyGuard guard(*this);
    fs::path database;
    fs::path downloaded;
    const RemoveWorkFiles cleanup{database, downloaded};

    setBackupStatus("التنزيل من Google Drive");
    database = newCloudWorkFile("restore-", clock_());
    downloaded = database.string() + ".tesvarbak";
    createNewFile(downloaded);
    drive_->download(file.id, downloaded, driveDownloadCap(file, kDefaultMaxUnpackedBytes));

    setBackupStatus("فكّ النسخة");
    const auto enc = file.appProperties.find("enc");
    // The saved password is used only when the caller gave none and the file is marked as
    // encrypted; a password that was passed in is never replaced.
    if (!password && enc != file.appProperties.end() && enc->second == "1")
        password = secrets_.readSecret("gdrive.backup_password");
    // The reserved name is taken again by the unpacking, which creates its output new.
    removeFileQuietly(database);
    std::error_code ec;
    const std::uint64_t downloadedBytes = fs::file_size(downloaded, ec);
    const fs::space_info space = fs::space(database.parent_path(), ec);
    // The second call overwrites ec, so this tests the space query alone. Unknown free space
    // counts as none, which makes the cap 0 and stops the restore instead of risking a full disk.
    const std::uint64_t freeBytes = ec ? 0 : static_cast<std::uint64_t>(space.available);
    unpackDatabaseBackupFile(downloaded, database, password,
                             driveRestoreUnpackCap(file, downloadedBytes, freeBytes, kDefaultMaxUnpackedBytes));
    removeFileQuietly(downloaded);

    setBackupStatus("نسخة أمان من القاعدة الحالية");
    DriveRestorePreparation prepared{RestoreJob(companyPath, std::move(jobOptions)), std::nullopt};
    prepared.safetyCopy = takeRestoreSafetyCopy(companyPath, open, clock_());
    try {
        prepared.job.stage(database);
    } catch (...) {
        // Without a staged job there is nothing for the safety copy to protect, so a failed
        // attempt does not leave one behind.
        if (prepared.safetyCopy) removeFileQuietly(*prepared.safetyCopy);
        throw;
    }
    return prepared;
}

namespace {

// Stands in until the Drive link provides its clients: every request fails as unreachable.
class UnavailableDrive : public DriveClient, public GoogleAuthClient {
public:
    [[noreturn]] static void fail() { throw DriveRequestException(kDriveUnreachableText); }
    std::vector<DriveFile> listFolder(const std::string&) override { fail(); }
    std::string findOrCreateFolder(const std::string&) override { fail(); }
    DriveFile upload(const std::string&, const std::string&, const fs::path&,
                     const std::map<std::string, std::string>&) override {
        fail();
    }
    void download(const std::string&, const fs::path&, std::uint64_t) override { fail(); }
    void deleteFile(const std::string&) override { fail(); }
    std::string accountEmail() override { fail(); }
    std::string accessToken(bool) override { fail(); }
};

// Guards both slots below; take it before touching either. Being local statics, all three are
// built on first use, whatever the order in which other globals are initialised.
std::mutex& serviceMutex() {
    static std::mutex m;
    return m;
}
DriveConnector& connectorSlot() {
    static DriveConnector c;
    return c;
}
std::shared_ptr<BackupService>& serviceSlot() {
    static std::shared_ptr<BackupService> s;
    return s;
}

}  // namespace

void setDriveConnector(DriveConnector connector) {
    std::lock_guard lock(serviceMutex());
    connectorSlot() = std::move(connector);
    // The next backupService() call builds a service with the new connector. Whoever still holds
    // the old one keeps it alive and finishes with its old clients.
    serviceSlot().reset();
}

// The client id and secret are read only when the service is built, so a change to them takes
// effect after forgetBackupService() or setDriveConnector().
std::shared_ptr<BackupService> backupService() {
    std::lock_guard lock(serviceMutex());
    if (serviceSlot()) return serviceSlot();
    BackupPreferences prefs(devicePreferences());
    SecretStore& secrets = deviceSecretStore();
    OAuthClientConfig client;
    client.clientId = prefs.text("gdrive.client_id").value_or("");
    try {
        client.clientSecret = secrets.readSecret("gdrive.client_secret").value_or("");
    } catch (const std::exception&) {
        // An unreadable secret store does not prevent the service from being built; the connector
        // gets an empty secret.
        client.clientSecret.clear();
    }
    std::shared_ptr<GoogleAuthClient> auth;
    std::shared_ptr<DriveClient> drive;
    // Runs with serviceMutex() held, so a connector must not call backupService(),
    // setDriveConnector() or forgetBackupService(): the mutex is not recursive.
    if (connectorSlot()) std::tie(auth, drive) = connectorSlot()(client);
    if (!drive || !auth) {
        // Each missing client is replaced on its own, so the service never holds a null one and
        // its preferences stay usable before Drive is connected.
        auto none = std::make_shared<UnavailableDrive>();
        if (!auth) auth = none;
        if (!drive) drive = none;
    }
    serviceSlot() = std::make_shared<BackupService>(std::move(prefs), secrets, std::move(auth), std::move(drive));
    return serviceSlot();
}

void forgetBackupService() {
    std::lock_guard lock(serviceMutex());
    serviceSlot().reset();
}

}  // namespace tesvar
