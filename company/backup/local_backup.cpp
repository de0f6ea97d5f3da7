/*
 * Makes a backup file of the open company database on this computer and starts the Drive backup
 * when the program closes. A manual backup has two halves: the planning half does the mode checks,
 * the messages and the save dialog, then hands back a closure that copies, packs and records
 * without touching the hooks. Inside the closure the data goes from the gateway to a private
 * snapshot, then to a part file beside the destination, which is finally renamed. The backup at
 * close takes a separate path through the backup service, on its own thread with a limited wait.
 */
#include "company/backup/local_backup.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <future>
#include <thread>

#include "access/audit/audit_log.h"
#include "access/settings/settings_store.h"
#include "company/backup/backup_file.h"
#include "company/backup/backup_schedule.h"
#include "company/backup/backup_service.h"
#include "company/backup/snapshot.h"
#include "company/opening/company_open.h"
#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "core/files/file_io.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"

namespace tesvar {
namespace fs = std::filesystem;
namespace {

constexpr const char* kNoConnection = "لا يوجد اتصال بقاعدة البيانات";

std::string localBackupTrimText(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Writes the backup as "<destination>.part" (the writer creates it new, mode 0600), flushes it and renames
// it into place; a stale part file of an earlier failed copy (or a link planted under its name) is removed
// first, never written through.
void writeIntoPlace(const fs::path& destination, const std::function<void(const fs::path&)>& write) {
    // The suffix goes on the whole path, so the part file lies in the destination's folder and the
    // rename stays within one file system.
    const fs::path part = destination.string() + ".part";
    removeFileQuietly(part);
    try {
        write(part);
        // The bytes are flushed before the rename; otherwise a power loss could leave the final
        // name on a half-written backup.
        flushFileToDisk(part);
        fs::rename(part, destination);
    } catch (...) {
        removeFileQuietly(part);
        throw;
    }
    // The new name is an entry of the folder, so the folder is synced as well. A bare file name
    // has an empty parent, which stands for the current folder.
    syncFolder(destination.parent_path().empty() ? fs::path(".") : destination.parent_path());
}

}  // namespace

// In remote mode the key carries the device code, which gives each device its own folder setting;
// a file database, or no profile at all, uses the plain key.
std::string backupFolderSettingKey(const std::optional<DatabaseProfile>& profile, std::string_view deviceCode) {
    if (profile && profile->mode == DbMode::remote) return "backup.dir@" + normalizeDeviceCode(deviceCode);
    return "backup.dir";
}

std::string backupFolderSettingKey(CompanyHost& host) {
    return backupFolderSettingKey(host.profile(), host.settingsStore().deviceCode());
}

// Blank text is no folder, and the error-code overload turns a path that cannot be examined into
// false instead of an exception.
bool backupFolderExists(std::string_view folder) {
    const std::string path = localBackupTrimText(folder);
    std::error_code ec;
    return !path.empty() && fs::is_directory(fs::path(path), ec);
}

std::string localBackupFileName(std::string_view companyName, std::chrono::system_clock::time_point moment) {
    std::string name;
    // The bytes are read unsigned: as signed values the bytes of Arabic letters would be negative,
    // fall below 0x20 and all become "_".
    for (unsigned char c : companyName) {
        const bool reserved =
            c < 0x20 || c == 0x7F || std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
        name += reserved ? '_' : static_cast<char>(c);
    }
    const auto trimmedEdge = [](char c) { return c == ' ' || c == '.' || c == '_'; };
    while (!name.empty() && trimmedEdge(name.front())) name.erase(name.begin());
    while (!name.empty() && trimmedEdge(name.back())) name.pop_back();
    // Whole characters only: the cut never lands inside a UTF-8 sequence.
    constexpr std::size_t kMostNameBytes = 80;
    if (name.size() > kMostNameBytes) {
        // name[cut] is the first byte dropped. If a two-byte letter fills bytes 79 and 80,
        // name[80] is a continuation byte, so the cut moves to 79 and the whole letter goes.
        std::size_t cut = kMostNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
        while (!name.empty() && trimmedEdge(name.back())) name.pop_back();
    }
    if (name.empty()) name = "Tesvar";
    const std::time_t t = std::chrono::system_clock::to_time_t(moment);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[40];
    // The stamp stops at the minute, so two backups of one company within the same minute get the
    // same name, and in the same folder the later replaces the earlier.
    std::snprintf(stamp, sizeof stamp, "_%04d-%02d-%02d_%02d-%02d.tesvarbak", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min);
    return name + stamp;
}

// Only the copy runs inside the try: an exception from the planning, such as a missing connection,
// reaches the caller, while a failed copy becomes a message and an empty result.
std::optional<std::string> backupNow(CompanyHost& host, const LocalBackupHooks& hooks) {
    const std::optional<std::function<std::string()>> copy = planLocalBackup(host, hooks);
    if (!copy) return std::nullopt;
    try {
        return (*copy)();
    } catch (const std::exception& e) {
        if ((!hooks.screenShown || hooks.screenShown()) && hooks.toast) hooks.toast(localBackupFailureText(e), true);
        return std::nullopt;
    }
}

std::string localBackupFailureText(const std::exception& error) { return "تعذّر النسخ: " + errorText(error); }

// An empty result means the user was told why or chose no destination; a missing gateway throws
// instead.
std::optional<std::function<std::string()>> planLocalBackup(CompanyHost& host, const LocalBackupHooks& hooks) {
    const auto shown = [&] { return !hooks.screenShown || hooks.screenShown(); };
    const auto errorToast = [&](const std::string& text) {
        if (shown() && hooks.toast) hooks.toast(text, true);
    };
    const std::optional<DatabaseProfile> profile = host.profile();
    const std::shared_ptr<DataGateway> gateway = host.settingsStore().gateway();
    // A missing profile counts as a file database here; the closure then fails on its empty path.
    const bool fileCopy = !profile || profile->mode != DbMode::remote;
    if (!fileCopy) {
        if (!gateway) throw DbException(kNoConnection);
        if (!dynamic_cast<SyncedDatabase*>(gateway.get())) {
            errorToast("قاعدة البيانات على خادم — النسخ الاحتياطي يُدار من الخادم");
            return std::nullopt;
        }
    }
    if (!gateway) throw DbException(kNoConnection);
    // The reference cast cannot fail: a remote gateway of any other type has already returned
    // above, and file mode stops at the first operand.
    if (!fileCopy && !dynamic_cast<SyncedDatabase&>(*gateway).online()) {
        errorToast("الجهاز دون اتصال — النسخة تُنزل من الخادم، فأعد المحاولة حين يعود الإنترنت");
        return std::nullopt;
    }
    fs::path destination;
    const auto now = hooks.clock ? hooks.clock() : std::chrono::system_clock::now();
    try {
        const std::string name = localBackupFileName(companyName(host.settingsStore()), now);
        const std::string folder = localBackupTrimText(getSetting(host.settingsStore(), backupFolderSettingKey(host)));
        if (backupFolderExists(folder)) {
            destination = fs::path(folder) / name;
        } else {
            // A folder that is set but gone is reported before the dialog opens; an unset one
            // leads straight to the dialog.
            if (!folder.empty()) errorToast("مجلد النسخ المحدَّد غير موجود — اختر مكان النسخة");
            const std::optional<std::string> chosen = hooks.chooseSavePath ? hooks.chooseSavePath(name) : std::nullopt;
            if (!chosen || chosen->empty()) return std::nullopt;
            destination = *chosen;
            // What is written is a backup file, whatever name was typed for it.
            if (destination.extension() != ".tesvarbak") destination += ".tesvarbak";
        }
    } catch (const std::exception& e) {
        errorToast(localBackupFailureText(e));
        return std::nullopt;
    }
    // The copy holds the gateway and the settings store it writes the audit row through; the host's store
    // lives as long as the program.
    SettingsStore* store = &host.settingsStore();
    const std::string path = profile ? profile->path : std::string();
    // The captures are by value because the closure outlives this call; the two helper lambdas
    // refer to its locals and must stay out.
    return [gateway, store, fileCopy, path, destination, now]() -> std::string {
        std::string details = destination.string();
        // The consistent copy goes to a private work file first; only the packed backup is written beside
        // the user's other files.
        fs::path snapshot;
        // The path is still empty if creating the work file failed, and then there is nothing to
        // remove.
        const auto dropSnapshot = [&snapshot] {
            if (!snapshot.empty()) removeFileQuietly(snapshot);
        };
        try {
            snapshot = newCloudWorkFile("local-", now);
            if (fileCopy) {
                std::error_code ec;
                if (path.empty() || !fs::is_regular_file(fs::path(path), ec))
                    throw DbException("ملف قاعدة البيانات غير موجود: " + path);
                // An open local database is copied through its own connection; any other gateway
                // type falls back to copying the file at the path.
                auto local = std::dynamic_pointer_cast<LocalDatabase>(gateway);
                if (local) copyDatabaseOnline(*local, snapshot);
                else copyDatabaseFile(path, snapshot);
            } else {
                ServerDatabase& server = dynamic_cast<SyncedDatabase&>(*gateway).server();
                server.downloadSnapshotToFile(false, snapshot.string(), server.maxSnapshotBytes());
                details += " ← " + server.baseUrl();
            }
            writeIntoPlace(destination, [&](const fs::path& part) { packBackupFile(snapshot, part); });
        } catch (...) {
            dropSnapshot();
            throw;
        }
        dropSnapshot();
        // Recorded last, so the row stands for a backup already in place, and a copied file
        // database does not contain the row of its own backup.
        writeAuditLogForState(*store, "backup", AuditFields{.details = details});
        return destination.string();
    };
}

// True only when the run finished without error within the limit; not due, busy, no source, timed
// out and failed all give false.
bool backupToDriveAtClose(CompanyHost& host, const std::shared_ptr<BackupService>& service,
                          std::chrono::milliseconds limit) {
    try {
        if (!service || !isCloseBackupDue(*service) || service->busy()) return false;
        std::shared_ptr<SnapshotSource> source = snapshotSourceFor(host);
        if (!source) return false;
        // The run goes on by itself past the limit (the program is closing); it holds what it uses.
        auto done = std::make_shared<std::promise<void>>();
        // A promise with a detached thread is used because the future of std::async would block in
        // its destructor until the run ended, defeating the limit.
        std::future<void> finished = done->get_future();
        std::thread([service, source, done] {
            try {
                service->backupToDrive(*source);
                done->set_value();
            } catch (...) {
                // An exception leaving the thread function would terminate the program, so it
                // travels through the promise and is rethrown by get() below.
                done->set_exception(std::current_exception());
            }
        }).detach();
        if (finished.wait_for(limit) != std::future_status::ready) return false;
        finished.get();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace tesvar
