#pragma once
// Which icon of the kit's set each menu entry, section and shell tab shows. The menu names its screens; the
// icon follows the screen (and, for the documents and reports that share one screen, the kind it opens).

#include <string>
#include <string_view>

namespace tesvar {

struct MenuEntry;

// The kit icon name of a menu entry.
std::string menuEntryIconName(const MenuEntry& entry);
// The kit icon name of a screen by its registry name; "file-text" for a screen the table does not list.
std::string screenIconName(std::string_view screen);

}  // namespace tesvar
