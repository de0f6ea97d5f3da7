/*
 * Checks how days are read, picked and typed, from plain text rules up to a live date field. The
 * rule tests pass a fixed today to functions that return a first, initial and last day. The picker
 * tests replace the dialog with a driver that records such a request and returns a prepared
 * answer, so nothing waits for a user. The field test types into a QDateEdit, moves the focus
 * away, and then reads the day, the message and the refusal. The driver and the interface language
 * are shared by the process, so a test that changes one puts it back.
 */
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDateEdit>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

#include "core/state/status_colors.h"

#include "core/dates/dates.h"
#include "core/format/sentence.h"
#include "core/text/translation.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/date_rules.h"

namespace tesvar {
namespace {

// Passed in instead of the clock so that results do not change from day to day. Being in
// mid-March, it differs from both the first of its month and the first of its year.
const QDate kToday(2024, 3, 15);

TEST(DateRules, ReadsDatesAndMomentsAndRefusesDaysOutsideTheCalendar) {
    struct Case {
        const char* text;
        std::optional<QDate> day;
    };
    // Spaces around the text are ignored and a time is dropped, but the time must still be a real
    // one: 14:30 is accepted and 99:99 refuses the whole text. 29 February passes in 2024 and
    // fails in 2023.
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
    // 30 February does not exist, so the text counts as unreadable and the picker opens on today,
    // as it does for a word or for no text.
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

    // This picker starts at 2020, so a day in 2019 is raised to the first day allowed.
    auto from = pickDateTextFromRequest(QString("2019-06-01"), std::nullopt, kToday);
    EXPECT_EQ(from.first, QDate(2020, 1, 1));
    EXPECT_EQ(from.initial, QDate(2020, 1, 1));
    // The second argument is the earliest day allowed and replaces the 2020 start. Today, in 2024,
    // lies before it, so the picker opens on that earliest day.
    auto departure = pickDateTextFromRequest(std::nullopt, QString("2025-03-11"), kToday);
    EXPECT_EQ(departure.first, QDate(2025, 3, 11));
    EXPECT_EQ(departure.initial, QDate(2025, 3, 11));

    // Day first and in Arabic-Indic digits, and still read as 5 March. 31 April below does not
    // exist and falls back to today.
    auto hr = pickDateIntoControllerRequest("٥/٣/٢٠٢٤", kToday);
    EXPECT_EQ(hr.first, QDate(1940, 1, 1));
    EXPECT_EQ(hr.initial, QDate(2024, 3, 5));
    EXPECT_EQ(pickDateIntoControllerRequest("31/04/2024", kToday).initial, kToday);
}

TEST(DateRules, TypedDatesAreNormalised) {
    // A four-digit first part is taken as the year; otherwise the day comes first, so 5.3.2024 is
    // 5 March. Short parts are padded with zeros.
    EXPECT_EQ(normalizeTypedDate("٢٠٢٤/٣/٥"), QString("2024-03-05"));
    EXPECT_EQ(normalizeTypedDate("5.3.2024"), QString("2024-03-05"));
    // A time that came with the date is kept here, unlike in readTextAsDate.
    EXPECT_EQ(normalizeTypedDate("2024-03-05 14:30"), QString("2024-03-05 14:30"));
    EXPECT_EQ(normalizeTypedDate("1899-01-01"), std::nullopt);
    EXPECT_EQ(normalizeTypedDate("20240305"), std::nullopt);
    // The year is padded to four digits too, so that comparing two such texts as strings orders
    // them as dates.
    EXPECT_EQ(isoDateText(QDate(987, 1, 2)), "0987-01-02");
}

// Both periods end on the given day, not at the end of the month or year.
TEST(DateRules, MonthAndYearToDate) {
    EXPECT_EQ(monthToDatePeriod(isoDateText(kToday).toStdString()).from, "2024-03-01");
    EXPECT_EQ(monthToDatePeriod(isoDateText(kToday).toStdString()).to, "2024-03-15");
    EXPECT_EQ(yearToDatePeriod(isoDateText(kToday).toStdString()).from, "2024-01-01");
    EXPECT_EQ(yearToDatePeriod(isoDateText(kToday).toStdString()).to, "2024-03-15");
    // Hour 0 and hour 12 are both written as 12, told apart by the morning or evening letter; 23
    // becomes 11.
    EXPECT_EQ(time12hText(QTime(0, 5)), "12:05 ص");
    EXPECT_EQ(time12hText(QTime(12, 0)), "12:00 م");
    EXPECT_EQ(time12hText(QTime(23, 59)), "11:59 م");
}

// Stands in for the dialog while it is in scope: asked keeps the last request, and an empty answer
// plays a cancel. The installed lambda holds this, so the object must stay where it was built.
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
    // Puts the earlier driver back even when a failed ASSERT leaves the test early.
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
    // Comparing as strings is enough because both are zero-padded ISO texts. The answer, six days
    // too early, must be raised and not passed through.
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
    // One change means the text was replaced in a single step. Clearing the field first would send
    // listeners an empty text in between.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(field.hasSelectedText());
    d.answer = std::nullopt;
    pickDateIntoController(nullptr, &field);
    // A cancel leaves the text alone and sends no signal.
    EXPECT_EQ(changes.count(), 1);
}

TEST(DatePickerDialog, ShowsTheRangeAndAsciiDigitsInBothLanguages) {
    // The request lists the first day, the initial day and the last day, in that order.
    DatePickerDialog dialog(nullptr, {QDate(1900, 1, 1), QDate(2024, 3, 5), QDate(2100, 1, 1)});
    EXPECT_EQ(dialog.calendar()->minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(dialog.calendar()->maximumDate(), QDate(2100, 1, 1));
    EXPECT_EQ(dialog.chosenDay(), QDate(2024, 3, 5));
    const QLocale arabic = dialog.calendar()->locale();
    EXPECT_EQ(arabic.language(), QLocale::Arabic);
    // The locale is Arabic for names, yet its digits are 0 to 9, so the calendar shows days as the
    // fields write them.
    EXPECT_EQ(arabic.zeroDigit(), "0");
    EXPECT_EQ(arabic.toString(QDate(2024, 3, 5), "d/M/yyyy"), "5/3/2024");
    EXPECT_EQ(arabic.monthName(3), "مارس");
    // The Saudi week: from Sunday, with Friday and Saturday marked as the weekend and Sunday a work day.
    QCalendarWidget* calendar = dialog.calendar();
    EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Sunday);
    // The weekend colour is compared between days and not with a fixed value, so a change of theme
    // does not break the test.
    const QColor weekend = calendar->weekdayTextFormat(Qt::Friday).foreground().color();
    EXPECT_EQ(calendar->weekdayTextFormat(Qt::Saturday).foreground().color(), weekend);
    EXPECT_NE(calendar->weekdayTextFormat(Qt::Sunday).foreground().color(), weekend);
    EXPECT_NE(calendar->weekdayTextFormat(Qt::Thursday).foreground().color(), weekend);
    setUiLanguage("en");
    EXPECT_EQ(DatePickerDialog::calendarLocale().language(), QLocale::English);
    setUiLanguage("ar");
}

// Keys as a keyboard sends them: the digits of an Arabic layout come as their own characters.
void typeKeys(QWidget* target, const QString& keys) {
    for (QChar c : keys) {
        // keyClick takes a Latin-1 character. Others have no key code here and are sent as an
        // unknown key that carries its text.
        if (c.unicode() < 128) QTest::keyClick(target, c.toLatin1());
        else QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A kit date field of an Arabic window that opens on 2024-03-05, its first day, typed into as a desk clerk
// does: the cursor put somewhere with the mouse, digits of either keyboard, "/" between the parts, a day
// pasted; what it cannot take says so, and the field keeps its day.
TEST(KitDateField, TakesADayTypedAsAUserTypesItOrSaysWhyNot) {
    struct Case {
        const char* how;
        std::function<void(QDateEdit*, QLineEdit*)> type;
        QDate day;              // the field's day after the typing and leaving the field
        const char* refusal;    // the message shown, or none
        bool stopsASave = false;  // refused as the focus left it: a save pressed from there stops
    };
    const QDate first(2024, 3, 5);
    // Positions count in "2024-03-05": 0 is before the year, 4 after it, 5 before the month, 8
    // before the day and 10 at the end.
    auto cursorAt = [](int at) { return [at](QDateEdit*, QLineEdit* line) { line->setCursorPosition(at); }; };
    // Joins two steps into one, such as choosing the whole text and then typing over it.
    auto then = [](auto first, auto second) {
        return [first, second](QDateEdit* f, QLineEdit* l) {
            first(f, l);
            second(f, l);
        };
    };
    auto keys = [](const char* text) { return [text](QDateEdit* f, QLineEdit*) { typeKeys(f, QString::fromUtf8(text)); }; };
    auto all = [](QDateEdit* f, QLineEdit*) { QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier); };
    const std::string notYet = fillPlaceholders("لا يُقبل هنا يوم قبل {}", {"2024-03-05"});
    // Typing replaces the part at the cursor: "27" at position 2 turns 2024 into 2027, and "07" at
    // position 4 goes to the month. A lone "0" at 8 is no day yet, and "01" there is before the
    // first day; both are refused on leaving. The extra "9" at 10 is refused as it is typed, so it
    // stops no save.
    const std::vector<Case> cases = {
        {"the whole text chosen, a day typed", then(all, keys("2026-11-20")), QDate(2026, 11, 20), nullptr},
        {"parts of one digit", then(all, keys("2027-1-5")), QDate(2027, 1, 5), nullptr},
        {"the cursor before the year, a year typed", then(cursorAt(0), keys("2025")), QDate(2025, 3, 5), nullptr},
        {"the cursor inside the year", then(cursorAt(2), keys("27")), QDate(2027, 3, 5), nullptr},
        {"the cursor before the month, a month typed", then(cursorAt(5), keys("12")), QDate(2024, 12, 5), nullptr},
        {"the cursor after the year, the month typed", then(cursorAt(4), keys("07")), QDate(2024, 7, 5), nullptr},
        {"Arabic-Indic digits", then(all, keys("٢٠٢٧-٠١-٠٥")), QDate(2027, 1, 5), nullptr},
        {"slashes between the parts", then(all, keys("2027/01/06")), QDate(2027, 1, 6), nullptr},
        {"a digit after the last part", then(cursorAt(10), keys("9")), first, "invalid"},
        {"a day left unfinished", then(cursorAt(8), keys("0")), first, "invalid", true},
        {"a day before the first one", then(cursorAt(8), keys("01")), first, "early", true},
        {"a day pasted", [](QDateEdit* f, QLineEdit*) {
             QGuiApplication::clipboard()->setText(QString::fromUtf8("٩/٣/٢٠٢٤"));
             QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier);
         }, QDate(2024, 3, 9), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // A new window for each case, so that no message or refusal is carried over from the one
        // before.
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        auto* column = new QVBoxLayout(&window);
        auto* field = new QDateEdit(&window);
        useKitCalendar(field);
        field->setMinimumDate(first);
        field->setDate(first);
        column->addWidget(field);
        auto* next = new QLineEdit(&window);
        column->addWidget(next);
        window.show();
        // Focus changes are delivered to the active window, and the field acts on losing the
        // focus.
        QApplication::setActiveWindow(&window);
        field->setFocus();
        auto* line = field->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        c.type(field, line);
        next->setFocus();  // the focus leaves the field
        EXPECT_EQ(field->date(), c.day) << line->text().toStdString();
        EXPECT_EQ(line->text(), isoDateText(c.day)) << "the field shows its day";
        const ToastMessage* shown = MessageArea::of(&window)->current();
        // Read before the branches because reading also clears it; the second call below must
        // therefore give false.
        const bool refused = takeTypedDateRefusal(field);
        if (!c.refusal) {
            // The streamed text is evaluated only if the check fails, and then shown is not null.
            EXPECT_EQ(shown, nullptr) << shown->text;
            EXPECT_FALSE(refused);
            continue;
        }
        ASSERT_NE(shown, nullptr) << "a refusal says so";
        EXPECT_TRUE(shown->error);
        // The early message is compared whole. For the invalid one the first 20 bytes are enough,
        // which keeps the check free of the text the message was built with.
        if (std::string(c.refusal) == "early") EXPECT_EQ(shown->text, notYet);
        else EXPECT_EQ(shown->text.substr(0, 20), invalidDateMessage("x").substr(0, 20)) << shown->text;
        EXPECT_EQ(refused, c.stopsASave);
        EXPECT_FALSE(takeTypedDateRefusal(field)) << "asked once";
    }

    // A refusal the user has moved on from, to another field and back, stops no save.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QDateEdit(&window);
    useKitCalendar(field);
    field->setMinimumDate(first);
    field->setDate(first);
    column->addWidget(field);
    auto* next = new QLineEdit(&window);
    column->addWidget(next);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    field->findChild<QLineEdit*>()->setCursorPosition(8);
    typeKeys(field, QStringLiteral("0"));
    next->setFocus();
    EXPECT_NE(MessageArea::of(&window)->current(), nullptr);
    // Coming back to the field drops the refusal, so an old mistake cannot stop a save pressed
    // later.
    field->setFocus();
    EXPECT_FALSE(takeTypedDateRefusal(field));

    // A field shown read-only takes no key and refuses nothing.
    MessageArea::of(&window)->advance();
    // The earlier message was moved on first; otherwise it would still be current and hide whether
    // the read-only field had added one.
    field->setReadOnly(true);
    typeKeys(field, QStringLiteral("7"));
    next->setFocus();
    EXPECT_EQ(field->date(), first);
    EXPECT_EQ(MessageArea::of(&window)->current(), nullptr);
    // The whole sentence is translated with its date filled in. The marks around the date isolate
    // it, so its digits and dashes keep their order in text of either direction.
    EXPECT_EQ(translateToEnglish(notYet), "No day before \u20682024-03-05\u2069 is taken here");
}

}  // namespace
}  // namespace tesvar
