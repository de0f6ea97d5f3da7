/*
 * Builds labelled inputs, buttons, list rows and small dialogs out of the kit's controls, ready to
 * be placed in a screen's layout. The bound inputs keep a reference to the caller's string or bool
 * and write edits straight into it, so that variable must outlive the widget; the other builders
 * report through callbacks. Where no parent can be passed, the returned widget has none until a
 * layout or the caller adopts it. Captions are translated once, while building, whereas object
 * names are set from the untranslated text and so stay the same in either language.
 */
#include "ui/widgets/form_kit.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {

// A row that reports a press anywhere on it.
class TapRow : public QWidget {
public:
    // The hand cursor appears only with a callback, so a row built without one does not look
    // tappable.
    explicit TapRow(std::function<void()> onTap) : onTap_(std::move(onTap)) {
        if (onTap_) setCursor(Qt::PointingHandCursor);
    }

protected:
    // A click on a label inside the row is ignored by the label and bubbles up to here, while a
    // button in the row consumes its own click and does not trigger the row.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QWidget::mouseReleaseEvent(event);
        if (onTap_ && event->button() == Qt::LeftButton) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// Opens the calendar when the read-only date text itself is tapped, as its button does.
class TapToPick : public QObject {
public:
    TapToPick(QObject* parent, QPushButton* pick) : QObject(parent), pick_(pick) {}

protected:
    // The release of any mouse button counts. Returning true keeps that event from the watched
    // input; once the button is gone, events pass through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && pick_) {
            pick_->click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Guarded because the filter belongs to the input, not to the button, and the two may be
    // destroyed in either order.
    QPointer<QPushButton> pick_;
};

// One driver for the whole process, created empty on first use; while it is empty, promptText runs
// its dialog normally.
PromptTextDriver& promptDriver() {
    static PromptTextDriver driver;
    return driver;
}

}  // namespace

// Adding caption and input to the layout makes the box their parent, so deleting the box deletes
// both. The width is fixed for the whole box, not just for the input.
QWidget* labelledAbove(const std::string& label, QWidget* input, int width) {
    auto* box = new QWidget;
    box->setObjectName(qs(label));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* caption = new QLabel(trq(label));
    setTextTone(caption, Tone::muted);
    col->addWidget(caption);
    col->addWidget(input);
    box->setFixedWidth(width);
    return box;
}

QWidget* boundTextField(const std::string& label, std::string& target, bool numeric, int width) {
    auto* input = new AppTextField(AppTextFieldOptions{.numeric = numeric});
    input->setObjectName(qs(label));
    // Filled before the signal is connected, so showing the starting value does not write back to
    // the target.
    input->setText(qs(target));
    // textChanged also fires when code sets the text, so the target follows those changes as well
    // as typing. The input is the connection's context, which ends the link when it is destroyed.
    QObject::connect(input, &QLineEdit::textChanged, input, [&target](const QString& text) { target = text.toStdString(); });
    return labelledAbove(label, input, width);
}

QWidget* boundCheck(const std::string& label, bool& target) {
    // The callback needs the check box before it exists, so it captures a shared slot that is
    // filled right after construction. The slot holds a QPointer, which owns nothing: there is no
    // ownership cycle, and a deleted box reads as null.
    auto self = std::make_shared<QPointer<LabeledCheckbox>>();
    auto* check = new LabeledCheckbox(target, label, [self, &target](bool on) {
        target = on;
        // The box reports the negated value without showing it. With a target of false, a click
        // reports true, the target becomes true, and only this call makes the tick appear.
        if (*self) (*self)->setValue(on);
    });
    *self = check;
    check->setObjectName(qs(label));
    return check;
}

// An empty target means nothing is chosen yet and the drop-down shows no choice. Captions go
// through translation only when asked; the codes stored in the target are never translated.
DropdownField* boundChoices(const CodeChoices& choices, std::string& target, bool translate, std::function<void()> changed) {
    std::vector<DropdownField::Item> items;
    for (const auto& [code, label] : choices) items.push_back({QVariant(qs(code)), translate ? trq(label) : qs(label)});
    auto self = std::make_shared<QPointer<DropdownField>>();
    // The control shows what it is given back: the choice is stored, then shown.
    auto* dropdown = new DropdownField(items, target.empty() ? std::nullopt : std::optional<QVariant>(qs(target)),
                                       [self, &target, changed = std::move(changed)](std::optional<QVariant> value) {
                                           // A report without a value leaves the target as it was
                                           // and does not call changed.
                                           if (!value) return;
                                           target = value->toString().toStdString();
                                           if (*self) (*self)->setValue(value);
                                           // Runs last, so the handler already finds the new code
                                           // in the target.
                                           if (changed) changed();
                                       });
    *self = dropdown;
    return dropdown;
}

QWidget* boundChoiceField(const std::string& label, const CodeChoices& choices, std::string& target, int width) {
    std::vector<DropdownField::Item> items;
    for (const auto& [value, caption] : choices) items.push_back({QVariant(qs(value)), trq(caption)});
    // No callback is passed, because the choice is taken from the activated signal below. An empty
    // target is looked up as an empty code here, so it selects an item only if the choices contain
    // one with that code.
    auto* dropdown = new DropdownField(items, QVariant(qs(target)), {});
    dropdown->setObjectName(qs(label));
    // activated is emitted for choices of the user only, so a value set by code does not reach the
    // target.
    QObject::connect(dropdown, &QComboBox::activated, dropdown, [dropdown, &target](int index) {
        target = dropdown->itemData(index).toString().toStdString();
    });
    return labelledAbove(label, dropdown, width);
}

// The text is read-only and changes only through the picker, which keeps the shown date and the
// target equal. Both the button and a tap on the text lead to the same click handler.
QWidget* boundDateField(const std::string& label, std::string& target, int width) {
    auto* input = new AppTextField;
    input->setObjectName(qs(label));
    input->setReadOnly(true);
    input->setText(qs(target));
    input->setCursor(Qt::PointingHandCursor);
    auto* pick = new QPushButton(kitIcon("calendar-event"), QString());
    pick->setObjectName(qs(label) + QStringLiteral("-pick"));
    QObject::connect(pick, &QPushButton::clicked, input, [input, &target] {
        const std::optional<QString> current = target.empty() ? std::nullopt : std::optional<QString>(qs(target));
        // Without a returned day, neither the target nor the shown text changes.
        if (const auto day = pickDateText(input, current)) {
            target = day->toStdString();
            input->setText(*day);
        }
    });
    // The filter is a child of the input, so it lives exactly as long as the widget it watches.
    input->installEventFilter(new TapToPick(input, pick));
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(input, 1);
    line->addWidget(pick);
    return labelledAbove(label, row, width);
}

// Sets the enabled state in both cases, so a caller that wants a button with a callback disabled
// must do so afterwards. Each call adds a connection: calling it twice with callbacks makes one
// click run both.
void connectClick(QAbstractButton* button, std::function<void()> onClick) {
    // Connecting an empty callable would abort the program with std::bad_function_call on the first click.
    if (!onClick) {
        button->setEnabled(false);
        return;
    }
    button->setEnabled(true);
    QObject::connect(button, &QAbstractButton::clicked, button, [onClick = std::move(onClick)] { onClick(); });
}

QPushButton* kitButton(const std::string& text, std::function<void()> onClick, bool primary) {
    auto* button = new QPushButton(trq(text));
    button->setObjectName(qs(text));
    setButtonRole(button, primary ? ButtonRole::primary : ButtonRole::secondary);
    connectClick(button, std::move(onClick));
    return button;
}

QPushButton* iconTextButton(const std::string& text, const char* icon, std::function<void()> onClick) {
    auto* button = new QPushButton(kitIcon(icon), trq(text));
    button->setObjectName(qs(text));
    setButtonRole(button, ButtonRole::secondary);
    connectClick(button, std::move(onClick));
    return button;
}

QToolButton* compactIconButton(const QIcon& icon, const std::string& tooltip, std::function<void()> onPressed,
                               QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(32, 32);
    button->setAutoRaise(true);
    button->setToolTip(trq(tooltip));
    // The radius is half of the fixed 32-pixel side, which makes the pressed background a circle;
    // change the two together.
    button->setStyleSheet(QStringLiteral("QToolButton { border:none; border-radius:16px; }"
                                         "QToolButton:pressed { background:palette(midlight); }"));
    connectClick(button, std::move(onPressed));
    return button;
}

QPushButton* choiceChip(const std::string& label, bool selected, std::function<void()> onChoose, bool translate) {
    auto* chip = new QPushButton(translate ? trq(label) : qs(label));
    chip->setObjectName(qs(label));
    chip->setCheckable(true);
    chip->setChecked(selected);
    // The chip keeps the selected state it was built with, so showing another choice after a click
    // takes a rebuilt chip. Example: an unselected chip is checked by Qt on the click, set back to
    // unchecked here, and then onChoose runs.
    QObject::connect(chip, &QPushButton::clicked, chip, [chip, selected, onChoose = std::move(onChoose)] {
        chip->setChecked(selected);  // the screen redraws the choice
        if (onChoose) onChoose();
    });
    return chip;
}

QWidget* tapListRow(const char* icon, QColor iconColor, const std::string& title, const std::string& subtitle,
                    std::vector<QWidget*> trailing, std::function<void()> onTap) {
    // An empty onTap gives a row that is only displayed.
    auto* row = new TapRow(std::move(onTap));
    row->setObjectName(qs(title));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 8, 6);
    auto* mark = new QLabel;
    mark->setPixmap(kitIcon(icon, iconColor).pixmap(22, 22));
    line->addWidget(mark);
    auto* texts = new QVBoxLayout;
    // Title and subtitle are shown as given, without translation; only the order of dates within
    // them is handled.
    texts->setSpacing(1);
    // In an Arabic line a date after words read day first («ينتهي 01-06-2025»); isolated it reads as elsewhere.
    const auto shown = [](const std::string& text) { return qs(uiLanguage() == "en" ? text : isolateDatesLeftToRight(text)); };
    auto* first = new QLabel(shown(title));
    setTextTone(first, Tone::normal, true);
    // A line that starts with a number or a Latin code ("DP-0002 — …", "3,000.00") still starts at the
    // interface's reading edge, as the lines beside it.
    alignByInterface(first);
    texts->addWidget(first);
    auto* second = new QLabel(shown(subtitle));
    setTextTone(second, Tone::muted);
    alignByInterface(second);
    second->setObjectName(QStringLiteral("subtitle"));
    texts->addWidget(second);
    // The texts take all spare width, which pushes the trailing widgets to the end of the row.
    line->addLayout(texts, 1);
    for (QWidget* w : trailing) line->addWidget(w);
    return row;
}

std::vector<DropdownField::Item> dropdownItemsFromPairs(const CodeChoices& pairs) {
    std::vector<DropdownField::Item> items;
    // The language is read while the list is built, so the items must be built again after a
    // language switch.
    const bool english = uiLanguage() == "en";
    for (const auto& [code, label] : pairs)
        items.push_back({QVariant(QString::fromStdString(code)),
                         QString::fromStdString(english ? translateToEnglish(label) : label)});
    return items;
}

// The widest a pick list of names grows to fit them: a form column's width.
constexpr int kIdPickerWidestField = 320;

// Offers records by id, with names shown untranslated. The optional "—" item carries an invalid
// QVariant and is reported as nullopt, so the caller handles ids or nothing and no reserved id is
// needed.
QWidget* idPickerField(const std::string& label, std::optional<std::int64_t> selected, const IdChoices& options,
                       std::function<void(std::optional<std::int64_t>)> onChanged, bool allowNone,
                       const std::string& help, QWidget* parent, int labelWidth, bool missingAsNone) {
    std::vector<DropdownField::Item> items;
    if (allowNone) items.push_back({QVariant(), trq("—")});
    bool offered = false;
    for (const auto& [id, name] : options) {
        items.push_back({QVariant(static_cast<qlonglong>(id)), QString::fromStdString(name)});
        offered = offered || (selected && *selected == id);
    }
    // Two kinds of empty: nullopt selects no item, an invalid QVariant selects "—". With id 7
    // selected and offered, 7 is shown. If 7 is not among the options, "—" is shown only when both
    // allowNone and missingAsNone are set; otherwise no choice is shown, so a missing record is
    // not passed off as none.
    std::optional<QVariant> value;
    if (selected && offered) value = QVariant(static_cast<qlonglong>(*selected));
    else if (allowNone && (!selected || missingAsNone)) value = QVariant();
    auto* dropdown = new DropdownField(std::move(items), value, [onChanged = std::move(onChanged)](std::optional<QVariant> v) {
        if (!onChanged) return;
        if (!v || !v->isValid() || v->isNull()) onChanged(std::nullopt);
        else onChanged(v->toLongLong());
    });
    // As wide as its longest name (up to a form column), so a chosen name is read whole: a record's name is no
    // code, and four letters' width cut «الراتب الأساسي» at «الراتب الأس».
    int widest = 0;
    for (int i = 0; i < dropdown->count(); ++i) widest = std::max(widest, dropdown->fontMetrics().horizontalAdvance(dropdown->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(dropdown);
    const QSize content(widest, dropdown->fontMetrics().height());
    // The style adds the room its frame and arrow need around the text, so the text width alone
    // would be too small.
    const int wanted = dropdown->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, dropdown).width();
    // A minimum, not a fixed width: a wanted 180 stays 180, a wanted 400 becomes 320, and the
    // layout may still stretch the field.
    dropdown->setMinimumWidth(std::min(wanted, kIdPickerWidestField));
    return new LabeledField(label, dropdown, labelWidth, help, parent);
}

// Returns the previous driver so the caller can put it back; passing an empty one restores the
// real dialog.
PromptTextDriver setPromptTextDriver(PromptTextDriver driver) {
    PromptTextDriver old = std::move(promptDriver());
    promptDriver() = std::move(driver);
    return old;
}

// Returns the trimmed text, or nullopt when the dialog is cancelled or only blanks were entered;
// the caller cannot tell these two apart. "  abc " comes back as "abc".
std::optional<std::string> promptText(QWidget* context, const std::string& title) {
    QDialog dialog(context ? context->window() : nullptr);
    dialog.setObjectName(QStringLiteral("hr-prompt-text"));
    dialog.setWindowTitle(trq(title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* field = new AppTextField({}, &dialog);
    auto* row = new LabeledField("السبب", field, 120, {}, &dialog);
    row->setFixedWidth(420);
    layout->addWidget(row);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء الأمر"), &dialog);
    cancel->setFlat(true);
    auto* ok = new QPushButton(trq("موافق"), &dialog);
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    // A driver gets the fully built dialog and its field in place of the modal loop, and its
    // result stands for accepting or cancelling. The text is read from the field either way, so a
    // driver must fill it before returning true.
    const bool accepted = promptDriver() ? promptDriver()(&dialog, field) : dialog.exec() == QDialog::Accepted;
    if (!accepted) return std::nullopt;
    const std::string text(utf8::trim(field->text().toStdString()));
    if (text.empty()) return std::nullopt;
    return text;
}

// Call it once, after the title is set and the form is filled: the title is translated in place,
// and the height is measured from the fields present at that moment.
void finishFormDialog(EditFormDialog* dialog, const std::string& acceptText) {
    dialog->setWindowTitle(trq(dialog->windowTitle().toStdString()));
    dialog->saveButton()->setText(trq(acceptText));
    dialog->cancelButton()->setText(trq("إلغاء"));
    const int formHeight = dialog->flow()->heightForWidth(dialog->body()->width());
    // The height follows the content up to a cap: a form of 400 gives 490, one of 700 gives 640
    // instead of 790.
    dialog->resize(dialog->width(), std::min(formHeight + 90, 640));
}

void runAndReload(QWidget* screen, std::function<void()> action, const std::string& successText,
                  std::function<void()> reload) {
    // The completion callback may run after the screen has been closed, so reload runs only if the
    // action succeeded and the screen still exists.
    QPointer<QWidget> alive(screen);
    runActionWithToast(screen, std::move(action), successText.empty() ? std::string() : tr(successText),
                       [alive, reload = std::move(reload)](bool ok) {
                           if (ok && alive && reload) reload();
                       });
}

DateTextField::DateTextField(const QString& text, std::function<void(const QString&)> onChanged, bool enabled, QWidget* parent)
    : QWidget(parent), field_(new AppTextField({.hint = "مثال 2026-12-31"}, this)), button_(new QToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // Set before the connection below, so the starting text is not reported as a change.
    field_->setText(text);
    button_->setIcon(kitIcon("calendar-event"));
    button_->setToolTip(trq("اختر من التقويم"));
    row->addWidget(field_, 1);
    row->addWidget(button_);
    field_->setEnabled(enabled);
    button_->setEnabled(enabled);
    // One connection covers both ways of editing, since text written by the picker also emits
    // textChanged. The text is passed on unchecked, so the handler also sees half-typed dates.
    if (onChanged) QObject::connect(field_, &QLineEdit::textChanged, this, [onChanged](const QString& t) { onChanged(t); });
    QObject::connect(button_, &QToolButton::clicked, this, [this] { pickDateIntoController(this, field_); });
}

}  // namespace tesvar
