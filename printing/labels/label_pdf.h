#pragma once
// The two label documents: one page per copy at the label's size for a label printer (black-and-white
// images, as the printer prints them), and A4 sheets where every label keeps its true size (millimetres ×
// 2.8346 points), as many labels to a row and rows to a page as fit inside the margins, on as many pages as
// needed. Pages are painted one at a time, so a long run never holds every label image at once.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QPointF>

#include "printing/labels/label_drawing.h"

namespace tesvar {

// A drawn label and how many copies of it print.
struct LabelRun {
    std::shared_ptr<const DrawnLabel> label;
    int copies = 1;
};
int labelCount(const std::vector<LabelRun>& runs);

// A page from a print dialog: its size and its own margins, in points.
struct LabelPageFormat {
    double widthPt = 0;
    double heightPt = 0;
    double marginLeftPt = 0;
    double marginTopPt = 0;
    double marginRightPt = 0;
    double marginBottomPt = 0;
};
// A4 portrait with margins of 20 mm on every side.
LabelPageFormat a4SheetFormat();

inline constexpr double kSheetGapMm = 6 / kLabelPxPerMm;  // the sheet's 6 pixels, 1.59 mm

// Where the labels of an A4 sheet go, all in millimetres.
struct LabelSheetLayout {
    LabelPageFormat page;
    double labelWidthMm = 0;   // the printed size: the label's own unless it is larger than the area
    double labelHeightMm = 0;
    double scale = 1;          // below 1 only for a label larger than the printable area
    int columns = 1;
    int rowsPerPage = 1;
    bool rightToLeft = true;

    int perPage() const { return columns * rowsPerPage; }
    int pageCount(int labels) const { return labels <= 0 ? 0 : (labels + perPage() - 1) / perPage(); }
    // The top-left corner of the label at this place of its page (0-based, reading order).
    QPointF labelTopLeftMm(int indexOnPage) const;
};
LabelSheetLayout labelSheetLayout(double widthMm, double heightMm, int columns, const LabelPageFormat& page,
                                  bool rightToLeft);

// Stops the run when it gives false (the screen has closed); checked before every label.
using LabelPdfGoOn = std::function<bool()>;

// One page per copy, the label as a black-and-white image at pixel ratio 4 centred on a page of the label's
// size with zero margins, or of the given format when it is narrower than A5. Blank labels are left out;
// none when no page was added.
std::optional<QByteArray> buildLabelPrinterPdf(const std::vector<LabelRun>& runs,
                                               std::optional<LabelPageFormat> format = std::nullopt,
                                               const LabelPdfGoOn& goOn = {});
// A4 sheets (or the dialog's format) with the labels painted at their true size; none without labels or
// when every label is blank.
std::optional<QByteArray> buildLabelSheetPdf(const std::vector<LabelRun>& runs, int columns,
                                             std::optional<LabelPageFormat> format = std::nullopt,
                                             bool rightToLeft = true, const LabelPdfGoOn& goOn = {});

}  // namespace tesvar
