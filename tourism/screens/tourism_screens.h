#pragma once
// The tourism screens, registered under the names the menu uses.

namespace tesvar {

class SessionView;
class ScreenRegistry;

void registerTourismScreens(ScreenRegistry& registry, SessionView& session);

}  // namespace tesvar
