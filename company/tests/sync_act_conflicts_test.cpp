// Two devices cut off from the data server act on one record: one deletes it with the rows that hang on it
// (a customer with its ledger account, an item with its prices, unit prices, costs and balances), the other
// edits it. Whatever the order they link back in and however the card is settled, the server and every copy
// hold no row whose parent is gone, and one user act is one card, named by the device's record.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "access/auth/signed_in_user.h"
#include "company/linking/sync_conflicts.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/row_dependencies.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/program_schema_company.h"
#include "database/testing/dangling_rows_of_file.h"
#include "dataserver/testing/synced_devices.h"

namespace tesvar {
namespace {

using testing::SyncedDevices;

class SyncActConflictsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::startWithProgramSchema(devices.server);
        ensureSchema(*devices.direct);
        devices.direct->batch({
            {"INSERT INTO accounts (id, code, name) VALUES (5841, '1201841', 'مؤسسة الريان')"},
            {"INSERT INTO partners (id, code, name, kind, account_id, mobile) VALUES (841, 'CX841', 'مؤسسة الريان', 'customer', 5841, "
             "'0500000841')"},
            {"INSERT INTO warehouses (id, code, name) VALUES (1, 'W1', 'المستودع الرئيسي')"},
            {"INSERT INTO items (id, code, name) VALUES (832, 'IX832', 'قلم رصاص')"},
            {"INSERT INTO item_prices (item_id, level, price) VALUES (832, 1, 30)"},
            {"INSERT INTO item_unit_prices (item_id, unit_no, level, price) VALUES (832, 1, 1, 30)"},
            {"INSERT INTO item_unit_costs (item_id, unit_no, cost) VALUES (832, 1, 20)"},
            {"INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (832, 1, 0, 0)"},
        });
        for (int n = 0; n < 2; ++n) {
            device[n] = devices.device(n + 1);
            ASSERT_TRUE(testing::catchUp(*device[n]));
        }
        keeper.username = "keeper";
        keeper.permissions = {"tools.maintenance"};
        for (const auto& d : device) ASSERT_TRUE(d->switchToDeviceCopy());
    }

    // The customers screen's delete: the customer, then its own account.
    static void deleteCustomer(SyncedDatabase& db) {
        db.transaction([&] { db.execute("DELETE FROM partners WHERE id = 841"); }, [] {});
        db.transaction([&] { db.execute("DELETE FROM accounts WHERE id = 5841"); }, [] {});
    }
    // The items screen's delete: every row of the item in one batch.
    static void deleteItem(SyncedDatabase& db) {
        db.transaction(
            [&] {
                db.batch({{"DELETE FROM item_prices WHERE item_id = 832"},
                          {"DELETE FROM item_unit_prices WHERE item_id = 832"},
                          {"DELETE FROM item_unit_costs WHERE item_id = 832"},
                          {"DELETE FROM stock WHERE item_id = 832"},
                          {"DELETE FROM items WHERE id = 832"}});
            },
            [] {});
    }
    void linkBackInTurn(bool editorFirst) {
        SyncedDatabase& first = editorFirst ? *device[0] : *device[1];
        SyncedDatabase& second = editorFirst ? *device[1] : *device[0];
        ASSERT_TRUE(testing::linkBack(first));
        expectNothingDangling("after the first replay");
        ASSERT_TRUE(testing::linkBack(second));
        expectNothingDangling("after the second replay");
    }
    void expectNothingDangling(const std::string& when) {
        EXPECT_EQ(testing::danglingRowsOfFile(devices.server.companyFile()), "") << "on the server, " << when << devices.conflicts();
        for (const auto& d : device) {
            if (!d->online()) continue;
            ASSERT_TRUE(testing::catchUp(*d));
            if (const auto copy = d->deviceCopy()) EXPECT_EQ(testing::danglingRowsOfFile(copy->path()), "") << "on a copy, " << when;
        }
    }
    Rows openCards() {
        return devices.direct->query("SELECT * FROM _sync_conflicts WHERE status = 'open' AND tbl <> 'sequences' ORDER BY id");
    }
    std::int64_t serverInt(const std::string& sql) { return queryInt(*devices.direct, sql); }
    // Settles a card through the first device, online again, as the conflicts screen does.
    ResolveOutcome settle(const Row& card, bool branchSide) {
        SyncConflictsState state([this] { return std::static_pointer_cast<DataGateway>(device[0]); }, [this] { return &keeper; });
        state.loadOpenConflicts();
        for (const Row& shown : state.conflicts())
            if (shown.text("id") == card.text("id")) {
                blocked = state.branchBlocked(shown);
                label = state.recordLabel(shown);
                return state.resolve(shown, branchSide);
            }
        ADD_FAILURE() << "the card is not listed";
        return {};
    }

    SyncedDevices devices;
    std::shared_ptr<SyncedDatabase> device[2];  // E edits, F deletes
    SignedInUser keeper;
    std::optional<std::string> blocked;  // what the screen said of the card's branch side
    std::string label;                   // how the screen named the card's record
};

struct CustomerCase {
    const char* what;
    bool editorFirst;     // E links back before F
    bool editTouchesAccount;
    bool branchSide;      // how the card is settled
};

void PrintTo(const CustomerCase& c, std::ostream* os) { *os << c.what; }

class CustomerDeletedAndEditedTest : public SyncActConflictsTest, public ::testing::WithParamInterface<CustomerCase> {};

TEST_P(CustomerDeletedAndEditedTest, NoCustomerStandsWithoutItsAccount) {
    const CustomerCase c = GetParam();
    SyncedDatabase& e = *device[0];
    e.transaction(
        [&] {
            e.execute("UPDATE partners SET mobile = '0555000841' WHERE id = 841");
            if (c.editTouchesAccount) e.execute("UPDATE accounts SET name = 'مؤسسة الريان للتجارة' WHERE id = 5841");
        },
        [] {});
    deleteCustomer(*device[1]);
    linkBackInTurn(c.editorFirst);

    const Rows cards = openCards();
    ASSERT_EQ(cards.size(), 1u) << "one act, one card" << devices.conflicts();
    const Row& card = cards.front();
    EXPECT_EQ(card.text("tbl"), "partners") << "the card is the customer's, its account goes with it";
    const std::int64_t partners = serverInt("SELECT COUNT(*) FROM partners WHERE id = 841");
    EXPECT_EQ(partners, serverInt("SELECT COUNT(*) FROM accounts WHERE id = 5841")) << "the customer and its account stand or go together";
    if (c.editorFirst) {
        EXPECT_EQ(card.text("kind"), "deleted_here");
        EXPECT_EQ(partners, 1) << "the delete waits for a choice, whole";
    } else {
        EXPECT_EQ(card.text("kind"), "deleted_there");
        EXPECT_EQ(partners, 0) << "the delete went through whole";
    }

    const ResolveOutcome settled = settle(card, c.branchSide);
    EXPECT_NE(label.find("مؤسسة الريان"), std::string::npos) << label;
    // Restoring the customer alone would point it at an account that is gone: that side is not offered.
    const bool restoresWithoutAccount = !c.editorFirst && !c.editTouchesAccount && c.branchSide;
    EXPECT_EQ(blocked.has_value(), !c.editorFirst && !c.editTouchesAccount) << blocked.value_or("");
    EXPECT_EQ(settled.resolved, !restoresWithoutAccount) << settled.toast.value_or("");
    expectNothingDangling("after the settlement");
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM partners WHERE id = 841"), serverInt("SELECT COUNT(*) FROM accounts WHERE id = 5841"));
    if (settled.resolved && !(c.editorFirst == c.branchSide))
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM partners WHERE id = 841"), 1) << "the customer is back, or was kept";
}

INSTANTIATE_TEST_SUITE_P(
    Orders, CustomerDeletedAndEditedTest,
    ::testing::Values(CustomerCase{"EditThenDelete_KeepServers", true, false, false},
                      CustomerCase{"EditThenDelete_TakeTheDelete", true, false, true},
                      CustomerCase{"EditWithAccountThenDelete_TakeTheDelete", true, true, true},
                      CustomerCase{"EditWithAccountThenDelete_KeepServers", true, true, false},
                      CustomerCase{"DeleteThenEdit_RestoreIsNotOffered", false, false, true},
                      CustomerCase{"DeleteThenEdit_LeaveDeleted", false, false, false},
                      CustomerCase{"DeleteThenEditWithAccount_Restore", false, true, true},
                      CustomerCase{"DeleteThenEditWithAccount_LeaveDeleted", false, true, false}),
    [](const auto& info) { return std::string(info.param.what); });

struct ItemCase {
    const char* what;
    bool editorFirst;
    bool branchSide;
};

void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.what; }

class ItemDeletedAndPricedTest : public SyncActConflictsTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ItemDeletedAndPricedTest, NoPriceStandsWithoutItsItem) {
    const ItemCase c = GetParam();
    device[0]->transaction([&] { device[0]->execute("UPDATE item_prices SET price = 33 WHERE item_id = 832 AND level = 1"); }, [] {});
    deleteItem(*device[1]);
    linkBackInTurn(c.editorFirst);

    const Rows cards = openCards();
    ASSERT_EQ(cards.size(), 1u) << "one act, one card" << devices.conflicts();
    const Row& card = cards.front();
    const std::int64_t items = serverInt("SELECT COUNT(*) FROM items WHERE id = 832");
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM item_prices WHERE item_id = 832"), items);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM item_unit_prices WHERE item_id = 832"), items);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM stock WHERE item_id = 832"), items);
    if (c.editorFirst) {
        EXPECT_EQ(card.text("tbl"), "items");
        EXPECT_EQ(card.text("kind"), "deleted_here");
        EXPECT_EQ(items, 1) << "the delete waits for a choice, whole";
        EXPECT_EQ(serverInt("SELECT CAST(price AS INTEGER) FROM item_prices WHERE item_id = 832 AND level = 1"), 33);
    } else {
        EXPECT_EQ(card.text("tbl"), "item_prices");
        EXPECT_EQ(card.text("kind"), "deleted_there");
        EXPECT_EQ(items, 0) << "the delete went through whole";
    }

    const ResolveOutcome settled = settle(card, c.branchSide);
    EXPECT_NE(label.find("قلم رصاص"), std::string::npos) << "named by the device's item: " << label;
    EXPECT_NE(label.rfind("832", 0), 0u) << "not by its id: " << label;
    // The price alone cannot come back: its item is gone.
    EXPECT_EQ(blocked.has_value(), !c.editorFirst) << blocked.value_or("");
    EXPECT_EQ(settled.resolved, c.editorFirst || !c.branchSide) << settled.toast.value_or("");
    expectNothingDangling("after the settlement");
    if (c.editorFirst && c.branchSide) EXPECT_EQ(serverInt("SELECT COUNT(*) FROM items WHERE id = 832"), 0) << "deleted whole";
}

INSTANTIATE_TEST_SUITE_P(Orders, ItemDeletedAndPricedTest,
                         ::testing::Values(ItemCase{"PriceThenDelete_TakeTheDelete", true, true},
                                           ItemCase{"PriceThenDelete_KeepServers", true, false},
                                           ItemCase{"DeleteThenPrice_RestoreIsNotOffered", false, true},
                                           ItemCase{"DeleteThenPrice_LeaveDeleted", false, false}),
                         [](const auto& info) { return std::string(info.param.what); });

class RepointedAtADeletedRecordTest : public SyncActConflictsTest, public ::testing::WithParamInterface<bool> {};  // deleter first

// An edit that points a row at a record another device deleted meanwhile (an item's sales account set to the
// customer's own account) is held alone, in words; the other way round the delete is held. No row points at
// nothing, and it is one card.
TEST_P(RepointedAtADeletedRecordTest, TheEditOrTheDeleteIsHeld) {
    const bool deleterFirst = GetParam();
    device[0]->transaction([&] { device[0]->execute("UPDATE items SET sales_account_id = 5841 WHERE id = 832"); }, [] {});
    deleteCustomer(*device[1]);
    linkBackInTurn(!deleterFirst);
    const Rows cards = openCards();
    ASSERT_EQ(cards.size(), 1u) << devices.conflicts();
    if (deleterFirst) {
        EXPECT_EQ(cards.front().text("tbl"), "items");
        EXPECT_EQ(cards.front().text("kind"), "error");
        EXPECT_NE(cards.front().text("server").find("«مؤسسة الريان»"), std::string::npos) << cards.front().text("server");
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM items WHERE id = 832 AND sales_account_id IS NULL"), 1);
    } else {
        EXPECT_EQ(cards.front().text("tbl"), "partners");
        EXPECT_EQ(cards.front().text("kind"), "deleted_here");
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM accounts WHERE id = 5841"), 1);
    }
    EXPECT_TRUE(settle(cards.front(), false).resolved);
    expectNothingDangling("after the settlement");
}

INSTANTIATE_TEST_SUITE_P(Orders, RepointedAtADeletedRecordTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "DeleteThenEdit" : "EditThenDelete"); });

// A delete is held, not applied, when a row another device added meanwhile hangs on the record: a sale's
// line on the item here would otherwise point at nothing. Taking the delete later is not offered either.
TEST_F(SyncActConflictsTest, ADeleteIsHeldWhileARowAddedMeanwhileHangsOnTheRecord) {
    deleteItem(*device[1]);
    ASSERT_TRUE(testing::linkBack(*device[0]));
    devices.direct->execute("INSERT INTO item_prices (item_id, level, price) VALUES (832, 2, 28)");
    ASSERT_TRUE(testing::linkBack(*device[1]));
    expectNothingDangling("after the replay");
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM items WHERE id = 832"), 1);
    const Rows cards = openCards();
    ASSERT_EQ(cards.size(), 1u) << devices.conflicts();
    const ResolveOutcome settled = settle(cards.front(), true);
    EXPECT_TRUE(blocked.has_value());
    EXPECT_FALSE(settled.resolved);
    expectNothingDangling("after the refused settlement");
    EXPECT_TRUE(settle(cards.front(), false).resolved);
}

// A delete the file's own rules refuse on the server leaves every row of the act, its prices and balances
// too, and is one card. (A rule of the server's file alone: a movement of the item there would hold the
// delete before any rule is asked, as a row that hangs on the item.)
TEST_F(SyncActConflictsTest, ADeleteTheServerRefusesLeavesEveryRowOfTheAct) {
    deleteItem(*device[1]);
    {
        // Straight into the server's file: the server takes no trigger the program's schema lacks.
        LocalDatabase file(devices.server.companyFile(), LocalDatabase::Options{.separateConnection = true});
        file.open();
        file.execute("CREATE TRIGGER tg_keep_unit_costs BEFORE DELETE ON item_unit_costs BEGIN "
                     "SELECT RAISE(ABORT, 'لا تُحذف تكلفة الوحدة'); END");
        file.close();
    }
    ASSERT_TRUE(testing::linkBack(*device[1]));
    expectNothingDangling("after the replay");
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM items WHERE id = 832"), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM item_prices WHERE item_id = 832"), 1) << "not deleted in part";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM item_unit_costs WHERE item_id = 832"), 1) << "not deleted in part";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM stock WHERE item_id = 832"), 1) << "not deleted in part";
    const Rows cards = openCards();
    ASSERT_EQ(cards.size(), 1u) << devices.conflicts();
    EXPECT_EQ(cards.front().text("tbl"), "items");
    EXPECT_EQ(cards.front().text("kind"), "error");
}

// A row made offline that the server refuses (its code is another item's there) takes its prices with it,
// and the refusal is one card: the prices are not a second one named by the item's id.
TEST_F(SyncActConflictsTest, ARefusedNewItemIsOneCardWithItsPrices) {
    devices.direct->execute("INSERT INTO items (code, name) VALUES ('IX900', 'مسطرة')");
    SyncedDatabase& f = *device[1];
    f.transaction(
        [&] {
            f.execute("INSERT INTO items (code, name) VALUES ('IX900', 'ممحاة')");
            f.execute("INSERT INTO item_prices (item_id, level, price) SELECT id, 1, 4 FROM items WHERE code = 'IX900'");
        },
        [] {});
    ASSERT_TRUE(testing::linkBack(f));
    expectNothingDangling("after the replay");
    const Rows cards = openCards();
    ASSERT_EQ(cards.size(), 1u) << devices.conflicts();
    EXPECT_EQ(cards.front().text("tbl"), "items");
    EXPECT_EQ(cards.front().text("kind"), "error");
}

// The check itself: a row whose parent is gone is found and named, for each kind the program relies on,
// and every table and column of the list is one the program's schema makes.
TEST(RowDependencies, ARowWhoseParentIsGoneIsFound) {
    testing::TempFolder folder;
    const std::string file = folder.file("company.db");
    std::filesystem::copy_file(testing::programSchemaCompanyFile(), file);
    LocalDatabase db(file);
    db.open();
    for (const RowDependency& d : rowDependencies()) {
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?", {std::string(d.child), std::string(d.column)}), 1)
            << d.child << "." << d.column;
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = 'id' AND pk = 1", {std::string(d.parent)}), 1)
            << d.parent;
    }
    EXPECT_EQ(danglingRows(db), "");
    const struct {
        const char* row;
        const char* found;
    } cases[] = {
        {"INSERT INTO item_prices (item_id, level, price) VALUES (832, 1, 33.0)", "item_prices.item_id → items: 1"},
        {"INSERT INTO partners (code, name, account_id) VALUES ('CX841', 'مؤسسة الريان', 5841)", "partners.account_id → accounts: 1"},
        {"INSERT INTO journal_lines (journal_id, account_id) VALUES (77, 0)", "journal_lines.journal_id → journals: 1"},
    };
    for (const auto& c : cases) {
        db.execute(c.row);
        EXPECT_NE(danglingRows(db).find(c.found), std::string::npos) << c.row << "\n" << danglingRows(db);
    }
    // A reference of 0 or NULL points nowhere on purpose.
    db.execute("INSERT INTO partners (code, name, account_id) VALUES ('CX842', 'بلا حساب', NULL)");
    EXPECT_NE(danglingRows(db).find("partners.account_id → accounts: 1"), std::string::npos);
    db.close();
}

}  // namespace
}  // namespace tesvar
