// The main window as the user meets it, offscreen: it keeps its size when the language switches and when a
// screen taller than the tab opens; such a screen scrolls inside its tab and no label of it is squeezed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QListWidget>

#include "access/settings/settings_store.h"
#include "app/screens/registered_screens.h"
#include "app/screens/root_view.h"
#include "app/screens/shell/home_shell.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "app/tests/company_fixture.h"
#include "app/tests/shell_dropdown_support.h"
#include "database/gateway/data_gateway.h"
#include "restaurant/screens/restaurant_order_screen.h"
#include "core/text/translation.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/theme.h"

// Sizes read as 1024 × 720 in the failures.
void PrintTo(const QSize& size, std::ostream* out) { *out << size.width() << " × " << size.height(); }

namespace tesvar {
namespace {

void windowSizeEnsureApplication() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// Every visible label under `root` lower than it needs: a one-line label below its size hint, a wrapped one
// below the height its lines take at its width.
std::vector<std::string> squeezedLabels(QWidget* root) {
    std::vector<std::string> out;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty() || !label->pixmap().isNull()) continue;
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        // A label whose own maximum is lower than its text chose that (a fixed-height chip).
        if (label->maximumHeight() < needed) continue;
        if (label->height() + 1 < needed)
            out.push_back(label->text().left(40).toStdString() + ": " + std::to_string(label->height()) + " of " +
                          std::to_string(needed) + " px");
    }
    return out;
}

class ShellWindowSize : public ::testing::Test {
protected:
    void SetUp() override {
        windowSizeEnsureApplication();
        company.open(state);
        registerScreens(state);
        ASSERT_EQ(signInToApp(state, "admin", testing::kManagerPassword), std::nullopt);
    }
    void TearDown() override {
        testing::settleBackground();
        setUiLanguage("ar");
        QApplication::setLayoutDirection(Qt::RightToLeft);
        qApp->setStyleSheet(QString());
    }
    HomeShell* shellOf(QMainWindow& window) { return window.findChild<HomeShell*>(); }
    // The window's shell in the interface's language, switched by its button when it is not.
    HomeShell* shellIn(QMainWindow& window, const char* language) {
        HomeShell* shell = shellOf(window);
        if (shell && getSetting(state.settingsStore(), "system.language") != language) {
            shell->findChild<QToolButton*>("languageButton")->click();
            settle();
            shell = shellOf(window);
        }
        return shell;
    }
    void settle() {
        testing::settleBackground();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    testing::RecordedSounds sounds;
    testing::NewCompany company;
    AppState state;
};

TEST_F(ShellWindowSize, TheWindowKeepsItsSizeAndATallScreenScrollsInsideItsTab) {
    // The program's window: the root view as the central widget of a main window.
    QMainWindow window;
    window.setCentralWidget(new RootView(state, [] {}, &window));
    window.resize(1024, 720);
    window.show();
    settle();
    HomeShell* shell = shellOf(window);
    ASSERT_NE(shell, nullptr);
    const QSize size = window.size();
    ASSERT_EQ(size, QSize(1024, 720));

    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("language switch " + std::to_string(i + 1));
        ASSERT_NE(shellOf(window), nullptr);
        shellOf(window)->findChild<QToolButton*>("languageButton")->click();
        settle();
        EXPECT_EQ(window.size(), size);
    }
    shell = shellOf(window);
    ASSERT_NE(shell, nullptr);
    ASSERT_EQ(getSetting(state.settingsStore(), "system.language"), "ar");

    const struct {
        const char* section;
        const char* entry;
    } screens[] = {{"الحسابات", "سند قبض مجمع"}, {"المبيعات", "فواتير المبيعات"}, {"النظام", "نسخ احتياطي"}};
    int scrolled = 0;
    for (const auto& s : screens) {
        SCOPED_TRACE(s.entry);
        bool opened = false;
        for (const MenuSection& section : shell->menu())
            for (const MenuEntry& entry : section.entries)
                if (!opened && section.title == s.section && entry.title == s.entry) {
                    shell->openMenuEntry(section, entry);
                    opened = true;
                }
        ASSERT_TRUE(opened);
        settle();
        EXPECT_EQ(window.size(), size);
        QWidget* page = shell->activePage();
        ASSERT_NE(page, nullptr);
        auto* area = page->findChild<QScrollArea*>("shellTabScroll");
        ASSERT_NE(area, nullptr);
        QWidget* screen = area->widget();
        ASSERT_NE(screen, nullptr);
        // The screen has at least the room it needs; what the tab lacks, it scrolls.
        EXPECT_GE(screen->height(), screen->minimumSizeHint().height());
        EXPECT_GE(screen->width(), area->viewport()->width());
        if (screen->height() > area->viewport()->height()) {
            ++scrolled;
            EXPECT_TRUE(area->verticalScrollBar()->isVisible());
            EXPECT_EQ(area->verticalScrollBar()->maximum(), screen->height() - area->viewport()->height());
        }
        EXPECT_EQ(squeezedLabels(screen), std::vector<std::string>{});
    }
    EXPECT_GT(scrolled, 0) << "at 1024 × 720 at least one of the two screens is taller than its tab";

    // Back to the language switches with the tall screens open.
    for (int i = 0; i < 2; ++i) {
        shellOf(window)->findChild<QToolButton*>("languageButton")->click();
        settle();
        EXPECT_EQ(window.size(), size);
    }
}

// On a laptop screen (1370 × 850) a sales invoice opened in its tab shows its whole footer: the summary bar's
// figures, «الصافي» and «حفظ وترحيل» lie inside the tab, not below its edge, in Arabic and in English.
TEST_F(ShellWindowSize, ASalesInvoicesFooterIsWhollyInsideItsTabOnALaptopScreen) {
    QMainWindow window;
    window.setCentralWidget(new RootView(state, [] {}, &window));
    window.resize(1370, 850);
    window.show();
    settle();
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        HomeShell* shell = shellIn(window, language);
        ASSERT_NE(shell, nullptr);
        bool opened = false;
        for (const MenuSection& section : shell->menu())
            for (const MenuEntry& entry : section.entries)
                if (!opened && section.title == "المبيعات" && entry.title == "فاتورة مبيعات") {
                    shell->openMenuEntry(section, entry);
                    opened = true;
                }
        ASSERT_TRUE(opened);
        settle();
        ASSERT_EQ(window.size(), QSize(1370, 850));
        QWidget* page = shell->activePage();
        ASSERT_NE(page, nullptr);
        auto* area = page->findChild<QScrollArea*>("shellTabScroll");
        ASSERT_NE(area, nullptr);
        QWidget* bar = page->findChild<QWidget*>("invoice-totals-bar");
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isVisibleTo(area));
        // What the tab shows: its viewport, where the screen stands scrolled to its top as a tab opens.
        area->verticalScrollBar()->setValue(0);
        QApplication::processEvents();
        const QRect shown = area->viewport()->rect();
        const auto inside = [&](QWidget* w) {
            return shown.contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size()));
        };
        int buttons = 0;
        for (QPushButton* b : bar->findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(bar)) continue;
            ++buttons;
            EXPECT_TRUE(inside(b)) << b->text().toStdString();
        }
        EXPECT_GE(buttons, 1);
        int figures = 0;
        for (QLabel* l : bar->findChildren<QLabel*>()) {
            if (!l->isVisibleTo(bar) || l->text().isEmpty()) continue;
            ++figures;
            EXPECT_TRUE(inside(l)) << l->text().toStdString();
        }
        EXPECT_GE(figures, 3);
        EXPECT_TRUE(inside(bar));
    }
}


// Counts every dialog that shows and closes it as the user would, once its own event loop runs.
class DialogCloser : public QObject {
public:
    int shown = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isModal()) {
                ++shown;
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            }
        return false;
    }
};

// On the desk's 1280 × 720 window the restaurant till keeps its pay buttons inside its tab, also once the
// order's discount adds its rows to the totals: the lines give up their room, the buttons stay.
TEST_F(ShellWindowSize, TheRestaurantTillsPayButtonsStayInsideItsTabWithADiscount) {
    saveSetting(state.settingsStore(), "module.restaurant.enabled", "1");
    DialogCloser closer;  // the opening cash of the till's first shift is put away
    qApp->installEventFilter(&closer);
    DataGateway& db = *state.settingsStore().gateway();
    const std::int64_t item = db.execute("INSERT INTO items (code, name, tax_rate) VALUES ('K1', 'كبسة', 15)");
    db.execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 25)", {item});
    QMainWindow window;
    window.setCentralWidget(new RootView(state, [] {}, &window));
    window.resize(1280, 720);
    window.show();
    settle();
    HomeShell* shell = shellIn(window, "ar");
    ASSERT_NE(shell, nullptr);
    bool opened = false;
    for (const MenuSection& section : shell->menu())
        for (const MenuEntry& entry : section.entries)
            if (!opened && section.title == "المطاعم" && entry.title == "نقطة بيع المطاعم") {
                shell->openMenuEntry(section, entry);
                opened = true;
            }
    ASSERT_TRUE(opened);
    settle();
    QWidget* page = shell->activePage();
    ASSERT_NE(page, nullptr);
    auto* till = page->findChild<RestaurantOrderScreen*>();
    ASSERT_NE(till, nullptr);
    ASSERT_TRUE(waitUntil([&] { return till->loaded() && till->running() == 0; }));
    settle();
    const Item* kabsa = nullptr;
    for (const Item& i : till->data().menuItems)
        if (i.id == item) kabsa = &i;
    ASSERT_NE(kabsa, nullptr);
    till->cart().setDiscount(10, 0);
    till->addMenuItemToOrder(*kabsa);
    till->addMenuItemToOrder(*kabsa);
    settle();
    ASSERT_TRUE(page->findChild<QLabel*>("rest-discount-label"));
    auto* area = page->findChild<QScrollArea*>("shellTabScroll");
    ASSERT_NE(area, nullptr);
    area->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    const QRect shown = area->viewport()->rect();
    int buttons = 0;
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
        if (!b->objectName().startsWith("rest-pay-") || !b->isVisibleTo(area)) continue;
        ++buttons;
        EXPECT_TRUE(shown.contains(QRect(b->mapTo(area->viewport(), QPoint(0, 0)), b->size())))
            << b->text().toStdString() << " at " << b->mapTo(area->viewport(), QPoint(0, 0)).y() << " of " << shown.height();
    }
    EXPECT_GE(buttons, 3);
    qApp->removeEventFilter(&closer);
}

// The accounts' list of an administrator (more than 20 entries) on a laptop's window of 1370 × 850 and on a
// shorter one, in Arabic and in English: it opens under its button, its start edge on the button's, and lies
// inside the window, no higher than the window less the bars above it; every entry comes into view with the
// keys and is at least 220 × 34; End and Enter open the last entry's tab, the wheel and a click the one before.
// A list that fits (the system's) is as tall as its entries; in a tiny window the list is still 160 high.
TEST_F(ShellWindowSize, TheAccountsListStaysInsideTheWindowAndReachesEveryEntry) {
    using namespace shelltest;
    const QString sheetBefore = qApp->styleSheet();
    applyTheme(false);
    QMainWindow window;
    window.setCentralWidget(new RootView(state, [] {}, &window));
    window.resize(1370, 850);
    window.show();
    settle();
    const auto keyOf = [](HomeShell* shell, const std::string& section, int fromEnd) {
        for (const MenuSection& s : shell->menu())
            if (s.title == section) return menuTabKey(s, s.entries[s.entries.size() - 1 - static_cast<std::size_t>(fromEnd)]);
        return std::string();
    };
    for (const char* language : {"ar", "en"}) {
        HomeShell* shell = shellIn(window, language);
        ASSERT_NE(shell, nullptr);
        const bool rtl = std::string(language) == "ar";
        for (const int height : {850, 600}) {
            SCOPED_TRACE(std::string(language) + " 1370 × " + std::to_string(height));
            window.resize(1370, height);
            settle();
            ASSERT_EQ(window.size(), QSize(1370, height));
            QToolButton* button = sectionButton(shell, tr("الحسابات"));
            ASSERT_NE(button, nullptr);
            QWidget* list = openListOf(button);
            ASSERT_NE(list, nullptr);
            QListWidget* entries = entriesOf(list);
            ASSERT_GE(entries->count(), 20);
            EXPECT_EQ(list->isRightToLeft(), rtl);

            const QRect at = globalRect(list);
            const QRect under = globalRect(button);
            EXPECT_TRUE(globalRect(&window).contains(at)) << "the list runs past the window";
            EXPECT_LE(at.height(), height - 46 - 34 - 8);
            EXPECT_EQ(at.top(), under.bottom() + 1) << "the list opens under its button";
            if (rtl) EXPECT_EQ(at.right(), under.right()) << "its right edge on the button's";
            else EXPECT_EQ(at.left(), under.left()) << "its left edge on the button's";

            for (int row = 0; row < entries->count(); ++row) {
                keyToOpenList(Qt::Key_Down);
                ASSERT_EQ(entries->currentRow(), row);
                const QRect shown = entries->visualItemRect(entries->item(row));
                EXPECT_TRUE(rowShown(entries, row)) << entries->item(row)->text().toStdString() << " is out of sight";
                EXPECT_GE(shown.height(), 34);
                EXPECT_GE(shown.width(), 220);
            }
            // The journal's entry shows its shortcut at the row's end.
            const auto journal = entries->findItems(QString::fromStdString(tr("قيد يومية")), Qt::MatchExactly);
            ASSERT_EQ(journal.size(), 1);
            EXPECT_EQ(journal[0]->data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Ctrl+6"));

            keyToOpenList(Qt::Key_Home);
            EXPECT_TRUE(rowShown(entries, 0));
            keyToOpenList(Qt::Key_End);
            keyToOpenList(Qt::Key_Return);
            settle();
            EXPECT_FALSE(list->isVisible());
            EXPECT_EQ(shell->state().activeTab()->key, keyOf(shell, "الحسابات", 0)) << "End and Enter open the last entry";

            shell->state().selectTab(0);
            ASSERT_EQ(openListOf(button), list);
            const int beforeLast = entries->count() - 2;
            for (int turn = 0; turn < 100 && !rowShown(entries, beforeLast + 1); ++turn) wheelDown(entries);
            ASSERT_TRUE(rowShown(entries, beforeLast)) << "the wheel brings the list's end into view";
            QTest::mouseClick(entries->viewport(), Qt::LeftButton, {}, entries->visualItemRect(entries->item(beforeLast)).center());
            settle();
            EXPECT_EQ(shell->state().activeTab()->key, keyOf(shell, "الحسابات", 1)) << "a click opens the entry";
            EXPECT_FALSE(list->isVisible());
            shell->state().selectTab(0);
            settle();
        }

        // A short list is as tall as its entries, with nothing to scroll.
        window.resize(1370, 850);
        settle();
        QToolButton* system = sectionButton(shell, tr("النظام"));
        ASSERT_NE(system, nullptr);
        QWidget* list = openListOf(system);
        ASSERT_NE(list, nullptr);
        QListWidget* entries = entriesOf(list);
        int rows = 0;
        for (int row = 0; row < entries->count(); ++row) rows += entries->visualItemRect(entries->item(row)).height();
        ASSERT_LT(rows, 850 - 88) << "the system's list fits the window";
        EXPECT_EQ(entries->viewport()->height(), rows);
        EXPECT_FALSE(entries->verticalScrollBar()->isVisible());
        list->close();

        // A window lower than the bars and 160 more still gets a list of 160.
        window.resize(1370, 220);
        settle();
        ASSERT_LT(window.height() - 88, 160) << "the window is " << window.height() << " high";
        QToolButton* accounts = sectionButton(shell, tr("الحسابات"));
        list = openListOf(accounts);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->height(), 160);
        keyToOpenList(Qt::Key_End);
        EXPECT_TRUE(rowShown(entriesOf(list), entriesOf(list)->count() - 1));
        list->close();
        window.resize(1370, 850);
        settle();
    }
    qApp->setStyleSheet(sheetBefore);
}

// «إضافة مادة» opens the card of a new item once. The user closes it and switches the language (or reloads
// the tab): the list is built again in the other language and the closed card stays closed.
TEST_F(ShellWindowSize, ANewItemCardTheUserClosedStaysClosedWhenTheTabIsBuiltAgain) {
    QMainWindow window;
    window.setCentralWidget(new RootView(state, [] {}, &window));
    window.resize(1370, 850);
    window.show();
    settle();
    HomeShell* shell = shellOf(window);
    ASSERT_NE(shell, nullptr);
    DialogCloser closer;
    qApp->installEventFilter(&closer);
    bool opened = false;
    for (const MenuSection& section : shell->menu())
        for (const MenuEntry& entry : section.entries)
            if (!opened && entry.title == "إضافة مادة") {
                shell->openMenuEntry(section, entry);
                opened = true;
            }
    ASSERT_TRUE(opened);
    ASSERT_TRUE(testing::waitUntil([&] { return closer.shown == 1 && !QApplication::activeModalWidget(); }))
        << "the new item's card opens with the tab";
    const std::string tabKey = shell->state().activeTab()->key;

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("language switch " + std::to_string(i + 1));
        shellOf(window)->findChild<QToolButton*>("languageButton")->click();
        settle();
        shell = shellOf(window);
        ASSERT_NE(shell, nullptr);
        ASSERT_EQ(shell->state().activeTab()->key, tabKey);
        EXPECT_EQ(shell->state().activeTab()->reloadCounter, i + 1) << "the list is built again in the new language";
        EXPECT_EQ(closer.shown, 1) << "and the closed card is not opened again";
    }
    shellOf(window)->findChild<QToolButton*>("reloadButton")->click();
    settle();
    EXPECT_EQ(closer.shown, 1) << "nor by a reload of the tab";
    qApp->removeEventFilter(&closer);
}

}  // namespace
}  // namespace tesvar
