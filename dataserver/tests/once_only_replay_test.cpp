// Offline saves that state a condition (queryCondition) meet the server at replay: a save whose condition
// another device broke meanwhile is refused whole, with every save that wrote one of its rows, the stock it
// moved is given back, the rest of the offline work is merged, and the refusal is listed once under the
// record it names. A condition broken between the verdict and the merge merges nothing; the upload is built
// again and the save is refused then.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/errors/errors.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/synced_devices.h"
#include "dataserver/testing/program_schema_company.h"

namespace tesvar {
namespace {

using testing::FaultProxy;
using testing::SyncedDevices;

constexpr const char* kRunDoneTwice = "المسير 1 أُقفل مرتين";

class OnceOnlyReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServerDatabase& direct = *devices.direct;
        testing::startWithProgramSchema(devices.server);
        ensureSchema(direct);
        direct.batch({{"CREATE TABLE runs (id INTEGER PRIMARY KEY, status TEXT NOT NULL)"},
                      {"CREATE TABLE run_lines (id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL, amount REAL NOT NULL)"},
                      {"INSERT INTO runs (id, status) VALUES (1, 'open'), (2, 'open')"},
                      {"INSERT INTO items (id, code, name) VALUES (1, '1', 'صنف المسير')"},
                      {"INSERT INTO warehouses (id, code, name) VALUES (1, '1', 'المستودع')"},
                      {"INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (1, 1, 5, 2)"}});
        a = devices.device(1);
        b = devices.device(2);
    }

    // No row on the server or on either copy whose parent record is missing.
    void expectNoOrphans() {
        EXPECT_EQ(testing::orphanRows(devices.server.companyFile()), "") << "on the server";
        for (const auto& d : {a, b})
            if (const auto copy = d->deviceCopy()) EXPECT_EQ(testing::orphanRows(copy->path()), "") << "on a copy";
    }

    // Closes run 1 once: the run still open is the save's condition.
    void closeRunOnce(SyncedDatabase& db, double amount) {
        db.transaction(
            [&] {
                const Rows run = queryCondition(db, "SELECT status FROM runs WHERE id = 1", {}, {"runs", Value(std::int64_t{1}), kRunDoneTwice});
                ASSERT_EQ(run.size(), 1u);
                ASSERT_EQ(run.front().text("status"), "open");
                db.execute("UPDATE runs SET status = 'done' WHERE id = 1");
                db.execute("INSERT INTO run_lines (run_id, amount) VALUES (1, ?)", {amount});
                db.execute("UPDATE stock SET qty = qty - 2 WHERE item_id = 1 AND warehouse_id = 1");
            },
            [] {});
    }

    std::int64_t serverInt(const std::string& sql) { return queryInt(*devices.direct, sql); }
    double serverQty() { return queryDouble(*devices.direct, "SELECT qty FROM stock WHERE item_id = 1 AND warehouse_id = 1"); }
    void expectRefusedOnce() {
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open'"), 1) << devices.conflicts();
        const Rows listed = devices.direct->query("SELECT tbl, pk, kind, server FROM _sync_conflicts");
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed.front().text("tbl"), "runs");
        EXPECT_EQ(listed.front().text("pk"), R"({"id":1})");
        EXPECT_EQ(listed.front().text("kind"), "error");
        EXPECT_EQ(listed.front().text("server"), kRunDoneTwice);
    }

    SyncedDevices devices;
    std::shared_ptr<SyncedDatabase> a, b;
};

TEST_F(OnceOnlyReplayTest, ARefusedSaveTakesTheSavesSharingItsRowsAndGivesBackItsStock) {
    ASSERT_TRUE(b->switchToDeviceCopy());
    closeRunOnce(*b, 10);
    // A later save on the same run rests on the refused one: it goes with it.
    b->transaction([&] { b->execute("INSERT INTO run_lines (run_id, amount) VALUES (1, 5)");
                         b->execute("UPDATE runs SET status = 'done' WHERE id = 1"); }, [] {});
    // A save of another run and another balance movement stand.
    b->transaction([&] { b->execute("INSERT INTO run_lines (run_id, amount) VALUES (2, 7)");
                         b->execute("UPDATE stock SET qty = qty - 1 WHERE item_id = 1 AND warehouse_id = 1"); }, [] {});
    closeRunOnce(*a, 20);  // online, meanwhile
    devices.loseReplies(29, 4);
    ASSERT_TRUE(testing::linkBack(*b));
    devices.mend();

    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM run_lines WHERE run_id = 1"), 1);
    EXPECT_EQ(serverInt("SELECT CAST(amount AS INTEGER) FROM run_lines WHERE run_id = 1"), 20) << "the first device's line";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM run_lines WHERE run_id = 2"), 1);
    EXPECT_DOUBLE_EQ(serverQty(), 5 - 2 - 1);
    expectRefusedOnce();
    expectNoOrphans();
    // The device follows the server again: its refused save is gone from its copy too.
    b->waitForBackgroundWork();
    ASSERT_TRUE(testing::catchUp(*b));
    EXPECT_EQ(queryInt(*b->deviceCopy(), "SELECT COUNT(*) FROM run_lines WHERE run_id = 1"), 1);
}

TEST_F(OnceOnlyReplayTest, BothDevicesCutOffTheFirstToLinkBackKeepsTheAct) {
    ASSERT_TRUE(a->switchToDeviceCopy());
    ASSERT_TRUE(b->switchToDeviceCopy());
    closeRunOnce(*a, 20);
    closeRunOnce(*b, 10);
    ASSERT_TRUE(testing::linkBack(*a));
    ASSERT_TRUE(testing::linkBack(*b));
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM run_lines"), 1);
    EXPECT_EQ(serverInt("SELECT CAST(amount AS INTEGER) FROM run_lines"), 20);
    EXPECT_DOUBLE_EQ(serverQty(), 3);
    expectRefusedOnce();
    expectNoOrphans();
}

TEST_F(OnceOnlyReplayTest, AConditionBrokenBetweenTheVerdictAndTheMergeMergesNothingAndIsAskedAgain) {
    ASSERT_TRUE(b->switchToDeviceCopy());
    closeRunOnce(*b, 10);
    std::atomic<int> uploads{0};
    // The first upload reaches the server only after the other device closed the run: the verdict said
    // the run was open, the merge finds it closed.
    devices.proxy.rule([&](const FaultProxy::Request& r, std::size_t) {
        if (r.path.rfind("/api/sync", 0) == 0 && uploads++ == 0) {
            devices.direct->batch({{"UPDATE runs SET status = 'done' WHERE id = 1"},
                                   {"INSERT INTO run_lines (run_id, amount) VALUES (1, 20)"}});
        }
        return FaultProxy::Action::forward;
    });
    ASSERT_TRUE(testing::linkBack(*b));
    devices.mend();
    EXPECT_GE(uploads.load(), 2) << "the upload was not built again";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM run_lines"), 1);
    EXPECT_DOUBLE_EQ(serverQty(), 5);
    expectRefusedOnce();
    expectNoOrphans();
}

// A checked save whose every reply was lost goes on on the copy; when it is sent again at the link-back the
// server refuses it (another device closed the run first, and it met that change): its rows leave the
// replay instead of being merged as offline work, and the refusal is listed under the run.
TEST_F(OnceOnlyReplayTest, ASaveTheServerRefusesWhenSentAgainLeavesTheReplay) {
    devices.proxy.rule([&](const FaultProxy::Request& r, std::size_t) {
        if (r.path.rfind("/api/commit", 0) != 0) return FaultProxy::Action::forward;
        devices.direct->batch({{"UPDATE runs SET status = 'done' WHERE id = 1 AND status = 'open'"},
                               {"INSERT INTO run_lines (run_id, amount) SELECT 1, 20 WHERE NOT EXISTS (SELECT 1 FROM run_lines)"},
                               {"UPDATE stock SET qty = 3 WHERE item_id = 1 AND warehouse_id = 1"}});
        return FaultProxy::Action::dropAfterForwarding;
    });
    closeRunOnce(*b, 10);  // its fate unknown: it stands on the copy
    ASSERT_FALSE(b->online());
    devices.mend();
    ASSERT_TRUE(testing::linkBack(*b));
    EXPECT_TRUE(b->lastRefusedPending()) << "the user is told the save was refused";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM run_lines"), 1);
    EXPECT_EQ(serverInt("SELECT CAST(amount AS INTEGER) FROM run_lines"), 20);
    EXPECT_DOUBLE_EQ(serverQty(), 3);
    expectRefusedOnce();
}

// The amounts offline work moved a balance by follow the merge as one group kept under its id. When that
// group reached the server but no reply came back, and the device went on working offline, the next
// link-back settles the kept group as it was and sends what came after it as a group of its own: the
// server does not answer the new amounts from the old group's record, and nothing is added twice.
TEST_F(OnceOnlyReplayTest, BalancesMovedAfterALostBalanceReplyAreAllOnTheServer) {
    ASSERT_TRUE(b->switchToDeviceCopy());
    b->transaction([&] { b->execute("UPDATE stock SET qty = qty - 1 WHERE item_id = 1 AND warehouse_id = 1"); }, [] {});
    // The merge goes through; the balance group reaches the server and every reply to it is lost.
    devices.proxy.rule([&](const FaultProxy::Request& r, std::size_t) {
        return r.path.rfind("/api/batch", 0) == 0 ? FaultProxy::Action::dropAfterForwarding : FaultProxy::Action::forward;
    });
    EXPECT_FALSE(b->reconnectAndReplay());
    devices.mend();
    ASSERT_FALSE(b->online());
    EXPECT_DOUBLE_EQ(serverQty(), 4) << "the first amount reached the server";
    b->transaction([&] { b->execute("UPDATE stock SET qty = qty - 1 WHERE item_id = 1 AND warehouse_id = 1"); }, [] {});
    ASSERT_TRUE(testing::linkBack(*b));
    EXPECT_DOUBLE_EQ(serverQty(), 3) << "both amounts, each once";
    ASSERT_TRUE(testing::catchUp(*b));
    EXPECT_DOUBLE_EQ(queryDouble(*b->deviceCopy(), "SELECT qty FROM stock WHERE item_id = 1 AND warehouse_id = 1"), 3);
}

// Two devices apart each make an item of code 900 under their own names, and each the same item 901 with
// the same price. The second to link back has its item 900 refused (the code is taken): the price it gave
// that item goes with it, listed beside it, so no price stands of an item that is not there. Its item 901
// and that item's price are the server's own record made twice: taken as the same, never refused.
TEST_F(OnceOnlyReplayTest, ARefusedItemTakesItsPriceAndAnEqualItemsPriceIsTheSame) {
    ASSERT_TRUE(a->switchToDeviceCopy());
    ASSERT_TRUE(b->switchToDeviceCopy());
    for (const auto& [device, name, price] : {std::tuple{a, "سكر أبيض", 12.0}, std::tuple{b, "سكر بني", 14.0}}) {
        device->transaction(
            [&, &d = device, &n = name, &p = price] {
                const std::int64_t item = d->execute("INSERT INTO items (code, name) VALUES ('900', ?)", {std::string(n)});
                d->execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, ?)", {item, p});
            },
            [] {});
        device->transaction(
            [&, &d = device] {
                const std::int64_t item = d->execute("INSERT INTO items (code, name) VALUES ('901', 'ملح')");
                d->execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 3)", {item});
                d->execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 2, 2.5)", {item});
            },
            [] {});
    }
    ASSERT_TRUE(testing::linkBack(*a));
    ASSERT_TRUE(testing::linkBack(*b));
    ASSERT_TRUE(testing::catchUp(*a));
    ASSERT_TRUE(testing::catchUp(*b));

    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM items WHERE code = '900'"), 1);
    EXPECT_EQ(devices.direct->query("SELECT name FROM items WHERE code = '900'").front().text("name"), "سكر أبيض");
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM items WHERE code = '901'"), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM item_prices p JOIN items i ON i.id = p.item_id WHERE i.code = '900'"), 1);
    EXPECT_EQ(serverInt("SELECT CAST(price AS INTEGER) FROM item_prices p JOIN items i ON i.id = p.item_id WHERE i.code = '900'"), 12);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM item_prices p JOIN items i ON i.id = p.item_id WHERE i.code = '901'"), 2);
    expectNoOrphans();
    // Listed once: the refused item, whose card stands for the price that went with it; nothing of the item
    // made twice.
    const Rows listed = devices.direct->query("SELECT tbl, kind, local FROM _sync_conflicts WHERE status = 'open' ORDER BY id");
    ASSERT_EQ(listed.size(), 1u) << devices.conflicts();
    EXPECT_EQ(listed[0].text("tbl"), "items");
    EXPECT_EQ(listed[0].text("kind"), "error");
    EXPECT_NE(listed[0].text("local").find("سكر بني"), std::string::npos);
}

// One act of a user saved as two once-only saves of one record (a check-out that bills the stay, then
// lets it leave), both refused because the other device did both meanwhile: one card, saying both.
TEST_F(OnceOnlyReplayTest, TwoRefusedSavesOfOneActAreOneCard) {
    constexpr const char* kBilledTwice = "المسير 1 فُوتر مرتين";
    auto bill = [&](SyncedDatabase& db) {
        db.transaction(
            [&] {
                const Rows run = queryCondition(db, "SELECT status FROM runs WHERE id = 1", {}, {"runs", Value(std::int64_t{1}), kBilledTwice});
                ASSERT_EQ(run.front().text("status"), "open");
                db.execute("UPDATE runs SET status = 'billed' WHERE id = 1");
            },
            [] {});
        db.transaction(
            [&] {
                const Rows run = queryCondition(db, "SELECT status FROM runs WHERE id = 1", {}, {"runs", Value(std::int64_t{1}), kRunDoneTwice});
                ASSERT_EQ(run.front().text("status"), "billed");
                db.execute("UPDATE runs SET status = 'done' WHERE id = 1");
                db.execute("INSERT INTO run_lines (run_id, amount) VALUES (1, 9)");
            },
            [] {});
    };
    ASSERT_TRUE(b->switchToDeviceCopy());
    bill(*b);
    bill(*a);  // online, meanwhile
    ASSERT_TRUE(testing::linkBack(*b));

    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM run_lines WHERE run_id = 1"), 1);
    const Rows listed = devices.direct->query("SELECT tbl, pk, kind, server FROM _sync_conflicts WHERE status = 'open'");
    ASSERT_EQ(listed.size(), 1u) << devices.conflicts();
    EXPECT_EQ(listed.front().text("tbl"), "runs");
    EXPECT_EQ(listed.front().text("kind"), "error");
    EXPECT_NE(listed.front().text("server").find(kBilledTwice), std::string::npos) << listed.front().text("server");
    EXPECT_NE(listed.front().text("server").find(kRunDoneTwice), std::string::npos) << listed.front().text("server");
    expectNoOrphans();
}

// A checked save reaches the server, its reply is lost and the link goes: whatever the device told the user,
// every save it said "ok" for is on the server or listed once the link is back, and the run is closed once.
// Told that nothing was saved, the user saves again (on the device copy). The other device closes the run
// first in some cases, so that the lost commit was a conflict the server did not apply.
struct LostReplyCase {
    const char* name;
    bool otherFirst;  // the other device closes the run just before this device's commit arrives
    bool refused;     // after the lost reply the link refuses connections (else it loses every reply)
    bool lossyLinkBack;
};

class LostReplyTest : public OnceOnlyReplayTest, public ::testing::WithParamInterface<LostReplyCase> {};

TEST_P(LostReplyTest, EverySaveTheDeviceSaidOkForIsOnTheServerOrListed) {
    const LostReplyCase& c = GetParam();
    std::atomic<bool> lost{false};
    devices.proxy.rule([&](const FaultProxy::Request& r, std::size_t) {
        if (lost) return c.refused ? FaultProxy::Action::forward : FaultProxy::Action::dropBeforeForwarding;
        if (r.path.rfind("/api/commit", 0) != 0) return FaultProxy::Action::forward;
        lost = true;
        if (c.otherFirst)
            devices.direct->batch({{"UPDATE runs SET status = 'done' WHERE id = 1"}, {"INSERT INTO run_lines (run_id, amount) VALUES (1, 20)"},
                                   {"UPDATE stock SET qty = qty - 2 WHERE item_id = 1 AND warehouse_id = 1"}});
        return c.refused ? FaultProxy::Action::cutAfterForwarding : FaultProxy::Action::dropAfterForwarding;
    });
    std::vector<int> saidOk;  // the amounts of the saves the device said "ok" for
    auto save = [&](int amount) {
        try {
            closeRunOnce(*b, amount);
            saidOk.push_back(amount);
            return std::string();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    };
    const std::string first = save(10);
    ASSERT_TRUE(lost.load());
    if (!first.empty()) {
        ASSERT_FALSE(b->online()) << first;
        // Told it was not saved (or to check), the user saves again; on the copy the run is still open.
        if (first.find("أعد الحفظ") != std::string::npos) EXPECT_EQ(save(11), "");
    }
    devices.mend();
    devices.proxy.link();
    if (c.lossyLinkBack) devices.loseReplies(31, 3);
    ASSERT_TRUE(testing::linkBack(*b));
    devices.mend();
    ASSERT_TRUE(testing::catchUp(*b));

    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM run_lines WHERE run_id = 1"), 1) << "the run was closed once";
    EXPECT_DOUBLE_EQ(serverQty(), 3) << "its stock moved once";
    const std::int64_t listed =
        serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open' AND tbl = 'runs' AND kind = 'error'");
    for (int amount : saidOk) {
        const std::int64_t onServer = serverInt("SELECT COUNT(*) FROM run_lines WHERE CAST(amount AS INTEGER) = " + std::to_string(amount));
        EXPECT_TRUE(onServer == 1 || listed >= 1) << "the save of " << amount << " said ok and vanished; first said: " << first
                                                  << devices.conflicts();
    }
    EXPECT_LE(listed, 1) << devices.conflicts();
    expectNoOrphans();
    // The device follows the server: no line of its own stands on its copy that the server lacks.
    EXPECT_EQ(queryInt(*b->deviceCopy(), "SELECT COUNT(*) FROM run_lines"), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, LostReplyTest,
                         ::testing::Values(LostReplyCase{"AppliedThenRefused", false, true, false},
                                           LostReplyCase{"AppliedThenLost", false, false, false},
                                           LostReplyCase{"ConflictThenRefused", true, true, false},
                                           LostReplyCase{"ConflictThenLost", true, false, false},
                                           LostReplyCase{"AppliedThenRefusedLossyLinkBack", false, true, true},
                                           LostReplyCase{"ConflictThenRefusedLossyLinkBack", true, true, true}),
                         [](const ::testing::TestParamInfo<LostReplyCase>& info) { return std::string(info.param.name); });

// A save whose fate stayed unknown stands on the copy and is sent again at the link-back. A "done" then is
// not taken on trust: what the save made must be on the server before its rows leave the replay. Here the
// first send never arrived and the answer to the resend says "done" without the server holding anything:
// the save is sent once more, checked afresh, and the run is closed by it (or, when another device closed
// it meanwhile, the save is listed).
TEST_F(OnceOnlyReplayTest, ASaveAnsweredDoneThatTheServerDoesNotHoldIsSentAgain) {
    for (const bool otherClosedIt : {false, true}) {
        SCOPED_TRACE(otherClosedIt ? "another device closed the run meanwhile" : "nobody else");
        SyncedDevices fresh;
        ServerDatabase& direct = *fresh.direct;
        testing::startWithProgramSchema(fresh.server);
        ensureSchema(direct);
        direct.batch({{"CREATE TABLE runs (id INTEGER PRIMARY KEY, status TEXT NOT NULL)"},
                      {"CREATE TABLE run_lines (id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL, amount REAL NOT NULL)"},
                      {"INSERT INTO runs (id, status) VALUES (1, 'open'), (2, 'open')"},
                      {"INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (1, 1, 5, 2)"}});
        const std::shared_ptr<SyncedDatabase> device = fresh.device(1);
        // The first send is lost on its way and the link loses every resend: the save stands on the copy and
        // the user is told it is saved.
        std::atomic<int> commits{0};
        fresh.proxy.rule([&](const FaultProxy::Request& r, std::size_t) {
            if (r.path.rfind("/api/commit", 0) != 0) return FaultProxy::Action::forward;
            const int n = commits++;
            if (n <= SyncedDatabase::kResends) return FaultProxy::Action::dropBeforeForwarding;
            // The resend at the link-back: "done", and nothing reached the server.
            if (n == SyncedDatabase::kResends + 1) return FaultProxy::Action::answerOkUnforwarded;
            return FaultProxy::Action::forward;
        });
        device->transaction(
            [&] {
                const Rows run = queryCondition(*device, "SELECT status FROM runs WHERE id = 1", {}, {"runs", Value(std::int64_t{1}), kRunDoneTwice});
                ASSERT_EQ(run.size(), 1u);
                device->execute("UPDATE runs SET status = 'done' WHERE id = 1");
                device->execute("INSERT INTO run_lines (run_id, amount) VALUES (1, 10)");
                device->execute("UPDATE stock SET qty = qty - 2 WHERE item_id = 1 AND warehouse_id = 1");
                device->execute("INSERT INTO units (name) VALUES ('علبة المسير 1')");  // a record under the device's own id
            },
            [] {});
        ASSERT_FALSE(device->online()) << "the save stands on the copy";
        ASSERT_EQ(commits.load(), SyncedDatabase::kResends + 1);
        if (otherClosedIt)
            direct.batch({{"UPDATE runs SET status = 'done' WHERE id = 1"}, {"INSERT INTO run_lines (run_id, amount) VALUES (1, 20)"},
                          {"UPDATE stock SET qty = qty - 2 WHERE item_id = 1 AND warehouse_id = 1"}});
        ASSERT_TRUE(testing::linkBack(*device));
        fresh.mend();
        EXPECT_GT(commits.load(), SyncedDatabase::kResends + 2) << "the save was sent once more";
        EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM run_lines WHERE run_id = 1"), 1);
        EXPECT_DOUBLE_EQ(queryDouble(direct, "SELECT qty FROM stock WHERE item_id = 1 AND warehouse_id = 1"), 3);
        const std::int64_t listed = queryInt(direct, "SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open' AND tbl = 'runs'");
        if (otherClosedIt) {
            EXPECT_EQ(listed, 1) << "the device's save is listed" << fresh.conflicts();
            EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM units WHERE name = 'علبة المسير 1'"), 0) << "nothing of it stands";
        } else {
            EXPECT_EQ(queryInt(direct, "SELECT CAST(amount AS INTEGER) FROM run_lines WHERE run_id = 1"), 10) << "the device's save";
            EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM units WHERE name = 'علبة المسير 1'"), 1);
            EXPECT_EQ(listed, 0) << fresh.conflicts();
        }
    }
}

// Saves that go as a held-back group, not as a checked commit (a desk that keeps no device copy, a save of
// more writes than one commit carries): the conditions they stated go with the group, and the server applies
// it only while they hold. Another desk closing the run between this save's read and its send leaves this one
// unapplied; it runs once more, finds the run closed and says so, and the run is closed once.
struct HeldBackCase {
    const char* name;
    bool deviceCopy;
    int extraLines;      // lines written with the close, beyond the one
    int interleaveOnRun;  // the body's run in which the other desk closes the run, after this one's read
};

class HeldBackConditionTest : public ::testing::TestWithParam<HeldBackCase> {};

TEST_P(HeldBackConditionTest, TheServerChecksTheConditionOfAGroup) {
    const HeldBackCase& c = GetParam();
    SyncedDevices devices;
    testing::startWithProgramSchema(devices.server);
    ensureSchema(*devices.direct);
    devices.direct->batch({{"CREATE TABLE runs (id INTEGER PRIMARY KEY, status TEXT NOT NULL)"},
                           {"CREATE TABLE run_lines (id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL, amount REAL NOT NULL)"},
                           {"INSERT INTO runs (id, status) VALUES (1, 'open')"}});
    std::shared_ptr<SyncedDatabase> desk;
    if (c.deviceCopy) {
        desk = devices.device(1);
    } else {
        SyncedDatabase::Options options{.scheduler = false};
        options.pause = [](std::chrono::milliseconds) {};
        desk = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(devices.proxy.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany), options);
        desk->open();
    }
    ServerDatabase& other = *devices.direct;
    int runs = 0;
    std::string failure;
    try {
        desk->transaction(
            [&] {
                ++runs;
                const Rows run = queryCondition(*desk, "SELECT status FROM runs WHERE id = 1", {}, {"runs", Value(std::int64_t{1}), kRunDoneTwice});
                if (run.empty() || run.front().text("status") != "open") throw ValidationError("المسير مقفل");
                if (runs == c.interleaveOnRun)
                    other.batch({{"UPDATE runs SET status = 'done' WHERE id = 1"}, {"INSERT INTO run_lines (run_id, amount) VALUES (1, 20)"}});
                desk->execute("UPDATE runs SET status = 'done' WHERE id = 1");
                desk->execute("INSERT INTO run_lines (run_id, amount) VALUES (1, 10)");
                for (int i = 0; i < c.extraLines; ++i) desk->execute("INSERT INTO run_lines (run_id, amount) VALUES (1, 0)");
            },
            [] {});
    } catch (const std::exception& e) {
        failure = e.what();
    }
    EXPECT_EQ(failure, "المسير مقفل") << "the second run of the body names what changed";
    EXPECT_EQ(runs, c.interleaveOnRun + 1);
    EXPECT_EQ(queryInt(other, "SELECT COUNT(*) FROM run_lines"), 1);
    EXPECT_EQ(queryInt(other, "SELECT CAST(SUM(amount) AS INTEGER) FROM run_lines"), 20);

    // Nothing in the way: the same kind of save goes through once.
    other.batch({{"DELETE FROM run_lines"}, {"UPDATE runs SET status = 'open' WHERE id = 1"}});
    if (c.deviceCopy) ASSERT_TRUE(testing::catchUp(*desk));
    desk->transaction(
        [&] {
            const Rows run = queryCondition(*desk, "SELECT status FROM runs WHERE id = 1", {}, {"runs", Value(std::int64_t{1}), kRunDoneTwice});
            ASSERT_EQ(run.size(), 1u);
            ASSERT_EQ(run.front().text("status"), "open");
            desk->execute("UPDATE runs SET status = 'done' WHERE id = 1");
            for (int i = 0; i <= c.extraLines; ++i) desk->execute("INSERT INTO run_lines (run_id, amount) VALUES (1, 1)");
        },
        [] {});
    EXPECT_EQ(queryInt(other, "SELECT COUNT(*) FROM run_lines"), c.extraLines + 1);
}

INSTANTIATE_TEST_SUITE_P(Saves, HeldBackConditionTest,
                         ::testing::Values(HeldBackCase{"ADeskWithoutACopy", false, 0, 1},
                                           HeldBackCase{"MoreWritesThanOneCommitCarries", true, 2100, 2}),
                         [](const ::testing::TestParamInfo<HeldBackCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tesvar
