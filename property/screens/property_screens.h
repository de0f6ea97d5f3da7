#pragma once
// The property module's screens, registered under the names the menu uses.

namespace tesvar {

class CompanySession;
class ScreenRegistry;

void registerPropertyScreens(ScreenRegistry& registry, CompanySession& session);

}  // namespace tesvar
