#pragma once
// Small pieces the document blocks share: trimming, colours at an opacity, rows laid from the start side,
// padded boxes, and a table whose cells are any elements (an item name with its extra texts, a label above
// its value).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printing/layout/document_layout.h"
#include "printing/layout/layout_primitives.h"

namespace tesvar::blocks {

std::string trim(std::string_view s);
QColor blackAt(double opacity);
Edge line(double width, QColor color);

// A one-line text drawn at its natural width (never wider than maxWidth, shrunk beyond it).
Element fittedText(std::string text, const TextStyle& style, double maxWidth, bool rightToLeft = true);

// The parts side by side from the start side of an Arabic page (the right), each at its own width, gap
// apart, tops aligned; the row is `width` wide and as high as its highest part.
Element startRow(std::string name, std::vector<Element> parts, double width, double gap = 0);
// The element centred horizontally in a group `width` wide.
Element centred(std::string name, Element part, double width);
// The element with `inset` free on every side, in a box with that fill and border; the box is `width`
// wide (the part is laid in width − 2 × inset by its maker).
Element paddedBox(std::string name, Element part, double width, double inset, QColor fill, BoxBorder border = {},
                  double insetY = -1);

struct CellTable {
    std::vector<double> widths;                 // reading order: the first column at the start side
    std::vector<std::vector<Element>> rows;     // cells laid out at their column's inner width
    std::vector<std::optional<QColor>> fills;   // per row; none: no background
    std::vector<double> paddings;               // per row: free above and below the cells
    double cellInset = 3;
    TableRules rules;
    bool rightToLeft = true;
    bool hasHeader = false;
    bool centreVertically = false;
};
// Cells are named "<prefix>:<column>:<row>" unless they already carry a name.
Element cellTableElement(std::string name, CellTable table, double width);

}  // namespace tesvar::blocks
