#pragma once
// Calendar dates as "yyyy-MM-dd" text.

#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

// Today's local date.
std::string todayIsoDate();

// The date written as "yyyy-MM-dd", or none when the text is empty or no valid date. Arabic-Indic digits
// count as 0-9 and direction marks are ignored; accepted forms: yyyy-MM-dd, yyyy/M/d and d/M/yyyy, with "-",
// "/" or "." as separators; the year lies from 1900 to 2999 and the day must exist.
std::optional<std::string> normalizeDateText(std::string_view text);

// "تاريخ غير صالح «<trimmed text>» — اكتبه مثل <today>".
std::string invalidDateMessage(std::string_view text);

// True when a lock date is set and the date is on or before it. An empty or unreadable lock date locks
// nothing.
bool isDateLocked(std::string_view lockDateSetting, std::string_view date);

}  // namespace tesvar
