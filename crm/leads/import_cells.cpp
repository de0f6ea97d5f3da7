#include "crm/leads/import_cells.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "company/messaging/whatsapp_outbox.h"
#include "core/dates/dates.h"
#include "core/format/utf8.h"
#include "core/text/visible_text.h"

namespace tesvar {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..maxDigits digits at `pos`; none when there is no digit.
std::optional<int> readNumber(std::string_view s, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits) {
    std::size_t end = pos;
    while (end < s.size() && end - pos < maxDigits && isDigit(s[end])) ++end;
    if (end - pos < minDigits) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < end; ++i) value = value * 10 + (s[i] - '0');
    pos = end;
    return value;
}

struct ParsedDate {
    int year = 0, month = 0, day = 0;
    std::size_t end = 0;  // bytes of the trimmed text the date took; 0 for a serial number
    int serialSeconds = -1;  // a serial number's time of day, in seconds
};

std::string formatDate(const ParsedDate& d) { return isoDateText(d.year, d.month, d.day); }

// The year, month and day a text starts with ("yyyy-M-d…" or "d/M/yyyy…" with "/", "." or "-"), as written:
// not yet checked against the calendar.
std::optional<ParsedDate> dateShape(std::string_view s) {
    {
        std::size_t p = 0;
        auto y = readNumber(s, p, 4, 4);
        if (y && p < s.size() && s[p] == '-') {
            ++p;
            auto m = readNumber(s, p, 1, 2);
            if (m && p < s.size() && s[p] == '-') {
                ++p;
                if (auto day = readNumber(s, p, 1, 2)) return ParsedDate{*y, *m, *day, p};
            }
        }
    }
    std::size_t p = 0;
    auto isSep = [&](std::size_t at) { return at < s.size() && (s[at] == '/' || s[at] == '.' || s[at] == '-'); };
    auto a = readNumber(s, p, 1, 2);
    if (a && isSep(p)) {
        ++p;
        auto b = readNumber(s, p, 1, 2);
        if (b && isSep(p)) {
            ++p;
            if (auto y = readNumber(s, p, 4, 4)) {
                int day = *a, month = *b;
                if (*b > 12 && *a <= 12) std::swap(day, month);
                return ParsedDate{*y, month, day, p};
            }
        }
    }
    return std::nullopt;
}

bool inCalendar(const ParsedDate& d) {
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= daysInMonth(d.year, d.month);
}

std::optional<ParsedDate> parseDate(std::string_view s) {
    if (s.empty()) return std::nullopt;
    if (const auto d = dateShape(s)) {
        if (!inCalendar(*d)) return std::nullopt;
        return d;
    }
    // An Excel serial day: whole days after 1899-12-30; the fraction is the time of day.
    double serial = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), serial);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(serial)) return std::nullopt;
    if (!(serial > 20000 && serial < 80000)) return std::nullopt;
    // 1899-12-30 is 25569 days before 1970-01-01.
    const double whole = std::floor(serial);
    const DateTime day = civilFromDays(static_cast<std::int64_t>(whole) - 25569);
    ParsedDate date{day.year, day.month, day.day, 0};
    date.serialSeconds = static_cast<int>(std::lround((serial - whole) * 86400.0)) % 86400;
    return date;
}

struct FoundTime {
    int hour = 0;
    std::string minutes, seconds;
    enum class Half { none, am, pm } half = Half::none;
    std::optional<int> offsetMinutes;  // east of UTC, as written after the time ("Z" is 0)
    std::string offsetText;            // as written, for a refusal
};

bool startsWithNoCase(std::string_view s, std::size_t at, std::string_view word) {
    if (s.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = s[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

// A word ends where the text ends or a blank or a punctuation mark follows.
bool endsWordAt(std::string_view s, std::size_t at) {
    return at >= s.size() || s[at] == ' ' || s[at] == '\t' || s[at] == ',' || s[at] == ';' || s[at] == ')' || s[at] == '.';
}

std::size_t skipBlanks(std::string_view s, std::size_t at) {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
    return at;
}

// "AM", "PM" (any case, with or without dots) or the Arabic «ص» / «م» and their long forms after a time.
FoundTime::Half readHalf(std::string_view s, std::size_t& at) {
    static const std::pair<std::string_view, FoundTime::Half> words[] = {
        {"a.m.", FoundTime::Half::am},       {"p.m.", FoundTime::Half::pm},       {"am", FoundTime::Half::am},
        {"pm", FoundTime::Half::pm},         {"صباحاً", FoundTime::Half::am},     {"صباحا", FoundTime::Half::am},
        {"مساءً", FoundTime::Half::pm},      {"مساءا", FoundTime::Half::pm},      {"مساء", FoundTime::Half::pm},
        {"ص", FoundTime::Half::am},          {"م", FoundTime::Half::pm},
    };
    for (const auto& [word, half] : words) {
        if (!startsWithNoCase(s, at, word)) continue;
        const bool dotted = word.back() == '.';
        if (!dotted && !endsWordAt(s, at + word.size())) continue;
        at += word.size();
        return half;
    }
    return FoundTime::Half::none;
}

// "Z", or "+hh:mm", "+hhmm", "+hh" (and "-") right after the time.
void readOffset(std::string_view s, std::size_t& at, FoundTime& t) {
    if (at < s.size() && (s[at] == 'Z' || s[at] == 'z') && endsWordAt(s, at + 1)) {
        t.offsetMinutes = 0;
        t.offsetText = "Z";
        ++at;
        return;
    }
    if (at >= s.size() || (s[at] != '+' && s[at] != '-')) return;
    std::size_t p = at + 1;
    const auto hours = readNumber(s, p, 2, 2);
    if (!hours) return;
    int minutes = 0;
    if (p < s.size() && s[p] == ':') ++p;
    if (p < s.size() && isDigit(s[p])) {
        const auto m = readNumber(s, p, 2, 2);
        if (!m) return;
        minutes = *m;
    }
    const int sign = s[at] == '-' ? -1 : 1;
    t.offsetText = std::string(s.substr(at, p - at));
    t.offsetMinutes = sign * (*hours * 60 + minutes);
    // Minutes past 59 are kept as written, so the refusal names them.
    if (minutes > 59) t.offsetMinutes = sign * (24 * 60 * 60);
    at = p;
}

std::optional<FoundTime> findTime(std::string_view s) {
    auto digitAt = [&](std::size_t at) { return at < s.size() && isDigit(s[at]); };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!isDigit(s[i]) || (i > 0 && isDigit(s[i - 1]))) continue;
        std::size_t p = i;
        const auto h = readNumber(s, p, 1, 2);
        if (!h || p >= s.size() || s[p] != ':' || !digitAt(p + 1) || !digitAt(p + 2)) continue;
        FoundTime t{*h, std::string(s.substr(p + 1, 2)), {}};
        p += 3;
        if (p < s.size() && s[p] == ':' && digitAt(p + 1) && digitAt(p + 2)) {
            t.seconds = std::string(s.substr(p + 1, 2));
            p += 3;
            if (p < s.size() && s[p] == '.' && digitAt(p + 1))
                for (++p; digitAt(p);) ++p;  // a fraction of a second is dropped
        }
        readOffset(s, p, t);
        if (!t.offsetMinutes) {
            std::size_t q = skipBlanks(s, p);
            if ((t.half = readHalf(s, q)) != FoundTime::Half::none) p = q;
            q = skipBlanks(s, p);
            readOffset(s, q, t);
        }
        return t;
    }
    return std::nullopt;
}

constexpr int kRiyadhOffsetMinutes = 3 * 60;
constexpr int kLargestOffsetMinutes = 14 * 60;

// Why the time cannot be read: an hour, minutes or seconds no clock has, an hour outside 1 to 12 before
// «AM»/«PM», or an offset from UTC beyond ±14:00.
std::optional<std::string> clockProblem(const FoundTime& t) {
    const int minutes = std::stoi(t.minutes);
    const int seconds = t.seconds.empty() ? 0 : std::stoi(t.seconds);
    const bool hourOk = t.half == FoundTime::Half::none ? t.hour <= 23 : t.hour >= 1 && t.hour <= 12;
    if (hourOk && minutes <= 59 && seconds <= 59 &&
        (!t.offsetMinutes || (*t.offsetMinutes >= -kLargestOffsetMinutes && *t.offsetMinutes <= kLargestOffsetMinutes)))
        return std::nullopt;
    char clock[16];
    std::snprintf(clock, sizeof clock, "%d:%s", t.hour, t.minutes.c_str());
    std::string shown = std::string(clock) + (t.seconds.empty() ? "" : ":" + t.seconds);
    if (t.half != FoundTime::Half::none) shown += t.half == FoundTime::Half::am ? " AM" : " PM";
    if (!t.offsetText.empty()) shown += t.offsetText;
    return shown;
}

// The time of day in Riyadh in seconds, and the days it moves the date by: «AM»/«PM» read, a time given in
// UTC or with an offset brought to Riyadh (UTC+3, no daylight saving).
std::pair<int, int> riyadhSeconds(const FoundTime& t) {
    int hour = t.hour;
    if (t.half == FoundTime::Half::am && hour == 12) hour = 0;
    if (t.half == FoundTime::Half::pm && hour != 12) hour += 12;
    int seconds = hour * 3600 + std::stoi(t.minutes) * 60 + (t.seconds.empty() ? 0 : std::stoi(t.seconds));
    if (t.offsetMinutes) seconds += (kRiyadhOffsetMinutes - *t.offsetMinutes) * 60;
    int days = 0;
    while (seconds < 0) seconds += 86400, --days;
    while (seconds >= 86400) seconds -= 86400, ++days;
    return {seconds, days};
}

}  // namespace

std::string importCellString(const Value& cell) { return cell.isNull() ? std::string() : cell.toText(); }

std::optional<std::string> parseImportedDate(std::string_view text) {
    const std::string digits = utf8::asciiDigits(text);
    const auto d = parseDate(utf8::trim(digits));
    if (!d) return std::nullopt;
    return formatDate(*d);
}

std::optional<std::string> normalizeImportedTime(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    if (t.empty()) return std::nullopt;
    if (const auto found = findTime(t)) {
        const int seconds = riyadhSeconds(*found).first;
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%02d:%02d", seconds / 3600, seconds / 60 % 60);
        return std::string(buffer);
    }
    return std::string(utf8::prefix(t, 40));
}

std::optional<std::string> importCellText(std::string_view text, std::size_t maxChars) {
    const std::string_view t = utf8::trim(text);
    if (t.empty() || t == "null") return std::nullopt;
    return std::string(utf8::prefix(t, maxChars));
}

std::string importDateTime(std::string_view text, std::string_view now) {
    const std::string digits = utf8::asciiDigits(text);
    const std::string_view t = utf8::trim(digits);
    const auto d = parseDate(t);
    if (!d) return std::string(now.substr(0, 19));
    // The time is looked for after the date the text began with, whatever its length ("5/3/2024 14:30").
    std::string out = formatDate(*d);
    if (d->serialSeconds >= 0) {
        char clock[16];
        std::snprintf(clock, sizeof clock, "T%02d:%02d:%02d", d->serialSeconds / 3600, d->serialSeconds / 60 % 60,
                      d->serialSeconds % 60);
        return out + clock;
    }
    const std::optional<FoundTime> time = findTime(t.substr(d->end));
    if (!time) return out + "T00:00:00";
    const auto [seconds, days] = riyadhSeconds(*time);
    if (days != 0) {
        const DateTime moved = civilFromDays(daysFromCivil(d->year, d->month, d->day) + days);
        out = isoDateText(moved.year, moved.month, moved.day);
    }
    char clock[16];
    std::snprintf(clock, sizeof clock, "T%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return out + clock;
}

namespace {

std::string quotedCell(std::string_view text) { return "«" + shownInRefusal(text, 40) + "»"; }

}  // namespace

std::optional<std::string> importedDateProblem(std::string_view text) {
    const std::string digits = utf8::asciiDigits(text);
    const std::string_view t = utf8::trim(digits);
    if (t.empty()) return std::nullopt;
    const std::string shown = quotedCell(utf8::trim(text));
    if (const auto d = dateShape(t)) {
        // The Hijri years of these decades, written where a Gregorian date belongs.
        if (d->year >= kFirstHijriYearSeen && d->year <= kLastHijriYearSeen)
            return shown + " تاريخ هجري — يُقبل التاريخ الميلادي وحده (مثل 2025-03-01)";
        if (d->year < kFirstGregorianYear || d->year > kLastGregorianYear || !inCalendar(*d))
            return shown + " ليس تاريخاً ميلادياً صحيحاً";
        if (const auto time = findTime(t.substr(d->end)))
            if (const auto bad = clockProblem(*time)) return shown + " فيه وقت غير صحيح (" + *bad + ")";
        return std::nullopt;
    }
    if (parseDate(t)) return std::nullopt;  // an Excel serial day
    return shown + " ليس تاريخاً";
}

std::optional<std::string> importedTimeProblem(std::string_view text) {
    // Read as normalizeImportedTime reads it, so what is refused is what would have been stored.
    const std::optional<FoundTime> time = findTime(utf8::trim(text));
    if (!time) return std::nullopt;
    if (const auto bad = clockProblem(*time)) return quotedCell(utf8::trim(text)) + " ليس وقتاً صحيحاً (" + *bad + ")";
    return std::nullopt;
}

std::string normalizeImportedPhone(std::string_view text) {
    std::string_view t = utf8::trim(text);
    if (t.ends_with(".0")) t.remove_suffix(2);
    std::string digits;
    for (const char c : t)
        if (isDigit(c)) digits.push_back(c);
    const std::string intl = normalizeMobileIntl(digits);
    if (intl.size() == 12 && intl.starts_with("966")) return "0" + intl.substr(3);
    return digits;
}

}  // namespace tesvar
