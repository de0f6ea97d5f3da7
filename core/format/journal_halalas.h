#pragma once
// A journal's lines brought to whole halalas as one: the form every stored journal keeps, whether its lines
// were typed with more decimals, read from an older file or copied from another company.

#include <utility>
#include <vector>

#include "core/format/money.h"

namespace tesvar {

struct LineHalalas {
    Halalas debit = 0;
    Halalas credit = 0;
};

// Each side of each line (debit, credit) rounded once by the money rule (toHalalas); when the rounding moved
// the sides apart (two debits of 1.005 against 2.01 round to 1.01, 1.01 and 2.01) they are brought back to
// the difference the lines held as written, rounded once (none for a balanced journal), by moving the lines
// the rounding moved furthest back towards their exact amounts, a halala each: debits down or credits up when
// the debits came out larger, the other way round when the credits did, the earlier line first on a tie
// (1.00, 1.01 and 2.01). A journal out of balance as written stays out by as much.
std::vector<LineHalalas> journalLinesInHalalas(const std::vector<std::pair<double, double>>& lines);

}  // namespace tesvar
