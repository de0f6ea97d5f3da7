#pragma once
// The boot: finds the company database opened last and opens it while the splash screen shows each step,
// ending in the login stage, or in the set-up stage when there is nothing to open. It never throws: a
// failure is kept in the application state for the splash screen. When the program's end begins meanwhile the
// opening stops between two of its steps and the boot ends quietly.

#include <functional>
#include <optional>

#include "company/opening/company_open.h"

namespace tesvar {

class AppState;

struct BootDependencies {
    std::function<std::optional<DatabaseProfile>()> loadCurrentConnection;  // the device preferences
    CompanyOpening opening;
};

void bootApp(AppState& state, const BootDependencies& dependencies = {});

// Moves the buy-now-pay-later keys that an older version kept in the device preferences ("secret." and the
// variable name) into the device secret store ("bnpl." and the variable name), then hands the stored keys
// to the provider clients' credentials (a key the store refused serves this run from the preference).
void loadBnplSecrets();

}  // namespace tesvar
