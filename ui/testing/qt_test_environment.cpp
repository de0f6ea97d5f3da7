// The Qt application object that widget tests need, made once before the first test; linked into every widget
// test executable.
#include <QApplication>
#include <gtest/gtest.h>

namespace {
class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "widget_tests";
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

// Qt and GLib are not built with ThreadSanitizer, so hand-overs made entirely inside them (QtGui's and QtCore's own
// pooled threads for image work, GLib's event file descriptors) are invisible to it and show up as races on
// their allocations. Only those library-internal reports are silenced; our own code stays fully checked.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libglib-2.0.so\n"
           "called_from_lib:libQt6Gui.so\n"
           "called_from_lib:libQt6Core.so\n";
}
