// Every screen the menu opens, in Arabic and in English, at 1280 × 720: no label or button shows its text cut.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/screens/registered_screens.h"
#include "app/screens/shell/home_shell.h"
#include "app/shell/main_menu.h"
#include "ui/shell/screen_registry.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "app/tests/company_fixture.h"
#include "core/text/translation.h"
#include "ui/tests/clipped_texts.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

void textsFitEnsureApplication() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

class ScreenTextsFit : public ::testing::Test {
protected:
    void SetUp() override {
        textsFitEnsureApplication();
        company.open(state);
        registerScreens(state);  // builders bound to this test's state
        ASSERT_EQ(signInToApp(state, "admin", testing::kManagerPassword), std::nullopt);
        // The platform's font at its size: a window an earlier test made may have left its scaled font behind.
        QApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
        applyTheme(false);
    }
    void TearDown() override {
        testing::settleBackground();
        setUiLanguage("ar");
        QApplication::setLayoutDirection(Qt::RightToLeft);
        qApp->setStyleSheet(QString());
    }

    testing::RecordedSounds sounds;
    testing::NewCompany company;
    AppState state;
};

void reportClipped(QWidget* root, const std::string& where) {
    for (const testing::ClippedText& c : testing::clippedTexts(root))
        ADD_FAILURE() << where << ": " << c.widget.toStdString() << " \"" << c.text.toStdString() << "\" needs " << c.needed
                      << " px, has " << c.available;
    // A strip of commands that scrolls shows its first command whole, at the start of its row.
    for (ActionBar* bar : root->findChildren<ActionBar*>()) {
        if (!bar->isVisibleTo(root) || bar->row()->count() == 0) continue;
        QWidget* first = nullptr;
        for (int i = 0; i < bar->row()->count() && !first; ++i)
            if (QWidget* w = bar->row()->itemAt(i)->widget(); w && w->isVisibleTo(bar)) first = w;
        if (!first) continue;
        QWidget* viewport = bar->scrollArea()->viewport();
        const QRect shown(first->mapTo(viewport, QPoint(0, 0)), first->size());
        if (!viewport->rect().contains(shown))
            ADD_FAILURE() << where << ": the strip's first command starts at " << shown.x() << " of " << viewport->width();
        // And the strip itself is whole on the page.
        const QRect strip(bar->mapTo(root, QPoint(0, 0)), bar->size());
        if (!root->rect().contains(strip))
            ADD_FAILURE() << where << ": the strip lies at " << strip.x() << ".." << strip.right() << " of " << root->width();
    }
}

TEST_F(ScreenTextsFit, NoLabelOrButtonOfTheShellOrAMenuScreenIsCutInEitherLanguage) {
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "en" ? Qt::LeftToRight : Qt::RightToLeft);
        // Each screen as the user meets it: a tab of the shell in a 1280 × 720 window.
        HomeShell shell(state, [this] { return state.user(); }, screenRegistry());
        shell.resize(1280, 720);
        shell.show();
        testing::settleBackground();
        reportClipped(&shell, std::string("the shell (") + language + ")");
        std::set<std::string> seen;
        int opened = 0;
        // An entry may open a dialog of its own at once ("إضافة مادة" opens a new item's card), which runs its own
        // event loop: its texts are checked too, and it is closed so the walk goes on.
        std::string current;
        QTimer closeDialogs;
        QObject::connect(&closeDialogs, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                reportClipped(dialog, current + " dialog (" + language + ")");
                dialog->reject();
            }
        });
        closeDialogs.start(20);
        const std::vector<MenuSection> menu = shell.menu();
        // The tab of the screen met last, closed once the next one is open.
        std::optional<std::string> previousTab;
        const auto closePrevious = [&] {
            if (!previousTab) return;
            const std::vector<ShellTab>& tabs = shell.state().tabs();
            for (std::size_t i = 0; i < tabs.size(); ++i)
                if (tabs[i].key == *previousTab) {
                    // An entry that opened no tab of its own leaves the one before it active: that one goes
                    // too, and the entry meets the home tab as before.
                    shell.state().closeShellTab(i);
                    break;
                }
            previousTab.reset();
            testing::settleBackground();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        for (const MenuSection& section : menu)
            for (const MenuEntry& entry : section.entries) {
                std::string key = entry.screen.screen;
                for (const auto& [k, v] : entry.screen.args) key += "|" + k + "=" + v;
                if (!screenRegistry().has(entry.screen.screen) || !seen.insert(key).second) continue;
                current = key;
                shell.openMenuEntry(section, entry);
                testing::settleBackground();
                // Each screen is met beside the home tab alone, as a user opens it, and the walk does not
                // rebuild a strip of hundreds of tabs on every step: the screen before it goes once this one
                // is open, so the home page is not shown, and its figures read again, between every two.
                closePrevious();
                QApplication::processEvents();
                if (QWidget* page = shell.activePage()) {
                    ++opened;
                    reportClipped(page, key + " (" + language + ")");
                }
                if (const ShellTab* tab = shell.state().activeTab(); tab && tab->key != kHomeTabKey) previousTab = tab->key;
            }
        if (previousTab) shell.state().closeActiveTab();
        testing::settleBackground();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_GT(opened, 10) << "the menu's screens were opened";
    }
}

}  // namespace
}  // namespace tesvar
