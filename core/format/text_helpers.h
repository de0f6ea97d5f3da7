#pragma once
// Small text helpers that many screens share.

#include <cstdint>
#include <iterator>
#include <type_traits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/format/loose_value.h"

namespace tesvar {

// None for null or for a value whose text is empty (blanks are kept).
std::optional<std::string> textOrNull(const LooseValue& value);
// The value's text trimmed (null as ""); none when that is empty.
std::optional<std::string> trimmedOrNull(const LooseValue& value);
// Search boxes start searching at two characters of trimmed text.
bool isSearchableText(std::string_view text);
// U+2066 + text + U+2069, so numbers, codes and Latin words keep their order inside Arabic sentences; an
// empty text unchanged.
std::string isolateLeftToRight(std::string_view text);
// The text with every date ("2026-12-18"), date with its time ("2026-12-18 06:47", "2026-12-18T06:47:05") and
// month standing alone ("2026-12") isolated as above, unless it already is. After Arabic words the digits of a
// date take the words' direction and its hyphens do not hold them together, so the date reads day first
// ("18-12-2026", "12-2026"); isolated it reads as everywhere else. For text drawn right to left; stored texts
// keep their own form.
std::string isolateDatesLeftToRight(std::string_view text);
// "3,7,12" for SQL IN lists; "" for none or an empty set.
std::string joinSortedIds(const std::optional<std::set<std::int64_t>>& ids);
std::string joinWithSlash(const LooseValue& first, const LooseValue& second);

template <class Sequence>
auto firstOrNullOf(const Sequence& sequence) -> std::optional<std::decay_t<decltype(*std::begin(sequence))>> {
    auto it = std::begin(sequence);
    if (it == std::end(sequence)) return std::nullopt;
    return *it;
}

// One run of a rich text.
struct TextRun {
    std::string text;
    bool bold = false;
    bool operator==(const TextRun&) const = default;
};
// The parts between pairs of "**" are bold: split at every "**", skip empty pieces, odd positions bold.
std::vector<TextRun> boldMarkupText(std::string_view text);
// The same runs as HTML for a rich-text label (each run escaped; bold runs in <b>).
std::string boldMarkupHtml(std::string_view text);

// A file name that Windows accepts (the same rule on every platform, so names stay the same everywhere):
// reserved characters and control characters become blanks, white space collapses, trailing points go,
// device names and empty results become "Tesvar", at most 60 characters.
std::string safeFileName(std::string_view text);

}  // namespace tesvar
