#pragma once
// The one QApplication of a test executable, made on first use and never destroyed: torn down among the exit
// handlers it would outlive Qt's own input-device registry.

#include <QApplication>

namespace tesvar::testing {

inline QApplication& qtApplication() {
    static int argc = 1;
    static char name[] = "tesvar_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qobject_cast<QApplication*>(QApplication::instance())
                                   ? qobject_cast<QApplication*>(QApplication::instance())
                                   : new QApplication(argc, argv);
    return *app;
}

}  // namespace tesvar::testing
