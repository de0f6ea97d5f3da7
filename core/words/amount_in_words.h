#pragma once
// The total of a printed document in words: "فقط … لا غير" in Arabic, "… only" in English.

#include <cstdint>
#include <string>
#include <string_view>

namespace tesvar {

// One counted noun in its Arabic forms.
struct ArabicUnitWords {
    std::string singular;
    std::string dual;
    std::string plural;      // for 3 to 10
    std::string accusative;  // for 11 and more
    bool feminine = false;
};

// The words of a currency; the sub-unit is always one hundredth of the main unit.
struct CurrencyWords {
    ArabicUnitWords main;
    ArabicUnitWords sub;
    std::string englishMainSingular;
    std::string englishMainPlural;
    std::string englishSubSingular;
    std::string englishSubPlural;
};

// The words of the currency named by a company.currency text: Saudi riyals for an empty text, "SAR" and
// the like; Syrian pounds, US dollars and UAE dirhams by code or Arabic word; any other text as itself.
CurrencyWords currencyWords(std::string_view currency);

// "فقط " [+ "سالب "] + the amount in words + " لا غير"; the empty text for infinity and NaN. Whole units
// of 10^12 and more are written in digits.
std::string amountInWordsArabic(std::string_view currency, double amount);
// "One thousand … Saudi Riyals and fifty halalas only"; the empty text for infinity and NaN.
std::string amountInWordsEnglish(std::string_view currency, double amount);

// The number words themselves (for n of 10^12 and more: its decimal digits).
std::string numberWordsArabic(std::int64_t n, bool feminine);
std::string numberWordsEnglish(std::int64_t n);

}  // namespace tesvar
