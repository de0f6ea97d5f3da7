// Device copy files and feed pages on real SQLite files: names that stay inside the branch folder, the
// one-time move from the earlier folder, the statements a page becomes (and the pages refused whole),
// keyed tables, offline work read from the file itself, and snapshot files checked before use.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_home.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "database/sync/device_copy.h"
#include "database/sync/feed_pull.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;

// Permission bits only, without the file type bits. The struct starts zeroed, so a path that
// cannot be read gives 0 and fails a comparison instead of returning garbage.
unsigned modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// Makes missing parent folders and replaces what the file held. The stream is a temporary that
// closes at the end of its statement, so the text is on file before the caller's next step.
void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A file that is missing reads as "", because the iterator of a stream that did not open is
// already at its end.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Separators, a NUL byte and a leading dot each become "_", while other dots, spaces and Arabic
// letters stay. "../x" turns into "_._x": the first dot leads the name, the second is kept and the
// slash is replaced. An empty company is named "company".
TEST(DeviceCopyFiles, CompanyTextBecomesASafeNameInsideTheFolder) {
    const fs::path folder = "/data/branch";
    struct Case {
        std::string company;
        std::string name;
    } cases[] = {
        {"acme", "acme-AB12.db"},
        {"", "company-AB12.db"},
        {"شركة النور", "شركة النور-AB12.db"},
        {"acme.sa", "acme.sa-AB12.db"},
        {"../x", "_._x-AB12.db"},
        {"a/b\\c", "a_b_c-AB12.db"},
        {".hidden", "_hidden-AB12.db"},
        {std::string("a\0b", 3), "a_b-AB12.db"},
        {"/etc/passwd", "_etc_passwd-AB12.db"},
    };
    for (const Case& c : cases) {
        const auto file = deviceCopyFile(folder, c.company, "AB12", ".db");
        ASSERT_TRUE(file) << c.company;
        EXPECT_EQ(file->filename().string(), c.name) << c.company;
        // The parent is compared as well as the name: a separator that slipped through would leave
        // a plausible file name in another folder.
        EXPECT_EQ(file->parent_path(), folder) << c.company;
    }
    EXPECT_EQ(deviceCopyFile(folder, "acme", "AB12", ".base.db")->filename(), "acme-AB12.base.db");
    // 300 letters and the 8 of "-AB12.db" make 308 bytes, beyond the 255 that common file systems
    // allow. The answer is then empty, not a shortened name, which two companies could share.
    EXPECT_FALSE(deviceCopyFile(folder, std::string(300, 'a'), "AB12", ".db")) << "longer than a file name may be";
}

TEST(DeviceCopyFiles, BranchFolderIsPrivateAndTakesInTheEarlierFolderOnce) {
    testing::TestHome home;
    const fs::path earlier = home.documents() / "Tesvar" / "branch";
    writeText(earlier / "acme-AB12.db", "old copy");
    writeText(earlier / "kept-AB12.db", "earlier one");
    // The same name stands in both folders before the first call, which sets up the conflict:
    // moving the earlier file over this one would lose the newer copy.
    writeText(home.app() / "branch" / "kept-AB12.db", "already here");
    writeText(earlier / "inner" / "x.db", "nested");

    const fs::path folder = branchCopyFolder();
    EXPECT_EQ(folder, home.app() / "branch");
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(readText(folder / "acme-AB12.db"), "old copy");
    EXPECT_EQ(readText(folder / "inner" / "x.db"), "nested");
    EXPECT_EQ(readText(folder / "kept-AB12.db"), "already here") << "the file under the new folder wins";
    EXPECT_EQ(readText(earlier / "kept-AB12.db"), "earlier one") << "and the earlier one stays where it was";

    // Later calls in the process move nothing more.
    writeText(earlier / "late-AB12.db", "late");
    EXPECT_EQ(branchCopyFolder(), folder);
    EXPECT_FALSE(fs::exists(folder / "late-AB12.db"));
}

// The earlier folder goes away only when the move leaves nothing in it. In the test above a file
// with a name already taken stays behind, and so does its folder.
TEST(DeviceCopyFiles, EmptiedEarlierFolderIsRemoved) {
    testing::TestHome home;
    const fs::path earlier = home.documents() / "Tesvar" / "branch";
    writeText(earlier / "acme-AB12.db", "old copy");
    branchCopyFolder();
    EXPECT_FALSE(fs::exists(earlier));
}

// A copy with two ordinary tables, one of them with a two-column key, and the copy's own sync_meta
// and sync_queue. Those two really exist here, so a page that names them is refused for the name
// and not because the table is missing. The folder is declared before the database, which
// therefore is destroyed first.
class FeedPageTest : public ::testing::Test {
protected:
    testing::TempFolder folder;
    LocalDatabase db{folder.file("copy.db")};
    FeedColumnCache columns;

    void SetUp() override {
        db.open();
        db.batch({{"CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, price REAL)"},
                  {"CREATE TABLE stock (item_id INTEGER, store_id INTEGER, qty REAL, PRIMARY KEY (item_id, store_id))"},
                  {"CREATE TABLE sync_meta (k TEXT PRIMARY KEY, v TEXT)"},
                  {"CREATE TABLE sync_queue (id INTEGER PRIMARY KEY, body TEXT)"},
                  {"INSERT INTO items VALUES (1, 'a', 1.5)"}});
    }

    // The second argument is the position the page was asked from; it stands in for "to" when the
    // reply has none.
    static FeedPage page(const std::string& json, std::int64_t after = 7) { return parseFeedPage(json, after); }
};

// Two of the four entries become statements: a row object is an upsert, a null row a delete by
// key. The bare string and the entry whose "pk" is a number are skipped without refusing the page.
// The new position and epoch close the same list, so a caller can write them in one transaction
// with the rows they belong to.
TEST_F(FeedPageTest, PageBecomesQuotedStatementsAndThePositionInOneList) {
    const auto statements = feedPageStatements(
        db,
        page(R"({"rows": [{"t": "items", "pk": {"id": 2}, "row": {"id": 2, "name": "b"}},
                          {"t": "stock", "pk": {"item_id": 1, "store_id": 3}, "row": null},
                          "not an object", {"t": "items", "pk": 5}],
                 "to": 12, "epoch": "e1"})"),
        columns, 7, "e1");
    ASSERT_TRUE(statements);
    ASSERT_EQ(statements->size(), 4u);
    EXPECT_EQ((*statements)[0].sql, R"(INSERT OR REPLACE INTO "items" ("id", "name") VALUES (?, ?))");
    EXPECT_EQ((*statements)[0].args, (Args{2, "b"}));
    EXPECT_EQ((*statements)[1].sql, R"(DELETE FROM "stock" WHERE "item_id" = ? AND "store_id" = ?)");
    EXPECT_EQ((*statements)[1].args, (Args{1, 3}));
    EXPECT_EQ((*statements)[2].sql, "INSERT OR REPLACE INTO sync_meta (k, v) VALUES (?, ?)");
    EXPECT_EQ((*statements)[2].args, (Args{"feed.seq", "12"}));
    EXPECT_EQ((*statements)[3].args, (Args{"feed.epoch", "e1"}));
}

// The last two arguments are the position and epoch the copy already holds. Position and epoch are
// written as a pair as soon as either differs: 7 to 9 under "e1" gives two statements, and so does
// an unchanged 7 under "e2".
TEST_F(FeedPageTest, EmptyPageWritesNothingOrOnlyTheNewPosition) {
    EXPECT_TRUE(feedPageStatements(db, page(R"({"rows": [], "to": 7, "epoch": "e1"})"), columns, 7, "e1")->empty());
    EXPECT_TRUE(feedPageStatements(db, page(R"({"epoch": "e1"})"), columns, 7, "e1")->empty()) << "no \"to\": the position stays";
    const auto moved = feedPageStatements(db, page(R"({"rows": [], "to": 9, "epoch": "e1"})"), columns, 7, "e1");
    ASSERT_EQ(moved->size(), 2u);
    EXPECT_EQ((*moved)[0].args, (Args{"feed.seq", "9"}));
    EXPECT_EQ(feedPageStatements(db, page(R"({"to": 7, "epoch": "e2"})"), columns, 7, "e1")->size(), 2u) << "a new epoch";
}

// Table and column names go into the SQL text, where they cannot be bound as arguments, so each
// must be a known name of the copy. The sync tables are refused in any letter case, since SQLite
// treats SYNC_META and sync_meta as one table and a page could otherwise reset the position or
// drop the offline marker.
TEST_F(FeedPageTest, PagesThatCannotBeAppliedAreRefusedWhole) {
    // Stands before every bad row, so that an empty answer shows the whole page being refused and
    // not just the one entry left out.
    const std::string good = R"({"t": "items", "pk": {"id": 3}, "row": {"id": 3, "name": "c"}}, )";
    const char* bad[] = {
        R"({"t": "../x", "pk": {"id": 1}, "row": {"id": 1}})",
        R"({"t": "items; DROP TABLE items", "pk": {"id": 1}, "row": null})",
        R"({"t": "_feed", "pk": {"seq": 1}, "row": null})",
        R"({"t": "items", "pk": {}, "row": {"id": 1}})",
        R"({"t": "items", "pk": {"id": 1}, "row": {"id": 1, "colour": "red"}})",
        R"({"t": "items", "pk": {"id\"": 1}, "row": null})",
        R"({"t": "items", "pk": {"id": 1}, "row": {"name\" = 1; --": "x"}})",
        R"({"t": "ghosts", "pk": {"id": 1}, "row": null})",
        R"({"t": "sync_meta", "pk": {"k": "branch.offline_since"}, "row": null})",
        R"({"t": "SYNC_META", "pk": {"k": "feed.seq"}, "row": {"k": "feed.seq", "v": "0"}})",
        R"({"t": "sync_queue", "pk": {"id": 1}, "row": null})",
        R"({"t": "sqlite_master", "pk": {"name": "items"}, "row": null})",
        R"({"t": 5, "pk": {"id": 1}, "row": null})",
    };
    for (const char* row : bad) {
        const auto statements =
            feedPageStatements(db, page(std::string(R"({"rows": [)") + good + row + R"(], "to": 9, "epoch": "e1"})"), columns, 7, "e1");
        EXPECT_FALSE(statements) << row;
    }
}

TEST(FeedPageReply, FieldsAreReadAsTheFeedSendsThem) {
    // Nested past the shared limit of outside JSON: no page at all, whatever else it holds.
    const std::string deep = R"({"to": 9, "rows": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    struct Case {
        const char* json;
        std::int64_t to;
        bool more;
        bool reset;
        std::string epoch;
        std::optional<std::int64_t> schema;
    } cases[] = {
        {R"({"to": 9, "more": true, "reset": false, "epoch": "e", "schema_version": 68})", 9, true, false, "e", 68},
        {R"({"more": "true", "reset": 1, "schema_version": " 67 "})", 4, false, false, "", 67},
        {R"({"to": 11.7, "reset": true, "epoch": 42, "schema_version": "x"})", 11, false, true, "42", std::nullopt},
        {R"([1, 2])", 4, false, false, "", std::nullopt},
        {deep.c_str(), 4, false, false, "", std::nullopt},
    };
    // 4 is the position asked from, and it comes back wherever "to" is missing or the reply is no
    // object. Flags count only as JSON booleans, so "true" and 1 both read as false. Numbers are
    // read more loosely: 11.7 is cut to 11 and the text " 67 " gives 67, while "x" gives no schema
    // version.
    for (const Case& c : cases) {
        const FeedPage p = parseFeedPage(c.json, 4);
        EXPECT_EQ(p.to, c.to) << c.json;
        EXPECT_EQ(p.more, c.more) << c.json;
        EXPECT_EQ(p.reset, c.reset) << c.json;
        EXPECT_EQ(p.epoch, c.epoch) << c.json;
        EXPECT_EQ(p.schemaVersion, c.schema) << c.json;
    }
    // Entries that are not text are dropped and the rest keep their order.
    EXPECT_EQ(parseFeedPage(R"({"caps": ["commit", 3, "batch_group"]})", 0).caps,
              (std::vector<std::string>{"commit", "batch_group"}));
}

TEST(KeyedTables, UserTablesWithKeysInKeyOrder) {
    testing::TempFolder folder;
    LocalDatabase db(folder.file("copy.db"));
    db.open();
    db.batch({{"CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)"},
              {"CREATE TABLE stock (qty REAL, store_id INTEGER, item_id INTEGER, PRIMARY KEY (item_id, store_id))"},
              {"CREATE TABLE log (v INTEGER)"},
              {"CREATE TABLE _changes (seq INTEGER PRIMARY KEY)"},
              {"CREATE TABLE app_meta (k TEXT PRIMARY KEY, v TEXT)"},
              {"CREATE TABLE sync_meta (k TEXT PRIMARY KEY, v TEXT)"},
              {"CREATE TABLE sync_queue (id INTEGER PRIMARY KEY)"},
              {"CREATE TABLE sync_conflicts (id INTEGER PRIMARY KEY)"},
              {"CREATE TABLE \"odd name\" (id INTEGER PRIMARY KEY)"}});
    // Two of nine tables are left. The log has no primary key, and the others are internal tables
    // or have a name that is not a plain identifier. The columns of stock come in the order of its
    // key, item_id then store_id, although the table declares them the other way round.
    const auto tables = keyedTables(db);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0], (std::pair<std::string, std::vector<std::string>>{"items", {"id"}}));
    EXPECT_EQ(tables[1], (std::pair<std::string, std::vector<std::string>>{"stock", {"item_id", "store_id"}}));
}

// Each answer is taken with the test's own connection closed, from what lies on disk. The states
// build on one another, so their order matters.
TEST(OfflineWork, ReadFromTheFileItselfAndFromTheBaselineBesideIt) {
    testing::TempFolder folder;
    const fs::path copy = folder.path() / "acme-AB12.db";
    EXPECT_FALSE(offlineWorkMayBePending(copy)) << "no file, no work";
    {
        LocalDatabase db(copy.string(), LocalDatabase::Options{.separateConnection = true});
        db.open();
        db.batch({{"CREATE TABLE sync_meta (k TEXT PRIMARY KEY, v TEXT)"}, {"INSERT INTO sync_meta VALUES ('feed.seq', '4')"}});
        db.close();
    }
    EXPECT_FALSE(offlineWorkMayBePending(copy));
    writeText(fs::path(copy.string() + ".base.db"), "baseline");
    EXPECT_TRUE(offlineWorkMayBePending(copy)) << "a baseline beside the copy is offline work";
    // The baseline has to go first; otherwise the next true answer could still come from it and
    // would say nothing about the marker.
    fs::remove(copy.string() + ".base.db");
    {
        LocalDatabase db(copy.string(), LocalDatabase::Options{.separateConnection = true});
        db.open();
        db.execute("INSERT INTO sync_meta VALUES (?, '2026-01-01T10:00:00')", {kOfflineMarkerKey});
        db.close();
    }
    EXPECT_TRUE(offlineWorkMayBePending(copy));
    // Replaces the whole database with text that has no SQLite header. The doubtful case answers
    // true, because a wrong false could let a caller discard work that exists nowhere else.
    writeText(copy, std::string(4096, 'x'));
    EXPECT_TRUE(offlineWorkMayBePending(copy)) << "a file that cannot be read may hold work";
}

TEST(SnapshotCheck, OnlyAWholeDatabaseOfAKnownSchemaIsUsed) {
    testing::TempFolder folder;
    // Makes a closed database file with the given number of items. Without a schema version the
    // app_meta table is not made at all.
    auto make = [&](const std::string& name, std::optional<int> schema, int rows) {
        const fs::path p = folder.path() / name;
        LocalDatabase db(p.string(), LocalDatabase::Options{.separateConnection = true});
        db.open();
        db.execute("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)");
        std::vector<SqlStatement> inserts;
        for (int i = 0; i < rows; ++i) inserts.push_back({"INSERT INTO items (name) VALUES (?)", {std::string(200, 'n')}});
        db.batch(inserts);
        if (schema) {
            db.execute("CREATE TABLE app_meta (k TEXT PRIMARY KEY, v TEXT)");
            db.execute("INSERT INTO app_meta VALUES ('schema_version', ?)", {std::to_string(*schema)});
        }
        db.close();
        return p;
    };
    const fs::path current = make("current.db", kCoreSchemaVersion, 3);
    {
        LocalDatabase db(current.string(), LocalDatabase::Options{.separateConnection = true});
        db.open();
        // Plants what a snapshot taken from another working device could carry: its offline
        // marker, its sync id and a block of ids.
        db.batch({{"CREATE TABLE sync_meta (k TEXT PRIMARY KEY, v TEXT)"},
                  {"INSERT INTO sync_meta VALUES ('branch.offline_since', 'x'), ('branch.sync_id', 'y'), ('id_block@AB', '1:5')"}});
        db.close();
    }
    auto opened = openCheckedSnapshot(current, kCoreSchemaVersion);
    EXPECT_FALSE(hasOfflineMarker(*opened)) << "another device's offline work never comes along";
    // Three rows went in and one is left, so the cleaning takes more than the marker, yet it does
    // not empty the table.
    EXPECT_EQ(queryInt(*opened, "SELECT COUNT(*) FROM sync_meta"), 1);
    EXPECT_EQ(queryInt(*opened, "SELECT COUNT(*) FROM items"), 3);
    EXPECT_TRUE(opened->query("SELECT 1 FROM sqlite_master WHERE name = 'sync_meta'").size() == 1);
    opened->close();

    const fs::path newer = make("newer.db", kCoreSchemaVersion + 1, 3);
    const fs::path notSqlite = folder.path() / "text.db";
    writeText(notSqlite, "this is not a database at all, only text");
    // 400 rows of 200 letters are about 80,000 bytes, some twenty pages, so the file is long
    // enough for the junk to fall inside it.
    const fs::path damaged = make("damaged.db", std::nullopt, 400);
    {
        // The table's pages past the first are overwritten.
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        // Bytes 8192 to 24575 are replaced. The header and the schema on the first page stay
        // whole, so the file still opens as SQLite and the damage shows only when the later pages
        // are read.
        f.seekp(4096 * 2);
        const std::string junk(4096 * 4, '\xA5');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    for (const fs::path& bad : {newer, notSqlite, damaged}) {
        EXPECT_THROW(openCheckedSnapshot(bad, kCoreSchemaVersion), DbException) << bad;
    }
}

}  // namespace
}  // namespace tesvar
