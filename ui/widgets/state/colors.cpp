#include "ui/widgets/state/colors.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>

namespace tesvar {

double tintOpacity(double opacity, bool dark) {
    const double o = dark ? opacity * 2.4 : opacity;
    return std::clamp(o, 0.0, 1.0);
}

QColor tintColor(const QColor& color, double opacity, bool dark) {
    const double a = tintOpacity(opacity, dark);
    const QColor base = dark ? kDarkSurface : QColor(255, 255, 255);
    auto mix = [a](int over, int under) { return static_cast<int>(std::lround(over * a + under * (1.0 - a))); };
    return QColor(mix(color.red(), base.red()), mix(color.green(), base.green()), mix(color.blue(), base.blue()));
}

QColor withOpacity(const QColor& color, double opacity) {
    QColor c = color;
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QColor statusColor(std::string_view status) {
    struct Row {
        std::array<std::string_view, 5> codes;
        QRgb color;
    };
    static const std::array<Row, 6> rows{{
        {{"waiting", "booked", "draft", "pending"}, 0xFFEF6C00},
        {{"confirmed", "ready", "sent", "queued"}, 0xFF1976D2},
        {{"in_progress", "arrived", "submitted"}, 0xFF3F51B5},
        {{"done", "accepted", "approved", "paid", "eligible"}, 0xFF388E3C},
        {{"billed", "partial"}, 0xFF009688},
        {{"cancelled", "rejected", "no_show", "not_eligible"}, 0xFFD32F2F},
    }};
    if (!status.empty()) {
        for (const Row& row : rows)
            for (std::string_view code : row.codes)
                if (!code.empty() && code == status) return QColor::fromRgba(row.color);
    }
    return QColor::fromRgba(0xFF607D8B);
}

std::string arabicWeekdayName(std::string_view text) {
    static const std::array<const char*, 7> names{"الاثنين", "الثلاثاء", "الأربعاء", "الخميس",
                                                  "الجمعة",  "السبت",    "الأحد"};
    const QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    QDate day = QDate::fromString(t, Qt::ISODate);
    if (!day.isValid()) {
        // A moment: "yyyy-MM-dd HH:mm" or the full ISO form.
        QString iso = t;
        if (iso.size() > 10 && iso[10] == QLatin1Char(' ')) iso[10] = QLatin1Char('T');
        const QDateTime moment = QDateTime::fromString(iso, Qt::ISODateWithMs);
        if (moment.isValid()) day = moment.date();
        else {
            const QDateTime plain = QDateTime::fromString(iso, Qt::ISODate);
            if (plain.isValid()) day = plain.date();
        }
    }
    if (!day.isValid()) return {};
    return names[static_cast<std::size_t>(day.dayOfWeek() - 1)];
}

}  // namespace tesvar
