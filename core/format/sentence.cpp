#include "core/format/sentence.h"

#include <optional>
#include <utility>

namespace tesvar {
namespace {

constexpr std::string_view kFirstStrongIsolate = "\xE2\x81\xA8";  // U+2068
constexpr std::string_view kPopIsolate = "\xE2\x81\xA9";          // U+2069

// The code point at `i` of UTF-8 text, and the index after it; a broken byte counts as itself.
char32_t codePointAt(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (extra == 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return b;
    }
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(extra) + 1;
    return c;
}

bool isRightToLeftLetter(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Whether an Arabic sentence can turn the value around: Latin (or other left-to-right) letters, path signs,
// and numbers with a sign or with date and time separators (after an Arabic word "2026-12-16" shows as
// 16-12-2026 and "-5" as "5-"). A plain number ("41", "1,150.00") and Arabic text keep their order as they are.
bool disturbsRightToLeft(std::string_view value) {
    bool digit = false, joiner = false;
    for (std::size_t i = 0; i < value.size();) {
        const char32_t c = codePointAt(value, i);
        if (c < 0x80) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '/' || c == '\\') return true;
            if (c >= '0' && c <= '9') digit = true;
            if (c == '-' || c == ':' || c == '+' || c == '%') joiner = true;
            continue;
        }
        if (isRightToLeftLetter(c) || (c >= 0x2000 && c <= 0x206F) || c == 0x00AB || c == 0x00BB || c == 0x00A0) continue;
        if (c >= 0x00C0) return true;
    }
    return digit && joiner;
}

bool alreadyIsolated(std::string_view v) {
    if (v.size() < 6 || v.substr(v.size() - 3) != kPopIsolate) return false;
    const std::string_view head = v.substr(0, 3);
    return head == "\xE2\x81\xA6" || head == "\xE2\x81\xA7" || head == kFirstStrongIsolate;
}

// "1" (or "-1"), with blanks and isolates around it: the English singular.
bool isOne(std::string_view value) {
    std::string digits;
    for (std::size_t i = 0; i < value.size();) {
        const char32_t c = codePointAt(value, i);
        if (c == ' ' || c == '-' || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F) continue;
        digits.push_back(static_cast<char>(c < 0x80 ? c : '?'));
    }
    return digits == "1";
}

// A plural group "{a|b}" at `at`: its length and the two forms, or nothing.
std::optional<std::pair<std::size_t, std::pair<std::string_view, std::string_view>>> pluralGroupAt(std::string_view s,
                                                                                               std::size_t at) {
    if (s[at] != '{') return std::nullopt;
    const std::size_t close = s.find('}', at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view inside = s.substr(at + 1, close - at - 1);
    const std::size_t bar = inside.find('|');
    if (bar == std::string_view::npos || inside.find('|', bar + 1) != std::string_view::npos ||
        inside.find('{') != std::string_view::npos)
        return std::nullopt;
    return std::make_pair(close - at + 1, std::make_pair(inside.substr(0, bar), inside.substr(bar + 1)));
}

}  // namespace

bool hasRightToLeftLetter(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        if (isRightToLeftLetter(codePointAt(text, i))) return true;
    return false;
}

std::string isolateInSentence(std::string_view value, bool rightToLeftSentence) {
    if (value.empty() || alreadyIsolated(value)) return std::string(value);
    // An English sentence keeps Latin, numbers and a quoted Arabic name in order by itself.
    if (!rightToLeftSentence || !disturbsRightToLeft(value)) return std::string(value);
    std::string out;
    out.reserve(value.size() + 6);
    out.append(kFirstStrongIsolate).append(value).append(kPopIsolate);
    return out;
}

std::string fillPlaceholders(std::string_view pattern, const std::vector<std::string>& values) {
    const bool rightToLeft = hasRightToLeftLetter(pattern);
    // Which placeholder a plural group counts by: the last one before it, else the first after it.
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t next = 0;  // the next value to place
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.compare(i, 2, "{}") == 0) {
            if (next < values.size()) out.append(isolateInSentence(values[next], rightToLeft));
            ++next;
            i += 2;
            continue;
        }
        if (auto group = pluralGroupAt(pattern, i)) {
            const std::size_t counted = next > 0 ? next - 1 : 0;
            const bool one = counted < values.size() && isOne(values[counted]);
            out.append(one ? group->second.first : group->second.second);
            i += group->first;
            continue;
        }
        out.push_back(pattern[i]);
        ++i;
    }
    return out;
}

}  // namespace tesvar
