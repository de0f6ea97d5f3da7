#pragma once
// Text layout needs a QGuiApplication (fonts come from the platform); the printing tests make one for the run.

#include <QGuiApplication>
#include <gtest/gtest.h>

#include "core/files/app_folders.h"
#include "printing/freeform/font_aliases.h"

namespace tesvar::testing {

inline void ensureGuiApplication() {
    static int argc = 1;
    static char name[] = "printing_tests";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance()) return;
    // The designers' Windows families stand for the print face here as in the program.
    installPrintFontAliases(privateTempFolder());
    new QGuiApplication(argc, argv);  // lives for the rest of the run
}

}  // namespace tesvar::testing
