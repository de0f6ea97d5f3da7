#pragma once
// The main menu as data: sections of entries, each entry naming the screen it opens and the arguments it
// passes. buildMainMenu computes the signed-in user's menu from the module switches and permissions alone;
// nothing is stored.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/shell/screen_registry.h"

namespace tesvar {

class ShellContext;
enum class AppModule;

struct MenuEntry {
    std::string title;          // Arabic
    std::string icon;
    std::string permission;
    ScreenRef screen;
    std::string shortcutKey;    // settings key of the keyboard shortcut, "" for none
    std::string defaultShortcut;
    // The tab of the same page offered earlier in the menu (same title, same screen), so both entries open
    // one tab; empty for an entry found once.
    std::string sharedTabKey;
};

struct MenuSection {
    std::string title;  // Arabic
    std::string color;  // "#RRGGBB"
    std::optional<AppModule> module;  // none for the reports and system sections
    std::vector<MenuEntry> entries;
};

// The menu of the signed-in user: sections in their fixed order, each only when its condition holds, each
// entry only when the user holds its permission; sections left without entries are dropped. A page offered in
// two sections (the items directory under products and warehouses) carries the first one's tab key.
std::vector<MenuSection> buildMainMenu(const ShellContext& context);
// The same menu without the entries whose screen the registry cannot build yet with the entry's arguments
// (a report entry whose definition no report set holds yet, a preset its screen does not offer), and without
// the sections that leaves empty: what the shell shows.
std::vector<MenuSection> onlyBuildableEntries(std::vector<MenuSection> menu, const ScreenRegistry& registry);

// Every catalogue permission key that starts with "rpt.", in catalogue order.
std::vector<std::string> reportPermissionKeys();

// The tab key of an entry: its shared tab key when it has one, else section title, "/", entry title.
std::string menuTabKey(const MenuSection& section, const MenuEntry& entry);

}  // namespace tesvar
