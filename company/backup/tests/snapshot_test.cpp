// Consistent copies of an open company database and the work files they go to.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "company/backup/backup_file.h"
#include "company/backup/snapshot.h"
#include "company/profiles/gateway_for_profile.h"
#include "company/testing/company_host.h"
#include "core/errors/errors.h"
#include "core/files/app_folders.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_home.h"
#include "database/gateway/legacy_mirror_database.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/test_server.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// A ledger whose every save writes a balanced pair of lines, so any torn copy shows as an imbalance.
void makeLedger(LocalDatabase& db, int pairs) {
    // The table is created on the first call alone, so later calls add pairs to the same ledger.
    // The tests use this to make one more save while a copy is running.
    db.execute("CREATE TABLE IF NOT EXISTS lines (id INTEGER PRIMARY KEY, amount INTEGER, memo TEXT)");
    // One transaction covers the whole call, so `makeLedger(db, 1)` is a single save of two rows.
    db.transaction([&] {
        for (int i = 0; i < pairs; ++i) {
            // The long memo makes the file grow over many pages, so a copy needs many steps and
            // saves have room to land between them.
            const std::string memo(300, static_cast<char>('a' + i % 26));
            // For i = 0 the two amounts are 100 and -100. After any number of whole saves the sum
            // is 0 and the row count even, and half a pair breaks both.
            db.execute("INSERT INTO lines (amount, memo) VALUES (?, ?)", {std::int64_t{100 + i}, memo});
            db.execute("INSERT INTO lines (amount, memo) VALUES (?, ?)", {std::int64_t{-(100 + i)}, memo});
        }
    });
}

// What the tests compare about a copy: SQLite's own verdict, the row count, and the sum of the
// amounts, which is 0 when no pair is torn.
struct CopyFacts {
    std::string check;
    std::int64_t rows, balance;
};

CopyFacts factsOf(const fs::path& file) {
    LocalDatabase::Options own;
    own.separateConnection = true;
    own.sharedFolder = true;
    LocalDatabase db(file.string(), own);
    db.open();
    const Rows check = db.query("PRAGMA quick_check");
    // A sound database answers quick_check with one row, `ok`. The typed index picks the column by
    // position and not by name. COALESCE turns the NULL that SUM gives for an empty table into 0.
    CopyFacts f{check.at(0)[std::size_t{0}].toText(), queryInt(db, "SELECT COUNT(*) FROM lines"),
                queryInt(db, "SELECT COALESCE(SUM(amount), 0) FROM lines")};
    db.close();
    return f;
}

// The copy functions are given a file that already exists and is empty, which is how
// newCloudWorkFile hands out its work files.
fs::path emptyFile(const TempFolder& folder, const std::string& name) {
    const fs::path p = folder.path() / name;
    createNewFile(p);
    return p;
}

TEST(Snapshot, OnlineCopyStaysWholeWhileThisProgramSaves) {
    TempFolder folder;
    LocalDatabase db(folder.file("company.db"));
    db.open();
    makeLedger(db, 400);
    // Both variables are used by two threads without a mutex, so they have to be atomic.
    std::atomic<bool> copying{true};
    std::atomic<int> saves{0};
    std::thread saver([&] {
        while (copying.load()) {
            // Saves go through the same LocalDatabase object that is being copied. SQLite carries
            // such writes into a running backup, whereas writes from another connection make it
            // start over.
            makeLedger(db, 1);
            ++saves;
        }
    });
    const fs::path copy = emptyFile(folder, "copy.db");
    // One page a step: the saver's transactions land between the steps.
    copyDatabaseOnline(db, copy, {.pagesPerStep = 1});
    copying = false;
    // The saver is joined before the copy is judged, so no thread still uses the database when the
    // test ends.
    saver.join();
    const CopyFacts f = factsOf(copy);
    EXPECT_EQ(f.check, "ok");
    EXPECT_EQ(f.balance, 0);
    EXPECT_EQ(f.rows % 2, 0);
    // 400 pairs are 800 rows, all there before the copy began. The saver may have added more, so
    // the exact number is open and only the lower limit is fixed.
    EXPECT_GE(f.rows, 800);
    struct stat st{};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The rows of the ledger up to `lastId`, in order, as one text.
std::string ledgerText(LocalDatabase& db, std::int64_t lastId) {
    // The order by id makes the texts of two databases comparable. The limit lets the live
    // company, which may have gone on saving, be cut off at the last row the copy holds.
    std::string text;
    for (const Row& r : db.query("SELECT id, amount, memo FROM lines WHERE id <= ? ORDER BY id", {lastId}))
        text += std::to_string(r["id"].intValue()) + ":" + std::to_string(r["amount"].intValue()) + ":" + r.text("memo") + ";";
    return text;
}

// Saves made while the copy runs, in steps of a few pages and of a megabyte, are in the backup: packed in
// the backup file's own format and unpacked as a restore does, the copy holds the company exactly as it was
// when the copy ended, each save whole or not at all.
TEST(Snapshot, SavesDuringTheCopyAreInTheBackupItRestores) {
    // Small and large steps both run, each with a new folder and database, so the rows of one
    // round don't count in the next.
    for (const int pagesPerStep : {4, 256}) {
        TempFolder folder;
        LocalDatabase db(folder.file("company.db"));
        db.open();
        makeLedger(db, 8000);
        std::mutex m;
        std::condition_variable changed;
        int saves = 0;
        bool copying = true;
        std::thread saver([&] {
            for (;;) {
                {
                    std::lock_guard lock(m);
                    if (!copying) return;
                }
                // The save runs with the mutex free, so the copying thread can take it meanwhile.
                // The save is counted after its transaction has ended, so `saves` counts finished
                // ones.
                makeLedger(db, 1);
                std::lock_guard lock(m);
                ++saves;
                changed.notify_all();
            }
        });
        int steps = 0;
        const fs::path copy = emptyFile(folder, "copy.db");
        copyDatabaseOnline(db, copy, {.pagesPerStep = pagesPerStep, .maxRestarts = 3, .betweenSteps = [&] {
                                          // The first steps wait for saves to land between them.
                                          if (++steps > 3) return;
                                          std::unique_lock lock(m);
                                          // A save can be committed but not yet counted when
                                          // `before` is read. The next count may belong to that
                                          // one, so waiting for two makes sure that at least one
                                          // save began after this point.
                                          const int before = saves;
                                          changed.wait(lock, [&] { return saves >= before + 2; });
                                      }});
        {
            // The flag is changed under the mutex the saver reads it with. The saver finishes the
            // save it is in and leaves at its next check.
            std::lock_guard lock(m);
            copying = false;
        }
        saver.join();
        // With fewer than three steps the waits above would not all have happened, and the row
        // count expected below would have no basis.
        ASSERT_GE(steps, 3) << pagesPerStep;

        const fs::path packed = folder.path() / "company.tesvarbak";
        packBackupFile(copy, packed);
        const fs::path restoredPath = folder.path() / "restored.db";
        unpackBackupFile(packed, restoredPath, std::nullopt);
        const CopyFacts f = factsOf(restoredPath);
        EXPECT_EQ(f.check, "ok") << pagesPerStep;
        EXPECT_EQ(f.balance, 0) << pagesPerStep;
        // 8000 pairs are 16000 rows. Three waiting steps with two saves each add 6 saves of 2
        // rows, so the backup holds at least 16012.
        EXPECT_GE(f.rows, 16000 + 2 * 6) << pagesPerStep;
        LocalDatabase restored(restoredPath.string(), {.sharedFolder = true, .separateConnection = true});
        restored.open();
        const std::int64_t last = queryInt(restored, "SELECT MAX(id) FROM lines");
        // Ids count up from 1 and no row is deleted, so the highest id equals the row count. A
        // save lost in the middle would leave a gap and make the count smaller.
        EXPECT_EQ(queryInt(restored, "SELECT COUNT(*) FROM lines"), last) << "no save is missing before the last one";
        // Counts and sums could agree by chance. This compares id, amount and memo of every row up
        // to the copy's last one with the live company.
        EXPECT_EQ(ledgerText(restored, last), ledgerText(db, last)) << pagesPerStep;
        restored.close();
    }
}

// The copy's pages reach its file as each step writes them: the last step, which a save waits behind,
// then has no megabytes of them left to write out.
TEST(Snapshot, EachStepsPagesAreInTheCopysFileWhenTheStepEnds) {
    TempFolder folder;
    LocalDatabase db(folder.file("company.db"));
    db.open();
    makeLedger(db, 8000);
    const std::int64_t pageSize = queryInt(db, "PRAGMA page_size");
    const std::int64_t pages = queryInt(db, "PRAGMA page_count");
    // The memos alone take 16000 × 300 = 4.8 million bytes, more than the 4 MiB asked for here. In
    // a smaller company all pages could wait in the cache and the lag would mean little.
    ASSERT_GT(pages * pageSize, std::int64_t{4} << 20) << "the company must outgrow SQLite's usual 2 MB cache";
    constexpr int step = 32;
    const fs::path copy = emptyFile(folder, "copy.db");
    std::int64_t steps = 0, worstLag = 0;
    copyDatabaseOnline(db, copy, {.pagesPerStep = step, .maxRestarts = 3, .betweenSteps = [&] {
                                      // Pages handed over so far against pages the file has room
                                      // for. After step 3 that is 96 pages, and if the file holds
                                      // 80, the lag is 16. The worst lag over the whole copy is
                                      // kept.
                                      const std::int64_t copied = ++steps * step;
                                      const auto inFile = static_cast<std::int64_t>(fs::file_size(copy)) / pageSize;
                                      worstLag = std::max(worstLag, copied - inFile);
                                  }});
    // Allows for rounding and for no call after the last step: 1300 pages in steps of 32 give 40,
    // so 39 calls are enough. It also proves that the hook ran, without which a lag of 0 would
    // mean nothing.
    EXPECT_GE(steps, pages / step - 1);
    EXPECT_LE(worstLag, step) << "pages held back in memory after a step";
    EXPECT_EQ(factsOf(copy).check, "ok");
}

TEST(Snapshot, WritesFromAnotherConnectionRestartTheCopyUntilVacuumTakesOver) {
    TempFolder folder;
    LocalDatabase db(folder.file("company.db"));
    db.open();
    makeLedger(db, 300);
    LocalDatabase::Options own;
    own.separateConnection = true;
    // A second connection to the same file plays another computer. Using `db` for these writes
    // would not restart the copy.
    LocalDatabase otherComputer(folder.file("company.db"), own);
    otherComputer.open();
    int writes = 0;
    const fs::path copy = emptyFile(folder, "copy.db");
    copyDatabaseOnline(db, copy,
                       {.pagesPerStep = 2, .maxRestarts = 3, .betweenSteps = [&] {
                            // A write after every step of two pages leaves the copy no chance to
                            // reach the end of a 600-row ledger, so it has to use up its restarts.
                            makeLedger(otherComputer, 1);
                            ++writes;
                        }});
    const CopyFacts f = factsOf(copy);
    EXPECT_EQ(f.check, "ok");
    EXPECT_EQ(f.balance, 0);
    // The fallback copy holds every write made before it.
    EXPECT_EQ(f.rows, 600 + 2 * writes);
    EXPECT_GE(writes, 4) << "each write restarted the copy; the fourth restart gave up";
    otherComputer.close();
}

TEST(Snapshot, AFailedCopyFailsInsteadOfCopyingTheFile) {
    TempFolder folder;
    const std::string path = folder.file("company.db");
    auto db = std::make_shared<LocalDatabase>(path);
    db->open();
    makeLedger(*db, 10);
    // VACUUM INTO refuses a destination that already holds something.
    const fs::path taken = folder.path() / "taken.db";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // copy is tried.
    std::ofstream(taken) << "an earlier file";
    FileSnapshotSource source(path, db);
    EXPECT_THROW(source.writeTo(taken), DbException);
    std::ifstream in(taken);
    // The refused destination keeps its text, so a failure neither empties nor overwrites what was
    // there.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an earlier file");

    // A closed gateway: the online copy fails too.
    const fs::path copy = emptyFile(folder, "copy.db");
    // Closed while the test still holds the object. The copy must report this and not fall back to
    // reading the file directly.
    db->close();
    EXPECT_THROW(copyDatabaseOnline(*db, copy), DbException);

    // A file that is not there is named in the failure.
    try {
        copyDatabaseFile(folder.file("gone.db"), emptyFile(folder, "copy2.db"));
        ADD_FAILURE() << "no failure";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "ملف قاعدة البيانات غير موجود: " + folder.file("gone.db"));
    }
}

TEST(Snapshot, SqliteFileTest) {
    TempFolder folder;
    LocalDatabase db(folder.file("real.db"));
    db.open();
    makeLedger(db, 1);
    db.close();
    // Long enough to be compared with a real header, but it differs at the 15th character, where
    // SQLite writes 3. The next file fails because it is too short.
    std::ofstream(folder.file("text.db")) << "SQLite format 2 and more text";
    std::ofstream(folder.file("short.db")) << "SQLite";
    ::symlink(folder.file("real.db").c_str(), folder.file("link.db").c_str());
    const struct {
        const char* name;
        bool sqlite;
    } cases[] = {{"real.db", true}, {"text.db", false}, {"short.db", false}, {"missing.db", false}, {"link.db", false}};
    // The link points to the real database and is still refused, so the test looks at the path
    // itself and does not follow links.
    for (const auto& c : cases) EXPECT_EQ(isSqliteDatabaseFile(folder.file(c.name)), c.sqlite) << c.name;
}

TEST(Snapshot, WorkFilesArePrivateAndNeverReused) {
    testing::TempFolder base;
    // Set before the first call for the work folder, so that the folder is made under this test's
    // own base. It is declared after `base` and therefore undone before that folder goes.
    testing::ScopedEnv tmp("TMPDIR", base.path().string());
    const fs::path folder = cloudWorkFolder();
    EXPECT_EQ(folder.filename(), "tesvar-cloud");
    EXPECT_EQ(folder.parent_path(), privateTempFolder());
    struct stat st{};
    ASSERT_EQ(::stat(privateTempFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A fixed moment in microseconds, because the file name is the prefix followed by this number.
    // It makes the names below predictable.
    const auto at = std::chrono::system_clock::time_point(std::chrono::microseconds(1741183629123456));
    // A file and a link planted under the next names are passed over, not opened.
    std::ofstream(folder / "snap-1741183629123456.db") << "planted";
    ::symlink("/etc/passwd", (folder / "snap-1741183629123457.db").c_str());
    // The number ending in 456 is taken by the planted file and 457 by the link, so the search
    // moves on to 458. A link counts as taken, whatever it points to.
    const fs::path work = newCloudWorkFile("snap-", at);
    EXPECT_EQ(work.filename(), "snap-1741183629123458.db");
    // `lstat` describes the path itself. With `stat` a link to a regular file would pass the next
    // check.
    ASSERT_EQ(::lstat(work.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    // The number starts again at 456: names are taken per prefix, and no `restore-` file exists
    // yet.
    EXPECT_EQ(newCloudWorkFile("restore-", at).filename(), "restore-1741183629123456.db");
}

// Walks through the connections a host can have. An empty result means there is nothing to copy
// from, which callers must expect for a missing profile, a missing gateway and a plain server
// connection.
TEST(Snapshot, SourceForEachKindOfConnection) {
    testing::TestHome home;
    TempFolder folder;
    testing::TestDataServer server;
    const std::string file = folder.file("company.db");

    testing::TestCompanyHost none(false);
    EXPECT_EQ(snapshotSourceFor(none), nullptr) << "no profile";

    testing::TestCompanyHost local(false);
    local.setProfile({.mode = DbMode::local, .path = file});
    EXPECT_EQ(snapshotSourceFor(local), nullptr) << "no gateway";
    auto localDb = std::make_shared<LocalDatabase>(file);
    local.store.setGateway(localDb);
    auto fileSource = snapshotSourceFor(local);
    ASSERT_NE(fileSource, nullptr);
    EXPECT_EQ(fileSource->label(), file);
    // The test doesn't open `localDb` itself. Setting it as the gateway is enough for the source
    // to go through it and not through a connection of its own.
    EXPECT_TRUE(dynamic_cast<FileSnapshotSource&>(*fileSource).viaOpenGateway());

    const DatabaseProfile remote{.mode = DbMode::remote, .baseUrl = server.url(), .apiKey = testing::TestDataServer::kKey,
                                 .company = testing::TestDataServer::kCompany};
    testing::TestCompanyHost synced(false);
    synced.setProfile(remote);
    synced.store.setGateway(gatewayForProfile(remote));
    // Makes sure the profile really led to a synced database; otherwise the server source below
    // would be tested with another kind of gateway.
    ASSERT_NE(dynamic_cast<SyncedDatabase*>(synced.store.gateway().get()), nullptr);
    auto serverSource = snapshotSourceFor(synced);
    ASSERT_NE(serverSource, nullptr);
    EXPECT_EQ(serverSource->label(), "acme");

    // The older branch link works in its mirror file: that is what its backup must hold.
    testing::TestCompanyHost legacy(false);
    legacy.setProfile(remote);
    const std::string mirror = folder.file("mirror.db");
    legacy.store.setGateway(std::make_shared<LegacyMirrorDatabase>(
        mirror, std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, "acme")));
    auto mirrorSource = snapshotSourceFor(legacy);
    ASSERT_NE(mirrorSource, nullptr);
    EXPECT_EQ(mirrorSource->label(), mirror);
    ASSERT_NE(dynamic_cast<FileSnapshotSource*>(mirrorSource.get()), nullptr);

    testing::TestCompanyHost bare(false);
    bare.setProfile(remote);
    bare.store.setGateway(std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, "acme"));
    // The profile is the same as for the synced host, yet the result is empty. The kind of gateway
    // decides, not the profile alone.
    EXPECT_EQ(snapshotSourceFor(bare), nullptr);
}

TEST(Snapshot, LabelOfAServerDatabase) {
    const struct {
        const char* url;
        const char* company;
        const char* label;
    } cases[] = {{"https://db.example.sa:8443/base", "  شركة النور  ", "شركة النور"},
                 {"https://db.example.sa:8443/base", "   ", "db.example.sa"},
                 {"http://127.0.0.1:9000", "", "127.0.0.1"},
                 {"", "", "server"}};
    // The trimmed company name comes first. When it is blank the host of the address is used,
    // without scheme, port and path, and with no address either the label is the word `server`.
    for (const auto& c : cases) {
        ServerDatabase server(c.url, "k", c.company);
        EXPECT_EQ(serverSnapshotLabel(server), c.label) << c.url;
    }
}

TEST(Snapshot, ServerAndMirrorSourcesWriteTheirDatabases) {
    testing::TestHome home;
    TempFolder folder;
    testing::TestDataServer server;
    {
        ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
        // The table is made through a separate connection that ends with this block, so the copy
        // below has to get its rows from the server.
        direct.execute("CREATE TABLE lines (id INTEGER PRIMARY KEY, amount INTEGER, memo TEXT)");
        direct.execute("INSERT INTO lines (amount, memo) VALUES (5, 'a'), (-5, 'b')");
    }
    auto gateway = std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, "acme");
    ServerSnapshotSource source("acme", *gateway, gateway);
    const fs::path copy = emptyFile(folder, "server.db");
    source.writeTo(copy);
    EXPECT_EQ(factsOf(copy).rows, 2);

    auto mirrorDb = std::make_shared<LocalDatabase>(folder.file("mirror.db"));
    mirrorDb->open();
    makeLedger(*mirrorDb, 3);
    // The mirror is an ordinary local file with an open gateway, so its source is the same type as
    // for a local company. Three pairs must arrive as six rows.
    FileSnapshotSource mirror(folder.file("mirror.db"), mirrorDb, folder.file("mirror.db"));
    const fs::path mirrorCopy = emptyFile(folder, "mirror-copy.db");
    mirror.writeTo(mirrorCopy);
    EXPECT_EQ(factsOf(mirrorCopy).rows, 6);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(Snapshot, SafetyCopyBeforeADriveRestoreGoesThroughSqlite) {
    testing::TempFolder folder;
    const fs::path company = folder.path() / "Tesvar.db";
    std::tm tm{};
    // Years count from 1900 and months from 0, so 125 and 2 mean March 2025. The -1 lets mktime
    // work out summer time. The result is local time, which the file name shows as
    // 20250305-140709.
    tm.tm_year = 125, tm.tm_mon = 2, tm.tm_mday = 5, tm.tm_hour = 14, tm.tm_min = 7, tm.tm_sec = 9, tm.tm_isdst = -1;
    const auto at = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    EXPECT_EQ(driveRestoreSafetyPath(company, at), folder.path() / "Tesvar.before-cloud-restore-20250305-140709.db");
    EXPECT_EQ(takeRestoreSafetyCopy(company, nullptr, at), std::nullopt) << "no company file: no copy";

    auto db = std::make_shared<LocalDatabase>(company.string());
    db->open();
    makeLedger(*db, 20);
    const std::optional<fs::path> viaGateway = takeRestoreSafetyCopy(company, db, at);
    ASSERT_TRUE(viaGateway);
    EXPECT_EQ(factsOf(*viaGateway).rows, 40);
    // Without a gateway the copy has to open the company itself. One second more gives the name
    // ending in 140710, so the two copies don't collide and the removal of the older one can be
    // seen.
    const std::optional<fs::path> ownConnection = takeRestoreSafetyCopy(company, nullptr, at + std::chrono::seconds(1));
    ASSERT_TRUE(ownConnection);
    EXPECT_EQ(factsOf(*ownConnection).rows, 40);
    // Only the newest copy stays, readable by its owner alone; other files beside it are left alone.
    EXPECT_FALSE(fs::exists(*viaGateway));
    EXPECT_EQ(fs::status(*ownConnection).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Begins like a safety copy but has no time and another ending. Clearing by the beginning of
    // the name alone would delete it.
    std::ofstream(folder.path() / "Tesvar.before-cloud-restore-notes.txt") << "x";
    const std::optional<fs::path> third = takeRestoreSafetyCopy(company, nullptr, at + std::chrono::seconds(5));
    ASSERT_TRUE(third);
    EXPECT_FALSE(fs::exists(*ownConnection));
    EXPECT_TRUE(fs::exists(folder.path() / "Tesvar.before-cloud-restore-notes.txt"));
    EXPECT_TRUE(fs::exists(company));

    // A copy that fails leaves nothing and says that nothing changed.
    db->close();
    try {
        // A closed gateway is passed, not a null one. The call must fail with the fixed text,
        // although a connection of its own could have read the file.
        takeRestoreSafetyCopy(company, db, at + std::chrono::seconds(2));
        ADD_FAILURE() << "no failure";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), kSafetyCopyFailedText);
    }
    // The moment of the failed call gives the path it would have used, so this shows that no
    // partial copy is left there to be taken for a good one.
    EXPECT_FALSE(fs::exists(driveRestoreSafetyPath(company, at + std::chrono::seconds(2))));
}

}  // namespace
}  // namespace tesvar
