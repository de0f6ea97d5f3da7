#pragma once
// What the Umrah screens add to the kit's form pieces (ui/widgets/form_kit.h): the module colour, the accent
// of its pickers and headings, and the pick-list pairs of its vocabularies.

#include <QColor>

#include <string>
#include <utility>
#include <vector>

namespace tesvar {

struct UmrahCode;

// The module colour and the accent of its pickers and headings.
QColor umrahColor();
inline QColor umrahAccent() { return QColor(0x8D, 0x6E, 0x2F); }

// The (code, label) pairs of a vocabulary, for the kit's boundChoiceField.
std::vector<std::pair<std::string, std::string>> umrahChoices(const std::vector<UmrahCode>& vocabulary);

}  // namespace tesvar
