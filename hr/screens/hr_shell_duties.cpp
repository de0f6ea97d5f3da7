#include "hr/screens/hr_shell_duties.h"

#include <memory>

#include "access/modules/module_catalogue.h"
#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "core/files/preferences.h"
#include "hr/alerts/hr_alerts.h"
#include "hr/common/hr_session.h"
#include "hr/devices/device_collector.h"
#include "hr/devices/punch_importer.h"
#include "ui/shell/shell_duties.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/tab_host.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

void addHrShellDuties(ShellDuties& duties, CompanySession& session, const ShellDutyHost& host) {
    // Attendance devices: when the shell's tick finds a pull due, the collector reads this computer's
    // hr.collector preference and pulls every device on a worker; a tick during a run does nothing.
    auto collector = std::make_shared<DeviceCollector>(
        DeviceCollector::ContextSource{}, [] { return readCollectorFlag(devicePreferences()); },
        [&session] { return isModuleOn(*session.settingsStore().snapshot(), AppModule::hr); });
    duties.pullAttendance = [&session, collector] {
        if (collector->busy() || !session.settingsStore().gateway()) return;
        // The context is built here, on the UI thread, and only read on the worker.
        HrContext context = hrContextFor(session);
        WorkerPool::shared().post([collector, context = std::move(context)] { collector->runCollection(context); });
    };

    // The HR notice of the day: overdue and due-today tasks and expired documents, once a day per device and
    // company. The marker names the company's database as well as its name, so two companies of one name
    // each get their notice. Any failure ends the step without a word; the next start looks again.
    duties.hrDailyReminder = [&session, host](DutyDone done) {
        if (!host.shown()) {
            done();
            return;
        }
        std::optional<HrContext> context;
        std::string key, today;
        std::shared_ptr<DevicePreferences> preferences;
        try {
            context = hrContextFor(session);
            const auto profile = session.profile();
            key = hrAlertMarkerKey(settingOr(*session.settingsStore().snapshot(), "company.name"),
                                   profile ? profile->identity() : std::string());
            preferences = std::make_shared<DevicePreferences>(devicePreferences());
            today = context->today();
            if (preferences->text(key) == today) {
                done();
                return;
            }
        } catch (const std::exception&) {
            // The notice is a convenience: a failing read shows nothing.
            done();
            return;
        }
        // The reminders and the alerts are read on a worker: right after login the home figures' long read
        // holds the company file, and the window would stand frozen behind it. The marker is set and the
        // notice shown here, as a notice that reports something.
        std::function<HrDailyNotice()> read = [context = *context] { return readHrDailyNotice(context); };
        runInBackground<HrDailyNotice>(
            host.shell, std::move(read),
            [host, key, today, preferences, done = std::move(done)](ActionOutcome<HrDailyNotice> outcome) {
                try {
                    if (outcome.value && !outcome.value->empty() && host.shown()) {
                        preferences->setText(key, today);
                        if (host.remind(std::string(kHrNoticeTitle), outcome.value->lines, std::string(kHrNoticeOpen)) &&
                            host.shell)
                            openScreenTab(host.shell, "الموارد البشرية/التنبيهات والامتثال", "التنبيهات والامتثال",
                                          moduleColorText(AppModule::hr), ScreenRef{"HrComplianceScreen", {}});
                    }
                } catch (const std::exception&) {
                    // An unwritable marker only means the notice comes again at the next start.
                }
                done();
            });
    };
}

}  // namespace tesvar
