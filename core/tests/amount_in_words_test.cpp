/*
 * Checks the wording that turns a money amount into a sentence, in Arabic and in English, against
 * tables of typed currency, amount and full expected text. The amount is cut into a main part and
 * hundredths, the currency text picks the nouns for both, and the number's last digits pick the
 * noun's form. A currency it doesn't know is printed as typed instead of being refused. Amounts
 * from 10^12 on are written in digits, and infinity and NaN give an empty text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/words/amount_in_words.h"

namespace tesvar {
namespace {

struct WordsCase {
    // Codes, symbols and Arabic names can each pick a currency. Case, outer blanks and dots don't
    // count: " sar " and "S.A.R" both give the riyal.
    const char* currency;
    // Rounded to hundredths before the sign is looked at, so -0.004 reads as plain zero without
    // the word for minus.
    double amount;
    const char* expected;
};

// The last two digits choose the noun's form: 3 to 10 take the plural, 11 to 99 the accusative
// singular, and an exact hundred the plain singular. So 103 ends like 3, 111 like 11, and 1250
// like 50. One and two alone need no numeral before the noun: 1 puts it after, 2 uses the dual.
// The numeral's gender runs against the noun's from 3 to 10, which is why 3 differs between riyals
// and Syrian pounds.
TEST(AmountInWordsArabic, GenderNumberAndConstructForms) {
    // The scale words bend as well. 2000 drops the final letter of its dual because the noun
    // follows directly, while 2500000 keeps it because more of the number comes between. 11000
    // keeps the bare word for thousand before the noun, but in 999999999999.99 the scale words
    // take the accusative ending, since each is followed by another part of the number. A main
    // part of zero is left out when there are hundredths, as in 0.05.
    const WordsCase cases[] = {
        {"", 0, "فقط صفر ريال سعودي لا غير"},
        {"", 0.004, "فقط صفر ريال سعودي لا غير"},
        {"", -0.004, "فقط صفر ريال سعودي لا غير"},
        {"", 1, "فقط ريال سعودي واحد لا غير"},
        {"", 2, "فقط ريالان سعوديان لا غير"},
        {"", 3, "فقط ثلاثة ريالات سعودية لا غير"},
        {"", 10, "فقط عشرة ريالات سعودية لا غير"},
        {"", 11, "فقط أحد عشر ريالاً سعودياً لا غير"},
        {"", 12, "فقط اثنا عشر ريالاً سعودياً لا غير"},
        {"", 15, "فقط خمسة عشر ريالاً سعودياً لا غير"},
        {"", 19, "فقط تسعة عشر ريالاً سعودياً لا غير"},
        {"", 20, "فقط عشرون ريالاً سعودياً لا غير"},
        {"", 21, "فقط واحد وعشرون ريالاً سعودياً لا غير"},
        {"", 99, "فقط تسعة وتسعون ريالاً سعودياً لا غير"},
        {"", 100, "فقط مئة ريال سعودي لا غير"},
        {"", 101, "فقط مئة وواحد ريال سعودي لا غير"},
        {"", 102, "فقط مئة واثنان ريال سعودي لا غير"},
        {"", 103, "فقط مئة وثلاثة ريالات سعودية لا غير"},
        {"", 111, "فقط مئة وأحد عشر ريالاً سعودياً لا غير"},
        {"", 200, "فقط مئتا ريال سعودي لا غير"},
        {"", 300, "فقط ثلاثمئة ريال سعودي لا غير"},
        {"", 900, "فقط تسعمئة ريال سعودي لا غير"},
        {"", 1000, "فقط ألف ريال سعودي لا غير"},
        {"", 2000, "فقط ألفا ريال سعودي لا غير"},
        {"", 3000, "فقط ثلاثة آلاف ريال سعودي لا غير"},
        {"", 10000, "فقط عشرة آلاف ريال سعودي لا غير"},
        {"", 11000, "فقط أحد عشر ألف ريال سعودي لا غير"},
        {"", 12000, "فقط اثنا عشر ألف ريال سعودي لا غير"},
        {"", 100000, "فقط مئة ألف ريال سعودي لا غير"},
        {"", 200000, "فقط مئتا ألف ريال سعودي لا غير"},
        {"", 1000000, "فقط مليون ريال سعودي لا غير"},
        {"", 2000000, "فقط مليونا ريال سعودي لا غير"},
        {"", 3000000, "فقط ثلاثة ملايين ريال سعودي لا غير"},
        {"", 2500000, "فقط مليونان وخمسمئة ألف ريال سعودي لا غير"},
        {"", 1000000000, "فقط مليار ريال سعودي لا غير"},
        {"", 11000000000, "فقط أحد عشر مليار ريال سعودي لا غير"},
        {"", 1250.50, "فقط ألف ومئتان وخمسون ريالاً سعودياً وخمسون هللة لا غير"},
        {"", 1.5, "فقط ريال سعودي واحد وخمسون هللة لا غير"},
        {"", 2.02, "فقط ريالان سعوديان وهللتان لا غير"},
        {"", 0.01, "فقط هللة واحدة لا غير"},
        {"", 0.02, "فقط هللتان لا غير"},
        {"", 0.05, "فقط خمس هللات لا غير"},
        {"", 0.11, "فقط إحدى عشرة هللة لا غير"},
        {"", 0.21, "فقط إحدى وعشرون هللة لا غير"},
        {"", -15, "فقط سالب خمسة عشر ريالاً سعودياً لا غير"},
        // The largest amount written in words, then digits from 10^12 on.
        {"", 999999999999.99,
         "فقط تسعمئة وتسعة وتسعون ملياراً وتسعمئة وتسعة وتسعون مليوناً وتسعمئة وتسعة وتسعون ألفاً وتسعمئة وتسعة "
         "وتسعون ريالاً سعودياً وتسع وتسعون هللة لا غير"},
        {"", 1e12, "فقط 1000000000000 ريال سعودي لا غير"},
        {"", 1234567890123.45, "فقط 1234567890123 ريالاً سعودياً وخمس وأربعون هللة لا غير"},
        {"", 1e20, "فقط 100000000000000000000 ريال سعودي لا غير"},
        {"SYP", -7, "فقط سالب سبع ليرات سورية لا غير"},
        {"SYP", 1, "فقط ليرة سورية واحدة لا غير"},
        {"SYP", 3, "فقط ثلاث ليرات سورية لا غير"},
        {"SYP", 11, "فقط إحدى عشرة ليرة سورية لا غير"},
        {"ليرة", 0.5, "فقط خمسون قرشاً لا غير"},
        {"USD", 2, "فقط دولاران أمريكيان لا غير"},
        {"$", 0.03, "فقط ثلاثة سنتات لا غير"},
        {"درهم", 13, "فقط ثلاثة عشر درهماً إماراتياً لا غير"},
        {"EUR", 5, "فقط خمسة EUR لا غير"},
        {" sar ", 1, "فقط ريال سعودي واحد لا غير"},
        {"S.A.R", 1, "فقط ريال سعودي واحد لا غير"},
        {"ريال سعودي", 2, "فقط ريالان سعوديان لا غير"},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed currency and amount
    // tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(amountInWordsArabic(c.currency, c.amount), c.expected) << c.currency << " " << c.amount;
}

// The word "and" goes before a last part below one hundred, so 1005 reads "one thousand and five",
// while 1000100 has none before "one hundred". The noun is singular for exactly one: 1000001 still
// takes "Riyals", and so does zero.
TEST(AmountInWordsEnglish, WordsUnitsAndConjunctions) {
    // 21.01 splits into 21 and 1, so the riyals are plural and the halala singular. The capital
    // goes to the first word of the sentence, which is "Minus" for -7.
    const WordsCase cases[] = {
        {"", 1250.5, "One thousand two hundred and fifty Saudi Riyals and fifty halalas only"},
        {"", 1, "One Saudi Riyal only"},
        {"", 0, "Zero Saudi Riyals only"},
        {"", 1005, "One thousand and five Saudi Riyals only"},
        {"", 21.01, "Twenty-one Saudi Riyals and one halala only"},
        {"", 0.5, "Fifty halalas only"},
        {"", 115, "One hundred and fifteen Saudi Riyals only"},
        {"", 2500000, "Two million five hundred thousand Saudi Riyals only"},
        {"", 1000100, "One million one hundred Saudi Riyals only"},
        {"", 1000001, "One million and one Saudi Riyals only"},
        {"", 999999999999,
         "Nine hundred and ninety-nine billion nine hundred and ninety-nine million nine hundred and ninety-nine "
         "thousand nine hundred and ninety-nine Saudi Riyals only"},
        {"", 1e12, "1000000000000 Saudi Riyals only"},
        {"SYP", -7, "Minus seven Syrian Pounds only"},
        {"USD", 1.01, "One US Dollar and one cent only"},
        {"AED", 2, "Two UAE Dirhams only"},
        {"EUR", 5, "Five EUR only"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(amountInWordsEnglish(c.currency, c.amount), c.expected) << c.currency << " " << c.amount;
}

TEST(AmountInWords, NothingIsPrintedForInfinityAndNaN) {
    // NaN needs its own case because it compares false with any limit, so a plain "too large"
    // check would let it through to the digit code.
    for (double x : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(amountInWordsArabic("", x), "");
        EXPECT_EQ(amountInWordsEnglish("", x), "");
    }
}

// An unknown currency still fills the fields that the sentences need: the typed name stands in for
// the singular and for the English plural, and the hundredths get a general Arabic phrase and
// "cent".
TEST(CurrencyWords, FallbackKeepsTheTextAsTyped) {
    // The outer blanks go but the letter case stays, so "  Euro " becomes "Euro" and not "EURO".
    const CurrencyWords w = currencyWords("  Euro ");
    EXPECT_EQ(w.main.singular, "Euro");
    EXPECT_EQ(w.englishMainPlural, "Euro");
    EXPECT_EQ(w.sub.plural, "أجزاء من مئة");
    EXPECT_EQ(w.englishSubSingular, "cent");
    // These flags steer the numeral's gender. The halala is feminine, so 0.05 needs the feminine
    // five; the Syrian pound is feminine too, so 3 needs the feminine three.
    EXPECT_TRUE(currencyWords("رس").sub.feminine);
    EXPECT_TRUE(currencyWords("LS").main.feminine);
}

}  // namespace
}  // namespace tesvar
