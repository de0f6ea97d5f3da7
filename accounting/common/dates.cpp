#include "accounting/common/dates.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "accounting/common/amounts.h"

namespace tesvar {

std::string todayIsoDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return buffer;
}

namespace {

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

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

std::optional<std::string> normalizeDateText(std::string_view text) {
    std::string t = trimmed(asciiDigits(text));
    if (t.empty()) return std::nullopt;
    std::vector<std::string> parts(1);
    char separator = 0;
    for (char c : t) {
        if (c >= '0' && c <= '9') {
            parts.back().push_back(c);
        } else if (c == '-' || c == '/' || c == '.') {
            if (separator && c != separator) return std::nullopt;
            separator = c;
            parts.emplace_back();
        } else {
            return std::nullopt;
        }
    }
    if (parts.size() != 3) return std::nullopt;
    for (auto& p : parts)
        if (p.empty() || p.size() > 4) return std::nullopt;
    int y, m, d;
    if (parts[0].size() == 4) {
        y = std::stoi(parts[0]); m = std::stoi(parts[1]); d = std::stoi(parts[2]);
        if (parts[1].size() > 2 || parts[2].size() > 2) return std::nullopt;
    } else if (parts[2].size() == 4) {
        d = std::stoi(parts[0]); m = std::stoi(parts[1]); y = std::stoi(parts[2]);
        if (parts[0].size() > 2 || parts[1].size() > 2) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (y < 1900 || y > 2999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return std::nullopt;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
    return std::string(buffer);
}

std::string invalidDateMessage(std::string_view text) {
    return "تاريخ غير صالح «" + trimmed(text) + "» — اكتبه مثل " + todayIsoDate();
}

bool isDateLocked(std::string_view lockDateSetting, std::string_view date) {
    auto lock = normalizeDateText(lockDateSetting);
    if (!lock) return false;
    auto day = normalizeDateText(date.substr(0, std::min<std::size_t>(date.size(), 10)));
    std::string compared = day ? *day : todayIsoDate();
    return compared <= *lock;
}

}  // namespace tesvar
