#pragma once
// The character filter of numeric inputs: while typing or pasting only digits, the point and the minus sign
// get in. Arabic-Indic (U+0660..U+0669) and Extended Arabic-Indic (U+06F0..U+06F9) digits become their ASCII
// digit and the Arabic decimal separator U+066B becomes "." (with an Arabic keyboard every digit would
// otherwise be swallowed); any other character is dropped and the rest kept. What is left must still read as
// a number being typed: a second point or a minus after the first character ("1.2.3", "125.5.5", "5-")
// is refused with kNotANumberText, where the screen's parser would only have seen a zero.

#include <QString>

namespace tesvar {

// Filters `text` in place and moves `cursor` (a position in `text`) so it stays after the same kept
// characters.
void filterNumericInput(QString& text, int& cursor);

// True for the texts a number goes through while it is typed: an optional leading minus, digits, at most one
// point ("", "-", ".", "12.", "-0.5").
bool isNumberInProgress(const QString& text);

// The refusal the number input shows.
inline constexpr const char* kNotANumberText = "رقم غير صالح — نقطة عشرية واحدة على الأكثر، وإشارة السالب في أوله فقط";

}  // namespace tesvar
