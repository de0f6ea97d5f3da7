/*
 * Paints a free design with QPainter, turning millimetre positions into output units through one
 * scale factor. The view over all pages first plans how the items table's rows fall on pages,
 * loads the logo once, then builds one page view per planned page. A page view settles in its
 * constructor which elements it shows and where, so painting is a plain walk over placed boxes,
 * each drawn from its own local origin. Text goes through two steps, shaping into a block and then
 * fitting that block into its box. The plan must exist before the page views, since they take
 * their row lists, row heights and extra paper length from it.
 */
#include "printing/freeform/free_render.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numeric>

#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include "printing/blocks/header_block.h"
#include "printing/freeform/codes.h"
#include "printing/layout/layout_primitives.h"
#include "printing/layout/page_geometry.h"
#include "printing/render/pdf_output.h"

namespace tesvar {

// The finished layout behind a FreeTextBlock. A QTextLayout cannot be copied, so it is held by
// pointer inside this wrapper.
struct ShapedFreeText {
    std::unique_ptr<QTextLayout> layout;
};

namespace {

const QColor kPlaceholderColour(0x9A, 0xA3, 0xAD);
const QColor kLogoPlaceholderFill(0xF1, 0xF3, 0xF5);
constexpr double kTextInsetXMm = 0.8;
constexpr double kTextInsetYMm = 0.3;
// Taken off a wrapped cell's width and added to its row height; planTableRows and paintTable must
// use the same value, or the planned line count would differ from the drawn one.
constexpr double kCellPaddingMm = 1.6;
// Limits both the planned and the drawn lines of a wrapped cell; text past the third line is left
// out.
constexpr int kMaxCellLines = 3;

std::string freeRenderTrimmed(std::string_view s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    const auto b = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(a, b - a + 1));
}

// Dot-matrix output is forced to black whatever the design says; elsewhere a colour that does not
// parse falls back to black.
QColor strokeColour(const DesignElement& e, const FreeDataSource& data) {
    if (data.dotMatrix) return Qt::black;
    return parseHexColor(e.strokeColor).value_or(QColor(Qt::black));
}

// No value means "paint no fill": the result for dot-matrix output and for empty or unreadable
// colour text.
std::optional<QColor> fillColour(std::string_view text, const FreeDataSource& data) {
    if (data.dotMatrix) return std::nullopt;
    return parseHexColor(text);
}

// The first table in element order is the one that carries the items; -1 when the design has none.
// The planner and the page view both rely on this choice, so they must agree on it.
int firstTableIndex(const FreeDesign& d) {
    for (std::size_t i = 0; i < d.elements.size(); ++i)
        if (d.elements[i].kind == FreeKind::table) return static_cast<int>(i);
    return -1;
}

// The text drawn inside a box: aligned both ways, shrunk as a whole when it does not fit, never enlarged.
void drawFitted(QPainter& p, const FreeTextBlock& block, const QRectF& inner, std::string_view align, std::string_view valign) {
    if (block.lines == 0 || block.width <= 0 || block.height <= 0) return;
    double shrink = 1;
    // The smaller of the two ratios wins, which keeps the proportions: a block 40 by 10 in an
    // inner area 20 by 8 gives 0.5 and 0.8, so it is drawn at 0.5, as 20 by 5.
    if (block.width > inner.width()) shrink = std::min(shrink, std::max(0.0, inner.width()) / block.width);
    if (block.height > inner.height()) shrink = std::min(shrink, std::max(0.0, inner.height()) / block.height);
    // An inner area with no width or height, possible when the insets exceed a tiny box, ends here
    // with nothing drawn.
    if (shrink <= 0) return;
    const double w = block.width * shrink, h = block.height * shrink;
    // The layout direction is right to left, so "start" means the right edge and "end" the left;
    // any other align text also lands on the right.
    double x = inner.right() - w;  // start: the right edge
    if (align == "center") x = inner.x() + (inner.width() - w) / 2;
    else if (align == "end") x = inner.x();
    double y = inner.y() + (inner.height() - h) / 2;
    if (valign == "top") y = inner.y();
    else if (valign == "bottom") y = inner.bottom() - h;
    // Moving before scaling keeps x and y in unscaled units; the reverse order would shrink the
    // offset too.
    p.save();
    p.translate(x, y);
    p.scale(shrink, shrink);
    block.draw(p, QPointF(0, 0));
    p.restore();
}

void paintPictureSymbol(QPainter& p, const QRectF& box, double side) {
    if (side <= 0) return;
    const QRectF r(box.center().x() - side / 2, box.center().y() - side / 2, side, side * 0.8);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The pen never goes below one unit, so the outline stays visible in a small logo box.
    p.setPen(QPen(kPlaceholderColour, std::max(1.0, side * 0.06)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, side * 0.08, side * 0.08);
    QPainterPath hill;
    hill.moveTo(r.left() + side * 0.1, r.bottom() - side * 0.1);
    hill.lineTo(r.left() + side * 0.4, r.top() + side * 0.35);
    hill.lineTo(r.left() + side * 0.6, r.bottom() - side * 0.25);
    hill.lineTo(r.left() + side * 0.72, r.top() + side * 0.45);
    hill.lineTo(r.right() - side * 0.1, r.bottom() - side * 0.1);
    p.drawPath(hill);
    p.setBrush(kPlaceholderColour);
    p.drawEllipse(QPointF(r.right() - side * 0.25, r.top() + side * 0.22), side * 0.08, side * 0.08);
    p.restore();
}

}  // namespace

// A source without a field callback and a callback that returns nothing look the same to the
// caller: empty text.
std::string FreeDataSource::fieldText(std::string_view key) const {
    if (!field) return {};
    return field(key).value_or(std::string());
}

std::string FreeDataSource::cellText(std::string_view column, int row) const {
    if (!cell) return {};
    return cell(column, row).value_or(std::string());
}

// Accepts three or six hex digits in either case, with spaces around them and any '#' dropped.
// "#1A2" becomes 11AA22, that is red 17, green 170, blue 34. Any other length or character gives
// no colour, which lets callers choose between a fallback and no paint.
std::optional<QColor> parseHexColor(std::string_view text) {
    std::string s;
    for (char c : freeRenderTrimmed(text))
        if (c != '#') s += c;
    // The short form doubles each digit, so F becomes FF and not F0.
    if (s.size() == 3) s = std::string{s[0], s[0], s[1], s[1], s[2], s[2]};
    if (s.size() != 6) return std::nullopt;
    unsigned value = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// Turns the size from points to millimetres and then to output units; with scale 1 the result is
// in millimetres, which is how the row planner measures. The bold argument, when given, overrides
// the element's own setting, as the table head does. The element's font comes before the data
// source's.
FreeTextStyle elementTextStyle(const DesignElement& e, const FreeDataSource& data, double scale, std::optional<bool> bold) {
    FreeTextStyle s;
    s.family = !e.font.empty() ? e.font : data.fontFamily.value_or(std::string());
    s.sizePx = std::max(e.size, 0.5) * kMmPerPoint * scale;
    s.weight = bold.value_or(e.bold) ? 700 : 400;
    s.italic = e.italic;
    s.color = data.dotMatrix ? QColor(Qt::black) : parseHexColor(e.color).value_or(QColor(Qt::black));
    s.lineHeight = 1.2;
    return s;
}

void FreeTextBlock::draw(QPainter& p, QPointF topLeft) const {
    // A block made from empty text has no layout, so drawing it does nothing.
    if (!shaped || !shaped->layout) return;
    p.save();
    p.setPen(color);
    shaped->layout->draw(&p, topLeft);
    p.restore();
}

// With a wrapWidth the text breaks into at most maxLines lines, aligned inside that width; without
// one it becomes a single line and maxLines matters only when it is zero or less. Text beyond the
// last line is dropped without a mark.
FreeTextBlock shapeFreeText(const std::string& text, const FreeTextStyle& style, std::optional<double> wrapWidth,
                            int maxLines, std::string_view align) {
    FreeTextBlock out;
    if (text.empty() || maxLines <= 0) return out;
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // QTextLayout breaks a line at the separator character, so typed line breaks survive in
    // wrapped text; in single-line text they become spaces.
    shown.replace(QLatin1Char('\n'), wrapWidth ? QChar(QChar::LineSeparator) : QChar(' '));
    QFont font(QString::fromStdString(style.family.empty() ? std::string(kDefaultPrintFont) : style.family));
    font.setPointSizeF(std::max(0.01, style.sizePx));
    font.setWeight(style.weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(style.italic);
    // Unhinted glyphs, together with the design metrics set below, let widths grow in proportion
    // to the size. The planner's line breaks at scale 1 depend on this to match those drawn at the
    // page's scale.
    font.setHintingPreference(QFont::PreferNoHinting);
    auto shaped = std::make_shared<ShapedFreeText>();
    shaped->layout = std::make_unique<QTextLayout>(shown, font, &pageUnits());
    QTextLayout& layout = *shaped->layout;
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    option.setUseDesignMetrics(true);
    Qt::Alignment horizontal = Qt::AlignRight | Qt::AlignAbsolute;
    if (align == "center") horizontal = Qt::AlignHCenter;
    else if (align == "end") horizontal = Qt::AlignLeft | Qt::AlignAbsolute;
    // An unwrapped line gets a width of 1e7, so right or centre alignment would push it far from
    // the origin. It is therefore laid at the left, and drawFitted places it by its natural width.
    option.setAlignment(wrapWidth ? horizontal : Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(wrapWidth ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    // Lines follow a fixed pitch instead of the font's own height, so block height is lines *
    // step. With size 10 and line height 1.2 the pitch is 12, and three lines take 36.
    const double step = style.sizePx * style.lineHeight;
    const double width = wrapWidth ? std::max(1.0, *wrapWidth) : 1e7;
    double natural = 0;
    int lines = 0;
    layout.beginLayout();
    for (; lines < (wrapWidth ? maxLines : 1); ++lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // Centres the line within its pitch; the offset turns negative when the font is taller
        // than the pitch.
        line.setPosition(QPointF(0, lines * step + (step - line.height()) / 2));
        natural = std::max(natural, line.naturalTextWidth());
    }
    layout.endLayout();
    out.shaped = std::move(shaped);
    out.color = style.color;
    out.lines = lines;
    // Wrapped text reports the whole wrap width, because alignment inside it is already done by
    // the layout; the natural width would make drawFitted shift it a second time.
    out.width = wrapWidth ? width : natural;
    out.height = lines * step;
    return out;
}

// Returns at least 1, even for empty text. maxLines must be 1 or more, since std::clamp needs its
// lower bound not to exceed the upper.
int countCellLines(const std::string& text, const FreeTextStyle& style, double widthMm, int maxLines) {
    const FreeTextBlock block = shapeFreeText(text, style, widthMm, maxLines, "start");
    return std::clamp(block.lines, 1, maxLines);
}

// Column widths are shares, not millimetres: shares 20, 20 and 60 in a table 180 mm wide give 36,
// 36 and 108. A share under 0.5 counts as 0.5, so no column vanishes and the sum stays above zero.
// Without columns the result is empty.
std::vector<double> tableColumnWidthsMm(const DesignElement& table) {
    std::vector<double> shares;
    for (const DesignColumn& c : table.columns) shares.push_back(std::max(c.w, 0.5));
    double sum = std::accumulate(shares.begin(), shares.end(), 0.0);
    if (!(sum > 0)) sum = 1;
    for (double& s : shares) s = table.w * s / sum;
    return shares;
}

// Works out the height of each row first, then deals the rows to pages. The heights are indexed by
// row number over the whole document, not by position on a page.
TablePlan planTableRows(const FreeDesign& design, const FreeDataSource& data, bool thermal) {
    TablePlan plan;
    const int ti = firstTableIndex(design);
    if (ti < 0 || data.rowCount <= 0) {
        // One page with no rows, not zero pages: the other elements of the design must still be
        // drawn.
        plan.pages = {{}};
        return plan;
    }
    const DesignElement& t = design.elements[static_cast<std::size_t>(ti)];
    const std::vector<double> widths = tableColumnWidthsMm(t);
    const FreeTextStyle measuring = elementTextStyle(t, data, 1);
    // The planned pitch uses 1.3 where drawing uses 1.2, so a full cell has a little room to spare
    // and need not be shrunk in height.
    const double lineMm = std::max(t.size, 0.5) * kMmPerPoint * 1.3;
    plan.rowHeights.reserve(static_cast<std::size_t>(data.rowCount));
    for (int r = 0; r < data.rowCount; ++r) {
        // The set row height is a minimum that wrapped cells can raise. With rowH 7 and lineMm
        // 4.5, one line needs 4.5 + 1.6 = 6.1 and the row stays 7; three lines need 15.1 and the
        // row grows to that.
        double h = t.rowH;
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            if (!t.columns[c].wrap) continue;
            const std::string text = data.cellText(t.columns[c].key, r);
            if (text.empty()) continue;
            const int lines = countCellLines(text, measuring, widths[c] - kCellPaddingMm, kMaxCellLines);
            h = std::max(h, lines * lineMm + kCellPaddingMm);
        }
        plan.rowHeights.push_back(h);
    }
    // On a thermal roll the rows stay together on one page, and the paper grows by what the table
    // box cannot hold. A head of 8 and ten rows of 7 in a table 50 high need 78, so extra is 28; a
    // table with room left gives 0, never a shorter page.
    if (thermal) {
        std::vector<int> all(static_cast<std::size_t>(data.rowCount));
        std::iota(all.begin(), all.end(), 0);
        plan.pages = {std::move(all)};
        const double sum = std::accumulate(plan.rowHeights.begin(), plan.rowHeights.end(), 0.0);
        plan.extra = std::max(0.0, t.headH + sum - t.h);
        return plan;
    }
    // At least one basic row of room is assumed, even if the head is as tall as the table.
    const double available = std::max(t.rowH, t.h - t.headH);
    plan.pages.emplace_back();
    double sum = 0;
    for (int r = 0; r < data.rowCount; ++r) {
        const double h = plan.rowHeights[static_cast<std::size_t>(r)];
        // Breaks before a row that would overflow, but never on an empty page, so a row taller
        // than the room still gets a page of its own. With 42 mm and rows of 7, fourteen rows
        // split 6, 6 and 2; the 0.01 keeps rounding from pushing out a row that fits exactly.
        if (!plan.pages.back().empty() && sum + h > available + 0.01) {
            plan.pages.emplace_back();
            sum = 0;
        }
        plan.pages.back().push_back(r);
        sum += h;
    }
    return plan;
}

// Gives the edges in millimetres. Rules lie centred on their coordinate and take their thickness
// from the stroke, at least 0.1: a horizontal rule at y 50 with stroke 0.3 covers 49.85 to 50.15.
// Its h is ignored, as is the w of a vertical rule. The overrides carry positions moved by a
// longer roll.
BoundsMm elementBoundsMm(const DesignElement& e, std::optional<double> yOverride, std::optional<double> hOverride) {
    const double y = yOverride.value_or(e.y), h = hOverride.value_or(e.h);
    if (e.kind == FreeKind::hline) {
        const double s = std::max(e.stroke, 0.1);
        const double top = y - s / 2;
        return {e.x, top, e.x + e.w, top + s};
    }
    if (e.kind == FreeKind::vline) {
        const double s = std::max(e.stroke, 0.1);
        const double left = e.x - s / 2;
        return {left, y, left + s, y + h};
    }
    return {e.x, y, e.x + e.w, y + h};
}

// Lengths follow the stroke, in the same units: stroke 3 gives dashes of 12 with gaps of 7.5, or
// dots of 3 with gaps of 4.8. Any name other than "solid" and "dotted" is drawn dashed.
DashLengths dashLengths(std::string_view dash, double s) {
    if (dash == "solid" || s <= 0) return {};
    DashLengths d;
    d.solid = false;
    if (dash == "dotted") {
        d.dash = s;
        d.gap = 1.6 * s;
    } else {
        d.dash = 4 * s;
        d.gap = 2.5 * s;
    }
    // The floors also guard the loop in dashSegments, which moves on by dash + gap and so advances
    // at least 1 unit each time.
    d.dash = std::max(d.dash, 0.5);
    d.gap = std::max(d.gap, 0.5);
    return d;
}

// Cuts the path into separate pieces by walking its length, so the dashes do not depend on a
// painter's own dash pattern. Curves are flattened to polygons first, and the pattern starts
// afresh on each contour. For a 10 by 4 rectangle with dash 12 and gap 7.5, the pieces run from 0
// to 12, round the first corner, and from 19.5 to 28, where the contour ends.
std::vector<QPainterPath> dashSegments(const QPainterPath& path, std::string_view dash, double strokeWidth) {
    const DashLengths d = dashLengths(dash, strokeWidth);
    if (d.solid) return {path};
    std::vector<QPainterPath> segments;
    for (const QPolygonF& contour : path.toSubpathPolygons()) {
        if (contour.size() < 2) continue;
        // Arc length at every vertex, then the dashes [t, t + dash] walked along it.
        std::vector<double> at(static_cast<std::size_t>(contour.size()), 0.0);
        for (int i = 1; i < contour.size(); ++i) at[i] = at[i - 1] + QLineF(contour[i - 1], contour[i]).length();
        const double length = at.back();
        // Finds the point at distance t. The edge index moves only forward, so calls sharing one
        // index must come with growing t; it stops at the last edge, which keeps seg + 1 in range.
        auto pointAt = [&](double t, int& seg) {
            while (seg + 1 < contour.size() - 1 && at[seg + 1] < t) ++seg;
            const double span = at[seg + 1] - at[seg];
            // Repeated points make an edge of zero length, which would otherwise divide by zero.
            const double f = span > 0 ? (t - at[seg]) / span : 0;
            return contour[seg] + (contour[seg + 1] - contour[seg]) * f;
        };
        int seg = 0;
        for (double t = 0; t < length; t += d.dash + d.gap) {
            const double end = std::min(t + d.dash, length);
            QPainterPath segment;
            segment.moveTo(pointAt(t, seg));
            int inner = seg;
            // Adds the corners lying inside the dash, so it bends along the contour instead of
            // cutting across.
            while (inner + 1 < contour.size() && at[inner + 1] < end) {
                segment.lineTo(contour[inner + 1]);
                ++inner;
            }
            int endSeg = seg;
            segment.lineTo(pointAt(end, endSeg));
            segments.push_back(std::move(segment));
        }
    }
    return segments;
}

void strokeStyledPath(QPainter& p, const QPainterPath& path, const QPen& pen, std::string_view dash, double strokeWidth) {
    for (const QPainterPath& segment : dashSegments(path, dash, strokeWidth)) p.strokePath(segment, pen);
}

// Draws along the middle of the given size, which elementBoundsMm has already made as thick as the
// rule. Dotted lines get round caps, so the short dashes look like dots.
void LinePainter::paint(QPainter& p, QSizeF size) const {
    if (width <= 0) return;
    QPen pen(color, width, Qt::SolidLine, dash == "dotted" ? Qt::RoundCap : Qt::FlatCap);
    QPainterPath path;
    if (vertical) {
        path.moveTo(size.width() / 2, 0);
        path.lineTo(size.width() / 2, size.height());
    } else {
        path.moveTo(0, size.height() / 2);
        path.lineTo(size.width(), size.height() / 2);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    strokeStyledPath(p, path, pen, dash, width);
    p.restore();
}

void BoxPainter::paint(QPainter& p, QSizeF size) const {
    // The path is drawn in by half the stroke, which keeps the outer edge of the border within the
    // element: a 100 by 40 box with stroke 4 is stroked along a 96 by 36 rectangle at 2, 2.
    const double half = std::max(0.0, strokeWidth) / 2;
    const QRectF r(half, half, std::max(0.0, size.width() - 2 * half), std::max(0.0, size.height() - 2 * half));
    QPainterPath path;
    if (radius > 0) path.addRoundedRect(r, radius, radius);
    else path.addRect(r);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The fill comes first because it reaches the middle of the stroke and would cover its inner
    // half.
    if (fill) p.fillPath(path, *fill);
    if (strokeWidth > 0) strokeStyledPath(p, path, QPen(strokeColor, strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin), dash, strokeWidth);
    p.restore();
}

// Gives the inner rules as filled rectangles in output units, from stroke widths and positions
// held in millimetres. The first entry of rowBottomsMm is the bottom of the head, whose rule is at
// least as thick as the outer border.
std::vector<QRectF> TableGridPainter::rules() const {
    std::vector<QRectF> out;
    const double d = scale, height = drawnHeightMm * d;
    for (std::size_t j = 0; j < rowBottomsMm.size(); ++j) {
        const double thickness = j == 0 ? std::max(rowRule, outerStroke) : rowRule;
        const double y = rowBottomsMm[j] * d;
        // A row ending within half a unit of the table's bottom, or past it, gets no rule, so none
        // doubles the border there.
        if (thickness <= 0 || y >= height - 0.5) continue;
        out.emplace_back(0, y - thickness * d / 2, tableWidthMm * d, thickness * d);
    }
    // Columns run from right to left, so the last left edge is the table's own edge and is
    // skipped. The rules span the drawn height, also below the last row.
    if (columnRule > 0)
        for (std::size_t i = 0; i + 1 < columnLeftsMm.size(); ++i)
            out.emplace_back(columnLeftsMm[i] * d - columnRule * d / 2, 0, columnRule * d, height);
    return out;
}

void TableGridPainter::paint(QPainter& p) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const QRectF& r : rules()) p.fillRect(r, color);
    // Drawn after the inner rules, so the border covers their ends; the dash style applies to the
    // border alone.
    if (outerStroke > 0) {
        const double w = outerStroke * scale;
        QPainterPath border;
        border.addRect(QRectF(w / 2, w / 2, std::max(0.0, tableWidthMm * scale - w), std::max(0.0, drawnHeightMm * scale - w)));
        strokeStyledPath(p, border, QPen(color, w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin), dash, w);
    }
    p.restore();
}

// ---- one page --------------------------------------------------------------------------------------------

FreePageView::FreePageView(const FreeDesign& design, const FreeDataSource& data, double widthMm, double heightMm,
                           double scale, const TablePlan& plan, int pageIndex, std::shared_ptr<const QImage> logo)
    : design_(design), data_(data), widthMm_(widthMm), heightMm_(heightMm), scale_(scale), plan_(plan), page_(pageIndex),
      pageCount_(static_cast<int>(plan.pages.size())), logo_(std::move(logo)) {
    const int ti = firstTableIndex(design);
    // Taken from the design's own position, before any growth. Without a table it is infinite, so
    // nothing counts as lying below.
    const double tableBottom = ti >= 0 ? design.elements[static_cast<std::size_t>(ti)].y + design.elements[static_cast<std::size_t>(ti)].h
                                       : std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < design.elements.size(); ++i) {
        const DesignElement& e = design.elements[i];
        // Any pages value other than "first" and "last" shows the element on all pages; with a
        // single page both of these apply to it.
        if (e.pages == "first" && page_ != 0) continue;
        if (e.pages == "last" && page_ != pageCount_ - 1) continue;
        double y = e.y, h = e.h;
        // Makes room for a table that grew on a roll. With a table from 40 to 90 and extra 28, the
        // table ends at 118, a total at 95 moves to 123, and a frame from 30 to 130 reaches across
        // the bottom, so it stretches to 158. Elements ending above 90 stay. The 0.01 lets an
        // element that touches the table's bottom count as below it.
        if (plan.extra > 0) {
            if (static_cast<int>(i) == ti) h += plan.extra;
            else if (y >= tableBottom - 0.01) y += plan.extra;
            else if (y + h > tableBottom) h += plan.extra;
        }
        const BoundsMm b = elementBoundsMm(e, y, h);
        PlacedFreeElement placed;
        placed.index = i;
        placed.yMm = y;
        placed.hMm = h;
        placed.box = QRectF(b.left * scale, b.top * scale, std::max(0.0, (b.right - b.left) * scale), std::max(0.0, (b.bottom - b.top) * scale));
        // Rows go to the items table only; other tables are placed with an empty list.
        if (static_cast<int>(i) == ti && page_ < pageCount_) placed.rows = plan.pages[static_cast<std::size_t>(page_)];
        placed_.push_back(std::move(placed));
    }
}

QSizeF FreePageView::sizePx() const { return QSizeF(widthMm_ * scale_, (heightMm_ + plan_.extra) * scale_); }

std::string FreePageView::fieldElementText(const DesignElement& e) const {
    std::string value;
    // The page number comes from the plan, not from the data source: "1" alone on a single page,
    // "2 / 3" on the second of three.
    if (e.field == "page_no") value = pageCount_ <= 1 ? std::string("1") : std::to_string(page_ + 1) + " / " + std::to_string(pageCount_);
    else value = data_.fieldText(e.field);
    // After a prefix the value keeps its own order (a date or number inside an Arabic label).
    if (!freeRenderTrimmed(value).empty()) return e.text.empty() ? value : e.text + "\u2068" + value + "\u2069";
    // A blank value in preview shows the field's label in brackets, and paintTextBox takes the '['
    // as its sign to use the placeholder colour. Outside preview the result is empty, so the
    // prefix is not printed without its value.
    if (data_.preview) return e.text + "[" + fieldLabelFor(e.field) + "]";
    return {};
}

void FreePageView::paint(QPainter& p) const {
    p.save();
    // Intersecting keeps any clip the caller has set, and stops an element that reaches over the
    // edge from painting on the next page of a stacked view.
    p.setClipRect(QRectF(QPointF(0, 0), sizePx()), Qt::IntersectClip);
    for (const PlacedFreeElement& placed : placed_) {
        p.save();
        p.translate(placed.box.topLeft());
        paintElement(p, placed);
        p.restore();
    }
    p.restore();
}

void FreePageView::paintTextBox(QPainter& p, const DesignElement& e, const std::string& text, QSizeF box) const {
    if (text.empty()) return;
    FreeTextStyle style = elementTextStyle(e, data_, scale_);
    if (data_.preview && text.find('[') != std::string::npos) style.color = kPlaceholderColour;
    const double ix = kTextInsetXMm * scale_, iy = kTextInsetYMm * scale_;
    const QRectF inner(ix, iy, box.width() - 2 * ix, box.height() - 2 * iy);
    // Wrapped text has no line limit here; text too tall for the box is shrunk as a whole by
    // drawFitted instead of being cut. An unwrapped line is shrunk when it is too wide.
    const FreeTextBlock block = e.wrap ? shapeFreeText(text, style, std::max(1.0, inner.width()), std::numeric_limits<int>::max(), e.align)
                                       : shapeFreeText(text, style, std::nullopt, 1, e.align);
    drawFitted(p, block, inner, e.align, e.valign);
}

// Draws the band, the head, the rows and then the grid on top. items marks the table that follows
// the plan; other tables have no rows except the samples shown in preview.
void FreePageView::paintTable(QPainter& p, const DesignElement& e, const PlacedFreeElement& placed, bool items) const {
    const double s = scale_;
    const std::vector<double> widths = tableColumnWidthsMm(e);
    std::vector<double> lefts;
    double used = 0;
    for (double w : widths) {
        used += w;
        // The first column sits at the right edge: widths 36, 36 and 108 in a table of 180 give
        // lefts of 144, 108 and 0.
        lefts.push_back(e.w - used);
    }
    p.save();
    // Cuts off rows that go below the table's placed height, for instance a single row taller than
    // its page.
    p.setClipRect(QRectF(QPointF(0, 0), placed.box.size()), Qt::IntersectClip);
    const FreeTextStyle body = elementTextStyle(e, data_, s);
    const FreeTextStyle head = elementTextStyle(e, data_, s, true);
    if (const auto band = fillColour(e.headFill, data_)) p.fillRect(QRectF(0, 0, e.w * s, e.headH * s), *band);
    auto cell = [&](const std::string& text, const FreeTextStyle& style, const DesignColumn& c, const QRectF& r) {
        if (text.empty()) return;
        const double ix = kTextInsetXMm * s;
        const QRectF inner(r.x() + ix, r.y(), r.width() - 2 * ix, r.height());
        // This is the planner's width, column less padding, times the scale; changing one without
        // the other would let a row be planned for fewer lines than are drawn.
        const FreeTextBlock block = c.wrap ? shapeFreeText(text, style, std::max((r.width() / s - kCellPaddingMm) * s, 1.0), kMaxCellLines, c.align)
                                           : shapeFreeText(text, style, std::nullopt, 1, c.align);
        drawFitted(p, block, inner, c.align, "center");
    };
    for (std::size_t i = 0; i < e.columns.size(); ++i)
        cell(e.columns[i].title, head, e.columns[i], QRectF(lefts[i] * s, 0, widths[i] * s, e.headH * s));
    std::vector<int> rows = items ? placed.rows : std::vector<int>{};
    // In preview a table without rows on this page borrows up to three from the start of the data,
    // so its look can still be judged.
    if (data_.preview && rows.empty())
        for (int r = 0; r < std::min(data_.rowCount, 3); ++r) rows.push_back(r);
    std::vector<double> bottoms = {e.headH};
    double y = e.headH;
    for (int r : rows) {
        // Planned heights belong to the items table; any other table uses its plain row height.
        const double rh = static_cast<std::size_t>(r) < plan_.rowHeights.size() && items ? plan_.rowHeights[static_cast<std::size_t>(r)] : e.rowH;
        for (std::size_t i = 0; i < e.columns.size(); ++i)
            cell(data_.cellText(e.columns[i].key, r), body, e.columns[i], QRectF(lefts[i] * s, y * s, widths[i] * s, rh * s));
        y += rh;
        bottoms.push_back(y);
    }
    TableGridPainter grid;
    grid.scale = s;
    grid.tableWidthMm = e.w;
    // The placed height, which includes the growth on a roll, so the border and column rules reach
    // the new bottom.
    grid.drawnHeightMm = placed.hMm;
    grid.columnLeftsMm = lefts;
    grid.rowBottomsMm = bottoms;
    // Strokes stay in millimetres here, as the grid painter applies the scale itself; BoxPainter
    // and LinePainter expect them already scaled.
    grid.outerStroke = e.stroke;
    grid.rowRule = e.gridH;
    grid.columnRule = e.gridV;
    grid.color = strokeColour(e, data_);
    grid.dash = e.dash;
    grid.paint(p);
    p.restore();
}

void FreePageView::paintElement(QPainter& p, const PlacedFreeElement& placed) const {
    const DesignElement& e = design_.elements[placed.index];
    const QSizeF size = placed.box.size();
    const double s = scale_;
    // Background and border shared by several kinds, painted before their content. With neither a
    // fill nor a stroke it does nothing.
    auto decoration = [&] {
        const std::optional<QColor> fill = fillColour(e.fill, data_);
        if (!fill && !(e.stroke > 0)) return;
        BoxPainter box;
        box.strokeWidth = e.stroke * s;
        box.strokeColor = strokeColour(e, data_);
        box.dash = e.dash;
        box.fill = fill;
        box.radius = e.radius * s;
        box.paint(p, size);
    };
    switch (e.kind) {
        case FreeKind::box: decoration(); break;
        case FreeKind::hline:
        case FreeKind::vline: {
            LinePainter line;
            line.vertical = e.kind == FreeKind::vline;
            // The same 0.1 minimum as in elementBoundsMm, so the line fills its placed box exactly
            // and a rule with stroke 0 is still visible.
            line.width = std::max(e.stroke, 0.1) * s;
            line.color = strokeColour(e, data_);
            line.dash = e.dash;
            line.paint(p, size);
            break;
        }
        case FreeKind::text:
            decoration();
            paintTextBox(p, e, e.text, size);
            break;
        case FreeKind::field:
            decoration();
            paintTextBox(p, e, fieldElementText(e), size);
            break;
        case FreeKind::table: paintTable(p, e, placed, static_cast<int>(placed.index) == firstTableIndex(design_)); break;
        case FreeKind::logo: {
            decoration();
            const QRectF box(QPointF(0, 0), size);
            const std::shared_ptr<const QImage>& image = logo_;
            // Without an image the placeholder appears in preview alone, and only when no path is
            // set or no file is there. A file that exists but gave no image leaves just the
            // decoration.
            if (image) {
                p.save();
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(fitImageRect(QSizeF(image->size()), box), *image);
                p.restore();
            } else if (data_.preview && (data_.logoPath.empty() || !std::filesystem::exists(data_.logoPath))) {
                p.fillRect(box, kLogoPlaceholderFill);
                paintPictureSymbol(p, box, std::min(placed.hMm, e.w) * s / 2);
            }
            break;
        }
        case FreeKind::qr: {
            // With no text for the code, preview draws a grey sample and a real print leaves the
            // space blank.
            if (data_.qrText.empty()) {
                if (data_.preview)
                    if (auto m = encodeCode("QR", CodeSymbology::qr)) paintCodeModules(p, *m, QRectF(QPointF(0, 0), size), kPlaceholderColour);
                break;
            }
            if (auto m = encodeCode(data_.qrText, CodeSymbology::qr)) paintCodeModules(p, *m, QRectF(QPointF(0, 0), size), Qt::black);
            break;
        }
        case FreeKind::barcode: {
            // An element that names no field takes the item's barcode. Blanks are trimmed first,
            // so a value of spaces counts as empty.
            std::string text = freeRenderTrimmed(data_.fieldText(e.field.empty() ? "item_barcode" : e.field));
            // A valid EAN-13, so the placeholder of every symbology draws and scans.
            if (text.empty() && data_.preview) text = "6281000000007";
            if (text.empty()) break;
            // Text that the chosen symbology cannot encode gives no modules, and nothing is drawn.
            if (auto m = encodeBarcodeElement(text, e.code)) paintCodeModules(p, *m, QRectF(QPointF(0, 0), size), Qt::black);
            break;
        }
    }
}

// ---- all pages -------------------------------------------------------------------------------------------

FreeDesignView::FreeDesignView(FreeDesign design, FreeDataSource data, double widthMm, double heightMm, double scale, bool thermal)
    : design_(std::move(design)), data_(std::move(data)), widthMm_(widthMm), heightMm_(heightMm), scale_(scale), thermal_(thermal) {
    // The order matters: the page views take both the plan and the logo, so these must be ready
    // before the loop below.
    plan_ = planTableRows(design_, data_, thermal_);
    // The file is read only when some element shows a logo, and the one image is shared by all
    // pages.
    const bool drawsLogo = std::any_of(design_.elements.begin(), design_.elements.end(), [](const DesignElement& e) { return e.kind == FreeKind::logo; });
    if (drawsLogo && !data_.logoPath.empty()) logo_ = loadLogoImage(data_.logoPath);  // within the media limits
    for (std::size_t i = 0; i < plan_.pages.size(); ++i)
        pages_.push_back(std::make_unique<FreePageView>(design_, data_, widthMm_, heightMm_, scale_, plan_, static_cast<int>(i), logo_));
}

// Pages are stacked from top to bottom, so the height is the sum of theirs; paint steps down by
// the same page heights and must stay in line with this.
QSizeF FreeDesignView::sizePx() const {
    double h = 0;
    for (const auto& page : pages_) h += page->sizePx().height();
    return QSizeF(widthMm_ * scale_, h);
}

void FreeDesignView::paint(QPainter& p) const {
    double y = 0;
    for (const auto& page : pages_) {
        p.save();
        p.translate(0, y);
        page->paint(p);
        p.restore();
        y += page->sizePx().height();
    }
}

// Writes one PDF page per planned page, sized from millimetres to points: a width of 210 mm gives
// about 595.3 pt.
QByteArray freeDesignPdf(const FreeDesignView& view, const QString& title) {
    constexpr double kPointsPerMm = 72.0 / 25.4;
    std::vector<PdfPage> pages;
    for (int i = 0; i < view.pageCount(); ++i) {
        PdfPage page;
        page.widthPt = view.widthMm() * kPointsPerMm;
        page.heightPt = view.pageHeightMm() * kPointsPerMm;
        // The view is held by reference, which works because the pages are written before this
        // function returns; the index is copied, since the loop changes it.
        page.paint = [&view, i](QPainter& p) {
            // Painting happens in the view's own units, so this divides its scale out again: at 4
            // units per millimetre the factor is 2.8346 / 4, about 0.709.
            p.scale(kPointsPerMm / view.scale(), kPointsPerMm / view.scale());
            view.page(i).paint(p);
        };
        pages.push_back(std::move(page));
    }
    return writePdfPages(pages, title);
}

QImage freeDesignPageImage(const FreeDesignView& view, int page) {
    const QSizeF size = view.page(page).sizePx();
    QImage image(std::max(1, static_cast<int>(std::ceil(size.width()))), std::max(1, static_cast<int>(std::ceil(size.height()))),
                 QImage::Format_ARGB32);
    // A new QImage starts with undefined pixels, so it needs filling before anything is painted.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    view.page(page).paint(p);
    // Ends painting explicitly, since p would otherwise still be active on the image while it is
    // being returned.
    p.end();
    return image;
}

}  // namespace tesvar
