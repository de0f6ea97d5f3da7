#pragma once
// The CRM area's screens as the shell's menu names them.

#include <functional>

#include "crm/dashboard/screens/crm_dashboard_screen.h"
#include "crm/tasks/screens/follow_up_tasks_screen.h"


namespace tesvar {

class ScreenRegistry;
class SessionView;

void registerCrmScreens(ScreenRegistry& registry, SessionView& session);

// Restarts the quiet web-leads import's timer from the session's `leads.sync_minutes` (0 stops it); the CRM's
// shell duties fill it while a home shell runs and empty it when the shell goes. A saved sheet link calls it.
std::function<void()>& webLeadsSyncRestart();

// The follow-up tasks screen as the CRM dashboard's panel: each time it has loaded its tasks it tells the
// dashboard, which then reloads itself only.
CrmTasksPanelFactory crmFollowUpTasksPanel(CrmContextFor contextFor, CrmFileOpener openFile);

}  // namespace tesvar
