// One Drive backup run of the backup service against an in-process Drive.

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "company/backup/backup_file.h"
#include "company/backup/backup_service.h"
#include "company/backup/tests/backup_fixture.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::BackupFixture;
using testing::localTime;

// Counts rows through a LocalDatabase opened with its own options, so the tests judge a copy by
// its content and not by its bytes. The fixture puts two rows into items, so a whole copy gives 2.
std::int64_t itemsIn(const fs::path& file) {
    LocalDatabase::Options own;
    own.separateConnection = true;
    own.sharedFolder = true;
    LocalDatabase db(file.string(), own);
    db.open();
    const std::int64_t n = queryInt(db, "SELECT COUNT(*) FROM items");
    db.close();
    return n;
}

// The uploaded bytes unpacked into a file.
fs::path unpacked(BackupFixture& f, const testing::FakeDrive::Stored& s, std::optional<std::string> password = {}) {
    const fs::path packed = f.folder.path() / (s.file.id + ".tesvarbak");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before unpackBackupFile reads it. A named stream would still be open there, perhaps
    // with bytes in its buffer.
    std::ofstream(packed, std::ios::binary).write(reinterpret_cast<const char*>(s.bytes.data()),
                                                  static_cast<std::streamsize>(s.bytes.size()));
    const fs::path out = f.folder.path() / (s.file.id + ".db");
    unpackBackupFile(packed, out, password);
    return out;
}

TEST(BackupService, DriveNames) {
    const auto at = localTime(2025, 3, 5, 14, 7, 9);
    // Each character that is special in file names becomes one underscore, without merging: the
    // colon and backslash of "D:\" give two. Dots, spaces and Arabic letters stay as they are.
    const struct {
        const char* label;
        const char* name;
    } cases[] = {{"D:\\data\\Tesvar.db", "D__data_Tesvar.db_2025-03-05_14-07-09.tesvarbak"},
                 {"/home/a/b.db", "_home_a_b.db_2025-03-05_14-07-09.tesvarbak"},
                 {"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g_2025-03-05_14-07-09.tesvarbak"},
                 {"شركة النور", "شركة النور_2025-03-05_14-07-09.tesvarbak"}};
    for (const auto& c : cases) EXPECT_EQ(driveBackupFileName(c.label, at), c.name);
    // One-digit hours, minutes and seconds are padded with a zero, so names of one label sort by
    // time as plain text.
    EXPECT_EQ(driveBackupFileName("x", localTime(2025, 12, 31, 9, 5, 1)), "x_2025-12-31_09-05-01.tesvarbak");
}

TEST(BackupService, CapsOfADriveBackupComeFromItsListing) {
    // Eight GiB, or 8589934592 bytes, so the 9000000000 used below lies above it.
    const std::uint64_t max = std::uint64_t{8} << 30;
    const auto withRaw = [](const char* raw) {
        DriveFile f;
        if (raw) f.appProperties["raw"] = raw;
        return f;
    };
    // A readable raw size gives that size plus 1 MiB: 4096 becomes 1052672. An absent, empty,
    // partly numeric or negative text gives the configured maximum, as does one too large for 64
    // bits, so bad metadata neither blocks a restore nor lifts the limit.
    const struct {
        const char* raw;
        std::uint64_t cap;
    } cases[] = {{"4096", 4096 + (1u << 20)}, {"0", 1u << 20}, {nullptr, max}, {"", max}, {"12ab", max}, {"-5", max},
                 {"99999999999999999999", max}, {"9000000000", max}};
    for (const auto& c : cases) EXPECT_EQ(driveUnpackCap(withRaw(c.raw), max), c.cap) << (c.raw ? c.raw : "absent");
    // Without a size in the listing, the free disk bounds what is inflated; the downloaded bytes do not (a
    // backup of a company emptied to a tenth packs far beyond a hundred to one).
    const struct {
        const char* name;
        const char* raw;
        // 64 MiB of the free disk is held back: 100 MiB free leaves a cap of 36 MiB. With 1 MiB
        // free the cap is 0; an unsigned subtraction without a check would wrap to a huge number
        // instead.
        std::uint64_t downloaded, free, cap;
    } restores[] = {
        {"4 MB without raw: the configured cap", nullptr, 4u << 20, std::uint64_t{1} << 40, max},
        {"little free disk", nullptr, 4u << 20, std::uint64_t{100} << 20, std::uint64_t{36} << 20},
        {"no free disk", nullptr, 4u << 20, 1u << 20, 0},
        {"raw below both", "4096", 4u << 20, std::uint64_t{1} << 40, 4096 + (1u << 20)},
        {"raw a thousand times the download", "9000000", 9000, std::uint64_t{1} << 40, 9000000 + (1u << 20)},
        {"raw above the configured cap", "9000000000", 1u << 20, std::uint64_t{1} << 40, max},
    };
    for (const auto& r : restores)
        EXPECT_EQ(driveRestoreUnpackCap(withRaw(r.raw), r.downloaded, r.free, max), r.cap) << r.name;
    // A listing without a size falls back to the maximum. A listed size is used exactly, with no
    // margin like the one added to raw.
    DriveFile listed;
    EXPECT_EQ(driveDownloadCap(listed, max), max);
    listed.size = 5000;
    EXPECT_EQ(driveDownloadCap(listed, max), 5000u);
}

TEST(BackupService, TimesAreLocalIsoTextReadLeniently) {
    const auto at = localTime(2025, 3, 5, 9, 0, 0);
    EXPECT_EQ(backupTimeText(at), "2025-03-05T09:00:00.000");
    // The fraction has three digits for whole milliseconds and six when microseconds are present,
    // so 120 ms is written as .120 and not as .120000.
    EXPECT_EQ(backupTimeText(at + std::chrono::microseconds(123456)), "2025-03-05T09:00:00.123456");
    EXPECT_EQ(backupTimeText(at + std::chrono::milliseconds(120)), "2025-03-05T09:00:00.120");
    const struct {
        const char* text;
        // Text without a zone is read as local time, while a Z or an offset fixes the instant:
        // 06:00Z and 09:00+03:00 both give 1741154400 on any machine. Seconds, or the whole time,
        // may be left out, but an hour without minutes is refused, and so is month 13.
        std::optional<std::chrono::system_clock::time_point> at;
    } cases[] = {{"2025-03-05T09:00:00.000", at},
                 {"2025-03-05T09:00:00.123456", at + std::chrono::microseconds(123456)},
                 {"2025-03-05 09:00", at},
                 {"2025-03-05T09:00:00", at},
                 {"2025-03-05", localTime(2025, 3, 5, 0, 0)},
                 {"2025-03-05T06:00:00Z", std::chrono::system_clock::from_time_t(1741154400)},
                 {"2025-03-05T09:00:00+03:00", std::chrono::system_clock::from_time_t(1741154400)},
                 {"yesterday", std::nullopt},
                 {"2025-13-05T09:00", std::nullopt},
                 {"2025-03-05T09", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(parseBackupTime(c.text), c.at) << c.text;
}

TEST(BackupService, ARunUploadsAPackedCopyAndRecordsIt) {
    BackupFixture f;
    f.link();
    std::vector<std::string> statuses;
    f.service->addListener([&](const std::string& s) { statuses.push_back(s); });
    auto source = f.source();
    const DriveFile uploaded = f.service->backupToDrive(source);

    EXPECT_EQ(uploaded.name, driveBackupFileName(f.companyPath, f.now));
    // The label is a full path, so its separators must be gone from the name.
    EXPECT_EQ(uploaded.name.find('/'), std::string::npos);
    // The whole sequence is compared, so a new or reordered step must be entered here. The empty
    // text at the end tells listeners that the run is over.
    EXPECT_EQ(statuses, (std::vector<std::string>{"أخذ لقطة من قاعدة البيانات", "ضغط النسخة", "الرفع إلى Google Drive",
                                                  "حذف النسخ الأقدم", ""}));
    EXPECT_FALSE(f.service->busy());
    EXPECT_EQ(f.service->status(), "");
    // The fake numbers folders and files from one counter, and the folder is created before the
    // first upload, so it gets number 1.
    EXPECT_EQ(f.prefs().text("gdrive.folder_id"), "folder-1");
    EXPECT_EQ(f.drive->folders.at("folder-1"), "Tesvar Backups");
    const auto stored = f.drive->filesIn("folder-1");
    ASSERT_EQ(stored.size(), 1u);
    const fs::path copy = unpacked(f, stored[0]);
    EXPECT_EQ(itemsIn(copy), 2);
    // The db property keeps the unaltered path, since the cleaned name can no longer tell two
    // labels apart. The raw property is the size of the unpacked database, which driveUnpackCap
    // reads later.
    EXPECT_EQ(stored[0].file.appProperties,
              (std::map<std::string, std::string>{
                  {"tesvar", "1"}, {"db", f.companyPath}, {"enc", "0"}, {"raw", std::to_string(fs::file_size(copy))}}));

    // Rounds up to whole KB: 1024 bytes give 1 and 1025 give 2, so a small file is never shown as
    // 0 KB.
    const std::string kb = std::to_string((stored[0].bytes.size() + 1023) / 1024);
    EXPECT_EQ(f.prefs().text("gdrive.last_msg"), uploaded.name + " (" + kb + " KB)");
    EXPECT_TRUE(f.prefs().flag("gdrive.last_ok"));
    EXPECT_EQ(f.prefs().text("gdrive.last_at"), "2025-03-05T14:07:09.000");
    EXPECT_EQ(f.prefs().text("gdrive.last_ok_at"), "2025-03-05T14:07:09.000");
    EXPECT_EQ(testing::workFilesLeft(), 0u);
}

TEST(BackupService, EncryptedRunUsesTheSavedPasswordOnly) {
    BackupFixture f;
    f.link();
    f.prefs().setFlag("gdrive.encrypt", true);
    auto source = f.source();
    // Encryption is on but no password is saved. The run must fail and record that, not upload an
    // unencrypted copy.
    EXPECT_THROW(f.service->backupToDrive(source), BackupFileException);
    EXPECT_EQ(f.prefs().text("gdrive.last_msg"), kNoBackupPasswordText);
    EXPECT_FALSE(f.prefs().flag("gdrive.last_ok"));
    // A failed run must leave the success time absent, because the daily schedule measures its 24
    // hours from it.
    EXPECT_EQ(f.prefs().text("gdrive.last_ok_at"), std::nullopt);

    // The spaces at both ends are deliberate test input: the same text, spaces included, must
    // unpack the copy below.
    f.secrets.writeSecret("gdrive.backup_password", " كلمة المرور ");
    std::vector<std::string> statuses;
    // Added after the failed run, so index 1 below is the packing step of the second run.
    f.service->addListener([&](const std::string& s) { statuses.push_back(s); });
    f.service->backupToDrive(source);
    EXPECT_EQ(statuses.at(1), "ضغط النسخة وتشفيرها");
    const auto stored = f.drive->filesIn("folder-1");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].file.appProperties.at("enc"), "1");
    EXPECT_EQ(stored[0].bytes.at(6), 0x01);
    EXPECT_EQ(itemsIn(unpacked(f, stored[0], std::string(" كلمة المرور "))), 2);
}

TEST(BackupService, FailuresAreRecordedAndLeaveNothingBehind) {
    BackupFixture f;
    struct TextSource : SnapshotSource {
        std::string label() const override { return "text"; }
        void writeTo(const fs::path& p) override { std::ofstream(p) << "not a database at all"; }
    } text;
    auto source = f.source();
    const struct {
        const char* name;
        std::function<void()> arrange;
        SnapshotSource* source;
        std::string message;
    } cases[] = {
        {"not linked", [] {}, &source, kDriveNotLinkedText},
        {"refresh token missing", [&] { f.prefs().setText("gdrive.email", "owner@example.com"); }, &source,
         kDriveNotLinkedText},
        {"snapshot is not SQLite", [&] { f.link(); }, &text, kSnapshotNotSqliteText},
        {"Drive refuses", [&] { f.drive->uploadFailure = DriveRequestException("مساحة Google Drive ممتلئة", 403); },
         &source, "مساحة Google Drive ممتلئة"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Each row gets its own time, so a last_at left by the row before cannot pass for a new
        // record.
        f.now += std::chrono::minutes(5);
        EXPECT_ANY_THROW(f.service->backupToDrive(*c.source));
        EXPECT_EQ(f.prefs().text("gdrive.last_msg"), c.message);
        EXPECT_FALSE(f.prefs().flag("gdrive.last_ok"));
        EXPECT_EQ(f.prefs().time("gdrive.last_at"), f.now);
        EXPECT_FALSE(f.service->busy());
        EXPECT_EQ(f.service->status(), "");
        // Also checked where packing or uploading had not been reached, so each way out of a run
        // has to clear the work folder.
        EXPECT_EQ(testing::workFilesLeft(), 0u);
    }
}

TEST(BackupService, OneRunAtATime) {
    BackupFixture f;
    f.link();
    std::promise<void> uploading, release;
    auto released = release.get_future().share();
    f.drive->beforeUpload = [&] {
        // A promise can be set only once; a second call throws std::future_error, so this hook
        // fits a single upload.
        uploading.set_value();
        released.wait();
    };
    auto source = f.source();
    auto first = std::async(std::launch::async, [&] { return f.service->backupToDrive(source); });
    // Returns once the first run is inside its upload, which makes the busy checks below
    // independent of thread timing.
    uploading.get_future().wait();
    EXPECT_TRUE(f.service->busy());
    EXPECT_EQ(f.service->status(), "الرفع إلى Google Drive");
    // Taken while the first run is held, so the comparison below isolates what the refused run
    // writes.
    const std::optional<std::string> lastAt = f.prefs().text("gdrive.last_at");
    try {
        f.service->backupToDrive(source);
        // This failure does not end the test, so the first run is still released below. Returning
        // here would hang: the future of std::async waits for its thread when destroyed, and that
        // thread waits for the release.
        ADD_FAILURE() << "a second run started";
    } catch (const BackupBusyException& e) {
        EXPECT_STREQ(e.what(), "نسخٌ آخر جارٍ الآن");
    }
    EXPECT_EQ(f.prefs().text("gdrive.last_at"), lastAt) << "a refused run records nothing";
    f.drive->beforeUpload = nullptr;
    release.set_value();
    // Waits for the first run to end and rethrows its exception, if it had one, before the final
    // state is checked.
    first.get();
    EXPECT_FALSE(f.service->busy());
    EXPECT_EQ(f.drive->uploads, 1);
}

TEST(BackupService, ARemovedFolderIsFoundAgainOnce) {
    BackupFixture f;
    f.link();
    f.prefs().setText("gdrive.folder_id", "deleted-folder");
    auto source = f.source();
    f.service->backupToDrive(source);
    // The fake counts refused attempts too: one upload into the unknown folder, answered with 404,
    // and one into the folder found by name.
    EXPECT_EQ(f.drive->uploads, 2);
    EXPECT_EQ(f.prefs().text("gdrive.folder_id"), "folder-1");
    EXPECT_EQ(f.drive->filesIn("folder-1").size(), 1u);

    // A second 404 ends the run.
    f.prefs().setText("gdrive.folder_id", "deleted-folder");
    // This failure stays set, so the retry after the new folder lookup gets 404 as well. The two
    // attempts raise the count from 2 to 4, which shows that the service does not keep retrying.
    f.drive->uploadFailure = DriveRequestException("رفض Google Drive الطلب (404)", 404);
    try {
        f.service->backupToDrive(source);
        ADD_FAILURE() << "no failure";
    } catch (const DriveRequestException& e) {
        EXPECT_EQ(e.status(), 404);
    }
    EXPECT_EQ(f.drive->uploads, 4);
}

TEST(BackupService, RetentionKeepsTheNewestOfTheSameLabelOnly) {
    BackupFixture f;
    f.link();
    const std::string folder = f.drive->findOrCreateFolder("Tesvar Backups");
    f.prefs().setText("gdrive.folder_id", folder);
    std::vector<std::string> mine;
    // Each call moves the fake's created time on by a minute, so old4 is the newest of the five.
    // The names do not contain the label, so retention has to match on the db property.
    for (int i = 0; i < 5; ++i) mine.push_back(f.drive->addExisting(folder, "old" + std::to_string(i) + ".tesvarbak", f.companyPath));
    const std::string other1 = f.drive->addExisting(folder, "x.tesvarbak", "/elsewhere/other.db");
    const std::string other2 = f.drive->addExisting(folder, "y.tesvarbak", "/elsewhere/other.db");
    f.prefs().setInteger("gdrive.keep", 3);
    auto source = f.source();
    const DriveFile uploaded = f.service->backupToDrive(source);
    // Newest first: the new one and old4, old3 stay; old2, old1, old0 go.
    EXPECT_EQ(f.drive->deleted, (std::vector<std::string>{mine[2], mine[1], mine[0]}));
    EXPECT_NE(f.prefs().text("gdrive.last_msg").value_or("").find(" — حُذفت 3 أقدم"), std::string::npos);
    std::set<std::string> left;
    for (const auto& s : f.drive->filesIn(folder)) left.insert(s.file.id);
    EXPECT_EQ(left, (std::set<std::string>{uploaded.id, mine[4], mine[3], other1, other2}));

    // A deletion that fails is skipped and not counted.
    f.prefs().setInteger("gdrive.keep", 1);
    f.drive->undeletable = {mine[4]};
    // Three backups of this label are left: the uploaded one, old4 and old3. Keeping one makes the
    // last two candidates; old4 refuses, old3 goes, and the result is 1.
    EXPECT_EQ(f.service->pruneOldDriveBackups(f.companyPath), 1);
}

TEST(BackupService, KeepCountIsClamped) {
    BackupFixture f;
    const struct {
        // Raw JSON, so both types can be tried: the number 3 and the string "7" are accepted,
        // while "many" gives the default of 10. Numbers are then held between 1 and 365, so 0
        // cannot mean that nothing is kept.
        const char* json;
        int keep;
    } cases[] = {{nullptr, 10}, {"0", 1}, {"1000", 365}, {"-4", 1}, {"3", 3}, {"\"7\"", 7}, {"\"many\"", 10}};
    for (const auto& c : cases) {
        // Written through a separate DevicePreferences on the same path, so the service has to
        // notice a change it did not make itself.
        DevicePreferences(f.folder.path() / "preferences.json").remove("gdrive.keep");
        if (c.json) DevicePreferences(f.folder.path() / "preferences.json").setJson("gdrive.keep", c.json);
        EXPECT_EQ(f.service->driveKeepCount(), c.keep) << (c.json ? c.json : "absent");
    }
}

TEST(BackupService, ListsOnlyBackupsNewestFirst) {
    BackupFixture f;
    const std::string folder = f.drive->findOrCreateFolder("Tesvar Backups");
    f.prefs().setText("gdrive.folder_id", folder);
    const std::string a = f.drive->addExisting(folder, "a.tesvarbak", "x");
    {
        std::lock_guard l(f.drive->m);
        // This file is the newest of the four, so it would head the list if it were not left out.
        // It has neither the extension nor the tesvar property.
        f.drive->files.push_back({{"note", "notes.txt", 3, std::chrono::system_clock::from_time_t(1735800000), {}}, folder, {}});
        f.drive->files.push_back({{"named", "b.tesvarbak", 3, {}, {}}, folder, {}});  // no created time: oldest
    }
    // The name has no extension, so this file is recognised by its tesvar property; "named" above
    // is the reverse case. Either sign is enough.
    const std::string c = f.drive->addExisting(folder, "c", "x");
    std::vector<std::string> ids;
    for (const DriveFile& d : f.service->listDriveBackups()) ids.push_back(d.id);
    EXPECT_EQ(ids, (std::vector<std::string>{c, a, "named"}));
}

}  // namespace
}  // namespace tesvar
