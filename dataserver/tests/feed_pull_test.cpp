// The device copy against a scripted server on loopback that sends what the real one never would: damaged
// or oversized snapshots, pages naming unknown or forbidden tables, a feed that is missing or refuses, a
// feed that never ends, and snapshots without a feed position. The tick's pacing runs on a test clock.

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "core/errors/errors.h"
#include "core/testing/db_error.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/sync/device_copy.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using FeedPullJson = nlohmann::json;

// An absent file reads as an empty string, since the iterators of a stream that failed to open are
// at their end at once.
std::string feedPullFileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Packs the data in one deflate call. deflateBound gives the largest size the result can have, so
// Z_FINISH ends in a single pass without a loop, and the buffer is then cut to the bytes written.
std::string gzip(const std::string& data) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer; MAX_WBITS alone
    // would give the zlib format.
    deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A data server in outline: the test writes the snapshot and the feed pages; everything else answers as a
// server that accepts every statement.
class ScriptedServer {
public:
    using Pull = std::function<FeedPullJson(const FeedPullJson& request)>;

    // The handlers are set before the thread listens, and the port is bound here, so url() is
    // right as soon as the constructor ends. The loop at the end waits until the server runs, so
    // no test sends a request too early.
    ScriptedServer() {
        // Several workers are needed: a test may hold one inside the snapshot gate while another
        // has to answer a statement. httplib takes over the pool returned here.
        server_.new_task_queue = [] { return new httplib::ThreadPool(8); };
        server_.set_tcp_nodelay(true);
        server_.Get("/api/ping", [this](const httplib::Request& q, httplib::Response& r) { reply(q, r, 200, "{}"); });
        server_.Get("/api/status", [this](const httplib::Request& q, httplib::Response& r) { reply(q, r, 200, R"({"size": 8192})"); });
        server_.Post("/api/ids", [this](const httplib::Request& q, httplib::Response& r) { reply(q, r, 404, "{}"); });
        server_.Post("/api/exec", [this](const httplib::Request& q, httplib::Response& r) { reply(q, r, 200, R"({"result": 1})"); });
        server_.Post("/api/select", [this](const httplib::Request& q, httplib::Response& r) { reply(q, r, 200, R"({"rows": []})"); });
        server_.Get("/api/snapshot", [this](const httplib::Request& q, httplib::Response& r) {
            note(q);
            std::function<void()> gate;
            std::string body;
            std::optional<std::int64_t> seq;
            {
                std::lock_guard lock(mutex_);
                gate = snapshotGate_;
                body = snapshot_;
                seq = seq_;
            }
            // The gate runs on a copy and outside the lock. It may block until the test sends a
            // write, and that write's handler needs the same mutex in note(); holding it here
            // would be a deadlock. The body was copied before, so the answer is the one scripted
            // when the request came.
            if (gate) gate();
            r.status = 200;
            r.set_content(body, "application/gzip");
            // Without a position both headers are left out, which is how a test plays a server
            // whose snapshot names no place in the feed.
            if (seq) {
                r.set_header("x-feed-seq", std::to_string(*seq));
                r.set_header("x-feed-epoch", "e1");
            }
        });
        server_.Post("/api/pull", [this](const httplib::Request& q, httplib::Response& r) {
            note(q);
            Pull pull;
            {
                std::lock_guard lock(mutex_);
                pull = pull_;
            }
            // Parsing with exceptions off turns a malformed body into a discarded value instead of
            // throwing in the handler.
            const FeedPullJson request = FeedPullJson::parse(q.body, nullptr, false);
            if (!pull) {
                r.status = 200;
                r.set_content(FeedPullJson{{"rows", FeedPullJson::array()}, {"to", request.value("after", 0)}, {"epoch", "e1"}}.dump(),
                              "application/json");
                return;
            }
            // The script is called outside the lock, on the copy taken above. Its answer may leave
            // out either part: {"status": 405} is sent as 405 with "{}", and {"body": ...} alone
            // is sent as 200.
            const FeedPullJson answer = pull(request);
            r.status = answer.value("status", 200);
            r.set_content(answer.contains("body") ? answer["body"].dump() : "{}", "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    // stop() makes the listening call return, which lets the join end. A gate must have been
    // released by then, or its worker is still waiting.
    ~ScriptedServer() {
        server_.stop();
        thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void snapshot(std::string gzipBody, std::optional<std::int64_t> seq) {
        std::lock_guard lock(mutex_);
        snapshot_ = std::move(gzipBody);
        seq_ = seq;
    }
    // Runs inside the snapshot request before it answers.
    void snapshotGate(std::function<void()> gate) {
        std::lock_guard lock(mutex_);
        snapshotGate_ = std::move(gate);
    }
    // A pull answer: {"status": n, "body": {...}}; none: an empty page at the asked position.
    void pull(Pull p) {
        std::lock_guard lock(mutex_);
        pull_ = std::move(p);
    }
    // Requests are noted on arrival, before any gate or script runs, so refused and held requests
    // count too.
    std::size_t count(const std::string& path) {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(paths_.begin(), paths_.end(), path));
    }
    // Returns a copy, so the caller can index it while workers go on adding. An index here matches
    // count("/api/pull"): with n pulls counted before a call, entry n is the first pull of that
    // call.
    std::vector<FeedPullJson> pullRequests() {
        std::lock_guard lock(mutex_);
        return pullBodies_;
    }

private:
    // Path and body are added under one lock, so the pull bodies stay in the order of the pull
    // paths, one for each.
    void note(const httplib::Request& q) {
        std::lock_guard lock(mutex_);
        paths_.push_back(q.path);
        if (q.path == "/api/pull") pullBodies_.push_back(FeedPullJson::parse(q.body, nullptr, false));
    }
    void reply(const httplib::Request& q, httplib::Response& r, int status, const std::string& body) {
        note(q);
        r.status = status;
        r.set_content(body, "application/json");
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Guards the scripted answers and the recorded requests, which the test thread and the
    // server's workers share.
    std::mutex mutex_;
    std::string snapshot_;
    std::optional<std::int64_t> seq_;
    std::function<void()> snapshotGate_;
    Pull pull_;
    std::vector<std::string> paths_;
    std::vector<FeedPullJson> pullBodies_;
};

// Builds an answer for ScriptedServer::pull. The epoch is the one the snapshot handler sends, so a
// page continues the feed the copy started from; `more` tells the client to ask again from `to`.
FeedPullJson page(FeedPullJson rows, std::int64_t to, bool more = false) {
    return FeedPullJson{{"body", {{"rows", std::move(rows)}, {"to", to}, {"more", more}, {"epoch", "e1"}}}};
}

class FeedPullTest : public ::testing::Test {
protected:
    testing::TempFolder folder;
    testing::ManualClock time;
    ScriptedServer fake;
    // Declared last so that it is destroyed first, while the server, clock and folder it uses
    // still exist.
    std::unique_ptr<SyncedDatabase> db;

    // The name joins the company given to ServerDatabase in start() with the device code, which is
    // set there as "ab12" and appears here in capitals.
    fs::path copyFile() const { return folder.path() / "branch" / "acme-AB12.db"; }

    // The server's database as a file: a snapshot is its bytes, gzipped.
    std::string serverFile(std::optional<int> schema = std::nullopt) {
        // A new name for each call, so CREATE TABLE never meets the tables of an earlier file.
        const std::string path = folder.file("server-" + std::to_string(files_++) + ".db");
        LocalDatabase source(path, LocalDatabase::Options{.separateConnection = true});
        source.open();
        source.batch({{"CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)"},
                      {"CREATE TABLE sync_meta (k TEXT PRIMARY KEY, v TEXT)"},
                      {"INSERT INTO items VALUES (1, 'سكر'), (2, 'شاي')"}});
        // With no schema asked for, the file has no app_meta table at all, rather than one with an
        // empty version.
        if (schema) {
            source.execute("CREATE TABLE app_meta (k TEXT PRIMARY KEY, v TEXT)");
            source.execute("INSERT INTO app_meta VALUES ('schema_version', ?)", {std::to_string(*schema)});
        }
        // Closed before its bytes are read, so the snapshot is a finished database and not one
        // still in use.
        source.close();
        return feedPullFileBytes(path);
    }

    // Opens a database on the same branch folder, so a test can call it again after db.reset(),
    // with or without the old copy in place. The cap is 1 MiB unless given; nullopt leaves it
    // unset.
    void start(std::optional<std::size_t> cap = std::size_t{1} << 20) {
        // With no scheduler and a clock the test moves, periodic work happens when the test calls
        // syncTick().
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        options.deviceCode = [] { return "ab12"; };
        const fs::path branch = folder.path() / "branch";
        options.branchFolder = [branch] { return branch; };
        options.copyPullWait = 1min;
        options.maxSnapshotBytes = cap;
        db = std::make_unique<SyncedDatabase>(std::make_shared<ServerDatabase>(fake.url(), "key", "acme"), options);
        db->open();
        // Waits until the first copy is made or has failed, so that a test counting snapshots
        // afterwards does not count that one.
        db->waitForBackgroundWork();
    }

    // Every test starts with a copy at feed position 5; later expected positions, such as 105
    // after a hundred pages, count from there.
    void SetUp() override {
        fake.snapshot(gzip(serverFile()), 5);
        start();
        ASSERT_TRUE(db->deviceCopy());
        ASSERT_EQ(db->feedPosition().seq, 5);
    }

    // The condition is put into the SQL as it stands; the default "1" is true for every row.
    std::int64_t copyCount(const std::string& where = "1") {
        return queryInt(*db->deviceCopy(), "SELECT COUNT(*) FROM items WHERE " + where);
    }

private:
    int files_ = 0;
};

TEST_F(FeedPullTest, RefusedSnapshotsLeaveTheCopyAsItWas) {
    std::string damaged = serverFile();
    // The first 4096 bytes stay whole, header included, so the file still starts like a database
    // and has to be refused for what comes after.
    for (std::size_t i = 4096; i < damaged.size(); ++i) damaged[i] = static_cast<char>(0xA5);
    const std::string good = gzip(serverFile());
    // The bodies fail at different points. The bomb is 8 MiB of zeros: small when packed, but
    // eight times the 1 MiB cap once unpacked. The cut-off stream begins as valid gzip and lacks
    // its end.
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"a gzip bomb", gzip(std::string(std::size_t{8} << 20, '\0'))},
        {"a body that is not SQLite", gzip("<html>not a database</html>")},
        {"a damaged database", gzip(damaged)},
        {"a schema above ours", gzip(serverFile(kCoreSchemaVersion + 1))},
        {"a cut-off stream", good.substr(0, good.size() / 2)},
        {"not gzip at all", "SQLite format 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = feedPullFileBytes(copyFile());
        const auto position = db->feedPosition();
        // Position 9 differs from the copy's 5, so a position taken over from a refused snapshot
        // would show below.
        fake.snapshot(c.body, 9);
        EXPECT_THROW(db->replaceDeviceCopyFromSnapshot(), DbException);
        EXPECT_EQ(feedPullFileBytes(copyFile()), before);
        EXPECT_FALSE(fs::exists(copyFile().string() + ".tmp"));
        EXPECT_EQ(db->feedPosition().seq, position.seq);
        EXPECT_EQ(copyCount(), 2);
    }
    // The counterpart to the case one version above: an equal version passes. The pull script
    // names the same version, so feed and snapshot agree.
    fake.snapshot(gzip(serverFile(kCoreSchemaVersion)), 5);
    fake.pull([](const FeedPullJson& request) {
        return FeedPullJson{{"body", {{"to", request.value("after", 0)}, {"epoch", "e1"}, {"schema_version", kCoreSchemaVersion}}}};
    });
    EXPECT_TRUE(db->replaceDeviceCopyFromSnapshot()) << "our own schema is taken";
}

TEST_F(FeedPullTest, WithoutAConfiguredCapTheServersOwnSizeBoundsTheSnapshot) {
    // The first database is let go before a second one opens the same copy file.
    db.reset();
    start(std::nullopt);  // the server says its database has 8 KiB: a copy may grow to 64 MiB, no more
    const std::string before = feedPullFileBytes(copyFile());
    // 80 MiB unpacked is over the 64 MiB bound, though the zeros travel as a small body.
    fake.snapshot(gzip(std::string(std::size_t{80} << 20, '\0')), 9);
    EXPECT_THROW(db->replaceDeviceCopyFromSnapshot(), DbException);
    EXPECT_EQ(feedPullFileBytes(copyFile()), before);
    EXPECT_FALSE(fs::exists(copyFile().string() + ".tmp"));
}

TEST_F(FeedPullTest, BadPagesApplyNothingAndAskForOneNewCopyAMinute) {
    // This valid row comes first in every page below. A page applied row by row until its bad
    // entry would leave id 7 in the copy, so its absence shows that a page is taken whole or not
    // at all.
    const FeedPullJson good = {{"t", "items"}, {"pk", {{"id", 7}}}, {"row", {{"id", 7}, {"name", "قهوة"}}}};
    struct Case {
        const char* what;
        FeedPullJson answer;
    } cases[] = {
        {"a table name with a path", page({good, {{"t", "../x"}, {"pk", {{"id", 1}}}, {"row", nullptr}}}, 9)},
        {"an empty key", page({good, {{"t", "items"}, {"pk", FeedPullJson::object()}, {"row", {{"id", 1}}}}}, 9)},
        {"a row for a missing column", page({good, {{"t", "items"}, {"pk", {{"id", 2}}}, {"row", {{"id", 2}, {"price", 5}}}}}, 9)},
        {"an unknown table", page({good, {{"t", "ghosts"}, {"pk", {{"id", 1}}}, {"row", nullptr}}}, 9)},
        {"the offline marker's table",
         page({good, {{"t", "sync_meta"}, {"pk", {{"k", "branch.offline_since"}}}, {"row", {{"k", "branch.offline_since"}, {"v", "x"}}}}}, 9)},
        {"a reset", FeedPullJson{{"body", {{"rows", {good}}, {"to", 9}, {"reset", true}, {"epoch", "e1"}}}}},
        {"another schema", FeedPullJson{{"body", {{"rows", {good}}, {"to", 9}, {"epoch", "e1"}, {"schema_version", 68}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new database and an empty folder, so the minute's limit on new copies
        // does not carry over from the case before. The database goes first, as it holds the files
        // open.
        db.reset();
        fs::remove_all(folder.path() / "branch");
        // Back to empty pages, so that start() does not meet the bad page of the case before.
        fake.pull({});
        start();
        const std::size_t snapshots = fake.count("/api/snapshot");
        fake.pull([&](const FeedPullJson&) { return c.answer; });
        EXPECT_FALSE(db->pullFeed());
        EXPECT_EQ(copyCount("id = 7"), 0) << "no row of the page";
        EXPECT_EQ(queryInt(*db->deviceCopy(), "SELECT COUNT(*) FROM sync_meta WHERE k = 'branch.offline_since'"), 0);
        db->waitForBackgroundWork();
        EXPECT_EQ(fake.count("/api/snapshot"), snapshots + 1) << "a new copy was asked for";
        // The new copy comes from the same snapshot, which holds ids 1 and 2.
        EXPECT_EQ(copyCount("id = 7"), 0);
        // Asked again within the minute: no second download.
        db->pullFeed();
        db->waitForBackgroundWork();
        EXPECT_EQ(fake.count("/api/snapshot"), snapshots + 1);
        time.advance(61s);
        db->pullFeed();
        db->waitForBackgroundWork();
        EXPECT_EQ(fake.count("/api/snapshot"), snapshots + 2);
    }
}

TEST_F(FeedPullTest, MissingFeedTurnsPullsOffAndARefusalIsAnError) {
    // A 405 is reported to the caller and leaves the feed marked as supported; the 404 below is
    // read as a server without a feed, which is no error.
    fake.pull([](const FeedPullJson&) { return FeedPullJson{{"status", 405}}; });
    EXPECT_EQ(testing::dbErrorOf([&] { db->pullFeed(); }).message(), "الخادم أعاد الحالة 405");
    EXPECT_EQ(db->feedSupport(), SyncedDatabase::FeedSupport::yes);

    fake.pull([](const FeedPullJson&) { return FeedPullJson{{"status", 404}}; });
    EXPECT_FALSE(db->pullFeed());
    EXPECT_EQ(db->feedSupport(), SyncedDatabase::FeedSupport::no);
    const std::size_t pulls = fake.count("/api/pull");
    // Ten minutes is longer than the longest pause between pulls in the pacing test, 300 s, so a
    // tick would pull here if the feed were still on.
    time.advance(10min);
    db->syncTick();
    EXPECT_FALSE(db->pullFeed());
    EXPECT_EQ(fake.count("/api/pull"), pulls) << "no pull while the server has no feed";
}

TEST_F(FeedPullTest, OnePullFollowsAtMostAHundredPages) {
    // Every answer is one position further and promises more, so the client's own limit has to end
    // the loop: from 5, a hundred pages lead to 105.
    fake.pull([](const FeedPullJson& request) { return page(FeedPullJson::array(), request.value("after", 0) + 1, true); });
    const std::size_t before = fake.count("/api/pull");
    EXPECT_FALSE(db->pullFeed());
    EXPECT_EQ(fake.count("/api/pull"), before + 100);
    EXPECT_EQ(db->feedPosition().seq, 105);
    // The position is kept inside the copy as well as in memory, so the rows and the place they
    // reach are in one file.
    EXPECT_EQ(queryScalar(*db->deviceCopy(), "SELECT v FROM sync_meta WHERE k = 'feed.seq'")->toText(), "105");
    db->pullFeed();
    // Requests before the first call fill the entries below `before`, and that call fills the next
    // hundred, so this entry is the first request of the second call.
    EXPECT_EQ(fake.pullRequests()[before + 100]["after"], 105) << "the next call goes on from there";
}

TEST_F(FeedPullTest, SnapshotWithoutAFeedPositionIsTakenOnlyWithoutAWriteMeanwhile) {
    fake.snapshot(gzip(serverFile()), std::nullopt);
    EXPECT_TRUE(db->replaceDeviceCopyFromSnapshot());
    EXPECT_EQ(db->feedSupport(), SyncedDatabase::FeedSupport::no);
    EXPECT_FALSE(db->feedPosition().seq);
    // The earlier copy had a feed position; none of its rows may remain beside data that has no
    // known place in the feed.
    EXPECT_EQ(queryInt(*db->deviceCopy(), "SELECT COUNT(*) FROM sync_meta WHERE k LIKE 'feed.%'"), 0);

    // A write while the snapshot is on its way: the snapshot may lack it, so it is thrown away.
    std::promise<void> arrived, go;
    // Shared, because std::function needs a callable that can be copied and a plain future can
    // only be moved.
    auto goFuture = go.get_future().share();
    // A promise can be set once, so this gate serves a single snapshot request. It is removed
    // below before the ticks ask for another.
    fake.snapshotGate([&arrived, goFuture] {
        arrived.set_value();
        goFuture.wait();
    });
    auto refresh = std::async(std::launch::async, [&] { return db->replaceDeviceCopyFromSnapshot(); });
    // Makes sure the snapshot request is in flight before the write is sent; otherwise the write
    // could come first and nothing would be tested.
    arrived.get_future().wait();
    EXPECT_EQ(db->execute("UPDATE items SET name = 'ملح' WHERE id = 1"), 1);
    go.set_value();
    // A snapshot overtaken by a write is an ordinary outcome, reported as false and not as an
    // exception.
    EXPECT_FALSE(refresh.get());
    fake.snapshotGate({});
    EXPECT_FALSE(fs::exists(copyFile().string() + ".tmp"));
    // The snapshot still has the old name for id 1, so the new one shows both that the old copy
    // was kept and that the write reached it.
    EXPECT_EQ(queryScalar(*db->deviceCopy(), "SELECT name FROM items WHERE id = 1")->toText(), "ملح") << "mirrored";

    // It is tried again 120 seconds later.
    const std::size_t snapshots = fake.count("/api/snapshot");
    // 119 s is one second short, so nothing is asked for; the further second makes 120 and brings
    // exactly one request.
    time.advance(119s);
    db->syncTick();
    db->waitForBackgroundWork();
    EXPECT_EQ(fake.count("/api/snapshot"), snapshots);
    time.advance(1s);
    db->syncTick();
    db->waitForBackgroundWork();
    EXPECT_EQ(fake.count("/api/snapshot"), snapshots + 1);
}

TEST_F(FeedPullTest, SnapshotFileIsPrivateAndNeverWrittenThroughALink) {
    const fs::path tmp = folder.path() / "snapshot.tmp";
    const fs::path victim = folder.path() / "victim.txt";
    std::ofstream(victim) << "keep me";
    // The link stands where the download is to be written. Following it would overwrite the
    // victim, so the call must fail and leave the text as it was.
    fs::create_symlink(victim, tmp);
    ServerDatabase server(fake.url(), "key", "acme");
    EXPECT_THROW(server.downloadSnapshotToFile(true, tmp.string(), std::size_t{1} << 20), DbException);
    EXPECT_EQ(feedPullFileBytes(victim), "keep me");

    fs::remove(tmp);
    std::ofstream(tmp) << "left by an earlier run";
    // The leftover can be read by group and others. Writing into it as it stands would keep those
    // rights, so the check for owner-only access below shows that they were not carried over.
    fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    const SnapshotDownload download = server.downloadSnapshotToFile(true, tmp.string(), std::size_t{1} << 20);
    EXPECT_EQ(download.seq, 5);
    EXPECT_EQ(download.epoch, "e1");
    // The size reported is that of the unpacked file on disk, not of the gzip body sent.
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(tmp)), download.size);
    EXPECT_EQ(fs::status(tmp).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(feedPullFileBytes(tmp).substr(0, 15), "SQLite format 3");
}

TEST_F(FeedPullTest, WriteWithoutACopyAsksForOneTwoSecondsLaterOnceAMinute) {
    db.reset();
    fs::remove_all(folder.path() / "branch");
    fake.snapshot("not gzip", 5);  // the first copy cannot be made
    start();
    ASSERT_FALSE(db->deviceCopy());
    fake.snapshot(gzip(serverFile()), 5);
    const std::size_t snapshots = fake.count("/api/snapshot");
    // Two writes close together ask for one copy between them, due two seconds later: the tick
    // after 1 s finds nothing due, the one after 2 s downloads once.
    db->execute("UPDATE items SET name = 'x' WHERE id = 1");
    db->execute("UPDATE items SET name = 'y' WHERE id = 1");
    time.advance(1s);
    db->syncTick();
    db->waitForBackgroundWork();
    EXPECT_EQ(fake.count("/api/snapshot"), snapshots);
    time.advance(1s);
    db->syncTick();
    db->waitForBackgroundWork();
    EXPECT_EQ(fake.count("/api/snapshot"), snapshots + 1);
    EXPECT_TRUE(db->deviceCopy());
}

TEST_F(FeedPullTest, TickPullsMoreRarelyAsTheGatewayIdles) {
    // `n` holds the count at the last expected pull. `++n` expects exactly one more, plain `n`
    // expects none, and each pause is measured from the last pull, not from the last tick.
    auto pulls = [&] { return fake.count("/api/pull"); };
    std::size_t n = pulls();
    time.advance(1s);
    db->syncTick();
    EXPECT_EQ(pulls(), n) << "1 s after the last pull";
    // 1 s and 2 s make the 3 s that are due while in use.
    time.advance(2s);
    db->syncTick();
    EXPECT_EQ(pulls(), ++n) << "3 s while in use";
    time.advance(200s);  // no statement for over two minutes
    db->syncTick();
    EXPECT_EQ(pulls(), ++n);
    time.advance(10s);
    db->syncTick();
    EXPECT_EQ(pulls(), n) << "15 s while idle";
    // 10 s and 5 s make the 15 s of the idle pace.
    time.advance(5s);
    db->syncTick();
    EXPECT_EQ(pulls(), ++n);
    // With this the gateway has been unused for more than 1800 s, so the slowest pace holds from
    // here: 200 s is too early, and 100 s more reaches 300.
    time.advance(2000s);
    db->syncTick();
    EXPECT_EQ(pulls(), ++n);
    time.advance(200s);
    db->syncTick();
    EXPECT_EQ(pulls(), n) << "300 s after half an hour without use";
    time.advance(100s);
    db->syncTick();
    EXPECT_EQ(pulls(), ++n);
}

}  // namespace
}  // namespace tesvar
