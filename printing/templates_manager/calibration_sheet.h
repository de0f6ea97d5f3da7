#pragma once
// The calibration sheet as a PDF: the picture of the pre-printed preview drawn with the calibration grid,
// on one page exactly the template's paper (millimetres × 2.834645669291339 points), without margins, the
// picture scaled to fill the page; in black and white for a dot-matrix template.

#include <optional>

#include <QByteArray>
#include <QImage>

#include "printing/render/page_images.h"
#include "printing/templates/print_template.h"

namespace tesvar {


// None when the picture is blank (nothing darker than luminance 0.94) or empty.
std::optional<QByteArray> calibrationSheetPdf(const QImage& rendered, const PrintTemplate& t);

}  // namespace tesvar
