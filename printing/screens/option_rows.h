#pragma once
// The option rows of the template editors: each row edits one option of the template being edited and writes
// straight into its option map; nothing reaches the database until the templates manager saves. Every row
// with a caption is a form row whose caption column is 110 pixels wide.
//
// A number box stores what it reads as a number as typed. An empty box, a lone sign or point, or any text that
// is not a number stores nothing (the option keeps its value instead of becoming 0), and when the box loses
// the focus it shows the stored value again. A box with the focus is never rewritten from outside, so typing
// is never disturbed; the other boxes of the same option follow at once.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "printing/templates/print_template.h"
#include "ui/widgets/form_controls.h"

class QToolButton;

namespace tesvar {

class OptionNumberBox;

// The width of a form row's caption column in the template editors.
inline constexpr int kOptionCaptionWidth = 110;

// A number as the boxes show it: whole without decimals ("66"), any other in its shortest decimal form ("1.05").
std::string optionNumberText(double value);

// What a number box reads in its text: digits with an optional sign, point and thousands commas; none for an
// empty text, a lone "-" or ".", anything else, or a value that is not finite.
std::optional<double> typedOptionNumber(const std::string& text);

// The rows of one option form over one template. The owner sets `changed` (it redraws its preview) and calls
// syncRows after it changed the options behind the rows' back (another template, a ready design, an import).
class OptionRows : public QObject {
    Q_OBJECT
public:
    explicit OptionRows(PrintTemplate& t, QObject* parent = nullptr);

    PrintTemplate& optionTemplate() const { return template_; }
    std::function<void()> changed;

    // Every number box without the focus whose text does not already read as the stored number takes the
    // stored number; every switch shows its stored flag.
    void syncRows();
    // The live number boxes of an option (two rows may edit one option).
    std::vector<OptionNumberBox*> boxesFor(const std::string& key) const;
    // The live switch of an option, or null.
    LabeledCheckbox* switchFor(const std::string& key) const;
    // Forgets the rows inside `area` (the owner is about to replace it).
    void forgetWithin(const QWidget* area);

    // Used by the rows themselves.
    void addBox(OptionNumberBox* box);
    struct SwitchRow {
        QPointer<LabeledCheckbox> box;
        std::string key;
        bool fallback = false;
    };
    void addSwitch(SwitchRow row);
    // After a row wrote: the other rows follow, then the owner hears of it.
    void notifyWritten();

private:
    PrintTemplate& template_;
    std::vector<QPointer<OptionNumberBox>> boxes_;
    std::vector<SwitchRow> switches_;
};

// The number box of one option (numeric: centred, only digits, "." and "-" can be typed). It shows the value
// printing uses: the stored number, or `fallback` while the option is absent.
class OptionNumberBox : public AppTextField {
    Q_OBJECT
public:
    OptionNumberBox(OptionRows& rows, std::string key, double fallback, QWidget* parent = nullptr);
    const std::string& key() const { return key_; }
    double fallback() const { return fallback_; }
    // The stored value unless the box has the focus or already reads as it.
    void sync();
    // The stored value, whatever the box holds (the stepper buttons).
    void showStored();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool typing() const;
    QPointer<OptionRows> rows_;
    std::string key_;
    double fallback_;
};

struct OptionSwitchRowOptions {
    std::string help{};                      // the row's help icon text, none when empty
    bool fallback = false;                   // the flag shown while the option is absent
    std::function<void(bool)> afterToggle{};  // runs after the flag was stored, before `changed`
};

struct OptionNumberRowOptions {
    bool stepper = false;    // "−" and "+" after the box: ±0.05 within 0.6..2.0, two decimals
    double fallback = 0;     // the value shown while the option is absent
    int boxWidth = 0;        // a fixed box width; 0 lets the row give it the rest of its width
    std::string help{};      // the row's help icon text, none when empty
};

// A check box with the caption, ticked when the flag option is true; a toggle stores the new flag.
QWidget* optionSwitchRow(OptionRows& rows, const std::string& key, const std::string& caption,
                         OptionSwitchRowOptions options = {});

// The caption and the number box of a number option (with the stepper buttons when asked).
LabeledField* optionNumberRow(OptionRows& rows, const std::string& key, const std::string& caption,
                              OptionNumberRowOptions options = {});

// The two stepper buttons of a row built with the stepper, in reading order ("−", "+"); null otherwise.
std::pair<QToolButton*, QToolButton*> optionStepperButtons(const LabeledField* row);

}  // namespace tesvar
