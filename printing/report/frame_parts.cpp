/*
 * Places elements beside, inside or under one another by moving their rects, and returns one
 * element whose children use its own coordinates. An element handed in is only moved, not wrapped
 * again, so its width must be settled beforehand; heights run the other way and follow the content
 * or the tallest child. Reading direction only changes the edge from which the horizontal walk
 * starts, so callers list parts in reading order either way.
 */
#include "printing/report/frame_parts.h"

#include <algorithm>

#include "printing/layout/layout_primitives.h"

namespace tesvar {

// Works in two passes, because the row height (tallest cell plus both paddings) is known only once
// the texts are wrapped. Entries beyond the shorter of cells and widths are dropped, yet the row
// still spans the sum of all widths. Texts are not translated here; callers pass them ready to
// print.
Element gridRow(const ReportFrameContext& context, std::string name, const std::vector<GridCell>& cells,
                const std::vector<double>& widths, const GridRowStyle& style) {
    double total = 0;
    for (double w : widths) total += w;
    std::vector<Element> made;
    double height = 0;
    for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
        Element cell = frameText(context, cells[i].text, style.size, std::max(0.0, widths[i] - 2 * style.sideInset),
                                 style.weight, cells[i].align, 1, false);
        cell.name = name + ":" + std::to_string(i);
        height = std::max(height, cell.rect.height());
        made.push_back(std::move(cell));
    }
    const double rowHeight = height + 2 * style.verticalPadding;
    Element row = groupElement(name, total, rowHeight);
    if (style.fill.alpha() > 0) row.children.push_back(boxElement(QRectF(0, 0, total, rowHeight), style.fill));
    const Edge line{style.lineWidth};
    double x = context.rightToLeft() ? total : 0;
    // Vertical rules stand at the starting edge and after each cell: widths 100 and 50 give 0,
    // 100, 150 left to right and 150, 50, 0 right to left.
    std::vector<double> bounds{x};
    for (std::size_t i = 0; i < made.size(); ++i) {
        const double left = context.rightToLeft() ? x - widths[i] : x;
        made[i].rect.moveTo(left + style.sideInset, style.verticalPadding);
        row.children.push_back(std::move(made[i]));
        x = context.rightToLeft() ? left : left + widths[i];
        bounds.push_back(x);
    }
    for (double at : bounds) row.children.push_back(ruleElement(QPointF(at, 0), QPointF(at, rowHeight), line));
    row.children.push_back(ruleElement(QPointF(0, rowHeight), QPointF(total, rowHeight), line));
    if (style.topBorder) row.children.push_back(ruleElement(QPointF(0, 0), QPointF(total, 0), line));
    return row;
}

Element sideBySide(std::string name, std::vector<std::pair<Element, double>> parts, double width, bool rightToLeft,
                   bool centreVertically) {
    double height = 0;
    for (const auto& [part, w] : parts) height = std::max(height, part.rect.height());
    Element row = groupElement(std::move(name), width, height);
    double x = rightToLeft ? width : 0;
    for (auto& [part, w] : parts) {
        const double left = rightToLeft ? x - w : x;
        // A part 20 high in a row 62 high stands at 21 when centred.
        part.rect.moveTo(left, centreVertically ? (height - part.rect.height()) / 2 : 0);
        row.children.push_back(std::move(part));
        x = rightToLeft ? left : left + w;
    }
    return row;
}

// The box grows with the content's height but keeps the given width, so the content must already
// be laid out at the width less twice the side padding.
Element framedBox(std::string name, Element content, double width, double sidePadding, double verticalPadding, Edge edge) {
    const double height = content.rect.height() + 2 * verticalPadding;
    Element box = boxElement(QRectF(0, 0, width, height), QColor(0, 0, 0, 0), BoxBorder::all(edge));
    box.name = std::move(name);
    content.rect.moveTo(sidePadding, verticalPadding);
    box.children.push_back(std::move(content));
    return box;
}

Element signatureLines(const ReportFrameContext& context, const std::vector<std::string>& captions, double width) {
    // Counting at least one caption avoids a division by zero; an empty list then gives a row
    // without height. Three captions in 600 get 200 each, their lines running from 8 to 192.
    const double share = width / double(std::max<std::size_t>(1, captions.size()));
    std::vector<std::pair<Element, double>> columns;
    for (const std::string& caption : captions) {
        std::vector<Element> parts;
        parts.push_back(horizontalRule(share, 1, 8));
        parts.push_back(spaceElement(share, 4));
        parts.push_back(frameText(context, caption, 12, share, 400, TextAlign::center));
        columns.emplace_back(stackColumn("signature", std::move(parts), share), share);
    }
    return sideBySide("signatures", std::move(columns), width, context.rightToLeft(), false);
}

Element printedOnFooter(const ReportFrameContext& context, double width, int page, int pageCount) {
    // The date keeps its half even when no number stands beside it, so it wraps alike on single
    // and numbered pages.
    const double half = width / 2;
    Element printed = frameText(context, context.text("طُبع في ") + context.today, 10.5, half, 400, TextAlign::start, 0.54,
                                false);
    printed.name = "printed-on";
    std::vector<std::pair<Element, double>> parts;
    parts.emplace_back(std::move(printed), half);
    if (pageCount > 1) {
        Element number = frameText(context,
                                   context.text("الصفحة") + " " + std::to_string(page) + " / " + std::to_string(pageCount),
                                   10.5, half, 400, TextAlign::end, 0.54, false);
        number.name = "page-number";
        parts.emplace_back(std::move(number), half);
    }
    Element row = sideBySide("footer-row", std::move(parts), width, context.rightToLeft(), false);
    std::vector<Element> column;
    column.push_back(spaceElement(width, 8));
    column.push_back(std::move(row));
    return stackColumn("footer", std::move(column), width);
}

}  // namespace tesvar

namespace tesvar {
Element horizontalRule(double width, double thickness, double inset) {
    Element group = groupElement("rule", width, thickness);
    // Drawn at half the thickness, so that the stroke, centred on its line, fills the group
    // exactly: 1.4 thick runs at 0.7 and covers 0 to 1.4.
    group.children.push_back(
        ruleElement(QPointF(inset, thickness / 2), QPointF(width - inset, thickness / 2), Edge{thickness}));
    return group;
}
}  // namespace tesvar
