#pragma once
// A gateway for tests that passes every statement to a real one and remembers the threads the statements
// ran on, so a test can tell whether a screen did its database work on the UI thread. A statement whose text
// holds the words given to holdAt stops at the gate first, so a test can look at a screen while its work is
// in flight. Open, close, ping, the description and whether it is remote are the inner gateway's.

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "database/testing/forwarding_gateway.h"
#include "database/testing/test_gate.h"

namespace tesvar::testing {

class ThreadRecordingGateway : public StandInGateway {
public:
    explicit ThreadRecordingGateway(DataGateway& inner) : StandInGateway(inner) {}

    Rows query(std::string_view sql, const Args& args = {}) override {
        note();
        hold(sql);
        return ForwardingGateway::query(sql, args);
    }
    Rows queryCondition(std::string_view sql, const Args& args, const OnceOnlyAct& act) override {
        note();
        hold(sql);
        return ForwardingGateway::queryCondition(sql, args, act);
    }
    bool queryCapacity(std::string_view leftSql, const Args& args, double need, const OnceOnlyAct& act) override {
        note();
        hold(leftSql);
        return ForwardingGateway::queryCapacity(leftSql, args, need, act);
    }
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        note();
        hold(sql);
        return ForwardingGateway::execute(sql, args);
    }
    void batch(const std::vector<SqlStatement>& statements) override {
        note();
        ForwardingGateway::batch(statements);
    }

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
