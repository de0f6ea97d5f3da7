/*
 * Builds the small positioned elements that the document blocks are put together from, and the
 * table that carries arbitrary cells. The row, box and table builders take their parts by value,
 * move their rectangles to coordinates relative to the new parent and store them as children, so a
 * part must be laid out before it is handed over. Heights come from the parts, while widths come
 * from the caller. Nothing is kept between calls.
 */
#include "printing/blocks/block_support.h"

#include <algorithm>
#include <cmath>

namespace tesvar::blocks {

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    // Once a first kept character exists, the search from the end must find one too, so e needs no
    // check of its own.
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

QColor blackAt(double opacity) { return QColor(0, 0, 0, static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255))); }

Edge line(double width, QColor color) { return Edge{width, color, LineStyle::solid}; }

Element fittedText(std::string text, const TextStyle& style, double maxWidth, bool rightToLeft) {
    Element probe = textElement(text, style, std::max(0.0, maxWidth), TextFlow::shrinkToFit, TextAlign::start, rightToLeft);
    // The natural width is rounded up to a hundredth and given 0.5 to spare, so that rounding does
    // not make the second layout shrink the text: 40.123 becomes 40.63. The cap at maxWidth still
    // holds for longer text.
    const double w = std::min(std::max(0.0, maxWidth), std::ceil(probe.naturalWidth * 100) / 100 + 0.5);
    if (w >= probe.rect.width()) return probe;
    return textElement(std::move(text), style, w, TextFlow::shrinkToFit, TextAlign::start, rightToLeft);
}

Element startRow(std::string name, std::vector<Element> parts, double width, double gap) {
    Element row = groupElement(std::move(name), width, 0);
    double used = 0, height = 0;
    bool first = true;
    for (Element& p : parts) {
        if (!first) used += gap;
        first = false;
        // Positions count back from the right edge: in a row 100 wide with gap 5, parts 30 and 20
        // wide land at x 70 and 45.
        p.rect.moveTo(width - used - p.rect.width(), 0);
        used += p.rect.width();
        height = std::max(height, p.rect.height());
        row.children.push_back(std::move(p));
    }
    row.rect.setHeight(height);
    return row;
}

Element centred(std::string name, Element part, double width) {
    Element g = groupElement(std::move(name), width, part.rect.height());
    part.rect.moveTo((width - part.rect.width()) / 2, 0);
    g.children.push_back(std::move(part));
    return g;
}

Element paddedBox(std::string name, Element part, double width, double inset, QColor fill, BoxBorder border,
                  double insetY) {
    // A negative insetY, the default, means the same inset above and below as at the sides.
    if (insetY < 0) insetY = inset;
    Element box = boxElement(QRectF(0, 0, width, part.rect.height() + 2 * insetY), fill, border);
    box.name = std::move(name);
    part.rect.moveTo(inset, insetY);
    box.children.push_back(std::move(part));
    return box;
}

Element cellTableElement(std::string name, CellTable t, double width) {
    Element table = groupElement(name, width, 0);
    const std::size_t n = t.widths.size();
    std::vector<double> lefts(n);
    double run = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Widths 60 and 40 in a table 100 wide start at 40 and 0 right to left, but at 0 and 60
        // left to right.
        lefts[i] = t.rightToLeft ? width - run - t.widths[i] : run;
        run += t.widths[i];
    }
    std::vector<double> bottoms;
    double y = 0;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        auto& cells = t.rows[r];
        const double pad = r < t.paddings.size() ? t.paddings[r] : 3;
        double h = 0;
        for (const Element& c : cells) h = std::max(h, c.rect.height());
        const double rowHeight = h + 2 * pad;
        if (r < t.fills.size() && t.fills[r] && t.fills[r]->alpha() > 0) {
            Element bg = boxElement(QRectF(0, y, width, rowHeight), *t.fills[r]);
            bg.name = name + ":row:" + std::to_string(r);
            table.children.push_back(std::move(bg));
        }
        for (std::size_t i = 0; i < cells.size() && i < n; ++i) {
            Element& c = cells[i];
            const double dy = t.centreVertically ? (h - c.rect.height()) / 2 : 0;
            c.rect.moveTo(lefts[i] + t.cellInset, y + pad + dy);
            if (c.name.empty()) c.name = name + ":" + std::to_string(i) + ":" + std::to_string(r);
            c.keepTogether = true;  // the lines of a wrapped cell stay on one page
            table.children.push_back(std::move(c));
        }
        y += rowHeight;
        bottoms.push_back(y);
    }
    table.rect.setHeight(y);
    // A header with no row under it is not marked for repeating.
    if (t.hasHeader && bottoms.size() > 1) table.repeatHeaderHeight = bottoms[0];
    const TableRules& rules = t.rules;
    auto hline = [&](double at, const Edge& edge, const char* what) {
        if (edge.width <= 0) return;
        Element e = ruleElement(QPointF(0, at), QPointF(width, at), edge);
        e.name = what;
        table.children.push_back(std::move(e));
    };
    if (rules.top || rules.frame) hline(0, rules.line, "rule:top");
    // The last bottom is left to the bottom rule, so three rows get two lines here; the one under
    // a header takes the stronger line.
    if (rules.betweenRows)
        for (std::size_t i = 0; i + 1 < bottoms.size(); ++i)
            hline(bottoms[i], t.hasHeader && i == 0 ? rules.line : rules.rowLine, "rule:row");
    else if (t.hasHeader && bottoms.size() > 1 && (rules.frame || rules.top))
        hline(bottoms[0], rules.line, "rule:header");
    if (rules.bottom || rules.frame) hline(y, rules.line, "rule:bottom");
    auto vline = [&](double at, const char* what) {
        if (rules.line.width <= 0) return;
        Element e = ruleElement(QPointF(at, 0), QPointF(at, y), rules.line);
        e.name = what;
        table.children.push_back(std::move(e));
    };
    if (rules.frame && rules.sides) {
        vline(0, "rule:side");
        vline(width, "rule:side");
    }
    // The border between columns i - 1 and i is the left edge of whichever lies further right:
    // column i - 1 when reading right to left, column i otherwise.
    if (rules.betweenColumns)
        for (std::size_t i = 1; i < n; ++i) vline(t.rightToLeft ? lefts[i - 1] : lefts[i], "rule:column");
    return table;
}

}  // namespace tesvar::blocks
