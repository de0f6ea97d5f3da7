#pragma once
// Company files that hold a step until the test lets it go: the time limits of opening a company are tested
// by holding the open, and closing a company while a read runs by holding the read, never by racing a clock.
//
// SlowGateway: the open waits until released, and it tells when it has been closed.

#include <condition_variable>
#include <memory>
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

// The gate one held read waits at. It lives outside the gateway, so a read that waits at it never touches the
// gateway's own memory until it is let through.
class ReadGate {
public:
    // Blocks the calling read until let through; tells waitEntered it has arrived.
    void pass() {
        std::unique_lock l(m_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(l, [&] { return open_; });
    }
    void waitEntered() {
        std::unique_lock l(m_);
        changed_.wait(l, [&] { return entered_; });
    }
    void open() {
        {
            std::lock_guard l(m_);
            open_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex m_;  // guards entered_ and open_
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

// A company file whose reads, once a gate is set, each wait at the gate before they run.
class GatedReadGateway : public LocalDatabase {
public:
    using LocalDatabase::LocalDatabase;

    void holdReadsAt(std::shared_ptr<ReadGate> gate) {
        std::lock_guard l(m_);
        gate_ = std::move(gate);
    }
    Rows query(std::string_view sql, const Args& args = {}) override {
        std::shared_ptr<ReadGate> gate;
        {
            std::lock_guard l(m_);
            gate = gate_;
        }
        if (gate) gate->pass();
        return LocalDatabase::query(sql, args);
    }

private:
    std::mutex m_;  // guards gate_
    std::shared_ptr<ReadGate> gate_;
};

}  // namespace tesvar::testing
