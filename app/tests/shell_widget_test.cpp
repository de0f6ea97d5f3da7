#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QInputDevice>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "access/settings/settings_store.h"
#include "accounting/screens/cash_voucher_screen.h"
#include "app/screens/root_view.h"
#include "app/screens/shell/global_search_box.h"
#include "app/screens/shell/home_shell.h"
#include "app/screens/shell/home_shell_page.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "app/shell/menu_icons.h"
#include "app/state/app_state.h"
#include "app/tests/shell_dropdown_support.h"
#include "app/tests/shell_test_support.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/leave_question.h"
#include "ui/tests/ui_screens_test_util.h"
#include "database/testing/schema_template.h"

namespace tesvar {
namespace {

using testing::waitUntil;

using namespace shelltest;

// The test keys and clicks make Qt's input devices, children of the application object. That object is a
// function-level static of this test program and is destroyed at exit after Qt's own device list, so the
// devices go first, while everything they unregister from still exists.
class InputDevicesEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        const QList<const QInputDevice*> devices = QInputDevice::devices();
        for (const QInputDevice* device : devices) delete device;
    }
};
[[maybe_unused]] const auto* const inputDevices = ::testing::AddGlobalTestEnvironment(new InputDevicesEnvironment);

void ensureApplication() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// A shell on a real company file, with a registry of small stand-in screens: a text field that shows whether
// a page kept its state, named after the screen and its arguments.
class ShellWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        tesvar::testing::copySchemaTemplate(folder.file("company.db"));
        db = std::make_shared<LocalDatabase>(folder.file("company.db"));
        db->open();
        ensureSchema(*db);
        state.settingsStore().setGateway(db);
        for (const char* screen : {"DocumentEditorScreen", "PosScreen", "PartnersScreen", "HospitalScreen"})
            registry.add(screen, [this](const ScreenRef& ref) {
                ++builds;
                auto* field = new QLineEdit;
                std::string name = ref.screen;
                for (const auto& [k, v] : ref.args) name += ":" + k + "=" + v;
                field->setObjectName(QString::fromStdString(name));
                return field;
            });
    }
    void TearDown() override {
        shell.reset();
        // The vouchers' loads read the file through a plain pointer: they end before it closes.
        finishBackgroundWork();
        setUiLanguage("ar");
        db->close();
    }
    HomeShell& makeShell(std::shared_ptr<const SignedInUser> user = adminUser()) {
        shell = std::make_unique<HomeShell>(state, [user] { return user; }, registry);
        shell->resize(1280, 720);
        shell->show();
        return *shell;
    }
    QLineEdit* activeField() const { return shell->activePage()->findChild<QLineEdit*>(); }
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : shell.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
        QApplication::processEvents();
    }
    std::string activeKey() const { return shell->state().activeTab()->key; }
    // A stand-in page for every screen of an administrator's menu, so that every section is whole.
    void registerEveryMenuScreen() {
        for (const MenuSection& s : buildMainMenu(ShellContext({}, adminUser())))
            for (const MenuEntry& e : s.entries)
                if (!registry.has(e.screen.screen)) registry.add(e.screen.screen, [](const ScreenRef&) { return new QLineEdit; });
    }
    void openEntry(const std::string& section, const std::string& title) {
        for (const auto& s : shell->menu())
            for (const auto& e : s.entries)
                if (s.title == section && e.title == title) return shell->openMenuEntry(s, e);
        FAIL() << section << "/" << title;
    }

    testing::TempFolder folder;
    std::shared_ptr<LocalDatabase> db;
    AppState state;
    ScreenRegistry registry;
    int builds = 0;
    std::unique_ptr<HomeShell> shell;
};

TEST_F(ShellWidgetTest, TheMenuOffersOnlyRegisteredScreensAndTheTopBarShowsTheUser) {
    makeShell();
    std::vector<std::string> sections;
    for (const auto& s : shell->menu()) sections.push_back(s.title);
    EXPECT_EQ(sections, (std::vector<std::string>{"المستشفى", "المبيعات", "المشتريات", "المستودعات"}));
    EXPECT_EQ(shell->findChild<QToolButton*>("switchUserButton")->text(), "مدير النظام · مدير");
    EXPECT_EQ(shell->findChild<QLabel*>("companyName")->text(), "منشأتي");
    EXPECT_EQ(shell->findChild<QToolButton*>("reloadButton")->toolTip(), "تحديث الشاشة  (F5)");
    EXPECT_NE(shell->searchBox(), nullptr);
    // The home tab is the first tab and has no close button.
    QTabBar* tabs = shell->tabStrip();
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "البداية");
    EXPECT_EQ(tabs->tabButton(0, QTabBar::LeftSide), nullptr);
    EXPECT_EQ(tabs->tabButton(0, QTabBar::RightSide), nullptr);
}

// Under the mouse a top-bar button keeps its light text on a dark ground: the theme's light hover colour,
// right for buttons on the page, would leave the bar's text unreadable.
TEST_F(ShellWidgetTest, TopBarButtonsStayReadableUnderTheMouse) {
    // The light theme's sheet for this test only: the next tests keep the look (and its font sizes) they had.
    const QString sheetBefore = qApp->styleSheet();
    const QPalette paletteBefore = QApplication::palette();
    const bool darkBefore = darkThemeDefault();
    applyTheme(false);
    makeShell();
    shell->resize(1280, 720);
    shell->show();
    QApplication::processEvents();
    for (const char* name : {"languageButton", "exitButton", "switchUserButton"}) {
        auto* button = shell->findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        // Drawn on the bar, as the user sees it: the button's own ground is the bar's.
        const QColor restingGround = button->parentWidget()->grab(button->geometry()).toImage().pixelColor(3, button->height() / 2);
        button->setAttribute(Qt::WA_UnderMouse, true);
        const QImage image = button->parentWidget()->grab(button->geometry()).toImage();
        button->setAttribute(Qt::WA_UnderMouse, false);
        EXPECT_NE(image.pixelColor(3, image.height() / 2), restingGround) << name << ": the hover shows";
        double darkest = 255, lightest = 0, ground = 0;
        for (int y = 2; y < image.height() - 2; ++y)
            for (int x = 2; x < image.width() - 2; ++x) {
                const QColor c = image.pixelColor(x, y);
                const double l = 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue();
                darkest = std::min(darkest, l);
                lightest = std::max(lightest, l);
            }
        const QColor corner = image.pixelColor(3, image.height() / 2);
        ground = 0.2126 * corner.red() + 0.7152 * corner.green() + 0.0722 * corner.blue();
        EXPECT_LT(ground, 128) << name << ": the ground under the mouse stays dark";
        EXPECT_GT(lightest - darkest, 100) << name << ": the text still stands out";
    }
    qApp->setStyleSheet(sheetBefore);
    QApplication::setPalette(paletteBefore);
    setDarkThemeDefault(darkBefore);
}

// Real icons everywhere the shell shows one: every menu entry of an administrator's full menu names an icon
// the kit bundles, every tab carries one, and a tab closes through its own close button.
TEST_F(ShellWidgetTest, MenuEntriesTabsAndTopBarButtonsShowTheKitsIcons) {
    for (const MenuSection& section : buildMainMenu(ShellContext({}, adminUser())))
        for (const MenuEntry& entry : section.entries)
            EXPECT_TRUE(hasKitIcon(menuEntryIconName(entry))) << section.title << " / " << entry.title << ": "
                                                               << menuEntryIconName(entry);
    makeShell();
    for (const char* name : {"reloadButton", "smallerButton", "largerButton", "themeButton", "switchUserButton", "exitButton"})
        EXPECT_FALSE(shell->findChild<QToolButton*>(name)->icon().isNull()) << name;
    const auto lists = shell->findChildren<QListWidget*>("menuSectionEntries");
    ASSERT_EQ(lists.size(), sectionButtons(shell.get()).size()) << "a list under every section";
    for (const QListWidget* list : lists)
        for (int i = 0; i < list->count(); ++i)
            EXPECT_FALSE(list->item(i)->icon().isNull()) << list->item(i)->text().toStdString();
    openEntry("المبيعات", "فاتورة مبيعات");
    QTabBar* tabs = shell->tabStrip();
    ASSERT_EQ(tabs->count(), 2);
    for (int i = 0; i < tabs->count(); ++i) EXPECT_FALSE(tabs->tabIcon(i).isNull()) << i;
    QWidget* close = tabs->tabButton(1, QTabBar::LeftSide) ? tabs->tabButton(1, QTabBar::LeftSide)
                                                           : tabs->tabButton(1, QTabBar::RightSide);
    ASSERT_NE(close, nullptr);
    auto* button = qobject_cast<QToolButton*>(close);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->icon().isNull());
    button->click();
    EXPECT_TRUE(testing::waitUntil([&] { return tabs->count() == 1; })) << "the tab closes";
}

// A drop-down longer than the window keeps every entry within reach: the hotel reports (more than 30) open
// inside the window, in the program's look, and each one, moved to with the keys, is shown whole in the list.
TEST_F(ShellWidgetTest, ALongMenuReachesEveryEntryInsideTheWindow) {
    const QString sheetBefore = qApp->styleSheet();
    const QPalette paletteBefore = QApplication::palette();
    const bool darkBefore = darkThemeDefault();
    applyTheme(false);
    saveSetting(state.settingsStore(), "module.hotel.enabled", "1");
    registry.add("GenericReportScreen", [](const ScreenRef&) { return new QLineEdit; });
    makeShell();
    QApplication::processEvents();
    QToolButton* button = sectionButton(shell.get(), "تقارير الفندق");
    ASSERT_NE(button, nullptr);
    QWidget* reports = openListOf(button);
    ASSERT_NE(reports, nullptr);
    QListWidget* entries = entriesOf(reports);
    ASSERT_GE(entries->count(), 30);
    EXPECT_TRUE(globalRect(shell.get()).contains(globalRect(reports))) << "the list is inside the window";
    EXPECT_LT(reports->height(), entries->count() * 34) << "and shorter than its entries: it scrolls";
    for (int row = 0; row < entries->count(); ++row) {
        keyToOpenList(Qt::Key_Down);
        ASSERT_EQ(entries->currentRow(), row);
        EXPECT_TRUE(rowShown(entries, row)) << entries->item(row)->text().toStdString() << " is cut off";
    }
    keyToOpenList(Qt::Key_Escape);
    EXPECT_FALSE(reports->isVisible()) << "Escape closes the list";
    qApp->setStyleSheet(sheetBefore);
    QApplication::setPalette(paletteBefore);
    setDarkThemeDefault(darkBefore);
}

TEST_F(ShellWidgetTest, PagesKeepTheirStateAndF5RebuildsTheActiveOneFresh) {
    makeShell();
    openEntry("المبيعات", "فاتورة مبيعات");
    EXPECT_EQ(activeKey(), "المبيعات/فاتورة مبيعات");
    activeField()->setText("غير محفوظ");
    openEntry("المستشفى", "الطوارئ");
    EXPECT_EQ(activeField()->objectName(), "HospitalScreen:view=er");
    shell->state().selectTab(1);
    EXPECT_EQ(activeField()->text(), "غير محفوظ");
    // The same entry again selects its tab and builds nothing new.
    const int before = builds;
    openEntry("المبيعات", "فاتورة مبيعات");
    EXPECT_EQ(builds, before);
    EXPECT_EQ(shell->tabStrip()->count(), 3);

    activeField()->setFocus();
    press(Qt::Key_F5);
    EXPECT_EQ(builds, before + 1);
    EXPECT_EQ(activeField()->text(), "");
    EXPECT_EQ(activeKey(), "المبيعات/فاتورة مبيعات");
    EXPECT_EQ(shell->pages()->count(), 3);
}

TEST_F(ShellWidgetTest, TabKeysCloseAndMoveExactlyAsBound) {
    makeShell();
    shell->setFocus();
    press(Qt::Key_Tab, Qt::ControlModifier);  // only the home tab: nothing
    press(Qt::Key_W, Qt::ControlModifier);    // the home tab never closes
    EXPECT_EQ(shell->tabStrip()->count(), 1);

    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(activeKey(), "inv/sale");
    openEntry("المبيعات", "فاتورة مبيعات");
    EXPECT_EQ(shell->tabStrip()->count(), 3);  // the quick key and the menu entry are two tabs
    shell->setFocus();
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(activeKey(), "inv/sale");
    EXPECT_EQ(shell->tabStrip()->count(), 3);

    // Shift must match exactly: Ctrl+Shift+1 is not the point of sale.
    press(Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shell->tabStrip()->count(), 3);
    press(Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier);  // Num Lock does not matter
    EXPECT_EQ(activeKey(), "pos");

    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(activeKey(), "home");
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(activeKey(), "pos");
    press(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(activeKey(), "المبيعات/فاتورة مبيعات");
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(shell->tabStrip()->count(), 3);
    EXPECT_EQ(activeKey(), "pos");
}

// A strip holding more tabs than a laptop's window shows scrolls; the tab it lights is always the page shown,
// whether the page was chosen by a click, by the keyboard, by opening it again or by closing its neighbour.
TEST_F(ShellWidgetTest, TheLitTabIsThePageShownWhenTheStripOverflows) {
    makeShell();
    shell->setLayoutDirection(Qt::RightToLeft);  // the Arabic interface
    shell->resize(1370, 850);
    QApplication::processEvents();
    const std::vector<std::string> titles = {
        "إعداد الأبنية", "الوحدات", "العقود", "الدفعات المستحقة", "المعتمرون", "الباقات", "التأشيرات", "لوحة الغرف",
        "مكتب الاستقبال", "التدبير الفندقي", "نهاية اليوم", "الفواتير", "المبيعات", "الطلبات", "المخزون", "الموظفون"};
    for (const std::string& title : titles)
        shell->openHomeTab("t/" + title, title, "#2E7D32", [title] {
            auto* field = new QLineEdit;
            field->setObjectName(QString::fromStdString(title));
            return field;
        });
    QTabBar* strip = shell->tabStrip();
    ASSERT_EQ(strip->count(), static_cast<int>(titles.size()) + 1);
    QApplication::processEvents();
    int last = strip->count() - 1;
    ASSERT_GT(strip->tabRect(0).united(strip->tabRect(last)).width(), strip->width()) << "the strip must overflow";

    // The tab lit, the tab the shell holds active and the page shown are one.
    auto lit = [&] {
        const int i = strip->currentIndex();
        const QString shown = shell->activePage()->findChild<QLineEdit*>()
                                  ? shell->activePage()->findChild<QLineEdit*>()->objectName()
                                  : QStringLiteral("home");
        const QString title = i == 0 ? QStringLiteral("home") : strip->tabText(i);
        return ::testing::AssertionResult(i == static_cast<int>(shell->state().activeIndex()) && title == shown)
               << "lit " << i << " «" << title.toStdString() << "», active " << shell->state().activeIndex()
               << ", shown «" << shown.toStdString() << "»";
    };
    // The tabs shown whole, clear of the strip's scroll buttons.
    auto visibleTabs = [&] {
        std::vector<int> seen;
        for (int t = 0; t < strip->count(); ++t)
            if (strip->tabRect(t).left() >= 0 && strip->tabRect(t).right() < strip->width() &&
                strip->childAt(strip->tabRect(t).center()) == nullptr)
                seen.push_back(t);
        return seen;
    };
    EXPECT_TRUE(lit());

    // Clicking each tab in view, from one end of the strip to the other and back.
    for (int round = 0; round < 2; ++round) {
        const std::vector<int> inView = visibleTabs();
        ASSERT_GE(inView.size(), 3u);
        for (int t : inView) {
            const QString title = strip->tabText(t);
            QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, strip->tabRect(t).center());
            QApplication::processEvents();
            EXPECT_TRUE(lit()) << "after a click on «" << title.toStdString() << "»";
            EXPECT_EQ(strip->tabText(strip->currentIndex()).toStdString(), title.toStdString()) << "the tab clicked is the one lit";
        }
        // The strip's scroll buttons bring the far end into view.
        const auto arrows = strip->findChildren<QToolButton*>();
        for (QToolButton* arrow : arrows)
            if (arrow->isVisible() && arrow->objectName() != QStringLiteral("tabCloseButton"))
                for (int step = 0; step < 8 && arrow->isEnabled(); ++step) QTest::mouseClick(arrow, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(lit()) << "after the strip scrolled";
    }

    // The keyboard on the strip, the shell's own keys, a page opened again and a close.
    strip->setFocus();
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Right}) {
        QTest::keyClick(strip, key);
        EXPECT_TRUE(lit()) << "after an arrow key on the strip";
    }
    shell->state().selectTab(1);
    EXPECT_TRUE(lit());
    shell->openHomeTab("t/نهاية اليوم", "نهاية اليوم", "#2E7D32", {});
    EXPECT_TRUE(lit()) << "a page asked for again";
    EXPECT_EQ(strip->tabText(strip->currentIndex()).toStdString(), "نهاية اليوم");
    shell->openHomeTab("t/إعداد الأبنية", "إعداد الأبنية", "#2E7D32", {});
    EXPECT_TRUE(lit());
    for (int closes = 0; closes < 4; ++closes) {
        const int before = strip->count();
        emit strip->tabCloseRequested(strip->currentIndex());
        ASSERT_TRUE(waitUntil([&] { return strip->count() == before - 1; }));
        EXPECT_TRUE(lit()) << "after a close";
        const std::vector<int> inView = visibleTabs();
        ASSERT_FALSE(inView.empty());
        QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, strip->tabRect(inView.back()).center());
        EXPECT_TRUE(lit()) << "after a click once a tab closed";
    }
}

TEST_F(ShellWidgetTest, ClosingOrReloadingAVoucherWithUnsavedWorkAsksFirst) {
    registry.add("CashVoucherScreen", [this](const ScreenRef&) -> QWidget* {
        LedgerContext context;
        context.hasPermission = [](std::string_view) { return true; };
        return new CashVoucherScreen(db.get(), context, VoucherKind::receipt, {}, QColor(0x1E, 0x6F, 0xB8));
    });
    int asked = 0;
    auto answerNextQuestion = [&asked](bool leave) {
        QTimer::singleShot(50, [&asked, leave] {
            if (auto* dialog = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget())) {
                ++asked;
                if (leave) dialog->okButton()->click();
                else dialog->reject();
            }
        });
    };
    makeShell();
    shell->setFocus();
    press(Qt::Key_4, Qt::ControlModifier);
    ASSERT_EQ(shell->tabStrip()->count(), 2);
    auto* screen = shell->activePage()->findChild<CashVoucherScreen*>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->started(); }));
    screen->amountField()->setFocus();
    screen->amountField()->insert("25");

    for (int key : {Qt::Key_W, Qt::Key_F5}) {
        answerNextQuestion(false);
        shell->setFocus();
        press(key, key == Qt::Key_W ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_EQ(shell->tabStrip()->count(), 2);
        EXPECT_EQ(shell->activePage()->findChild<CashVoucherScreen*>(), screen);
        EXPECT_EQ(screen->amountField()->text(), "25");
    }
    answerNextQuestion(true);
    shell->setFocus();
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(shell->tabStrip()->count(), 1);
    EXPECT_EQ(asked, 3);
}

// Signing out, switching user and closing ask the shell's leave question of every open tab: the tab with the
// unsaved voucher comes to the front and asks; "stay" keeps everything as it was.
TEST_F(ShellWidgetTest, LeavingTheSessionAsksEveryTabWithUnsavedWork) {
    registry.add("CashVoucherScreen", [this](const ScreenRef&) -> QWidget* {
        LedgerContext context;
        context.hasPermission = [](std::string_view) { return true; };
        return new CashVoucherScreen(db.get(), context, VoucherKind::receipt, {}, QColor(0x1E, 0x6F, 0xB8));
    });
    int asked = 0;
    std::string tabWhenAsked;
    auto answerNextQuestion = [&](bool leave) {
        QTimer::singleShot(0, [&, leave] {
            ASSERT_TRUE(testing::waitUntil([] { return qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget()); }));
            auto* dialog = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget());
            ++asked;
            tabWhenAsked = activeKey();
            if (leave) dialog->okButton()->click();
            else dialog->reject();
        });
    };
    makeShell();
    EXPECT_TRUE(shell->confirmLeaveEveryTab()) << "nothing open, nothing asked";
    shell->setFocus();
    press(Qt::Key_4, Qt::ControlModifier);
    auto* screen = shell->activePage()->findChild<CashVoucherScreen*>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return screen->started(); }));
    const std::string voucherKey = activeKey();
    EXPECT_TRUE(shell->confirmLeaveEveryTab()) << "an untouched voucher is left without a question";
    EXPECT_EQ(asked, 0);
    screen->amountField()->setFocus();
    screen->amountField()->insert("25");
    shell->state().selectTab(0);

    answerNextQuestion(false);
    EXPECT_FALSE(shell->confirmLeaveEveryTab());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(tabWhenAsked, voucherKey) << "the voucher is shown while it asks";
    EXPECT_EQ(screen->amountField()->text(), "25");
    EXPECT_EQ(shell->tabStrip()->count(), 2);

    answerNextQuestion(true);
    EXPECT_TRUE(shell->confirmLeaveEveryTab());
    EXPECT_EQ(asked, 2);
}

// Two tabs with unsaved work (the case of the top bar's exit with a journal and a cart): each is asked about
// once, shown while it asks, and the question's heading names it. Enter on the question keeps the work.
TEST_F(ShellWidgetTest, LeavingWithTwoUnsavedTabsAsksEachOnceByItsName) {
    registry.add("CashVoucherScreen", [this](const ScreenRef&) -> QWidget* {
        LedgerContext context;
        context.hasPermission = [](std::string_view) { return true; };
        return new CashVoucherScreen(db.get(), context, VoucherKind::receipt, {}, QColor(0x1E, 0x6F, 0xB8));
    });
    makeShell();
    std::vector<std::string> typedKeys;
    for (int key : {Qt::Key_4, Qt::Key_5}) {
        shell->setFocus();
        press(key, Qt::ControlModifier);
        auto* screen = shell->activePage()->findChild<CashVoucherScreen*>();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(testing::waitUntil([&] { return screen->started(); }));
        screen->amountField()->setFocus();
        screen->amountField()->insert("25");
        typedKeys.push_back(activeKey());
    }
    ASSERT_EQ(shell->tabStrip()->count(), 3);
    shell->state().selectTab(0);

    struct Asked {
        std::string tab;
        QString heading;
    };
    std::vector<Asked> asked;
    std::function<void(bool)> answer;
    answer = [&](bool byEnter) {
        QTimer::singleShot(0, [&, byEnter] {
            ASSERT_TRUE(testing::waitUntil([] { return qobject_cast<LeaveWorkDialog*>(QApplication::activeModalWidget()); }));
            auto* dialog = qobject_cast<LeaveWorkDialog*>(QApplication::activeModalWidget());
            asked.push_back({activeKey(), dialog->headingLabel()->text()});
            if (byEnter) {
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Return);
                return;
            }
            dialog->okButton()->click();
            if (asked.size() < 2) answer(false);
        });
    };
    answer(false);
    EXPECT_TRUE(shell->confirmLeaveEveryTab());
    ASSERT_EQ(asked.size(), 2u) << "once per tab";
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(asked[i].tab, typedKeys[i]) << "the tab asked about is the one shown";
        const std::string title = shell->state().tabs()[i + 1].title;
        EXPECT_EQ(asked[i].heading, QString::fromStdString(title) + ": تعديلٌ لم يُحفظ");
    }

    // Enter answers "stay": nothing is left and the first tab with work stays in front.
    asked.clear();
    answer(true);
    EXPECT_FALSE(shell->confirmLeaveEveryTab());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(activeKey(), typedKeys[0]);
    EXPECT_EQ(shell->tabStrip()->count(), 3);
}

TEST_F(ShellWidgetTest, OpenScreensFollowALanguageSwitchUnlessTheyHoldUnsavedWork) {
    registry.add("CashVoucherScreen", [this](const ScreenRef&) -> QWidget* {
        LedgerContext context;
        context.hasPermission = [](std::string_view) { return true; };
        return new CashVoucherScreen(db.get(), context, VoucherKind::receipt, {}, QColor(0x1E, 0x6F, 0xB8));
    });
    makeShell();
    shell->setFocus();
    press(Qt::Key_4, Qt::ControlModifier);  // a receipt voucher, untouched
    ASSERT_EQ(shell->tabStrip()->count(), 2);
    auto* clean = shell->activePage()->findChild<CashVoucherScreen*>();
    ASSERT_NE(clean, nullptr);
    ASSERT_TRUE(waitUntil([&] { return clean->started(); }));
    shell->setFocus();
    press(Qt::Key_5, Qt::ControlModifier);  // a payment voucher with an amount typed
    ASSERT_EQ(shell->tabStrip()->count(), 3);
    QPointer<CashVoucherScreen> typed = shell->activePage()->findChild<CashVoucherScreen*>();
    ASSERT_TRUE(typed);
    ASSERT_TRUE(waitUntil([&] { return typed->started(); }));
    typed->amountField()->setFocus();
    typed->amountField()->insert("25");
    QPointer<CashVoucherScreen> before = clean;

    ASSERT_FALSE(clean->hasUnsavedChanges());
    ASSERT_TRUE(typed->hasUnsavedChanges());
    saveSetting(state.settingsStore(), "system.language", "en");
    QApplication::processEvents();
    ASSERT_EQ(uiLanguage(), "en");
    ASSERT_TRUE(waitUntil([&] { return shell->state().tabs()[1].reloadCounter == 1; })) << "the untouched voucher is built again";
    EXPECT_EQ(shell->state().tabs()[2].reloadCounter, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull());
    shell->state().selectTab(1);
    QApplication::processEvents();
    auto* rebuilt = shell->activePage()->findChild<CashVoucherScreen*>();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_TRUE(rebuilt->saveButton()->text().contains("Save voucher")) << rebuilt->saveButton()->text().toStdString();
    ASSERT_TRUE(typed) << "a voucher with typed work keeps it";
    EXPECT_EQ(typed->amountField()->text(), "25");
    for (auto* s : {rebuilt, typed.data()})
        ASSERT_TRUE(waitUntil([&] { return s->started(); }));
}

// A section's list longer than the window leaves no entry out of reach (the accounts' list at 1370 × 600): End
// shows the last entry inside the list, and Enter opens it; the wheel brings it into sight as well, and a
// click opens it. Home, Page Up and Page Down keep the entry they move to in sight; the mouse lights the entry
// under it.
TEST_F(ShellWidgetTest, AListLongerThanTheWindowScrollsToItsLastEntry) {
    registerEveryMenuScreen();
    makeShell();
    shell->resize(1370, 600);
    QApplication::processEvents();
    QToolButton* longest = nullptr;
    for (QToolButton* b : sectionButtons(shell.get()))
        if (!longest || entriesOf(listOf(b))->count() > entriesOf(listOf(longest))->count()) longest = b;
    ASSERT_NE(longest, nullptr);
    QWidget* list = listOf(longest);
    QListWidget* entries = entriesOf(list);
    const int last = entries->count() - 1;
    std::string lastKey;
    for (const MenuSection& s : shell->menu())
        if (QString::fromStdString(s.title) == longest->text()) lastKey = menuTabKey(s, s.entries.back());
    ASSERT_FALSE(lastKey.empty());

    ASSERT_EQ(openListOf(longest), list);
    ASSERT_GT(entries->count() * 34, list->height()) << "the list must be longer than the room it has";
    EXPECT_FALSE(rowShown(entries, last));
    keyToOpenList(Qt::Key_End);
    EXPECT_EQ(entries->currentRow(), last) << "End reaches the last entry";
    EXPECT_TRUE(rowShown(entries, last)) << "and shows it";
    for (const Qt::Key key : {Qt::Key_Home, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp}) {
        const int before = entries->currentRow();
        keyToOpenList(key);
        EXPECT_NE(entries->currentRow(), before) << key;
        EXPECT_TRUE(rowShown(entries, entries->currentRow())) << key;
    }
    keyToOpenList(Qt::Key_End);
    keyToOpenList(Qt::Key_Return);
    EXPECT_FALSE(list->isVisible()) << "choosing closes the list";
    EXPECT_EQ(activeKey(), lastKey) << "and Enter opens the last entry";

    shell->state().selectTab(0);
    ASSERT_EQ(openListOf(longest), list);
    EXPECT_FALSE(rowShown(entries, last)) << "the list opens at its top again";
    for (int turn = 0; turn < 100 && !rowShown(entries, last); ++turn) wheelDown(entries);
    ASSERT_TRUE(rowShown(entries, last)) << "the wheel reaches the last entry";
    const QPoint onLast = entries->visualItemRect(entries->item(last)).center();
    QTest::mouseMove(entries->viewport(), onLast);
    ASSERT_TRUE(waitUntil([&] { return entries->currentRow() == last && entries->item(last)->isSelected(); }))
        << "the entry under the mouse is lit";
    QTest::mouseClick(entries->viewport(), Qt::LeftButton, {}, onLast);
    ASSERT_TRUE(waitUntil([&] { return activeKey() == lastKey; })) << "a click opens it";
    EXPECT_FALSE(list->isVisible());
}

// With a list open, a press on another section's button opens that section's list in its place, as a menu
// bar does (the press reaches the open list, which holds the mouse); a press on its own button only closes it,
// and a press elsewhere only closes it.
TEST_F(ShellWidgetTest, APressOnAnotherSectionsButtonOpensItsListInstead) {
    makeShell();
    auto button = [&](int i) -> QToolButton* {
        const auto buttons = sectionButtons(shell.get());
        return i < buttons.size() ? buttons[i] : nullptr;
    };
    ASSERT_NE(button(1), nullptr);
    auto pressAt = [](QWidget* open, QWidget* target) {
        const QPoint global = target->mapToGlobal(target->rect().center());
        ASSERT_FALSE(QRect(open->mapToGlobal(QPoint(0, 0)), open->size()).contains(global)) << "the point is outside the list";
        QTest::mousePress(open, Qt::LeftButton, {}, open->mapFromGlobal(global));
    };
    auto openList = [] { return QApplication::activePopupWidget(); };
    button(0)->click();
    ASSERT_TRUE(waitUntil([&] { return openList() && openList() == listOf(button(0)); }));
    pressAt(openList(), button(1));
    ASSERT_TRUE(waitUntil([&] { return openList() && openList() == listOf(button(1)); })) << "the other section's list";
    EXPECT_FALSE(listOf(button(0))->isVisible());
    EXPECT_TRUE(listOf(button(0))->testAttribute(Qt::WA_NoMouseReplay)) << "the press is not handed to the button again";

    pressAt(openList(), button(1));
    ASSERT_TRUE(waitUntil([&] { return openList() == nullptr; }));
    QApplication::processEvents();
    EXPECT_FALSE(listOf(button(1))->isVisible()) << "its own button closes it and does not open it anew";

    button(1)->click();
    ASSERT_TRUE(waitUntil([&] { return openList() && openList() == listOf(button(1)); }));
    QWidget* away = shell->activePage() ? shell->activePage() : shell.get();
    pressAt(openList(), away);
    ASSERT_TRUE(waitUntil([&] { return openList() == nullptr; }));
    QApplication::processEvents();
    for (int i = 0; i < sectionButtons(shell.get()).size(); ++i) EXPECT_FALSE(listOf(button(i))->isVisible()) << i;
    EXPECT_FALSE(listOf(button(1))->testAttribute(Qt::WA_NoMouseReplay)) << "a press elsewhere goes on to what it fell on";
}

TEST_F(ShellWidgetTest, LeftAndRightMoveBetweenTheTopMenus) {
    makeShell();
    shell->setLayoutDirection(Qt::RightToLeft);  // the Arabic interface
    // The strip may be built again while the lists open and close: the sections are looked up each time.
    auto menuOf = [&](int i) -> QWidget* {
        const auto buttons = sectionButtons(shell.get());
        return i < buttons.size() ? listOf(buttons[i]) : nullptr;
    };
    auto openList = [] { return QApplication::activePopupWidget(); };
    ASSERT_NE(menuOf(1), nullptr);
    // The row reads right to left: Left goes on to the next section, from its open list as from its button.
    sectionButtons(shell.get())[0]->click();
    ASSERT_TRUE(waitUntil([&] { return openList() && openList() == menuOf(0); }));
    keyToOpenList(Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return openList() && openList() == menuOf(1); }));
    EXPECT_FALSE(menuOf(0)->isVisible());
    EXPECT_TRUE(entriesOf(openList())->currentRow() == 0 && entriesOf(openList())->item(0)->isSelected())
        << "the first entry is ready for Enter";
    keyToOpenList(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return openList() && openList() == menuOf(0); }));
    openList()->close();
    QApplication::processEvents();
    auto button = [&](int i) -> QToolButton* {
        const auto buttons = shell->findChildren<QToolButton*>("menuSectionButton");
        return i < buttons.size() ? buttons[i] : nullptr;
    };

    QApplication::setActiveWindow(shell.get());
    ASSERT_NE(button(1), nullptr);
    button(1)->setFocus();
    ASSERT_TRUE(waitUntil([&] { return button(1) && button(1)->hasFocus(); }));
    QTest::keyClick(button(1), Qt::Key_Right);
    EXPECT_TRUE(button(0)->hasFocus());
    QTest::keyClick(button(0), Qt::Key_Left);
    EXPECT_TRUE(button(1)->hasFocus());

    // In the ribbon the section tabs move with the arrows and the tiles follow.
    saveSetting(state.settingsStore(), "system.menu_style", "icons");
    QApplication::processEvents();
    auto* sections = shell->findChild<QTabBar*>("ribbonSections");
    ASSERT_NE(sections, nullptr);
    ASSERT_GE(sections->count(), 2);
    sections->setFocus();
    ASSERT_TRUE(waitUntil([&] { return sections->hasFocus(); }));
    const std::size_t selected = shell->state().selectedSection();
    QTest::keyClick(sections, Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return shell->state().selectedSection() != selected; }));
    // The ribbon is built again on a section change, maybe more than once: look the tabs up on every try.
    ASSERT_TRUE(waitUntil([&] {
        auto* rebuilt = shell->findChild<QTabBar*>("ribbonSections");
        return rebuilt && rebuilt->hasFocus();
    })) << "the keys go on working in the ribbon";
}

TEST_F(ShellWidgetTest, EveryBindingOnAKeyRunsInTableOrder) {
    saveSetting(state.settingsStore(), "key.sale", "f5");
    saveSetting(state.settingsStore(), "key.pos", "ctrl+q+");
    makeShell();
    shell->setFocus();
    press(Qt::Key_F5);
    // The reload ran first (on the home tab), then the sales invoice opened.
    EXPECT_EQ(shell->state().tabs()[0].reloadCounter, 1);
    EXPECT_EQ(activeKey(), "inv/sale");
    EXPECT_EQ(shell->state().tabs()[1].reloadCounter, 0);
    // A broken setting leaves its action without a key.
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(shell->tabStrip()->count(), 2);
    // A changed setting takes effect at once.
    saveSetting(state.settingsStore(), "key.pos", "");
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(activeKey(), "pos");
}

TEST_F(ShellWidgetTest, HeldOrdersAskThePointOfSaleAfterItOpens) {
    makeShell();
    int asked = -1;
    setHeldOrdersListener([&](int n) { asked = n; });
    const int before = heldOrdersRequest();
    shell->setFocus();
    press(Qt::Key_8, Qt::ControlModifier);
    EXPECT_EQ(activeKey(), "pos");
    QTest::qWait(20);
    EXPECT_EQ(heldOrdersRequest(), before + 1);
    EXPECT_EQ(asked, before + 1);
    setHeldOrdersListener({});
}

TEST_F(ShellWidgetTest, AUserWithoutPermissionsGetsNoMenuAndNoQuickActions) {
    makeShell(userWith({}));
    EXPECT_TRUE(shell->menu().empty());
    shell->setFocus();
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(shell->tabStrip()->count(), 1);
}

TEST_F(ShellWidgetTest, MenuStylesAndScaleButtons) {
    makeShell();
    EXPECT_NE(shell->findChild<QWidget*>("menuDropdownBar"), nullptr);
    saveSetting(state.settingsStore(), "system.menu_style", "Icons");
    QApplication::processEvents();
    EXPECT_NE(shell->findChild<QWidget*>("menuDropdownBar"), nullptr);
    saveSetting(state.settingsStore(), "system.menu_style", "icons");
    QApplication::processEvents();
    EXPECT_NE(shell->findChild<QWidget*>("menuIconRibbon"), nullptr);
    EXPECT_EQ(shell->findChildren<QToolButton*>("ribbonTile").size(), 5);  // the hospital views

    auto* larger = shell->findChild<QToolButton*>("largerButton");
    auto* smaller = shell->findChild<QToolButton*>("smallerButton");
    saveSetting(state.settingsStore(), "system.ui_scale", "xlarge");
    larger->click();
    EXPECT_EQ(getSetting(state.settingsStore(), "system.ui_scale"), "xlarge");
    saveSetting(state.settingsStore(), "system.ui_scale", "odd");
    smaller->click();
    EXPECT_EQ(getSetting(state.settingsStore(), "system.ui_scale"), "small");
    smaller->click();
    EXPECT_EQ(getSetting(state.settingsStore(), "system.ui_scale"), "small");
}

TEST_F(ShellWidgetTest, LanguageAndThemeButtonsSwitchTheWholeWindow) {
    RootView root(state, [] {});
    makeShell();
    auto* language = shell->findChild<QToolButton*>("languageButton");
    auto* theme = shell->findChild<QToolButton*>("themeButton");
    EXPECT_EQ(language->text(), "EN");
    language->click();
    EXPECT_EQ(getSetting(state.settingsStore(), "system.language"), "en");
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(language->text(), "ع");
    EXPECT_EQ(shell->findChild<QToolButton*>("exitButton")->text(), "Exit");
    EXPECT_EQ(shell->tabStrip()->tabText(0), "Home");
    language->click();
    EXPECT_EQ(getSetting(state.settingsStore(), "system.language"), "ar");
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(shell->findChild<QToolButton*>("exitButton")->text(), "خروج");

    theme->click();
    EXPECT_EQ(getSetting(state.settingsStore(), "system.theme"), "dark");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#14181D"));
    theme->click();
    EXPECT_EQ(getSetting(state.settingsStore(), "system.theme"), "light");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#F6F7F9"));
}

TEST_F(ShellWidgetTest, SearchResultsOpenByKeyboardAndMouse) {
    const auto ali = db->execute("INSERT INTO partners (code, name, kind) VALUES ('C1', 'علي', 'customer')");
    db->execute("INSERT INTO partners (code, name, kind) VALUES ('V1', 'علي المورد', 'vendor')");
    makeShell();
    GlobalSearchBox* box = shell->searchBox();
    auto waitRun = [&] {
        box->runPendingNow();
        for (int i = 0; i < 200 && (box->state().searching() || UiDelivery::pending() > 0); ++i) QTest::qWait(5);
    };
    QLineEdit* field = box->field();
    auto key = [&](Qt::Key k) {
        QTest::keyClick(field, k);
        QApplication::processEvents();
    };
    field->insert("ع");
    EXPECT_FALSE(box->hasPendingRun());
    field->insert("لي");
    EXPECT_TRUE(box->hasPendingRun());
    waitRun();
    ASSERT_EQ(box->state().results().size(), 2u);
    ASSERT_TRUE(box->panel());
    EXPECT_TRUE(box->panel()->isVisible());
    EXPECT_EQ(box->panel()->count(), 2);
    // Each row leads with the kit's icon, drawn on every machine; no emoji that shows as a missing glyph.
    for (int i = 0; i < box->panel()->count(); ++i) {
        QWidget* row = box->panel()->itemWidget(box->panel()->item(i));
        ASSERT_TRUE(row);
        auto* icon = row->findChild<QLabel*>(QStringLiteral("search-result-icon"));
        ASSERT_TRUE(icon);
        EXPECT_FALSE(icon->pixmap().isNull());
        for (QLabel* l : row->findChildren<QLabel*>())
            for (const uint c : l->text().toUcs4()) EXPECT_LT(c, 0x1F000u) << l->text().toStdString();
    }
    key(Qt::Key_Escape);
    EXPECT_FALSE(box->panel()->isVisible());
    EXPECT_EQ(field->text(), "علي");
    // Typing again searches again.
    field->insert(" ");
    waitRun();
    ASSERT_TRUE(box->panel()->isVisible());
    key(Qt::Key_Up);  // wraps to the last: the vendor
    EXPECT_EQ(box->state().highlighted(), 1u);
    key(Qt::Key_Down);
    EXPECT_EQ(box->state().highlighted(), 0u);
    key(Qt::Key_Return);
    EXPECT_EQ(activeKey(), "search/partner/" + std::to_string(ali));
    EXPECT_EQ(box->field()->text(), "");
    EXPECT_TRUE(box->state().results().empty());
    EXPECT_EQ(activeField()->objectName(),
              QString::fromStdString("PartnersScreen:kind=customer:partner_id=" + std::to_string(ali)));
    // The mouse: a click on a row opens it; the same partner again selects the open tab.
    field->insert("علي");
    waitRun();
    ASSERT_TRUE(box->panel()->isVisible());
    QListWidget* panel = box->panel();
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, panel->visualItemRect(panel->item(1)).center());
    QApplication::processEvents();
    EXPECT_EQ(shell->tabStrip()->count(), 3);
    EXPECT_EQ(shell->state().activeTab()->title, "علي المورد");
    field->insert("علي");
    waitRun();
    key(Qt::Key_Return);
    EXPECT_EQ(shell->tabStrip()->count(), 3);
    EXPECT_EQ(activeKey(), "search/partner/" + std::to_string(ali));
}

TEST_F(ShellWidgetTest, TheHomePageMakesAShellForEachLogin) {
    HomeShellPage page(state, [] { return adminUser(); });
    EXPECT_EQ(page.objectName(), "homePage");
    EXPECT_EQ(page.shell(), nullptr);
    state.setStage(AppStage::ready);
    ASSERT_NE(page.shell(), nullptr);
    page.shell()->openHomeTab("x", "x", "#000000", {});
    state.setStage(AppStage::login);
    EXPECT_EQ(page.shell(), nullptr);
    state.setStage(AppStage::ready);
    EXPECT_EQ(page.shell()->state().tabs().size(), 1u);
}

}  // namespace
}  // namespace tesvar
