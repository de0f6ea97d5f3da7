#include "ui/widgets/date_pickers.h"

#include <QCalendarWidget>
#include <QColor>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

namespace {

DatePickerDriver& datePickerDriver() {
    static DatePickerDriver d;
    return d;
}
TimePickerDriver& timePickerDriver() {
    static TimePickerDriver d;
    return d;
}

std::optional<QDate> runDatePicker(QWidget* context, const DatePickRequest& request) {
    if (auto& d = datePickerDriver()) return d(context, request);
    DatePickerDialog dialog(context, request);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosenDay();
}

}  // namespace

QLocale DatePickerDialog::calendarLocale() {
    // The Gulf Arabic locale with Latin digits: every number shown uses ASCII digits.
    if (uiLanguage() == "en") return QLocale(QLocale::English, QLocale::UnitedStates);
    return QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates);
}

DatePickerDialog::DatePickerDialog(QWidget* parent, const DatePickRequest& request)
    : QDialog(parent ? parent->window() : nullptr), calendar_(new QCalendarWidget(this)) {
    setObjectName(QStringLiteral("date-picker"));
    setModal(true);
    setWindowTitle(trq("اختر التاريخ"));
    useKitCalendar(calendar_);
    calendar_->setDateRange(request.first, request.last);
    calendar_->setSelectedDate(request.initial);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(calendar_);
    auto* buttons = new QDialogButtonBox(this);
    auto* cancel = buttons->addButton(trq("إلغاء الأمر"), QDialogButtonBox::RejectRole);
    auto* ok = buttons->addButton(trq("موافق"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    (void)cancel;
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(calendar_, &QCalendarWidget::activated, this, &QDialog::accept);
}

void useKitCalendar(QCalendarWidget* calendar) {
    calendar->setLocale(DatePickerDialog::calendarLocale());
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The week of a Saudi company: it starts on Sunday and its weekend is Friday and Saturday, whatever the
    // locale that gives the digits and month names says.
    calendar->setFirstDayOfWeek(Qt::Sunday);
    const QTextCharFormat workday = calendar->weekdayTextFormat(Qt::Monday);
    QTextCharFormat weekend = workday;
    weekend.setForeground(QColor(0xB3, 0x26, 0x1E));
    for (Qt::DayOfWeek day : {Qt::Sunday, Qt::Monday, Qt::Tuesday, Qt::Wednesday, Qt::Thursday})
        calendar->setWeekdayTextFormat(day, workday);
    for (Qt::DayOfWeek day : {Qt::Friday, Qt::Saturday}) calendar->setWeekdayTextFormat(day, weekend);
}

void useKitCalendar(QDateEdit* field) {
    // The sections follow the direction in force when the format is set: the direction first.
    field->setLayoutDirection(Qt::LeftToRight);
    field->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    field->setCalendarPopup(true);
    // The field's own digits stay Latin in both languages, as every date the program shows.
    field->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    auto* calendar = new QCalendarWidget(field);
    useKitCalendar(calendar);
    field->setCalendarWidget(calendar);
}

DatePickerDriver setDatePickerDriver(DatePickerDriver driver) {
    std::swap(datePickerDriver(), driver);
    return driver;
}

TimePickerDriver setTimePickerDriver(TimePickerDriver driver) {
    std::swap(timePickerDriver(), driver);
    return driver;
}

std::optional<QString> pickDateText(QWidget* context, const std::optional<QString>& current) {
    const auto day = runDatePicker(context, pickDateTextRequest(current, QDate::currentDate()));
    if (!day) return std::nullopt;
    return isoDateText(*day);
}

std::optional<QString> pickDateTextFrom(QWidget* context, const std::optional<QString>& current,
                                        const std::optional<QString>& earliest) {
    const DatePickRequest request = pickDateTextFromRequest(current, earliest, QDate::currentDate());
    auto day = runDatePicker(context, request);
    if (!day) return std::nullopt;
    // Whatever the picker hands back stays inside the range it was given.
    if (*day < request.first) day = request.first;
    if (*day > request.last) day = request.last;
    return isoDateText(*day);
}

void pickDateIntoController(QWidget* context, QLineEdit* field) {
    if (!field) return;
    const auto day = runDatePicker(context, pickDateIntoControllerRequest(field->text(), QDate::currentDate()));
    if (!day) return;
    field->setText(isoDateText(*day));  // one change for the listeners
    field->deselect();
}

std::optional<QTime> pickTimeOfDay(QWidget* context, const QTime& initial) {
    if (auto& d = timePickerDriver()) return d(context, initial);
    QDialog dialog(context ? context->window() : nullptr);
    dialog.setObjectName(QStringLiteral("time-picker"));
    dialog.setWindowTitle(trq("اختر الوقت"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QTimeEdit(initial, &dialog);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setLocale(DatePickerDialog::calendarLocale());
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(trq("إلغاء الأمر"), QDialogButtonBox::RejectRole);
    buttons->addButton(trq("موافق"), QDialogButtonBox::AcceptRole)->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return edit->time();
}

}  // namespace tesvar
