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

// The same rounding, but only the lines marked in `absorbs` may take what rounding leaves: the largest of
// them (on either side) is moved by the difference. A document's settlement lines (the partner, cash and
// bank) are never marked, so each keeps exactly the document's rounded total. Without a marked line that is
// not zero the plain rule above applies.
std::vector<HalalaLine> roundAndBalance(const std::vector<std::pair<double, double>>& amounts,
                                        const std::vector<bool>& absorbs);

}  // namespace tesvar::internal
