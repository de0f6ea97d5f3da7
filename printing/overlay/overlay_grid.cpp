/*
 * Derives a character grid from the template: the clamped pitch gives the cell size, cell size and
 * paper give the cell counts, and those counts bound the column and line lookups.
 */
#include "printing/overlay/overlay_grid.h"

#include <algorithm>
#include <cmath>

#include "core/format/numbers.h"
#include "printing/layout/page_geometry.h"

namespace tesvar {

namespace {
// A sheet whose size is a whole number of cells (254 mm at 10 cpi) keeps its last cell despite the
// division's rounding.
constexpr double kCellSlack = 1e-9;
}  // namespace

int overlayLpi(const PrintTemplate& t) {
    // Clamped while still 64 bits wide, so a huge stored number cannot wrap into a plausible pitch
    // in the cast.
    return static_cast<int>(std::clamp<std::int64_t>(t.getOptionInt("ovl_lpi", 6), 3, 12));
}

int overlayCpi(const PrintTemplate& t) {
    return static_cast<int>(std::clamp<std::int64_t>(t.getOptionInt("ovl_cpi", 10), 5, 20));
}

double mmPerLine(const PrintTemplate& t) { return 25.4 / overlayLpi(t); }
double mmPerChar(const PrintTemplate& t) { return 25.4 / overlayCpi(t); }

int gridColumns(const PrintTemplate& t) {
    return static_cast<int>(std::floor(paperWidthMm(t) / mmPerChar(t) + kCellSlack));
}

int gridLines(const PrintTemplate& t) {
    return static_cast<int>(std::floor(paperHeightMm(t) / mmPerLine(t) + kCellSlack));
}

int columnOfX(const PrintTemplate& t, double x) {
    const long cell = std::lround(x / mmPerChar(t));
    // The inner max keeps the upper bound at 0 or more on a sheet under one cell wide; std::clamp
    // needs ordered bounds.
    return static_cast<int>(std::clamp<long>(cell, 0, std::max(0, gridColumns(t) - 1)));
}

int lineOfY(const PrintTemplate& t, double y) {
    const long cell = std::lround(y / mmPerLine(t));
    return static_cast<int>(std::clamp<long>(cell, 0, std::max(0, gridLines(t) - 1)));
}

// With 82 columns this is 80, leaving 80 and 81 for the field.
int lastStartColumn(const PrintTemplate& t) { return std::max(0, gridColumns(t) - 2); }

std::string cellName(int column, int line) { return columnLetters(column) + std::to_string(line + 1); }

double gridMm(double value) { return roundTo(value, 2); }

}  // namespace tesvar
