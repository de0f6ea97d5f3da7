/*
 * Decodes and encodes UTF-8 and builds trimming, counting and cutting on one decoder. That decoder
 * moves the position forward by at least one byte per call, which is what ends the loops here. A
 * byte it cannot decode becomes a surrogate value that the encoder turns back into the same byte.
 * The digit and case functions skip decoding and work on bytes directly.
 */
#include "core/format/utf8.h"

namespace tesvar::utf8 {

// Needs pos < s.size(), as the first byte is read unchecked.
char32_t next(std::string_view s, std::size_t& pos) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    const auto invalid = [&]() {
        ++pos;
        // Bytes that reach this are 0x80 or above, so the result lies in U+DC80..U+DCFF: a lone E9
        // becomes U+DCE9.
        return static_cast<char32_t>(0xDC00 + b0);
    };
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra;
    char32_t cp;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        return invalid();
    }
    for (int i = 1; i <= extra; ++i) {
        // pos has not moved yet, so a sequence that breaks off gives up only its lead byte, and
        // the bytes after it are decoded afresh on the next calls.
        if (pos + i >= s.size() || (byte(pos + i) & 0xC0) != 0x80) return invalid();
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // kMin holds the smallest value that needs each length, so C0 80, which decodes to 0, is
    // refused as overlong. Refusing surrogates keeps U+DC80..U+DCFF free to stand for raw bytes
    // alone.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid();
    pos += extra + 1;
    return cp;
}

void append(std::string& out, char32_t cp) {
    // Has to come before the three-byte branch, which would otherwise encode U+DCE9 as three bytes
    // instead of the single E9.
    if (cp >= 0xDC80 && cp <= 0xDCFF) {  // a byte that was not valid UTF-8 goes back unchanged
        out.push_back(static_cast<char>(cp - 0xDC00));
    } else if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // U+0660 for example: the upper bits 0x19 give D9 and the lower six bits 0x20 give A0.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// A stray byte A0 or 85 is not white space here, because the decoder delivers it as U+DCA0 or
// U+DC85.
bool isSpace(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}

// Returns a view into s, valid only as long as the caller's text.
std::string_view trim(std::string_view s) noexcept {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t p = start;
        if (!isSpace(next(s, p))) break;
        start = p;
    }
    // Finds the end by reading forward and noting the position after the last visible character,
    // so inner blanks stay. For blank or empty text, end stays equal to start and the view is
    // empty.
    std::size_t end = start;
    std::size_t p = start;
    while (p < s.size()) {
        const char32_t c = next(s, p);
        if (!isSpace(c)) end = p;
    }
    return s.substr(start, end - start);
}

std::size_t length(std::string_view s) noexcept {
    std::size_t n = 0;
    // An invalid byte counts as one.
    for (std::size_t p = 0; p < s.size(); ++n) next(s, p);
    return n;
}

std::string_view prefix(std::string_view s, std::size_t count) noexcept {
    std::size_t p = 0;
    // Stops at the end of the text, so a count larger than the length returns the whole of it.
    for (std::size_t n = 0; n < count && p < s.size(); ++n) next(s, p);
    return s.substr(0, p);
}

int arabicDigitValue(char32_t c) noexcept {
    if (c >= 0x0660 && c <= 0x0669) return static_cast<int>(c - 0x0660);
    if (c >= 0x06F0 && c <= 0x06F9) return static_cast<int>(c - 0x06F0);
    return -1;
}

std::string asciiDigits(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        // A lead byte that is last in the text has no partner to read and is copied as it is.
        if (i + 1 < text.size()) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            // U+0660..U+0669 is D9 A0..A9, U+06F0..U+06F9 is DB B0..B9.
            if (b0 == 0xD9 && b1 >= 0xA0 && b1 <= 0xA9) {
                out.push_back(static_cast<char>('0' + (b1 - 0xA0)));
                // Skips the second byte of the pair; the loop's own step skips the first. D9 A3
                // thus becomes the single byte '3'.
                ++i;
                continue;
            }
            if (b0 == 0xDB && b1 >= 0xB0 && b1 <= 0xB9) {
                out.push_back(static_cast<char>('0' + (b1 - 0xB0)));
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    // Bytes of multi-byte characters lie outside A to Z, so they stay intact, and the result does
    // not depend on the locale.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string asciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace tesvar::utf8
