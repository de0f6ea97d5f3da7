#pragma once
// Codes and names as a user sees them. A code or a name pasted from a document written right to left, from a
// web page or from another program can carry characters that show nothing: direction marks and embeddings,
// zero-width spaces and joiners, a byte-order mark. Two codes that differ only by them look the same on every
// screen and print, so they are stored without them and the unique rules compare what is left.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

// Characters that take no room and draw nothing: the direction marks (U+200E, U+200F, U+061C), embeddings
// and overrides (U+202A–U+202E), isolates (U+2066–U+2069), zero-width space, non-joiner and joiner
// (U+200B–U+200D), the word joiner and invisible operators (U+2060–U+2064), the byte-order mark (U+FEFF),
// the soft hyphen (U+00AD), the combining grapheme joiner (U+034F) and the Mongolian vowel separator
// (U+180E).
bool isInvisibleMark(char32_t cp) noexcept;

// The text without white space and invisible marks at either end, however they are mixed; what stands
// between its first and last visible characters is kept as it is (a joiner inside a word carries meaning).
std::string visibleTrimmed(std::string_view text);

// A code as a user sees it: visibleTrimmed, and every invisible mark inside dropped too (a code names one
// record; a mark inside it only tells apart what looks alike).
std::string visibleCode(std::string_view text);

// A text from outside as a refusal quotes it: each NUL (which would cut the sentence short wherever it is
// shown or logged) as the visible mark "␀" (U+2400), and the text cut to `maxChars` characters with "…".
std::string shownInRefusal(std::string_view text, std::size_t maxChars = 60);

// Why a code or a name cannot be stored: none when it may. A NUL cuts the text short in every program that
// reads it after this one.
inline constexpr std::string_view kTextHoldsNul = "النص يحوي محرفاً فارغاً (NUL) — احذفه ثم أعد الحفظ";
std::optional<std::string> visibleTextRefusal(std::string_view text);

// A record's code and name made what a user sees, where every save of customers, vendors, items, accounts
// and employees passes: the code by visibleCode, the name by visibleTrimmed. A NUL in either refuses the save
// (ValidationError kTextHoldsNul), and so does a name that held nothing but invisible marks
// (ValidationError nameRequired); a blank name is left to the save's own rule.
void makeCodeAndNameVisible(std::string& code, std::string& name, std::string_view nameRequired);

}  // namespace tesvar
