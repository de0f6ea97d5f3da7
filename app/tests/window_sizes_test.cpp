// The main window at the sizes screens offer, from 1280 × 720 to 2560 × 1080, in Arabic and in English: the
// home page of a new company, built at each size as it is when its user signs in, and the first screen of every
// menu section lay out and come to rest within a few passes of the event loop. A layout that never settles
// either overflowed the stack (the program crashed at sign-in at 1600 × 975) or resized its widgets without end.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <utility>
#include <string>
#include <vector>

#include "access/settings/settings_store.h"
#include "app/screens/home/sales_dashboard.h"
#include "app/screens/registered_screens.h"
#include "app/screens/root_view.h"
#include "app/screens/shell/home_shell.h"
#include "app/start/edition.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "app/tests/company_fixture.h"
#include "core/text/translation.h"
#include "ui/tests/ui_screens_test_util.h"

namespace tesvar {
namespace {

// The heights of the usual screens less the system's bars, and every width from 1280 to 2560 in steps of
// `step`. Each size comes after one far from it (the narrowest width after the widest, and so on), as when a
// window is maximised or restored: a layout is then laid out anew rather than nudged from its neighbour's.
const std::vector<int> kHeights{720, 768, 850, 900, 975, 1000, 1080};
std::vector<QSize> sizesEvery(int step) {
    std::vector<int> widths;
    for (int width = 1280; width <= 2560; width += step) widths.push_back(width);
    std::vector<QSize> sizes;
    for (int height : kHeights)
        for (std::size_t i = 0, j = widths.size() - 1; i <= j; ++i, --j) {
            sizes.emplace_back(widths[i], height);
            if (j != i) sizes.emplace_back(widths[j], height);
            if (j == 0) break;
        }
    return sizes;
}

// Passes of the event loop a layout may take to come to rest after the window changed its size.
constexpr int kPassesToSettle = 8;

// Counts the resizes widgets get: a pass of the event loop that resizes none has left the layout at rest.
class ResizeCounter : public QObject {
public:
    ResizeCounter() { qApp->installEventFilter(this); }
    ~ResizeCounter() override { qApp->removeEventFilter(this); }
    int take() { return std::exchange(count_, 0); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched->isWidgetType()) ++count_;
        return false;
    }

private:
    int count_ = 0;
};

// Closes every modal dialog a screen opens with its tab ("إضافة مادة" opens a new item's card), as its user would.
class DialogCloser : public QObject {
public:
    DialogCloser() { qApp->installEventFilter(this); }
    ~DialogCloser() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isModal())
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }
};

std::string sizeText(QSize size) { return std::to_string(size.width()) + " × " + std::to_string(size.height()); }

class WindowSizes : public ::testing::Test {
protected:
    void TearDown() override {
        testing::settleBackground();
        setUiLanguage("ar");
        QApplication::setLayoutDirection(Qt::RightToLeft);
        qApp->setStyleSheet(QString());
    }
    // The program's window, the root view in a main window, shown at `size` before anyone signs in.
    void showWindow(QSize size) {
        window.setCentralWidget(new RootView(state, [] {}, &window));
        window.resize(size);
        window.show();
        settle();
    }
    // Signs the manager in; from then on the window is laid out but not painted: painting the whole window
    // at every size took most of the sweep's time, and what is looked for is in the layout.
    void signIn() {
        ASSERT_EQ(signInToApp(state, "admin", testing::kManagerPassword), std::nullopt);
        settle();
        ASSERT_NE(shell(), nullptr);
        window.setUpdatesEnabled(false);
    }
    HomeShell* shell() { return window.findChild<HomeShell*>(); }
    // The shell in `language`, switched by its button when it speaks the other one.
    HomeShell* shellIn(const char* language) {
        if (shell() && getSetting(state.settingsStore(), "system.language") != language) {
            shell()->findChild<QToolButton*>("languageButton")->click();
            settle();
        }
        return shell();
    }
    void settle() {
        testing::settleBackground();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // Gives the window `size` and runs the event loop until a pass resizes no widget; false when the layout
    // is still moving after kPassesToSettle passes.
    bool settlesAt(QSize size) {
        window.resize(size);
        for (int pass = 0; pass < kPassesToSettle; ++pass) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
            if (resizes.take() == 0) return window.size() == size;
        }
        return false;
    }

    testing::RecordedSounds sounds;
    testing::NewCompany company;
    AppState state;
    QMainWindow window;
    ResizeCounter resizes;
};

// A company as the first-run wizard makes it without an edition: its trade modules off, nothing recorded
// yet. Its home page comes to rest at every size, both when it is built at that size (what signing in does:
// the figures load, then the page shows) and when the window is resized under it; at rest the dashboard's
// column is as wide as its view, no lower than its page needs, and its bar scrolls what the view lacks. At
// 1590 and 1600 × 975 the column's scroll bar came and went inside its own resize until the stack ran out.
TEST_F(WindowSizes, TheHomePageOfANewCompanySettlesAtEverySizeInBothLanguages) {
    CompanyValues values;
    values.managerPassword = testing::kManagerPassword;
    values.modulesOff = newCompanyModulesOff(std::nullopt);
    openCompanyDatabase(state, company.profile(), true, values, company.opening());
    registerScreens(state);
    showWindow(QSize(1280, 720));
    signIn();
    // Building the page takes far longer than laying it out: it is built at every fourth width of every
    // height, and at the two sizes that crashed; the window is resized under it at every size.
    std::vector<QSize> built = sizesEvery(40);
    built.insert(built.begin(), {QSize(1590, 975), QSize(1600, 975)});
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        HomeShell* home = shellIn(language);
        ASSERT_NE(home, nullptr);
        std::vector<std::string> faults;
        const auto check = [&](QSize size, bool settled, const char* how) {
            const std::string where = sizeText(size) + " (" + how + ")";
            auto* dashboard = home->activePage() ? home->activePage()->findChild<SalesDashboard*>() : nullptr;
            if (!dashboard || dashboard->loading()) return faults.push_back(where + ": the home page did not load");
            if (!settled) faults.push_back(where + ": the layout never came to rest");
            auto* column = dashboard->findChild<QScrollArea*>("dashboard-scroll");
            QWidget* page = column ? column->widget() : nullptr;
            if (!page) return faults.push_back(where + ": no dashboard column");
            const QWidget* view = column->viewport();
            const int needed = page->heightForWidth(page->width());
            if (page->width() != view->width())
                faults.push_back(where + ": the page is " + std::to_string(page->width()) + " wide in a view of " +
                                 std::to_string(view->width()));
            if (page->height() < needed)
                faults.push_back(where + ": the page is squeezed to " + std::to_string(page->height()) + " of " +
                                 std::to_string(needed) + " px");
            if (column->verticalScrollBar()->maximum() != std::max(0, page->height() - view->height()))
                faults.push_back(where + ": the bar does not scroll what the view lacks");
        };
        for (const QSize size : built) {
            window.resize(size);
            home->state().reloadActiveTab();
            settle();
            // The pages the reloads replaced go now, not at the end of the test.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            check(size, settlesAt(size), "built");
            if (faults.size() > 20) break;
        }
        for (const QSize size : sizesEvery(10)) {
            check(size, settlesAt(size), "resized");
            if (faults.size() > 20) break;
        }
        EXPECT_EQ(faults, std::vector<std::string>{});
    }
}

// Every menu section's first screen, and the home page of a company that runs every module (the operations
// dashboard), opened in a tab and laid out at every height and every fourth width in both languages, come to
// rest. The window is reused and only resized: what the sweep looks for is a layout that goes on moving; at
// every width the thirty-odd screens took twice as long.
constexpr int kSectionStep = 40;

TEST_F(WindowSizes, EverySectionsFirstScreenSettlesAtEverySizeInBothLanguages) {
    company.open(state);
    registerScreens(state);
    showWindow(QSize(1280, 720));
    signIn();
    DialogCloser closer;
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        HomeShell* home = shellIn(language);
        ASSERT_NE(home, nullptr);
        const std::vector<MenuSection> menu = home->menu();
        ASSERT_GE(menu.size(), 10u);
        std::vector<std::string> faults;
        // The home tab first, then each section's first entry in a tab of its own.
        for (std::size_t i = 0; i <= menu.size(); ++i) {
            const std::string where = i == 0 ? std::string("home") : menu[i - 1].title + " / " + menu[i - 1].entries.front().title;
            if (i > 0) {
                home->openMenuEntry(menu[i - 1], menu[i - 1].entries.front());
                settle();
                if (QApplication::activeModalWidget()) settle();
            }
            for (const QSize size : sizesEvery(kSectionStep))
                if (!settlesAt(size)) faults.push_back(where + " at " + sizeText(size) + ": the layout never came to rest");
            if (i > 0) home->state().closeActiveTab();
            settle();
        }
        EXPECT_EQ(faults, std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace tesvar
