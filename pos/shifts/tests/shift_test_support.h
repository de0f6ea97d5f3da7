#pragma once
// A clock the shift tests move by hand, in Riyadh's zone (UTC+3, no summer time).

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "pos/shifts/shift_windows.h"

namespace tesvar::testing {

class ShiftTestClock {
public:
    // Starts at the given local moment ("yyyy-MM-ddTHH:mm:ss").
    explicit ShiftTestClock(const std::string& local) { set(local); }
    void set(const std::string& local) {
        const auto m = parseIsoDateTime(local);
        *ms_ = localMillis(*m) - 180LL * 60'000;
    }
    ShiftTime time() const {
        auto ms = ms_;
        return fixedZoneShiftTime(
            [ms] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms->load())); }, 180);
    }

private:
    std::shared_ptr<std::atomic<std::int64_t>> ms_ = std::make_shared<std::atomic<std::int64_t>>(0);
};

}  // namespace tesvar::testing
