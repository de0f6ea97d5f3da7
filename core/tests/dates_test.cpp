/*
 * Checks how dates are typed, stored, shown and counted. Typed text is normalised to
 * year-month-day, and the formatters and day arithmetic work on that form or on a DateTime. Day
 * steps go through a count of days since 1970 instead of hours, which is tested under a zone with
 * summer time. Tests that need a known zone share a fixture that changes the process-wide TZ
 * setting and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/dates/dates.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

// The year may come first or last; when it is last, the day leads, so 5.3.2024 is 5 March. Month
// and day are padded to two digits, and a valid time after the date is kept as typed. Refused text
// gives nullopt and doesn't throw, so the caller decides what to tell the user.
TEST(NormalizeDateText, TypedFormsBecomeStoredDates) {
    // Arabic-Indic digits become ASCII and invisible direction marks are dropped, since pasted
    // text often carries them. Years 1899 and 3000 lie outside the accepted range. "2024-03-051"
    // is refused as a whole and not read as the 5th with a stray digit.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"\u0662\u0660\u0662\u0664/\u0663/\u0665", "2024-03-05"},
        {"5.3.2024", "2024-03-05"},
        {"05/03/2024", "2024-03-05"},
        {"2024-3-5", "2024-03-05"},
        {"2024.03.05", "2024-03-05"},
        {"  2024-03-05  ", "2024-03-05"},
        {"\u200F2024-03-05\u200E", "2024-03-05"},
        {"\u20662024-03-05\u2069", "2024-03-05"},
        {"2024-03-05 14:30", "2024-03-05 14:30"},
        {"2024-03-05T14:30:15.123", "2024-03-05T14:30:15.123"},
        {"2024-02-29", "2024-02-29"},
        {"2024-13-01", std::nullopt},
        {"1899-01-01", std::nullopt},
        {"3000-01-01", std::nullopt},
        {"2023-02-29", std::nullopt},
        {"31/04/2024", std::nullopt},
        {"20240305", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"tomorrow", std::nullopt},
        {"2024/03/05/01", std::nullopt},
        {"2024-03-051", std::nullopt},
        // Only a valid time may follow the date.
        {"2024-03-05abc", std::nullopt},
        {"2024-03-05 99:99", std::nullopt},
        {"2024-03-05 14:30 x", std::nullopt},
        {"2024-03-05T25:00", std::nullopt},
        {"2024-03-05 ", "2024-03-05"},  // trailing blank is trimmed first
    };
    for (const auto& [in, expected] : cases) EXPECT_EQ(normalizeDateText(in), expected) << in;
    EXPECT_EQ(normalizeDateText(std::nullopt), std::nullopt);
}

TEST(DateFormatters, FixedPatternsWithAsciiDigits) {
    // The fields run from year down to milliseconds. The minutes format cuts the 9 seconds and 123
    // milliseconds off without rounding.
    const DateTime m{2024, 3, 5, 14, 7, 9, 123};
    EXPECT_EQ(formatIsoDate(m), "2024-03-05");
    EXPECT_EQ(formatDateTimeMinutes(m), "2024-03-05 14:07");
    // A missing value, whether nullopt or nullptr, is shown as empty text, so callers can format
    // an unset date without checking it first.
    EXPECT_EQ(formatIsoDate(std::nullopt), "");
    EXPECT_EQ(formatIsoDate(nullptr), "");
    EXPECT_EQ(formatDateTimeMinutes(nullptr), "");
    EXPECT_EQ(formatTime12h(nullptr), "");
    EXPECT_EQ(formatDateTimeMinutes(std::nullopt), "");
    // Hour 0 and hour 12 both show as 12 and differ only in the suffix; from 13 on, 12 is taken
    // off, so 13:01 becomes 1:01. The hour isn't padded, but the minutes are.
    const std::pair<DateTime, std::string> times[] = {
        {{2024, 1, 1, 0, 5}, "12:05 ص"},
        {{2024, 1, 1, 12, 0}, "12:00 م"},
        {{2024, 1, 1, 23, 59}, "11:59 م"},
        {{2024, 1, 1, 9, 30}, "9:30 ص"},
        {{2024, 1, 1, 13, 1}, "1:01 م"},
    };
    for (const auto& [t, expected] : times) EXPECT_EQ(formatTime12h(t), expected);
    EXPECT_EQ(formatTime12h(std::nullopt), "");
    // The seconds and fraction are cut and the T turns into a blank; a date without a time passes
    // through unchanged.
    EXPECT_EQ(shortDateTime("2024-03-05T14:30:15.123"), "2024-03-05 14:30");
    EXPECT_EQ(shortDateTime("2024-03-05"), "2024-03-05");
    EXPECT_EQ(shortDateTime(nullptr), "");
    // These read the running clock, so only the length and the place of the T can be checked, not
    // the value.
    EXPECT_EQ(todayIsoDate().size(), 10u);
    EXPECT_EQ(nowIsoSeconds().size(), 19u);
    EXPECT_EQ(nowIsoSeconds()[10], 'T');
    // The date and time to the second take 19 characters. A point and three digits make 23 when
    // the moment falls on a whole millisecond; otherwise six digits make 26.
    const std::size_t stampLength = nowIsoText().size();
    EXPECT_TRUE(stampLength == 23u || stampLength == 26u) << stampLength;
    // The typed text is trimmed and wrapped in direction isolates, which keep Latin letters and
    // digits in their own order inside the Arabic sentence.
    EXPECT_EQ(invalidDateMessage("  x "), "تاريخ غير صالح «\u2068x\u2069» — اكتبه مثل \u2068" + todayIsoDate() + "\u2069");
}

TEST(DateArithmetic, CountsCalendarDays) {
    // The time is dropped without rounding, so one second before midnight still belongs to the
    // 5th.
    EXPECT_EQ(parseShortDate("2024-03-05T23:59:59"), (DateTime{2024, 3, 5}));
    EXPECT_EQ(addDaysIso("2024-02-28", 1), "2024-02-29");
    EXPECT_EQ(addDaysIso("2024-03-01", -1), "2024-02-29");
    EXPECT_EQ(addDaysIso("2023-12-31", 1), "2024-01-01");
    // 26 days lead from 5 March to the 31st and the other 4 into April. The time in the input
    // neither shifts the result nor appears in it.
    EXPECT_EQ(addDaysIso("2024-03-05 10:00", 30), "2024-04-04");
    EXPECT_EQ(addDaysIso("2024-01-01", 366), "2025-01-01");
    EXPECT_EQ(addDaysIsoDate("2024-03-05T10:00:00", 2), "2024-03-07");
    // A valid time after the date is ignored, but other trailing text throws, so a mistyped date
    // can't slip into a calculation.
    EXPECT_THROW(addDaysIsoDate("2024-03-05 garbage", 1), ValidationError);
    EXPECT_THROW(parseShortDate("tomorrow"), ValidationError);
    // An impossible day is refused instead of being rolled over into March.
    EXPECT_THROW(addDaysIso("2024-02-30", 1), ValidationError);

    std::vector<std::string> days;
    for (const std::string& d : isoDatesInclusive("2024-02-27", "2024-03-01")) days.push_back(d);
    EXPECT_EQ(days, (std::vector<std::string>{"2024-02-27", "2024-02-28", "2024-02-29", "2024-03-01"}));

    days.clear();
    for (const std::string& d : isoDatesInclusive("2024-03-01", "2024-03-01")) days.push_back(d);
    EXPECT_EQ(days, (std::vector<std::string>{"2024-03-01"}));

    days.clear();
    // An end before the start gives an empty range, not an error and not a backwards count.
    for (const std::string& d : isoDatesInclusive("2024-03-02", "2024-03-01")) days.push_back(d);
    EXPECT_TRUE(days.empty());
}

// Under a zone with summer time, local midnight plus 24 hours is not always the next day; the helpers must
// still step one calendar day at a time.
class SummerTimeZone : public ::testing::Test {
protected:
    // Changes TZ for the whole process, so TearDown has to undo it before another test reads local
    // time.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied into a string because the pointer from getenv may no longer be valid once setenv
        // has changed the variable.
        if (tz) saved_ = tz;
        had_ = tz != nullptr;
        setenv("TZ", "Europe/London", 1);
        // Makes the C library read the new TZ at once; without it, local time may go on using the
        // old zone.
        tzset();
    }
    // Runs after a failed ASSERT too, so one failing test doesn't leave London time to the tests
    // after it.
    void TearDown() override {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    // Tells an unset TZ from one set to an empty text, which mean different things to the C
    // library; the saved string alone would look the same for both.
    bool had_ = false;
};

TEST_F(SummerTimeZone, DayStepsCrossTheClockChange) {
    // This day has 25 hours in London, so midnight plus 24 hours is 23:00 on the same date, and a
    // step counted in hours would return 2024-10-27 again.
    EXPECT_EQ(addDaysIso("2024-10-27", 1), "2024-10-28");  // the autumn change in London
    EXPECT_EQ(addDaysIso("2024-03-31", 1), "2024-04-01");  // the spring change
    EXPECT_EQ(addDaysIso("2024-10-28", -1), "2024-10-27");
    int count = 0;
    for (const std::string& d : isoDatesInclusive("2024-10-25", "2024-11-02")) {
        // A range that got stuck on the 25-hour day would loop forever. The limit lies well above
        // the 9 expected days and turns that into a failure.
        ASSERT_LT(++count, 20) << "range stalled at " << d;
    }
    EXPECT_EQ(count, 9);
    count = 0;
    // Counts across the 23-hour day: 29, 30 and 31 March, then 1 and 2 April.
    for ([[maybe_unused]] const std::string& d : isoDatesInclusive("2024-03-29", "2024-04-02")) ++count;
    EXPECT_EQ(count, 5);
}

TEST(Calendar, MonthLengthsAndLeapYears) {
    struct Case {
        int year, month, days;
    };
    const Case cases[] = {
        {2024, 1, 31}, {2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28},  // a century is no leap year
        {2000, 2, 29},                                                 // unless it divides by 400
        {2100, 2, 28}, {2024, 4, 30}, {2024, 6, 30}, {2024, 9, 30}, {2024, 11, 30}, {2024, 12, 31},
        {2024, 0, 0},  {2024, 13, 0},  // no month: no days, never an index past the table
    };
    for (const Case& c : cases) {
        EXPECT_EQ(daysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
        // For a month that doesn't exist, days is 0, so this asks for day 0 of month 0 or 13 and
        // expects a refusal; the next check asks for day 1 of it.
        EXPECT_EQ(isCalendarDay(c.year, c.month, c.days), c.days > 0) << c.year << "-" << c.month;
        EXPECT_FALSE(isCalendarDay(c.year, c.month, c.days + 1)) << c.year << "-" << c.month;
    }
    EXPECT_TRUE(isLeapYear(2024));
    EXPECT_TRUE(isLeapYear(2000));
    EXPECT_FALSE(isLeapYear(1900));
    EXPECT_FALSE(isLeapYear(2023));
    EXPECT_FALSE(isCalendarDay(2024, 3, 0));
    EXPECT_EQ(isoDateText(2024, 3, 5), "2024-03-05");
    // The year is padded to four digits, which keeps the texts in date order when they are sorted
    // as strings.
    EXPECT_EQ(isoDateText(999, 12, 31), "0999-12-31");
}

// Every day from 1900 to 2100 goes through days-since-1970 and back unchanged, and one step is one day.
TEST(Calendar, CivilDaysRoundTripEveryDay) {
    // Counts up by one for each calendar day walked, independently of the conversion. A gap or
    // overlap at a month's end would show against it, even if both conversions shared the mistake
    // and the round trip still worked.
    std::int64_t expected = daysFromCivil(1900, 1, 1);
    for (int y = 1900; y <= 2100; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= daysInMonth(y, m); ++d) {
                const std::int64_t days = daysFromCivil(y, m, d);
                // ASSERT stops at the first wrong day; otherwise one slip would be reported again
                // for each later day.
                ASSERT_EQ(days, expected) << y << "-" << m << "-" << d;
                const DateTime back = civilFromDays(days);
                ASSERT_EQ(back, (DateTime{y, m, d})) << y << "-" << m << "-" << d;
                ++expected;
            }
    EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
}

// The clock's text forms of one fixed moment, read in a known zone.
TEST_F(SummerTimeZone, ClockFormsOfOneMoment) {
    using namespace std::chrono;
    // 2024-07-01 09:05:07.042017 UTC is 10:05:07 in London (summer time).
    const system_clock::time_point at = system_clock::time_point(seconds(1719824707)) + microseconds(42017);
    // 09:05 UTC is still the same date in London. The fraction is cut to what each form shows:
    // none, .042, or the full .042017.
    EXPECT_EQ(localIsoDate(at), "2024-07-01");
    EXPECT_EQ(localIsoSeconds(at), "2024-07-01T10:05:07");
    EXPECT_EQ(localIsoMilliseconds(at), "2024-07-01T10:05:07.042");
    EXPECT_EQ(localIsoTimestamp(at), "2024-07-01T10:05:07.042017");
    // Whole milliseconds keep the short form; a moment before 1970 still reads forward in time.
    EXPECT_EQ(localIsoTimestamp(system_clock::time_point(seconds(1719824707)) + milliseconds(5)),
              "2024-07-01T10:05:07.005");
    // One millisecond before 1970 must be floored to second -1 plus 999 ms; cutting towards zero
    // would leave a negative fraction. London was an hour ahead of UTC that winter, hence
    // 00:59:59.
    EXPECT_EQ(localIsoMilliseconds(system_clock::time_point(milliseconds(-1))), "1970-01-01T00:59:59.999");
}

// Unlike normalizeDateText, this reader also takes the compact form 20240310. Text after the date
// that isn't a time gives nullopt.
TEST(IsoReading, AcceptsDatesAndMomentsAndRefusesRolledOverFields) {
    EXPECT_EQ(parseIsoDateTime("2024-03-10 09:00"), (DateTime{2024, 3, 10, 9, 0}));
    // The fraction is read as a decimal part, so .5 means 500 milliseconds and not 5.
    EXPECT_EQ(parseIsoDateTime("2024-03-10T09:00:30.5"), (DateTime{2024, 3, 10, 9, 0, 30, 500}));
    EXPECT_EQ(parseIsoDateTime("20240310"), (DateTime{2024, 3, 10}));
    EXPECT_EQ(parseIsoDateTime("2024-02-30"), std::nullopt);
    EXPECT_EQ(parseIsoDateTime("2024-03-10X"), std::nullopt);
    EXPECT_EQ(parseIsoDateTime("tomorrow"), std::nullopt);
    // Weekdays run from Monday as 1 to Sunday as 7.
    EXPECT_EQ(isoWeekday({2024, 3, 4}), 1);
    EXPECT_EQ(isoWeekday({2024, 3, 10}), 7);
    EXPECT_EQ(isoWeekday({1970, 1, 1}), 4);
    // This day has number -1. The % operator gives a negative remainder for it, so the weekday
    // needs a correction to come out as Wednesday, 3.
    EXPECT_EQ(isoWeekday({1969, 12, 31}), 3);
    // Goes far past the years walked above, down to about 2190 years before 1970 and up to the end
    // of 9999. Negative day numbers need division that rounds down, or the conversions disagree.
    for (std::int64_t d : {-800000, -1, 0, 1, 19000, 2932896}) {
        const DateTime c = civilFromDays(d);
        EXPECT_EQ(daysFromCivil(c.year, c.month, c.day), d);
    }
}

}  // namespace
}  // namespace tesvar
