#pragma once
// A gateway that runs the program's schema code on a scratch database and keeps the text of every statement it
// sends: what the schema check of a file and the data server's guard of schema statements compare with.

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/data_gateway.h"

namespace tesvar {

// Runs the program's schema code on the scratch database and keeps the text of every statement it sends.
// Each statement runs on its own and its failure is kept quiet, so that every upgrade step is walked: a
// column addition fails on a file that has the column already, and a later step must still be seen.
class StatementRecorder : public DataGateway {
public:
    explicit StatementRecorder(DataGateway& scratch) : scratch_(scratch) {}

    std::vector<std::string> statements;

    Rows query(std::string_view sql, const Args& args = {}) override {
        try {
            return scratch_.query(sql, args);
        } catch (const std::exception&) {
            return {};
        }
    }
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        statements.emplace_back(sql);
        try {
            return scratch_.execute(sql, args);
        } catch (const std::exception&) {
            return 0;
        }
    }
    void batch(const std::vector<SqlStatement>& list) override {
        for (const SqlStatement& st : list) execute(st.sql, st.args);
    }
    void open() override {}
    void close() override {}
    bool ping() override { return true; }
    std::string describe() const override { return "schema recorder"; }
    // As the program's client of the server: its statement lists go as batches.
    bool isRemote() const override { return true; }

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>&) override { body(); }

private:
    DataGateway& scratch_;
};

}  // namespace tesvar
