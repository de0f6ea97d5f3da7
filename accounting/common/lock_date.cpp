/*
 * Compares a date with the lock date as normalized text, the lock day included; only the first ten
 * characters of the date are read.
 */
#include "accounting/common/lock_date.h"

#include <algorithm>
#include <string>

#include "core/dates/dates.h"

namespace tesvar {

bool isDateLocked(std::string_view lockDateSetting, std::string_view date) {
    auto lock = normalizeDateText(lockDateSetting);
    if (!lock) return false;
    auto day = normalizeDateText(date.substr(0, std::min<std::size_t>(date.size(), 10)));
    std::string compared = day ? *day : todayIsoDate();
    return compared <= *lock;
}

}  // namespace tesvar
