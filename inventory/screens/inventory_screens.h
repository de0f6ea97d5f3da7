#pragma once
// The screens of the catalogue, the warehouses, stock taking and manufacturing, registered under the names
// the menu uses.

namespace tesvar {

class ScreenRegistry;
class SessionView;

void registerInventoryScreens(ScreenRegistry& registry, SessionView& session);

}  // namespace tesvar
