#pragma once
// Only the newest load shows. A screen that reloads while an earlier load still runs on a worker takes a ticket
// for each load; when an answer comes back it is applied only if its ticket is still the latest, so a slow
// answer overtaken by a newer one can never paint over it. Plain C++ for the state classes and their views;
// tickets are taken and compared on the thread that owns the screen.

#include <cstdint>

namespace tesvar {

class LatestLoad {
public:
    using Ticket = std::uint64_t;

    // A new load: every ticket taken before it is overtaken.
    Ticket begin() noexcept { return ++latest_; }
    bool isLatest(Ticket ticket) const noexcept { return ticket == latest_; }
    // The ticket of the newest load (0 before the first).
    Ticket latest() const noexcept { return latest_; }

private:
    Ticket latest_ = 0;
};

}  // namespace tesvar
