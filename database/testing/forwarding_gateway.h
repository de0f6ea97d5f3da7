#pragma once
// A test gateway that passes every statement to another gateway (a real company file, the synced gateway)
// and lets a test step in: it counts the statements (query, execute, batch: one each), fails the n-th one
// with DbException "injected failure", and fails statements that begin with a text. A save is broken at each
// of its statements in turn by `failAt(1)`, `failAt(2)`, … until one runs through, and the file compared
// with what it was before.
//
// A test gateway with its own twist derives from it and overrides only the statement kind it changes,
// calling ForwardingGateway's for the rest. Transactions run on the inner gateway, so its all-or-nothing
// behaviour is the one under test. open() and close() leave the inner gateway alone (the test owns it).
// A condition or capacity an act states goes on to the inner gateway as what it is (over the synced gateway
// it stays the act's condition), and counts as one statement, as its plain read did.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/fill_clock.h"

namespace tesvar::testing {

class ForwardingGateway : public DataGateway, public ConditionReads {
public:
    explicit ForwardingGateway(DataGateway& inner, std::string description = "failing")
        : inner_(inner), description_(std::move(description)) {}
    // The same over a gateway it keeps alive.
    explicit ForwardingGateway(std::shared_ptr<DataGateway> inner, std::string description = "failing")
        : owned_(std::move(inner)), inner_(*owned_), description_(std::move(description)) {}

    // 0: never fail; n: the n-th statement from now on throws. The count starts again at zero.
    void failAt(int n) {
        failAt_ = n;
        calls_ = 0;
    }
    // Every execute whose text begins with the prefix throws (only the first one when once is true).
    void failExecutesStartingWith(std::string prefix, bool once = false) {
        prefix_ = std::move(prefix);
        prefixOnce_ = once;
        prefixFailed_ = false;
    }
    // The statements passed on (or refused) since the last failAt.
    int calls() const { return calls_; }

    Rows query(std::string_view sql, const Args& args = {}) override {
        step();
        return inner_.query(sql, args);
    }
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        step();
        if (!prefix_.empty() && sql.starts_with(prefix_) && !(prefixOnce_ && prefixFailed_.exchange(true))) {
            prefixFailed_ = true;
            throw DbException("injected failure");
        }
        return inner_.execute(sql, args);
    }
    void batch(const std::vector<SqlStatement>& statements) override {
        step();
        inner_.batch(statements);
    }
    Rows queryCondition(std::string_view sql, const Args& args, const OnceOnlyAct& act) override {
        step();
        return tesvar::queryCondition(inner_, sql, args, act);
    }
    bool queryCapacity(std::string_view leftSql, const Args& args, double need, const OnceOnlyAct& act) override {
        step();
        return tesvar::takeCapacity(inner_, leftSql, args, need, act);
    }
    void open() override {}
    void close() override {}
    bool ping() override { return true; }
    std::string describe() const override { return description_; }
    bool isRemote() const override { return false; }

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) override {
        inner_.transaction(body, onRetry);
    }
    DataGateway& inner() { return inner_; }
    const DataGateway& innerView() const { return inner_; }

private:
    void step() {
        if (++calls_ == failAt_) throw DbException("injected failure");
    }

    std::shared_ptr<DataGateway> owned_;
    DataGateway& inner_;
    std::string description_;
    // Counted from every thread that uses the gateway (a test may run two saves at once through it).
    std::atomic<int> failAt_ = 0;
    std::atomic<int> calls_ = 0;
    std::string prefix_;  // set before the statements run
    bool prefixOnce_ = false;
    std::atomic<bool> prefixFailed_ = false;
};

// A forwarding gateway that stands in for the inner one whole: open, close, ping, its description, whether it
// is remote and whether a transaction's reads see its own writes are the inner gateway's, so a service
// behind it takes the same paths it takes on the inner gateway (the synced one's held-back writes included).
class StandInGateway : public ForwardingGateway, public FillClock {
public:
    using ForwardingGateway::ForwardingGateway;

    void open() override { inner().open(); }
    void close() override { inner().close(); }
    bool ping() override { return inner().ping(); }
    std::string describe() const override { return innerView().describe(); }
    bool isRemote() const override { return innerView().isRemote(); }
    bool readsSeeOwnWrites() const override { return innerView().readsSeeOwnWrites(); }
    std::chrono::system_clock::time_point fillNow() const override { return tesvar::fillNow(innerView()); }
    bool withServer() const override { return tesvar::withServer(innerView()); }
};

}  // namespace tesvar::testing
