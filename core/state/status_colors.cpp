/*
 * Small lookups for showing statuses and dates: colours by status code, Arabic weekday names and
 * date periods that end today. The period functions work on the text of the date, so they expect
 * the form YYYY-MM-DD.
 */
#include "core/state/status_colors.h"

#include "core/dates/dates.h"

namespace tesvar {

// Codes are compared exactly, including case; an unknown or empty one gets the last colour.
std::uint32_t statusColor(std::string_view s) {
    const auto any = [&](std::initializer_list<std::string_view> codes) {
        for (auto c : codes)
            if (s == c) return true;
        return false;
    };
    if (any({"waiting", "booked", "draft", "pending"})) return 0xFFEF6C00;
    if (any({"confirmed", "ready", "sent", "queued"})) return 0xFF1976D2;
    if (any({"in_progress", "arrived", "submitted"})) return 0xFF3F51B5;
    if (any({"done", "accepted", "approved", "paid", "eligible"})) return 0xFF388E3C;
    if (any({"billed", "partial"})) return 0xFF009688;
    if (any({"cancelled", "rejected", "no_show", "not_eligible"})) return 0xFFD32F2F;
    return 0xFF607D8B;
}

std::uint32_t swatchShade700(const ColorSwatch& swatch) { return swatch[7]; }

std::string arabicWeekdayName(std::string_view dateText) {
    static const char* const kNames[] = {"الاثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة", "السبت", "الأحد"};
    const auto d = parseIsoDateTime(dateText);
    if (!d) return {};
    // ISO weekdays run from 1 for Monday to 7 for Sunday, so Monday takes entry 0.
    return kNames[isoWeekday(*d) - 1];
}

// For "2024-05-17" the first 8 characters are "2024-05-", giving the start "2024-05-01".
DatePeriod monthToDatePeriod(const std::string& today) { return {today.substr(0, 8) + "01", today}; }
DatePeriod yearToDatePeriod(const std::string& today) { return {today.substr(0, 4) + "-01-01", today}; }
DatePeriod monthToDatePeriod() { return monthToDatePeriod(todayIsoDate()); }
DatePeriod yearToDatePeriod() { return yearToDatePeriod(todayIsoDate()); }

}  // namespace tesvar
