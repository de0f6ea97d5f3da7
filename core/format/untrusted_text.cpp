/*
 * Checks and repairs raw bytes without interpreting them further. The validity test and the
 * replacement share one matcher for a single UTF-8 sequence, so they agree on what is invalid: the
 * first stops at a bad byte, the second substitutes it and goes on. The JSON depth count is
 * independent of both and keeps only a few counters and flags.
 */
#include "core/format/untrusted_text.h"

#include <algorithm>

namespace tesvar {

namespace {

// The length of the valid UTF-8 sequence that starts at `i`, or 0 when none does.
std::size_t sequenceAt(const unsigned char* s, std::size_t n, std::size_t i) noexcept {
    // Reads without a bounds check, so i has to be below n.
    const unsigned char c = s[i];
    std::size_t length = 0;
    // The range allowed for the second byte. Four lead bytes narrow it to exclude overlong forms,
    // surrogates and values past U+10FFFF: ED A0 80 would be U+D800, but A0 exceeds 9F and the
    // result is 0.
    unsigned lo = 0x80, hi = 0xBF;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    }
    // Covers bytes that cannot lead a sequence as well as one cut off by the end of the text.
    if (length == 0 || i + length > n) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char d = s[i + k];
        const unsigned low = k == 1 ? lo : 0x80, high = k == 1 ? hi : 0xBF;
        if (d < low || d > high) return 0;
    }
    return length;
}

}  // namespace

bool isValidUtf8(std::string_view text) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = sequenceAt(s, n, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string replaceInvalidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t length = sequenceAt(s, n, i);
        if (length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Advances one byte only, so a cut-off E2 81 at the end yields two replacement
            // characters.
            ++i;
        }
    }
    return out;
}

int jsonNestingDepth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is passed over, so \" does not end the string.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
            // Depth rises by one at a time, so with limit 2 the text "[[[[" returns 3 without
            // reading the last bracket.
            if (deepest > limit) return deepest;
        } else if ((c == '}' || c == ']') && depth > 0) {
            // Closers are not matched by kind, and one without an opener is ignored, so depth
            // stays at zero or above.
            --depth;
        }
    }
    return deepest;
}

}  // namespace tesvar
