/*
 * Sorts SQL texts into insert, update, delete and other by looking only at their start. Leading
 * white space is decoded from UTF-8 one code point at a time and skipped, then the rest is
 * compared with three keywords. The text is neither copied nor parsed further.
 */
#include "database/gateway/sql_statement.h"

#include <array>
#include <cstdint>

namespace tesvar {
namespace {

bool isDroppedWhiteSpace(char32_t c) {
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        // U+2000 to U+200A are the typographic spaces; the zero-width space U+200B lies just
        // outside and is not skipped.
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes one UTF-8 code point at s[i]; returns its length, or 0 when the bytes are not valid UTF-8.
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    // The shift leaves the payload bits of the lead byte. For E2 80 89 the mask is 0x0F, giving 2,
    // then 0x80, then 0x2009, a thin space.
    char32_t c = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    out = c;
    return len;
}

// Only s is folded to capitals, and only its ASCII letters, so upperWord must be given in
// capitals.
bool startsWithWord(std::string_view s, std::string_view upperWord) {
    if (s.size() < upperWord.size()) return false;
    for (std::size_t i = 0; i < upperWord.size(); ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upperWord[i]) return false;
    }
    return true;
}

}  // namespace

std::string_view skipLeadingSqlWhiteSpace(std::string_view sql) noexcept {
    std::size_t i = 0;
    while (i < sql.size()) {
        char32_t c = 0;
        const std::size_t len = decodeUtf8(sql, i, c);
        // Bytes that are not valid UTF-8 end the skipping like any other character, so the loop
        // cannot stall on a length of 0.
        if (len == 0 || !isDroppedWhiteSpace(c)) break;
        i += len;
    }
    return sql.substr(i);
}

StatementKind statementKind(std::string_view sql) noexcept {
    const std::string_view s = skipLeadingSqlWhiteSpace(sql);
    if (startsWithWord(s, "INSERT")) return StatementKind::insert;
    if (startsWithWord(s, "UPDATE")) return StatementKind::update;
    if (startsWithWord(s, "DELETE")) return StatementKind::delete_;
    return StatementKind::other;
}

}  // namespace tesvar
