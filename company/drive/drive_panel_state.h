#pragma once
// The Google Drive card of the backup screen, as state: the link and its OAuth client fields, the schedule,
// the kept count, the encryption switch with its password, the last result, the list of backups in Drive
// and the restore of one of them. Work that waits on the network goes through the `run` hook (a worker in
// the program, inline in tests); the view only draws this.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "company/backup/backup_schedule.h"
#include "company/backup/backup_service.h"
#include "company/restore/restore_flow.h"

namespace tesvar {

class LocalDatabase;
class SnapshotSource;

struct DrivePanelHooks {
    // The process-wide service (backupService()).
    std::function<std::shared_ptr<BackupService>()> service;
    // Runs the work, then `done` (on the UI thread in the program) with the work's error text or none.
    std::function<void(std::function<void()> work, std::function<void(std::optional<std::string>)> done)> run;
    std::function<void(const std::string&, bool)> toast;
    std::function<bool(const std::string&, const std::string&, const std::string&)> confirm;  // title, message, ok
    // The password dialog (title, with confirmation): the password, none when cancelled.
    std::function<std::optional<std::string>(const std::string&, bool)> askPassword;
    std::function<void(std::string_view, std::optional<std::string_view>)> saveOAuthClient;
    std::function<std::string(BackupService&)> link;
    std::function<void(BackupService&)> unlink;
    // The open company: file mode, its path, its local gateway (for the safety copy), its snapshot source.
    std::function<bool()> fileMode;
    std::function<std::string()> companyPath;
    std::function<std::shared_ptr<LocalDatabase>()> localGateway;
    std::function<std::unique_ptr<SnapshotSource>()> snapshotSource;
    // Puts a staged restore in place (finishRestore with the context of the moment).
    std::function<RestoreOutcome(RestoreJob&, const std::string& details)> finishRestore;
    std::function<void(const std::string& action, const std::string& details)> audit;
    std::function<bool()> shown;
    std::function<void()> changed;
};

namespace drive_panel_texts {
inline constexpr const char* kNotLinked = "غير مربوط";
inline constexpr const char* kContinueInBrowser = "أكمل الموافقة في المتصفح ثم عد إلى البرنامج";
inline constexpr const char* kLinkedPrefix = "رُبط حساب Google: ";
inline constexpr const char* kClientSaved = "حُفظ إعداد عميل OAuth على هذا الجهاز";
inline constexpr const char* kPasswordTitle = "كلمة مرور تشفير النسخ";
inline constexpr const char* kPasswordChanged = "حُفظت كلمة المرور — النسخ القديمة تبقى بكلمتها القديمة";
inline constexpr const char* kUploaded = "رُفعت النسخة إلى Google Drive";
inline constexpr const char* kNoOpenDatabase = "لا توجد قاعدة بيانات مفتوحة";
inline constexpr const char* kEncryptedAsk = "النسخة مشفّرة — أدخل كلمة المرور";
inline constexpr const char* kSafetyPrefix = "نسخة الأمان من القاعدة السابقة: ";
inline constexpr const char* kNoBackupYet = "لم تُؤخذ نسخة بعد";
inline constexpr const char* kEmptyList = "لا توجد نسخ في Drive بعد";
inline constexpr const char* kPasswordShort = "كلمة المرور قصيرة — 6 أحرف على الأقل";
inline constexpr const char* kPasswordsDiffer = "كلمتا المرور غير متطابقتين";
}  // namespace drive_panel_texts

// The password dialog's check: none when the password may be used, else the refusal.
std::optional<std::string> checkBackupPassword(const std::string& password, const std::optional<std::string>& confirmation);

// "yyyy-MM-dd HH:mm" in local time.
std::string panelTimeText(std::chrono::system_clock::time_point t);

class DrivePanelState : public std::enable_shared_from_this<DrivePanelState> {
public:
    // Made with std::make_shared: running work holds the state alive until it is done.
    explicit DrivePanelState(DrivePanelHooks hooks);
    ~DrivePanelState();
    // Stops listening to the service (the card closes).
    void release();

    // The first load and the reload after link, unlink and saving the client.
    void load();
    bool loaded() const { return static_cast<bool>(service_); }
    bool linked() const { return linked_; }
    bool passwordSaved() const { return passwordSaved_; }
    bool busy() const { return busy_; }
    bool working() const;
    std::string statusText() const;

    std::string clientIdField;
    std::string clientSecretField;
    // Whether the client fields hold what "حفظ على هذا الجهاز" has not saved: a secret typed, or an id other
    // than the one this device keeps.
    bool hasUnsavedClient() const;

    std::string accountText() const;
    bool linkEnabled() const;
    bool unlinkEnabled() const { return !working(); }
    bool clientSectionOpen() const;
    bool settingsEnabled() const { return !working(); }
    CloudSchedule schedule() const;
    static const std::vector<int>& keepChoices();
    int keepShown() const;
    bool encrypt() const;
    bool changePasswordShown() const { return encrypt() && passwordSaved_; }
    // "لم تُؤخذ نسخة بعد", or the time, " — ", the outcome word and the message; ok: the last one succeeded.
    std::string lastResultText() const;
    std::optional<bool> lastResultOk() const;
    bool actionsEnabled() const { return !working() && linked_; }
    const std::optional<std::vector<DriveFile>>& backups() const { return backups_; }
    bool restoreButtonsShown() const { return hooks_.fileMode(); }
    std::string footnote() const;

    void linkAccount();
    void unlinkAccount();
    void saveClient();
    void setSchedule(CloudSchedule schedule);
    void setKeep(int keep);
    void setEncrypt(bool on);
    void changePassword();
    void backupNow();
    void listBackups();
    void restoreBackup(const DriveFile& file);

private:
    // Runs one action unless busy; its error becomes an error toast.
    void runPanelAction(std::function<void()> work, std::function<void()> after = {});
    void notify() const {
        if (hooks_.changed) hooks_.changed();
    }

    DrivePanelHooks hooks_;
    std::shared_ptr<BackupService> service_;
    int listener_ = 0;
    bool linked_ = false;
    bool passwordSaved_ = false;
    bool busy_ = false;
    std::optional<std::vector<DriveFile>> backups_;
};

}  // namespace tesvar
