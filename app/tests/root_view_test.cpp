/*
 * Checks that the main view follows AppState: a stage change swaps the page, a boot failure shows
 * on the splash, and a settings change turns language, direction, title and colours. The tests
 * drive it from outside, by setting the state or clicking the splash buttons, and read the result
 * from widgets found by object name. Settings take two steps, replaceMap and then notifyListeners,
 * and the checks follow the second. Language and direction are shared by the whole process, so a
 * test that switches to English ends with an emptied settings map, which brings Arabic back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "access/settings/settings_store.h"
#include "app/screens/root_view.h"
#include "app/screens/shell/home_shell_page.h"
#include "app/screens/splash_screen.h"
#include "app/state/app_state.h"
#include "core/errors/errors.h"
#include "core/files/preferences.h"
#include "core/testing/test_home.h"
#include "core/text/translation.h"

#include "ui/testing/qt_application.h"
#include "ui/tests/ui_screens_test_util.h"

namespace tesvar {
namespace {

// Called first in each test, since Qt allows no widget before the application object exists.
QApplication& application() { return testing::qtApplication(); }

TEST(RootView, EachStageShowsItsPageInTheSameWindow) {
    application();
    AppState state;
    int boots = 0;
    RootView root(state, [&] { ++boots; });
    EXPECT_EQ(root.currentWidget()->objectName(), "splashScreen");
    // Login comes twice, the second time after ready, so going back to an earlier page is covered
    // as well as going forward.
    for (auto [stage, page] : {std::pair{AppStage::setup, "setupPage"}, std::pair{AppStage::login, "loginPage"},
                               std::pair{AppStage::ready, "homePage"}, std::pair{AppStage::login, "loginPage"}}) {
        state.setStage(stage);
        EXPECT_EQ(root.currentWidget()->objectName(), page);
    }
    // The home page is found by its own type, and only it.
    const QList<HomeShellPage*> homes = root.findChildren<HomeShellPage*>();
    // The last stage set was login, so the home page is still a child of the view although another
    // page is showing.
    ASSERT_EQ(homes.size(), 1);
    EXPECT_EQ(homes.front()->objectName(), "homePage");
}

// The first frame the user sees is the splash: the boot starts only once it has been painted, so a quick
// boot cannot replace it before the window was ever drawn.
TEST(RootView, TheBootStartsOnlyAfterTheSplashWasPainted) {
    application();
    AppState state;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    int boots = 0;
    QString pageAtBoot;
    bool splashPaintedAtBoot = false;
    int splashPaints = 0;
    // Declared ahead of the view because the boot callback captures it by reference; it is filled
    // before the callback runs, as the boot starts later from the event loop.
    RootView* root = nullptr;
    struct PaintCounter : QObject {
        int* count;
        explicit PaintCounter(int* c) : count(c) {}
        // Returning false lets the event go on to the splash, so counting does not stop it from
        // being drawn.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*count;
            return false;
        }
    } counter(&splashPaints);
    // Page and paint count are noted before the stage changes, since setStage replaces the splash
    // at once and the evidence would be gone.
    root = new RootView(state, [&] {
        ++boots;
        pageAtBoot = root->currentWidget()->objectName();
        splashPaintedAtBoot = splashPaints > 0;
        state.setStage(AppStage::setup);  // a boot with nothing to open, at once
    });
    layout->addWidget(root);
    // Installed before the window is shown; later, the first paint could be missed and the boot
    // would seem to have come too early.
    root->findChild<QWidget*>("splashScreen")->installEventFilter(&counter);
    root->startBootAfterFirstFrame();
    // The window is still hidden, so nothing is painted; the rounds give a boot started by a mere
    // queued call the chance to show itself.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(boots, 0) << "nothing painted yet, nothing started";

    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(testing::waitUntil([&] { return boots == 1; }));
    EXPECT_EQ(pageAtBoot, "splashScreen");
    EXPECT_TRUE(splashPaintedAtBoot);
    EXPECT_EQ(root->currentWidget()->objectName(), "setupPage");
    // More rounds after the splash has gone, so that a second start still waiting in the queue
    // would be counted.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(boots, 1) << "started once";
}

TEST(RootView, TheSplashShowsTheFailureAndItsButtonsWork) {
    application();
    AppState state;
    int boots = 0;
    RootView root(state, [&] { ++boots; });
    state.setBootStep("فتح قاعدة البيانات");
    state.setBootError(std::make_exception_ptr(DbException("تعذّر")));
    auto* reason = root.findChild<QLabel*>("splashReason");
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text().toStdString(), "DbException: تعذّر");
    // The boot callback only counts here, so the error is cleared by the retry itself and not by a
    // boot that succeeded.
    root.findChild<QPushButton*>("splashRetry")->click();
    EXPECT_EQ(boots, 1);
    EXPECT_FALSE(state.bootError());
    // Retry has cleared the error, so it is set again before the other button is tried.
    state.setBootError(std::make_exception_ptr(DbException("تعذّر")));
    root.findChild<QPushButton*>("splashSetup")->click();
    EXPECT_EQ(state.stage(), AppStage::setup);
    EXPECT_EQ(root.currentWidget()->objectName(), "setupPage");
}

TEST(RootView, TheLanguageSettingTurnsTheWholeWindow) {
    application();
    AppState state;
    QWidget window;
    // The window is the parent: it owns the view, and its title is the one checked below.
    auto* root = new RootView(state, [] {}, &window);
    (void)root;
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(window.windowTitle().toStdString(), "تسفار — نظام المحاسبة والمستودعات");
    state.settingsStore().replaceMap({{"system.language", "en"}, {"system.theme", "dark"}});
    state.settingsStore().notifyListeners();
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(uiLanguage(), "en");
    EXPECT_EQ(window.windowTitle().toStdString(), "Tesvar — Accounting and Warehouse System") << "the title too";
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#14181D"));
    // An empty map drops both keys, so this checks the fallback to Arabic.
    state.settingsStore().replaceMap({});
    state.settingsStore().notifyListeners();
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(uiLanguage(), "ar");
}

// The splash introduces the program (logo, name, version) and speaks the language this device last worked in,
// since no company's settings are read while it shows; a company's language becomes the device's next one.
TEST(RootView, TheSplashShowsTheProgramAndSpeaksTheDevicesLastLanguage) {
    application();
    testing::TestHome home;
    // Written before rememberLanguageOnDevice is called, as the splash takes its language from
    // this entry while the settings are still empty.
    devicePreferences().setText("interface_language", "en");
    AppState state;
    RootView root(state, [] {});
    root.rememberLanguageOnDevice();
    // Steps are given in Arabic and translated for display, so the label below reads in English.
    state.setBootStep("قراءة إعداد الاتصال");  // the splash redraws at every step
    EXPECT_EQ(uiLanguage(), "en");
    EXPECT_EQ(root.findChild<QLabel*>("splashStep")->text().toStdString(), "Reading connection settings");
    EXPECT_EQ(root.findChild<QLabel*>("splashTitle")->text().toStdString(), "Tesvar");
    EXPECT_TRUE(root.findChild<QLabel*>("splashVersion")->text().startsWith("Version "));
    ASSERT_NE(root.findChild<QWidget*>("splashLogo"), nullptr);

    state.settingsStore().replaceMap({{"system.language", "ar"}});
    state.settingsStore().notifyListeners();
    EXPECT_EQ(uiLanguage(), "ar");
    EXPECT_EQ(devicePreferences().text("interface_language"), std::optional<std::string>("ar"));
    EXPECT_TRUE(root.findChild<QLabel*>("splashVersion")->text().startsWith(QStringLiteral("الإصدار ")));
    // A view that does not remember (tests, tools) leaves the device's file alone.
    AppState other;
    // This view has a state of its own and never calls rememberLanguageOnDevice. The first view
    // listens to the other state, so it does not store this change to English either, and the
    // entry stays "ar".
    RootView plain(other, [] {});
    other.settingsStore().replaceMap({{"system.language", "en"}});
    other.settingsStore().notifyListeners();
    EXPECT_EQ(devicePreferences().text("interface_language"), std::optional<std::string>("ar"));
    other.settingsStore().replaceMap({});
    other.settingsStore().notifyListeners();
}

}  // namespace
}  // namespace tesvar
