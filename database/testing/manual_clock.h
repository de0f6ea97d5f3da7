#pragma once
// A clock for the synced gateway that moves only when the test moves it.

#include <atomic>
#include <chrono>
#include <memory>

#include "database/sync/query_cache.h"

namespace tesvar::testing {

class ManualClock {
public:
    SyncClock clock() const {
        auto p = ms_;
        return [p] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(p->load())); };
    }
    void advance(std::chrono::milliseconds d) { *ms_ += d.count(); }

private:
    std::shared_ptr<std::atomic<std::int64_t>> ms_ = std::make_shared<std::atomic<std::int64_t>>(1'000'000);
};

}  // namespace tesvar::testing
