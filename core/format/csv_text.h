#pragma once
// Texts written into a CSV file that a spreadsheet program will open. A CSV cell has no type: a program
// that reads "=HYPERLINK(…)", "=cmd|…", "+…", "-…" or "@…" at the start of a cell (or a tab or a carriage
// return before one) makes it a live formula. Such a text, stored from an import or a lead, is written with
// an apostrophe in front, which the spreadsheet programs take as "this cell is text". A plain number keeps
// its sign ("-12.50", "+966501234567" stay exactly as they are).

#include <string>
#include <string_view>

namespace tesvar {

// Whether a spreadsheet program would read the text as the start of a formula.
bool looksLikeSpreadsheetFormula(std::string_view text);
// The text with an apostrophe in front when it looks like a formula; otherwise unchanged.
std::string spreadsheetSafeText(std::string_view text);

}  // namespace tesvar
