#pragma once
// Splitting rounded money between parts so that the parts still add up.

#include <vector>

#include "core/format/money.h"

namespace tesvar {

// Parts of an amount in halalas that add up to `total` (largest remainder): every part is rounded down to the
// halala and the halalas still missing go one each to the parts that lost the most, the earlier part first
// on a tie; no part moves by a halala or more from its exact value. A total outside what the parts can reach
// (below their sum rounded down, or more halalas above it than there are parts) gives each part rounded
// alone. Used wherever printed columns must add up to the total printed under them.
std::vector<Halalas> splitHalalas(const std::vector<double>& parts, Halalas total);

}  // namespace tesvar
