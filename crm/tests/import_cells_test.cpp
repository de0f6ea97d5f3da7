/*
 * Checks, mostly through tables of input and expected output, how the text of imported cells
 * becomes dates, times, phone numbers and names. A typed value is first turned into text by
 * importCellString, and the parsers then work on that text alone. Unreadable input gives no value,
 * except in importDateTime, which falls back to the moment it is passed. importedDateProblem and
 * importedTimeProblem look at the same text and return the reason for a refusal, or nothing when
 * the cell is acceptable. No database is involved, and the tests share no state.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/format/utf8.h"
#include "crm/leads/import_cells.h"
#include "health/clinic/patient_row.h"

namespace tesvar {
namespace {

using Maybe = std::optional<std::string>;

// With slashes or dots the day comes first, so 5/3/2024 is 5 March. The order is swapped only
// where the second number cannot be a month, as in 3/25/2024; 25/13/2024 fits neither way and
// gives none.
TEST(ImportedCells, Dates) {
    struct Case {
        std::string in;
        Maybe out;
    };
    // A bare number is read as a spreadsheet's day count, where 45356 is 2024-03-05 and a
    // fraction, being the time of day, is dropped. The table fixes the limits: 20001 and 79999 are
    // taken, 20000 and 80000 are not.
    for (const Case& c : std::vector<Case>{
             {"2024-3-5", "2024-03-05"},
             {"2024-03-05T10:20:00", "2024-03-05"},
             {"5/3/2024", "2024-03-05"},
             {"5.3.2024", "2024-03-05"},
             {"3/25/2024", "2024-03-25"},
             {"25/13/2024", std::nullopt},
             {"45356", "2024-03-05"},
             {"45356.75", "2024-03-05"},
             {"20001", "1954-10-04"},
             {"79999", "2119-01-10"},
             {"20000", std::nullopt},
             {"80000", std::nullopt},
             {"", std::nullopt},
             {"   ", std::nullopt},
             {"abc", std::nullopt},
             // Dates the calendar does not have give none, so no impossible day reaches the booking.
             {"2024-02-31", std::nullopt},
             {"2023-02-29", std::nullopt},
             {"2024-02-29", "2024-02-29"},
             {"31/4/2024", std::nullopt},
             {"2024-0-10", std::nullopt},
         }) {
        EXPECT_EQ(parseImportedDate(c.in), c.out) << c.in;
    }
}

// A clock time is picked out of the surrounding text, padded to two digits and stripped of its
// seconds. Text without one is kept as it stands, up to 40 letters. The Arabic word for evening
// placed before 7:15 does not move it to 19:15.
TEST(ImportedCells, Times) {
    const std::string fifty(50, 'x');
    struct Case {
        std::string in;
        Maybe out;
    };
    for (const Case& c : std::vector<Case>{{"9:30", "09:30"},
                                           {"14:05:33", "14:05"},
                                           {"مساءً 7:15", "07:15"},
                                           {fifty, std::string(40, 'x')},
                                           {"بعد العصر", "بعد العصر"},
                                           {"", std::nullopt}}) {
        EXPECT_EQ(normalizeImportedTime(c.in), c.out) << c.in;
    }
    // A cut counts letters, not bytes.
    std::string arabic;
    // This letter takes two bytes in UTF-8, so the text has 50 letters in 100 bytes. A cut at 40
    // bytes would leave only 20 letters.
    for (int i = 0; i < 50; ++i) arabic += "ع";
    const Maybe cut = normalizeImportedTime(arabic);
    // Stops the test here when there is no value, since the next line reads through the optional.
    ASSERT_TRUE(cut);
    EXPECT_EQ(utf8::length(*cut), 40u);
}

// The word null, as exports write it for an empty field, counts as no value, just like empty text.
// Anything else is trimmed and cut to the limit given by the caller.
TEST(ImportedCells, CellTextCutsWholeLetters) {
    EXPECT_EQ(importCellText("null", 80), std::nullopt);
    EXPECT_EQ(importCellText("", 80), std::nullopt);
    EXPECT_EQ(importCellText("  x ", 80), "x");
    EXPECT_EQ(importCellText(std::string(100, 'a'), 80), std::string(80, 'a'));
    std::string name;
    for (int i = 0; i < 100; ++i) name += "م";
    const Maybe cut = importCellText(name, 80);
    ASSERT_TRUE(cut);
    EXPECT_EQ(utf8::length(*cut), 80u);
    EXPECT_EQ(cut->size(), 160u);  // two bytes a letter: the cut ends on a letter's boundary
}

// The result has no fraction and no offset. A missing time becomes midnight, while a cell without
// a readable date takes the passed moment, here with its .123 removed.
TEST(ImportedCells, DateTimes) {
    const std::string now = "2025-06-15T10:30:00.123";
    struct Case {
        std::string in, out;
    };
    // Worked cases: the .75 of a day count is 18 hours, so 18:00. On the twelve-hour clock 12:05
    // AM is 00:05 and 12:05 pm stays 12:05. With an offset, 10:00+05:30 is 04:30 UTC and so 07:30
    // in Riyadh, and 00:30+14:00 on 1 March is 10:30 UTC on 29 February, so the date moves back
    // too. A time without an offset is kept unchanged.
    for (const Case& c : std::vector<Case>{
             {"2024-03-05 14:30", "2024-03-05T14:30:00"},
             {"05/03/2024 9:05:07", "2024-03-05T09:05:07"},
             {"2024-03-05", "2024-03-05T00:00:00"},
             {"abc", "2025-06-15T10:30:00"},
             {"", "2025-06-15T10:30:00"},
             // The time that follows a short date is read whole.
             {"5/3/2024 14:30", "2024-03-05T14:30:00"},
             {"2024-3-5 9:05", "2024-03-05T09:05:00"},
             {"45356.75", "2024-03-05T18:00:00"},
             {"45356", "2024-03-05T00:00:00"},
             // The twelve-hour clock, in English and Arabic.
             {"2024-03-05 2:30 PM", "2024-03-05T14:30:00"},
             {"05/03/2024 11:45:10 PM", "2024-03-05T23:45:10"},
             {"2024-03-05 12:05 AM", "2024-03-05T00:05:00"},
             {"2024-03-05 12:05 pm", "2024-03-05T12:05:00"},
             {"2024-03-05 9:05 a.m.", "2024-03-05T09:05:00"},
             {"2024-03-05 2:30 م", "2024-03-05T14:30:00"},
             {"٠٥/٠٣/٢٠٢٤ ١١:٤٥ ص", "2024-03-05T11:45:00"},
             {"2024-03-05 8:00 مساءً", "2024-03-05T20:00:00"},
             // UTC and offsets brought to Riyadh time (UTC+3), the date moving with them.
             {"2024-03-05T10:00:00Z", "2024-03-05T13:00:00"},
             {"2024-03-05T10:00:00.250Z", "2024-03-05T13:00:00"},
             {"2024-03-05T22:30:00Z", "2024-03-06T01:30:00"},
             {"2024-03-05T10:00:00+03:00", "2024-03-05T10:00:00"},
             {"2024-03-05T10:00:00+0530", "2024-03-05T07:30:00"},
             {"2024-03-01T01:00:00-05:00", "2024-03-01T09:00:00"},
             {"2024-03-01T00:30:00+14:00", "2024-02-29T13:30:00"},
             {"2024-03-05 2:30 PM +02:00", "2024-03-05T15:30:00"},
             {"2024-03-05 14:30 - اتصل", "2024-03-05T14:30:00"},
         }) {
        EXPECT_EQ(importDateTime(c.in, now), c.out) << c.in;
    }
}

// The reason quotes the cell as it was typed and, for a bad time, repeats the part that was read
// as the time. The marker is shown in its English form there, so 0:30 ص appears as 0:30 AM.
TEST(ImportedCells, DatesThatAreNoGregorianDateAreRefusedWithTheirReason) {
    struct Case {
        std::string in;
        Maybe reason;  // none: taken
    };
    // Year 1446 gets the message about Hijri dates, while 1066 is only called no valid Gregorian
    // date. With a marker the hour has to lie between 1 and 12, so 13:30 PM and 0:30 AM fail. An
    // offset of -14:00 is accepted, but -14:30, +25:00 and +03:75 are not.
    for (const Case& c : std::vector<Case>{
             {"", std::nullopt},
             {"2024-03-05T10:20:00", std::nullopt},
             {"2024-02-29 23:59:59", std::nullopt},
             {"5/3/2024 9:05", std::nullopt},
             {"45356.75", std::nullopt},
             {"٢٠٢٤-٠٣-٠٥", std::nullopt},
             {"2024-03-05T25:61:00", "«2024-03-05T25:61:00» فيه وقت غير صحيح (25:61:00)"},
             {"2024-03-05 23:60", "«2024-03-05 23:60» فيه وقت غير صحيح (23:60)"},
             {"1446-09-01", "«1446-09-01» تاريخ هجري — يُقبل التاريخ الميلادي وحده (مثل 2025-03-01)"},
             {"01/09/1446", "«01/09/1446» تاريخ هجري — يُقبل التاريخ الميلادي وحده (مثل 2025-03-01)"},
             {"2024-02-30", "«2024-02-30» ليس تاريخاً ميلادياً صحيحاً"},
             {"2023-02-29", "«2023-02-29» ليس تاريخاً ميلادياً صحيحاً"},
             {"2024-13-01", "«2024-13-01» ليس تاريخاً ميلادياً صحيحاً"},
             {"1066-10-14", "«1066-10-14» ليس تاريخاً ميلادياً صحيحاً"},
             {"أمس", "«أمس» ليس تاريخاً"},
             {"12345", "«12345» ليس تاريخاً"},
             {"2024-03-05 2:30 PM", std::nullopt},
             {"2024-03-05 2:30 م", std::nullopt},
             {"2024-03-05T10:00:00-14:00", std::nullopt},
             {"2024-03-05 13:30 PM", "«2024-03-05 13:30 PM» فيه وقت غير صحيح (13:30 PM)"},
             {"2024-03-05 0:30 ص", "«2024-03-05 0:30 ص» فيه وقت غير صحيح (0:30 AM)"},
             {"2024-03-05T10:00:00+25:00", "«2024-03-05T10:00:00+25:00» فيه وقت غير صحيح (10:00:00+25:00)"},
             {"2024-03-05T10:00:00-14:30", "«2024-03-05T10:00:00-14:30» فيه وقت غير صحيح (10:00:00-14:30)"},
             {"2024-03-05T10:00:00+03:75", "«2024-03-05T10:00:00+03:75» فيه وقت غير صحيح (10:00:00+03:75)"},
         }) {
        EXPECT_EQ(importedDateProblem(c.in), c.reason) << c.in;
    }
    EXPECT_EQ(parseImportedDate("٢٠٢٤-٠٣-٠٥"), "2024-03-05");
    // Words without a clock time are no problem, because normalizeImportedTime keeps them as text.
    // Only something shaped like a time with impossible numbers, such as 25:61, is refused.
    EXPECT_EQ(importedTimeProblem("مساءً 7:15"), std::nullopt);
    EXPECT_EQ(importedTimeProblem("بعد العصر"), std::nullopt);
    EXPECT_EQ(importedTimeProblem("25:61"), "«25:61» ليس وقتاً صحيحاً (25:61)");
    EXPECT_EQ(importedTimeProblem("13:15 م"), "«13:15 م» ليس وقتاً صحيحاً (13:15 PM)");
    // A marker after the time does count: 7:15 م becomes 19:15, and 12:40 AM becomes 00:40.
    EXPECT_EQ(normalizeImportedTime("7:15 م"), "19:15");
    EXPECT_EQ(normalizeImportedTime("12:40 AM"), "00:40");
}

// Saudi mobiles end up in the local form beginning with 05, whether they came with +966, 00966, no
// prefix at all, or the .0 of a numeric cell. A foreign number loses only its plus sign, and a
// number too short to be a mobile is passed through unchanged.
TEST(ImportedCells, Phones) {
    struct Case {
        std::string in, out;
    };
    for (const Case& c : std::vector<Case>{{"+966 55 123 4567", "0551234567"},
                                           {"00966551234567", "0551234567"},
                                           {"0551234567", "0551234567"},
                                           {"551234567", "0551234567"},
                                           {"966551234567.0", "0551234567"},
                                           {"+447911123456", "447911123456"},
                                           {"12345", "12345"},
                                           {"", ""}}) {
        EXPECT_EQ(normalizeImportedPhone(c.in), c.out) << c.in;
    }
}

// These follow a cell through both steps, from typed value to text to result. A phone number
// stored as a floating-point value must not lose digits or turn into an exponent on the way, or
// the phone parser could not recognise it.
TEST(ImportedCells, CellValuesAsText) {
    EXPECT_EQ(importCellString(Value()), "");
    EXPECT_EQ(importCellString(Value(std::int64_t{45356})), "45356");
    EXPECT_EQ(parseImportedDate(importCellString(Value(45356.75))), "2024-03-05");
    EXPECT_EQ(normalizeImportedPhone(importCellString(Value(966551234567.0))), "0551234567");
}

// A word made only of stretching marks, or a lone hamza, has no Latin letters to give. It must
// vanish together with its blank, otherwise two blanks would remain between the names or one at
// the start.
TEST(LatinNames, WordsOfDroppedMarksLeaveNoDoubleBlank) {
    EXPECT_EQ(transliterateArabicName("علي ـــ عمر"), "Ali Omar");
    EXPECT_EQ(transliterateArabicName("ء علي"), "Ali");
    EXPECT_EQ(transliterateArabicName("محمد بن عبدالله"), "Mohammed bin Abdullah");
    EXPECT_EQ(transliterateArabicName("  علي   عمر "), "Ali Omar");
}

}  // namespace
}  // namespace tesvar
