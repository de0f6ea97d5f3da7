/*
 * Blends a colour channel by channel over the theme's background, or sets its alpha instead.
 */
#include "ui/widgets/state/colors.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>

namespace tesvar {

double tintOpacity(double opacity, bool dark) {
    // In the dark theme 0.1 becomes 0.24, and 0.5 becomes 1.2, clamped to 1.
    const double o = dark ? opacity * 2.4 : opacity;
    return std::clamp(o, 0.0, 1.0);
}

QColor tintColor(const QColor& color, double opacity, bool dark) {
    const double a = tintOpacity(opacity, dark);
    const QColor base = dark ? kDarkSurface : QColor(255, 255, 255);
    // A channel of 27 at 0.1 over white is 2.7 + 229.5 = 232.2, stored as 232.
    auto mix = [a](int over, int under) { return static_cast<int>(std::lround(over * a + under * (1.0 - a))); };
    return QColor(mix(color.red(), base.red()), mix(color.green(), base.green()), mix(color.blue(), base.blue()));
}

QColor withOpacity(const QColor& color, double opacity) {
    QColor c = color;
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QColor statusQColor(std::string_view status) { return QColor::fromRgba(statusColor(status)); }

}  // namespace tesvar
