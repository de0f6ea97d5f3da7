/*
 * Makes the measured pieces that blocks are composed of: shaped texts, stacked columns, tables
 * with their rules, and pictures fitted into a box. Text is shaped against a fixed 72 dpi device,
 * which gives each text element its height; columns and tables add up those heights as they place
 * their parts and set their own height last. A table splits its width by column weight, places the
 * rows from top to bottom, then adds the rules over them. Pictures are checked and reduced on
 * loading, before they become elements.
 */
#include "printing/layout/layout_primitives.h"

#include <QImage>
#include <QImageReader>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/format/text_helpers.h"
#include "core/media/image_shrink.h"
#include "printing/layout/page_geometry.h"
#include "printing/layout/internal/shaped_text.h"

namespace tesvar {

namespace {

// A paint device of 72 dots per inch: on it a font's point size is its size in page units, so a layout made
// here measures the same whatever screen, image or printer it is painted on later.
class PageUnitsDevice : public QPaintDevice {
public:
    // Without an engine nothing can be painted on this device; it only answers questions about its
    // metrics.
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY: return 72;
            case PdmWidth:
            case PdmHeight: return 100000;
            case PdmWidthMM:
            // 100000 dots at 72 per inch are 100000 / 72 × 25.4 ≈ 35278 mm, so the size in
            // millimetres agrees with the resolution.
            case PdmHeightMM: return 35278;
            case PdmNumColors: return 1 << 24;
            case PdmDepth: return 32;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
            default: return 0;
        }
    }
};

}  // namespace

const QPaintDevice& pageUnits() {
    static const PageUnitsDevice device;
    return device;
}

namespace {

double lineStep(const QTextLine& line, const TextStyle& style) {
    // A line height factor replaces the face's own spacing: size 14 at scale 1 with factor 1.5
    // steps 21 units per line.
    return style.lineHeight > 0 ? style.effectiveSize() * style.lineHeight : line.height();
}

}  // namespace

QFont printFont(const TextStyle& style) {
    QFont f(QString::fromStdString(style.family.empty() ? std::string(kDefaultPrintFont) : style.family));
    // Qt refuses a point size of zero or less, so a zero size or scale ends up as a tiny font. The
    // weight below is likewise held to the range Qt accepts, 1 to 1000.
    f.setPointSizeF(std::max(0.1, style.effectiveSize()));
    f.setWeight(static_cast<QFont::Weight>(std::clamp(style.weight, 1, 1000)));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

Element textElement(std::string text, const TextStyle& style, double width, TextFlow flow, TextAlign align,
                    bool rightToLeft) {
    Element e;
    e.kind = ElementKind::text;
    e.text = std::move(text);
    e.style = style;
    e.flow = flow;
    e.align = align;
    width = std::max(0.0, width);

    auto shaped = std::make_shared<ShapedText>();
    // A typed line break ends a line of a wrapping text; a one-line text keeps it as a space. Drawn right to
    // left, a date keeps its own order ("من 2026-01-01" would read "01-01-2026" after the Arabic word).
    QString shownText = QString::fromStdString(rightToLeft ? isolateDatesLeftToRight(e.text) : e.text);
    // Windows line ends become a single "\n" first, otherwise the "\r" would stay in the text.
    // QTextLayout breaks at the Unicode line separator, not at "\n", hence the second replacement.
    // Both touch only the shaped string; e.text keeps what the caller passed.
    shownText.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shownText.replace(QLatin1Char('\n'), flow == TextFlow::wrap ? QChar(QChar::LineSeparator) : QChar(' '));
    shaped->layout = std::make_unique<QTextLayout>(shownText, printFont(style), &pageUnits());
    QTextLayout& layout = *shaped->layout;
    QTextOption option;
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setUseDesignMetrics(true);
    // Absolute sides: Qt reads a leading alignment as left whatever the direction of the text, which put
    // every wrapping Arabic text against the wrong edge.
    const bool atRight = (align == TextAlign::start) == rightToLeft;
    const Qt::Alignment horizontal = align == TextAlign::center ? Qt::Alignment(Qt::AlignHCenter)
                                     : atRight                  ? (Qt::AlignRight | Qt::AlignAbsolute)
                                                                : (Qt::AlignLeft | Qt::AlignAbsolute);
    // A one-line text is placed by its element, so its line starts at the left edge whatever the direction.
    option.setAlignment(flow == TextFlow::wrap ? horizontal : Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(flow == TextFlow::wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    // Keeps the shaping data after endLayout, because the same layout is drawn later and possibly
    // many times.
    layout.setCacheEnabled(true);

    double y = 0, natural = 0;
    int lines = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width must be set before the line is measured, as it decides where the line breaks.
        // A one-line text gets a width far beyond any page instead, so its natural width comes out
        // uncut and can be compared with the box below.
        if (flow == TextFlow::wrap) line.setLineWidth(width);
        else line.setLineWidth(100000);
        line.setPosition(QPointF(0, y));
        natural = std::max(natural, line.naturalTextWidth());
        y += lineStep(line, style);
        ++lines;
    }
    layout.endLayout();
    if (lines == 0) {  // an empty text still takes one line
        y = style.lineHeight > 0 ? style.effectiveSize() * style.lineHeight : QFontMetricsF(printFont(style), &pageUnits()).height();
    }
    shaped->naturalWidth = natural;
    shaped->height = y;
    e.naturalWidth = natural;
    e.lineCount = lines;
    // A text 80 wide in a box of 60 gets 0.75; one that fits keeps 1. The rect keeps the unshrunk
    // line height, and paintText centres the smaller line in it.
    if (flow == TextFlow::shrinkToFit && natural > width && natural > 0) e.shrink = width / natural;
    e.rect = QRectF(0, 0, width, y);
    e.shaped = std::move(shaped);
    return e;
}

// Takes the parts over and overwrites their positions, including any x offset. The gap goes only
// between parts: heights 10 and 20 with gap 5 stand at 0 and 15 and make a column 35 high. No
// parts give height 0.
Element stackColumn(std::string name, std::vector<Element> parts, double width, double gap) {
    Element column = groupElement(std::move(name), width, 0);
    double y = 0;
    bool first = true;
    for (Element& part : parts) {
        if (!first) y += gap;
        first = false;
        part.rect.moveTo(0, y);
        y += part.rect.height();
        column.children.push_back(std::move(part));
    }
    column.rect.setHeight(y);
    return column;
}

// Weights 2, 1, 1 over 400 give 200, 100, 100. A negative, infinite or NaN weight counts as 0 and
// its column gets no width; when no weight is left, the columns share the width equally. An empty
// list gives an empty result.
std::vector<double> proportionalWidths(const std::vector<double>& weights, double width) {
    std::vector<double> w;
    w.reserve(weights.size());
    for (double x : weights) w.push_back(std::isfinite(x) && x > 0 ? x : 0.0);
    double sum = std::accumulate(w.begin(), w.end(), 0.0);
    if (sum <= 0) {
        std::fill(w.begin(), w.end(), 1.0);
        sum = static_cast<double>(w.size());
    }
    for (double& x : w) x = x / sum * width;
    return w;
}

// Each known style only switches parts off or changes the row line; an unknown name keeps the
// defaults of TableRules with the given line.
TableRules tableRulesForStyle(std::string_view style, Edge line) {
    TableRules r;
    r.line = line;
    r.rowLine = line;
    if (style == "rows") {
        r.frame = false;
        r.sides = false;
        r.betweenColumns = false;
    } else if (style == "minimal") {
        r.frame = false;
        r.top = false;
        r.sides = false;
        r.betweenRows = false;
        r.betweenColumns = false;
    } else if (style == "boxed") {
        r.betweenColumns = false;
        QColor faint = line.color;
        faint.setAlphaF(faint.alphaF() * 0.4f);
        r.rowLine = Edge{1, faint, line.style};
    }
    return r;
}

Element tableElement(std::string name, const TableSpec& spec, double width) {
    Element table = groupElement(std::move(name), width, 0);
    std::vector<double> weights;
    for (const TableColumn& c : spec.columns) weights.push_back(c.weight);
    const std::vector<double> widths = proportionalWidths(weights, width);
    // Left edge of each column: the first column at the start side.
    std::vector<double> lefts(widths.size());
    double run = 0;
    // Widths 200, 100, 100 in a table of 400 start at 0, 200, 300 from left to right, and at 200,
    // 100, 0 from right to left.
    for (std::size_t i = 0; i < widths.size(); ++i) {
        lefts[i] = spec.rightToLeft ? width - run - widths[i] : run;
        run += widths[i];
    }

    std::vector<double> rowBottoms;
    double y = 0;
    // Works in two passes: the cells are made first because the tallest one sets the row height,
    // then they are placed. The background goes into the table before the cells so that it paints
    // under them. Missing cells become empty texts and surplus ones are dropped. Each call moves y
    // on and records the row's bottom, which the rules below rely on.
    auto addRow = [&](const std::vector<std::string>& cells, const std::string& rowName, const TextStyle& style,
                      double padding, std::optional<QColor> fill, bool header) {
        std::vector<Element> made;
        double height = 0;
        for (std::size_t i = 0; i < spec.columns.size(); ++i) {
            const TableColumn& c = spec.columns[i];
            const std::string text = i < cells.size() ? cells[i] : std::string();
            Element cell = textElement(text, style, std::max(0.0, widths[i] - 2 * spec.cellInset),
                                       header && c.flow == TextFlow::wrap ? TextFlow::shrinkToFit : c.flow,
                                       header ? TextAlign::center : c.align, spec.rightToLeft);
            cell.name = c.key + ":" + rowName;
            height = std::max(height, cell.rect.height());
            made.push_back(std::move(cell));
        }
        const double rowHeight = height + 2 * padding;
        if (fill && fill->alpha() > 0) {
            Element bg = boxElement(QRectF(0, y, width, rowHeight), *fill);
            bg.name = "row:" + rowName;
            table.children.push_back(std::move(bg));
        }
        for (std::size_t i = 0; i < made.size(); ++i) {
            made[i].rect.moveTo(lefts[i] + spec.cellInset, y + padding);
            made[i].keepTogether = true;  // the lines of a wrapped cell stay on one page
            table.children.push_back(std::move(made[i]));
        }
        y += rowHeight;
        rowBottoms.push_back(y);
    };

    const bool hasHeader = !spec.header.empty();
    if (hasHeader) addRow(spec.header, "h", spec.headerStyle, spec.padding + 1, spec.headerFill, true);
    for (std::size_t r = 0; r < spec.rows.size(); ++r) {
        std::optional<QColor> fill;
        // Counts body rows only, so the first row under the header stays plain and the second is
        // filled.
        if (spec.zebraFill && r % 2 == 1) fill = spec.zebraFill;
        addRow(spec.rows[r], std::to_string(r), spec.bodyStyle, spec.padding, fill, false);
    }
    table.rect.setHeight(y);
    if (hasHeader && !spec.rows.empty()) table.repeatHeaderHeight = rowBottoms[0];

    const TableRules& rules = spec.rules;
    auto hline = [&](double at, const Edge& edge, const char* what) {
        Element e = ruleElement(QPointF(0, at), QPointF(width, at), edge);
        e.name = what;
        table.children.push_back(std::move(e));
    };
    if (rules.top || rules.frame) hline(0, rules.line, "rule:top");
    // The last row's bottom is left out, as it belongs to the bottom rule. With a header and three
    // rows, lines stand under the header and the first two rows; the header's takes the main line,
    // the others the row line.
    if (rules.betweenRows)
        for (std::size_t i = 0; i + 1 < rowBottoms.size(); ++i)
            hline(rowBottoms[i], hasHeader && i == 0 ? rules.line : rules.rowLine, "rule:row");
    else if (hasHeader && rowBottoms.size() > 1 && (rules.frame || rules.top))
        hline(rowBottoms[0], rules.line, "rule:header");
    if (rules.bottom || rules.frame) hline(y, rules.line, "rule:bottom");
    auto vline = [&](double at, const char* what) {
        Element e = ruleElement(QPointF(at, 0), QPointF(at, y), rules.line);
        e.name = what;
        table.children.push_back(std::move(e));
    };
    if (rules.frame && rules.sides) {
        vline(0, "rule:side");
        vline(width, "rule:side");
    }
    // The boundary between columns i - 1 and i is the left edge of whichever stands further right:
    // column i from left to right, column i - 1 from right to left.
    if (rules.betweenColumns)
        for (std::size_t i = 1; i < widths.size(); ++i)
            vline(spec.rightToLeft ? lefts[i - 1] : lefts[i], "rule:column");
    return table;
}

// Every failure, exceptions included, comes back as null, which imageElement accepts, so a bad
// picture doesn't stop the printout.
std::shared_ptr<const QImage> loadPrintImage(const std::string& path, int largestSide) {
    try {
        if (path.empty()) return nullptr;
        QImageReader reader(QString::fromStdString(path));
        reader.setAllocationLimit(kDecodeAllocationLimitMiB);
        // The header first: a small file may declare a huge picture.
        const QSize declared = reader.size();
        // A picture whose size can't be read from its header is refused too. The product is taken
        // in 64 bits because 50000 × 50000 would overflow an int and could slip under the limit.
        if (!declared.isValid() || declared.isEmpty() ||
            static_cast<std::int64_t>(declared.width()) * declared.height() > kMaxDecodedPixels)
            return nullptr;
        const int longer = std::max(declared.width(), declared.height());
        // The scaled size must be set before reading: 4000 × 2000 with a largest side of 1000 is
        // read as 1000 × 500. Smaller pictures keep their size, and a limit of 0 or less turns
        // scaling off.
        if (largestSide > 0 && longer > largestSide)
            reader.setScaledSize(declared.scaled(largestSide, largestSide, Qt::KeepAspectRatio));
        auto image = std::make_shared<QImage>();
        if (!reader.read(image.get()) || image->isNull()) return nullptr;
        return image;
    } catch (...) {
        return nullptr;
    }
}

// The smaller of the two ratios keeps the whole picture visible: 200 × 100 in a box of 100 × 100
// becomes 100 × 50, set 25 down. A small picture is enlarged the same way. An empty side gives an
// empty rect at the box's centre and avoids dividing by zero.
QRectF fitImageRect(QSizeF imageSize, const QRectF& box) {
    if (imageSize.width() <= 0 || imageSize.height() <= 0 || box.width() <= 0 || box.height() <= 0)
        return QRectF(box.center(), QSizeF(0, 0));
    const double s = std::min(box.width() / imageSize.width(), box.height() / imageSize.height());
    const QSizeF fitted(imageSize.width() * s, imageSize.height() * s);
    return QRectF(box.x() + (box.width() - fitted.width()) / 2, box.y() + (box.height() - fitted.height()) / 2,
                  fitted.width(), fitted.height());
}

Element imageElement(std::string name, std::shared_ptr<const QImage> image, const QRectF& box) {
    Element e;
    e.kind = ElementKind::image;
    e.name = std::move(name);
    e.rect = box;
    // Without a picture the element still keeps its box, so its place in the layout stays reserved
    // and painting draws no image.
    if (!image || image->isNull()) return e;
    const QRectF fitted = fitImageRect(QSizeF(image->size()), QRectF(0, 0, box.width(), box.height()));
    e.imageRect = fitted;
    e.image = std::move(image);
    return e;
}

}  // namespace tesvar
