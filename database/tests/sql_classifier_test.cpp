/*
 * Pins down how SqlClassifier answers questions about raw SQL text, working on strings alone with
 * no database opened. Yes-or-no questions run from one table of rows through a single
 * parameterized test. Functions that return text, targets, table lists or keys have tests of their
 * own below it. The last test repeats a selection of both kinds on statements over a megabyte
 * long. Several expected answers are deliberately cautious, since words inside quoted text count
 * as well, so a changed answer here means a changed contract for callers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "database/schema/schema.h"
#include "database/sync/sql_classifier.h"

namespace tesvar {
namespace {

using C = SqlClassifier;

// One row of the table: the predicate's name for messages, the predicate itself, its input and the
// answer wanted. The name is typed by hand beside the function, so the two must be kept in step
// when a row is copied.
struct TestCase {
    const char* test;
    // Holds any predicate that can be called with a string view and gives a bool, which lets one
    // test body serve them all. The view points into the row's own sql string, which outlives the
    // call.
    std::function<bool(std::string_view)> run;
    std::string sql;
    bool expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the same namespace as TestCase. Without it a row would be shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const TestCase& c) { return os << c.test << ": " << c.sql; }

class ClassifierTest : public ::testing::TestWithParam<TestCase> {};

TEST_P(ClassifierTest, PatternAnswers) {
    const TestCase& c = GetParam();
    // The brackets make leading and trailing white space visible in a failure, which matters for
    // rows such as "items\n".
    EXPECT_EQ(c.run(c.sql), c.expected) << c.test << " of [" << c.sql << "]";
}

// Many rows come in near-miss pairs. 'update' in quotes makes isPureRead false while 'updated'
// does not, so words match whole but quoted text is not skipped. REPLACE counts as a write word
// before INTO, not as the function replace(a, 'x', 'y'). isServerPassThrough is narrower than
// readsServerOnlyTables: sequences satisfies only the second. No name generator is given, so tests
// are numbered by position and a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ClassifierTest,
    ::testing::Values(
        // Heads: leading white space and any letter case.
        TestCase{"isWriteStatement", C::isWriteStatement, "  \n\tupdate items SET x = 1", true},
        TestCase{"isWriteStatement", C::isWriteStatement, "REPLACE INTO t VALUES (1)", true},
        TestCase{"isWriteStatement", C::isWriteStatement, "UPDATEx SET", false},
        TestCase{"isWriteStatement", C::isWriteStatement, "SELECT 1; DELETE FROM t", false},
        TestCase{"isWriteStatement", C::isWriteStatement, "WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x", false},
        TestCase{"isReadStatement", C::isReadStatement, "   select * from items", true},
        TestCase{"isReadStatement", C::isReadStatement, "WITH x AS (SELECT 1) SELECT * FROM x", true},
        TestCase{"isReadStatement", C::isReadStatement, "selection", false},
        TestCase{"isPureRead", C::isPureRead, "   select * from items", true},
        TestCase{"isPureRead", C::isPureRead, "WITH x AS (SELECT 1) SELECT * FROM x", true},
        TestCase{"isPureRead", C::isPureRead, "SELECT * FROM log WHERE action = 'update'", false},
        TestCase{"isPureRead", C::isPureRead, "SELECT * FROM log WHERE action = 'updated'", true},
        TestCase{"isCacheableHead", C::isCacheableHead, "   select * from items", true},
        TestCase{"isCacheableHead", C::isCacheableHead, "WITH x AS (SELECT 1) SELECT * FROM x", false},
        TestCase{"isSchemaChange", C::isSchemaChange, " create index i ON t(a)", true},
        TestCase{"isSchemaChange", C::isSchemaChange, "ALTER TABLE t ADD c", true},
        TestCase{"isSchemaChange", C::isSchemaChange, "SELECT 'CREATE'", false},
        TestCase{"isUpdateOrDelete", C::isUpdateOrDelete, "delete from t", true},
        TestCase{"isUpdateOrDelete", C::isUpdateOrDelete, "INSERT INTO t VALUES (1)", false},
        // Words anywhere.
        TestCase{"hasReturning", C::hasReturning, "UPDATE sequences SET n = n + 1 RETURNING n", true},
        TestCase{"hasReturning", C::hasReturning, "SELECT returning_date FROM t", false},
        TestCase{"hasWriteWords", C::hasWriteWords, "SELECT 1 FROM t WHERE a = 'pragma'", true},
        TestCase{"hasWriteWords", C::hasWriteWords, "select * from replace_log", false},
        TestCase{"hasWriteWords", C::hasWriteWords, "SELECT replace(a, 'x', 'y') FROM t", false},
        TestCase{"hasWriteWords", C::hasWriteWords, "WITH x AS (SELECT 1) REPLACE  INTO t SELECT * FROM x", true},
        TestCase{"containsSelect", C::containsSelect, "DELETE FROM t WHERE id IN (SELECT id FROM u)", true},
        TestCase{"containsSelect", C::containsSelect, "UPDATE t SET selected = 1", false},
        // Server-only tables: whole words, or any name that starts with an underscore.
        TestCase{"readsServerOnlyTables", C::readsServerOnlyTables, "SELECT * FROM sequences", true},
        TestCase{"readsServerOnlyTables", C::readsServerOnlyTables, "SELECT * FROM item_sequences", false},
        TestCase{"readsServerOnlyTables", C::readsServerOnlyTables, "SELECT * FROM zatca_docs", true},
        TestCase{"readsServerOnlyTables", C::readsServerOnlyTables, "SELECT * FROM zatca", false},
        TestCase{"readsServerOnlyTables", C::readsServerOnlyTables, "SELECT v FROM app_meta", true},
        TestCase{"readsServerOnlyTables", C::readsServerOnlyTables, "SELECT * FROM _changes", true},
        TestCase{"readsServerOnlyTables", C::readsServerOnlyTables, "_x", true},
        TestCase{"readsServerOnlyTables", C::readsServerOnlyTables, "SELECT * FROM t WHERE name = '_draft'", true},
        TestCase{"readsServerOnlyTables", C::readsServerOnlyTables, "SELECT a_b FROM items", false},
        TestCase{"readsServerOnlyTables", C::readsServerOnlyTables, "SELECT * FROM pragma_table_info('t')", true},
        TestCase{"isServerPassThrough", C::isServerPassThrough, "  pragma table_info(items)", true},
        TestCase{"isServerPassThrough", C::isServerPassThrough, "SELECT * FROM sync_meta", true},
        TestCase{"isServerPassThrough", C::isServerPassThrough, "SELECT * FROM sequences", false},
        TestCase{"isServerPassThrough", C::isServerPassThrough, "SELECT * FROM items", false},
        // The text indexes and their lists of rows to take in are the server's while it answers.
        TestCase{"readsServerOnlyTables", C::readsServerOnlyTables,
                 "SELECT id FROM items WHERE id IN (SELECT rowid FROM search_items WHERE search_items MATCH ?)", true},
        TestCase{"readsServerOnlyTables", C::readsServerOnlyTables, "SELECT 1 FROM search_invoices_pending LIMIT 1", true},
        TestCase{"readsServerOnlyTables", C::readsServerOnlyTables, "SELECT research_notes FROM items", false},
        TestCase{"isServerPassThrough", C::isServerPassThrough, "SELECT rowid FROM search_patients WHERE search_patients MATCH ?", true},
        // Non-deterministic and uncacheable: whole words only.
        TestCase{"isNonDeterministic", C::isNonDeterministic, "SELECT date('now')", true},
        TestCase{"isNonDeterministic", C::isNonDeterministic, "SELECT current_timestamp", true},
        TestCase{"isNonDeterministic", C::isNonDeterministic, "SELECT random ()", true},
        TestCase{"isNonDeterministic", C::isNonDeterministic, "SELECT now_field FROM t", false},
        TestCase{"isNonDeterministic", C::isNonDeterministic, "SELECT * FROM changes_log", false},
        TestCase{"isUncacheable", C::isUncacheable, "SELECT now_field FROM items", false},
        TestCase{"isUncacheable", C::isUncacheable, "SELECT now FROM items", true},
        TestCase{"isUncacheable", C::isUncacheable, "SELECT * FROM \"items\"", true},
        TestCase{"isUncacheable", C::isUncacheable, "SELECT * FROM items i JOIN [units] u", true},
        TestCase{"isUncacheable", C::isUncacheable, "SELECT * FROM items AS i, units u", true},
        TestCase{"isUncacheable", C::isUncacheable, "SELECT * FROM items i JOIN units u ON u.id = i.unit_id", false},
        TestCase{"isUncacheable", C::isUncacheable, "SELECT CURRENT_DATE FROM items", true},
        // Letter case matters for these two.
        TestCase{"multiRowValues", C::multiRowValues, "INSERT INTO t (a) VALUES (1) , (2)", true},
        TestCase{"multiRowValues", C::multiRowValues, "INSERT INTO t (a) VALUES (1)", false},
        TestCase{"isSafeIdentifier", C::isSafeIdentifier, "item_units2", true},
        TestCase{"isSafeIdentifier", C::isSafeIdentifier, "_changes", false},
        TestCase{"isSafeIdentifier", C::isSafeIdentifier, "items\n", false},
        TestCase{"isSafeIdentifier", C::isSafeIdentifier, "a b", false}));

TEST(SqlClassifier, StripReturningRemovesTheWholeClause) {
    // The space before RETURNING goes too, so the result ends exactly at the question mark. The
    // commas and the arithmetic in the clause do not stop the cut early.
    EXPECT_EQ(C::stripReturning("UPDATE sequences SET next_no = next_no + 1 WHERE name = ? RETURNING next_no - 1 AS n, prefix"),
              "UPDATE sequences SET next_no = next_no + 1 WHERE name = ?");
    // Lower case, a clause spread over lines and a final newline are all covered; the line break
    // before the clause is removed with it.
    EXPECT_EQ(C::stripReturning("INSERT INTO t (a) VALUES (?)\n  returning id,\n  a\n"), "INSERT INTO t (a) VALUES (?)");
    // With no clause the text comes back unchanged.
    EXPECT_EQ(C::stripReturning("UPDATE t SET a = 1"), "UPDATE t SET a = 1");
}

TEST(SqlClassifier, InsertTargetsAndTables) {
    auto m = C::mirrorInsertTarget(R"(INSERT OR REPLACE INTO "items" ("id", "name") VALUES (?, ?))");
    // Stops the test here if there is no match, because the next lines dereference the optional.
    ASSERT_TRUE(m);
    // The table name loses its quotes, while the column list below keeps them exactly as written.
    EXPECT_EQ(m->table, "items");
    EXPECT_EQ(m->columns.value_or(""), R"("id", "name")");
    // An insert fed by a SELECT gives no mirror target.
    EXPECT_FALSE(C::mirrorInsertTarget("INSERT INTO items SELECT * FROM old"));

    auto b = C::blockIdInsertTarget("  insert or ignore into items (code) values (?)");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->table, "items");
    // Only the table name written bare after an INSERT is accepted in these cases: REPLACE gives
    // nothing, and neither does a quoted name, although mirrorInsertTarget takes one.
    EXPECT_FALSE(C::blockIdInsertTarget("REPLACE INTO items (code) VALUES (?)"));
    EXPECT_FALSE(C::blockIdInsertTarget(R"(INSERT INTO "items" (code) VALUES (?))"));

    auto i = C::insertTarget("INSERT INTO items DEFAULT VALUES");
    ASSERT_TRUE(i);
    EXPECT_EQ(i->table, "items");
    // No column list is reported as an empty optional, which callers can tell apart from a list
    // that is present.
    EXPECT_FALSE(i->columns);

    // Tables come in order of appearance, from FROM, JOIN and the nested SELECT alike, and the
    // aliases i and u are left out.
    EXPECT_EQ(C::readTables("SELECT * FROM items i JOIN units u ON 1 WHERE x IN (SELECT y FROM item_prices)"),
              (std::vector<std::string>{"items", "units", "item_prices"}));
    // The name keeps the letter case of the statement. value_or("") turns a missing target into a
    // plain mismatch instead of an exception.
    EXPECT_EQ(C::writeTarget("  update or ignore Items SET a = 1").value_or(""), "Items");
    EXPECT_EQ(C::writeTarget("DELETE FROM units").value_or(""), "units");
    EXPECT_EQ(C::writeTarget("INSERT OR REPLACE INTO partners (a) VALUES (1)").value_or(""), "partners");
    // An index names a table too, but a schema change has no write target.
    EXPECT_FALSE(C::writeTarget("CREATE INDEX i ON items (a)"));
}

TEST(SqlClassifier, InsertNeedsServerIdOnlyWhenTheDatabaseChoosesTheId) {
    const auto& idKeyed = idKeyedTables();
    // The cases below rest on the real schema: items must be keyed by id and settings must not.
    // Asserting it first makes a schema change fail here and not as a puzzling answer further
    // down.
    ASSERT_TRUE(idKeyed.count("items"));
    ASSERT_FALSE(idKeyed.count("settings"));
    EXPECT_TRUE(C::insertNeedsServerId("INSERT INTO items (code, name) VALUES (?, ?)", std::nullopt, idKeyed));
    // The second argument is an id already at hand; once there is one, none is needed from the
    // server.
    EXPECT_FALSE(C::insertNeedsServerId("INSERT INTO items (code, name) VALUES (?, ?)", 40017, idKeyed));
    // Naming the id column also settles it, in any letter case and, in the next case, with quotes
    // and padding around it.
    EXPECT_FALSE(C::insertNeedsServerId("INSERT INTO items (code, ID, name) VALUES (?, ?, ?)", std::nullopt, idKeyed));
    EXPECT_FALSE(C::insertNeedsServerId(R"(INSERT INTO Items (code,  "Id" ) VALUES (?, ?))", std::nullopt, idKeyed));
    EXPECT_FALSE(C::insertNeedsServerId("INSERT INTO settings (k, v) VALUES (?, ?)", std::nullopt, idKeyed));
    // Without a column list no id can have been supplied, so one is needed.
    EXPECT_TRUE(C::insertNeedsServerId("INSERT INTO items DEFAULT VALUES", std::nullopt, idKeyed));
    EXPECT_FALSE(C::insertNeedsServerId("UPDATE items SET code = ?", std::nullopt, idKeyed));
}

TEST(SqlClassifier, RequestKeyWritesTheArgumentsAsJson) {
    // The key is the SQL, a zero byte, then the arguments as a JSON array, "[]" when there are
    // none. The zero is added as a char because inside a string literal it would end the text
    // early.
    EXPECT_EQ(C::requestKey("SELECT 1", {}).value(), std::string("SELECT 1") + '\0' + "[]");
    EXPECT_EQ(C::requestKey("SELECT ?", {Value(1), Value(2.5), Value("ص"), Value()}).value(),
              std::string("SELECT ?") + '\0' + "[1,2.5,\"ص\",null]");
    // The integer 5 and the real 5.0 must not share a key, although they are equal as numbers.
    EXPECT_NE(C::requestKey("SELECT ?", {Value(5)}), C::requestKey("SELECT ?", {Value(5.0)}));
    EXPECT_FALSE(C::requestKey("SELECT ?", {Value(Bytes{1, 2})})) << "a byte string has no JSON form";
    // The byte 0xff never occurs in UTF-8, so this text gives no key at all.
    EXPECT_FALSE(C::requestKey("SELECT ?", {Value(std::string("\xff"))})) << "nor a text that is not UTF-8";
}

TEST(SqlClassifier, NamesAreQuotedSafely) {
    EXPECT_EQ(C::quoteIdentifier("items"), "\"items\"");
    // A quote inside the name is doubled: a"b becomes "a""b", so it cannot end the identifier
    // early.
    EXPECT_EQ(C::quoteIdentifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(C::quotedAssignment("code"), "\"code\" = ?");
    // White space around the name, then the quotes, then letter case are all removed from the
    // comparison.
    EXPECT_EQ(C::normalizedColumnName("  \"Code\" \t"), "code");
}

// Guards against matching whose stack use grows with the input, as a backtracking regular
// expression's can: such code passes every short case above and then overflows at this length.
TEST(SqlClassifier, MegabyteStatementsAreClassifiedWithoutACrash) {
    std::string insert = "INSERT INTO items (code, name) VALUES ";
    while (insert.size() < (1u << 20)) insert += "('A', 'قلم أزرق ناشف'),";
    // Each repeated row ends in a comma, so this last one without a comma closes the list
    // properly.
    insert += "('B', 'x')";
    EXPECT_TRUE(C::isWriteStatement(insert));
    EXPECT_TRUE(C::multiRowValues(insert));
    EXPECT_FALSE(C::hasReturning(insert));
    // Nothing is there to strip, so the whole megabyte has to be searched and returned intact.
    EXPECT_EQ(C::stripReturning(insert), insert);
    EXPECT_FALSE(C::isPureRead(insert));
    EXPECT_TRUE(C::insertNeedsServerId(insert, std::nullopt, idKeyedTables()));

    std::string returning = "UPDATE items SET a = 1 RETURNING\n";
    while (returning.size() < (1u << 20)) returning += "  a, b, c, d, e, f, g,\n";
    returning += "  z";
    EXPECT_TRUE(C::hasReturning(returning));
    // Here the clause itself is the long part, and everything from the space before RETURNING
    // onwards is cut.
    EXPECT_EQ(C::stripReturning(returning), "UPDATE items SET a = 1");

    std::string select = "SELECT * FROM items WHERE code IN (";
    while (select.size() < (1u << 20)) select += "'" + std::string(40, 'x') + "', ";
    select += "'y')";
    // The thousands of commas in the IN list must not be taken for a comma join, which does make a
    // statement uncacheable in the table above.
    EXPECT_FALSE(C::isUncacheable(select));
    EXPECT_EQ(C::readTables(select), (std::vector<std::string>{"items"}));
    EXPECT_FALSE(C::readsServerOnlyTables(select));
}

}  // namespace
}  // namespace tesvar
