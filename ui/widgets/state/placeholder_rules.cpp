/*
 * Turns a grid position, a screen height or a typed quantity into display values, without state
 * and with defaults for unusable numbers.
 */
#include "ui/widgets/state/placeholder_rules.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tesvar {

double skeletonWidthFactor(int row, int column) {
    static constexpr std::array<double, 6> factors{0.75, 0.55, 0.85, 0.6, 0.7, 0.5};
    // The second modulo handles negative sums: -1 % 6 is -1, which becomes index 5 and factor 0.5.
    const int i = ((row + column) % 6 + 6) % 6;
    return factors[static_cast<std::size_t>(i)];
}

int pageSkeletonRows(std::optional<double> availableHeight) {
    if (!availableHeight || !std::isfinite(*availableHeight)) return 8;
    const double rows = std::floor((*availableHeight - 70.0) / 34.0);
    // Clamped while still a double, so a huge height fits the int; a height of 750 gives 20 rows.
    return static_cast<int>(std::clamp(rows, 1.0, 40.0));
}

SerialCount serialCount(double quantity, double unitFactor, std::size_t serialsEntered) {
    const double factor = unitFactor > 0 ? unitFactor : 1.0;
    const double product = quantity * factor;
    SerialCount s;
    // A non-finite product requires 0, which keeps complete false; 1.25 × 2 = 2.5 rounds to 3.
    s.required = std::isfinite(product) ? std::llround(product) : 0;
    s.entered = static_cast<long long>(serialsEntered);
    s.complete = s.required > 0 && s.entered >= s.required;
    return s;
}

}  // namespace tesvar
