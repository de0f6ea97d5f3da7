/*
 * Builds form controls that write straight into the caller's variables, along with the buttons,
 * chips and cells around them. Field, check box and choice controls keep a reference to their
 * target and store each edit at once, so there is no separate step to collect the form, and the
 * target must outlive the control. Object names are the untranslated labels, so they stay the same
 * in every language. The last two functions run an action with a reload after it, and size and
 * caption a finished dialog.
 */
#include "property/screens/property_widgets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/theme.h"

namespace tesvar {

// The starting text is set before the signal is connected, so filling the field does not write
// back to the target. A numeric field still stores text; converting it is left to the caller.
QWidget* propertyField(const std::string& label, std::string& target, bool numeric, int width) {
    auto* input = new AppTextField(AppTextFieldOptions{.numeric = numeric});
    input->setObjectName(qs(label));
    input->setText(qs(target));
    QObject::connect(input, &QLineEdit::textChanged, input, [&target](const QString& text) { target = text.toStdString(); });
    return propertyLabelled(label, input, width);
}

QWidget* propertyCheck(const std::string& label, bool& target) {
    // The callback is needed to construct the check box it must update, so it holds a shared slot
    // that is filled right after construction. A call made before then stores the value and skips
    // the display.
    auto self = std::make_shared<QPointer<LabeledCheckbox>>();
    auto* check = new LabeledCheckbox(target, label, [self, &target](bool on) {
        target = on;
        if (*self) (*self)->setValue(on);
    });
    *self = check;
    check->setObjectName(qs(label));
    return check;
}

// The target receives the code, not the label shown. An empty target starts with nothing selected.
DropdownField* propertyChoices(const std::vector<std::pair<std::string, std::string>>& choices, std::string& target,
                               bool translate, std::function<void()> changed) {
    std::vector<DropdownField::Item> items;
    for (const auto& [code, label] : choices) items.push_back({QVariant(qs(code)), translate ? trq(label) : qs(label)});
    auto self = std::make_shared<QPointer<DropdownField>>();
    // The control shows what it is given back: the choice is stored, then shown.
    auto* dropdown = new DropdownField(items, target.empty() ? std::nullopt : std::optional<QVariant>(qs(target)),
                                       [self, &target, changed = std::move(changed)](std::optional<QVariant> value) {
                                           // A cleared choice is ignored, so the target keeps its
                                           // last code.
                                           if (!value) return;
                                           target = value->toString().toStdString();
                                           if (*self) (*self)->setValue(value);
                                           // Runs last, so the caller's handler already finds the
                                           // new code in the target.
                                           if (changed) changed();
                                       });
    *self = dropdown;
    return dropdown;
}

QWidget* propertyLabelled(const std::string& label, QWidget* input, int width) {
    auto* box = new QWidget;
    // A field from propertyField carries the same name on its box and its input, so a lookup by
    // name must also give the widget type.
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

QPushButton* propertyButton(const std::string& text, std::function<void()> onClick, bool primary) {
    auto* button = new QPushButton(trq(text));
    button->setObjectName(qs(text));
    setButtonRole(button, primary ? ButtonRole::primary : ButtonRole::secondary);
    // A button that only opens its menu or gets its handler from the caller has none here.
    if (onClick) QObject::connect(button, &QPushButton::clicked, button, std::move(onClick));
    return button;
}

// Qt flips a checkable button before it reports the click. An unselected chip is thus checked for
// a moment, set back to unchecked, and appears chosen only once the caller redraws it with
// selected true.
QPushButton* propertyChip(const std::string& label, bool selected, std::function<void()> onChoose, bool translate) {
    auto* chip = new QPushButton(translate ? trq(label) : qs(label));
    chip->setObjectName(qs(label));
    chip->setCheckable(true);
    chip->setChecked(selected);
    // The chip is put back before onChoose runs, because that call may rebuild the screen and
    // remove the chip.
    QObject::connect(chip, &QPushButton::clicked, chip, [chip, selected, onChoose = std::move(onChoose)] {
        chip->setChecked(selected);  // the screen redraws the choice
        if (onChoose) onChoose();
    });
    return chip;
}

QLabel* propertyCell(const std::string& text, bool translate) {
    auto* label = new QLabel(translate ? trq(text) : qs(text));
    label->setMinimumWidth(0);
    // Qt mirrors left and right in right-to-left layouts; AlignAbsolute stops that, as the side
    // has already been picked here.
    label->setAlignment((QGuiApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                        Qt::AlignVCenter);
    label->setContentsMargins(6, 0, 6, 0);
    return label;
}

// A failed action does not reload, and neither does one that ends after the screen is gone. An
// empty success text is passed on as it is, without a translation lookup.
void runAndReload(QWidget* screen, std::function<void()> action, const std::string& successText,
                  std::function<void()> reload) {
    QPointer<QWidget> alive(screen);
    runActionWithToast(screen, std::move(action), successText.empty() ? std::string() : tr(successText),
                       [alive, reload = std::move(reload)](bool ok) {
                           if (ok && alive && reload) reload();
                       });
}

// Call this once the title and all fields are set: the title is translated from its current text,
// and the height is measured from the fields present.
void finishPropertyDialog(EditFormDialog* dialog, const std::string& acceptText) {
    dialog->setWindowTitle(trq(dialog->windowTitle().toStdString()));
    dialog->saveButton()->setText(trq(acceptText));
    dialog->cancelButton()->setText(trq("إلغاء"));
    const int formHeight = dialog->flow()->heightForWidth(dialog->body()->width());
    // The width stays and the height is capped: a form 300 high gives 390, while one of 600 would
    // give 690 and is held at 640.
    dialog->resize(dialog->width(), std::min(formHeight + 90, 640));
}

}  // namespace tesvar
