#pragma once
// The white page frame of voucher printouts (cash vouchers and voucher sheets alike): 620 wide, insets of
// 20 left and right, 18 at the top and 14 at the bottom, the rows stacked at the full inner width.

#include <vector>

#include <QMarginsF>

#include "printing/layout/elements.h"
#include "printing/report/report_frame.h"

namespace tesvar {

struct VoucherPageFrame {
    static constexpr double kPageWidth = 620;
    static QMarginsF insets() { return QMarginsF(20, 18, 20, 14); }
    static double innerWidth() { return kPageWidth - insets().left() - insets().right(); }
    // Black, 11.5, lines 1.35 times the size.
    static TextStyle defaultTextStyle();
    // The frame's page and insets on a report layout.
    static void applyTo(ReportPageLayout& layout);
    // The rows top to bottom on the white page, each stretched to the inner width; the page as high as its
    // rows and insets. The rows are named "frame-row" in order.
    static Element arrange(std::vector<Element> rows);
};

}  // namespace tesvar
