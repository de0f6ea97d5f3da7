// Walks the real program the way a new user meets it and saves a PNG of each screen, in Arabic and English,
// light and dark: the first-run wizard, the sign-in screen, the home shell, a journal entry, a receipt
// voucher, the cashier, a sales invoice and the settings. It runs the real boot in a 1280 × 720 window on a company made in a fresh folder:
//   QT_QPA_PLATFORM=offscreen build/app/tesvar-look-screenshot <folder>
// (or under a virtual X screen). TESVAR_HOME and the documents folder point into a temporary folder, so the
// device's own company files are never touched.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>

#include "access/settings/settings_store.h"
#include "app/screens/app_module.h"
#include "app/screens/shell/home_shell.h"
#include "app/screens/splash_screen.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "company/screens/storage_wizard.h"
#include "core/log/program_log.h"

using namespace tesvar;

namespace {

QString outFolder;
constexpr const char* kPassword = "manager-2026";

// Lets the event loop run for a while: screens load their data on workers. A tool, not a test.
void settle(int ms = 700) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void save(QWidget* widget, const QString& name) {
    const QString path = outFolder + "/" + name + ".png";
    if (!widget->grab().save(path)) logWarning("could not write " + path.toStdString());
    else std::cout << path.toStdString() << "\n";
}

// Modal dialogs that come up on the way (the recovery code shown once) are saved and then closed.
void watchDialogs() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->property("lookShot").toBool()) return;
        dialog->setProperty("lookShot", true);
        QTimer::singleShot(300, dialog, [dialog] {
            save(dialog, "dialog-" + dialog->objectName() + "-" + QString::number(reinterpret_cast<quintptr>(dialog) % 1000));
            dialog->accept();
        });
    });
    timer->start(100);
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "tesvar-look-screenshot";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "docs");
    setenv("TESVAR_HOME", (home / "app").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home / "docs").c_str(), 1);

    QApplication app(argc, argv);
    outFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) + "-" : QString();
    QDir().mkpath(outFolder);

    QMainWindow window;
    window.resize(1280, 720);
    QWidget* root = createRootView(&window, {});
    window.setCentralWidget(root);
    window.show();
    AppState* state = window.findChild<AppState*>();
    if (!state) {
        logWarning("no application state");
        return 1;
    }
    // The splash as the boot starts: the boot's stage changes reach the window only through its event loop.
    save(&window, prefix + "splash-ar-light");
    watchDialogs();
    if (!waitFor([state] { return state->stage() == AppStage::setup; })) {
        logWarning("the boot did not reach the wizard");
        return 1;
    }
    auto* wizard = window.findChild<StorageSetupWizard*>();
    settle();

    // The wizard has no company yet: its look follows the settings the root view is given.
    for (const char* language : {"ar", "en"})
        for (const char* theme : {"light", "dark"}) {
            state->settingsStore().replaceMap({{"system.language", language}, {"system.theme", theme}});
            state->settingsStore().notifyListeners();
            settle(300);
            wizard->restart();
            settle(300);
            save(&window, prefix + QString("wizard-%1-%2").arg(language, theme));
        }
    state->settingsStore().replaceMap({});
    state->settingsStore().notifyListeners();
    wizard->restart();
    settle(300);

    // Through the steps with the default file; the last one with the manager's password.
    QAbstractButton* next = window.findChild<QAbstractButton*>("wizardNext");
    for (int i = 0; i < 3; ++i) {
        next->click();
        settle(200);
    }
    // Typed into every password field, as a user would (a confirmation field too, where there is one).
    for (QLineEdit* field : wizard->findChildren<QLineEdit*>())
        if (field->echoMode() == QLineEdit::Password) {
            field->selectAll();
            field->insert(kPassword);
        }
    settle(200);
    save(&window, prefix + "wizard-password-ar-light");
    next->click();
    if (!waitFor([state] { return state->stage() == AppStage::login; })) {
        logWarning("the wizard did not open the company");
        return 1;
    }
    settle();

    for (const char* language : {"ar", "en"})
        for (const char* theme : {"light", "dark"}) {
            const QString tag = QString("%1-%2").arg(language, theme);
            if (state->stage() == AppStage::ready) signOut(*state);
            saveSetting(state->settingsStore(), "system.language", language);
            saveSetting(state->settingsStore(), "system.theme", theme);
            waitFor([state] { return state->stage() == AppStage::login; });
            settle();
            save(&window, prefix + "signin-" + tag);
            if (auto refusal = signInToApp(*state, "admin", kPassword)) {
                logWarning("sign-in refused: " + *refusal);
                return 1;
            }
            waitFor([state] { return state->stage() == AppStage::ready; });
            settle(1200);
            save(&window, prefix + "home-" + tag);
            HomeShell* shell = window.findChild<HomeShell*>();
            if (!shell) {
                logWarning("no home shell");
                return 1;
            }
            shell->rebuild();
            shell->runAction(ShellAction::quickJournal);
            settle(1200);
            save(&window, prefix + "journal-" + tag);
            shell->runAction(ShellAction::quickReceipt);
            settle(1200);
            save(&window, prefix + "receipt-" + tag);
            // The cashier (its open-shift question is answered by the dialog watcher), a sales invoice in the
            // document editor, and the settings.
            shell->runAction(ShellAction::quickPos);
            settle(2500);
            save(&window, prefix + "cashier-" + tag);
            shell->runAction(ShellAction::quickSale);
            settle(1500);
            save(&window, prefix + "editor-" + tag);
            const auto openSettings = [shell] {
                for (const MenuSection& section : shell->menu())
                    for (const MenuEntry& entry : section.entries)
                        if (entry.screen.screen == "SettingsScreen" && entry.screen.args.empty()) {
                            shell->openMenuEntry(section, entry);
                            return true;
                        }
                return false;
            };
            if (openSettings()) {
                settle(1500);
                save(&window, prefix + "settings-" + tag);
            }
        }
    // The splash in the language the device last worked in (English, after the English round), on its own.
    {
        SplashScreen splash(*state, {});
        splash.resize(1280, 720);
        state->setBootStep("فتح قاعدة البيانات");
        splash.refresh();
        save(&splash, prefix + "splash-en-dark");
    }
    closeCompany(*state);
    std::filesystem::remove_all(home);
    return 0;
}
