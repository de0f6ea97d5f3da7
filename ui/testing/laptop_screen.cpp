// Linked into a widget test program whose windows must be seen on a laptop's screen: the offscreen platform
// is given one screen of 1370 × 850 (at 96 dpi) before the program's Qt application is made, so a dialog's
// fit to the screen is measured against that screen and not the platform's default square. A program may
// name another size (TESVAR_TEST_SCREEN_WIDTH and _HEIGHT), say the desk's 1280 × 720.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>

#include <unistd.h>

#ifndef TESVAR_TEST_SCREEN_WIDTH
#define TESVAR_TEST_SCREEN_WIDTH 1370
#endif
#ifndef TESVAR_TEST_SCREEN_HEIGHT
#define TESVAR_TEST_SCREEN_HEIGHT 850
#endif

namespace {
QString screenFile() { return QDir::tempPath() + QStringLiteral("/tesvar-laptop-screen-%1.json").arg(::getpid()); }

const bool laptopScreen = [] {
    const QString path = screenFile();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.write(QStringLiteral(R"({"screens":[{"name":"laptop","x":0,"y":0,"width":%1,"height":%2,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
                   .arg(TESVAR_TEST_SCREEN_WIDTH)
                   .arg(TESVAR_TEST_SCREEN_HEIGHT)
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    std::atexit([] { QFile::remove(screenFile()); });
    return true;
}();
}  // namespace
