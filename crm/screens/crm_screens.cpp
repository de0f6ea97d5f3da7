#include "crm/screens/crm_screens.h"

#include <cstdlib>

#include "access/auth/session_view.h"
#include "access/settings/settings_store.h"
#include "core/format/utf8.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"
#include "core/secrets/settings_vault.h"

#include "crm/screens/web_leads_screen.h"
#include "crm/screens/leads_pipeline_screen.h"
#include "crm/dashboard/screens/crm_dashboard_screen.h"
#include "crm/reports/crm_reports.h"
#include "printing/screens/printing_screens.h"
#include "access/modules/module_catalogue.h"
#include "crm/care/screens/customer_care_screen.h"
#include "crm/contacts/contact_file_view.h"
#include "crm/contacts/screens/patient_file_dialog.h"
#include "crm/screens/crm_file_button.h"
#include "crm/setup/screens/crm_setup_screen.h"
#include "crm/tasks/screens/follow_up_tasks_screen.h"
#include "crm/campaigns/screens/marketing_hub_screen.h"
#include "access/modules/module_catalogue.h"
#include "company/messaging/whatsapp_report.h"
#include "company/messaging/whatsapp_worker.h"
#include "ui/widgets/state/action_runner_core.h"
#include "crm/store/crm_context.h"
#include "ui/shell/screen_registry.h"

namespace tesvar {

void registerCrmScreens(ScreenRegistry& registry, SessionView& session) {
    // «المسجلون», offered to holders of clinic.leads in the clinic and CRM sections; its `status` argument is
    // the date basis it opens on (the daily leads alert passes its own). Every follow-up tests clinic.leads
    // again.
    registry.add("WebLeadsScreen", [&session](const ScreenRef& ref) -> QWidget* {
        auto* screen = new WebLeadsScreen(CrmContext::forSession(session), ref.arg("status"));
        // The pull and the hand-entered lead go through the feed's store, whose token the device's vault opens.
        screen->leadStoreFor = [vault = SettingsVault(session.settingsStore().deviceCode(), deviceSecretStore())](
                                   const CrmContext& context) {
            return LeadStore(context, vault, std::make_shared<CurlHttpClient>());
        };
        // A saved link reaches the session's settings at once and restarts the quiet import on its new period.
        screen->onSheetLinkSaved = [&session](const SheetLinkEntry& saved, int minutes) {
            SettingsStore& store = session.settingsStore();
            store.updateMap([&saved, minutes](SettingsMap& map) {
                map.insert_or_assign("leads.sheet_url", std::string(utf8::trim(saved.address)));
                map.insert_or_assign("leads.sync_minutes", std::to_string(minutes));
            });
            store.notifyListeners();
            if (webLeadsSyncRestart()) webLeadsSyncRestart()();
        };
        return screen;
    });
    // «مسار المبيعات», offered to holders of crm.pipeline; every move re-tests the right itself.
    registry.add("LeadsPipelineScreen", [&session](const ScreenRef&) -> QWidget* {
        auto* screen = new LeadsPipelineScreen(CrmContext::forSession(session));
        // «إضافة محتمل» enters a lead through the feed's store, as the registered leads screen does.
        screen->leadStoreFor = [vault = SettingsVault(session.settingsStore().deviceCode(), deviceSecretStore())](
                                   const CrmContext& context) {
            return LeadStore(context, vault, std::make_shared<CurlHttpClient>());
        };
        return screen;
    });

    // The follow-up desk's three screens; each re-tests its rights in every action that writes. A task, a
    // rating or a balance opens the person's file: the 360 file for a patient, the contact file otherwise.
    const CrmContextFor contextFor = [&session] { return CrmContext::forSession(session); };
    const CrmFileOpener openFile = [contextFor](QWidget* from, const std::string& kind, std::int64_t id) {
        if (opensPatientFile(kind)) showPatientFileDialog(from, contextFor, id);
        else showContactFileDialog(from, contextFor, kind, id);
    };
    registry.add("FollowUpTasksScreen", [contextFor, openFile](const ScreenRef&) -> QWidget* {
        auto* screen = new FollowUpTasksScreen(contextFor);
        screen->openFile = openFile;
        return screen;
    });
    registry.add("CustomerCareScreen", [contextFor, openFile](const ScreenRef& ref) -> QWidget* {
        auto* screen = new CustomerCareScreen(contextFor, std::atoi(ref.arg("tab").c_str()));
        screen->openFile = openFile;
        return screen;
    });
    registry.add("CrmSetupScreen", [&session, contextFor](const ScreenRef&) -> QWidget* {
        // The settings go through the session's store: rows, the settings map and their audit rows at once.
        CrmSettingsSaver saver = [&session](const CrmSetupValues& values) { saveSettings(session.settingsStore(), values); };
        // The screen asks by the catalogue's keys (property, hotel, umrah, clinic).
        auto moduleOn = [contextFor](std::string_view key) {
            const CrmContext context = contextFor();
            if (!context.settings) return false;
            for (const ModuleInfo& m : moduleCatalogue())
                if (m.key == key) return isModuleOn(*context.settings, m.module);
            return false;
        };
        return new CrmSetupScreen(contextFor, std::move(saver), std::move(moduleOn));
    });

    // «الحملات والشرائح», offered to holders of crm.campaigns with the crm module on; its `tab` argument is the
    // tab it opens on. Every save, launch and cancel tests crm.campaigns again.
    registry.add("CampaignsHubScreen", [&session](const ScreenRef& ref) -> QWidget* {
        const auto moduleOn = [&session](std::string_view key) {
            const auto snapshot = session.settingsStore().snapshot();
            for (const ModuleInfo& m : moduleCatalogue())
                if (m.key == key) return isModuleOn(*snapshot, m.module);
            return false;
        };
        const std::string tab = ref.arg("tab");
        auto* screen = new MarketingHubScreen(CrmContext::forSession(session), moduleOn,
                                              tab.size() == 1 && tab[0] >= '0' && tab[0] <= '3' ? tab[0] - '0' : 0);
        // After a WhatsApp launch the outbox worker starts on a worker thread; its errors stay there.
        screen->triggerOutboxWorker = [&session] {
            const auto worker = processOutboxWorker();
            if (!worker) return;
            SettingsStore* store = &session.settingsStore();
            const auto snapshot = store->snapshot();
            WorkerPool::shared().post([worker, store, snapshot] {
                try {
                    worker->trigger([store](const std::string& day) { return dailyWhatsAppReportText(*store, day); },
                                    WaSettings(snapshot->begin(), snapshot->end()));
                } catch (...) {
                    // The rows stay pending for the next run.
                }
            });
        };
        return screen;
    });
    // «لوحة علاقات العملاء», offered to holders of crm.view; the screen tests the right again when it is built. It embeds
    // the follow-up tasks panel, each of whose reloads reloads the dashboard once (and never the reverse).
    registry.add("CrmDashboardScreen", [&session, contextFor, openFile](const ScreenRef&) -> QWidget* {
        return new CrmDashboardScreen(CrmContext::forSession(session), crmFollowUpTasksPanel(contextFor, openFile));
    });
    // «تقارير علاقات العملاء» opens the report viewer on this set; every loader tests crm.reports of the signed-in user
    // before it reads.
    addDatasetReportSet("crm", [&session] {
        return crmReports({.allowed = [&session](std::string_view right) {
                               return CrmContext::forSession(session).allowed(right);
                           },
                           .today = {}});
    });
}

CrmTasksPanelFactory crmFollowUpTasksPanel(CrmContextFor contextFor, CrmFileOpener openFile) {
    return [contextFor = std::move(contextFor), openFile = std::move(openFile)](
               QWidget* parent, std::function<void()> onTasksReloaded) -> QWidget* {
        auto* tasks = new FollowUpTasksScreen(contextFor, parent);
        tasks->openFile = openFile;
        QObject::connect(tasks, &FollowUpTasksScreen::loaded, tasks, [onTasksReloaded] { onTasksReloaded(); });
        return tasks;
    };
}

std::function<void()>& webLeadsSyncRestart() {
    static std::function<void()> restart;
    return restart;
}

}  // namespace tesvar
