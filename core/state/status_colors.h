#pragma once
// Display helpers that many lists share, and the default periods of report screens.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tesvar {

// ARGB colour of a status code in lists; codes are compared exactly ("Paid" is not "paid").
std::uint32_t statusColor(std::string_view status);

// The ten shades 50, 100, 200 … 900 of one hue.
using ColorSwatch = std::array<std::uint32_t, 10>;
std::uint32_t swatchShade700(const ColorSwatch& swatch);

// "الاثنين" … "الأحد" for a date or moment text; "" when the trimmed text is not one.
std::string arabicWeekdayName(std::string_view dateText);

struct DatePeriod {
    std::string from;
    std::string to;
    bool operator==(const DatePeriod&) const = default;
};
// From the first day of the month (or year) of `today` ("yyyy-MM-dd") to `today`.
DatePeriod monthToDatePeriod(const std::string& today);
DatePeriod yearToDatePeriod(const std::string& today);
DatePeriod monthToDatePeriod();
DatePeriod yearToDatePeriod();

}  // namespace tesvar
