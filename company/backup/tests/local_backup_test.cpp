// Local backup copies and the Drive backup at close.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>

#include "access/audit/audit_log.h"
#include "access/settings/settings_store.h"
#include "company/backup/backup_file.h"
#include "company/backup/backup_schedule.h"
#include "company/backup/local_backup.h"
#include "company/backup/tests/backup_fixture.h"
#include "company/opening/company_open.h"
#include "company/profiles/gateway_for_profile.h"
#include "company/testing/company_host.h"
#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "core/testing/test_home.h"
#include "database/gateway/legacy_mirror_database.h"
#include "database/gateway/server_database.h"
#include "dataserver/testing/test_server.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::BackupFixture;
using testing::localTime;

// A local backup is a backup file: its items are counted in the database it unpacks to.
std::int64_t localBackupItemsIn(const fs::path& file) {
    // The folder is declared before the database, so it is destroyed after it: the connection is
    // closed and gone before the folder that holds its file goes.
    testing::TempFolder work;
    const fs::path unpacked = work.file("unpacked.db");
    unpackBackupFile(file, unpacked, std::nullopt);
    LocalDatabase::Options own;
    own.separateConnection = true;
    LocalDatabase db(unpacked.string(), own);
    db.open();
    const std::int64_t n = queryInt(db, "SELECT COUNT(*) FROM items");
    db.close();
    return n;
}

// Assigns one key inside the map that updateMap hands over, so settings made earlier in the same
// test, such as the company name, stay as they were.
void setSetting(SettingsStore& store, const std::string& key, const std::string& value) {
    store.updateMap([&](SettingsMap& m) { m[key] = value; });
}

// A company file open in a host, the way the program holds it, and a screen that records what it is asked.
struct LocalBackup : BackupFixture {
    testing::TestCompanyHost host{false};
    // Toast texts in the order they were shown, each with its error flag. Tests clear the list
    // between steps so that an exact comparison covers the latest step alone.
    std::vector<std::pair<std::string, bool>> toasts;
    std::vector<std::string> dialogAsked;
    // What the save dialog returns. Left empty it stands for a user who cancels, which is the
    // state a new fixture starts in.
    std::optional<std::string> dialogAnswer;
    LocalBackupHooks hooks;
    // This initializer uses the base fixture's folder, which is ready by then because a base is
    // constructed before the members of the derived type.
    fs::path backups = folder.path() / "backups";

    // The host needs both a profile and a gateway before a backup can run. The hooks capture this
    // object's address, so a fixture has to stay where it was built and must not be copied or
    // moved while they are in use.
    LocalBackup() {
        host.setProfile({.mode = DbMode::local, .path = companyPath});
        host.store.setGateway(company);
        fs::create_directory(backups);
        hooks.toast = [this](const std::string& t, bool e) { toasts.push_back({t, e}); };
        hooks.chooseSavePath = [this](const std::string& name) {
            dialogAsked.push_back(name);
            return dialogAnswer;
        };
        // Reads the fixture's time at every call and not once here, so a test can move the clock
        // by changing `now` between two backups.
        hooks.clock = [this] { return now; };
        setAuditGateway(company);
    }
    // The audit gateway is set through a free function and would outlive the fixture. Resetting it
    // keeps a later test from logging into this test's company.
    ~LocalBackup() { setAuditGateway(nullptr); }
};

// The folder setting is shared under one plain key for no profile, a local file and a shared file.
// A server profile adds the normalized device code, because the settings then belong to a database
// that several computers use and each needs its own folder.
TEST(LocalBackup, FolderKeyNameAndFolderTest) {
    const std::string code = "  ab-12 ";
    const struct {
        std::optional<DatabaseProfile> profile;
        std::string key;
    } cases[] = {{std::nullopt, "backup.dir"},
                 {DatabaseProfile{.mode = DbMode::local, .path = "/a.db"}, "backup.dir"},
                 {DatabaseProfile{.mode = DbMode::shared, .path = "/mnt/a.db"}, "backup.dir"},
                 {DatabaseProfile{.mode = DbMode::remote, .baseUrl = "https://x"}, "backup.dir@" + normalizeDeviceCode(code)}};
    for (const auto& c : cases) EXPECT_EQ(backupFolderSettingKey(c.profile, code), c.key);
    const DatabaseProfile remote{.mode = DbMode::remote, .baseUrl = "https://x"};
    EXPECT_NE(backupFolderSettingKey(remote, "PC-ONE"), backupFolderSettingKey(remote, "PC-TWO"));

    // Named after the company, safe as a file name on every system the file may be carried to.
    const struct {
        std::string company;
        std::string file;
    } names[] = {
        {"مؤسسة النور", "مؤسسة النور_2025-01-31_09-05.tesvarbak"},
        {"Al/Noor: \"Trading\" <KSA>|*?", "Al_Noor_ _Trading_ _KSA_2025-01-31_09-05.tesvarbak"},
        {" ..هدى. ", "هدى_2025-01-31_09-05.tesvarbak"},
        {"a\tb\nc", "a_b_c_2025-01-31_09-05.tesvarbak"},
        {"", "Tesvar_2025-01-31_09-05.tesvarbak"},
        {"///", "Tesvar_2025-01-31_09-05.tesvarbak"},
    };
    // Characters a file name can't hold become underscores, while those at the ends are dropped
    // along with spaces and dots. So `KSA>|*?` ends as `KSA`, followed by the one underscore that
    // separates the date. A name with nothing left, such as `///`, falls back to Tesvar.
    for (const auto& c : names) {
        EXPECT_EQ(localBackupFileName(c.company, localTime(2025, 1, 31, 9, 5, 0)), c.file) << c.company;
    }
    // 41 two-byte letters: cut at 80 bytes, on a whole letter.
    std::string longName;
    for (int i = 0; i < 41; ++i) longName += "ب";
    // The input is 41 × 2 = 82 bytes, and 40 letters make exactly 80, so the last letter is
    // dropped whole.
    std::string cut;
    for (int i = 0; i < 40; ++i) cut += "ب";
    // The time 23:59:30 becomes 23-59. Seconds are left out of the name, which is why two backups
    // of one company in the same minute get the same file name.
    EXPECT_EQ(localBackupFileName(longName, localTime(2025, 1, 31, 23, 59, 30)), cut + "_2025-01-31_23-59.tesvarbak");

    testing::TempFolder folder;
    std::ofstream(folder.file("file.txt")) << "x";
    const struct {
        std::string text;
        bool exists;
    } folders[] = {{folder.path().string(), true}, {"  " + folder.path().string() + "\t", true}, {"", false},
                   {"   ", false}, {folder.file("missing"), false}, {folder.file("file.txt"), false}};
    // Spaces and tabs around the path are ignored, but a blank text is no folder. A path that
    // exists as a regular file is refused too, since a backup could not be placed inside it.
    for (const auto& c : folders) EXPECT_EQ(backupFolderExists(c.text), c.exists) << "«" << c.text << "»";
}

// Runs two backups within one minute. The first is checked for its place, format, permissions and
// audit row, the second for taking the first one's place with newer content.
TEST(LocalBackup, CopyIntoTheChosenFolderIsWholeAuditedAndReplacesOneOfTheSameMinute) {
    LocalBackup t;
    // The spaces around the path are deliberate: the returned path below has none, so the setting
    // must be trimmed before it is used.
    setSetting(t.host.store, "backup.dir", " " + t.backups.string() + " ");
    setSetting(t.host.store, "company.name", "مؤسسة النور");
    // Counted before the backup and compared afterwards, so work files that were already there
    // don't disturb the check.
    const std::size_t workFilesBefore = testing::workFilesLeft();
    const std::optional<std::string> first = backupNow(t.host, t.hooks);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (t.backups / "مؤسسة النور_2025-03-05_14-07.tesvarbak").string());
    EXPECT_EQ(localBackupItemsIn(*first), 2);
    // A backup file of this program, readable by its user alone, and no work file left behind.
    std::ifstream head(*first, std::ios::binary);
    char magic[6] = {};
    head.read(magic, 6);
    // The array has no terminating zero, so the string is built with an explicit length of six.
    EXPECT_EQ(std::string(magic, 6), "TSVBK1");
    struct stat info {};
    ASSERT_EQ(::stat(first->c_str(), &info), 0);
    // The mask removes the file type bits from st_mode and leaves the permission bits, which can
    // then be compared with 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(testing::workFilesLeft(), workFilesBefore);
    EXPECT_TRUE(t.toasts.empty());
    EXPECT_TRUE(t.dialogAsked.empty());
    EXPECT_FALSE(fs::exists(*first + ".part"));
    const Rows audit = t.company->query("SELECT action, details FROM audit_log");
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].text("action"), "backup");
    EXPECT_EQ(audit[0].text("details"), *first);

    t.company->execute("INSERT INTO items (name) VALUES ('هيل')");
    // Forty seconds later the clock still reads 14:07, so the second backup gets the same path.
    // Its three items, against two before, show that the new content replaced the old.
    t.now += std::chrono::seconds(40);
    const std::optional<std::string> second = backupNow(t.host, t.hooks);
    EXPECT_EQ(second, first);
    EXPECT_EQ(localBackupItemsIn(*second), 3);
}

TEST(LocalBackup, AFailedCopyNeverReplacesAGoodBackup) {
    LocalBackup t;
    setSetting(t.host.store, "backup.dir", t.backups.string());
    const std::optional<std::string> good = backupNow(t.host, t.hooks);
    ASSERT_TRUE(good);
    // The gateway is gone under the copy: the copy fails, the earlier backup of that name stays.
    t.company->close();
    EXPECT_EQ(backupNow(t.host, t.hooks), std::nullopt);
    ASSERT_EQ(t.toasts.size(), 1u);
    // `rfind` with position 0 tests for a prefix. The text after it is the reason for the failure,
    // which this check leaves open.
    EXPECT_EQ(t.toasts[0].first.rfind("تعذّر النسخ: ", 0), 0u) << t.toasts[0].first;
    EXPECT_TRUE(t.toasts[0].second);
    // The earlier backup must still unpack and count two items. Its mere presence would not show
    // that the failed run left its content alone.
    EXPECT_EQ(localBackupItemsIn(*good), 2);
    EXPECT_FALSE(fs::exists(*good + ".part"));

    // The company file itself is missing.
    t.toasts.clear();
    // The gateway is opened again before the file is removed, so this failure comes from the
    // missing file and not from a closed connection as above.
    t.company->open();
    fs::remove(t.companyPath);
    EXPECT_EQ(backupNow(t.host, t.hooks), std::nullopt);
    ASSERT_EQ(t.toasts.size(), 1u);
    EXPECT_NE(t.toasts[0].first.find("ملف قاعدة البيانات غير موجود: " + t.companyPath), std::string::npos);
}

TEST(LocalBackup, AMissingFolderAsksWhereAndCancellingSaysNothingMore) {
    LocalBackup t;
    setSetting(t.host.store, "backup.dir", (t.folder.path() / "deleted").string());
    // The dialog is asked after the warning and its empty answer means cancel. The result is then
    // empty, and the comparison below proves that cancelling added no second toast.
    EXPECT_EQ(backupNow(t.host, t.hooks), std::nullopt);
    EXPECT_EQ(t.toasts, (std::vector<std::pair<std::string, bool>>{{"مجلد النسخ المحدَّد غير موجود — اختر مكان النسخة", true}}));
    EXPECT_EQ(t.dialogAsked, (std::vector<std::string>{"منشأتي_2025-03-05_14-07.tesvarbak"}));

    // No folder chosen: straight to the dialog; the chosen path is used, as a backup file.
    t.toasts.clear();
    setSetting(t.host.store, "backup.dir", "");
    t.dialogAnswer = (t.backups / "mine.tesvarbak").string();
    EXPECT_EQ(backupNow(t.host, t.hooks), t.dialogAnswer);
    EXPECT_TRUE(t.toasts.empty());
    EXPECT_EQ(localBackupItemsIn(*t.dialogAnswer), 2);
    // A chosen name without the ending gets it added: `mine` becomes `mine.tesvarbak`. That file
    // exists from the step before, so choosing it again also writes over an existing backup.
    t.dialogAnswer = (t.backups / "mine").string();
    EXPECT_EQ(backupNow(t.host, t.hooks), (t.backups / "mine.tesvarbak").string());

    // A screen that has gone shows nothing.
    t.hooks.screenShown = [] { return false; };
    setSetting(t.host.store, "backup.dir", (t.folder.path() / "deleted").string());
    t.dialogAnswer.reset();
    EXPECT_EQ(backupNow(t.host, t.hooks), std::nullopt);
    EXPECT_TRUE(t.toasts.empty());
}

// Two refusals that reach the caller differently: a missing gateway throws a DbException, while
// the older link to a server returns empty and shows a toast.
TEST(LocalBackup, WithoutADatabaseOrOnTheOlderLink) {
    LocalBackup t;
    // This host has a profile that names a real company file but no gateway. The path alone is not
    // enough for a backup.
    testing::TestCompanyHost none(false);
    none.setProfile({.mode = DbMode::local, .path = t.companyPath});
    try {
        backupNow(none, t.hooks);
        ADD_FAILURE() << "no failure";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "لا يوجد اتصال بقاعدة البيانات");
    }
    testing::TestDataServer server;
    testing::TestCompanyHost legacy(false);
    legacy.setProfile({.mode = DbMode::remote, .baseUrl = server.url(), .company = "acme"});
    legacy.store.setGateway(std::make_shared<LegacyMirrorDatabase>(
        t.folder.file("mirror.db"), std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, "acme")));
    // Refused even though the mirror is a local file that could be copied. The first host's
    // failure was thrown and not shown, so the shared toast list holds this one message.
    EXPECT_EQ(backupNow(legacy, t.hooks), std::nullopt);
    EXPECT_EQ(t.toasts, (std::vector<std::pair<std::string, bool>>{{"قاعدة البيانات على خادم — النسخ الاحتياطي يُدار من الخادم", true}}));
}

TEST(LocalBackup, ServerCopyStreamsTheServerDatabaseIntoThisComputersFolder) {
    testing::TestHome home;
    LocalBackup t;
    testing::TestDataServer server;
    const DatabaseProfile remote{.mode = DbMode::remote, .baseUrl = server.url(), .apiKey = testing::TestDataServer::kKey,
                                 .company = testing::TestDataServer::kCompany};
    testing::TestCompanyHost host(false);
    host.setProfile(remote);
    auto gateway = gatewayForProfile(remote);
    gateway->open();
    prepareCompanyDatabase(*gateway, {.companyName = "مؤسسة الخادم", .managerPassword = "pw"}, {}, true);
    host.store.setGateway(gateway);
    // The device code is set before the folder key is built below, because for a server profile
    // the key contains that code.
    host.store.setDeviceCode("PC-ONE");
    setAuditGateway(gateway);
    // A decoy under the plain key. The copy landing in `backups` proves that a server profile
    // reads the key made for this computer.
    setSetting(host.store, "backup.dir", (t.folder.path() / "not-this-one").string());
    setSetting(host.store, backupFolderSettingKey(host), t.backups.string());
    setSetting(host.store, "company.name", "مؤسسة الخادم");
    const std::optional<std::string> copy = backupNow(host, t.hooks);
    ASSERT_TRUE(copy) << (t.toasts.empty() ? "" : t.toasts[0].first);
    EXPECT_EQ(fs::path(*copy).parent_path(), t.backups);
    EXPECT_EQ(fs::path(*copy).filename().string(), "مؤسسة الخادم_2025-03-05_14-07.tesvarbak");
    // A second connection straight to the server, so the copy is compared with what the server
    // holds and not with what the gateway reports.
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    {
        const fs::path unpacked = t.folder.path() / "server-copy.db";
        unpackBackupFile(*copy, unpacked, std::nullopt);
        LocalDatabase::Options own;
        own.separateConnection = true;
        LocalDatabase file(unpacked.string(), own);
        file.open();
        // Without this check, two empty tables would have equal counts and the comparison below
        // would pass without proving that anything was copied.
        EXPECT_GT(queryInt(file, "SELECT COUNT(*) FROM accounts"), 0);
        EXPECT_EQ(queryInt(file, "SELECT COUNT(*) FROM accounts"), queryInt(direct, "SELECT COUNT(*) FROM accounts"));
        file.close();
    }
    EXPECT_EQ(direct.query("SELECT details FROM audit_log WHERE action = 'backup'").at(0).text("details"),
              *copy + " ← " + server.url());
    // The audit log lets go of the gateway before it is closed, so nothing is logged through a
    // closed connection.
    setAuditGateway(nullptr);
    gateway->close();
}

// An upload needs two things together: a schedule of `onClose` or `both`, and a linked account.
// Dropping either one gives false and no upload.
TEST(LocalBackup, DriveBackupAtCloseRunsOnlyWhenTheScheduleAsks) {
    LocalBackup t;
    const struct {
        const char* schedule;
        bool linked;
        bool uploads;
    } cases[] = {{"onClose", true, true}, {"both", true, true}, {"daily", true, false}, {"manual", true, false},
                 {"onClose", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.schedule) + (c.linked ? " linked" : " unlinked"));
        // The cases share one fixture, so the account and token of the case before are removed
        // first. Otherwise the unlinked case would still find the link made earlier.
        t.prefs().remove("gdrive.email");
        t.secrets.deleteSecret("gdrive.refresh_token");
        if (c.linked) t.link();
        t.prefs().setText("gdrive.schedule", c.schedule);
        // The drive's counter keeps growing over the cases, so each one is judged by the
        // difference.
        const int before = t.drive->uploads;
        EXPECT_EQ(backupToDriveAtClose(t.host, t.service), c.uploads);
        EXPECT_EQ(t.drive->uploads - before, c.uploads ? 1 : 0);
    }
}

TEST(LocalBackup, DriveBackupAtCloseGivesUpAtItsLimitSilently) {
    LocalBackup t;
    t.link();
    t.prefs().setText("gdrive.schedule", "onClose");
    std::promise<void> release, ended;
    // A shared future can be copied, which the hook needs: it is stored as a function object, and
    // a lambda holding a plain future could not be copied.
    auto released = release.get_future().share();
    t.drive->beforeUpload = [released] { released.wait(); };
    // An empty status is taken as the end of the run. A promise can be fulfilled once, so a second
    // empty status would throw. The lambda refers to local variables, which is why the test has to
    // wait for the run before it returns.
    t.service->addListener([&](const std::string& s) {
        if (s.empty()) ended.set_value();
    });
    // The run is held in its upload; a limit that has already passed gives up on it.
    EXPECT_FALSE(backupToDriveAtClose(t.host, t.service, std::chrono::milliseconds(0)));
    EXPECT_TRUE(t.toasts.empty());
    // The upload must be released before the wait on the next line. In the opposite order the run
    // would stay held and the test would hang.
    release.set_value();
    ended.get_future().wait();
    // A busy service is not asked again.
    EXPECT_FALSE(t.service->busy());
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// After a local backup and an encrypted Drive backup, no secret of the link or the password is in the device
// preferences, the program's log or the audit log.
TEST(LocalBackup, SecretsStayInTheSecretStore) {
    LocalBackup t;
    t.link();
    // These values are distinctive texts, so finding one later in a file or log can't be a
    // coincidence.
    t.secrets.writeSecret("gdrive.client_secret", "client-secret-GOCSPX-31");
    t.secrets.writeSecret("gdrive.backup_password", "pass-phrase-Z81");
    // With encryption on, the backup password takes part in the run, so there is a real chance for
    // it to turn up in a message.
    t.prefs().setFlag("gdrive.encrypt", true);
    t.prefs().setText("gdrive.schedule", "both");
    setSetting(t.host.store, "backup.dir", t.backups.string());

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(backupNow(t.host, t.hooks));
    auto source = t.source();
    t.service->backupToDrive(source);
    t.prefs().setText("gdrive.folder_id", "gone");  // a failing run writes its failure too
    // The first Drive backup goes through and this one fails, so both success and failure messages
    // are among the texts searched below.
    t.drive->uploadFailure = DriveRequestException("رفض Google Drive الطلب (500)", 500);
    EXPECT_ANY_THROW(t.service->backupToDrive(source));
    const std::string log = ::testing::internal::GetCapturedStderr();

    std::ifstream prefsFile(t.folder.path() / "preferences.json");
    // The file is read as raw text and not key by key, so a secret is found under whatever key it
    // might sit.
    const std::string prefs(std::istreambuf_iterator<char>(prefsFile), {});
    // Proves that the file was found and holds the outcome of a run. An unreadable file would give
    // an empty text, and every search for a secret in it would pass. The audit text gets the same
    // kind of check below.
    EXPECT_NE(prefs.find("gdrive.last_msg"), std::string::npos);
    std::string audit;
    for (const Row& r : t.company->query("SELECT action, entity, details FROM audit_log"))
        audit += r.text("action") + "|" + r.text("entity") + "|" + r.text("details") + "\n";
    EXPECT_NE(audit.find("backup"), std::string::npos);
    for (const char* secret : {"refresh-token-9f8e7d", "client-secret-GOCSPX-31", "pass-phrase-Z81"}) {
        EXPECT_EQ(prefs.find(secret), std::string::npos) << secret;
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        EXPECT_EQ(audit.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
}  // namespace tesvar
