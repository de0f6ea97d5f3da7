// A delete held while offline is settled on the server, on the rows as they are when «احذفه» is pressed. Three
// devices of one company on the loopback data server: C edits a record while B, cut off too, deletes it, so
// B's delete is held as a card; B loads the card; A, online, makes a row that needs the record (a credit sale
// to the customer, a purchase from the supplier or of the item, a journal on the account, a loan to the
// employee, a booking of the room) and is answered; then B takes the delete — after A's act, or at the same
// moment. The delete is refused naming A's row, or (racing) goes first and A's act is refused; no row points
// at nothing on the server or on any copy, and the act stays one card. An edit of the record on A instead is
// said by the card before anything goes.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "access/auth/signed_in_user.h"
#include "company/linking/sync_conflicts.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/dangling_rows_of_file.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/synced_devices.h"

namespace tesvar {
namespace {

using testing::SyncedDevices;

struct RecordCase {
    const char* what;
    std::vector<std::string> rows;  // the record and what it hangs on, on the server
    // B's delete as its screen makes it: each inner list one save.
    std::vector<std::vector<std::string>> deleteSaves;
    std::string offlineEdit;  // C's edit while cut off, which holds B's delete
    std::string stillThere;   // how many of the record's rows the server holds
    // A's act on the record, one save: each statement may use the id the one before it made as `?`.
    std::vector<std::string> act;
    std::string actDone;   // how many of A's rows the server holds
    std::string named;     // what the refusal names of A's row
    std::string onlineEdit;  // A's edit of the record instead
    std::string editedValue;  // what the edit wrote, as the card says it
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.what; }

const std::vector<RecordCase>& recordCases() {
    static const std::vector<RecordCase> cases = {
        {"Customer",
         {"INSERT INTO accounts (id, code, name) VALUES (5841, '1201841', 'مؤسسة الريان')",
          "INSERT INTO partners (id, code, name, kind, account_id, mobile) VALUES (841, 'CX841', 'مؤسسة الريان', 'customer', 5841, '0500000841')"},
         {{"DELETE FROM partners WHERE id = 841"}, {"DELETE FROM accounts WHERE id = 5841"}},
         "UPDATE partners SET mobile = '0555000841' WHERE id = 841",
         "SELECT (SELECT COUNT(*) FROM partners WHERE id = 841) + (SELECT COUNT(*) FROM accounts WHERE id = 5841)",
         {"INSERT INTO invoices (doc_no, kind, doc_date, partner_id, payment_method, net_total, device) "
          "VALUES ('0007-1', 'sale', '2027-01-02', 841, 'credit', 115, 'CASHIER-2')",
          "INSERT INTO journals (doc_no, doc_date) VALUES ('J-0007-1', '2027-01-02')",
          "INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (?, 5841, 115, 0)"},
         "SELECT COUNT(*) FROM invoices WHERE doc_no = '0007-1'", "فاتورة «0007-1» من الجهاز «CASHIER-2»",
         "UPDATE partners SET mobile = '0500000999' WHERE id = 841", "0500000999"},
        {"Supplier",
         {"INSERT INTO accounts (id, code, name) VALUES (5842, '2101842', 'مصنع الخليج')",
          "INSERT INTO partners (id, code, name, kind, account_id) VALUES (842, 'SX842', 'مصنع الخليج', 'supplier', 5842)"},
         {{"DELETE FROM partners WHERE id = 842"}, {"DELETE FROM accounts WHERE id = 5842"}},
         "UPDATE partners SET phone = '0114000842' WHERE id = 842",
         "SELECT (SELECT COUNT(*) FROM partners WHERE id = 842) + (SELECT COUNT(*) FROM accounts WHERE id = 5842)",
         {"INSERT INTO invoices (doc_no, kind, doc_date, partner_id, payment_method, net_total) "
          "VALUES ('P-0003', 'purchase', '2027-01-02', 842, 'credit', 460)"},
         "SELECT COUNT(*) FROM invoices WHERE doc_no = 'P-0003'", "فاتورة «P-0003»",
         "UPDATE partners SET name = 'مصنع الخليج الحديث' WHERE id = 842", "مصنع الخليج الحديث"},
        {"Item",
         {"INSERT INTO items (id, code, name) VALUES (832, 'IX832', 'قلم رصاص')",
          "INSERT INTO item_prices (item_id, level, price) VALUES (832, 1, 30)",
          "INSERT INTO item_unit_prices (item_id, unit_no, level, price) VALUES (832, 1, 1, 30)",
          "INSERT INTO item_unit_costs (item_id, unit_no, cost) VALUES (832, 1, 20)",
          "INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (832, 1, 0, 0)"},
         {{"DELETE FROM item_prices WHERE item_id = 832", "DELETE FROM item_unit_prices WHERE item_id = 832",
           "DELETE FROM item_unit_costs WHERE item_id = 832", "DELETE FROM stock WHERE item_id = 832", "DELETE FROM items WHERE id = 832"}},
         "UPDATE items SET name = 'قلم رصاص HB' WHERE id = 832",
         "SELECT (SELECT COUNT(*) FROM items WHERE id = 832) + (SELECT COUNT(*) FROM item_prices WHERE item_id = 832)",
         {"INSERT INTO invoices (doc_no, kind, doc_date, payment_method, net_total) VALUES ('P-0004', 'purchase', '2027-01-02', 'credit', 20)",
          "INSERT INTO invoice_lines (invoice_id, item_id, qty, price) VALUES (?, 832, 10, 2)"},
         "SELECT COUNT(*) FROM invoice_lines WHERE item_id = 832", "فاتورة «P-0004»",
         "UPDATE items SET name = 'قلم رصاص 2B' WHERE id = 832", "قلم رصاص 2B"},
        {"Account",
         {"INSERT INTO accounts (id, code, name) VALUES (5900, '5101', 'مصروف الكهرباء')"},
         {{"DELETE FROM accounts WHERE id = 5900"}},
         "UPDATE accounts SET name = 'مصروف الكهرباء والماء' WHERE id = 5900",
         "SELECT COUNT(*) FROM accounts WHERE id = 5900",
         {"INSERT INTO journals (doc_no, doc_date) VALUES ('J-0009', '2027-01-02')",
          "INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (?, 5900, 75, 0)"},
         "SELECT COUNT(*) FROM journal_lines WHERE account_id = 5900", "قيد «J-0009»",
         "UPDATE accounts SET name = 'كهرباء الفرع' WHERE id = 5900", "كهرباء الفرع"},
        {"Employee",
         {"INSERT INTO hr_employees (id, code, name) VALUES (700, 'E700', 'سالم الحربي')"},
         {{"DELETE FROM hr_employees WHERE id = 700"}},
         "UPDATE hr_employees SET name_en = 'Salem' WHERE id = 700",
         "SELECT COUNT(*) FROM hr_employees WHERE id = 700",
         {"INSERT INTO hr_loans (doc_no, employee_id, day, amount) VALUES ('LN-0001', 700, '2027-01-02', 1500)"},
         "SELECT COUNT(*) FROM hr_loans WHERE employee_id = 700", "سلفة «LN-0001»",
         "UPDATE hr_employees SET name = 'سالم بن علي الحربي' WHERE id = 700", "سالم بن علي الحربي"},
        {"Room",
         {"INSERT INTO htl_room_types (id, code, name) VALUES (60, 'SGL', 'مفردة')",
          "INSERT INTO htl_rooms (id, room_no, type_id) VALUES (610, '101', 60)",
          "INSERT INTO htl_guests (id, name) VALUES (620, 'ضيف')"},
         {{"DELETE FROM htl_rooms WHERE id = 610"}},
         "UPDATE htl_rooms SET notes = 'مطلّة على البحر' WHERE id = 610",
         "SELECT COUNT(*) FROM htl_rooms WHERE id = 610",
         {"INSERT INTO htl_reservations (conf_no, guest_id, type_id, room_id, arrival, departure) "
          "VALUES ('R-0001', 620, 60, 610, '2027-01-05', '2027-01-07')"},
         "SELECT COUNT(*) FROM htl_reservations WHERE room_id = 610", "حجز فندقي «R-0001»",
         "UPDATE htl_rooms SET floor = '3' WHERE id = 610", "3"},
    };
    return cases;
}

class HeldDeleteSettledTest : public ::testing::TestWithParam<RecordCase> {
protected:
    void SetUp() override {
        const RecordCase& c = GetParam();
        testing::startWithProgramSchema(devices.server);
        ensureSchema(*devices.direct);
        std::vector<SqlStatement> rows{{"INSERT INTO warehouses (id, code, name) VALUES (1, 'W1', 'المستودع الرئيسي')"}};
        for (const std::string& r : c.rows) rows.push_back({r});
        devices.direct->batch(rows);
        for (int n = 0; n < 3; ++n) {
            device[n] = devices.device(n + 1);
            ASSERT_TRUE(testing::catchUp(*device[n]));
        }
        keeper.username = "keeper";
        keeper.permissions = {"tools.maintenance"};
        // C edits the record and B deletes it, both cut off; C links back first, so B's delete is held.
        SyncedDatabase& b = *device[1];
        SyncedDatabase& cDevice = *device[2];
        ASSERT_TRUE(b.switchToDeviceCopy());
        ASSERT_TRUE(cDevice.switchToDeviceCopy());
        cDevice.transaction([&] { cDevice.execute(c.offlineEdit); }, [] {});
        for (const auto& save : c.deleteSaves)
            b.transaction(
                [&] {
                    for (const std::string& s : save) b.execute(s);
                },
                [] {});
        ASSERT_TRUE(testing::linkBack(cDevice));
        ASSERT_TRUE(testing::linkBack(b));
        const Rows cards = openCards();
        ASSERT_EQ(cards.size(), 1u) << devices.conflicts();
        ASSERT_EQ(cards.front().text("kind"), "deleted_here") << devices.conflicts();
        ASSERT_GT(serverInt(c.stillThere), 0) << "the delete is held";
        // B's conflicts screen shows the card: the delete is offered, as B's own copy knows of nothing on it.
        screen = std::make_unique<SyncConflictsState>([this] { return std::static_pointer_cast<DataGateway>(device[1]); },
                                                      [this] { return &keeper; });
        screen->loadOpenConflicts();
        ASSERT_EQ(screen->conflicts().size(), 1u);
        ASSERT_FALSE(screen->branchBlocked(screen->conflicts().front())) << *screen->branchBlocked(screen->conflicts().front());
    }

    // A's act, one save, answered by the server (or refused: its text).
    void actOnA() {
        SyncedDatabase& a = *device[0];
        a.transaction(
            [&] {
                std::optional<std::int64_t> made;
                for (const std::string& s : GetParam().act) {
                    const bool usesMade = s.find('?') != std::string::npos;
                    const std::int64_t id = usesMade ? a.execute(s, {*made}) : a.execute(s);
                    made = id;
                }
            },
            [] {});
    }
    // «احذفه» on B's card, as the screen presses it.
    ResolveOutcome takeTheDelete() { return screen->resolve(screen->conflicts().front(), true); }

    void expectNothingDangling(const std::string& when) {
        EXPECT_EQ(testing::danglingRowsOfFile(devices.server.companyFile()), "") << "on the server, " << when;
        for (const auto& d : device) {
            ASSERT_TRUE(testing::catchUp(*d));
            if (const auto copy = d->deviceCopy()) EXPECT_EQ(testing::danglingRowsOfFile(copy->path()), "") << "on a copy, " << when;
        }
    }
    Rows openCards() {
        return devices.direct->query("SELECT * FROM _sync_conflicts WHERE status = 'open' AND tbl <> 'sequences' ORDER BY id");
    }
    std::int64_t cards() { return serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"); }
    std::int64_t serverInt(const std::string& sql) { return queryInt(*devices.direct, sql); }

    SyncedDevices devices;
    std::shared_ptr<SyncedDatabase> device[3];  // A sells online, B deletes, C edits
    SignedInUser keeper;
    std::unique_ptr<SyncConflictsState> screen;
};

TEST_P(HeldDeleteSettledTest, AfterARowNowNeedsTheRecordTheDeleteIsRefusedNamingIt) {
    const RecordCase& c = GetParam();
    ASSERT_NO_THROW(actOnA());
    ASSERT_EQ(serverInt(c.actDone), 1);
    const ResolveOutcome out = takeTheDelete();
    EXPECT_FALSE(out.resolved);
    const std::string shown = out.toast.value_or("");
    EXPECT_EQ(shown.rfind("لا يُحذف: عليه الآن " + c.named + " — ", 0), 0u) << shown;
    EXPECT_GT(serverInt(c.stillThere), 0) << "the record stands";
    EXPECT_EQ(serverInt(c.actDone), 1) << "A's row stands";
    EXPECT_EQ(openCards().size(), 1u) << "the card waits for «أبقِه»";
    EXPECT_EQ(cards(), 1);
    expectNothingDangling("after the refused delete");
    // Keeping the record settles the card.
    screen->loadOpenConflicts();
    EXPECT_TRUE(screen->resolve(screen->conflicts().front(), false).resolved);
    EXPECT_TRUE(openCards().empty());
}

TEST_P(HeldDeleteSettledTest, RacingTheRowThatNeedsTheRecordOneOfTheTwoStands) {
    const RecordCase& c = GetParam();
    ResolveOutcome out;
    const std::vector<std::string> failures = testing::atOnce(2, [&](std::size_t i) {
        if (i == 0) actOnA();
        else out = takeTheDelete();
    });
    if (out.resolved) {
        EXPECT_NE(failures[0], "") << "A's act was taken on a record the settlement deleted";
        EXPECT_EQ(serverInt(c.actDone), 0);
        EXPECT_EQ(serverInt(c.stillThere), 0) << "deleted whole";
    } else {
        EXPECT_EQ(failures[0], "");
        EXPECT_EQ(out.toast.value_or("").rfind("لا يُحذف: عليه الآن " + c.named + " — ", 0), 0u) << out.toast.value_or("");
        EXPECT_EQ(serverInt(c.actDone), 1);
        EXPECT_GT(serverInt(c.stillThere), 0);
    }
    EXPECT_EQ(cards(), 1) << devices.conflicts();
    expectNothingDangling("after the race");
}

// The other order of the race, made sure of: the delete goes first, and A, whose copy has not yet heard of
// it, is refused its act whole with a sentence, rather than leave its rows on a record that is gone.
TEST_P(HeldDeleteSettledTest, ARowMadeOnTheRecordAfterTheDeleteIsRefusedWhole) {
    const RecordCase& c = GetParam();
    const ResolveOutcome out = takeTheDelete();
    ASSERT_TRUE(out.resolved) << out.toast.value_or("");
    EXPECT_EQ(serverInt(c.stillThere), 0) << "deleted whole";
    std::string refused;
    try {
        actOnA();
    } catch (const DbException& e) {
        refused = e.message();
    }
    EXPECT_NE(refused.find(" الذي يتبعه حُذف على الخادم قبل لحظات — لم يتغيّر شيء"), std::string::npos) << refused;
    EXPECT_EQ(serverInt(c.actDone), 0);
    EXPECT_TRUE(device[0]->online()) << "a refusal is no lost link";
    EXPECT_EQ(cards(), 1);
    expectNothingDangling("after the refused act");
}

TEST_P(HeldDeleteSettledTest, AnEditSinceTheCardWasShownIsSaidBeforeAnythingGoes) {
    const RecordCase& c = GetParam();
    device[0]->transaction([&] { device[0]->execute(c.onlineEdit); }, [] {});
    const std::int64_t before = serverInt(c.stillThere);
    const ResolveOutcome first = takeTheDelete();
    EXPECT_FALSE(first.resolved);
    EXPECT_TRUE(first.cardChanged);
    const std::string shown = first.toast.value_or("");
    EXPECT_EQ(shown.rfind("لم يُحذف: عُدّل على الخادم بعد عرض البطاقة — ", 0), 0u) << shown;
    EXPECT_NE(shown.find("«" + c.editedValue + "»"), std::string::npos) << shown;
    EXPECT_EQ(serverInt(c.stillThere), before) << "nothing went";
    // The card, loaded again, shows the record as it now is; taking the delete now takes the edit with it.
    ASSERT_EQ(screen->conflicts().size(), 1u);
    EXPECT_NE(screen->conflicts().front().text("server").find(c.editedValue), std::string::npos);
    const ResolveOutcome second = takeTheDelete();
    EXPECT_TRUE(second.resolved) << second.toast.value_or("");
    EXPECT_EQ(serverInt(c.stillThere), 0) << "deleted whole";
    EXPECT_EQ(cards(), 1);
    expectNothingDangling("after the delete");
}

INSTANTIATE_TEST_SUITE_P(Records, HeldDeleteSettledTest, ::testing::ValuesIn(recordCases()),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tesvar
