#include "host/host_window.h"

#include <QScreen>

#include <algorithm>

namespace tesvar {

std::vector<std::string> entryArgumentsUtf8(const QStringList& arguments) {
    std::vector<std::string> out;
    for (qsizetype i = 1; i < arguments.size(); ++i) out.push_back(arguments[i].toStdString());
    return out;
}

QRect hostWindowPlace(const QRect& room) {
    QRect outer(kHostWindowX, kHostWindowY, kHostWindowWidth, kHostWindowHeight);
    if (room.isEmpty()) return outer;
    outer.setSize(outer.size().boundedTo(room.size()));
    outer.moveTo(std::clamp(outer.x(), room.x(), room.x() + room.width() - outer.width()),
                 std::clamp(outer.y(), room.y(), room.y() + room.height() - outer.height()));
    return outer;
}

HostWindow::HostWindow() {
    setWindowTitle(QString::fromUtf8(kHostWindowTitle));
    resize(kHostWindowWidth, kHostWindowHeight);
    move(kHostWindowX, kHostWindowY);
}

void HostWindow::placeOnScreen() {
    // resize() sets the client size; the outer size includes the frame the window manager draws, which is
    // known only once the window is shown.
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    const QRect outer = hostWindowPlace(screen() ? screen()->availableGeometry() : QRect());
    resize(outer.size() - frameExtra);
    move(outer.topLeft());
}

}  // namespace tesvar
