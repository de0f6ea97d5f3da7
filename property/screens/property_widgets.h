#pragma once
// The property screens draw their forms with the kit's pieces (ui/widgets/form_kit.h); these are the names
// the property buttons and chips were first written under.

#include <functional>
#include <string>
#include <utility>

#include "ui/widgets/form_kit.h"

namespace tesvar {

inline QPushButton* propertyButton(const std::string& text, std::function<void()> onClick, bool primary = false) {
    return kitButton(text, std::move(onClick), primary);
}
inline QPushButton* propertyChip(const std::string& label, bool selected, std::function<void()> onChoose,
                                 bool translate = true) {
    return choiceChip(label, selected, std::move(onChoose), translate);
}

}  // namespace tesvar
