// Work without the server, with the real data server on loopback behind a proxy that drops connections:
// the switch to the device copy and its capture, the replay in parts merged as one, cuts before, during and
// after the merge, two devices, and the status the gateway publishes. After every case the server is
// compared with an oracle: the same operations on a plain file.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <future>
#include <nlohmann/json.hpp>
#include <set>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/device_copy.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/fault_proxy.h"
#include "dataserver/testing/test_server.h"
#include "dataserver/testing/program_schema_company.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FaultProxy;
using testing::TestDataServer;
using Action = FaultProxy::Action;
using OfflineWorkJson = nlohmann::json;

constexpr const char* kLostNotSaved = "انقطع الاتصال بالخادم فلم يُحفظ هذا — صار البرنامجُ يعمل على نسخة الجهاز: أعد الحفظ";
constexpr const char* kUpgradeNeedsServer = "ترقية قاعدة البيانات تحتاج الاتصال بالخادم — اتّصل بالإنترنت ثمّ افتح المنشأة";

// The company's schema, with a number on units, a table keyed by two texts and one without a key.
const std::vector<SqlStatement> kExtra = {
    {"ALTER TABLE units ADD COLUMN qty REAL"},
    {"CREATE TABLE IF NOT EXISTS pairs (a TEXT, b TEXT, v TEXT, PRIMARY KEY (a, b))"},
    {"CREATE TABLE IF NOT EXISTS notes (body TEXT)"},  // no key: never captured
};

class OfflineWorkTest : public ::testing::Test {
protected:
    // The company's schema here has tables of its own (above), and a restore uploads it.
    TestDataServer server{dataserver::DataServerConfig{.uploadsHoldOnlyProgramSchema = false}};
    FaultProxy proxy{server.port()};
    ServerDatabase direct{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    testing::ManualClock time;
    testing::TempFolder folder;
    LocalDatabase oracle{folder.file("oracle.db")};

    void SetUp() override {
        testing::startWithProgramSchema(server);
        ensureSchema(direct);
        direct.batch(kExtra);
        oracle.open();
        ensureSchema(oracle);
        oracle.batch(kExtra);
    }

    // A device reaches the server through the proxy, or (direct) straight, so a cut does not touch it.
    std::unique_ptr<SyncedDatabase> device(const std::string& code, bool direct = false, std::string pendingFile = {}) {
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        options.deviceCode = [code] { return code; };
        const fs::path where = folder.path() / code;
        options.branchFolder = [where] { return where; };
        options.copyPullWait = 1min;
        options.pause = [](std::chrono::milliseconds) {};
        options.pendingFile = std::move(pendingFile);
        auto db = std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(direct ? server.url() : proxy.url(), TestDataServer::kKey, TestDataServer::kCompany),
            options);
        db->open();
        db->waitForBackgroundWork();
        EXPECT_TRUE(db->deviceCopy()) << "the first copy came down";
        return db;
    }
    void cut() {
        proxy.rule([](const FaultProxy::Request&, std::size_t) { return Action::dropBeforeForwarding; });
    }
    void mend() { proxy.rule({}); }

    // Goes offline by a write that finds the server gone (it changes nothing, so whether it is carried
    // into the offline work or refused does not matter here).
    void goOffline(SyncedDatabase& db) {
        cut();
        try {
            db.execute("UPDATE units SET qty = qty WHERE id = -1");
        } catch (const OfflineSwitchException&) {
        }
        ASSERT_FALSE(db.online());
    }

    // Both sides, in both directions, row by row. Ids come from the device's block on the server and from
    // SQLite in the oracle, so rows are compared by their other columns.
    void expectServerEqualsOracle(const std::string& table, const std::string& columns) {
        const Rows s = direct.query("SELECT " + columns + " FROM " + table + " ORDER BY " + columns);
        const Rows o = oracle.query("SELECT " + columns + " FROM " + table + " ORDER BY " + columns);
        ASSERT_EQ(s.size(), o.size()) << table;
        for (std::size_t i = 0; i < s.size(); ++i) EXPECT_TRUE(SyncedDatabase::rowMatchesExpected(o[i], s[i]) &&
                                                               SyncedDatabase::rowMatchesExpected(s[i], o[i]))
                                                        << table << " row " << i;
    }
    static std::int64_t count(DataGateway& db, const std::string& sql) { return queryInt(db, sql); }
};

TEST_F(OfflineWorkTest, CaptureKeepsEveryChangedRowUnderItsExactKey) {
    auto db = device("AAAA1111AAAA1111AAAA");
    db->execute("INSERT INTO units (name, qty) VALUES ('online', 1)");  // the device's id block
    goOffline(*db);
    LocalDatabase& copy = *db->deviceCopy();
    EXPECT_TRUE(db->offlineCaptureReady());
    EXPECT_TRUE(fs::exists(*db->branchCopyPath(".base.db")));
    const auto since = queryScalar(copy, "SELECT v FROM sync_meta WHERE k = ?", {kOfflineMarkerKey});
    ASSERT_TRUE(since);
    const std::set<std::string> triggers = [&] {
        std::set<std::string> out;
        for (const Row& r : copy.query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE '\\_c\\_%' ESCAPE '\\'"))
            out.insert(r.text("name"));
        return out;
    }();
    EXPECT_EQ(triggers.size(), 3 * keyedTables(copy).size());
    for (const char* t : {"_c_i_units", "_c_u_units", "_c_d_units", "_c_i_pairs", "_c_u_pairs", "_c_d_pairs"}) EXPECT_TRUE(triggers.count(t)) << t;
    for (const char* t : {"_c_i_notes", "_c_i_sync_meta", "_c_i_app_meta", "_c_i__changes"}) EXPECT_FALSE(triggers.count(t)) << t;

    const std::int64_t id = db->execute("INSERT INTO units (name) VALUES ('x')");
    db->execute("UPDATE units SET qty = 2 WHERE id = ?", {id});
    db->execute("DELETE FROM units WHERE id = ?", {id});
    const Rows ops = copy.query("SELECT tbl, pk, op FROM _changes ORDER BY seq");
    ASSERT_EQ(ops.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ops[i].text("tbl"), "units");
        EXPECT_EQ(ops[i].text("pk"), "[" + std::to_string(id) + "]");
        EXPECT_EQ(ops[i].text("op"), std::string(1, "iud"[i]));
    }

    struct Case {
        const char* what;
        std::vector<SqlStatement> writes;
        std::vector<std::string> keys;  // the keys captured, in order
    };
    const std::vector<Case> cases = {
        {"a key holding the old separator", {{"INSERT INTO pairs (a, b, v) VALUES ('x|y', 'z', '1')"}}, {R"(["x|y","z"])"}},
        {"a NULL key part", {{"INSERT INTO pairs (a, b, v) VALUES ('n', NULL, '1')"}}, {R"(["n",null])"}},
        {"quotes, a backslash and a new line", {{"INSERT INTO pairs (a, b, v) VALUES ('q\"\\', 'l' || char(10), '1')"}},
         {R"(["q\"\\","l\n"])"}},
        {"a key that moves is kept under both keys", {{"UPDATE pairs SET b = 'w' WHERE a = 'x|y'"}}, {R"(["x|y","z"])", R"(["x|y","w"])"}},
        {"ten rows of one update", {{"UPDATE pairs SET v = '2'"}}, {}},
        {"a table without a key", {{"INSERT INTO notes (body) VALUES ('n')"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t before = count(copy, "SELECT COALESCE(MAX(seq), 0) FROM _changes");
        db->batch(c.writes);
        std::vector<std::string> keys;
        for (const Row& r : copy.query("SELECT pk FROM _changes WHERE seq > ? ORDER BY seq", {before})) keys.push_back(r.text("pk"));
        if (std::string(c.what) == "ten rows of one update") {
            EXPECT_EQ(keys.size(), static_cast<std::size_t>(count(copy, "SELECT COUNT(*) FROM pairs")));
        } else {
            EXPECT_EQ(keys, c.keys);
        }
        for (const std::string& k : keys) EXPECT_TRUE(OfflineWorkJson::parse(k, nullptr, false).is_array()) << k;
    }

    // A schema change is refused on the copy; reads go on.
    try {
        db->execute("CREATE TABLE later (id INTEGER PRIMARY KEY)");
        ADD_FAILURE() << "the copy was upgraded offline";
    } catch (const OfflineSwitchException& e) {
        EXPECT_EQ(e.message(), kUpgradeNeedsServer);
    }
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM pairs"), 3);

    // A second switch in the same period (a restart) keeps the baseline, the marker and the capture.
    const auto baseTime = fs::last_write_time(*db->branchCopyPath(".base.db"));
    db->close();
    auto again = device("AAAA1111AAAA1111AAAA");
    EXPECT_FALSE(again->online()) << "offline work waits: the gateway opens offline";
    EXPECT_EQ(queryScalar(*again->deviceCopy(), "SELECT v FROM sync_meta WHERE k = ?", {kOfflineMarkerKey})->toText(), since->toText());
    EXPECT_EQ(fs::last_write_time(*again->branchCopyPath(".base.db")), baseTime);
    EXPECT_GT(again->pendingChangeCount(), 3);
}

// Until the baseline, the triggers and the marker are all in place nothing is written on the copy, so no
// offline write can miss the replay; the capture is tried again by the next write and by the timer.
TEST_F(OfflineWorkTest, WritesWaitForACompleteCapture) {
    auto db = device("BBBB2222BBBB2222BBBB");
    db->execute("INSERT INTO units (name, qty) VALUES ('online', 1)");
    const fs::path base = *db->branchCopyPath(".base.db");
    fs::create_directories(base / "blocker");  // the baseline cannot be written
    goOffline(*db);
    EXPECT_FALSE(db->offlineCaptureReady());
    try {
        db->execute("INSERT INTO units (name) VALUES ('lost?')");
        ADD_FAILURE() << "written without capture";
    } catch (const OfflineSwitchException& e) {
        EXPECT_EQ(e.message(), kLostNotSaved);
    }
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM units"), 1) << "reads go on";
    EXPECT_FALSE(hasOfflineMarker(*db->deviceCopy()));

    fs::remove_all(base);
    db->syncTick();  // the timer run completes the capture
    EXPECT_TRUE(db->offlineCaptureReady());
    db->execute("INSERT INTO units (name) VALUES ('kept')");
    oracle.execute("INSERT INTO units (name, qty) VALUES ('online', 1)");
    oracle.execute("INSERT INTO units (name) VALUES ('kept')");
    mend();
    // The retry timer brings the gateway back: not before 20 seconds, then at the next tick.
    db->syncTick();
    EXPECT_FALSE(db->online());
    time.advance(SyncedDatabase::kOfflineRetryPeriod);
    db->syncTick();
    ASSERT_TRUE(db->online());
    expectServerEqualsOracle("units", "name, qty, is_active");
}

// Many changes go in parts of at most 2 000 that the server merges in one transaction with the last part:
// a cut before the last part leaves the server untouched, a lost reply after the merge applies nothing twice.
TEST_F(OfflineWorkTest, ReplayInPartsIsMergedWholeOrNotAtAll) {
    auto db = device("CCCC3333CCCC3333CCCC");
    db->execute("INSERT INTO units (name, qty) VALUES ('seed', 0)");
    oracle.execute("INSERT INTO units (name, qty) VALUES ('seed', 0)");
    goOffline(*db);
    db->transaction([&] {
        for (int i = 0; i < 4500; ++i) db->execute("INSERT INTO units (name, qty) VALUES (?, ?)", {"u" + std::to_string(i), i});
    });
    db->execute("UPDATE units SET qty = 99 WHERE name = 'seed'");
    db->batch({{"INSERT INTO pairs (a, b, v) VALUES ('k', 'l', 'm')"}});
    oracle.transaction([&] {
        for (int i = 0; i < 4500; ++i) oracle.execute("INSERT INTO units (name, qty) VALUES (?, ?)", {"u" + std::to_string(i), i});
    });
    oracle.execute("UPDATE units SET qty = 99 WHERE name = 'seed'");
    oracle.execute("INSERT INTO pairs (a, b, v) VALUES ('k', 'l', 'm')");
    EXPECT_EQ(db->pendingChangeCount(), 4502);
    const std::int64_t serverRows = count(direct, "SELECT COUNT(*) FROM units");

    struct Cut {
        const char* what;
        std::size_t dropPart;  // the /api/sync request (1-based) whose connection drops
        Action action;
    };
    const Cut cuts[] = {
        {"before the first part", 1, Action::dropBeforeForwarding},
        {"between the parts", 2, Action::dropBeforeForwarding},
        {"before the last part", 3, Action::dropBeforeForwarding},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.what);
        std::atomic<std::size_t> syncs{0};
        proxy.rule([&c, &syncs](const FaultProxy::Request& r, std::size_t) {
            if (r.path != "/api/sync") return Action::forward;
            return ++syncs == c.dropPart ? c.action : Action::forward;
        });
        EXPECT_FALSE(db->reconnectAndReplay());
        EXPECT_FALSE(db->online());
        EXPECT_EQ(count(direct, "SELECT COUNT(*) FROM units"), serverRows) << "no device sees half of it";
        EXPECT_EQ(db->pendingChangeCount(), 4502) << "nothing offline is lost";
    }
    // The merge happens, its reply is lost: the next attempt sends the same changes, which add nothing.
    std::atomic<std::size_t> syncs{0};
    proxy.rule([&syncs](const FaultProxy::Request& r, std::size_t) {
        if (r.path != "/api/sync") return Action::forward;
        return ++syncs == 3 ? Action::dropAfterForwarding : Action::forward;
    });
    EXPECT_FALSE(db->reconnectAndReplay());
    EXPECT_EQ(count(direct, "SELECT COUNT(*) FROM units"), serverRows + 4500);
    const std::size_t before = proxy.count("/api/sync");
    mend();
    ASSERT_TRUE(db->reconnectAndReplay());
    EXPECT_TRUE(db->online());
    const auto seen = proxy.seen();
    std::vector<std::string> partHeaders;
    std::set<std::string> uploadIds;
    std::size_t syncIndex = 0;
    for (const auto& r : seen) {
        if (r.path != "/api/sync") continue;
        uploadIds.insert(OfflineWorkJson::parse(r.body)["sync_id"].get<std::string>());
        if (syncIndex++ >= before) partHeaders.push_back(r.header("x-batch-part"));
        EXPECT_LE(OfflineWorkJson::parse(r.body)["changes"].size(), SyncedDatabase::kReplayPart);
    }
    EXPECT_EQ(proxy.count("/api/sync") - before, 3u);
    EXPECT_EQ(partHeaders, (std::vector<std::string>{"1/3", "2/3", "3/3"}));
    EXPECT_EQ(uploadIds.size(), 1u) << "every attempt carries the same upload id";
    EXPECT_EQ(db->lastUploadResult()->second, 0) << "no conflict";
    expectServerEqualsOracle("units", "name, qty, is_active");
    expectServerEqualsOracle("pairs", "a, b, v");

    // Afterwards nothing of the offline period is left on the device.
    LocalDatabase& copy = *db->deviceCopy();
    EXPECT_EQ(count(copy, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '\\_c\\_%' ESCAPE '\\' OR name = '_changes'"), 0);
    EXPECT_EQ(count(copy, "SELECT COUNT(*) FROM sync_meta WHERE k IN ('branch.offline_since', 'branch.sync_id')"), 0);
    EXPECT_FALSE(fs::exists(*db->branchCopyPath(".base.db")));
}

// Two devices: one goes offline and comes back while the other keeps writing. Changes of different fields
// merge; the same field changed on both sides, and a row made offline under an id the server gave another
// row, wait as conflicts, each listed once however often the upload is repeated.
TEST_F(OfflineWorkTest, TwoDevicesMergeAndConflictsAreListedOnce) {
    auto a = device("DDDD4444DDDD4444DDDD");
    auto b = device("EEEE5555EEEE5555EEEE", true);
    const std::int64_t shared = a->execute("INSERT INTO units (name, qty) VALUES ('shared', 1)");
    const std::int64_t other = a->execute("INSERT INTO units (name, qty) VALUES ('other', 1)");
    a->replaceDeviceCopyFromSnapshot();
    goOffline(*a);
    a->execute("UPDATE units SET name = 'a-name' WHERE id = ?", {shared});
    a->execute("UPDATE units SET qty = 5 WHERE id = ?", {other});
    // B, online, writes meanwhile: another field of the same row, the same field of the other row, and a
    // row under the next id of A's block (as a server without blocks would have).
    const std::int64_t clash = a->idBlock().next;
    b->execute("UPDATE units SET qty = 7 WHERE id = ?", {shared});
    b->execute("UPDATE units SET qty = 6 WHERE id = ?", {other});
    b->execute("INSERT INTO units (id, name) VALUES (?, 'server row')", {clash});
    a->execute("INSERT INTO units (id, name) VALUES (?, 'branch row')", {clash});
    b->execute("INSERT INTO units (name) VALUES ('b')");

    // The merge's reply is lost once; the repeat records nothing new.
    proxy.rule([](const FaultProxy::Request& r, std::size_t) {
        return r.path == "/api/sync" ? Action::dropAfterForwarding : Action::forward;
    });
    EXPECT_FALSE(a->reconnectAndReplay());
    mend();
    ASSERT_TRUE(a->reconnectAndReplay());
    EXPECT_EQ(*a->lastUploadResult(), std::make_pair(std::int64_t{1}, std::int64_t{2}));

    const Rows units = direct.query("SELECT id, name, qty FROM units ORDER BY id");
    EXPECT_EQ(direct.query("SELECT name, qty FROM units WHERE id = ?", {shared}).front()["name"], Value("a-name"));
    EXPECT_EQ(direct.query("SELECT qty FROM units WHERE id = ?", {shared}).front()["qty"], Value(7.0));
    EXPECT_EQ(direct.query("SELECT qty FROM units WHERE id = ?", {other}).front()["qty"], Value(6.0)) << "the server's value stays";
    EXPECT_EQ(direct.query("SELECT name FROM units WHERE id = ?", {clash}).front()["name"], Value("server row")) << "never overwritten";
    const Rows conflicts = direct.query("SELECT tbl, col, kind, device FROM _sync_conflicts WHERE status = 'open' ORDER BY id");
    ASSERT_EQ(conflicts.size(), 2u);
    EXPECT_EQ(conflicts[0].text("kind"), "both");
    EXPECT_EQ(conflicts[0].text("col"), "qty");
    EXPECT_EQ(conflicts[1].text("kind"), "error");
    EXPECT_EQ(conflicts[1].text("col"), "*");
    EXPECT_EQ(conflicts[1].text("device"), "DDDD4444DDDD4444DDDD");
}

// A merged upload whose reply was lost (the device may even have been stopped) is answered from the server's
// record of its upload id when it comes again: what another device deleted or changed since the merge stays
// so, and nothing turns into a conflict. Work the device did offline after the lost reply is still merged,
// against the rows the server already took from it.
TEST_F(OfflineWorkTest, RetriedUploadIsAnsweredFromItsRecordNotMergedAgain) {
    struct Case {
        const char* what;
        bool workedOnAfterTheLostReply;
    };
    const Case cases[] = {{"the same upload again", false}, {"more offline work after the lost reply", true}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string n = std::to_string(round++);
        auto a = device("KKKK111" + n + "KKKK1111KKKK");
        auto b = device("LLLL222" + n + "LLLL2222LLLL", true);
        a->execute("INSERT INTO units (name, qty) VALUES ('online', 0)");  // the device's id block
        goOffline(*a);
        const std::int64_t rz3 = a->execute("INSERT INTO units (name, qty) VALUES (?, 3)", {"RZ-3/" + n});
        const std::int64_t rz5 = a->execute("INSERT INTO units (name, qty) VALUES (?, 5)", {"RZ-5/" + n});
        a->execute("INSERT INTO pairs (a, b, v) VALUES (?, 'line', 'x')", {"RZ-3/" + n});

        proxy.rule([](const FaultProxy::Request& r, std::size_t) {
            return r.path == "/api/sync" ? Action::dropAfterForwarding : Action::forward;
        });
        EXPECT_FALSE(a->reconnectAndReplay());
        ASSERT_EQ(count(direct, "SELECT COUNT(*) FROM units WHERE id IN (" + std::to_string(rz3) + ", " + std::to_string(rz5) + ")"), 2)
            << "the first upload was merged";
        b->execute("DELETE FROM pairs WHERE a = ?", {"RZ-3/" + n});
        b->execute("DELETE FROM units WHERE id = ?", {rz3});
        b->execute("UPDATE units SET qty = 50 WHERE id = ?", {rz5});
        if (c.workedOnAfterTheLostReply) {
            a->execute("UPDATE units SET name = ? WHERE id = ?", {"RZ-5 renamed/" + n, rz5});
            a->execute("INSERT INTO units (name, qty) VALUES (?, 7)", {"later/" + n});
        }
        mend();
        ASSERT_TRUE(a->reconnectAndReplay());

        EXPECT_EQ(count(direct, "SELECT COUNT(*) FROM units WHERE id = " + std::to_string(rz3)), 0) << "deleted stays deleted";
        EXPECT_EQ(count(direct, "SELECT COUNT(*) FROM pairs WHERE a = 'RZ-3/" + n + "'"), 0) << "and so do its lines";
        const Rows five = direct.query("SELECT name, qty FROM units WHERE id = ?", {rz5});
        ASSERT_EQ(five.size(), 1u);
        EXPECT_EQ(five.front()["qty"], Value(50.0)) << "the other device's change stays";
        EXPECT_EQ(five.front().text("name"), (c.workedOnAfterTheLostReply ? "RZ-5 renamed/" : "RZ-5/") + n);
        EXPECT_EQ(count(direct, "SELECT COUNT(*) FROM units WHERE name = 'later/" + n + "'"), c.workedOnAfterTheLostReply ? 1 : 0);
        EXPECT_EQ(count(direct, "SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open'"), 0);
        EXPECT_EQ(a->lastUploadResult()->second, 0);
        a->close();
        b->close();
    }
}

// A restore puts back a company file with the upload records it holds: they were written with the rows of
// that file, so they tell truly what that file took in. A device's retry of an upload whose reply was lost
// is answered from a record the restored file holds (not merged again, so what another device did since
// the restore stays so), and merged against the restored rows when the file predates that upload (its
// rows arrive once, and a further retry is answered from the new record).
TEST_F(OfflineWorkTest, AfterARestoreARetriedUploadFollowsTheRecordsOfTheRestoredFile) {
    struct Case {
        const char* what;
        bool takenAfterTheMerge;  // the restored file holds the upload and its record
    };
    const Case cases[] = {{"a file taken after the merge", true}, {"a file taken before the merge", false}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string n = std::to_string(round++);
        auto a = device("MMMM333" + n + "MMMM3333MMMM");
        auto b = device("NNNN444" + n + "NNNN4444NNNN", true);
        a->execute("INSERT INTO units (name, qty) VALUES ('online', 0)");  // the device's id block
        const std::string taken = folder.file("taken-" + n + ".db");
        auto takeServerFile = [&] {
            LocalDatabase file(server.companyFile(), LocalDatabase::Options{.separateConnection = true});
            file.open();
            file.execute("VACUUM INTO ?", {taken});
            file.close();
        };
        if (!c.takenAfterTheMerge) takeServerFile();
        goOffline(*a);
        const std::int64_t rz3 = a->execute("INSERT INTO units (name, qty) VALUES (?, 3)", {"RZ-3/" + n});
        proxy.rule([](const FaultProxy::Request& r, std::size_t) {
            return r.path == "/api/sync" ? Action::dropAfterForwarding : Action::forward;
        });
        EXPECT_FALSE(a->reconnectAndReplay());
        ASSERT_EQ(count(direct, "SELECT COUNT(*) FROM units WHERE id = " + std::to_string(rz3)), 1) << "the upload was merged";
        if (c.takenAfterTheMerge) takeServerFile();
        direct.uploadRestoreFile(taken);
        // After the restore another device deletes the row the upload brought (when the file holds it).
        if (c.takenAfterTheMerge) b->execute("DELETE FROM units WHERE id = ?", {rz3});
        mend();
        ASSERT_TRUE(a->reconnectAndReplay());
        EXPECT_EQ(count(direct, "SELECT COUNT(*) FROM units WHERE id = " + std::to_string(rz3)), c.takenAfterTheMerge ? 0 : 1)
            << (c.takenAfterTheMerge ? "answered from the restored record: the deletion stays" : "merged into the restored rows once");
        EXPECT_EQ(count(direct, "SELECT COUNT(*) FROM units WHERE name = 'RZ-3/" + n + "'"), c.takenAfterTheMerge ? 0 : 1);
        EXPECT_EQ(count(direct, "SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open'"), 0);
        // One record of each round's upload: the restored one, or the one its merge into the restored rows made.
        EXPECT_EQ(count(direct, "SELECT COUNT(*) FROM _uploads"), round);
        a->close();
        b->close();
    }
}

// A save whose reply is lost goes on as an offline save: its writes land on the copy under capture and the
// request is kept with the rows it made. At reconnect it is sent again first; the server applies it at most
// once, and its rows leave the replay, so a later change by another device is not turned into a conflict.
TEST_F(OfflineWorkTest, AnUnsettledSaveGoesOnOfflineAndIsAppliedOnce) {
    struct Case {
        const char* what;
        Action cut;  // how the save's connection drops
    };
    const Case cases[] = {
        {"the server applied it, its reply was lost", Action::dropAfterForwarding},
        {"the connection dropped before the server saw it", Action::dropBeforeForwarding},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string code = std::string("GGGG777") + std::to_string(round) + "GGGG7777GGGG";
        auto a = device(code, false, folder.file("pending-" + std::to_string(round) + ".json"));
        auto b = device(std::string("HHHH888") + std::to_string(round) + "HHHH8888HHHH", true);
        ++round;
        const std::int64_t id = a->execute("INSERT INTO units (name, qty) VALUES (?, 1)", {"saved-" + std::string(c.what)});
        a->replaceDeviceCopyFromSnapshot();
        const Action action = c.cut;
        proxy.rule([action](const FaultProxy::Request& r, std::size_t) {
            return r.path == "/api/exec" || r.path == "/api/ping" ? action : Action::forward;
        });
        EXPECT_EQ(a->execute("UPDATE units SET qty = 42 WHERE id = ?", {id}), 1) << "an offline save returns as one";
        EXPECT_FALSE(a->online());
        EXPECT_EQ(queryInt(*a, "SELECT qty FROM units WHERE id = " + std::to_string(id)), 42);
        EXPECT_EQ(a->pendingChangeCount(), 1);
        const std::int64_t before = queryInt(direct, "SELECT qty FROM units WHERE id = " + std::to_string(id));
        EXPECT_EQ(before, c.cut == Action::dropAfterForwarding ? 42 : 1);
        // Another device changes the row meanwhile, after the lost save.
        if (c.cut == Action::dropAfterForwarding) b->execute("UPDATE units SET qty = 50 WHERE id = ?", {id});
        mend();
        ASSERT_TRUE(a->reconnectAndReplay());
        EXPECT_EQ(queryInt(direct, "SELECT qty FROM units WHERE id = " + std::to_string(id)),
                  c.cut == Action::dropAfterForwarding ? 50 : 42);
        EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open'"), 0);
        EXPECT_FALSE(fs::exists(folder.file("pending-" + std::to_string(round - 1) + ".json")));
        a->close();
        b->close();
    }
}

// The server stopped for good (nothing listens any more): a read is answered from the copy and the gateway
// works offline from then on; writes are saved there, schema changes refused; a restart opens offline.
TEST_F(OfflineWorkTest, AStoppedServerSwitchesToTheCopy) {
    auto gone = std::make_unique<FaultProxy>(server.port());
    SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
    options.deviceCode = [] { return std::string("JJJJ9999JJJJ9999JJJJ"); };
    const fs::path where = folder.path() / "stopped";
    options.branchFolder = [where] { return where; };
    options.pause = [](std::chrono::milliseconds) {};
    SyncedDatabase db(std::make_shared<ServerDatabase>(gone->url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    db.open();
    db.waitForBackgroundWork();
    db.execute("INSERT INTO units (name, qty) VALUES ('before', 1)");
    db.replaceDeviceCopyFromSnapshot();
    gone.reset();  // connections are refused from now on

    struct Step {
        const char* what;
        std::function<void()> run;
        const char* error;  // none: succeeds
    };
    const std::vector<Step> steps = {
        {"a read", [&] { EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM units WHERE name = 'before'"), 1); }, nullptr},
        {"a write, now offline", [&] { db.execute("INSERT INTO units (name) VALUES ('offline')"); }, nullptr},
        {"a schema change", [&] { db.execute("ALTER TABLE units ADD COLUMN later TEXT"); }, kUpgradeNeedsServer},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        try {
            s.run();
            EXPECT_EQ(s.error, nullptr);
        } catch (const OfflineSwitchException& e) {
            EXPECT_EQ(e.message(), s.error ? s.error : "");
        }
        EXPECT_FALSE(db.online());
    }
    EXPECT_EQ(db.pendingChangeCount(), 1);
    EXPECT_FALSE(db.reconnectAndReplay()) << "nothing answers";
    EXPECT_EQ(db.pendingChangeCount(), 1);
    db.close();

    // Opened again while the server is still gone: offline at once, the work still waiting.
    options.branchFolder = [where] { return where; };
    SyncedDatabase again(std::make_shared<ServerDatabase>("http://127.0.0.1:1", TestDataServer::kKey, TestDataServer::kCompany), options);
    again.open();
    EXPECT_FALSE(again.online());
    EXPECT_EQ(again.pendingChangeCount(), 1);
    again.close();
}

TEST_F(OfflineWorkTest, StatusFollowsTheGatewayAndItsReplay) {
    auto db = device("FFFF6666FFFF6666FFFF");
    std::mutex m;
    std::vector<SyncStatus> seen;
    const int handle = db->addSyncStatusListener([&](const SyncStatus& s) {
        std::lock_guard lock(m);
        seen.push_back(s);
    });
    db->execute("INSERT INTO units (name) VALUES ('x')");
    goOffline(*db);
    for (int i = 0; i < 3; ++i) db->execute("INSERT INTO units (name) VALUES (?)", {"o" + std::to_string(i)});
    db->publishSyncStatus();
    EXPECT_FALSE(db->syncStatus().online);
    EXPECT_EQ(db->syncStatus().pendingChanges, 3);
    EXPECT_TRUE(db->syncStatus().deviceCopyPresent);
    mend();
    // Work on the copy holds the replay off: it would read the changes before this write lands.
    db->transaction([&] {
        db->execute("INSERT INTO units (name) VALUES ('inside')");
        EXPECT_FALSE(std::async(std::launch::async, [&] { return db->reconnectAndReplay(); }).get());
    });
    EXPECT_EQ(db->pendingChangeCount(), 4);
    ASSERT_TRUE(db->reconnectAndReplay());
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM units WHERE name IN ('o0', 'o1', 'o2', 'inside')"), 4);
    db->removeSyncStatusListener(handle);
    std::lock_guard lock(m);
    bool sawUploading = false;
    for (const auto& s : seen) sawUploading |= s.uploading;
    EXPECT_TRUE(sawUploading);
    EXPECT_TRUE(seen.back().online);
    EXPECT_EQ(seen.back().pendingChanges, 0);
    EXPECT_FALSE(seen.back().uploading);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A server that answers but refuses the device is no lost link: while it refuses, the status carries its
// own sentence (a replaced key, a company file it cannot open), beside the work that waits; once it
// answers again the sentence goes and the work is sent.
TEST_F(OfflineWorkTest, AServerThatRefusesTheDeviceIsToldWhileItLasts) {
    struct Refusal {
        const char* what;
        int status;
        const char* body;
        const char* sentenceStart;
    };
    const Refusal refusals[] = {
        {"a replaced key", 401, R"({"error":"مفتاح الدخول مفقود أو غير صحيح"})", "وصل الخادمَ وردّ المفتاح (401)"},
        {"a company file the server cannot open", 422, R"({"error":"تعذّر على الخادم فتح ملفّ المنشأة"})", "ردّ الخادم بالحالة 422"},
    };
    auto db = device("ABAB1212ABAB1212ABAB");
    goOffline(*db);
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        db->execute("INSERT INTO units (name) VALUES (?)", {std::string(r.what)});
        proxy.canned(r.status, r.body);
        proxy.rule([](const FaultProxy::Request&, std::size_t) { return Action::answerCanned; });
        EXPECT_FALSE(db->reconnectAndReplay());
        const SyncStatus s = db->syncStatus();
        EXPECT_FALSE(s.online);
        EXPECT_GT(s.pendingChanges, 0);
        ASSERT_TRUE(s.serverRefusal) << "the bar says only that the device is offline";
        EXPECT_EQ(s.serverRefusal->rfind(r.sentenceStart, 0), 0u) << *s.serverRefusal;
        // It lasts while the server refuses: the next attempt finds the same.
        EXPECT_FALSE(db->reconnectAndReplay());
        EXPECT_TRUE(db->syncStatus().serverRefusal);
        // A link that is merely gone is not a refusal.
        cut();
        EXPECT_FALSE(db->reconnectAndReplay());
        EXPECT_FALSE(db->syncStatus().serverRefusal);
    }
    mend();
    ASSERT_TRUE(db->reconnectAndReplay());
    EXPECT_FALSE(db->syncStatus().serverRefusal);
    EXPECT_EQ(count(direct, "SELECT COUNT(*) FROM units WHERE name LIKE 'a %'"), 2);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A key replaced on the server while the device is connected: the very next request the server answers
// with 401 (a ping, a save, a sync) puts the server's sentence in the status at once, while the device is
// still online, and the first answer with the key back takes it away.
TEST_F(OfflineWorkTest, AKeyReplacedWhileOnlineIsToldByTheNextRequest) {
    struct Ask {
        const char* what;
        std::function<void(SyncedDatabase&)> request;
    };
    const Ask asks[] = {
        {"a ping", [](SyncedDatabase& db) { EXPECT_FALSE(db.ping()); }},
        {"a save", [](SyncedDatabase& db) { EXPECT_THROW(db.execute("INSERT INTO units (name) VALUES ('refused')"), DbException); }},
        {"a sync", [](SyncedDatabase& db) {
             try {
                 db.pullFeed();
             } catch (const DbException&) {
             }
         }},
    };
    auto db = device("CDCD3434CDCD3434CDCD", true);
    std::mutex m;
    std::condition_variable told;
    std::vector<SyncStatus> seen;
    const int handle = db->addSyncStatusListener([&](const SyncStatus& s) {
        std::lock_guard lock(m);
        seen.push_back(s);
        told.notify_all();
    });
    auto waitForStatus = [&](const std::function<bool(const SyncStatus&)>& wanted) {
        std::unique_lock lock(m);
        return told.wait_for(lock, 1min, [&] { return !seen.empty() && wanted(seen.back()); });
    };
    // The server started again after its keys file changed: the same company file on the same port.
    const int port = server.port();
    std::unique_ptr<dataserver::DataServer> restarted;
    auto startWithKey = [&](const std::string& key) {
        if (restarted) restarted->stop();
        else server.server().stop();
        restarted.reset();
        dataserver::DataServerConfig config{.uploadsHoldOnlyProgramSchema = false};
        config.dataFolder = server.dataFolder();
        config.keys = {{TestDataServer::kCompany, dataserver::keyDigestHex(key), dataserver::SchemaRight::any}};
        config.log = false;
        restarted = std::make_unique<dataserver::DataServer>(std::move(config));
        ASSERT_EQ(restarted->start("127.0.0.1", port), port);
    };
    ASSERT_TRUE(db->ping());
    ASSERT_FALSE(db->syncStatus().serverRefusal);
    for (const Ask& a : asks) {
        SCOPED_TRACE(a.what);
        startWithKey("a-new-key-the-device-never-got-0123");
        a.request(*db);
        ASSERT_TRUE(waitForStatus([](const SyncStatus& s) { return s.serverRefusal.has_value(); }))
            << "the bar still says the device is connected";
        const SyncStatus s = db->syncStatus();
        EXPECT_TRUE(s.online) << "a refused key is no lost link";
        EXPECT_EQ(s.serverRefusal->rfind("وصل الخادمَ وردّ المفتاح (401)", 0), 0u) << *s.serverRefusal;
        EXPECT_NE(s.serverRefusal->find("مفتاح الدخول مفقود أو غير صحيح"), std::string::npos) << *s.serverRefusal;
        // The key back: the first answer ends it.
        startWithKey(TestDataServer::kKey);
        EXPECT_TRUE(db->ping());
        ASSERT_TRUE(waitForStatus([](const SyncStatus& s) { return !s.serverRefusal; }));
        EXPECT_TRUE(db->syncStatus().online);
    }
    db->removeSyncStatusListener(handle);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM units WHERE name = 'refused'"), 0) << "a refused save holds nothing";
    db->close();
    restarted->stop();
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Every reply carries the server's time. A device whose clock is days behind it is told so in its status;
// one within a few minutes of it is not, and neither is one that has not heard the server's time yet.
TEST_F(OfflineWorkTest, ADeviceClockFarFromTheServersIsTold) {
    struct ClockCase {
        const char* what;
        std::chrono::seconds deviceOff;  // the device's clock minus the true time
        std::optional<std::int64_t> aboutAhead;  // the skew the status carries, to within a minute
    };
    const ClockCase cases[] = {
        {"three days behind", -std::chrono::hours(72), 72 * 3600},
        {"two hours ahead", std::chrono::hours(2), -2 * 3600},
        {"two minutes behind", -std::chrono::minutes(2), std::nullopt},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.what);
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        options.pause = [](std::chrono::milliseconds) {};
        ServerDatabase::Options link;
        link.wallClock = [off = c.deviceOff] { return std::chrono::system_clock::now() + off; };
        SyncedDatabase db(std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany, link), options);
        EXPECT_FALSE(db.syncStatus().clockSkew) << "nothing heard from the server yet";
        db.open();
        const std::optional<std::int64_t> skew = db.syncStatus().clockSkew;
        ASSERT_EQ(skew.has_value(), c.aboutAhead.has_value());
        if (skew) EXPECT_NEAR(static_cast<double>(*skew), static_cast<double>(*c.aboutAhead), 60.0);
        db.close();
    }
}

}  // namespace
}  // namespace tesvar
