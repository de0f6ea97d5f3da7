/*
 * Holds the state behind the Drive backup panel and carries out its actions. load fetches the
 * service, subscribes to it and reads the linked state; the getters then answer from that service
 * and its preferences. Longer actions go through runPanelAction or, for a restore, a similar path
 * of their own: busy_ blocks a second action, the work runs through the run hook, and a completion
 * step updates the panel and notifies it. Work and completion share results through shared
 * pointers, since they are separate callbacks.
 */
#include "core/format/utf8.h"
#include "company/drive/drive_panel_state.h"

#include <algorithm>
#include <ctime>

#include "company/backup/snapshot.h"
#include "core/errors/errors.h"
#include "core/secrets/secret_store.h"
#include "core/text/translation.h"

namespace tesvar {
using namespace drive_panel_texts;

namespace {

std::string drivePanelTrimText(std::string_view s) { return std::string(utf8::trim(s)); }


}  // namespace

// Returns the message to show, or nothing when the password is acceptable. Length is checked
// before the match, so a short password that also differs gets the length message. Without a
// confirmation the comparison is skipped.
std::optional<std::string> checkBackupPassword(const std::string& password, const std::optional<std::string>& confirmation) {
    // Counted in characters, not bytes: an Arabic letter is one character of the six.
    std::size_t characters = 0;
    // In UTF-8 each byte after a character's first has the form 10xxxxxx, and those are not
    // counted. Six Arabic letters take 12 bytes but give 6, which passes; three give 3 although
    // they fill 6 bytes.
    for (unsigned char c : password)
        if ((c & 0xC0) != 0x80) ++characters;
    if (characters < 6) return std::string(kPasswordShort);
    if (confirmation && *confirmation != password) return std::string(kPasswordsDiffer);
    return std::nullopt;
}

// Shows the time in this computer's time zone. The pattern gives 16 characters for a four-digit
// year, well inside the buffer.
std::string panelTimeText(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

DrivePanelState::DrivePanelState(DrivePanelHooks hooks) : hooks_(std::move(hooks)) {}

DrivePanelState::~DrivePanelState() { release(); }

// Can be called repeatedly: the zeroed listener_ makes the next call do nothing. The service
// itself is kept, so the getters still work afterwards.
void DrivePanelState::release() {
    if (service_ && listener_) service_->removeListener(listener_);
    listener_ = 0;
}

// Reads everything into locals first and assigns the members only once the panel is known to be
// still shown. It is run again after linking, unlinking or saving the client, so that the panel
// follows whichever service the hook now returns.
void DrivePanelState::load() {
    // The old listener goes first, while service_ still points to the service it was added to;
    // otherwise a reload would lose its number and leave it subscribed.
    release();
    std::shared_ptr<BackupService> service = hooks_.service();
    const bool linked = service->isDriveLinked();
    bool saved = false;
    try {
        const auto password = service->secrets().readSecret("gdrive.backup_password");
        saved = password && !password->empty();
    } catch (const std::exception&) {
        // A secret store that cannot be read counts as no saved password, so the panel still
        // opens.
        saved = false;
    }
    if (hooks_.shown && !hooks_.shown()) return;
    // The listener holds a weak pointer so that the service does not keep a closed panel alive.
    // This needs the panel to be owned by a shared_ptr, as runPanelAction does too.
    std::weak_ptr<DrivePanelState> self = weak_from_this();
    listener_ = service->addListener([self](const std::string&) {
        if (auto s = self.lock()) s->notify();
    });
    service_ = std::move(service);
    linked_ = linked;
    passwordSaved_ = saved;
    // Filled only when empty, so a reload does not overwrite what the user is typing.
    if (clientIdField.empty()) clientIdField = service_->preferences().text("gdrive.client_id").value_or("");
    notify();
}

// True for the panel's own action and also while the service is busy for another reason, such as a
// backup started elsewhere.
bool DrivePanelState::working() const { return busy_ || (service_ && service_->busy()); }

std::string DrivePanelState::statusText() const { return service_ ? service_->status() : std::string(); }

std::string DrivePanelState::accountText() const {
    if (!linked_ || !service_) return kNotLinked;
    return service_->preferences().text("gdrive.email").value_or(kNotLinked);
}

bool DrivePanelState::linkEnabled() const { return !working() && !drivePanelTrimText(clientIdField).empty(); }

// load does not fill the secret field, so any text in it counts as unsaved. The ids are compared
// trimmed, so added spaces alone are not a change.
bool DrivePanelState::hasUnsavedClient() const {
    if (!service_) return false;
    return !clientSecretField.empty() ||
           drivePanelTrimText(clientIdField) !=
               drivePanelTrimText(service_->preferences().text("gdrive.client_id").value_or(""));
}

// Open until a client id is stored, since linking needs one.
bool DrivePanelState::clientSectionOpen() const {
    return !service_ || service_->preferences().text("gdrive.client_id").value_or("").empty();
}

CloudSchedule DrivePanelState::schedule() const {
    return service_ ? readCloudSchedule(service_->preferences()) : CloudSchedule::daily;
}

const std::vector<int>& DrivePanelState::keepChoices() {
    static const std::vector<int> choices{3, 5, 7, 10, 14, 30, 60, 90};
    return choices;
}

// Returns a value that is in the list of choices: a count of 12 is not there, so 10 is shown. The
// stored count is not changed by this.
int DrivePanelState::keepShown() const {
    const int keep = service_ ? service_->driveKeepCount() : 10;
    const auto& c = keepChoices();
    return std::find(c.begin(), c.end(), keep) != c.end() ? keep : 10;
}

bool DrivePanelState::encrypt() const { return service_ && service_->preferences().flag("gdrive.encrypt"); }

// Three answers: nothing when no backup time is recorded, otherwise whether the last one
// succeeded.
std::optional<bool> DrivePanelState::lastResultOk() const {
    if (!service_ || !service_->preferences().time("gdrive.last_at")) return std::nullopt;
    return service_->preferences().flag("gdrive.last_ok");
}

std::string DrivePanelState::lastResultText() const {
    const auto ok = lastResultOk();
    if (!ok) return tesvar::tr(kNoBackupYet);
    // The time can be read without a check because lastResultOk gives a value only when it exists.
    const auto at = *service_->preferences().time("gdrive.last_at");
    return panelTimeText(at) + " — " + tesvar::tr(*ok ? "نجحت" : "فشلت") + ": " +
           tesvar::tr(service_->preferences().text("gdrive.last_msg").value_or(""));
}

std::string DrivePanelState::footnote() const {
    return hooks_.fileMode()
               ? "رمز الدخول إلى Google يُحفظ في مخزن الأسرار على هذا الجهاز، لا في قاعدة البيانات. وعلى الملف المشترك يكفي تفعيل النسخ على جهاز واحد."
               : "قاعدة البيانات على خادم — تُرفع نسخة منه إلى Drive، والاستعادة تجري على الخادم نفسه.";
}

// Runs work through the hook and calls after only if no error came back; an error is shown as a
// toast instead. A call made while busy_ is set is dropped.
void DrivePanelState::runPanelAction(std::function<void()> work, std::function<void()> after) {
    if (busy_) return;
    busy_ = true;
    notify();
    // The completion holds the panel by a shared pointer, so it is still alive when the work ends.
    // The callbacks that capture a bare this rely on that.
    auto self = shared_from_this();
    hooks_.run(std::move(work), [self, after = std::move(after)](std::optional<std::string> error) {
        if (error) self->hooks_.toast(*error, true);
        else if (after) after();
        if (!self->hooks_.shown || self->hooks_.shown()) {
            self->busy_ = false;
            self->notify();
        }
    });
}

void DrivePanelState::linkAccount() {
    if (!linkEnabled()) return;
    // An id that was typed but not saved is stored first, so the account is linked with the client
    // on screen. load then fetches the service again, which is why service is copied only below
    // this block.
    if (drivePanelTrimText(clientIdField) != service_->preferences().text("gdrive.client_id").value_or("")) {
        hooks_.saveOAuthClient(clientIdField, std::nullopt);
        load();
    }
    hooks_.toast(kContinueInBrowser, false);
    auto service = service_;
    auto email = std::make_shared<std::string>();
    runPanelAction([this, service, email] { *email = hooks_.link(*service); },
                   [this, email] {
                       load();
                       hooks_.toast(kLinkedPrefix + *email, false);
                   });
}

void DrivePanelState::unlinkAccount() {
    if (!unlinkEnabled()) return;
    if (!hooks_.confirm("فكّ ربط Google Drive",
                        "يُلغى إذن تسفار على حساب Google ويُمحى من هذا الجهاز، وتتوقّف النسخ المجدولة. النسخ الموجودة في Drive تبقى كما هي.",
                        "فكّ الربط"))
        return;
    auto service = service_;
    runPanelAction([this, service] { hooks_.unlink(*service); },
                   [this] {
                       // The listed files belong to the account just unlinked, so the list is
                       // dropped.
                       backups_.reset();
                       load();
                   });
}

void DrivePanelState::saveClient() {
    if (working()) return;
    const std::string id = clientIdField;
    // An empty field means the secret is not being changed and is passed as no value, not as a
    // blank, which would delete the stored one.
    const std::optional<std::string> secret =
        clientSecretField.empty() ? std::nullopt : std::optional<std::string>(clientSecretField);
    // Cleared before the work starts, so the secret does not stay in the form; the work uses the
    // copy taken above.
    clientSecretField.clear();
    // The string view points into the secret held by this callback, so it stays valid for the
    // whole call.
    runPanelAction([this, id, secret] { hooks_.saveOAuthClient(id, secret ? std::optional<std::string_view>(*secret) : std::nullopt); },
                   [this] {
                       load();
                       hooks_.toast(kClientSaved, false);
                   });
}

void DrivePanelState::setSchedule(CloudSchedule schedule) {
    if (!service_ || working()) return;
    service_->preferences().setText("gdrive.schedule", std::string(cloudScheduleName(schedule)));
    notify();
}

void DrivePanelState::setKeep(int keep) {
    if (!service_ || working()) return;
    // Keeps the count between 1 and 365: 0 is stored as 1 and 500 as 365.
    service_->preferences().setInteger("gdrive.keep", std::clamp(keep, 1, 365));
    notify();
}

void DrivePanelState::setEncrypt(bool on) {
    if (!service_ || working()) return;
    // Turning encryption on needs a stored password. The flag is set only after the password has
    // been written, so a cancelled prompt or a failed write leaves encryption off.
    if (on && !passwordSaved_) {
        const std::optional<std::string> password = hooks_.askPassword(kPasswordTitle, true);
        if (!password) {
            notify();  // the switch goes back to off
            return;
        }
        auto service = service_;
        runPanelAction([service, password] { service->secrets().writeSecret("gdrive.backup_password", *password); },
                       [this, service] {
                           passwordSaved_ = true;
                           service->preferences().setFlag("gdrive.encrypt", true);
                       });
        return;
    }
    // Reached when turning off, or on with a password already saved. Turning off leaves the
    // password stored, so it is not asked for the next time.
    service_->preferences().setFlag("gdrive.encrypt", on);
    notify();
}

// Replaces the stored password without touching the encryption flag. Cancelling the prompt changes
// nothing.
void DrivePanelState::changePassword() {
    if (!service_ || working()) return;
    const std::optional<std::string> password = hooks_.askPassword(kPasswordTitle, true);
    if (!password) return;
    auto service = service_;
    runPanelAction([service, password] { service->secrets().writeSecret("gdrive.backup_password", *password); },
                   [this] {
                       passwordSaved_ = true;
                       hooks_.toast(kPasswordChanged, false);
                   });
}

void DrivePanelState::backupNow() {
    if (!actionsEnabled()) return;
    auto service = service_;
    auto source = std::shared_ptr<SnapshotSource>(hooks_.snapshotSource());
    // The list is fetched again after the upload only if it was already on screen; otherwise
    // listed stays empty and backups_ is left alone.
    const bool listShown = backups_.has_value();
    auto listed = std::make_shared<std::optional<std::vector<DriveFile>>>();
    runPanelAction(
        [this, service, source, listShown, listed] {
            // Thrown inside the work, so a missing database is reported in the same way as a
            // failed upload.
            if (!source) throw DbException(tesvar::tr(kNoOpenDatabase));
            const DriveFile uploaded = service->backupToDrive(*source);
            // Recorded only after the upload has returned, so a failed one leaves no entry here.
            hooks_.audit("backup_cloud", uploaded.name);
            if (listShown) *listed = service->listDriveBackups();
        },
        [this, listed] {
            hooks_.toast(kUploaded, false);
            if (*listed) backups_ = std::move(*listed);
        });
}

void DrivePanelState::listBackups() {
    if (!actionsEnabled()) return;
    auto service = service_;
    auto listed = std::make_shared<std::vector<DriveFile>>();
    // If the listing fails, the completion is skipped and the earlier list stays on screen.
    runPanelAction([service, listed] { *listed = service->listDriveBackups(); }, [this, listed] { backups_ = std::move(*listed); });
}

// Prepares the restore in the background, then finishes it in the completion step. It does not use
// runPanelAction because errors get their own prefix and a prepared job must be discarded if the
// panel has closed.
void DrivePanelState::restoreBackup(const DriveFile& file) {
    using namespace restore_texts;
    if (working() || !service_) return;
    if (!hooks_.fileMode()) {
        hooks_.toast(kServerMode, true);
        return;
    }
    const std::string when = panelTimeText(file.createdTime);
    if (!hooks_.confirm("استعادة نسخة من Google Drive",
                        "ستُستبدل قاعدة البيانات الحالية بالكامل بمحتوى النسخة «" + file.name + "» (" + when + ").\n" +
                            "تُحفظ أولاً نسخة أمان من القاعدة الحالية بجانبها، ويلزم بعدها تسجيل الدخول من جديد.\n" +
                            "أغلق البرنامج على الأجهزة الأخرى المتصلة بالملف نفسه. هل تريد المتابعة؟",
                        "استعادة"))
        return;
    std::optional<std::string> password;
    const auto enc = file.appProperties.find("enc");
    // Only files marked "1" need a password. The stored one is used when present, otherwise the
    // user is asked. This happens before busy_ is set, so cancelling leaves nothing to undo.
    if (enc != file.appProperties.end() && enc->second == "1") {
        password = service_->secrets().readSecret("gdrive.backup_password");
        if (!password || password->empty()) {
            password = hooks_.askPassword(kEncryptedAsk, false);
            if (!password) return;
        }
    }
    busy_ = true;
    notify();
    auto self = shared_from_this();
    auto service = service_;
    // Path and gateway are read before the work starts, so it uses the values from the moment the
    // user confirmed.
    const std::string companyPath = hooks_.companyPath();
    auto local = hooks_.localGateway();
    auto prepared = std::make_shared<std::optional<DriveRestorePreparation>>();
    hooks_.run(
        [service, file, companyPath, password, local, prepared] {
            if (companyPath.empty()) throw DbException(kNoDatabaseMessage);
            prepared->emplace(service->prepareDriveRestore(file, companyPath, password, local));
        },
        [self, prepared, file](std::optional<std::string> error) {
            DrivePanelState& s = *self;
            const auto clear = [&s] {
                s.busy_ = false;
                s.notify();
            };
            if (error) {
                s.hooks_.toast(std::string(kFailedPrefix) + *error, true);
                clear();
                return;
            }
            // No error means the preparation was filled in. With the panel gone the restore is not
            // finished, and the prepared job is discarded.
            if (s.hooks_.shown && !s.hooks_.shown()) {
                (*prepared)->job.discard();
                return;
            }
            const std::string safety = (*prepared)->safetyCopy ? (*prepared)->safetyCopy->string() : std::string();
            // busy_ stays set until this returns, so no other panel action can start while the
            // database is being replaced.
            const RestoreOutcome outcome = s.hooks_.finishRestore((*prepared)->job, file.name + " — " + safety);
            clear();
            if (!outcome.error) s.hooks_.toast(kSafetyPrefix + safety, false);
        });
}

}  // namespace tesvar
