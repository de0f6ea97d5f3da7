// The data server against clients that misbehave: hidden second statements, writes through select, replies
// too large to build, control characters in headers, one company flooding the server, slow and idle
// connections, and what a crash or many restores leave in the data folder. Every wait below is on an event
// (a statement seen running, a count the server reports, a reply, a closed socket); the server's limits are
// measured on a clock the test moves by hand.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "dataserver/data_server.h"
#include "dataserver/testing/test_server.h"

namespace tesvar::dataserver {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::TestDataServer;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kOneStatement = "طلب واحد لعبارة واحدة";
constexpr const char* kBusy = "الخادم مشغول — أعد المحاولة";
constexpr const char* kForeignTrigger = "لا يقبل الخادم مشغّلاً (trigger) ليس من مخطط البرنامج";

// A clock that stands still until the test moves it.
class ManualClock {
public:
    Clock::time_point now() const { return Clock::time_point(Clock::duration(ticks_.load())); }
    void advance(Clock::duration by) { ticks_ += by.count(); }
    std::function<Clock::time_point()> function() {
        return [this] { return now(); };
    }

private:
    std::atomic<Clock::rep> ticks_{Clock::now().time_since_epoch().count()};
};

// The SQL function hold(): blocks the statement that calls it until the test releases it, and counts the
// statements that reached it.
class Hold {
public:
    void addTo(sqlite3* db) { sqlite3_create_function(db, "hold", 0, SQLITE_UTF8, this, &Hold::call, nullptr, nullptr); }
    // True once n statements have reached hold().
    bool reached(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return entered_ >= n; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    static void call(sqlite3_context* context, int, sqlite3_value**) {
        auto* self = static_cast<Hold*>(sqlite3_user_data(context));
        std::unique_lock lock(self->mutex_);
        ++self->entered_;
        self->changed_.notify_all();
        self->changed_.wait(lock, [&] { return self->released_; });
        sqlite3_result_int(context, 1);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0;
    bool released_ = false;
};

// Repeats the check until it holds; the bound is only there so that a broken server fails the test.
template <class F>
bool eventually(F&& holds) {
    for (int i = 0; i < 30000; ++i) {
        if (holds()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return holds();
}

httplib::Headers hostileClientsHeadersFor(const std::string& key, const std::string& company) {
    return {{"x-api-key", key}, {"x-company", company}};
}

std::string statement(const std::string& sql) { return Json({{"sql", sql}, {"args", Json::array()}}).dump(); }

struct Answer {
    int status = 0;
    Json body;
};

Answer post(int port, const std::string& path, const std::string& body, const std::string& key = TestDataServer::kKey,
            const std::string& company = TestDataServer::kCompany) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60, 0);
    auto res = client.Post(path.c_str(), hostileClientsHeadersFor(key, company), body, "application/json");
    if (!res) return {};
    return {res->status, Json::parse(res->body, nullptr, false)};
}

int ping(int port, const std::string& key = TestDataServer::kOtherKey, const std::string& company = TestDataServer::kOtherCompany) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(10, 0);  // a failing server stalls here; a working one answers at once
    auto res = client.Get("/api/ping", hostileClientsHeadersFor(key, company));
    return res ? res->status : 0;
}

std::string errorOf(const Answer& a) { return a.body.is_object() && a.body.contains("error") ? a.body["error"].get<std::string>() : ""; }

// A plain TCP connection to the server, from a chosen loopback address, for what an HTTP client will not send.
class RawConnection {
public:
    RawConnection(int port, const char* from = "127.0.0.1") : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        timeval limit{30, 0};  // only a broken server makes a read wait this long
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }

    // Everything until the server closes the connection, or until a whole reply of Content-Length arrived.
    std::string readReply() {
        std::string in;
        char buf[4096];
        for (;;) {
            const auto head = in.find("\r\n\r\n");
            if (head != std::string::npos) {
                const auto at = in.find("Content-Length: ");
                if (at != std::string::npos && at < head && in.size() >= head + 4 + std::stoul(in.substr(at + 16))) return in;
            }
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return in;
            in.append(buf, static_cast<std::size_t>(n));
        }
    }
    // True when the server has closed the connection (end of stream or reset), false when a read timed out.
    bool closedByServer() {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n > 0) continue;
            if (n == 0) return true;
            return errno == ECONNRESET || errno == EPIPE;
        }
    }

private:
    int fd_;
    bool connected_ = false;
};

int statusOf(const std::string& reply) {
    if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return 0;
    return std::stoi(reply.substr(9, 3));
}

std::string bodyOf(const std::string& reply) {
    const auto head = reply.find("\r\n\r\n");
    return head == std::string::npos ? "" : reply.substr(head + 4);
}

// ---------------------------------------------------------------------------------------------------------

class StatementTest : public ::testing::Test {
protected:
    static DataServerConfig config() {
        DataServerConfig c;
        c.maxReply = 1 << 20;
        return c;
    }
    TestDataServer server{config()};
    ServerDatabase db{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
};

TEST_F(StatementTest, SelectAndExecTakeOneStatementAndSelectDoesNotWriteUnseen) {
    db.execute("CREATE TABLE t (v INTEGER)");
    struct Case {
        const char* path;
        const char* sql;
        int status;
        const char* error;  // the exact text, when it matters
    } refused[] = {
        {"/api/exec", "INSERT INTO t VALUES (3); INSERT INTO nosuch VALUES (4)", 422, kOneStatement},
        {"/api/exec", "INSERT INTO t VALUES (3); INSERT INTO t VALUES (4)", 422, kOneStatement},
        {"/api/exec", "INSERT INTO t VALUES (3);\n-- a note\nDELETE FROM t", 422, kOneStatement},
        {"/api/select", "SELECT 1; SELECT 2", 422, kOneStatement},
        {"/api/select", "SELECT 1 AS a; INSERT INTO t VALUES (5)", 422, kOneStatement},
        {"/api/select", "SELECT 1 /* open", 200, nullptr},  // an unclosed comment runs to the end
        {"/api/select", "INSERT INTO t VALUES (6)", 422, "طلب القراءة لا يقبل كتابةً لا تُرجع صفوفاً"},
        {"/api/select", "DELETE FROM t", 422, "طلب القراءة لا يقبل كتابةً لا تُرجع صفوفاً"},
        {"/api/exec", "BEGIN", 422, nullptr},
        {"/api/select", "BEGIN IMMEDIATE", 422, nullptr},
        {"/api/exec", "SAVEPOINT kept", 422, nullptr},
        {"/api/exec", "COMMIT", 422, nullptr},
        // A batch op and a commit step carry one statement each too.
        {"/api/batch", "INSERT INTO t VALUES (3); DELETE FROM t", 422, kOneStatement},
        {"/api/batch", "INSERT INTO t VALUES ('a;b'); INSERT INTO t VALUES (4)", 422, kOneStatement},
        {"/api/batch", "INSERT INTO t VALUES (3) -- ;\n; INSERT INTO t VALUES (4)", 422, kOneStatement},
        {"/api/batch", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END; INSERT INTO t VALUES (4)", 422, kOneStatement},
        {"/api/commit", "INSERT INTO t VALUES (3); INSERT INTO t VALUES (4)", 422, kOneStatement},
    };
    // The body of a path for one statement.
    const auto bodyFor = [](const std::string& path, const std::string& sql) {
        const Json one = Json::parse(statement(sql));
        if (path == "/api/batch") return Json({{"ops", Json::array({one})}}).dump();
        if (path == "/api/commit") return Json({{"steps", Json::array({one})}}).dump();
        return one.dump();
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.sql);
        const Answer a = post(server.port(), c.path, bodyFor(c.path, c.sql));
        EXPECT_EQ(a.status, c.status);
        if (c.error) {
            EXPECT_EQ(errorOf(a), c.error);
        }
        if (c.status != 200) {
            EXPECT_FALSE(errorOf(a).empty());
        }
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM t"), 0) << "nothing of a refused request is applied";
    }

    // One statement followed only by blanks, semicolons and comments is one statement.
    EXPECT_EQ(db.execute("INSERT INTO t VALUES (7);  -- the last\n /* and a block */ ;\n"), 1);
    EXPECT_EQ(db.query("SELECT v FROM t; -- read back").at(0)["v"], Value(std::int64_t{7}));
    // A write that returns its rows (the document number counter) reads through select.
    EXPECT_EQ(db.query("UPDATE t SET v = v + 1 RETURNING v AS n").at(0)["n"], Value(std::int64_t{8}));
    EXPECT_EQ(queryInt(db, "SELECT v FROM t"), 8);
    EXPECT_TRUE(db.query("  -- nothing to run\n").empty());
    EXPECT_EQ(db.execute(" "), 0);
    // No request left a transaction open on the company's connection: another client's write is kept.
    ServerDatabase other{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    other.execute("INSERT INTO t VALUES (9)");
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM t"), 2);
    // A trigger's body and a ";" inside a text are part of the one statement: the trigger is read whole, and
    // then refused as none of the program's own.
    const Answer trigger = post(server.port(), "/api/batch", bodyFor("/api/batch", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; SELECT 2; END;"));
    EXPECT_EQ(trigger.status, 422);
    EXPECT_EQ(errorOf(trigger), kForeignTrigger);
    EXPECT_EQ(post(server.port(), "/api/batch", bodyFor("/api/batch", "INSERT INTO t VALUES (';') ;")).status, 200);
    EXPECT_EQ(post(server.port(), "/api/commit", bodyFor("/api/commit", "INSERT INTO t VALUES (10); -- the end")).status, 200);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM t"), 4);
}

// One company's key holder cannot break the company for its other devices: no trigger but the program's own
// (through exec, batch, a batch group or commit), no temporary table standing in for a file's table, no view,
// nothing of the server's own tables, foreign keys never switched off, no function that loads code or tells an
// address of the server. The program's own schema statements still pass, triggers included.
TEST_F(StatementTest, TheSchemaIsTheProgramsAndTheConnectionStaysHardened) {
    db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER)");
    const auto bodyFor = [](const std::string& path, const std::string& sql) {
        const Json one = Json::parse(statement(sql));
        if (path == "/api/batch") return Json({{"ops", Json::array({one})}}).dump();
        if (path == "/api/commit") return Json({{"steps", Json::array({one})}}).dump();
        return one.dump();
    };
    const std::string evil = "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT load_extension('/tmp/x.so'); END";
    const std::string ownName = "tg_lt_line_insert";
    const struct {
        const char* path;
        std::string sql;
    } refused[] = {
        {"/api/exec", evil},
        {"/api/batch", evil},
        {"/api/commit", evil},
        {"/api/select", evil},
        {"/api/exec", "/* hidden */ CREATE TEMP TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END"},
        // A program trigger's name with another body.
        {"/api/batch", "CREATE TRIGGER IF NOT EXISTS " + ownName + " AFTER INSERT ON t BEGIN SELECT 1; END"},
        {"/api/exec", "CREATE TEMP TABLE t (v INTEGER)"},
        {"/api/exec", "CREATE VIEW w AS SELECT * FROM t"},
        {"/api/exec", "CREATE TABLE _feed2 (x)"},
        {"/api/exec", "DROP TABLE _feed"},
        {"/api/exec", "CREATE INDEX ix_feed ON _feed (tbl)"},
        {"/api/exec", "DROP TRIGGER IF EXISTS _f_i_t"},
        {"/api/exec", "CREATE VIRTUAL TABLE v USING fts4(a)"},
        {"/api/exec", "PRAGMA foreign_keys = OFF"},
        {"/api/select", "PRAGMA foreign_keys = 0"},
        {"/api/exec", "PRAGMA writable_schema = ON"},
        // The schema's version is the server's own to read; a client neither reads nor sets it.
        {"/api/select", "PRAGMA schema_version"},
        {"/api/exec", "PRAGMA schema_version = 1"},
        {"/api/select", "SELECT fts3_tokenizer('simple')"},
        {"/api/select", "SELECT hex(fts3_tokenizer('simple'))"},
        {"/api/select", "SELECT load_extension('/tmp/x.so')"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.path) + " " + r.sql);
        const Answer a = post(server.port(), r.path, bodyFor(r.path, r.sql));
        EXPECT_EQ(a.status, 422);
        EXPECT_FALSE(errorOf(a).empty());
    }
    // A refused trigger in a batch group refuses its part before anything is staged.
    {
        httplib::Client client("127.0.0.1", server.port());
        httplib::Headers headers = hostileClientsHeadersFor(TestDataServer::kKey, TestDataServer::kCompany);
        headers.emplace("x-batch-id", "g1");
        headers.emplace("x-batch-part", "1/2");
        auto res = client.Post("/api/batch", headers, bodyFor("/api/batch", evil), "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 422);
    }
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view') AND name NOT LIKE '\\_f\\_%' ESCAPE '\\'"), 0);
    EXPECT_EQ(queryInt(db, "PRAGMA foreign_keys"), 1);
    // Every device still writes the table; the server's feed still sees it.
    ServerDatabase other{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    EXPECT_EQ(other.execute("INSERT INTO t (v) VALUES (1)"), 1);
    // The program's own schema passes as it is sent: tables, indexes, text indexes and its triggers; one of
    // its triggers is dropped and made again from the text SQLite keeps of it, as a new file's emptying does.
    ensureSchema(db);
    EXPECT_GE(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'tg\\_%' ESCAPE '\\'"), 20);
    const std::string kept = queryScalar(db, "SELECT sql FROM sqlite_master WHERE name = ?", {ownName})->toText();
    db.batch({{"DROP TRIGGER " + ownName}, {kept}});
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = ?", {ownName}), 1);
    db.execute("ALTER TABLE t ADD COLUMN w TEXT");
    db.execute("CREATE INDEX IF NOT EXISTS ix_t ON t (v)");
    // A table the client drops takes its feed triggers with it.
    db.execute("DROP TABLE t");
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE tbl_name = 't'"), 0);
}

TEST_F(StatementTest, SelectReplyOverTheLimitFailsAndLeavesItsWritesUndone) {
    db.batch({{"CREATE TABLE big (id INTEGER PRIMARY KEY, n INTEGER, b BLOB)"},
              {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 20) INSERT INTO big (n, b) SELECT 0, randomblob(100000) FROM c"}});
    const std::string tooLarge = "جواب الاستعلام أكبر من الحدّ المسموح على الخادم";
    for (const char* sql : {"SELECT randomblob(2000000) AS b",                       // one value over the limit
                            "SELECT b FROM big",                                     // many rows over it together
                            "SELECT printf('%.*c', 1100000, 'x') AS t",              // one text over it
                            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 300000) SELECT x FROM c",
                            "UPDATE big SET n = n + 1 RETURNING b"}) {
        SCOPED_TRACE(sql);
        const Answer a = post(server.port(), "/api/select", statement(sql));
        EXPECT_EQ(a.status, 422);
        EXPECT_EQ(errorOf(a), tooLarge);
    }
    EXPECT_EQ(queryInt(db, "SELECT SUM(n) FROM big"), 0) << "the refused UPDATE … RETURNING changed nothing";
    // Under the limit the same kinds of answer arrive whole.
    const Rows rows = db.query("SELECT b FROM big WHERE id <= 2");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]["b"].bytesValue().size(), 100000u);
    EXPECT_EQ(db.query("UPDATE big SET n = n + 1 WHERE id = 1 RETURNING n").at(0)["n"], Value(std::int64_t{1}));
}

TEST_F(StatementTest, HeaderValueWithAControlCharacterIsRefused) {
    const auto request = [](const std::string& key, const std::string& company, const std::string& extra = "") {
        return "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nx-api-key: " + key + "\r\nx-company: " + company + "\r\n" + extra +
               "Connection: close\r\n\r\n";
    };
    const std::string key = TestDataServer::kKey;
    const std::string nul(1, '\0');
    struct Case {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"plain request", request(key, "acme"), 200},
        {"NUL in the company", request(key, "acme" + nul + "/../x"), 400},
        {"NUL in the key", request(key + nul + "junk", "acme"), 400},
        {"escape in the company", request(key, "acme\x1b"), 400},
        {"DEL in the key", request(key + "\x7f", "acme"), 400},
        {"control in another header", request(key, "acme", "x-note: a\x01z\r\n"), 400},
        {"tab inside a value is a blank", request(key, "acme", "x-note: a\tz\r\n"), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.connected());
        ASSERT_TRUE(connection.send(c.request));
        const std::string reply = connection.readReply();
        EXPECT_EQ(statusOf(reply), c.status) << reply;
        if (c.status == 400) {
            // Newer cpp-httplib (0.18, Debian 13) refuses such a head itself before the server reads it: the
            // same status, in its own reply without the server's sentence.
            const Json body = Json::parse(bodyOf(reply), nullptr, false);
            if (!body.is_discarded()) EXPECT_EQ(body.value("error", ""), "في ترويسة الطلب محرفُ تحكّم");
        }
    }
}

// The company is named once and exactly: white space around the name, an escape the header parser would
// decode, or a second x-company header makes no company of it.
TEST_F(StatementTest, TheCompanyHeaderIsGivenOnceAndExactly) {
    const std::string key = TestDataServer::kKey;
    const auto request = [&](const std::string& companyLines) {
        return "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nx-api-key: " + key + "\r\n" + companyLines + "Connection: close\r\n\r\n";
    };
    const struct {
        const char* what;
        std::string lines;
        int status;
    } cases[] = {
        {"one, after one space", "x-company: acme\r\n", 200},
        {"one, no space", "X-Company:acme\r\n", 200},
        {"blanks before", "x-company:   acme\r\n", 400},
        {"a tab before", "x-company:\tacme\r\n", 400},
        {"a blank after", "x-company: acme \r\n", 400},
        {"given twice", "x-company: acme\r\nx-company: acme\r\n", 400},
        {"given twice, another company", "x-company: acme\r\nX-COMPANY: other\r\n", 400},
        {"escaped", "x-company: %61cme\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.connected());
        ASSERT_TRUE(connection.send(request(c.lines)));
        EXPECT_EQ(statusOf(connection.readReply()), c.status);
    }
    EXPECT_TRUE(companyHeaderAsSent("", "acme"));
}

// ---------------------------------------------------------------------------------------------------------

class FloodTest : public ::testing::Test {
protected:
    FloodTest() : server(config(hold, clock)) {}
    static DataServerConfig config(Hold& hold, ManualClock& clock) {
        DataServerConfig c;
        c.onConnect = [&hold](sqlite3* db) { hold.addTo(db); };
        c.clock = clock.function();
        c.requestBudget = 1000ms;
        // One place and a short line: the flood below fills both.
        c.companyWorkers = 1;
        c.companyQueue = 8;
        return c;
    }
    Hold hold;
    ManualClock clock;
    TestDataServer server;
};

TEST_F(FloodTest, OneCompanyFloodedWithSlowSelectsLeavesTheOthersServed) {
    // 36 selects at once to company acme, each held inside the database until the test lets go.
    constexpr int kSent = 36;
    std::vector<Answer> answers(kSent);
    std::atomic<int> answered{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < kSent; ++i) {
        flood.emplace_back([&, i] {
            answers[static_cast<std::size_t>(i)] = post(server.port(), "/api/select", statement("SELECT hold() AS h"));
            ++answered;
        });
    }
    ASSERT_TRUE(hold.reached(1)) << "one of acme's statements runs";
    const std::size_t kept = 1 + 8;
    ASSERT_TRUE(eventually([&] {
        const auto load = server.server().load(TestDataServer::kCompany);
        return load.atWork == 1 && load.waiting == 8;
    }));
    // The rest are told at once that the server is busy (nothing of them ran, so they may come again);
    // they do not wait for the held ones.
    ASSERT_TRUE(eventually([&] { return answered.load() == kSent - static_cast<int>(kept); }));

    // While acme is flooded, the other company is served, and so is acme's own ping.
    EXPECT_EQ(ping(server.port()), 200);
    EXPECT_EQ(post(server.port(), "/api/select", statement("SELECT 2 AS n"), TestDataServer::kOtherKey, TestDataServer::kOtherCompany).status, 200);
    EXPECT_EQ(ping(server.port(), TestDataServer::kKey, TestDataServer::kCompany), 200);

    hold.release();
    for (auto& t : flood) t.join();
    int served = 0, busy = 0;
    for (const Answer& a : answers) {
        if (a.status == 200) ++served;
        if (a.status == 503 && errorOf(a) == kBusy) ++busy;
    }
    EXPECT_EQ(served, static_cast<int>(kept));
    EXPECT_EQ(busy, kSent - static_cast<int>(kept));
    EXPECT_EQ(server.server().load(TestDataServer::kCompany).refused, static_cast<std::size_t>(busy));
}

// Reads of one company run side by side on reading connections of their own: selects held inside the
// database hold up neither that company's SELECT 1 nor its writes.
TEST(CompanyReads, ASlowSelectHoldsUpNeitherTheOtherReadsNorTheWritesOfItsCompany) {
    Hold hold;
    DataServerConfig c;
    c.onConnect = [&hold](sqlite3* db) { hold.addTo(db); };
    TestDataServer server(c);
    ASSERT_EQ(post(server.port(), "/api/exec", statement("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)")).status, 200);
    ASSERT_EQ(post(server.port(), "/api/exec", statement("INSERT INTO t (v) VALUES ('before')")).status, 200);
    std::vector<std::thread> slow;
    std::vector<Answer> slowAnswers(3);
    for (std::size_t i = 0; i < slowAnswers.size(); ++i)
        slow.emplace_back([&, i] { slowAnswers[i] = post(server.port(), "/api/select", statement("SELECT v, hold() AS h FROM t")); });
    ASSERT_TRUE(hold.reached(3)) << "three slow selects run at once";

    const Answer one = post(server.port(), "/api/select", statement("SELECT 1 AS n"));
    EXPECT_EQ(one.status, 200);
    EXPECT_EQ(one.body["rows"][0]["n"], 1);
    EXPECT_EQ(post(server.port(), "/api/exec", statement("INSERT INTO t (v) VALUES ('during')")).status, 200);
    const Answer both = post(server.port(), "/api/select", statement("SELECT COUNT(*) AS n FROM t"));
    EXPECT_EQ(both.body["rows"][0]["n"], 2) << "a read after the write sees it";

    hold.release();
    for (auto& t : slow) t.join();
    for (const Answer& a : slowAnswers) {
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body["rows"].size(), 1u) << "each slow select read the table as it was when it began";
    }
}

// The processor priority of the thread that runs the statement, as a SQL function.
void addThreadNice(sqlite3* db) {
    sqlite3_create_function(
        db, "thread_nice", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context* ctx, int, sqlite3_value**) {
            sqlite3_result_int(ctx, ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))));
        },
        nullptr, nullptr);
}

// A long statement gives way: while it runs its thread has a lower processor priority, so the short
// requests of other companies are not kept waiting for a processor behind it; its next request on the same
// connection runs at the priority the thread had, and so does a short one throughout.
void expectALongStatementGivesWay() {
    DataServerConfig c;
    c.onConnect = addThreadNice;
    // At a lower priority on a loaded machine the long select can take many seconds; what is checked is its
    // priority, not the server's time limit.
    c.requestBudget = std::chrono::minutes(10);
    TestDataServer server(c);
    const int own = ::getpriority(PRIO_PROCESS, 0);
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(120, 0);
    client.set_keep_alive(true);
    auto select = [&](const std::string& sql) {
        auto res = client.Post("/api/select", hostileClientsHeadersFor(TestDataServer::kKey, TestDataServer::kCompany), statement(sql),
                               "application/json");
        return res && res->status == 200 ? Json::parse(res->body, nullptr, false)["rows"][0] : Json();
    };
    const struct {
        const char* what;
        const char* sql;
        bool long_;
    } steps[] = {
        {"a short select", "SELECT thread_nice() AS nice", false},
        {"a long select, read at its end",
         "SELECT (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000) SELECT COUNT(*) FROM c) AS n, "
         "thread_nice() AS nice",
         true},
        {"the next select on that connection", "SELECT thread_nice() AS nice", false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const Json row = select(step.sql);
        ASSERT_TRUE(row.is_object());
        EXPECT_EQ(row["nice"].get<int>(), step.long_ ? std::max(own, 10) : own);
    }
}

TEST(CompanyReads, ALongStatementGivesWayToShortRequestsAndTakesItsPriorityBack) { expectALongStatementGivesWay(); }

// A server started below the given-way priority (as with nice) keeps its own: a long statement leaves it
// there, and the next request is not raised above it. The server's threads take the priority of the thread
// that starts them.
TEST(CompanyReads, AServerStartedAtALowPriorityIsNeverRaisedAboveIt) {
    std::thread low([] {
        ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 12), 0);
        expectALongStatementGivesWay();
    });
    low.join();
}

// Sixteen clients of one company at once, each saving documents (a batch of a header and its lines, with
// a request id) and reading them back: nothing is refused and nothing is lost.
TEST(CompanyReads, SixteenClientsOfOneCompanyAreAllServed) {
    TestDataServer server;
    ServerDatabase setup(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    setup.batch({{"CREATE TABLE docs (id INTEGER PRIMARY KEY, client INTEGER NOT NULL, n INTEGER NOT NULL, UNIQUE (client, n))"},
                 {"CREATE TABLE lines (doc_client INTEGER, doc_n INTEGER, k INTEGER)"}});
    constexpr int kClients = 16;
    constexpr int kSaves = 30;
    std::atomic<int> failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            ServerDatabase db(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
            for (int n = 0; n < kSaves; ++n) {
                try {
                    std::vector<SqlStatement> save{{"INSERT INTO docs (client, n) VALUES (?, ?)", {c, n}}};
                    for (int k = 0; k < 3; ++k) save.push_back({"INSERT INTO lines (doc_client, doc_n, k) VALUES (?, ?, ?)", {c, n, k}});
                    db.sendBatchPiece(save, {}, 0, ServerDatabase::newRequestId());
                    if (queryInt(db, "SELECT COUNT(*) FROM docs WHERE client = ?", {c}) != n + 1) ++failed;
                } catch (const DbException&) {
                    ++failed;
                }
            }
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(server.server().load(TestDataServer::kCompany).refused, 0u);
    EXPECT_EQ(queryInt(setup, "SELECT COUNT(*) FROM docs"), kClients * kSaves);
    EXPECT_EQ(queryInt(setup, "SELECT COUNT(*) FROM lines"), kClients * kSaves * 3);
}

// A request turned away busy is sent again by the client after a pause, with the same request id, and is
// saved once; the caller sees only the success.
TEST(CompanyReads, TheClientSendsABusyRefusalAgainAndTheWriteIsAppliedOnce) {
    Hold hold;
    DataServerConfig c;
    c.onConnect = [&hold](sqlite3* db) { hold.addTo(db); };
    c.companyWorkers = 1;
    c.companyQueue = 0;  // no line: the next request is refused at once while the place is taken
    TestDataServer server(c);
    ServerDatabase db(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
    std::thread holder([&] { post(server.port(), "/api/select", statement("SELECT hold() AS h")); });
    ASSERT_TRUE(hold.reached(1));

    const std::string id = ServerDatabase::newRequestId();
    std::future<std::int64_t> write = std::async(std::launch::async, [&] {
        return db.execute("INSERT INTO t (v) VALUES ('once')", {}, id);
    });
    ASSERT_TRUE(eventually([&] { return server.server().load(TestDataServer::kCompany).refused >= 2; }))
        << "the write was turned away and came again";
    hold.release();
    holder.join();
    EXPECT_GT(write.get(), 0);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM t"), 1);
    db.execute("INSERT INTO t (v) VALUES ('once')", {}, id);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM t"), 1) << "the same id again applies nothing";
}

TEST_F(FloodTest, TimeBudgetStartsWhenTheStatementStartsNotWhileItWaits) {
    std::thread first([&] { post(server.port(), "/api/select", statement("SELECT hold() AS h")); });
    ASSERT_TRUE(hold.reached(1));
    // The second request waits for acme's turn while far more than its budget passes.
    Answer second;
    std::thread waiting([&] {
        second = post(server.port(), "/api/select",
                      statement("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 200000) SELECT COUNT(*) AS n FROM c"));
    });
    ASSERT_TRUE(eventually([&] { return server.server().load(TestDataServer::kCompany).waiting == 1; }));
    clock.advance(10s);
    hold.release();
    first.join();
    waiting.join();
    EXPECT_EQ(second.status, 200) << second.body.dump();
    EXPECT_EQ(second.body["rows"][0]["n"], 200000);

    // Past the budget once the statement runs, it is stopped (hold() lets every row through from here).
    Answer runaway;
    std::thread endless([&] {
        runaway = post(server.port(), "/api/select",
                       statement("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT COUNT(*) FROM c WHERE hold()"));
    });
    ASSERT_TRUE(hold.reached(3)) << "the endless statement runs";
    clock.advance(2s);
    endless.join();
    EXPECT_EQ(runaway.status, 503);
    EXPECT_EQ(errorOf(runaway), "تجاوز الطلبُ المهلةَ المسموحة على الخادم");
}

// ---------------------------------------------------------------------------------------------------------

class ConnectionsTest : public ::testing::Test {
protected:
    static DataServerConfig config(ManualClock& clock, std::size_t perAddress) {
        DataServerConfig c;
        c.clock = clock.function();
        c.maxConnectionsPerAddress = perAddress;
        return c;
    }
    ManualClock clock;
};

TEST_F(ConnectionsTest, SlowAndIdleConnectionsDoNotStopTheServer) {
    TestDataServer server(config(clock, 64));
    // 40 clients that send a request head one header line at a time and never finish it.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(slow.back()->connected());
        ASSERT_TRUE(slow.back()->send("GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    }
    // A client that finished one request and keeps its connection open without another.
    RawConnection idle(server.port());
    ASSERT_TRUE(idle.send("GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nx-api-key: " + std::string(TestDataServer::kKey) +
                          "\r\nx-company: acme\r\n\r\n"));
    EXPECT_EQ(statusOf(idle.readReply()), 200);

    for (int line = 0; line < 3; ++line) {
        EXPECT_EQ(ping(server.port()), 200) << "pings answer while the slow heads trickle in";
        for (auto& c : slow) ASSERT_TRUE(c->send("x-line-" + std::to_string(line) + ": 1\r\n"));
    }
    // Past the limits every slow head is cut, however steadily its lines came; the idle one goes too. (The
    // limits count from a connection's start or its last reply: 5 s idle and 5 s for the head at most.)
    clock.advance(11s);
    for (auto& c : slow) EXPECT_TRUE(c->closedByServer());
    EXPECT_TRUE(idle.closedByServer());
    EXPECT_EQ(ping(server.port()), 200);
}

// A body that trickles in (a byte now and then, each in time for the read limit) is cut once it falls below
// the floor rate after its grace; a body that comes at once is served.
TEST_F(ConnectionsTest, ABodyTricklingInBelowTheFloorRateEndsItsConnection) {
    TestDataServer server(config(clock, 64));
    const std::string head = "POST /api/exec HTTP/1.1\r\nHost: x\r\nx-api-key: " + std::string(TestDataServer::kKey) +
                             "\r\nx-company: acme\r\nContent-Type: application/json\r\n";
    const std::string body = statement("SELECT 1");
    std::vector<std::unique_ptr<RawConnection>> trickling;
    for (int i = 0; i < 8; ++i) {
        trickling.push_back(std::make_unique<RawConnection>(server.port(), ("127.0.0." + std::to_string(2 + i)).c_str()));
        ASSERT_TRUE(trickling.back()->connected());
        ASSERT_TRUE(trickling.back()->send(head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 1)));
    }
    ASSERT_TRUE(eventually([&] { return server.server().requestsPastTheirHead() == 8; })) << "every body is being read";
    clock.advance(8s);  // within the read limit every time a byte comes, and within the grace
    for (auto& c : trickling) ASSERT_TRUE(c->send(body.substr(1, 1)));
    clock.advance(8s);  // past the grace: 2 bytes where 6 KiB are due (the server may cut before this byte)
    for (auto& c : trickling) c->send(body.substr(2, 1));
    for (auto& c : trickling) EXPECT_TRUE(c->closedByServer());

    RawConnection whole(server.port());
    ASSERT_TRUE(whole.send(head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
    EXPECT_EQ(statusOf(whole.readReply()), 200);
}

// Once most connections are taken, an address that holds its share gets no more, and another address is
// still let in: a few addresses cannot take the last connections from everyone.
TEST_F(ConnectionsTest, AFewAddressesCannotTakeTheLastConnections) {
    DataServerConfig c = config(clock, 32);
    c.maxConnections = 32;  // crowded at 24; a share is 2
    TestDataServer server(c);
    const std::string ping = "GET /api/ping HTTP/1.1\r\nHost: x\r\nx-api-key: " + std::string(TestDataServer::kKey) +
                             "\r\nx-company: acme\r\n\r\n";
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 24; ++i) {
        held.push_back(std::make_unique<RawConnection>(server.port(), i % 2 ? "127.0.0.2" : "127.0.0.3"));
        ASSERT_TRUE(held.back()->send(ping));
        ASSERT_EQ(statusOf(held.back()->readReply()), 200) << "connection " << i << " is in and stays open";
    }
    RawConnection more(server.port(), "127.0.0.2");
    const std::string reply = more.readReply();
    EXPECT_EQ(statusOf(reply), 503) << reply;
    EXPECT_NE(reply.find("Retry-After: 1"), std::string::npos);
    RawConnection newcomer(server.port(), "127.0.0.4");
    ASSERT_TRUE(newcomer.send(ping));
    EXPECT_EQ(statusOf(newcomer.readReply()), 200);
}

TEST_F(ConnectionsTest, ConnectionsOfOneClientAddressAreCapped) {
    TestDataServer server(config(clock, 8));
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.2"));
        ASSERT_TRUE(held.back()->connected());
        ASSERT_TRUE(held.back()->send("GET /api/ping HTTP/1.1\r\n"));
    }
    // The ninth from the same address is told the server is busy, and closed.
    RawConnection ninth(server.port(), "127.0.0.2");
    ASSERT_TRUE(ninth.connected());
    const std::string reply = ninth.readReply();
    EXPECT_EQ(statusOf(reply), 503) << reply;
    EXPECT_EQ(Json::parse(bodyOf(reply), nullptr, false).value("error", ""), kBusy);
    // Another address is not affected.
    EXPECT_EQ(ping(server.port()), 200);

    // Once the held ones are gone, the address is served again.
    clock.advance(11s);
    for (auto& c : held) EXPECT_TRUE(c->closedByServer());
    EXPECT_TRUE(eventually([&] {
        RawConnection again(server.port(), "127.0.0.2");
        again.send("GET /api/ping HTTP/1.1\r\nHost: x\r\nx-api-key: " + std::string(TestDataServer::kKey) + "\r\nx-company: acme\r\n\r\n");
        return statusOf(again.readReply()) == 200;
    }));
}

// ---------------------------------------------------------------------------------------------------------

// A company file as a device would upload it.
Bytes companyFile(const std::string& path) {
    {
        LocalDatabase file(path);
        file.open();
        file.batch({{"CREATE TABLE app_meta (k TEXT PRIMARY KEY, v TEXT)"}, {"INSERT INTO app_meta VALUES ('schema_version', '67')"}});
        file.close();
    }
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DataFolder, LeftoverUploadsAreRemovedAtStartAndRestoresKeepTheLastThreeCopies) {
    testing::TempFolder folder;
    const std::string data = folder.file("data");
    fs::create_directories(data + "/.staging");
    for (const char* name : {"upload-0123456789ab.db", "upload-0123456789ab.db-journal", "snapshot-ba9876543210.db"})
        std::ofstream(data + "/.staging/" + name) << "cut off by a crash";
    // A registered company whose name has the form of an old copy's.
    const std::string lookalike = "acme-before-restore-20000101-000000";
    DataServerConfig config;
    config.dataFolder = data;
    config.keys = {{"acme", keyDigestHex("ka"), SchemaRight::any}, {lookalike, keyDigestHex("kl"), SchemaRight::any}};
    config.log = false;
    DataServer server(config);
    EXPECT_TRUE(fs::is_empty(data + "/.staging")) << "what a stopped server left in staging is gone";
    const int port = server.start("127.0.0.1", 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    ServerDatabase other(url, "kl", lookalike);
    other.execute("CREATE TABLE mine (v)");
    other.execute("INSERT INTO mine VALUES ('kept')");

    ServerDatabase db(url, "ka", "acme");
    db.execute("CREATE TABLE t (v)");
    const Bytes upload = companyFile(folder.file("upload.db"));
    std::vector<std::string> asides;
    for (int i = 0; i < 5; ++i) asides.push_back(db.uploadRestore(upload).aside);
    std::set<std::string> copies;
    for (const auto& entry : fs::directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        if (name.find("-before-restore-") != std::string::npos && name.rfind(lookalike + ".db", 0) != 0) copies.insert(name);
    }
    EXPECT_EQ(copies, std::set<std::string>(asides.begin() + 2, asides.end())) << "the newest three copies stay";
    EXPECT_EQ(queryScalar(other, "SELECT v FROM mine")->toText(), "kept") << "a company's own database is never taken for a copy";
    server.stop();
}

}  // namespace
}  // namespace tesvar::dataserver
