/*
 * Builds the text box, drop-down and slider that edit single options of a print template, plus the
 * rows, heading and notes around them. Each control asks `edited_` for the template at every read
 * and write, and a null answer means nothing is read or stored. User input goes into the
 * template's option first and then to `changed`. The way back is sync(), which the owner has to
 * call after options change elsewhere, because the controls do not watch the template.
 */
#include "printing/screens/option_controls.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "printing/templates_manager/option_form.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {

QString optionControlsQ(const std::string& s) { return QString::fromStdString(s); }

// Captions arrive in Arabic and are looked up only when the interface language is "en"; any other
// language shows them as given.
QString choiceCaption(const std::string& arabic) {
    return optionControlsQ(uiLanguage() == "en" ? translateToEnglish(arabic) : arabic);
}

QWidget* captioned(const std::string& caption, QWidget* control) {
    return new LabeledField(caption, control, kOptionCaptionWidth);
}

QWidget* noteLabel(const std::string& text, bool indent, Tone tone, double size) {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(indent ? kOptionCaptionWidth + 8 : 0, 0, 0, 6);
    auto* label = new QLabel(optionControlsQ(tr(text)));
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPointSizeF(size);
    label->setFont(f);
    setTextTone(label, tone);
    row->addWidget(label, 1);
    return holder;
}

}  // namespace

// The stored text goes in before the change signal is connected, so building the box writes
// nothing. `multi_` records which editor was made, because text() and sync() cast `editor_` by it.
OptionTextBox::OptionTextBox(EditedTemplate edited, std::string key, int lines, OptionChanged changed, QWidget* parent)
    : QWidget(parent), edited_(std::move(edited)), key_(std::move(key)), changed_(std::move(changed)), multi_(lines > 1) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    const QString stored = edited_() ? optionControlsQ(edited_()->getOptionText(key_)) : QString();
    if (multi_) {
        auto* edit = new QPlainTextEdit;
        edit->setPlainText(stored);
        const int lineHeight = edit->fontMetrics().lineSpacing();
        // With a line spacing of 16, `lines` = 3 gives a box of 46 to 62 pixels, and 20 lines stop
        // at 16 * 8 + 14 = 142.
        edit->setMaximumHeight(lineHeight * std::min(lines, 8) + 14);
        edit->setMinimumHeight(lineHeight * 2 + 14);
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] { typed(edit->toPlainText()); });
        editor_ = edit;
    } else {
        auto* edit = new QLineEdit(stored);
        alignByInterface(edit);
        // textEdited fires for user edits only, unlike the textChanged used above, which also
        // fires when code sets the text.
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& t) { typed(t); });
        editor_ = edit;
    }
    editor_->setObjectName(optionControlsQ("option-text:" + key_));
    lay->addWidget(editor_);
}

QString OptionTextBox::text() const {
    if (multi_) return static_cast<QPlainTextEdit*>(editor_)->toPlainText();
    return static_cast<QLineEdit*>(editor_)->text();
}

bool OptionTextBox::editing() const { return editor_->hasFocus(); }

void OptionTextBox::typed(const QString& text) {
    PrintTemplate* t = edited_();
    if (!t) return;
    // A programmatic refresh of the box writes nothing back.
    if (optionControlsQ(t->getOptionText(key_)) == text) return;
    storeOptionText(*t, key_, text.toStdString());
    if (changed_) changed_();
}

// A box that already shows the stored text is left alone, as setting it again would reset the
// cursor and the undo history. Signals are blocked so that the refresh does not come back through
// typed().
void OptionTextBox::sync() {
    const PrintTemplate* t = edited_();
    if (!t || editing()) return;
    const QString stored = optionControlsQ(t->getOptionText(key_));
    if (stored == text()) return;
    QSignalBlocker block(editor_);
    if (multi_)
        static_cast<QPlainTextEdit*>(editor_)->setPlainText(stored);
    else
        static_cast<QLineEdit*>(editor_)->setText(stored);
}

// `choices` needs at least one entry, because a cleared selection stores the first choice's value.
OptionChoiceBox::OptionChoiceBox(EditedTemplate edited, std::string key,
                                 std::vector<std::pair<std::string, std::string>> choices, OptionChanged changed,
                                 QWidget* parent)
    : QWidget(parent), edited_(std::move(edited)), key_(std::move(key)), choices_(std::move(choices)) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    std::vector<DropdownField::Item> items;
    for (const auto& [value, caption] : choices_) items.push_back({optionControlsQ(value), choiceCaption(caption)});
    OptionRow row;
    row.key = key_;
    row.choices = choices_;
    const std::string shown = edited_() ? shownChoice(*edited_(), row) : std::string();
    dropdown_ = new DropdownField(items, QVariant(optionControlsQ(shown)), [this, changed](std::optional<QVariant> v) {
        PrintTemplate* t = edited_();
        if (!t) return;
        const std::string value = v ? v->toString().toStdString() : choices_.front().first;
        t->setOption(key_, value);
        if (changed) changed();
    });
    dropdown_->setObjectName(optionControlsQ("option-choice:" + key_));
    lay->addWidget(dropdown_, 1);
}

// Uses the same shownChoice rule as the constructor, so an option without a matching choice looks
// the same after a refresh as in a new box.
void OptionChoiceBox::sync() {
    const PrintTemplate* t = edited_();
    if (!t) return;
    OptionRow row;
    row.key = key_;
    row.choices = choices_;
    dropdown_->setValue(QVariant(optionControlsQ(shownChoice(*t, row))));
}

OptionSlider::OptionSlider(EditedTemplate edited, std::string key, double minimum, double maximum,
                           OptionChanged changed, QWidget* parent)
    : QWidget(parent), edited_(std::move(edited)), key_(std::move(key)), minimum_(minimum), maximum_(maximum) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setRange(0, steps());
    slider_->setObjectName(optionControlsQ("option-slider:" + key_));
    value_ = new QLabel;
    value_->setFixedWidth(42);
    QFont f = value_->font();
    f.setPointSizeF(12 * 0.75);
    value_->setFont(f);
    lay->addWidget(slider_, 1);
    lay->addWidget(value_);
    // Runs before valueChanged is connected, so placing the handle for the first time stores
    // nothing.
    sync();
    connect(slider_, &QSlider::valueChanged, this, [this, changed](int position) {
        PrintTemplate* t = edited_();
        if (!t) return;
        const double v = valueAt(position);
        value_->setText(QString::number(v, 'f', 1));
        // Landing on the value the option already has updates the label but neither stores nor
        // reports a change.
        if (std::fabs(sliderValue(*t, key_, minimum_, maximum_) - v) < 1e-9) return;
        t->setOption(key_, std::round(v * 1000) / 1000);
        if (changed) changed();
    });
}

int OptionSlider::steps() const { return sliderStepCount(minimum_, maximum_); }

// With 0.5 to 2.0 and 30 steps, position 7 gives 0.5 + 1.5 * 7 / 30 = 0.85. The product is a
// double before the division, so no fraction is lost.
double OptionSlider::valueAt(int position) const {
    return minimum_ + (maximum_ - minimum_) * position / steps();
}

void OptionSlider::sync() {
    const PrintTemplate* t = edited_();
    if (!t) return;
    const double v = sliderValue(*t, key_, minimum_, maximum_);
    QSignalBlocker block(slider_);
    // The inverse of valueAt: with 0.5 to 2.0 and 30 steps, 0.85 gives 0.35 / 1.5 * 30 = 7. A
    // value between two steps moves the handle to the nearest one, and the option stays as stored
    // because signals are blocked. An empty range divides by 1 instead of 0.
    slider_->setValue(static_cast<int>(std::lround((v - minimum_) / (maximum_ - minimum_ == 0 ? 1 : maximum_ - minimum_) * steps())));
    // The blocked signal cannot refresh the label, so it is set here.
    value_->setText(QString::number(v, 'f', 1));
}

QWidget* optionTextRow(const std::string& caption, OptionTextBox* box) { return captioned(caption, box); }
QWidget* optionChoiceRow(const std::string& caption, OptionChoiceBox* box) { return captioned(caption, box); }
QWidget* optionSliderRow(const std::string& caption, OptionSlider* slider) { return captioned(caption, slider); }

// The returned widget has no parent until the caller puts it into a layout.
QWidget* optionSectionHeading(const std::string& caption) {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 14, 0, 4);
    row->setSpacing(6);
    auto* bar = new QLabel;
    bar->setFixedSize(3, 14);
    bar->setStyleSheet(QStringLiteral("background:#1F3A5F; border-radius:1px;"));
    auto* text = new QLabel(optionControlsQ(tr(caption)));
    QFont f = text->font();
    f.setBold(true);
    f.setPointSizeF(12.5 * 0.75);
    text->setFont(f);
    row->addWidget(bar);
    row->addWidget(text, 1);
    return holder;
}

QWidget* optionHint(const std::string& text, bool indent) { return noteLabel(text, indent, Tone::muted, 11.5 * 0.75); }
QWidget* optionWarning(const std::string& text, bool indent) { return noteLabel(text, indent, Tone::warning, 11.5 * 0.75); }

}  // namespace tesvar
