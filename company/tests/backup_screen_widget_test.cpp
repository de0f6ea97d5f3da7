// The backup screen and its Drive card on screen, in Arabic and English, for a local file, a synced server and
// the older branch link, the card linked and not; with TESVAR_RESTORE_SHOTS set each is saved as a PNG there.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "company/backup/tests/fake_drive.h"
#include "company/screens/backup_screen.h"
#include "core/files/preferences.h"
#include "core/secrets/secret_store.h"
#include "core/testing/test_home.h"
#include "core/text/translation.h"
#include "database/gateway/legacy_mirror_database.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

// Runs eight rounds because handling one event can post others, such as a layout or a repaint,
// which a single pass could leave pending. It handles what is already queued and waits for
// nothing, so work on another thread or a later timer would not be covered.
void settle() {
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
}

// Events are settled before the variable is looked at, so the screen goes through the same steps
// whether or not pictures are wanted.
void backupShoot(QWidget* w, const std::string& name) {
    settle();
    const char* dir = std::getenv("TESVAR_RESTORE_SHOTS");
    // Unset and empty both mean no pictures; otherwise the folder is made with its missing parents
    // and "restore-local-ar" becomes restore-local-ar.png in it.
    if (!dir || !*dir) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    w->grab().save(QString::fromLocal8Bit(dir) + "/" + QString::fromStdString(name) + ".png");
}

// Searches the whole tree below root and matches the object name and the type W together, so a
// widget that kept its name but changed its class is reported like a missing one. A miss is
// recorded as a failure with the name, and null is returned.
template <class W>
W* backupChild(QWidget* root, const char* name) {
    W* w = root->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

TEST(BackupScreenView, EachDatabaseAndTheCardLinkedAndNotInBothLanguages) {
    testing::TestHome home;
    MemorySecretStore secrets;
    auto drive = std::make_shared<testing::FakeDrive>();
    auto service = std::make_shared<BackupService>(BackupPreferences(devicePreferences()), secrets,
                                                   std::make_shared<testing::FakeAuth>(), drive);
    const std::string companyFile = home.file("Tesvar.db");
    auto local = std::make_shared<LocalDatabase>(companyFile);
    local->open();
    local->execute("CREATE TABLE t (x TEXT)");
    // The blob gives the file some bulk, because the size label is compared below with this file's
    // size on disk.
    local->execute("INSERT INTO t VALUES (zeroblob(20000))");
    // The test calls open() on the local file alone; these gateways are handed to the screen
    // unopened, and no server is started for the address.
    auto server = std::make_shared<ServerDatabase>("https://data.example.com", "k", "acme");
    auto synced = std::make_shared<SyncedDatabase>(server);
    auto legacy = std::make_shared<LegacyMirrorDatabase>(home.file("mirror.db"), server);

    // linked decides the Drive account and whether a backup folder is set. folderCard is an
    // expected result: it stands for the folder card being visible and also for the create button
    // being enabled.
    struct Case {
        const char* name;
        DatabaseProfile profile;
        std::shared_ptr<DataGateway> gateway;
        bool linked;
        const char* backupText;
        bool folderCard;
    };
    // The synced and the older link are both remote profiles, yet they expect different things:
    // the synced one offers a download from the server, the older one shows the local wording on a
    // disabled button and no folder card.
    const std::vector<Case> cases{
        {"local", {.mode = DbMode::local, .path = companyFile}, local, false, "إنشاء نسخة احتياطية", true},
        {"local-linked", {.mode = DbMode::local, .path = companyFile}, local, true, "إنشاء نسخة احتياطية", true},
        {"synced", {.mode = DbMode::remote, .baseUrl = "https://data.example.com"}, synced, true,
         "تنزيل نسخة احتياطية من الخادم", true},
        {"older-link", {.mode = DbMode::remote, .baseUrl = "https://data.example.com", .offlineFirst = true, .mirrorPath = "m.db"}, legacy, false,
         "إنشاء نسخة احتياطية", false},
    };
    for (const std::string language : {"ar", "en"}) {
        const bool english = language == "en";
        // Language and direction are set before the screens of this round are built, and the
        // expected texts pass through the same translation, so one Arabic string per case serves
        // both languages.
        setUiLanguage(language);
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + language);
            // The service and the secrets are shared by all rounds, so each case has to put the
            // link state right itself: the unlinked local case of the second language comes after
            // linked ones of the first. The client id is not removed here, so it stays in the
            // preferences once a linked case has run.
            if (c.linked) {
                service->preferences().setText("gdrive.email", "owner@example.com");
                service->preferences().setText("gdrive.client_id", "1234-abc.apps.googleusercontent.com");
                secrets.writeSecret("gdrive.refresh_token", "r");
                // A fixed instant, so the recorded result does not depend on when the test runs.
                service->recordLastDriveResult(std::chrono::system_clock::from_time_t(1741170000),
                                               "Tesvar.db_2025-03-05_14-07-09.tesvarbak (12 KB)", true);
            } else {
                service->preferences().remove("gdrive.email");
                secrets.deleteSecret("gdrive.refresh_token");
            }
            BackupScreenHooks hooks;
            // Capturing c by reference is sound because it refers to an element of cases, which
            // outlives the screen built in this round.
            hooks.profile = [&c] { return std::optional<DatabaseProfile>(c.profile); };
            hooks.gateway = [&c] { return c.gateway; };
            hooks.backupFolder = [&c] { return std::string(c.linked ? "/home/owner/Backups" : ""); };
            hooks.saveBackupFolder = [](const std::string&) {};
            hooks.toast = [](const std::string&, bool) {};
            DrivePanelHooks driveHooks;
            driveHooks.service = [&] { return service; };
            // Runs the work and then its completion inside the call itself, so both are finished
            // when run returns and settle() has no other thread to wait for. done gets nullopt,
            // meaning no error text, and an exception from the work would pass straight to the
            // caller.
            driveHooks.run = [](std::function<void()> work, std::function<void(std::optional<std::string>)> done) {
                work();
                done(std::nullopt);
            };
            driveHooks.fileMode = [&c] { return c.profile.mode != DbMode::remote; };
            // The hooks are moved in, so they are built anew for each case, and no widget state
            // carries over from the screen before.
            BackupScreen screen(std::move(hooks), std::move(driveHooks));
            screen.resize(900, 1180);
            // isVisible() is true only when a widget and its ancestors are shown, so the
            // visibility checks below need the screen on display.
            screen.show();
            settle();
            EXPECT_EQ(backupChild<QPushButton>(&screen, "backup-create")->text(), trq(c.backupText));
            EXPECT_EQ(backupChild<QPushButton>(&screen, "backup-create")->isEnabled(), c.folderCard);
            EXPECT_EQ(backupChild<QGroupBox>(&screen, "backup-folder-card")->isVisible(), c.folderCard);
            EXPECT_EQ(backupChild<QLabel>(&screen, "backup-size")->isVisible(), c.profile.mode != DbMode::remote);
            // The text is compared just for the local cases, where the label is visible; the
            // expected size is read from the disk at this moment.
            if (c.profile.mode == DbMode::local) {
                EXPECT_EQ(backupChild<QLabel>(&screen, "backup-size")->text(),
                          trq(kilobytesText(std::filesystem::file_size(companyFile))));
            }
            EXPECT_EQ(backupChild<QPushButton>(&screen, "drive-link")->isVisible(), !c.linked);
            EXPECT_EQ(backupChild<QPushButton>(&screen, "drive-unlink")->isVisible(), c.linked);
            // Expected in the linked cases too: a Drive result recorded on the service does not
            // fill this log.
            EXPECT_TRUE(backupChild<QLabel>(&screen, "backup-log-empty")->isVisible());
            if (!c.linked) {
                auto* id = backupChild<QLineEdit>(&screen, "drive-client-id");
                // The field may start with the id an earlier linked case left in the preferences;
                // clearing it gives every unlinked case the same empty start.
                id->clear();
                EXPECT_FALSE(backupChild<QPushButton>(&screen, "drive-link")->isEnabled());
                id->setText("typed.apps.googleusercontent.com");
                // No settle() is needed in between, since setText emits its change signal within
                // the call.
                EXPECT_TRUE(backupChild<QPushButton>(&screen, "drive-link")->isEnabled()) << "the button follows the field";
                id->clear();
            }
            // Four cases in two languages give eight names, from restore-local-ar to
            // restore-older-link-en.
            backupShoot(&screen, std::string("restore-") + c.name + "-" + language);
        }
    }
    // Both settings hold for the whole process, so they are put back to Arabic for the tests that
    // run after this one.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
    local->close();
}

// The Drive client typed and not yet saved on this device is asked about before the tab goes; an id typed
// back to the kept one, or a client just saved, asks nothing.
TEST(BackupScreenView, LeavingAnUnsavedDriveClientAsksFirst) {
    testing::TestHome home;
    MemorySecretStore secrets;
    auto service = std::make_shared<BackupService>(BackupPreferences(devicePreferences()), secrets,
                                                   std::make_shared<testing::FakeAuth>(), std::make_shared<testing::FakeDrive>());
    // Stored before the screen is built, because the id field is expected to start from it.
    service->preferences().setText("gdrive.client_id", "kept.apps.googleusercontent.com");
    const std::string companyFile = home.file("Tesvar.db");
    auto local = std::make_shared<LocalDatabase>(companyFile);
    local->open();
    const DatabaseProfile profile{.mode = DbMode::local, .path = companyFile};
    BackupScreenHooks hooks;
    hooks.profile = [&] { return std::optional<DatabaseProfile>(profile); };
    hooks.gateway = [&] { return std::shared_ptr<DataGateway>(local); };
    hooks.backupFolder = [] { return std::string(); };
    hooks.saveBackupFolder = [](const std::string&) {};
    hooks.toast = [](const std::string&, bool) {};
    DrivePanelHooks driveHooks;
    driveHooks.service = [&] { return service; };
    driveHooks.run = [](std::function<void()> work, std::function<void(std::optional<std::string>)> done) {
        work();
        done(std::nullopt);
    };
    driveHooks.fileMode = [] { return true; };
    driveHooks.toast = [](const std::string&, bool) {};
    int secretsSaved = 0;
    // Keeps the id where the next comparison will find it, and counts the saves that carried a
    // secret; nullopt says that no secret was given.
    driveHooks.saveOAuthClient = [&](std::string_view id, std::optional<std::string_view> secret) {
        service->preferences().setText("gdrive.client_id", std::string(id));
        secretsSaved += secret.has_value();
    };
    {
        // The inner scope destroys the screen before the database it was given is closed.
        BackupScreen screen(std::move(hooks), std::move(driveHooks));
        screen.show();
        settle();
        std::vector<std::string> asked;
        bool leave = false;
        // Takes the place of a dialog: it records each question and answers with the current value
        // of leave, so the test can count the questions.
        screen.askLeave = [&](const std::string& message) {
            asked.push_back(message);
            return leave;
        };
        auto* id = backupChild<QLineEdit>(&screen, "drive-client-id");
        auto* secret = backupChild<QLineEdit>(&screen, "drive-client-secret");
        ASSERT_EQ(id->text(), QStringLiteral("kept.apps.googleusercontent.com"));
        EXPECT_FALSE(screen.hasUnsavedChanges());
        EXPECT_TRUE(screen.confirmLeave());
        id->setText("other.apps.googleusercontent.com");
        // The text goes to another id and back to the kept one with spaces around it. Nothing may
        // be asked, so the check must compare trimmed text with the kept id and not merely
        // remember that the field was touched.
        id->setText(" kept.apps.googleusercontent.com ");
        EXPECT_TRUE(screen.confirmLeave());
        EXPECT_TRUE(asked.empty());

        struct Typed {
            const char* what;
            QLineEdit* field;
            QString text;
        };
        // The order matters: saving the first row makes the other id the kept one, so in the
        // second row the secret is the one unsaved change.
        for (const Typed& t : {Typed{"id", id, "other.apps.googleusercontent.com"}, Typed{"secret", secret, "s3cret"}}) {
            SCOPED_TRACE(t.what);
            asked.clear();
            leave = false;
            t.field->setText(t.text);
            EXPECT_TRUE(screen.hasUnsavedChanges());
            EXPECT_FALSE(screen.confirmLeave());
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], "في بيانات عميل Google Drive تعديلٌ لم يُحفظ — أتتركه؟");
            // Refusing to leave must keep what was typed.
            EXPECT_EQ(t.field->text(), t.text);
            leave = true;
            // Agreeing to leave saves nothing by itself and leaves the text in place: the click
            // below still stores the typed id, as the check after the loop shows.
            EXPECT_TRUE(screen.confirmLeave());
            QMetaObject::invokeMethod(backupChild<QPushButton>(&screen, "drive-client-save"), "click");
            settle();
            EXPECT_FALSE(screen.hasUnsavedChanges());
            EXPECT_TRUE(screen.confirmLeave());
            // One question for the refusal and one for the consent; the call after the save added
            // none.
            EXPECT_EQ(asked.size(), 2u);
        }
        EXPECT_EQ(service->preferences().text("gdrive.client_id").value_or(""), "other.apps.googleusercontent.com");
        // Two saves ran, but the one for the id alone must come without a secret, so the count is
        // 1.
        EXPECT_EQ(secretsSaved, 1);
    }
    local->close();
}

}  // namespace
}  // namespace tesvar
