#include <chrono>
#include <ctime>
#include "core/dates/moments.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "core/format/sentence.h"

namespace tesvar {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitsValue(std::string_view s) {
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

bool isRealDay(int y, int m, int d) { return isCalendarDay(y, m, d); }

std::string isoDate(int y, int m, int d) { return isoDateText(y, m, d); }

// "HH:mm", "HH:mm:ss" or "HH:mm:ss.fraction" with valid ranges; fills the time fields of `out`.
bool readTime(std::string_view s, bool allowFraction, DateTime* out) {
    if (s.size() < 5 || !isDigit(s[0]) || !isDigit(s[1]) || s[2] != ':' || !isDigit(s[3]) || !isDigit(s[4]))
        return false;
    const int hour = digitsValue(s.substr(0, 2));
    const int minute = digitsValue(s.substr(3, 2));
    int second = 0;
    int millisecond = 0;
    std::size_t i = 5;
    if (i < s.size()) {
        if (s[i] != ':' || s.size() < i + 3 || !isDigit(s[i + 1]) || !isDigit(s[i + 2]))
            return false;
        second = digitsValue(s.substr(i + 1, 2));
        i += 3;
        if (i < s.size()) {
            if (!allowFraction || (s[i] != '.' && s[i] != ',') || i + 1 >= s.size()) return false;
            std::size_t j = i + 1;
            int scale = 100;
            while (j < s.size() && isDigit(s[j])) {
                millisecond += (s[j] - '0') * scale;
                scale /= 10;
                ++j;
            }
            if (j != s.size() || j == i + 1) return false;
        }
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
    if (out) {
        out->hour = hour;
        out->minute = minute;
        out->second = second;
        out->millisecond = millisecond;
    }
    return true;
}

bool isDroppedMark(char32_t c) {
    return c == 0x061C || c == 0x200B || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool isSeparator(char c) { return c == '-' || c == '/' || c == '.'; }

// Splits "a<sep>b<sep>c" where every part is ASCII digits and both separators are among "-", "/", ".".
bool splitThree(std::string_view s, std::string_view parts[3]) {
    std::size_t start = 0;
    int n = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || isSeparator(s[i])) {
            if (n == 3) return false;
            parts[n++] = s.substr(start, i - start);
            start = i + 1;
        } else if (!isDigit(s[i])) {
            return false;
        }
    }
    return n == 3;
}

std::string pad2(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

}  // namespace

bool isLeapYear(int year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) noexcept {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool isCalendarDay(int year, int month, int day) noexcept {
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

std::string isoDateText(int year, int month, int day) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::string localIsoDate(std::chrono::system_clock::time_point at) { return formatIsoDate(localDateTime(at)); }

std::string localIsoSeconds(std::chrono::system_clock::time_point at) {
    const DateTime n = localDateTime(at);
    return isoDate(n.year, n.month, n.day) + "T" + pad2(n.hour) + ":" + pad2(n.minute) + ":" + pad2(n.second);
}

std::string localIsoMilliseconds(std::chrono::system_clock::time_point at) {
    const DateTime n = localDateTime(at);
    char text[48];
    std::snprintf(text, sizeof text, ".%03d", n.millisecond);
    return localIsoSeconds(at) + text;
}

std::string localIsoTimestamp(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    auto micros = duration_cast<microseconds>(at.time_since_epoch()).count() % 1'000'000;
    if (micros < 0) micros += 1'000'000;
    std::string out = localIsoMilliseconds(at);
    if (micros % 1000 != 0) {
        char text[8];
        std::snprintf(text, sizeof text, "%03d", static_cast<int>(micros % 1000));
        out += text;
    }
    return out;
}

DateTime localDateTime(std::chrono::system_clock::time_point moment) {
    const auto sinceEpoch = moment.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm tm{};
    localtime_r(&t, &tm);
    DateTime d;
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    d.millisecond = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count());
    return d;
}

DateTime localNow() { return localDateTime(std::chrono::system_clock::now()); }

std::string todayIsoDate() { return formatIsoDate(localNow()); }

std::string formatIsoDate(const std::optional<DateTime>& m) {
    if (!m) return {};
    return isoDate(m->year, m->month, m->day);
}

std::string formatDateTimeMinutes(const std::optional<DateTime>& m) {
    if (!m) return {};
    return isoDate(m->year, m->month, m->day) + " " + pad2(m->hour) + ":" + pad2(m->minute);
}

std::string formatTime12h(const std::optional<DateTime>& m) {
    if (!m) return {};
    int hour = m->hour % 12;
    if (hour == 0) hour = 12;
    return std::to_string(hour) + ":" + pad2(m->minute) + " " + (m->hour < 12 ? "ص" : "م");
}

std::string nowIsoSeconds() { return localIsoSeconds(std::chrono::system_clock::now()); }

std::string nowIsoText() { return localIsoTimestamp(std::chrono::system_clock::now()); }

std::string shortDateTime(const LooseValue& value) {
    const std::string text = value.toText();
    if (utf8::length(text) < 16) return text;
    const std::string_view first16 = utf8::prefix(text, 16);
    const std::string_view date = utf8::prefix(first16, 10);
    const std::string_view afterDate = first16.substr(date.size());
    std::size_t p = 0;
    utf8::next(afterDate, p);  // character 11, the separator
    return std::string(date) + " " + std::string(afterDate.substr(p));
}

std::optional<std::string> normalizeDateText(const std::optional<std::string_view>& typed) {
    const std::string_view raw = typed.value_or(std::string_view{});
    std::string cleaned;
    cleaned.reserve(raw.size());
    for (std::size_t p = 0; p < raw.size();) {
        const char32_t c = utf8::next(raw, p);
        const int digit = utf8::arabicDigitValue(c);
        if (digit >= 0)
            cleaned.push_back(static_cast<char>('0' + digit));
        else if (!isDroppedMark(c))
            utf8::append(cleaned, c);
    }
    const std::string_view t = utf8::trim(cleaned);
    if (t.empty()) return std::nullopt;

    const bool isoStart = t.size() >= 10 && isDigit(t[0]) && isDigit(t[1]) && isDigit(t[2]) && isDigit(t[3]) &&
                          t[4] == '-' && isDigit(t[5]) && isDigit(t[6]) && t[7] == '-' && isDigit(t[8]) &&
                          isDigit(t[9]) && (t.size() == 10 || !isDigit(t[10]));
    int year = 0, month = 0, day = 0;
    if (isoStart) {
        year = digitsValue(t.substr(0, 4));
        month = digitsValue(t.substr(5, 2));
        day = digitsValue(t.substr(8, 2));
        if (year < 1900 || year > 2999 || !isRealDay(year, month, day)) return std::nullopt;
        // Only a time may follow the date: anything else would be stored as a date that text comparisons
        // in reports then misplace.
        const std::string_view rest = t.substr(10);
        if (!rest.empty()) {
            const bool ok = (rest[0] == ' ' && readTime(rest.substr(1), false, nullptr)) ||
                            (rest[0] == 'T' && readTime(rest.substr(1), true, nullptr));
            if (!ok) return std::nullopt;
        }
        return std::string(t);
    }
    std::string_view parts[3];
    if (!splitThree(t, parts)) return std::nullopt;
    const auto len = [&](int i) { return parts[i].size(); };
    if (len(0) == 4 && len(1) >= 1 && len(1) <= 2 && len(2) >= 1 && len(2) <= 2) {
        year = digitsValue(parts[0]);
        month = digitsValue(parts[1]);
        day = digitsValue(parts[2]);
    } else if (len(0) >= 1 && len(0) <= 2 && len(1) >= 1 && len(1) <= 2 && len(2) == 4) {
        day = digitsValue(parts[0]);
        month = digitsValue(parts[1]);
        year = digitsValue(parts[2]);
    } else {
        return std::nullopt;
    }
    if (year < 1900 || year > 2999 || !isRealDay(year, month, day)) return std::nullopt;
    return isoDate(year, month, day);
}

std::string invalidDateMessage(std::string_view typed) {
    return fillPlaceholders("تاريخ غير صالح «{}» — اكتبه مثل {}", {std::string(utf8::trim(typed)), todayIsoDate()});
}

std::optional<DateTime> parseIsoDateTime(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    DateTime d;
    std::size_t i;
    if (t.size() >= 10 && t[4] == '-' && t[7] == '-') {
        for (std::size_t k : {0, 1, 2, 3, 5, 6, 8, 9})
            if (!isDigit(t[k])) return std::nullopt;
        d.year = digitsValue(t.substr(0, 4));
        d.month = digitsValue(t.substr(5, 2));
        d.day = digitsValue(t.substr(8, 2));
        i = 10;
    } else if (t.size() >= 8) {
        for (std::size_t k = 0; k < 8; ++k)
            if (!isDigit(t[k])) return std::nullopt;
        d.year = digitsValue(t.substr(0, 4));
        d.month = digitsValue(t.substr(4, 2));
        d.day = digitsValue(t.substr(6, 2));
        i = 8;
    } else {
        return std::nullopt;
    }
    if (!isRealDay(d.year, d.month, d.day)) return std::nullopt;
    if (i < t.size()) {
        if ((t[i] != 'T' && t[i] != 't' && t[i] != ' ') || !readTime(t.substr(i + 1), true, &d)) return std::nullopt;
    }
    return d;
}

std::optional<DateTime> parseIsoMoment(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    // A zone can only follow a time: after "yyyy-MM-ddTHH:mm" (16 characters).
    std::size_t zoneAt = std::string_view::npos;
    if (t.size() > 16) {
        if (t.back() == 'Z' || t.back() == 'z') zoneAt = t.size() - 1;
        else if (const std::size_t sign = t.find_first_of("+-", 16); sign != std::string_view::npos) zoneAt = sign;
    }
    if (zoneAt == std::string_view::npos) return parseIsoDateTime(t);
    std::optional<DateTime> clock = parseIsoDateTime(t.substr(0, zoneAt));
    if (!clock) return std::nullopt;
    int offsetMinutes = 0;
    const std::string_view zone = t.substr(zoneAt);
    if (zone != "Z" && zone != "z") {
        const std::string_view z = zone.substr(1);
        const auto digits = [](std::string_view d) {
            return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        int hours = 0, minutes = 0;
        if (z.size() == 2 && digits(z)) hours = digitsValue(z);
        else if (z.size() == 4 && digits(z)) hours = digitsValue(z.substr(0, 2)), minutes = digitsValue(z.substr(2, 2));
        else if (z.size() == 5 && z[2] == ':' && digits(z.substr(0, 2)) && digits(z.substr(3, 2)))
            hours = digitsValue(z.substr(0, 2)), minutes = digitsValue(z.substr(3, 2));
        else return std::nullopt;
        if (hours > 23 || minutes > 59) return std::nullopt;
        offsetMinutes = (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
    }
    const std::int64_t seconds = daysFromCivil(clock->year, clock->month, clock->day) * 86400 + clock->hour * 3600 +
                                 clock->minute * 60 + clock->second - std::int64_t(offsetMinutes) * 60;
    DateTime local = localDateTime(std::chrono::system_clock::time_point(std::chrono::seconds(seconds)));
    local.millisecond = clock->millisecond;
    return local;
}

DateTime parseShortDate(std::string_view text) {
    const std::string_view cut = utf8::prefix(text, 10);
    const auto d = parseIsoDateTime(cut);
    if (!d) throw ValidationError(invalidDateMessage(text));
    return *d;
}

DateTime dateOnlyFromText(std::string_view text) {
    DateTime d = parseShortDate(text);
    d.hour = d.minute = d.second = d.millisecond = 0;
    return d;
}

std::int64_t daysFromCivil(int year, int month, int day) noexcept {
    // Howard Hinnant's days_from_civil.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

DateTime civilFromDays(std::int64_t z) noexcept {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    DateTime d;
    d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2));
    return d;
}

int isoWeekday(const DateTime& date) noexcept {
    const std::int64_t days = daysFromCivil(date.year, date.month, date.day);  // 1970-01-01 was a Thursday
    return static_cast<int>(((days % 7) + 7 + 3) % 7) + 1;
}

std::string addDaysIso(std::string_view dateText, std::int64_t days) {
    const DateTime d = dateOnlyFromText(dateText);
    const DateTime r = civilFromDays(daysFromCivil(d.year, d.month, d.day) + days);
    return isoDate(r.year, r.month, r.day);
}

std::string addDaysIsoDate(std::string_view text, std::int64_t days) {
    const auto d = parseIsoDateTime(text);
    if (!d) throw ValidationError(invalidDateMessage(text));
    const DateTime r = civilFromDays(daysFromCivil(d->year, d->month, d->day) + days);
    return isoDate(r.year, r.month, r.day);
}

IsoDateRange::iterator::iterator(std::string current, std::string exclusiveEnd)
    : current_(std::move(current)), exclusiveEnd_(std::move(exclusiveEnd)), done_(!(current_ < exclusiveEnd_)) {}

IsoDateRange::iterator& IsoDateRange::iterator::operator++() {
    if (done_) return *this;
    current_ = addDaysIso(current_, 1);
    done_ = !(current_ < exclusiveEnd_);
    return *this;
}

IsoDateRange::iterator IsoDateRange::begin() const { return iterator(start_, addDaysIso(end_, 1)); }

IsoDateRange isoDatesInclusive(std::string start, std::string end) {
    return IsoDateRange(std::move(start), std::move(end));
}

}  // namespace tesvar
