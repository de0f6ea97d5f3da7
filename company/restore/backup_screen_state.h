#pragma once
// The backup and restore screen's state: where the company database lives, the folder of local copies, the
// backup and restore buttons with their texts and enabling, the note on what a restore keeps, and the log of
// what was done since the screen opened. The dialogs and the work come in as hooks, so a test drives it all
// without a window; the view only draws it.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "company/profiles/database_profile.h"
#include "company/restore/restore_flow.h"

namespace tesvar {

class DataGateway;
class ServerDatabase;
class SyncedDatabase;

struct BackupScreenHooks {
    std::function<std::optional<DatabaseProfile>()> profile;
    std::function<std::shared_ptr<DataGateway>()> gateway;
    // The company setting of the local copies' folder, and saving it.
    std::function<std::string()> backupFolder;
    std::function<void(const std::string&)> saveBackupFolder;
    // The local backup: the new copy's path, none when cancelled or failed (it showed why).
    std::function<std::optional<std::string>()> runLocalBackup;
    // The confirmation (title, message, confirm button): true to go on.
    std::function<bool(const std::string&, const std::string&, const std::string&)> confirm;
    // The file dialog for a backup file ("db", "sqlite", "bak"), and the folder dialog.
    std::function<std::optional<std::string>()> chooseBackupFile;
    std::function<std::optional<std::string>()> chooseFolder;
    std::function<void(const std::string&, bool)> toast;
    // Whether the signed-in user is an administrator: a restore asks nothing of anyone else (the flows test
    // it again on the database). Empty: the flows decide alone.
    std::function<bool()> administrator;
    // The restore flows (restoreFromFile, restoreToServer) with the context of the moment.
    std::function<RestoreOutcome(const std::string& chosen)> restoreFile;
    std::function<RestoreOutcome(SyncedDatabase& gateway, const std::string& chosen)> restoreServer;
    // The size of a file, none when there is none.
    std::function<std::optional<std::uintmax_t>(const std::string&)> fileSize;
    std::function<std::chrono::system_clock::time_point()> clock;
    // Runs a restore off the UI thread, then `done` on it (error text or none). Empty: inline.
    std::function<void(std::function<void()> work, std::function<void(std::optional<std::string>)> done)> run;
    // Called after every change of busy or of the log.
    std::function<void()> changed;
};

namespace backup_screen_texts {
inline constexpr const char* kServerManaged = "قاعدة البيانات على خادم — النسخ الاحتياطي يُدار من الخادم";
inline constexpr const char* kBackupCreated = "تم إنشاء النسخة الاحتياطية";
inline constexpr const char* kFolderSaved = "تُحفظ النسخ الاحتياطية الآن في: ";
}  // namespace backup_screen_texts

// "N كيلوبايت": bytes in whole kilobytes, rounded to the nearest.
std::string kilobytesText(std::uintmax_t bytes);

class BackupScreenState : public std::enable_shared_from_this<BackupScreenState> {
public:
    // Made with std::make_shared when `run` is given: a running restore holds the state alive.
    explicit BackupScreenState(BackupScreenHooks hooks);

    bool busy() const noexcept { return busy_; }
    const std::vector<std::string>& log() const noexcept { return log_; }

    // The profile is a local or shared file.
    bool fileMode() const;
    // Outside file mode, the server inside a synced gateway; none otherwise. DbException without a gateway.
    SyncedDatabase* serverBehindSync() const;
    bool restoreAvailable() const;

    std::string storageModeText() const;
    std::string locationText() const;
    // File mode only: "N كيلوبايت" or "الملف غير موجود".
    std::optional<std::string> sizeText() const;
    bool folderCardShown() const { return restoreAvailable(); }
    std::string folderText() const;
    bool clearFolderShown() const;
    std::string backupButtonText() const;
    std::string restoreButtonText() const;
    bool actionsEnabled() const { return !busy_ && restoreAvailable(); }
    bool folderButtonsEnabled() const { return !busy_; }
    std::string noteText() const;

    void createBackup();
    void chooseFolder();
    void clearFolder();
    void restore();

private:
    void setBusy(bool busy);
    void addLog(const std::string& line);
    std::string stamp() const;

    BackupScreenHooks hooks_;
    bool busy_ = false;
    std::vector<std::string> log_;
};

}  // namespace tesvar
