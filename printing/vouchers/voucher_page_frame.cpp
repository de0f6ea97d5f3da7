/*
 * Gives voucher pages their common measures, either as settings on a report layout or by stacking
 * ready rows into one white page element.
 */
#include "printing/vouchers/voucher_page_frame.h"

namespace tesvar {

TextStyle VoucherPageFrame::defaultTextStyle() {
    TextStyle s;
    s.size = 11.5;
    s.lineHeight = 1.35;
    s.color = QColor(0, 0, 0);
    return s;
}

void VoucherPageFrame::applyTo(ReportPageLayout& layout) {
    layout.pageWidth = kPageWidth;
    layout.padding = insets();
}

Element VoucherPageFrame::arrange(std::vector<Element> rows) {
    const QMarginsF m = insets();
    Element page = boxElement(QRectF(0, 0, kPageWidth, 0), QColor(255, 255, 255));
    page.name = "voucher-page";
    double y = m.top();
    for (Element& row : rows) {
        // Only the row's frame is widened; its height is kept and its children are not laid out
        // again. Rows 34 and 20 high give a page of 18 + 34 + 20 + 14 = 86.
        row.rect = QRectF(m.left(), y, innerWidth(), row.rect.height());
        y += row.rect.height();
        Element wrapper = std::move(row);
        // A row that already has a name keeps it.
        if (wrapper.name.empty()) wrapper.name = "frame-row";
        page.children.push_back(std::move(wrapper));
    }
    page.rect.setHeight(y + m.bottom());
    return page;
}

}  // namespace tesvar
