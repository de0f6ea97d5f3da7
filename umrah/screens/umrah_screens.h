#pragma once
// The Umrah screens, registered under the names the menu uses.

namespace tesvar {

class CompanySession;
class ScreenRegistry;

void registerUmrahScreens(ScreenRegistry& registry, CompanySession& session);

}  // namespace tesvar
