#pragma once
// The nights of a stay: a stay occupies the nights from its arrival up to the day before its departure.
// Dates are "yyyy-MM-dd" texts; a day step is a calendar day, whatever the clock does.

#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

// The dates from `from` (as given) up to `to` (excluded), one calendar day apart; nothing when `from` is not
// before `to`.
std::vector<std::string> isoDatesUntil(std::string_view from, std::string_view to);
// Thursday and Friday nights take the weekend price.
bool isWeekendNight(std::string_view date);

}  // namespace tesvar
