#pragma once
// The printable fields of a pre-printed form with their seed positions (millimetres from the sheet's left and
// top edges), fitted to the 9.5 × 5.5 inch starter book, and the seeding that writes them into a template.

#include <string_view>
#include <vector>

#include "printing/templates/print_template.h"

namespace tesvar {

struct OverlayField {
    std::string_view key;
    std::string_view label;
    std::string_view align;  // "start", "center" or "end"
    double x = 0;
    double y = 0;  // header fields only; row columns take the row's y
    double width = 0;
    bool onByDefault = true;
};

// The 17 header fields in printing order.
const std::vector<OverlayField>& overlayHeaderFields();
// The six item-row columns in printing order.
const std::vector<OverlayField>& overlayRowColumns();

// The sheet the seed positions are measured on: the 9.5 x 5.5 inch starter book.
inline constexpr double kOverlaySeedSheetWidthMm = 241;
inline constexpr double kOverlaySeedSheetHeightMm = 140;

// Writes every absent position option (ovl_x_/ovl_y_/ovl_w_/ovl_a_ of the header fields, ovl_x_/ovl_w_/ovl_a_ of
// the row columns, ovl_rows_y 66, ovl_row_h 6, ovl_rows_n 7, ovl_font_mm 3.2); a present key is never touched.
// On a sheet narrower than 241 mm the x values and widths (and the QR code's x) are scaled by width / 241, on
// one shorter than 140 mm the y values, ovl_rows_y (and the QR code's y) by height / 140, to two decimals.
void seedOverlayPositions(PrintTemplate& t);

}  // namespace tesvar
