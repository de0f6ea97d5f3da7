#pragma once
// The CRM area's screens as the shell's menu names them.

#include <functional>

namespace tesvar {

class ScreenRegistry;
class SessionView;

void registerCrmScreens(ScreenRegistry& registry, SessionView& session);

// Restarts the quiet web-leads import's timer from the session's `leads.sync_minutes` (0 stops it); the home
// shell fills it while it runs. A saved sheet link calls it.
std::function<void()>& webLeadsSyncRestart();

}  // namespace tesvar
