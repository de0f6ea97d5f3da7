#pragma once
// A gateway for tests that passes every statement to a real one and remembers the threads the statements
// ran on, so a test can tell whether a screen did its database work on the UI thread. A statement whose text
// holds the words given to holdAt stops at the gate first, so a test can look at a screen while its work is
// in flight.

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "database/gateway/data_gateway.h"
#include "database/testing/test_gate.h"

namespace tesvar::testing {

class ThreadRecordingGateway : public DataGateway {
public:
    explicit ThreadRecordingGateway(DataGateway& inner) : inner_(inner) {}

    Rows query(std::string_view sql, const Args& args = {}) override {
        note();
        hold(sql);
        return inner_.query(sql, args);
    }
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        note();
        hold(sql);
        return inner_.execute(sql, args);
    }
    void batch(const std::vector<SqlStatement>& statements) override {
        note();
        inner_.batch(statements);
    }
    void open() override { inner_.open(); }
    void close() override { inner_.close(); }
    bool ping() override { return inner_.ping(); }
    std::string describe() const override { return inner_.describe(); }
    bool isRemote() const override { return inner_.isRemote(); }

    // True once a statement ran on `thread`.
    bool ranOn(std::thread::id thread) const {
        std::lock_guard lock(mutex_);
        return threads_.count(thread) != 0;
    }
    // How many statements ran so far, on any thread.
    std::size_t statements() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    // Statements whose text holds `words` pass `gate` before they run (nullptr: none stops any more).
    void holdAt(std::string words, TestGate* gate) {
        std::lock_guard lock(mutex_);
        holdWords_ = std::move(words);
        gate_ = gate;
    }
    void forget() {
        std::lock_guard lock(mutex_);
        threads_.clear();
        count_ = 0;
    }

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) override {
        inner_.transaction([&] { body(); }, onRetry);
    }

private:
    void hold(std::string_view sql) {
        TestGate* gate = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (gate_ && sql.find(holdWords_) != std::string_view::npos) gate = gate_;
        }
        if (gate) gate->pass();
    }
    void note() {
        std::lock_guard lock(mutex_);
        threads_.insert(std::this_thread::get_id());
        ++count_;
    }

    DataGateway& inner_;
    mutable std::mutex mutex_;
    std::set<std::thread::id> threads_;
    std::size_t count_ = 0;
    std::string holdWords_;
    TestGate* gate_ = nullptr;
};

// A shared pointer that does not own, for stores and services that take one.
inline std::shared_ptr<DataGateway> unowned(DataGateway& gateway) {
    return std::shared_ptr<DataGateway>(&gateway, [](DataGateway*) {});
}

}  // namespace tesvar::testing
