#pragma once
// Sentences built from a fixed text and values: the one message builder of the program, used by messages
// in Arabic and by the English templates of the translation tables alike.

#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

// Placing values into sentences. A path, date, signed number or Latin name inside an Arabic sentence is
// wrapped in the first-strong isolate U+2068 … U+2069 so that it keeps its own order (without it
// "2026-12-16" after an Arabic word shows as 16-12-2026 and "/tmp/a.db" as "tmp/a.db/"). Arabic text, a plain
// number, an empty value and one already isolated stay as they are; an English sentence needs none.
std::string isolateInSentence(std::string_view value, bool rightToLeftSentence);
// True when the text holds a right-to-left letter (Arabic, Hebrew).
bool hasRightToLeftLetter(std::string_view text);

// The message builder: each "{}" of `pattern` takes the next value, isolated for the pattern's direction
// (right to left when the pattern holds an Arabic letter). A group "{one|other}" (English templates) takes its
// first form when the value of the nearest placeholder before it (after it, when none comes before) is 1,
// its second form otherwise: "{} {user|users}" gives "1 user" and "3 users". Missing values leave nothing.
std::string fillPlaceholders(std::string_view pattern, const std::vector<std::string>& values);

}  // namespace tesvar
