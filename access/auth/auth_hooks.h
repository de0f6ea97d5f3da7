#pragma once
// What the sign-in and recovery services take from the application: an audit writer and a clock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tesvar {

// Writes one audit row, in the argument order of the audit writer: action, entity, entity id, details and the
// user id (none: the signed-in user). Empty texts mean none. Must not throw; the services ignore it if it does.
using AuditCallback = std::function<void(std::string_view action, std::string_view entity,
                                         std::optional<std::int64_t> entityId, std::string_view details,
                                         std::optional<std::int64_t> userId)>;

// The current time. Tests pass a clock they move by hand; empty means the system clock.
using AuthClock = std::function<std::chrono::system_clock::time_point()>;

}  // namespace tesvar
