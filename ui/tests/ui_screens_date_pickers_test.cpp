#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "core/state/status_colors.h"

#include "core/text/translation.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/state/date_rules.h"

namespace tesvar {
namespace {

const QDate kToday(2024, 3, 15);

TEST(DateRules, ReadsDatesAndMomentsAndRefusesDaysOutsideTheCalendar) {
    struct Case {
        const char* text;
        std::optional<QDate> day;
    };
    const std::vector<Case> cases = {
        {"2024-03-05", QDate(2024, 3, 5)},
        {" 2024-03-05 14:30 ", QDate(2024, 3, 5)},
        {"2024-03-05T14:30:15.123", QDate(2024, 3, 5)},
        {"2024-02-29", QDate(2024, 2, 29)},
        {"2024-02-30", std::nullopt},
        {"2023-02-29", std::nullopt},
        {"2024-03-05abc", std::nullopt},
        {"2024-03-05 99:99", std::nullopt},
        {"tomorrow", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readTextAsDate(QString::fromUtf8(c.text)), c.day);
    }
}

TEST(DateRules, TheThreePickersOpenOnTheirRangeAndInitialDay) {
    auto plain = pickDateTextRequest(QString("2024-02-30"), kToday);
    EXPECT_EQ(plain.first, QDate(1900, 1, 1));
    EXPECT_EQ(plain.last, QDate(2100, 1, 1));
    EXPECT_EQ(plain.initial, kToday);
    EXPECT_EQ(pickDateTextRequest(QString("كلمة"), kToday).initial, kToday);
    EXPECT_EQ(pickDateTextRequest(std::nullopt, kToday).initial, kToday);
    EXPECT_EQ(pickDateTextRequest(QString("2024-03-05 14:30"), kToday).initial, QDate(2024, 3, 5));
    // A stored day outside the range opens on the nearest day the picker allows.
    EXPECT_EQ(pickDateTextRequest(QString("1850-06-01"), kToday).initial, QDate(1900, 1, 1));
    EXPECT_EQ(pickDateTextRequest(QString("2500-06-01"), kToday).initial, QDate(2100, 1, 1));

    auto from = pickDateTextFromRequest(QString("2019-06-01"), std::nullopt, kToday);
    EXPECT_EQ(from.first, QDate(2020, 1, 1));
    EXPECT_EQ(from.initial, QDate(2020, 1, 1));
    auto departure = pickDateTextFromRequest(std::nullopt, QString("2025-03-11"), kToday);
    EXPECT_EQ(departure.first, QDate(2025, 3, 11));
    EXPECT_EQ(departure.initial, QDate(2025, 3, 11));

    auto hr = pickDateIntoControllerRequest("٥/٣/٢٠٢٤", kToday);
    EXPECT_EQ(hr.first, QDate(1940, 1, 1));
    EXPECT_EQ(hr.initial, QDate(2024, 3, 5));
    EXPECT_EQ(pickDateIntoControllerRequest("31/04/2024", kToday).initial, kToday);
}

TEST(DateRules, TypedDatesAreNormalised) {
    EXPECT_EQ(normalizeTypedDate("٢٠٢٤/٣/٥"), QString("2024-03-05"));
    EXPECT_EQ(normalizeTypedDate("5.3.2024"), QString("2024-03-05"));
    EXPECT_EQ(normalizeTypedDate("2024-03-05 14:30"), QString("2024-03-05 14:30"));
    EXPECT_EQ(normalizeTypedDate("1899-01-01"), std::nullopt);
    EXPECT_EQ(normalizeTypedDate("20240305"), std::nullopt);
    EXPECT_EQ(isoDateText(QDate(987, 1, 2)), "0987-01-02");
}

TEST(DateRules, MonthAndYearToDate) {
    EXPECT_EQ(monthToDatePeriod(isoDateText(kToday).toStdString()).from, "2024-03-01");
    EXPECT_EQ(monthToDatePeriod(isoDateText(kToday).toStdString()).to, "2024-03-15");
    EXPECT_EQ(yearToDatePeriod(isoDateText(kToday).toStdString()).from, "2024-01-01");
    EXPECT_EQ(yearToDatePeriod(isoDateText(kToday).toStdString()).to, "2024-03-15");
    EXPECT_EQ(time12hText(QTime(0, 5)), "12:05 ص");
    EXPECT_EQ(time12hText(QTime(12, 0)), "12:00 م");
    EXPECT_EQ(time12hText(QTime(23, 59)), "11:59 م");
}

struct Driver {
    std::optional<DatePickRequest> asked;
    std::optional<QDate> answer;
    DatePickerDriver previous;
    Driver() {
        previous = setDatePickerDriver([this](QWidget*, const DatePickRequest& r) {
            asked = r;
            return answer;
        });
    }
    ~Driver() { setDatePickerDriver(previous); }
};

TEST(DatePickers, ResultsAreIsoTextsAndCancelGivesNone) {
    Driver d;
    d.answer = QDate(2024, 7, 9);
    EXPECT_EQ(pickDateText(nullptr, QString("2024-07-01")), QString("2024-07-09"));
    d.answer = std::nullopt;
    EXPECT_EQ(pickDateText(nullptr, QString("2024-07-01")), std::nullopt);
}

TEST(DatePickers, ADepartureCannotComeBeforeTheDayAfterArrival) {
    Driver d;
    d.answer = QDate(2025, 3, 5);  // a picker that ignored its range
    const auto picked = pickDateTextFrom(nullptr, std::nullopt, QString("2025-03-11"));
    ASSERT_TRUE(picked);
    EXPECT_GE(*picked, QString("2025-03-11"));
}

TEST(DatePickers, ThePickedDayReplacesTheFieldTextInOneChange) {
    Driver d;
    QLineEdit field("٥/٣/٢٠٢٤");
    QSignalSpy changes(&field, &QLineEdit::textChanged);
    d.answer = QDate(2024, 3, 5);
    pickDateIntoController(nullptr, &field);
    ASSERT_TRUE(d.asked);
    EXPECT_EQ(d.asked->initial, QDate(2024, 3, 5));
    EXPECT_EQ(field.text(), "2024-03-05");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(field.hasSelectedText());
    d.answer = std::nullopt;
    pickDateIntoController(nullptr, &field);
    EXPECT_EQ(changes.count(), 1);
}

TEST(DatePickerDialog, ShowsTheRangeAndAsciiDigitsInBothLanguages) {
    DatePickerDialog dialog(nullptr, {QDate(1900, 1, 1), QDate(2024, 3, 5), QDate(2100, 1, 1)});
    EXPECT_EQ(dialog.calendar()->minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(dialog.calendar()->maximumDate(), QDate(2100, 1, 1));
    EXPECT_EQ(dialog.chosenDay(), QDate(2024, 3, 5));
    const QLocale arabic = dialog.calendar()->locale();
    EXPECT_EQ(arabic.language(), QLocale::Arabic);
    EXPECT_EQ(arabic.zeroDigit(), "0");
    EXPECT_EQ(arabic.toString(QDate(2024, 3, 5), "d/M/yyyy"), "5/3/2024");
    EXPECT_EQ(arabic.monthName(3), "مارس");
    // The Saudi week: from Sunday, with Friday and Saturday marked as the weekend and Sunday a work day.
    QCalendarWidget* calendar = dialog.calendar();
    EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Sunday);
    const QColor weekend = calendar->weekdayTextFormat(Qt::Friday).foreground().color();
    EXPECT_EQ(calendar->weekdayTextFormat(Qt::Saturday).foreground().color(), weekend);
    EXPECT_NE(calendar->weekdayTextFormat(Qt::Sunday).foreground().color(), weekend);
    EXPECT_NE(calendar->weekdayTextFormat(Qt::Thursday).foreground().color(), weekend);
    setUiLanguage("en");
    EXPECT_EQ(DatePickerDialog::calendarLocale().language(), QLocale::English);
    setUiLanguage("ar");
}

}  // namespace
}  // namespace tesvar
