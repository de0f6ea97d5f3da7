#pragma once

#include <chrono>
#include <string>

namespace tesvar {

// Whether the system's resolver gives an address for host within limit: getaddrinfo_a, abandoned at the limit
// (a lookup the resolver cannot drop frees itself when it ends). Never throws and never blocks past the limit,
// so an outside service's "is it reachable" check stays bounded on a network whose name server hangs.
bool resolveHostWithin(const std::string& host, std::chrono::milliseconds limit);

}  // namespace tesvar
