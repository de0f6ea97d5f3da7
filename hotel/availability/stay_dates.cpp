/*
 * Walks from arrival to departure by comparing date texts, whose year-month-day order is calendar
 * order, and finds weekend nights by weekday number.
 */
#include "hotel/availability/stay_dates.h"

#include "core/dates/dates.h"

namespace tesvar {

std::vector<std::string> isoDatesUntil(std::string_view from, std::string_view to) {
    std::vector<std::string> nights;
    if (!(from < to)) return nights;
    std::string night(from);
    while (night < to) {
        nights.push_back(night);
        std::string next = addDaysIso(night, 1);
        if (next <= night) break;  // not a date: never loop
        night = std::move(next);
    }
    return nights;
}

bool isWeekendNight(std::string_view date) {
    const auto parsed = parseIsoDateTime(date.substr(0, 10));
    if (!parsed) return false;
    const int day = isoWeekday(*parsed);
    // ISO weekdays run from Monday as 1, so 4 is Thursday and 5 Friday.
    return day == 4 || day == 5;
}

}  // namespace tesvar
