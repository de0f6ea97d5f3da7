#pragma once
// The numbers of a file a user imports: a cell is read as the number its writer meant or refused with the
// reason, never taken as 0 or as infinity. Arabic-Indic and Eastern Arabic-Indic digits are the digits they
// are, "٫" (U+066B) is the decimal point and "٬" (U+066C) or "," separates thousands. Blanks and invisible
// marks around the number are dropped. A sign may lead ("-", "+" or the minus sign U+2212) and an exponent
// may follow ("1.5E+15", as spreadsheets write large numbers); nothing else is part of a number: a currency
// or unit after it ("15 ريال"), a negative in parentheses ("(100)"), a decimal comma ("1,5"), "inf" or "nan".

#include <optional>
#include <string>
#include <string_view>

#include "core/format/money.h"

namespace tesvar {

struct ImportedNumber {
    bool blank = false;           // nothing but blanks and invisible marks: no number given
    std::optional<double> value;  // the number, finite and within the bound asked for
    std::string refusal;          // why the text was refused, when it is neither blank nor a number
};

// The cell as a number whose magnitude is at most `largest` (the largest amount the system accepts, unless
// told otherwise); "-0" reads as 0.
ImportedNumber readImportedNumber(std::string_view cell, double largest = 999'999'999'999.99);

struct ImportedAmount {
    bool blank = false;
    std::optional<Halalas> halalas;  // the amount in halalas, at most kLargestAmountHalalas in magnitude
    std::string refusal;
};

// The cell as an amount of money, worked out from its digits, never through a binary fraction: rounded once
// to halalas, half away from zero ("0.005" is 1 halala, "2.675" 268), as the ledger rounds every amount.
ImportedAmount readImportedAmount(std::string_view cell);

}  // namespace tesvar
