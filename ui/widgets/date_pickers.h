#pragma once
// The three date pickers of the date fields, and the time-of-day picker. They open a calendar on the range
// and initial day of date_rules.h and hand back the chosen day as "yyyy-MM-dd". The calendar shows ASCII
// digits in both interface languages.

#include <QCalendarWidget>
#include <QDate>
#include <QDialog>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

#include "ui/widgets/state/date_rules.h"

class QDateEdit;
class QLineEdit;
class QTimeEdit;

namespace tesvar {

// The calendar dialog of one request.
class DatePickerDialog : public QDialog {
    Q_OBJECT
public:
    DatePickerDialog(QWidget* parent, const DatePickRequest& request);
    QCalendarWidget* calendar() const { return calendar_; }
    QDate chosenDay() const { return calendar_->selectedDate(); }
    // The locale of the calendar: Arabic names with Latin digits, or English.
    static QLocale calendarLocale();

private:
    QCalendarWidget* calendar_;
};

// The look of every calendar of the program: the interface's language (Arabic month and day names with
// Latin digits in Arabic), the week from Sunday, Friday and Saturday drawn as the weekend.
void useKitCalendar(QCalendarWidget* calendar);
// A date edit that takes a typed day as "yyyy-MM-dd", read left to right in both languages (a date edit made
// in a right-to-left window reverses its sections, showing "05-03-2024"), and opens the kit's calendar from
// its arrow. A digit typed over a part replaces it, Arabic-Indic digits and "/" or "." between the parts are
// read as typed, a pasted date is read too, and a day the field cannot take is refused with a message (a
// key it cannot place; at the end of typing, a text that is no day or one outside the field's days).
void useKitCalendar(QDateEdit* field);
// Shows the day in the field unless it already holds it: setting even the same day writes the field's text
// again and throws away a day half typed into it.
void showDay(QDateEdit* field, const QDate& day);
// Whether the field refused a typed day as the focus left it for where the focus is now (and forgets it): a
// save pressed straight from the field stops there, so the day the user meant is not replaced by the one the
// field went back to. A refusal the user has moved on from stops nothing.
bool takeTypedDateRefusal(QDateEdit* field);

// What opens a date picker. Screens use the default (the dialog, modal); tests put in a driver that answers
// for the user. Returns the previous driver.
using DatePickerDriver = std::function<std::optional<QDate>(QWidget* context, const DatePickRequest& request)>;
DatePickerDriver setDatePickerDriver(DatePickerDriver driver);

using TimePickerDriver = std::function<std::optional<QTime>(QWidget* context, const QTime& initial)>;
TimePickerDriver setTimePickerDriver(TimePickerDriver driver);

// A plain date field: 1900-01-01..2100-01-01, opening on the text's day or today. None when cancelled.
std::optional<QString> pickDateText(QWidget* context, const std::optional<QString>& current);
// A field with an earliest day (2020-01-01 when none), never opening before it.
std::optional<QString> pickDateTextFrom(QWidget* context, const std::optional<QString>& current,
                                        const std::optional<QString>& earliest);
// An HR date field: 1940-01-01..2100-01-01 on the field's normalised text; a chosen day replaces the text in
// one change.
void pickDateIntoController(QWidget* context, QLineEdit* field);

// The time picker of TimeOfDayFilter ("HH:mm").
std::optional<QTime> pickTimeOfDay(QWidget* context, const QTime& initial);

}  // namespace tesvar
