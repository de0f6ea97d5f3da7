#pragma once
// Helpers shared by the sign-in and recovery services; not for other areas.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates/dates.h"

namespace tesvar {
class DataGateway;
class Value;
}

namespace tesvar::auth_internal {

// Cryptographically secure random bytes (OpenSSL RAND_bytes); throws std::runtime_error when the generator fails.
std::vector<std::uint8_t> secureRandomBytes(std::size_t count);
// count characters, each drawn uniformly from alphabet.
std::string secureRandomText(std::string_view alphabet, std::size_t count);

std::string toLowerHex(const std::uint8_t* data, std::size_t size);
std::string sha256Hex(std::string_view text);

std::string trim(std::string_view text);
// The number of characters (UTF-8 code points) of a text.
std::size_t characterCount(std::string_view utf8);

using TimePoint = std::chrono::system_clock::time_point;

// Local date and time as yyyy-MM-ddTHH:mm:ss.mmm (and three more digits when the microseconds are not zero),
// the form of audit_log.at, and the local date as yyyy-MM-dd: the calendar's own forms.
using ::tesvar::localIsoDate;
using ::tesvar::localIsoTimestamp;
// Reads a local yyyy-MM-ddTHH:mm[:ss[.fraction]] (or with a blank instead of T); none when it is not one.
std::optional<TimePoint> parseLocalIsoTimestamp(std::string_view text);
// Reads an ISO instant: with "Z" or an offset "+HH:MM" / "-HH:MM" as given, without a zone in Saudi time
// (UTC+3, no daylight saving). None when it is not a date-time.
std::optional<TimePoint> parseIsoInstant(std::string_view text);

// A failure counter kept as a JSON object {"n": count, "at": local time of the last failure} in one row of
// settings, written directly (delete, then insert), never through the settings store.
struct FailureCounter {
    std::int64_t count = 0;
    TimePoint at{};
};
inline constexpr int kLockoutFailures = 5;
inline constexpr std::chrono::minutes kLockoutPeriod{15};

FailureCounter readFailureCounter(DataGateway& gateway, std::string_view key);
void writeFailureCounter(DataGateway& gateway, std::string_view key, const FailureCounter& counter);
void deleteSetting(DataGateway& gateway, std::string_view key);
// The counter after one more failure at now: count + 1 below the limit, 1 once the limit had been reached.
FailureCounter nextFailure(const FailureCounter& counter, TimePoint now);
// The whole minutes still to wait (rounded down, plus one) while the counter locks, else none.
std::optional<std::int64_t> lockoutMinutesLeft(const FailureCounter& counter, TimePoint now);
// "محاولاتٌ خاطئةٌ كثيرة — أعد بعد " + minutes + " دقيقة"
std::string lockoutMessage(std::int64_t minutes);

// Loose readings of stored values: integers from numbers or numeric text (else 0), booleans true for 1, "1"
// or "true" in any case.
std::int64_t looseInt(const Value& value);
double looseReal(const Value& value);
bool looseBool(const Value& value);

}  // namespace tesvar::auth_internal
