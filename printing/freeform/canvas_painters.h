#pragma once
// The fixed backgrounds drawn straight on a canvas: the millimetre grid and rulers of the free-form designer,
// the character grid of the pre-printed overlay designer, and the calibration sheet users print to check a
// printer's scale. Each painter is given its inputs and the canvas size and keeps no state; the lines and
// labels it draws are also listed, so the geometry can be checked without reading pixels.

#include <string>
#include <vector>

#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace tesvar {

struct CanvasLine {
    QLineF line;
    QColor color;
    double width = 0;  // 0: a hairline
};
struct CanvasLabel {
    std::string text;
    QPointF at;          // the painter's anchor (see each painter)
    bool centred = false;  // centred on `at` both ways, else `at` is the text's top-left corner
};

// The spreadsheet names of columns: 0 A, 25 Z, 26 AA, 701 ZZ, 702 AAA.
std::string columnLetters(int index);

struct CanvasGridPainter {
    double step = 10;  // pixels
    bool showGrid = true;
    std::vector<CanvasLine> lines(QSizeF canvas) const;
    void paint(QPainter& p, QSizeF canvas) const;
};

struct RulerPainter {
    double step = 10;  // pixels
    bool vertical = false;
    std::string family;  // the surroundings' face
    std::vector<CanvasLine> ticks(QSizeF canvas) const;
    std::vector<CanvasLabel> labels(QSizeF canvas) const;
    void paint(QPainter& p, QSizeF canvas) const;
};

struct OverlayGridPainter {
    std::string family;
    int columns = 0;
    int rows = 0;
    double columnWidth = 10;
    double rowHeight = 10;
    std::vector<CanvasLine> lines() const;
    std::vector<CanvasLabel> labels() const;  // centred
    void paint(QPainter& p, QSizeF canvas) const;
};

struct CalibrationGridPainter {
    double scale = 1;  // pixels per mm
    double paperWidthMm = 210;
    double paperHeightMm = 297;
    std::string family;
    std::vector<CanvasLine> lines(QSizeF canvas) const;
    std::vector<CanvasLabel> labels(QSizeF canvas) const;
    void paint(QPainter& p, QSizeF canvas) const;
};

}  // namespace tesvar
