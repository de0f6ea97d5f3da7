#include "app/screens/shell/shell_duties.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>


#include "access/auth/password_recovery.h"
#include "access/auth/signed_in_user.h"
#include "access/permissions/permission_check.h"
#include "access/screens/recovery_dialog.h"
#include "access/settings/settings_store.h"
#include "access/modules/module_catalogue.h"
#include "app/screens/shell/home_shell.h"
#include "app/screens/area_shell_duties.h"
#include "app/screens/shell/shell_reminder_dialog.h"
#include "app/start/backup_duties.h"
#include "app/start/qt_duty_timers.h"
#include "app/start/startup_tasks.h"
#include "app/state/app_state.h"
#include "company/screens/company_screens.h"
#include "ui/shell/shell_duties.h"
#include "core/files/app_folders.h"
#include "core/log/program_log.h"
#include "database/gateway/data_gateway.h"
#include "database/media/media_migration.h"
#include "einvoice/xml/invoice_identity.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

struct ShellDutiesHost::Parts {
    QtDutyTimerFactory timers;
    SystemDutyClock clock;
    StartupTasks tasks{timers, clock};
    std::unique_ptr<ShellStartup> startup;
};

namespace {

std::optional<AppModule> moduleByKey(std::string_view key) {
    for (const ModuleInfo& info : moduleCatalogue())
        if (info.key == key) return info.module;
    return std::nullopt;
}

DatabaseLocation locationOf(const AppState& state) {
    DatabaseLocation location;
    if (const auto profile = state.profile()) {
        location.remote = profile->mode == DbMode::remote;
        location.sharedFolder = profile->mode == DbMode::shared;
        if (!location.remote) location.databasePath = profile->path;
    }
    return location;
}

}  // namespace

ShellDutiesHost::ShellDutiesHost(HomeShell& shell, AppState& state) : QObject(&shell), parts_(new Parts) {
    QPointer<HomeShell> shown(&shell);
    QPointer<ShellDutiesHost> self(this);
    const SettingsSnapshot atLogin = state.settingsStore().snapshot();

    DutyConditions conditions;
    conditions.moduleOn = [&state](std::string_view key) {
        const auto module = moduleByKey(key);
        return module && isModuleOn(*state.settingsStore().snapshot(), *module);
    };
    conditions.may = [&state](std::string_view key) {
        const auto user = state.user();
        return user && hasPermission(user.get(), key);
    };
    conditions.setting = [&state](std::string_view key) { return settingOr(*state.settingsStore().snapshot(), key); };
    conditions.databaseOpen = [&state] { return state.settingsStore().gateway() != nullptr; };
    // The phase at login decides; a later change counts at the next login.
    const bool phase2 = zatcaPhase2On(*atLogin);
    conditions.einvoicePhase2 = [phase2] { return phase2; };

    ShellDuties duties;
    duties.runMediaMigration = [&state, self] {
        const auto gateway = state.settingsStore().gateway();
        if (!gateway) return;
        const DatabaseLocation location = locationOf(state);
        // The pictures are read and rewritten on a worker; only the logo's new name comes back here.
        WorkerPool::shared().post([gateway, location, self, &state] {
            try {
                const auto result = runMediaMigrationOnce(gateway, location);
                if (!result || !result->newLogoName) return;
                const std::string logo = *result->newLogoName;
                QMetaObject::invokeMethod(
                    qApp, [self, &state, logo] {
                        if (self) state.settingsStore().updateMap([&](SettingsMap& m) { m["company.logo"] = logo; });
                    },
                    Qt::QueuedConnection);
            } catch (const std::exception& e) {
                logWarning(std::string("MediaMigration: ") + e.what());
            }
        });
    };
    duties.offerRecoveryCode = [&state, shown](DutyDone done) {
        const auto user = state.user();
        const auto gateway = state.settingsStore().gateway();
        if (!shown || !user || !user->isAdmin || !gateway) {
            done();
            return;
        }
        const std::string company = settingOr(*state.settingsStore().snapshot(), "company.name");
        const std::string device = state.settingsStore().deviceCode();
        // Whether he holds a code is read on a worker: right after login the home figures' long read holds
        // the company file, and the window would stand frozen behind it. The offer comes back here.
        std::function<bool()> check = [gateway, device, company, id = user->id] {
            PasswordRecoveryService service(gateway.get(), device, company);
            return service.hasRecoveryCode(id);
        };
        runInBackground<bool>(shown, std::move(check),
                              [shown, gateway, device, company, user, done = std::move(done)](ActionOutcome<bool> held) {
                                  // An unreadable file offers nothing now; the next login asks again.
                                  if (shown && held.value && !*held.value) {
                                      PasswordRecoveryService service(gateway.get(), device, company);
                                      offerRecoveryCodeToHolderOfNone(shown, service, *user, company);
                                  }
                                  done();
                              });
    };
    // A device still on the older branch link is offered the move to the data server (administrators only;
    // the offer itself tests the link, the profile and the user).
    duties.offerMoveToDataServer = [&state, shown](DutyDone done) {
        if (shown && shown->isVisible()) {
            LinkContext context = linkContextFor(state, shown);
            offerMoveToNewLink(context);
        }
        done();
    };
    duties.startAutoBackupTimers = autoBackupDuty(state);
    // What the areas do for the shell: their slots, filled in layer order.
    ShellDutyHost host;
    host.shell = &shell;
    host.today = [parts = parts_] { return parts->clock.today(); };
    host.remind = [shown](const std::string& title, const std::vector<std::string>& lines, const std::string& open) {
        return shown && showReminderDialog(shown, title, lines, open);
    };
    addAreaShellDuties(duties, state, host);

    parts_->startup = std::make_unique<ShellStartup>(parts_->tasks, std::move(conditions), std::move(duties));
    parts_->startup->registerAll();
}

ShellDutiesHost::~ShellDutiesHost() {
    parts_->tasks.stopAll();
    delete parts_;
}

StartupTasks& ShellDutiesHost::tasks() { return parts_->tasks; }

ShellDutiesHost* startShellDuties(HomeShell& shell, AppState& state) {
    auto* host = new ShellDutiesHost(shell, state);
    QPointer<ShellDutiesHost> guard(host);
    // After the first frame: the event loop runs again only once the shell has been painted.
    QTimer::singleShot(0, host, [guard] {
        if (guard) guard->tasks().firstFrameDrawn();
    });
    return host;
}

}  // namespace tesvar
