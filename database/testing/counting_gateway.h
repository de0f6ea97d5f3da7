#pragma once
// A gateway for tests that passes every statement to a real one and keeps it (text and arguments), so a test
// can hold a service to a fixed number of statements whatever its input and see what they bound. It can also
// run a step of the test's own just before the next transaction begins: another desk's save slipped in
// between a service's checks and its write.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/testing/forwarding_gateway.h"

namespace tesvar::testing {

class CountingGateway : public StandInGateway {
public:
    explicit CountingGateway(DataGateway& inner) : StandInGateway(inner) {}

    Rows query(std::string_view sql, const Args& args = {}) override {
        note(sql, args);
        return ForwardingGateway::query(sql, args);
    }
    Rows queryCondition(std::string_view sql, const Args& args, const OnceOnlyAct& act) override {
        note(sql, args);
        return ForwardingGateway::queryCondition(sql, args, act);
    }
    bool queryCapacity(std::string_view leftSql, const Args& args, double need, const OnceOnlyAct& act) override {
        note(leftSql, args);
        return ForwardingGateway::queryCapacity(leftSql, args, need, act);
    }
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        note(sql, args);
        return ForwardingGateway::execute(sql, args);
    }
    // A batch counts as its statements, and is kept whole as well.
    void batch(const std::vector<SqlStatement>& statements) override {
        {
            std::lock_guard lock(mutex_);
            for (const SqlStatement& s : statements) recorded_.push_back(s);
            batches_.push_back(statements);
        }
        ForwardingGateway::batch(statements);
    }

    // Statements run since the last reset.
    std::size_t statements() const {
        std::lock_guard lock(mutex_);
        return recorded_.size();
    }
    // Their texts, in order.
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        out.reserve(recorded_.size());
        for (const SqlStatement& s : recorded_) out.push_back(s.sql);
        return out;
    }
    // The statements whose text begins with `prefix`, with their arguments, in order.
    std::vector<SqlStatement> startingWith(std::string_view prefix) const {
        std::lock_guard lock(mutex_);
        std::vector<SqlStatement> out;
        for (const SqlStatement& s : recorded_)
            if (std::string_view(s.sql).substr(0, prefix.size()) == prefix) out.push_back(s);
        return out;
    }
    // The batches, each whole.
    std::vector<std::vector<SqlStatement>> batches() const {
        std::lock_guard lock(mutex_);
        return batches_;
    }
    void reset() {
        std::lock_guard lock(mutex_);
        recorded_.clear();
        batches_.clear();
    }
    // Runs once, on the thread of the next transaction, before that transaction begins.
    void beforeNextTransaction(std::function<void()> step) {
        std::lock_guard lock(mutex_);
        beforeTransaction_ = std::move(step);
    }

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) override {
        std::function<void()> step;
        {
            std::lock_guard lock(mutex_);
            step = std::exchange(beforeTransaction_, {});
        }
        if (step) step();
        ForwardingGateway::runTransaction(body, onRetry);
    }

private:
    void note(std::string_view sql, const Args& args) {
        std::lock_guard lock(mutex_);
        recorded_.push_back({std::string(sql), args});
    }

    mutable std::mutex mutex_;  // guards recorded_, batches_ and beforeTransaction_
    std::vector<SqlStatement> recorded_;
    std::vector<std::vector<SqlStatement>> batches_;
    std::function<void()> beforeTransaction_;
};

}  // namespace tesvar::testing
