#pragma once
// The hotel's part of the shell's 15-minute automation: with the hotel module on, one run of the government
// reporting queue. Its errors are dropped: the rows stay waiting and the next run tries them again.

#include <functional>

namespace tesvar {

inline void runHotelAutomationStep(bool hotelOn, const std::function<void()>& drainGovQueue) noexcept {
    if (!hotelOn || !drainGovQueue) return;
    try {
        drainGovQueue();
    } catch (...) {
    }
}

}  // namespace tesvar
