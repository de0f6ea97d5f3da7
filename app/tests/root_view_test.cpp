#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "access/settings/settings_store.h"
#include "app/screens/root_view.h"
#include "app/screens/splash_screen.h"
#include "app/state/app_state.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"

#include "ui/testing/qt_application.h"

namespace tesvar {
namespace {

QApplication& application() { return testing::qtApplication(); }

TEST(RootView, EachStageShowsItsPageInTheSameWindow) {
    application();
    AppState state;
    int boots = 0;
    RootView root(state, [&] { ++boots; });
    EXPECT_EQ(root.currentWidget()->objectName(), "splashScreen");
    for (auto [stage, page] : {std::pair{AppStage::setup, "setupPage"}, std::pair{AppStage::login, "loginPage"},
                               std::pair{AppStage::ready, "homePage"}, std::pair{AppStage::login, "loginPage"}}) {
        state.setStage(stage);
        EXPECT_EQ(root.currentWidget()->objectName(), page);
    }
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
    root.findChild<QPushButton*>("splashRetry")->click();
    EXPECT_EQ(boots, 1);
    EXPECT_FALSE(state.bootError());
    state.setBootError(std::make_exception_ptr(DbException("تعذّر")));
    root.findChild<QPushButton*>("splashSetup")->click();
    EXPECT_EQ(state.stage(), AppStage::setup);
    EXPECT_EQ(root.currentWidget()->objectName(), "setupPage");
}

TEST(RootView, TheLanguageSettingTurnsTheWholeWindow) {
    application();
    AppState state;
    RootView root(state, [] {});
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    state.settingsStore().replaceMap({{"system.language", "en"}, {"system.theme", "dark"}});
    state.settingsStore().notifyListeners();
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(uiLanguage(), "en");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#14181D"));
    state.settingsStore().replaceMap({});
    state.settingsStore().notifyListeners();
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(uiLanguage(), "ar");
}

}  // namespace
}  // namespace tesvar
