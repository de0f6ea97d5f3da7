#pragma once
// The hotel's screens, registered under the names the menu uses.

namespace tesvar {

class CompanySession;
class ScreenRegistry;

void registerHotelScreens(ScreenRegistry& registry, CompanySession& session);

}  // namespace tesvar
