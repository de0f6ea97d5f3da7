#pragma once
// The screens of the health area, registered under the names the menu uses.

namespace tesvar {

class ScreenRegistry;
class SessionView;

void registerHealthScreens(ScreenRegistry& registry, SessionView& session);

}  // namespace tesvar
