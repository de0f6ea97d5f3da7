#include "core/words/amount_in_words.h"

#include <vector>

#include "core/format/money.h"
#include "core/format/utf8.h"

namespace tesvar {
namespace {

constexpr std::int64_t kWordsLimit = 1'000'000'000'000;  // 10^12: from here on, digits

const char* const kUnitsMasculine[] = {"",     "واحد", "اثنان",  "ثلاثة", "أربعة", "خمسة",
                                       "ستة",  "سبعة", "ثمانية", "تسعة",  "عشرة"};
const char* const kUnitsFeminine[] = {"", "واحدة", "اثنتان", "ثلاث", "أربع", "خمس", "ست", "سبع", "ثماني", "تسع", "عشر"};
const char* const kTeensMasculine[] = {"أحد عشر",   "اثنا عشر",  "ثلاثة عشر",  "أربعة عشر", "خمسة عشر",
                                       "ستة عشر",   "سبعة عشر",  "ثمانية عشر", "تسعة عشر"};
const char* const kTeensFeminine[] = {"إحدى عشرة", "اثنتا عشرة", "ثلاث عشرة",  "أربع عشرة", "خمس عشرة",
                                      "ست عشرة",   "سبع عشرة",   "ثماني عشرة", "تسع عشرة"};
const char* const kTensArabic[] = {"عشرون", "ثلاثون", "أربعون", "خمسون", "ستون", "سبعون", "ثمانون", "تسعون"};
const char* const kHundredsArabic[] = {"مئة",   "مئتان", "ثلاثمئة", "أربعمئة", "خمسمئة",
                                       "ستمئة", "سبعمئة", "ثمانمئة", "تسعمئة"};

const ArabicUnitWords kThousand{"ألف", "ألفان", "آلاف", "ألفاً", false};
const ArabicUnitWords kMillion{"مليون", "مليونان", "ملايين", "مليوناً", false};
const ArabicUnitWords kMilliard{"مليار", "ملياران", "مليارات", "ملياراً", false};

// Long form → construct form, checked in this order.
const std::pair<std::string_view, std::string_view> kConstructForms[] = {
    {"مئتان", "مئتا"}, {"ألفان", "ألفا"}, {"مليونان", "مليونا"}, {"ملياران", "مليارا"},
    {"ألفاً", "ألف"},  {"مليوناً", "مليون"}, {"ملياراً", "مليار"},
};

const char* const kOnesEnglish[] = {"",        "one",     "two",       "three",    "four",
                                    "five",    "six",     "seven",     "eight",    "nine",
                                    "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                    "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
const char* const kTensEnglish[] = {"twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

std::string constructForm(std::string text) {
    for (const auto& [longForm, shortForm] : kConstructForms) {
        if (text.size() >= longForm.size() && std::string_view(text).substr(text.size() - longForm.size()) == longForm) {
            text.replace(text.size() - longForm.size(), longForm.size(), shortForm);
            return text;
        }
    }
    return text;
}

std::string hundredsArabic(int n, bool feminine) {
    std::vector<std::string> parts;
    if (n / 100 > 0) parts.emplace_back(kHundredsArabic[n / 100 - 1]);
    const int r = n % 100;
    if (r > 19) {
        const std::string tens = kTensArabic[r / 10 - 2];
        const int unit = r % 10;
        if (unit != 0) {
            std::string unitWord = unit == 1 ? (feminine ? "إحدى" : "واحد")
                                             : (feminine ? kUnitsFeminine[unit] : kUnitsMasculine[unit]);
            parts.push_back(unitWord + " و" + tens);
        } else {
            parts.push_back(tens);
        }
    } else if (r >= 11) {
        parts.emplace_back(feminine ? kTeensFeminine[r - 11] : kTeensMasculine[r - 11]);
    } else if (r >= 1) {
        parts.emplace_back(feminine ? kUnitsFeminine[r] : kUnitsMasculine[r]);
    }
    return join(parts, " و");
}

// Words, then the noun in the form the last two digits ask for.
std::string withNoun(std::string words, int lastTwoDigits, const ArabicUnitWords& unit) {
    if (lastTwoDigits >= 3 && lastTwoDigits <= 10) return words + " " + unit.plural;
    if (lastTwoDigits > 10) return words + " " + unit.accusative;
    return constructForm(std::move(words)) + " " + unit.singular;
}

std::string scaleArabic(int k, const ArabicUnitWords& scale) {
    if (k == 1) return scale.singular;
    if (k == 2) return scale.dual;
    return withNoun(hundredsArabic(k, false), k % 100, scale);
}

std::string countedArabic(std::int64_t n, const ArabicUnitWords& unit) {
    if (n == 1) return unit.singular + " " + (unit.feminine ? "واحدة" : "واحد");
    if (n == 2) return unit.dual;
    return withNoun(numberWordsArabic(n, unit.feminine), static_cast<int>(n % 100), unit);
}

std::string hundredsEnglish(int n) {
    std::vector<std::string> pieces;
    if (n / 100 > 0) pieces.push_back(std::string(kOnesEnglish[n / 100]) + " hundred");
    const int r = n % 100;
    if (r > 0) {
        if (!pieces.empty()) pieces.emplace_back("and");
        if (r > 19) {
            std::string word = kTensEnglish[r / 10 - 2];
            if (r % 10) word += std::string("-") + kOnesEnglish[r % 10];
            pieces.push_back(word);
        } else {
            pieces.emplace_back(kOnesEnglish[r]);
        }
    }
    return join(pieces, " ");
}

// The amount as whole units and hundredths, rounded to halalas as the ledger posts it (1.005 is written as
// one riyal and one halala). Whole units too large for a 64-bit count are kept as their decimal digits (they
// are written as digits anyway).
struct SplitAmount {
    bool valid = false;
    bool negative = false;
    std::int64_t whole = 0;  // meaningful when wholeDigits is empty
    std::string wholeDigits;
    int hundredths = 0;
};

SplitAmount splitAmount(double x) {
    SplitAmount s;
    const auto rounded = roundAmountToHalalas(x);
    if (!rounded) return s;
    s.valid = true;
    s.negative = rounded->negative;
    s.hundredths = rounded->hundredths;
    if (rounded->whole.size() <= 18) {
        for (char c : rounded->whole) s.whole = s.whole * 10 + (c - '0');
    } else {
        s.wholeDigits = rounded->whole;
    }
    return s;
}

int lastTwoDigits(const std::string& digits) {
    const std::size_t n = digits.size();
    return n >= 2 ? (digits[n - 2] - '0') * 10 + (digits[n - 1] - '0') : digits[n - 1] - '0';
}

}  // namespace

CurrencyWords currencyWords(std::string_view currency) {
    const std::string_view trimmed = utf8::trim(currency);
    std::string normalized;
    for (std::size_t p = 0; p < trimmed.size();) {
        const char32_t c = utf8::next(trimmed, p);
        if (utf8::isSpace(c) || c == '.') continue;
        utf8::append(normalized, c);
    }
    normalized = utf8::asciiUpper(normalized);
    const auto is = [&](std::initializer_list<std::string_view> codes, std::string_view arabicWord) {
        for (auto code : codes)
            if (normalized == code) return true;
        return normalized.find(arabicWord) != std::string::npos;
    };
    if (normalized.empty() || is({"SAR", "SR", "RS", "RIYAL", "RIYALS", "رس"}, "ريال")) {
        return {{"ريال سعودي", "ريالان سعوديان", "ريالات سعودية", "ريالاً سعودياً", false},
                {"هللة", "هللتان", "هللات", "هللة", true},
                "Saudi Riyal", "Saudi Riyals", "halala", "halalas"};
    }
    if (is({"SYP", "SP", "LS", "لس"}, "ليرة")) {
        return {{"ليرة سورية", "ليرتان سوريتان", "ليرات سورية", "ليرة سورية", true},
                {"قرش", "قرشان", "قروش", "قرشاً", false},
                "Syrian Pound", "Syrian Pounds", "piastre", "piastres"};
    }
    if (is({"USD", "$", "US$", "DOLLAR", "DOLLARS"}, "دولار")) {
        return {{"دولار أمريكي", "دولاران أمريكيان", "دولارات أمريكية", "دولاراً أمريكياً", false},
                {"سنت", "سنتان", "سنتات", "سنتاً", false},
                "US Dollar", "US Dollars", "cent", "cents"};
    }
    if (is({"AED", "DH", "DHS"}, "درهم")) {
        return {{"درهم إماراتي", "درهمان إماراتيان", "دراهم إماراتية", "درهماً إماراتياً", false},
                {"فلس", "فلسان", "فلوس", "فلساً", false},
                "UAE Dirham", "UAE Dirhams", "fils", "fils"};
    }
    const std::string t(trimmed);
    return {{t, t, t, t, false},
            {"جزء من مئة", "جزءان من مئة", "أجزاء من مئة", "جزءاً من مئة", false},
            t, t, "cent", "cents"};
}

std::string numberWordsArabic(std::int64_t n, bool feminine) {
    if (n == 0) return "صفر";
    if (n < 0) {
        // The magnitude of the smallest 64-bit value does not fit; it is far beyond words anyway.
        if (n == INT64_MIN) return "سالب 9223372036854775808";
        return "سالب " + numberWordsArabic(-n, feminine);
    }
    if (n >= kWordsLimit) return std::to_string(n);
    const int milliards = static_cast<int>(n / 1'000'000'000);
    const int millions = static_cast<int>((n % 1'000'000'000) / 1'000'000);
    const int thousands = static_cast<int>((n % 1'000'000) / 1000);
    const int rest = static_cast<int>(n % 1000);
    std::vector<std::string> parts;
    if (milliards > 0) parts.push_back(scaleArabic(milliards, kMilliard));
    if (millions > 0) parts.push_back(scaleArabic(millions, kMillion));
    if (thousands > 0) parts.push_back(scaleArabic(thousands, kThousand));
    if (rest > 0) parts.push_back(hundredsArabic(rest, feminine));
    return join(parts, " و");
}

std::string numberWordsEnglish(std::int64_t n) {
    if (n == 0) return "zero";
    if (n < 0) {
        if (n == INT64_MIN) return "minus 9223372036854775808";
        return "minus " + numberWordsEnglish(-n);
    }
    if (n >= kWordsLimit) return std::to_string(n);
    static constexpr std::pair<std::int64_t, const char*> kScales[] = {
        {1'000'000'000, "billion"}, {1'000'000, "million"}, {1000, "thousand"}};
    std::vector<std::string> parts;
    for (const auto& [scale, word] : kScales) {
        if (n / scale > 0) {
            parts.push_back(hundredsEnglish(static_cast<int>(n / scale)) + " " + word);
            n %= scale;
        }
    }
    if (n > 0) {
        if (!parts.empty() && n < 100)
            parts.push_back("and " + hundredsEnglish(static_cast<int>(n)));
        else
            parts.push_back(hundredsEnglish(static_cast<int>(n)));
    }
    return join(parts, " ");
}

std::string amountInWordsArabic(std::string_view currency, double amount) {
    const SplitAmount s = splitAmount(amount);
    if (!s.valid) return {};
    const CurrencyWords words = currencyWords(currency);
    std::vector<std::string> parts;
    if (!s.wholeDigits.empty())
        parts.push_back(withNoun(s.wholeDigits, lastTwoDigits(s.wholeDigits), words.main));
    else if (s.whole > 0)
        parts.push_back(countedArabic(s.whole, words.main));
    if (s.hundredths > 0) parts.push_back(countedArabic(s.hundredths, words.sub));
    const std::string body = parts.empty() ? "صفر " + words.main.singular : join(parts, " و");
    return std::string("فقط ") + (s.negative ? "سالب " : "") + body + " لا غير";
}

std::string amountInWordsEnglish(std::string_view currency, double amount) {
    const SplitAmount s = splitAmount(amount);
    if (!s.valid) return {};
    const CurrencyWords words = currencyWords(currency);
    std::vector<std::string> parts;
    if (!s.wholeDigits.empty())
        parts.push_back(s.wholeDigits + " " + words.englishMainPlural);
    else if (s.whole > 0)
        parts.push_back(numberWordsEnglish(s.whole) + " " +
                        (s.whole == 1 ? words.englishMainSingular : words.englishMainPlural));
    if (s.hundredths > 0)
        parts.push_back(numberWordsEnglish(s.hundredths) + " " +
                        (s.hundredths == 1 ? words.englishSubSingular : words.englishSubPlural));
    std::string text = parts.empty() ? "zero " + words.englishMainPlural : join(parts, " and ");
    if (s.negative) text = "minus " + text;
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text + " only";
}

}  // namespace tesvar
