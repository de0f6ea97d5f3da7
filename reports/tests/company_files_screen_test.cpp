// The company files screen and its two dialogs, offscreen: what each shows and what its buttons hand back.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "core/text/translation.h"
#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "company/profiles/profile_store.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_home.h"
#include "reports/screens/reports_screens.h"
#include "ui/shell/screen_registry.h"
#include "reports/screens/company_files_screen.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

// Every test here starts in Arabic, since the expected texts are Arabic, and with the feedback
// sound off; a test that needs English switches after SetUp.
class CompanyFilesScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        setFeedbackSoundOn(false);
        setUiLanguage("ar");
    }
    void TearDown() override {
        // Background work is settled first, while the sound is still off.
        testing::settleBackground();
        setFeedbackSoundOn(true);
    }
};

// Runs the event loop until the condition holds (the screen's load is queued on it); a generous limit only
// ends a test that would otherwise hang.
bool waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer limit;
    limit.start();
    // The condition is tested before any event is processed, so one that already holds returns at
    // once. A false result means that 60,000 ms went by; callers wrap the call in ASSERT_TRUE so
    // that they don't go on to use a widget that never came.
    while (!condition()) {
        if (limit.elapsed() > 60'000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Presses the dialog's button once it shows.
template <class Dialog>
void pressWhenShown(std::function<void(Dialog&)> press) {
    // The timer is only queued here and fires once an event loop runs, which is the one inside
    // exec(). So this must be called before exec(), which blocks until the dialog ends. It fires a
    // single time and looks for a visible dialog of the type, because a finished one may still
    // exist: the close test holds an accepted CloseYearDialog while it cancels a second. The press
    // function is copied into the timer, so the caller's temporary may go.
    QTimer::singleShot(0, [press] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) return press(*d);
    });
}

TEST_F(CompanyFilesScreenTest, TheAddDialogStartsFromItsPrefillAndHandsBackWhatWasTyped) {
    // The entry's fields are title, year and path, so only the year is filled in. The two empty
    // fields show placeholders, and the title's placeholder is built from that year.
    AddCompanyFileDialog dialog(AddCompanyFileEntry{"", "2026", ""});
    EXPECT_EQ(dialog.width(), 460);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "إضافة ملف");
    EXPECT_EQ(dialog.yearField()->text().toStdString(), "2026");
    EXPECT_EQ(dialog.titleField()->placeholderText().toStdString(), "قاعدة بيانات السنة 2026");
    EXPECT_EQ(dialog.pathField()->placeholderText().toStdString(), "/path/Tesvar.db");
    EXPECT_EQ(dialog.addButton()->text().toStdString(), "إضافة");
    dialog.titleField()->setText("السنة 2025");
    dialog.yearField()->setText("2025");
    dialog.pathField()->setText("/srv/a.db");
    pressWhenShown<AddCompanyFileDialog>([](AddCompanyFileDialog& d) { d.addButton()->click(); });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    // Read after exec() has returned, which shows that the typed values outlive the closing of the
    // dialog.
    const AddCompanyFileEntry e = dialog.entry();
    EXPECT_EQ(e.title, "السنة 2025");
    EXPECT_EQ(e.year, "2025");
    EXPECT_EQ(e.path, "/srv/a.db");
}

TEST_F(CompanyFilesScreenTest, TheCloseDialogShowsThePeriodAndItsRunButton) {
    CloseYearDialog dialog("2025-01-01", "2025-12-31");
    EXPECT_EQ(dialog.width(), 520);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "إقفال السنة المالية");
    EXPECT_EQ(dialog.runButton()->text().toStdString(), "تنفيذ الإقفال");
    const auto* info = dialog.findChild<QLabel*>("info");
    ASSERT_TRUE(info);
    // rfind with position 0 can match only at the start, so this tests the beginning of the text
    // and leaves the rest free to change.
    EXPECT_EQ(info->text().toStdString().rfind("قاعدة المنشأة المربوطة واحدة لكل الفروع", 0), 0u);
    // Only the end date is edited, so dates() must return the untouched start from the constructor
    // together with the typed end.
    dialog.toField()->setText("2025-06-30");
    pressWhenShown<CloseYearDialog>([](CloseYearDialog& d) { d.runButton()->click(); });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.dates(), std::make_pair(std::string("2025-01-01"), std::string("2025-06-30")));

    // A second dialog covers the other way out. Its cancel button is found by object name, so
    // renaming that object breaks the test.
    CloseYearDialog cancelled("2025-01-01", "2025-12-31");
    pressWhenShown<CloseYearDialog>([](CloseYearDialog& d) { d.findChild<QPushButton*>("cancel")->click(); });
    EXPECT_EQ(cancelled.exec(), QDialog::Rejected);
}

TEST_F(CompanyFilesScreenTest, TheScreenListsTheFilesWithTheirActions) {
    testing::TempFolder folder;
    std::vector<DatabaseProfile> registry{{.path = "/srv/main.db", .title = "الرئيسي", .year = 2026},
                                          {.path = "/srv/old 2025.db"}};
    // A copy, not a reference: the registry is erased from and cleared below, while the open
    // profile must stay valid.
    const DatabaseProfile open = registry[0];
    std::vector<std::string> removed;
    // The hooks capture the locals above by reference. The screen is declared after them and so is
    // destroyed first, which keeps the references valid for as long as it can call them.
    CompanyFilesHooks hooks;
    hooks.loadProfiles = [&] { return registry; };
    hooks.removeProfile = [&](const DatabaseProfile& p) {
        removed.push_back(p.path);
        std::erase_if(registry, [&](const auto& r) { return r.identity() == p.identity(); });
    };
    hooks.openProfile = [&] { return std::optional<DatabaseProfile>(open); };
    hooks.hasPermission = [](std::string_view) { return true; };
    CompanyFilesScreen screen(std::move(hooks));
    screen.resize(1100, 500);
    screen.show();
    // Checked before the event loop has run, while the queued load can't have finished.
    EXPECT_TRUE(screen.findChild<QWidget*>("files-busy")) << "busy until the first load";
    ASSERT_TRUE(waitUntil([&] { return screen.table() != nullptr; }));

    QTableWidget* table = screen.table();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text().toStdString(), "عنوان الملف");
    EXPECT_EQ(table->item(0, 1)->text().toStdString(), "الرئيسي — السنة 2026");
    // The second profile has neither title nor year and its file doesn't exist, so 2025 can only
    // come from the name "old 2025.db".
    EXPECT_EQ(table->item(1, 2)->text().toStdString(), "2025");
    EXPECT_EQ(table->item(0, 4)->text().toStdString(), "على هذا الجهاز (مستقل)");
    EXPECT_FALSE(table->item(0, 5)->icon().isNull()) << "the open file is marked";
    // Buttons are named by action and row index. Row 0 is the open file, so it can be neither
    // connected to again nor removed.
    EXPECT_FALSE(screen.findChild<QPushButton*>("connect-0")->isEnabled());
    EXPECT_TRUE(screen.findChild<QPushButton*>("connect-1")->isEnabled());
    EXPECT_FALSE(screen.findChild<QToolButton*>("remove-0")->isEnabled());
    EXPECT_EQ(screen.findChild<QToolButton*>("remove-1")->toolTip().toStdString(), "إزالة من القائمة");
    EXPECT_EQ(screen.findChild<QLabel*>("files-count")->text().toStdString(), "2 ملف");
    EXPECT_FALSE(screen.findChild<QPushButton*>("close-year")) << "a file's year is rolled, not closed here";
    // Optional: with TESVAR_SHOT set, a picture of the screen is saved to the path it holds. No
    // check depends on it.
    if (const char* shot = std::getenv("TESVAR_SHOT")) screen.grab().save(shot);

    // The hook runs within the click, so the removal is checked straight away, but the list is
    // loaded again later. The wait asks for table() anew and tests it for null instead of relying
    // on the pointer taken earlier.
    screen.findChild<QToolButton*>("remove-1")->click();
    EXPECT_EQ(removed, std::vector<std::string>{"/srv/old 2025.db"});
    ASSERT_TRUE(waitUntil([&] { return screen.table() && screen.table()->rowCount() == 1; }));

    // The registry is emptied behind the screen's back, so only the refresh button can bring the
    // change in. An empty list shows a label in place of rows.
    registry.clear();
    screen.findChild<QPushButton*>("refresh")->click();
    ASSERT_TRUE(waitUntil([&] { return screen.findChild<QLabel*>("files-empty") != nullptr; }));
    EXPECT_EQ(screen.findChild<QLabel*>("files-empty")->text().toStdString(), "لا ملفات مسجّلة — أضف ملفاً أو أنشئ منشأة جديدة");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// True at the first character in U+0600 to U+06FF. That block also holds the Arabic comma and
// digits, so a text with only those counts too.
bool hasArabicLetter(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) return true;
    return false;
}

// The screen in English: every label, header and button of the list reads in English.
TEST_F(CompanyFilesScreenTest, TheScreenReadsInEnglish) {
    // Set before any widget is built, so that the texts are made in English from the start.
    setUiLanguage("en");
    // One profile per mode, so the mode column is read in all three wordings. The open one is the
    // remote company, which is what brings up the close-year button; with a local file open the
    // same button is absent.
    std::vector<DatabaseProfile> registry{{.path = "/srv/main.db", .title = "Main", .year = 2026},
                                          {.mode = DbMode::shared, .path = "/mnt/share/b.db", .title = "B"},
                                          {.mode = DbMode::remote, .baseUrl = "https://db.test", .company = "acme", .title = "Server"}};
    CompanyFilesHooks hooks;
    hooks.loadProfiles = [&] { return registry; };
    hooks.openProfile = [&] { return std::optional<DatabaseProfile>(registry[2]); };
    hooks.hasPermission = [](std::string_view) { return true; };
    CompanyFilesScreen screen(std::move(hooks));
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.table() != nullptr; }));
    for (QPushButton* b : screen.findChildren<QPushButton*>()) EXPECT_FALSE(hasArabicLetter(b->text())) << b->text().toStdString();
    for (QLabel* l : screen.findChildren<QLabel*>()) EXPECT_FALSE(hasArabicLetter(l->text())) << l->text().toStdString();
    for (int c = 0; c < screen.table()->columnCount(); ++c)
        EXPECT_FALSE(hasArabicLetter(screen.table()->horizontalHeaderItem(c)->text()));
    // In the rows only column 4, the mode, is checked.
    for (int r = 0; r < screen.table()->rowCount(); ++r)
        EXPECT_FALSE(hasArabicLetter(screen.table()->item(r, 4)->text())) << r;
    EXPECT_TRUE(screen.findChild<QPushButton*>("close-year")) << "a linked company database is closed here";
    AddCompanyFileDialog add(AddCompanyFileEntry{"", "2026", ""});
    CloseYearDialog close("2025-01-01", "2025-12-31");
    // The element type is spelled out because the two addresses have different pointer types and a
    // plain braced list couldn't deduce a common one.
    for (QDialog* d : std::initializer_list<QDialog*>{&add, &close}) {
        EXPECT_FALSE(hasArabicLetter(d->windowTitle()));
        for (QLabel* l : d->findChildren<QLabel*>()) EXPECT_FALSE(hasArabicLetter(l->text())) << l->text().toStdString();
        for (QPushButton* b : d->findChildren<QPushButton*>()) EXPECT_FALSE(hasArabicLetter(b->text()));
    }
    // SetUp restores Arabic only for tests of this fixture, so the language is put back here for
    // the others.
    setUiLanguage("ar");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// The running program's session, enough for the registration: a store without a company, nobody signed in.
class FilesSession : public CompanySession {
public:
    SettingsStore& settingsStore() override { return store; }
    // With no user there is nobody to hold a right, which the test below depends on.
    std::shared_ptr<const SignedInUser> user() const override { return nullptr; }
    std::optional<DatabaseProfile> profile() const override { return DatabaseProfile{.path = "/srv/main.db"}; }
    void setProfile(const DatabaseProfile&) override {}
    bool isBooting() const override { return false; }
    void setBootStep(const std::string&) override {}
    std::string bootStep() const override { return {}; }
    void enterLoginStage() override {}
    // Handed out by reference from settingsStore(), so the session must outlive whatever was built
    // on it.
    SettingsStore store{nullptr};
};

// The menu's entry opens the screen; its actions test files.manage again, which nobody holds here.
TEST_F(CompanyFilesScreenTest, TheRegisteredScreenTestsTheRightAgain) {
    // Comes before the first use of the device's profile store. Being declared first, it is also
    // destroyed last, after the screen and the session.
    testing::TestHome home;
    deviceProfileStore().saveDatabaseProfile(DatabaseProfile{.path = "/srv/other.db", .title = "other"});
    FilesSession session;
    ScreenRegistry registry;
    registerReportsScreens(registry, session);
    ASSERT_TRUE(registry.has(ScreenRef{"CompanyFilesScreen", {}}));
    std::unique_ptr<QWidget> built(registry.build(ScreenRef{"CompanyFilesScreen", {}}));
    auto* screen = dynamic_cast<CompanyFilesScreen*>(built.get());
    ASSERT_TRUE(screen);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return !screen->state().busy(); }));
    ASSERT_EQ(screen->state().files().size(), 1u) << "the device's registry is listed";
    // Calls the state directly, so the refusal must come from the action itself and not from a
    // disabled button.
    screen->state().removeCompanyFile(screen->state().files()[0]);
    // The profiles are loaded from the store again, so this checks what is saved and not the
    // screen's own list.
    EXPECT_EQ(deviceProfileStore().loadDatabaseProfiles().size(), 1u) << "nobody signed in holds files.manage";
    // Done here as well as in TearDown, which runs only after the session, the screen and the home
    // have been destroyed.
    testing::settleBackground();
}

}  // namespace
}  // namespace tesvar
