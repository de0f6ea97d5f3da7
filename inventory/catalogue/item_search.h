#pragma once
// The building blocks of the item search: the word split, the WHERE condition with its arguments, the
// match order, and the barcode condition the exact lookups share. Pure text builders; no database.
//
// Every user word reaches LIKE as a bound pattern whose "%", "_" and "\" are escaped (ESCAPE '\'), so a
// typed "%" or "_" is looked for as itself instead of matching everything.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

// The condition text (parts joined with " AND ", never empty) and its arguments in "?" order.
struct ItemSearchFilter {
    std::string where;
    Args args;
};

// The trimmed text split at runs of white space; a word longer than two characters that begins with «و»
// loses that letter; empty words dropped; no word left → the whole trimmed text as the only word (none for a
// blank text). The partner and global searches split their words with it too.
std::vector<std::string> splitSearchWords(std::string_view text);

// The text with "\", "%" and "_" preceded by "\", for a LIKE pattern with ESCAPE '\'.
std::string escapeLikeText(std::string_view text);

// " LIKE ? ESCAPE '\'": every LIKE of the search carries its escape character.
inline constexpr std::string_view kEscapedLike = " LIKE ? ESCAPE '\\'";

// With useTextIndex, every word of three or more characters (but those of `broadWords`) also gets "id IN
// (SELECT rowid FROM search_items WHERE search_items MATCH ?)" before its LIKE part: the text index narrows
// the items to those that hold the word somewhere in the same columns, and LIKE keeps deciding, so the result
// is the same with or without it.
ItemSearchFilter buildItemSearchFilter(std::optional<std::int64_t> groupId, int securityLevel, bool activeOnly,
                                       std::string_view text, bool useTextIndex = false,
                                       const std::vector<std::string>& broadWords = {});
// True when a word of the text has three or more characters: only such a word is looked up in the text
// index; a text of shorter words is compared with every item.
bool reachesTextIndex(std::string_view text);
// The words of the text that are looked up in the text index, in the text's order, each once.
std::vector<std::string> textIndexWords(std::string_view text);
// The text-index query of one word: the word as one quoted phrase, limited to name, Latin name and code for a
// word shorter than four characters.
std::string textIndexQuery(std::string_view word);

// True when the trimmed text has 4 or more characters (code points): only then do barcodes take part.
bool isBarcodeLengthText(std::string_view text);
// Each barcode column, a blank, the operator and " ?", joined with " OR ". The operator "LIKE" carries the
// escape clause.
std::string barcodeColumnsCondition(std::string_view op = "=");
Args sixfoldArgument(const Value& value);
// "CASE WHEN code = ? … THEN 0 WHEN code LIKE ? … THEN 1 WHEN name LIKE ? OR name_lat LIKE ? THEN 2 ELSE 3
// END" for the trimmed text, and its arguments.
std::string itemSearchRankOrder(std::string_view text);
Args itemSearchRankArgs(std::string_view text);
// For a trimmed text of fewer than four characters, the items the match order puts before class 3: "(code
// LIKE ? … OR name LIKE ? … OR name_lat LIKE ? …)" with the text + "%" three times (an exact code also
// begins with the text). Cheaper per item than comparing the match expression with 3.
std::string itemSearchBeginsCondition();
Args itemSearchBeginsArgs(std::string_view text);

}  // namespace tesvar
