#pragma once
// The shell's hourly CRM run: on a worker thread, as the system (no user's rights), over the signed-in
// company and the settings snapshot of the moment; a tick while a run is still going does nothing.

#include <functional>

namespace tesvar {

class SessionView;
class SettingsStore;

std::function<void()> crmAutomationDuty(SessionView& session, SettingsStore& settings);

}  // namespace tesvar
