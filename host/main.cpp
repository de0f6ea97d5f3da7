// Tesvar: makes the one main window, hands the application module its arguments and runs the event loop
// until the window closes. `tesvar --version` only prints the version, as a Linux program does: before any
// window, display or folder is touched.

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <exception>

#include "app/screens/app_module.h"
#include "app/start/edition.h"
#include "app/start/whatsapp_duties.h"
#include "company/messaging/browser/whatsapp_browser.h"
#include "core/device/heap_settings.h"
#include "core/files/app_folders.h"
#include "core/files/program_files.h"
#include "host/host_window.h"
#include "printing/freeform/font_aliases.h"
#include "printing/layout/print_fonts.h"

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tesvar %s\n", tesvar::programVersion().c_str());
            return 0;
        }
    }
    tesvar::keepFreedHeapPages();
    // Before the first font is looked up: the print designers' Windows families stand for the print face.
    try {
        tesvar::installPrintFontAliases(tesvar::ensureAppFolder("fonts"));
    } catch (const std::exception&) {
        // Without the aliases a missing family falls back to the platform's choice.
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("Tesvar");
    QApplication::setOrganizationName("Tesvar");

    if (!QGuiApplication::primaryScreen()) {
        std::fprintf(stderr, "Tesvar: no screen to show the window on\n");
        return 1;
    }
    // The one WhatsApp service, over the installed Chromium; the page script and the page library it works
    // through lie read-only among the program's own files.
    {
        const std::filesystem::path assets = tesvar::programAssetsFolder();
        const std::filesystem::path script = assets / "whatsapp_page.js";
        tesvar::PageAutomationOptions automation;
        automation.pageLibrary = assets / "wppconnect-wa.js";
        tesvar::startWhatsAppRuntime(std::make_shared<tesvar::ChromiumDriver>(),
                                     std::make_shared<tesvar::PageAutomation>(std::move(automation)),
                                     [script] { return tesvar::readCheckedPageScript(script); });
    }
    tesvar::HostWindow window;
    try {
        QWidget* root = tesvar::createRootView(&window, tesvar::entryArgumentsUtf8(QApplication::arguments()));
        if (!root) return 1;
        window.setCentralWidget(root);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tesvar: the window could not be made: %s\n", e.what());
        return 1;
    }
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        window.placeOnScreen();
        // Without the print face every printout would be empty boxes: said once at start, with the package.
        if (const std::optional<std::string> problem = tesvar::missingPrintFontsText())
            QMessageBox::warning(&window, QString::fromUtf8("خطوط الطباعة"), QString::fromStdString(*problem));
    });
    const int rc = application.exec();
    tesvar::stopWhatsAppAtExit();
    return rc == 0 ? 0 : rc;
}
