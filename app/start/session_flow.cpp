/*
 * Moves the application state between signed out, signed in and closed, and runs the dialogs that
 * lead there. The free functions change the state, keeping the audit user, settings session and
 * signed-in user in step. The class asks for a choice, checks that the shell is still shown and
 * that open work may go, and only then signs out or closes. A close may pass through a worker for
 * its copy and upload, but the company itself is closed in the finishing step, with a busy flag
 * set until then.
 */
#include "app/start/session_flow.h"

#include <memory>

#include "access/audit/audit_log.h"
#include "core/log/program_log.h"
#include "access/auth/sign_in.h"
#include "app/state/app_state.h"
#include "company/opening/company_open.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

AuditCallback auditWriter() {
    return [](std::string_view action, std::string_view entity, std::optional<std::int64_t> entityId,
              std::string_view details, std::optional<std::int64_t> userId) {
        AuditFields fields;
        if (!entity.empty()) fields.entity = std::string(entity);
        fields.entityId = entityId;
        if (!details.empty()) fields.details = std::string(details);
        fields.userId = userId;
        writeAuditLog(action, fields);
    };
}

void writeLogout(const SignedInUser& user) {
    writeAuditLog("logout", AuditFields{.entity = "users", .entityId = user.id, .userId = user.id});
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

std::optional<std::string> signInToApp(AppState& state, std::string_view userName, std::string_view password,
                                       std::optional<std::string_view> newPassword) {
    // The end waits for a sign-in that has begun; one that comes after it reads nothing of the company.
    const std::shared_ptr<const void> hold = state.holdCompany();
    // The hold lives until this function returns, so it covers the binding of the session below as
    // well as the password check.
    if (!hold) return std::string(kProgramEndingRefusal);
    SettingsStore& store = state.settingsStore();
    const std::shared_ptr<DataGateway> gateway = store.gateway();
    SignInService service(gateway.get(), state.userSession(), SignInService::Options{.audit = auditWriter()});
    // A refusal leaves before the audit user, settings session or stage is touched.
    if (auto refusal = service.signIn(userName, password, newPassword)) return refusal;

    const std::shared_ptr<const SignedInUser> user = state.user();
    setAuditUserId(user->id);
    SettingsSession session;
    session.userId = user->id;
    session.userBranchId = user->branchId;
    // Only a non-admin with a real branch is confined to it: a clerk of branch 3 gets scope 3,
    // while an admin of branch 3, or a clerk with branch 0 or none, gets no scope.
    if (!user->isAdmin && user->branchId && *user->branchId >= 1) session.scopedBranchId = user->branchId;
    store.setSession(session);
    // Must follow setSession, since the branch is resolved from the store that now carries the
    // user's session.
    resolveCurrentBranch(store);
    state.setUser(user);
    // The stage changes last, so whatever reacts to it finds the user, session and branch in
    // place.
    state.setStage(AppStage::ready);
    return std::nullopt;
}

void signOut(AppState& state) {
    // One INSERT on the open company; the audit writer never throws, so the sign-out cannot fail on it.
    if (const auto user = state.user()) writeLogout(*user);
    // Unbound only after the logout entry has been written under the user's own id.
    setAuditUserId(std::nullopt);
    state.settingsStore().setSession({});
    state.setUser(nullptr);
    state.setStage(AppStage::login);
}

void closeCompany(AppState& state) {
    SettingsStore& store = state.settingsStore();
    // Written while the gateway is still attached. On a second call there is neither user nor
    // gateway, so nothing is logged or closed twice.
    if (const auto user = state.user()) writeLogout(*user);
    setAuditUserId(std::nullopt);
    if (auto gateway = store.gateway()) {
        // Store and audit log let go of the gateway before it is closed, so later callers find
        // none instead of a closed one.
        store.setGateway(nullptr);
        setAuditGateway(nullptr);
        try {
            // A screen's read may still run through the gateway on a worker: it then fails on the closed file
            // and the object outlives it.
            closeAndRetireGateway(std::move(gateway));
        } catch (const std::exception& e) {
            // The user chose to leave: a database that cannot be closed cleanly must not keep the program open.
            logWarning(std::string("closing the company database failed: ") + e.what());
        }
    }
    store.setSession({});
    state.setUser(nullptr);
    store.replaceMap({});
    // Comes last, so a listener that reads the store again finds the gateway, session and map
    // already emptied.
    store.notifyListeners();
}

void closeCompanyAndReturnToSetup(AppState& state) {
    closeCompany(state);
    state.setStage(AppStage::setup);
}

ClosePrompt closePrompt(bool fileBased, bool backupFolderSet, bool offerSwitch, bool backupAvailable) {
    ClosePrompt p;
    p.title = "إغلاق البرنامج";
    // A server database is never offered a copy here, even with a backup step installed. A file
    // with one, switching allowed, gets cancel, switch, close without a copy, and backup as the
    // primary button; a server gets cancel, switch and a plain close.
    const bool backupOffered = fileBased && backupAvailable;
    if (fileBased && !backupAvailable)
        p.message = "هل تريد إغلاق البرنامج؟";
    else if (!fileBased)
        p.message = "قاعدة البيانات على خادم — نسخُها يُدار من الخادم.";
    else if (backupFolderSet)
        p.message = "نسخة احتياطية قبل الإغلاق؟ تُنسخ قاعدة البيانات كاملةً إلى مجلد النسخ المحدَّد.";
    else
        p.message = "نسخة احتياطية قبل الإغلاق؟ تُنسخ قاعدة البيانات كاملةً — الفواتير والحسابات والمخزون — إلى ملفٍ تختار مكانه.";
    p.buttons.push_back({"إلغاء", "cancel"});
    if (offerSwitch) p.buttons.push_back({"تبديل المستخدم", "switch"});
    p.buttons.push_back({backupOffered ? "إغلاق بلا نسخة" : "إغلاق", "close"});
    if (backupOffered) p.buttons.push_back({"نسخة ثم إغلاق", "backup", true});
    return p;
}

std::string switchUserMessage(const SignedInUser* user) {
    std::string name;
    // The full name is preferred and the user name stands in when it is empty; with nobody signed
    // in the quotes stay empty.
    if (user) name = user->fullName.empty() ? user->username : user->fullName;
    return "يُقفل حساب «" + name + "» ويُطلب تسجيل دخولٍ جديد — والملفُّ يبقى مفتوحاً كما هو.";
}

SessionFlow::SessionFlow(AppState& state, SessionFlowHooks hooks) : state_(state), hooks_(std::move(hooks)) {}

void SessionFlow::confirmSwitchUser() {
    const auto user = state_.user();
    const bool yes = hooks_.confirm && hooks_.confirm(switchUserMessage(user.get()), "تبديل المستخدم", "تبديل");
    // The order matters: open screens are asked about unsaved work only after a yes and while the
    // shell is still there. A missing confirm hook counts as no.
    if (yes && shown() && openWorkMayGo()) signOut(state_);
}

std::optional<std::string> SessionFlow::askCloseChoice(bool offerSwitch) {
    const auto profile = state_.profile();
    // No open profile is treated like a local file.
    const bool fileBased = !profile || profile->mode != DbMode::remote;
    const bool folderSet = !trimmed(getSetting(state_.settingsStore(), "backup.dir")).empty();
    if (!hooks_.askChoice) return std::nullopt;
    return hooks_.askChoice(closePrompt(fileBased, folderSet, offerSwitch, static_cast<bool>(hooks_.planShellBackup)));
}

void SessionFlow::runCloseChoice(const std::string& choice, std::function<void(bool)> done) {
    busy_ = true;
    std::optional<std::function<std::string()>> copy;
    try {
        // Any choice other than "backup" goes on as a plain close, so callers must have dealt with
        // "cancel" and "switch" already.
        if (choice == "backup") {
            copy = hooks_.planShellBackup ? hooks_.planShellBackup() : std::nullopt;
            // Cancelling the choice of place, or having no backup step, calls off the whole close;
            // the company stays open.
            if (!copy) {
                busy_ = false;
                done(false);
                return;
            }
        }
    } catch (...) {
        busy_ = false;
        throw;
    }
    // The copy and the upload take their time: they run on a worker while the close shows its progress, and
    // the company is closed on the UI thread only after them.
    struct Outcome {
        bool copied = false;
        bool uploaded = false;
    };
    // Shared because the worker's step fills it in and the finishing step reads it after this
    // function may have returned.
    auto outcome = std::make_shared<Outcome>();
    auto work = [copy = std::move(copy), upload = hooks_.uploadBackupOnClose, outcome] {
        if (copy) {
            (*copy)();
            outcome->copied = true;
        }
        // Reached only when the copy did not throw, so a failed copy is not followed by an upload.
        outcome->uploaded = upload && upload();
    };
    auto finish = [this, outcome, done = std::move(done)](std::optional<std::string> error) {
        if (hooks_.showClosing) hooks_.showClosing(false);
        if (error) {
            busy_ = false;
            if (hooks_.toast) hooks_.toast("تعذّر النسخ: " + *error, true);
            // After a failed copy or upload the company is still open, and the user can go on
            // working or try again.
            done(false);
            return;
        }
        try {
            if (outcome->copied && hooks_.toast) hooks_.toast("تم حفظ النسخة الاحتياطية", false);
            if (outcome->uploaded && hooks_.toast) hooks_.toast("رُفعت النسخة إلى Google Drive", false);
            // The program ends next: the company is closed without bringing up the connection set-up.
            closeCompany(state_);
        } catch (...) {
            busy_ = false;
            throw;
        }
        // Cleared before the callback, which may therefore start another close.
        busy_ = false;
        done(true);
    };
    // With nothing slow to do, or no worker to do it, both steps run here and the callback comes
    // before this function returns. A plain close with an upload hook still takes the background
    // path.
    if (!hooks_.runInBackground || (!copy && !hooks_.uploadBackupOnClose)) {
        std::optional<std::string> error;
        try {
            work();
        } catch (...) {
            error = currentErrorText();
        }
        finish(std::move(error));
        return;
    }
    if (hooks_.showClosing) hooks_.showClosing(true);
    hooks_.runInBackground(std::move(work), std::move(finish));
}

void SessionFlow::exitProgram() {
    // Pressing exit again while a close runs would start a second backup and a second close.
    if (busy_) return;
    const std::optional<std::string> choice = askCloseChoice(true);
    // The shell may have gone while the prompt was up, so it is checked again before anything is
    // signed out or closed.
    if (!choice || *choice == "cancel" || !shown()) return;
    if (!openWorkMayGo()) return;
    if (*choice == "switch") {
        signOut(state_);
        return;
    }
    runCloseChoice(*choice, [this](bool mayEnd) {
        if (mayEnd && hooks_.exitApplication) hooks_.exitApplication();
    });
}

bool SessionFlow::onWindowCloseRequest() {
    if (busy_) return false;
    const std::optional<std::string> choice = askCloseChoice(false);
    if (!choice || *choice == "cancel" || !shown()) return false;
    if (!openWorkMayGo()) return false;
    // A close that ends at once answers the window; one that waits for its copy ends the program itself.
    auto answeredNow = std::make_shared<std::optional<bool>>();
    // Both flags are shared because the callback can outlive this call. Run inline, it finds false
    // here and stores its answer, say true, which lets the window close. Run later, it finds true
    // and ends the program through the hook.
    auto returned = std::make_shared<bool>(false);
    runCloseChoice(*choice, [this, answeredNow, returned](bool mayEnd) {
        if (!*returned) *answeredNow = mayEnd;
        else if (mayEnd && hooks_.exitApplication) hooks_.exitApplication();
    });
    *returned = true;
    // Still empty when the close is running in the background, and then false keeps the window
    // open.
    return answeredNow->value_or(false);
}

}  // namespace tesvar
