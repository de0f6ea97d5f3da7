#pragma once
// The one place that turns loosely typed values into numbers, rounds them, and turns numbers into the texts
// users see. Every format uses ASCII digits, "," every three digits and "." as the decimal point, whatever
// the interface language.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/format/loose_value.h"
#include "core/format/money.h"  // toHalalas: the rounding formatAmount shows

namespace tesvar {

// "#,##0.00": money amounts; null is taken as 0 (a text is read with toDoubleOrZero). Rounded to halalas by
// the ledger's rule (money.h), so formatAmount(1.005) == "1.01", as the ledger posts it.
// formatAmount(1234.5) == "1,234.50".
std::string formatAmount(const LooseValue& value);
// "#,##0.##": quantities and counts; null is taken as 0. formatNumberTrimmed(1234.5) == "1,234.5".
std::string formatNumberTrimmed(const LooseValue& value);
// "#,##0.####": unit prices and costs. formatPrice(2.125) == "2.125", formatPrice(10) == "10".
// A real number in its shortest round-trip form, always with a fraction or an exponent (5.0, 2.5, 1e+21);
// "NaN", "Infinity" and "-Infinity" for the values that have no digits.
std::string realText(double value);
std::string formatPrice(double value);
// "—" for 0 (also for minus zero), else formatAmount.
std::string formatAmountOrDash(double value);
// No grouping: integral values as their digits ("3", "-2"), others rounded to three decimals in their
// shortest form ("1.25", "0.333", and "1.0" for 1.0004).
std::string formatQuantityPlain(double value);
// No grouping: exactly four decimals with trailing zeros and a bare point removed ("1.5", "2", "0").
std::string formatCompactNumber(double value);

// Null → 0.0; a number → its value; anything else as text with every "," removed, read as a decimal
// number (surrounding blanks allowed); not a number → 0.0.
double toDoubleOrZero(const LooseValue& value);
// Null → 0; an integer → itself; another number truncated toward zero (NaN, infinities and values beyond the
// 64-bit range give 0); anything else read as a decimal integer with optional sign ("12.5", "1,200", "" → 0).
std::int64_t toIntOrZero(const LooseValue& value);
// A number truncated toward zero when it fits in 64 bits; none for NaN, infinities and anything beyond.
std::optional<std::int64_t> truncatedInt64(double value);
// Null stays none; anything else is toIntOrZero of it.
std::optional<std::int64_t> textToIntOrNull(const LooseValue& value);
// Null → false; a boolean → itself; a number → not 0; anything else → its lower-cased text is exactly "1"
// or "true" (no trimming).
bool toBoolOrFalse(const LooseValue& value);
// Trimmed; empty → none; every "," removed and read as a decimal number; not a number → none.
std::optional<double> parseAmountText(std::string_view text);
// Trimmed; empty → none; read as a decimal integer; not an integer → none.
std::optional<std::int64_t> parseIntOrNull(std::string_view text);
// For identity numbers, phone numbers and codes: trimmed, Arabic-Indic digits made ASCII, blanks, tabs,
// "-", "_" and no-break spaces dropped; "1012345678.0" (a spreadsheet cell) keeps only the digits before
// the point.
std::string normalizeDigits(std::string_view text);
// For numbers typed in Arabic: Arabic-Indic and Eastern Arabic-Indic digits made ASCII, the Arabic decimal
// separator (U+066B) made "." and the Arabic thousands separator (U+066C) ","; signs, blanks and every
// other character kept as they are, so a reader after it still refuses what is no number.
std::string normalizeNumberText(std::string_view text);
// The form in which two identifiers (identity, iqama, IBAN, phone) are compared: Arabic-Indic and Eastern
// Arabic-Indic digits made ASCII; control characters and blanks (below 33), "-", no-break spaces and the
// direction marks (U+200E, U+200F, U+061C, U+202A–U+202E, U+2066–U+2069) dropped; everything else kept.
std::string normalizeIdentifier(std::string_view text);

// x times 10^decimals, rounded to the nearest integer with halves away from zero, divided again. It works
// on the binary product, so roundTo(1.005, 2) == 1.0 (100.49999…): the rounding of prices, costs and rates, which keep
// their own precision. An amount of money rounded to halalas goes through toHalalas (money.h) instead.
// NaN and infinities come back unchanged.
double roundTo(double x, int decimals = 4);
double round2(double x);

// The value of a text field as the input formatter sees it. Offsets count UTF-16 units, as Qt's do; -1
// means "none" (no selection, no composing range).
struct TextEditingValue {
    std::string text;
    int selectionBase = -1;
    int selectionExtent = -1;
    int composingStart = -1;
    int composingEnd = -1;
    bool operator==(const TextEditingValue&) const = default;
};

// The formatter of numeric entry fields: Arabic-Indic digits become ASCII, the Arabic decimal separator
// (U+066B) becomes ".", ASCII digits and "." stay, every other character is dropped. An edit that needs no
// change passes unchanged; otherwise the caret goes to the end and there is no composing range.
// `allowMinus` keeps "-" as well, for fields that take signed numbers.
TextEditingValue arabicDigitsInputFormatter(const TextEditingValue& oldValue, const TextEditingValue& newValue,
                                            bool allowMinus = false);

}  // namespace tesvar
