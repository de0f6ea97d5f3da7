#pragma once
// A gateway for tests that passes every statement to a real one and keeps its text and arguments, so a test
// can count the statements a look-up ran and see what they bound.

#include <string>
#include <vector>

#include "database/gateway/data_gateway.h"

namespace tesvar::testing {

class StatementRecordingGateway : public DataGateway {
public:
    explicit StatementRecordingGateway(DataGateway& inner) : inner_(inner) {}

    Rows query(std::string_view sql, const Args& args = {}) override {
        statements.emplace_back(std::string(sql), args);
        return inner_.query(sql, args);
    }
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        statements.emplace_back(std::string(sql), args);
        return inner_.execute(sql, args);
    }
    void batch(const std::vector<SqlStatement>& list) override {
        batches.push_back(list);
        inner_.batch(list);
    }
    void open() override { inner_.open(); }
    void close() override { inner_.close(); }
    bool ping() override { return inner_.ping(); }
    std::string describe() const override { return inner_.describe(); }
    bool isRemote() const override { return inner_.isRemote(); }

    // The statements whose text begins with `prefix`.
    std::vector<SqlStatement> startingWith(const std::string& prefix) const {
        std::vector<SqlStatement> out;
        for (const auto& s : statements)
            if (s.sql.rfind(prefix, 0) == 0) out.push_back(s);
        return out;
    }
    void forget() {
        statements.clear();
        batches.clear();
    }

    std::vector<SqlStatement> statements;
    std::vector<std::vector<SqlStatement>> batches;

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) override {
        inner_.transaction([&] { body(); }, onRetry);
    }

private:
    DataGateway& inner_;
};

}  // namespace tesvar::testing
