/*
 * Drives the backup and restore screen: its texts, its log and its actions, with dialogs, files
 * and the company reached through hooks. The profile's mode splits the behaviour between a
 * database file and a server, where restoring needs a SyncedDatabase as the gateway. The actions
 * return at once while busy_ is set; backup and restore raise it for their work and lower it
 * afterwards. A restore may finish later in a callback that keeps this object alive, so with a run
 * hook the object must be owned by a shared_ptr.
 */
#include "core/format/utf8.h"
#include "company/restore/backup_screen_state.h"

#include <ctime>
#include <filesystem>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/sync/synced_database.h"

namespace tesvar {
using namespace backup_screen_texts;

namespace {

std::string backupTrimText(std::string_view s) { return std::string(utf8::trim(s)); }


// An empty path, a folder, a missing file and a failed lookup all give no value; nothing is thrown
// for them.
std::optional<std::uintmax_t> realFileSize(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

}  // namespace

// Adding 512 rounds to the nearest kilobyte: 1535 bytes give 1, 1536 give 2, and 511 give 0.
std::string kilobytesText(std::uintmax_t bytes) { return std::to_string((bytes + 512) / 1024) + " كيلوبايت"; }

BackupScreenState::BackupScreenState(BackupScreenHooks hooks) : hooks_(std::move(hooks)) {
    // These two hooks get defaults. The folder, administrator, run and changed hooks are tested
    // where they are used; the others are called without a test and must be set.
    if (!hooks_.fileSize) hooks_.fileSize = realFileSize;
    if (!hooks_.clock) hooks_.clock = [] { return std::chrono::system_clock::now(); };
}

// Also false when there is no profile, so where it answers true the texts below read the profile
// without a further test.
bool BackupScreenState::fileMode() const {
    const auto p = hooks_.profile();
    return p && p->mode != DbMode::remote;
}

// Null means a file profile or a gateway of another kind; a missing gateway throws. The pointer
// owns nothing, and the local shared_ptr ends with this call, so restoreAvailable just compares it
// with null, and restore() casts the gateway it holds itself.
SyncedDatabase* BackupScreenState::serverBehindSync() const {
    if (fileMode()) return nullptr;
    const std::shared_ptr<DataGateway> gateway = hooks_.gateway();
    if (!gateway) throw DbException(kNoDatabaseMessage);
    return dynamic_cast<SyncedDatabase*>(gateway.get());
}

bool BackupScreenState::restoreAvailable() const {
    if (fileMode()) return true;
    try {
        return serverBehindSync() != nullptr;
    } catch (const DbException&) {
        // A missing gateway becomes a plain no, so the buttons and the note can be asked for their
        // texts while no company is open.
        return false;
    }
}

std::string BackupScreenState::storageModeText() const {
    const auto p = hooks_.profile();
    if (!p) return "—";
    switch (p->mode) {
    case DbMode::local: return "على هذا الجهاز (مستقل)";
    case DbMode::shared: return "مجلد مشترك على الشبكة المحلية";
    case DbMode::remote: return "خادم أو دومين (REST API)";
    }
    return "—";
}

std::string BackupScreenState::locationText() const {
    const auto p = hooks_.profile();
    if (!p) return "—";
    if (fileMode()) return p->path.empty() ? "—" : p->path;
    return p->baseUrl.empty() ? "—" : p->baseUrl;
}

// No value means that a size does not apply to the profile; a file that cannot be measured gets a
// text instead.
std::optional<std::string> BackupScreenState::sizeText() const {
    if (!fileMode()) return std::nullopt;
    const auto size = hooks_.fileSize(hooks_.profile()->path);
    return size ? kilobytesText(*size) : std::string("الملف غير موجود");
}

std::string BackupScreenState::folderText() const {
    const std::string folder = backupTrimText(hooks_.backupFolder ? hooks_.backupFolder() : std::string());
    return folder.empty() ? "لم يُحدَّد — يُسأل عن المكان في كل نسخة" : folder;
}

bool BackupScreenState::clearFolderShown() const {
    // Trimmed as in folderText, so a folder of blanks counts as unset in both places.
    return !backupTrimText(hooks_.backupFolder ? hooks_.backupFolder() : std::string()).empty();
}

std::string BackupScreenState::backupButtonText() const {
    // restoreAvailable() is true for files too, so without the fileMode() test a local file would
    // get the server's wording.
    return !fileMode() && restoreAvailable() ? "تنزيل نسخة احتياطية من الخادم" : "إنشاء نسخة احتياطية";
}

std::string BackupScreenState::restoreButtonText() const {
    return !fileMode() && restoreAvailable() ? "استعادة نسخة إلى قاعدة المنشأة" : "استعادة من ملف";
}

std::string BackupScreenState::noteText() const {
    const auto p = hooks_.profile();
    if (fileMode()) {
        return p->mode == DbMode::local ? "الاستعادة تحتفظ بنسخة أمان من الملف الأصلي في مجلّد البرنامج."
                                        : "الاستعادة تحتفظ بنسخة أمان بجانب الملف الأصلي باسم «.before-restore».";
    }
    if (restoreAvailable())
        return "النسخة تنزل من قاعدة المنشأة على الخادم كاملةً. والاستعادة تستبدلها للفروع كلّها، وتُحفظ السابقة على الخادم جانباً.";
    return "قاعدة البيانات على خادم — نفّذ النسخ الاحتياطي من الخادم نفسه.";
}

void BackupScreenState::setBusy(bool busy) {
    // The flag changes before the notice, so a screen that redraws from the hook reads the new
    // value.
    busy_ = busy;
    if (hooks_.changed) hooks_.changed();
}

void BackupScreenState::addLog(const std::string& line) {
    // Inserted at the front, so the newest line comes first.
    log_.insert(log_.begin(), line);
    if (hooks_.changed) hooks_.changed();
}

std::string BackupScreenState::stamp() const {
    const std::time_t t = std::chrono::system_clock::to_time_t(hooks_.clock());
    std::tm tm{};
    // localtime_r fills the caller's struct, whereas localtime uses a buffer shared by the whole
    // process.
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

void BackupScreenState::createBackup() {
    if (busy_) return;
    if (!restoreAvailable()) {
        hooks_.toast(kServerManaged, true);
        return;
    }
    // Lowers the flag on every way out, including a backup that returns no path and a hook that
    // throws; otherwise the screen would stay busy.
    struct Clear {
        BackupScreenState& s;
        ~Clear() { s.setBusy(false); }
    } clear{*this};
    setBusy(true);
    const std::optional<std::string> path = hooks_.runLocalBackup();
    if (!path) return;
    // A size that cannot be read is logged as 0, and the backup is still reported as made.
    const auto size = hooks_.fileSize(*path).value_or(0);
    addLog(stamp() + " — نسخة احتياطية (" + std::to_string((size + 512) / 1024) + " ك.ب): " + *path);
    hooks_.toast(kBackupCreated, false);
}

void BackupScreenState::chooseFolder() {
    if (busy_) return;
    const std::optional<std::string> folder = hooks_.chooseFolder();
    // An empty choice must not be saved, since an empty text is what clearFolder() stores to
    // forget the folder.
    if (!folder || folder->empty()) return;
    hooks_.saveBackupFolder(*folder);
    hooks_.toast(kFolderSaved + *folder, false);
    if (hooks_.changed) hooks_.changed();
}

void BackupScreenState::clearFolder() {
    if (busy_) return;
    hooks_.saveBackupFolder("");
    if (hooks_.changed) hooks_.changed();
}

void BackupScreenState::restore() {
    using namespace restore_texts;
    if (busy_) return;
    // Held for the whole flow: the restore closes the company, and the gateway must outlive it.
    const std::shared_ptr<DataGateway> gateway = hooks_.gateway();
    if (!gateway) {
        hooks_.toast(kNoDatabaseMessage, true);
        return;
    }
    if (hooks_.administrator && !hooks_.administrator()) {
        hooks_.toast(kAdminOnly, true);
        return;
    }
    // Stays null for a file profile, and later selects both the log wording and the restore hook.
    // It points into the gateway, which the work captures as well, so it remains valid until the
    // work is done.
    SyncedDatabase* synced = nullptr;
    if (!fileMode()) {
        synced = dynamic_cast<SyncedDatabase*>(gateway.get());
        if (!synced) {
            hooks_.toast(kServerMode, true);
            return;
        }
        if (!synced->online()) {
            hooks_.toast(kOffline, true);
            return;
        }
        if (!hooks_.confirm("استعادة نسخة إلى قاعدة المنشأة",
                            "ستُستبدل قاعدة المنشأة على الخادم كلُّها بمحتوى الملف المختار، وتعمل عليها الفروع كلُّها.\n"
                            "ما كُتب بعد تاريخ النسخة في أيّ فرعٍ لن يكون فيها. والقاعدة الحاليّة تُحفظ على الخادم جانباً ولا تُحذف.\n"
                            "أغلق البرنامج على الأجهزة الأخرى قبل المتابعة. هل تريد المتابعة؟",
                            "استعادة"))
            return;
    } else if (!hooks_.confirm("استعادة نسخة احتياطية",
                               "ستُستبدل قاعدة البيانات الحالية بالكامل بمحتوى الملف المختار، ولا يمكن التراجع.\n"
                               "يُنصح بأخذ نسخة احتياطية أولاً. هل تريد المتابعة؟",
                               "استعادة")) {
        return;
    }
    const std::optional<std::string> chosen = hooks_.chooseBackupFile();
    if (!chosen || chosen->empty()) return;
    // Raised after the questions, so declining the confirmation or the file choice leaves no flag
    // to lower.
    setBusy(true);
    // Built before the work starts, so the logged time is the start of the restore and not its
    // end.
    const std::string line = stamp() + (synced ? " — استُعيدت النسخة إلى قاعدة المنشأة: " : " — استُعيدت النسخة: ") + *chosen;
    // Shared because the work and the finishing callback can both run after this function has
    // returned. The work writes it and the callback reads it, so the runner has to call back after
    // the work has ended.
    auto outcome = std::make_shared<RestoreOutcome>();
    // Captures a bare this; the object's lifetime rests on the callback below, which the runner
    // must keep until the work is over.
    std::function<void()> work = [this, gateway, synced, chosen = *chosen, outcome] {
        *outcome = synced ? hooks_.restoreServer(*synced, chosen) : hooks_.restoreFile(chosen);
    };
    // Without a runner the restore blocks this call, and a result with an error adds no log line.
    if (!hooks_.run) {
        work();
        if (!outcome->error) addLog(line);
        setBusy(false);
        return;
    }
    // The restore takes as long as the file is large; the screen stays drawn meanwhile.
    hooks_.run(std::move(work), [self = shared_from_this(), outcome, line](std::optional<std::string> error) {
        // The two errors differ: the runner's own is shown as a message, while one inside the
        // outcome just keeps the success line out of the log. The busy flag is lowered in either
        // case.
        if (error) self->hooks_.toast(*error, true);
        else if (!outcome->error) self->addLog(line);
        self->setBusy(false);
    });
}

}  // namespace tesvar
