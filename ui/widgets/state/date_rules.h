#pragma once
// The rules of the date pickers and date-range defaults: which days a picker offers, where it opens, and
// the "yyyy-MM-dd" text it hands back. Plain functions of their inputs (today is passed in).

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

namespace tesvar {

struct DatePickRequest {
    QDate first;
    QDate initial;
    QDate last;
};

// A date text ("2024-03-05") or a moment text ("2024-03-05 14:30", "2024-03-05T14:30:15.123") read as its
// day; anything else, including days that are not in the calendar ("2024-02-30"), gives none.
std::optional<QDate> readTextAsDate(const QString& text);

// "yyyy-MM-dd" with the year padded to four digits, ASCII digits.
QString isoDateText(const QDate& day);

// A typed date normalised the way date fields store it: Arabic-Indic digits become ASCII, invisible marks
// are dropped, "yyyy/M/d" and "d/M/yyyy" (separators "-", "/", ".") become "yyyy-MM-dd"; none when not a
// real day of the years 1900..2999.
std::optional<QString> normalizeTypedDate(const QString& text);

// The picker of a plain date field: 1900-01-01..2100-01-01, opening on the text's day or today.
DatePickRequest pickDateTextRequest(const std::optional<QString>& current, const QDate& today);
// A picker that starts at `earliest` (2020-01-01 when none or not a date), opening on the text's day or
// today, never before the first day.
DatePickRequest pickDateTextFromRequest(const std::optional<QString>& current, const std::optional<QString>& earliest,
                                        const QDate& today);
// The picker of an HR date field: 1940-01-01..2100-01-01, opening on the field's normalised day or today.
DatePickRequest pickDateIntoControllerRequest(const QString& fieldText, const QDate& today);


// "h:mm ص" / "h:mm م" on a 12-hour clock (0 and 12 show as 12).
QString time12hText(const QTime& time);

}  // namespace tesvar
