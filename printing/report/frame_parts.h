#pragma once
// The small pieces the report frame and the printouts on it are built from: a grid row of bordered cells,
// parts side by side in reading order, a framed box, signature lines and the printed-on footer.

#include <string>
#include <utility>
#include <vector>

#include "printing/layout/elements.h"
#include "printing/report/report_frame.h"

namespace tesvar {

struct GridCell {
    std::string text;
    TextAlign align = TextAlign::start;
};
struct GridRowStyle {
    double size = 12.5;
    int weight = 400;
    double verticalPadding = 4;
    double sideInset = 4;
    bool topBorder = false;  // rows under a header use the previous row's bottom rule
    QColor fill = QColor(0, 0, 0, 0);
    double lineWidth = 0.6;
};
// One row of cells of those widths (in reading order), black lines at both ends, the bottom and between the
// cells; cells are named "<name>:<index>".
Element gridRow(const ReportFrameContext& context, std::string name, const std::vector<GridCell>& cells,
                const std::vector<double>& widths, const GridRowStyle& style);

// The parts in reading order (the first at the start side), each in its width, as one row; `centreVertically`
// centres each part in the row's height, else all stand at the top.
Element sideBySide(std::string name, std::vector<std::pair<Element, double>> parts, double width, bool rightToLeft,
                   bool centreVertically);

// The content inside a box with a border of that edge and the padding at the sides and above and below.
Element framedBox(std::string name, Element content, double width, double sidePadding, double verticalPadding, Edge edge);

// Equal columns, each a black line 1 high, 4 below it and the caption (12, translated in English mode).
Element signatureLines(const ReportFrameContext& context, const std::vector<std::string>& captions, double width);

// "طُبع في yyyy-MM-dd" at the start and, with more than one page, "الصفحة N / M" at the end; 8 above.
Element printedOnFooter(const ReportFrameContext& context, double width, int page, int pageCount);

}  // namespace tesvar

namespace tesvar {
// A black line of that thickness across the width (less the inset at both ends), as high as it is thick.
Element horizontalRule(double width, double thickness, double inset = 0);
}  // namespace tesvar
