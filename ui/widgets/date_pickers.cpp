#include "ui/widgets/date_pickers.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QColor>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "core/dates/dates.h"
#include "core/format/sentence.h"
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

// The property a date edit carries from a typed day it refused as the focus left it until the form asks
// (takeTypedDateRefusal): the widget the focus went to.
constexpr const char* kRefusedProperty = "typedDateRefusedFor";

// A key typed into a date field as the field reads it: the digits of the Arabic keyboards as 0-9, and the
// separators people write dates with as the field's own "-".
QChar typedDateChar(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0x0660 && u <= 0x0669) return QChar(u'0' + (u - 0x0660));
    if (u >= 0x06F0 && u <= 0x06F9) return QChar(u'0' + (u - 0x06F0));
    if (c == u'/' || c == u'.' || c == u'\\' || u == 0x066B || u == 0x060D) return QChar(u'-');
    return c;
}

// Typing into a "yyyy-MM-dd" date edit the way a desk clerk does. A date edit alone takes a digit only into
// a section with room for it, so a digit typed where the cursor was put with the mouse, or in the digits of
// an Arabic keyboard, or a "/" between the parts, was dropped without a word. Here a digit typed over a part
// replaces the rest of that part (the next part when the cursor ends a complete one), the Arabic-Indic
// digits and the other separators read as the field's own, a pasted day is read as any typed date, and
// whatever is still refused says so: a key the field cannot take, and a text left unfinished or outside the
// field's days when the focus leaves it (the field then shows its day again).
class TypedDateKeys : public QObject {
public:
    TypedDateKeys(QDateEdit* field, QLineEdit* line) : QObject(field), field_(field), line_(line) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != field_ || forwarding_) return false;
        if (event->type() == QEvent::KeyPress) return keyPress(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::FocusOut) takeOrRefuseTyped();
        return false;
    }

private:
    static constexpr int kSectionLengths[] = {4, 2, 2};

    bool keyPress(QKeyEvent* key) {
        if (field_->isReadOnly()) return false;
        if (key->matches(QKeySequence::Paste)) {
            paste();
            return true;
        }
        // Enter ends the typing as leaving the field does, before a dialog's default button saves.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            takeOrRefuseTyped();
            return false;
        }
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        if (key->text().size() != 1) return false;
        const QChar typed = typedDateChar(key->text().at(0));
        if (typed.isDigit()) {
            overtypePart();
            const QString before = line_->text();
            QString attempted = before;
            if (line_->hasSelectedText()) attempted.replace(line_->selectionStart(), line_->selectedText().size(), typed);
            else attempted.insert(line_->cursorPosition(), typed);
            forward(key, typed);
            // Refused: the text stayed as it was, and not because the digit spelled the day it already shows.
            if (line_->text() == before && attempted != before && readDay(attempted) != field_->date())
                refuse(refusalOf(attempted));
            return true;
        }
        // A separator typed just after the field moved on by itself, at the end of a complete part, is the
        // one already passed: typed again, it would skip the part the user is about to type.
        const int start = line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
        if (typed == u'-' && start > 0 && line_->text().at(start - 1) == u'-') return true;
        if (typed != key->text().at(0)) {
            forward(key, typed);
            return true;
        }
        return false;
    }

    // The key as the field reads it, through the field's own handling.
    void forward(QKeyEvent* key, QChar typed) {
        const bool digit = typed.isDigit();
        QKeyEvent read(QEvent::KeyPress, digit ? Qt::Key_0 + typed.digitValue() : Qt::Key_Minus, key->modifiers(),
                       QString(typed), key->isAutoRepeat(), static_cast<quint16>(key->count()));
        forwarding_ = true;
        QCoreApplication::sendEvent(field_, &read);
        forwarding_ = false;
    }

    // With no selection, the rest of the part under the cursor is selected, so the digit typed replaces it
    // as it does in a part chosen whole; a cursor at the end of a complete part moves into the next one. A
    // selection over several parts (the whole text chosen) is cut to its first part: the field takes a
    // digit into one part at a time, and refused every digit of a year typed over the whole text.
    void overtypePart() {
        const QString text = line_->text();
        if (line_->hasSelectedText()) {
            int start = line_->selectionStart();
            if (!line_->selectedText().contains(u'-')) return;
            if (start < text.size() && text.at(start) == u'-') ++start;
            int end = text.indexOf(u'-', start);
            if (end < 0) end = static_cast<int>(text.size());
            line_->setSelection(start, end - start);
            return;
        }
        const int at = line_->cursorPosition();
        const int partStart = text.lastIndexOf(u'-', at - 1) + 1;
        const int partIndex = static_cast<int>(text.left(partStart).count(u'-'));
        if (at < text.size() && text.at(at).isDigit()) {
            int end = text.indexOf(u'-', at);
            if (end < 0) end = static_cast<int>(text.size());
            line_->setSelection(at, end - at);
            return;
        }
        const bool partComplete = partIndex < 3 && at - partStart >= kSectionLengths[partIndex];
        if (at < text.size() && text.at(at) == u'-' && partComplete) {
            int end = text.indexOf(u'-', at + 1);
            if (end < 0) end = static_cast<int>(text.size());
            line_->setSelection(at + 1, end - at - 1);
        }
    }

    void paste() {
        const QString pasted = QGuiApplication::clipboard()->text().trimmed();
        if (!take(pasted)) refuse(refusalOf(pasted));
    }

    // At the end of typing: a text the field could not read as one of its days is refused with the reason.
    void takeOrRefuseTyped() {
        const QString text = line_->text();
        if (text == field_->date().toString(field_->displayFormat())) return;
        if (take(text)) return;
        // Where the focus went (the save button pressed straight from the field, or the field itself when
        // Enter pressed the dialog's default button): a save from there is the one that must stop.
        field_->setProperty(kRefusedProperty, QVariant::fromValue(static_cast<QObject*>(QApplication::focusWidget())));
        refuse(refusalOf(text));
    }

    static std::optional<QDate> readDay(const QString& text) {
        const std::optional<QString> normal = normalizeTypedDate(text);
        return normal ? readTextAsDate(*normal) : std::nullopt;
    }

    // A typed or pasted day within the field's days becomes its date.
    bool take(const QString& text) {
        const std::optional<QDate> day = readDay(text);
        if (!day || *day < field_->minimumDate() || *day > field_->maximumDate()) return false;
        field_->setDate(*day);
        return true;
    }

    std::string refusalOf(const QString& text) const {
        const std::optional<QDate> day = readDay(text);
        if (day && *day < field_->minimumDate())
            return fillPlaceholders("لا يُقبل هنا يوم قبل {}", {isoDateText(field_->minimumDate()).toStdString()});
        if (day && *day > field_->maximumDate())
            return fillPlaceholders("لا يُقبل هنا يوم بعد {}", {isoDateText(field_->maximumDate()).toStdString()});
        return invalidDateMessage(text.toStdString());
    }

    void refuse(const std::string& message) { showToast(field_, message, true); }

    QDateEdit* field_;
    QLineEdit* line_;
    bool forwarding_ = false;
};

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
    if (auto* line = field->findChild<QLineEdit*>()) field->installEventFilter(new TypedDateKeys(field, line));
}

void showDay(QDateEdit* field, const QDate& day) {
    if (field->date() != day) field->setDate(day);
}

bool takeTypedDateRefusal(QDateEdit* field) {
    const QVariant refusedFor = field->property(kRefusedProperty);
    field->setProperty(kRefusedProperty, QVariant());
    // A refusal the user has since moved on from (another field, back into this one) stops nothing.
    return refusedFor.isValid() && refusedFor.value<QObject*>() == static_cast<QObject*>(QApplication::focusWidget());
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
