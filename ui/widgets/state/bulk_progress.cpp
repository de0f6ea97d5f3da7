/*
 * Holds a bulk run's counters and decides when progress is published. BulkRunState counts finished
 * steps and passes the count to its BulkProgress only at interval boundaries, which then calls the
 * listeners.
 */
#include "ui/widgets/state/bulk_progress.h"

#include <algorithm>
#include <cmath>

namespace tesvar {

BulkProgress::BulkProgress(int total) : total_(std::max(1, total)) {}

void BulkProgress::setDone(int done) {
    if (done == done_) return;
    done_ = done;
    notify();
}

void BulkProgress::requestStop() {
    if (stopRequested_) return;
    stopRequested_ = true;
    notify();
}

void BulkProgress::notify() {
    // A copy: a listener may add another.
    const auto listeners = listeners_;
    for (const auto& l : listeners) l();
}

int bulkPublishInterval(int count) {
    if (count < 1) return 1;
    // Integer division rounding up: 50 steps give 69 / 20 = 3.
    const int k = (count + 19) / 20;
    return std::clamp(k, 1, count);
}

std::string bulkPercentText(int done, int total) {
    const double pct = total > 0 ? std::clamp(100.0 * done / total, 0.0, 100.0) : 0.0;
    // Halves round up: 1 of 8 is 12.5, shown as "13%".
    return std::to_string(static_cast<long long>(std::floor(pct + 0.5))) + "%";
}

BulkRunState::BulkRunState(int count) : progress_(count), count_(count), interval_(bulkPublishInterval(count)) {}

bool BulkRunState::canRunNext() const { return !error_ && next_ < count_ && !progress_.stopRequested(); }

bool BulkRunState::stepFinished() {
    ++next_;
    // The second test covers a remainder: 50 steps at interval 3 publish at 48, then at 50.
    if (next_ % interval_ == 0 || next_ == count_) {
        progress_.setDone(next_);
        return true;
    }
    return false;
}

}  // namespace tesvar
