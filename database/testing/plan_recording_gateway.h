#pragma once
// A stand-in gateway that keeps every statement read or written through it, how many times it ran and the
// arguments of its last run, so that a test can ask SQLite how it runs those a long act repeats: a statement
// an import runs for every row that walks a whole table of the company makes the import quadratic, however
// quick it is on the few rows of a test.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/forwarding_gateway.h"

namespace tesvar::testing {

class PlanRecordingGateway : public StandInGateway {
public:
    using StandInGateway::StandInGateway;

    Rows query(std::string_view sql, const Args& args = {}) override {
        note(sql, args);
        return StandInGateway::query(sql, args);
    }
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        note(sql, args);
        return StandInGateway::execute(sql, args);
    }
    void batch(const std::vector<SqlStatement>& statements) override {
        for (const SqlStatement& s : statements) note(s.sql, s.args);
        StandInGateway::batch(statements);
    }

    // How many different statements ran at least `times` times: none, and no act went through this gateway.
    std::size_t repeatedStatements(int times) {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& [sql, s] : seen_) n += s.times >= times ? 1 : 0;
        return n;
    }

    // The statements run at least `times` times whose plan on `planner` (the file itself) walks one of
    // `tables` whole, without an index: each as its text and the plan's line.
    std::vector<std::string> repeatedTableWalks(DataGateway& planner, int times, const std::set<std::string>& tables) {
        std::map<std::string, Seen, std::less<>> seen;
        {
            std::lock_guard lock(mutex_);
            seen = seen_;
        }
        std::vector<std::string> out;
        for (const auto& [sql, s] : seen) {
            if (s.times < times) continue;
            for (const Row& line : planner.query("EXPLAIN QUERY PLAN " + sql, s.args)) {
                const std::string detail = line.text("detail");
                for (const std::string& table : tables)
                    // With no index named, SQLite reads every row, whichever word it puts first (a minimum
                    // under conditions reads as "SEARCH t").
                    if (detail == "SCAN " + table || detail == "SEARCH " + table) out.push_back(sql + " — " + detail);
            }
        }
        return out;
    }

private:
    struct Seen {
        int times = 0;
        Args args;
    };

    void note(std::string_view sql, const Args& args) {
        const std::string text = utf8::asciiUpper(utf8::trim(sql).substr(0, 6));
        if (text != "SELECT" && text != "UPDATE" && text != "DELETE" && text != "INSERT" && !text.starts_with("WITH"))
            return;
        std::lock_guard lock(mutex_);
        Seen& s = seen_[std::string(sql)];
        ++s.times;
        s.args = args;
    }

    std::mutex mutex_;
    std::map<std::string, Seen, std::less<>> seen_;
};

}  // namespace tesvar::testing
