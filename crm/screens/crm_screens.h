#pragma once
// The CRM area's screens as the shell's menu names them.

namespace tesvar {

class ScreenRegistry;
class SessionView;

void registerCrmScreens(ScreenRegistry& registry, SessionView& session);

}  // namespace tesvar
