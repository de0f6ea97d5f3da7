// The data server on a loopback port: refusals of bad input, the feed, id blocks, the merge of offline
// changes, batch groups and whole-file uploads.

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "dataserver/data_server.h"
#include "dataserver/testing/test_server.h"
#include "core/errors/errors.h"
#include "database/schema/schema.h"
#include "database/testing/earlier_companies.h"
#include "database/testing/plan_recording_gateway.h"

namespace tesvar::dataserver {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::TestDataServer;
using namespace std::chrono_literals;

// The whole file is read as raw bytes and hashed, so two equal digests mean equal contents. A path
// that cannot be opened reads as an empty string here and gives the digest of that, not an error.
// The extra parentheses around the first iterator keep the line from being parsed as a function
// declaration.
std::string fileDigest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return keyDigestHex(bytes);
}

// Same reading as fileDigest, but the bytes themselves are kept, ready to be posted or given to
// uploadSeed.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A company file as a device would upload it.
Bytes companyFile(const std::string& path, const std::string& version, int items) {
    // Besides returning the bytes, this leaves the database at the path, and one test uses that
    // file and ignores the bytes. The path has to be fresh: the CREATE TABLE statements would fail
    // on a file made here before.
    LocalDatabase db(path);
    db.open();
    // The version goes in as text under schema_version, which is where a server's status finds it
    // after a seed: "67" here comes back as 67 there.
    db.batch({{"CREATE TABLE app_meta (k TEXT PRIMARY KEY, v TEXT)"},
              {"INSERT INTO app_meta VALUES ('schema_version', ?)", {version}},
              {"CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)"}});
    // With items = 3 the names are item0 to item2 and the ids 1 to 3, since a new AUTOINCREMENT
    // table counts from 1.
    for (int i = 0; i < items; ++i) db.execute("INSERT INTO items (name) VALUES (?)", {"item" + std::to_string(i)});
    // Closed before the file is read: SQLite may hold recent changes outside the main file while a
    // connection is open, and the bytes returned must be the complete database.
    db.close();
    return readBytes(path);
}

// Runs the call and returns the message of the DbException it throws. If nothing is thrown, the
// test is marked failed without being stopped, and the empty string returned then fails the
// caller's comparison too. An exception of another type is not caught here.
template <class F>
std::string dbErrorText(F&& call) {
    try {
        call();
    } catch (const DbException& e) {
        return e.message();
    }
    ADD_FAILURE() << "no DbException";
    return {};
}

// An empty argument leaves its header out altogether; it is not sent with an empty value. That is
// how the missing key case gets a request that names a company and carries no key.
httplib::Headers headersFor(const std::string& key, const std::string& company) {
    httplib::Headers h;
    if (!key.empty()) h.emplace("x-api-key", key);
    if (!company.empty()) h.emplace("x-company", company);
    return h;
}

// Gives a test a running server and two ways to reach it: db, the gateway a device uses, which
// turns refusals into DbException, and raw, a plain HTTP client that shows statuses and headers.
// The server's company starts empty, so a test creates the tables it needs.
class DataServerTest : public ::testing::Test {
protected:
    // These tests upload files of a schema of their own.
    explicit DataServerTest(DataServerConfig config = {}) : server(ownSchema(config)) {}
    // Works on a copy and changes one switch, so limits chosen by a derived fixture pass through
    // as they were. With the switch left on, the small made-up tables these tests upload would not
    // fit the program's schema.
    static DataServerConfig ownSchema(DataServerConfig c) {
        c.uploadsHoldOnlyProgramSchema = false;
        return c;
    }
    // Must stay declared before db and raw: members are built in declaration order, and both take
    // their address from the running server. Destruction goes the other way, so the clients are
    // gone before the server is.
    TestDataServer server;
    ServerDatabase db{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    httplib::Client raw{"127.0.0.1", server.port()};
    testing::TempFolder work;

    // Empty headers stand for the right key and company, which keeps the ordinary calls short. A
    // request with no headers of its own therefore cannot be made through this helper; to leave
    // out the key, pass headers that hold at least the company.
    httplib::Result post(const std::string& path, const std::string& body, httplib::Headers h = {},
                         const std::string& type = "application/json") {
        if (h.empty()) h = headersFor(TestDataServer::kKey, TestDataServer::kCompany);
        return raw.Post(path.c_str(), h, body, type.c_str());
    }
};

// The same fixture with limits low enough to be crossed quickly and with little data. Tests below
// depend on these numbers, so a change here has to be checked against their body sizes and waits.
class SmallLimitsTest : public DataServerTest {
protected:
    static DataServerConfig limits() {
        DataServerConfig c;
        // Crossed by the batch body padded with 70 KiB.
        c.maxJsonBody = 64 * 1024;
        // Crossed by the 300 KiB upload of junk and by the seed file of about 400 KB of random
        // text, while the small company files stay well under it.
        c.maxUpload = 256 * 1024;
        // Ends the endless recursive SELECT, which would otherwise never return; the test then has
        // ample room under its bound of three seconds.
        c.requestBudget = 300ms;
        // Paired with the 1200 ms sleep in the batch group test, which must stay longer than this.
        c.batchGroupLifetime = 1s;
        // Sized against note rows of 4000 characters: two fit in a reply, a third passes the mark,
        // and a row of 30000 is larger than a reply by itself.
        c.pullReplyBytes = 10000;
        return c;
    }
    // limits() has to be static, as it is called here before the base class and its members exist.
    SmallLimitsTest() : DataServerTest(limits()) {}
};

// Sends a table of bad requests to one server in turn. After each, the status, the form of the
// reply, the time taken, the digest of the company file and a normal read are checked, so a
// refusal that did damage is pinned to the case that caused it.
TEST_F(SmallLimitsTest, BadRequestsGetAClearStatusAndLeaveTheCompanyFileAlone) {
    db.batch({{"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"}, {"INSERT INTO t (v) VALUES ('kept')"}});
    // Taken after the table and its row are in place; from here on the test itself only reads, so
    // a different digest means that a refused request wrote something.
    const std::string before = fileDigest(server.companyFile());
    const std::string vacuumTarget = work.file("stolen.db");
    const auto sql = [](const std::string& text) { return Json({{"sql", text}, {"args", Json::array()}}).dump(); };
    // Two kinds of bad file: this one fails at its first bytes, while notSqlite opens with the
    // proper 16-byte SQLite signature and is junk after it, so looking at the signature alone
    // would let it through.
    const std::string garbage(4096, 'x');
    std::string notSqlite = "SQLite format 3";
    // The signature ends in a NUL byte, which assigning the literal to a string leaves out, so it
    // is added by hand.
    notSqlite.push_back('\0');
    notSqlite += std::string(8192, '\x7f');

    // Empty headers here mean the valid ones, filled in by post. The access cases tell three
    // refusals apart: a missing or unknown key is 401, a known key used on another company is 403,
    // and a company nobody registered is 404. An ill-formed company name is 400, even with a good
    // key.
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        httplib::Headers headers;
        std::string type;
        int status;
    } cases[] = {
        {"malformed JSON", "/api/select", "{\"sql\": ", {}, "application/json", 400},
        {"JSON nested too deep", "/api/select", std::string(200, '[') + std::string(200, ']'), {}, "application/json", 400},
        {"statement without sql", "/api/exec", R"({"args":[]})", {}, "application/json", 400},
        {"missing key", "/api/select", sql("SELECT 1"), headersFor("", "acme"), "application/json", 401},
        {"wrong key", "/api/select", sql("SELECT 1"), headersFor("nope", "acme"), "application/json", 401},
        {"key of another company", "/api/select", sql("SELECT 1"), headersFor(TestDataServer::kOtherKey, "acme"), "application/json", 403},
        {"unregistered company", "/api/select", sql("SELECT 1"), headersFor(TestDataServer::kKey, "ghost"), "application/json", 404},
        {"path in the company", "/api/select", sql("SELECT 1"), headersFor(TestDataServer::kKey, "../x"), "application/json", 400},
        {"dots in the company", "/api/select", sql("SELECT 1"), headersFor(TestDataServer::kKey, "a..b"), "application/json", 400},
        {"failing SQL", "/api/exec", sql("INSERT INTO nowhere VALUES (1)"), {}, "application/json", 422},
        {"writable schema", "/api/exec", sql("PRAGMA writable_schema = 1"), {}, "application/json", 422},
        {"journal off", "/api/exec", sql("PRAGMA journal_mode = OFF"), {}, "application/json", 422},
        {"attach", "/api/exec", sql("ATTACH DATABASE '" + work.file("x.db") + "' AS x"), {}, "application/json", 422},
        {"vacuum", "/api/exec", sql("VACUUM"), {}, "application/json", 422},
        {"vacuum into", "/api/exec", sql("VACUUM INTO '" + vacuumTarget + "'"), {}, "application/json", 422},
        {"extension", "/api/select", sql("SELECT load_extension('/tmp/x.so')"), {}, "application/json", 422},
        {"runaway query", "/api/select", sql("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT COUNT(*) FROM c"), {}, "application/json", 503},
        {"body over the limit", "/api/batch", R"({"ops":[],"pad":")" + std::string(70 * 1024, 'p') + "\"}", {}, "application/json", 413},
        {"upload that is not SQLite", "/api/restore", garbage, {}, "application/octet-stream", 422},
        {"upload with a damaged body", "/api/restore", notSqlite, {}, "application/octet-stream", 422},
        {"upload over the limit", "/api/restore", std::string(300 * 1024, 'x'), {}, "application/octet-stream", 413},
        {"seed that is not SQLite", "/api/seed", garbage, {}, "application/octet-stream", 422},
    };
    // The cases share one server on purpose: a request that left it stuck or broken would show in
    // the read at the end of its own round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto started = std::chrono::steady_clock::now();
        auto res = post(c.path, c.body, c.headers, c.type);
        // Stops the test if no reply came at all, because the result is dereferenced on the
        // following lines.
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // Parsing with exceptions off turns a body that is not JSON into a discarded value, so the
        // check below fails and prints the body where a throw would have hidden it.
        const Json reply = Json::parse(res->body, nullptr, false);
        ASSERT_TRUE(reply.is_object()) << res->body;
        // Whatever the kind of refusal, the reply must carry a non-empty error text, since that is
        // what a client can show.
        EXPECT_TRUE(reply.contains("error") && reply["error"].is_string() && !reply["error"].get<std::string>().empty());
        // Mostly there for the runaway query: with a budget of 300 ms it has to come back as 503
        // long before this bound.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
        EXPECT_EQ(fileDigest(server.companyFile()), before);
        EXPECT_EQ(queryScalar(db, "SELECT v FROM t")->toText(), "kept") << "the server still serves";
    }
    // A 422 alone would not prove that the statement did nothing, so the disk is looked at as
    // well.
    EXPECT_FALSE(fs::exists(vacuumTarget));
    EXPECT_FALSE(fs::exists(server.dataFolder() + "/x.db"));
    EXPECT_FALSE(fs::exists(server.dataFolder() + "/../x.db"));

    // A compressed body is refused before it is inflated.
    httplib::Headers gz = headersFor(TestDataServer::kKey, TestDataServer::kCompany);
    // The body is 1000 zero bytes, far below the upload limit and not gzip data, so the 415 can
    // come neither from its size nor from a successful unpacking.
    gz.emplace("Content-Encoding", "gzip");
    auto res = post("/api/restore", std::string(1000, '\0'), gz, "application/octet-stream");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 415);
    EXPECT_EQ(fileDigest(server.companyFile()), before);

    // The schema reads that the schema steps need stay open.
    EXPECT_EQ(db.query("PRAGMA table_info(t)").size(), 2u);
    EXPECT_EQ(db.query("PRAGMA foreign_keys").size(), 1u);
}

// Follows four groups on one server: one whose last part fails, one that expires halfway, one
// whose parts arrive in reverse, and one with an impossible part number.
TEST_F(SmallLimitsTest, AbandonedBatchGroupExpiresWithoutApplyingAnything) {
    db.execute("CREATE TABLE t (v INTEGER)");
    // Sends one part of a group. The parts belong together by x-batch-id, n gives the position and
    // the total as in "2/3", and ops is an array holding a single statement.
    auto part = [&](const std::string& id, const std::string& n, const std::string& sql) {
        httplib::Headers h = headersFor(TestDataServer::kKey, TestDataServer::kCompany);
        h.emplace("x-batch-id", id);
        h.emplace("x-batch-part", n);
        return post("/api/batch", Json({{"ops", {{{"sql", sql}, {"args", Json::array()}}}}}).dump(), h);
    };
    // The third of three pieces fails: the first two were staged and are dropped with it.
    EXPECT_EQ(part("g1", "1/3", "INSERT INTO t VALUES (1)")->status, 200);
    // A 200 for a part that is not the last means it was accepted and held; the count that follows
    // shows the table is still empty.
    EXPECT_EQ(part("g1", "2/3", "INSERT INTO t VALUES (2)")->status, 200);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM t"), 0) << "staged parts are not applied yet";
    // The last part is where the group is applied, so the failure of its statement is reported
    // here, and the inserts of 1 and 2 must not remain.
    EXPECT_EQ(part("g1", "3/3", "INSERT INTO missing VALUES (3)")->status, 422);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM t"), 0);

    EXPECT_EQ(part("g2", "1/2", "INSERT INTO t VALUES (1)")->status, 200);
    // Longer than the one second a group may live in this fixture, so part 1 of g2 has been
    // dropped by the time part 2 arrives.
    std::this_thread::sleep_for(1200ms);
    // Still answered with 200: it is held like the part of any unfinished group, and a sender
    // learns nothing of the expiry from the status.
    EXPECT_EQ(part("g2", "2/2", "INSERT INTO t VALUES (2)")->status, 200);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM t"), 0) << "the expired first part never arrives, so nothing applies";

    // Part 2 comes first, so it is the arrival of the missing part that completes a group and not
    // the arrival of the highest number. The sum of 3 needs both rows; one alone would give 1 or
    // 2.
    EXPECT_EQ(part("g3", "2/2", "INSERT INTO t VALUES (2)")->status, 200);
    EXPECT_EQ(part("g3", "1/2", "INSERT INTO t VALUES (1)")->status, 200);
    EXPECT_EQ(queryInt(db, "SELECT SUM(v) FROM t"), 3);
    // Part 3 of 2 cannot exist and is refused as a malformed request, before its valid SQL
    // matters.
    EXPECT_EQ(part("g4", "3/2", "INSERT INTO t VALUES (1)")->status, 400);
}

// A text index is kept by SQLite in tables of its own; the feed must not carry them (a device keeps its
// own index from the rows it receives), and their large internal ids must not lift the id blocks.
// An upload whose header declares what its pages are not is refused as its bytes arrive, before the rest of
// it is received and written out (a raw upload of 2 GiB was written whole before its check refused it): a
// freelist of every page that no trunk page holds, and a file longer than its header's page count. The
// company file stays as it was.
TEST_F(DataServerTest, AnUploadItsHeaderCannotDescribeIsRefusedAsItArrives) {
    db.batch({{"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"}, {"INSERT INTO t (v) VALUES ('kept')"}});
    const std::string before = fileDigest(server.companyFile());
    // Builds the 100 bytes that open a SQLite file, with the page count, the number of free pages
    // and the first trunk page left to the caller. The other fields are plausible, so that the
    // declared pages are what is wrong with the upload.
    const auto header = [](std::uint32_t pages, std::uint32_t freePages, std::uint32_t firstTrunk) {
        std::string h(100, '\0');
        // Sixteen bytes are copied from a literal of fifteen characters: its closing NUL is part
        // of the signature.
        std::memcpy(h.data(), "SQLite format 3", 16);
        // SQLite stores header numbers with the high byte first. A value of 256 is written as 00
        // 00 01 00, whatever the byte order of the machine running the test.
        const auto be32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) h[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
        };
        // Bytes 16 and 17 together are 0x1000, the page size of 4096 that kPages and zeros are
        // calculated with.
        h[16] = 0x10, h[17] = 0x00, h[18] = 1, h[19] = 1, h[21] = 64, h[22] = 32, h[23] = 32;
        // The same 7 is written at offset 92. SQLite trusts the page count in the header only when
        // these two numbers agree, so changing one without the other would weaken the cases.
        be32(24, 7);
        be32(28, pages);
        be32(32, firstTrunk);
        be32(36, freePages);
        be32(92, 7);
        be32(96, 3045000);
        return h;
    };
    constexpr std::uint32_t kPages = 256;  // a megabyte of 4 KiB pages
    // Shorter by the 100 bytes of the header, so that header and zeros together make exactly 256
    // pages, or 1,048,576 bytes.
    const std::string zeros(kPages * 4096 - 100, '\0');
    // The first two bodies declare 255 free pages out of 256: one names no trunk page, the other
    // names page 2, which is all zeros and so lists none. The third declares 2 pages and sends
    // 256.
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"a freelist of every page and no trunk page", header(kPages, kPages - 1, 0) + zeros},
        {"a freelist of every page, its trunk page empty", header(kPages, kPages - 1, 2) + zeros},
        {"longer than its page count", header(2, 0, 0) + zeros},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto res = post("/api/restore", c.body, {}, "application/octet-stream");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 422);
        const Json reply = Json::parse(res->body, nullptr, false);
        ASSERT_TRUE(reply.is_object()) << res->body;
        // The exact text matters as much as the status: it says that the pages do not match what
        // the header declares, so the refusal came from this check and not from a general one for
        // damaged files.
        EXPECT_EQ(reply.value("error", ""), "الملفّ المرفوع تالف: صفحاته لا تطابق ما يعلنه رأسه");
        EXPECT_EQ(fileDigest(server.companyFile()), before);
    }
}

// Writes one item and its entry in a trigram index, then reads the feed. The index insert also
// writes to the internal tables that fts5 keeps, and none of those writes may appear.
TEST_F(DataServerTest, TheTablesOfATextIndexStayOutOfTheFeed) {
    db.batch({{"CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)"},
              {"CREATE VIRTUAL TABLE search_items USING fts5(name, tokenize = 'trigram')"}});
    // Taken after both tables exist, so that what follows its position is just the two inserts
    // below.
    const DatabaseSnapshot snap = db.downloadSnapshot(true);
    ASSERT_TRUE(snap.seq);
    db.batch({{"INSERT INTO items (name) VALUES ('زيت زيتون')"},
              {"INSERT INTO search_items (rowid, name) SELECT id, name FROM items"}});
    const auto text = db.postJsonSlotted("/api/pull", Json({{"after", *snap.seq}, {"limit", 500}, {"epoch", snap.epoch}}).dump(), 30s);
    const Json page = Json::parse(text.value());
    // Stops here if the count is wrong, with the page printed, as the next line reads the first
    // row.
    ASSERT_EQ(page["rows"].size(), 1u) << page.dump();
    EXPECT_EQ(page["rows"][0]["t"], "items");
}

// Makes a known series of changes after a snapshot, then pulls from that position in several ways:
// everything at once, a short page, from the very end, and with positions the server cannot
// honour.
TEST_F(DataServerTest, FeedGivesTheChangesAfterAPosition) {
    db.batch({{"CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)"},
              {"CREATE TABLE settings (k TEXT PRIMARY KEY, v TEXT)"},
              {"CREATE TABLE sync_meta (k TEXT PRIMARY KEY, v TEXT)"}});
    const DatabaseSnapshot snap = db.downloadSnapshot(true);
    ASSERT_TRUE(snap.seq);
    // Six changes reach the feed: three inserts, an update, a delete and a setting. The insert
    // into sync_meta is a seventh write, and the feed leaves it out.
    db.batch({{"INSERT INTO items (name) VALUES ('a'), ('b'), ('c')"},
              {"UPDATE items SET name = 'B' WHERE id = 2"},
              {"DELETE FROM items WHERE id = 3"},
              {"INSERT INTO settings VALUES ('x', '1')"},
              {"INSERT INTO sync_meta VALUES ('never', 'in the feed')"}});
    // One pull as a device makes it: after is the last position it holds, and epoch names the
    // history that position belongs to.
    const auto pull = [&](std::int64_t after, const std::string& epoch, int limit) {
        const auto text = db.postJsonSlotted("/api/pull", Json({{"after", after}, {"limit", limit}, {"epoch", epoch}}).dump(), 30s);
        return Json::parse(text.value());
    };
    const Json page = pull(*snap.seq, snap.epoch, 500);
    EXPECT_FALSE(page["reset"].get<bool>());
    EXPECT_FALSE(page["more"].get<bool>());
    EXPECT_EQ(page["epoch"], snap.epoch);
    // Arrays compare by order and content, so adding, dropping or moving a capability on the
    // server has to be matched here.
    EXPECT_EQ(page["caps"], Json::array({"commit", "batch_group", "request_id", "select_request_id"}));
    ASSERT_EQ(page["rows"].size(), 6u);
    // An ordered_json object compares its keys in order too, so this also fixes the sequence t,
    // pk, row in the reply.
    EXPECT_EQ(page["rows"][0], Json({{"t", "items"}, {"pk", {{"id", 1}}}, {"row", {{"id", 1}, {"name", "a"}}}}));
    // The feed records that a row changed and reads the row when it is pulled. The insert of row 3
    // is still listed, but its row is null because the delete has already happened; the delete
    // itself is entry 4.
    EXPECT_EQ(page["rows"][2]["row"], nullptr) << "row 3 is gone by now";
    EXPECT_EQ(page["rows"][3]["row"]["name"], "B");
    EXPECT_EQ(page["rows"][4]["row"], nullptr);
    EXPECT_EQ(page["rows"][5], Json({{"t", "settings"}, {"pk", {{"k", "x"}}}, {"row", {{"k", "x"}, {"v", "1"}}}}));
    const std::int64_t end = page["to"].get<std::int64_t>();
    // Each listed change moves the position by one, and the write to sync_meta moved it by none.
    EXPECT_EQ(end, *snap.seq + 6);

    // With a limit of 2 the page ends two positions on and says there is more, so the next pull
    // can start from its "to".
    const Json first = pull(*snap.seq, snap.epoch, 2);
    EXPECT_TRUE(first["more"].get<bool>());
    EXPECT_EQ(first["to"].get<std::int64_t>(), *snap.seq + 2);

    // Nothing new gives no rows and the same position back, so a device can ask again from there
    // for as long as it likes.
    const Json idle = pull(end, snap.epoch, 500);
    EXPECT_TRUE(idle["rows"].empty());
    EXPECT_EQ(idle["to"].get<std::int64_t>(), end);
    // Reset tells a device that its position means nothing here: the first pull names an unknown
    // epoch, the second a position 100 beyond the last change.
    EXPECT_TRUE(pull(end, "another-epoch", 500)["reset"].get<bool>());
    EXPECT_TRUE(pull(end + 100, snap.epoch, 500)["reset"].get<bool>());
}

// A feed page stops taking rows once its reply is full, and says there is more: however large the rows, a
// page is bounded, always moves on by one row at least, and the pages together carry every change once.
TEST_F(SmallLimitsTest, FeedPagesAreBoundedInBytesAndTogetherCarryEveryChange) {
    db.execute("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)");
    const DatabaseSnapshot snap = db.downloadSnapshot(true);
    ASSERT_TRUE(snap.seq);
    // Ten rows of 4000 characters against a reply size of 10000, so that it is the bytes that end
    // a page. The limit of 1000 in the pull is never reached with eleven rows.
    for (int i = 0; i < 10; ++i) db.execute("INSERT INTO notes (body) VALUES (?)", {std::string(4000, static_cast<char>('a' + i))});
    db.execute("INSERT INTO notes (body) VALUES (?)", {std::string(30000, 'z')});  // alone larger than a page
    std::int64_t after = *snap.seq;
    std::vector<std::int64_t> ids;
    for (bool more = true; more;) {
        const auto text = db.postJsonSlotted("/api/pull", Json({{"after", after}, {"limit", 1000}, {"epoch", snap.epoch}}).dump(), 30s);
        const Json page = Json::parse(text.value());
        // This must be an ASSERT: an empty page that still said "more" would keep the loop running
        // forever.
        ASSERT_FALSE(page["rows"].empty()) << "every page moves on";
        // Two rows come to about 8000 and a third passes 10000. Three is the most a page can hold
        // if the row that fills it is still included.
        EXPECT_LE(page["rows"].size(), 3u);
        for (const Json& change : page["rows"]) ids.push_back(change["pk"]["id"].get<std::int64_t>());
        EXPECT_GT(page["to"].get<std::int64_t>(), after);
        after = page["to"].get<std::int64_t>();
        more = page["more"].get<bool>();
    }
    ASSERT_EQ(ids.size(), 11u);
    // The ids must be 1 to 11 in order, which rules out a change that was skipped, sent twice or
    // moved at a page boundary.
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], static_cast<std::int64_t>(i + 1));
}

// A snapshot is packed as it is sent, in pieces (no length known in advance, nothing whole in memory), and
// the pieces make the whole copy.
TEST_F(DataServerTest, SnapshotIsSentInPiecesAsItIsPacked) {
    // The 300 rows of random hex, 4000 characters each, make about 1.2 MB that packs poorly, so
    // the reply is far from tiny. The LIMIT inside the recursive query is what ends it.
    db.batch({{"CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"},
              {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 300) INSERT INTO notes (body) SELECT hex(randomblob(2000)) FROM c"}});
    // The plain client is used because the headers of the transfer are what is being checked; the
    // gateway below returns just the finished bytes.
    auto res = raw.Get("/api/snapshot", headersFor(TestDataServer::kKey, TestDataServer::kCompany));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(res->has_header("Content-Length"));
    const DatabaseSnapshot snap = db.downloadSnapshot(false);
    const std::string file = work.file("copy.db");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the copy is opened.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(snap.bytes.data()), static_cast<std::streamsize>(snap.bytes.size()));
    LocalDatabase copy(file);
    copy.open();
    EXPECT_EQ(queryInt(copy, "SELECT COUNT(*) FROM notes"), 300);
    // The row count could be right in a file with a damaged page; integrity_check walks the whole
    // copy and answers with "ok" alone when it finds nothing wrong.
    EXPECT_EQ(queryScalar(copy, "PRAGMA integrity_check")->toText(), "ok");
}

// Devices get ranges of ids to use offline. The test grants blocks to two devices, inserts on the
// server in between, renews one block, and checks that no range meets another or an id already
// used.
TEST_F(DataServerTest, IdBlocksNeverOverlapAndStayAboveTheServersOwnIds) {
    db.batch({{"CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)"},
              {"CREATE TABLE partners (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)"},
              {"CREATE TABLE settings (k TEXT PRIMARY KEY, v TEXT)"}});
    // Brings the highest id in use to 10, which is why the first block starts at 11.
    for (int i = 0; i < 10; ++i) db.execute("INSERT INTO items (name) VALUES ('x')");
    const auto ids = [&](const std::string& device, bool renew) {
        return Json::parse(db.postJsonUnslotted("/api/ids", Json({{"device", device}, {"renew", renew}}).dump(), 30s));
    };
    const Json a = ids("DEV-A", false);
    // Both ends are included: 11 to 5010 is 5000 ids.
    EXPECT_EQ(a, Json({{"start", 11}, {"end", 5010}}));
    // Without renew the grant can be repeated, so a device whose reply was lost does not use up a
    // second block.
    EXPECT_EQ(ids("DEV-A", false), a) << "asking again gives the same block";
    // Starts right after DEV-A's last id, 5010.
    const Json b = ids("DEV-B", false);
    EXPECT_EQ(b["start"].get<std::int64_t>(), 5011);

    // Inserts without an id, in any id-keyed table, land above every granted block.
    const std::int64_t serverItem = db.execute("INSERT INTO items (name) VALUES ('server')");
    // partners has no rows and would hand out 1 if left to itself. Getting an id above both blocks
    // shows that a grant lifts the counters of the other id tables as well.
    const std::int64_t serverPartner = db.execute("INSERT INTO partners (name) VALUES ('server')");
    EXPECT_GT(serverItem, b["end"].get<std::int64_t>());
    EXPECT_GT(serverPartner, b["end"].get<std::int64_t>());

    // Renewing skips the old block and also the ids the server has used since, in whichever table
    // the highest one is.
    const Json renewed = ids("DEV-A", true);
    EXPECT_GT(renewed["start"].get<std::int64_t>(), std::max(serverItem, serverPartner));
    EXPECT_EQ(renewed["end"].get<std::int64_t>() - renewed["start"].get<std::int64_t>(), 4999);

    auto res = post("/api/ids", R"({"device":""})");
    EXPECT_EQ(res->status, 400);
}

// Each change from a device carries the row as it was when it went offline (base) and as it is now
// (row). The server compares base with its own row: untouched there, the change is applied;
// changed there, it is recorded as a conflict and the server's row stays.
TEST_F(DataServerTest, SyncMergesOfflineChangesAndRecordsWhatItCannot) {
    db.batch({{"CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, qty REAL)"},
              {"INSERT INTO items VALUES (1, 'a', 1), (2, 'b', 2), (3, 'c', 3), (4, 'd', 4)"}});
    // Meanwhile on the server:
    db.batch({{"UPDATE items SET name = 'b-server' WHERE id = 2"}, {"DELETE FROM items WHERE id = 3"}, {"UPDATE items SET qty = 40 WHERE id = 4"}});
    // In order: a new row 10 and a new qty for the untouched row 1 are applied. Row 2 was renamed
    // on both sides, row 3 was deleted on the server, and row 4 was deleted on the device but
    // changed on the server. The last two name an unknown table and an unknown column. That makes
    // 2 applied and 5 conflicts.
    const Json changes = Json::array({
        {{"t", "items"}, {"pk", {{"id", 10}}}, {"base", nullptr}, {"row", {{"id", 10}, {"name", "new"}, {"qty", 1.5}}}},
        {{"t", "items"}, {"pk", {{"id", 1}}}, {"base", {{"id", 1}, {"name", "a"}, {"qty", 1}}}, {"row", {{"id", 1}, {"name", "a"}, {"qty", 5}}}},
        {{"t", "items"}, {"pk", {{"id", 2}}}, {"base", {{"id", 2}, {"name", "b"}, {"qty", 2}}}, {"row", {{"id", 2}, {"name", "b-branch"}, {"qty", 2}}}},
        {{"t", "items"}, {"pk", {{"id", 3}}}, {"base", {{"id", 3}, {"name", "c"}, {"qty", 3}}}, {"row", {{"id", 3}, {"name", "c2"}, {"qty", 3}}}},
        {{"t", "items"}, {"pk", {{"id", 4}}}, {"base", {{"id", 4}, {"name", "d"}, {"qty", 4}}}, {"row", nullptr}},
        {{"t", "nowhere"}, {"pk", {{"id", 1}}}, {"base", nullptr}, {"row", {{"id", 1}}}},
        {{"t", "items"}, {"pk", {{"id", 11}}}, {"base", nullptr}, {"row", {{"id", 11}, {"bad col", 1}}}},
    });
    const Json body = {{"device", "DEV-A"}, {"sync_id", "DEV-A-1"}, {"changes", changes}};
    const Json result = Json::parse(db.postJsonUnslotted("/api/sync", body.dump(), 300s));
    EXPECT_EQ(result, Json({{"applied", 2}, {"conflicts", 5}}));

    const Rows items = db.query("SELECT id, name, qty FROM items ORDER BY id");
    // Rows 1, 2, 4 and 10 remain, so index 2 below is the row with id 4, not 3.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0]["qty"], Value(5.0)) << "a change the server did not touch is applied";
    EXPECT_EQ(items[1]["name"], Value("b-server")) << "the server's value stays until someone chooses";
    EXPECT_EQ(items[2]["qty"], Value(40.0)) << "a row changed on the server is not deleted";
    EXPECT_EQ(items[3]["name"], Value("new"));

    // Ordered by id, the records follow the order of the changes sent, which is what the indexes
    // below count on.
    const Rows conflicts = db.query("SELECT tbl, pk, col, kind, device, local, server, status FROM _sync_conflicts ORDER BY id");
    ASSERT_EQ(conflicts.size(), 5u);
    EXPECT_EQ(conflicts[0].text("kind"), "both");
    EXPECT_EQ(conflicts[0].text("col"), "name");
    // Keys and values are stored as JSON text, so a name keeps its quotation marks inside the
    // column.
    EXPECT_EQ(conflicts[0].text("pk"), R"({"id":2})");
    EXPECT_EQ(conflicts[0].text("local"), R"("b-branch")");
    EXPECT_EQ(conflicts[0].text("server"), R"("b-server")");
    EXPECT_EQ(conflicts[1].text("kind"), "deleted_there");
    EXPECT_EQ(conflicts[2].text("kind"), "deleted_here");
    EXPECT_EQ(conflicts[3].text("kind"), "error");
    EXPECT_EQ(conflicts[4].text("kind"), "error");
    EXPECT_EQ(conflicts[0].text("device"), "DEV-A");
    EXPECT_EQ(conflicts[0].text("status"), "open");

    // The same upload again (a retry after a lost reply) changes no row twice.
    const Json again = Json::parse(db.postJsonUnslotted("/api/sync", body.dump(), 300s));
    EXPECT_EQ(again["applied"], 2);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM items"), 4);
}

// The moment a device's pull of the lead sheet ended, written on two devices apart: the later of both
// stands without a conflict, whichever side holds it; a setting a user decides still asks.
TEST_F(DataServerTest, SyncKeepsTheLaterLastPullAndListsOtherSettings) {
    // One company serves all the cases, each setting up its own server value, so what a case
    // leaves behind has to be cleared before the next.
    db.batch({{"CREATE TABLE settings (k TEXT PRIMARY KEY, v TEXT)"}});
    struct Case {
        const char* key;
        const char* base;  // nullptr: the row was not there when the device went offline
        const char* server;
        const char* device;
        const char* stands;
        int conflicts;
    };
    // The first two cases swap the same two moments, so neither side can win by default. The third
    // holds half a second against a whole one: 09:00:00.500 is later than 09:00:00. The last two
    // are listed and keep the server's value: one because the server's text is no moment, the
    // other because company.name is an ordinary setting.
    const Case cases[] = {
        {"leads.synced_at", nullptr, "2026-03-01T09:00:01", "2026-03-01T09:00:00", "2026-03-01T09:00:01", 0},
        {"leads.synced_at", nullptr, "2026-03-01T09:00:00", "2026-03-01T09:00:01", "2026-03-01T09:00:01", 0},
        {"leads.synced_at", "2026-02-01T08:00:00", "2026-03-01T09:00:00.500", "2026-03-01T09:00:00", "2026-03-01T09:00:00.500", 0},
        {"leads.synced_at", "2026-02-01T08:00:00", "2026-03-01T09:00:00", "2026-03-02T07:00:00", "2026-03-02T07:00:00", 0},
        // Not a moment on one side: nothing to order by, so it is listed.
        {"leads.synced_at", nullptr, "غير معروف", "2026-03-01T09:00:00", "غير معروف", 1},
        {"company.name", "أ", "ب", "ج", "ب", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " server " + c.server + " device " + c.device);
        // REPLACE is needed because several cases use the same key and the row from the case
        // before is still there.
        db.execute("INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)", {c.key, c.server});
        // A null base tells the server that the device knew no such row when it went offline, so
        // both sides created it.
        const Json base = c.base ? Json({{"k", c.key}, {"v", c.base}}) : Json(nullptr);
        const Json changes = Json::array({{{"t", "settings"}, {"pk", {{"k", c.key}}}, {"base", base}, {"row", {{"k", c.key}, {"v", c.device}}}}});
        // A new sync_id for each case, as the same one would mark the upload as a repeat of an
        // earlier one.
        const std::string id = "DEV-S-" + std::to_string(++n);
        const Json body = {{"device", "DEV-S"}, {"sync_id", id}, {"changes", changes}};
        const Json result = Json::parse(db.postJsonUnslotted("/api/sync", body.dump(), 300s));
        EXPECT_EQ(result["conflicts"], c.conflicts);
        // One change is sent each time, so it is either applied or listed, never both.
        EXPECT_EQ(result["applied"], 1 - c.conflicts);
        EXPECT_EQ(db.query("SELECT v FROM settings WHERE k = ?", {c.key}).at(0).text("v"), c.stands);
        // The key is matched as the compact JSON text that dump() gives, the same form in which
        // the server stores pk.
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open' AND pk = ?", {Json({{"k", c.key}}).dump()}),
                  c.conflicts);
        // Closes what this case opened, so that the count of open conflicts in a later case is its
        // own.
        db.execute("UPDATE _sync_conflicts SET status = 'resolved' WHERE status = 'open'");
    }
}

// Tries a seed from a newer program, then a good one, then the good one again. The first must
// leave the company empty, and the last must be refused because it no longer is.
TEST_F(DataServerTest, SeedFillsOnlyAnEmptyCompanyAndChecksTheFile) {
    EXPECT_TRUE(db.fetchStatus().empty);
    // One above the version this program knows, so the case stays right when the schema version is
    // raised.
    const Bytes newer = companyFile(work.file("newer.db"), std::to_string(kCoreSchemaVersion + 1), 1);
    EXPECT_EQ(dbErrorText([&] { db.uploadSeed(newer); }), kNewerCompanyFile);
    EXPECT_TRUE(db.fetchStatus().empty);

    const Bytes seed = companyFile(work.file("seed.db"), "67", 3);
    db.uploadSeed(seed);
    const ServerStatus status = db.fetchStatus();
    EXPECT_FALSE(status.empty);
    EXPECT_EQ(status.schemaVersion, 67);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM items"), 3);
    // The very same bytes are refused now. The message says that the company's database on the
    // server is not empty.
    EXPECT_EQ(dbErrorText([&] { db.uploadSeed(seed); }), "قاعدة المنشأة على الخادم ليست فارغة");

    // Writes after the seed reach the feed.
    const DatabaseSnapshot snap = db.downloadSnapshot(true);
    db.execute("INSERT INTO items (name) VALUES ('after')");
    const auto page = Json::parse(db.postJsonSlotted("/api/pull", Json({{"after", *snap.seq}, {"limit", 500}, {"epoch", snap.epoch}}).dump(), 30s).value());
    EXPECT_EQ(page["rows"].size(), 1u);
}

// The companies earlier versions made are taken as a seed by a server that checks uploads, kept at their
// version with every row, and upgraded there by the device's first opening.
TEST(DataServerSeed, CompaniesEarlierVersionsMadeAreTakenAndUpgraded) {
    // A new server for each company, since a seed is accepted just once, by an empty one.
    for (const ::tesvar::testing::EarlierCompany& company : ::tesvar::testing::earlierCompanies()) {
        SCOPED_TRACE("made at " + std::to_string(company.version));
        TestDataServer server;
        ServerDatabase db{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
        testing::TempFolder work;
        const std::string path = work.file("seed.db");
        ::tesvar::testing::writeEarlierCompanyFile(company, path);
        // Opened for reading only, so that listing the rows cannot alter the file that is about to
        // be uploaded.
        LocalDatabase file(path, {.readOnly = true});
        file.open();
        // The columns of the old file are used to read the rows both before and after the upgrade,
        // so columns the upgrade adds do not count as differences.
        const ::tesvar::testing::TableColumns columns = ::tesvar::testing::tableColumns(file);
        auto before = ::tesvar::testing::tableRows(file, columns);
        file.close();

        db.uploadSeed(readBytes(path));
        // Checked before ensureSchema runs: taking the seed must not upgrade anything by itself.
        EXPECT_EQ(db.fetchStatus().schemaVersion, company.version);
        ensureSchema(db);
        EXPECT_EQ(readSchemaVersion(db), kCoreSchemaVersion);
        db.close();
        // Reads the server's own file directly, so the comparison does not pass through the
        // gateway that performed the upgrade.
        LocalDatabase kept(server.companyFile(), {.readOnly = true});
        kept.open();
        auto after = ::tesvar::testing::tableRows(kept, columns);
        kept.close();
        // The version rows move and the upgrade carries counters on from the rows a file holds.
        for (const char* table : {"app_meta", "sequences", "_sync_log", "_sync_meta"}) {
            before.erase(table);
            after.erase(table);
        }
        // Goes by the tables of the old file, so tables the upgrade creates are ignored. One that
        // has disappeared comes out of the lookup with no rows and fails if it held some.
        for (const auto& [table, rows] : before) EXPECT_EQ(after[table], rows) << table;
    }
}

// An earlier company that kept the statistics of its first days and grew to thousands of journals, taken as a
// seed: the server keeps no statistics of it, and every statement of the upgrade the device runs through the
// server, planned on the server's file as it stands just before it runs, reads the ledger by key.
TEST(DataServerSeed, AGrownEarlierCompanyWithItsFirstDaysStatisticsUpgradesThereWithoutWalkingTheLedger) {
    for (const ::tesvar::testing::EarlierCompany& company : ::tesvar::testing::earlierCompanies()) {
        // Three of the versions are tried; the others are covered, ungrown, by the test above.
        if (company.version != 89 && company.version != 117 && company.version != 124) continue;
        SCOPED_TRACE("made at " + std::to_string(company.version));
        TestDataServer server;
        ServerDatabase db{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
        testing::TempFolder work;
        const std::string path = work.file("seed.db");
        ::tesvar::testing::writeEarlierCompanyFile(company, path);
        {
            LocalDatabase file(path, {.separateConnection = true});
            file.open();
            ::tesvar::testing::giveFirstDaysStatisticsAndGrow(file, 3000);
            file.close();
        }
        db.uploadSeed(readBytes(path));
        // Opened on the live file and kept open through the upgrade, so every plan is made on the
        // schema and contents of that moment.
        LocalDatabase planner(server.companyFile(), {.readOnly = true});
        planner.open();
        // The file was given statistics before it was sent, so a count of zero means they were
        // dropped when the seed was taken.
        EXPECT_EQ(queryInt(planner, "SELECT COUNT(*) FROM sqlite_schema WHERE name GLOB 'sqlite_stat*'"), 0);
        ::tesvar::testing::PlanRecordingGateway recorder(db);
        // Statements pass through the recorder on their way to db, and each is planned on planner
        // first; the two ledger tables named here are the ones whose walks are recorded.
        recorder.planEachStatement(planner, {"journals", "journal_lines"});
        ensureSchema(recorder);
        // Compared with an empty list rather than by size, so that a failure prints the statements
        // concerned.
        EXPECT_EQ(recorder.plannedWalks(), std::vector<std::string>{});
        // Keeps the line above from passing for nothing: a recorder that had planned no statement
        // would also report no walks.
        EXPECT_GT(recorder.plannedStatements(), 0u);
        EXPECT_EQ(readSchemaVersion(db), kCoreSchemaVersion);
        // The 3000 added journals are still there after the upgrade, and planner could see them,
        // so the plans were made on the grown ledger.
        EXPECT_EQ(queryInt(planner, "SELECT COUNT(*) FROM journals WHERE doc_no GLOB 'GROWN-*'"), 3000);
        EXPECT_EQ(queryInt(planner, "SELECT COUNT(*) FROM sqlite_schema WHERE name GLOB 'sqlite_stat*'"), 0);
        planner.close();
        db.close();
    }
}

// The seed is sent from the file as it is read, and the server takes it in parts up to its cap: a file
// above the cap is refused whole and leaves the company empty; one below it arrives byte for byte.
TEST_F(SmallLimitsTest, SeedFileIsStreamedAndCappedByTheServer) {
    // Built here and not with companyFile, because it has to be larger than the cap: 400 rows of
    // 1000 hex characters are about 400,000 bytes against 262,144.
    const std::string big = work.file("big.db");
    {
        LocalDatabase file(big);
        file.open();
        file.batch({{"CREATE TABLE app_meta (k TEXT PRIMARY KEY, v TEXT)"},
                    {"INSERT INTO app_meta VALUES ('schema_version', '67')"},
                    {"CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)"},
                    {"INSERT INTO items (name) SELECT hex(randomblob(500)) FROM (WITH RECURSIVE n(i) AS "
                     "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) SELECT i FROM n)"}});
        file.close();
    }
    // Guards the case itself: with a file that fitted, the refusal below would have nothing to do
    // with the cap.
    ASSERT_GT(std::filesystem::file_size(big), std::size_t{256 * 1024});
    EXPECT_EQ(dbErrorText([&] { db.uploadSeedFile(big); }), "الملفّ المرفوع أكبر من الحدّ المسموح");
    EXPECT_TRUE(db.fetchStatus().empty);

    companyFile(work.file("small.db"), "67", 5);
    db.uploadSeedFile(work.file("small.db"));
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM items"), 5);
    // The file is missing on the sending side, and the message says so: the copy of the company
    // file could not be read.
    EXPECT_EQ(dbErrorText([&] { db.uploadSeedFile(work.file("missing.db")); }), "تعذّر قراءة نسخة ملفّ المنشأة");
}

// Four clients send batches at the same moment, and the ids show whether one batch was written
// inside another.
TEST_F(DataServerTest, BatchesOfConcurrentClientsNeverInterleave) {
    db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, client INTEGER)");
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        // The client number is captured by value because c changes while the threads run. The rest
        // is captured by reference, which holds because the threads are joined before the test
        // ends.
        clients.emplace_back([&, c] {
            // Each thread has its own gateway, so the batches meet at the server and not inside a
            // shared client.
            ServerDatabase mine(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
            for (int round = 0; round < 5; ++round) {
                std::vector<SqlStatement> batch(300, SqlStatement("INSERT INTO t (client) VALUES (?)", {c}));
                mine.batch(batch);
            }
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM t"), 4 * 5 * 300);
    // Each batch is one unbroken run of ids.
    const Rows runs = db.query("SELECT COUNT(*) AS n FROM (SELECT client, id - ROW_NUMBER() OVER (PARTITION BY client ORDER BY id) AS g FROM t) GROUP BY client, g");
    // A multiple of 300 and not exactly 300, because two batches of one client may follow each
    // other directly and then count as one run of 600.
    for (const Row& r : runs) EXPECT_EQ(r["n"].intValue() % 300, 0);
}

// Covers what a keys file may contain and which company names are accepted.
TEST(AccessKeys, KeysFileAndCompanyNames) {
    testing::TempFolder folder;
    const std::string path = folder.file("keys");
    // Mixes in the things the reader has to step over: a comment line, an empty line and a comment
    // after a digest.
    std::ofstream(path) << "# company key digests\n\nacme " << keyDigestHex("k1") << "  # main\nbranch.2 " << keyDigestHex("k2") << "\n";
    const auto keys = loadAccessKeys(path);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].company, "branch.2");
    EXPECT_EQ(keys[0].digestHex, keyDigestHex("k1"));
    // Opening the stream again empties the file, so the bad line is the only one in it.
    std::ofstream(path) << "acme not-a-digest\n";
    EXPECT_THROW(loadAccessKeys(path), std::runtime_error);

    for (const char* good : {"acme", "A1", "co_2.b-x", "9"}) EXPECT_TRUE(isValidCompanyName(good)) << good;
    // Next to the accepted "co_2.b-x", these mark the limits: no empty name, no two dots in a row,
    // no dot or hyphen at the start, no slash or space, no letters outside ASCII, and no overlong
    // name.
    for (const std::string bad : {"", "../x", "a..b", ".hidden", "-x", "a/b", "a b", "شركة", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})
        EXPECT_FALSE(isValidCompanyName(bad)) << bad;
}

// A key made by the server: shown once, only its digest in the file, on a line of its own, the file kept from
// others; a wrong name or a file that is no keys file leaves everything as it was.
TEST(AccessKeys, NewKeyAppendsItsDigestAndKeepsTheFilePrivate) {
    testing::TempFolder folder;
    const auto text = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Keeps just the permission bits, so that they can be compared with a plain combination of
    // flags.
    const auto mode = [](const std::string& path) { return fs::status(path).permissions() & fs::perms::mask; };

    const std::string made = folder.file("made-keys");
    const std::string first = addAccessKey(made, "shop");
    EXPECT_EQ(first.size(), 48u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    EXPECT_EQ(mode(made), fs::perms::owner_read | fs::perms::owner_write);
    // The entire file is compared: one line with the name and the digest, and the key itself
    // nowhere in it.
    EXPECT_EQ(text(made), "shop " + keyDigestHex(first) + "\n");
    const std::string second = addAccessKey(made, "branch.2");
    EXPECT_NE(second, first);
    auto keys = loadAccessKeys(made);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].company, "branch.2");
    EXPECT_EQ(keys[1].digestHex, keyDigestHex(second));
    EXPECT_EQ(keys[1].schema, SchemaRight::program);

    // An administrator's file, edited without an end to its last line and left readable to all.
    const std::string edited = folder.file("edited-keys");
    // The last line ends without a newline, so the new entry has to bring one; otherwise it would
    // run on from "data" and spoil both entries.
    std::ofstream(edited) << "# keys\nacme " << keyDigestHex("k1") << " data";
    fs::permissions(edited, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
                                fs::perms::others_read);
    // The company already has a key. The new one is added on its own line and the old one keeps
    // working, which lets a key be replaced in two steps.
    const std::string added = addAccessKey(edited, "acme");
    EXPECT_EQ(text(edited), "# keys\nacme " + keyDigestHex("k1") + " data\nacme " + keyDigestHex(added) + "\n");
    // The owner's rights and reading by the group stay as they were set; writing by the group and
    // reading by others are taken away.
    EXPECT_EQ(mode(edited), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    keys = loadAccessKeys(edited);
    ASSERT_EQ(keys.size(), 2u);
    // The word "data" after a digest is read as no right to the schema, whereas a line with
    // nothing after it, as addAccessKey writes it, gives the program right.
    EXPECT_EQ(keys[0].schema, SchemaRight::none);
    EXPECT_EQ(keys[1].digestHex, keyDigestHex(added));

    const std::string other = folder.file("notes.txt");
    std::ofstream(other) << "not a keys file at all\n";
    struct Refused {
        std::string path, company;
    };
    // Three bad names against a good keys file, and a good name against a file that holds no keys.
    // The text is compared after each one, since throwing after a partial write would be no better
    // than accepting it.
    for (const Refused& r : {Refused{made, "a b"}, Refused{made, ""}, Refused{made, "../x"}, Refused{other, "shop"}}) {
        const std::string before = text(r.path);
        EXPECT_THROW(addAccessKey(r.path, r.company), std::runtime_error) << r.path << " " << r.company;
        EXPECT_EQ(text(r.path), before) << r.company;
    }
    // A folder that does not exist is an error and is not created.
    EXPECT_THROW(addAccessKey(folder.file("no-folder/keys"), "shop"), std::runtime_error);
}

// Keys given to a serving server (the keys file read again) open their companies from the next request on, and
// a key taken away no longer opens its own; a set with a bad digest changes nothing. Requests that arrive while
// the keys change each see one whole set.
TEST(AccessKeys, KeysGivenWhileServingHoldFromTheNextRequest) {
    // Uses DataServer directly, without the fixture, because the keys are what changes here.
    testing::TempFolder folder;
    DataServerConfig config;
    config.dataFolder = folder.file("data");
    config.keys = {{"acme", keyDigestHex("k1")}};
    config.log = false;
    DataServer server(config);
    // Port 0 lets the system pick a free one, and start returns the port that was chosen.
    const int port = server.start("127.0.0.1", 0);
    // Makes a new client for every call, so it can be used from the second thread as well. No
    // reply at all gives 0, which matches none of the expected statuses.
    const auto ping = [port](const std::string& company, const std::string& key) {
        httplib::Client client("127.0.0.1", port);
        const auto res = client.Get("/api/ping", {{"x-company", company}, {"x-api-key", key}});
        return res ? res->status : 0;
    };
    EXPECT_EQ(ping("acme", "k1"), 200);
    EXPECT_EQ(ping("shop", "k2"), 401);

    server.setKeys({{"acme", keyDigestHex("k1")}, {"shop", keyDigestHex("k2"), SchemaRight::none}});
    EXPECT_EQ(ping("shop", "k2"), 200);
    EXPECT_EQ(ping("acme", "k1"), 200);

    // The list given replaces the old one and is not added to it: acme is missing from it and is
    // shut out at once.
    server.setKeys({{"shop", keyDigestHex("k2")}});
    EXPECT_EQ(ping("acme", "k1"), 401);
    EXPECT_EQ(ping("shop", "k2"), 200);

    // The bad digest is found before anything is exchanged, so the set from the previous call
    // stays in force, as the next ping shows.
    EXPECT_THROW(server.setKeys({{"acme", "not-a-digest"}}), std::runtime_error);
    EXPECT_EQ(ping("shop", "k2"), 200);

    // Pings for shop while the main thread changes the keys 200 times. Every set contains shop
    // with the same key, so a status other than 200 would mean that a request saw a set half
    // replaced.
    std::thread pings([&] {
        for (int i = 0; i < 50; ++i) EXPECT_EQ(ping("shop", "k2"), 200);
    });
    for (int i = 0; i < 200; ++i) server.setKeys({{"shop", keyDigestHex("k2")}, {"n" + std::to_string(i), keyDigestHex("k3")}});
    // Joined before the server stops; a ping sent after that would get no reply and fail the test
    // for the wrong reason.
    pings.join();
    server.stop();
}

}  // namespace
}  // namespace tesvar::dataserver
