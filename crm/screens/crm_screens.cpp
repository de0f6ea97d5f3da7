#include "crm/screens/crm_screens.h"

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
        return new LeadsPipelineScreen(CrmContext::forSession(session));
    });
    // «لوحة CRM», offered to holders of crm.view; the screen tests the right again when it is built. The
    // follow-up tasks panel is lent here once it exists; until then the page shows no panel.
    registry.add("CrmDashboardScreen", [&session](const ScreenRef&) -> QWidget* {
        return new CrmDashboardScreen(CrmContext::forSession(session), crmDashboardTasksPanel());
    });
    // «تقارير CRM» opens the report viewer on this set; every loader tests crm.reports of the signed-in user
    // before it reads.
    printingScreenLinks().datasetReportSets["crm"] = [&session] {
        return crmReports({.allowed = [&session](std::string_view right) {
                               return CrmContext::forSession(session).allowed(right);
                           },
                           .today = {}});
    };
}

CrmTasksPanelFactory& crmDashboardTasksPanel() {
    static CrmTasksPanelFactory factory;
    return factory;
}

std::function<void()>& webLeadsSyncRestart() {
    static std::function<void()> restart;
    return restart;
}

}  // namespace tesvar
