// Item groups and units of measure: the group codes, the tree, the saves and the refused deletes.
#include <gtest/gtest.h>

#include <any>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/catalogue_lookups.h"
#include "inventory/tests/catalogue_fixture.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;

// A main group takes the highest whole-number main code plus one. A sub group takes its parent's
// code and a number of at least two digits: after 1209 comes 1210, or 1211 if 1210 is used by any
// group. After 399 the number grows to three digits, giving 3100.
TEST(ItemGroupCodes, MainAndSubGroupsTakeTheNextFreeCode) {
    struct Group {
        std::string code;
        // A parent has to stand earlier in the list than its sub groups, because its id is read
        // from the ids collected so far.
        int parent;  // index into the list + 1, 0 for a main group
    };
    struct Case {
        std::vector<Group> groups;
        int parent;  // the group to add under (index + 1), 0 for a main group
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, 0, "1"},
        {{{"1", 0}, {"2", 0}, {"A7", 0}}, 0, "3"},
        {{{"12", 0}, {"1201", 1}, {"1209", 1}}, 1, "1210"},
        {{{"12", 0}, {"1201", 1}, {"1209", 1}, {"1210", 0}}, 1, "1211"},  // used anywhere
        {{{"", 0}}, 1, "01"},
        {{{"3", 0}}, 1, "301"},
        {{{"3", 0}, {"399", 1}}, 1, "3100"},
        {{{"5", 0}, {"301", 1}}, 0, "6"},  // a sub group code is no main code
    };
    for (const Case& c : cases) {
        // A fresh file for each case, since codes left by another case would count as used.
        CatalogueFile file;
        std::vector<std::int64_t> ids;
        for (const Group& g : c.groups)
            ids.push_back(file.addGroup(g.code, "م", g.parent ? std::optional<std::int64_t>(ids[static_cast<std::size_t>(g.parent) - 1]) : std::nullopt));
        ItemCatalogLookups lookups(&file.db(), file.context());
        const std::optional<std::int64_t> parent = c.parent ? std::optional<std::int64_t>(ids[static_cast<std::size_t>(c.parent) - 1]) : std::nullopt;
        EXPECT_EQ(lookups.nextItemGroupCode(parent), c.expected) << c.expected;
    }
}

// An empty table must give a tree without roots, and a filled one must hang each sub group under
// its parent.
TEST(ItemGroups, TheTreeHangsSubGroupsUnderTheirParents) {
    CatalogueFile file;
    ItemCatalogLookups lookups(&file.db(), file.context());
    EXPECT_TRUE(lookups.loadGroupTree().roots().empty());
    // Groups are added out of code order, 2 before 1 and 202 before 201. The checks below
    // therefore pass only if roots and children are sorted by code and not by id.
    const std::int64_t food = file.addGroup("2", "أغذية");
    file.addGroup("1", "عام");
    file.addGroup("202", "ألبان", food);
    file.addGroup("201", "معلبات", food);
    const ParentTree tree = lookups.loadGroupTree();
    ASSERT_EQ(tree.roots().size(), 2u);
    EXPECT_EQ(tree.roots()[0]->code, "1");
    ASSERT_EQ(tree.roots()[1]->children.size(), 2u);
    EXPECT_EQ(tree.roots()[1]->children[0]->name, "معلبات");
    // The node carries its whole database row in a std::any. The cast must name exactly Row;
    // another type would throw std::bad_any_cast.
    EXPECT_EQ(std::any_cast<Row>(tree.roots()[1]->record).text("name"), "أغذية");
}

// An edit sends the full row back with two values replaced. Code, parent and both accounts must
// survive, and the id in the map makes the save an update that returns the same id.
TEST(ItemGroups, EditingKeepsCodeParentAndAccounts) {
    CatalogueFile file;
    const std::int64_t parent = file.addGroup("4", "أب");
    const std::int64_t id = file.addGroup("401", "قديم", parent);
    file.db().execute("UPDATE item_groups SET sales_account_id = 41, inventory_account_id = 1232 WHERE id = ?", {id});
    ItemCatalogLookups lookups(&file.db(), file.context());
    const Row row = *lookups.itemGroupById(id);
    ValueMap map;
    // Copies every column of the loaded row, id included, and swaps only name and color.
    for (std::size_t i = 0; i < row.size(); ++i) {
        const std::string& c = row.columns()[i];
        map.emplace_back(c, c == "name" ? Value("جديد") : c == "color" ? Value("teal") : row[i]);
    }
    EXPECT_EQ(lookups.saveItemGroup(map), id);
    const Row saved = *lookups.itemGroupById(id);
    EXPECT_EQ(saved.text("name"), "جديد");
    EXPECT_EQ(saved.text("color"), "teal");
    EXPECT_EQ(saved.text("code"), "401");
    EXPECT_EQ(saved["parent_id"], Value(parent));
    EXPECT_EQ(saved["sales_account_id"], Value(41));
    EXPECT_EQ(saved["inventory_account_id"], Value(1232));
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM audit_log WHERE action = 'update' AND entity = 'item_groups'"), 1);
}

// Each refused group has one reason only: the first has a sub group but no items, the second has
// items but no sub groups.
TEST(ItemGroups, ADeleteIsRefusedForSubGroupsAndForItemsActiveOrNot) {
    CatalogueFile file;
    const std::int64_t parent = file.addGroup("1", "أب");
    file.addGroup("101", "ابن", parent);
    const std::int64_t holding = file.addGroup("2", "مواد");
    // i % 2 makes items 0 and 2 inactive and items 1 and 3 active. The message must say 4, so
    // inactive items block the delete as well.
    for (int i = 0; i < 4; ++i) file.addItem("I" + std::to_string(i), "م", {{"group_id", holding}, {"is_active", i % 2}});
    const std::int64_t empty = file.addGroup("3", "فارغة");
    ItemCatalogLookups lookups(&file.db(), file.context());
    const std::string before = file.dump();
    EXPECT_EQ(lookups.deleteItemGroup(parent), "لا يمكن الحذف: للمجموعة مجموعات فرعية");
    EXPECT_EQ(lookups.deleteItemGroup(holding), "لا يمكن الحذف: في المجموعة 4 مادة");
    EXPECT_EQ(file.dump(), before);
    EXPECT_FALSE(lookups.deleteItemGroup(empty));
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM item_groups WHERE id = ?", {empty}), 0);
    // One audit row for three attempts: only the delete that went through is recorded.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM audit_log WHERE action = 'delete' AND entity = 'item_groups'"), 1);
}

TEST(ItemGroups, ThePaletteKeys) {
    EXPECT_EQ(itemGroupPalette().size(), 12u);
    EXPECT_EQ(itemGroupPalette().front().key, "red");
    EXPECT_EQ(itemGroupPalette().back().key, "olive");
    // Spaces around the key are ignored, while a hex colour or no value is not a palette key.
    EXPECT_TRUE(hasPaletteColour(std::string(" teal ")));
    EXPECT_FALSE(hasPaletteColour(std::string("#123456")));
    EXPECT_FALSE(hasPaletteColour(std::nullopt));
}

// The unit is in use whichever of the six unit columns names it.
TEST(Units, ADeleteLooksAtAllSixUnitColumns) {
    // Items refer to a unit by its name, not by its id. Each case puts the name in one column
    // only, so a column left out of the search would let the delete through.
    struct Case {
        const char* column;
        int items;
    };
    for (const Case& c : {Case{"unit1", 1}, Case{"unit2", 2}, Case{"unit3", 1}, Case{"unit4", 1}, Case{"unit5", 3}, Case{"unit6", 1}}) {
        CatalogueFile file;
        const std::int64_t box = file.addUnit("صندوق", "Box");
        for (int i = 0; i < c.items; ++i) file.addItem("I" + std::to_string(i), "م", {{c.column, "صندوق"}});
        ItemCatalogLookups lookups(&file.db(), file.context());
        // The number in the message counts items. The cases vary it from 1 to 3, so a fixed number
        // would not pass.
        EXPECT_EQ(lookups.deleteUnit(box), "لا يمكن الحذف: الوحدة مستعملة في " + std::to_string(c.items) + " مادة — أوقفها بدل حذفها")
            << c.column;
        EXPECT_EQ(file.count("SELECT COUNT(*) FROM units"), 1);
    }
    CatalogueFile file;
    const std::int64_t unused = file.addUnit("طن");
    ItemCatalogLookups lookups(&file.db(), file.context());
    EXPECT_FALSE(lookups.deleteUnit(unused));
    EXPECT_FALSE(lookups.deleteUnit(unused));  // gone already: nothing to refuse
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM units"), 0);
}

// Follows three units through insert, stop and rename. A unit with no Latin name and one with an
// empty Latin name are both left out of the translations, so only the first appears there.
TEST(Units, NamesTranslationsAndStopping) {
    CatalogueFile file;
    ItemCatalogLookups lookups(&file.db(), file.context());
    const std::int64_t piece = lookups.insertUnit("قطعة", std::string("Piece"));
    const std::int64_t carton = lookups.insertUnit("كرتونة", std::nullopt);
    lookups.insertUnit("لتر", std::string(""));
    EXPECT_EQ(lookups.loadUnitTranslations(), (std::map<std::string, std::string>{{"قطعة", "Piece"}}));
    lookups.setUnitActive(piece, false);
    // The stopped unit leaves the active names but stays in the full list, which is why the carton
    // is still at index 1 below.
    EXPECT_EQ(lookups.listActiveUnitNames(), (std::vector<std::string>{"كرتونة", "لتر"}));
    lookups.updateUnit(carton, "كرتون", std::string("Carton"));
    EXPECT_EQ(lookups.listUnits()[1].text("name_lat"), "Carton");
    // Three inserts, one stop and one update make five audit rows.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM audit_log WHERE entity = 'units'"), 5);
}

// Every write must check the right before touching the file. The unit and the group exist and the
// new values are usable, so the withheld right is what causes each refusal.
TEST(CatalogueWrites, WithoutTheRightNothingChanges) {
    CatalogueFile file;
    // The fixture inserts directly into the tables, so the rows can be prepared even though the
    // lookups below may not write.
    const std::int64_t unit = file.addUnit("قطعة");
    const std::int64_t group = file.addGroup("1", "عام");
    ItemCatalogLookups lookups(&file.db(), file.context({.canEdit = false}));
    const std::string before = file.dump();
    EXPECT_THROW(lookups.insertUnit("دستة", std::nullopt), ValidationError);
    EXPECT_THROW(lookups.updateUnit(unit, "ق", std::nullopt), ValidationError);
    EXPECT_THROW(lookups.setUnitActive(unit, false), ValidationError);
    EXPECT_THROW(lookups.deleteUnit(unit), ValidationError);
    EXPECT_THROW(lookups.saveItemGroup({{"code", "2"}, {"name", "ب"}}), ValidationError);
    EXPECT_THROW(lookups.deleteItemGroup(group), ValidationError);
    EXPECT_EQ(file.dump(), before);
    // Reading needs no edit right.
    EXPECT_NO_THROW(lookups.listUnits());
}

}  // namespace
}  // namespace tesvar
