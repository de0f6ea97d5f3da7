// The server client against the real data server (the same gateway contract as a local file) and against a
// scripted fake server for the failure shapes.

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "core/testing/db_error.h"
#include "core/testing/temp_folder.h"
#include "dataserver/testing/test_server.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using Json = nlohmann::ordered_json;
using testing::TestDataServer;
using namespace std::chrono_literals;

using testing::dbErrorOf;

// ---------------------------------------------------------------------------------------------------------
// One contract, three gateways.

struct LocalGateway {
    testing::TempFolder folder;
    LocalDatabase db{folder.file("company.db")};
    LocalGateway() { db.open(); }
    DataGateway& gateway() { return db; }
    static bool batchFailureMatches(const DbException& e) { return e.message() == "فشلت الدفعة (تم التراجع عن كل العمليات)"; }
};

struct ServerGateway {
    TestDataServer server;
    ServerDatabase db{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    ServerGateway() { db.open(); }
    DataGateway& gateway() { return db; }
    // The server refuses the whole batch; the user reads what failed, the server's reason is in the cause.
    static bool batchFailureMatches(const DbException& e) {
        return LocalGateway::batchFailureMatches(e) && e.cause() && e.cause()->find("no such table") != std::string::npos;
    }
};

// Every server profile goes through the synced gateway, which must keep the same contract.
struct SyncedGateway {
    TestDataServer server;
    SyncedDatabase db{std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany)};
    SyncedGateway() { db.open(); }
    DataGateway& gateway() { return db; }
    static bool batchFailureMatches(const DbException& e) { return ServerGateway::batchFailureMatches(e); }
};

template <class G>
class GatewayContract : public ::testing::Test {
protected:
    G g;
    DataGateway& db() { return g.gateway(); }
};

using Gateways = ::testing::Types<LocalGateway, ServerGateway, SyncedGateway>;
TYPED_TEST_SUITE(GatewayContract, Gateways);

TYPED_TEST(GatewayContract, ExecuteYieldsByStatementKind) {
    DataGateway& db = this->db();
    EXPECT_EQ(db.execute("CREATE TABLE items (id INTEGER PRIMARY KEY, code TEXT UNIQUE, qty REAL)"), 0);
    EXPECT_EQ(db.execute("INSERT INTO items (code, qty) VALUES (?, ?)", {"A", 1.5}), 1);
    EXPECT_EQ(db.execute("INSERT INTO items (code, qty) VALUES (?, ?)", {"B", 2}), 2);
    EXPECT_EQ(db.execute("  insert or ignore into items (code) values (?)", {"A"}), 0);
    EXPECT_EQ(db.execute("  insert or ignore into items (code) values (?)", {"C"}), 3);
    EXPECT_EQ(db.execute("UPDATE items SET qty = qty + 1"), 3);
    EXPECT_EQ(db.execute("REPLACE INTO items (id, code, qty) VALUES (1, 'A', 9)"), 0);
    EXPECT_EQ(db.execute("DELETE FROM items WHERE id > ?", {1}), 2);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM items"), 1);
}

TYPED_TEST(GatewayContract, RowsKeepColumnOrderAndValueKinds) {
    DataGateway& db = this->db();
    db.execute("CREATE TABLE t (z TEXT, a INTEGER, m REAL, n TEXT, b BLOB)");
    db.execute("INSERT INTO t VALUES (?, ?, ?, ?, ?)", {"صنف", std::int64_t{9007199254740993}, 5.0, nullptr, Bytes{0, 255, 7}});
    const Rows rows = db.query("SELECT z, a, m, n, b FROM t");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].columns(), (Row::Columns{"z", "a", "m", "n", "b"}));
    EXPECT_EQ(rows[0]["z"], Value("صنف"));
    EXPECT_TRUE(rows[0]["a"].isInt());
    EXPECT_EQ(rows[0]["a"].intValue(), 9007199254740993);
    EXPECT_TRUE(rows[0]["m"].isReal()) << "5.0 stays a real number";
    EXPECT_TRUE(rows[0]["n"].isNull());
    EXPECT_EQ(rows[0]["b"], Value(Bytes{0, 255, 7}));
    EXPECT_TRUE(db.query("SELECT * FROM t WHERE a = ?", {-1}).empty());
    EXPECT_EQ(queryDouble(db, "SELECT m FROM t"), 5.0);
}

TYPED_TEST(GatewayContract, BatchIsAllOrNothing) {
    DataGateway& db = this->db();
    db.execute("CREATE TABLE t (v INTEGER)");
    const DbException e = dbErrorOf([&] {
        db.batch({{"INSERT INTO t VALUES (?)", {1}}, {"INSERT INTO t VALUES (?)", {2}}, {"INSERT INTO missing VALUES (3)"}});
    });
    EXPECT_TRUE(TypeParam::batchFailureMatches(e)) << e.what();
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM t"), 0);
    db.batch({});
    db.batch({{"INSERT INTO t VALUES (?)", {1}}, {"INSERT INTO t VALUES (?)", {2}}});
    EXPECT_EQ(queryInt(db, "SELECT SUM(v) FROM t"), 3);
}

TYPED_TEST(GatewayContract, FailingStatementsFailWithDbException) {
    DataGateway& db = this->db();
    const DbException q = dbErrorOf([&] { db.query("SELECT * FROM nowhere"); });
    const DbException x = dbErrorOf([&] { db.execute("INSERT INTO nowhere VALUES (1)"); });
    EXPECT_TRUE(db.ping());
    // No statement reaches what the user reads; the log keeps it and the database's reason in the cause.
    EXPECT_EQ(q.message(), "فشل الاستعلام");
    EXPECT_EQ(x.message(), "فشل التنفيذ");
    for (const DbException* e : {&q, &x}) {
        EXPECT_EQ(e->message().find("nowhere"), std::string::npos) << e->message();
        ASSERT_TRUE(e->cause());
        EXPECT_NE(e->cause()->find("no such table"), std::string::npos) << *e->cause();
    }
}

// ---------------------------------------------------------------------------------------------------------
// The real server, beyond the shared contract.

class RealServerTest : public ::testing::Test {
protected:
    // A server whose tests upload files of a schema of their own.
    TestDataServer server{dataserver::DataServerConfig{.uploadsHoldOnlyProgramSchema = false}};
    ServerDatabase db{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
};

TEST_F(RealServerTest, BatchOfSeveralPiecesIsOneGroupOnTheServer) {
    db.execute("CREATE TABLE t (v INTEGER)");
    std::vector<SqlStatement> good;
    for (int i = 0; i < 4500; ++i) good.push_back({"INSERT INTO t VALUES (?)", {i}});
    db.batch(good);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM t"), 4500);

    // The failing statement sits in the third piece: the first two were accepted, yet nothing is applied.
    std::vector<SqlStatement> bad(good);
    bad.push_back({"INSERT INTO missing VALUES (1)"});
    dbErrorOf([&] { db.batch(bad); });
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM t"), 4500);
}

TEST_F(RealServerTest, CommitAppliesOnlyWhenReadsStillHold) {
    db.batch({{"CREATE TABLE s (name TEXT PRIMARY KEY, n INTEGER)"}, {"INSERT INTO s VALUES ('inv', 5)"}});
    const auto steps = [](int seen, int n) {
        Json s = Json::array();
        s.push_back({{"sql", "SELECT n FROM s WHERE name = ?"}, {"args", {"inv"}}, {"rows", {{{"n", seen}}}}});
        s.push_back({{"sql", "UPDATE s SET n = n + 1 WHERE name = ?"}, {"args", {"inv"}}, {"n", n}});
        return s.dump();
    };
    const CommitResult dry = db.commit(steps(5, 1), true);
    EXPECT_TRUE(dry.ok);
    EXPECT_EQ(queryInt(db, "SELECT n FROM s"), 5) << "a dry run applies nothing";

    const CommitResult stale = db.commit(steps(4, 1), false);
    EXPECT_FALSE(stale.ok);
    EXPECT_EQ(stale.conflicts, 1);
    EXPECT_FALSE(stale.unsupported);
    const CommitResult wrongCount = db.commit(steps(5, 2), false);
    EXPECT_EQ(wrongCount.conflicts, 1);
    EXPECT_EQ(queryInt(db, "SELECT n FROM s"), 5);

    EXPECT_TRUE(db.commit(steps(5, 1), false).ok);
    EXPECT_EQ(queryInt(db, "SELECT n FROM s"), 6);
}

TEST_F(RealServerTest, StatusSnapshotAndRestoreRoundTrip) {
    ServerStatus status = db.fetchStatus();
    EXPECT_TRUE(status.empty);
    EXPECT_FALSE(status.schemaVersion.has_value());

    db.batch({{"CREATE TABLE app_meta (k TEXT PRIMARY KEY, v TEXT)"},
              {"INSERT INTO app_meta VALUES ('schema_version', '67')"},
              {"CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)"},
              {"INSERT INTO items (name) VALUES ('a'), ('b')"}});
    status = db.fetchStatus();
    EXPECT_FALSE(status.empty);
    EXPECT_EQ(status.schemaVersion, 67);
    EXPECT_GT(status.size, 0);

    const DatabaseSnapshot snap = db.downloadSnapshot(true);
    ASSERT_GT(snap.bytes.size(), 100u);
    EXPECT_EQ(std::string(snap.bytes.begin(), snap.bytes.begin() + 15), "SQLite format 3");
    EXPECT_TRUE(snap.seq.has_value());
    EXPECT_GE(*snap.seq, 2);
    EXPECT_FALSE(snap.epoch.empty());

    testing::TempFolder folder;
    const std::string copyPath = folder.file("copy.db");
    std::ofstream(copyPath, std::ios::binary).write(reinterpret_cast<const char*>(snap.bytes.data()),
                                                     static_cast<std::streamsize>(snap.bytes.size()));
    {
        LocalDatabase copy(copyPath);
        copy.open();
        EXPECT_EQ(queryInt(copy, "SELECT COUNT(*) FROM items"), 2);
        EXPECT_EQ(queryInt(copy, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '\\_%' ESCAPE '\\'"), 0)
            << "no server-private table or feed trigger reaches a device copy";
        copy.execute("INSERT INTO items (name) VALUES ('restored')");
        copy.close();
    }
    std::ifstream in(copyPath, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const RestoreUploadResult restored = db.uploadRestore(file);
    EXPECT_EQ(restored.schemaVersion, 67);
    EXPECT_GT(restored.size, 0);
    EXPECT_EQ(restored.aside.rfind("acme-before-restore-", 0), 0u) << restored.aside;
    EXPECT_TRUE(std::filesystem::exists(server.dataFolder() + "/" + restored.aside));
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM items"), 3);
    EXPECT_NE(db.downloadSnapshot(true).epoch, snap.epoch) << "a restore starts a new feed epoch";

    // Seeding is only for an empty company database.
    const DbException e = dbErrorOf([&] { db.uploadSeed(file); });
    EXPECT_EQ(e.message(), "قاعدة المنشأة على الخادم ليست فارغة");
}

TEST_F(RealServerTest, ConnectionProblemNamesTheRefusal) {
    EXPECT_EQ(db.connectionProblem(), std::nullopt);
    ServerDatabase wrongKey(server.url(), "not-the-key", TestDataServer::kCompany);
    EXPECT_EQ(wrongKey.connectionProblem().value_or(""),
              "وصل الخادمَ وردّ المفتاح (401) — مفتاح الدخول مفقود أو غير صحيح. انسخ «رابط الاتصال» من جديد من لوحة تسفار، وتحقّق أنّ اشتراك المنشأة ساري");
    ServerDatabase otherCompany(server.url(), TestDataServer::kKey, TestDataServer::kOtherCompany);
    EXPECT_NE(otherCompany.connectionProblem().value_or("").find("(403)"), std::string::npos);
    ServerDatabase unknown(server.url(), TestDataServer::kKey, "ghost");
    EXPECT_EQ(unknown.connectionProblem().value_or(""), "العنوان لا يقود إلى قاعدة المنشأة (404) — الصق «رابط الاتصال» كاملاً كما نُسخ");
    EXPECT_EQ(dbErrorOf([&] { wrongKey.open(); }).message(),
              "لا يمكن الاتصال بالخادم " + server.url() + " — تحقّق من العنوان ومفتاح الدخول");
    EXPECT_EQ(db.describe(), "خادم: \u2068" + server.url() + "\u2069");
    EXPECT_TRUE(db.isRemote());
}

TEST_F(RealServerTest, TransactionOnThePlainClientCannotRollBack) {
    db.execute("CREATE TABLE t (v INTEGER)");
    EXPECT_THROW(db.transaction([&] {
        db.execute("INSERT INTO t VALUES (1)");
        throw std::runtime_error("body failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM t"), 1);
}

// ---------------------------------------------------------------------------------------------------------
// A scripted fake server for the failure shapes.

class FakeServer {
public:
    struct Seen {
        std::string method, path, body;
        httplib::Headers headers;  // as the request carried them (case-insensitive names)
    };
    using Script = std::function<void(const httplib::Request&, httplib::Response&)>;

    FakeServer() {
        server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                seen_.push_back({req.method, req.path, req.body, req.headers});
            }
            Script s;
            {
                std::lock_guard lock(mutex_);
                s = script_;
            }
            if (s) s(req, res);
        };
        server_.Get(".*", handle);
        server_.Post(".*", handle);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~FakeServer() {
        server_.stop();
        thread_.join();
    }
    void script(Script s) {
        std::lock_guard lock(mutex_);
        script_ = std::move(s);
    }
    void answer(int status, std::string body, std::string type = "application/json") {
        script([=](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, type);
        });
    }
    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    Script script_;
    std::vector<Seen> seen_;
};

std::string gzipped(const std::string& data) {
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(static_cast<uLong>(data.size())) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

class FakeServerTest : public ::testing::Test {
protected:
    FakeServer fake;
    ServerDatabase db{fake.url() + "/", "k3y", "acme"};
};

TEST_F(FakeServerTest, RequestsCarryTheHeadersAndAddress) {
    EXPECT_EQ(db.endpointUri("/api/select"), fake.url() + "/api/select");
    ServerDatabase two(fake.url() + "//", "", "");
    EXPECT_EQ(two.endpointUri("/api/ping"), fake.url() + "//api/ping") << "only one trailing / is removed";
    using H = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(db.requestHeaders(), (H{{"content-type", "application/json; charset=utf-8"},
                                      {"x-api-key", "k3y"},
                                      {"authorization", "Bearer k3y"},
                                      {"x-company", "acme"}}));
    EXPECT_EQ(two.requestHeaders(), (H{{"content-type", "application/json; charset=utf-8"}}));

    fake.answer(200, R"({"rows":[{"b":1,"a":"x"}]})");
    const Rows rows = db.query("SELECT ?", {1});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].columns(), (Row::Columns{"b", "a"}));
    const auto seen = fake.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/api/select");
    EXPECT_EQ(seen[0].body, R"({"sql":"SELECT ?","args":[1]})");
    EXPECT_EQ(seen[0].headers.find("x-api-key")->second, "k3y");
    EXPECT_EQ(seen[0].headers.find("authorization")->second, "Bearer k3y");
    EXPECT_EQ(seen[0].headers.find("x-company")->second, "acme");

    EXPECT_EQ(ServerDatabase::jsonTimeLimit(100000), 34s);
    EXPECT_EQ(ServerDatabase::jsonTimeLimit(24999), 30s);
}

TEST_F(FakeServerTest, RepliesAreReadAsTheProtocolSays) {
    // A reply nested 100 000 deep: refused before any walk or dump of it could run the stack out.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        int status;
        std::string body, type;
        std::string sql;  // "select" or "exec"
        std::optional<std::int64_t> result;  // exec result, or rows count for select
        std::string error;                   // expected failure message
        std::string cause = {};              // and its cause, where it matters
    } cases[] = {
        {200, R"({"result":3.0})", "application/json", "exec", 3, ""},
        {200, R"({"result":"3"})", "application/json", "exec", 0, ""},
        {200, R"({})", "application/json", "exec", 0, ""},
        {200, R"({"rows":"x"})", "application/json", "select", 0, ""},
        {200, R"({})", "application/json", "select", 0, ""},
        {200, R"({"error":"رُفض"})", "application/json", "select", std::nullopt, "رُفض"},
        {200, R"([1,2])", "application/json", "select", std::nullopt, "استجابة غير متوقّعة من الخادم"},
        {500, "boom", "text/plain", "select", std::nullopt, "الخادم أعاد الحالة 500: boom"},
        {302, "", "text/plain", "exec", std::nullopt, "الخادم أعاد الحالة 302: "},
        // A statement that failed: its words only, the statement and the database's reason stay in the cause.
        {422, R"j({"error":"فشل التنفيذ: INSERT INTO invoices (qty) VALUES (1e308) — integer overflow"})j",
         "application/json", "exec", std::nullopt, "فشل التنفيذ",
         "الخادم أعاد الحالة 422: فشل التنفيذ: INSERT INTO invoices (qty) VALUES (1e308) — integer overflow"},
        {200, R"({"error":"فشل الاستعلام: SELECT secret FROM t — no such column: secret"})", "application/json", "select",
         std::nullopt, "فشل الاستعلام", "فشل الاستعلام: SELECT secret FROM t — no such column: secret"},
        {422, R"j({"error":"فشلت الدفعة (تم التراجع عن كل العمليات) — INSERT INTO t VALUES (1)"})j", "application/json",
         "exec", std::nullopt, "فشلت الدفعة (تم التراجع عن كل العمليات)"},
        // The database's or the system's own words are no sentence for the user.
        {422, R"({"error":"bind or column index out of range"})", "application/json", "exec", std::nullopt,
         "تعذّر على الخادم تنفيذ الطلب", "الخادم أعاد الحالة 422: bind or column index out of range"},
        // The server's own sentence, with the status it came with.
        {413, R"({"error":"الطلب أكبر من الحدّ المسموح"})", "application/json", "exec", std::nullopt,
         "الخادم أعاد الحالة 413: الطلب أكبر من الحدّ المسموح"},
        {200, R"({"rows":[{"a":)" + deep + "}]}", "application/json", "select", std::nullopt, "استجابة غير متوقّعة من الخادم"},
        {200, R"({"result":1,"x":)" + deep + "}", "application/json", "exec", std::nullopt, "استجابة غير متوقّعة من الخادم"},
        {500, deep, "application/json", "exec", std::nullopt, "الخادم أعاد الحالة 500: " + deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        fake.answer(c.status, c.body, c.type);
        if (c.result) {
            if (c.sql == "exec") EXPECT_EQ(db.execute("UPDATE t SET v = 1"), *c.result);
            else EXPECT_EQ(static_cast<std::int64_t>(db.query("SELECT 1").size()), *c.result);
        } else {
            const DbException e = dbErrorOf([&] { c.sql == "exec" ? (void)db.execute("X") : (void)db.query("X"); });
            EXPECT_EQ(e.message(), c.error);
            for (const char* sql : {"INSERT", "SELECT", "bind"}) EXPECT_EQ(e.message().find(sql), std::string::npos);
            if (!c.cause.empty()) EXPECT_EQ(e.cause().value_or(""), c.cause);
        }
    }
    fake.answer(200, "not json at all", "text/plain");
    EXPECT_FALSE(dbErrorOf([&] { db.query("SELECT 1"); }).message().empty());
}

TEST_F(FakeServerTest, RedirectIsNeverFollowed) {
    fake.script([](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/api/select") res.set_redirect("/elsewhere");
        else res.set_content("{}", "application/json");
    });
    EXPECT_EQ(dbErrorOf([&] { db.query("SELECT 1"); }).message().rfind("الخادم أعاد الحالة 302: ", 0), 0u);
    for (const auto& s : fake.seen()) EXPECT_NE(s.path, "/elsewhere");
}

TEST_F(FakeServerTest, OtherEndpointsReadTheirReplies) {
    fake.answer(409, R"({"conflict":2})");
    CommitResult r = db.commit("[]", false);
    EXPECT_EQ(std::tie(r.ok, r.conflicts, r.unsupported), std::make_tuple(false, std::int64_t{2}, false));
    fake.answer(405, "");
    r = db.commit("[]", true);
    EXPECT_TRUE(r.unsupported);
    EXPECT_EQ(fake.seen().back().body, R"({"steps":[],"dry":true})");
    fake.answer(409, R"({"other":1})");
    EXPECT_EQ(dbErrorOf([&] { db.commit("[]", false); }).message(), "الخادم أعاد الحالة 409");

    fake.answer(200, R"({"empty":"true","schema_version":"67","size":12.7})");
    ServerStatus st = db.fetchStatus();
    EXPECT_FALSE(st.empty);
    EXPECT_EQ(st.schemaVersion, 67);
    EXPECT_EQ(st.size, 12);

    // The other replies go through the same limit: a status nested 100 000 deep, a pull's page, a commit's.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    fake.answer(200, R"({"schema_version":67,"caps":)" + deep + "}");
    EXPECT_EQ(dbErrorOf([&] { db.fetchStatus(); }).message(), "استجابة غير متوقّعة من الخادم");
    fake.answer(200, R"({"rows":)" + deep + "}");
    EXPECT_EQ(dbErrorOf([&] { db.postJsonSlotted("/api/pull", "{}", 30s); }).message(), "استجابة غير متوقّعة من الخادم");
    fake.answer(409, R"({"conflict":2,"x":)" + deep + "}");
    EXPECT_EQ(dbErrorOf([&] { db.commit("[]", false); }).message(), "الخادم أعاد الحالة 409");

    fake.answer(200, "SQLite format 3", "application/octet-stream");
    EXPECT_EQ(dbErrorOf([&] { db.downloadSnapshot(false); }).message(), "لم تصل نسخةُ القاعدة من الخادم");
    fake.script([](const httplib::Request&, httplib::Response& res) {
        res.set_content(gzipped(std::string("SQLite format 3\0", 16) + std::string(100, 'x')), "application/gzip");
        res.set_header("x-feed-seq", "abc");
        res.set_header("x-feed-epoch", "e1");
    });
    DatabaseSnapshot snap = db.downloadSnapshot(true);
    EXPECT_EQ(snap.seq, std::nullopt);
    EXPECT_EQ(snap.epoch, "e1");
    EXPECT_EQ(fake.seen().back().headers.find("x-feed")->second, "1");

    fake.answer(404, "");
    EXPECT_EQ(dbErrorOf([&] { db.uploadRestore(Bytes{1, 2}); }).message(),
              "خادمُ البيانات لم يُحدَّث بعدُ لاستعادة النسخ — تواصل مع الدعم");
    EXPECT_EQ(fake.seen().back().headers.find("content-type")->second, "application/octet-stream");

    fake.answer(403, R"({"error":"انتهى الاشتراك"})");
    EXPECT_EQ(db.connectionProblem().value_or(""),
              "وصل الخادمَ وردّ المفتاح (403) — انتهى الاشتراك. انسخ «رابط الاتصال» من جديد من لوحة تسفار، وتحقّق أنّ اشتراك المنشأة ساري");
    fake.answer(503, "");
    EXPECT_EQ(db.connectionProblem().value_or(""), "ردّ الخادم بالحالة 503");
}

TEST_F(FakeServerTest, OversizedRepliesAndSnapshotsAreRefused) {
    ServerDatabase small(fake.url(), "k", "c", {.maxReplyBytes = 1024, .maxSnapshotBytes = 1 << 20});
    fake.answer(200, R"({"rows":[")" + std::string(10000, 'x') + R"("]})");
    EXPECT_EQ(dbErrorOf([&] { small.query("SELECT 1"); }).message(), "ردّ الخادم أكبر من الحدّ المسموح");

    // A small body that inflates far past the cap.
    const std::string bomb = gzipped(std::string("SQLite format 3\0", 16) + std::string(64 << 20, '\0'));
    ASSERT_LT(bomb.size(), 1024u * 1024u);
    ServerDatabase capped(fake.url(), "k", "c", {.maxSnapshotBytes = 1 << 20});
    fake.script([&](const httplib::Request&, httplib::Response& res) { res.set_content(bomb, "application/gzip"); });
    const DbException e = dbErrorOf([&] { capped.downloadSnapshot(false); });
    EXPECT_EQ(e.message(), "لم تصل نسخةُ القاعدة من الخادم");
    EXPECT_NE(e.cause().value_or("").find("larger than the limit"), std::string::npos);

    fake.script([](const httplib::Request&, httplib::Response& res) { res.set_content(gzipped("not a database"), "application/gzip"); });
    EXPECT_EQ(dbErrorOf([&] { db.downloadSnapshot(false); }).message(), "لم تصل نسخةُ القاعدة من الخادم");
}

TEST_F(FakeServerTest, UnreachableServerFailsWithItsAddress) {
    ServerDatabase quick(fake.url(), "k", "c", {.timeLimit = 200ms});
    fake.script([](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(1500ms);
        res.set_content("{}", "application/json");
    });
    const auto started = std::chrono::steady_clock::now();
    try {
        quick.query("SELECT 1");
        ADD_FAILURE() << "no time-out";
    } catch (const ServerUnreachableException& e) {
        EXPECT_EQ(e.message(), "تعذّر الوصول إلى الخادم " + fake.url());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1200ms);
    EXPECT_EQ(quick.connectionProblem().value_or(""), "انتهت المهلة دون ردٍّ من 127.0.0.1 — الإنترنت بطيءٌ أو محجوب");

    // A port on which nothing listens.
    int closedPort = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        closedPort = ntohs(addr.sin_port);
        ::close(fd);  // bound, never listening, now closed: connections are refused
    }
    const std::string closedUrl = "http://127.0.0.1:" + std::to_string(closedPort);
    ServerDatabase refused(closedUrl, "k", "c");
    try {
        refused.execute("SELECT 1");
        ADD_FAILURE() << "no failure";
    } catch (const ServerUnreachableException& e) {
        EXPECT_EQ(e.message(), "تعذّر الوصول إلى الخادم " + closedUrl);
    }
    EXPECT_EQ(refused.connectionProblem().value_or(""),
              "تعذّر الوصول إلى 127.0.0.1 — تحقّق من الإنترنت ومن جدار الحماية (Connection refused)");
    EXPECT_FALSE(refused.ping());
    try {
        refused.uploadRestore(Bytes{1});
        ADD_FAILURE();
    } catch (const ServerUnreachableException& e) {
        EXPECT_EQ(e.message(), "تعذّر رفعُ النسخة إلى الخادم " + closedUrl);
    }
    try {
        refused.uploadSeed(Bytes{1});
        ADD_FAILURE();
    } catch (const ServerUnreachableException& e) {
        EXPECT_EQ(e.message(), "تعذّر رفعُ الملفّ إلى الخادم " + closedUrl);
    }
}

TEST(ServerDatabasePlainHttp, KeyNeverTravelsOverPlainHttpBeyondThisComputer) {
    // Refused before any traffic leaves the machine.
    ServerDatabase remote("http://data.example.test", "secret", "acme");
    EXPECT_THROW(remote.query("SELECT 1"), ServerUnreachableException);
    EXPECT_EQ(remote.connectionProblem().value_or(""),
              "تعذّر الوصول إلى data.example.test — لا يُرسل مفتاح الدخول دون تشفير — استعمل عنواناً يبدأ بـ https://");
    ServerDatabase allowed("http://data.example.test", "secret", "acme", {.allowPlainHttp = true});
    for (const auto& [name, value] : allowed.requestHeaders()) {
        EXPECT_NE(name, "x-api-key");
        EXPECT_NE(name, "authorization");
    }
    for (const char* local : {"http://127.0.0.1:1", "http://localhost:1", "http://[::1]:1", "https://data.example.test"}) {
        ServerDatabase ok(local, "secret", "acme");
        EXPECT_EQ(ok.requestHeaders().size(), 4u) << local;
    }
}

TEST_F(FakeServerTest, BatchPiecesCarryTheirGroupAndStopAtAFailure) {
    std::atomic<int> calls{0};
    fake.script([&](const httplib::Request&, httplib::Response& res) {
        const int n = ++calls;
        if (n == 2) res.status = 500;
        res.set_content("{}", "application/json");
    });
    std::vector<SqlStatement> statements(4500, SqlStatement("INSERT INTO t VALUES (1)"));
    dbErrorOf([&] { db.batch(statements); });
    const auto seen = fake.seen();
    ASSERT_EQ(seen.size(), 2u) << "the third piece is not sent after the second failed";
    EXPECT_EQ(Json::parse(seen[0].body)["ops"].size(), 2000u);
    EXPECT_EQ(seen[0].headers.find("x-batch-part")->second, "1/3");
    EXPECT_EQ(seen[1].headers.find("x-batch-part")->second, "2/3");
    EXPECT_EQ(seen[0].headers.find("x-batch-id")->second, seen[1].headers.find("x-batch-id")->second);

    fake.answer(200, "{}");
    db.batch(std::vector<SqlStatement>(10, SqlStatement("INSERT INTO t VALUES (1)")));
    EXPECT_EQ(fake.seen().back().headers.count("x-batch-id"), 0u) << "a single piece is a plain batch";
}

TEST_F(FakeServerTest, SeventhRequestWaitsForAFreeSlot) {
    std::atomic<int> running{0}, peak{0};
    fake.script([&](const httplib::Request&, httplib::Response& res) {
        const int now = ++running;
        int p = peak.load();
        while (now > p && !peak.compare_exchange_weak(p, now)) {}
        std::this_thread::sleep_for(150ms);
        --running;
        res.set_content(R"({"rows":[]})", "application/json");
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < 10; ++i) threads.emplace_back([&] { db.query("SELECT 1"); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(peak.load(), 6);
}

}  // namespace
}  // namespace tesvar
