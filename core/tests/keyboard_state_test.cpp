#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>

#include "core/state/keyboard_state.h"

namespace tesvar {
namespace {

TEST(PressedKeys, FollowPressesReleasesAndFocusLoss) {
    static int argc = 1;
    static char name[] = "core_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);  // lives for the rest of the run
    installPressedKeyTracking();
    QObject target;
    const auto send = [&](QEvent::Type type, int key, bool repeat = false) {
        QKeyEvent e(type, key, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(&target, &e);
    };
    EXPECT_FALSE(isKeyDown(Qt::Key_F9));
    send(QEvent::KeyPress, Qt::Key_F9);
    EXPECT_TRUE(isKeyDown(Qt::Key_F9));
    send(QEvent::KeyRelease, Qt::Key_F9, true);  // auto-repeat release: still held
    EXPECT_TRUE(isKeyDown(Qt::Key_F9));
    send(QEvent::KeyRelease, Qt::Key_F9);
    EXPECT_FALSE(isKeyDown(Qt::Key_F9));

    send(QEvent::KeyPress, Qt::Key_Control);
    send(QEvent::KeyPress, Qt::Key_Meta);
    EXPECT_TRUE(isControlDown());
    EXPECT_TRUE(isMetaDown());
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(&target, &deactivate);
    EXPECT_FALSE(isControlDown());
    EXPECT_FALSE(isMetaDown());
}

}  // namespace
}  // namespace tesvar
