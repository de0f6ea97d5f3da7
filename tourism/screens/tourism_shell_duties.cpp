/*
 * Puts the tourism work into the shell's duty slots: the government reporting queue, the ministry
 * upload tick and the daily upload check. The duties keep the session by reference and read it
 * when they run, so it must outlive the slots. Gateway and settings are copied or shared into the
 * worker's job, and results return to the interface thread through calls queued on qApp. The tick
 * and the daily check get their upload service from the same local function.
 */
#include "tourism/screens/tourism_shell_duties.h"

#include <QCoreApplication>

#include <memory>

#include "access/modules/module_catalogue.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "core/files/preferences.h"
#include "core/log/program_log.h"
#include "core/text/translation.h"
#include "hotel/common/hotel_context.h"
#include "tourism/ntmp/ntmp_triggers.h"
#include "tourism/queue/gov_reporting_service.h"
#include "tourism/queue/hotel_automation_step.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/shell_duties.h"
#include "ui/shell/tab_host.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

void addTourismShellDuties(ShellDuties& duties, CompanySession& session, const ShellDutyHost& host) {
    // The hotel's step of the 15-minute automation: the government reporting queue runs on a worker, its
    // errors dropped. It runs before the steps of the areas after this one.
    duties.runPropertyHotelAutomation = [before = std::move(duties.runPropertyHotelAutomation), &session](
                                            bool hotelOn, bool propertyOn, bool autoInvoice) {
        // The step already in the slot was moved into this closure and runs first, even when the
        // hotel is off or no gateway is there. The slot may have been empty, and calling an empty
        // std::function throws.
        if (before) before(hotelOn, propertyOn, autoInvoice);
        const auto gateway = session.settingsStore().gateway();
        if (!gateway || !hotelOn) return;
        const auto snapshot = session.settingsStore().snapshot();
        // The job owns its copy of the settings, so it does not touch the session from the worker.
        // The lambda is mutable because the settings are moved out of it, which suits a job that
        // runs once.
        WorkerPool::shared().post([gateway, settings = HotelSettings(snapshot->begin(), snapshot->end())]() mutable {
            runHotelAutomationStep(true, [&] { GovReportingService(gateway, std::move(settings)).drainGovQueue(); });
        });
    };

    // The ministry uploads: the hourly tick runs for whoever is signed in while the tourism module is on;
    // the daily check asks only users with ntmp.send. Both upload on a worker; the file's upload lock keeps
    // them and the screens from sending a day twice.
    const auto tourismService = [&session]() -> std::shared_ptr<NtmpService> {
        const auto gateway = session.settingsStore().gateway();
        if (!gateway) return nullptr;
        // A fresh snapshot goes into each new service, so changed settings count from the next
        // tick or check onward.
        const auto snapshot = session.settingsStore().snapshot();
        return std::make_shared<NtmpService>(gateway, SettingsMap(snapshot->begin(), snapshot->end()));
    };
    const auto uploadedToast = [shown = host.shell](int n) {
        const std::string text = ntmpUploadedToast(n);
        // The upload reports from a worker, while widgets belong to the interface thread, hence
        // the queued call on qApp. The shell is tested inside that call, at the moment of showing.
        QMetaObject::invokeMethod(
            qApp, [shown, text] {
                if (shown) showToast(shown, tesvar::tr(text));
            },
            Qt::QueuedConnection);
    };
    duties.tourismUploadTick = [&session, tourismService, uploadedToast] {
        const bool tourismOn = isModuleOn(*session.settingsStore().snapshot(), AppModule::tourism);
        if (!tourismOn) return;
        std::shared_ptr<NtmpService> service;
        // A failure to build the service is logged and leaves the pointer null, so this tick ends
        // quietly, just as it does without a gateway.
        try {
            service = tourismService();
        } catch (const std::exception& e) {
            logWarning(std::string("tourism upload: ") + e.what());
        }
        if (!service) return;
        WorkerPool::shared().post([service, uploadedToast] { autoUploadTick(*service, [] { return true; }, uploadedToast); });
    };
    duties.runNtmpDailyCheck = [&session, host, tourismService](DutyDone done) {
        NtmpDailyCheckHooks h;
        h.shown = [host] { return host.shown(); };
        // Evaluated when the check asks, not when the duty starts, so a sign-out or a module
        // switched off in between is noticed. The user is tested before the permission is looked
        // up.
        h.ready = [&session] {
            const auto user = session.user();
            return session.settingsStore().gateway() != nullptr &&
                   isModuleOn(*session.settingsStore().snapshot(), AppModule::tourism) && user &&
                   hasPermission(user.get(), "ntmp.send");
        };
        h.service = tourismService;
        // One preferences object is shared by the read and write hooks, so a marker written
        // through one is there for the other.
        auto preferences = std::make_shared<DevicePreferences>(devicePreferences());
        h.readPreference = [preferences](const std::string& key) { return preferences->text(key); };
        h.writePreference = [preferences](const std::string& key, const std::string& value) {
            preferences->setText(key, value);
        };
        // Taken once, so a check that runs past midnight keeps working with the date it began on.
        h.today = host.today();
        const auto profile = session.profile();
        // The current marker key is built from the profile's identity, or from empty text without
        // a profile; the older form below appends the company name to the marker instead.
        h.markerKey = ntmpAlertKey(kTourismMarker, profile ? profile->identity() : std::string());
        h.legacyMarkerKey = std::string(kTourismMarker) + settingOr(*session.settingsStore().snapshot(), "company.name");
        h.onWorker = [](std::function<void()> work, std::function<void()> then) {
            // The follow-up is queued only after the work has returned, and runs on the interface
            // thread, so it may touch widgets.
            WorkerPool::shared().post([work = std::move(work), then = std::move(then)] {
                work();
                QMetaObject::invokeMethod(qApp, then, Qt::QueuedConnection);
            });
        };
        h.toastSent = [host](int n) {
            if (host.shell) showToast(host.shell, tesvar::tr(ntmpUploadedToast(n)));
        };
        h.ask = [host](const NtmpWaitingSummary& summary) {
            const NtmpQuestion q = ntmpQuestion(summary, [](const std::string& text) { return tesvar::tr(text); });
            std::vector<std::string> lines;
            std::string rest = q.text;
            // Splits the question at its line breaks: "a\nb" gives "a" in the loop and leaves "b"
            // for the push after it. Text without a break becomes a single line.
            for (std::size_t cut; (cut = rest.find('\n')) != std::string::npos; rest = rest.substr(cut + 1))
                lines.push_back(rest.substr(0, cut));
            lines.push_back(rest);
            // Without a shell nothing is asked and the answer is false.
            return host.shell && host.remind(ntmpQuestion(summary).title, lines, ntmpQuestion(summary).open);
        };
        h.openUploadedDays = [host] {
            // The tab names its screen by kNtmpUploadScreen, the name registerTourismScreens
            // registers it under; the two must stay the same.
            if (host.shell)
                openScreenTab(host.shell, kNtmpUploadTabKey, kNtmpUploadTitle, moduleColorText(AppModule::accounting),
                              ScreenRef{kNtmpUploadScreen, {}});
        };
        runNtmpDailyCheck(std::move(h), std::move(done));
    };
}

}  // namespace tesvar
