#pragma once
// Splitting rounded money between parts so that the parts still add up.

#include <vector>

#include "core/format/exact_amount.h"
#include "core/format/money.h"

namespace tesvar {

// Parts of an amount in halalas that add up to `total` (largest remainder): every part is rounded down to the
// halala and the halalas still missing go one each to the parts that lost the most, the earlier part first
// on a tie; no part moves by a halala or more from its exact value. A total outside what the parts can reach
// (below their sum rounded down, or more halalas above it than there are parts) gives each part rounded
// alone. Used wherever printed columns must add up to the total printed under them.
std::vector<Halalas> splitHalalas(const std::vector<double>& parts, Halalas total);

// The same split of exact parts: their remainders are compared exactly, so two parts left with the same
// remainder (966.4535 and 2 145.6435 both lose 0.35 of a halala) take the missing halala in their order, not
// by the binary error of their doubles. An invalid part makes it the split of the parts' doubles.
std::vector<Halalas> splitHalalas(const std::vector<ExactAmount>& parts, Halalas total);

}  // namespace tesvar
