#pragma once
// The text, choice and slider rows of the template option forms, and their headings and hints. Each row
// writes one option of the template the screen is editing (read through `edited`, which the screen may point
// at another template between redraws) and then calls `changed`. A text box that holds the keyboard focus
// is never rewritten from outside, so typing is never disturbed; sync() brings every other row to the
// stored value.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "printing/screens/option_rows.h"
#include "printing/templates/print_template.h"

class QLabel;
class QSlider;

namespace tesvar {

class DropdownField;

using EditedTemplate = std::function<PrintTemplate*()>;
using OptionChanged = std::function<void()>;

// A one-line or several-line text box bound to one text option.
class OptionTextBox : public QWidget {
    Q_OBJECT
public:
    OptionTextBox(EditedTemplate edited, std::string key, int lines, OptionChanged changed, QWidget* parent = nullptr);
    QString text() const;
    bool editing() const;
    // Shows the stored text unless the box has the focus.
    void sync();
    QWidget* editor() const { return editor_; }

private:
    void typed(const QString& text);
    EditedTemplate edited_;
    std::string key_;
    OptionChanged changed_;
    QWidget* editor_ = nullptr;
    bool multi_ = false;
};

// A drop-down of (value, caption) pairs bound to one text option; it shows the stored value when a choice has
// it, else the first choice. Captions pass through the English lookup in English.
class OptionChoiceBox : public QWidget {
    Q_OBJECT
public:
    OptionChoiceBox(EditedTemplate edited, std::string key, std::vector<std::pair<std::string, std::string>> choices,
                    OptionChanged changed, QWidget* parent = nullptr);
    DropdownField* dropdown() const { return dropdown_; }
    void sync();

private:
    EditedTemplate edited_;
    std::string key_;
    std::vector<std::pair<std::string, std::string>> choices_;
    DropdownField* dropdown_ = nullptr;
};

// A slider over minimum..maximum with its value (one decimal) in a 42-pixel column.
class OptionSlider : public QWidget {
    Q_OBJECT
public:
    OptionSlider(EditedTemplate edited, std::string key, double minimum, double maximum, OptionChanged changed,
                 QWidget* parent = nullptr);
    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return value_; }
    int steps() const;
    void sync();

private:
    double valueAt(int position) const;
    EditedTemplate edited_;
    std::string key_;
    double minimum_, maximum_;
    QSlider* slider_ = nullptr;
    QLabel* value_ = nullptr;
};

// The form rows: the caption in the option forms' caption column, then the control.
QWidget* optionTextRow(const std::string& caption, OptionTextBox* box);
QWidget* optionChoiceRow(const std::string& caption, OptionChoiceBox* box);
QWidget* optionSliderRow(const std::string& caption, OptionSlider* slider);
// A short bar in the heading colour and the caption in bold 12.5, 14 pixels above and 4 below.
QWidget* optionSectionHeading(const std::string& caption);
// Grey 11.5 text with line height 1.5 and 6 pixels below; `indent` puts it in the field column.
QWidget* optionHint(const std::string& text, bool indent = false);
// The same in amber.
QWidget* optionWarning(const std::string& text, bool indent = false);

}  // namespace tesvar
