#pragma once
// The state of the home shell, without any window: the open tabs and the active one, the selected menu
// section, and the small rules of the top bar. The Qt shell only draws this state and forwards input.

#include "core/state/shortcuts.h"  // shortcutDisplayText
#include "ui/shell/tab_host.h"  // TabViewFactory
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace tesvar {

struct SignedInUser;

struct ShellTab {
    std::string key;    // unique among the open tabs
    std::string title;  // Arabic
    std::string color;  // "#RRGGBB"
    TabViewFactory view;
    int reloadCounter = 0;

    // The identity of the tab's page: key, "#", reload counter. A new identity means a fresh screen.
    std::string pageKey() const { return key + "#" + std::to_string(reloadCounter); }
};

inline constexpr std::string_view kHomeTabKey = "home";
inline constexpr std::string_view kHomeTabTitle = "البداية";
inline constexpr std::string_view kHomeTabColor = "#4A4A4A";

class HomeShellState {
public:
    // Starts with the home tab, active.
    explicit HomeShellState(TabViewFactory homeView = {});

    const std::vector<ShellTab>& tabs() const { return tabs_; }
    std::size_t activeIndex() const { return active_; }
    const ShellTab* activeTab() const { return active_ < tabs_.size() ? &tabs_[active_] : nullptr; }
    std::size_t selectedSection() const { return selectedSection_; }
    void selectSection(std::size_t index) { selectedSection_ = index; notify(); }
    // Back to the first section when the menu no longer has the remembered one.
    void clampSelectedSection(std::size_t sectionCount);

    bool closing() const { return closing_; }
    void setClosing(bool closing) { closing_ = closing; }

    // Selects the open tab with this key (its title, colour and screen stay as they were), or appends a new tab
    // and selects it. True when a new tab was made.
    bool openHomeTab(const std::string& key, const std::string& title, const std::string& color,
                     TabViewFactory view);
    void selectTab(std::size_t index);
    // The home tab never closes. After a close the active index stays where it was unless it fell off the end.
    void closeShellTab(std::size_t index);
    void closeActiveTab();
    // The active tab's page gets a new identity, so its screen is built again from a fresh state.
    void reloadActiveTab();
    // Every tab for which `which` holds gets a new identity, as reloadActiveTab (one notice for all).
    void reloadTabs(const std::function<bool(const ShellTab&)>& which);
    // With two or more tabs: the next (+1) or previous (-1) tab, wrapping at both ends.
    void selectAdjacentTab(int step);

    // Called after every change.
    void setListener(std::function<void()> listener) { listener_ = std::move(listener); }

private:
    void notify() const {
        if (listener_) listener_();
    }

    std::vector<ShellTab> tabs_;
    std::size_t active_ = 0;
    std::size_t selectedSection_ = 0;
    bool closing_ = false;
    std::function<void()> listener_;
};


// The scale steps small, medium, large, xlarge. The step after moving by delta from the current value (an
// unknown value counts as medium), or none when that leaves the list.
std::optional<std::string> steppedUiScale(std::string_view current, int delta);
// Only the exact text "icons" selects the icon ribbon.
bool menuStyleIsIcons(std::string_view menuStyle);
// The value the language button saves: "ar" while the interface is English, else "en".
std::string toggledLanguage(std::string_view currentLanguage);
// The value the theme button saves: "light" while the theme is "dark", else "dark".
std::string toggledTheme(std::string_view currentTheme);
// The switch-user button's text: the full name (or the user name when it is empty), " · ", the role name.
std::string userButtonText(const SignedInUser* user);
// What the home tab's page depends on among the settings: which modules are on, one letter per module of
// the catalogue. The shell builds the home page again when it changes.
std::string homePageModules(const std::map<std::string, std::string, std::less<>>& settings);

}  // namespace tesvar
