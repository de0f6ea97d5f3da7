/*
 * Keeps one process-wide timer that raises tick, together with the shift time and the names of
 * terminals whose automatic close is running. One mutex guards the time and the names; the timer
 * stays outside it.
 */
#include "pos/shifts/shift_clock.h"

namespace tesvar {

ShiftClock& ShiftClock::instance() {
    static ShiftClock* clock = new ShiftClock;  // lives as long as the process, like the tick it runs
    return *clock;
}

ShiftClock::ShiftClock() {
    timer_.setInterval(std::chrono::seconds(30));
    connect(&timer_, &QTimer::timeout, this, &ShiftClock::tick);
}

ShiftTime ShiftClock::time() const {
    std::lock_guard lock(mutex_);
    return time_;
}

void ShiftClock::setTime(ShiftTime time) {
    std::lock_guard lock(mutex_);
    time_ = std::move(time);
}

void ShiftClock::listen() {
    if (!timer_.isActive()) timer_.start();
}

void ShiftClock::setInterval(std::chrono::milliseconds interval) { timer_.setInterval(interval); }

bool ShiftClock::beginAutoClose(const std::string& terminal) {
    std::lock_guard lock(mutex_);
    // insert tells whether the name was new, so test and claim are one step under the lock; a
    // second caller gets false until endAutoClose erases the name.
    return closing_.insert(terminal).second;
}

void ShiftClock::endAutoClose(const std::string& terminal) {
    std::lock_guard lock(mutex_);
    closing_.erase(terminal);
}

}  // namespace tesvar
