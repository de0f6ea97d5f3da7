#include "crm/screens/crm_shell_duties.h"

#include <memory>

#include "access/modules/module_catalogue.h"
#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "core/files/preferences.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"
#include "crm/leads/lead_store.h"
#include "crm/leads/web_leads_alert.h"
#include "crm/screens/crm_screens.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/shell_duties.h"
#include "ui/shell/tab_host.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

void addCrmShellDuties(ShellDuties& duties, CompanySession& session, const ShellDutyHost& host) {
    // Web leads: the quiet import waits on the network, so it runs on a worker and reports its new leads
    // itself; an import of this company file already running (a manual pull) makes it do nothing.
    duties.syncWebLeads = [&session, host]() {
        if (!session.settingsStore().gateway()) return 0;
        CrmContext context = CrmContext::forSession(session);
        if (!context.allowed("clinic.leads")) return 0;
        SettingsVault vault(session.settingsStore().deviceCode(), deviceSecretStore());
        QPointer<QWidget> shown = host.shell;
        WorkerPool::shared().post([context = std::move(context), vault, shown] {
            int fresh = 0;
            try {
                fresh = LeadStore(context, vault, std::make_shared<CurlHttpClient>()).importLeadsQuietly().value_or(0);
            } catch (const std::exception&) {
                // The quiet import never shows a failure: the next tick tries again.
            }
            if (fresh <= 0) return;
            const std::string text = webLeadsArrivedText(fresh);
            QMetaObject::invokeMethod(
                qApp, [shown, text] {
                    if (shown) showToast(shown, text);
                },
                Qt::QueuedConnection);
        });
        return 0;
    };
    // The leads screen's saved sheet link restarts the import through the shell running now, none once it has gone.
    duties.webLeadsSyncRestartReady = [](std::function<void()> restart) { webLeadsSyncRestart() = std::move(restart); };
    duties.webLeadsNotice = [host](int n) {
        if (host.shell) showToast(host.shell, webLeadsArrivedText(n));
    };
    // The daily leads alert: at most once a day per company on this computer, and only on a day with
    // something to show. The quiet import and the counts wait on the network and the file, so they run on a
    // worker; the marker, the dialog and the tab belong to the UI thread. A failure shows nothing.
    duties.webLeadsDailyReminder = [&session, host](DutyDone done) {
        try {
            if (!host.shown() || !session.settingsStore().gateway()) {
                done();
                return;
            }
            const auto profile = session.profile();
            const std::string company = webLeadsAlertCompany(settingOr(*session.settingsStore().snapshot(), "company.name"),
                                                             profile ? profile->identity() : std::string());
            const std::string key = dailyMarkerKey(kWebLeadsMarker, company);
            const std::string today = host.today();
            auto preferences = std::make_shared<DevicePreferences>(devicePreferences());
            if (preferences->text(key) == today) {
                done();
                return;
            }
            CrmContext context = CrmContext::forSession(session);
            SettingsVault vault(session.settingsStore().deviceCode(), deviceSecretStore());
            std::function<LeadCounts()> work = [context, vault, today]() -> LeadCounts {
                try {
                    LeadStore(context, vault, std::make_shared<CurlHttpClient>()).importLeadsQuietly();
                } catch (const std::exception&) {
                    // The alert counts what the file holds; the next tick fetches again.
                }
                return webLeadCounts(context.db(), today);
            };
            runInBackground<LeadCounts>(
                host.shell, std::move(work), [host, preferences, key, today, done](ActionOutcome<LeadCounts> outcome) {
                    try {
                        if (outcome.ok() && !outcome.value->empty() && host.shown()) {
                            preferences->setText(key, today);
                            const LeadCounts counts = *outcome.value;
                            if (host.remind(std::string(kWebLeadsAlertTitle), webLeadsAlertLines(counts),
                                            std::string(kWebLeadsAlertOpen)) &&
                                host.shell)
                                openScreenTab(host.shell, std::string(kWebLeadsTabKey), std::string(kWebLeadsTabTitle),
                                              moduleColorText(AppModule::clinic),
                                              ScreenRef{"WebLeadsScreen", {{"status", webLeadsAlertBasis(counts)}}});
                        }
                    } catch (const std::exception&) {
                        // The alert is a convenience: nothing is shown.
                    }
                    done();
                });
        } catch (const std::exception&) {
            done();
        }
    };
}

}  // namespace tesvar
