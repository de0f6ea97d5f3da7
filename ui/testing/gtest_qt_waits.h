#pragma once
// Qt's QTRY_ waits, made to fail a gtest test when what they wait for never comes. Qt's own forms report a
// timed-out wait to QTest's log, which only QTest::qExec reads, and then return from the test body: under gtest
// the test passed with every check after the wait skipped, so a screen that never finished its work was green.
// Here a wait that runs out is a fatal gtest failure naming the expression (and, for the COMPARE forms, printing
// both values), with Qt's default of 5 000 ms. Include this after the other headers of every test that waits;
// scripts/check-waits holds every test to that.

#include <QTest>
#include <QtGlobal>

#include <cmath>
#include <type_traits>

#include <gtest/gtest.h>

namespace tesvar::testing {

// Whether a waited-for value equals the expected one as QCOMPARE would judge it: floating-point values compare
// fuzzily, the way QCOMPARE treats them, everything else with ==.
template <typename Actual, typename Expected>
bool waitedValueMatches(const Actual& actual, const Expected& expected) {
    if constexpr (std::is_floating_point_v<Actual> && std::is_floating_point_v<Expected>) {
        using T = std::common_type_t<Actual, Expected>;
        const T a = static_cast<T>(actual);
        const T e = static_cast<T>(expected);
        switch (std::fpclassify(e)) {
        case FP_INFINITE:
            return a == e;
        case FP_NAN:
            return std::isnan(a);
        default:
            if (!qFuzzyIsNull(e)) return qFuzzyCompare(a, e);
            return qFuzzyIsNull(a);
        }
    } else {
        return static_cast<bool>(actual == expected);
    }
}

}  // namespace tesvar::testing

#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_COMPARE

#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                          \
    ASSERT_TRUE(QTest::qWaitFor([&]() -> bool { return static_cast<bool>(expr); }, (timeout)))          \
        << "waited " << (timeout) << " ms for: " #expr

#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)

#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                                              \
    ASSERT_TRUE(QTest::qWaitFor(                                                                        \
        [&]() -> bool { return ::tesvar::testing::waitedValueMatches((expr), (expected)); }, (timeout))) \
        << "waited " << (timeout) << " ms for " #expr " to become " #expected                          \
        << "\n  actual: " << ::testing::PrintToString(expr)                                             \
        << "\nexpected: " << ::testing::PrintToString(expected)

#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 5000)
