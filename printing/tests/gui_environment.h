#pragma once
// Text layout needs a QGuiApplication (fonts come from the platform); the printing tests make one for the run.

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace tesvar::testing {

inline void ensureGuiApplication() {
    static int argc = 1;
    static char name[] = "printing_tests";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);  // lives for the rest of the run
}

}  // namespace tesvar::testing
