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
// Dates a lead cell may hold: Gregorian years of this range; a year of the Hijri range written where a date
// belongs is named as Hijri in the refusal, never taken as that Gregorian year.
inline constexpr int kFirstGregorianYear = 1900;
inline constexpr int kLastGregorianYear = 2199;
inline constexpr int kFirstHijriYearSeen = 1300;
inline constexpr int kLastHijriYearSeen = 1599;

// Why a date cell (the registration time, the preferred day) cannot be taken, in Arabic and quoting the
// cell; none for an empty cell, a Gregorian date the calendar has (2024-02-29) with a time a clock has when
// one follows, and an Excel serial day. "1446-09-01" is named a Hijri date; "2024-02-30", "2024-13-01" and
// the year 1066 are no Gregorian date; "2024-03-05T25:61:00" has no valid time; "أمس" is no date.
// Arabic-Indic digits read as the digits they are.
std::optional<std::string> importedDateProblem(std::string_view text);
// Why a preferred contact time cannot be taken: an "h:mm" in it whose hour or minutes no clock has
// ("25:61"); none for every other text (a free answer such as "بعد العصر" is kept).
std::optional<std::string> importedTimeProblem(std::string_view text);

// The digits of a phone cell; a Saudi number in any form gives "0" and the nine national digits.
std::string normalizeImportedPhone(std::string_view text);

}  // namespace tesvar
