/*
 * Feeds literal inputs to the status colour, date, parent tree and shortcut helpers and compares
 * the results exactly. The tests share no state, so they can run in any order. Where a helper has
 * a fallback, the tables include inputs that reach it.
 */
#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

#include "core/state/parent_tree.h"
#include "core/state/shortcuts.h"
#include "core/state/status_colors.h"

namespace tesvar {
namespace {

TEST(StatusColor, ExactCodesOnly) {
    // The last three rows reach the fallback 0xFF607D8B: case and a trailing space both count, so
    // "Paid" and "paid " are not "paid".
    const std::pair<std::string, std::uint32_t> cases[] = {
        {"waiting", 0xFFEF6C00},   {"draft", 0xFFEF6C00},    {"confirmed", 0xFF1976D2}, {"queued", 0xFF1976D2},
        {"in_progress", 0xFF3F51B5}, {"submitted", 0xFF3F51B5}, {"paid", 0xFF388E3C},      {"eligible", 0xFF388E3C},
        {"billed", 0xFF009688},    {"partial", 0xFF009688},  {"cancelled", 0xFFD32F2F}, {"not_eligible", 0xFFD32F2F},
        {"Paid", 0xFF607D8B},      {"", 0xFF607D8B},         {"paid ", 0xFF607D8B},
    };
    for (const auto& [code, colour] : cases) EXPECT_EQ(statusColor(code), colour) << code;
    ColorSwatch swatch{};
    // Every slot carries its own index in the low byte, so 0xFF000007 shows that index 7 was read.
    for (int i = 0; i < 10; ++i) swatch[i] = 0xFF000000u + i;
    EXPECT_EQ(swatchShade700(swatch), 0xFF000007u);
}

TEST(WeekdayAndPeriods, ArabicNamesAndDefaultRanges) {
    EXPECT_EQ(arabicWeekdayName("2024-03-04"), "الاثنين");
    EXPECT_EQ(arabicWeekdayName("2024-03-10 09:00"), "الأحد");
    EXPECT_EQ(arabicWeekdayName(" 2024-03-09 "), "السبت");
    EXPECT_EQ(arabicWeekdayName("tomorrow"), "");
    EXPECT_EQ(monthToDatePeriod("2024-03-15"), (DatePeriod{"2024-03-01", "2024-03-15"}));
    EXPECT_EQ(yearToDatePeriod("2024-03-15"), (DatePeriod{"2024-01-01", "2024-03-15"}));
}

TEST(ParentTree, SortsEveryLevelAndLeavesCyclesOut) {
    // Parent 99 does not exist, so node 5 becomes a root. Node 6 is its own parent and 7 and 8
    // point at each other, so no root leads to them: eight nodes give three roots.
    std::vector<ParentTreeNode> nodes = {
        {1, "2", "B", std::nullopt, {}, {}},  {2, "1", "A", std::nullopt, {}, {}}, {3, "12", "A2", 2, {}, {}},
        {4, "11", "A1", 2, {}, {}},           {5, "9", "orphan", 99, {}, {}},      {6, "x", "self", 6, {}, {}},
        {7, "y", "loop1", 8, {}, {}},         {8, "z", "loop2", 7, {}, {}},
    };
    nodes[0].record = std::string("row-1");
    const ParentTree tree = buildParentTree(std::move(nodes));
    ASSERT_EQ(tree.roots().size(), 3u);
    EXPECT_EQ(tree.roots()[0]->code, "1");
    EXPECT_EQ(tree.roots()[1]->code, "2");
    EXPECT_EQ(tree.roots()[2]->name, "orphan");
    EXPECT_EQ(std::any_cast<std::string>(tree.roots()[1]->record), "row-1");
    ASSERT_EQ(tree.roots()[0]->children.size(), 2u);
    // Node 4 follows node 3 in the input, so this order can only come from sorting.
    EXPECT_EQ(tree.roots()[0]->children[0]->code, "11");
    EXPECT_EQ(tree.roots()[0]->children[1]->code, "12");
}

TEST(ParseShortcut, ModifiersAndKeyNames) {
    using A = ShortcutActivator;
    // The flags after the key are control, shift and alt. Blank text takes the default, modifiers
    // may follow the key, and the last of two keys wins, so "a+b" gives B.
    const std::tuple<std::string, std::string, std::optional<A>> cases[] = {
        {"", "f5", A{Qt::Key_F5, false, false, false}},
        {"  ", "F5", A{Qt::Key_F5, false, false, false}},
        {"Ctrl+Shift+F9", "", A{Qt::Key_F9, true, true, false}},
        {"alt+x", "", A{Qt::Key_X, false, false, true}},
        {"control + 7", "", A{Qt::Key_7, true, false, false}},
        {"ctrl+plus", "", A{Qt::Key_Equal, true, false, false}},
        {"=", "", A{Qt::Key_Equal, false, false, false}},
        {"f5+ctrl", "", A{Qt::Key_F5, true, false, false}},
        {"a+b", "", A{Qt::Key_B, false, false, false}},
        {"escape", "", A{Qt::Key_Escape, false, false, false}},
        {"ctrl+", "", std::nullopt},
        {"ctrl+shift", "", std::nullopt},
        {"ctrl+f13", "", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& [text, def, expected] : cases) EXPECT_EQ(parseShortcut(text, def), expected) << text;
}

}  // namespace
}  // namespace tesvar
