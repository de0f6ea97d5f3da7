/*
 * Drives the real login page inside a shown root view and checks both sides of each step: the page
 * or message the user sees and the stage and user held in the app state. The fixture opens a
 * company before each test, and the tests then act through the page's own fields and buttons,
 * found by object name. Sign-in is answered later through the event loop, so page changes are
 * waited for rather than read at once. The three tests cover sign-in with sign-out and lock, the
 * first password of a company that has none, and leaving for the connection set-up.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include "access/audit/audit_log.h"
#include "access/screens/login_screen.h"
#include "app/screens/root_view.h"
#include "app/start/boot.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "app/tests/company_fixture.h"
#include "core/text/translation.h"

#include "ui/testing/qt_application.h"
#include "ui/tests/ui_screens_test_util.h"

namespace tesvar {
namespace {

QApplication& loginFlowApplication() { return testing::qtApplication(); }

bool loginFlowWaitUntil(const std::function<bool()>& condition) { return testing::waitUntil(condition); }

class LoginFlowTest : public ::testing::Test, public testing::NewCompany {
protected:
    void SetUp() override {
        loginFlowApplication();
        // Expected messages are compared as Arabic text, and one test switches to English, so the
        // language is set again before each test.
        setUiLanguage("ar");
        root.resize(1000, 700);
        // Qt reports a child as visible only when its window is shown, and errorShown() and the
        // field checks rely on isVisible().
        root.show();
        open(state);
        QApplication::processEvents();
    }
    // Also runs after the test whose button has already closed the company, so closeCompany must
    // accept a state with nothing open.
    void TearDown() override { closeCompany(state); }

    // Looked up afresh on each call; null whenever another page is current.
    LoginScreen* login() { return qobject_cast<LoginScreen*>(root.currentWidget()); }
    // Types into the real fields and presses the button, then waits for the answer.
    void signIn(const std::string& name, const std::string& password) {
        LoginScreen* screen = login();
        // A failed ASSERT here leaves only signIn, not the test that called it.
        ASSERT_NE(screen, nullptr) << root.currentWidget()->objectName().toStdString();
        screen->findChild<QLineEdit*>("loginUserName")->setText(QString::fromStdString(name));
        screen->findChild<QLineEdit*>("loginPassword")->setText(QString::fromStdString(password));
        screen->findChild<QPushButton*>("loginButton")->click();
        // The click must leave the screen busy when it returns; otherwise the wait below would end
        // at once, before any answer.
        ASSERT_TRUE(screen->state().busy());
        ASSERT_TRUE(loginFlowWaitUntil([&] { return !screen->state().busy(); }));
        QApplication::processEvents();
    }
    std::string errorShown() {
        LoginScreen* screen = login();
        if (!screen) return "(no login screen)";
        auto* box = screen->findChild<QWidget*>("loginErrorBox");
        // The box's visibility decides, so text left in a hidden label does not count as an error.
        return box->isVisible() ? screen->findChild<QLabel*>("loginError")->text().toStdString() : "";
    }

    QApplication& app = loginFlowApplication();  // before any widget
    // Members are built in this order and destroyed in reverse: the state exists before the root
    // view receives it and outlives it.
    AppState state;
    RootView root{state, [] {}};
};

TEST_F(LoginFlowTest, TheManagerSignsInSignsOutAndFiveFailuresLockTheName) {
    ASSERT_EQ(state.stage(), AppStage::login);
    ASSERT_NE(login(), nullptr);
    EXPECT_EQ(login()->findChild<QLabel*>("loginCompany")->text().toStdString(), "شركة الاختبار");

    signIn("admin", testing::kManagerPassword);
    ASSERT_TRUE(loginFlowWaitUntil([&] { return root.currentWidget()->objectName() == "homePage"; }));
    EXPECT_EQ(state.stage(), AppStage::ready);
    ASSERT_NE(state.user(), nullptr);
    EXPECT_EQ(state.user()->username, "admin");
    EXPECT_EQ(auditUserId(), state.user()->id);

    signOut(state);
    ASSERT_TRUE(loginFlowWaitUntil([&] { return root.currentWidget()->objectName() == "loginPage"; }));
    EXPECT_EQ(login()->findChild<QLineEdit*>("loginPassword")->text(), "") << "the next user starts with empty fields";
    EXPECT_EQ(login()->findChild<QLineEdit*>("loginUserName")->text(), "");
    EXPECT_EQ(login()->findChild<QLabel*>("loginCompany")->text().toStdString(), "شركة الاختبار") << "same company";

    // Attempts 1 to 5 each still get the plain wrong-password message, the fifth included; the
    // lock first shows on the sixth try, which uses the right password.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        signIn("admin", "not the password");
        EXPECT_EQ(errorShown(), "كلمة المرور غير صحيحة") << attempt;
        EXPECT_EQ(state.stage(), AppStage::login);
    }
    signIn("admin", testing::kManagerPassword);
    EXPECT_EQ(errorShown(), "محاولاتٌ خاطئةٌ كثيرة — أعد بعد 15 دقيقة") << "locked, even with the right password";
    EXPECT_EQ(state.stage(), AppStage::login);
    EXPECT_EQ(state.user(), nullptr);

    setUiLanguage("en");
    // No new sign-in is made, so the lock error has to survive the rebuild and be worded again in
    // the new language.
    login()->rebuild();
    EXPECT_EQ(errorShown(), "Too many wrong attempts — try again in 15 minutes");
    setUiLanguage("ar");
}

// A profile written by hand names a file that does not exist yet: the boot makes the company, whose
// administrator has no password. The empty password is right, yet the shell opens only once a new one is set.
TEST_F(LoginFlowTest, TheFirstSignInToACompanyMadeWithoutAPasswordSetsOne) {
    // SetUp has already opened the fixture's company; it is closed so that the boot starts from a
    // state with none open.
    closeCompany(state);
    BootDependencies boot;
    boot.loadCurrentConnection = [this] { return std::optional(DatabaseProfile{.path = folder.file("hand.db"), .title = "يدوي"}); };
    boot.opening = opening();
    bootApp(state, boot);
    ASSERT_FALSE(state.bootError());
    ASSERT_TRUE(loginFlowWaitUntil([&] { return login() != nullptr && state.stage() == AppStage::login; }));

    signIn("admin", "");
    EXPECT_EQ(state.stage(), AppStage::login) << "no shell with the empty password";
    EXPECT_EQ(state.user(), nullptr);
    EXPECT_EQ(errorShown(), "عيّن كلمة مرور جديدة قبل الدخول");
    LoginScreen* screen = login();
    auto* newPassword = screen->findChild<QLineEdit*>("loginNewPassword");
    auto* confirmation = screen->findChild<QLineEdit*>("loginConfirmation");
    ASSERT_TRUE(newPassword->isVisible());
    ASSERT_TRUE(confirmation->isVisible());
    EXPECT_EQ(newPassword->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(screen->findChild<QLineEdit*>("loginUserName")->isEnabled()) << "the checked name stays";
    EXPECT_EQ(screen->findChild<QPushButton*>("loginButton")->text().toStdString(), "تعيين كلمة المرور");

    // Five characters, one short of the minimum, and the same in both fields, so length is the
    // only ground for refusal. The message is read right after the click, without waiting: this
    // check must answer at once.
    newPassword->setText("abc12");
    confirmation->setText("abc12");
    screen->findChild<QPushButton*>("loginButton")->click();
    EXPECT_EQ(errorShown(), "كلمةُ المرور 6 أحرفٍ على الأقلّ");
    // Six characters pass the length rule, which leaves the differing last character as the only
    // ground.
    newPassword->setText("abc123");
    confirmation->setText("abc124");
    screen->findChild<QPushButton*>("loginButton")->click();
    EXPECT_EQ(errorShown(), "الكلمتان غير متطابقتين");
    EXPECT_EQ(state.stage(), AppStage::login);

    // The first field still holds "abc123", so changing the confirmation alone makes the two
    // match.
    confirmation->setText("abc123");
    screen->findChild<QPushButton*>("loginButton")->click();
    ASSERT_TRUE(loginFlowWaitUntil([&] { return root.currentWidget()->objectName() == "homePage"; }));
    EXPECT_EQ(state.user()->username, "admin");

    signOut(state);
    ASSERT_TRUE(loginFlowWaitUntil([&] { return root.currentWidget()->objectName() == "loginPage"; }));
    EXPECT_FALSE(login()->findChild<QLineEdit*>("loginNewPassword")->isVisible()) << "the next sign-in is a plain one";
    // The empty password that was right before must now be refused as wrong, and this single
    // failure must not block the correct sign-in after it.
    signIn("admin", "");
    EXPECT_EQ(errorShown(), "كلمة المرور غير صحيحة");
    signIn("admin", "abc123");
    ASSERT_TRUE(loginFlowWaitUntil([&] { return root.currentWidget()->objectName() == "homePage"; }));
}

TEST_F(LoginFlowTest, ChangeClosesTheCompanyAndOpensTheConnectionSetUp) {
    ASSERT_NE(login(), nullptr);
    login()->findChild<QPushButton*>("loginChange")->click();
    ASSERT_TRUE(loginFlowWaitUntil([&] { return root.currentWidget()->objectName() == "setupPage"; }));
    EXPECT_EQ(state.stage(), AppStage::setup);
    // Nothing of the closed company may linger: the settings store has to drop both its gateway
    // and its loaded values.
    EXPECT_EQ(state.settingsStore().gateway(), nullptr);
    EXPECT_TRUE(state.settingsStore().snapshot()->empty());
}

}  // namespace
}  // namespace tesvar
