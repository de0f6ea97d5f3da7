// The warehouses screen as plain state: the buttons the rights and the card allow, showing, creating,
// saving and deleting a warehouse, the account choice and the stock value that only cost viewers see.
#include <gtest/gtest.h>

#include "accounting/ledger/account.h"
#include "database/gateway/data_gateway.h"
#include "inventory/tests/warehouse_fixture.h"
#include "inventory/warehouses/warehouse_service.h"
#include "inventory/warehouses/warehouses_state.h"

namespace tesvar {
namespace {

using testing::addMove;
using testing::addStock;
using testing::addWarehouse;
using testing::CatalogueFile;
using testing::contextWith;
using testing::Rights;

// Reads the warehouse straight from the table, so the checks compare with what was written and not
// with what the screen remembers. The id must exist, because front() on an empty result is
// undefined.
Warehouse stored(CatalogueFile& file, std::int64_t id) {
    return warehouseFromRow(file.db().query("SELECT * FROM warehouses WHERE id = ?", {id}).front());
}

// Each case builds its own state over the same file, so no card or right carries over from the
// case before.
TEST(WarehousesScreenState, TheButtonsFollowTheRightAndTheCard) {
    CatalogueFile file;
    const std::int64_t w = addWarehouse(file, {.code = "1", .name = "أ"});
    Rights reader;
    reader.keys = {"warehouses.view"};
    const struct {
        const char* what;
        // The default Rights act as the editor in this table; the reader holds the view key alone.
        Rights rights;
        std::optional<bool> newCard;  // none: a stored warehouse in the card; true: a new one; false: nothing
        bool edit, child, save, del;
    } cases[] = {
        {"editor, nothing shown", {}, false, true, false, false, false},
        {"editor, stored warehouse", {}, std::nullopt, true, true, true, true},
        {"editor, new warehouse", {}, true, true, false, true, false},
        {"reader, stored warehouse", reader, std::nullopt, false, false, false, false},
    };
    for (const auto& c : cases) {
        WarehousesScreenState state(file.shared(), contextWith(file, c.rights));
        state.reloadTree();
        // The empty optional has to be tested first, since the next branch dereferences it. A
        // value of false matches neither branch and leaves the card empty.
        if (!c.newCard) state.showWarehouse(stored(file, w));
        else if (*c.newCard) state.startNewWarehouse();
        EXPECT_EQ(state.canEdit(), c.edit) << c.what;
        EXPECT_EQ(state.canAddChild(), c.child) << c.what;
        EXPECT_EQ(state.canSave(), c.save) << c.what;
        EXPECT_EQ(state.canDelete(), c.del) << c.what;
    }
}

TEST(WarehousesScreenState, ShowsAWarehouseWithItsAccountAndStockValue) {
    CatalogueFile file;
    const std::int64_t account = file.db().execute("INSERT INTO accounts (code, name) VALUES ('1232', 'المخزون')");
    const std::int64_t w = addWarehouse(file, {.code = "1", .name = "أ"});
    // The address is left unset, and the card must then show it as an empty text.
    file.db().execute("UPDATE warehouses SET account_id = ?, keeper = 'سالم', wh_type = 'damaged' WHERE id = ?", {account, w});
    // A quantity of 4 at a cost of 2.5 gives the stock value of 10.00 expected below.
    addStock(file, file.addItem("P1", "أرز"), w, 4, 2.5);
    WarehousesScreenState state(file.shared(), contextWith(file));
    state.reloadTree();
    EXPECT_FALSE(state.loading());
    state.showWarehouse(stored(file, w));
    EXPECT_EQ(state.codeText, "1");
    EXPECT_EQ(state.keeperText, "سالم");
    EXPECT_EQ(state.addressText, "");
    EXPECT_EQ(state.type, "damaged");
    EXPECT_EQ(state.accountCaption(), "1232 - المخزون");
    EXPECT_EQ(state.stockValueText(), "10.00");
    EXPECT_EQ(state.highlightedId(), w);

    // This clerk may view and edit warehouses but has no cost right. The value must then be
    // missing from the text and also be 0 in the number, so no caller can read it another way.
    Rights clerk;
    clerk.keys = {"warehouses.view", "warehouses.edit"};
    WarehousesScreenState noCosts(file.shared(), contextWith(file, clerk));
    noCosts.showWarehouse(stored(file, w));
    EXPECT_FALSE(noCosts.showsStockValue());
    EXPECT_EQ(noCosts.stockValueText(), "");
    EXPECT_DOUBLE_EQ(noCosts.stockValue(), 0);
}

TEST(WarehousesScreenState, SavesANewChildWarehouseAndSelectsIt) {
    CatalogueFile file;
    const std::int64_t parent = addWarehouse(file, {.code = "1", .name = "الرئيسي"});
    const std::int64_t leaf = file.db().execute("INSERT INTO accounts (code, name) VALUES ('1233', 'مخزون الفرع')");
    WarehousesScreenState state(file.shared(), contextWith(file));
    state.reloadTree();
    state.showWarehouse(stored(file, parent));
    // Passing true makes the new card a child of the warehouse shown at that moment, so the parent
    // must be shown first. The text fields and the account start empty and are not copied from the
    // parent.
    state.startNewWarehouse(true);
    EXPECT_EQ(state.card()->parent_id, parent);
    EXPECT_EQ(state.codeText, "");
    EXPECT_EQ(state.accountCaption(), "بدون");
    // The padded inputs show how each field is stored: code and name are trimmed, a blank Latin
    // name becomes an empty string and not null, and the address keeps its spaces.
    state.codeText = "  11 ";
    state.nameText = " الفرعي ";
    state.nameLatText = "   ";
    state.addressText = " شارع ";
    state.type = "showroom";
    Account account;
    account.id = leaf;
    account.code = "1233";
    account.name = "مخزون الفرع";
    state.chooseAccount(account);
    // ASSERT stops the test on a failed save, because the lines below dereference the card and its
    // id.
    ASSERT_TRUE(state.save());
    EXPECT_EQ(state.toast(), (StateToast{"تم الحفظ", false}));
    ASSERT_TRUE(state.card() && state.card()->isStored());
    // After the save the card holds the stored warehouse with its new id, which is used here to
    // read the row back.
    const Warehouse saved = stored(file, *state.card()->id);
    EXPECT_EQ(saved.code, "11");
    EXPECT_EQ(saved.name, "الفرعي");
    EXPECT_EQ(saved.name_lat, std::optional<std::string>(""));
    EXPECT_EQ(saved.address, std::optional<std::string>(" شارع "));
    EXPECT_EQ(saved.parent_id, parent);
    EXPECT_EQ(saved.account_id, leaf);
    EXPECT_EQ(saved.wh_type, "showroom");
    EXPECT_EQ(saved.security_level, 0);
    EXPECT_TRUE(saved.is_active);
    EXPECT_EQ(state.stockValueText(), "0.00");
    // No reloadTree is called after the save, so finding the child under its parent shows that
    // save refreshes the tree itself.
    ASSERT_EQ(state.tree().roots().size(), 1u);
    EXPECT_EQ(state.tree().roots().front()->children.size(), 1u);
}

TEST(WarehousesScreenState, RefusesASaveWithoutCodeOrNameAndWritesNothing) {
    CatalogueFile file;
    WarehousesScreenState state(file.shared(), contextWith(file));
    state.reloadTree();
    // The two pairs cover an empty code and a name made only of spaces, which counts as empty
    // after trimming.
    for (auto [code, name] : {std::pair{"", "اسم"}, std::pair{"5", "  "}}) {
        state.startNewWarehouse();
        state.codeText = code;
        state.nameText = name;
        EXPECT_FALSE(state.save());
        EXPECT_EQ(state.toast(), (StateToast{"الرمز والاسم مطلوبان", true}));
    }
    // Checked once after both attempts, so a row written by either of them would be seen.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM warehouses"), 0);
}

TEST(WarehousesScreenState, ADeleteRefusalBecomesAnErrorToastAndKeepsTheCard) {
    CatalogueFile file;
    const std::int64_t w = addWarehouse(file, {.code = "1", .name = "أ"});
    // One stock movement is enough to block the delete; the spare warehouse below has none and can
    // go.
    addMove(file, {.date = "2025-01-01", .item = file.addItem("P1", "أرز"), .warehouse = w, .in = 1});
    const std::int64_t spare = addWarehouse(file, {.code = "2", .name = "احتياطي"});
    WarehousesScreenState state(file.shared(), contextWith(file));
    state.reloadTree();
    state.showWarehouse(stored(file, w));
    EXPECT_EQ(state.deleteQuestion(), "حذف المستودع «أ»؟");
    // The refusal comes back as false with an error toast and not as an exception, and the card
    // stays so the user keeps what was on screen.
    EXPECT_FALSE(state.deleteCard());
    EXPECT_EQ(state.toast(), (StateToast{"لا يمكن الحذف: على المستودع حركة", true}));
    EXPECT_TRUE(state.card().has_value());

    state.showWarehouse(stored(file, spare));
    EXPECT_TRUE(state.deleteCard());
    EXPECT_FALSE(state.card().has_value());
    // Only the warehouse with the movement is left, again without an explicit reload of the tree.
    EXPECT_EQ(state.tree().roots().size(), 1u);
}

TEST(WarehousesScreenState, OffersOnlyLeafAccountsForTheWarehouse) {
    CatalogueFile file;
    const std::int64_t parent = file.db().execute("INSERT INTO accounts (code, name) VALUES ('123', 'المخزون')");
    // Both account names contain the searched word, but this row makes the first account a parent,
    // so only the child may be offered.
    file.db().execute("INSERT INTO accounts (code, name, parent_id) VALUES ('1232', 'مخزون البضاعة', ?)", {parent});
    WarehousesScreenState state(file.shared(), contextWith(file));
    std::vector<std::string> found;
    for (const Account& a : state.searchAccounts("مخزون")) found.push_back(WarehousesScreenState::accountLabel(a));
    EXPECT_EQ(found, std::vector<std::string>{"1232 - مخزون البضاعة"});
}

}  // namespace
}  // namespace tesvar
