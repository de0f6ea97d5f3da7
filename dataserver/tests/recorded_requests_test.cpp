// Writes that carry an x-request-id on the data server: a repeat is answered from the record and applies
// nothing, also while the first is still running; the record commits with the writes, stays out of the feed
// and the device copies, and is bounded. A server with recording off treats every repeat as new.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "dataserver/data_server.h"
#include "core/testing/temp_folder.h"
#include "dataserver/testing/test_server.h"

namespace tesvar::dataserver {
namespace {

using Json = nlohmann::ordered_json;
using testing::TestDataServer;
using namespace std::chrono_literals;

// These tests send HTTP posts with a request id of their own choosing to an in-process data
// server, then compare status, body and stored rows to tell a replayed answer from a second run.
// The fixture owns the server and a database client on it; the client sets up tables and counts
// rows, while post() sends the requests under test. An SQL function shared by all fixtures can
// park a statement midway, so a repeat can arrive while the first still runs. Two derived fixtures
// change only the server configuration, to keep few records or none.
constexpr const char* kBadRequestId = "معرّف الطلب غير صالح";

// The SQL function hold(): the statement that calls it waits there until the test releases it.
class RecordedRequestsHold {
public:
    // SQLite keeps the bare pointer to this object as the function's user data, so the object must
    // outlive every connection it is added to.
    void addTo(sqlite3* db) { sqlite3_create_function(db, "hold", 0, SQLITE_UTF8, this, &RecordedRequestsHold::call, nullptr, nullptr); }
    // Waits until at least n calls have entered hold(), and gives up with false after 60 seconds
    // so that a statement that never starts fails the test instead of hanging it.
    bool reached(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return entered_ >= n; });
    }
    // The release is permanent: released_ is never set back, so a later hold() call in the same
    // process returns at once.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    int entered() {
        std::lock_guard lock(mutex_);
        return entered_;
    }

private:
    // Runs on the thread that executes the statement. It counts itself and wakes reached() before
    // it waits, and the wait gives up the mutex, so release() and entered() can still lock it. The
    // SQL value is 1, which is what the INSERT using hold() stores.
    static void call(sqlite3_context* context, int, sqlite3_value**) {
        auto* self = static_cast<RecordedRequestsHold*>(sqlite3_user_data(context));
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

struct RecordedRequestsAnswer {
    // Stays 0 when no HTTP reply came back, so a failed connection can't pass for a server status.
    int status = 0;
    std::string body;
};

class RecordedRequestsTest : public ::testing::Test {
protected:
    // Derived fixtures pass their own configuration here, because the server is built from it
    // before any test body runs. The table t is created through the client and starts empty.
    explicit RecordedRequestsTest(DataServerConfig config = withHold()) : server(config) {
        db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
    }
    // One object for the whole process, so it outlives the server of any single test. Its entry
    // count and its release carry over from test to test; a second test that used hold() would
    // have to allow for both.
    static RecordedRequestsHold& hold() {
        static RecordedRequestsHold h;
        return h;
    }
    // Static because it is called as a constructor argument, before the fixture exists. The hook
    // puts hold() on the connection it is handed.
    static DataServerConfig withHold() {
        DataServerConfig c;
        c.onConnect = [](sqlite3* db) { hold().addTo(db); };
        return c;
    }

    // Must be declared before db, whose initialiser reads the server's url; members are also
    // destroyed in reverse, so the client goes before the server.
    TestDataServer server;
    ServerDatabase db{server.url(), TestDataServer::kKey, TestDataServer::kCompany};

    // Uses a plain HTTP client rather than db so that the test alone decides the id. An empty id
    // sends no x-request-id header at all.
    RecordedRequestsAnswer post(const std::string& path, const Json& body, const std::string& requestId,
                httplib::Headers extra = {}) {
        httplib::Client raw("127.0.0.1", server.port());
        httplib::Headers h{{"x-api-key", TestDataServer::kKey}, {"x-company", TestDataServer::kCompany}};
        if (!requestId.empty()) h.emplace("x-request-id", requestId);
        // Headers is a multimap, so extras are added beside the existing entries and don't replace
        // one of the same name.
        h.insert(extra.begin(), extra.end());
        auto r = raw.Post(path.c_str(), h, body.dump(), "application/json");
        if (!r) return {};
        return {r->status, r->body};
    }
    static Json statement(const std::string& sql) { return Json({{"sql", sql}, {"args", Json::array()}}); }
    std::int64_t rows() { return queryInt(db, "SELECT COUNT(*) FROM t"); }
    // Repeats one character 32 times, giving distinct, well-formed ids that are easy to tell
    // apart.
    static std::string idOf(char c) { return std::string(32, c); }
};

TEST_F(RecordedRequestsTest, RepeatOfAFinishedWriteGetsItsReplyAndAppliesNothing) {
    struct Case {
        const char* what;
        const char* path;
        Json body;
        const char* reply;
    };
    const Case cases[] = {
        {"exec", "/api/exec", statement("INSERT INTO t (v) VALUES ('exec')"), R"({"result":1})"},
        {"batch", "/api/batch", Json({{"ops", {statement("INSERT INTO t (v) VALUES ('batch')")}}}), "{}"},
        {"commit", "/api/commit", Json({{"steps", {statement("INSERT INTO t (v) VALUES ('commit')")}}}), "{}"},
        {"a write that returns its rows", "/api/select", statement("INSERT INTO t (v) VALUES ('select') RETURNING v"),
         R"({"rows":[{"v":"select"}]})"},
    };
    // Each case uses up two ids, one for the repeated write and one for the new write, so the four
    // cases run from 'a' to 'h'.
    char id = 'a';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the table so that the counts of 1 and 2 below hold for each case by itself.
        db.execute("DELETE FROM t");
        const std::string requestId = idOf(id++);
        const RecordedRequestsAnswer first = post(c.path, c.body, requestId);
        EXPECT_EQ(first.status, 200) << first.body;
        EXPECT_EQ(first.body, c.reply);
        // Two repeats, so that answering from the record is also shown not to use the record up.
        for (int again = 0; again < 2; ++again) {
            const RecordedRequestsAnswer repeat = post(c.path, c.body, requestId);
            EXPECT_EQ(repeat.status, 200);
            EXPECT_EQ(repeat.body, first.body);
        }
        EXPECT_EQ(rows(), 1) << "applied once";
        EXPECT_EQ(post(c.path, c.body, idOf(id++)).status, 200);
        EXPECT_EQ(rows(), 2) << "another id is another write";
    }
}

TEST_F(RecordedRequestsTest, RepeatOfAGroupsLastPieceAfterItWasAppliedIsNotStagedAgain) {
    // Sends one part of the batch group "group1"; part "1/2" is the first of two.
    const auto piece = [&](const std::string& part, const std::string& value, const std::string& requestId) {
        return post("/api/batch", Json({{"ops", {statement("INSERT INTO t (v) VALUES ('" + value + "')")}}}), requestId,
                    {{"x-batch-id", "group1"}, {"x-batch-part", part}});
    };
    EXPECT_EQ(piece("1/2", "one", idOf('1')).body, R"({"staged":1,"parts":2})");
    EXPECT_EQ(piece("1/2", "one", idOf('1')).body, R"({"staged":1,"parts":2})") << "a repeat of a staged piece stages it again";
    // The last piece completes the group: both inserts are applied together, so the reply changes
    // from the staged form to {} and the table goes from 0 to 2 rows.
    EXPECT_EQ(piece("2/2", "two", idOf('2')).body, "{}");
    EXPECT_EQ(rows(), 2);
    const RecordedRequestsAnswer repeat = piece("2/2", "two", idOf('2'));
    EXPECT_EQ(repeat.status, 200);
    EXPECT_EQ(repeat.body, "{}") << "answered as applied, not as a new group waiting for its first piece";
    // The first piece sent again after the group was applied gets the staged reply, and with one
    // part of two present it adds no row.
    EXPECT_EQ(piece("1/2", "one", idOf('1')).body, R"({"staged":1,"parts":2})");
    EXPECT_EQ(rows(), 2) << "nothing of the group applied twice";
}

TEST_F(RecordedRequestsTest, RepeatArrivingWhileTheFirstRunsWaitsForItsReply) {
    const Json body = statement("INSERT INTO t (v) VALUES (hold())");
    RecordedRequestsAnswer first, second;
    std::thread a([&] { first = post("/api/exec", body, idOf('h')); });
    // The second request may start only once the first is inside its statement; otherwise either
    // could be the one that runs.
    ASSERT_TRUE(hold().reached(1));
    std::thread b([&] { second = post("/api/exec", body, idOf('h')); });
    // The repeat has its place and waits for the company's turn, which the first holds.
    for (int i = 0; i < 60000 && server.server().load(TestDataServer::kCompany).atWork < 2; ++i) std::this_thread::sleep_for(1ms);
    // Checked before the release. If the hold ended earlier, the repeat could arrive after the
    // first had finished, and the test would no longer cover the overlap.
    EXPECT_EQ(server.server().load(TestDataServer::kCompany).atWork, 2u);
    hold().release();
    // Both threads write their answers through references, so first and second may be read only
    // after the joins.
    a.join();
    b.join();
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, R"({"result":1})");
    EXPECT_EQ(second.body, first.body);
    EXPECT_EQ(hold().entered(), 1) << "the repeat never ran the statement";
    EXPECT_EQ(rows(), 1);
}

// A counter drawn through select under an id gives the same number to a resend and counts once; a read
// under an id keeps no record, so the same id reads afresh.
TEST_F(RecordedRequestsTest, RepeatOfADrawAnswersTheFirstNumberAndAReadIsReadAgain) {
    db.execute("CREATE TABLE counter (id INTEGER PRIMARY KEY, next_no INTEGER)");
    db.execute("INSERT INTO counter (id, next_no) VALUES (1, 7)");
    // RETURNING sees the row after the update, so the 1 is taken off again: with next_no at 7 the
    // update stores 8 and the reply says 7.
    const Json draw = statement("UPDATE counter SET next_no = next_no + 1 WHERE id = 1 RETURNING next_no - 1 AS no");
    const RecordedRequestsAnswer first = post("/api/select", draw, idOf('n'));
    EXPECT_EQ(first.body, R"({"rows":[{"no":7}]})");
    EXPECT_EQ(post("/api/select", draw, idOf('n')).body, first.body) << "the resend is told the number the first drew";
    EXPECT_EQ(queryInt(db, "SELECT next_no FROM counter"), 8) << "drawn once";
    EXPECT_EQ(post("/api/select", draw, idOf('m')).body, R"({"rows":[{"no":8}]})") << "another id draws anew";

    const Json read = statement("SELECT COUNT(*) AS n FROM t");
    EXPECT_EQ(post("/api/select", read, idOf('r')).body, R"({"rows":[{"n":0}]})");
    db.execute("INSERT INTO t (v) VALUES ('later')");
    // Same id and same statement as the read before, yet the count moves from 0 to 1, so the
    // answer came from the table and not from a record.
    EXPECT_EQ(post("/api/select", read, idOf('r')).body, R"({"rows":[{"n":1}]})");
}

TEST_F(RecordedRequestsTest, MalformedRequestIdIsRefusedBeforeAnythingRuns) {
    // Covers an id of 5 characters, one of 65, one with a space inside, one with a letter outside
    // ASCII and one with quote and semicolon characters.
    const std::string cases[] = {"short", std::string(65, 'a'), std::string(15, 'a') + " " + std::string(15, 'a'), std::string(30, 'a') + "é",
                                 std::string(20, 'a') + "';DROP TABLE t;--"};
    for (const std::string& requestId : cases) {
        SCOPED_TRACE(requestId);
        const RecordedRequestsAnswer a = post("/api/exec", statement("INSERT INTO t (v) VALUES ('x')"), requestId);
        EXPECT_EQ(a.status, 400);
        EXPECT_EQ(Json::parse(a.body, nullptr, false).value("error", ""), kBadRequestId);
    }
    EXPECT_EQ(rows(), 0);
    // Shows that upper and lower case letters, digits, hyphen and underscore are all accepted,
    // here in an id of 32 characters.
    EXPECT_EQ(post("/api/exec", statement("INSERT INTO t (v) VALUES ('x')"), "A-b_" + std::string(28, '9')).status, 200);
}

TEST_F(RecordedRequestsTest, FailedWriteLeavesNoRecordAndTheRecordStaysPrivate) {
    const std::string requestId = idOf('f');
    EXPECT_EQ(post("/api/exec", statement("INSERT INTO missing VALUES (1)"), requestId).status, 422);
    db.execute("CREATE TABLE missing (v INTEGER)");
    // Same id and same body as the refused write; only the table is new. A recorded failure would
    // have come back as 422 again.
    EXPECT_EQ(post("/api/exec", statement("INSERT INTO missing VALUES (1)"), requestId).status, 200)
        << "a write that failed applied nothing, so its repeat runs";
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM missing"), 1);

    const DatabaseSnapshot copy = db.downloadSnapshot(true);
    testing::TempFolder folder;
    const std::string path = folder.file("copy.db");
    {
        // The inner block closes the stream, so the whole copy is on disk before LocalDatabase
        // opens it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(copy.bytes.data()), static_cast<std::streamsize>(copy.bytes.size()));
    }
    LocalDatabase local(path);
    local.open();
    // sqlite_master lists indexes and triggers as well as tables, so nothing with "request" in its
    // name may travel with the copy.
    EXPECT_EQ(queryInt(local, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%request%'"), 0);
    const Json page = Json::parse(db.postJsonSlotted("/api/pull", R"({"after":0,"limit":1000})", 30s).value());
    for (const Json& change : page["rows"]) EXPECT_NE(change["t"], "_requests");
    // An exact comparison, order included: a capability added to the server has to be added here
    // too.
    EXPECT_EQ(page["caps"], Json::array({"commit", "batch_group", "request_id", "select_request_id"}));
}

class FewRecordsTest : public RecordedRequestsTest {
protected:
    static DataServerConfig few() {
        DataServerConfig c = withHold();
        // With room for two records, writing under the ids 1, 2 and 3 pushes out the record of 1.
        c.maxRequests = 2;
        return c;
    }
    FewRecordsTest() : RecordedRequestsTest(few()) {}
};

TEST_F(FewRecordsTest, OnlyTheNewestRecordsAreKept) {
    const Json body = statement("INSERT INTO t (v) VALUES ('x')");
    for (char c : {'1', '2', '3'}) EXPECT_EQ(post("/api/exec", body, idOf(c)).status, 200);
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(post("/api/exec", body, idOf('3')).status, 200);
    EXPECT_EQ(rows(), 3) << "a recent id is still known";
    // The record of 1 is gone, so the server takes this as a new write and the count goes from 3
    // to 4.
    EXPECT_EQ(post("/api/exec", body, idOf('1')).status, 200);
    EXPECT_EQ(rows(), 4) << "the oldest record made way";
}

class NoRecordsTest : public RecordedRequestsTest {
protected:
    static DataServerConfig off() {
        DataServerConfig c = withHold();
        c.recordRequests = false;
        return c;
    }
    NoRecordsTest() : RecordedRequestsTest(off()) {}
};

TEST_F(NoRecordsTest, ServerWithoutRecordsSaysSoAndAppliesEveryRepeat) {
    const ServerStatus status = db.fetchStatus();
    // The two request id capabilities are absent when recording is off, so a client can tell from
    // the status that a resend would be applied again.
    EXPECT_EQ(status.caps, (std::vector<std::string>{"commit", "batch_group"}));
    const Json body = statement("INSERT INTO t (v) VALUES ('x')");
    EXPECT_EQ(post("/api/exec", body, idOf('r')).status, 200);
    // The id is still accepted with status 200 but has no effect, so the same insert runs twice
    // and leaves two rows.
    EXPECT_EQ(post("/api/exec", body, idOf('r')).status, 200);
    EXPECT_EQ(rows(), 2);
}

}  // namespace
}  // namespace tesvar::dataserver
