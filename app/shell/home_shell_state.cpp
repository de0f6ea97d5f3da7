/*
 * Changes the list of open tabs and the active index, and holds the text rules of the top bar.
 * Tabs are found by key, and the home tab put in by the constructor is never removed, so the list
 * is not empty afterwards. A change to the tabs ends in one notify, after the state is consistent
 * again, so a listener can read it at once.
 */
#include "app/shell/home_shell_state.h"

#include "access/modules/module_catalogue.h"

#include <array>

#include "access/auth/signed_in_user.h"

namespace tesvar {
namespace {


// The order is the order of the steps, and position 1 is the fallback of steppedUiScale.
constexpr std::array<std::string_view, 4> kScaleSteps = {"small", "medium", "large", "xlarge"};

}  // namespace

HomeShellState::HomeShellState(TabViewFactory homeView) {
    tabs_.push_back(ShellTab{std::string(kHomeTabKey), std::string(kHomeTabTitle), std::string(kHomeTabColor),
                             std::move(homeView), 0});
}

// Does not notify, unlike selectSection.
void HomeShellState::clampSelectedSection(std::size_t sectionCount) {
    if (selectedSection_ >= sectionCount) selectedSection_ = 0;
}

bool HomeShellState::openHomeTab(const std::string& key, const std::string& title, const std::string& color,
                                 TabViewFactory view) {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].key == key) {
            // The caller's view factory is dropped here, so the running screen stays.
            active_ = i;
            notify();
            return false;
        }
    }
    tabs_.push_back(ShellTab{key, title, color, std::move(view), 0});
    active_ = tabs_.size() - 1;
    notify();
    return true;
}

void HomeShellState::selectTab(std::size_t index) {
    if (index >= tabs_.size()) return;
    active_ = index;
    notify();
}

void HomeShellState::closeShellTab(std::size_t index) {
    if (index >= tabs_.size() || tabs_[index].key == kHomeTabKey) return;
    tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(index));
    // With three tabs and the last active, closing the middle one leaves size 2 and index 2, which
    // becomes 1.
    if (active_ >= tabs_.size()) active_ = tabs_.size() - 1;
    notify();
}

void HomeShellState::closeActiveTab() {
    if (active_ < tabs_.size()) closeShellTab(active_);
}

void HomeShellState::reloadActiveTab() {
    if (tabs_.empty() || active_ >= tabs_.size()) return;
    ++tabs_[active_].reloadCounter;
    notify();
}

void HomeShellState::reloadTabs(const std::function<bool(const ShellTab&)>& which) {
    bool any = false;
    for (ShellTab& tab : tabs_) {
        if (!which(tab)) continue;
        ++tab.reloadCounter;
        any = true;
    }
    // Silent when no tab matched.
    if (any) notify();
}

void HomeShellState::selectAdjacentTab(int step) {
    if (tabs_.size() < 2) return;
    const long n = static_cast<long>(tabs_.size());
    long next = (static_cast<long>(active_) + step) % n;
    // The remainder keeps the sign of its left side: from tab 0 of 3, step -1 gives -1, then 2.
    if (next < 0) next += n;
    active_ = static_cast<std::size_t>(next);
    notify();
}

std::optional<std::string> steppedUiScale(std::string_view current, int delta) {
    int position = 1;
    for (int i = 0; i < static_cast<int>(kScaleSteps.size()); ++i)
        if (kScaleSteps[static_cast<std::size_t>(i)] == current) position = i;
    const int next = position + delta;
    // "large" with +1 gives "xlarge"; another +1 gives none.
    if (next < 0 || next >= static_cast<int>(kScaleSteps.size())) return std::nullopt;
    return std::string(kScaleSteps[static_cast<std::size_t>(next)]);
}

bool menuStyleIsIcons(std::string_view menuStyle) { return menuStyle == "icons"; }

std::string toggledLanguage(std::string_view currentLanguage) { return currentLanguage == "en" ? "ar" : "en"; }

std::string toggledTheme(std::string_view currentTheme) { return currentTheme == "dark" ? "light" : "dark"; }

std::string userButtonText(const SignedInUser* user) {
    if (!user) return " · ";
    const std::string& name = user->fullName.empty() ? user->username : user->fullName;
    return name + " · " + user->roleName;
}

std::string homePageModules(const std::map<std::string, std::string, std::less<>>& settings) {
    std::string modules;
    // Position follows catalogue order, so two results can be compared as plain texts.
    for (const ModuleInfo& m : moduleCatalogue()) modules += isModuleOn(settings, m.module) ? '1' : '0';
    return modules;
}

}  // namespace tesvar
