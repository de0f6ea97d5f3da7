#pragma once
// The program's own log: lines for the people who look after an installation, never for the user.
// Callers never pass a secret, a password or a bound SQL value.

#include <string_view>

namespace tesvar {

// Writes one warning line to stderr. Safe to call from any thread; never throws.
void logWarning(std::string_view text) noexcept;
// Writes one line about the program's course (stage changes and the like) to stderr.
void logInfo(std::string_view text) noexcept;

}  // namespace tesvar
