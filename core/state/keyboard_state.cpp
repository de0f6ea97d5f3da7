/*
 * Keeps a process-wide set of held Qt key codes, filled by an event filter on the application
 * object and read by the query functions. Until tracking is installed the set stays empty, and the
 * Control and Meta queries then rest on the modifiers Qt reports. One mutex guards each access to
 * the set.
 */
#include "core/state/keyboard_state.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <mutex>
#include <set>

namespace tesvar {
namespace {

std::mutex& heldMutex() {
    static std::mutex m;
    return m;
}

std::set<int>& heldKeys() {
    static std::set<int> keys;
    return keys;
}

class PressedKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            std::lock_guard lock(heldMutex());
            heldKeys().insert(key->key());
            break;
        }
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // While a key stays down, auto-repeat can deliver release and press pairs. Skipping
            // those releases keeps the key in the set until it is really let go.
            if (!key->isAutoRepeat()) {
                std::lock_guard lock(heldMutex());
                heldKeys().erase(key->key());
            }
            break;
        }
        case QEvent::ApplicationDeactivate: {
            // Releases that happen in another window never reach us.
            std::lock_guard lock(heldMutex());
            heldKeys().clear();
            break;
        }
        default:
            break;
        }
        // The event is passed on, so tracking does not consume key presses.
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void installPressedKeyTracking() {
    static std::once_flag once;
    // Tested before call_once, so a call made too early does not use up the one installation.
    if (!QGuiApplication::instance()) return;
    std::call_once(once, [] {
        auto* filter = new PressedKeyFilter(QGuiApplication::instance());
        QGuiApplication::instance()->installEventFilter(filter);
    });
}

bool isKeyDown(int qtKey) {
    std::lock_guard lock(heldMutex());
    return heldKeys().count(qtKey) > 0;
}

bool isControlDown() {
    if (isKeyDown(Qt::Key_Control)) return true;
    // Also catches a Control key that went down while the application was not receiving key
    // events.
    return QGuiApplication::instance() && (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
}

bool isMetaDown() {
    if (isKeyDown(Qt::Key_Meta) || isKeyDown(Qt::Key_Super_L) || isKeyDown(Qt::Key_Super_R)) return true;
    return QGuiApplication::instance() && (QGuiApplication::queryKeyboardModifiers() & Qt::MetaModifier);
}

}  // namespace tesvar
