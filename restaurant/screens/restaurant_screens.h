#pragma once
// The restaurant's screens, registered under the names the menu uses.

namespace tesvar {

class CompanySession;
class ScreenRegistry;

void registerRestaurantScreens(ScreenRegistry& registry, CompanySession& session);

}  // namespace tesvar
