// Items entered on two devices with the code the program gives, through the fault proxy: both online at the
// same moment, one cut off, or both cut off and linked back over a link that loses replies. Each arrives with
// its own code, nothing is listed as a conflict. Online the code goes on in the company's series (one series,
// or the group's code and four digits); a device cut off keeps its part in the code, so two devices never give
// one code twice.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/synced_devices.h"
#include "inventory/catalogue/catalogue_lookups.h"
#include "inventory/catalogue/item_card_state.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/manufacturing/bom_screen_state.h"
#include "inventory/manufacturing/manufacturing_service.h"

namespace tesvar {
namespace {

using testing::Link;
using testing::SyncedDevices;

// Runs one course for items, item groups and bills of materials: seed the company on the server,
// let both devices catch up, have each add a record under the case's link, then read the server
// directly. The checks need that order, since a device must hold the seeded records before it is
// cut off. Total and distinct codes must agree, and the shape of each code must match whether its
// device was online. CodesCase is shared by the three suites, and GroupCodesTest takes perGroup to
// mean a group added under a parent.
struct CodesCase {
    const char* name;
    Link link;
    bool perGroup;   // codes follow the group's code ("01" then four digits)
    bool onTheCard;  // entered on the item card, its proposed code left as it was
};

// Holds no state of its own: the server and devices are made inside the test body, so each case
// starts with a new company.
class ItemCodesTest : public ::testing::TestWithParam<CodesCase> {};

// The test's two devices on the company, each signed in with every right and the given settings.
void openDevices(SyncedDevices& devices, std::shared_ptr<SyncedDatabase> (&gateways)[2],
                 InventoryContext (&contexts)[2], LedgerSettings settings = {}) {
    for (int n = 0; n < 2; ++n) {
        // Devices are numbered from 1 while the arrays start at 0. That number shows up in codes
        // given offline, so index 0 yields the part 0001-.
        gateways[n] = devices.device(n + 1);
        contexts[n].ledger.gateway = gateways[n];
        contexts[n].ledger.hasPermission = [](std::string_view) { return true; };
        contexts[n].ledger.settings = std::make_shared<const LedgerSettings>(settings);
        contexts[n].ledger.userId = 1;
    }
}

TEST_P(ItemCodesTest, CodesGivenOnTwoDevicesAreNeverGivenTwice) {
    const CodesCase& c = GetParam();
    SyncedDevices devices;
    ServerDatabase& direct = *devices.direct;
    testing::startWithProgramSchema(devices.server);
    ensureSchema(direct);
    // Written straight to the server, past both devices, which learn of it by catching up.
    const std::int64_t group = direct.execute("INSERT INTO item_groups (code, name) VALUES ('01', 'مشروبات')");
    InventoryContext contexts[2];
    std::shared_ptr<SyncedDatabase> gateways[2];
    // The setting is the reverse of the flag: "0" gives each group its own series, "1" gives the
    // whole company one.
    openDevices(devices, gateways, contexts, {{"product.code_single_series", c.perGroup ? "0" : "1"}});
    const std::string first = c.perGroup ? "010001" : "1";
    Item earlier;
    earlier.name = "شاي";
    earlier.group_id = group;
    // The item has no code, so saving gives it one and writes it back into the object. It takes
    // the first number of the series, and the two devices then compete for the following ones.
    ItemService(gateways[0].get(), contexts[0]).saveItem(earlier);
    ASSERT_EQ(earlier.code, first);
    // Both devices need the group and the first item in their copies before the link is cut.
    for (auto& g : gateways) ASSERT_TRUE(testing::catchUp(*g));

    std::int64_t ids[2] = {};
    std::string codes[2];
    // Each device fills its own slot of ids and codes, so the two runs share no result variable. A
    // failed ASSERT inside the lambda leaves just the lambda, which is why the test goes on to
    // check the count returned.
    const int done = testing::bothDo(devices, gateways, c.link, [&](std::size_t i) {
        const std::string name = i == 0 ? "قهوة" : "عصير";
        if (c.onTheCard) {
            // The group is handed over when the card is made, so the code proposed on loading can
            // already follow it.
            ItemCardState card(*gateways[i], contexts[i], std::nullopt, group);
            card.loadItemCard();
            card.setBox("name", name);
            const std::optional<CardMessage> refused = card.saveItemCard();
            ASSERT_FALSE(refused) << refused->text;
            ids[i] = *card.item().id;
            // Read after the save, because two open cards may have proposed the same code; what
            // counts is the one the item ended up with, compared with the server's below.
            codes[i] = card.box("code");
        } else {
            Item item;
            item.name = name;
            item.group_id = group;
            ItemService(gateways[i].get(), contexts[i]).saveItem(item);
            ids[i] = *item.id;
            codes[i] = item.code;
        }
    });
    EXPECT_EQ(done, 2);
    const auto serverInt = [&](const std::string& sql, const Args& args = {}) { return queryInt(direct, sql, args); };
    // The earlier item and one from each device.
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM items"), 3);
    EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT code) FROM items"), 3) << "a code given twice";
    // Conflicts over rows of sequences are left out of the count; one over any other table fails
    // the test.
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();

    // Index 0 is cut off just when both are, index 1 in both offline cases. With secondOffline
    // this gives {false, true}.
    const bool apart[2] = {c.link == Link::bothOffline, c.link != Link::bothOnline};
    // The two codes after the first. With both devices online either may come first, so the loop
    // accepts both, and the distinct count above rules out a shared one.
    const std::string online[2] = {c.perGroup ? "010002" : "2", c.perGroup ? "010003" : "3"};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string stored = queryScalar(direct, "SELECT code FROM items WHERE id = ?", {ids[i]})->toText();
        EXPECT_EQ(stored, codes[i]) << "device " << i;
        const std::string part = "000" + std::to_string(i + 1) + "-";
        if (apart[i]) {
            // For the second device this is 01-0002-0001 in the group's series and 0002-1 in the
            // single one. The counter starts at 1 for each device, and the part before it keeps
            // the codes apart.
            EXPECT_EQ(stored, c.perGroup ? "01-" + part + "0001" : part + "1") << "the device's part and its own counter";
        } else {
            EXPECT_TRUE(stored == online[0] || stored == online[1]) << stored;
        }
    }
    // The second device took its number from its own counter, so it must not have used up or
    // skipped one of the company's.
    if (c.link == Link::secondOffline) EXPECT_EQ(codes[0], online[0]) << "alone online, the very next code";
    // Back online the company's series goes on after its own codes.
    Item later;
    later.name = "ماء";
    later.group_id = group;
    // Saved through the second device, the one that was cut off in two of the three link cases. A
    // dash in the code would mean it was still numbering by its own part after linking back.
    ItemService(gateways[1].get(), contexts[1]).saveItem(later);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM items WHERE code = ?", {later.code}), 1) << later.code;
    EXPECT_EQ(later.code.find('-'), std::string::npos) << later.code;
}

// Groups added on two devices, at the top and under a group, get codes of their own the same way.
class GroupCodesTest : public ::testing::TestWithParam<CodesCase> {};

TEST_P(GroupCodesTest, CodesGivenOnTwoDevicesAreNeverGivenTwice) {
    const CodesCase& c = GetParam();
    const bool under = c.perGroup;  // added under the group "01"
    SyncedDevices devices;
    ServerDatabase& direct = *devices.direct;
    testing::startWithProgramSchema(devices.server);
    ensureSchema(direct);
    // The top group has code 1 and its child 101, so the next codes online are 2 at the top and
    // 102 under the parent.
    const std::int64_t top = direct.execute("INSERT INTO item_groups (code, name) VALUES ('1', 'مشروبات')");
    direct.execute("INSERT INTO item_groups (code, name, parent_id) VALUES ('101', 'ساخنة', ?)", {top});
    InventoryContext contexts[2];
    std::shared_ptr<SyncedDatabase> gateways[2];
    openDevices(devices, gateways, contexts);
    for (auto& g : gateways) ASSERT_TRUE(testing::catchUp(*g));
    std::int64_t ids[2] = {};
    const int done = testing::bothDo(devices, gateways, c.link, [&](std::size_t i) {
        // The row carries no code, which leaves saveItemGroup() to give one; the parent is added
        // just for the cases below a group.
        ValueMap row{{"name", i == 0 ? "ألبان" : "معلبات"}};
        if (under) row.emplace_back("parent_id", top);
        ids[i] = ItemCatalogLookups(gateways[i].get(), contexts[i]).saveItemGroup(row);
    });
    EXPECT_EQ(done, 2);
    const auto serverInt = [&](const std::string& sql, const Args& args = {}) { return queryInt(direct, sql, args); };
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM item_groups"), 4);
    EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT code) FROM item_groups"), 4) << "a code given twice";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();
    const bool apart[2] = {c.link == Link::bothOffline, c.link != Link::bothOnline};
    const std::string online[2] = {under ? "102" : "2", under ? "103" : "3"};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string stored = queryScalar(direct, "SELECT code FROM item_groups WHERE id = ?", {ids[i]})->toText();
        const std::string part = "000" + std::to_string(i + 1) + "-";
        if (apart[i]) {
            // Under the parent, the first device gives 1-0001-01: parent code, device part, then a
            // counter of two digits where items use four. At the top it gives 0001-1.
            EXPECT_EQ(stored, under ? "1-" + part + "01" : part + "1") << "device " << i;
        } else {
            EXPECT_TRUE(stored == online[0] || stored == online[1]) << "device " << i << ": " << stored;
        }
    }
    if (c.link == Link::secondOffline)
        EXPECT_EQ(queryScalar(direct, "SELECT code FROM item_groups WHERE id = ?", {ids[0]})->toText(), online[0]);
}

// Covers both levels with the three links. The last argument turns the name field into the test's
// name, so names must be unique within a suite and hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Links, GroupCodesTest,
                         ::testing::Values(CodesCase{"TopBothOnlineAtOnce", Link::bothOnline, false, false},
                                           CodesCase{"TopOneOffline", Link::secondOffline, false, false},
                                           CodesCase{"TopBothOffline", Link::bothOffline, false, false},
                                           CodesCase{"UnderBothOnlineAtOnce", Link::bothOnline, true, false},
                                           CodesCase{"UnderOneOffline", Link::secondOffline, true, false},
                                           CodesCase{"UnderBothOffline", Link::bothOffline, true, false}),
                         [](const ::testing::TestParamInfo<CodesCase>& info) { return std::string(info.param.name); });

// Bills of materials made on two devices, on the card with its proposed code left as it was, get codes of
// their own the same way.
class BomCodesTest : public ::testing::TestWithParam<CodesCase> {};

TEST_P(BomCodesTest, CodesGivenOnTwoDevicesAreNeverGivenTwice) {
    const CodesCase& c = GetParam();
    SyncedDevices devices;
    ServerDatabase& direct = *devices.direct;
    testing::startWithProgramSchema(devices.server);
    ensureSchema(direct);
    // The product and a first bill with code 1 are seeded on the server, so the next codes online
    // are 2 and 3.
    const std::int64_t product = direct.execute("INSERT INTO items (code, name) VALUES ('P1', 'كعك')");
    direct.execute("INSERT INTO boms (code, name, item_id, out_qty) VALUES ('1', 'الأول', ?, 1)", {product});
    InventoryContext contexts[2];
    std::shared_ptr<SyncedDatabase> gateways[2];
    openDevices(devices, gateways, contexts);
    for (auto& g : gateways) ASSERT_TRUE(testing::catchUp(*g));
    std::string codes[2];
    const int done = testing::bothDo(devices, gateways, c.link, [&](std::size_t i) {
        BillsOfMaterialsState card(gateways[i], contexts[i]);
        // Starting a new bill puts the proposed code on the card. The test leaves it alone and
        // reads it again after saving, since the save may have settled on another.
        card.startNewBom();
        card.name = i == 0 ? "كعك بالتمر" : "كعك بالسمسم";
        card.pickProduct(product, "كعك");
        ASSERT_TRUE(card.saveFromCard()) << (card.toast() ? card.toast()->text : "");
        codes[i] = card.code;
    });
    EXPECT_EQ(done, 2);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM boms"), 3);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(DISTINCT code) FROM boms"), 3) << "a code given twice";
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();
    const bool apart[2] = {c.link == Link::bothOffline, c.link != Link::bothOnline};
    for (std::size_t i = 0; i < 2; ++i) {
        // The bill is looked up by the code its card shows, so a code changed on the way to the
        // server would be found zero times.
        EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM boms WHERE code = ?", {codes[i]}), 1) << "device " << i << ": " << codes[i];
        if (apart[i]) EXPECT_EQ(codes[i], "000" + std::to_string(i + 1) + "-1");
        else EXPECT_TRUE(codes[i] == "2" || codes[i] == "3") << "device " << i << ": " << codes[i];
    }
}

// These bills have one series, so the three links are the only thing that varies.
INSTANTIATE_TEST_SUITE_P(Links, BomCodesTest,
                         ::testing::Values(CodesCase{"CardBothOnlineAtOnce", Link::bothOnline, false, true},
                                           CodesCase{"CardOneOffline", Link::secondOffline, false, true},
                                           CodesCase{"CardBothOffline", Link::bothOffline, false, true}),
                         [](const ::testing::TestParamInfo<CodesCase>& info) { return std::string(info.param.name); });

// The two flags change together: the single series is tested by saving through the service, the
// group series through the card. Each path meets all three links.
INSTANTIATE_TEST_SUITE_P(Links, ItemCodesTest,
                         ::testing::Values(CodesCase{"BothOnlineAtOnce", Link::bothOnline, false, false},
                                           CodesCase{"OneOffline", Link::secondOffline, false, false},
                                           CodesCase{"BothOffline", Link::bothOffline, false, false},
                                           CodesCase{"CardInGroupBothOnlineAtOnce", Link::bothOnline, true, true},
                                           CodesCase{"CardInGroupOneOffline", Link::secondOffline, true, true},
                                           CodesCase{"CardInGroupBothOffline", Link::bothOffline, true, true}),
                         [](const ::testing::TestParamInfo<CodesCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tesvar
