#pragma once
// The character grid of a pre-printed form: the lines per inch and characters per inch a dot-matrix printer
// steps in, the cells of the sheet and their spreadsheet-style names (BH10). The overlay designer and the
// positions workbook place fields on it; the printout itself uses the millimetre values alone.

#include <string>

#include "printing/freeform/canvas_painters.h"  // columnLetters: 0 A, 25 Z, 26 AA, 702 AAA
#include "printing/templates/print_template.h"

namespace tesvar {

int overlayLpi(const PrintTemplate& t);  // ovl_lpi, default 6, clamped to 3..12
int overlayCpi(const PrintTemplate& t);  // ovl_cpi, default 10, clamped to 5..20
double mmPerLine(const PrintTemplate& t);  // 25.4 / lpi
double mmPerChar(const PrintTemplate& t);  // 25.4 / cpi
// Whole cells of the sheet; a part cell at the right or bottom edge is not in the grid.
int gridColumns(const PrintTemplate& t);
int gridLines(const PrintTemplate& t);
// The nearest column or line (half away from zero), clamped into the grid.
int columnOfX(const PrintTemplate& t, double x);
int lineOfY(const PrintTemplate& t, double y);
// The last column a field may start in: it leaves room for a field two cells wide (0 on a sheet narrower).
int lastStartColumn(const PrintTemplate& t);

// The column's letters and the line's number from 1: (0, 0) A1, (27, 11) AB12.
std::string cellName(int column, int line);

// A millimetre value taken from the grid as it is stored: two decimals, half away from zero.
double gridMm(double value);

}  // namespace tesvar
