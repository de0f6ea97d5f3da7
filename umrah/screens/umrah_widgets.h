#pragma once
// Small building blocks the Umrah screens share: labelled inputs bound to a text of the caller's input
// record, a date field that only the calendar fills, a dropdown of codes, list rows and the module colour.

#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPushButton;

namespace tesvar {

struct UmrahCode;

// The module colour and the accent of its pickers and headings.
QColor umrahColor();
inline QColor umrahAccent() { return QColor(0x8D, 0x6E, 0x2F); }

// A translated label over a one-line input bound to `target`.
QWidget* umrahTextField(const std::string& label, std::string& target, bool numeric = false, int width = 240);
// A read-only date: tapping opens the calendar, the chosen day replaces the text as "yyyy-MM-dd".
QWidget* umrahDateField(const std::string& label, std::string& target, int width = 240);
// A dropdown over (value, label) pairs bound to `target`; labels are translated.
QWidget* umrahChoiceField(const std::string& label, const std::vector<std::pair<std::string, std::string>>& choices,
                          std::string& target, int width = 240);
// The (code, label) pairs of a vocabulary, for umrahChoiceField.
std::vector<std::pair<std::string, std::string>> umrahChoices(const std::vector<UmrahCode>& vocabulary);
// A switch bound to `target`.
QWidget* umrahSwitch(const std::string& label, bool& target);
// A text button with an icon.
QPushButton* umrahButton(const std::string& text, const char* icon, std::function<void()> onClick);
// One list row: icon, title, second line, optional trailing widgets; a tap runs onTap when given.
QWidget* umrahListRow(const char* icon, QColor iconColor, const std::string& title, const std::string& subtitle,
                      std::vector<QWidget*> trailing = {}, std::function<void()> onTap = {});

}  // namespace tesvar
