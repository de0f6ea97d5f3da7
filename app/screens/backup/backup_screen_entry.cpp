/*
 * Builds the backup and restore screen and supplies it with callbacks, so that the view itself
 * needs no direct hold on the application state. Two sets go in: one for local backups and
 * restores, one for the Drive panel, sharing the same toast, confirmation and background runner.
 * The callbacks reach the view through a shared holder that is filled last and empties itself when
 * the view is destroyed. Most of them read the state at the moment of the call, so they follow a
 * change of company or user; the state must therefore outlive the screen.
 */
#include "app/screens/backup/backup_screen_entry.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMetaObject>
#include <QPointer>
#include <QStandardPaths>

#include "access/audit/audit_log.h"
#include "access/auth/signed_in_user.h"
#include "access/settings/settings_store.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "company/backup/local_backup.h"
#include "company/backup/snapshot.h"
#include "company/drive/drive_link.h"
#include "company/screens/backup_screen.h"
#include "core/errors/errors.h"
#include "core/files/open_target.h"
#include "core/text/translation.h"
#include "database/gateway/local_database.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

QWidget* makeBackupScreen(AppState& state) {
    // The Drive clients of this process are the real ones from the first screen on.
    static const bool connectorInstalled = [] {
        // The consent flow runs on a worker; the desktop is asked on the UI thread.
        installGoogleDriveConnector({}, [](const std::string& url) {
            // The open is only queued here, so the true returned next means the request was handed
            // on, not that a browser has opened.
            QMetaObject::invokeMethod(qApp, [url] { openWithShell(url); }, Qt::QueuedConnection);
            return true;
        });
        // The value carries no information: a function-local static is initialised once per
        // process, which keeps a second opening of the screen from installing the connector again.
        return true;
    }();
    (void)connectorInstalled;

    // A shared holder around a QPointer, because the lambdas below are made before the view
    // exists. Each copies the shared_ptr, so all see the view once it is stored, and null after Qt
    // deletes it.
    auto screen = std::make_shared<QPointer<QWidget>>();
    // Toasts may come from a worker (a restore runs on one): shown on the UI thread.
    auto toast = [screen](const std::string& text, bool error) {
        // The holder is tested inside the queued call, not before posting, since the screen can
        // close between the two.
        QMetaObject::invokeMethod(qApp, [screen, text, error] {
            if (*screen) showToast(*screen, text, error);
        }, Qt::QueuedConnection);
    };
    // The final message of a restore goes to the window: the screen may be gone by then.
    auto rootToast = [screen](const std::string& text, bool error) {
        QMetaObject::invokeMethod(qApp, [screen, text, error] {
            // With the screen gone the active window takes the message; if the program has no
            // active window either, it is dropped.
            QWidget* where = *screen ? (*screen)->window() : QApplication::activeWindow();
            if (where) showToast(where, text, error);
        }, Qt::QueuedConnection);
    };
    // A destroyed screen counts as a refusal, so nothing goes ahead unconfirmed.
    auto confirm = [screen](const std::string& title, const std::string& message, const std::string& ok) {
        return *screen && confirmDialog(*screen, message, title, ok);
    };
    // Made anew for each restore, so it carries whoever is signed in at that moment. The context
    // holds the user as a raw pointer; the shared_ptr beside it keeps that object alive even if
    // the state replaces its user meanwhile. Callers must keep the returned pair until the restore
    // call returns.
    auto restoreContext = [&state, rootToast] {
        auto user = state.user();
        auto context = std::make_shared<std::pair<RestoreContext, std::shared_ptr<const SignedInUser>>>();
        context->second = user;
        RestoreContext& c = context->first;
        c.host = &state;
        c.user = user.get();
        c.closeCompany = [&state] { closeCompanyAndReturnToSetup(state); };
        c.toast = rootToast;
        return context;
    };

    BackupScreenHooks hooks;
    hooks.profile = [&state] { return state.profile(); };
    hooks.gateway = [&state] { return state.settingsStore().gateway(); };
    hooks.backupFolder = [&state] { return getSetting(state.settingsStore(), backupFolderSettingKey(state)); };
    hooks.saveBackupFolder = [&state](const std::string& folder) {
        saveSetting(state.settingsStore(), backupFolderSettingKey(state), folder);
    };
    hooks.runLocalBackup = [&state, screen, toast]() -> std::optional<std::string> {
        LocalBackupHooks backup;
        backup.screenShown = [screen] { return !screen->isNull(); };
        backup.toast = toast;
        backup.chooseSavePath = [screen](const std::string& name) -> std::optional<std::string> {
            const QString chosen = QFileDialog::getSaveFileName(
                *screen, trq("حفظ النسخة الاحتياطية"),
                QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QString::fromStdString(name)),
                trq("نسخة احتياطية") + QStringLiteral(" (*.tesvarbak)"));
            if (chosen.isEmpty()) return std::nullopt;
            return chosen.toStdString();
        };
        // A failure is shown as an error toast and then gives the same empty result as a path not
        // chosen, so the exception does not reach the view.
        try {
            return backupNow(state, backup);
        } catch (const std::exception& e) {
            toast(e.what(), true);
            return std::nullopt;
        }
    };
    hooks.confirm = confirm;
    hooks.chooseBackupFile = [screen]() -> std::optional<std::string> {
        const QString chosen = QFileDialog::getOpenFileName(*screen, trq("استعادة نسخة احتياطية"), QString(),
                                                            trq("نسخة احتياطية") + " (*.tesvarbak *.db *.sqlite *.bak)");
        // The dialog runs its own event loop, during which the screen may be destroyed; a choice
        // made for a vanished screen is discarded like a cancel.
        if (chosen.isEmpty() || !*screen) return std::nullopt;
        rememberUserChosenFile(chosen.toStdString());
        return chosen.toStdString();
    };
    hooks.chooseFolder = [screen]() -> std::optional<std::string> {
        QFileDialog dialog(*screen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, trq("اختيار"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    };
    hooks.toast = toast;
    // Nobody signed in counts as not an administrator.
    hooks.administrator = [&state] {
        const auto user = state.user();
        return user && user->isAdmin;
    };
    hooks.restoreFile = [restoreContext](const std::string& chosen) {
        auto context = restoreContext();
        return restoreFromFile(context->first, chosen);
    };
    hooks.restoreServer = [restoreContext](SyncedDatabase& gateway, const std::string& chosen) {
        auto context = restoreContext();
        return restoreToServer(context->first, gateway, chosen);
    };

    // Adapts the typed background runner to the plain form both panels use: done receives nullopt
    // on success and the failure's text otherwise. NoValue stands in for a result because the work
    // returns none.
    const auto inBackground = [](std::function<void()> work, std::function<void(std::optional<std::string>)> done) {
        runInBackground<NoValue>(
            nullptr,
            [work = std::move(work)] {
                work();
                return NoValue{};
            },
            [done = std::move(done)](ActionOutcome<NoValue> outcome) {
                done(outcome.failure ? std::optional<std::string>(outcome.failure->text) : std::nullopt);
            });
    };
    hooks.run = inBackground;

    DrivePanelHooks drive;
    drive.service = [] { return backupService(); };
    drive.run = inBackground;
    drive.toast = toast;
    drive.confirm = confirm;
    drive.askPassword = [screen](const std::string& title, bool withConfirmation) -> std::optional<std::string> {
        if (!*screen) return std::nullopt;
        return askBackupPassword(*screen, title, withConfirmation);
    };
    drive.saveOAuthClient = [](std::string_view id, std::optional<std::string_view> secret) { saveOAuthClient(id, secret); };
    drive.link = [](BackupService& service) { return linkGoogleAccount(service); };
    drive.unlink = [](BackupService& service) { unlinkGoogleAccount(service); };
    // Every mode except remote counts as file mode, while no profile at all gives false.
    drive.fileMode = [&state] { return state.profile() && state.profile()->mode != DbMode::remote; };
    drive.companyPath = [&state] {
        return state.settingsStore().gateway() && state.profile() ? state.profile()->path : std::string();
    };
    // Null when no company is open or when its gateway is not a LocalDatabase, so callers have to
    // test the result.
    drive.localGateway = [&state] { return std::dynamic_pointer_cast<LocalDatabase>(state.settingsStore().gateway()); };
    drive.snapshotSource = [&state] { return snapshotSourceFor(state); };
    drive.finishRestore = [restoreContext](RestoreJob& job, const std::string& details) {
        auto context = restoreContext();
        return finishRestore(context->first, job, "restore_cloud", details);
    };
    drive.audit = [&state](const std::string& action, const std::string& details) {
        AuditFields fields;
        fields.details = details;
        writeAuditLogForState(state.settingsStore(), action, fields);
    };

    // The holder is set only after this constructor returns. A hook called synchronously during
    // construction would still find no screen, and confirm, for one, would answer no.
    auto* view = new BackupScreen(std::move(hooks), std::move(drive));
    *screen = view;
    return view;
}

}  // namespace tesvar
