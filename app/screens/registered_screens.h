#pragma once
// The screens the program can open from its menus, registered under the names the menu uses: each area
// registers its own, in the layer order, and the application adds the shell's.

namespace tesvar {

class AppState;

// Registers every screen that exists so far; the menu offers an entry only once its screen is here.
void registerScreens(AppState& state);

}  // namespace tesvar
