#pragma once
// A company file whose open waits until the test lets it go, and which tells when it has been closed: the
// time limits of opening a company are tested by holding the open, never by racing a clock.

#include <condition_variable>
#include <mutex>

#include "database/gateway/local_database.h"

namespace tesvar::testing {

class SlowGateway : public LocalDatabase {
public:
    using LocalDatabase::LocalDatabase;

    void open() override {
        {
            std::unique_lock l(m_);
            changed_.wait(l, [&] { return released_; });
        }
        LocalDatabase::open();
    }
    void close() override {
        LocalDatabase::close();
        {
            std::lock_guard l(m_);
            closed_ = true;
        }
        changed_.notify_all();
    }

    void release() {
        {
            std::lock_guard l(m_);
            released_ = true;
        }
        changed_.notify_all();
    }
    // Blocks until close() has run.
    void waitClosed() {
        std::unique_lock l(m_);
        changed_.wait(l, [&] { return closed_; });
    }
    bool closed() const {
        std::lock_guard l(m_);
        return closed_;
    }

private:
    mutable std::mutex m_;  // guards released_ and closed_
    std::condition_variable changed_;
    bool released_ = false;
    bool closed_ = false;
};

}  // namespace tesvar::testing
