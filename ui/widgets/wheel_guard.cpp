#include "ui/widgets/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>

namespace tesvar {
namespace {

bool isChoiceBox(const QWidget* widget) {
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

// Qt gives such boxes the focus as the wheel reaches them, before any filter sees the wheel; a click or Tab
// still focuses them.
void takeAwayWheelFocus(QWidget* widget) {
    if (isChoiceBox(widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            if (auto* box = qobject_cast<QWidget*>(target)) takeAwayWheelFocus(box);
            return false;
        }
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
    return isChoiceBox(widget) && !widget->hasFocus();
}

void installWheelGuard(QApplication* app) {
    static QPointer<WheelGuard> guard;
    if (guard || !app) return;
    guard = new WheelGuard(app);
    app->installEventFilter(guard);
    for (QWidget* widget : QApplication::allWidgets()) takeAwayWheelFocus(widget);
}

}  // namespace tesvar
