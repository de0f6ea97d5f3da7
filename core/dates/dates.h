#pragma once
// Dates are stored as text: "yyyy-MM-dd" for dates, "yyyy-MM-dd HH:mm" or ISO-8601 for moments, and
// compared as text in SQL. Every date the system writes comes out of these formatters; every date a user
// types goes through normalizeDateText. Day arithmetic counts calendar days on the date alone, so no clock
// change (summer time) can make a day step stand still or skip.

#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "core/format/loose_value.h"

namespace tesvar {

// A local calendar date and wall-clock time.
struct DateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool operator==(const DateTime&) const = default;
};

DateTime localDateTime(std::chrono::system_clock::time_point moment);
DateTime localNow();

// The Gregorian calendar every date of the system is counted in.
bool isLeapYear(int year) noexcept;
// 28 to 31; 0 for a month outside 1–12.
int daysInMonth(int year, int month) noexcept;
// Month 1–12 and day 1 to the month's length.
bool isCalendarDay(int year, int month, int day) noexcept;
// "yyyy-MM-dd" of the fields, the year with at least four digits.
std::string isoDateText(int year, int month, int day);

// The one clock's text forms. Every stored or sent "now" is one of these of the caller's clock (the system
// clock, or the fixed moment a test gives), read as this computer's local time:
// "yyyy-MM-dd"
std::string localIsoDate(std::chrono::system_clock::time_point at);
// "yyyy-MM-ddTHH:mm:ss"
std::string localIsoSeconds(std::chrono::system_clock::time_point at);
// "yyyy-MM-ddTHH:mm:ss.SSS"
std::string localIsoMilliseconds(std::chrono::system_clock::time_point at);
// "yyyy-MM-ddTHH:mm:ss.SSS", with three more digits when the microseconds are not zero.
std::string localIsoTimestamp(std::chrono::system_clock::time_point at);

// Today's local date as "yyyy-MM-dd".
std::string todayIsoDate();
// "yyyy-MM-dd"; the empty text for none.
std::string formatIsoDate(const std::optional<DateTime>& moment);
inline std::string formatIsoDate(std::nullptr_t) { return {}; }
// "yyyy-MM-dd HH:mm"; the empty text for none.
std::string formatDateTimeMinutes(const std::optional<DateTime>& moment);
inline std::string formatDateTimeMinutes(std::nullptr_t) { return {}; }
// "12:05 ص", "11:59 م": the hour on a 12-hour clock (0 and 12 show as 12); the empty text for none.
std::string formatTime12h(const std::optional<DateTime>& moment);
inline std::string formatTime12h(std::nullptr_t) { return {}; }
// The current local moment as "yyyy-MM-ddTHH:mm:ss" (localIsoSeconds of the system clock).
std::string nowIsoSeconds();
// The current local moment as full ISO-8601 with no zone (localIsoTimestamp of the system clock). Used for
// created_at and other time stamps.
std::string nowIsoText();
// Characters 1–10, a blank and characters 12–16 of a text of 16 characters or more ("yyyy-MM-dd HH:mm" of
// an ISO moment); a shorter text unchanged; null as the empty text.
std::string shortDateTime(const LooseValue& value);

// The stored form of a typed date, or none. Arabic-Indic digits become ASCII and direction marks are
// dropped; "yyyy-MM-dd" is kept as typed with a valid time after it (" HH:mm[:ss]" or
// "THH:mm[:ss[.fraction]]") and refused with anything else after it; "yyyy/M/d" and "d/M/yyyy" (separators
// "-", "/" or ".") give "yyyy-MM-dd". Years 1900–2999, real calendar days only.
std::optional<std::string> normalizeDateText(const std::optional<std::string_view>& typed);
// "تاريخ غير صالح «" + the trimmed text + "» — اكتبه مثل " + today.
std::string invalidDateMessage(std::string_view typed);

// An ISO-8601 date or moment without a zone ("yyyy-MM-dd", "yyyyMMdd", with "T" or a blank and
// "HH:mm[:ss[.fraction]]" after it), or none; out-of-range fields are refused, not rolled over.
std::optional<DateTime> parseIsoDateTime(std::string_view text);
// The date of a date text; anything after the first 10 characters is ignored. Throws ValidationError with
// invalidDateMessage when the text is not a date.
DateTime parseShortDate(std::string_view text);
// Local midnight of parseShortDate's date.
DateTime dateOnlyFromText(std::string_view text);
// "yyyy-MM-dd" of the date plus that many calendar days (may be negative).
std::string addDaysIso(std::string_view dateText, std::int64_t days);
// The whole text read as an ISO date or moment (not cut) plus that many calendar days, as "yyyy-MM-dd".
// Throws ValidationError when it is not one.
std::string addDaysIsoDate(std::string_view text, std::int64_t days);

// Days since 1970-01-01 of a calendar date, and back.
std::int64_t daysFromCivil(int year, int month, int day) noexcept;
DateTime civilFromDays(std::int64_t days) noexcept;
// 1 = Monday … 7 = Sunday.
int isoWeekday(const DateTime& date) noexcept;

// The dates from start to end, both included, one calendar day apart: the first is `start` exactly as
// given, the later ones "yyyy-MM-dd". A start after the end yields nothing. Lazy: nothing is built ahead.
class IsoDateRange {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;

        iterator() = default;
        reference operator*() const { return current_; }
        pointer operator->() const { return &current_; }
        iterator& operator++();
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& other) const { return done_ == other.done_ && (done_ || current_ == other.current_); }

    private:
        friend class IsoDateRange;
        iterator(std::string current, std::string exclusiveEnd);
        std::string current_;
        std::string exclusiveEnd_;
        bool done_ = true;
    };

    IsoDateRange(std::string start, std::string end) : start_(std::move(start)), end_(std::move(end)) {}
    iterator begin() const;
    iterator end() const { return {}; }

private:
    std::string start_;
    std::string end_;
};

IsoDateRange isoDatesInclusive(std::string start, std::string end);

}  // namespace tesvar
