// The conflicts list and its settling on a real company file, the race of two users settling one conflict,
// and what the connection status bar shows for each published status.

#include <gtest/gtest.h>

#include <functional>

#include "access/auth/signed_in_user.h"
#include "company/linking/connection_status.h"
#include "company/linking/sync_conflicts.h"
#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"

namespace tesvar {
namespace {

// A file whose next transaction is preceded by another user's settling.
class RacingDatabase : public LocalDatabase {
public:
    using LocalDatabase::LocalDatabase;
    // Runs once, just before the next transaction starts. While it is empty, this class behaves as
    // a plain LocalDatabase, so a test that never sets it sees no difference.
    std::function<void()> beforeNextTransaction;

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) override {
        // The member is emptied before the call, not after it. The hook settles a conflict on this
        // same database, and if that opens a transaction it comes back here, where a hook still in
        // place would call itself without end.
        if (auto first = std::exchange(beforeNextTransaction, {})) first();
        // By now the hook has returned, so the other user's settling is finished before this
        // transaction begins and is not nested inside body.
        LocalDatabase::runTransaction(body, onRetry);
    }
};

// GoogleTest builds a new fixture object for each test, so every test starts from its own file
// with the rows below and ids counted from the start.
class SyncConflictsTest : public ::testing::Test {
protected:
    // Declared before db: the initializer of db asks it for a path, and members are destroyed in
    // reverse order, so the fixture lets go of the database before the folder goes.
    testing::TempFolder folder;
    // Held by its own type rather than as a DataGateway, so that a test can reach
    // beforeNextTransaction.
    std::shared_ptr<RacingDatabase> db = std::make_shared<RacingDatabase>(folder.file("company.db"));
    SignedInUser keeper;
    SignedInUser clerk;

    void SetUp() override {
        db->open();
        // Few rows, each with a use: items 1 and 3 are settled and named in the tests, while the
        // user, the invoice and the warehouse each supply a label. There is deliberately no stock
        // or pairs table, though the list test makes cards for both.
        db->batch({
            {"CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, price REAL)"},
            {"CREATE TABLE users (id INTEGER PRIMARY KEY, full_name TEXT)"},
            {"CREATE TABLE invoices (id INTEGER PRIMARY KEY, doc_no TEXT)"},
            {"CREATE TABLE warehouses (id INTEGER PRIMARY KEY, name TEXT)"},
            {"CREATE TABLE _sync_conflicts (id INTEGER PRIMARY KEY AUTOINCREMENT, tbl TEXT NOT NULL, pk TEXT NOT NULL, "
             "col TEXT NOT NULL, kind TEXT NOT NULL, device TEXT, at TEXT NOT NULL, local TEXT, server TEXT, "
             "status TEXT NOT NULL DEFAULT 'open', resolved_by TEXT, resolved_at TEXT)"},
            {"INSERT INTO items (id, name, price) VALUES (1, 'قلم', 5), (3, 'دفتر', 9)"},
            {"INSERT INTO users (id, full_name) VALUES (7, 'سارة علي')"},
            {"INSERT INTO invoices (id, doc_no) VALUES (4, 'INV-0004')"},
            {"INSERT INTO warehouses (id, name) VALUES (1, 'الرئيسي')"},
        });
        // The name is checked later as the start of resolved_by, and the permission is what lets
        // this user settle. The clerk below gets a name and no permission, and is refused.
        keeper.username = "keeper";
        keeper.permissions = {"tools.maintenance"};
        clerk.username = "clerk";
    }
    // Writes one card and returns its id. The status is left to the column's default, 'open'.
    // Values are given as JSON text, so a string needs its own quotes inside, as in "x" with them,
    // while 7.5 stands bare. A missing local value is bound as an empty Value. Every card gets the
    // same time, so a test that expects the newest first can tell equal cards apart by id alone.
    std::int64_t conflict(const std::string& tbl, const std::string& pk, const std::string& col, const std::string& kind,
                          const std::optional<std::string>& local, const std::string& server = "1") {
        return db->execute("INSERT INTO _sync_conflicts (tbl, pk, col, kind, device, at, local, server) "
                           "VALUES (?, ?, ?, ?, 'DEV-A', '2026-01-01T10:00:00', ?, ?)",
                           {tbl, pk, col, kind, local ? Value(*local) : Value(), server});
    }
    // Reads the card afresh on each call. The id must be one that conflict() returned, because
    // front() needs a row to be there.
    Row row(std::int64_t id) { return db->query("SELECT * FROM _sync_conflicts WHERE id = ?", {id}).front(); }
    std::string status(std::int64_t id) { return row(id).text("status"); }
};

// The cases share one database and run in order, so each sees what the earlier ones left. The
// price of item 3 has to be read before the case that deletes that item.
TEST_F(SyncConflictsTest, SettlingAppliesTheBranchSideOnlyWhereTheKindHasOne) {
    struct Case {
        const char* what;
        std::string tbl, pk, col, kind;
        // JSON text as the card stores it; nullopt for a record deleted on this device, which has
        // no value left to show.
        std::optional<std::string> local;
        // True settles for the branch side, false for the server's.
        bool branch;
        std::string check;  // a query whose single value must be `expected` afterwards
        std::string expected;
        std::string toast;
    };
    // In "server kept" the card holds 1 on both sides, yet the price must stay 9.0: choosing the
    // server marks the card and does not write to the record. In "put back" the key with a space
    // is no column of items, and the record must still return with its name. A key that cannot be
    // read stops the branch side, which has to find the record, but not the server side, which has
    // nothing to write.
    const std::vector<Case> cases = {
        {"both, branch value", "items", R"({"id":1})", "price", "both", "7.5", true, "SELECT price FROM items WHERE id = 1", "7.5", kResolved},
        {"both, server kept", "items", R"({"id":3})", "price", "both", "1", false, "SELECT price FROM items WHERE id = 3", "9.0", kResolved},
        {"deleted here, delete", "items", R"({"id":3})", "*", "deleted_here", std::nullopt, true, "SELECT COUNT(*) FROM items WHERE id = 3", "0", kResolved},
        {"deleted there, put back", "items", R"({"id":9})", "*", "deleted_there", R"({"id":9,"name":"ممحاة","price":2,"bad name":1})", true,
         "SELECT name FROM items WHERE id = 9", "ممحاة", kResolved},
        {"deleted there, not an object", "items", R"({"id":10})", "*", "deleted_there", R"("x")", true, "SELECT COUNT(*) FROM items WHERE id = 10", "0", kResolved},
        {"error, done", "items", R"({"id":1})", "*", "error", R"({"id":1})", false, "SELECT name FROM items WHERE id = 1", "قلم", kResolved},
        {"no key, branch side refused", "items", "not json", "price", "both", "1", true, "SELECT COUNT(*) FROM items WHERE price = 1", "0",
         std::string(kResolveFailed) + "لا مفتاح لهذا السجلّ"},
        {"no key, server side marks it", "items", "[1]", "price", "both", "1", false, "SELECT COUNT(*) FROM items WHERE price = 1", "0", kResolved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t id = conflict(c.tbl, c.pk, c.col, c.kind, c.local);
        // The card is read just before the call, so it is current here; a card that has gone stale
        // is tested in AConflictIsSettledOnce.
        const ResolveOutcome out = resolveConflict(db.get(), &keeper, row(id), c.branch, "2026-01-02T09:00:00");
        EXPECT_EQ(out.toast.value_or(""), c.toast);
        // Checked for refused cases too. The two cases with an unreadable key count items priced
        // 1, the card's local value, and expect none.
        EXPECT_EQ(queryScalar(*db, c.check)->toText(), c.expected);
        // Whether the card should be closed follows from the expected toast: any toast other than
        // kResolved must leave it open for another try.
        const bool settled = c.toast == kResolved;
        EXPECT_EQ(status(id), settled ? "resolved" : "open");
        // resolved_by records both who settled and which side was chosen, joined by a middle dot.
        if (settled) EXPECT_EQ(row(id).text("resolved_by"), std::string("keeper · ") + (c.branch ? "الفرع" : "الخادم"));
    }
}

// Table, key and column names cannot be bound as SQL parameters the way values can, so a card
// whose names are not plain must be refused as a whole.
TEST_F(SyncConflictsTest, NamesOutsideThePlainPatternChangeNothing) {
    // Each entry spoils one of the three names and keeps the other two valid, so a refusal can be
    // traced to that one name.
    const std::vector<std::tuple<std::string, std::string, std::string>> bad = {
        {"items; DROP TABLE users", R"({"id":1})", "price"},
        {"items", R"({"id = 1 OR 1":1})", "price"},
        {"items", R"({"id":1})", "price = 0, name"},
    };
    for (const auto& [tbl, pk, col] : bad) {
        const std::int64_t id = conflict(tbl, pk, col, "both", "0");
        const ResolveOutcome out = resolveConflict(db.get(), &keeper, row(id), true, "2026-01-02T09:00:00");
        EXPECT_FALSE(out.resolved) << tbl << pk << col;
        EXPECT_EQ(out.toast.value_or(""), "تعذّر الحسم: البطاقة تسمّي جدولاً أو حقلاً لا يعرفه البرنامج") << tbl << pk << col;
        EXPECT_EQ(status(id), "open");
    }
    // The local value of these cards is 0, so an update that got through would show as an item
    // priced 0; the fixture's prices are 5 and 9.
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM items WHERE price = 0"), 0);
    // Also proves that the table still exists, since the query could not count rows in a dropped
    // one.
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM users"), 1);
}

// Two users settle one conflict: the one whose settlement comes second writes nothing and is told.
TEST_F(SyncConflictsTest, AConflictIsSettledOnce) {
    const std::int64_t id = conflict("items", R"({"id":1})", "price", "both", "7.5");
    // A copy taken while the conflict is open. Both users act on it, so neither call can learn
    // from the card itself that the other has settled it.
    const Row seen = row(id);
    // Runs inside the late call below, which is why capturing the test's locals by reference
    // works. It settles for the server side one minute before the late call's time.
    db->beforeNextTransaction = [&] {
        // The other user chose the server's value after this user's card was shown.
        EXPECT_TRUE(resolveConflict(db.get(), &keeper, seen, false, "2026-01-02T08:59:00").resolved);
    };
    // The other settling lands after this call has begun but before its transaction, so a status
    // read earlier would still say open. The refusal has to come from a check made within the
    // transaction.
    const ResolveOutcome late = resolveConflict(db.get(), &keeper, seen, true, "2026-01-02T09:00:00");
    EXPECT_FALSE(late.resolved);
    EXPECT_EQ(late.toast.value_or(""), kAlreadySettled);
    // The first user kept the server's side, so the price is still the fixture's 5. A late write
    // of the branch side would have made it 7.5.
    EXPECT_EQ(queryScalar(*db, "SELECT price FROM items WHERE id = 1")->toText(), "5.0") << "the branch value was not applied";
    // The time is the first user's 08:59, so the late call did not overwrite the record of who
    // settled and when.
    EXPECT_EQ(row(id).text("resolved_at"), "2026-01-02T08:59:00");
    // And again afterwards.
    EXPECT_EQ(resolveConflict(db.get(), &keeper, seen, true, "2026-01-02T09:01:00").toast.value_or(""), kAlreadySettled);
    // A user without the right is refused before anything.
    const std::int64_t other = conflict("items", R"({"id":3})", "price", "both", "1");
    // The same card and choice would be accepted from the keeper; the missing permission is what
    // refuses it, and the card stays open.
    EXPECT_EQ(resolveConflict(db.get(), &clerk, row(other), true, "2026-01-02T09:00:00").toast.value_or(""), kNoResolveRight);
    EXPECT_EQ(status(other), "open");
    // Without a gateway the caller gets a toast with the reason rather than a crash. The card is
    // still read through db, because only the first argument is null.
    EXPECT_EQ(resolveConflict(nullptr, &keeper, row(other), true, "t").toast.value_or(""),
              std::string(kResolveFailed) + kNoGateway);
}

TEST_F(SyncConflictsTest, TheListShowsTheNewest500WithTheirRecordLabels) {
    // These 510 and the six cards below make 516 open conflicts, more than the list holds, so the
    // oldest 16 must drop out.
    for (int i = 0; i < 510; ++i) conflict("items", R"({"id":1})", "price", "both", std::to_string(i));
    const std::int64_t user = conflict("users", R"({"id":7})", "full_name", "both", R"("x")");
    const std::int64_t invoice = conflict("invoices", R"({"id":4})", "doc_no", "both", R"("y")");
    // No table of this name exists in the file, so the label can come from nothing but the key:
    // its values in order, k and 2.
    const std::int64_t pair = conflict("pairs", R"({"a":"k","b":2})", "v", "both", R"("z")");
    const std::int64_t lost = conflict("items", R"({"id":99})", "price", "both", "1");
    // The key has two parts, item 3 and warehouse 1, and each is looked up for its name. The next
    // card names warehouse 9, which does not exist, so that part falls back to the number.
    conflict("stock", R"({"item_id":3,"warehouse_id":1})", "avg_cost", "both", "7.5");
    conflict("stock", R"({"item_id":3,"warehouse_id":9})", "avg_cost", "both", "7.5");
    // The state is given functions that supply the gateway and the user, not the objects
    // themselves. The return type is spelled out because the lambda holds a RacingDatabase pointer
    // and must hand over a DataGateway one.
    SyncConflictsState state([this]() -> std::shared_ptr<DataGateway> { return db; }, [this] { return &keeper; });
    // True from construction, before any load was asked for, so an empty list at this point is not
    // mistaken for having no conflicts.
    EXPECT_TRUE(state.loading());
    state.loadOpenConflicts();
    EXPECT_FALSE(state.loading());
    // Fatal on failure, because the lines below index into the list. The newest comes first: index
    // 0 is the last card inserted, and index 6 is the newest of the 510.
    ASSERT_EQ(state.conflicts().size(), 500u);
    EXPECT_EQ(state.recordLabel(state.conflicts()[0]), "دفتر · 9") << "a balance by its item, no such warehouse: its key";
    EXPECT_EQ(state.recordLabel(state.conflicts()[1]), "دفتر · الرئيسي") << "a balance by its item and warehouse";
    EXPECT_EQ(state.conflicts()[2]["id"].intValue(), lost);
    EXPECT_EQ(state.recordLabel(state.conflicts()[2]), "99") << "no such item: the key values";
    EXPECT_EQ(state.recordLabel(state.conflicts()[3]), "k · 2");
    EXPECT_EQ(state.recordLabel(state.conflicts()[4]), "INV-0004");
    EXPECT_EQ(state.recordLabel(state.conflicts()[5]), "سارة علي");
    EXPECT_EQ(state.recordLabel(state.conflicts()[6]), "قلم");
    (void)user, (void)invoice, (void)pair;

    ResolveOutcome out;
    // Settles the front card three times: the two stock cards, then the one for item 99. The
    // server side is chosen because it writes nothing to the record, and here neither the stock
    // table nor item 99 exists.
    for (int i = 0; i < 3; ++i) out = state.resolve(state.conflicts().front(), false);
    EXPECT_TRUE(out.resolved);
    // Three cards gone brings the former index 3 to the front. This also covers the first two
    // outcomes, which the loop overwrites: had one of them failed, its card would still stand
    // ahead.
    EXPECT_EQ(state.conflicts().front()["id"].intValue(), pair) << "the list was loaded again";

    // With neither a gateway nor a user, loading must end quietly with an empty list.
    SyncConflictsState none([]() -> std::shared_ptr<DataGateway> { return nullptr; }, [] { return nullptr; });
    none.loadOpenConflicts();
    EXPECT_TRUE(none.conflicts().empty());
}

// An act refused at replay is listed by the kind of its record and that record's own number, as the user
// knows it (the run's number, the room's), not by table and id.
TEST_F(SyncConflictsTest, ARefusedActIsNamedByItsRecord) {
    // Every kind of record keeps its number in a column of its own, such as doc_no, room_no or
    // conf_no, so the label needs to know which to read for each table. The instalment row is id
    // 4, lease 3, number 3.
    db->batch({
        {"CREATE TABLE hr_runs (id INTEGER PRIMARY KEY, doc_no TEXT)"},
        {"CREATE TABLE htl_rooms (id INTEGER PRIMARY KEY, room_no TEXT)"},
        {"CREATE TABLE htl_room_types (id INTEGER PRIMARY KEY, name TEXT)"},
        {"CREATE TABLE htl_reservations (id INTEGER PRIMARY KEY, conf_no TEXT)"},
        {"CREATE TABLE prop_rent_schedule (id INTEGER PRIMARY KEY, lease_id INTEGER, no INTEGER)"},
        {"CREATE TABLE rest_orders (id INTEGER PRIMARY KEY, order_no TEXT)"},
        {"CREATE TABLE prop_leases (id INTEGER PRIMARY KEY, lease_no TEXT)"},
        {"INSERT INTO hr_runs VALUES (5, 'PR-12')"},
        {"INSERT INTO htl_rooms VALUES (8, '101')"},
        {"INSERT INTO htl_room_types VALUES (2, 'مزدوجة')"},
        {"INSERT INTO htl_reservations VALUES (9, 'R-77')"},
        {"INSERT INTO prop_rent_schedule VALUES (4, 3, 3)"},
        {"INSERT INTO rest_orders VALUES (6, 'T-15')"},
        {"INSERT INTO prop_leases VALUES (3, 'L-2024-9')"},
    });
    // Two entries have no row to look up: the run keyed 2026-03 matches no id, and htl_audit_days
    // has no table here. Both must show the key's own value. The instalment takes two steps, from
    // id 4 to lease 3 and from there to L-2024-9.
    const struct {
        const char* table;
        const char* pk;
        const char* heading;
    } cases[] = {
        {"hr_runs", R"({"id":5})", "مسير رواتب: PR-12"},
        {"hr_runs", R"({"id":"2026-03"})", "مسير رواتب: 2026-03"},
        {"htl_rooms", R"({"id":8})", "غرفة: 101"},
        {"htl_room_types", R"({"id":2})", "نوع غرفة: مزدوجة"},
        {"htl_reservations", R"({"id":9})", "حجز فندقي: R-77"},
        {"htl_audit_days", R"({"id":"2024-03-07"})", "تدقيق ليلي: 2024-03-07"},
        {"prop_rent_schedule", R"({"id":4})", "قسط إيجار: L-2024-9 — القسط 3"},  // the lease as well as the instalment
        {"rest_orders", R"({"id":6})", "طلب مطعم: T-15"},
        {"prop_leases", R"({"id":3})", "عقد إيجار: L-2024-9"},
        {"items", R"({"id":3})", "صنف: دفتر"},
    };
    for (const auto& c : cases) {
        // The column is "*" because the refusal concerns the whole record, and the server side
        // carries a sentence instead of a value.
        const std::int64_t id = conflict(c.table, c.pk, "*", "error", R"("x")", "بيعت مرتين");
        // Calls the label functions directly, without a SyncConflictsState, so this checks the
        // wording apart from loading and ordering.
        EXPECT_EQ(conflictTableLabel(c.table) + ": " + conflictRowLabel(*db, c.table, conflictKeyFromRow(row(id))), c.heading) << c.table;
    }
}

// A card reads in the user's words: the table, the record and the field in Arabic; a record the server no
// longer holds by its name and code from the device's own row, not by its id.
TEST_F(SyncConflictsTest, ACardNamesTheTableTheRecordAndTheFieldInWords) {
    // item_prices stays empty: its heading is built from the key, with item 1 looked up in items
    // and level 1 taken as it stands. The partner has no ledger account, so its credit-limit card
    // has no second card to be joined with.
    db->batch({{"CREATE TABLE item_prices (item_id INTEGER, level INTEGER, price REAL, PRIMARY KEY (item_id, level))"},
               {"CREATE TABLE partners (id INTEGER PRIMARY KEY, name TEXT, account_id INTEGER, credit_limit REAL)"},
               {"INSERT INTO partners VALUES (6, 'عميل الحد', NULL, 500)"}});
    // The last two ids are in no table, so their name and code can come only from the local JSON
    // on the card, written as the name with the code in brackets.
    const struct {
        const char* table;
        const char* pk;
        const char* col;
        const char* kind;
        const char* local;
        const char* heading;
    } cases[] = {
        {"item_prices", R"({"item_id":1,"level":1})", "price", "both", "7", "سعر الصنف: قلم — المستوى 1  ·  السعر"},
        {"partners", R"({"id":6})", "credit_limit", "both", "900", "عميل/مورد: عميل الحد  ·  حدّ الائتمان"},
        {"items", R"({"id":125147})", "*", "deleted_there", R"({"id":125147,"code":"900","name":"سكر بني"})", "صنف: سكر بني (900)"},
        {"partners", R"({"id":260146})", "*", "error", R"({"id":260146,"code":"C-7","name":"مؤسسة النور"})", "عميل/مورد: مؤسسة النور (C-7)"},
    };
    SyncConflictsState state([this] { return db; }, [this] { return &keeper; });
    for (const auto& c : cases) conflict(c.table, c.pk, c.col, c.kind, std::string(c.local));
    state.loadOpenConflicts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        const Row* found = nullptr;
        // Found by table and key rather than by position, so the test does not depend on the order
        // of the list. The table alone would not do, as partners appears twice.
        for (const Row& r : state.conflicts())
            if (r.text("tbl") == c.table && r.text("pk") == c.pk) found = &r;
        ASSERT_TRUE(found);
        // The field is added after a dot for a conflict over one column; a card whose column is
        // "*" ends with the record's name.
        EXPECT_EQ(conflictHeading(*found, state.recordLabel(*found)), c.heading);
    }
}

// One credit-limit edit writes the customer and its ledger account, so it meets the server's on both: it is
// listed once, under the customer, and settling it settles both, each the same way.
TEST_F(SyncConflictsTest, ACreditLimitEditIsOneConflictSettledAsOne) {
    // account_id ties the two tables together: customer 6 to account 40, customer 7 to account 41.
    db->batch({{"CREATE TABLE partners (id INTEGER PRIMARY KEY, name TEXT, account_id INTEGER, credit_limit REAL)"},
               {"CREATE TABLE accounts (id INTEGER PRIMARY KEY, name TEXT, credit_limit REAL)"},
               {"INSERT INTO partners VALUES (6, 'عميل الحد', 40, 500)"},
               {"INSERT INTO accounts VALUES (40, 'عميل الحد', 500)"},
               {"INSERT INTO partners VALUES (7, 'عميل آخر', 41, 100)"},
               {"INSERT INTO accounts VALUES (41, 'عميل آخر', 100)"}});
    // This card and the next agree in field and in both values, 900 here and 500 on the server,
    // and their records are linked through account_id 40.
    const std::int64_t customer = conflict("partners", R"({"id":6})", "credit_limit", "both", "900", "500");
    const std::int64_t account = conflict("accounts", R"({"id":40})", "credit_limit", "both", "900", "500");
    // Another account's own conflict on the same field stays a row of its own.
    const std::int64_t other = conflict("accounts", R"({"id":41})", "credit_limit", "both", "300", "100");
    SyncConflictsState state([this] { return db; }, [this] { return &keeper; });
    state.loadOpenConflicts();
    // Three open rows, two listed: the customer's, standing for its account too, and account 41's.
    ASSERT_EQ(state.conflicts().size(), 2u);
    // Points into the state's list, which is loaded again on settling, so the checks after
    // resolve() go by id instead.
    const Row* shown = nullptr;
    for (const Row& r : state.conflicts())
        if (r["id"].intValue() == customer) shown = &r;
    ASSERT_TRUE(shown) << "listed under the customer";
    // One call on the customer's card must write 900 to both tables and close both rows; otherwise
    // the customer and its account would hold different limits.
    const ResolveOutcome out = state.resolve(*shown, true);
    EXPECT_TRUE(out.resolved);
    EXPECT_EQ(status(customer), "resolved");
    EXPECT_EQ(status(account), "resolved");
    EXPECT_EQ(status(other), "open");
    // credit_limit is REAL, so it is cast to give queryInt a whole number.
    EXPECT_EQ(queryInt(*db, "SELECT CAST(credit_limit AS INTEGER) FROM partners WHERE id = 6"), 900);
    EXPECT_EQ(queryInt(*db, "SELECT CAST(credit_limit AS INTEGER) FROM accounts WHERE id = 40"), 900);
    EXPECT_EQ(queryInt(*db, "SELECT CAST(credit_limit AS INTEGER) FROM accounts WHERE id = 41"), 100);
    EXPECT_EQ(state.conflicts().size(), 1u);
}

// These functions work on text alone, so no fixture or database is needed.
TEST(SyncConflictTexts, KindsValuesAndTables) {
    // An error has no branch value to apply, so it offers a single button, the one that marks it
    // done.
    EXPECT_EQ(conflictKindTexts("error").branchButton, std::nullopt);
    EXPECT_EQ(conflictKindTexts("error").serverButton, "تمّ");
    EXPECT_EQ(conflictKindTexts("deleted_there").branchButton.value_or(""), "أعِده كما في الفرع");
    // An unknown kind still gets a readable title, the one saying that both sides changed the same
    // field.
    EXPECT_EQ(conflictKindTexts("whatever").title, "اختلفا في الحقل نفسِه");
    EXPECT_EQ(conflictTableLabel("partners"), "عميل/مورد");
    EXPECT_EQ(conflictTableLabel("hr_runs"), "مسير رواتب");
    EXPECT_EQ(conflictTableLabel("some_table"), "some_table") << "a table without words keeps its name";
    // A missing value and a JSON null both read as a dash. A whole object is summed up in words, a
    // JSON string loses its quotes, and text that is not JSON is shown unchanged.
    const std::vector<std::pair<std::optional<std::string>, std::string>> values = {
        {std::nullopt, "—"}, {"null", "—"}, {R"({"a":1})", "السجلّ كاملاً"}, {R"("نص")", "نص"}, {"7.5", "7.5"}, {"not json", "not json"},
    };
    for (const auto& [in, out] : values) EXPECT_EQ(conflictValueText(in), out);
}

TEST(ConnectionStatusBar, TextsButtonsAndColoursPerState) {
    struct Case {
        const char* what;
        SyncStatus status;
        // The count passed in; nullopt means that the bar offers no conflicts action at all. What
        // the bar then shows is conflictsShown, where a count of 0 becomes nullopt as well.
        std::optional<std::int64_t> conflicts;
        std::string text, colour;
        bool syncNow, refresh;
        std::optional<std::int64_t> conflictsShown;
    };
    // The default status must already read as connected. The others are built by copying an
    // earlier one and changing a little, so an edit to offline carries into pending, uploading,
    // failed and the refused ones.
    SyncStatus online;
    SyncStatus onlineWithCopy;
    onlineWithCopy.deviceCopyPresent = true;
    SyncStatus offline;
    offline.online = false;
    offline.deviceCopyPresent = true;
    SyncStatus pending = offline;
    pending.pendingChanges = 3;
    // Still has the 3 pending changes, to show that a running upload takes over the text and
    // withdraws the sync button.
    SyncStatus uploading = pending;
    uploading.uploading = true;
    SyncStatus failed = pending;
    // An upload error has a field of its own in the view and is checked after the loop.
    failed.lastUploadError = "الخادم أعاد الحالة 500";
    SyncStatus refused = pending;
    refused.pendingChanges = 40;
    refused.serverRefusal = "وصل الخادمَ وردّ المفتاح (401) — مفتاح الدخول مفقود أو غير صحيح. انسخ «رابط الاتصال» من جديد";
    // With nothing pending, the refusal must stand alone, without a count of 0 after it.
    SyncStatus refusedNothingPending = offline;
    refusedNothingPending.serverRefusal = refused.serverRefusal;
    const std::vector<Case> cases = {
        {"online, no copy", online, 0, "متّصل بقاعدة المنشأة", kConnectedTone, false, false, std::nullopt},
        {"online with copy and conflicts", onlineWithCopy, 2, "متّصل بقاعدة المنشأة", kConnectedTone, false, true, 2},
        {"no conflicts action", onlineWithCopy, std::nullopt, "متّصل بقاعدة المنشأة", kConnectedTone, false, true, std::nullopt},
        {"offline, nothing pending", offline, 0, "دون اتصال — يعمل على نسخة الجهاز", kOfflineTone, true, false, std::nullopt},
        {"offline, 3 pending", pending, 0, "دون اتصال — 3 تغييراً بانتظار الرفع", kOfflineTone, true, false, std::nullopt},
        {"uploading", uploading, 0, "يُرفع ما كُتب دون اتصال…", kOfflineTone, false, false, std::nullopt},
        // A server that answers but refuses this device says why, in the bar, for as long as it refuses.
        {"key refused, 40 pending", refused, 0, *refused.serverRefusal + " — 40 تغييراً بانتظار الرفع", kErrorTone, true, false, std::nullopt},
        {"key refused, nothing pending", refusedNothingPending, 0, *refused.serverRefusal, kErrorTone, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConnectionStatusView v = connectionStatusView(c.status, c.conflicts);
        EXPECT_EQ(v.text, c.text);
        EXPECT_EQ(v.colour, c.colour);
        EXPECT_EQ(v.syncNow, c.syncNow);
        EXPECT_EQ(v.refreshCopy, c.refresh);
        // Compares optionals, so a view that returned 0 where nullopt is expected would fail.
        EXPECT_EQ(v.conflicts, c.conflictsShown);
    }
    EXPECT_EQ(connectionStatusView(failed, 0).uploadError.value_or(""), "الخادم أعاد الحالة 500");
    // A save settled after its reply was lost: kept, it reads in the connected tone; refused, in the error tone.
    SyncStatus kept = online;
    kept.settledLater = "ما انقطع الاتصال قبل أن يصل ردّه حُفظ على الخادم مرّةً واحدة";
    // This flag picks the colour. The lost status below leaves it at its default and must come out
    // in the error tone.
    kept.settledLaterSaved = true;
    SyncStatus lost = online;
    lost.settledLater = "تغيّر ما قرأه الحفظ قبل أن يصل — لم يُحفظ";
    EXPECT_EQ(connectionStatusView(kept, 0).settledLater.value_or(""), *kept.settledLater);
    EXPECT_EQ(connectionStatusView(kept, 0).settledLaterColour, kConnectedTone);
    EXPECT_EQ(connectionStatusView(lost, 0).settledLater.value_or(""), *lost.settledLater);
    EXPECT_EQ(connectionStatusView(lost, 0).settledLaterColour, kErrorTone);
    // A device clock far from the server's: said in the bar, by how far and which way.
    SyncStatus behind = online;
    // In seconds, and positive when the device is behind the server. 3 * 86400 + 100 is 259300,
    // which reads as 3 days; the odd 100 seconds are dropped.
    behind.clockSkew = 3 * 86400 + 100;
    EXPECT_EQ(connectionStatusView(behind, 0).clockWarning.value_or(""),
              "ساعة هذا الجهاز متأخّرة عن ساعة الخادم 3 أيام — صحّح تاريخ الجهاز ووقته: تاريخ الفاتورة الإلكترونية تاريخٌ نظامي");
    SyncStatus ahead = online;
    // Negative means the device is ahead. 7200 seconds is two hours, which Arabic writes as a dual
    // word without a digit.
    ahead.clockSkew = -2 * 3600;
    EXPECT_EQ(connectionStatusView(ahead, 0).clockWarning.value_or(""),
              "ساعة هذا الجهاز متقدّمة على ساعة الخادم ساعتان — صحّح تاريخ الجهاز ووقته: تاريخ الفاتورة الإلكترونية تاريخٌ نظامي");
    EXPECT_FALSE(connectionStatusView(online, 0).clockWarning);
}

}  // namespace
}  // namespace tesvar
