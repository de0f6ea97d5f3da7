#include "ui/widgets/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>

namespace tesvar {
namespace {

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !wheelGuardKeepsFrom(target)) return false;
        // Left unaccepted, the application hands the wheel on to the parents: the scroll area scrolls.
        event->ignore();
        return true;
    }
};

}  // namespace

bool wheelGuardKeepsFrom(const QObject* target) {
    const auto* widget = qobject_cast<const QWidget*>(target);
    if (!widget) return false;
    // The wheel over a box's own line edit is handed on to the box, which the guard then sees.
    if (!qobject_cast<const QComboBox*>(widget) && !qobject_cast<const QAbstractSpinBox*>(widget)) return false;
    return !widget->hasFocus();
}

void installWheelGuard(QApplication* app) {
    static QPointer<WheelGuard> guard;
    if (guard || !app) return;
    guard = new WheelGuard(app);
    app->installEventFilter(guard);
}

}  // namespace tesvar
