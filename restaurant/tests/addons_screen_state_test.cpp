// The add-ons management screen's state over a real company file: which group a reload selects, the row
// texts, the saves that keep what another writer set, and the link picker's tree.
#include <gtest/gtest.h>

#include "accounting/tests/company_fixture.h"
#include "core/format/numbers.h"
#include "database/testing/thread_recording_gateway.h"
#include "restaurant/addons/addons_screen_state.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// Drives AddonsScreenState over a real company file seeded with three groups, the first of them
// holding two add-ons. The tests load through reload, which picks an id, fetches with it and
// applies the result; saves and deletes go to the file, so a test reloads before it reads their
// effect from the state. The group last selected outlives the state object, which is why the
// fixture forgets it first: otherwise one test's choice could decide the first selection of the
// next. Plain SQL stands in for another writer.
struct AddonsScreenFile {
    CompanyFile file;
    std::shared_ptr<DataGateway> gateway = testing::unowned(file.db());
    std::int64_t sauces = 0, drinks = 0, sizes = 0;
    AddonsScreenFile() {
        AddonsScreenState::forgetRememberedGroup();
        sauces = file.db().execute("INSERT INTO addon_groups (name) VALUES ('صلصات')");
        // The one group seeded as single-choice and required; the other two take the column
        // defaults, which is why its subtitle carries two extra words later.
        drinks = file.db().execute("INSERT INTO addon_groups (name, is_multi, is_required) VALUES ('مشروبات', 0, 1)");
        sizes = file.db().execute("INSERT INTO addon_groups (name) VALUES ('أحجام')");
        // One zero price and one fractional price, for the two ways a price is written: a word for
        // free, and a number with two decimals.
        file.db().execute("INSERT INTO addons (group_id, name, price) VALUES (?, 'كتشب', 0), (?, 'مايونيز', 1.5)", {sauces, sauces});
    }
    void reload(AddonsScreenState& state, std::optional<std::int64_t> given = std::nullopt) {
        state.apply(state.fetch(state.idToSelect(given)));
    }
};

TEST(AddonsScreen, AReloadSelectsTheGivenTheCurrentTheRememberedOrTheFirstGroup) {
    AddonsScreenFile f;
    {
        // The inner block destroys this state, so the next one can learn of the drinks group only
        // from what is remembered outside the object.
        AddonsScreenState state(f.gateway);
        EXPECT_TRUE(state.loading());
        f.reload(state);
        EXPECT_FALSE(state.loading());
        EXPECT_EQ(state.selected()->id, f.sauces) << "the first group";
        f.reload(state, f.drinks);
        EXPECT_EQ(state.selected()->id, f.drinks);
        f.reload(state);
        EXPECT_EQ(state.selected()->id, f.drinks) << "the current one stays";
    }
    {
        AddonsScreenState reopened(f.gateway);
        f.reload(reopened);
        EXPECT_EQ(reopened.selected()->id, f.drinks) << "remembered from the screen opened before";
        // After the delete both the current and the remembered id name a missing group; the reload
        // has to fall back to a group that exists.
        reopened.deleteGroup(f.drinks);
        f.reload(reopened);
        EXPECT_EQ(reopened.selected()->id, f.sauces) << "the selected group gone: the first remaining";
    }
    {
        // Sauces was selected last, so it is also the remembered id. Deleting it before a new
        // state opens tests the fallback when there is no current selection either.
        f.file.db().execute("DELETE FROM addon_groups WHERE id = ?", {f.sauces});
        AddonsScreenState reopened(f.gateway);
        f.reload(reopened);
        EXPECT_EQ(reopened.selected()->id, f.sizes) << "the remembered group gone: the first one";
        reopened.deleteGroup(f.sizes);
        f.reload(reopened);
        EXPECT_FALSE(reopened.selected());
        EXPECT_TRUE(reopened.groups().empty());
    }
}

TEST(AddonsScreen, RowTextsAndLinks) {
    AddonsScreenFile f;
    const auto burger = f.file.addItem("B1");
    f.file.db().execute("UPDATE items SET name = 'برجر' WHERE id = ?", {burger});
    const auto food = f.file.db().execute("INSERT INTO item_groups (code, name) VALUES ('1', 'مأكولات')");
    const auto sandwiches = f.file.db().execute("INSERT INTO item_groups (code, name, parent_id) VALUES ('11', 'سندويتش', ?)", {food});
    f.file.db().execute("INSERT INTO item_groups (code, name) VALUES ('2', 'حلويات')");
    AddonsScreenState state(f.gateway);
    f.reload(state);
    // Two add-ons without special flags give the count alone; the empty group, required and
    // single-choice, gives 0 and both words.
    const struct {
        std::int64_t id;
        const char* subtitle;
    } rows[] = {{f.sauces, "2 إضافة"}, {f.drinks, "0 إضافة · إلزامية · اختيار واحد"}};
    for (const auto& r : rows)
        for (const auto& g : state.groups())
            if (g.id == r.id) EXPECT_EQ(AddonsScreenState::groupSubtitle(g), r.subtitle);
    EXPECT_EQ(AddonsScreenState::addonPriceText(state.selected()->addons[0]), "مجانية");
    EXPECT_EQ(AddonsScreenState::addonPriceText(state.selected()->addons[1]), "1.50");
    EXPECT_EQ(state.addonsCardTitle(), "إضافات «صلصات»");
    EXPECT_EQ(state.deleteGroupMessage(), "ستُحذف المجموعة «صلصات» بكل إضافاتها وارتباطاتها.");

    // Linking the same item twice returns false the second time and adds nothing: the count after
    // the reload is 2, one item link and one item group link.
    EXPECT_TRUE(state.linkItem(f.sauces, burger));
    EXPECT_FALSE(state.linkItem(f.sauces, burger)) << kAddonLinkExists;
    EXPECT_TRUE(state.linkItemGroup(f.sauces, sandwiches));
    f.reload(state);
    EXPECT_EQ(state.linkCount(f.sauces), 2);
    EXPECT_EQ(state.linkCount(f.drinks), 0);
    ASSERT_EQ(state.links().size(), 2u);
    for (const auto& link : state.links()) {
        if (link.itemId) {
            EXPECT_EQ(AddonsScreenState::linkTitle(link), "برجر");
            EXPECT_EQ(AddonsScreenState::linkSubtitle(link), "صنف بعينه");
        } else {
            EXPECT_EQ(AddonsScreenState::linkTitle(link), "سندويتش");
            EXPECT_EQ(AddonsScreenState::linkSubtitle(link), "كل أصناف المجموعة وفروعها");
        }
    }
    EXPECT_EQ(state.linkedItemGroupIds(), (std::set<std::int64_t>{sandwiches}));
    // The item group goes while a link still points to it, so the title has no name left to show
    // and becomes a dash.
    f.file.db().execute("DELETE FROM item_groups WHERE id = ?", {sandwiches});
    f.reload(state);
    for (const auto& link : state.links())
        if (!link.itemId) EXPECT_EQ(AddonsScreenState::linkTitle(link), "—") << "a linked group that is gone";

    // Sandwiches was the only child of the first group, so after its deletion two top-level groups
    // remain and neither has anything to unfold.
    const auto tree = state.itemGroupTree();
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].name, "مأكولات");
    EXPECT_FALSE(tree[0].hasChildren) << "its sub-group is gone";
    EXPECT_EQ(tree[1].name, "حلويات");
}

TEST(AddonsScreen, EditsKeepTheItemLinkAndTheActiveFlagTheyLoaded) {
    AddonsScreenFile f;
    const auto water = f.file.addItem("W1");
    // Both values are set before the load, and neither is touched through the form, so a save that
    // wrote defaults would lose the item or switch the add-on on again.
    f.file.db().execute("UPDATE addons SET item_id = ?, is_active = 0 WHERE name = 'كتشب'", {water});
    f.file.db().execute("UPDATE addon_groups SET is_active = 0 WHERE id = ?", {f.sizes});
    AddonsScreenState state(f.gateway);
    f.reload(state);
    const Addon ketchup = state.selected()->addons[0];
    AddonForm form = AddonsScreenState::addonFormFor(&ketchup);
    EXPECT_EQ(form.price, "0.00");
    form.name = " كتشب حار ";
    // The loaded row goes in beside the form: it tells the save which add-on to update. The spaces
    // typed around the name are trimmed.
    EXPECT_TRUE(state.saveAddon(form, f.sauces, ketchup));
    const Row row = f.file.db().query("SELECT * FROM addons WHERE id = ?", {ketchup.id}).at(0);
    EXPECT_EQ(row.text("name"), "كتشب حار");
    EXPECT_EQ(toIntOrZero(row["item_id"]), water);
    EXPECT_EQ(toIntOrZero(row["is_active"]), 0);

    // A price that is no number is stored as 0 and does not stop the save, while a name of spaces
    // stops it even with a good price.
    const struct {
        const char* name;
        const char* price;
        bool saved;
        double stored;
    } fresh[] = {{"ثوم", "abc", true, 0}, {"  ", "5", false, 0}, {"مخلل", "2.5", true, 2.5}};
    for (const auto& n : fresh) {
        const auto before = queryInt(f.file.db(), "SELECT COUNT(*) FROM addons");
        EXPECT_EQ(state.saveAddon({n.name, n.price}, f.sauces, std::nullopt), n.saved) << n.name;
        EXPECT_EQ(queryInt(f.file.db(), "SELECT COUNT(*) FROM addons"), before + (n.saved ? 1 : 0)) << n.name;
        if (n.saved) {
            // The highest id is the row just inserted, since the count has already shown that
            // exactly one was added.
            const Row a = f.file.db().query("SELECT * FROM addons ORDER BY id DESC LIMIT 1").at(0);
            EXPECT_EQ(toDoubleOrZero(a["price"]), n.stored);
            EXPECT_TRUE(a["item_id"].isNull()) << "a new add-on stands for no item";
            EXPECT_EQ(toIntOrZero(a["is_active"]), 1);
        }
    }

    f.reload(state, f.sizes);
    // With true the form starts from the selected group, so the reload onto sizes must come first;
    // with false, as used below, it starts a new group.
    AddonGroupForm group = state.groupFormFor(true);
    group.name = "الأحجام";
    group.isRequired = true;
    EXPECT_EQ(state.saveGroup(group, *state.selected()), f.sizes);
    EXPECT_EQ(queryInt(f.file.db(), "SELECT is_active FROM addon_groups WHERE id = ?", {f.sizes}), 0)
        << "an edit keeps a group switched off elsewhere";
    EXPECT_FALSE(state.saveGroup({"   ", true, false}, std::nullopt)) << "a blank name saves nothing";
    // Asks two things at once: a new group's form must start with an empty name, or the nameless
    // form is passed instead, saves nothing and fails the assertion below.
    const auto added = state.saveGroup(state.groupFormFor(false).name.empty() ? AddonGroupForm{"حلويات"} : AddonGroupForm{}, std::nullopt);
    ASSERT_TRUE(added);
    // Each flag is 0 or 1, so a sum of 2 means that a new group is both active and multi-choice.
    EXPECT_EQ(queryInt(f.file.db(), "SELECT is_active + is_multi FROM addon_groups WHERE id = ?", {*added}), 2);
}

}  // namespace
}  // namespace tesvar
