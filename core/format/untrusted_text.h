#pragma once
// Checks a reply from an outside service gets before it is parsed or shown: the bytes made valid UTF-8 and
// the nesting of a JSON text counted without parsing it, so a hostile reply cannot exhaust the parser.

#include <string>
#include <string_view>

namespace tesvar {

// The text with every invalid UTF-8 sequence replaced by U+FFFD, one per byte that starts none.
std::string replaceInvalidUtf8(std::string_view text);
// Whether the text is UTF-8 throughout (no overlong form, no surrogate, nothing past U+10FFFF). A text an
// outside party sent is checked with it before it is stored, and refused (or its bad bytes replaced, for a
// text kept only to be shown) when it is not.
bool isValidUtf8(std::string_view text) noexcept;

// The deepest nesting of objects and lists in a JSON text, strings skipped. Counting stops as soon as it
// passes `limit`, so the answer is exact up to limit + 1.
int jsonNestingDepth(std::string_view text, int limit);

}  // namespace tesvar
