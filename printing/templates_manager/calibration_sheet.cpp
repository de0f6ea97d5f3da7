/*
 * Turns a rendered picture into a one-page PDF: its pixels are captured, optionally for dot-matrix
 * output, and the result is stretched over the whole paper when the page is painted.
 */
#include "printing/templates_manager/calibration_sheet.h"

#include <QPainter>

#include "printing/layout/page_geometry.h"
#include "printing/render/page_images.h"
#include "printing/render/pdf_output.h"

namespace tesvar {

std::optional<QByteArray> calibrationSheetPdf(const QImage& rendered, const PrintTemplate& t) {
    if (rendered.isNull()) return std::nullopt;
    const auto pixels = captureImagePixels(rendered, t.getOptionBool("dot_matrix"));
    if (!pixels) return std::nullopt;
    const QImage picture = rgbaToQImage(*pixels);
    PdfPage page;
    page.widthPt = paperWidthMm(t) * kPointsPerMm;
    page.heightPt = paperHeightMm(t) * kPointsPerMm;
    // Captured by value, so the callback holds its own picture and size and does not refer back to
    // page.
    page.paint = [picture, w = page.widthPt, h = page.heightPt](QPainter& p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, w, h), picture);
    };
    return writePdfPages({page}, QStringLiteral("Document"));
}

}  // namespace tesvar
