#pragma once
// The books' lock date: nothing dated on or before it may be entered, changed or removed.

#include <string_view>

namespace tesvar {

// True when a lock date is set and the date is on or before it. An empty or unreadable lock date locks
// nothing; an unreadable date is taken as today.
bool isDateLocked(std::string_view lockDateSetting, std::string_view date);

}  // namespace tesvar
