/*
 * Each painter works out its geometry as plain lists of lines and labels in canvas pixels, and its
 * paint() hands those lists to two shared helpers, drawLines and drawLabels. The order inside
 * paint() matters: the background fill comes first, then lines, then any numbers and borders on
 * top. Pen, brush, font and layout direction are changed freely on the way, so each paint() runs
 * between save() and restore(). Label positions computed from font metrics hold only if the same
 * font is used for measuring and drawing.
 */
#include "printing/freeform/canvas_painters.h"

#include <cmath>
#include <optional>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include "printing/layout/page_geometry.h"

namespace tesvar {

namespace {

// The size is in pixels, not points, so the text keeps its proportion to the pixel geometry
// whatever the resolution of the device. Qt takes whole pixels here, hence the rounding; an empty
// family falls back to the default print font.
QFont labelFont(const std::string& family, double size, bool bold = false) {
    QFont f(QString::fromStdString(family.empty() ? std::string(kDefaultPrintFont) : family));
    f.setPixelSize(static_cast<int>(std::lround(size)));
    f.setBold(bold);
    return f;
}

void drawLines(QPainter& p, const std::vector<CanvasLine>& lines) {
    for (const CanvasLine& l : lines) {
        QPen pen(l.color, l.width);
        // A cosmetic pen ignores the painter's transform, so a zero-width line stays one device
        // pixel at every zoom, while lines with a real width scale with the canvas.
        pen.setCosmetic(l.width == 0);
        p.setPen(pen);
        p.drawLine(l.line);
    }
}

// Labels are left to right whatever the interface direction: they are numbers and column letters.
void drawLabels(QPainter& p, const std::vector<CanvasLabel>& labels, const QFont& font, const QColor& colour) {
    p.setFont(font);
    p.setPen(colour);
    p.setLayoutDirection(Qt::LeftToRight);
    const QFontMetricsF metrics(font);
    for (const CanvasLabel& l : labels) {
        const QString text = QString::fromStdString(l.text);
        const QRectF bounds(0, 0, metrics.horizontalAdvance(text), metrics.height());
        const QPointF topLeft = l.centred ? l.at - QPointF(bounds.width() / 2, bounds.height() / 2) : l.at;
        p.drawText(QRectF(topLeft, bounds.size()), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    }
}

// The index of the last whole step within the length. The small addition makes up for division
// falling just short: 0.3 / 0.1 gives 2.9999999999999996, which would floor to 2 instead of 3. A
// step of zero or less gives -1, so loops running from 0 up to this count do nothing.
int countTo(double length, double step) { return step > 0 ? static_cast<int>(std::floor(length / step + 1e-9)) : -1; }

}  // namespace

std::string columnLetters(int index) {
    if (index < 0) return {};
    std::string out;
    // Base 26 without a zero digit, which is why 1 is taken off before each remainder and
    // division. Index 27 starts as n = 28: 27 % 26 gives B, n becomes 1, which puts A in front,
    // and the result is AB.
    for (int n = index + 1; n > 0; n = (n - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
    return out;
}

std::vector<CanvasLine> CanvasGridPainter::lines(QSizeF canvas) const {
    std::vector<CanvasLine> out;
    if (!showGrid || step <= 0) return out;
    // The tens are tested before the fives because every multiple of ten is also a multiple of
    // five. Below 5 pixels a step the single lines would run together, so they get no colour and
    // the loops skip them.
    auto colour = [&](int j) -> std::optional<QColor> {
        if (j % 10 == 0) return QColor(0xC9, 0xD0, 0xD8);
        if (j % 5 == 0) return QColor(0xE2, 0xE6, 0xEA);
        if (step < 5) return std::nullopt;
        return QColor(0xF1, 0xF3, 0xF5);
    };
    for (int j = 0; j <= countTo(canvas.width(), step); ++j)
        if (auto c = colour(j)) out.push_back({QLineF(j * step, 0, j * step, canvas.height()), *c, 0});
    for (int j = 0; j <= countTo(canvas.height(), step); ++j)
        if (auto c = colour(j)) out.push_back({QLineF(0, j * step, canvas.width(), j * step), *c, 0});
    return out;
}

void CanvasGridPainter::paint(QPainter& p, QSizeF canvas) const {
    p.save();
    p.fillRect(QRectF(QPointF(0, 0), canvas), Qt::white);
    drawLines(p, lines(canvas));
    QPen border(QColor(0, 0, 0, 66), 0);
    border.setCosmetic(true);
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(QPointF(0, 0), canvas));
    p.restore();
}

std::vector<CanvasLine> RulerPainter::ticks(QSizeF canvas) const {
    std::vector<CanvasLine> out;
    const double length = vertical ? canvas.height() : canvas.width();
    const double thickness = vertical ? canvas.width() : canvas.height();
    for (int j = 0; j <= countTo(length, step); ++j) {
        // Below 3 pixels a step only every fifth tick is kept.
        if (j % 5 != 0 && step < 3) continue;
        const double tick = j % 10 == 0 ? 9 : j % 5 == 0 ? 6 : 3;
        const double at = j * step;
        const QLineF line = vertical ? QLineF(thickness - tick, at, thickness, at) : QLineF(at, thickness - tick, at, thickness);
        out.push_back({line, QColor(0, 0, 0, 138), 1});
    }
    return out;
}

std::vector<CanvasLabel> RulerPainter::labels(QSizeF canvas) const {
    std::vector<CanvasLabel> out;
    const double length = vertical ? canvas.height() : canvas.width();
    // Must be the font and size that paint() draws with, since the offsets below centre each
    // number on its tick by its measured size.
    const QFontMetricsF metrics(labelFont(family, 9));
    // Starts at 10, so the origin carries no number.
    for (int j = 10; j <= countTo(length, step); j += 10) {
        const QString text = QString::number(j);
        const double at = j * step;
        const QPointF topLeft = vertical ? QPointF(1, at - metrics.height() / 2) : QPointF(at - metrics.horizontalAdvance(text) / 2, 1);
        out.push_back({text.toStdString(), topLeft, false});
    }
    return out;
}

void RulerPainter::paint(QPainter& p, QSizeF canvas) const {
    p.save();
    p.fillRect(QRectF(QPointF(0, 0), canvas), QColor(0xF7, 0xF8, 0xFA));
    drawLines(p, ticks(canvas));
    // Never scaled by the system text size: the numbers must match the tick spacing.
    drawLabels(p, labels(canvas), labelFont(family, 9), QColor(0, 0, 0, 221));
    p.restore();
}

std::vector<CanvasLine> OverlayGridPainter::lines() const {
    std::vector<CanvasLine> out;
    // The header bands take 34 pixels on the left and 22 on top, and the cells begin after them.
    // With 80 columns of 10 pixels the right edge E is 34 + 800 = 834. The same offsets appear in
    // labels() and paint() and have to change together.
    const double E = 34 + columns * columnWidth, F = 22 + rows * rowHeight;
    const QColor major(0xB4, 0xBA, 0xC4), minor(0xD6, 0xDA, 0xE0);
    for (int j = 0; j <= columns; ++j) {
        const double x = 34 + j * columnWidth;
        out.push_back({QLineF(x, 22, x, F), j % 5 == 0 ? major : minor, j % 5 == 0 ? 0.9 : 0.6});
    }
    for (int j = 0; j <= rows; ++j) {
        const double y = 22 + j * rowHeight;
        out.push_back({QLineF(34, y, E, y), j % 5 == 0 ? major : minor, j % 5 == 0 ? 0.9 : 0.6});
    }
    return out;
}

std::vector<CanvasLabel> OverlayGridPainter::labels() const {
    std::vector<CanvasLabel> out;
    // Columns narrower than 13 pixels show only every fifth name, A, F, K and so on, so that
    // neighbours do not overlap.
    for (int j = 0; j < columns; ++j)
        if (columnWidth >= 13 || j % 5 == 0) out.push_back({columnLetters(j), QPointF(34 + j * columnWidth + columnWidth / 2, 11), true});
    for (int j = 0; j < rows; ++j) out.push_back({std::to_string(j + 1), QPointF(17, 22 + j * rowHeight + rowHeight / 2), true});
    return out;
}

void OverlayGridPainter::paint(QPainter& p, QSizeF) const {
    const double E = 34 + columns * columnWidth, F = 22 + rows * rowHeight;
    const QColor band(0xEE, 0xF0, 0xF3), ink(0x55, 0x60, 0x6E);
    p.save();
    p.fillRect(QRectF(QPointF(34, 22), QPointF(E, F)), Qt::white);
    p.fillRect(QRectF(QPointF(34, 0), QPointF(E, 22)), band);
    p.fillRect(QRectF(QPointF(0, 22), QPointF(34, F)), band);
    drawLines(p, lines());
    drawLabels(p, labels(), labelFont(family, 9), ink);
    // The frame is drawn last so that it covers the ends and outer edges of the thinner grid
    // lines.
    p.setPen(QPen(ink, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(QPointF(34, 22), QPointF(E, F)));
    p.restore();
}

std::vector<CanvasLine> CalibrationGridPainter::lines(QSizeF canvas) const {
    std::vector<CanvasLine> out;
    // Lines fall every 5 mm and are thicker at the tens. The tolerance keeps the last line when a
    // paper width lies a hair under a multiple of five; a width of 58 ends with the line at 55.
    for (int f = 0; f <= paperWidthMm + 1e-9; f += 5)
        out.push_back({QLineF(f * scale, 0, f * scale, canvas.height()), Qt::black, f % 10 == 0 ? 1.2 : 0.6});
    for (int l = 0; l <= paperHeightMm + 1e-9; l += 5)
        out.push_back({QLineF(0, l * scale, canvas.width(), l * scale), Qt::black, l % 10 == 0 ? 1.2 : 0.6});
    return out;
}

std::vector<CanvasLabel> CalibrationGridPainter::labels(QSizeF canvas) const {
    std::vector<CanvasLabel> out;
    for (int f = 0; f <= paperWidthMm + 1e-9; f += 10) out.push_back({std::to_string(f), QPointF(f * scale + 1.5, 1.5), false});
    for (int l = 0; l <= paperHeightMm + 1e-9; l += 10) {
        out.push_back({std::to_string(l), QPointF(1.5, l * scale + 1.5), false});
        // The height numbers are repeated 22 pixels in from the right edge, so the scale can be
        // read on both sides of the sheet.
        out.push_back({std::to_string(l), QPointF(canvas.width() - 22, l * scale + 1.5), false});
    }
    return out;
}

void CalibrationGridPainter::paint(QPainter& p, QSizeF canvas) const {
    p.save();
    p.fillRect(QRectF(QPointF(0, 0), canvas), Qt::white);
    drawLines(p, lines(canvas));
    drawLabels(p, labels(canvas), labelFont(family, 9, true), Qt::black);
    p.restore();
}

}  // namespace tesvar
