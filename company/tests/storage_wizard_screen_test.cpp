/*
 * Drives the company setup wizard through its widgets, by mouse and by keyboard, and checks the
 * outcome in the wizard's state, the stage of AppState, the database file and the saved
 * preferences. One QApplication serves the whole run, while the fixture gives each of its tests a
 * fresh TestHome and AppState. Helpers find widgets by object name, so renaming a widget in the
 * screen breaks the tests here. Dialogs are replaced by callbacks, which must be set before the
 * press that would open them. Creating a database or trying a connection ends later than the
 * click, so tests wait for a state change before reading results. Interface language and layout
 * direction outlive a test, so a test that changes them sets them back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "access/auth/password_digest.h"
#include "app/state/app_state.h"
#include "database/gateway/connection_link.h"
#include "company/profiles/profile_store.h"
#include "company/screens/storage_wizard.h"
#include "core/testing/temp_folder.h"
#include "dataserver/testing/test_server.h"
#include "company/tests/storage_wizard_test_support.h"
#include "core/files/preferences.h"
#include "core/testing/test_home.h"
#include "ui/tests/ui_screens_test_util.h"
#include "core/text/translation.h"
#include "ui/widgets/brand_header.h"
#include "ui/widgets/form_controls.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::sqlText;
using testing::waitUntil;
using testing::wizardServices;

// Widgets need a QApplication, so it is made before the first test and never deleted.
// Right-to-left is the direction the tests start from; the arrow key test depends on it.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
        // must be static: plain locals would dangle once SetUp returns.
        static int argc = 1;
        static char name[] = "company_screens_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
        QApplication::setLayoutDirection(Qt::RightToLeft);
        QFont font = QApplication::font();
        font.setFamilies({"Noto Sans Arabic", "Noto Naskh Arabic", "DejaVu Sans"});
        QApplication::setFont(font);
    }
};
// Runs during static initialisation, so the environment is known before the tests start.
// GoogleTest takes ownership of the object; deleting it here as well would free it twice.
[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment());

// Finds a descendant by object name and type W; a widget with the right name but another class
// counts as not found. The check is an EXPECT because the ASSERT macros return without a value and
// so do not compile in a function that returns one. The failure prints the name that was looked
// for.
template <class W = QWidget>
W* child(QWidget* root, const char* name) {
    W* w = root->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Types into the focused field the way a keyboard does: one key event per character (any script).
void typeInto(QWidget* field, const QString& text, bool replace = true) {
    field->setFocus();
    // Ctrl+A and Backspace clear what the field already holds, such as the proposed path or
    // company name. Without this the text would be added to the old value.
    if (replace) QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (replace) QTest::keyClick(field, Qt::Key_Backspace);
    for (const QChar ch : text) {
        // QTest::keyClicks works from key codes for ASCII characters, so other scripts take the
        // route below. For "شركتي.db" the five Arabic letters are sent as hand-made events and
        // ".db" goes through keyClicks.
        if (ch.unicode() < 128) {
            QTest::keyClicks(field, QString(ch));
            continue;
        }
        // No Qt key code is needed: a text field inserts the text carried by the press event. The
        // release follows so that the field sees a complete keystroke.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field, &release);
    }
}

void clickCard(QWidget* root, const char* name) {
    auto* card = child<WizardChoiceCard>(root, name);
    // The click goes to the radio button inside the card, the same control whose focus and arrow
    // keys the keyboard test uses.
    QTest::mouseClick(card->radio(), Qt::LeftButton);
}

// A disabled button ignores a click, so the check names the button instead of letting a later
// expectation fail without a clue. ASSERT leaves only this helper; the calling test goes on.
void press(QWidget* root, const char* name) {
    auto* button = child<QPushButton>(root, name);
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

QString shotFolder() {
    const char* dir = std::getenv("TESVAR_WIZARD_SHOTS");
    // An unset variable and an empty one both give an empty string, which switches the screenshots
    // off.
    return dir && *dir ? QString::fromLocal8Bit(dir) : QString();
}

void shoot(QWidget* w, const QString& name) {
    const QString dir = shotFolder();
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    // Lets pending layout and paint events run, so the picture shows the state the test has just
    // reached. A few rounds are made because handling one event can post another.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    w->grab().save(dir + "/" + name + ".png");
}

class StorageWizardScreen : public ::testing::Test {
protected:
    // Declared before app, so it is built first and destroyed last: the home outlasts the
    // AppState.
    testing::TestHome home;
    AppState app;
};

// Walks the four steps with the mouse and typed text, then reads the new database to confirm that
// what was typed is what was stored.
TEST_F(StorageWizardScreen, FilledThroughItsWidgetsItCreatesTheCompanyAndEndsAtLogin) {
    app.setStage(AppStage::setup);
    StorageSetupWizard wizard(app, "تسفار", nullptr, wizardServices());
    wizard.resize(820, 860);
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));

    // Shown afresh with the proposed file in the documents folder.
    EXPECT_EQ(wizard.state().step(), 0);
    EXPECT_EQ(wizard.state().path(), (home.documents() / "Tesvar" / "Tesvar.db").string());
    EXPECT_EQ(child<QLabel>(&wizard, "brandSubtitle")->text(), "معالج التأسيس");
    EXPECT_TRUE(child<QLabel>(&wizard, "stepName0")->styleSheet().contains("bold"));
    EXPECT_FALSE(child<QPushButton>(&wizard, "wizardBack")->isVisible());

    // Choosing shared first makes the click on local a real change; otherwise the second check
    // would pass even if clicking did nothing.
    clickCard(&wizard, "modeCard_shared");
    EXPECT_EQ(wizard.state().mode(), DbMode::shared);
    clickCard(&wizard, "modeCard_local");
    EXPECT_EQ(wizard.state().mode(), DbMode::local);
    shoot(&wizard, "wizard-step1-storage");
    press(&wizard, "wizardNext");
    EXPECT_EQ(wizard.state().step(), 1);

    const std::string file = home.file("company/شركتي.db");
    // The Arabic file name also checks that a path outside ASCII survives from the field to the
    // file opened by the queries at the end.
    typeInto(child(&wizard, "pathField"), QString::fromStdString(file));
    EXPECT_EQ(wizard.state().path(), file);
    EXPECT_TRUE(child<QLabel>(&wizard, "fileNote")->text().contains("دون المساس ببياناته"));
    EXPECT_FALSE(child(&wizard, "perTerminal")->isVisible());
    shoot(&wizard, "wizard-step2-location-local");
    press(&wizard, "wizardNext");
    EXPECT_EQ(wizard.state().step(), 2);

    typeInto(child(&wizard, "companyName"), "مؤسسة الاختبار");
    typeInto(child(&wizard, "currencyCode"), "USD");
    typeInto(child(&wizard, "currencyName"), "دولار");
    typeInto(child(&wizard, "fractionRatio"), "1000");
    EXPECT_EQ(wizard.state().companyName(), "مؤسسة الاختبار");
    shoot(&wizard, "wizard-step3-company");
    press(&wizard, "wizardNext");
    EXPECT_EQ(wizard.state().step(), 3);

    clickCard(&wizard, "chartCard_blank");
    EXPECT_EQ(wizard.state().chart(), StorageSetupWizardState::Chart::blank);
    // Streamed text is printed on failure; it gives the reason the box is expected to be disabled.
    EXPECT_FALSE(child<LabeledCheckbox>(&wizard, "migrate")->isEnabled()) << "no migration wizard to open yet";
    // The last step uses the same button under another caption, so this pointer stays good for the
    // password checks below.
    auto* next = child<QPushButton>(&wizard, "wizardNext");
    EXPECT_EQ(next->text(), "تأسيس القاعدة والدخول");
    EXPECT_FALSE(next->isEnabled());
    typeInto(child(&wizard, "managerPassword"), "Pass-123");
    EXPECT_FALSE(next->isEnabled()) << "not before the password is typed a second time";
    // One character short of the password: a near match must keep the button disabled and show the
    // problem label, and completing it must undo both.
    typeInto(child(&wizard, "managerPasswordConfirmation"), "Pass-12");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(child<QLabel>(&wizard, "passwordProblem")->isVisible());
    typeInto(child(&wizard, "managerPasswordConfirmation"), "Pass-123");
    EXPECT_TRUE(next->isEnabled());
    EXPECT_FALSE(child<QLabel>(&wizard, "passwordProblem")->isVisible());
    std::vector<std::string> shownCodes;
    // Stands in for the window that shows the recovery code. It collects the codes, so the test
    // can check both how often it was called and the code itself.
    wizard.setRecoveryCodeShower([&](QWidget*, const std::string& code, const std::string& company) {
        shownCodes.push_back(code);
        EXPECT_EQ(company, "مؤسسة الاختبار");
    });
    shoot(&wizard, "wizard-step4-chart");
    press(&wizard, "wizardNext");

    // An ASSERT, since the queries below make sense only once the company exists. A refusal would
    // leave the stage at setup and end here after the time limit.
    ASSERT_TRUE(waitUntil([&] { return app.stage() == AppStage::login; }, 120000));
    testing::settleBackground();
    EXPECT_FALSE(wizard.state().error()) << wizard.state().error()->arabic();
    // The manager's recovery code is shown once, and it is the one recovery will ask for.
    ASSERT_EQ(shownCodes.size(), 1u);
    // The database holds a hash, so the shown code is verified against it rather than compared as
    // text.
    EXPECT_TRUE(verifyRecoveryCode(sqlText(file, "SELECT recovery_hash FROM users WHERE username = 'admin'"), shownCodes[0]));

    EXPECT_EQ(sqlText(file, "SELECT v FROM settings WHERE k = 'company.name'"), "مؤسسة الاختبار");
    // Joining the columns with '|' lets one query check the code, name and ratio typed in step
    // three.
    EXPECT_EQ(sqlText(file, "SELECT code || '|' || name || '|' || frac_ratio FROM currencies WHERE is_base = 1"),
              "USD|دولار|1000");
    // The blank chart leaves no accounts, yet the roles are still filled in. Adding or removing a
    // built-in role means changing the 29 below.
    EXPECT_EQ(sqlText(file, "SELECT COUNT(*) FROM accounts"), "0");
    EXPECT_EQ(sqlText(file, "SELECT COUNT(*) FROM roles"), "29");
    EXPECT_TRUE(verifyPassword(sqlText(file, "SELECT password_hash FROM users WHERE username = 'admin'"), "Pass-123"));
    // The new database must also be remembered on the device as the current connection, under the
    // same path that was typed.
    const auto current = nlohmann::json::parse(*devicePreferences().text(kCurrentConnectionKey));
    EXPECT_EQ(current["path"], file);
    // Checks the settings held in memory by the running app, apart from the rows in the file: the
    // login stage must already know the company.
    EXPECT_EQ(app.settingsStore().snapshot()->at("company.name"), "مؤسسة الاختبار");
}

// Repeats the path to login without a mouse. The cards run local, shared, remote, and both arrow
// directions and both ends are tried.
TEST_F(StorageWizardScreen, TheKeyboardAloneChoosesWithArrowsAndGoesOnWithEnterToTheFinish) {
    app.setStage(AppStage::setup);
    StorageSetupWizard wizard(app, "تسفار", nullptr, wizardServices());
    wizard.resize(820, 860);
    wizard.show();
    // hasFocus() is true only inside the active window, so the window is activated before focus is
    // given and waited for.
    QApplication::setActiveWindow(&wizard);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));

    // The arrows move the choice between the storage cards; the ends stay put.
    QRadioButton* local = child<WizardChoiceCard>(&wizard, "modeCard_local")->radio();
    local->setFocus();
    ASSERT_TRUE(waitUntil([&] { return local->hasFocus(); }));
    QTest::keyClick(local, Qt::Key_Down);
    EXPECT_EQ(wizard.state().mode(), DbMode::shared);
    QRadioButton* shared = child<WizardChoiceCard>(&wizard, "modeCard_shared")->radio();
    EXPECT_TRUE(shared->hasFocus());
    EXPECT_TRUE(shared->isChecked());
    QTest::keyClick(shared, Qt::Key_Left);  // right to left: Left goes on to the next card
    EXPECT_EQ(wizard.state().mode(), DbMode::remote);
    // Focus moves with the choice, so the focused widget is asked for anew before each key. Here
    // remote is the last card and Down must not wrap round to local; the two Ups then go through
    // shared to local.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(wizard.state().mode(), DbMode::remote);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(wizard.state().mode(), DbMode::local);

    // Enter presses Next from the choice and from every field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(wizard.state().step(), 1);
    const std::string file = home.file("company/keys.db");
    typeInto(child(&wizard, "pathField"), QString::fromStdString(file));
    QTest::keyClick(child(&wizard, "pathField"), Qt::Key_Return);
    EXPECT_EQ(wizard.state().step(), 2);
    typeInto(child(&wizard, "companyName"), "مؤسسة المفاتيح");
    QTest::keyClick(child(&wizard, "companyName"), Qt::Key_Enter);
    EXPECT_EQ(wizard.state().step(), 3);

    // Without a confirmed password Finish cannot be pressed: Enter moves on to the next field instead; with
    // both fields filled alike, Enter finishes.
    int codesShown = 0;
    wizard.setRecoveryCodeShower([&](QWidget*, const std::string&, const std::string&) { ++codesShown; });
    auto* password = child(&wizard, "managerPassword");
    auto* confirmation = child(&wizard, "managerPasswordConfirmation");
    password->setFocus();
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(wizard.state().step(), 3);
    // Finishing would change the stage, so an unchanged stage shows that Enter did not start the
    // creation.
    EXPECT_EQ(app.stage(), AppStage::setup);
    typeInto(password, "Pass-123");
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(app.stage(), AppStage::setup) << "the confirmation is still empty";
    typeInto(confirmation, "Pass-123");
    QTest::keyClick(confirmation, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return app.stage() == AppStage::login; }, 120000));
    testing::settleBackground();
    EXPECT_EQ(codesShown, 1);
    EXPECT_EQ(sqlText(file, "SELECT v FROM settings WHERE k = 'company.name'"), "مؤسسة المفاتيح");
}

// Goes through the location step for shared and then remote, going back in between to change the
// mode. No company is created, so the stage is left alone.
TEST_F(StorageWizardScreen, TheLocationStepFollowsTheModeAndTheLinkFillsTheServerFields) {
    StorageSetupWizard wizard(app, "تسفار", nullptr, wizardServices());
    wizard.resize(820, 900);
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));

    clickCard(&wizard, "modeCard_shared");
    press(&wizard, "wizardNext");
    EXPECT_TRUE(child(&wizard, "sharedHint")->isVisible());
    EXPECT_TRUE(child(&wizard, "sharedNote")->isVisible());
    EXPECT_EQ(child<QPushButton>(&wizard, "fileTestButton")->text(), "اختبار");
    auto* explanation = child<QLabel>(&wizard, "perTerminalExplanation");
    EXPECT_EQ(explanation->text(), "الترقيم مشترك: جهاز يأخذ 100 والآخر 101 بلا تعارض. وهو الأنسب لأغلب المحلات.");
    QTest::mouseClick(child<LabeledCheckbox>(&wizard, "perTerminal")->box(), Qt::LeftButton);
    // The numbering choice is waited for before the explanation is read, because the text depends
    // on it.
    ASSERT_TRUE(testing::waitUntil([&] { return wizard.state().perTerminalNumbering(); }));
    EXPECT_TRUE(explanation->text().startsWith("لكل جهاز سلسلته من ١"));
    shoot(&wizard, "wizard-step2-location-shared");

    press(&wizard, "wizardBack");
    clickCard(&wizard, "modeCard_remote");
    press(&wizard, "wizardNext");
    auto* next = child<QPushButton>(&wizard, "wizardNext");
    // The address field starts with the bare scheme, which is not enough to go on; filling in the
    // link is what enables the button.
    EXPECT_FALSE(next->isEnabled()) << "only https:// in the address";
    // The link comes from the same builder the program offers, so the test follows its format
    // without spelling it out.
    const std::string link =
        buildConnectionLink({.url = "https://srv.example/data", .apiKey = "k-9", .company = "acme", .branch = "الرياض"});
    typeInto(child(&wizard, "linkField"), QString::fromStdString(link));
    EXPECT_EQ(child<AppTextField>(&wizard, "serverAddress")->text(), "https://srv.example/data");
    EXPECT_EQ(child<AppTextField>(&wizard, "apiKey")->text(), "k-9");
    EXPECT_EQ(child<AppTextField>(&wizard, "serverCompany")->text(), "acme");
    EXPECT_EQ(child<QLabel>(&wizard, "linkStatus")->text(), QString::fromUtf8("المنشأة: \u2068acme\u2069  ·  الفرع: الرياض"));
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(child<QPushButton>(&wizard, "remoteTestButton")->text(), "اختبار الاتصال");
    shoot(&wizard, "wizard-step2-location-server");
}

TEST_F(StorageWizardScreen, AFolderWithSeveralFilesAsksWhichOneAndARefusalShowsInRed) {
    testing::TempFolder folder;
    // Creates empty files; each stream is a temporary that closes at the end of its statement,
    // before the wizard looks in the folder.
    for (const char* name : {"Alpha 2023.db", "Beta.db"}) std::ofstream(folder.path() / name).flush();
    StorageSetupWizard wizard(app, "تسفار", nullptr, wizardServices());
    wizard.resize(820, 860);
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    QStringList offered;
    QString title;
    wizard.setFolderPicker([&](QWidget*) { return std::optional<QString>(QString::fromStdString(folder.path().string())); });
    // Records what was offered and answers with a zero-based index. Of the three captions, 0 is
    // Alpha, 1 is Beta and 2 is a new file, so answering 1 must lead to Beta.db.
    wizard.setFileChooser([&](QWidget*, const QString& t, const QStringList& captions) {
        title = t;
        offered = captions;
        return std::optional<int>(1);
    });
    press(&wizard, "wizardNext");
    press(&wizard, "chooseFolder");
    EXPECT_EQ(title, "في المجلّد أكثر من ملف — أيّها تفتح؟");
    EXPECT_EQ(offered, (QStringList{"Alpha 2023 · 2023", "Beta", "ملف جديد في هذا المجلّد"}));
    EXPECT_EQ(wizard.state().path(), (folder.path() / "Beta.db").string());

    // On Linux no file can be created under /proc/1, even by root, so the refusal does not depend
    // on who runs the tests. The two presses still go through: the path is refused at the finish,
    // not at the location step.
    typeInto(child(&wizard, "pathField"), "/proc/1/Tesvar.db");
    press(&wizard, "wizardNext");
    press(&wizard, "wizardNext");
    typeInto(child(&wizard, "managerPassword"), "Pass-123");
    typeInto(child(&wizard, "managerPasswordConfirmation"), "Pass-123");
    press(&wizard, "wizardNext");
    // Waits on busy() because a refused creation does not change the stage.
    ASSERT_TRUE(waitUntil([&] { return !wizard.state().busy(); }, 20000));
    testing::settleBackground();
    auto* error = child<QLabel>(&wizard, "wizardError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().startsWith(QString::fromUtf8("لا يمكن الكتابة في المجلّد «\u2068/proc/1\u2069»")))
        << error->text().toStdString();
    EXPECT_EQ(wizard.state().step(), 3);
    // This test never sets a stage, so the app must still be at its starting one, booting.
    EXPECT_EQ(app.stage(), AppStage::booting);
    shoot(&wizard, "wizard-step4-refusal");
}

// Tries a right and a wrong key against a running test server, then checks that showing the wizard
// again forgets what was entered.
TEST_F(StorageWizardScreen, TheTestButtonReachesTheDataServerAndTheWizardStartsAfreshWhenShownAgain) {
    testing::TestDataServer server;
    StorageSetupWizard wizard(app, "تسفار", nullptr, wizardServices());
    wizard.resize(820, 860);
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    clickCard(&wizard, "modeCard_remote");
    press(&wizard, "wizardNext");
    const std::string link = buildConnectionLink(
        {.url = server.url(), .apiKey = testing::TestDataServer::kKey, .company = testing::TestDataServer::kCompany});
    typeInto(child(&wizard, "linkField"), QString::fromStdString(link));
    press(&wizard, "remoteTestButton");
    auto* result = child<QLabel>(&wizard, "remoteTestResult");
    ASSERT_TRUE(waitUntil([&] { return !result->text().isEmpty(); }, 30000));
    EXPECT_EQ(result->text(), "تم الاتصال بنجاح ✔");
    EXPECT_TRUE(child<QPushButton>(&wizard, "remoteTestButton")->isEnabled());

    typeInto(child(&wizard, "apiKey"), "not-the-key");
    press(&wizard, "remoteTestButton");
    // The label may still hold the success text of the first attempt, so waiting for text alone
    // could end too early; busy() must be over too.
    ASSERT_TRUE(waitUntil([&] { return !result->text().isEmpty() && !wizard.state().busy(); }, 30000));
    EXPECT_TRUE(result->text().startsWith("تعذّر الاتصال: ")) << result->text().toStdString();

    // Hiding and showing again must reset the step, the mode and the fields, so a key typed
    // earlier does not come back with the window.
    wizard.hide();
    wizard.show();
    EXPECT_EQ(wizard.state().step(), 0);
    EXPECT_EQ(wizard.state().mode(), DbMode::local);
    EXPECT_EQ(wizard.state().serverAddress(), "https://");
    EXPECT_EQ(child<AppTextField>(&wizard, "apiKey")->text(), "");
}

TEST(BrandHeader, ShowsTheMarkTheBrandAndTheSubtitleInTheInterfaceLanguage) {
    // Without a subtitle the header falls back to its default line, and the title to the brand
    // name.
    BrandHeader plain(false, std::nullopt);
    EXPECT_EQ(plain.subtitleLabel()->text(), "المحاسبة · المستودعات · التصنيع");
    EXPECT_EQ(plain.titleLabel()->text(), "تسفار");
    EXPECT_EQ(plain.logo()->size(), QSize(44, 44));
    EXPECT_TRUE(plain.logo()->drawnFallback());
    const QImage mark = plain.logo()->grab().toImage();
    // In a mark 44 wide, x = 22 is the middle and y = 2 is close to the top edge, where the
    // background shows rather than the drawing.
    EXPECT_EQ(mark.pixelColor(22, 2), QColor(0x14, 0x14, 0x14)) << "the dark square behind the mark";

    setUiLanguage("en");
    BrandHeader english(false, std::string("معالج التأسيس"), "تسفار للفنادق");
    // Set back before the checks: the header took its texts when it was built, so they stay
    // English. The Arabic strings passed in act as the keys for translation.
    setUiLanguage("ar");
    EXPECT_EQ(english.titleLabel()->text(), "Tesvar Hotels");
    EXPECT_EQ(english.subtitleLabel()->text(), "Setup wizard");
}

// Renders each step in English too, for the screenshots of the report.
TEST_F(StorageWizardScreen, EnglishScreensCarryNoArabicText) {
    setUiLanguage("en");
    QApplication::setLayoutDirection(Qt::LeftToRight);
    {
        StorageSetupWizard wizard(app, "تسفار", nullptr, wizardServices());
        wizard.resize(820, 860);
        wizard.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
        EXPECT_EQ(child<QLabel>(&wizard, "stepName0")->text(), "Storage type");
        EXPECT_EQ(child<QPushButton>(&wizard, "wizardNext")->text(), "Next");
        shoot(&wizard, "wizard-en-step1");
        clickCard(&wizard, "modeCard_shared");
        press(&wizard, "wizardNext");
        EXPECT_TRUE(child<QLabel>(&wizard, "sharedNote")->text().contains("connects"));
        shoot(&wizard, "wizard-en-step2-shared");
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar

#include "ui/tests/clipped_texts.h"

namespace tesvar {
namespace {

// Looks for cut texts in both languages, in all three modes and at every step, with the window at
// a fixed size.
TEST_F(StorageWizardScreen, NoLabelOrButtonOfAnyStepOrModeIsCutInEitherLanguageAt1280By720) {
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "en" ? Qt::LeftToRight : Qt::RightToLeft);
        app.setStage(AppStage::setup);
        StorageSetupWizard wizard(app, "تسفار", nullptr, wizardServices());
        wizard.resize(1280, 720);
        wizard.show();
        for (const DbMode mode : {DbMode::local, DbMode::shared, DbMode::remote}) {
            // One wizard serves the three modes, so it goes back to the first step before the next
            // mode is set.
            wizard.restart();
            wizard.state().setMode(mode);
            for (int step = 0; step < StorageSetupWizardState::kStepCount; ++step) {
                // Mode and step are changed in the state and not through the widgets, so the
                // screen has to be refreshed, and its events handled, before the texts are
                // measured.
                wizard.refresh();
                QApplication::processEvents();
                // ADD_FAILURE does not stop the test, so one run lists all the cut texts with the
                // language, mode and step where they appear.
                for (const testing::ClippedText& c : testing::clippedTexts(&wizard))
                    ADD_FAILURE() << language << " mode " << static_cast<int>(mode) << " step " << step << ": "
                                  << c.widget.toStdString() << " \"" << c.text.toStdString() << "\" needs " << c.needed
                                  << " px, has " << c.available;
                // Moves on after measuring, and not past the last step.
                if (step + 1 < StorageSetupWizardState::kStepCount) wizard.state().next();
            }
        }
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
