#pragma once
// The character filter of numeric inputs: while typing or pasting only digits, the point and the minus sign
// get in. Arabic-Indic (U+0660..U+0669) and Extended Arabic-Indic (U+06F0..U+06F9) digits become their ASCII
// digit and the Arabic decimal separator U+066B becomes "." (with an Arabic keyboard every digit would
// otherwise be swallowed); any other character is dropped and the rest kept. Whether the result is a number
// is left to the screen's loose converters ("1.2.3" passes).

#include <QString>

namespace tesvar {

// Filters `text` in place and moves `cursor` (a position in `text`) so it stays after the same kept
// characters.
void filterNumericInput(QString& text, int& cursor);

}  // namespace tesvar
