#include "crm/screens/crm_screens.h"

#include "crm/screens/web_leads_screen.h"
#include "crm/store/crm_context.h"
#include "ui/shell/screen_registry.h"

namespace tesvar {

void registerCrmScreens(ScreenRegistry& registry, SessionView& session) {
    // «المسجلون», offered to holders of clinic.leads in the clinic and CRM sections; its `status` argument is
    // the date basis it opens on (the daily leads alert passes its own). Every follow-up tests clinic.leads
    // again.
    registry.add("WebLeadsScreen", [&session](const ScreenRef& ref) -> QWidget* {
        return new WebLeadsScreen(CrmContext::forSession(session), ref.arg("status"));
    });
}

}  // namespace tesvar
