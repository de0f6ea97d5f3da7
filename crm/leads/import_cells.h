#pragma once
// The pure functions that turn one cell of a lead row (the feed's JSON, a spreadsheet saved by hand, the add
// dialog) into the form the leads table keeps. Every function takes the cell's text ("" for an empty cell;
// numbers in their shortest decimal form). Lengths count characters (code points), so a cut never splits a
// letter.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "database/gateway/sql_value.h"

namespace tesvar {

// The cell as the normalisers read it: null as "", numbers in decimal.
std::string importCellString(const Value& cell);

// "yyyy-MM-dd" from "2024-3-5…", "5/3/2024" (day first; month first when the second number cannot be a
// month) or an Excel serial day between 20000 and 80000 (exclusive); none for anything else and for a date
// the calendar does not have (2024-02-31, 2023-02-29).
std::optional<std::string> parseImportedDate(std::string_view text);
// "HH:mm" from the first "h:mm" in the text; without one the trimmed text cut to 40 characters; none when
// empty.
std::optional<std::string> normalizeImportedTime(std::string_view text);
// The trimmed text cut to `maxChars` characters; none for an empty text and for "null".
std::optional<std::string> importCellText(std::string_view text, std::size_t maxChars);
// "yyyy-MM-ddTHH:mm:ss": the cell's date with the time that follows the date ("T00:00:00" without one); the
// cell without a date gives `now` (its first 19 characters).
std::string importDateTime(std::string_view text, std::string_view now);
// The digits of a phone cell; a Saudi number in any form gives "0" and the nine national digits.
std::string normalizeImportedPhone(std::string_view text);

}  // namespace tesvar
