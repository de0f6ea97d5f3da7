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
        try {
            if (host.shown()) {
                const HrContext context = hrContextFor(session);
                const auto profile = session.profile();
                const std::string key = hrAlertMarkerKey(settingOr(*session.settingsStore().snapshot(), "company.name"),
                                                         profile ? profile->identity() : std::string());
                auto preferences = std::make_shared<DevicePreferences>(devicePreferences());
                const HrNoticeMarker marker{[preferences](const std::string& k) { return preferences->text(k); },
                                            [preferences](const std::string& k, const std::string& v) { preferences->setText(k, v); }};
                runHrDailyNotice(context, key, marker, [host](const HrDailyNotice& notice) {
                    if (!host.shown()) return;
                    if (host.remind(std::string(kHrNoticeTitle), notice.lines, std::string(kHrNoticeOpen)) && host.shell)
                        openScreenTab(host.shell, "الموارد البشرية/التنبيهات والامتثال", "التنبيهات والامتثال",
                                      moduleColorText(AppModule::hr), ScreenRef{"HrComplianceScreen", {}});
                });
            }
        } catch (const std::exception&) {
            // The notice is a convenience: a failing read shows nothing.
        }
        done();
    };
}

}  // namespace tesvar
