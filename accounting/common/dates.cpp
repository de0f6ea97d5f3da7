/*
 * Decides whether a date falls in the locked period by bringing both the lock setting and the date
 * to one text form and comparing the texts. The file-local helpers deal with month lengths and
 * with digits and direction marks in UTF-8 text.
 */
#include "accounting/common/dates.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "accounting/common/amounts.h"

namespace tesvar {


namespace {

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table directly; February of a leap year is answered
// before the table is read.
int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Arabic-Indic (U+0660..U+0669) and Eastern Arabic-Indic (U+06F0..U+06F9) digits become ASCII; the
// direction marks U+200E, U+200F, U+061C and U+202A..U+202E, U+2066..U+2069 are dropped.
std::string asciiDigits(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // U+0663 is the bytes D9 A3, and A3 less A0 gives '3'. A lead byte at the very end of the
        // text has no partner to test and is copied as it stands.
        if (c == 0xD9 && i + 1 < text.size()) {
            unsigned char d = static_cast<unsigned char>(text[i + 1]);
            if (d >= 0xA0 && d <= 0xA9) { out.push_back(static_cast<char>('0' + (d - 0xA0))); i += 2; continue; }
        }
        if (c == 0xDB && i + 1 < text.size()) {
            unsigned char d = static_cast<unsigned char>(text[i + 1]);
            if (d >= 0xB0 && d <= 0xB9) { out.push_back(static_cast<char>('0' + (d - 0xB0))); i += 2; continue; }
        }
        if (c == 0xD8 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x9C) { i += 2; continue; }
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            unsigned char d = static_cast<unsigned char>(text[i + 2]);
            if (d == 0x8E || d == 0x8F || (d >= 0xAA && d <= 0xAE)) { i += 3; continue; }
        }
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x81) {
            unsigned char d = static_cast<unsigned char>(text[i + 2]);
            if (d >= 0xA6 && d <= 0xA9) { i += 3; continue; }
        }
        out.push_back(text[i]);
        ++i;
    }
    return out;
}

}  // namespace



bool isDateLocked(std::string_view lockDateSetting, std::string_view date) {
    auto lock = normalizeDateText(lockDateSetting);
    if (!lock) return false;
    // Ten characters hold a whole yyyy-MM-dd, so a time after the day is cut off: "2024-03-31
    // 18:20" is read as 2024-03-31.
    auto day = normalizeDateText(date.substr(0, std::min<std::size_t>(date.size(), 10)));
    // A date that cannot be read counts as today, so it is locked only when the lock reaches today
    // or later.
    std::string compared = day ? *day : todayIsoDate();
    // Zero-padded year, month and day sort as text in calendar order. With a lock of 2024-03-31,
    // that day is locked and 2024-04-01 is open.
    return compared <= *lock;
}

}  // namespace tesvar
