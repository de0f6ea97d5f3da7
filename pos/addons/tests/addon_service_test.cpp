// AddonService over a real company file: the walk up the item groups, the look-ups for one item and for a
// whole menu (counted statement by statement), the link guard, the saves that keep what they loaded, and the
// group delete in one batch with its audit row.
#include <gtest/gtest.h>

#include "access/audit/audit_log.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "accounting/tests/company_fixture.h"
#include "database/testing/thread_recording_gateway.h"
#include "pos/addons/addon_service.h"
#include "database/testing/counting_gateway.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// A small menu: item groups 4 (top) → 12 → 20, an item in 12 and one without a group, and add-on groups
// linked to the item, to 4 and to 20.
struct AddonMenu {
    // Each test that declares an AddonMenu gets its own. The numbers 4, 12 and 20 live only in the
    // codes; the real ids are what the inserts return, so tests have to go through these fields.
    CompanyFile file;
    std::int64_t top = 0, mid = 0, leaf = 0;
    std::int64_t burger = 0, water = 0;
    std::int64_t sauces = 0, sides = 0, leafOnly = 0, hidden = 0, empty = 0;

    AddonMenu() {
        DataGateway& db = file.db();
        top = db.execute("INSERT INTO item_groups (code, name) VALUES ('G4', 'مأكولات')");
        mid = db.execute("INSERT INTO item_groups (code, name, parent_id) VALUES ('G12', 'سندويتش', ?)", {top});
        leaf = db.execute("INSERT INTO item_groups (code, name, parent_id) VALUES ('G20', 'برجر', ?)", {mid});
        burger = file.addItem("B1");
        db.execute("UPDATE items SET name = 'برجر لحم', group_id = ? WHERE id = ?", {mid, burger});
        water = file.addItem("W1");
        sauces = group("صلصات");
        addon(sauces, "كتشب", 0);
        addon(sauces, "مايونيز", 1.5);
        addon(sauces, "قديم", 2, false);
        // The flags after the name are multi, required and active, so this group is single-choice
        // and required.
        sides = group("جانبية", false, true);
        addon(sides, "بطاطس", 5);
        leafOnly = group("للبرجر فقط");
        addon(leafOnly, "جبنة", 3);
        // Linked to the burger but switched off, so a look-up for the burger must leave it out.
        hidden = group("موقوفة", true, false, false);
        addon(hidden, "ثوم", 1);
        empty = group("فارغة");
        addon(empty, "موقوف", 1, false);
        link(sauces, burger, std::nullopt);
        link(sauces, std::nullopt, top);  // the same group reached twice
        link(sides, std::nullopt, top);
        link(leafOnly, std::nullopt, leaf);  // a sub-group of the item's group: not the item's
        link(hidden, burger, std::nullopt);
        link(empty, burger, std::nullopt);
    }
    // Look-ups order by g.id, so the order of these calls in the constructor is the order the
    // expected lists follow.
    std::int64_t group(const std::string& name, bool multi = true, bool required = false, bool active = true) {
        return file.db().execute("INSERT INTO addon_groups (name, is_multi, is_required, is_active) VALUES (?, ?, ?, ?)",
                                 {name, multi ? 1 : 0, required ? 1 : 0, active ? 1 : 0});
    }
    std::int64_t addon(std::int64_t g, const std::string& name, double price, bool active = true) {
        return file.db().execute("INSERT INTO addons (group_id, name, price, is_active) VALUES (?, ?, ?, ?)",
                                 {g, name, price, active ? 1 : 0});
    }
    void link(std::int64_t g, std::optional<std::int64_t> item, std::optional<std::int64_t> itemGroup) {
        file.db().execute("INSERT INTO addon_links (group_id, item_id, item_group_id) VALUES (?, ?, ?)",
                          {g, Value(item), Value(itemGroup)});
    }
};

std::vector<std::int64_t> groupIds(const std::vector<AddonGroup>& groups) {
    std::vector<std::int64_t> ids;
    for (const auto& g : groups) ids.push_back(g.id);
    return ids;
}

// The chain starts with the group itself and goes on upwards. With 12 → 4 → 12 it takes 12, then
// 4, then meets 12 again and stops at {12, 4}. An id of 0 counts as no group, both as the start
// and as a parent.
TEST(AddonChain, WalksUpAndStopsAtNoneZeroAndTheFirstRepeat) {
    const struct {
        const char* name;
        std::optional<std::int64_t> start;
        GroupParentMap parents;
        std::vector<std::int64_t> chain;
    } cases[] = {
        {"no group", std::nullopt, {{12, 4}}, {}},
        {"group 0", 0, {{0, 4}}, {}},
        {"up to the top", 12, {{12, 4}, {4, std::nullopt}}, {12, 4}},
        {"a parent 0 ends it", 12, {{12, 0}}, {12}},
        {"an id the map lacks has no parent", 99, {{12, 4}}, {99}},
        {"a cycle ends at the first repeat", 12, {{12, 4}, {4, 12}}, {12, 4}},
        {"its own parent", 5, {{5, 5}}, {5}},
    };
    for (const auto& c : cases) EXPECT_EQ(ancestorIdChain(c.start, c.parents), c.chain) << c.name;
}

TEST(AddonService, OneItemGetsItsOwnAndItsAncestorsGroupsOnceWithActiveAddons) {
    AddonMenu m;
    // The recorder wraps the file's gateway, so it sees what the service sends, while the test's
    // own statements through m.file.db() pass it by.
    testing::CountingGateway recorder(m.file.db());
    AddonService service(&recorder);

    const auto groups = service.addonGroupsForItem(m.burger, m.mid);
    // The burger sits in mid, so the chain is mid, top. Sauces is linked to the burger and to top
    // yet comes once, sides comes through top, and empty through the burger. leafOnly hangs on a
    // group below mid and hidden is inactive, so both stay out.
    EXPECT_EQ(groupIds(groups), (std::vector<std::int64_t>{m.sauces, m.sides, m.empty}));
    ASSERT_EQ(groups[0].addons.size(), 2u) << "the inactive add-on stays out of a look-up";
    EXPECT_EQ(groups[0].addons[0].name, "كتشب");
    EXPECT_EQ(groups[0].addons[1].price, 1.5);
    EXPECT_TRUE(groups[1].isRequired);
    EXPECT_FALSE(groups[1].isMulti);
    EXPECT_TRUE(groups[2].addons.empty()) << "an active group without active add-ons is still offered";

    const auto lookup = recorder.startingWith("SELECT DISTINCT g.*");
    ASSERT_EQ(lookup.size(), 1u);
    // The placeholders after IN follow the length of the chain, here two for mid and top. DISTINCT
    // is what merges a group reached by several links.
    EXPECT_EQ(lookup[0].sql,
              "SELECT DISTINCT g.* FROM addon_groups g JOIN addon_links l ON l.group_id = g.id WHERE g.is_active = 1 AND "
              "(l.item_id = ? OR l.item_group_id IN (?,?)) ORDER BY g.id");
    EXPECT_EQ(lookup[0].args, (Args{m.burger, m.mid, m.top}));

    // Without a group only the item's own links count; a loop in the tree still ends.
    EXPECT_EQ(groupIds(service.addonGroupsForItem(m.burger, std::nullopt)), (std::vector<std::int64_t>{m.sauces, m.empty}));
    // Makes mid the parent of top, so the walk goes mid, top, mid and must stop there. The loop
    // stays in place for the last check too, where leaf leads to mid and top. The water has no
    // group in the file, so the group passed in is what counts.
    m.file.db().execute("UPDATE item_groups SET parent_id = ? WHERE id = ?", {m.mid, m.top});
    EXPECT_EQ(groupIds(service.addonGroupsForItem(m.burger, m.mid)), (std::vector<std::int64_t>{m.sauces, m.sides, m.empty}));
    // An item of the sub-group gets the sub-group's group and its parents'.
    EXPECT_EQ(groupIds(service.addonGroupsForItem(m.water, m.leaf)), (std::vector<std::int64_t>{m.sauces, m.sides, m.leafOnly}));
}

TEST(AddonService, AMenuOfNineHundredItemsInThreeChunksWithTheSameAnswers) {
    AddonMenu m;
    testing::CountingGateway recorder(m.file.db());
    AddonService service(&recorder);

    EXPECT_TRUE(service.addonGroupsForItems({}).empty());
    EXPECT_EQ(recorder.statements(), 0u) << "no ids, no statement";

    // The burger comes twice: these 3 ids plus 898 made-up ones give 901 entries and 900 distinct
    // ids. The made-up ones start far above the ids of this small file.
    std::vector<std::int64_t> ids{m.burger, m.water, m.burger};
    for (std::int64_t id = 100000; ids.size() < 901; ++id) ids.push_back(id);  // 900 distinct ids, unknown ones too
    const auto byItem = service.addonGroupsForItems(ids);
    EXPECT_EQ(byItem.size(), 900u);
    EXPECT_EQ(groupIds(byItem.at(m.burger)), (std::vector<std::int64_t>{m.sauces, m.sides, m.empty}));
    // Holds because m.mid is the burger's stored group: the menu look-up reads the group from
    // items, while the single one is told it.
    EXPECT_EQ(byItem.at(m.burger), service.addonGroupsForItem(m.burger, m.mid)) << "the same records as for one item";
    EXPECT_TRUE(byItem.at(m.water).empty());
    EXPECT_TRUE(byItem.at(100000).empty()) << "an unknown item gets its entry";

    // Clears what the first call recorded, so the counts below belong to one call.
    recorder.reset();
    service.addonGroupsForItems(ids);
    const auto items = recorder.startingWith("SELECT id, group_id FROM items WHERE id IN (");
    ASSERT_EQ(items.size(), 3u);
    // Repeats are dropped before the split: 900 ids make 400 + 400 + 100, where 901 would end in
    // 101.
    EXPECT_EQ(items[0].args.size(), 400u);
    EXPECT_EQ(items[1].args.size(), 400u);
    EXPECT_EQ(items[2].args.size(), 100u);
    // Both kinds of link statement start alike and are told apart by their condition. Item links
    // are read once per chunk of ids, hence 3 times.
    std::size_t itemLinks = 0, groupLinks = 0;
    for (const auto& s : recorder.startingWith("SELECT g.*, l.item_id AS link_item")) {
        if (s.sql.find("l.item_id IN (") != std::string::npos) ++itemLinks;
        if (s.sql.find("l.item_group_id IS NOT NULL") != std::string::npos) ++groupLinks;
    }
    EXPECT_EQ(itemLinks, 3u);
    EXPECT_EQ(groupLinks, 1u) << "the links to item groups are read once per call";
    EXPECT_EQ(recorder.startingWith("SELECT id, parent_id FROM item_groups").size(), 1u);
    EXPECT_EQ(recorder.startingWith("SELECT * FROM addons WHERE group_id IN (").size(), 1u) << "one pass for the add-ons";

    // Without any link to an item group the parents are not read.
    m.file.db().execute("DELETE FROM addon_links WHERE item_group_id IS NOT NULL");
    recorder.reset();
    // Sides was linked to top alone and goes with that link; sauces stays through its direct link
    // to the burger.
    EXPECT_EQ(groupIds(service.addonGroupsForItems({m.burger}).at(m.burger)), (std::vector<std::int64_t>{m.sauces, m.empty}));
    EXPECT_TRUE(recorder.startingWith("SELECT id, parent_id FROM item_groups").empty());
}

TEST(AddonService, AttachGivesEveryRecordItsOwnListInChunks) {
    AddonMenu m;
    testing::CountingGateway recorder(m.file.db());
    AddonService service(&recorder);
    std::vector<AddonGroup> groups(2);
    // Two records share one id, and with 899 made-up ids the 901 records hold 900 distinct ones.
    groups[0].id = groups[1].id = m.sauces;
    for (std::int64_t id = 500000; groups.size() < 901; ++id) groups.push_back(AddonGroup{.id = id});
    // Passing false asks for inactive add-ons as well, so sauces has three: two active and the one
    // switched off.
    service.attachAddons(groups, false);
    EXPECT_EQ(groups[0].addons.size(), 3u) << "inactive ones too when asked";
    EXPECT_EQ(groups[1].addons, groups[0].addons);
    groups[0].addons.clear();
    EXPECT_EQ(groups[1].addons.size(), 3u);
    const auto chunks = recorder.startingWith("SELECT * FROM addons WHERE group_id IN (");
    ASSERT_EQ(chunks.size(), 3u) << "900 distinct ids";
    EXPECT_EQ(chunks[0].args.size(), 400u);
    EXPECT_EQ(chunks[2].args.size(), 100u);
    // The ending " ORDER BY id" is 12 characters long; without that clause the order of the
    // add-ons would be left to the database.
    EXPECT_EQ(chunks[0].sql.substr(chunks[0].sql.size() - 12), " ORDER BY id");
}

TEST(AddonService, LinksAreWrittenOnceAndCountedAndNamed) {
    AddonMenu m;
    AddonService service(&m.file.db());
    EXPECT_TRUE(service.addAddonLink(m.leafOnly, m.burger, std::nullopt));
    EXPECT_FALSE(service.addAddonLink(m.leafOnly, m.burger, std::nullopt)) << "a link that exists is not written again";
    // AddonMenu already linked leafOnly to leaf. In SQL a plain = on two NULLs is not true, so the
    // check for an existing link has to treat two empty item cells as equal.
    EXPECT_FALSE(service.addAddonLink(m.leafOnly, std::nullopt, m.leaf)) << "the empty item matches the empty cell";
    EXPECT_TRUE(service.addAddonLink(m.leafOnly, std::nullopt, m.mid));
    EXPECT_EQ(queryInt(m.file.db(), "SELECT COUNT(*) FROM addon_links WHERE group_id = ?", {m.leafOnly}), 3);
    EXPECT_EQ(service.countAddonLinks().at(m.leafOnly), 3);
    EXPECT_EQ(service.countAddonLinks().at(m.sauces), 2);

    const auto links = service.loadAddonLinks(m.leafOnly);
    ASSERT_EQ(links.size(), 3u);
    int named = 0;
    // The order of the links is not assumed. The link to leaf matches neither branch, so named
    // ends at 2 out of 3.
    for (const auto& l : links) {
        if (l.itemId) {
            EXPECT_EQ(l.itemName, "برجر لحم");
            EXPECT_FALSE(l.itemGroupId);
            ++named;
        } else if (l.itemGroupId == m.mid) {
            EXPECT_EQ(l.groupName, "سندويتش");
            ++named;
        }
    }
    EXPECT_EQ(named, 2);
}

TEST(AddonService, SavesWriteBackWhatWasLoadedAndDeletesTouchOnlyTheirRows) {
    AddonMenu m;
    testing::CountingGateway recorder(m.file.db());
    AddonService service(&recorder);
    // An add-on that stands for an item and is switched off, edited by name only, keeps both.
    m.file.db().execute("UPDATE addons SET item_id = ?, is_active = 0 WHERE group_id = ? AND name = 'كتشب'", {m.water, m.sauces});
    auto groups = service.loadAddonGroups();
    auto sauces = std::find_if(groups.begin(), groups.end(), [&](const AddonGroup& g) { return g.id == m.sauces; });
    ASSERT_NE(sauces, groups.end());
    ASSERT_EQ(sauces->addons.size(), 3u) << "the management list shows inactive add-ons";
    // The copy carries the item link and the off switch as loaded; saveAddon() has to write them
    // back and not fall back to defaults. A record with an id is updated, so the same id comes
    // back.
    Addon ketchup = sauces->addons[0];
    ketchup.name = "كتشب حار";
    EXPECT_EQ(service.saveAddon(ketchup), ketchup.id);
    const Row row = m.file.db().query("SELECT * FROM addons WHERE id = ?", {ketchup.id}).at(0);
    EXPECT_EQ(row.text("name"), "كتشب حار");
    EXPECT_EQ(toIntOrZero(row["item_id"]), m.water);
    EXPECT_EQ(toIntOrZero(row["is_active"]), 0);

    // loadAddonGroups() has to list the inactive group too, or there would be nothing here to
    // edit.
    AddonGroup hidden = *std::find_if(groups.begin(), groups.end(), [&](const AddonGroup& g) { return g.id == m.hidden; });
    hidden.name = "موقوفة مؤقتاً";
    service.saveAddonGroup(hidden);
    EXPECT_EQ(queryInt(m.file.db(), "SELECT is_active FROM addon_groups WHERE id = ?", {m.hidden}), 0);
    // Without an id the record is inserted as a new group. The sum of 2 below means that both
    // flags default to on.
    const std::int64_t fresh = service.saveAddonGroup(AddonGroup{.name = "مشروبات"});
    EXPECT_GT(fresh, m.empty);
    EXPECT_EQ(queryInt(m.file.db(), "SELECT is_active + is_multi FROM addon_groups WHERE id = ?", {fresh}), 2);

    const auto before = queryInt(m.file.db(), "SELECT COUNT(*) FROM addons");
    service.deleteAddon(ketchup.id);
    EXPECT_EQ(queryInt(m.file.db(), "SELECT COUNT(*) FROM addons"), before - 1);
    service.deleteAddonLink(service.loadAddonLinks(m.sides).at(0).id);
    EXPECT_EQ(queryInt(m.file.db(), "SELECT COUNT(*) FROM addon_links WHERE group_id = ?", {m.sides}), 0);
    EXPECT_EQ(queryInt(m.file.db(), "SELECT COUNT(*) FROM addon_groups WHERE id = ?", {m.sides}), 1);

    // The audit gateway outlives this test, so it is set back to null before the file goes away.
    // It points at the file and not at the recorder, so the audit row does not show up among the
    // recorded batches.
    setAuditGateway(testing::unowned(m.file.db()));
    recorder.reset();
    service.deleteAddonGroup(m.sauces);
    setAuditGateway(nullptr);
    ASSERT_EQ(recorder.batches().size(), 1u);
    // Rows that carry the group's id go first and the group itself last, all in one batch.
    EXPECT_EQ(recorder.batches()[0], (std::vector<SqlStatement>{{"DELETE FROM addons WHERE group_id = ?", {m.sauces}},
                                                             {"DELETE FROM addon_links WHERE group_id = ?", {m.sauces}},
                                                             {"DELETE FROM addon_groups WHERE id = ?", {m.sauces}}}));
    EXPECT_EQ(queryInt(m.file.db(), "SELECT COUNT(*) FROM addons WHERE group_id = ?", {m.sauces}), 0);
    EXPECT_EQ(queryInt(m.file.db(), "SELECT COUNT(*) FROM addon_links WHERE group_id = ?", {m.sauces}), 0);
    const Rows audit = m.file.db().query("SELECT * FROM audit_log WHERE action = 'addon_group_delete'");
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(toIntOrZero(audit[0]["entity_id"]), m.sauces);
    // The name is gone from addon_groups by now, so the service has to read it before the batch
    // runs.
    EXPECT_EQ(audit[0].text("details"), "صلصات");
}

TEST(AddonService, RefusedWithoutADatabase) {
    try {
        // FAIL() is reached only if the constructor accepts a null gateway; it is expected to
        // throw right there, before any query.
        AddonService service(nullptr);
        FAIL();
    } catch (const DbException& e) {
        EXPECT_NE(std::string(e.what()).find("لا يوجد اتصال بقاعدة البيانات"), std::string::npos);
    }
}

}  // namespace
}  // namespace tesvar
