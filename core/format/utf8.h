#pragma once
// Small UTF-8 tools shared by the text, number and date helpers. Invalid bytes are passed through as single
// code points in the range U+DC80..U+DCFF, so no input ever makes a helper throw or lose bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace tesvar::utf8 {

// Decodes the code point that starts at `pos` and moves `pos` past it.
char32_t next(std::string_view text, std::size_t& pos) noexcept;
void append(std::string& out, char32_t cp);

// White space as the Unicode White_Space property lists it (including U+00A0, U+2000..U+200A, U+3000),
// plus U+FEFF, which editors leave at the start of pasted texts.
bool isSpace(char32_t cp) noexcept;
std::string_view trim(std::string_view text) noexcept;

// Number of code points.
std::size_t length(std::string_view text) noexcept;
// The first `count` code points.
std::string_view prefix(std::string_view text, std::size_t count) noexcept;

// The value of an Arabic-Indic (U+0660..U+0669) or Extended Arabic-Indic (U+06F0..U+06F9) digit, else -1.
int arabicDigitValue(char32_t cp) noexcept;
// The text with those digits as ASCII digits; every other byte as it was (blanks and marks kept).
std::string asciiDigits(std::string_view text);

// ASCII lower and upper case; other characters unchanged.
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

}  // namespace tesvar::utf8
