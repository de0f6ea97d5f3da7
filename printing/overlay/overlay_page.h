#pragma once
// A trading document printed onto a pre-printed form: no frame, no titles, only the values, each at its
// millimetre place on the sheet, and the item lines in fixed row slots that run on over as many sheets as
// they need. The positions are the template's ovl_* options, the seeds of overlay_positions.h when absent.

#include <string>
#include <string_view>

#include "printing/layout/document_layout.h"
#include "printing/templates/overlay_positions.h"

namespace tesvar {

// The options as the printout reads them (the stored values are never changed).
double overlayRowHeightMm(const PrintTemplate& t);  // ovl_row_h, default 6, 2..40
int overlayRowCount(const PrintTemplate& t);        // ovl_rows_n, default 7, 1..60
double overlayFontMm(const PrintTemplate& t);       // ovl_font_mm, default 3.2, 1.2..12
double overlayQrSizeMm(const PrintTemplate& t);     // ovl_qr_mm, default 22, 8..60
double overlayRowsTopMm(const PrintTemplate& t);    // ovl_rows_y, default 66, not clamped
double overlayFieldX(const PrintTemplate& t, std::string_view key, double fallback);
double overlayFieldY(const PrintTemplate& t, std::string_view key, double fallback);
// ovl_w_ + key; zero or less (or absent) is the field's seed width.
double overlayFieldWidth(const PrintTemplate& t, const OverlayField& field);
// ovl_a_ + key: "center", "end", any other text start; absent: the field's seed alignment.
TextAlign overlayFieldAlign(const PrintTemplate& t, const OverlayField& field);
// ovl_on_ + key, with the field's own default.
bool overlayFieldOn(const PrintTemplate& t, const OverlayField& field);

// The text of one item-row cell; index is the line's place among the printed lines of the whole document.
// row_total is the line's total as the document's line table prints it (after its share of the document
// discount), so the rows add up to the printed net.
std::string overlayRowCellText(const DocumentLayout& layout, std::string_view key, const DocumentLine& line, int index);

// Sheets the document needs: one per overlayRowCount item lines, and one when it has none.
int overlayPageCount(const DocumentLayout& layout);
// One sheet (page from 0), a box one page wide and one sheet high, everything beyond its edge clipped.
Element buildOverlayPage(const DocumentLayout& layout, int page);
// All sheets one under the other, each exactly one sheet high (the print pipeline cuts them).
Element buildOverlayPages(const DocumentLayout& layout);

}  // namespace tesvar
