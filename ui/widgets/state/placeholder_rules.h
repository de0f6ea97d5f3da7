#pragma once
// Sizes of the loading placeholders and the serial-count rule of document lines.

#include <cstddef>
#include <optional>

namespace tesvar {

// Width factor of the placeholder bar in row `row`, column `column`: entry (row + column) mod 6 of
// 0.75, 0.55, 0.85, 0.6, 0.7, 0.5.
double skeletonWidthFactor(int row, int column);

// Rows of a whole-screen placeholder: floor((height - 70) / 34) clamped to 1..40; 8 when the height is
// unbounded (none).
int pageSkeletonRows(std::optional<double> availableHeight);

// Pulse of the placeholders: opacity 0.45 ↔ 1.0, 900 ms each way.
inline constexpr double kPulseLowOpacity = 0.45;
inline constexpr double kPulseHighOpacity = 1.0;
inline constexpr int kPulseHalfPeriodMs = 900;

struct SerialCount {
    long long required = 0;
    long long entered = 0;
    bool complete = false;
};

// required = quantity × unit factor (a factor not above 0 counts as 1), rounded; complete when the entered
// serials reach it and it is above 0.
SerialCount serialCount(double quantity, double unitFactor, std::size_t serialsEntered);

}  // namespace tesvar
