#pragma once
// What the home dashboards offer besides their figures, as data: the quick shortcuts of the sales dashboard
// and the quick actions of the operations dashboard, each under its module and right, and the greeting of the
// operations dashboard's header. The views build the buttons; the registry builds what they open and re-tests
// its right, and a view offers an entry only once its screen (or dialog) is registered.

#include <string>
#include <utility>
#include <vector>

#include "access/modules/module_catalogue.h"

namespace tesvar {

struct QuickShortcut {
    std::string settingKey;   // the keyboard shortcut's setting, "" for none
    std::string defaultKeys;  // e.g. "ctrl+2"
    std::string icon;
    std::string tabKey;
    std::string title;        // Arabic
    AppModule module;
    std::string screen;       // the registry's name of the screen opened
    std::vector<std::pair<std::string, std::string>> args;
    std::string permission;
    // The key chip: shortcutDisplayText of the stored keys and the default ("" without a setting key).
    std::string keysText(const SettingsMap& settings) const;
};

// The fourteen entries in their order.
const std::vector<QuickShortcut>& quickShortcutCatalogue();
// The entries the user gets: the first thirteen under canUseModuleFeature of their module and right, the
// tax return under its right alone (like the menu's reports section).
std::vector<QuickShortcut> quickShortcutsFor(const SettingsMap& settings, const PermissionCheck& may);

struct DashboardAction {
    std::string label;       // Arabic
    std::string icon;
    AppModule module;        // hotel or property: the action's colour
    std::string permission;
    // A page: opened as the tab section "/" pageTitle; else the name of the dialog it opens.
    std::string section, pageTitle, screen;
    std::string dialog;
    std::vector<std::pair<std::string, std::string>> dialogArgs;
};

const std::vector<DashboardAction>& dashboardActionCatalogue();
std::vector<DashboardAction> dashboardActionsFor(const SettingsMap& settings, const PermissionCheck& may);

// "مساء الخير" from 12 o'clock on, "صباح الخير" before.
std::string dashboardGreeting(int hour);
// The full name, else the user name ("" when nobody is signed in).
std::string dashboardUserName(const std::string& fullName, const std::string& userName);

}  // namespace tesvar
