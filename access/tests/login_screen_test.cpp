/*
 * Drives the real login screen through its widgets, found by object name, against a scripted login
 * context. The file list, opening a file and signing in are answered later through the event loop,
 * so the tests wait on the screen's state before they look at results. What the context should
 * answer is set before the screen is built or the action starts. Where the busy state itself is
 * under test, a promise holds the worker inside signIn until the checks are done.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>
#include <QPushButton>
#include <QKeyEvent>

#include "access/screens/login_screen.h"
#include "access/tests/fake_login_context.h"
#include "core/text/translation.h"
#include "ui/testing/background_work.h"
#include "ui/widgets/form_controls.h"

namespace tesvar {
namespace {

using testing::FakeLoginContext;
using testing::waitUntil;

// Delivers press and release straight to the widget and returns after they are handled, so no
// window focus is needed and the result can be checked at once. Both Return and Enter carry "\r"
// as their text.
void pressKey(QWidget* w, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Enter ? QString("\r") : QString("\r"));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

class LoginScreenTest : public ::testing::Test {
protected:
    // The application object has to exist before any widget is built. The language is shared by
    // the whole process, so each test starts from Arabic whatever ran before it.
    void SetUp() override {
        testing::qtApplication();
        setUiLanguage("ar");
    }
    // Background work is finished here, while the context and the application still exist; tests
    // that switch to English are undone as well.
    void TearDown() override {
        testing::finishBackgroundWork();
        setUiLanguage("ar");
    }

    // Showing the screen starts the loading of the file titles, so a test sets titles and
    // openIndex on the context before calling this. The caller owns the screen and may destroy it
    // early.
    std::unique_ptr<LoginScreen> make() {
        auto screen = std::make_unique<LoginScreen>(context);
        screen->resize(1000, 700);
        screen->show();
        return screen;
    }
    // A wrong name or widget type is reported with the name that was looked for, and null is
    // returned.
    template <class T>
    static T* child(QWidget& w, const char* name) {
        T* found = w.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QString text(QWidget& w, const char* name) { return child<QLabel>(w, name)->text(); }

    // Shared with the screen, so a test can change the facts or answers while the screen is up.
    std::shared_ptr<FakeLoginContext> context = std::make_shared<FakeLoginContext>();
};

TEST_F(LoginScreenTest, ShowsEveryTextInOrderInArabicAndEnglish) {
    struct Case {
        const char* language;
        const char* heading;
        const char* user;
        const char* password;
        const char* button;
        const char* forgot;
        const char* change;
        const char* offline;
    };
    // The company shows the same Arabic placeholder in both languages, because the context's facts
    // are left at their defaults.
    for (const Case& c : {Case{"ar", "تسجيل الدخول", "اسم المستخدم", "كلمة المرور", "دخول", "نسيت كلمة المرور؟", "تغيير", "غير متصل"},
                          Case{"en", "Sign in", "User name", "Password", "Log in", "Forgot your password?", "Change",
                               "Not connected"}}) {
        setUiLanguage(c.language);
        auto screen = make();
        EXPECT_EQ(text(*screen, "loginHeading").toStdString(), c.heading);
        EXPECT_EQ(text(*screen, "loginCompany").toStdString(), "منشأتي");
        EXPECT_FALSE(child<QLabel>(*screen, "loginFiscalYear")->isVisible()) << "no year known";
        EXPECT_EQ(text(*screen, "loginUserNameLabel").toStdString(), c.user);
        EXPECT_EQ(text(*screen, "loginPasswordLabel").toStdString(), c.password);
        EXPECT_EQ(child<QPushButton>(*screen, "loginButton")->text().toStdString(), c.button);
        EXPECT_EQ(child<QPushButton>(*screen, "forgot-password")->text().toStdString(), c.forgot);
        EXPECT_EQ(child<QPushButton>(*screen, "loginChange")->text().toStdString(), c.change);
        EXPECT_EQ(child<QLabel>(*screen, "loginConnection")->toolTip().toStdString(), c.offline);
        EXPECT_EQ(child<QLineEdit>(*screen, "loginPassword")->echoMode(), QLineEdit::Password);
        // isVisible() is also false for a child of a hidden window. Because make() has shown the
        // screen, false here means the box itself is hidden.
        EXPECT_FALSE(child<QFrame>(*screen, "loginErrorBox")->isVisible());

        // Top to bottom as the form lists them.
        std::vector<const char*> order = {"loginHeading", "loginCompany", "loginUserNameLabel", "loginUserName",
                                          "loginPasswordLabel", "loginPassword", "loginButton", "forgot-password",
                                          "loginConnection"};
        // Starts at -1 so that a first widget at y 0 still counts as lower. The positions are
        // mapped to the screen because widgets may sit in different parents, and each top must lie
        // strictly below the one before.
        int lastY = -1;
        for (const char* name : order) {
            QWidget* w = screen->findChild<QWidget*>(name);
            ASSERT_NE(w, nullptr) << name;
            const int y = w->mapTo(screen.get(), QPoint(0, 0)).y();
            EXPECT_GT(y, lastY) << name;
            lastY = y;
        }
    }
}

TEST_F(LoginScreenTest, CompanyYearAndConnectionFollowTheOpenCompany) {
    context->shownFacts.companyName = "مؤسسة النور";
    context->shownFacts.fiscalYear = 2026;
    context->shownFacts.remote = true;
    context->shownFacts.connection = "https://127.0.0.1:8443 · nour";
    auto screen = make();
    EXPECT_EQ(text(*screen, "loginCompany").toStdString(), "مؤسسة النور");
    EXPECT_TRUE(child<QLabel>(*screen, "loginFiscalYear")->isVisible());
    EXPECT_EQ(text(*screen, "loginFiscalYear").toStdString(), "السنة المالية 2026");
    EXPECT_EQ(text(*screen, "loginConnectionIcon").toStdString(), "☁");
    EXPECT_EQ(child<QLabel>(*screen, "loginConnection")->toolTip().toStdString(), "https://127.0.0.1:8443 · nour");
    context->shownFacts.companyName = "";
    context->shownFacts.remote = false;
    // Plays the context's change notice by hand: the screen has to read the facts again, which
    // turns the cloud icon into the local one.
    context->listener();
    EXPECT_EQ(text(*screen, "loginConnectionIcon").toStdString(), "🗄");
    // click() runs its handler before returning, so the count can be read without waiting.
    child<QPushButton>(*screen, "loginChange")->click();
    EXPECT_EQ(context->closes, 1);
}

TEST_F(LoginScreenTest, SideBySideFromEightHundredTwentyPixelsStackedBelowInBothDirections) {
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        const bool arabic = std::string(language) == "ar";
        auto screen = make();
        screen->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QWidget* brand = screen->findChild<QWidget*>("loginBrandPanel");
        QWidget* form = screen->findChild<QWidget*>("loginForm");
        // 820 is the narrowest width that is still side by side; 819 below is the first that
        // stacks.
        for (int width : {820, 1200}) {
            screen->resize(width, 700);
            // Lets the pending layout work run; the positions read afterwards would otherwise be
            // those of the old size.
            QApplication::processEvents();
            EXPECT_TRUE(screen->wideLayout()) << width;
            const QPoint b = brand->mapTo(screen.get(), QPoint(0, 0));
            const QPoint f = form->mapTo(screen.get(), QPoint(0, 0));
            EXPECT_EQ(b.y(), 0);
            EXPECT_LE(form->width(), 420);
            // Tighter than the 420 limit at the narrow end: two panels side by side in 820 pixels
            // leave the form less than 410 if the brand panel is to be wider.
            EXPECT_GT(brand->width(), form->width());
            // The brand panel leads: on the right in Arabic, on the left in English.
            EXPECT_EQ(b.x() > f.x(), arabic) << language << " " << width;
        }
        screen->resize(819, 700);
        QApplication::processEvents();
        EXPECT_FALSE(screen->wideLayout());
        // The brand panel's bottom edge, its top plus its height, may touch the form's top but not
        // overlap it.
        EXPECT_LE(brand->mapTo(screen.get(), QPoint(0, 0)).y() + brand->height(),
                  form->mapTo(screen.get(), QPoint(0, 0)).y());
        EXPECT_GT(form->width(), 420) << "the stacked form takes the width";
    }
}

TEST_F(LoginScreenTest, TabGoesFromTheNameToThePasswordAndOnToTheButton) {
    auto screen = make();
    // A widget has focus only in the active window, so the window is activated before the name
    // field asks for it.
    QApplication::setActiveWindow(screen.get());
    auto* name = child<QLineEdit>(*screen, "loginUserName");
    auto* password = child<QLineEdit>(*screen, "loginPassword");
    name->setFocus();
    // Activation may arrive through the event loop. The Tab steps below mean nothing until the
    // name field really has the focus, so the test stops here if it never does.
    ASSERT_TRUE(waitUntil([&] { return name->hasFocus(); }));
    QTest::keyClick(name, Qt::Key_Tab);
    EXPECT_TRUE(password->hasFocus()) << "Tab from the name went to "
                                      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    QTest::keyClick(password, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(*screen, "loginButton"));
    // Backtab is what Shift+Tab sends; it has to lead back the same way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(password->hasFocus());
}

// Runs with none, one and three titles: a chooser with nothing to choose between stays hidden.
TEST_F(LoginScreenTest, TheFileChooserAppearsAfterTheListArrivesWithTwoFiles) {
    for (auto [titles, shown] : {std::pair{std::vector<std::string>{}, false}, std::pair{std::vector<std::string>{"أ"}, false},
                                 std::pair{std::vector<std::string>{"أ", "ب", "ج"}, true}}) {
        context->titles = titles;
        context->openIndex = titles.size() > 1 ? std::optional<std::size_t>(1) : std::nullopt;
        auto screen = make();
        auto* files = child<QComboBox>(*screen, "loginFile");
        // No event has been processed since the screen was built, so a list loaded on a worker
        // cannot have been delivered yet.
        EXPECT_FALSE(files->isVisible()) << "not in the first build";
        ASSERT_TRUE(waitUntil([&] { return screen->state().files().size() == titles.size(); }));
        QApplication::processEvents();
        EXPECT_EQ(files->isVisible(), shown);
        if (shown) {
            EXPECT_EQ(files->count(), 3);
            EXPECT_EQ(files->currentIndex(), 1) << "the open file is preselected";
            EXPECT_EQ(text(*screen, "loginFileLabel").toStdString(), "الملف");
        }
    }
}

TEST_F(LoginScreenTest, ChoosingAnotherFileOpensItAndAFailureIsShown) {
    context->titles = {"أ", "ب"};
    context->openIndex = 0;
    // Thrown while the file is being opened; the screen has to catch it and show it with its type
    // name in front.
    context->open = [](std::size_t) { throw DbException("تعذّر فتح الملف"); };
    auto screen = make();
    ASSERT_TRUE(waitUntil([&] { return screen->state().fileChooserVisible(); }));
    // Index 0 is the open file, so this must return without starting any work.
    screen->chooseFile(0);
    EXPECT_EQ(context->opens.load(), 0) << "the open file is not opened again";
    screen->chooseFile(1);
    // Busy is set before chooseFile returns, and the failure comes back through the event loop, so
    // this state can be checked without a race.
    EXPECT_TRUE(screen->state().busy());
    EXPECT_FALSE(child<QComboBox>(*screen, "loginFile")->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !screen->state().busy(); }));
    EXPECT_EQ(context->opens.load(), 1);
    EXPECT_EQ(text(*screen, "loginError").toStdString(), "DbException: تعذّر فتح الملف");
    EXPECT_TRUE(child<QFrame>(*screen, "loginErrorBox")->isVisible());
}

TEST_F(LoginScreenTest, EnterInTheNameMovesOnAndEnterInThePasswordSignsInOnAWorker) {
    // Holds the sign-in open on the worker until the test lets go. The future is shared because a
    // std::function needs a callable that can be copied, which a lambda holding a plain
    // std::future is not.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Written on the worker and read only after busy() has ended, when the answer has come back to
    // this thread.
    std::string seenName, seenPassword;
    context->answer = [&, released](std::string_view name, std::string_view password) {
        seenName = name;
        seenPassword = password;
        released.wait();
        return std::optional<std::string>("كلمة المرور غير صحيحة");
    };
    auto screen = make();
    screen->activateWindow();
    auto* user = child<QLineEdit>(*screen, "loginUserName");
    auto* password = child<QLineEdit>(*screen, "loginPassword");
    user->setFocus();
    user->setText(" admin ");
    pressKey(user, Qt::Key_Return);
    EXPECT_EQ(context->signIns.load(), 0) << "Enter in the name field never signs in";
    // The screen's own focusWidget() names the field that would get the focus even if the window
    // is not active, so this check does not depend on the desktop.
    EXPECT_EQ(screen->focusWidget(), password) << "Enter moved the focus to the password";
    password->setText("pa ss");
    // The keypad Enter here and Return in the name field cover both keys.
    pressKey(password, Qt::Key_Enter);

    // From here the worker sits in the context's answer, so the busy look can be checked for as
    // long as needed.
    ASSERT_TRUE(waitUntil([&] { return context->signIns.load() == 1; }));
    auto* button = child<QPushButton>(*screen, "loginButton");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_TRUE(screen->findChild<QWidget*>("loginBusyRing")->isVisible());
    // Two ways to start again: a disabled button ignores click(), while the direct call has to be
    // stopped by the screen itself. Both come before the release, as the first sign-in must still
    // be running.
    button->click();
    screen->signIn();
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return !screen->state().busy(); }));
    EXPECT_EQ(context->signIns.load(), 1) << "no second sign-in while one runs";
    EXPECT_FALSE(context->signInOnUiThread.load());
    EXPECT_EQ(seenName, " admin ") << "the service trims, the screen passes the text as typed";
    EXPECT_EQ(seenPassword, "pa ss");
    EXPECT_EQ(text(*screen, "loginError").toStdString(), "كلمة المرور غير صحيحة");
    // A refusal leaves both fields filled, so the user can correct them instead of typing
    // everything again.
    EXPECT_EQ(user->text().toStdString(), " admin ");
    EXPECT_EQ(password->text().toStdString(), "pa ss");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text().toStdString(), "دخول");
}

TEST_F(LoginScreenTest, EveryRefusalAndAThrownErrorLandInTheErrorBox) {
    struct Case {
        // A function rather than a text, so that one of the cases can throw.
        std::function<std::optional<std::string>()> answer;
        std::string shown;
    };
    // Refusals arrive in Arabic and are shown in the language of the screen, with the number of
    // minutes carried over. The text of a thrown error stays as it is, behind its type name.
    const std::vector<Case> cases = {
        {[] { return std::optional<std::string>("لا يوجد اتصال بقاعدة البيانات"); }, "No database connection"},
        {[] { return std::optional<std::string>("اسم المستخدم غير موجود"); }, "User name not found"},
        {[] { return std::optional<std::string>("الحساب موقوف — راجع مدير النظام"); },
         "The account is stopped — ask the system administrator"},
        {[] { return std::optional<std::string>("كلمة المرور غير صحيحة"); }, "Wrong password"},
        {[] { return std::optional<std::string>("محاولاتٌ خاطئةٌ كثيرة — أعد بعد 15 دقيقة"); },
         "Too many wrong attempts — try again in 15 minutes"},
        {[]() -> std::optional<std::string> { throw DbException("database is locked"); }, "DbException: database is locked"},
    };
    setUiLanguage("en");
    auto screen = make();
    for (const Case& c : cases) {
        // Holding c by reference works because the wait below ends before the loop moves on. The
        // same screen serves all cases, so each message has to replace the previous one.
        context->answer = [&c](std::string_view, std::string_view) { return c.answer(); };
        // Nothing was typed: empty fields still reach the context, which decides on the refusal.
        screen->signIn();
        ASSERT_TRUE(waitUntil([&] { return !screen->state().busy(); }));
        EXPECT_EQ(text(*screen, "loginError").toStdString(), c.shown);
    }
}

TEST_F(LoginScreenTest, LeavingTheScreenForgetsWhatWasTypedAndTheNextOpeningReadsTheFilesAgain) {
    context->titles = {"أ", "ب"};
    context->answer = [](std::string_view, std::string_view) { return std::optional<std::string>("كلمة المرور غير صحيحة"); };
    auto screen = make();
    ASSERT_TRUE(waitUntil([&] { return screen->state().files().size() == 2; }));
    child<QLineEdit>(*screen, "loginUserName")->setText("admin");
    child<QLineEdit>(*screen, "loginPassword")->setText("secret");
    screen->signIn();
    ASSERT_TRUE(waitUntil([&] { return !screen->state().busy(); }));
    // Makes sure there is an error to forget, otherwise the check after hiding would prove
    // nothing.
    ASSERT_TRUE(screen->state().errorText());

    screen->hide();  // the stage left the login screen
    EXPECT_EQ(child<QLineEdit>(*screen, "loginUserName")->text(), "");
    EXPECT_EQ(child<QLineEdit>(*screen, "loginPassword")->text(), "");
    // The password has to leave the state as well as the field, since the state holds its own
    // copy.
    EXPECT_EQ(screen->state().password, "");
    EXPECT_FALSE(screen->state().errorText());
    EXPECT_TRUE(screen->state().files().empty());

    context->titles = {"أ", "ب", "ج"};
    screen->show();
    EXPECT_FALSE(child<QComboBox>(*screen, "loginFile")->isVisible());
    // Waits for three titles, so a list of two kept from the first opening would not pass.
    ASSERT_TRUE(waitUntil([&] { return screen->state().files().size() == 3; }));
}

TEST_F(LoginScreenTest, AScreenClosedDuringASignInIgnoresTheAnswer) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The future is captured by value, so the waiting worker holds its own copy.
    context->answer = [released](std::string_view, std::string_view) {
        released.wait();
        return std::optional<std::string>("كلمة المرور غير صحيحة");
    };
    auto screen = make();
    screen->signIn();
    ASSERT_TRUE(waitUntil([&] { return context->signIns.load() == 1; }));
    // Destroys the screen while the worker is still blocked. The release comes later, so a
    // destructor that waited for the sign-in would hang here.
    screen.reset();
    EXPECT_FALSE(context->listener) << "the screen stops listening when it goes";
    release.set_value();
    // Gives the late answer at least 100 ms, 20 rounds of 5, to come through the event loop.
    // Nothing is expected afterwards: the test passes if the answer does not touch the destroyed
    // screen.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
}

}  // namespace
}  // namespace tesvar
