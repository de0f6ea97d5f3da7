#pragma once
// The screens of users and permissions, registered under the names the menu uses.

namespace tesvar {

class ScreenRegistry;
class SessionView;

void registerAccessScreens(ScreenRegistry& registry, SessionView& session);

}  // namespace tesvar
