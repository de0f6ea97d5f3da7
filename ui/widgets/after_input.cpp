#include "ui/widgets/after_input.h"

#include <QMetaObject>
#include <QObject>

namespace tesvar {

void reportAfterInput(QObject* control, std::function<void()> report) {
    if (!control || !report) return;
    // The call is queued to the control itself: Qt drops it when the control is deleted first, and a
    // handler that deletes the control while running is safe, as deleteLater is.
    QMetaObject::invokeMethod(control, [report = std::move(report)] { report(); }, Qt::QueuedConnection);
}

}  // namespace tesvar
