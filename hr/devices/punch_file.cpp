/*
 * Turns an attendance log, as delimited text or as a workbook, into punch records for the
 * importer. readPunchFile chooses the reader by file extension, and both routes end in
 * parsePunchRows with rows of text cells. There the day-month order is settled from the whole file
 * first, then a header row is looked for, then the rows are read by column or, without a header,
 * by position. Date and clock are searched for separately inside a cell and joined as local
 * seconds. The searches know ASCII digits alone, so cell text passes through normalizeArabicDigits
 * before them.
 */
#include "hr/devices/punch_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <set>

#include "core/dates/dates.h"
#include "core/files/xlsx_reader.h"
#include "core/format/utf8.h"
#include "hr/devices/device_text.h"
#include "core/format/untrusted_text.h"

namespace tesvar {

namespace {

// ASCII only, and independent of the locale. Arabic digits have to be folded by
// normalizeArabicDigits before a search that relies on this.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == '-' || c == '/' || c == '.'; }

// Does no checking: the caller must already know that `count` digits stand at `from`. The callers
// here ask for four digits at most, so the int cannot overflow.
int digitsValue(std::string_view s, std::size_t from, std::size_t count) {
    int v = 0;
    for (std::size_t i = 0; i < count; ++i) v = v * 10 + (s[from + i] - '0');
    return v;
}

// The match covers [start, end). The numbers stand in text order, so their meaning depends on the
// form searched: "2024-1-5" gives a=2024, b=1, c=5, and "15/01/2024" gives a=15, b=1, c=2024.
struct DateMatch {
    std::size_t start = 0, end = 0;
    int a = 0, b = 0, c = 0;
};

// A run of min..max digits at `at`, longest first; calls `rest` with each length until it succeeds.
template <class Rest>
bool digitsThen(std::string_view s, std::size_t at, std::size_t min, std::size_t max, int& value, Rest rest) {
    std::size_t n = 0;
    while (n < max && at + n < s.size() && isDigit(s[at + n])) ++n;
    // The length is unsigned, so `len > 0` ends the loop before the decrement could wrap if `min`
    // were 0. With fewer than `min` digits present the loop does not run and the result is false.
    for (std::size_t len = n; len >= min && len > 0; --len) {
        // Written before the rest is tried, so after a false result `value` may hold a rejected
        // attempt. Callers use it only on success.
        value = digitsValue(s, at, len);
        if (rest(at + len)) return true;
    }
    return false;
}

// The first "dddd-d[d]-d[d]" (year first) or "d[d]-d[d]-dddd" (day first) in the text.
std::optional<DateMatch> findDate(std::string_view s, bool yearFirst) {
    // The year needs four digits in both forms, so "15/01/24" matches neither and is not taken for
    // a date.
    const std::size_t firstMin = yearFirst ? 4 : 1, firstMax = yearFirst ? 4 : 2;
    const std::size_t lastMin = yearFirst ? 1 : 4, lastMax = yearFirst ? 2 : 4;
    // Each digit is tried as a start, so words or a weekday before the date do no harm.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!isDigit(s[i])) continue;
        DateMatch m;
        m.start = i;
        const bool found = digitsThen(s, i, firstMin, firstMax, m.a, [&](std::size_t p) {
            if (p >= s.size() || !isSeparator(s[p])) return false;
            return digitsThen(s, p + 1, 1, 2, m.b, [&](std::size_t q) {
                if (q >= s.size() || !isSeparator(s[q])) return false;
                return digitsThen(s, q + 1, lastMin, lastMax, m.c, [&](std::size_t r) {
                    // One past the last digit, which lets parsePunchDateTime cut the date out
                    // before it looks for a clock.
                    m.end = r;
                    return true;
                });
            });
        });
        if (found) return m;
    }
    return std::nullopt;
}

// What was found, not yet judged: the hour is as written, before the marker is applied, and the
// numbers may be out of range.
struct ClockMatch {
    ClockTime time;
    std::string marker;
};

// Finds the shape of a clock without checking its ranges. "25:99" is found here and refused by
// parsePunchClock, which therefore does not go on to read such a text as a day fraction.
std::optional<ClockMatch> findClock(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!isDigit(s[i])) continue;
        ClockMatch m;
        const bool found = digitsThen(s, i, 1, 2, m.time.hour, [&](std::size_t p) {
            // Minutes need two digits, so "8:5" is no clock. The first test keeps both digit
            // lookups inside the text.
            if (p + 2 >= s.size() || s[p] != ':' || !isDigit(s[p + 1]) || !isDigit(s[p + 2])) return false;
            m.time.minute = digitsValue(s, p + 1, 2);
            std::size_t q = p + 3;
            m.time.second = 0;
            if (q + 2 < s.size() && s[q] == ':' && isDigit(s[q + 1]) && isDigit(s[q + 2])) {
                m.time.second = digitsValue(s, q + 1, 2);
                q += 3;
            }
            // Fractions of a second are dropped, not rounded: "08:15:30.750" gives 08:15:30. They
            // must be stepped over so that a marker behind them is still seen.
            if (q + 1 < s.size() && s[q] == '.' && isDigit(s[q + 1])) {
                ++q;
                while (q < s.size() && isDigit(s[q])) ++q;
            }
            while (q < s.size() && (s[q] == ' ' || s[q] == '\t')) ++q;
            const std::string_view tail = s.substr(q);
            if (!tail.empty() && (tail[0] == 'A' || tail[0] == 'a' || tail[0] == 'P' || tail[0] == 'p')) {
                m.marker = std::string(1, tail[0]);
                if (tail.size() > 1 && (tail[1] == 'M' || tail[1] == 'm')) m.marker.push_back(tail[1]);
            } else if (tail.rfind("ص", 0) == 0) {
                m.marker = "ص";
            } else if (tail.rfind("م", 0) == 0) {
                m.marker = "م";
            }
            return true;
        });
        if (found) return m;
    }
    return std::nullopt;
}

// The entire text must be one number; decimals are allowed, so "0.5" passes and "45000 x" does
// not. The finite check is needed because from_chars also accepts "inf" and "nan".
std::optional<double> wholeNumber(std::string_view s) {
    s = utf8::trim(s);
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Bytes of multi-byte UTF-8 characters lie outside A to Z and stay as they are, so Arabic text
// passes through unharmed.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

using Set = std::set<std::string, std::less<>>;

// Entries must be written as normalizePunchHeaderText returns them: lower case, single blanks,
// plain alef, no tatweel. An entry such as "user_id" could never match. Spellings with a final ه
// and with ة are both listed because the fold keeps them apart.
const Set& pinHeaders() {
    static const Set s = {"pin", "user id", "userid", "user no", "enroll id", "enrollid", "enroll no", "enrollnumber",
                          "enroll number", "employee id", "employee no", "employeeno", "employee number", "emp id",
                          "emp no", "empno", "emp code", "personnel id", "person id", "person no", "badge", "badge no",
                          "badgenumber", "badge number", "ac no", "acno", "staff id", "staff no", "card id",
                          "رقم الموظف", "رقم البصمه", "رقم البصمة", "رقم المستخدم", "رقم الجهاز للموظف",
                          "الرقم الوظيفي", "كود الموظف", "رمز الموظف", "رقم التسجيل"};
    return s;
}
// Too vague to trust beside a better name: parsePunchRows uses these only if no header of
// pinHeaders is present. In "No, User ID, Date" the pin is taken from "User ID".
const Set& numberHeaders() {
    static const Set s = {"id", "no", "number", "code", "الرقم", "رقم", "الرمز", "الكود"};
    return s;
}
// Columns that hold date and clock in one cell. parsePunchRows tries such a column before separate
// date and time columns.
const Set& dateTimeHeaders() {
    static const Set s = {"datetime", "date time", "punch time", "check time", "checktime", "timestamp", "time stamp",
                          "att time", "attendance time", "record time", "log time", "clock time", "swipe time",
                          "event time", "التاريخ والوقت", "الوقت والتاريخ", "وقت البصمه", "وقت البصمة", "وقت الحركه",
                          "وقت الحركة", "التوقيت"};
    return s;
}
const Set& dateHeaders() {
    static const Set s = {"date", "att date", "punch date", "check date", "التاريخ", "اليوم", "تاريخ"};
    return s;
}
// A column named like this may still hold a full date and time, which parsePunchRows tries last.
const Set& timeHeaders() {
    static const Set s = {"time", "الوقت", "الساعه", "الساعة", "وقت"};
    return s;
}
const Set& stateHeaders() {
    static const Set s = {"state", "status", "punch state", "attendance status", "check type", "checktype", "in out",
                          "inout", "الحاله", "الحالة", "نوع الحركه", "نوع الحركة", "دخول خروج"};
    return s;
}
const Set& serialHeaders() {
    static const Set s = {"serial number", "sn", "device sn", "device serial", "serial no", "الرقم التسلسلي"};
    return s;
}

// Whole texts are compared, not parts of them, and the texts must already be normalised. If two
// columns carry accepted names, the left one wins.
std::optional<std::size_t> leftmost(const std::vector<std::string>& normal, const Set& set) {
    for (std::size_t i = 0; i < normal.size(); ++i)
        if (set.count(normal[i])) return i;
    return std::nullopt;
}

std::string joinTab(const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) out.push_back('\t');
        out += cells[i];
    }
    return out;
}

// A row without cells counts as empty. A cell of blanks does not, unless it was trimmed before.
bool allEmpty(const std::vector<std::string>& row) {
    for (const std::string& c : row)
        if (!c.empty()) return false;
    return true;
}

// Rows may be shorter than the header; a missing cell reads as empty instead of running past the
// end. The result is a copy, so a view of it needs a named string to live in.
std::string cellAt(const std::vector<std::string>& row, std::optional<std::size_t> index) {
    return index && *index < row.size() ? row[*index] : std::string();
}

// Day 0 of spreadsheet day numbers, in local seconds. Counting from 1899-12-30 makes up for the
// 1900-02-29 that the 1900 calendar of spreadsheets wrongly contains, so numbers from 1900-03-01
// on come out right.
LocalSeconds serialBase(bool date1904) {
    return (date1904 ? daysFromCivil(1904, 1, 1) : daysFromCivil(1899, 12, 30)) * 86400;
}

std::string pad2(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

// Folds both Arabic digit ranges, the Arabic decimal separator and the Arabic comma to ASCII:
// "٠٨:٣٠" becomes "08:30". The result is never longer than the input, so the one reservation is
// enough.
std::string normalizeArabicDigits(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t p = 0; p < text.size();) {
        const std::size_t at = p;
        const char32_t cp = utf8::next(text, p);
        if (cp >= 0x660 && cp <= 0x669) out.push_back(static_cast<char>('0' + (cp - 0x660)));
        else if (cp >= 0x6F0 && cp <= 0x6F9) out.push_back(static_cast<char>('0' + (cp - 0x6F0)));
        else if (cp == 0x66B) out.push_back('.');
        else if (cp == 0x60C) out.push_back(',');
        else out.append(text.substr(at, p - at));
    }
    return out;
}

// Gives header texts the one form in which the sets above list them. "AC-No." becomes "ac no",
// since each run of separators turns into one blank and the ends are trimmed.
std::string normalizePunchHeaderText(std::string_view text) {
    const std::string lowered = lowerAscii(normalizeArabicDigits(text));
    std::string out;
    bool blank = false;
    for (std::size_t p = 0; p < lowered.size();) {
        const std::size_t at = p;
        const char32_t cp = utf8::next(lowered, p);
        const bool separator = utf8::isSpace(cp) || cp == '_' || cp == '-' || cp == '.' || cp == '/' || cp == ':' ||
                               cp == '(' || cp == ')';
        if (separator) {
            if (!blank) out.push_back(' ');
            blank = true;
            continue;
        }
        // Skipped before `blank` is reset, so a tatweel between two blanks does not let a second
        // blank through.
        if (cp == 0x640) continue;  // tatweel
        blank = false;
        if (cp == 0x623 || cp == 0x625 || cp == 0x622) utf8::append(out, 0x627);
        else out.append(lowered.substr(at, p - at));
    }
    return deviceTrim(out);
}

// Returns local midnight, or nothing outside the years 2000 to 2100. The day is converted to a day
// count and back: 31 April comes back as 1 May, the month differs, and the date is refused.
std::optional<LocalSeconds> validCalendarDate(int year, int month, int day) {
    if (year < 2000 || year > 2100 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const std::int64_t days = daysFromCivil(year, month, day);
    const DateTime back = civilFromDays(days);
    if (back.month != month || back.day != day) return std::nullopt;
    return days * 86400;
}

// The year-first form is tried first and its verdict is final: "2024-13-05" gives nothing and is
// not searched again in the other form. `monthFirst` matters only when the year stands last:
// "03/04/2024" is 3 April without it and 4 March with it.
std::optional<LocalSeconds> parsePunchDate(std::string_view text, bool monthFirst) {
    if (const auto y = findDate(text, true)) return validCalendarDate(y->a, y->b, y->c);
    if (const auto d = findDate(text, false))
        return monthFirst ? validCalendarDate(d->c, d->a, d->b) : validCalendarDate(d->c, d->b, d->a);
    return std::nullopt;
}

// Reads a time stored as a part of a day: 0.75 is 64800 seconds, so 18:00:00. Numbers below 0 or
// from 1 up are refused.
std::optional<ClockTime> parseDayFraction(std::string_view text) {
    const auto v = wholeNumber(text);
    if (!v || *v < 0 || *v >= 1) return std::nullopt;
    const auto seconds = static_cast<int>(std::llround(*v * 86400));
    return ClockTime{seconds / 3600, seconds % 3600 / 60, seconds % 60};
}

std::optional<ClockTime> parsePunchClock(std::string_view text) {
    const auto m = findClock(text);
    if (!m) return parseDayFraction(utf8::trim(text));
    ClockTime t = m->time;
    const std::string marker = lowerAscii(m->marker);
    // 12 with a pm marker stays 12, and 12 with an am marker becomes 0. "5:07 PM" gives 17:07,
    // while "14:30 PM" is already past noon and is left alone.
    if ((!marker.empty() && marker[0] == 'p') || marker == "م") {
        if (t.hour < 12) t.hour += 12;
    } else if ((!marker.empty() && marker[0] == 'a') || marker == "ص") {
        if (t.hour == 12) t.hour = 0;
    }
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    return t;
}

// A bare whole number such as 45000 may just as well be an employee's number. It is taken for a
// day only if the caller sets acceptWhole, which parsePunchDateTime does when a separate time text
// was passed.
std::optional<LocalSeconds> parseSpreadsheetSerial(std::string_view text, bool acceptWhole) {
    if (!acceptWhole && text.find('.') == std::string_view::npos) return std::nullopt;
    const auto v = wholeNumber(text);
    // Counted from serialBase, the limits are 2000-01-01 and 2100-01-01, so most other numbers in
    // a file are not mistaken for dates.
    if (!v || *v < 36526 || *v > 73051) return std::nullopt;
    // Rounding to milliseconds first removes the noise of the binary fraction. 45000.5 gives
    // 2023-03-15 12:00:00. A remainder of 86399.999 seconds rounds to 86400 and so carries into
    // the next midnight.
    const auto ms = static_cast<std::int64_t>(std::llround(*v * 86400000.0));
    return serialBase(false) + ms / 86400000 * 86400 + static_cast<std::int64_t>(std::llround((ms % 86400000) / 1000.0));
}

std::optional<LocalSeconds> parsePunchDateTime(std::string_view textIn, bool monthFirst,
                                               std::optional<std::string_view> timeText) {
    const std::string text = deviceTrim(normalizeArabicDigits(textIn));
    if (text.empty()) return std::nullopt;
    std::optional<LocalSeconds> date;
    std::optional<ClockTime> clock;
    // The presence of a time text counts, even an empty one: it shows that the date has its own
    // column, where a whole day number is plausible.
    if (const auto serial = parseSpreadsheetSerial(text, timeText.has_value())) {
        date = *serial - ((*serial % 86400) + 86400) % 86400;
        // A whole day number carries no time of its own: its 00:00 is no punch.
        if (text.find('.') != std::string::npos) {
            const LocalSeconds s = *serial - *date;
            clock = ClockTime{static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60)};
        }
    } else {
        date = parsePunchDate(text, monthFirst);
        if (!date) return std::nullopt;
        // The date is cut out so that its digits cannot take part in a clock. The search order
        // must stay that of parsePunchDate, or another stretch than the date just read would be
        // removed. The blank keeps the text on either side apart.
        std::string rest = text;
        if (const auto y = findDate(text, true)) rest.replace(y->start, y->end - y->start, " ");
        else if (const auto d = findDate(text, false)) rest.replace(d->start, d->end - d->start, " ");
        // Only a written clock counts here. Without this test the leftover "0" of "2024-01-15 0"
        // would reach parseDayFraction and become a midnight punch.
        if (findClock(rest)) clock = parsePunchClock(rest);
    }
    if (timeText) {
        const std::string t = deviceTrim(normalizeArabicDigits(*timeText));
        if (!t.empty()) {
            if (parsePunchDate(t, false)) {
                if (const auto whole = parsePunchDateTime(t, false)) return whole;
            }
            // A readable time cell replaces a clock found beside the date; an unreadable one
            // leaves that clock in place.
            if (const auto c = parsePunchClock(t)) clock = c;
        }
    }
    if (!clock) return std::nullopt;
    return *date + clock->hour * 3600 + clock->minute * 60 + clock->second;
}

// Gives 0 for in and 1 for out. A numeric code is returned as it stands, and an unknown word gives
// nothing, which does not cost the row its punch.
std::optional<std::int64_t> parsePunchDirection(std::string_view text) {
    const std::string h = normalizePunchHeaderText(text);
    if (h.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(h.data(), h.data() + h.size(), value);
    if (error == std::errc() && end == h.data() + h.size()) return value;
    // Out is tested before in, because a text such as "checking out" contains both.
    if (h.find("out") != std::string::npos || h.find("خروج") != std::string::npos || h.find("انصراف") != std::string::npos)
        return 1;
    if (h.find("in") != std::string::npos || h.find("دخول") != std::string::npos || h.find("حضور") != std::string::npos)
        return 0;
    return std::nullopt;
}

namespace {

// Collects evidence from dates with the year last: in "01/25/2024" the 25 cannot be a month. The
// flags are set and never cleared, so calls for row after row add up.
template <class Cells>
void noteDayMonthOrder(const Cells& cells, bool& secondAbove, bool& firstAbove) {
    for (const std::string& cell : cells) {
        const std::string t = normalizeArabicDigits(cell);
        if (const auto d = findDate(t, false)) {
            if (d->b > 12) secondAbove = true;
            if (d->a > 12) firstAbove = true;
        }
    }
}

// Month first needs a second number above 12 and no first number above 12 in the whole file. With
// no evidence, as in "03/04/2024" alone, or with contradicting evidence, the day is taken to come
// first.
bool detectMonthFirstInRows(const std::vector<std::vector<std::string>>& rows) {
    bool secondAbove = false, firstAbove = false;
    for (const auto& row : rows) noteDayMonthOrder(row, secondAbove, firstAbove);
    return secondAbove && !firstAbove;
}

}  // namespace

bool detectMonthFirst(const std::vector<std::string>& cells) {
    bool secondAbove = false, firstAbove = false;
    noteDayMonthOrder(cells, secondAbove, firstAbove);
    return secondAbove && !firstAbove;
}

ParsedPunchFile parsePunchRows(const std::vector<std::vector<std::string>>& rows, const std::string& defaultSerial) {
    ParsedPunchFile out;
    // Decided over all rows before the first is read, so an ambiguous date near the top is read
    // like the clear ones further down.
    const bool monthFirst = detectMonthFirstInRows(rows);

    std::optional<std::size_t> headerRow, pinCol, dtCol, dateCol, timeCol, stateCol, serialCol;
    // Title lines may stand above the header. Once a header is found, the rows above it are
    // skipped without being counted as not understood.
    for (std::size_t r = 0; r < rows.size() && r < 10; ++r) {
        std::vector<std::string> normal;
        for (const std::string& c : rows[r]) normal.push_back(normalizePunchHeaderText(c));
        auto pin = leftmost(normal, pinHeaders());
        if (!pin) pin = leftmost(normal, numberHeaders());
        const auto dt = leftmost(normal, dateTimeHeaders()), date = leftmost(normal, dateHeaders()),
                   time = leftmost(normal, timeHeaders());
        // Both a pin column and some column of time are required, so a title or a data row with
        // one matching word is not taken for the header.
        if (pin && (dt || date || time)) {
            headerRow = r;
            pinCol = pin;
            dtCol = dt;
            dateCol = date;
            timeCol = time;
            stateCol = leftmost(normal, stateHeaders());
            serialCol = leftmost(normal, serialHeaders());
            break;
        }
    }

    const std::size_t first = headerRow ? *headerRow + 1 : 0;
    for (std::size_t r = first; r < rows.size(); ++r) {
        const std::vector<std::string>& row = rows[r];
        if (allEmpty(row)) continue;
        RawPunch punch;
        if (headerRow) {
            punch.pin = deviceTrim(normalizeArabicDigits(cellAt(row, pinCol)));
            std::optional<LocalSeconds> time;
            // The attempts go from the most complete column to the least, and a later one runs
            // only if those before it gave no moment.
            if (dtCol) time = parsePunchDateTime(cellAt(row, dtCol), monthFirst);
            if (!time && dateCol) {
                // Held in a named string because the view passed below must not outlive its text.
                // A date cell "45000" beside "0.354167" gives 2023-03-15 08:30:00.
                const std::string t = cellAt(row, timeCol);
                time = timeCol ? parsePunchDateTime(cellAt(row, dateCol), monthFirst, std::string_view(t))
                               : parsePunchDateTime(cellAt(row, dateCol), monthFirst);
            }
            if (!time && timeCol) time = parsePunchDateTime(cellAt(row, timeCol), monthFirst);
            // The length limit is in bytes, not characters.
            if (punch.pin.empty() || punch.pin.size() > kMaxPunchPinLength || !time) {
                ++out.notUnderstood;
                continue;
            }
            punch.time = *time;
            const std::string sn = serialCol ? deviceTrim(cellAt(row, serialCol)) : std::string();
            punch.deviceSn = sn.empty() ? defaultSerial : sn;
            if (stateCol) punch.state = parsePunchDirection(cellAt(row, stateCol));
        } else {
            std::vector<std::string> cells;
            for (const std::string& c : row) cells.push_back(deviceTrim(normalizeArabicDigits(c)));
            std::optional<std::size_t> dateCell;
            std::optional<LocalSeconds> time;
            // Without a header, the first cell that yields a complete moment is the date; a date
            // that lacks a time does not end the search.
            for (std::size_t i = 0; i < cells.size() && !dateCell; ++i) {
                if (!parsePunchDate(cells[i], monthFirst) && !parseSpreadsheetSerial(cells[i], false)) continue;
                auto t = parsePunchDateTime(cells[i], monthFirst);
                // Date and clock may stand in neighbouring cells. A written clock is demanded,
                // because a state code "0" in the next column would otherwise pass as the day
                // fraction of midnight.
                if (!t && i + 1 < cells.size() && findClock(cells[i + 1]) && parsePunchClock(cells[i + 1]))
                    t = parsePunchDateTime(cells[i], monthFirst, std::string_view(cells[i + 1]));
                if (t) {
                    dateCell = i;
                    time = t;
                }
            }
            // The pin is the first cell left of the date made of ASCII letters and digits only. A
            // row whose date stands in its first cell therefore has no pin and is counted as not
            // understood.
            std::string pin;
            if (dateCell)
                for (std::size_t i = 0; i < *dateCell && pin.empty(); ++i) {
                    const std::string& c = cells[i];
                    const bool alnum = !c.empty() && std::all_of(c.begin(), c.end(), [](char ch) {
                        return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
                    });
                    if (alnum) pin = c;
                }
            if (!dateCell || pin.empty() || pin.size() > kMaxPunchPinLength) {
                ++out.notUnderstood;
                continue;
            }
            punch.pin = pin;
            punch.time = *time;
            punch.deviceSn = defaultSerial;
        }
        // Keeps the row's cells as they came in, before digits were folded or blanks trimmed for
        // parsing.
        punch.raw = joinTab(row);
        out.punches.push_back(std::move(punch));
    }
    return out;
}

ParsedPunchFile parsePunchText(std::string_view text, const std::string& defaultSerial) {
    // Text that is not UTF-8 is read as Latin-1 rather than refused.
    std::string body;
    if (isValidUtf8(text)) {
        body = std::string(text);
    } else {
        // A Latin-1 byte takes at most two bytes in UTF-8.
        body.reserve(text.size() * 2);
        for (unsigned char c : text) utf8::append(body, c);
    }
    if (const auto bom = body.find("\xEF\xBB\xBF"); bom != std::string::npos) body.erase(bom, 3);
    // The separator is the one of the first 20 lines that are not blank: a tab anywhere, else the more
    // frequent of ";" and ",".
    std::size_t sampled = 0, commas = 0, semicolons = 0;
    bool tab = false;
    const std::string_view all(body);
    for (std::size_t at = 0; at < all.size() && sampled < 20;) {
        std::size_t end = all.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(at, end - at);
        // Steps over one line-end character. The empty stretch between CR and LF is then dropped
        // as blank, so it does not use up the sample of 20.
        at = end + 1;
        if (utf8::trim(line).empty()) continue;
        ++sampled;
        for (char c : line) {
            if (c == '\t') tab = true;
            else if (c == ',') ++commas;
            else if (c == ';') ++semicolons;
        }
    }
    // A tab wins even if commas are more frequent, and a tie between commas and semicolons goes to
    // the comma.
    const std::string_view delimiter = tab ? "\t" : semicolons > commas ? ";" : ",";
    // The shared reader of delimited text, with its limits of size and cells: the rows held are bounded by
    // the file, whatever it holds.
    DelimitedTextOptions options;
    options.separators = delimiter;
    options.dropEmptyRows = true;
    return parsePunchRows(spreadsheetRowsOfDelimitedText(body, options), defaultSerial);
}

std::string punchCellText(const XlsxCell& cell) {
    if (cell.kind == XlsxCell::Kind::empty) return {};
    // A date-styled number is a moment only within the calendar a workbook holds (to 9999-12-31); any other is
    // read as the number it is, never converted past the range of a day count.
    if (cell.kind == XlsxCell::Kind::number && cell.dateStyled && !cell.formula && std::isfinite(cell.number) &&
        cell.number >= 0 && cell.number < 2958466) {
        // The fraction is rounded to seconds and may reach a full day: 45000.999999 gives 86400
        // seconds, so the day becomes 45001 and the clock 00:00:00.
        const double whole = std::floor(cell.number);
        const auto seconds = static_cast<std::int64_t>(std::llround((cell.number - whole) * 86400));
        const std::int64_t days = static_cast<std::int64_t>(whole) + seconds / 86400;
        const std::int64_t rest = seconds % 86400;
        const std::string clock = pad2(static_cast<int>(rest / 3600)) + ":" + pad2(static_cast<int>(rest / 60 % 60)) + ":" +
                                  pad2(static_cast<int>(rest % 60));
        // Day 0 means the cell holds a time only; a date here would be an invented one.
        if (whole == 0) return clock;
        const DateTime d = civilFromDays(serialBase(cell.date1904) / 86400 + days);
        const std::string date = std::to_string(d.year) + "-" + pad2(d.month) + "-" + pad2(d.day);
        // A whole number is written without a clock, so the parser sees that no time was given. A
        // moment that merely rounded to midnight keeps its 00:00:00. The year comes first, which
        // leaves no doubt about day and month.
        return rest == 0 && cell.number == whole ? date : date + " " + clock;
    }
    return deviceTrim(spreadsheetCellText(cell));
}

// The extension alone, in either case of letters, decides between workbook and text.
ParsedPunchFile readPunchFile(const std::filesystem::path& path, const std::string& defaultSerial) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) throw ValidationError(std::string(kSpreadsheetUnopenable) + ": " + error.message());
    std::string lower = path.string();
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool workbook = lower.ends_with(".xlsx") || lower.ends_with(".xlsm");
    const XlsxLimits limits = spreadsheetImportLimits();
    // Checked before reading, so an oversized file is never loaded into memory.
    if (size > (workbook ? limits.maxFileBytes : kPunchTextFileLimit)) throw ValidationError(std::string(kSpreadsheetTooLarge));
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ValidationError(std::string(kSpreadsheetUnopenable));
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    if (!in && !in.eof()) throw ValidationError(std::string(kSpreadsheetUnopenable));
    if (workbook) {
        XlsxWorkbook book(bytes, limits);
        for (std::size_t s = 0; s < book.sheetCount(); ++s) {
            std::vector<std::vector<std::string>> rows;
            const std::vector<XlsxRow> sheet = book.readSheet(s);
            for (std::size_t r = 0; r < sheet.size(); ++r) {
                // Filled cell by cell, so its size is the zero-based column of the cell being
                // read; the error message below relies on that.
                std::vector<std::string> cells;
                for (const XlsxCell& cell : sheet[r]) {
                    // A formula whose writer stored no result is refused naming its cell, never read as blank.
                    if (cell.kind == XlsxCell::Kind::empty && cell.formula)
                        throw ValidationError("الخانة " + xlsxCellReference(r, cells.size()) + ": " + std::string(kFormulaWithoutResult));
                    cells.push_back(punchCellText(cell));
                }
                if (!allEmpty(cells)) rows.push_back(std::move(cells));
            }
            // The first sheet with content is the one imported, even if it yields no punch; later
            // sheets are not read. Empty rows were dropped above, so they do not count towards the
            // ten rows searched for a header.
            if (!rows.empty()) return parsePunchRows(rows, defaultSerial);
        }
        return {};
    }
    return parsePunchText(bytes, defaultSerial);
}

}  // namespace tesvar
