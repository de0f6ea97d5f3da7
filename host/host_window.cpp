#include "host/host_window.h"

namespace tesvar {

std::vector<std::string> entryArgumentsUtf8(const QStringList& arguments) {
    std::vector<std::string> out;
    for (qsizetype i = 1; i < arguments.size(); ++i) out.push_back(arguments[i].toStdString());
    return out;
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
    resize(QSize(kHostWindowWidth, kHostWindowHeight) - frameExtra);
    move(kHostWindowX, kHostWindowY);
}

}  // namespace tesvar
