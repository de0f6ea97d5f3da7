#pragma once
// Calendar dates as "yyyy-MM-dd" text.

#include <optional>
#include <string>
#include <string_view>

#include "core/dates/dates.h"  // todayIsoDate, normalizeDateText, invalidDateMessage

namespace tesvar {

// True when a lock date is set and the date is on or before it. An empty or unreadable lock date locks
// nothing.
bool isDateLocked(std::string_view lockDateSetting, std::string_view date);

}  // namespace tesvar
