#pragma once
// The shell's duties as the areas provide them: each area fills its own slots, lowest area first, for one new
// shell (the areas are named here and in the screen registration, never in the shell).

namespace tesvar {

class AppState;
struct ShellDuties;
struct ShellDutyHost;

void addAreaShellDuties(ShellDuties& duties, AppState& state, const ShellDutyHost& host);

}  // namespace tesvar
