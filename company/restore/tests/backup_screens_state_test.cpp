// The backup screen's state per kind of database, its log and busy rules, and the Drive card's state over a
// backup service with an in-process Drive.

#include <gtest/gtest.h>

#include "company/backup/tests/backup_fixture.h"
#include "company/backup/tests/fake_drive.h"
#include "core/secrets/secret_store.h"
#include "access/audit/audit_log.h"
#include "company/backup/snapshot.h"
#include "company/drive/drive_panel_state.h"
#include "company/restore/backup_screen_state.h"
#include "company/restore/tests/restore_fixture.h"
#include "core/errors/errors.h"
#include "core/files/preferences.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"

namespace tesvar {
namespace {

// Drives one BackupScreenState through hooks that read and write plain fields, so a test sets a
// field and then calls the state as the screen would. The hooks look the fields up at each call,
// which lets a test change profile, answers or rights halfway. They capture `this`: a Screen must
// stay at the address it was constructed at, because a copy's hooks would still work on the first
// object.
struct Screen {
    std::optional<DatabaseProfile> profile;
    std::shared_ptr<DataGateway> gateway;
    std::string folder;
    std::vector<std::pair<std::string, bool>> toasts;
    std::vector<std::string> asked;
    bool confirmAnswer = true;
    std::optional<std::string> chosenFile = "/backups/copy.db";
    // Empty means the backup was cancelled. The name's "منشأتي_" part is what the fileSize hook
    // below matches, so a rename here would also lose the size in the log line.
    std::optional<std::string> backupPath = "/backups/منشأتي_2025-03-05_14-07.tesvarbak";
    // One entry per run of the local backup or file restore hook, taken while the work is going
    // on; false means the buttons were off at that moment.
    std::vector<bool> enabledDuringWork;
    int restores = 0;
    bool administrator = true;
    std::vector<std::function<void()>> heldRuns;  // restores a test lets finish later
    bool holdRuns = false;
    std::shared_ptr<BackupScreenState> state;

    Screen() {
        BackupScreenHooks h;
        h.profile = [this] { return profile; };
        h.gateway = [this] { return gateway; };
        h.backupFolder = [this] { return folder; };
        h.saveBackupFolder = [this](const std::string& f) { folder = f; };
        h.runLocalBackup = [this] {
            // `state` is still null when this lambda is made and is read at the call, which comes
            // through the state itself. With the "or", a false entry proves that both groups of
            // buttons were off.
            enabledDuringWork.push_back(state->actionsEnabled() || state->folderButtonsEnabled());
            return backupPath;
        };
        h.confirm = [this](const std::string& title, const std::string&, const std::string&) {
            asked.push_back(title);
            return confirmAnswer;
        };
        h.chooseBackupFile = [this] { return chosenFile; };
        h.administrator = [this] { return administrator; };
        h.chooseFolder = [] { return std::optional<std::string>("/mnt/backups"); };
        h.toast = [this](const std::string& t, bool e) { toasts.emplace_back(t, e); };
        h.restoreFile = [this](const std::string&) {
            ++restores;
            enabledDuringWork.push_back(state->actionsEnabled());
            return RestoreOutcome{};
        };
        h.restoreServer = [this](SyncedDatabase&, const std::string&) {
            ++restores;
            return RestoreOutcome{};
        };
        h.fileSize = [](const std::string& p) -> std::optional<std::uintmax_t> {
            if (p == "/data/Tesvar.db") return 1536;  // 1.5 kB rounds to 2
            // 10240 / 1024 = 10, the "10 ك.ب" expected in the backup's log line.
            if (p.find("منشأتي_") != std::string::npos) return 10240;
            // No size means no such file: "/mnt/share/gone.db" ends here and the screen shows
            // "الملف غير موجود".
            return std::nullopt;
        };
        // A fixed time makes the log lines comparable as whole strings, each beginning "2025-03-05
        // 14:07".
        h.clock = [] { return testing::localTime(2025, 3, 5, 14, 7); };
        // Stands in for the background runner: work, then completion, on the calling thread.
        // Completion gets no error text, and nothing is caught, so an exception from the work
        // would reach the test itself.
        h.run = [this](std::function<void()> work, std::function<void(std::optional<std::string>)> done) {
            // Captured by value, since a held job runs after this hook has returned and its
            // parameters are gone.
            auto job = [work, done] {
                work();
                done(std::nullopt);
            };
            // A held job keeps the completion back along with the work, so the state hears of no
            // end and must stay busy until the test calls the job.
            if (holdRuns) heldRuns.push_back(job);
            else job();
        };
        state = std::make_shared<BackupScreenState>(std::move(h));
    }
};

TEST(BackupScreenState, EachKindOfDatabaseGetsItsCardsTextsAndButtons) {
    testing::TestHome home;
    // The test opens none of these gateways; their kind is what counts. The local one is "x.db"
    // while the rows expect the profile's path, so a location taken from the gateway would fail.
    auto local = std::make_shared<LocalDatabase>(home.file("x.db"));
    auto synced = std::make_shared<SyncedDatabase>(std::make_shared<ServerDatabase>("http://127.0.0.1:9", "k", "c"));
    auto bare = std::make_shared<ServerDatabase>("http://127.0.0.1:9", "k", "c");
    struct Case {
        const char* name;
        std::optional<DatabaseProfile> profile;
        std::shared_ptr<DataGateway> gateway;
        std::string mode, location;
        std::optional<std::string> size;
        bool folderCard;
        std::string backupText, restoreText;
        bool enabled;
        std::string note;
    };
    // The profile's mode alone does not settle a row: "synced server" and "older branch link" are
    // both remote, and the gateway behind them decides whether backup and restore are offered.
    const std::vector<Case> cases{
        {"local file", DatabaseProfile{.mode = DbMode::local, .path = "/data/Tesvar.db"}, local, "على هذا الجهاز (مستقل)",
         "/data/Tesvar.db", "2 كيلوبايت", true, "إنشاء نسخة احتياطية", "استعادة من ملف", true,
         "الاستعادة تحتفظ بنسخة أمان من الملف الأصلي في مجلّد البرنامج."},
        {"deleted shared file", DatabaseProfile{.mode = DbMode::shared, .path = "/mnt/share/gone.db"}, local,
         "مجلد مشترك على الشبكة المحلية", "/mnt/share/gone.db", "الملف غير موجود", true, "إنشاء نسخة احتياطية",
         "استعادة من ملف", true, "الاستعادة تحتفظ بنسخة أمان بجانب الملف الأصلي باسم «.before-restore»."},
        {"synced server", DatabaseProfile{.mode = DbMode::remote, .baseUrl = "https://data.example.com"}, synced,
         "خادم أو دومين (REST API)", "https://data.example.com", std::nullopt, true, "تنزيل نسخة احتياطية من الخادم",
         "استعادة نسخة إلى قاعدة المنشأة", true,
         "النسخة تنزل من قاعدة المنشأة على الخادم كاملةً. والاستعادة تستبدلها للفروع كلّها، وتُحفظ السابقة على الخادم جانباً."},
        {"older branch link", DatabaseProfile{.mode = DbMode::remote, .baseUrl = "https://old.example.com"}, bare,
         "خادم أو دومين (REST API)", "https://old.example.com", std::nullopt, false, "إنشاء نسخة احتياطية", "استعادة من ملف",
         false, "قاعدة البيانات على خادم — نفّذ النسخ الاحتياطي من الخادم نفسه."},
        {"no profile", std::nullopt, nullptr, "—", "—", std::nullopt, false, "إنشاء نسخة احتياطية", "استعادة من ملف", false,
         "قاعدة البيانات على خادم — نفّذ النسخ الاحتياطي من الخادم نفسه."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Screen per row, so no log line or setting carries over and the empty log shows
        // that reading the texts records nothing.
        Screen s;
        s.profile = c.profile;
        s.gateway = c.gateway;
        const BackupScreenState& st = *s.state;
        EXPECT_EQ(st.storageModeText(), c.mode);
        EXPECT_EQ(st.locationText(), c.location);
        EXPECT_EQ(st.sizeText(), c.size);
        EXPECT_EQ(st.folderCardShown(), c.folderCard);
        EXPECT_EQ(st.backupButtonText(), c.backupText);
        EXPECT_EQ(st.restoreButtonText(), c.restoreText);
        EXPECT_EQ(st.actionsEnabled(), c.enabled);
        EXPECT_EQ(st.noteText(), c.note);
        EXPECT_TRUE(st.log().empty());
    }
    // A remote profile with a null gateway: asking for the server behind the sync throws, but the
    // backup button must turn the same situation into an error toast and let no exception out.
    Screen remoteWithoutGateway;
    remoteWithoutGateway.profile = DatabaseProfile{.mode = DbMode::remote, .baseUrl = "https://x"};
    EXPECT_THROW(remoteWithoutGateway.state->serverBehindSync(), DbException);
    remoteWithoutGateway.state->createBackup();
    EXPECT_EQ(remoteWithoutGateway.toasts.back(),
              std::make_pair(std::string(backup_screen_texts::kServerManaged), true));
}

TEST(BackupScreenState, BackupsAndRestoresLogNewestFirstAndDisableEverythingWhileTheyRun) {
    testing::TestHome home;
    Screen s;
    s.profile = DatabaseProfile{.mode = DbMode::local, .path = "/data/Tesvar.db"};
    s.gateway = std::make_shared<LocalDatabase>(home.file("x.db"));
    // Two backups in the same minute give two identical lines; both must stay in the log, which is
    // not thinned of duplicates.
    s.state->createBackup();
    s.state->createBackup();
    s.backupPath.reset();  // cancelled: no line
    s.state->createBackup();
    s.state->restore();
    // Two backups and one restore; the cancelled backup adds nothing. The size is asserted first
    // because the next lines index into the log.
    ASSERT_EQ(s.state->log().size(), 3u);
    EXPECT_EQ(s.state->log()[0], "2025-03-05 14:07 — استُعيدت النسخة: /backups/copy.db");
    EXPECT_EQ(s.state->log()[1], "2025-03-05 14:07 — نسخة احتياطية (10 ك.ب): /backups/منشأتي_2025-03-05_14-07.tesvarbak");
    // Four entries for three log lines: the cancelled backup also ran its hook, which records
    // before it returns the empty path. The fourth is the restore.
    EXPECT_EQ(s.enabledDuringWork, (std::vector<bool>{false, false, false, false}));
    EXPECT_FALSE(s.state->busy());
    EXPECT_EQ(s.asked, std::vector<std::string>{"استعادة نسخة احتياطية"});
    EXPECT_EQ(std::count(s.toasts.begin(), s.toasts.end(), std::make_pair(std::string("تم إنشاء النسخة الاحتياطية"), false)), 2);

    s.confirmAnswer = false;
    s.state->restore();
    // Put back to true so that the next attempt can be stopped by the missing file alone, not by
    // the question.
    s.confirmAnswer = true;
    s.chosenFile.reset();
    s.state->restore();
    EXPECT_EQ(s.restores, 1) << "a refused question or a cancelled dialog restores nothing";
    s.administrator = false;
    // With a file chosen and the question answered yes, the missing right is the one thing left to
    // stop this restore.
    s.chosenFile = "/backups/copy.db";
    // Counted here because the attempts above have asked questions too; what matters is that the
    // refused one adds none.
    const std::size_t questions = s.asked.size();
    s.state->restore();
    EXPECT_EQ(s.toasts.back(), std::make_pair(std::string(restore_texts::kAdminOnly), true));
    EXPECT_EQ(s.asked.size(), questions) << "nothing is asked of a user who may not restore";
    EXPECT_EQ(s.restores, 1);
    s.administrator = true;

    EXPECT_FALSE(s.state->clearFolderShown());
    EXPECT_EQ(s.state->folderText(), "لم يُحدَّد — يُسأل عن المكان في كل نسخة");
    // The state saves through one hook and reads back through another, so the texts follow the
    // stored folder. An empty string is the stored form of "no folder", as clearing shows below.
    s.state->chooseFolder();
    EXPECT_EQ(s.folder, "/mnt/backups");
    EXPECT_EQ(s.toasts.back(), std::make_pair(std::string("تُحفظ النسخ الاحتياطية الآن في: /mnt/backups"), false));
    EXPECT_TRUE(s.state->clearFolderShown());
    s.state->clearFolder();
    EXPECT_EQ(s.folder, "");
    EXPECT_FALSE(s.state->clearFolderShown());
    // A restore runs off the UI thread: the screen stays busy until it is done, and logs then.
    s.holdRuns = true;
    s.chosenFile = "/backups/later.db";
    s.state->restore();
    EXPECT_TRUE(s.state->busy());
    EXPECT_FALSE(s.state->actionsEnabled());
    EXPECT_FALSE(s.state->folderButtonsEnabled());
    s.state->restore();  // refused while busy
    // The second restore never reached the run hook. Asserted, because front() on an empty vector
    // is undefined.
    ASSERT_EQ(s.heldRuns.size(), 1u);
    // Runs the work and then the completion, which frees the screen and adds the fourth line to
    // the three from before.
    s.heldRuns.front()();
    EXPECT_FALSE(s.state->busy());
    EXPECT_EQ(s.state->log().size(), 4u);
    // Rounding is to the nearest kilobyte, halves up: 1535 / 1024 is just under 1.5 and gives 1,
    // 1536 / 1024 is exactly 1.5 and gives 2.
    EXPECT_EQ(kilobytesText(1535), "1 كيلوبايت");
    EXPECT_EQ(kilobytesText(1536), "2 كيلوبايت");
}

struct Panel : ::testing::Test {
    testing::TestHome home;
    MemorySecretStore secrets;
    std::shared_ptr<testing::FakeDrive> drive = std::make_shared<testing::FakeDrive>();
    std::shared_ptr<BackupService> service = std::make_shared<BackupService>(
        BackupPreferences(devicePreferences()), secrets, std::make_shared<testing::FakeAuth>(), drive);
    std::vector<std::pair<std::string, bool>> toasts;
    std::vector<std::string> passwordsAsked;
    // Empty is a cancelled password dialog, and also the starting value: a test that needs a
    // password must set one.
    std::optional<std::string> passwordAnswer;
    std::vector<std::string> savedClients;
    std::vector<std::pair<std::string, std::string>> audits;
    bool fileMode = true;
    std::vector<std::function<void()>> heldWork;  // work a test lets finish later
    bool holdWork = false;
    std::shared_ptr<DrivePanelState> state;

    void SetUp() override {
        DrivePanelHooks h;
        h.service = [this] { return service; };
        // Unlike the runner in Screen, this one turns an exception into the error text handed to
        // the completion, which is how the panel learns of a failure. The completion runs outside
        // the try, so its own exceptions are not taken for failed work.
        h.run = [this](std::function<void()> work, std::function<void(std::optional<std::string>)> done) {
            auto job = [work, done] {
                std::optional<std::string> error;
                try {
                    work();
                } catch (const std::exception& e) {
                    error = e.what();
                }
                done(error);
            };
            if (holdWork) heldWork.push_back(job);
            else job();
        };
        h.toast = [this](const std::string& t, bool e) { toasts.emplace_back(t, e); };
        h.confirm = [](const std::string&, const std::string&, const std::string&) { return true; };
        h.askPassword = [this](const std::string& title, bool) {
            passwordsAsked.push_back(title);
            return passwordAnswer;
        };
        // Keeps the id exactly as handed over, spaces included, and stores it in the service's
        // preferences, where the panel finds it at the next read. The view is copied into a string
        // because it need not outlive the call.
        h.saveOAuthClient = [this](std::string_view id, std::optional<std::string_view>) {
            savedClients.emplace_back(id);
            service->preferences().setText("gdrive.client_id", std::string(id));
        };
        // Leaves behind the address and the refresh token, without any browser. The unlink hook
        // must remove the same two values, or the account would still look linked.
        h.link = [this](BackupService& s) {
            s.preferences().setText("gdrive.email", "owner@example.com");
            secrets.writeSecret("gdrive.refresh_token", "r");
            return std::string("owner@example.com");
        };
        h.unlink = [this](BackupService& s) {
            s.preferences().remove("gdrive.email");
            secrets.deleteSecret("gdrive.refresh_token");
        };
        h.fileMode = [this] { return fileMode; };
        // No company is open in this fixture: no path, no gateway, no snapshot source. A restore
        // that gets past its questions therefore fails, which the last fixture test relies on.
        h.companyPath = [] { return std::string(); };
        h.localGateway = [] { return std::shared_ptr<LocalDatabase>(); };
        h.snapshotSource = [] { return std::unique_ptr<SnapshotSource>(); };
        h.audit = [this](const std::string& a, const std::string& d) { audits.emplace_back(a, d); };
        state = std::make_shared<DrivePanelState>(std::move(h));
    }
};

TEST_F(Panel, TheLinkButtonFollowsTheClientIdAndAnUnsavedIdIsSavedBeforeLinking) {
    EXPECT_FALSE(state->loaded());
    state->load();
    EXPECT_TRUE(state->loaded());
    EXPECT_FALSE(state->linked());
    EXPECT_EQ(state->accountText(), "غير مربوط");
    EXPECT_TRUE(state->clientSectionOpen());
    EXPECT_FALSE(state->linkEnabled());
    state->clientIdField = "  typed-id  ";
    // Typed text is enough to enable linking, although nothing has been saved yet; linkAccount
    // saves it first.
    EXPECT_TRUE(state->linkEnabled());
    state->linkAccount();
    EXPECT_EQ(savedClients, std::vector<std::string>{"  typed-id  "});
    EXPECT_TRUE(state->linked());
    EXPECT_EQ(state->accountText(), "owner@example.com");
    // The notice to continue in the browser must come before the link's result, so it is looked
    // for at the front and the result at the back.
    EXPECT_EQ(toasts.front().first, drive_panel_texts::kContinueInBrowser);
    EXPECT_EQ(toasts.back(), std::make_pair(std::string("رُبط حساب Google: owner@example.com"), false));
    EXPECT_TRUE(state->actionsEnabled());

    state->listBackups();
    // Tests that a list was fetched, not that it has entries. Without it the check after unlinking
    // could pass on a list that never existed.
    ASSERT_TRUE(state->backups());
    state->unlinkAccount();
    EXPECT_FALSE(state->linked());
    EXPECT_FALSE(state->backups()) << "the list goes with the link";
    EXPECT_EQ(state->clientIdField, "  typed-id  ") << "typed text survives a reload";
}

TEST_F(Panel, EncryptionAsksForAPasswordOnceAndKeepsItWhenSwitchedOff) {
    state->load();
    passwordAnswer.reset();
    state->setEncrypt(true);
    EXPECT_FALSE(state->encrypt()) << "a cancelled dialog leaves the switch off";
    passwordAnswer = "secret6";
    state->setEncrypt(true);
    EXPECT_TRUE(state->encrypt());
    EXPECT_TRUE(state->passwordSaved());
    EXPECT_EQ(secrets.readSecret("gdrive.backup_password"), "secret6");
    EXPECT_TRUE(state->changePasswordShown());
    state->setEncrypt(false);
    EXPECT_EQ(secrets.readSecret("gdrive.backup_password"), "secret6");
    state->setEncrypt(true);
    // Three switches to on, two questions: the cancelled one and the answered one. The third finds
    // the saved password.
    EXPECT_EQ(passwordsAsked.size(), 2u) << "a saved password is not asked again";

    // The limit is six characters: five are refused, six pass. The second argument is the repeated
    // entry, and nullopt means there is none to compare.
    EXPECT_EQ(checkBackupPassword("12345", std::nullopt), std::string(drive_panel_texts::kPasswordShort));
    EXPECT_EQ(checkBackupPassword("123456", std::nullopt), std::nullopt);
    EXPECT_EQ(checkBackupPassword("كلمةسر", std::nullopt), std::nullopt) << "six Arabic letters are six characters";
    EXPECT_EQ(checkBackupPassword("123456", std::string("123457")), std::string(drive_panel_texts::kPasswordsDiffer));
    // Seven characters with the spaces, five without: trimming would make this too short, so
    // passing shows that the spaces count.
    EXPECT_EQ(checkBackupPassword(" 12345 ", std::string(" 12345 ")), std::nullopt) << "kept as typed, not trimmed";
}

TEST_F(Panel, ScheduleKeptCountLastResultAndFootnote) {
    state->load();
    EXPECT_EQ(state->schedule(), CloudSchedule::daily);
    state->setSchedule(CloudSchedule::both);
    EXPECT_EQ(service->preferences().text("gdrive.schedule"), "both");
    EXPECT_EQ(state->keepShown(), 10);
    state->setKeep(30);
    EXPECT_EQ(state->keepShown(), 30);
    // Written past setKeep, as a preference could hold any number; the card falls back to 10 for
    // display.
    service->preferences().setInteger("gdrive.keep", 12);
    EXPECT_EQ(state->keepShown(), 10) << "a count that is not offered shows as 10";
    EXPECT_EQ(state->lastResultText(), "لم تُؤخذ نسخة بعد");
    service->recordLastDriveResult(testing::localTime(2025, 3, 5, 9, 30), "x.tesvarbak (3 KB)", true);
    EXPECT_EQ(state->lastResultText(), "2025-03-05 09:30 — نجحت: x.tesvarbak (3 KB)");
    EXPECT_EQ(state->lastResultOk(), true);
    EXPECT_NE(state->footnote().find("مخزن الأسرار"), std::string::npos);
    // The hook is asked at each call, so the same panel changes its buttons and footnote without a
    // reload.
    fileMode = false;
    EXPECT_FALSE(state->restoreButtonsShown());
    EXPECT_EQ(state->footnote(), "قاعدة البيانات على خادم — تُرفع نسخة منه إلى Drive، والاستعادة تجري على الخادم نفسه.");
}

TEST_F(Panel, WhileWorkRunsEveryButtonIsOffAndTheServiceStatusShows) {
    state->load();
    // The id is both typed and stored, so the disabled link button below can be put down to the
    // running work and not to a missing id.
    state->clientIdField = "id";
    service->preferences().setText("gdrive.client_id", "id");
    holdWork = true;
    state->linkAccount();
    EXPECT_TRUE(state->working());
    EXPECT_FALSE(state->linkEnabled());
    EXPECT_FALSE(state->settingsEnabled());
    EXPECT_FALSE(state->unlinkEnabled());
    state->listBackups();  // refused while busy
    ASSERT_EQ(heldWork.size(), 1u);
    heldWork.front()();
    EXPECT_FALSE(state->working());

    // A scheduled backup (the service busy on its own) shows its status and disables the card.
    int redraws = 0;
    // `redraws` is captured by reference, so the service must not notify once this test body has
    // ended. At least one call is expected, not an exact count, as the number of notifications per
    // status is not part of the rule.
    service->addListener([&](const std::string&) { ++redraws; });
    service->setBackupStatus("الرفع إلى Google Drive");
    EXPECT_EQ(state->statusText(), "الرفع إلى Google Drive");
    EXPECT_GE(redraws, 1);
}

TEST_F(Panel, ARestoreOfTheServerCardIsRefusedAndAnEncryptedOneUsesTheSavedPassword) {
    state->load();
    fileMode = false;
    // The "enc" property marks the backup as encrypted and makes the panel look for a password
    // before restoring.
    DriveFile f{.id = "f1", .name = "a.tesvarbak", .appProperties = {{"enc", "1"}}};
    // Refused before any password question: the list checked further down holds one title, from
    // the later call in file mode.
    state->restoreBackup(f);
    EXPECT_EQ(toasts.back(), std::make_pair(std::string("الاستعادة غير متاحة في نمط الخادم"), true));
    fileMode = true;
    passwordAnswer.reset();
    state->restoreBackup(f);
    EXPECT_EQ(passwordsAsked, std::vector<std::string>{drive_panel_texts::kEncryptedAsk});
    EXPECT_FALSE(state->busy()) << "a cancelled password dialog changes nothing";
    // The same key that setEncrypt saves under, so a password set for making backups also opens
    // them, and the count of questions stays at one.
    secrets.writeSecret("gdrive.backup_password", "saved-pw");
    state->restoreBackup(f);  // no company open here: fails with the restore's prefix
    EXPECT_EQ(passwordsAsked.size(), 1u);
    // rfind with position 0 is a "starts with" test: the prefix is fixed, the cause after it is
    // left open.
    EXPECT_EQ(toasts.back().first.rfind(restore_texts::kFailedPrefix, 0), 0u);
    EXPECT_FALSE(state->busy());
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// The card's restore as the program runs it: a Drive backup downloaded, staged, swapped in by the same
// finishing step as a file restore, with its audit row in the restored file and the safety copy named.
TEST_F(Panel, ADriveBackupIsRestoredOverTheOpenCompanyAndRecorded) {
    namespace fs = std::filesystem;
    const fs::path company = home.root() / "Tesvar.db";
    const fs::path other = home.root() / "other.db";
    // The tag becomes the item name, which later tells the two files apart: "fromdrive" must end
    // up in the company file and "current" in the safety copy.
    testing::makeCompanyFile(other, "fromdrive");
    testing::makeCompanyFile(company, "current");
    // Links the account by hand with the two values the fixture's link hook would write, since
    // this test has its own hooks.
    service->preferences().setText("gdrive.email", "owner@example.com");
    secrets.writeSecret("gdrive.refresh_token", "r");
    FileSnapshotSource source(other.string(), nullptr);
    service->backupToDrive(source);
    const std::vector<DriveFile> listed = service->listDriveBackups();
    // Asserted because listed[0] is restored and named below.
    ASSERT_EQ(listed.size(), 1u);

    testing::TestCompanyHost host{false};
    // Id 1 is the administrator in the template file too, so the audit row written after the swap
    // refers to a user the restored file has. The context keeps pointers to `host` and `admin`;
    // both must outlive it.
    SignedInUser admin = testing::restoreUser(1, true);
    RestoreContext context = testing::testRestoreContext(host, admin, toasts);
    // The company is open when the restore begins, so the panel has to go through closing it,
    // swapping the file and opening it again.
    openCompanyDatabase(host, {.mode = DbMode::local, .path = company.string()}, false, {}, context.opening);

    // Separate hooks, because the fixture's report no open company. Those left unset here must not
    // be reached on this path: calling an empty std::function throws.
    DrivePanelHooks h;
    h.service = [this] { return service; };
    h.run = [](std::function<void()> work, std::function<void(std::optional<std::string>)> done) {
        std::optional<std::string> error;
        try {
            work();
        } catch (const std::exception& e) {
            error = e.what();
        }
        done(error);
    };
    h.toast = context.toast;
    h.confirm = [](const std::string&, const std::string&, const std::string&) { return true; };
    h.fileMode = [] { return true; };
    h.companyPath = [&] { return company.string(); };
    // Looked up at each call, since the restore replaces the host's gateway and a kept pointer
    // would be the closed one. The cast gives null for a gateway that is not a local file.
    h.localGateway = [&host] { return std::dynamic_pointer_cast<LocalDatabase>(host.store.gateway()); };
    h.finishRestore = [&context](RestoreJob& job, const std::string& details) {
        return finishRestore(context, job, "restore_cloud", details);
    };
    auto panel = std::make_shared<DrivePanelState>(std::move(h));
    panel->load();
    panel->restoreBackup(listed[0]);

    ASSERT_NE(host.store.gateway(), nullptr);
    // Asks the gateway the host has after the restore, so it proves both the swap and the
    // reopening. One row, as makeCompanyFile adds one item by default.
    EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM items WHERE name = 'fromdrive'"), 1);
    const Rows audit = host.store.gateway()->query("SELECT user_id, details FROM audit_log WHERE action = 'restore_cloud'");
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0][std::size_t{0}].toText(), "1");
    EXPECT_EQ(audit[0][std::size_t{1}].toText().rfind(listed[0].name + " — ", 0), 0u);
    // Guards the index below: with fewer than two toasts, size() - 2 would wrap round to a huge
    // unsigned number. The success message comes first, the place of the safety copy last.
    ASSERT_GE(toasts.size(), 2u);
    EXPECT_EQ(toasts[toasts.size() - 2], std::make_pair(std::string(restore_texts::kRestored), false));
    EXPECT_EQ(toasts.back().first.rfind(drive_panel_texts::kSafetyPrefix, 0), 0u);
    // What follows the prefix is the path itself; opening it shows that the named copy exists and
    // holds the replaced company's items.
    const std::string safety = toasts.back().first.substr(std::string(drive_panel_texts::kSafetyPrefix).size());
    EXPECT_EQ(testing::itemTags(safety), "current;");
    EXPECT_FALSE(panel->busy());
    // The audit gateway is set for the whole program, so it is cleared here; otherwise later tests
    // would find the closed database of this one.
    host.store.gateway()->close();
    setAuditGateway(nullptr);
}

}  // namespace
}  // namespace tesvar
