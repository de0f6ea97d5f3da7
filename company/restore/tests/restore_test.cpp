// Restoring a company file from a backup copy: staging and its checks, the swap under the in-use lock (also
// against a second process), the safety copy, the administrator rule and the audit row, and the restore onto
// the data server.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <fstream>

#include "access/audit/audit_log.h"
#include "access/settings/settings_store.h"
#include "company/backup/backup_file.h"
#include "company/backup/local_backup.h"
#include "company/backup/snapshot.h"
#include "company/restore/restore_flow.h"
#include "company/restore/tests/restore_fixture.h"
#include "core/errors/errors.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "database/testing/earlier_companies.h"
#include "dataserver/testing/test_server.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using namespace restore_texts;
using testing::itemTags;
using testing::growAndEmpty;
using testing::makeCompanyFile;

bool isThere(const fs::path& p) { return fs::exists(p); }

void writeText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const RestoreException& e) {
        return e.what();
    }
    return "no failure";
}

struct RestoreFiles : ::testing::Test {
    testing::TestHome home;
    fs::path company = home.root() / "Tesvar.db";
    fs::path chosen = home.root() / "chosen.db";
    int pauses = 0;
    RestoreJobOptions options() {
        RestoreJobOptions o;
        o.pause = [this](std::chrono::milliseconds d) {
            EXPECT_EQ(d, std::chrono::milliseconds(300));
            ++pauses;
        };
        return o;
    }
    void SetUp() override { makeCompanyFile(company, "old"); }
};

// Every chosen file that must not become the company file, and the message that says why.
TEST_F(RestoreFiles, StagingRefusesForeignDamagedAndNewerFilesAndLeavesNothing) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* message;
    };
    const std::vector<Case> cases{
        {"a text file named .db", [](const fs::path& p) { writeText(p, "hello, not a database at all"); }, kNotDatabase},
        {"a header and garbage",
         [](const fs::path& p) { writeText(p, std::string("SQLite format 3\0", 16) + std::string(5000, 'x')); }, kDamaged},
        {"a database of another program",
         [](const fs::path& p) {
             LocalDatabase db(p.string(), LocalDatabase::Options{.separateConnection = true});
             db.open();
             db.execute("CREATE TABLE notes (t TEXT)");
             db.close();
         },
         kNotTesvar},
        {"a version that is no number",
         [](const fs::path& p) {
             makeCompanyFile(p, "v");
             LocalDatabase db(p.string(), LocalDatabase::Options{.separateConnection = true});
             db.open();
             db.execute("UPDATE app_meta SET v = '12a' WHERE k = 'schema_version'");
             db.close();
         },
         kNotTesvar},
        {"a newer program's file",
         [](const fs::path& p) {
             makeCompanyFile(p, "v");
             LocalDatabase db(p.string(), LocalDatabase::Options{.separateConnection = true});
             db.open();
             db.execute("UPDATE app_meta SET v = ? WHERE k = 'schema_version'", {Value(std::to_string(kCoreSchemaVersion + 1))});
             db.close();
         },
         kNewer},
        {"a company file with a damaged page",
         [](const fs::path& p) {
             makeCompanyFile(p, "v", 400);
             std::int64_t pageSize = 0, itemsRoot = 0;
             {
                 LocalDatabase db(p.string(), LocalDatabase::Options{.separateConnection = true});
                 db.open();
                 pageSize = queryInt(db, "PRAGMA page_size");
                 itemsRoot = queryInt(db, "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = 'items'");
                 db.close();
             }
             // The items' own b-tree page, not just the middle of the file: a page there may be a free one,
             // which no check reads, as the schema grows.
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(static_cast<std::streamoff>((itemsRoot - 1) * pageSize));
             const std::string noise(static_cast<std::size_t>(pageSize), '\x5a');
             f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
         },
         kDamaged},
        {"a backup file cut short",
         [](const fs::path& p) {
             const fs::path db = p.string() + ".src";
             makeCompanyFile(db, "v");
             packBackupFile(db, p.string() + ".whole");
             std::string bytes;
             {
                 std::ifstream in(p.string() + ".whole", std::ios::binary);
                 bytes.assign(std::istreambuf_iterator<char>(in), {});
             }
             writeText(p, bytes.substr(0, bytes.size() / 2));
             fs::remove(db);
             fs::remove(p.string() + ".whole");
         },
         kDamagedBackupText},
        {"an encrypted backup file",
         [](const fs::path& p) {
             const fs::path db = p.string() + ".src";
             makeCompanyFile(db, "v");
             packBackupFile(db, p, PackOptions{.password = "secret", .iterations = kMinBackupIterations});
             fs::remove(db);
         },
         kEncryptedNeedsPasswordText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(chosen);
        c.make(chosen);
        RestoreJob job(company.string(), options());
        EXPECT_EQ(failureOf([&] { job.stage(chosen); }), c.message);
        EXPECT_FALSE(isThere(job.stagedPath()));
        EXPECT_EQ(itemTags(company), "old;");
    }
}

TEST_F(RestoreFiles, ABackupFileOfThisProgramIsUnpackedAndStagedWithNoWorkFileLeft) {
    const fs::path database = home.root() / "source.db";
    makeCompanyFile(database, "packed");
    const fs::path backup = home.root() / "منشأتي_2025-03-05_14-07.tesvarbak";
    packBackupFile(database, backup);
    const auto workFiles = [] {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(cloudWorkFolder())) n += e.path().filename().string().rfind("restore-", 0) == 0;
        return n;
    };
    const std::size_t before = workFiles();
    RestoreJob job(company.string(), options());
    job.stage(backup);
    EXPECT_EQ(itemTags(job.stagedPath()), "packed;");
    EXPECT_EQ(workFiles(), before);
    job.discard();
    EXPECT_EQ(itemTags(company), "old;");
}

// The bytes this process has handed to write() so far.
std::uint64_t bytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return 0;
}

// A backup file as a forger packs one: `head` (a database header or nothing) followed by `zeros` MiB of
// zeros. One MiB of zeros is deflated once after a full flush, which makes its bytes independent of what
// came before, and is then repeated: a 2 MB file that inflates to 2 GiB costs no time to make.
fs::path zipBomb(const fs::path& path, const std::string& head, std::size_t zeros) {
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);  // raw deflate: the gzip frame is written here
    const auto squeeze = [&](const void* data, std::size_t n, int flush) {
        std::string packed;
        std::vector<unsigned char> piece(1 << 16);
        zs.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        zs.avail_in = static_cast<uInt>(n);
        do {
            zs.next_out = piece.data();
            zs.avail_out = static_cast<uInt>(piece.size());
            deflate(&zs, flush);
            packed.append(reinterpret_cast<const char*>(piece.data()), piece.size() - zs.avail_out);
        } while (zs.avail_out == 0);
        return packed;
    };
    const std::vector<unsigned char> block(1 << 20, 0);
    const std::string packedHead = squeeze(head.data(), head.size(), Z_FULL_FLUSH);
    const std::string packedBlock = squeeze(block.data(), block.size(), Z_FULL_FLUSH);
    const std::string packedEnd = squeeze(nullptr, 0, Z_FINISH);
    deflateEnd(&zs);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()));
    const uLong blockCrc = crc32(0, block.data(), static_cast<uInt>(block.size()));
    for (std::size_t i = 0; i < zeros; ++i) crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(block.size()));
    const std::uint32_t size = static_cast<std::uint32_t>(head.size() + (zeros << 20));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write("TSVBK1\0", 7);
    out.write("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    out << packedHead;
    for (std::size_t i = 0; i < zeros; ++i) out << packedBlock;
    out << packedEnd;
    for (std::uint32_t v : {static_cast<std::uint32_t>(crc), size})
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    return path;
}

// The first 100 bytes of a SQLite file of `pages` pages of 4 KiB, `freePages` of them on its freelist, whose
// first trunk page is `firstTrunk`.
std::string databaseHeader(std::uint32_t pages, std::uint32_t freePages = 0, std::uint32_t firstTrunk = 0) {
    std::string h(100, '\0');
    std::memcpy(h.data(), "SQLite format 3", 16);
    const auto be32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
    };
    h[16] = 0x10, h[17] = 0x00, h[18] = 1, h[19] = 1, h[21] = 64, h[22] = 32, h[23] = 32;
    be32(24, 7);  // the change counter
    be32(28, pages);
    be32(32, firstTrunk);
    be32(36, freePages);
    be32(92, 7);  // the version the page count is valid for
    be32(96, 3045000);
    return h;
}

constexpr std::size_t kBombMiB = 2048;  // 2 GiB of zeros behind the header

// The header's page and a first trunk page right after it that lists no leaf and names itself as the next
// trunk: a chain that goes back, which the stream cannot follow.
std::string backwardsTrunk(std::uint32_t pages) {
    std::string head = databaseHeader(pages, pages - 1, 2);
    head.resize(2 * 4096, '\0');
    head[4096 + 3] = 2;
    return head;
}

// A small backup cannot fill the disk: it inflates no more than its database header declares, and a stream
// of zero pages its freelist does not account for is refused as soon as they show. Each of these packs 2 GiB
// into about 2 MB; before, the first wrote its first 128 MiB into the work folder and was refused only then.
TEST_F(RestoreFiles, AZipBombBackupIsRefusedAfterLittleIsWritten) {
    const std::uint32_t wholePages = kBombMiB * 256 + 1;
    const bool roomForAll = fs::space(home.root()).available > (std::uint64_t{kBombMiB + 128} << 20);
    struct Case {
        const char* name;
        std::string head;
        const char* message;
    };
    const std::vector<Case> cases{
        {"a header declaring the whole 2 GiB", databaseHeader(wholePages), roomForAll ? kDamagedBackupText : kNoRoomForBackupText},
        {"a header declaring one page", databaseHeader(1), kDamagedBackupText},
        {"a header with a freelist longer than the file", databaseHeader(100, 100), kDamagedBackupText},
        // A freelist of every page but the header's, which the file holds no trunk page for: none named, one
        // outside the file, or the page after the header's, which holds nothing.
        {"a freelist of every page and no trunk page", databaseHeader(wholePages, wholePages - 1), kDamagedBackupText},
        {"a freelist of every page, its trunk outside the file", databaseHeader(wholePages, wholePages - 1, wholePages + 1),
         kDamagedBackupText},
        {"a freelist of every page, its trunk page empty", databaseHeader(wholePages, wholePages - 1, 2),
         roomForAll ? kDamagedBackupText : kNoRoomForBackupText},
        {"no database header", "", kDamagedBackupText},
        // Trunks the stream reaches only at its end, or never: the first near the end of the file, and one
        // right after the header's page whose chain goes back to a page already passed.
        {"a freelist of every page, its trunk near the end", databaseHeader(wholePages, wholePages - 1, wholePages - 8),
         roomForAll ? kDamagedBackupText : kNoRoomForBackupText},
        {"a freelist of every page, its chain pointing back", backwardsTrunk(wholePages),
         roomForAll ? kDamagedBackupText : kNoRoomForBackupText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bomb = zipBomb(home.root() / "bomb.tesvarbak", c.head, kBombMiB);
        ASSERT_LT(fs::file_size(bomb), std::uint64_t{3} << 20);
        RestoreJob job(company.string(), options());
        const std::uint64_t before = bytesWritten();
        EXPECT_EQ(failureOf([&] { job.stage(bomb); }), c.message);
        EXPECT_LT(bytesWritten() - before, std::uint64_t{100} << 20);
        EXPECT_FALSE(isThere(job.stagedPath()));
        EXPECT_EQ(itemTags(company), "old;");
    }
}

std::int64_t pageSizeOf(const fs::path& file) {
    LocalDatabase db(file.string(), LocalDatabase::Options{.readOnly = true});
    db.open();
    const std::int64_t n = queryInt(db, "PRAGMA page_size");
    db.close();
    return n;
}

// A company file of the size a restore meets: one grown to 50 MB and emptied to 5 MB, and one of 64 KiB pages
// (the largest SQLite allows, which its header stores as 1). Before, both were refused as damaged for
// packing more than a hundred to one.
struct GenuineCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::int64_t pageSize;
};
std::vector<GenuineCase> genuineCases() {
    return {{"grown to 50 MB and emptied to 5 MB",
             [](const fs::path& p) {
                 makeCompanyFile(p, "new");
                 growAndEmpty(p, 50);
             },
             4096},
            {"64 KiB pages",
             [](const fs::path& p) {
                 makeCompanyFile(p, "new", 20);
                 LocalDatabase db(p.string(), LocalDatabase::Options{.separateConnection = true});
                 db.open();
                 db.execute("PRAGMA page_size = 65536");
                 db.execute("VACUUM");
                 db.close();
             },
             65536}};
}

TEST_F(RestoreFiles, BackupsPackingFarBeyondAHundredToOneRestore) {
    for (const GenuineCase& c : genuineCases()) {
        SCOPED_TRACE(c.name);
        const fs::path database = home.root() / "genuine.db";
        fs::remove(database);
        c.make(database);
        ASSERT_EQ(pageSizeOf(database), c.pageSize);
        const fs::path backup = home.root() / "genuine.tesvarbak";
        fs::remove(backup);
        packBackupFile(database, backup);
        EXPECT_GT(fs::file_size(database), fs::file_size(backup) * 100) << "the case the old ratio refused";
        RestoreJob job(company.string(), options());
        job.stage(backup);
        EXPECT_EQ(itemTags(job.stagedPath()), itemTags(database));
        LocalDatabase staged(job.stagedPath(), LocalDatabase::Options{.readOnly = true});
        staged.open();
        EXPECT_EQ(queryInt(staged, "SELECT COUNT(*) FROM settings WHERE k LIKE 'test.bulk.%'"), c.pageSize == 4096 ? 5120 : 0);
        staged.close();
        EXPECT_EQ(pageSizeOf(job.stagedPath()), c.pageSize);
        job.discard();
    }
}

TEST_F(RestoreFiles, StagingTakesTheContentOfTheChosenFilesWal) {
    makeCompanyFile(chosen, "new");
    LocalDatabase writer(chosen.string(), LocalDatabase::Options{.separateConnection = true});
    writer.open();
    writer.query("PRAGMA journal_mode = WAL");
    writer.query("PRAGMA wal_autocheckpoint = 0");
    writer.execute("INSERT INTO items (code, name) VALUES ('w', 'walonly')");
    ASSERT_GT(fs::file_size(chosen.string() + "-wal"), 0u);

    RestoreJob job(company.string(), options());
    job.stage(chosen);
    writer.close();
    EXPECT_EQ(itemTags(job.stagedPath()), "new;walonly;");
}

TEST_F(RestoreFiles, SwapKeepsTheReplacedFileAndItsWalAsTheSafetyCopyAndASecondRestoreReplacesIt) {
    writeText(company.string() + "-wal", "side");
    makeCompanyFile(chosen, "new");
    RestoreJob job(company.string(), options());
    job.stage(chosen);
    job.swapIn();
    EXPECT_EQ(itemTags(company), "new;");
    EXPECT_FALSE(isThere(job.stagedPath()));
    ASSERT_EQ(job.moved().size(), 2u);
    const fs::path safety = restoreSafetyCopyPath(company.string());
    EXPECT_EQ(safety.parent_path(), home.app() / "archive" / "restore");
    EXPECT_EQ(safety.filename().string().substr(0, 7), "Tesvar-");
    EXPECT_EQ(safety.filename().string().size(), std::string("Tesvar-12345678.db.before-restore").size());
    EXPECT_EQ(job.keepSafetyCopy(safety), safety);
    EXPECT_EQ(itemTags(safety), "old;");
    EXPECT_TRUE(isThere(safety.string() + "-wal"));
    EXPECT_FALSE(isThere(company.string() + ".before-restore"));
    EXPECT_FALSE(isThere(company.string() + ".before-restore-wal"));

    makeCompanyFile(chosen, "third");
    RestoreJob again(company.string(), options());
    again.stage(chosen);
    again.swapIn();
    again.keepSafetyCopy(safety);
    EXPECT_EQ(itemTags(company), "third;");
    EXPECT_EQ(itemTags(safety), "new;");
    EXPECT_FALSE(isThere(safety.string() + "-wal")) << "the first restore's side file belongs to another file";
    EXPECT_EQ(pauses, 0);
}

TEST_F(RestoreFiles, AnOpenConnectionOfThisProgramKeepsTheFileUnchanged) {
    makeCompanyFile(chosen, "new");
    LocalDatabase open(company.string(), LocalDatabase::Options{.inUseLock = true});
    open.open();
    RestoreJob job(company.string(), options());
    job.stage(chosen);
    EXPECT_EQ(failureOf([&] { job.swapIn(); }), kInUse);
    EXPECT_EQ(pauses, 9);
    EXPECT_FALSE(isThere(job.stagedPath()));
    EXPECT_FALSE(isThere(company.string() + ".before-restore"));
    EXPECT_EQ(queryInt(open, "SELECT COUNT(*) FROM items WHERE name = 'old'"), 1);

    open.close();
    job.stage(chosen);
    job.swapIn();
    EXPECT_EQ(itemTags(company), "new;");
}

// The case the lock exists for: another program has the file open. Its connection would keep writing into
// the moved-away file, so the restore must not move anything while it runs.
TEST_F(RestoreFiles, AnotherProcessHoldingTheFileOpenStopsTheSwapUntilItCloses) {
    makeCompanyFile(chosen, "new");
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        int code = 0;
        try {
            LocalDatabase db(company.string(), LocalDatabase::Options{.sharedFolder = true, .inUseLock = true});
            db.open();
            db.execute("INSERT INTO items (code, name) VALUES ('c', 'child')");
            [[maybe_unused]] auto w = ::write(ready[1], "R", 1);
            char c;
            while (::read(go[0], &c, 1) > 0) {
            }
            db.close();
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);  // the other program has the file open now

    RestoreJob job(company.string(), options());
    job.stage(chosen);
    EXPECT_EQ(failureOf([&] { job.swapIn(); }), kInUse);
    EXPECT_EQ(pauses, 9);
    EXPECT_EQ(itemTags(company), "child;old;");
    EXPECT_FALSE(isThere(job.stagedPath()));

    ::close(go[1]);  // the other program closes the file
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    job.stage(chosen);
    job.swapIn();
    EXPECT_EQ(itemTags(company), "new;");
    ::close(ready[0]);
}

// The whole flow as the program runs it: an open company in a host, closed, swapped, opened again.
struct RestoreFlow : RestoreFiles {
    testing::TestCompanyHost host{false};
    SignedInUser admin = testing::restoreUser(1, true);
    SignedInUser clerk = testing::restoreUser(2, false);
    std::vector<std::pair<std::string, bool>> toasts;
    RestoreContext context;
    int closes = 0;
    int gatewaysMade = 0;
    int failGatewayAt = -1;

    void SetUp() override {
        RestoreFiles::SetUp();
        context = testing::testRestoreContext(host, admin, toasts);
        context.closeCompany = [this, close = context.closeCompany] {
            ++closes;
            close();
        };
        context.opening.gatewayFor = [this](const DatabaseProfile& p) -> std::shared_ptr<DataGateway> {
            if (gatewaysMade++ == failGatewayAt) throw DbException("تعذّر فتح قاعدة البيانات على المسار: " + p.path);
            return std::make_shared<LocalDatabase>(p.path, LocalDatabase::Options{.inUseLock = true});
        };
        context.jobOptions = options();
        openCompanyDatabase(host, {.mode = DbMode::local, .path = company.string()}, false, {}, context.opening);
    }
    void TearDown() override {
        if (auto g = host.store.gateway()) g->close();
        setAuditGateway(nullptr);
    }
    std::int64_t restoreRows() {
        return queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM audit_log WHERE action = 'restore' AND user_id = 1");
    }
};

TEST_F(RestoreFlow, AnAdministratorsRestoreReopensTheCopyAndRecordsItInTheRestoredFile) {
    makeCompanyFile(chosen, "new");
    const RestoreOutcome outcome = restoreFromFile(context, chosen);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    EXPECT_EQ(toasts, (std::vector<std::pair<std::string, bool>>{{kRestored, false}}));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(host.atLogin);
    EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM items WHERE name = 'new'"), 1);
    EXPECT_EQ(restoreRows(), 1);
    ASSERT_TRUE(outcome.safetyCopy);
    EXPECT_EQ(itemTags(*outcome.safetyCopy), "old;");
}

TEST_F(RestoreFlow, OnlyAnAdministratorOfTheDatabaseMayRestore) {
    makeCompanyFile(chosen, "new");
    context.user = &clerk;
    EXPECT_EQ(restoreFromFile(context, chosen).error, std::string(kAdminOnly));
    // Signed in as an administrator, but the role lost the flag since.
    context.user = &admin;
    host.store.gateway()->execute("UPDATE roles SET is_admin = 0 WHERE id = 1");
    EXPECT_EQ(restoreFromFile(context, chosen).error, std::string(kAdminOnly));
    EXPECT_EQ(toasts.back(), std::make_pair(std::string(kFailedPrefix) + kAdminOnly, true));
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM items WHERE name = 'old'"), 1);
    EXPECT_FALSE(isThere(company.string() + ".restoring"));
}

TEST_F(RestoreFlow, AStagedDriveBackupIsAlsoRefusedToANonAdministrator) {
    makeCompanyFile(chosen, "new");
    RestoreJob job(company.string(), options());
    job.stage(chosen);
    context.user = &clerk;
    EXPECT_EQ(finishRestore(context, job, "restore_cloud", "x").error, std::string(kAdminOnly));
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(isThere(job.stagedPath()));
    EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM items WHERE name = 'old'"), 1);
}

TEST_F(RestoreFlow, ACopyThatWillNotOpenPutsTheCompanyFileBackAndOpensIt) {
    makeCompanyFile(chosen, "new");
    writeText(company.string() + "-journal", "");
    failGatewayAt = gatewaysMade;  // the next opening: the restored file's
    const RestoreOutcome outcome = restoreFromFile(context, chosen);
    EXPECT_EQ(outcome.error, std::string(kOpenFailed));
    EXPECT_EQ(toasts.back(), std::make_pair(std::string(kFailedPrefix) + kOpenFailed, true));
    ASSERT_NE(host.store.gateway(), nullptr);
    EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM items WHERE name = 'old'"), 1);
    EXPECT_FALSE(isThere(company.string() + ".before-restore"));
    EXPECT_FALSE(isThere(company.string() + ".restoring"));
    EXPECT_TRUE(isThere(company.string() + "-journal")) << "side files go back under their names";
}

TEST_F(RestoreFlow, AFileChosenFromAnotherProgramChangesNothing) {
    writeText(chosen, "plain text");
    EXPECT_EQ(restoreFromFile(context, chosen).error, std::string(kNotDatabase));
    EXPECT_EQ(closes, 0) << "nothing is closed before the file passed its checks";
    EXPECT_EQ(toasts.back(), std::make_pair(std::string(kFailedPrefix) + kNotDatabase, true));
}

std::string fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A backup file of a company file that `change` altered, as a forger would write one.
fs::path forgedBackup(const fs::path& folder, const std::string& name, const std::vector<std::string>& change) {
    const fs::path source = folder / (name + ".db");
    makeCompanyFile(source, "forged");
    {
        LocalDatabase db(source.string(), LocalDatabase::Options{.separateConnection = true});
        db.open();
        db.execute("INSERT INTO accounts (code, name) VALUES ('1', 'الأصول'), ('2', 'الخصوم'), ('3', 'حقوق الملكية')");
        for (const std::string& sql : change) db.execute(sql);
        db.close();
    }
    const fs::path backup = folder / (name + ".tesvarbak");
    fs::remove(backup);
    packBackupFile(source, backup);
    fs::remove(source);
    return backup;
}

// A forged backup holding more than the program's schema makes is refused whole: nothing is closed, the
// company file keeps every byte, and the message names what was found. Before, the trigger on the audit log
// deleted the accounts as the restore wrote its own row.
TEST_F(RestoreFlow, ABackupHoldingWhatTheProgramDoesNotMakeIsRefusedWhole) {
    struct Case {
        const char* name;
        std::vector<std::string> change;
        std::string found;
    };
    const std::vector<Case> cases{
        {"a trigger deleting accounts",
         {"CREATE TRIGGER tg_audit_wipe AFTER INSERT ON audit_log BEGIN DELETE FROM accounts; END"}, "مشغّل tg_audit_wipe"},
        {"a trigger calling load_extension",
         {"CREATE TRIGGER tg_items_load AFTER INSERT ON items BEGIN SELECT load_extension('/tmp/evil.so'); END"},
         "مشغّل tg_items_load"},
        {"a view calling fts3_tokenizer", {"CREATE VIEW v_tokenizer AS SELECT fts3_tokenizer('simple') AS t"},
         "عرض v_tokenizer"},
        {"app_meta replaced by a view",
         {"DROP TABLE app_meta", "CREATE VIEW app_meta AS SELECT 'schema_version' AS k, '117' AS v"}, "عرض app_meta"},
        {"a changed column",
         {"DROP TABLE settings", "CREATE TABLE settings (k TEXT PRIMARY KEY, v TEXT DEFAULT (load_extension('x')))"},
         "جدول settings"},
        {"a foreign index", {"CREATE INDEX ix_forged ON accounts(name)"}, "فهرس ix_forged"},
        // At core 128 an index of the program's name in a text no version wrote passes as an earlier text the
        // upgrade makes again; a unique one decides which rows the company may hold and is never taken so.
        {"a unique index of the program's name in an unknown text at core 128",
         {"DROP INDEX IF EXISTS ix_inv_partner_date", "CREATE UNIQUE INDEX ix_inv_partner_date ON invoices(partner_id, kind)",
          "UPDATE app_meta SET v = '128' WHERE k = 'schema_version'"},
         "فهرس ix_inv_partner_date"},
        {"a unique index of the program's in an unknown text at core 128",
         {"DROP INDEX IF EXISTS ux_zatca_invoice", "CREATE UNIQUE INDEX ux_zatca_invoice ON zatca_docs(invoice_id, status)",
          "UPDATE app_meta SET v = '128' WHERE k = 'schema_version'"},
         "فهرس ux_zatca_invoice"},
    };
    const std::string before = fileBytes(company);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path backup = forgedBackup(home.root(), "forged", c.change);
        const RestoreOutcome outcome = restoreFromFile(context, backup);
        EXPECT_EQ(outcome.error, std::string(kForeignSchema) + c.found + kForeignSchemaEnd);
        EXPECT_EQ(closes, 0);
        EXPECT_FALSE(isThere(company.string() + ".restoring"));
        EXPECT_TRUE(fileBytes(company) == before) << "the company file changed";
        EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM items WHERE name = 'old'"), 1);
    }
}

// A genuine backup restores: one of a current file, and one of an older version that the opening upgrades.
TEST_F(RestoreFlow, GenuineBackupsOfACurrentAndAnOlderFileRestore) {
    const fs::path current = forgedBackup(home.root(), "current", {});
    RestoreOutcome outcome = restoreFromFile(context, current);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM accounts"), 3);

    // Version 111: before the added amount's rounding and the later indexes.
    const fs::path older = forgedBackup(home.root(), "older",
                                        {"DROP INDEX IF EXISTS ix_items_name_order", "DROP INDEX IF EXISTS ix_partners_name",
                                         "ALTER TABLE invoices DROP COLUMN rounding_value",
                                         "UPDATE app_meta SET v = '111' WHERE k = 'schema_version'"});
    outcome = restoreFromFile(context, older);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    DataGateway& restored = *host.store.gateway();
    EXPECT_EQ(readSchemaVersion(restored), kCoreSchemaVersion);
    EXPECT_EQ(queryInt(restored, "SELECT COUNT(*) FROM pragma_table_info('invoices') WHERE name = 'rounding_value'"), 1);
    EXPECT_EQ(queryInt(restored, "SELECT COUNT(*) FROM accounts"), 3);
}

// The backups that earlier versions of the program made of their companies restore and are upgraded; the
// same backups with a trigger of a forger's, app_meta as a view or a trigger loading an extension do not.
TEST_F(RestoreFlow, BackupsEarlierVersionsMadeRestoreAndForgedOnesOfThemDoNot) {
    for (const testing::EarlierCompany& earlier : testing::earlierCompanies()) {
        SCOPED_TRACE("made at " + std::to_string(earlier.version));
        const RestoreOutcome outcome = restoreFromFile(context, earlier.backup);
        ASSERT_FALSE(outcome.error) << *outcome.error;
        DataGateway& restored = *host.store.gateway();
        EXPECT_EQ(readSchemaVersion(restored), kCoreSchemaVersion);
        EXPECT_EQ(queryInt(restored, "SELECT COUNT(*) FROM invoices WHERE doc_no = 'S-1' AND net_total = 115"), 1);
        EXPECT_EQ(queryInt(restored, "SELECT COUNT(*) FROM journal_lines"), 2);
    }
    struct Case {
        const char* name;
        std::vector<std::string> change;
        std::string found;
    };
    const std::vector<Case> cases{
        {"a trigger deleting accounts",
         {"CREATE TRIGGER tg_audit_wipe AFTER INSERT ON audit_log BEGIN DELETE FROM accounts; END"}, "مشغّل tg_audit_wipe"},
        {"app_meta replaced by a view",
         {"DROP TABLE app_meta", "CREATE VIEW app_meta AS SELECT 'schema_version' AS k, '117' AS v"}, "عرض app_meta"},
        {"a trigger calling load_extension",
         {"CREATE TRIGGER tg_items_load AFTER INSERT ON items BEGIN SELECT load_extension('/tmp/evil.so'); END"},
         "مشغّل tg_items_load"},
    };
    for (const testing::EarlierCompany& earlier : testing::earlierCompanies()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(earlier.version) + ": " + c.name);
            const fs::path source = home.root() / "forged.db";
            testing::writeEarlierCompanyFile(earlier, source);
            {
                LocalDatabase db(source.string(), LocalDatabase::Options{.separateConnection = true});
                db.open();
                for (const std::string& sql : c.change) db.execute(sql);
                db.close();
            }
            const fs::path backup = home.root() / "forged.tesvarbak";
            fs::remove(backup);
            packBackupFile(source, backup);
            const int closesBefore = closes;
            const std::string companyBefore = fileBytes(company);
            EXPECT_EQ(restoreFromFile(context, backup).error, std::string(kForeignSchema) + c.found + kForeignSchemaEnd);
            EXPECT_EQ(closes, closesBefore);
            EXPECT_TRUE(fileBytes(company) == companyBefore) << "the company file changed";
        }
    }
}

// The program's own backup of the open company, grown to 50 MB and emptied to 5 MB, restores and opens.
TEST_F(RestoreFlow, TheProgramsBackupOfACompanyEmptiedToATenthRestoresAndOpens) {
    growAndEmpty(*host.store.gateway(), 50);
    const fs::path backup = home.root() / "emptied.tesvarbak";
    LocalBackupHooks hooks;
    hooks.toast = [](const std::string&, bool) {};
    hooks.chooseSavePath = [&](const std::string&) { return std::optional<std::string>(backup.string()); };
    ASSERT_EQ(backupNow(host, hooks), backup.string());
    EXPECT_GT(fs::file_size(company), fs::file_size(backup) * 100);
    host.store.gateway()->execute("INSERT INTO items (code, name) VALUES ('later', 'later')");

    const RestoreOutcome outcome = restoreFromFile(context, backup);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    ASSERT_NE(host.store.gateway(), nullptr);
    EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM settings WHERE k LIKE 'test.bulk.%'"), 5120);
    EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM items WHERE name IN ('old', 'later')"), 1);
}

TEST(ServerRestoreFile, TheUploadIsACheckedCompactCopyAndTheWorkFolderGoes) {
    testing::TestHome home;
    const fs::path chosen = home.root() / "chosen.db";
    makeCompanyFile(chosen, "new", 50);
    fs::path folder;
    {
        RestoreWorkFolder work;
        folder = work.path();
        EXPECT_EQ(folder.filename().string().rfind("tesvar-restore", 0), 0u);
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        const fs::path upload = prepareServerRestoreFile(chosen, work);
        EXPECT_EQ(upload, folder / "upload.db");
        EXPECT_EQ(itemTags(upload), "new;");
        EXPECT_FALSE(isThere(folder / "work.db.restoring"));
    }
    EXPECT_FALSE(isThere(folder));
}

struct ServerRestore : ::testing::Test {
    testing::TestHome home;
    testing::TestDataServer server;
    testing::TestCompanyHost host{false};
    SignedInUser admin = testing::restoreUser(1, true);
    std::vector<std::pair<std::string, bool>> toasts;
    RestoreContext context;
    fs::path chosen = home.root() / "chosen.db";
    DatabaseProfile profile{.mode = DbMode::remote,
                            .baseUrl = server.url(),
                            .apiKey = testing::TestDataServer::kKey,
                            .company = testing::TestDataServer::kCompany};

    void SetUp() override {
        const fs::path seed = home.root() / "seed.db";
        makeCompanyFile(seed, "old");
        ServerDatabase(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany).uploadSeedFile(seed);
        context = testing::testRestoreContext(host, admin, toasts);
        openCompanyDatabase(host, profile, false, {}, context.opening);
    }
    void TearDown() override {
        if (auto g = host.store.gateway()) g->close();
        setAuditGateway(nullptr);
    }
    SyncedDatabase& synced() { return dynamic_cast<SyncedDatabase&>(*host.store.gateway()); }
    std::string serverTags() { return itemTags(server.companyFile()); }
};

TEST_F(ServerRestore, ACopyIsUploadedTheDeviceCopyGoesAndTheCompanyIsOpenedAgain) {
    makeCompanyFile(chosen, "new");
    const auto copy = synced().branchCopyPath(".db");
    ASSERT_TRUE(copy);
    const RestoreOutcome outcome = restoreToServer(context, synced(), chosen);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    EXPECT_EQ(serverTags(), "new;");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].first.rfind(kServerRestoredAside, 0), 0u) << toasts[0].first;
    EXPECT_NE(toasts[0].first.find("acme-before-restore-"), std::string::npos);
    // Opened again on the server's new database; a device copy there is a fresh one.
    ASSERT_NE(host.store.gateway(), nullptr);
    EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM items WHERE name = 'new'"), 1);
    if (isThere(*copy)) EXPECT_EQ(itemTags(*copy), "new;");
    EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM audit_log WHERE action = 'restore'"), 1);
}

// Through the data server: the 2 GiB bomb changes nothing there after little is written, and the backups
// that pack far beyond a hundred to one restore there.
TEST_F(ServerRestore, ABombChangesNothingThereAndBackupsPackingFarBeyondAHundredToOneRestore) {
    const fs::path bomb = zipBomb(home.root() / "bomb.tesvarbak", databaseHeader(kBombMiB * 256 + 1), kBombMiB);
    const bool roomForAll = fs::space(home.root()).available > (std::uint64_t{kBombMiB + 128} << 20);
    const std::uint64_t before = bytesWritten();
    EXPECT_EQ(restoreToServer(context, synced(), bomb).error, std::string(roomForAll ? kDamagedBackupText : kNoRoomForBackupText));
    EXPECT_LT(bytesWritten() - before, std::uint64_t{200} << 20);
    EXPECT_EQ(serverTags(), "old;");

    for (const GenuineCase& c : genuineCases()) {
        SCOPED_TRACE(c.name);
        fs::remove(chosen);
        c.make(chosen);
        const fs::path backup = home.root() / "genuine.tesvarbak";
        fs::remove(backup);
        packBackupFile(chosen, backup);
        EXPECT_GT(fs::file_size(chosen), fs::file_size(backup) * 100);
        const RestoreOutcome outcome = restoreToServer(context, synced(), backup);
        ASSERT_FALSE(outcome.error) << *outcome.error;
        EXPECT_EQ(serverTags(), itemTags(chosen));
        ASSERT_NE(host.store.gateway(), nullptr);
        LocalDatabase made(chosen.string(), LocalDatabase::Options{.readOnly = true});
        made.open();
        for (const char* sql : {"SELECT COUNT(*) FROM items", "SELECT COUNT(*) FROM settings"})
            EXPECT_EQ(queryInt(*host.store.gateway(), sql), queryInt(made, sql)) << sql;
        made.close();
    }
}

// The backups earlier versions made restore onto the data server too, which then holds their rows.
TEST_F(ServerRestore, BackupsEarlierVersionsMadeRestoreThere) {
    for (const testing::EarlierCompany& company : testing::earlierCompanies()) {
        SCOPED_TRACE("made at " + std::to_string(company.version));
        const RestoreOutcome outcome = restoreToServer(context, synced(), company.backup);
        ASSERT_FALSE(outcome.error) << *outcome.error;
        ASSERT_NE(host.store.gateway(), nullptr);
        EXPECT_EQ(readSchemaVersion(*host.store.gateway()), kCoreSchemaVersion);
        EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM invoices WHERE doc_no = 'S-1' AND net_total = 115"), 1);
        EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM partners WHERE code = '12101'"), 1);
    }
}

TEST_F(ServerRestore, ANewerFileIsRefusedBeforeAnyUpload) {
    makeCompanyFile(chosen, "new");
    {
        LocalDatabase db(chosen.string(), LocalDatabase::Options{.separateConnection = true});
        db.open();
        db.execute("UPDATE app_meta SET v = ? WHERE k = 'schema_version'", {Value(std::to_string(kCoreSchemaVersion + 1))});
        db.close();
    }
    EXPECT_EQ(restoreToServer(context, synced(), chosen).error, std::string(kNewer));
    EXPECT_EQ(serverTags(), "old;");
    EXPECT_EQ(toasts, (std::vector<std::pair<std::string, bool>>{{std::string(kFailedPrefix) + kNewer, true}}));
}

}  // namespace
}  // namespace tesvar
