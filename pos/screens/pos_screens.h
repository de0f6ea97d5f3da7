#pragma once
// The point of sale's screens, registered under the names the menu uses.

namespace tesvar {

class CompanySession;
class ScreenRegistry;

// Also installs the program's print outputs and lends the cashier's hand-over to the trade screens.
void registerPosScreens(ScreenRegistry& registry, CompanySession& session);

}  // namespace tesvar
