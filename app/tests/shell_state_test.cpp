/*
 * Drives the shell's tab state and the top bar's text and setting rules with direct calls, without
 * creating an application or a widget. Most tab tests start from fourTabs, run one or more
 * operations, then compare the active index and the joined keys from keysOf. Positions matter
 * throughout: home is index 0, so A, B and C are 1, 2 and 3.
 */
#include <gtest/gtest.h>

#include "app/shell/home_shell_state.h"
#include "app/tests/shell_test_support.h"

namespace tesvar {
namespace {

// Tabs home, A, B, C with the given one active.
HomeShellState fourTabs(std::size_t active) {
    HomeShellState s;
    // The home tab exists from construction, so only three are opened here. The empty last
    // argument is a page builder left unset, as no page is built.
    for (const char* k : {"A", "B", "C"}) s.openHomeTab(k, k, "#123456", {});
    // Must come after the opens, since opening a tab also makes it active.
    s.selectTab(active);
    return s;
}

std::string keysOf(const HomeShellState& s) {
    std::string out;
    for (const auto& t : s.tabs()) out += (out.empty() ? "" : ",") + t.key;
    return out;
}

TEST(HomeShellState, StartsWithTheHomeTabActive) {
    HomeShellState s;
    ASSERT_EQ(s.tabs().size(), 1u);
    EXPECT_EQ(s.tabs()[0].key, "home");
    EXPECT_EQ(s.tabs()[0].title, "البداية");
    EXPECT_EQ(s.tabs()[0].color, "#4A4A4A");
    EXPECT_EQ(s.tabs()[0].pageKey(), "home#0");
    EXPECT_EQ(s.activeIndex(), 0u);
}

TEST(HomeShellState, OneTabPerKeyAndAReopenKeepsTheOpenScreen) {
    HomeShellState s;
    int built = 0;
    EXPECT_TRUE(s.openHomeTab("المبيعات/فاتورة مبيعات", "فاتورة مبيعات", "#1", [&]() -> QWidget* { ++built; return nullptr; }));
    // The same title under another key gets its own tab: the key alone decides identity.
    EXPECT_TRUE(s.openHomeTab("inv/sale", "فاتورة مبيعات", "#1", {}));
    s.selectTab(0);
    // False means no tab was added. The existing one is selected, and the new title, colour and
    // empty builder are dropped.
    EXPECT_FALSE(s.openHomeTab("المبيعات/فاتورة مبيعات", "another title", "#2", {}));
    EXPECT_EQ(s.tabs().size(), 3u);
    EXPECT_EQ(s.activeIndex(), 1u);
    EXPECT_EQ(s.tabs()[1].title, "فاتورة مبيعات");
    EXPECT_EQ(s.tabs()[1].color, "#1");
    // The reopen passed an empty builder, so a set one here proves the first was kept.
    ASSERT_TRUE(s.tabs()[1].view);
}

TEST(HomeShellState, ClosingTabsFollowsTheActiveIndexRules) {
    struct Case {
        const char* name;
        std::size_t active;
        std::size_t close;
        const char* keys;
        std::size_t activeAfter;
        const char* shown;
    };
    // Closing never shifts the active index down, it only clamps it. With B active at 2, closing A
    // leaves the index at 2, which is now C. With C active at 3, only 0 to 2 remain, so 3 becomes
    // 2.
    const Case cases[] = {
        {"before the active one, the active last tab is clamped", 3, 1, "home,B,C", 2, "C"},
        {"before the active one, the tab that slid in is shown", 2, 1, "home,B,C", 2, "C"},
        {"the active last tab selects the new last", 3, 3, "home,A,B", 2, "B"},
        {"the active middle tab shows its right neighbour", 2, 2, "home,A,C", 2, "C"},
        {"after the active one", 1, 3, "home,A,B", 1, "A"},
        {"the home tab never closes", 2, 0, "home,A,B,C", 2, "B"},
        {"an index past the end", 2, 9, "home,A,B,C", 2, "B"},
    };
    for (const Case& c : cases) {
        // A fresh state for each case, so one close cannot affect the next.
        HomeShellState s = fourTabs(c.active);
        s.closeShellTab(c.close);
        EXPECT_EQ(keysOf(s), c.keys) << c.name;
        EXPECT_EQ(s.activeIndex(), c.activeAfter) << c.name;
        EXPECT_EQ(s.activeTab()->key, c.shown) << c.name;
    }
}

TEST(HomeShellState, CloseActiveTabLeavesTheHomeTabAlone) {
    HomeShellState s;
    s.closeActiveTab();
    EXPECT_EQ(keysOf(s), "home");
    HomeShellState t = fourTabs(2);
    t.closeActiveTab();
    EXPECT_EQ(keysOf(t), "home,A,C");
}

TEST(HomeShellState, ReloadGivesTheActivePageANewIdentity) {
    HomeShellState s = fourTabs(2);
    // pageKey is the key, "#" and the tab's own reload count, so two reloads take B from "B#0" to
    // "B#2" and leave A at "A#0".
    s.reloadActiveTab();
    s.reloadActiveTab();
    EXPECT_EQ(s.tabs()[2].pageKey(), "B#2");
    EXPECT_EQ(s.tabs()[1].pageKey(), "A#0");
    HomeShellState home;
    // Home cannot be closed but can be reloaded.
    home.reloadActiveTab();
    EXPECT_EQ(home.tabs()[0].pageKey(), "home#1");
}

TEST(HomeShellState, AdjacentTabsWrapAndNeedTwoTabs) {
    HomeShellState one;
    one.selectAdjacentTab(+1);
    one.selectAdjacentTab(-1);
    EXPECT_EQ(one.activeIndex(), 0u);
    HomeShellState s = fourTabs(3);
    s.selectAdjacentTab(+1);
    EXPECT_EQ(s.activeIndex(), 0u);
    s.selectAdjacentTab(-1);
    EXPECT_EQ(s.activeIndex(), 3u);
    s.selectAdjacentTab(-1);
    EXPECT_EQ(s.activeIndex(), 2u);
}

TEST(HomeShellState, TheRememberedSectionFallsBackToTheFirst) {
    HomeShellState s;
    s.selectSection(5);
    // With six sections index 5 is the last valid one and stays. With five it is out of range and
    // drops to 0, not to the nearest index, 4.
    s.clampSelectedSection(6);
    EXPECT_EQ(s.selectedSection(), 5u);
    s.clampSelectedSection(5);
    EXPECT_EQ(s.selectedSection(), 0u);
}

TEST(HomeShellState, EveryChangeNotifiesTheView) {
    HomeShellState s;
    int changes = 0;
    s.setListener([&] { ++changes; });
    // Opening both adds and selects a tab, yet must notify once: three operations, three calls.
    s.openHomeTab("A", "A", "#1", {});
    s.reloadActiveTab();
    s.closeActiveTab();
    EXPECT_EQ(changes, 3);
}

TEST(ShellTopBarRules, ShortcutDisplayText) {
    // Each row is the custom shortcut, the fallback and the text shown. A blank custom value gives
    // way to the fallback. Since "+" separates the parts, "alt++" has only empty parts after
    // "Alt", and these are dropped.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"", "ctrl+1", "Ctrl+1"},
        {"   ", "ctrl+1", "Ctrl+1"},
        {"ctrl+shift+f9", "ctrl+1", "Ctrl+Shift+F9"},
        {"alt++", "", "Alt"},
        {"", "", ""},
        {"control+plus", "", "Ctrl+="},
        {"shift+delete", "", "Shift+Del"},
        {" ctrl + escape ", "", "Ctrl+Esc"},
        {"insert+minus+equal+enter+space+tab", "", "Ins+-+=+Enter+Space+Tab"},
    };
    for (const auto& [custom, fallback, shown] : cases) EXPECT_EQ(shortcutDisplayText(custom, fallback), shown) << custom;
}

TEST(ShellTopBarRules, ScaleStepsStopAtBothEnds) {
    EXPECT_EQ(steppedUiScale("xlarge", +1), std::nullopt);
    EXPECT_EQ(steppedUiScale("small", -1), std::nullopt);
    EXPECT_EQ(steppedUiScale("medium", +1), "large");
    EXPECT_EQ(steppedUiScale("large", +1), "xlarge");
    EXPECT_EQ(steppedUiScale("large", -1), "medium");
    // An unknown or empty scale steps as if it were medium: down to small, up to large.
    EXPECT_EQ(steppedUiScale("huge", -1), "small");
    EXPECT_EQ(steppedUiScale("huge", +1), "large");
    EXPECT_EQ(steppedUiScale("", +1), "large");
}

TEST(ShellTopBarRules, MenuStyleLanguageThemeAndUser) {
    EXPECT_TRUE(menuStyleIsIcons("icons"));
    // The match is exact, including case.
    EXPECT_FALSE(menuStyleIsIcons("Icons"));
    EXPECT_FALSE(menuStyleIsIcons("menus"));
    EXPECT_FALSE(menuStyleIsIcons(""));
    EXPECT_EQ(toggledLanguage("en"), "ar");
    EXPECT_EQ(toggledLanguage("ar"), "en");
    EXPECT_EQ(toggledTheme("dark"), "light");
    EXPECT_EQ(toggledTheme("light"), "dark");
    EXPECT_EQ(toggledTheme(""), "dark");
    // The temporary shared pointer lives until this statement ends, so the raw pointer is valid
    // for the call.
    EXPECT_EQ(userButtonText(shelltest::adminUser().get()), "مدير النظام · مدير");
    // This user has no full name, so the username takes its place.
    EXPECT_EQ(userButtonText(shelltest::userWith({}).get()), "clerk · محاسب");
    EXPECT_EQ(userButtonText(nullptr), " · ");
}

}  // namespace
}  // namespace tesvar
