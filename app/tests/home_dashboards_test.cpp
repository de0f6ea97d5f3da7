// The home dashboards' offers and loads: the quick shortcuts and the quick actions as tables of cases under
// modules and rights (the key chips from the stored keys), the greeting's hour, the sales dashboard's tiles,
// top items, modules and overdue banner drawn from one load, the grid's columns at three widths, the newest
// of two overlapping loads winning, a refresh that never brings the placeholder back, a failed load that keeps
// the figures, and a module switched on that turns the open home tab into the operations dashboard.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>

#include "app/screens/home/sales_dashboard.h"
#include "hotel/screens/hotel_today_panel.h"
#include "health/reception/screens/reception_home_screen.h"
#include "health/reports/screens/clinic_dashboard_view.h"
#include "app/screens/registered_screens.h"
#include "app/screens/shell/home_shell.h"
#include "app/shell/home_dashboard_items.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "access/settings/settings_store.h"
#include "app/tests/company_fixture.h"
#include "core/text/translation.h"
#include "ui/shell/screen_registry.h"
#include "ui/testing/qt_application.h"
#include "ui/tests/clipped_texts.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/report_filter_bar.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using namespace testing;

PermissionCheck rightsOf(std::set<std::string> keys) {
    return [keys](std::string_view key) { return keys.count("*") > 0 || keys.count(std::string(key)) > 0; };
}

SettingsMap modulesOff(std::initializer_list<const char*> off) {
    SettingsMap s;
    for (const char* m : off) s[std::string("module.") + m + ".enabled"] = "0";
    return s;
}

std::vector<std::string> titles(const std::vector<QuickShortcut>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.title);
    return out;
}

TEST(QuickShortcuts, EachUnderItsModuleAndRightTheTaxReturnUnderItsRightAlone) {
    const struct {
        const char* name;
        std::set<std::string> rights;
        std::initializer_list<const char*> off;
        std::vector<std::string> expected;
    } cases[] = {
        {"vouchers without accounting", {"vouchers.edit"}, {"accounting"}, {}},
        {"vouchers with accounting", {"vouchers.edit"}, {}, {"سند قبض", "سند صرف"}},
        {"zakat without accounting", {"rpt.zakat"}, {"accounting"}, {"إقرار الزكاة والدخل"}},
        {"clinic and restaurant", {"clinic.doctor", "pos.use"}, {},
         {"شاشة الطبيب", "نقطة بيع المطاعم", "فاتورة نقاط بيع"}},
        {"restaurant off", {"pos.use"}, {"restaurant"}, {"فاتورة نقاط بيع"}},
        {"nothing", {}, {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(quickShortcutsFor(modulesOff(c.off), rightsOf(c.rights))), c.expected) << c.name;
    const auto all = quickShortcutsFor({}, rightsOf({"*"}));
    ASSERT_EQ(all.size(), 14u);
    const std::vector<std::string> keys = {"العيادات/الاستقبال", "العيادات/المواعيد", "العيادات/شاشة الطبيب",
                                           "العيادات/ملفات المرضى", "المطاعم/نقطة بيع المطاعم", "sc-pos", "sc-sale",
                                           "sc-purchase", "sc-ledger", "sc-receipt", "sc-payment", "sc-journal",
                                           "sc-recent", "التقارير/إقرار الزكاة والدخل"};
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(all[i].tabKey, keys[i]) << i;
    // The key chips: the stored keys, else the default.
    const QuickShortcut& sale = all[6];
    EXPECT_EQ(sale.keysText({}), "Ctrl+2");
    EXPECT_EQ(sale.keysText({{"key.sale", "shift+f2"}}), "Shift+F2");
    EXPECT_EQ(all[8].keysText({}), "");  // the ledger has no key
}

TEST(DashboardActions, EachUnderItsModuleAndRight) {
    const auto labels = [](const std::vector<DashboardAction>& actions) {
        std::vector<std::string> out;
        for (const auto& a : actions) out.push_back(a.label);
        return out;
    };
    EXPECT_EQ(labels(dashboardActionsFor({}, rightsOf({"hotel.reserve"}))),
              (std::vector<std::string>{"حجز جديد", "حضور مباشر", "حجز جماعي"}));
    EXPECT_TRUE(dashboardActionsFor(modulesOff({"hotel"}), rightsOf({"hotel.reserve", "hotel.view"})).empty());
    EXPECT_EQ(labels(dashboardActionsFor(modulesOff({"hotel"}), rightsOf({"*"}))),
              (std::vector<std::string>{"لوحة الوحدات", "عقد إيجار", "التحصيل", "طلب صيانة"}));
    EXPECT_EQ(dashboardActionsFor({}, rightsOf({"*"})).size(), 13u);
    const auto housekeeping = dashboardActionsFor({}, rightsOf({"hotel.housekeeping"}));
    ASSERT_FALSE(housekeeping.empty());
    EXPECT_EQ(housekeeping[0].section + "/" + housekeeping[0].pageTitle, "الفندق/التدبير الفندقي");
}

TEST(DashboardGreeting, ChangesAtNoon) {
    for (const auto& [hour, greeting] : std::vector<std::pair<int, std::string>>{
             {0, "صباح الخير"}, {11, "صباح الخير"}, {12, "مساء الخير"}, {23, "مساء الخير"}})
        EXPECT_EQ(dashboardGreeting(hour), greeting) << hour;
    EXPECT_EQ(dashboardUserName("", "sara"), "sara");
    EXPECT_EQ(dashboardUserName("سارة", "sara"), "سارة");
}

// Figures loads that each wait until the test lets that one answer.
struct HeldFigures {
    std::mutex m;  // guards go, started
    std::condition_variable cv;
    std::vector<bool> go = {false, false};
    int started = 0;
    std::vector<double> todays;  // the day's sales each load answers, in the order the loads started
    SalesDashboardData next(int index) {
        std::unique_lock l(m);
        ++started;
        cv.notify_all();
        cv.wait(l, [&] { return go.at(static_cast<std::size_t>(index)); });
        SalesDashboardData d;
        d.figures["sales_today"] = todays.at(static_cast<std::size_t>(index));
        return d;
    }
    void release(int index) {
        std::lock_guard l(m);
        go.at(static_cast<std::size_t>(index)) = true;
        cv.notify_all();
    }
    void waitStarted(int n) {
        std::unique_lock l(m);
        cv.wait(l, [&] { return started >= n; });
    }
};

SalesDashboardSources baseSources() {
    SalesDashboardSources s;
    s.countPending = [] { return std::int64_t{0}; };
    s.userName = "سارة";
    s.today = [] { return std::string("2025-05-17"); };
    s.may = rightsOf({"*"});
    s.canBuild = [](const ScreenRef& ref) { return ref.screen != "VatReturnScreen"; };
    return s;
}

std::string firstTileValue(SalesDashboard& d) {
    return d.grid()->tiles().empty() ? std::string() : d.grid()->tiles()[0]->valueLabel()->text().toStdString();
}

TEST(SalesDashboardView, DrawsOneLoadUnderTheRightsAndKeepsItOnAFailure) {
    qtApplication();
    SalesDashboardSources sources = baseSources();
    std::vector<ScreenRef> opened;
    sources.openTab = [&](QWidget*, const std::string& key, const std::string&, const std::string&, const ScreenRef& ref) {
        opened.push_back(ref);
        EXPECT_FALSE(key.empty());
    };
    std::atomic<bool> fail{false};
    sources.loadFigures = [&fail] {
        if (fail) throw std::runtime_error("down");
        SalesDashboardData d;
        d.figures = {{"sales_today", 150}, {"items_count", 3}};
        d.overdueInstalments = 2;
        return d;
    };
    SalesDashboard dashboard(sources);
    dashboard.resize(1150, 900);
    dashboard.show();
    ASSERT_TRUE(waitUntil([&] { return !dashboard.loadRunning(); }));
    EXPECT_EQ(dashboard.grid()->tiles().size(), 10u);
    EXPECT_EQ(firstTileValue(dashboard), "\u2066150.00\u2069 ر.س");
    ASSERT_NE(dashboard.overdueBanner(), nullptr);
    EXPECT_EQ(dashboard.overdueBanner()->findChild<QLabel*>(QStringLiteral("overdue-text"))->text().toStdString(),
              "2 قسط متأخر عن موعد استحقاقه");
    ASSERT_NE(dashboard.topItemsSection(), nullptr);
    EXPECT_NE(dashboard.topItemsSection()->findChild<EmptyStateView*>(), nullptr);  // no sales yet
    // Thirteen shortcuts: the tax return's screen is not registered here.
    EXPECT_EQ(dashboard.shortcutButtons().size(), 13u);
    auto* keys = dashboard.shortcutButtons()[6].second->findChild<QLabel*>(QStringLiteral("quick-shortcut-keys"));
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->text().toStdString(), "\u2066Ctrl+2\u2069");
    EXPECT_EQ(dashboard.shortcutButtons()[8].second->findChild<QLabel*>(QStringLiteral("quick-shortcut-keys")), nullptr);
    dashboard.shortcutButtons()[6].second->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (ScreenRef{"DocumentEditorScreen", {{"kind", "sale"}}}));
    auto* modules = dashboard.modulesSection()->findChild<QLabel*>(QStringLiteral("module-chip"));
    ASSERT_NE(modules, nullptr);
    // A failed refresh keeps the figures and never shows the placeholder.
    fail = true;
    dashboard.refreshButton()->click();
    EXPECT_FALSE(dashboard.loading());
    ASSERT_TRUE(waitUntil([&] { return !dashboard.loadRunning(); }));
    EXPECT_EQ(firstTileValue(dashboard), "\u2066150.00\u2069 ر.س");
    // The three sales figures say they are before returns, under their value.
    const auto notes = dashboard.findChildren<QLabel*>(QStringLiteral("kpi-note"));
    ASSERT_EQ(notes.size(), 3);
    EXPECT_EQ(notes.front()->text(), QStringLiteral("قبل المرتجعات"));
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) dashboard.grab().save(QString::fromUtf8(dir) + "/home-sales-ar.png");
    // In English the tiles, sections and shortcuts are translated.
    setUiLanguage("en");
    SalesDashboard english(sources);
    english.setLayoutDirection(Qt::LeftToRight);
    english.resize(1150, 900);
    english.show();
    ASSERT_TRUE(waitUntil([&] { return !english.loadRunning(); }));
    EXPECT_EQ(english.grid()->tiles()[0]->titleLabel()->text().toStdString(), tesvar::tr("مبيعات اليوم"));
    EXPECT_NE(english.grid()->tiles()[0]->titleLabel()->text().toStdString(), "مبيعات اليوم");
    EXPECT_TRUE(firstTileValue(english).ends_with(" SAR\u2069")) << firstTileValue(english);  // the code in English
    settleBackground();
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) english.grab().save(QString::fromUtf8(dir) + "/home-sales-en.png");
    setUiLanguage("ar");
}

TEST(SalesDashboardView, ATellerWithoutDashSalesOrCostView) {
    qtApplication();
    SalesDashboardSources sources = baseSources();
    sources.may = rightsOf({"pos.use"});
    sources.loadFigures = [] { return SalesDashboardData{}; };
    SalesDashboard dashboard(sources);
    ASSERT_TRUE(waitUntil([&] { return !dashboard.loadRunning(); }));
    std::vector<std::string> keys;
    for (KpiTile* t : dashboard.grid()->tiles()) keys.push_back(t->property("figure").toString().toStdString());
    EXPECT_EQ(keys, (std::vector<std::string>{"items_count", "partners_count"}));
    EXPECT_EQ(dashboard.topItemsSection(), nullptr);
    EXPECT_EQ(dashboard.overdueBanner(), nullptr);
    ASSERT_EQ(dashboard.shortcutButtons().size(), 2u);  // the restaurant's and the point of sale's
    SalesDashboardSources none = baseSources();
    none.may = rightsOf({});
    SalesDashboard empty(none);
    EXPECT_EQ(empty.shortcutsSection(), nullptr);
    EXPECT_TRUE(empty.shortcutButtons().empty());
    testing::finishBackgroundWork();
}

TEST(SalesDashboardView, TheNewestOfTwoLoadsWinsAndTheGridFollowsTheWidth) {
    qtApplication();
    auto held = std::make_shared<HeldFigures>();
    held->todays = {111, 222};
    auto calls = std::make_shared<std::atomic<int>>(0);
    SalesDashboardSources sources = baseSources();
    sources.loadFigures = [held, calls] { return held->next((*calls)++); };
    SalesDashboard dashboard(sources);
    dashboard.show();
    held->waitStarted(1);
    dashboard.refreshDashboard();  // the second load, while the first waits
    EXPECT_TRUE(dashboard.loading());
    held->waitStarted(2);
    // The second load answers first, then the first one, whose answer is dropped.
    held->release(1);
    ASSERT_TRUE(waitUntil([&] { return firstTileValue(dashboard) == "\u2066222.00\u2069 ر.س"; }));
    EXPECT_FALSE(dashboard.loading());
    held->release(0);
    ASSERT_TRUE(waitUntil([&] { return !dashboard.loadRunning(); }));
    EXPECT_EQ(dashboard.latestLoad(), 2u);
    EXPECT_EQ(firstTileValue(dashboard), "\u2066222.00\u2069 ر.س");
    for (const auto& [width, columns] : std::vector<std::pair<int, int>>{{229, 1}, {1150, 5}, {2000, 5}}) {
        dashboard.grid()->resize(width, 400);
        EXPECT_EQ(dashboard.grid()->columns(), columns) << width;
        const QRect tile = dashboard.grid()->tiles()[0]->geometry();
        EXPECT_NEAR(tile.width() * 2 / 5, tile.height(), 1) << width;
    }
}

// The program's own fonts, at the sizes A- and A+ give, bare and under the program's look: a title that takes
// two lines is shown whole in its button (the button was 48 px high whatever the font, and cut «فاتورة
// مشتريات» at its top and bottom; under the look, the style sheet's button height took over a fixed size).
TEST(SalesDashboardView, EveryShortcutTitleFitsItsButtonInTheProgramsFonts) {
    qtApplication();
    const QFont fontBefore = QApplication::font();
    testing::RestoreThemeOnExit restoreTheme;
    for (const bool themed : {false, true})
    for (const double points : {9.0, 10.0, 12.0, 14.0}) {
        if (themed) applyTheme(false);
        QFont font = fontBefore;
        font.setFamilies({"SF Arabic", "Geeza Pro", "Segoe UI", "Tahoma", "Noto Sans Arabic", "Arial"});
        font.setPointSizeF(points);
        QApplication::setFont(font);
        SalesDashboardSources sources = baseSources();
        sources.loadFigures = [] { return SalesDashboardData{}; };
        SalesDashboard dashboard(sources);
        dashboard.resize(1300, 900);
        dashboard.show();
        ASSERT_TRUE(waitUntil([&] { return !dashboard.loadRunning(); }));
        QApplication::processEvents();
        ASSERT_FALSE(dashboard.shortcutButtons().empty());
        for (const auto& [title, button] : dashboard.shortcutButtons())
            for (const ClippedText& c : clippedTexts(button))
                ADD_FAILURE() << (themed ? "under the look, " : "") << points << " pt: " << title << ": \""
                              << c.text.toStdString() << "\" needs " << c.needed << " px, has " << c.available;
    }
    QApplication::setFont(fontBefore);
}

TEST(OperationsDashboardView, ActionsShowOnceWhatTheyOpenIsRegistered) {
    qtApplication();
    SalesDashboardSources sources = baseSources();
    sources.may = rightsOf({"hotel.reserve"});
    sources.hour = [] { return 11; };
    sources.canBuild = [](const ScreenRef&) { return true; };
    sources.hasDialog = [](const std::string& name) { return name == "reservation"; };
    int dialogs = 0;
    sources.runDialog = [&](QWidget*, const DashboardAction&) {
        ++dialogs;
        return false;  // cancelled
    };
    HomeOperationsDashboard dashboard(sources);
    std::vector<std::string> labels;
    for (const auto& [label, button] : dashboard.actionButtons()) labels.push_back(label);
    EXPECT_EQ(labels, (std::vector<std::string>{"حجز جديد", "حضور مباشر"}));  // the group booking has no dialog yet
    ASSERT_NE(dashboard.noRightLabel(), nullptr);
    EXPECT_EQ(dashboard.noRightLabel()->text().toStdString(), "لا صلاحية على الفندق أو الأبنية");
    ASSERT_TRUE(waitUntil([&] { return !dashboard.loading(); }));
    const auto before = dashboard.latestLoad();
    dashboard.actionButtons()[0].second->click();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(dashboard.latestLoad(), before);  // a cancelled dialog loads nothing
    EXPECT_EQ(dashboard.findChild<QLabel*>(QStringLiteral("operations-greeting-text"))->text().toStdString(), "صباح الخير  سارة");
}

// The hotel slot: filled on a worker under the module and hotel.view only; a tap on a guest opens the stay and
// its page closing loads the dashboard again.
TEST(OperationsDashboardView, TheHotelPanelUnderTheModuleAndRightAndATapReloadsOnClose) {
    qtApplication();
    SalesDashboardSources sources = baseSources();
    sources.settings["module.hotel.enabled"] = "1";
    sources.may = rightsOf({"hotel.view"});
    auto reads = std::make_shared<std::atomic<int>>(0);
    sources.loadHotelToday = [reads] {
        ++*reads;
        HotelTodayFigures f;
        f.businessDate = "2024-03-05";
        for (RoomState s : kRoomStates) f.roomsByState[s] = 1;
        f.availableRooms = 5;
        Reservation r;
        r.id = 42;
        r.guest_name = "نزيل";
        f.pendingArrivals.push_back(r);
        for (int k = 0; k < 7; ++k) f.forecast.emplace_back("2024-03-0" + std::to_string(5 + k % 5), k);
        return f;
    };
    std::function<void()> closeStay;
    std::vector<std::int64_t> opened;
    sources.openHotelStay = [&](QWidget*, std::int64_t id, std::function<void()> closed) {
        opened.push_back(id);
        closeStay = std::move(closed);
    };
    HomeOperationsDashboard dashboard(sources);
    dashboard.resize(1300, 900);
    dashboard.show();
    ASSERT_TRUE(waitUntil([&] { return dashboard.hotelPanel() != nullptr && !dashboard.loadRunning(); }));
    EXPECT_EQ(dashboard.noRightLabel(), nullptr);
    auto* panel = dynamic_cast<HotelTodayPanel*>(dashboard.hotelPanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->guestRows().size(), 1u);
    const auto loads = dashboard.latestLoad();
    panel->guestRows()[0].second->click();
    ASSERT_EQ(opened, std::vector<std::int64_t>{42});
    EXPECT_EQ(dashboard.latestLoad(), loads);  // nothing loads while the stay's page is open
    closeStay();
    EXPECT_EQ(dashboard.latestLoad(), loads + 1);
    ASSERT_TRUE(waitUntil([&] { return !dashboard.loadRunning() && *reads == 2; }));
    settleBackground();

    // Without hotel.view the figures are never read and the slot stays empty.
    SalesDashboardSources denied = sources;
    denied.may = rightsOf({"hotel.reserve"});
    reads->store(0);
    HomeOperationsDashboard none(denied);
    none.show();
    ASSERT_TRUE(waitUntil([&] { return !none.loading() && !none.loadRunning(); }));
    EXPECT_EQ(none.hotelPanel(), nullptr);
    EXPECT_EQ(*reads, 0);
    settleBackground();
}

// The hotel's day follows the desk: the home tab chosen again after work in another tab reads the figures
// again, so the panel never keeps «0 مشغولة من 0 متاحة» of a hotel that has since checked guests in.
TEST(OperationsDashboardView, TheHotelPanelIsReadAgainWhenTheHomeTabIsShownAgain) {
    qtApplication();
    SalesDashboardSources sources = baseSources();
    sources.settings["module.hotel.enabled"] = "1";
    sources.may = rightsOf({"hotel.view"});
    auto occupied = std::make_shared<std::atomic<int>>(0);
    sources.loadHotelToday = [occupied] {
        HotelTodayFigures f;
        f.businessDate = "2024-03-05";
        for (RoomState s : kRoomStates) f.roomsByState[s] = 0;
        f.roomsByState[RoomState::occupied] = *occupied;
        f.availableRooms = 5;
        return f;
    };
    QStackedWidget tabs;
    auto* dashboard = new HomeOperationsDashboard(sources);
    auto* other = new QWidget;
    tabs.addWidget(dashboard);
    tabs.addWidget(other);
    tabs.resize(1300, 900);
    tabs.show();
    const auto shownOccupied = [&] {
        auto* panel = dynamic_cast<HotelTodayPanel*>(dashboard->hotelPanel());
        return panel ? panel->figures().roomsByState.at(RoomState::occupied) : -1;
    };
    ASSERT_TRUE(waitUntil([&] { return shownOccupied() == 0 && !dashboard->loadRunning(); }));
    const auto loads = dashboard->latestLoad();
    tabs.setCurrentWidget(other);
    occupied->store(3);  // the desk checked three guests in meanwhile
    EXPECT_EQ(dashboard->latestLoad(), loads) << "nothing is read while another tab is shown";
    tabs.setCurrentWidget(dashboard);
    ASSERT_TRUE(waitUntil([&] { return shownOccupied() == 3 && !dashboard->loadRunning(); }));
    EXPECT_EQ(dashboard->latestLoad(), loads + 1);
    settleBackground();
}

// A home built behind another tab (the settings switched a module on and the shell rebuilt it there) read its
// figures while nobody looked; shown for the first time it reads them again, and so does a sales home shown
// again after work in another tab, so neither keeps the tiles or the hotel's day of before until ⟳.
TEST(SalesDashboardView, AHomeBuiltBehindAnotherTabReadsAgainWhenFirstShownAndWhenShownAgain) {
    qtApplication();
    auto sales = std::make_shared<std::atomic<int>>(100);
    auto occupied = std::make_shared<std::atomic<int>>(0);
    SalesDashboardSources sources = baseSources();
    sources.loadFigures = [sales] {
        SalesDashboardData d;
        d.figures = {{"sales_today", static_cast<double>(*sales)}};
        return d;
    };
    SalesDashboardSources hotelSources = baseSources();
    hotelSources.settings["module.hotel.enabled"] = "1";
    hotelSources.may = rightsOf({"hotel.view"});
    hotelSources.loadHotelToday = [occupied] {
        HotelTodayFigures f;
        f.businessDate = "2024-03-05";
        for (RoomState s : kRoomStates) f.roomsByState[s] = 0;
        f.roomsByState[RoomState::occupied] = *occupied;
        f.availableRooms = 5;
        return f;
    };
    QStackedWidget tabs;
    auto* other = new QWidget;
    tabs.addWidget(other);
    tabs.resize(1300, 900);
    tabs.show();
    auto* home = new SalesDashboard(sources);
    auto* hotelHome = new HomeOperationsDashboard(hotelSources);
    tabs.addWidget(home);
    tabs.addWidget(hotelHome);
    ASSERT_TRUE(waitUntil([&] { return !home->loading() && !home->loadRunning() && !hotelHome->loading() && !hotelHome->loadRunning(); }));
    const auto shownOccupied = [&] {
        auto* panel = dynamic_cast<HotelTodayPanel*>(hotelHome->hotelPanel());
        return panel ? panel->figures().roomsByState.at(RoomState::occupied) : -1;
    };
    EXPECT_EQ(firstTileValue(*home), "\u2066100.00\u2069 ر.س");
    EXPECT_EQ(shownOccupied(), 0);

    sales->store(250);    // sales were made in another tab meanwhile
    occupied->store(3);   // and the desk checked three guests in
    tabs.setCurrentWidget(home);
    ASSERT_TRUE(waitUntil([&] { return !home->loadRunning() && firstTileValue(*home) == "\u2066250.00\u2069 ر.س"; }));
    tabs.setCurrentWidget(hotelHome);
    ASSERT_TRUE(waitUntil([&] { return !hotelHome->loadRunning() && shownOccupied() == 3; }));

    // Shown again after another tab: read again.
    tabs.setCurrentWidget(other);
    sales->store(400);
    const auto loads = home->latestLoad();
    tabs.setCurrentWidget(home);
    ASSERT_TRUE(waitUntil([&] { return !home->loadRunning() && firstTileValue(*home) == "\u2066400.00\u2069 ر.س"; }));
    EXPECT_EQ(home->latestLoad(), loads + 1);
    settleBackground();
}

// The clinic panel follows the home's refresh: a press on ⟳ after visits were registered reads the clinic's
// figures again with the rest, so the panel never keeps 0 visits beside the refreshed home.
TEST(SalesDashboardView, TheHomesRefreshReadsTheClinicPanelAgain) {
    qtApplication();
    SalesDashboardSources sources = baseSources();
    sources.loadFigures = [] { return SalesDashboardData{}; };
    auto visits = std::make_shared<std::atomic<int>>(0);
    sources.clinicPanel = [visits]() -> QWidget* {
        ClinicDashboardSources clinic;
        clinic.hasPermission = [](std::string_view key) { return key == "clinic.reception"; };
        clinic.today = "2025-05-17";
        clinic.load = [visits] {
            ClinicDashboardLoad out;
            out.data.figures["visits"] = *visits;
            return out;
        };
        return new ClinicDashboardView(std::move(clinic));
    };
    SalesDashboard dashboard(sources);
    dashboard.resize(1300, 900);
    dashboard.show();
    auto* panel = qobject_cast<ClinicDashboardView*>(dashboard.clinicPanel());
    ASSERT_TRUE(panel);
    const auto shownVisits = [&]() -> int {
        if (!panel->state().data()) return -1;
        return static_cast<int>(panel->state().data()->figure("visits"));
    };
    ASSERT_TRUE(waitUntil([&] { return !dashboard.loading() && panel->running() == 0 && shownVisits() == 0; }));
    visits->store(2);  // the reception registered two visits meanwhile
    dashboard.refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dashboard.loadRunning() && panel->running() == 0 && shownVisits() == 2; }));
    settleBackground();
}

// In the program: switching the hotel on while the home tab is open turns it into the operations dashboard,
// and switching it off again gives a sales dashboard that loads by itself.
// With every module on, the menu's sections are wider than a 1280 px window. The row shows whole buttons only,
// in menu order, and lists the sections it has no room for under «المزيد»; a section chosen there opens its
// list under «المزيد» and its entry opens its tab. A row that scrolled sideways cut «النظام» in half at
// 1024 px. A window the row fits shows every section and no «المزيد».
TEST(HomeTab, TheMenuRowShowsWholeSectionsAndListsTheRestUnderMore) {
    qtApplication();
    testing::RestoreThemeOnExit restoreTheme;
    applyTheme(false);
    NewCompany company;
    AppState state;
    company.open(state);
    registerScreens(state);
    ASSERT_EQ(signInToApp(state, "admin", kManagerPassword), std::nullopt);
    state.settingsStore().updateMap([](SettingsMap& m) {
        for (const char* module : {"hotel", "property", "clinic", "crm", "hr", "inventory", "purchase"})
            m["module." + std::string(module) + ".enabled"] = "1";
    });
    HomeShell shell(state, [&state] { return state.user(); }, screenRegistry());
    shell.show();
    // The shell may build its menu strip again while it settles: its parts are looked up each time.
    auto rowOf = [&shell] { return shell.findChild<QWidget*>("menuRow"); };
    auto moreOf = [&shell] { return shell.findChild<QToolButton*>("menuMoreButton"); };
    for (const QSize size : {QSize(1024, 600), QSize(1280, 720), QSize(1600, 975), QSize(1920, 1080), QSize(6000, 720)}) {
        SCOPED_TRACE(size.width());
        shell.resize(size);
        QApplication::processEvents();
        ASSERT_EQ(shell.width(), size.width());
        QWidget* row = rowOf();
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(waitUntil([&] { return row->isVisible() && row->width() == size.width(); }));
        EXPECT_EQ(row->height(), 40);
        QStringList shownTitles, hiddenTitles;
        QList<QRect> taken;
        bool hiddenSeen = false;
        for (QToolButton* b : row->findChildren<QToolButton*>("menuSectionButton")) {
            if (b->isHidden()) {
                hiddenSeen = true;
                hiddenTitles << b->text();
                continue;
            }
            EXPECT_FALSE(hiddenSeen) << b->text().toStdString() << ": shown after a section under «المزيد»";
            shownTitles << b->text();
            taken << b->geometry();
        }
        QToolButton* more = moreOf();
        ASSERT_NE(more, nullptr);
        EXPECT_EQ(more->isHidden(), hiddenTitles.isEmpty());
        if (!more->isHidden()) taken << more->geometry();
        for (int i = 0; i < taken.size(); ++i) {
            EXPECT_TRUE(row->rect().contains(taken[i])) << i << ": cut at the row's edge";
            for (int j = i + 1; j < taken.size(); ++j) EXPECT_FALSE(taken[i].intersects(taken[j])) << i << " " << j;
        }
        for (QToolButton* b : row->findChildren<QToolButton*>())
            if (!b->isHidden()) EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        auto* entries = shell.findChild<QListWidget*>("menuMoreEntries");
        ASSERT_NE(entries, nullptr);
        QStringList listed;
        for (int i = 0; i < entries->count(); ++i) listed << entries->item(i)->text();
        EXPECT_EQ(listed, hiddenTitles) << "«المزيد» lists the sections the row has no room for";
        if (size.width() == 6000) EXPECT_TRUE(hiddenTitles.isEmpty());
        if (size.width() == 1024) EXPECT_TRUE(hiddenTitles.contains("النظام"));
    }

    // At 1024 px: «النظام» is reached through «المزيد», and its entry opens its tab.
    shell.resize(1024, 600);
    QApplication::processEvents();
    QToolButton* more = moreOf();
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !more->isHidden(); }));
    auto* moreList = shell.findChild<QWidget*>("menuMoreList");
    more->click();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == moreList; }));
    auto* entries = moreList->findChild<QListWidget*>("menuMoreEntries");
    int system = -1;
    for (int i = 0; i < entries->count(); ++i)
        if (entries->item(i)->text() == "النظام") system = i;
    ASSERT_GE(system, 0);
    entries->setCurrentRow(system);
    QTest::keyClick(entries, Qt::Key_Return);
    QToolButton* systemButton = nullptr;
    for (QToolButton* b : shell.findChildren<QToolButton*>("menuSectionButton"))
        if (b->text() == "النظام") systemButton = b;
    ASSERT_NE(systemButton, nullptr);
    auto* systemList = systemButton->findChild<QWidget*>("menuSectionList");
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == systemList; }));
    const QRect window(shell.mapToGlobal(QPoint(0, 0)), shell.size());
    const QRect list(systemList->mapToGlobal(QPoint(0, 0)), systemList->size());
    EXPECT_TRUE(window.contains(list)) << "the list opens inside the window";
    EXPECT_EQ(list.top(), more->mapToGlobal(QPoint(0, more->height())).y()) << "under «المزيد»";
    auto* systemEntries = systemList->findChild<QListWidget*>("menuSectionEntries");
    ASSERT_GT(systemEntries->count(), 0);
    EXPECT_EQ(systemEntries->currentRow(), 0) << "its first entry is lit, ready for Enter";
    const QString first = systemEntries->item(0)->text();
    const int tabsBefore = shell.tabStrip()->count();
    QTest::keyClick(systemEntries, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shell.tabStrip()->count() == tabsBefore + 1; }));
    EXPECT_EQ(shell.tabStrip()->tabText(shell.tabStrip()->currentIndex()), first);

    // From the last section the row shows, the next section's list opens under «المزيد».
    QList<QToolButton*> shown;
    for (QToolButton* b : shell.findChildren<QToolButton*>("menuSectionButton"))
        if (!b->isHidden()) shown << b;
    ASSERT_FALSE(shown.isEmpty());
    shown.last()->click();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == shown.last()->findChild<QWidget*>("menuSectionList"); }));
    // The row runs in the reading direction: the next section is toward the row's end.
    QTest::keyClick(QApplication::activePopupWidget()->findChild<QListWidget*>("menuSectionEntries"),
                    shell.isRightToLeft() ? Qt::Key_Left : Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] {
        QWidget* open = QApplication::activePopupWidget();
        return open && open->objectName() == "menuSectionList" && open->parentWidget()->isHidden();
    }));
    const QWidget* next = QApplication::activePopupWidget();
    EXPECT_EQ(next->mapToGlobal(QPoint(0, 0)).y(), more->mapToGlobal(QPoint(0, more->height())).y());
    QApplication::activePopupWidget()->close();
    settleBackground();
}

TEST(HomeTab, AModuleSwitchBuildsTheHomePageAgain) {
    qtApplication();
    NewCompany company;
    AppState state;
    company.open(state);
    registerScreens(state);
    ASSERT_EQ(signInToApp(state, "admin", kManagerPassword), std::nullopt);
    state.settingsStore().updateMap([](SettingsMap& m) {
        m["module.hotel.enabled"] = "0";
        m["module.property.enabled"] = "0";
    });
    HomeShell shell(state, [&state] { return state.user(); }, screenRegistry());
    shell.resize(1280, 720);
    shell.show();
    ASSERT_TRUE(waitUntil([&] { return shell.findChild<SalesDashboard*>() != nullptr; }));
    saveSetting(state.settingsStore(), "module.hotel.enabled", "1");
    ASSERT_TRUE(waitUntil([&] { return shell.findChild<HomeOperationsDashboard*>() != nullptr; }));
    saveSetting(state.settingsStore(), "module.hotel.enabled", "0");
    ASSERT_TRUE(waitUntil([&] {
        auto* d = shell.findChild<SalesDashboard*>();
        return d && !d->loading();
    }));
    settleBackground();
}

// The clinic panel sits on the home tab with the clinic module on, and a tile opens the menu's page.
TEST(HomeTab, TheClinicPanelWithItsModuleAndATileOpensItsPage) {
    qtApplication();
    NewCompany company;
    AppState state;
    company.open(state);
    registerScreens(state);
    ASSERT_EQ(signInToApp(state, "admin", kManagerPassword), std::nullopt);
    for (const char* on : {"0", "1"}) {
        SCOPED_TRACE(on);
        state.settingsStore().updateMap([on](SettingsMap& m) {
            m["module.hotel.enabled"] = "0";
            m["module.property.enabled"] = "0";
            m["module.clinic.enabled"] = on;
        });
        HomeShell shell(state, [&state] { return state.user(); }, screenRegistry());
        shell.resize(1280, 900);
        shell.show();
        ASSERT_TRUE(waitUntil([&] {
            auto* d = shell.findChild<SalesDashboard*>();
            return d && !d->loading();
        }));
        auto* panel = shell.findChild<ClinicDashboardView*>();
        if (std::string(on) == "0") {
            EXPECT_FALSE(panel);
            settleBackground();
            continue;
        }
        ASSERT_TRUE(panel);
        ASSERT_TRUE(waitUntil([&] { return panel->running() == 0 && panel->state().data(); }));
        KpiTile* visits = nullptr;
        for (KpiTile* t : panel->tiles())
            if (t->property("figure").toString() == QStringLiteral("visits")) visits = t;
        ASSERT_TRUE(visits);
        QTest::mouseClick(visits, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] {
            QWidget* page = shell.activePage();
            return page && (qobject_cast<ClinicReceptionScreen*>(page) || page->findChild<ClinicReceptionScreen*>());
        }));
        settleBackground();
    }
}

}  // namespace
}  // namespace tesvar
