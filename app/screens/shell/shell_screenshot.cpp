// Renders the home shell of an administrator with every menu section to PNG files, in Arabic and English (and
// the accounts' list open at 1370 × 850):
//   QT_QPA_PLATFORM=offscreen build/app/tesvar-shell-screenshot <folder>
// Most screens of the menu come with later parts of the program; so that the whole menu shows, this tool
// (and only this tool) registers a stand-in page for every screen the menu names.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QTabBar>
#include <QToolButton>

#include <filesystem>
#include <iostream>

#include "access/auth/signed_in_user.h"
#include "access/settings/settings_store.h"
#include "app/screens/shell/home_shell.h"
#include "app/shell/main_menu.h"
#include "ui/shell/screen_registry.h"
#include "app/shell/shell_context.h"
#include "app/state/app_state.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "core/text/translation.h"
#include "core/log/program_log.h"

using namespace tesvar;

namespace {

void save(const QImage& image, const QString& path) {
    if (!image.save(path)) logWarning("could not write " + path.toStdString());
    else std::cout << path.toStdString() << "\n";
}

// The shell with the drop-down list of one section opened over it, as its button opens it; with `atEnd` the
// list is moved to its last entry first, as End does.
QImage withOpenMenu(HomeShell& shell, int sectionIndex, bool atEnd = false) {
    QImage image = shell.grab().toImage();
    const auto buttons = shell.findChildren<QToolButton*>("menuSectionButton");
    if (sectionIndex >= buttons.size()) return image;
    QToolButton* button = buttons[sectionIndex];
    button->click();
    QApplication::processEvents();
    auto* list = button->findChild<QWidget*>("menuSectionList");
    if (!list || !list->isVisible()) return image;
    if (atEnd) {
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QApplication::sendEvent(list->findChild<QListWidget*>("menuSectionEntries"), &end);
        QApplication::processEvents();
    }
    const QPixmap shown = list->grab();
    // The list is a window of its own: where it stands over the shell.
    const QPoint at = shell.mapFromGlobal(list->geometry().topLeft());
    list->close();
    QApplication::processEvents();
    QPainter p(&image);
    p.fillRect(QRect(at + QPoint(3, 3), shown.size()), QColor(0, 0, 0, 40));
    p.drawPixmap(at, shown);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    QFont font("Noto Sans Arabic");
    font.setPointSizeF(10);
    QApplication::setFont(font);

    const std::string file = (std::filesystem::temp_directory_path() / "tesvar-shell-screenshot.db").string();
    std::filesystem::remove(file);
    auto db = std::make_shared<LocalDatabase>(file);
    db->open();
    ensureSchema(*db);
    AppState state;
    state.settingsStore().setGateway(db);
    saveSetting(state.settingsStore(), "company.name", "مؤسسة النخبة التجارية");

    auto admin = std::make_shared<SignedInUser>();
    admin->id = 1;
    admin->username = "admin";
    admin->fullName = "مدير النظام";
    admin->roleName = "مدير";
    admin->isAdmin = true;

    ScreenRegistry registry;
    for (const MenuSection& s : buildMainMenu(ShellContext({}, admin)))
        for (const MenuEntry& e : s.entries)
            registry.add(e.screen.screen, [](const ScreenRef& ref) {
                auto* page = new QLabel(QString::fromStdString(ref.screen));
                page->setAlignment(Qt::AlignCenter);
                return page;
            });

    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "en" ? Qt::LeftToRight : Qt::RightToLeft);
        saveSetting(state.settingsStore(), "system.language", language);
        saveSetting(state.settingsStore(), "system.menu_style", "menus");
        HomeShell shell(state, [admin] { return admin; }, registry);
        shell.resize(1280, 720);
        shell.show();
        shell.rebuild();
        for (const auto& s : shell.menu())
            if (s.title == "المبيعات") shell.openMenuEntry(s, s.entries[0]);
        shell.state().selectTab(0);
        QApplication::processEvents();
        int sales = 0;
        for (std::size_t i = 0; i < shell.menu().size(); ++i)
            if (shell.menu()[i].title == "المبيعات") sales = static_cast<int>(i);
        save(withOpenMenu(shell, sales), out + "/shell-menus-" + language + ".png");

        // The longest list, the accounts', on a laptop screen of 1370 × 850.
        shell.resize(1370, 850);
        shell.rebuild();
        QApplication::processEvents();
        for (std::size_t i = 0; i < shell.menu().size(); ++i)
            if (shell.menu()[i].title == "الحسابات") {
                save(withOpenMenu(shell, static_cast<int>(i)), out + "/shell-accounts-1370-" + language + ".png");
                save(withOpenMenu(shell, static_cast<int>(i), true), out + "/shell-accounts-1370-end-" + language + ".png");
            }
        shell.resize(1280, 720);
        shell.rebuild();

        saveSetting(state.settingsStore(), "system.menu_style", "icons");
        QApplication::processEvents();
        save(shell.grab().toImage(), out + "/shell-icons-" + language + ".png");
    }
    db->close();
    std::filesystem::remove(file);
    return 0;
}
