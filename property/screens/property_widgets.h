#pragma once
// The small pieces every property screen and dialog is drawn with: labelled fields bound to the strings of
// a form record, check boxes, drop-downs, buttons, chips, and the finishing of an edit form dialog.

#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;

namespace tesvar {

class DropdownField;
class EditFormDialog;

// A labelled one-line input bound to `target`; a numeric one takes digits (Arabic-Indic made ASCII).
QWidget* propertyField(const std::string& label, std::string& target, bool numeric = false, int width = 240);
QWidget* propertyCheck(const std::string& label, bool& target);
// A drop-down over (code, label) choices bound to `target`; labels translated when asked. `changed` runs
// after a choice has reached the target.
DropdownField* propertyChoices(const std::vector<std::pair<std::string, std::string>>& choices, std::string& target,
                               bool translate = true, std::function<void()> changed = {});
QWidget* propertyLabelled(const std::string& label, QWidget* input, int width = 240);
QPushButton* propertyButton(const std::string& text, std::function<void()> onClick, bool primary = false);
QPushButton* propertyChip(const std::string& label, bool selected, std::function<void()> onChoose, bool translate = true);
QLabel* propertyCell(const std::string& text, bool translate = false);
// Runs a data-changing action on a worker: its success text (when given) or its failure as a toast; after
// a success, and only while the screen is still shown, `reload` redraws the screen's data.
void runAndReload(QWidget* screen, std::function<void()> action, const std::string& successText,
                  std::function<void()> reload);

// Translates the title and buttons and makes the dialog tall enough for its form.
void finishPropertyDialog(EditFormDialog* dialog, const std::string& acceptText = "حفظ");

}  // namespace tesvar
