#pragma once
// Engine internal: how a journal's amounts become exact. Each line's debit and credit are rounded once to
// halalas; what rounding leaves between the two sides (never more than the tolerance the caller already
// checked) is moved onto the largest line of the lighter side, so the stored journal balances to the halala.

#include <utility>
#include <vector>

#include "accounting/common/amounts.h"

namespace tesvar::internal {

struct HalalaLine {
    Halalas debit = 0;
    Halalas credit = 0;
};

std::vector<HalalaLine> roundAndBalance(const std::vector<std::pair<double, double>>& amounts);

}  // namespace tesvar::internal
