#pragma once
// The Saudi VAT registration number: 15 digits that begin and end with 3. Every place that takes or checks
// one (quick customer entry, the partner card, the tax-customer correction, the quick vendor entry) goes
// through these two calls, so a number typed with Arabic-Indic digits, blanks or dashes is read the same way
// everywhere.

#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

inline constexpr std::string_view kVatNumberLengthError = "الرقم الضريبي يجب أن يكون 15 رقماً";
inline constexpr std::string_view kVatNumberShapeError = "الرقم الضريبي السعودي يبدأ وينتهي بالرقم 3";

// The number as it is stored: normalizeDigits of the text (ASCII digits, no blanks, dashes or underscores).
std::string normalizedVatNumber(std::string_view text);
// None when the normalised text is a valid Saudi VAT number; else the first refusal: not exactly 15 digits
// gives kVatNumberLengthError, 15 digits that do not begin and end with 3 give kVatNumberShapeError.
std::optional<std::string_view> saudiVatNumberError(std::string_view text);
inline bool isSaudiVatNumber(std::string_view text) { return !saudiVatNumberError(text); }

}  // namespace tesvar
