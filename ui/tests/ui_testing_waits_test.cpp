// The test waits: one that runs out fails its test there and then (nothing after it runs), the failure names what
// was awaited and shows both values of a comparison, a wait lets queued work run, and floating-point values
// compare the way QCOMPARE compares them.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <cmath>
#include <limits>

#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

bool neverHolds() { return false; }
int fortyTwo() { return 42; }

bool ranPastTheWait = false;

void waitForWhatNeverComes() {
    // The condition is false for good: this wait always runs out, however slow the machine.
    QTRY_VERIFY_WITH_TIMEOUT(neverHolds(), 20);
    ranPastTheWait = true;
}

void compareWhatNeverMatches() {
    QTRY_COMPARE_WITH_TIMEOUT(fortyTwo(), 41, 20);
    ranPastTheWait = true;
}

TEST(TestWaits, AWaitThatRunsOutFailsTheTestAndStopsIt) {
    ranPastTheWait = false;
    EXPECT_FATAL_FAILURE(waitForWhatNeverComes(), "neverHolds()");
    EXPECT_FALSE(ranPastTheWait);
}

TEST(TestWaits, AComparisonThatNeverMatchesShowsBothValues) {
    ranPastTheWait = false;
    EXPECT_FATAL_FAILURE(compareWhatNeverMatches(), "actual: 42");
    EXPECT_FATAL_FAILURE(compareWhatNeverMatches(), "expected: 41");
    EXPECT_FALSE(ranPastTheWait);
}

TEST(TestWaits, AWaitLetsQueuedWorkRun) {
    bool ran = false;
    int count = 0;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(ran);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { count = 3; }, Qt::QueuedConnection);
    QTRY_COMPARE(count, 3);
}

TEST(TestWaits, FloatingPointValuesCompareAsQCompareDoes) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double actual;
        double expected;
        bool matches;
    };
    const Case cases[] = {
        {0.1 + 0.2, 0.3, true},  // not equal bit for bit
        {1.0, 1.001, false},
        {0.0, 1e-13, true},  // both within the null band
        {0.0, 1e-3, false},
        {inf, inf, true},
        {inf, -inf, false},
        {nan, nan, true},
        {1.0, nan, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testing::waitedValueMatches(c.actual, c.expected), c.matches) << c.actual << " vs " << c.expected;
    }
    EXPECT_TRUE(testing::waitedValueMatches(std::size_t{2}, std::size_t{2}));
    EXPECT_FALSE(testing::waitedValueMatches(std::size_t{2}, std::size_t{0}));

    double total = 0.0;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { total = 0.1 + 0.2; }, Qt::QueuedConnection);
    QTRY_COMPARE(total, 0.3);
}

}  // namespace
}  // namespace tesvar
