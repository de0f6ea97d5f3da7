#pragma once
// A stand-in gateway that keeps every statement read or written through it, how many times it ran and the
// arguments of its last run, so that a test can ask SQLite how it runs those a long act repeats: a statement
// an import runs for every row that walks a whole table of the company makes the import quadratic, however
// quick it is on the few rows of a test.

#include <cctype>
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

    // The texts of the statements run at least `times` times.
    std::vector<std::string> statements(int times = 1) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& [sql, s] : seen_)
            if (s.times >= times) out.push_back(sql);
        return out;
    }

    // How many different statements ran at least `times` times: none, and no act went through this gateway.
    std::size_t repeatedStatements(int times) {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& [sql, s] : seen_) n += s.times >= times ? 1 : 0;
        return n;
    }

    // The statements run at least `times` times whose plan on `planner` (the file itself) reads a table of
    // the company whole for each row of another read: a walk inside a correlated subquery (it runs for every
    // row of the query around it), a walk as the inner loop of a join, or an index SQLite builds for the
    // statement because none fits (built again on every run). Every table of the file counts unless `bounded`
    // names it (a company's setup: its settings, branches, payers and the like); a new table grows by default.
    // Each as its text and the plan's line.
    std::vector<std::string> nestedTableWalks(DataGateway& planner, const std::set<std::string>& bounded, int times = 1) {
        std::map<std::string, Seen, std::less<>> seen;
        {
            std::lock_guard lock(mutex_);
            seen = seen_;
        }
        std::set<std::string> tables;
        for (const Row& r : planner.query("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"))
            if (!bounded.count(r.text("name"))) tables.insert(r.text("name"));
        std::vector<std::string> out;
        for (const auto& [sql, s] : seen) {
            if (s.times < times) continue;
            for (std::string& walk : walksInPlan(sql, planner.query("EXPLAIN QUERY PLAN " + sql, s.args), tables)) out.push_back(std::move(walk));
        }
        return out;
    }

    // From now on every statement is planned on `planner` (the file itself) just before it runs, as the file
    // stands then, and its walks of `tables` as nestedTableWalks finds them are kept (plannedWalks): a long act
    // that changes the file's statistics or indexes as it goes is checked on the plans it ran. A statement that
    // cannot be planned (its table is not made yet) is passed over.
    void planEachStatement(DataGateway& planner, std::set<std::string> tables) {
        std::lock_guard lock(mutex_);
        planner_ = &planner;
        plannedTables_ = std::move(tables);
    }
    std::vector<std::string> plannedWalks() {
        std::lock_guard lock(mutex_);
        return plannedWalks_;
    }
    std::size_t plannedStatements() {
        std::lock_guard lock(mutex_);
        return planned_;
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
    // The walks of `tables` in one statement's plan (the rows of its EXPLAIN QUERY PLAN), each as the text and
    // the plan's line: a walk inside a correlated subquery, a walk as the inner loop of a join, or an index
    // SQLite builds for the statement.
    static std::vector<std::string> walksInPlan(const std::string& sql, const Rows& planRows, const std::set<std::string>& tables) {
        const std::map<std::string, std::set<std::string>> named = namesOfTables(sql);
        const auto grows = [&](const std::string& name) {
            if (tables.count(name)) return true;
            const auto it = named.find(name);
            if (it == named.end()) return false;
            for (const std::string& t : it->second)
                if (tables.count(t)) return true;
            return false;
        };
        struct Line {
            std::int64_t parent;
            std::string detail;
        };
        std::map<std::int64_t, Line> plan;
        for (const Row& line : planRows) plan[line.integer("id")] = {line.integer("parent"), line.text("detail")};
        const auto isLoop = [](const std::string& d) { return d.starts_with("SCAN ") || d.starts_with("SEARCH "); };
        std::vector<std::string> out;
        for (const auto& [id, line] : plan) {
            const std::string& d = line.detail;
            if (!isLoop(d) || d.find("VIRTUAL TABLE") != std::string::npos || d.starts_with("SCAN CONSTANT ROW")) continue;
            const std::size_t start = d.find(' ') + 1;
            const std::string name = d.substr(start, d.find(' ', start) - start);
            if (!grows(name)) continue;
            const bool automatic = d.find("AUTOMATIC") != std::string::npos;
            const bool walk = d.starts_with("SCAN ") || d.find(" USING ") == std::string::npos;
            bool correlated = false;
            for (auto up = plan.find(line.parent); up != plan.end(); up = plan.find(up->second.parent)) {
                if (up->second.detail.starts_with("CORRELATED ")) correlated = true;
                if (up->second.parent == up->first) break;
            }
            bool inner = false;
            for (const auto& [other, o] : plan) {
                if (other >= id) break;
                if (o.parent == line.parent && isLoop(o.detail)) inner = true;
            }
            if (automatic || (walk && (correlated || inner))) out.push_back(sql + " — " + d);
        }
        return out;
    }

    // Each name a statement's FROM and JOIN give a table (the table's own and its alias), with the tables it
    // stands for: one alias may name different tables in different parts of a statement.
    static std::map<std::string, std::set<std::string>> namesOfTables(std::string_view sql) {
        std::vector<std::string> words;
        std::string word;
        for (const char ch : sql) {
            const bool part = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
            if (part) {
                word += ch;
                continue;
            }
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
            if (ch == '(' || ch == ')' || ch == ',' || ch == '\'' || ch == '.') words.emplace_back(1, ch);
        }
        if (!word.empty()) words.push_back(word);
        static const std::set<std::string> keywords = {"WHERE", "JOIN", "LEFT", "INNER", "CROSS", "OUTER", "ON", "USING",
                                                       "GROUP", "ORDER", "LIMIT", "NATURAL", "INDEXED", "NOT", "UNION",
                                                       "EXCEPT", "INTERSECT", "SET", "HAVING", "WINDOW", "AS", "VALUES",
                                                       "SELECT", "RETURNING", "OFFSET", "ALL", "FULL", "RIGHT"};
        std::map<std::string, std::set<std::string>> out;
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            const std::string head = utf8::asciiUpper(words[i]);
            if (head != "FROM" && head != "JOIN") continue;
            const std::string& table = words[i + 1];
            if (table.size() == 1 && !std::isalnum(static_cast<unsigned char>(table[0]))) continue;
            out[table].insert(table);
            std::size_t a = i + 2;
            if (a < words.size() && utf8::asciiUpper(words[a]) == "AS") ++a;
            if (a < words.size() && !keywords.count(utf8::asciiUpper(words[a])) && words[a].size() > 0 &&
                std::isalpha(static_cast<unsigned char>(words[a][0])))
                out[words[a]].insert(table);
        }
        return out;
    }

    struct Seen {
        int times = 0;
        Args args;
    };

    void note(std::string_view sql, const Args& args) {
        const std::string text = utf8::asciiUpper(utf8::trim(sql).substr(0, 6));
        if (text != "SELECT" && text != "UPDATE" && text != "DELETE" && text != "INSERT" && !text.starts_with("WITH"))
            return;
        DataGateway* planner = nullptr;
        std::set<std::string> tables;
        {
            std::lock_guard lock(mutex_);
            Seen& s = seen_[std::string(sql)];
            ++s.times;
            s.args = args;
            planner = planner_;
            if (planner) tables = plannedTables_;
        }
        if (!planner) return;
        Rows plan;
        try {
            plan = planner->query("EXPLAIN QUERY PLAN " + std::string(sql), args);
        } catch (const std::exception&) {
            return;
        }
        std::vector<std::string> walks = walksInPlan(std::string(sql), plan, tables);
        std::lock_guard lock(mutex_);
        ++planned_;
        for (std::string& w : walks) plannedWalks_.push_back(std::move(w));
    }

    std::mutex mutex_;
    std::map<std::string, Seen, std::less<>> seen_;
    DataGateway* planner_ = nullptr;  // planEachStatement's
    std::set<std::string> plannedTables_;
    std::vector<std::string> plannedWalks_;
    std::size_t planned_ = 0;
};

}  // namespace tesvar::testing
