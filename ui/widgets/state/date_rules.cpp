/*
 * Turns date text into calendar days and builds the day range and opening day that a picker gets.
 * Text is parsed strictly by position, and text that gives no day falls back to today, or to a
 * fixed first day for the start of a range. The request builders then clamp the opening day into
 * the range. Nothing here reads the clock, so today comes from the caller.
 */
#include "ui/widgets/state/date_rules.h"

#include "core/dates/dates.h"

#include <QRegularExpression>

namespace tesvar {

namespace {

bool allAsciiDigits(QStringView s) {
    // Empty counts as not digits, which makes validTimePart refuse a fraction point with nothing
    // after it, as in "14:30:15.".
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

std::optional<QDate> calendarDay(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const QDate d(year, month, day);
    if (!d.isValid() || d.month() != month || d.day() != day) return std::nullopt;
    return d;
}

// A valid time of day after the date: "HH:mm", "HH:mm:ss" or "HH:mm:ss.fraction".
bool validTimePart(QStringView t) {
    // The length test comes first because t[2] needs it; the test for 8 below does the same for
    // t[5], so "14:30:5" is refused.
    if (t.size() < 5 || t[2] != QLatin1Char(':')) return false;
    if (!allAsciiDigits(t.mid(0, 2)) || !allAsciiDigits(t.mid(3, 2))) return false;
    if (t.mid(0, 2).toInt() > 23 || t.mid(3, 2).toInt() > 59) return false;
    if (t.size() == 5) return true;
    if (t.size() < 8 || t[5] != QLatin1Char(':') || !allAsciiDigits(t.mid(6, 2)) || t.mid(6, 2).toInt() > 59)
        return false;
    if (t.size() == 8) return true;
    return t[8] == QLatin1Char('.') && allAsciiDigits(t.mid(9));
}

QDate clampDay(const QDate& d, const QDate& first, const QDate& last) {
    if (d < first) return first;
    if (d > last) return last;
    return d;
}

const QDate kLastDay{2100, 1, 1};

}  // namespace

std::optional<QDate> readTextAsDate(const QString& text) {
    const QString t = text.trimmed();
    // Ten characters must exist before v[4] and v[7] are read; null and empty text also end here.
    if (t.size() < 10) return std::nullopt;
    const QStringView v(t);
    if (!allAsciiDigits(v.mid(0, 4)) || v[4] != QLatin1Char('-') || !allAsciiDigits(v.mid(5, 2)) ||
        v[7] != QLatin1Char('-') || !allAsciiDigits(v.mid(8, 2)))
        return std::nullopt;
    auto day = calendarDay(v.mid(0, 4).toInt(), v.mid(5, 2).toInt(), v.mid(8, 2).toInt());
    if (!day) return std::nullopt;
    if (t.size() == 10) return day;
    // The time must be valid for the day to count, but it is then discarded: "2024-03-05 25:00"
    // gives none, not the day.
    if ((v[10] == QLatin1Char(' ') || v[10] == QLatin1Char('T')) && validTimePart(v.mid(11))) return day;
    return std::nullopt;
}

QString isoDateText(const QDate& day) {
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QString> normalizeTypedDate(const QString& text) {
    const std::string typed = text.toStdString();
    const std::optional<std::string> normalised = normalizeDateText(std::string_view(typed));
    if (!normalised) return std::nullopt;
    return QString::fromStdString(*normalised);
}

DatePickRequest pickDateTextRequest(const std::optional<QString>& current, const QDate& today) {
    const QDate first(1900, 1, 1);
    const QDate initial = readTextAsDate(current.value_or(QString())).value_or(today);
    return {first, clampDay(initial, first, kLastDay), kLastDay};
}

DatePickRequest pickDateTextFromRequest(const std::optional<QString>& current, const std::optional<QString>& earliest,
                                        const QDate& today) {
    QDate first = readTextAsDate(earliest.value_or(QString())).value_or(QDate(2020, 1, 1));
    // Keeps first from passing last. With an earliest of "2150-01-01", all three days of the
    // request become 2100-01-01.
    if (first > kLastDay) first = kLastDay;
    const QDate initial = readTextAsDate(current.value_or(QString())).value_or(today);
    return {first, clampDay(initial, first, kLastDay), kLastDay};
}

DatePickRequest pickDateIntoControllerRequest(const QString& fieldText, const QDate& today) {
    const QDate first(1940, 1, 1);
    QDate initial = today;
    // Typed forms such as "5/3/2024" must be normalised first, since readTextAsDate takes only the
    // year-first form with dashes. If either step gives none, today stays.
    if (auto normalized = normalizeTypedDate(fieldText))
        if (auto day = readTextAsDate(*normalized)) initial = *day;
    return {first, clampDay(initial, first, kLastDay), kLastDay};
}

QString time12hText(const QTime& time) {
    int h = time.hour() % 12;
    // Hours 0 and 12 both leave remainder 0: 00:05 becomes "12:05 ص", 12:05 becomes "12:05 م" and
    // 13:05 becomes "1:05 م".
    if (h == 0) h = 12;
    return QStringLiteral("%1:%2 %3")
        .arg(h)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("ص") : QStringLiteral("م"));
}

}  // namespace tesvar
