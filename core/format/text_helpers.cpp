/*
 * Turns values and texts into the forms that screens, queries and file names need. Decoding,
 * trimming and measuring are left to the utf8 functions, so limits such as two or sixty characters
 * count code points, not bytes. The date functions work on bytes instead: two matchers report how
 * long a date or month is at a position, and the isolating loop copies the text around their
 * matches. The HTML form is built from the same runs as the plain bold split.
 */
#include "core/format/text_helpers.h"

#include "core/format/utf8.h"

#include <cctype>

namespace tesvar {

std::optional<std::string> textOrNull(const LooseValue& value) {
    if (value.isNull()) return std::nullopt;
    std::string text = value.toText();
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> trimmedOrNull(const LooseValue& value) {
    const std::string text = value.toText();
    // The trimmed view points into the local string above, so that string has to outlive it and
    // the result is copied out.
    const std::string_view t = utf8::trim(text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

bool isSearchableText(std::string_view text) { return utf8::length(utf8::trim(text)) >= 2; }

std::string isolateLeftToRight(std::string_view text) {
    if (text.empty()) return {};
    return "\xE2\x81\xA6" + std::string(text) + "\xE2\x81\xA9";
}

namespace {

// Returns false when the range runs past the end, so callers may test near the end of the text
// without a length check of their own.
bool asciiDigits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// The length of a date (with its time, if one follows) starting at `at`, or 0.
std::size_t dateLengthAt(std::string_view text, std::size_t at) {
    // The length test stands before the direct reads of the hyphens, and the short circuit keeps
    // those reads inside the text. Only the shape is matched; month and day values are not
    // compared with a calendar.
    if (!asciiDigits(text, at, 4) || at + 10 > text.size() || text[at + 4] != '-' || !asciiDigits(text, at + 5, 2) ||
        text[at + 7] != '-' || !asciiDigits(text, at + 8, 2))
        return 0;
    // The match grows in steps: 10 bytes for the date, 16 with hours and minutes, 19 with seconds.
    // A part that does not fit leaves the shorter length standing, so "2026-12-18 at" gives 10.
    std::size_t length = 10;
    if (at + 16 <= text.size() && (text[at + 10] == ' ' || text[at + 10] == 'T') && asciiDigits(text, at + 11, 2) &&
        text[at + 13] == ':' && asciiDigits(text, at + 14, 2)) {
        length = 16;
        if (at + 19 <= text.size() && text[at + 16] == ':' && asciiDigits(text, at + 17, 2)) length = 19;
    }
    // A digit right after the match means a longer number, so "2026-12-181" is no date at all.
    if (at + length < text.size() && text[at + length] >= '0' && text[at + length] <= '9') return 0;
    return length;
}

// The length of a month ("2026-12") starting at `at`, or 0: a year of this era and a month 01 to 12, standing
// alone (not part of a code such as "INV-2026-12", a longer number or a date).
std::size_t monthLengthAt(std::string_view text, std::size_t at) {
    if (!asciiDigits(text, at, 4) || at + 7 > text.size() || text[at + 4] != '-' || !asciiDigits(text, at + 5, 2)) return 0;
    // Only years 1900 to 2099 count, which keeps other number pairs such as "1234-05" from being
    // read as months.
    if (!(text.compare(at, 2, "19") == 0 || text.compare(at, 2, "20") == 0)) return 0;
    const int month = (text[at + 5] - '0') * 10 + (text[at + 6] - '0');
    if (month < 1 || month > 12) return 0;
    if (at > 0) {
        // The cast matters: std::isalnum is undefined for negative values, which bytes of Arabic
        // letters have where char is signed.
        const unsigned char before = static_cast<unsigned char>(text[at - 1]);
        if (before == '-' || before == '/' || before == '.' || std::isalnum(before)) return 0;
    }
    if (at + 7 < text.size()) {
        const unsigned char after = static_cast<unsigned char>(text[at + 7]);
        if (after == '-' || after == '/' || after == ':' || std::isalnum(after)) return 0;
        // A full stop ends a sentence unless a digit follows: "2026-12." is a month, "2026-12.5"
        // is not.
        if (after == '.' && asciiDigits(text, at + 8, 1)) return 0;
    }
    return 7;
}

}  // namespace

std::string isolateDatesLeftToRight(std::string_view text) {
    static constexpr std::string_view kOpen = "\xE2\x81\xA6";
    static constexpr std::string_view kClose = "\xE2\x81\xA9";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Keeps a match from starting inside a number: in "12026-12-18" the "2026" follows a
        // digit, so nothing is isolated.
        const bool afterDigit = i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9';
        std::size_t length = afterDigit ? 0 : dateLengthAt(text, i);
        if (length == 0 && !afterDigit) length = monthLengthAt(text, i);
        if (length == 0) {
            // Copying byte by byte keeps multi-byte characters whole, since their bytes pass
            // through in order and a match can start only at an ASCII digit.
            out.push_back(text[i++]);
            continue;
        }
        // Already isolated by a left-to-right, right-to-left or first-strong opener (the message builder's).
        const std::string_view before = out.size() >= kOpen.size() ? std::string_view(out).substr(out.size() - kOpen.size()) : "";
        const bool isolated = before == kOpen || before == "\xE2\x81\xA7" || before == "\xE2\x81\xA8";
        if (!isolated) out += kOpen;
        out += text.substr(i, length);
        if (!isolated) out += kClose;
        i += length;
    }
    return out;
}

std::string joinSortedIds(const std::optional<std::set<std::int64_t>>& ids) {
    std::string out;
    if (!ids) return out;
    // std::set yields the ids ascending and without duplicates, so equal sets give equal text.
    for (std::int64_t id : *ids) {
        if (!out.empty()) out += ',';
        out += std::to_string(id);
    }
    return out;
}

std::string joinWithSlash(const LooseValue& first, const LooseValue& second) {
    return first.toText() + "/" + second.toText();
}

std::vector<TextRun> boldMarkupText(std::string_view text) {
    std::vector<TextRun> runs;
    std::size_t start = 0;
    // Counts the "**" marks passed so far; an odd count means bold. It also rises after an empty
    // piece, so in "**a**b" the skipped first piece is position 0, "a" is 1 and bold, "b" is 2 and
    // plain. A mark without a partner makes the rest bold.
    int position = 0;
    while (true) {
        const std::size_t at = text.find("**", start);
        const std::string_view piece = text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (!piece.empty()) runs.push_back({std::string(piece), position % 2 == 1});
        if (at == std::string_view::npos) break;
        start = at + 2;
        ++position;
    }
    return runs;
}

std::string boldMarkupHtml(std::string_view text) {
    std::string html;
    for (const TextRun& run : boldMarkupText(text)) {
        if (run.bold) html += "<b>";
        // Escapes the text of the run only; the <b> tags are added outside this loop and stay
        // markup.
        for (char c : run.text) {
            switch (c) {
            case '&': html += "&amp;"; break;
            case '<': html += "&lt;"; break;
            case '>': html += "&gt;"; break;
            case '"': html += "&quot;"; break;
            default: html.push_back(c);
            }
        }
        if (run.bold) html += "</b>";
    }
    return html;
}

std::string safeFileName(std::string_view text) {
    std::string collapsed;
    bool pendingSpace = false;
    for (std::size_t p = 0; p < text.size();) {
        char32_t c = utf8::next(text, p);
        // Becoming a blank here, before the white space test, lets a forbidden character collapse
        // with the blanks around it: "a / b" gives "a b".
        if (c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|')
            c = ' ';
        if (utf8::isSpace(c)) {
            pendingSpace = true;
            continue;
        }
        // A blank is written only once a visible character follows, so none lands at the start or
        // the end.
        if (pendingSpace && !collapsed.empty()) collapsed.push_back(' ');
        pendingSpace = false;
        utf8::append(collapsed, c);
    }
    std::string result(utf8::trim(collapsed));
    // Removing a point can bare a blank and then another point, hence the loop: "a. ." becomes
    // "a." and then "a". A name of points alone ends up empty and gets the substitute below.
    while (!result.empty() && result.back() == '.') {
        result.pop_back();
        result = std::string(utf8::trim(result));
    }
    static constexpr std::string_view kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3",
                                                    "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1",
                                                    "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8",
                                                    "LPT9"};
    // The comparison ignores ASCII case, and the whole name has to match: "con" is replaced,
    // "Control" is kept.
    const std::string upper = utf8::asciiUpper(result);
    bool device = false;
    for (auto d : kDevices) device = device || upper == d;
    if (result.empty() || device) result = "Tesvar";
    // The cut falls between code points, so no character is split; trimming again drops a blank
    // left at the cut.
    if (utf8::length(result) > 60) result = std::string(utf8::trim(utf8::prefix(result, 60)));
    return result;
}

}  // namespace tesvar
