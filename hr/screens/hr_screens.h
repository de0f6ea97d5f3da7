#pragma once
// The screens of the HR area, registered under the names the menu uses.

namespace tesvar {

class ScreenRegistry;
class SessionView;

void registerHrScreens(ScreenRegistry& registry, SessionView& session);

}  // namespace tesvar
