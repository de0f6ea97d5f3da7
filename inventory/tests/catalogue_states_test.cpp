// The units screen's and the groups panel's states: their texts, refusals and the rights they re-test.
#include <gtest/gtest.h>

#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_groups_state.h"
#include "inventory/catalogue/items_list_state.h"
#include "inventory/catalogue/units_state.h"
#include "inventory/tests/catalogue_fixture.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;

// Restores the interface language and the unit dictionary a test changed.
struct EnglishForTheTest {
    // tr is expected to give translations in English, so the tests that check them switch the
    // language first.
    EnglishForTheTest() { setUiLanguage("en"); }
    // Language and dictionary outlive a single test. Restoring them in the destructor also covers
    // an ASSERT that leaves the test early.
    ~EnglishForTheTest() {
        setUiLanguage("ar");
        setRuntimeDictionary({});
    }
};

TEST(UnitsState, ListTextsAndAnEmptyList) {
    CatalogueFile file;
    UnitsScreenState state(file.shared(), file.context());
    // Construction reads nothing: the state counts as loading until loadUnits has run.
    EXPECT_TRUE(state.loading());
    state.loadUnits();
    EXPECT_FALSE(state.loading());
    EXPECT_TRUE(state.rows().empty());
    EXPECT_EQ(state.countText(), "0 وحدة");
    file.addUnit("صندوق", "Box");
    file.addUnit("دستة");
    file.db().execute("UPDATE units SET is_active = 0 WHERE name = 'دستة'");
    // The rows are a copy from the last load, so units added straight to the file appear only
    // after another load.
    state.loadUnits();
    ASSERT_EQ(state.rows().size(), 2u);
    EXPECT_EQ(UnitsScreenState::subtitle(state.rows()[0]), "Box · فعّالة");
    // Without a Latin name the subtitle is the state alone, with no separator in front.
    EXPECT_EQ(UnitsScreenState::subtitle(state.rows()[1]), "موقوفة");
    EXPECT_FALSE(UnitsScreenState::isActive(state.rows()[1]));
    // The same editor serves both cases: no row gives the title for a new unit, a row gives the
    // edit title and fills in its values.
    EXPECT_EQ(state.editorFor(std::nullopt).title(), "وحدة قياس جديدة");
    EXPECT_EQ(state.editorFor(state.rows()[0]).title(), "تعديل وحدة القياس");
    EXPECT_EQ(state.editorFor(state.rows()[0]).nameLat, "Box");
}

TEST(UnitsState, SavingTrimsRefusesBlanksAndTranslatesAtOnce) {
    CatalogueFile file;
    UnitsScreenState state(file.shared(), file.context());
    state.loadUnits();
    // A name of blanks is refused quietly: false is returned, nothing is written and no toast is
    // raised, unlike a refusal for a missing right.
    EXPECT_FALSE(state.saveFromEditor({.name = "   ", .nameLat = "X"}));
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM units"), 0);
    EXPECT_FALSE(state.toast());

    EnglishForTheTest english;
    // Both names lose their outer blanks before they are stored, so the lookup below works with
    // the trimmed name.
    ASSERT_TRUE(state.saveFromEditor({.name = " صندوقنا ", .nameLat = " Our box "}));
    ASSERT_EQ(state.rows().size(), 1u);
    EXPECT_EQ(state.rows()[0].text("name"), "صندوقنا");
    EXPECT_EQ(state.rows()[0].text("name_lat"), "Our box");
    // No dictionary is loaded here by hand, so the save itself must have made the new pair
    // available to tr.
    EXPECT_EQ(tr("صندوقنا"), "Our box");

    // The editor is filled from the existing row, so the save changes that unit and does not add a
    // second one.
    UnitEditorState cleared = state.editorFor(state.rows()[0]);
    cleared.nameLat = "  ";
    ASSERT_TRUE(state.saveFromEditor(cleared));
    // A Latin name of blanks is stored as null, not as an empty string. The old translation goes
    // with it, and tr falls back to the text it was given.
    EXPECT_TRUE(state.rows()[0]["name_lat"].isNull());
    EXPECT_EQ(tr("صندوقنا"), "صندوقنا");
}

// Stopping a unit that is in use is allowed, deleting it is not; the unused unit shows that a
// delete can succeed.
TEST(UnitsState, SwitchingAndDeletingWithTheirRefusals) {
    CatalogueFile file;
    const std::int64_t carton = file.addUnit("كرتونة");
    const std::int64_t ton = file.addUnit("طن");
    // The use is recorded by name in unit4, while the screen test uses unit6, so the check for use
    // must look at more than one unit column.
    file.addItem("1", "م", {{"unit4", "كرتونة"}});
    UnitsScreenState state(file.shared(), file.context());
    state.loadUnits();
    ASSERT_TRUE(state.setActive(carton, false));
    EXPECT_EQ(UnitsScreenState::subtitle(state.rows()[0]), "موقوفة");
    // Being stopped does not lift the refusal: the item still names the unit.
    EXPECT_FALSE(state.deleteUnit(carton));
    ASSERT_TRUE(state.toast());
    EXPECT_TRUE(state.toast()->error);
    EXPECT_EQ(state.toast()->text, "لا يمكن الحذف: الوحدة مستعملة في 1 مادة — أوقفها بدل حذفها");
    EXPECT_EQ(state.rows().size(), 2u);
    // A toast stays until it is cleared. Without this line the old refusal would still be there
    // when the successful delete is checked for leaving none.
    state.clearToast();
    EXPECT_TRUE(state.deleteUnit(ton));
    EXPECT_FALSE(state.toast());
    EXPECT_EQ(state.rows().size(), 1u);
}

// A screen disables its buttons, but these methods can be called without it, so each one has to
// check the right itself.
TEST(UnitsState, EveryWritingActionRetestsTheRight) {
    CatalogueFile file;
    const std::int64_t unit = file.addUnit("قطعة");
    UnitsScreenState state(file.shared(), file.context({.canEdit = false}));
    state.loadUnits();
    // Taken before the three attempts and compared after them, so a write to something other than
    // the units would show up too.
    const std::string before = file.dump();
    EXPECT_FALSE(state.saveFromEditor({.name = "دستة"}));
    EXPECT_EQ(state.toast()->text, "لا تملك صلاحية تعديل المواد");
    EXPECT_FALSE(state.setActive(unit, false));
    EXPECT_FALSE(state.deleteUnit(unit));
    EXPECT_TRUE(state.toast()->error);
    EXPECT_EQ(file.dump(), before);
}

TEST(ItemGroupsState, NewMainAndSubGroupsWithTheirCodesColoursAndImages) {
    CatalogueFile file;
    ItemGroupsState state(file.shared(), file.context());
    state.loadGroups();
    EXPECT_TRUE(state.lines().empty());
    // A sub-group hangs under the selected group, and nothing is selected yet.
    EXPECT_FALSE(state.canAddSubGroup());
    // The flag chooses the kind: false gives a main group, true a sub-group of the selected one.
    ItemGroupEditorState main = state.editorForNew(false);
    EXPECT_EQ(main.title(), "مجموعة رئيسية جديدة");
    EXPECT_TRUE(main.noColourChosen());
    main.name = "  أغذية ";
    main.colour = "green";
    main.imagePath = "grp-1.png";
    ASSERT_TRUE(state.saveFromEditor(main));
    ASSERT_EQ(state.lines().size(), 1u);
    // The code was never typed: the state gives the first main group 1, and the first sub-group
    // below it gets 101.
    EXPECT_EQ(state.lines()[0].code, "1");
    EXPECT_EQ(state.lines()[0].name, "أغذية");
    EXPECT_EQ(state.lines()[0].row.text("color"), "green");

    // The selection decides the parent of the next group, so it has to be set before the sub-group
    // editor is made.
    state.selectGroup(state.lines()[0].id);
    ItemGroupEditorState sub = state.editorForNew(true);
    EXPECT_EQ(sub.title(), "مجموعة فرعية جديدة");
    sub.name = "ألبان";
    ASSERT_TRUE(state.saveFromEditor(sub));
    ASSERT_EQ(state.lines().size(), 2u);
    EXPECT_EQ(state.lines()[1].code, "101");
    EXPECT_EQ(state.lines()[1].depth, 1);
    EXPECT_TRUE(state.lines()[1].row["color"].isNull());  // no colour is stored as none

    // Editing: a colour that is not a palette key shows no swatch chosen and stays unless another is chosen;
    // removing the image stores none; the code and parent stay.
    file.db().execute("UPDATE item_groups SET color = '#ABCDEF' WHERE code = '1'");
    // The colour was changed straight in the file and no load follows, yet the editor sees it: the
    // last loaded line held green, which would have shown a swatch as chosen. So the editor reads
    // the row anew.
    auto edit = state.editorForSelected();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->title(), "تعديل المجموعة");
    EXPECT_TRUE(edit->noColourChosen());
    edit->name = "مواد غذائية";
    // An empty optional means no image and is stored as null over the earlier grp-1.png.
    edit->imagePath.reset();
    ASSERT_TRUE(state.saveFromEditor(*edit));
    // Showing no swatch as chosen does not mean clearing the colour: the unknown value passes
    // through the edit untouched.
    EXPECT_EQ(state.lines()[0].row.text("color"), "#ABCDEF");
    EXPECT_TRUE(state.lines()[0].row["image_path"].isNull());
    EXPECT_EQ(state.lines()[0].code, "1");

    ItemGroupEditorState blank = state.editorForNew(false);
    blank.name = "   ";
    // As with units, a blank name is refused without a toast and without a new line.
    EXPECT_FALSE(state.saveFromEditor(blank));
    EXPECT_EQ(state.lines().size(), 2u);
    EXPECT_FALSE(state.toast());
}

TEST(ItemGroupsState, DeletingTheSelectedGroup) {
    CatalogueFile file;
    const std::int64_t parent = file.addGroup("1", "أب");
    const std::int64_t child = file.addGroup("101", "ابن", parent);
    // The item is inactive but still belongs to the group, so it must block the delete and be
    // counted as 1.
    file.addItem("A", "م", {{"group_id", child}, {"is_active", 0}});
    ItemGroupsState state(file.shared(), file.context());
    state.loadGroups();
    state.selectGroup(parent);
    // The parent holds no item directly; the sub-group alone is the reason for this refusal.
    EXPECT_FALSE(state.deleteSelectedGroup());
    EXPECT_EQ(state.toast()->text, "لا يمكن الحذف: للمجموعة مجموعات فرعية");
    state.selectGroup(child);
    EXPECT_FALSE(state.deleteSelectedGroup());
    EXPECT_EQ(state.toast()->text, "لا يمكن الحذف: في المجموعة 1 مادة");
    // A refused delete keeps the selection, so the same group can be tried again once its item is
    // gone.
    EXPECT_EQ(state.selectedGroupId(), child);

    file.db().execute("DELETE FROM items");
    // A delete that succeeds raises a toast that is not an error and clears the selection, since
    // the selected group no longer exists.
    EXPECT_TRUE(state.deleteSelectedGroup());
    EXPECT_EQ(state.toast()->text, "حُذفت المجموعة");
    EXPECT_FALSE(state.toast()->error);
    EXPECT_FALSE(state.selectedGroupId());
    EXPECT_EQ(state.lines().size(), 1u);

    state.selectGroup(parent);
    ItemGroupsState clerk(file.shared(), file.context({.canEdit = false}));
    clerk.loadGroups();
    // By now the parent has neither sub-groups nor items, so the missing right is the only reason
    // left to refuse the delete.
    clerk.selectGroup(parent);
    EXPECT_FALSE(clerk.deleteSelectedGroup());
    EXPECT_EQ(clerk.toast()->text, "لا تملك صلاحية تعديل المواد");
    ItemGroupEditorState fresh = clerk.editorForNew(false);
    fresh.name = "جديدة";
    EXPECT_FALSE(clerk.saveFromEditor(fresh));
    // One group remains: the refused delete removed nothing and the refused save added nothing.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM item_groups"), 1);
}

// One state is carried through the group, the text and the inactive switch in turn, so each filter
// must be lifted before the next is tried.
TEST(ItemsListState, TheSelectedGroupTheTextAndTheBalances) {
    CatalogueFile file;
    const std::int64_t g = file.addGroup("1", "عام");
    const std::int64_t a = file.addItem("1", "زيت", {{"group_id", g}});
    file.addItem("2", "زيت ذرة", {{"item_type", "service"}});
    file.addItem("3", "سكر", {{"is_active", 0}});
    // The balance is kept in the stock table, not on the item, and onHand has to bring it in for
    // the listed item.
    file.db().execute("INSERT INTO stock (item_id, warehouse_id, qty) VALUES (?, 1, 4)", {a});
    ItemsListState state(file.shared(), file.context());
    state.reloadItemsList();
    // Three items exist, but the inactive one is left out until it is asked for.
    EXPECT_EQ(state.total(), 2);
    // Two items have a word of their own in Arabic, so the text carries no digit.
    EXPECT_EQ(state.countText(), "مادتان");
    EXPECT_EQ(state.onHand(a), 4);
    EXPECT_EQ(ItemsListState::typeText(state.items()[1]), "خدمية");
    // The list is filtered again at once; no reload call is needed here.
    state.selectGroup(g);
    EXPECT_EQ(state.items().size(), 1u);
    // No group means the items of all groups.
    state.selectGroup(std::nullopt);
    // The text stands at the end of the item's name, so the search is not limited to how a name
    // begins.
    state.setSearchText("ذرة");
    EXPECT_EQ(state.items().size(), 1u);
    state.setSearchText("س");  // one character searches nothing new
    // The one result of the previous search stays. Searched by name, this letter would match no
    // active item and the list would be empty.
    EXPECT_EQ(state.items().size(), 1u);
    state.setSearchText("");
    state.setShowInactive(true);
    // Text and group are both lifted by now, so the inactive item brings the total from 2 to 3.
    EXPECT_EQ(state.total(), 3);
}

}  // namespace
}  // namespace tesvar
