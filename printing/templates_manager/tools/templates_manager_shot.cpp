// templates-manager-shot <folder> [prefix]: the templates manager on a new company file, painted offscreen
// into PNG files: an A4 invoice template in Arabic and in English, the 80 mm receipt, a label template and the
// pre-printed dot-matrix template with the calibration grid on.
#include <cstdio>
#include <string>

#include <QApplication>
#include <QPixmap>
#include <QThread>

#include "core/files/app_folders.h"
#include "core/text/translation.h"
#include "database/gateway/local_database.h"
#include "database/media/media_store.h"
#include "database/schema/schema.h"
#include "printing/freeform/font_aliases.h"
#include "printing/templates/template_presets.h"
#include "printing/templates_manager/screens/print_templates_screen.h"
#include "ui/widgets/state/action_runner_core.h"

using namespace tesvar;

namespace {

// Builds a new database file, opens a screen on it once per language, and saves a picture of each
// chosen template. The screen loads while events are processed, so settle() has to pump them
// before a template can be chosen or the window grabbed. shot() finds a template by name, selects
// it and grabs the screen, and main() turns the combined results into the exit code.
bool settle(PrintTemplatesScreen& screen) {
    // Until the load has come back (or failed), at most a minute.
    for (int i = 0; i < 30000 && !screen.loaded() && !screen.state().loadError(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    // A few more rounds let events posted by the finished load run too.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return screen.loaded();
}

bool shot(PrintTemplatesScreen& screen, const std::string& name, const std::string& path) {
    bool found = false;
    for (const PrintTemplate& t : screen.state().templates())
        if (t.name == name) {
            screen.chooseTemplate(*t.id);
            found = true;
            break;
        }
    if (!found) std::fprintf(stderr, "no template %s among %zu\n", name.c_str(), screen.state().templates().size());
    settle(screen);
    screen.resize(1440, 900);
    screen.show();
    // The grab shows the widget as it is now, so the events raised by resizing and showing are
    // handled first.
    settle(screen);
    const bool saved = screen.grab().save(QString::fromStdString(path));
    if (!saved) std::fprintf(stderr, "could not write %s\n", path.c_str());
    return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: templates-manager-shot <folder> [prefix]\n");
        return 2;
    }
    // Done before QApplication exists, so the aliases are in place when Qt's GUI starts.
    installPrintFontAliases(privateTempFolder());
    QApplication app(argc, argv);
    const std::string folder = argv[1], prefix = argc > 2 ? argv[2] : "templates-";
    const std::string file = (privateTempFolder() / "templates-shot.db").string();
    // A file left by an earlier run would keep its templates; a missing one is no error here.
    std::remove(file.c_str());
    auto db = std::make_shared<LocalDatabase>(file);
    db->open();
    ensureSchema(*db);

    TemplatesManagerEnv env;
    env.gateway = db.get();
    env.hasPermission = [](std::string_view) { return true; };
    // Holds its own share of the database, while the gateway above is a bare pointer that relies
    // on `db` living until main() ends.
    env.mediaPath = [db](std::string_view name) -> std::optional<std::string> {
        MediaStore media(*db);
        if (auto p = cachedMediaPath(media, name)) return p->string();
        return std::nullopt;
    };
    bool ok = true;
    {
        app.setLayoutDirection(Qt::RightToLeft);
        setUiLanguage("ar");
        PrintTemplatesScreen screen(env);
        // `&=` does not short-circuit, so one failed picture does not stop the others.
        ok &= settle(screen);
        ok &= shot(screen, "فاتورة A4 — قياسي", folder + "/" + prefix + "a4-ar.png");
        ok &= shot(screen, "فاتورة حرارية 80 مم", folder + "/" + prefix + "thermal80.png");
        ok &= shot(screen, "ملصق رفّ 70×40 مم", folder + "/" + prefix + "label.png");
        screen.state().gridFlag = true;
        ok &= shot(screen, std::string(kPrePrintedStarter), folder + "/" + prefix + "pre-printed-grid.png");
    }
    {
        app.setLayoutDirection(Qt::LeftToRight);
        setUiLanguage("en");
        PrintTemplatesScreen screen(env);
        ok &= settle(screen);
        // Looked up by the Arabic name in the English screen too: template names are stored data,
        // not translated text.
        ok &= shot(screen, "فاتورة A4 — قياسي", folder + "/" + prefix + "a4-en.png");
    }
    return ok ? 0 : 1;
}
