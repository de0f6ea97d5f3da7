// The Qt application object the widget tests need, made once before the first test.
#include <QApplication>
#include <gtest/gtest.h>

namespace {
class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "ui_screens_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) app_ = new QApplication(argc, argv);
    }
    void TearDown() override {}

private:
    QApplication* app_ = nullptr;
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment());
}  // namespace

// Qt Multimedia's sample loader thread talks to GLib through an eventfd; neither library is built with
// ThreadSanitizer, so the hand-over between them is invisible to it. Only races inside GLib are silenced.
extern "C" const char* __tsan_default_suppressions() { return "race:libglib-2.0.so\n"; }
