#pragma once
// Amounts whose sum as doubles drifts off the sum of the figures shown: a row holding half a halala shows the
// halala above it, and thousands of small rows carry binary error. A total on screen must be the sum of the
// rows it stands under, for every one of these.

#include <string>
#include <vector>

#include "core/format/money.h"

namespace tesvar::testing {

struct DriftCase {
    std::string name;
    std::vector<double> amounts;
    Halalas shown;  // the sum of the rows' shown figures
};

inline std::vector<DriftCase> driftCases() {
    return {
        {"0.1 + 0.2", {0.1, 0.2}, 30},
        {"a thousand halalas", std::vector<double>(1000, 0.01), 1000},
        {"two half halalas", {0.005, 0.005}, 2},
        {"a million and a half halala", {1000000.005, 0.005}, 100000002},
        {"credits against dues", {1500.10, -0.10, 0.2, 1e-3}, 150020},
        {"none", {}, 0},
    };
}

}  // namespace tesvar::testing
