#pragma once
// The pieces a screen's forms are drawn with beyond the single controls of form_controls.h: a caption over an
// input, inputs bound to a text or a flag of the caller's form record (the record outlives the form), pick
// lists, buttons, chips, list rows, the optional id picker, the one-line reason prompt, the date fields with
// their calendar, and the finishing of an edit form dialog.

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QIcon>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/widgets/form_controls.h"

class QPushButton;

namespace tesvar {

class EditFormDialog;

// (code, label) pairs of a pick list, and (id, name) pairs of records to choose from.
using CodeChoices = std::vector<std::pair<std::string, std::string>>;
using IdChoices = std::vector<std::pair<std::int64_t, std::string>>;

// ---- Inputs bound to the caller's record -----------------------------------------------------------------

// The translated caption in the muted tone over `input`, `width` wide; the box is named after the label.
QWidget* labelledAbove(const std::string& label, QWidget* input, int width = 240);
// A labelled one-line input bound to `target`; a numeric one takes digits (Arabic-Indic made ASCII).
QWidget* boundTextField(const std::string& label, std::string& target, bool numeric = false, int width = 240);
// A check box bound to `target`.
QWidget* boundCheck(const std::string& label, bool& target);
// A drop-down over (code, label) choices bound to `target`; labels translated when asked. `changed` runs
// after a choice has reached the target, and the control shows the stored choice.
DropdownField* boundChoices(const CodeChoices& choices, std::string& target, bool translate = true,
                            std::function<void()> changed = {});
// A labelled drop-down over (value, label) pairs bound to `target`; labels are translated.
QWidget* boundChoiceField(const std::string& label, const CodeChoices& choices, std::string& target, int width = 240);
// A labelled read-only date: tapping it or its button opens the calendar, the chosen day replaces the text
// as "yyyy-MM-dd".
QWidget* boundDateField(const std::string& label, std::string& target, int width = 240);

// ---- Buttons, chips and rows -----------------------------------------------------------------------------

// The one place a kit button takes its handler: with one the button runs it on a click; without one (an
// empty callable) it is disabled and never calls it. A caller that gives the button a menu enables it again.
void connectClick(QAbstractButton* button, std::function<void()> onClick);
// A translated button in the primary or the secondary role; without a handler it is disabled until its caller
// gives it one (connectClick) or a menu.
QPushButton* kitButton(const std::string& text, std::function<void()> onClick, bool primary = false);
// A translated secondary button with an icon.
QPushButton* iconTextButton(const std::string& text, const char* icon, std::function<void()> onClick);
// A round 32 × 32 icon button with its icon at 16 and a translated tooltip; disabled without an action.
QToolButton* compactIconButton(const QIcon& icon, const std::string& tooltip, std::function<void()> onPressed,
                               QWidget* parent = nullptr);
// A checkable chip that shows `selected` until the screen redraws the choice; a press runs onChoose.
QPushButton* choiceChip(const std::string& label, bool selected, std::function<void()> onChoose, bool translate = true);
// One list row: icon, title, second line (named "subtitle"), optional trailing widgets; a tap runs onTap
// when given. Both lines start at the interface's reading edge whatever their script.
QWidget* tapListRow(const char* icon, QColor iconColor, const std::string& title, const std::string& subtitle,
                    std::vector<QWidget*> trailing = {}, std::function<void()> onTap = {});

// ---- Pick lists ------------------------------------------------------------------------------------------

// The items of a text-valued pick list: each code with its label, translated when the interface is English.
std::vector<DropdownField::Item> dropdownItemsFromPairs(const CodeChoices& pairs);

// One form row: the label in a 120-wide column (and the help text, when given) over a pick list of optional
// ids: "—" (none) first when allowNone, then the names as given. A selected id that is not offered shows no
// choice. The handler gets the chosen id, none for "—".
// With missingAsNone an id that is not offered shows as "—" and is kept until another choice.
QWidget* idPickerField(const std::string& label, std::optional<std::int64_t> selected, const IdChoices& options,
                       std::function<void(std::optional<std::int64_t>)> onChanged, bool allowNone = true,
                       const std::string& help = {}, QWidget* parent = nullptr, int labelWidth = 120,
                       bool missingAsNone = false);

// ---- Dialogs and actions ---------------------------------------------------------------------------------

// Asks for one line (the row "السبب"): the trimmed text after "موافق", none when cancelled, dismissed or blank.
std::optional<std::string> promptText(QWidget* context, const std::string& title);
// What promptText opens, replaceable by tests: given the dialog, answers whether it was accepted.
using PromptTextDriver = std::function<bool(QDialog* dialog, QLineEdit* field)>;
PromptTextDriver setPromptTextDriver(PromptTextDriver driver);

// Translates the title and buttons ("إلغاء" and acceptText) and makes the dialog tall enough for its form.
void finishFormDialog(EditFormDialog* dialog, const std::string& acceptText = "حفظ");

// Runs a data-changing action on a worker: its success text (when given) or its failure as a toast; after
// a success, and only while the screen is still shown, `reload` redraws the screen's data.
void runAndReload(QWidget* screen, std::function<void()> action, const std::string& successText,
                  std::function<void()> reload);

// ---- Dates -----------------------------------------------------------------------------------------------

// A date text field ("yyyy-mm-dd" hint) with a calendar button ("اختر من التقويم") that opens on the typed
// day (today when it is none) within 1940–2100 and writes the chosen day back. It checks nothing itself.
class DateTextField : public QWidget {
    Q_OBJECT
public:
    DateTextField(const QString& text, std::function<void(const QString&)> onChanged, bool enabled = true,
                  QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    QToolButton* calendarButton() const { return button_; }

private:
    QLineEdit* field_;
    QToolButton* button_;
};

}  // namespace tesvar
