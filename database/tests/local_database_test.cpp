#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "database/gateway/local_database.h"
#include "core/testing/db_error.h"
#include "core/testing/temp_folder.h"
#include "core/errors/errors.h"
#include "database/testing/forwarding_gateway.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;

using testing::dbErrorOf;

// GoogleTest builds the fixture anew for each test, so each starts with its own folder and a path
// where no file exists yet. folder must stay declared before path, which is made from it.
class LocalDatabaseTest : public ::testing::Test {
protected:
    testing::TempFolder folder;
    std::string path = folder.file("company.db");
};

TEST_F(LocalDatabaseTest, OpeningCreatesFileAndFoldersAndSetsTheConnectionUp) {
    // None of the folders a, b and c exists beforehand; open has to make the whole chain.
    const std::string nested = folder.file("a/b/c/Tesvar.db");
    LocalDatabase db(nested);
    db.open();
    EXPECT_TRUE(fs::exists(nested));
    // SQLite keeps both of these settings per connection and not in the file, so every new
    // connection has to set them again. The timeout is in milliseconds.
    EXPECT_EQ(queryInt(db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(queryInt(db, "PRAGMA busy_timeout"), 8000);
    // A file on this computer keeps SQLite's own journal mode.
    EXPECT_EQ(queryScalar(db, "PRAGMA journal_mode")->toText(), "delete");
    EXPECT_EQ(db.describe(), "محلي: \u2068" + nested + "\u2069");
    EXPECT_FALSE(db.isRemote());
}

// A company file holds IBANs, national ids, wages and diagnoses: the file, its WAL and its lock files are the
// owner's alone even under the common umask 022, and so is a copy written by backupInto.
TEST_F(LocalDatabaseTest, ANewCompanyFileAndItsSidecarsAreTheOwnersAlone) {
    // The umask belongs to the whole process, so the old value is kept here and put back at the
    // end; otherwise later tests would create their files under this one.
    const mode_t before = ::umask(022);
    const auto modeOf = [](const std::string& p) {
        struct stat st {};
        // Only the permission bits are compared. A file that does not exist gives -1, which fails
        // the check against 0600 instead of passing unnoticed.
        return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    };
    {
        // The inner block closes the connection before the mode of the existing file is tried
        // below.
        LocalDatabase db(path, {.inUseLock = true});
        db.open();
        db.execute("PRAGMA journal_mode = WAL");
        db.execute("CREATE TABLE t (x)");
        db.transaction([&] { return db.execute("INSERT INTO t VALUES (1)"); });
        // SQLite removes -wal and -shm when the last connection closes cleanly, so the modes have
        // to be read while db is still open.
        for (const std::string& p : {path, path + ".inuse", path + ".writers", path + "-wal", path + "-shm"})
            EXPECT_EQ(modeOf(p), 0600) << p;
        db.backupInto(folder.file("copy.db"), 100, {});
        EXPECT_EQ(modeOf(folder.file("copy.db")), 0600);
    }
    // An existing file keeps the mode it has.
    ::chmod(path.c_str(), 0640);
    // 0640 differs from the 0600 a new file gets, so a mode forced at opening would show.
    LocalDatabase again(path);
    again.open();
    EXPECT_EQ(modeOf(path), 0640);
    ::umask(before);
}

TEST_F(LocalDatabaseTest, SharedFolderFileGetsRollbackJournalAndFullSync) {
    { LocalDatabase creator(path); creator.open(); creator.execute("PRAGMA journal_mode = WAL"); creator.close(); }
    // WAL mode is stored in the file, so this connection meets a file already in WAL. Reading
    // "delete" below therefore proves that opening switched it back; WAL depends on memory shared
    // by processes of one machine and cannot work across a network folder.
    LocalDatabase db(path, {.sharedFolder = true});
    db.open();
    EXPECT_EQ(queryScalar(db, "PRAGMA journal_mode")->toText(), "delete");
    // 2 is SQLite's FULL.
    EXPECT_EQ(queryInt(db, "PRAGMA synchronous"), 2);
    EXPECT_EQ(queryInt(db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(db.describe(), "مجلد مشترك: \u2068" + path + "\u2069");
}

TEST_F(LocalDatabaseTest, MissingSharedFolderFileIsRefusedAndNothingIsCreated) {
    const std::string missing = folder.file("share/Tesvar.db");
    LocalDatabase db(missing, {.sharedFolder = true});
    const DbException e = dbErrorOf([&] { db.open(); });
    EXPECT_EQ(e.message(), "ملف القاعدة المشتركة غير موجود على المسار: " + missing + "\n" +
                               "تأكّد أن مجلد الشبكة متاح وأن المسار صحيح — ولا تُنشئ قاعدة جديدة هنا، فالمشاركة تصل بقاعدة قائمة على جهاز واحد.");
    EXPECT_FALSE(e.cause().has_value());
    // Even the parent folder must not appear: creating it would leave an empty place that looks
    // like the share when the network is away.
    EXPECT_FALSE(fs::exists(folder.file("share")));
    EXPECT_FALSE(db.isOpen());
}

TEST_F(LocalDatabaseTest, UnopenablePathFailsWithPathAndCause) {
    // A folder stands where the file should be, so the path exists but SQLite cannot open it. The
    // failure therefore carries a cause, unlike the refusal of a missing shared file.
    fs::create_directories(folder.file("iam-a-folder"));
    LocalDatabase db(folder.file("iam-a-folder"));
    const DbException e = dbErrorOf([&] { db.open(); });
    EXPECT_EQ(e.message(), "تعذّر فتح قاعدة البيانات على المسار: " + folder.file("iam-a-folder"));
    EXPECT_TRUE(e.cause().has_value());
    EXPECT_FALSE(db.isOpen());
    // The ping reports the failure as false and does not throw.
    EXPECT_FALSE(pingLocalDatabase(db));
}

TEST_F(LocalDatabaseTest, FolderThatCannotBeCreatedFails) {
    // A regular file takes the place of a parent folder, so creating the folders fails before
    // there is a database to open. The temporary stream is closed at the end of this statement.
    std::ofstream(folder.file("plain-file")) << "x";
    LocalDatabase db(folder.file("plain-file/sub/x.db"));
    const DbException e = dbErrorOf([&] { db.open(); });
    EXPECT_EQ(e.message(), "تعذّر فتح قاعدة البيانات على المسار: " + folder.file("plain-file/sub/x.db"));
}

TEST_F(LocalDatabaseTest, OpeningTwiceRunsTheSettingsOnce) {
    LocalDatabase db(path);
    db.open();
    // The changed timeout is a marker: had the second open run the settings again, it would be
    // back at 8000.
    db.execute("PRAGMA busy_timeout = 1234");
    db.open();
    EXPECT_EQ(queryInt(db, "PRAGMA busy_timeout"), 1234);
}

TEST_F(LocalDatabaseTest, ExecuteResultFollowsTheStatementKind) {
    LocalDatabase db(path);
    db.open();
    // The result depends on the kind of statement: 0 for CREATE, the new row's id for an INSERT,
    // the number of rows changed for UPDATE and DELETE.
    EXPECT_EQ(db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE)"), 0);
    EXPECT_EQ(db.execute("INSERT INTO t (name) VALUES (?)", {"a"}), 1);
    // Leading spaces and lower case must not hide that this is an insert. Its repeat is ignored as
    // a duplicate and gives 0, not the id 2 that SQLite still remembers as the last one inserted.
    EXPECT_EQ(db.execute("  insert or ignore into t (name) values (?)", {"b"}), 2);
    EXPECT_EQ(db.execute("  insert or ignore into t (name) values (?)", {"b"}), 0);
    EXPECT_EQ(db.execute("REPLACE INTO t (id, name) VALUES (1, 'z')"), 0);
    // Rows 1 and 2 are there (the REPLACE only rewrote row 1), so two rows change. The next insert
    // gets id 3, and the DELETE at the end removes three.
    EXPECT_EQ(db.execute("UPDATE t SET name = name || '!' WHERE id > ?", {0}), 2);
    EXPECT_EQ(db.execute("UPDATE t SET name = 'x' WHERE id = 99"), 0);
    EXPECT_EQ(db.execute("INSERT INTO t (name) VALUES ('c')"), 3);
    EXPECT_EQ(db.execute("DELETE FROM t"), 3);
}

TEST_F(LocalDatabaseTest, RowsKeepColumnOrderAndValueKinds) {
    LocalDatabase db(path);
    db.open();
    db.execute("CREATE TABLE t (z TEXT, a INTEGER, m REAL, b BLOB, n TEXT)");
    // The zero inside the bytes shows that the length is kept and nothing stops at the first zero
    // byte.
    db.execute("INSERT INTO t VALUES (?, ?, ?, ?, ?)", {"نص", 42, 2.5, Bytes{1, 2, 0, 3}, nullptr});
    const Rows rows = db.query("SELECT * FROM t");
    ASSERT_EQ(rows.size(), 1u);
    const Row& r = rows[0];
    EXPECT_EQ(r.columns(), (Row::Columns{"z", "a", "m", "b", "n"}));
    EXPECT_EQ(r["z"], Value("نص"));
    EXPECT_EQ(r["a"], Value(42));
    EXPECT_EQ(r["m"], Value(2.5));
    EXPECT_EQ(r["b"], Value(Bytes{1, 2, 0, 3}));
    EXPECT_TRUE(r["n"].isNull());
    // Reading a column that is not there gives null, the same as a stored NULL; only contains
    // tells the two apart.
    EXPECT_FALSE(r.contains("missing"));
    EXPECT_TRUE(r["missing"].isNull());
}

// A read row by row gives the rows query gives, in its order; a reader that fails ends the read with a failed
// query, and the connection (with its kept statement) serves the next read whole.
TEST_F(LocalDatabaseTest, RowsReadOneByOneAreTheQuerysRows) {
    LocalDatabase db(path);
    db.open();
    db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, amount REAL)");
    // The CASE has no ELSE, so every third name is NULL. i / 4.0 differs for each row, which makes
    // the order by amount complete and lets the two reads be compared position by position.
    db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
               "INSERT INTO t SELECT i, CASE WHEN i % 3 THEN 'اسم ' || i END, i / 4.0 FROM n");
    const std::string sql = "SELECT id, name, amount FROM t WHERE id > ? ORDER BY amount DESC";
    const Rows whole = db.query(sql, {10});
    // Ids 11 to 300 remain: 290 rows.
    ASSERT_EQ(whole.size(), 290u);
    Rows each;
    db.queryEach(sql, {10}, [&](const Row& row) { each.push_back(row); });
    ASSERT_EQ(each.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(each[i].columns(), whole[i].columns());
        EXPECT_EQ(each[i].values(), whole[i].values()) << i;
    }
    int seen = 0;
    const DbException e = dbErrorOf([&] {
        // The reader stops the read at the fifth row, with the statement still partway through its
        // result. Its own exception does not come out as it is; the caller sees a DbException.
        db.queryEach(sql, {10}, [&](const Row&) {
            if (++seen == 5) throw std::runtime_error("reader failed");
        });
    });
    EXPECT_EQ(e.message(), "فشل الاستعلام");
    EXPECT_EQ(seen, 5);
    std::size_t again = 0;
    // The same text runs again on purpose: a kept statement not reset after the failure would go
    // on from the sixth row or refuse its new arguments.
    db.queryEach(sql, {10}, [&](const Row&) { ++again; });
    EXPECT_EQ(again, whole.size());
    EXPECT_EQ(db.query(sql, {290}).size(), 10u);
}

// The rows of a query read as views of their cells, on the file and through a gateway that has only whole
// rows to hand (its default reading), are the query's rows cell for cell: each kind read in place, the
// columns shared, a text with a zero byte and a byte string whole. Only the first statement of a text gives
// rows, as queryEach's; a statement SQLite refuses, one that fails as it steps, a missing argument's
// placeholder and a reader that throws each fail the query as queryEach does, and the kept statement serves
// the next read whole.
TEST_F(LocalDatabaseTest, RowViewsAreTheQuerysRowsCellForCell) {
    LocalDatabase db(path);
    db.open();
    // Columns a and b have no declared type, so SQLite converts nothing on the way in and each
    // cell keeps the kind it was written with.
    db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, a, b)");
    db.execute("INSERT INTO t (id, a, b) VALUES (1, 'عميل أول', 42), (2, '', 2.5), (3, NULL, X'00FF10'), "
               "(4, '12', X''), (5, ' D-7 ', -9223372036854775808), (6, 'a' || char(0) || 'b', 1e300)");
    testing::ForwardingGateway wrapped(db);
    // Collects the cells as owned values, since a view must not be used after its callback
    // returns. Comparing the address of columns(), not only its content, proves that the rows
    // share one set of names.
    const auto read = [](DataGateway& g, std::string_view sql, const Args& args) {
        std::vector<std::vector<Value>> cells;
        const Row::Columns* shape = nullptr;
        g.queryEachView(sql, args, [&](const RowView& row) {
            if (shape) EXPECT_EQ(shape, &row.columns()) << "one shape for the rows of one result";
            shape = &row.columns();
            EXPECT_EQ(row.columns(), (Row::Columns{"id", "a", "b", "k"}));
            std::vector<Value> values;
            for (std::size_t i = 0; i < row.size(); ++i) values.push_back(row.value(i));
            cells.push_back(std::move(values));
            // One past the last cell: the index is checked, not read blindly.
            EXPECT_THROW((void)row[row.size()], std::out_of_range);
        });
        return cells;
    };
    const std::string sql = "SELECT id, a, b, typeof(b) AS k FROM t WHERE id >= ? ORDER BY id";
    const Rows whole = db.query(sql, {1});
    ASSERT_EQ(whole.size(), 6u);
    for (DataGateway* g : {static_cast<DataGateway*>(&db), static_cast<DataGateway*>(&wrapped)}) {
        const auto cells = read(*g, sql, {1});
        ASSERT_EQ(cells.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(cells[i], whole[i].values()) << i;
    }
    // Each kind as it lies.
    std::vector<CellView> b;
    std::vector<std::string> a;
    db.queryEachView(sql, {1}, [&](const RowView& row) {
        b.push_back(row[2]);
        // Numbers and kinds are copied with the view, but text only points into the row, so it is
        // cleared here, and column a is copied into strings.
        b.back().text = {};  // the text lives only while the row does
        a.emplace_back(row[1].text);
        if (row[0].integer == 6) {
            EXPECT_EQ(row[1].kind, Value::Kind::text);
            // The length is given because a plain literal would end at the zero byte.
            EXPECT_EQ(row[1].text, std::string_view("a\0b", 3));
        }
        if (row[0].integer == 3) {
            EXPECT_EQ(row[2].kind, Value::Kind::bytes);
            EXPECT_EQ(row[2].text, std::string_view("\x00\xff\x10", 3));
            EXPECT_EQ(row[1].kind, Value::Kind::null);
        }
        if (row[0].integer == 4) {
            // An empty byte string stays bytes and does not turn into null or empty text.
            EXPECT_EQ(row[2].kind, Value::Kind::bytes);
            EXPECT_TRUE(row[2].text.empty());
            EXPECT_EQ(row[2].value(), Value(Bytes{}));
        }
    });
    ASSERT_EQ(b.size(), 6u);
    EXPECT_EQ(b[0].kind, Value::Kind::integer);
    EXPECT_EQ(b[0].integer, 42);
    EXPECT_EQ(b[1].kind, Value::Kind::real);
    EXPECT_EQ(b[1].real, 2.5);
    // The smallest 64-bit integer arrives exact, so it cannot have passed through a double.
    EXPECT_EQ(b[4].integer, INT64_MIN);
    EXPECT_EQ(b[5].real, 1e300);
    // The third entry is the NULL of row 3: its text is empty, and only its kind sets it apart
    // from row 2's empty string.
    EXPECT_EQ(a, (std::vector<std::string>{"عميل أول", "", "", "12", " D-7 ", std::string("a\0b", 3)}));

    // Only the first statement's rows; the statements after it still run.
    for (DataGateway* g : {static_cast<DataGateway*>(&db), static_cast<DataGateway*>(&wrapped)}) {
        // The argument 3 belongs to the first statement, giving ids 1 and 2. The UPDATE yields no
        // rows, so its effect is looked up in the table.
        std::vector<std::int64_t> ids;
        g->queryEachView("SELECT id FROM t WHERE id < ? ORDER BY id; UPDATE t SET a = 'x' WHERE id = 6", {3},
                         [&](const RowView& row) { ids.push_back(row[0].integer); });
        EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2}));
        EXPECT_EQ(queryScalar(db, "SELECT a FROM t WHERE id = 6")->toText(), "x");
        // Takes the 'x' away again, so that the second gateway's pass has to make the change
        // itself. The 'y' left behind is also what json() rejects below.
        db.execute("UPDATE t SET a = 'y' WHERE id = 6");
    }

    for (DataGateway* g : {static_cast<DataGateway*>(&db), static_cast<DataGateway*>(&wrapped)}) {
        // Both ways of reading must fail alike, in message and in cause, so a caller can move from
        // one to the other without changing how it handles errors.
        const auto fails = [&](std::string_view text, const Args& args) {
            const DbException viewed = dbErrorOf([&] { g->queryEachView(text, args, [](const RowView&) {}); });
            const DbException each = dbErrorOf([&] { g->queryEach(text, args, [](const Row&) {}); });
            EXPECT_EQ(viewed.message(), "فشل الاستعلام") << text;
            EXPECT_EQ(viewed.message(), each.message()) << text;
            EXPECT_EQ(viewed.cause(), each.cause()) << text;
        };
        // The three failures come at different stages: an unknown column when the statement is
        // prepared, malformed JSON while it steps, and two arguments for one placeholder when they
        // are bound.
        fails("SELECT nothing FROM t", {});
        fails("SELECT json(a) FROM t WHERE id = 6", {});  // fails as it steps to the row
        fails("SELECT id FROM t WHERE id = ?", {1, 2});
        EXPECT_EQ(read(*g, sql, {1}).size(), 6u);
    }
    int seen = 0;
    const DbException e = dbErrorOf([&] {
        db.queryEachView(sql, {1}, [&](const RowView&) {
            if (++seen == 3) throw std::runtime_error("reader failed");
        });
    });
    EXPECT_EQ(e.message(), "فشل الاستعلام");
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(read(db, sql, {1}).size(), 6u);
    // The new argument takes hold on the reused statement: only rows 5 and 6 are left.
    EXPECT_EQ(read(db, sql, {5}).size(), 2u);
}

TEST_F(LocalDatabaseTest, ScalarHelpersConvertLoosely) {
    LocalDatabase db(path);
    db.open();
    // No row at all gives an empty optional, while the number helpers turn the same result into 0.
    EXPECT_FALSE(queryScalar(db, "SELECT 1 WHERE 0").has_value());
    EXPECT_EQ(queryInt(db, "SELECT 1 WHERE 0"), 0);
    EXPECT_EQ(queryDouble(db, "SELECT 1 WHERE 0"), 0.0);
    struct Case {
        const char* sql;
        std::int64_t asInt;
        double asDouble;
    };
    // A real is cut toward zero (-7.9 gives -7), but a text counts as an integer only when all of
    // it is one apart from spaces around it: '4.2' gives 0 for queryInt and 4.2 for queryDouble.
    for (const Case& c : {Case{"SELECT 7.9", 7, 7.9}, Case{"SELECT -7.9", -7, -7.9}, Case{"SELECT '42'", 42, 42.0},
                          Case{"SELECT ' -42 '", -42, -42.0}, Case{"SELECT '4.2'", 0, 4.2}, Case{"SELECT 'abc'", 0, 0.0},
                          Case{"SELECT '2.5'", 0, 2.5}, Case{"SELECT NULL", 0, 0.0}, Case{"SELECT 9", 9, 9.0}}) {
        EXPECT_EQ(queryInt(db, c.sql), c.asInt) << c.sql;
        EXPECT_DOUBLE_EQ(queryDouble(db, c.sql), c.asDouble) << c.sql;
    }
}

TEST_F(LocalDatabaseTest, StatementsOnAClosedObjectFailWithTheirTexts) {
    LocalDatabase db(path);
    // The object was never opened, and a statement does not open it. Each kind of call has its own
    // message and keeps the real reason in the cause.
    DbException q = dbErrorOf([&] { db.query("SELECT 1"); });
    EXPECT_EQ(q.message(), "فشل الاستعلام");
    EXPECT_EQ(q.cause(), "DbException: قاعدة البيانات غير مفتوحة");
    DbException x = dbErrorOf([&] { db.execute("DELETE FROM t"); });
    EXPECT_EQ(x.message(), "فشل التنفيذ");
    EXPECT_EQ(x.cause(), "DbException: قاعدة البيانات غير مفتوحة");
    DbException b = dbErrorOf([&] { db.batch({SqlStatement("SELECT 1")}); });
    EXPECT_EQ(b.message(), "فشلت الدفعة (تم التراجع عن كل العمليات)");
    EXPECT_EQ(b.cause(), "DbException: قاعدة البيانات غير مفتوحة");
    // rawTransaction adds no message of its own, so the reason is the message itself and there is
    // no cause.
    DbException r = dbErrorOf([&] { db.rawTransaction([](TransactionGateway&) {}); });
    EXPECT_EQ(r.message(), "قاعدة البيانات غير مفتوحة");
    EXPECT_FALSE(r.cause().has_value());
    // An empty batch needs no connection.
    EXPECT_NO_THROW(db.batch({}));
}

TEST_F(LocalDatabaseTest, FailingStatementsCarryTheSqlAndSqliteMessageButNeverTheValues) {
    LocalDatabase db(path);
    db.open();
    db.execute("CREATE TABLE users (name TEXT UNIQUE, password_hash TEXT)");
    db.execute("INSERT INTO users VALUES (?, ?)", {"admin", "secret-digest"});
    // The repeated name breaks UNIQUE, so the statement fails while holding a value that must not
    // leak into a log.
    const DbException e = dbErrorOf([&] { db.execute("INSERT INTO users VALUES (?, ?)", {"admin", "secret-digest"}); });
    // The statement's text goes to the cause only: no SQL reaches what a user reads.
    EXPECT_EQ(e.message(), "فشل التنفيذ");
    EXPECT_NE(e.cause()->find("INSERT INTO users VALUES (?, ?)"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed"), std::string::npos) << e.what();
    // what() is searched as well as the cause, because it carries the detail too and is the text
    // most likely to be logged.
    EXPECT_EQ(std::string(e.what()).find("secret-digest"), std::string::npos);
    const DbException q = dbErrorOf([&] { db.query("SELECT * FROM nowhere WHERE a = ?", {"secret-digest"}); });
    EXPECT_EQ(q.message(), "فشل الاستعلام");
    EXPECT_NE(q.cause()->find("SELECT * FROM nowhere WHERE a = ?"), std::string::npos);
    EXPECT_NE(q.cause()->find("no such table: nowhere"), std::string::npos);
    EXPECT_EQ(std::string(q.what()).find("secret-digest"), std::string::npos);
}

TEST_F(LocalDatabaseTest, BatchWhoseThirdStatementFailsLeavesTheFileAsBefore) {
    LocalDatabase db(path);
    db.open();
    db.execute("CREATE TABLE t (a INTEGER NOT NULL)");
    db.execute("INSERT INTO t VALUES (1)");
    const DbException e = dbErrorOf([&] {
        // Before the failure the table holds 11 and 12 (1 and 2, each raised by 10). One row with
        // 1 afterwards shows that both the insert and the update were undone.
        db.batch({{"INSERT INTO t VALUES (?)", {2}}, {"UPDATE t SET a = a + 10"}, {"INSERT INTO t VALUES (NULL)"}});
    });
    EXPECT_EQ(e.message(), "فشلت الدفعة (تم التراجع عن كل العمليات)");
    EXPECT_NE(e.cause()->find("NOT NULL constraint failed"), std::string::npos);
    EXPECT_NE(e.cause()->find("INSERT INTO t VALUES (NULL)"), std::string::npos);
    const Rows rows = db.query("SELECT a FROM t");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["a"], Value(1));
}

TEST_F(LocalDatabaseTest, ObjectsOfOnePathShareOneConnection) {
    LocalDatabase a(path);
    LocalDatabase b(path);
    a.open();
    b.open();
    // A TEMP table is visible only to the connection that made it, so whether a query finds it
    // tells which objects share one.
    a.execute("CREATE TEMP TABLE only_on_this_connection (x)");
    EXPECT_NO_THROW(b.query("SELECT * FROM only_on_this_connection"));
    LocalDatabase own(path, {.separateConnection = true});
    own.open();
    EXPECT_THROW(own.query("SELECT * FROM only_on_this_connection"), DbException);
    // Closing either shared object closes the connection for both.
    a.close();
    // b was never closed itself, yet it fails like an object that is not open; own keeps working
    // because its connection is separate.
    const DbException e = dbErrorOf([&] { b.query("SELECT 1"); });
    EXPECT_EQ(e.cause(), "DbException: قاعدة البيانات غير مفتوحة");
    EXPECT_NO_THROW(own.query("SELECT 1"));
    // Opened again, it gets a fresh connection.
    b.open();
    EXPECT_NO_THROW(b.query("SELECT 1"));
}

TEST_F(LocalDatabaseTest, PingOpensAClosedObject) {
    LocalDatabase db(path);
    EXPECT_TRUE(db.ping());
    EXPECT_TRUE(db.isOpen());
}

TEST_F(LocalDatabaseTest, ExecuteRunsEveryStatementOfAScript) {
    LocalDatabase db(path);
    db.open();
    // The comment after the last semicolon holds no statement and must not be taken for a failing
    // one.
    db.execute("CREATE TABLE a (x); CREATE TABLE b (y); -- trailing comment");
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 2);
}

TEST_F(LocalDatabaseTest, MoreArgumentsThanPlaceholdersIsAnError) {
    LocalDatabase db(path);
    db.open();
    // SQLite would return a row for this text, so the surplus argument has to be caught when
    // binding rather than dropped.
    EXPECT_THROW(db.query("SELECT ?", {1, 2}), DbException);
    // A cached statement keeps working after the failure.
    EXPECT_EQ(queryInt(db, "SELECT ?", {3}), 3);
}

// Who holds a file "in use": every connection that asked, shared among themselves, until it closes; never a
// read-only one or one that did not ask. While anyone holds it, the exclusive hold a restore takes fails.
TEST(InUseLock, ConnectionsThatAskHoldTheFileUntilTheyClose) {
    testing::TempFolder folder;
    const std::string path = folder.file("c.db");
    struct Case {
        const char* name;
        LocalDatabase::Options options;
        bool holds;
    };
    // The file is created before these cases run, because a read-only connection cannot create it.
    const std::vector<Case> cases{
        {"shared connection", {.inUseLock = true}, true},
        {"own connection", {.separateConnection = true, .inUseLock = true}, true},
        {"not asked", {}, false},
        {"read-only", {.readOnly = true, .inUseLock = true}, false},
    };
    { LocalDatabase make(path, {.separateConnection = true}); make.open(); make.execute("CREATE TABLE t (x)"); make.close(); }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalDatabase db(path, c.options);
        db.open();
        // A null result means somebody holds the file. The result is not kept, since the test's
        // own exclusive hold would get in the way of the next case.
        EXPECT_EQ(tryTakeExclusiveUse(path) == nullptr, c.holds);
        db.close();
        EXPECT_NE(tryTakeExclusiveUse(path), nullptr);
    }
    // Two holders at once, and the file stays held until the last one closes.
    LocalDatabase a(path, {.separateConnection = true, .inUseLock = true});
    LocalDatabase b(path, {.separateConnection = true, .inUseLock = true});
    a.open();
    b.open();
    // One of two holders leaves; the lock is shared, so b alone still keeps the exclusive hold
    // out.
    a.close();
    EXPECT_EQ(tryTakeExclusiveUse(path), nullptr);
    b.close();
    // A later object of the shared connection that asks adds the lock to it.
    LocalDatabase plain(path);
    plain.open();
    // plain did not ask for the lock, but both objects use one connection, so the lock is added to
    // a connection that is already open.
    LocalDatabase asking(path, {.inUseLock = true});
    asking.open();
    EXPECT_EQ(tryTakeExclusiveUse(path), nullptr);
    // Closing asking closes the connection it shares with plain, and the lock goes with it
    // although plain still exists.
    asking.close();
    EXPECT_NE(tryTakeExclusiveUse(path), nullptr);
    EXPECT_EQ(inUseLockPath(path), path + ".inuse");
}

}  // namespace
}  // namespace tesvar
