// Id blocks on the real data server on loopback: ids handed out under the state lock to many threads, the
// renewal point, the block kept in the device copy (also across a copy swap) and read back from it, a
// server without blocks, and blocks of two devices that never meet each other or the server's own ids.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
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

constexpr const char* kNoBlockYet = "لا حصّةَ أرقامٍ لهذا الجهاز بعد — اتّصل بالإنترنت مرّةً ليعمل دون اتصال";
constexpr const char* kBlockUsedUp = "نفدت أرقامُ هذا الجهاز دون اتصال — اتّصل بالإنترنت";
constexpr const char* kInsertUnit = "INSERT INTO units (name) VALUES (?)";

class IdBlocksTest : public ::testing::Test {
protected:
    std::unique_ptr<TestDataServer> server;
    std::unique_ptr<FaultProxy> proxy;
    std::unique_ptr<ServerDatabase> direct;
    testing::ManualClock time;
    testing::TempFolder folder;

    void start(dataserver::DataServerConfig config = {}) {
        server = std::make_unique<TestDataServer>(std::move(config));
        proxy = std::make_unique<FaultProxy>(server->port());
        direct = std::make_unique<ServerDatabase>(server->url(), TestDataServer::kKey, TestDataServer::kCompany);
        testing::startWithProgramSchema(*server);
        ensureSchema(*direct);
    }
    void SetUp() override { start(); }

    std::unique_ptr<SyncedDatabase> device(const std::string& code, bool withCopy = false) {
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        options.deviceCode = [code] { return code; };
        if (withCopy) {
            const fs::path where = folder.path() / code;
            options.branchFolder = [where] { return where; };
            options.copyPullWait = 1min;
        }
        auto db = std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(proxy->url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        db->waitForBackgroundWork();
        return db;
    }
    static std::int64_t idOf(SyncedDatabase& db) { return *db.withBlockId(kInsertUnit, {"u"}).first; }
};

TEST_F(IdBlocksTest, ManyThreadsNeverShareAnId) {
    auto db = device("AAAA0000AAAA0000AAAA");
    constexpr int kThreads = 8;
    constexpr int kEach = 1000;
    std::vector<std::future<std::vector<std::int64_t>>> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.push_back(std::async(std::launch::async, [&] {
            std::vector<std::int64_t> ids;
            for (int i = 0; i < kEach; ++i) ids.push_back(idOf(*db));
            return ids;
        }));
    std::set<std::int64_t> all;
    for (auto& w : workers)
        for (std::int64_t id : w.get()) all.insert(id);
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_GE(proxy->count("/api/ids"), 2u) << "8,000 ids outgrow one block of 5,000";
}

// Online a device holds a spare block beside the one it takes ids from: the block serves to its last id,
// the spare follows, and a new spare is asked for at once, so two blocks are always at hand for offline work.
TEST_F(IdBlocksTest, ASpareBlockIsHeldAndTakesOverWhenTheBlockIsUsedUp) {
    direct->execute("INSERT INTO units (id, name) VALUES (40000, 'before')");
    auto db = device("BBBB1111BBBB1111BBBB");
    EXPECT_EQ(idOf(*db), 40001);
    const SyncedDatabase::IdBlock block = db->idBlock();
    EXPECT_EQ(block.start, 40001);
    EXPECT_EQ(block.end, 45000);
    EXPECT_EQ(block.spareStart, 45001);
    EXPECT_EQ(block.spareEnd, 50000);
    EXPECT_EQ(proxy->count("/api/ids"), 2u) << "the block and its spare";
    while (db->idBlock().next < 45000) idOf(*db);
    EXPECT_EQ(idOf(*db), 45000) << "with a spare held the block serves to its last id";
    EXPECT_EQ(proxy->count("/api/ids"), 2u);
    EXPECT_EQ(idOf(*db), 45001) << "then the spare";
    EXPECT_EQ(db->idBlock().start, 45001);
    EXPECT_EQ(proxy->count("/api/ids"), 3u) << "and a new spare at once";
    EXPECT_EQ(db->idBlock().spareStart, 50001);
}

// A device that goes offline with 1 855 ids left in its block still has its spare: the work of the day
// goes on past the block's end instead of being refused.
TEST_F(IdBlocksTest, OfflineWorkGoesOnIntoTheSpare) {
    auto db = device("FFFF9999FFFF9999FFFF", true);
    db->execute(kInsertUnit, {"first"});
    const SyncedDatabase::IdBlock block = db->idBlock();
    while (db->idBlock().next <= block.end - 1855) idOf(*db);
    ASSERT_TRUE(db->switchToDeviceCopy());
    db->transaction([&] {
        for (int i = 0; i < 1855 + 3000; ++i) db->execute(kInsertUnit, {"offline"});
    });
    EXPECT_EQ(queryInt(*db->deviceCopy(), "SELECT COUNT(*) FROM units WHERE name = 'offline'"), 1855 + 3000);
    EXPECT_EQ(queryInt(*db->deviceCopy(), "SELECT MAX(id) FROM units"), block.spareStart + 2999);
    EXPECT_EQ(db->idBlock().start, block.spareStart);
    // The copy holds the spare as its block now, for a restart while still offline.
    const auto stored = queryScalar(*db->deviceCopy(), "SELECT v FROM sync_meta WHERE k = ?", {"id_block@FFFF9999FFFF9999FFFF"});
    EXPECT_EQ(stored ? stored->toText() : "", std::to_string(block.spareStart) + ":" + std::to_string(block.spareEnd));
}

TEST_F(IdBlocksTest, TheCopyKeepsTheBlockAcrossASwapAndServesItOffline) {
    auto db = device("CCCC2222CCCC2222CCCC", true);
    ASSERT_TRUE(db->deviceCopy());
    const std::int64_t first = db->execute(kInsertUnit, {"u"});
    const SyncedDatabase::IdBlock block = db->idBlock();
    const std::string stored = std::to_string(block.start) + ":" + std::to_string(block.end);
    auto storedText = [&] {
        const auto v = queryScalar(*db->deviceCopy(), "SELECT v FROM sync_meta WHERE k = ?", {"id_block@CCCC2222CCCC2222CCCC"});
        return v ? v->toText() : std::string();
    };
    EXPECT_EQ(storedText(), stored);
    ASSERT_TRUE(db->replaceDeviceCopyFromSnapshot());
    EXPECT_EQ(storedText(), stored) << "the swap carries the held block into the new copy";

    // Read back from the copy (the offline way): next id after the highest one used in the block.
    db->loadIdBlockFromCopy();
    EXPECT_EQ(db->idBlock().next, first + 1);
    EXPECT_EQ(db->idBlock().end, block.end);

    struct Case {
        const char* name;
        const char* stored;  // none: no entry
        std::int64_t used;   // the highest id in use in 1..5000 (0: none)
        const char* error;   // none: loads
        std::int64_t next;
        const char* spare = nullptr;  // the spare block kept beside it
    };
    const Case cases[] = {
        {"never given a block", nullptr, 0, kNoBlockYet, 0},
        {"not two parts", "1:5000:9", 0, kNoBlockYet, 0},
        {"used up", "1:5000", 5000, kBlockUsedUp, 0},
        {"one id left", "1:5000", 4999, nullptr, 5000},
        {"used up, the spare goes on", "1:5000", 5000, nullptr, 5001, "5001:10000"},
        {"used up, a damaged spare", "1:5000", 5000, kBlockUsedUp, 0, "5001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = device("DDDD3333DDDD3333DDDD", true);
        LocalDatabase& copy = *fresh->deviceCopy();
        copy.execute("DELETE FROM sync_meta WHERE k LIKE 'id_block@%'");
        copy.execute("DELETE FROM units WHERE id <= 5000");
        copy.execute("DELETE FROM units WHERE id BETWEEN 5001 AND 10000");
        if (c.stored) copy.execute("INSERT INTO sync_meta (k, v) VALUES ('id_block@DDDD3333DDDD3333DDDD', ?)", {c.stored});
        if (c.spare) copy.execute("INSERT INTO sync_meta (k, v) VALUES ('id_block@DDDD3333DDDD3333DDDD#spare', ?)", {c.spare});
        if (c.used) copy.execute("INSERT INTO units (id, name) VALUES (?, 'used')", {c.used});
        if (c.error) {
            try {
                fresh->loadIdBlockFromCopy();
                ADD_FAILURE() << "loaded";
            } catch (const OfflineSwitchException& e) {
                EXPECT_EQ(e.message(), c.error);
            }
        } else {
            fresh->loadIdBlockFromCopy();
            EXPECT_EQ(fresh->idBlock().next, c.next);
        }
        fresh->close();
        fs::remove_all(folder.path() / "DDDD3333DDDD3333DDDD");
    }
}

TEST_F(IdBlocksTest, ServerWithoutBlocksSwitchesThemOffForGood) {
    for (int status : {404, 405}) {
        SCOPED_TRACE(status);
        dataserver::DataServerConfig config;
        config.idsRefusedWith = status;
        start(config);
        auto db = device("EEEE4444EEEE4444EEEE");
        EXPECT_FALSE(db->withBlockId(kInsertUnit, {"u"}).first);
        EXPECT_FALSE(db->idBlocksOn());
        db->withBlockId(kInsertUnit, {"u"});
        EXPECT_EQ(proxy->count("/api/ids"), 1u) << "never asked again";
        // A save that needs new ids is refused whole rather than written under made-up ids.
        EXPECT_THROW(db->transaction([&] { db->execute(kInsertUnit, {"u"}); }), DbException);
        EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM units"), 0);
    }
}

TEST_F(IdBlocksTest, TwoDevicesAndTheServersOwnIdsNeverMeet) {
    auto a = device("AAAA5555AAAA5555AAAA");
    auto b = device("BBBB6666BBBB6666BBBB");
    const std::int64_t ida = a->execute(kInsertUnit, {"a"});
    const std::int64_t idb = b->execute(kInsertUnit, {"b"});
    const auto ba = a->idBlock();
    const auto bb = b->idBlock();
    EXPECT_TRUE(ba.end < bb.start || bb.end < ba.start) << "the blocks do not overlap";
    EXPECT_TRUE(ida >= ba.start && ida <= ba.end);
    EXPECT_TRUE(idb >= bb.start && idb <= bb.end);
    // Inserts whose ids the server picks: several rows at once, and rows copied by a select.
    a->execute("INSERT INTO units (name) VALUES ('m1'), ('m2')");
    a->execute("INSERT INTO units (name) SELECT name || '-copy' FROM units WHERE name IN ('a', 'b')");
    const Rows picked = direct->query("SELECT id FROM units WHERE name IN ('m1', 'm2', 'a-copy', 'b-copy')");
    ASSERT_EQ(picked.size(), 4u);
    for (const Row& r : picked) {
        const std::int64_t id = r["id"].intValue();
        EXPECT_FALSE(id >= ba.start && id <= ba.end) << id;
        EXPECT_FALSE(id >= bb.start && id <= bb.end) << id;
    }
    // The next block of either device starts above every id the server picked.
    while (a->idBlock().next <= ba.end) idOf(*a);
    idOf(*a);
    for (const Row& r : picked) EXPECT_GT(a->idBlock().spareStart, r["id"].intValue());
}

// zatca_certs has no AUTOINCREMENT: SQLite would give a new row the highest id plus one, which lies inside
// the block of the device whose row is the highest. The server chooses those ids above every block.
TEST_F(IdBlocksTest, ServerChosenIdsOfATableWithoutAutoincrementStayOutOfEveryBlock) {
    auto a = device("AAAA7777AAAA7777AAAA");
    const std::int64_t deviceRow = a->execute("INSERT INTO zatca_certs (environment) VALUES (?)", {"sandbox"});
    const auto block = a->idBlock();
    ASSERT_TRUE(deviceRow >= block.start && deviceRow <= block.end);
    auto b = device("BBBB8888BBBB8888BBBB");
    b->execute(kInsertUnit, {"b"});  // a second block, above the first
    const auto other = b->idBlock();

    struct Case {
        const char* what;
        std::string sql;
        Args args;
    };
    const std::vector<Case> cases = {
        {"one row", "INSERT INTO zatca_certs (environment) VALUES (?)", {"one"}},
        {"quoted table, OR IGNORE", "INSERT OR IGNORE INTO \"zatca_certs\" (environment) VALUES (?)", {"ignore"}},
        {"several rows", "INSERT INTO zatca_certs (environment) VALUES ('m1'), ('m2'), ('m3')", {}},
        {"rows of a select", "INSERT INTO zatca_certs (environment) SELECT environment || '-copy' FROM zatca_certs WHERE environment IN ('m1', 'm2')", {}},
    };
    std::set<std::int64_t> seen{deviceRow};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t before = direct->query("SELECT COUNT(*) AS n FROM zatca_certs").front()["n"].intValue();
        const std::int64_t result = direct->execute(c.sql, c.args);
        const Rows rows = direct->query("SELECT id FROM zatca_certs ORDER BY id");
        ASSERT_GT(static_cast<std::int64_t>(rows.size()), before);
        for (const Row& r : rows) {
            const std::int64_t id = r["id"].intValue();
            if (id == deviceRow) continue;
            EXPECT_FALSE(id >= block.start && id <= block.end) << id;
            EXPECT_FALSE(id >= other.start && id <= other.end) << id;
            seen.insert(id);
        }
        // The gateway's number for an insert is the id the new row has now.
        EXPECT_EQ(result, rows.back()["id"].intValue());
    }
    // The same through a batch group and an explicit id: the device's own id is kept where it chose it.
    direct->batch({{"INSERT INTO zatca_certs (environment) VALUES (?)", {"batch"}},
                   {"INSERT INTO zatca_certs (id, environment) VALUES (?, ?)", {block.start + 4000, "explicit"}}});
    EXPECT_EQ(direct->query("SELECT id FROM zatca_certs WHERE environment = 'explicit'").front()["id"].intValue(), block.start + 4000);
    const std::int64_t batchId = direct->query("SELECT id FROM zatca_certs WHERE environment = 'batch'").front()["id"].intValue();
    EXPECT_GT(batchId, other.end);
    // The device goes on inserting in its block without meeting a server row.
    const std::int64_t next = a->execute("INSERT INTO zatca_certs (environment) VALUES (?)", {"next"});
    EXPECT_EQ(next, deviceRow + 1);
    // A later block starts above every id the server chose.
    auto c = device("CCCC9999CCCC9999CCCC");
    c->execute(kInsertUnit, {"c"});
    EXPECT_GT(c->idBlock().start, *seen.rbegin());
    EXPECT_GT(c->idBlock().start, batchId);
}

}  // namespace
}  // namespace tesvar
