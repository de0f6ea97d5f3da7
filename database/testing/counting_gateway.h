#pragma once
// A gateway for tests that passes every statement to a real one and counts them, so a test can hold a service
// to a fixed number of statements whatever its input. It can also run a step of the test's own just before
// the next transaction begins: another desk's save slipped in between a service's checks and its write.

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "database/gateway/data_gateway.h"

namespace tesvar::testing {

class CountingGateway : public DataGateway {
public:
    explicit CountingGateway(DataGateway& inner) : inner_(inner) {}

    Rows query(std::string_view sql, const Args& args = {}) override {
        note(sql);
        return inner_.query(sql, args);
    }
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        note(sql);
        return inner_.execute(sql, args);
    }
    // A batch counts as its statements.
    void batch(const std::vector<SqlStatement>& statements) override {
        for (const SqlStatement& s : statements) note(s.sql);
        inner_.batch(statements);
    }
    void open() override { inner_.open(); }
    void close() override { inner_.close(); }
    bool ping() override { return inner_.ping(); }
    std::string describe() const override { return inner_.describe(); }
    bool isRemote() const override { return inner_.isRemote(); }
    bool readsSeeOwnWrites() const override { return inner_.readsSeeOwnWrites(); }

    // Statements run since the last reset.
    std::size_t statements() const {
        std::lock_guard lock(mutex_);
        return texts_.size();
    }
    // Their texts, in order.
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    void reset() {
        std::lock_guard lock(mutex_);
        texts_.clear();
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
        inner_.transaction([&] { body(); }, onRetry);
    }

private:
    void note(std::string_view sql) {
        std::lock_guard lock(mutex_);
        texts_.emplace_back(sql);
    }

    DataGateway& inner_;
    mutable std::mutex mutex_;  // guards texts_ and beforeTransaction_
    std::vector<std::string> texts_;
    std::function<void()> beforeTransaction_;
};

}  // namespace tesvar::testing
