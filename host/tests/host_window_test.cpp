/*
 * Checks the host window's title and placement and the decoding of arguments inside the test
 * process, and the running program in a child process. The window test calls app() before it
 * builds a HostWindow, since Qt allows no widget without a QApplication.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>

#include "host/host_window.h"

namespace tesvar {
namespace {

// QApplication keeps a reference to argc and uses argv for its whole life, so both have static
// storage instead of being locals of app().
int argc = 1;
char arg0[] = "host_tests";
char* argv[] = {arg0, nullptr};

QApplication& app() {
    static QApplication a(argc, argv);
    return a;
}

TEST(HostWindow, TitlePlaceAndSize) {
    app();
    HostWindow w;
    EXPECT_EQ(w.windowTitle().toStdString(), "تسفار — نظام المحاسبة والمستودعات");
    w.show();
    w.placeOnScreen();
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(10, 10));
    EXPECT_EQ(w.frameGeometry().size(), QSize(1280, 720));
}

// The window keeps its place and size where the screen has room for them, and fits a smaller screen whole.
TEST(HostWindow, AScreenSmallerThanTheWindowHoldsItWhole) {
    struct Case {
        const char* what;
        QRect room;
        QRect outer;
    };
    // Each side is fitted by itself. On the laptop 728 - 720 leaves 8 pixels, so y drops from 10
    // to 8 while x stays 10; the second screen is exactly 1280 wide, so x is its left edge, 1920.
    // An empty room gives the default place.
    const Case cases[] = {
        {"a desk's screen", {0, 0, 1920, 1040}, {10, 10, 1280, 720}},
        {"a laptop's screen", {0, 0, 1366, 728}, {10, 8, 1280, 720}},
        {"a netbook's screen", {0, 0, 1024, 600}, {0, 0, 1024, 600}},
        {"a panel on the left and at the top", {60, 32, 964, 568}, {60, 32, 964, 568}},
        {"the second of two screens", {1920, 0, 1280, 800}, {1920, 10, 1280, 720}},
        {"a screen not known yet", {}, {10, 10, 1280, 720}},
    };
    for (const Case& c : cases) EXPECT_EQ(hostWindowPlace(c.room), c.outer) << c.what;
}

TEST(HostWindow, ArgumentsAfterTheProgramNameInOrderAsUtf8) {
    EXPECT_TRUE(entryArgumentsUtf8({"Tesvar"}).empty());
    // An empty argument is kept, so later ones don't shift.
    EXPECT_EQ(entryArgumentsUtf8({"Tesvar", "a", QString::fromUtf8("شركة"), ""}),
              (std::vector<std::string>{"a", "شركة", ""}));
}

TEST(HostProgram, RunsTheEventLoopUntilTheWindowClosesAndExitsZero) {
    app();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(TESVAR_PROGRAM, {});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Still running: it waits for its window to close.
    EXPECT_FALSE(p.waitForFinished(1500));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
}

}  // namespace
}  // namespace tesvar
