// The shortcut items editor's state over a real company file: order, filter, group chips, the writes with
// their right, pictures, and a bulk change that stops half-way.
#include <gtest/gtest.h>

#include <QImage>

#include "core/testing/temp_folder.h"
#include "pos/entry/shortcuts_state.h"
#include "pos/entry/tests/entry_fixture.h"

namespace tesvar {
namespace {

using testing::EntryFixture;

// Keeps the order of the items, so one comparison checks both which items are listed and how they
// are sorted.
std::vector<std::string> codes(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.code);
    return out;
}

TEST(ShortcutsEditor, OrderFilterAndChips) {
    EntryFixture f;
    // The second group sits under the first, and the third holds only an item that is not shown.
    // That gives the chips a nested group to include and a group to leave out.
    const auto drinks = f.file.addGroup("G1", "مشروبات");
    const auto juice = f.file.addGroup("G2", "عصائر", drinks);
    const auto empty = f.file.addGroup("G3", "منظفات");
    // The items go in out of order, so a list that merely kept the order of insertion would fail.
    // Two of them share order number 1, which leaves the code to decide, and order 0 counts as
    // unnumbered and goes last.
    f.item("C", "عصير برتقال", 5, {{"pos_sort", 2}, {"show_in_pos", 1}, {"group_id", juice}, {"barcode1", "6281"}});
    f.item("A", "ماء", 1, {{"pos_sort", 0}, {"show_in_pos", 1}, {"group_id", drinks}, {"barcode2", "9999"}});
    f.item("B", "شاي", 3, {{"pos_sort", 1}, {"show_in_pos", 1}, {"name_lat", "Tea"}});
    f.item("D", "قهوة", 4, {{"pos_sort", 1}, {"show_in_pos", 0}, {"group_id", empty}});
    ShortcutsEditorState s(&f.file.db(), f.context);
    s.load();
    EXPECT_EQ(codes(s.listed()), std::vector<std::string>({"B", "D", "C", "A"}));  // 1, 1 by code, 2, unnumbered
    // The first number counts the shown items and the second all of them; item D is the one not
    // shown.
    EXPECT_EQ(s.countText(), "3 اختصاراً من 4 صنف");
    std::vector<std::string> chips;
    for (const auto& g : s.groupChips()) chips.push_back(g.name);
    EXPECT_EQ(chips, std::vector<std::string>({"مشروبات", "عصائر"}));  // no chip for a group without shortcuts

    struct Case {
        const char* label;
        std::string search;
        bool showAll;
        std::optional<std::int64_t> group;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"the Latin name, any case", "tEA", true, std::nullopt, {"B"}},
        {"the first barcode", "628", true, std::nullopt, {"C"}},
        {"not the second barcode", "9999", true, std::nullopt, {}},
        {"a group takes its sub-groups", "", true, drinks, {"C", "A"}},
        {"shown only", "", false, std::nullopt, {"B", "C", "A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // All three filters are set on every pass, so no case inherits a search, switch or group
        // from the one before.
        s.search = c.search;
        s.showAll = c.showAll;
        s.selectedGroup = c.group;
        EXPECT_EQ(codes(s.listed()), c.expected);
    }
}

TEST(ShortcutsEditor, WritesSaveOneFieldAndNeedTheRight) {
    EntryFixture f;
    const auto id = f.item("A", "ماء", 1, {{"pos_sort", 5}, {"show_in_pos", 1}});
    ShortcutsEditorState s(&f.file.db(), f.context);
    s.load();
    // An empty result means the write went through: letters are not an error for this field.
    EXPECT_EQ(s.setOrder(id, "abc"), std::nullopt);
    EXPECT_EQ(f.lookups->getItemById(id)->pos_sort, 0);  // letters store 0
    // Blanks are trimmed and Arabic-Indic digits are accepted, so this input stores 7.
    EXPECT_EQ(s.setOrder(id, " ٧ "), std::nullopt);
    EXPECT_EQ(f.lookups->getItemById(id)->pos_sort, 7);
    EXPECT_EQ(s.toggle(id, false), std::nullopt);
    EXPECT_FALSE(f.lookups->getItemById(id)->show_in_pos);
    // Changing the order and the switch must not rewrite the item's other values; the price of
    // level 1 is still the 1 it was created with.
    EXPECT_EQ(f.lookups->getItemById(id)->levelPrices.at(1), 1);  // the rest of the item stays

    // The rights are given when the fixture is built, so the refused user needs a second fixture
    // with its own company file.
    testing::EntryRights denied;
    denied.itemsEdit = false;
    EntryFixture g({}, denied);
    const auto other = g.item("B", "شاي", 1, {{"show_in_pos", 1}});
    ShortcutsEditorState limited(&g.file.db(), g.context);
    limited.load();
    // The dump is taken after loading and compared after the four refused calls, which shows that
    // none of them wrote anything to the file.
    const std::string before = g.file.dump();
    EXPECT_EQ(limited.toggle(other, false), "لا تملك صلاحية تعديل المواد");
    EXPECT_EQ(limited.setOrder(other, "3"), "لا تملك صلاحية تعديل المواد");
    EXPECT_EQ(limited.clearPicture(other), "لا تملك صلاحية تعديل المواد");
    EXPECT_EQ(limited.bulkToggle(false).error, "لا تملك صلاحية تعديل المواد");
    EXPECT_EQ(g.file.dump(), before);
    // The editor's own list must not change either; otherwise the screen would show a switch that
    // the file does not hold.
    EXPECT_TRUE(limited.items().front().show_in_pos);
}

TEST(ShortcutsEditor, PicturesAreShrunkAndABrokenFileKeepsTheOldOne) {
    EntryFixture f;
    // The item starts with a picture, so the test can tell a replaced key from one that was never
    // written.
    const auto id = f.item("A", "ماء", 1, {{"image_path", "old.png"}});
    ShortcutsEditorState s(&f.file.db(), f.context);
    s.load();
    testing::TempFolder folder;
    QImage big(1600, 400, QImage::Format_RGB32);
    big.fill(Qt::red);
    const std::string picture = folder.file("big.png");
    ASSERT_TRUE(big.save(QString::fromStdString(picture)));
    EXPECT_EQ(s.setPicture(id, picture), std::nullopt);
    const auto key = f.lookups->getItemById(id)->image_path;
    ASSERT_TRUE(key);
    EXPECT_NE(*key, "old.png");

    // The name ends in .png but the content is plain text, so the refusal has to come from reading
    // the picture and not from its extension.
    const std::string broken = folder.file("broken.png");
    { std::FILE* out = std::fopen(broken.c_str(), "wb"); std::fputs("not a picture", out); std::fclose(out); }
    const auto error = s.setPicture(id, broken);
    ASSERT_TRUE(error);
    // rfind with position 0 matches only at the start, so this checks the fixed opening of the
    // message and leaves the detail after it free.
    EXPECT_EQ(error->rfind("تعذّر حفظ الصورة: ", 0), 0u);
    // After the failed attempt the item still points to the picture saved just before it.
    EXPECT_EQ(f.lookups->getItemById(id)->image_path, key);
    EXPECT_EQ(s.clearPicture(id), std::nullopt);
    EXPECT_FALSE(f.lookups->getItemById(id)->image_path);
}

TEST(ShortcutsEditor, BulkChangesOnlyWhatDiffersAndStopsAtAFailure) {
    EntryFixture f;
    // Codes run from I100 to I139. The first ten are already shown, which leaves 30 for the bulk
    // change to write.
    for (int i = 0; i < 40; ++i) f.item("I" + std::to_string(100 + i), "صنف", 1, {{"show_in_pos", i < 10 ? 1 : 0}});
    ShortcutsEditorState s(&f.file.db(), f.context);
    s.load();
    // The question counts all 40 listed items, while the outcome below counts only the 30 that had
    // to change.
    EXPECT_EQ(s.bulkQuestion(true), "تفعيل اختصار 40 صنف حسب التصفية الحالية؟");
    auto outcome = s.bulkToggle(true);
    EXPECT_EQ(outcome.saved, 30);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(s.bulkToggle(true).saved, 0);  // every listed item is already on

    // A save that fails half-way: the items before it stay saved, the count says so, the editor goes on.
    f.file.db().execute("CREATE TRIGGER no_off BEFORE UPDATE OF show_in_pos ON items WHEN NEW.code = 'I120' "
                        "BEGIN SELECT RAISE(ABORT, 'locked'); END");
    // All 40 are on at this point. I100 to I119 are switched off, I120 is refused by the trigger,
    // and the items after it are not tried, hence 20.
    outcome = s.bulkToggle(false);
    EXPECT_EQ(outcome.saved, 20);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->rfind("حُفظ 20 صنفاً ثم توقّف الحفظ: ", 0), 0u);
    // The busy mark has to be released on the failing path as well, or the editor would still
    // count as working.
    EXPECT_FALSE(s.busy());
    // The file agrees with the reported count: the failure did not roll back the 20 items saved
    // before it.
    EXPECT_EQ(f.file.count("SELECT COUNT(*) FROM items WHERE show_in_pos = 0"), 20);
}

}  // namespace
}  // namespace tesvar
