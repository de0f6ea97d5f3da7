// The synced gateway's device copy against the real data server on loopback, behind a proxy that counts
// and holds requests: the first copy, reads answered by a fresh copy, writes mirrored or left to the feed,
// the feed pull, the swap and what stops it, and two devices that end equal to the server.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/sync/device_copy.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/fault_proxy.h"
#include "dataserver/testing/synced_devices.h"
#include "dataserver/testing/test_server.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FaultProxy;
using testing::TestDataServer;
using Action = FaultProxy::Action;

// The struct starts zeroed and the result of stat goes unchecked, so a path that is not there
// gives mode 0 and fails a comparison with 0600 or 0700.
unsigned modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // Keeps the nine permission bits and drops the file type, so a folder and a file can both be
    // compared with a plain octal mode.
    return st.st_mode & 0777;
}

// Binary mode keeps the bytes as they are on disk. A missing file reads as an empty string, so two
// missing files would compare equal.
std::string fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A table's rows in key order as one text, for comparing a copy with the server.
std::string tableText(DataGateway& db, const std::string& table) {
    std::string out;
    // Sorts by the first two columns by position, so the table needs at least two; SQLite rejects
    // ORDER BY 2 on a single column. The name is pasted into the SQL and must be a literal of the
    // test.
    for (const Row& r : db.query("SELECT * FROM " + table + " ORDER BY 1, 2")) {
        // Column names go into the text, so a copy whose columns differ in name or order fails
        // too. The first items row starts "id=1;code=A1;name=".
        for (std::size_t i = 0; i < r.size(); ++i) out += r.columns()[i] + "=" + r[i].toText() + ";";
        out += "\n";
    }
    return out;
}

// Members are built in the order written and destroyed in reverse: the proxy needs the server's
// port, and db must go before the proxy, clock and folder it uses. Keep that order when adding a
// member.
class DeviceCopyTest : public ::testing::Test {
protected:
    TestDataServer server;
    FaultProxy proxy{server.port()};
    // Time moves when a test advances it, so the age of a copy is an exact number and no test
    // sleeps.
    testing::ManualClock time;
    testing::TempFolder folder;
    // Goes to the server without passing the proxy, so its requests do not show in the counts.
    // Tests use it both as another device that writes and as the truth a copy is compared with.
    ServerDatabase direct{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    std::unique_ptr<SyncedDatabase> db;

    fs::path branch() const { return folder.path() / "branch"; }
    // The device code "ab12-cd34" that SetUp passes appears here in upper case and without its
    // dash. Change the two together.
    fs::path copyFile() const { return branch() / "acme-AB12CD34.db"; }

    std::unique_ptr<SyncedDatabase> gateway(const std::string& url, const std::string& device) {
        // Without the scheduler, a pull happens because a test's own call led to it; a timed one
        // would upset the exact request counts.
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        // Captured by value: the options may call this long after the reference parameter is gone.
        options.deviceCode = [device] { return device; };
        const fs::path where = branch();
        options.branchFolder = [where] { return where; };
        options.copyPullWait = 1min;  // a read that pulls first always sees the pull end
        return std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(url, TestDataServer::kKey, TestDataServer::kCompany), options);
    }

    // The tables are made on the server before the gateway opens, so the first copy already holds
    // them. memo lets the server choose its keys, while sequences and app_meta serve the reads
    // that must not be answered by the copy.
    void SetUp() override {
        direct.batch({{"CREATE TABLE items (id INTEGER PRIMARY KEY, code TEXT, name TEXT)"},
                      {"CREATE TABLE units (id INTEGER PRIMARY KEY, name TEXT)"},
                      {"CREATE TABLE memo (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT)"},
                      {"CREATE TABLE sequences (name TEXT PRIMARY KEY, next_no INTEGER, prefix TEXT)"},
                      {"CREATE TABLE app_meta (k TEXT PRIMARY KEY, v TEXT)"},
                      {"INSERT INTO items (id, code, name) VALUES (1, 'A1', 'سكر'), (2, 'A2', 'شاي')"},
                      {"INSERT INTO units (id, name) VALUES (1, 'حبة')"},
                      {"INSERT INTO sequences VALUES ('inv', 1, 'F-')"}});
        db = gateway(proxy.url(), "ab12-cd34");
        db->open();
        // The copy is made in the background. Without this wait, deviceCopy() could still be null
        // when a test calls copy().
        db->waitForBackgroundWork();  // the first copy of a new device
    }

    // Starts again from an empty server and no copy.
    void restart() {
        // The rule goes first, so that closing and the new first copy do not run into a hold set
        // by the previous round.
        proxy.rule({});
        db->close();
        // The gateway lets go of its copy before the folder is deleted below.
        db.reset();
        // SetUp creates these tables without IF NOT EXISTS, so they must be gone before it runs
        // again. A table added there needs its DROP here.
        direct.batch({{"DROP TABLE items"}, {"DROP TABLE units"}, {"DROP TABLE memo"}, {"DROP TABLE sequences"}, {"DROP TABLE app_meta"}});
        // Takes the copy and whatever lies beside it, such as a baseline file, so the next open
        // counts as a new device.
        fs::remove_all(branch());
        SetUp();
    }

    // Counts since the proxy started, not since the last call, so tests note a value first and
    // check the difference.
    std::size_t selects() const { return proxy.count("/api/select"); }
    std::size_t pulls() const { return proxy.count("/api/pull"); }
    // Dereferences without a check, so it needs a finished first copy. Call it again after a swap
    // instead of keeping the reference.
    LocalDatabase& copy() { return *db->deviceCopy(); }
};

TEST_F(DeviceCopyTest, NewDeviceGetsAPrivateCopyThatFollowsTheFeed) {
    ASSERT_TRUE(db->deviceCopy());
    EXPECT_TRUE(fs::exists(copyFile()));
    // The copy holds company data, so neither the file nor its folder may be open to other users
    // of the machine.
    EXPECT_EQ(modeOf(copyFile()), 0600u);
    EXPECT_EQ(modeOf(branch()), 0700u);
    EXPECT_FALSE(fs::exists(copyFile().string() + ".tmp"));
    EXPECT_EQ(db->feedSupport(), SyncedDatabase::FeedSupport::yes);
    EXPECT_TRUE(db->feedPosition().seq);
    EXPECT_EQ(tableText(copy(), "items"), tableText(direct, "items"));
    // In LIKE a bare underscore matches any one character, so without the ESCAPE this would find
    // every table and index. Escaped, it finds names that begin with an underscore.
    EXPECT_TRUE(copy().query("SELECT 1 FROM sqlite_master WHERE name LIKE '\\_%' ESCAPE '\\'").empty())
        << "none of the server's private tables";
    // The position is kept inside the copy as well as in the gateway, and the two must agree.
    EXPECT_EQ(queryScalar(copy(), "SELECT v FROM sync_meta WHERE k = 'feed.seq'")->toText(),
              std::to_string(*db->feedPosition().seq));
}

TEST_F(DeviceCopyTest, FreshCopyAnswersReadsAndAnOlderOnePullsFirst) {
    time.advance(5s);
    std::size_t s0 = selects(), p0 = pulls();
    EXPECT_EQ(db->query("SELECT name FROM items WHERE id = ?", {1}).front().text("name"), "سكر");
    EXPECT_EQ(selects(), s0) << "caught up 5 s ago: no server request";
    EXPECT_EQ(pulls(), p0);

    // Tables the copy may not answer for always go to the server.
    for (const char* sql : {"SELECT next_no FROM sequences WHERE name = 'inv'", "SELECT v FROM app_meta WHERE k = 'schema_version'"}) {
        // Taken afresh for each statement, so exactly one select must come from that statement
        // alone.
        s0 = selects();
        db->query(sql);
        EXPECT_EQ(selects(), s0 + 1) << sql;
    }

    // Another device changes a row; 20 s later the read pulls first and sees it.
    direct.execute("UPDATE items SET name = 'سكر ناعم' WHERE id = 1");
    // The clock now stands 5 + 15 = 20 s after the first copy, beyond the age at which a read
    // trusts the copy as it is.
    time.advance(15s);
    s0 = selects();
    p0 = pulls();
    EXPECT_EQ(db->query("SELECT name FROM items WHERE id = ?", {1}).front().text("name"), "سكر ناعم");
    // Greater rather than exactly one more, as reaching the end of the feed may take several
    // requests.
    EXPECT_GT(pulls(), p0);
    EXPECT_EQ(selects(), s0) << "the pull reached the end of the feed, so the copy answered";
}

TEST_F(DeviceCopyTest, ServerWritesAreMirroredOrLeftToTheFeed) {
    // RETURNING: the caller gets the server's rows, the copy the statement without the clause.
    const Rows returned = db->query("UPDATE items SET name = ? WHERE id = 1 RETURNING id, name", {"ملح"});
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_EQ(returned.front().text("name"), "ملح");
    EXPECT_EQ(queryScalar(copy(), "SELECT name FROM items WHERE id = 1")->toText(), "ملح");
    // The mirrored statement leaves the copy level with the server, so later reads may go on using
    // it.
    EXPECT_FALSE(db->copyBehind());

    // An insert that names its key is mirrored at once.
    db->execute("INSERT INTO items (id, code, name) VALUES (?, ?, ?)", {40, "B40", "أرز"});
    EXPECT_EQ(queryInt(copy(), "SELECT COUNT(*) FROM items WHERE id = 40"), 1);
    EXPECT_FALSE(db->copyBehind());

    // One that lets the server choose its key is left to the feed; until a pull catches up no read uses
    // the copy.
    db->execute("INSERT INTO memo (body) VALUES (?)", {"ملاحظة"});
    // Run on the copy, the same insert would let the copy pick its own id, which could differ from
    // the server's. Hence no row yet.
    EXPECT_EQ(queryInt(copy(), "SELECT COUNT(*) FROM memo"), 0);
    EXPECT_TRUE(db->copyBehind());
    const std::size_t p0 = pulls();
    EXPECT_EQ(db->query("SELECT body FROM memo").size(), 1u);
    EXPECT_GT(pulls(), p0) << "the read pulled first";
    EXPECT_FALSE(db->copyBehind());
    EXPECT_EQ(queryInt(copy(), "SELECT COUNT(*) FROM memo"), 1) << "the feed brought the row";

    // A batch is mirrored whole.
    db->batch({{"UPDATE units SET name = 'كرتون' WHERE id = 1"}, {"DELETE FROM items WHERE id = 2"}});
    EXPECT_EQ(tableText(copy(), "units"), tableText(direct, "units"));
    EXPECT_EQ(tableText(copy(), "items"), tableText(direct, "items"));
}

// The caller's write counts as done once the server has it, whatever happens to the copy. With a
// feed position the copy is marked behind, because a pull may still mend it; without one it is
// marked broken.
TEST_F(DeviceCopyTest, FailedMirrorNeverFailsTheCallerAndStopsTrustInTheCopy) {
    struct Case {
        bool followsFeed;
        bool behind;
        bool broken;
    } cases[] = {{true, true, false}, {false, false, true}};
    for (const Case& c : cases) {
        // Compares addresses to spot the first case, which uses the state SetUp has just made. The
        // second needs a fresh start because units was dropped from the copy.
        if (&c != cases) restart();
        // With no position the gateway has no point in the feed to continue from.
        if (!c.followsFeed) db->setFeedPosition(std::nullopt, "");
        copy().execute("DROP TABLE units");  // the copy can no longer take this write
        // The 1 is the server's count of changed rows; the failure in the copy does not show in
        // the result.
        EXPECT_EQ(db->execute("UPDATE units SET name = 'كيس' WHERE id = 1"), 1);
        EXPECT_EQ(queryScalar(direct, "SELECT name FROM units WHERE id = 1")->toText(), "كيس");
        EXPECT_EQ(db->copyBehind(), c.behind) << c.followsFeed;
        EXPECT_EQ(db->copyBroken(), c.broken) << c.followsFeed;
        const std::size_t s0 = selects();
        // items is intact in the copy, yet the read goes to the server: trust is lost for the
        // whole copy, not for one table.
        db->query("SELECT name FROM items");
        EXPECT_EQ(selects(), s0 + 1) << "no read is answered by that copy";
    }
}

TEST_F(DeviceCopyTest, PullBringsOtherDevicesWritesIntoTheCopy) {
    direct.batch({{"INSERT INTO items (id, code, name) VALUES (3, 'A3', 'قهوة')"},
                  {"UPDATE items SET code = 'X1' WHERE id = 1"},
                  {"DELETE FROM items WHERE id = 2"},
                  {"INSERT INTO units (id, name) VALUES (2, 'علبة')"}});
    // True means the pull reached the end of the feed, which the comparisons below depend on.
    EXPECT_TRUE(db->pullFeed());
    EXPECT_EQ(tableText(copy(), "items"), tableText(direct, "items"));
    EXPECT_EQ(tableText(copy(), "units"), tableText(direct, "units"));
    // A stored position ahead of the rows would skip changes at the next start, and one behind
    // them would fetch them again.
    EXPECT_EQ(queryScalar(copy(), "SELECT v FROM sync_meta WHERE k = 'feed.seq'")->toText(),
              std::to_string(*db->feedPosition().seq)) << "the position went with the rows";
}

TEST_F(DeviceCopyTest, SchemaChangeReachesTheCopyAndTheFeedUsesItsNewColumns) {
    db->execute("ALTER TABLE items ADD COLUMN price REAL");
    EXPECT_EQ(copy().query("SELECT 1 FROM pragma_table_info('items') WHERE name = 'price'").size(), 1u);
    // Written past the gateway, so the new column's value can reach the copy through the feed
    // alone.
    direct.execute("UPDATE items SET price = 12.5 WHERE id = 2");
    EXPECT_TRUE(db->pullFeed()) << "the page names a column the copy has only since the change";
    EXPECT_EQ(queryScalar(copy(), "SELECT price FROM items WHERE id = 2")->toText(), "12.5");
    db->execute("CREATE TABLE colours (id INTEGER PRIMARY KEY, name TEXT)");
    // This insert names its key, so it can be mirrored at once, provided the gateway already knows
    // which column of the new table is the key.
    db->execute("INSERT INTO colours (id, name) VALUES (1, 'أحمر')");
    EXPECT_EQ(queryInt(copy(), "SELECT COUNT(*) FROM colours"), 1) << "a new table's key is known at once";
    EXPECT_FALSE(db->copyBehind());
    direct.execute("DROP TABLE colours");
}

TEST_F(DeviceCopyTest, SwapLeavesOnlyTheNewCopy) {
    // Creates three empty files. SQLite looks for these names beside a database, so leftovers of
    // the old copy must not end up next to the new one.
    for (const char* side : {"-wal", "-shm", "-journal"}) std::ofstream(copyFile().string() + side);  // left by a crash
    direct.execute("INSERT INTO items (id, code, name) VALUES (9, 'A9', 'هيل')");
    EXPECT_TRUE(db->replaceDeviceCopyFromSnapshot());
    for (const char* side : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(copyFile().string() + side)) << side;
    EXPECT_FALSE(fs::exists(copyFile().string() + ".tmp"));
    EXPECT_EQ(modeOf(copyFile()), 0600u);
    // Row 9 was written past the gateway and no pull was asked for, so finding it shows that the
    // replacement brought current rows.
    EXPECT_EQ(tableText(copy(), "items"), tableText(direct, "items"));
    EXPECT_TRUE(db->feedPosition().seq);
}

// Covers three signs that the copy may hold work the server lacks: a baseline file beside it, an
// offline marker written while the snapshot is under way, and a file that cannot be read to find
// out. Each must make the replacement return false and leave the copy in place.
TEST_F(DeviceCopyTest, CopyThatMayHoldOfflineWorkIsNeverReplaced) {
    enum class Kind { baselineBeside, markerInTheFileDuringTheDownload, unreadableCopy };
    for (Kind kind : {Kind::baselineBeside, Kind::markerInTheFileDuringTheDownload, Kind::unreadableCopy}) {
        SCOPED_TRACE(static_cast<int>(kind));
        if (kind != Kind::baselineBeside) restart();
        // The content is no database: the file being there is enough to stop the swap.
        if (kind == Kind::baselineBeside) std::ofstream(copyFile().string() + ".base.db") << "baseline";
        if (kind == Kind::unreadableCopy) {
            // The open copy's file no longer reads as a database.
            std::fstream f(copyFile(), std::ios::in | std::ios::out | std::ios::binary);
            // Overwrites exactly the 16 bytes of the header string by which SQLite knows its
            // files; the rest stays as it was.
            f.write("garbage!garbage!", 16);
        }
        // Read after the damage, so the comparison below shows what the refused replacement did
        // and not what the test did.
        const std::string before = fileBytes(copyFile());
        // A row the copy lacks: had a swap gone through by mistake, the file's bytes would differ.
        direct.execute("INSERT INTO items (id, code, name) VALUES (70, 'A70', 'عسل')");
        // Starts as true so that a branch which forgot to set it would fail the check.
        bool swapped = true;
        if (kind == Kind::markerInTheFileDuringTheDownload) {
            proxy.rule([](const FaultProxy::Request& r, std::size_t) {
                return r.path == "/api/snapshot" ? Action::holdBeforeForwarding : Action::forward;
            });
            proxy.hold();
            // Needs a thread of its own, since the call cannot return until the proxy releases the
            // snapshot request.
            auto refresh = std::async(std::launch::async, [&] { return db->replaceDeviceCopyFromSnapshot(); });
            // Once the request has reached the proxy, the download has begun. A marker written
            // from here on is missed by a check made only before it, so the gateway has to look
            // again before it swaps.
            ASSERT_TRUE(proxy.waitForCount("/api/snapshot", 1));
            {
                // Offline work starts on another connection while the snapshot is on its way.
                LocalDatabase other(copyFile().string(), LocalDatabase::Options{.separateConnection = true});
                other.open();
                other.execute("INSERT INTO sync_meta (k, v) VALUES (?, '2026-12-16T08:00:00')", {kOfflineMarkerKey});
                other.close();
            }
            // Must come before get(), which would otherwise wait for a reply that is still held.
            proxy.release();
            swapped = refresh.get();
        } else {
            swapped = db->replaceDeviceCopyFromSnapshot();
        }
        EXPECT_FALSE(swapped);
        const std::string after = fileBytes(copyFile());
        // In the marker case the test itself changed the file, so its bytes cannot be compared;
        // the marker row still being there shows the old copy was kept.
        if (kind != Kind::markerInTheFileDuringTheDownload) EXPECT_EQ(after, before);
        else EXPECT_EQ(queryInt(copy(), "SELECT COUNT(*) FROM sync_meta WHERE k = 'branch.offline_since'"), 1);
        EXPECT_FALSE(fs::exists(copyFile().string() + ".tmp"));
    }
}

TEST_F(DeviceCopyTest, WritesMadeDuringTheDownloadAreInTheSwappedCopy) {
    // The server has made the snapshot; its reply waits while this device and another one write.
    proxy.rule([](const FaultProxy::Request& r, std::size_t) {
        // Held after forwarding, so the snapshot is fixed before the writes below and cannot
        // contain them. Other requests pass, which lets this device write meanwhile.
        return r.path == "/api/snapshot" ? Action::holdAfterForwarding : Action::forward;
    });
    proxy.hold();
    auto refresh = std::async(std::launch::async, [&] { return db->replaceDeviceCopyFromSnapshot(); });
    ASSERT_TRUE(proxy.waitHeldReplies(1));
    db->execute("INSERT INTO items (id, code, name) VALUES (50, 'B50', 'من هذا الجهاز')");
    db->execute("UPDATE items SET name = 'تغيّر' WHERE id = 1");
    // Goes past the gateway, so nothing on this device knows of row 51; it has to arrive through
    // the feed.
    direct.execute("INSERT INTO items (id, code, name) VALUES (51, 'B51', 'من جهاز آخر')");
    proxy.release();
    EXPECT_TRUE(refresh.get()) << "the catch-up brought every write in";
    EXPECT_EQ(tableText(copy(), "items"), tableText(direct, "items"));
    EXPECT_EQ(queryInt(copy(), "SELECT COUNT(*) FROM items WHERE id IN (50, 51)"), 2);
}

// Runs 300 random steps of writes, pulls and reads on two devices, with one swap in the middle,
// then pulls both to the end and compares each copy with the server.
TEST_F(DeviceCopyTest, TwoDevicesEndEqualToTheServer) {
    // Device B talks to the server directly, device A through the proxy (so its download can be held).
    auto other = gateway(server.url(), "ee99-ff00");
    other->open();
    other->waitForBackgroundWork();
    ASSERT_TRUE(other->deviceCopy());
    SyncedDatabase* devices[] = {db.get(), other.get()};
    // A fixed seed, and a plain remainder in pick instead of a library distribution, whose results
    // may differ between standard libraries, give the same steps on each run. Adding or moving a
    // call to pick changes all the steps after it.
    std::mt19937 random(20261216);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::set<std::int64_t> writtenDuringDownload;
    for (int step = 0; step < 300; ++step) {
        SyncedDatabase& d = *devices[pick(2)];
        // Ids run from 1 to 60, few enough that the devices often hit the same row, and clear of
        // the 100 to 104 used during the download.
        const int id = 1 + pick(60);
        switch (pick(7)) {
        case 0:
            d.execute("INSERT OR REPLACE INTO items (id, code, name) VALUES (?, ?, ?)", {id, "C" + std::to_string(id), "n" + std::to_string(step)});
            break;
        case 1:
            d.execute("UPDATE items SET name = ? WHERE id = ?", {"u" + std::to_string(step), id});
            break;
        case 2:
            d.execute("DELETE FROM items WHERE id = ?", {id});
            break;
        case 3:
            d.execute("INSERT INTO memo (body) VALUES (?)", {"m" + std::to_string(step)});
            break;
        case 4:
            // A write from outside both devices. id % 7 gives 0 to 6, so the rows are replaced
            // again and again.
            direct.execute("INSERT OR REPLACE INTO units (id, name) VALUES (?, ?)", {id % 7, "s" + std::to_string(step)});
            break;
        case 5:
            d.pullFeed();
            break;
        default:
            // Moves 0 to 14 s, so some reads find a fresh copy and others one old enough to need a
            // pull.
            time.advance(std::chrono::seconds(pick(15)));
            d.query("SELECT * FROM items WHERE id = ?", {id});
            break;
        }
        if (step == 150) {
            proxy.rule([](const FaultProxy::Request& r, std::size_t) {
                return r.path == "/api/snapshot" ? Action::holdAfterForwarding : Action::forward;
            });
            proxy.hold();
            auto refresh = std::async(std::launch::async, [&] { return db->replaceDeviceCopyFromSnapshot(); });
            ASSERT_TRUE(proxy.waitHeldReplies(1));
            for (int k = 0; k < 5; ++k) {
                const std::int64_t wid = 100 + k;
                // k = 0, 2 and 4 write through the device whose copy is being replaced, 1 and 3
                // through the other. No random step deletes ids this high, so all five rows must
                // be there at the end.
                devices[k % 2]->execute("INSERT INTO items (id, code, name) VALUES (?, 'D', 'أثناء التنزيل')", {wid});
                writtenDuringDownload.insert(wid);
            }
            proxy.release();
            EXPECT_TRUE(refresh.get());
            proxy.rule({});
        }
    }
    for (SyncedDatabase* d : devices) {
        bool caughtUp = false;
        // One pull may stop before the end of the feed, so up to five are tried; comparing before
        // that would report a lag as a difference.
        for (int i = 0; i < 5 && !caughtUp; ++i) caughtUp = d->pullFeed();
        ASSERT_TRUE(caughtUp);
        for (const char* table : {"items", "units", "memo", "sequences"})
            EXPECT_EQ(tableText(*d->deviceCopy(), table), tableText(direct, table)) << table;
        // The comparison above would also pass if the server had lost a row along with the copies,
        // so these rows are looked up by id.
        for (std::int64_t wid : writtenDuringDownload) {
            EXPECT_EQ(queryInt(*d->deviceCopy(), "SELECT COUNT(*) FROM items WHERE id = ?", {wid}), 1) << wid;
        }
    }
    other->close();
}

// A company of the program's schema: a device's copy carries every trigger of the company's own and none of
// the server's feed triggers, its rows as the server holds them, and it is a sound file.
TEST(ProgramCompanyCopy, CarriesTheCompanysOwnTriggersAndNoneOfTheFeeds) {
    testing::TempFolder folder;
    // The company file is built and closed here first, so the server starts from a finished
    // schema.
    const std::string file = folder.file("company.db");
    {
        LocalDatabase db(file);
        db.open();
        ensureSchema(db);
        db.close();
    }
    testing::SyncedDevices devices(file);
    devices.direct->execute("INSERT INTO users (id, username, password_hash) VALUES (7, 'نورة', 'x')");
    const auto device = devices.device(1);
    ASSERT_TRUE(device->deviceCopy());
    LocalDatabase& copy = *device->deviceCopy();
    // Reads the very file the server is using, hence a connection of its own, because its triggers
    // are to be listed as they are stored.
    LocalDatabase server(devices.server.companyFile(), LocalDatabase::Options{.separateConnection = true});
    server.open();
    // which is pasted in as the operator: LIKE lists triggers whose names begin with "_f_", NOT
    // LIKE the rest. The backslashes make the underscores literal.
    const auto triggers = [](DataGateway& db, const char* which) {
        std::string out;
        for (const Row& r : db.query(std::string("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name ") + which +
                                     " '\\_f\\_%' ESCAPE '\\' ORDER BY name"))
            out += r.text("name") + "\n";
        return out;
    };
    // These two must hold first: with both lists empty on the server, the comparisons below would
    // pass without proving anything.
    ASSERT_NE(triggers(server, "LIKE"), "") << "the server feeds the company";
    ASSERT_NE(triggers(server, "NOT LIKE"), "") << "the program's schema has triggers of its own";
    EXPECT_EQ(triggers(copy, "LIKE"), "");
    EXPECT_EQ(triggers(copy, "NOT LIKE"), triggers(server, "NOT LIKE"));
    // SQLite answers with the single row "ok" when it finds nothing wrong, and with a description
    // of the problems otherwise.
    EXPECT_EQ(queryScalar(copy, "PRAGMA integrity_check")->toText(), "ok");
    EXPECT_EQ(tableText(copy, "users"), tableText(server, "users"));
    server.close();
}

}  // namespace
}  // namespace tesvar
