// Linked into every test program: a test that ends while a background job it started is still running, or
// still on its way back to the UI thread, fails by name, whatever the machine's speed. The job is then let
// finish, so the tests after it start clean.
#include <gtest/gtest.h>

#include "ui/testing/background_work.h"

namespace {

class BackgroundJobsCheck : public ::testing::EmptyTestEventListener {
public:
    // Called while the ended test is still the current one, before the result printer (listeners hear a
    // test's end in the reverse order of their registration), so the failure is the test's own.
    void OnTestEnd(const ::testing::TestInfo&) override {
        const std::size_t left = tesvar::testing::backgroundJobsInFlight();
        if (left == 0) return;
        ADD_FAILURE() << left << " background job(s) of this test were still in flight when it ended: the test "
                      << "(or its fixture, before its company file goes) must wait for them "
                      << "(tesvar::testing::finishBackgroundWork)";
        tesvar::testing::finishBackgroundWork();
    }
};

struct Registration {
    Registration() { ::testing::UnitTest::GetInstance()->listeners().Append(new BackgroundJobsCheck); }
};
[[maybe_unused]] const Registration registration;

}  // namespace
