/*
 * Draws the mark from fractions of the canvas: radii and stroke widths follow the shorter side,
 * horizontal positions mostly the width, so a wide canvas spreads the parts without distorting the
 * rings.
 */
#include "core/media/brand_mark.h"

#include <algorithm>

#include <QColor>
#include <QPainter>
#include <QPen>

namespace tesvar {

void BrandMarkPainter::paint(QPainter& p, double W, double H) const {
    // On a 200 by 100 canvas a is 100, c is 50 and k is 11.
    const double a = std::min(W, H), c = H / 2, k = 0.11 * a;
    const QColor amber(0xE9, 0xA8, 0x1C);
    QColor grey(0x4A, 0x4A, 0x4A);
    if (softSecondRing) grey.setAlphaF(0.9f);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(amber, k, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QPointF(0.4 * W, c), 0.26 * a, 0.26 * a);
    p.setPen(QPen(grey, k, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QPointF(0.64 * W, c), 0.26 * a * 0.92, 0.26 * a * 0.92);
    // On that canvas the rows lie at 34, 50 and 66, and the strokes end at 44, 46 and 48.
    for (int j = 0; j < 3; ++j) {
        const double y = c - 0.16 * a + j * 0.16 * a;
        p.setPen(Qt::NoPen);
        p.setBrush(amber);
        p.drawEllipse(QPointF(0.1 * W, y), 0.32 * k, 0.32 * k);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(amber, 0.42 * k, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0.14 * W, y), QPointF(0.22 * W + 0.02 * a * j, y));
    }
    p.restore();
}

}  // namespace tesvar
