/*
 * Builds company files in temporary folders, changes them with plain SQL and reads what
 * foreignSchemaObject says of each: nothing when the file holds only the program's objects,
 * otherwise the kind and name of one that does not belong. A current file comes from ensureSchema
 * and an older one from createOldCoreFile; the SQL that alters it runs afterwards, since some of
 * it drops the program's own objects. One list of altered files serves two tests, at the current
 * version and with the stored version set back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "database/schema/schema_check.h"
#include "database/tests/schema_test_support.h"

namespace tesvar {
namespace {

// What makes a company file hold more than the program's schema, each applied to a new file.
struct ForeignCase {
    const char* name;
    // Run in order: a case that replaces a program object has to drop it before it creates another
    // under the same name.
    std::vector<const char*> statements;
    const char* found;  // the object the check names
};

const std::vector<ForeignCase>& foreignCases() {
    static const std::vector<ForeignCase> cases = {
        {"trigger deleting accounts",
         {"CREATE TRIGGER tg_wipe AFTER INSERT ON items BEGIN DELETE FROM accounts WHERE id > 9; END"},
         "trigger tg_wipe"},
        {"trigger loading an extension",
         {"CREATE TRIGGER tg_load AFTER INSERT ON audit_log BEGIN SELECT load_extension('/tmp/x.so'); END"},
         "trigger tg_load"},
        {"view calling fts3_tokenizer", {"CREATE VIEW v_tok AS SELECT fts3_tokenizer('simple') AS t"}, "view v_tok"},
        {"app_meta replaced by a view",
         {"DROP TABLE app_meta", "CREATE VIEW app_meta AS SELECT 'schema_version' AS k, '117' AS v"},
         "view app_meta"},
        {"program trigger with another body",
         {"DROP TRIGGER tg_items_keep_traced",
          "CREATE TRIGGER tg_items_keep_traced BEFORE DELETE ON items BEGIN DELETE FROM accounts; END"},
         "trigger tg_items_keep_traced"},
        {"column added", {"ALTER TABLE accounts ADD COLUMN note TEXT"}, "table accounts"},
        {"column changed",
         {"DROP TABLE settings", "CREATE TABLE settings (k TEXT PRIMARY KEY, v TEXT DEFAULT (load_extension('x')))"},
         "table settings"},
        {"foreign table", {"CREATE TABLE notes_x (id INTEGER PRIMARY KEY, t TEXT)"}, "table notes_x"},
        {"foreign index", {"CREATE INDEX ix_foreign ON accounts(name, code)"}, "index ix_foreign"},
        {"foreign virtual table", {"CREATE VIRTUAL TABLE vt_x USING fts5(a)"}, "table vt_x"},
    };
    return cases;
}

class SchemaCheckTest : public ::testing::Test {
protected:
    testing::TempFolder folder;

    static std::optional<std::string> check(DataGateway& db) { return foreignSchemaObject(db); }
};

TEST_F(SchemaCheckTest, NewFileHoldsOnlyTheProgramsObjects) {
    LocalDatabase db(folder.file("new.db"), {.separateConnection = true});
    testing::openForTest(db);
    ensureSchema(db);
    // ANALYZE makes SQLite add its own statistics table to sqlite_master, and the check must not
    // report that as foreign.
    db.execute("ANALYZE");
    EXPECT_EQ(check(db), std::nullopt);
}

TEST_F(SchemaCheckTest, OlderFilesPassBeforeAndAfterTheirUpgrade) {
    for (int version : {1, 20, 50, 67, 88, 100, 116}) {
        SCOPED_TRACE("from version " + std::to_string(version));
        testing::TempFolder f;
        LocalDatabase old(f.file("old.db"), {.separateConnection = true});
        testing::openForTest(old);
        // Columns added after the given version are left out: at 67 a column marked since=68 is
        // missing, one marked since=67 is there. The check before the upgrade therefore sees
        // shorter tables than a new file has.
        testing::createOldCoreFile(old, version);
        // An index a later step replaces.
        if (version < 111) old.execute("CREATE INDEX ix_jl_acc_journal ON journal_lines(account_id, journal_id)");
        EXPECT_EQ(check(old), std::nullopt);
        ensureSchema(old);
        // Upgraded tables carry their added columns at the end, so the check must accept a column
        // order that differs from a new file's.
        EXPECT_EQ(check(old), std::nullopt);
    }
}

TEST_F(SchemaCheckTest, AnyOtherObjectIsNamed) {
    for (const ForeignCase& c : foreignCases()) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, because the check names a single object and leftovers of an
        // earlier case could be the one named.
        testing::TempFolder f;
        LocalDatabase db(f.file("hostile.db"), {.separateConnection = true});
        testing::openForTest(db);
        ensureSchema(db);
        for (const char* sql : c.statements) db.execute(sql);
        EXPECT_EQ(check(db), std::optional<std::string>(c.found));
    }
}

// The same objects in a file of an older version: what an upgrade would make does not excuse them.
TEST_F(SchemaCheckTest, AnOlderFileIsNoExcuse) {
    for (const ForeignCase& c : foreignCases()) {
        SCOPED_TRACE(c.name);
        testing::TempFolder f;
        LocalDatabase db(f.file("hostile.db"), {.separateConnection = true});
        testing::openForTest(db);
        ensureSchema(db);
        for (const char* sql : c.statements) db.execute(sql);
        // In that case app_meta is a view, and SQLite refuses an UPDATE on a view without an
        // INSTEAD OF trigger; its version stays what the view itself selects.
        if (std::string(c.name) != "app_meta replaced by a view")
            db.execute("UPDATE app_meta SET v = '60' WHERE k = 'schema_version'");
        EXPECT_EQ(check(db), std::optional<std::string>(c.found));
    }
}

// A file at the current versions is held to a new file's tables: a column an upgrade would add is missing.
TEST_F(SchemaCheckTest, CurrentFileMissingAColumnIsRefused) {
    LocalDatabase db(folder.file("new.db"), {.separateConnection = true});
    testing::openForTest(db);
    ensureSchema(db);
    db.execute("ALTER TABLE invoices DROP COLUMN rounding_value");
    EXPECT_EQ(check(db), std::optional<std::string>("table invoices"));
    // Only the stored version changes here, not the table: at 111 the missing column is one an
    // upgrade still has to add, so the same file now passes.
    db.execute("UPDATE app_meta SET v = '111' WHERE k = 'schema_version'");
    EXPECT_EQ(check(db), std::nullopt);
}

TEST_F(SchemaCheckTest, ObjectsInWords) {
    EXPECT_EQ(schemaObjectInWords("trigger tg_wipe"), "مشغّل tg_wipe");
    // A kind without a name gives the word alone, with no space after it.
    EXPECT_EQ(schemaObjectInWords("view"), "عرض");
    EXPECT_EQ(schemaObjectInWords("table accounts"), "جدول accounts");
}

}  // namespace
}  // namespace tesvar
