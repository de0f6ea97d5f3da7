// Linked into a widget test program whose windows must be seen on a laptop's screen: the offscreen platform
// is given one screen of 1370 × 850 (at 96 dpi) before the program's Qt application is made, so a dialog's
// fit to the screen is measured against that screen and not the platform's default square.
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdlib>

#include <unistd.h>

namespace {
QString screenFile() { return QDir::tempPath() + QStringLiteral("/tesvar-laptop-screen-%1.json").arg(::getpid()); }

const bool laptopScreen = [] {
    const QString path = screenFile();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.write(R"({"screens":[{"name":"laptop","x":0,"y":0,"width":1370,"height":850,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    std::atexit([] { QFile::remove(screenFile()); });
    return true;
}();
}  // namespace
