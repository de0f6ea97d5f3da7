// The home tab's dashboard: the loading placeholder only until the first load, the e-invoice backlog banner
// in both languages and its button, which opens the queue screen as the home tab "zatca-send" once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <atomic>
#include <cstdlib>

#include "app/screens/home/sales_dashboard.h"
#include "app/screens/registered_screens.h"
#include "app/screens/shell/home_shell.h"
#include "ui/shell/screen_registry.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "app/tests/company_fixture.h"
#include "core/dates/dates.h"
#include "core/text/translation.h"
#include "einvoice/screens/backlog_banner.h"
#include "ui/testing/qt_application.h"
#include "ui/tests/ui_screens_test_util.h"

namespace tesvar {
namespace {

using namespace testing;

// A picture for the reviewers when TESVAR_SHOT_DIR names a folder.
void keepShot(QWidget& widget, const char* name) {
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) widget.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

TEST(SalesDashboardFrame, TheBannerFollowsTheBacklogAndARefreshKeepsThePageShown) {
    qtApplication();
    std::atomic<std::int64_t> pending{3};
    int opened = 0;
    SalesDashboardSources sources;
    sources.countPending = [&] { return pending.load(); };
    sources.openQueue = [&](QWidget*) { ++opened; };
    sources.userName = "سارة";
    sources.today = [] { return std::string("2026-03-20"); };
    SalesDashboard dashboard(sources);
    dashboard.show();
    EXPECT_TRUE(dashboard.loading());
    ASSERT_TRUE(waitUntil([&] { return !dashboard.loadRunning(); }));
    EXPECT_FALSE(dashboard.loading());
    ASSERT_NE(dashboard.banner(), nullptr);
    EXPECT_EQ(dashboard.banner()->textLabel()->text().toStdString(),
              "3 فاتورة بانتظار الإرسال إلى هيئة الزكاة والضريبة والدخل");
    dashboard.banner()->sendButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(dashboard.findChild<QLabel*>(QStringLiteral("dashboard-welcome"))->text().toStdString(), "أهلاً سارة");

    // A refresh never brings the placeholder back; an emptied backlog hides the banner.
    pending = 0;
    dashboard.refreshButton()->click();
    EXPECT_FALSE(dashboard.loading());
    ASSERT_TRUE(waitUntil([&] { return !dashboard.loadRunning(); }));
    settleBackground();
    EXPECT_EQ(dashboard.pendingEinvoices(), 0);
    EXPECT_EQ(dashboard.banner(), nullptr);
}

TEST(SalesDashboardFrame, TheBannerInEnglish) {
    qtApplication();
    setUiLanguage("en");
    EinvoiceBacklogBanner banner(2, true, {});
    EXPECT_EQ(banner.textLabel()->text().toStdString(), "2 invoices waiting to be sent to ZATCA");
    EXPECT_EQ(banner.sendButton()->text().toStdString(), "Send them now");
    setUiLanguage("ar");
    EinvoiceBacklogBanner none(0, false, {});
    EXPECT_TRUE(none.isHidden());
}

TEST(SalesDashboardFrame, TheOperationsDashboardGreetsByTheHourAndShowsTheBannerWithoutIcon) {
    qtApplication();
    EXPECT_EQ(HomeOperationsDashboard::greetingFor(0), "صباح الخير");
    EXPECT_EQ(HomeOperationsDashboard::greetingFor(11), "صباح الخير");
    EXPECT_EQ(HomeOperationsDashboard::greetingFor(12), "مساء الخير");
    EXPECT_EQ(HomeOperationsDashboard::greetingFor(23), "مساء الخير");
    int opened = 0;
    SalesDashboardSources sources;
    sources.countPending = [] { return std::int64_t{5}; };
    sources.openQueue = [&](QWidget*) { ++opened; };
    sources.userName = "خالد";
    sources.hour = [] { return 15; };
    HomeOperationsDashboard dashboard(sources);
    dashboard.show();
    // The load waits for the first frame.
    EXPECT_FALSE(dashboard.loadRunning());
    ASSERT_TRUE(waitUntil([&] { return !dashboard.loading(); }));
    ASSERT_NE(dashboard.banner(), nullptr);
    EXPECT_TRUE(dashboard.banner()->sendButton()->icon().isNull());
    dashboard.banner()->sendButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(dashboard.findChild<QLabel*>(QStringLiteral("operations-greeting-text"))->text().toStdString(),
              "مساء الخير  خالد");
    setUiLanguage("en");
    HomeOperationsDashboard english(sources);
    EXPECT_EQ(english.findChild<QLabel*>(QStringLiteral("operations-greeting-text"))->text().toStdString(),
              "Good evening  خالد");
    setUiLanguage("ar");
}

// In the program: phase 2 with posted sales not yet accepted, the home tab's banner opens the queue screen as
// the tab "zatca-send", and a second press selects that tab instead of opening another.
TEST(SalesDashboardFrame, TheBannerOpensTheQueueScreenAsOneHomeTab) {
    qtApplication();
    NewCompany company;
    AppState state;
    company.open(state);
    registerScreens(state);
    // The queue screen in phase 2 asks the resolver for the authority's host: a stand-in takes its place, so
    // the test looks nothing up; what counts here is the tab it is opened in.
    // (Static: the registry, and so the stand-in, outlive this test.)
    static int queueScreens = 0;
    queueScreens = 0;
    screenRegistry().add("EinvoiceQueueScreen", [](const ScreenRef&) -> QWidget* {
        ++queueScreens;
        auto* w = new QLabel(QStringLiteral("queue"));
        w->setObjectName(QStringLiteral("queue-stand-in"));
        return w;
    });
    ASSERT_EQ(signInToApp(state, "admin", kManagerPassword), std::nullopt);
    const auto db = state.settingsStore().gateway();
    for (const char* no : {"S-1", "S-2"})
        db->execute("INSERT INTO invoices (doc_no, kind, doc_date, is_posted, status, net_total) VALUES (?, 'sale', ?, 1, 'open', 115)",
                    {std::string(no), todayIsoDate()});
    state.settingsStore().updateMap([](SettingsMap& m) { m["zatca.phase"] = "phase2"; });

    const Qt::LayoutDirection before = QApplication::layoutDirection();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    HomeShell shell(state, [&state] { return state.user(); }, screenRegistry());
    shell.resize(1280, 720);
    shell.show();
    auto* dashboard = shell.findChild<HomeDashboard*>();
    ASSERT_NE(dashboard, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !dashboard->loading(); }));
    settleBackground();
    ASSERT_NE(dashboard->banner(), nullptr);
    EXPECT_EQ(dashboard->pendingEinvoices(), 2);
    keepShot(shell, "doclist2-dashboard-banner");
    const auto zatcaTabs = [&] {
        return std::count_if(shell.state().tabs().begin(), shell.state().tabs().end(),
                             [](const ShellTab& t) { return t.key == kZatcaSendTabKey; });
    };
    dashboard->banner()->sendButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(zatcaTabs(), 1);
    ASSERT_NE(shell.state().activeTab(), nullptr);
    EXPECT_EQ(shell.state().activeTab()->key, kZatcaSendTabKey);
    EXPECT_EQ(shell.state().activeTab()->title, kZatcaSendTabTitle);
    EXPECT_EQ(shell.state().activeTab()->color, kZatcaSendTabColour);
    EXPECT_NE(shell.findChild<QLabel*>(QStringLiteral("queue-stand-in")), nullptr);
    shell.state().selectTab(0);
    dashboard->banner()->sendButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(zatcaTabs(), 1);
    EXPECT_EQ(shell.state().activeTab()->key, kZatcaSendTabKey);
    EXPECT_EQ(queueScreens, 1);
    settleBackground();
    QApplication::setLayoutDirection(before);
}

}  // namespace
}  // namespace tesvar
