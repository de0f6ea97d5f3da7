#pragma once
// A gate for tests of work that runs off the UI thread: the fake the work calls stops at pass() until the
// test opens the gate, so the test can look at the screen while the work is known to be in flight, without
// waiting on wall time. The thread that made the gate (the test's, which is the UI thread) never stops at
// it: work that wrongly ran there goes through and is recorded, so such a test fails instead of hanging.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tesvar::testing {

class TestGate {
public:
    // Called by the work: notes that it got here and waits until the gate is open.
    void pass() {
        std::unique_lock lock(mutex_);
        ++reached_;
        if (std::this_thread::get_id() == maker_) {
            passedOnMaker_ = true;
            return;
        }
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // Some work passed on the thread that made the gate (the UI thread of a widget test).
    bool passedOnTestThread() const {
        std::lock_guard lock(mutex_);
        return passedOnMaker_;
    }
    // Lets every waiting and later pass() through.
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Waits until some work stands at (or went through) the gate; false only for a run that hung.
    bool waitReached(std::chrono::milliseconds limit = std::chrono::minutes(2)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return reached_ > 0; });
    }
    int reached() const {
        std::lock_guard lock(mutex_);
        return reached_;
    }
    ~TestGate() { open(); }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    const std::thread::id maker_ = std::this_thread::get_id();
    bool open_ = false;
    bool passedOnMaker_ = false;
    int reached_ = 0;
};

}  // namespace tesvar::testing
