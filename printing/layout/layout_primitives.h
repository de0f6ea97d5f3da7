#pragma once
// The pieces every block is built from: texts laid out and shaped by Qt (wrapping, one line, or one line
// shrunk to fit and never enlarged), columns of parts, table columns proportional to their weights with the
// border styles of the items table, and pictures fitted into a box without distortion.

#include <optional>
#include <string>
#include <vector>

#include <QFont>

#include "printing/layout/elements.h"

class QImage;

class QPaintDevice;

namespace tesvar {

// A paint device of 72 dots per inch: on it a font's point size is its size in the caller's units (page units
// of the block layout, view pixels or millimetres of a free design), whatever it is painted on later. Every
// text of a printout is measured on it.
const QPaintDevice& pageUnits();
// The font of a style at its effective size in page units (the default print face when the style names none).
QFont printFont(const TextStyle& style);

// A text laid out in the width. Right to left unless told otherwise: "start" is then the right edge. The
// element's height is its lines' height; a shrunk text keeps one full line's height and is drawn scaled.
Element textElement(std::string text, const TextStyle& style, double width, TextFlow flow = TextFlow::wrap,
                    TextAlign align = TextAlign::start, bool rightToLeft = true);

// The parts one under the other from the top, each at x 0, as one group as wide as given.
Element stackColumn(std::string name, std::vector<Element> parts, double width, double gap = 0);

// Each weight's share of the width (weights of 0 or less count 0; all zero: equal shares).
std::vector<double> proportionalWidths(const std::vector<double>& weights, double width);

// Which lines a table draws, after the option table_style: "rows" above, below and between rows; "minimal"
// only below; "boxed" the frame and faint lines between rows; "grid" (and any other value) every line.
struct TableRules {
    bool frame = true;
    bool top = true;
    bool bottom = true;
    bool sides = true;
    bool betweenRows = true;
    bool betweenColumns = true;
    Edge line;         // frame and column lines
    Edge rowLine;      // lines between rows
};
TableRules tableRulesForStyle(std::string_view tableStyle, Edge line);

struct TableColumn {
    std::string key;
    double weight = 1;
    TextFlow flow = TextFlow::shrinkToFit;
    TextAlign align = TextAlign::start;
};

struct TableSpec {
    std::vector<TableColumn> columns;  // reading order: the first column stands at the start (right) side
    std::vector<std::string> header;   // empty: no header row
    std::vector<std::vector<std::string>> rows;
    TextStyle headerStyle;
    TextStyle bodyStyle;
    QColor headerFill = QColor(0, 0, 0, 0);
    std::optional<QColor> zebraFill;   // the background of every second body row
    double padding = 3;                // free above and below a cell's text (the header takes padding + 1)
    double cellInset = 3;              // free at the sides of a cell's text
    TableRules rules;
    bool rightToLeft = true;
};

// Cells are named "<key>:<row>" (the header row is "h"); every row is as high as its highest cell.
Element tableElement(std::string name, const TableSpec& spec, double width);

// A picture file for a printout (a logo, a blank book), decoded within the media limits: a file that is not a
// picture, declares more than 100 megapixels or does not decode gives none; a picture whose longer side is
// above `largestSide` is decoded at that size, proportions kept. Never fails.
std::shared_ptr<const QImage> loadPrintImage(const std::string& path, int largestSide = 2400);

// The largest rectangle of the image's proportions inside the box, centred.
QRectF fitImageRect(QSizeF imageSize, const QRectF& box);
// The picture fitted into the box; an empty element when the image is null.
Element imageElement(std::string name, std::shared_ptr<const QImage> image, const QRectF& box);

}  // namespace tesvar
