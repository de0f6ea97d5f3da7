/*
 * Checks what ensureSchema makes of an empty file against the checked-in description of the core
 * schema, and that a second run leaves it alone. Other tests read the stored versions, compare the
 * list of id-keyed tables with the core tables, and write rows to see that the unique constraints
 * and the items' delete trigger refuse what they should. The fixture opens a database without any
 * tables; a test that needs the schema calls ensureSchema itself, as the version test depends on
 * app_meta being absent at first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "core/testing/temp_folder.h"
#include "database/tests/schema_test_support.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using testing::CoreSchemaDescription;

class SchemaTest : public ::testing::Test {
protected:
    // Must stay declared before db: the database's path comes from this folder, and members are
    // destroyed in reverse order, so the database object goes first.
    testing::TempFolder folder;
    LocalDatabase db{folder.file("company.db"), {.separateConnection = true}};
    void SetUp() override { testing::openForTest(db); }
    const std::vector<std::string>& coreTables() { return CoreSchemaDescription::get().tables; }
};

// Compares line by line and reports the first difference with its neighbourhood, so a transcription slip
// names the table and column it is in.
void expectSameLines(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
    const std::size_t n = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (expected[i] != actual[i]) {
            ADD_FAILURE() << "first difference at line " << i + 1 << "\n  expected: " << expected[i]
                          << "\n  actual:   " << actual[i];
            // Stops at the first difference, because one missing line shifts all that follow and
            // would report each of them.
            return;
        }
    }
    // The message is evaluated only when the sizes differ, so the index n is then valid in the
    // longer list. With 3 expected and 5 actual lines, n is 3 and the message shows actual[3], the
    // fourth line.
    EXPECT_EQ(expected.size(), actual.size()) << "one list is a prefix of the other; next line: "
                                              << (expected.size() > n ? expected[n] : actual[n]);
}

TEST_F(SchemaTest, NewFileHasEveryCoreTableColumnAndIndexExactlyAsDescribed) {
    ensureSchema(db);
    // Only objects on core tables are described, so the modules' tables play no part. A trigger's
    // line holds just its table and name, which is why its body is compared separately below.
    expectSameLines(CoreSchemaDescription::get().lines, testing::describeSchema(db, coreTables()));
    EXPECT_EQ(coreTables().size(), 114u);
    // SQLite stores the statement without its IF NOT EXISTS.
    std::string trigger(schema::itemsKeepTracedTriggerStatement());
    // 14 is the length of the searched text with its trailing space; were the text absent, erase
    // would throw and fail the test.
    trigger.erase(trigger.find("IF NOT EXISTS "), 14);
    EXPECT_EQ(queryScalar(db, "SELECT sql FROM sqlite_master WHERE name = 'tg_items_keep_traced'")->toText(), trigger);
    EXPECT_EQ(queryScalar(db, "SELECT v FROM app_meta WHERE k = 'schema_version'")->toText(), std::to_string(kCoreSchemaVersion));
    // No table declares a foreign key.
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master m, pragma_foreign_key_list(m.name) WHERE m.type = 'table'"), 0);
}

TEST_F(SchemaTest, NewFileGetsNoUpgradeStepAndNoUpgradeCallback) {
    // The counter alone would only show that the callback stayed silent; the empty tables below
    // show that no step ran either.
    int upgrades = 0;
    ensureSchema(db, [&] { ++upgrades; });
    EXPECT_EQ(upgrades, 0);
    // Steps 25, 55 and 56 would have written these rows.
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM tax_rates"), 0);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM roles"), 0);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM hr_leave_types"), 0);
}

TEST_F(SchemaTest, SecondRunChangesNothing) {
    ensureSchema(db);
    // The dump covers sqlite_master and app_meta, not the rows of other tables.
    const std::string before = testing::dumpSchemaAndMeta(db);
    int upgrades = 0;
    ensureSchema(db, [&] { ++upgrades; });
    EXPECT_EQ(testing::dumpSchemaAndMeta(db), before);
    EXPECT_EQ(upgrades, 0);
}

TEST_F(SchemaTest, UniqueConstraintsOfTheCoreTablesRefuseDuplicates) {
    ensureSchema(db);
    struct Case {
        const char* first;
        const char* duplicate;
    };
    // Where a pair differs, it differs outside the unique columns, so the refusal can only come
    // from those: the two users share the name 'a' but not the password hash. Each case has its
    // own table, so rows left by one do not disturb the next.
    const Case cases[] = {
        {"INSERT INTO users (username, password_hash) VALUES ('a', 'x')", "INSERT INTO users (username, password_hash) VALUES ('a', 'y')"},
        {"INSERT INTO accounts (code, name) VALUES ('1', 'a')", "INSERT INTO accounts (code, name) VALUES ('1', 'b')"},
        {"INSERT INTO stock_take_lines (take_id, item_id) VALUES (1, 2)", "INSERT INTO stock_take_lines (take_id, item_id) VALUES (1, 2)"},
        {"INSERT INTO hr_employees (code, name) VALUES ('E1', 'a')", "INSERT INTO hr_employees (code, name) VALUES ('E1', 'b')"},
        {"INSERT INTO hr_punches (device_sn, pin, punch_time) VALUES ('S', '1', 't')",
         "INSERT INTO hr_punches (device_sn, pin, punch_time) VALUES ('S', '1', 't')"},
        {"INSERT INTO hr_attendance (employee_id, day, status) VALUES (1, 'd', 'p')",
         "INSERT INTO hr_attendance (employee_id, day, status) VALUES (1, 'd', 'a')"},
    };
    for (const Case& c : cases) {
        db.execute(c.first);
        EXPECT_THROW(db.execute(c.duplicate), DbException) << c.duplicate;
    }
}

TEST_F(SchemaTest, IdKeyedTablesAreTheCoreTablesWithAnIdFirstColumn) {
    // The exceptions are listed, not the rule: a core table added later is expected to be id-keyed
    // unless it is named here. With 114 core tables and 20 names, 94 remain.
    const std::set<std::string> notIdKeyed = {"app_meta",        "settings",         "role_perms",      "user_perms",
                                              "currency_rates",  "sequences",        "item_prices",     "item_unit_prices",
                                              "item_unit_costs", "ntmp_accounts",    "ntmp_map",        "payment_links",
                                              "stock",           "sync_meta",        "search_items_pending",
                                              "search_partners_pending", "search_invoices_pending", "_ledger_totals",
                                              "_sales_item_totals", "_item_document_counts"};
    std::set<std::string> expected, actual;
    for (const std::string& t : coreTables()) {
        if (!notIdKeyed.count(t)) expected.insert(t);
        // Only core tables are looked up, so a name in idKeyedTables from outside the core does
        // not affect the comparison.
        if (idKeyedTables().count(t)) actual.insert(t);
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(expected.size(), 94u);
    EXPECT_TRUE(idKeyedTables().count("zatca_certs"));  // id INTEGER PRIMARY KEY without AUTOINCREMENT
    EXPECT_FALSE(idKeyedTables().count("sqlite_sequence"));
}

TEST_F(SchemaTest, VersionReadsGiveZeroForMissingOrUnreadableRows) {
    EXPECT_EQ(readSchemaVersion(db), 0);  // no app_meta table at all
    EXPECT_EQ(readSchemaVersions(db), SchemaVersions{});
    db.execute("CREATE TABLE app_meta (k TEXT PRIMARY KEY, v TEXT)");
    // Text that is not a number reads as 0, while spaces around a number are ignored: 'x' gives 0
    // and ' 7 ' gives 7.
    db.execute("INSERT INTO app_meta (k, v) VALUES ('schema_version', '41'), ('hotel_schema_version', 'x'), "
               "('clinic_schema_version', ' 7 ')");
    EXPECT_EQ(readSchemaVersion(db), 41);
    EXPECT_EQ(readHotelSchemaVersion(db), 0);
    EXPECT_EQ(readClinicSchemaVersion(db), 7);
    EXPECT_EQ(readSchemaVersions(db), (SchemaVersions{41, 0, 7}));
}

TEST_F(SchemaTest, ItemInUseCannotBeDeleted) {
    ensureSchema(db);
    // Looked for inside the exception's text, so words around the trigger's message do not matter.
    const std::string refused = "لا يمكن حذف المادة: عليها حركة أو رصيد — عطّلها بدل حذفها";
    struct Case {
        const char* what;
        const char* reference;  // written for the item with id 1; empty for none
        bool deletable;
    };
    // The two sides of the stock tolerance are pinned by 0.00005, which may be deleted, and
    // 0.0002, which may not, with either sign. The references can name invoices, warehouses or
    // items that do not exist, since no table declares a foreign key.
    const Case cases[] = {
        {"nothing refers to it", "", true},
        {"a tiny stock rest", "INSERT INTO stock (item_id, warehouse_id, qty) VALUES (1, 1, 0.00005)", true},
        {"a stock balance", "INSERT INTO stock (item_id, warehouse_id, qty) VALUES (1, 1, 0.0002)", false},
        {"a negative stock balance", "INSERT INTO stock (item_id, warehouse_id, qty) VALUES (1, 1, -0.0002)", false},
        {"an invoice line", "INSERT INTO invoice_lines (invoice_id, item_id) VALUES (1, 1)", false},
        {"an invoice line consuming it", "INSERT INTO invoice_lines (invoice_id, item_id, consume_item_id) VALUES (1, 2, 1)", false},
        {"a stock move", "INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id) VALUES ('x', 1, 'd', 1, 1)", false},
        {"a held order line consuming it", "INSERT INTO held_order_lines (held_id, item_id, consume_item_id) VALUES (1, 2, 1)", false},
        {"a bill of materials", "INSERT INTO boms (code, name, item_id) VALUES ('b', 'b', 1)", false},
        {"an asset", "INSERT INTO assets (code, name, item_id) VALUES ('a', 'a', 1)", false},
        {"another item consuming it", "INSERT INTO items (id, code, name, consume_item_id) VALUES (2, 'c2', 'n', 1)", false},
        {"itself as its consumed item", "UPDATE items SET consume_item_id = 1 WHERE id = 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The referring tables are emptied before the items, or the trigger would refuse to clear
        // away the previous case's item.
        for (const char* table : {"stock", "invoice_lines", "stock_moves", "held_order_lines", "boms", "assets"}) {
            db.execute(std::string("DELETE FROM ") + table + " WHERE 1");
        }
        // An item that consumes another goes first, as item 2 would otherwise keep item 1 from
        // being deleted. An item without a consumed item (NULL) or consuming itself does not match
        // here and goes with the next statement.
        db.execute("DELETE FROM items WHERE consume_item_id <> id");
        db.execute("DELETE FROM items WHERE 1");
        db.execute("INSERT INTO items (id, code, name) VALUES (1, 'c1', 'n')");
        if (*c.reference) db.execute(c.reference);
        if (c.deletable) {
            db.execute("DELETE FROM items WHERE id = 1");
        } else {
            try {
                db.execute("DELETE FROM items WHERE id = 1");
                ADD_FAILURE() << "deleted";
            } catch (const DbException& e) {
                EXPECT_NE(std::string(e.what()).find(refused), std::string::npos) << e.what();
            }
        }
        // A refused delete must also leave the row in place, not merely throw.
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM items WHERE id = 1"), c.deletable ? 0 : 1);
    }
}

}  // namespace
}  // namespace tesvar
