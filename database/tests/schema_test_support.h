#pragma once
// Helpers shared by the schema tests: the checked-in description of the core schema, a reading of a
// database's schema in the same form, a gateway that counts what reaches it, and older files built by
// leaving out the columns that later versions added.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "database/testing/forwarding_gateway.h"

namespace tesvar::testing {

inline std::vector<std::string> splitText(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) out.push_back(part);
    return out;
}

// The core schema as checked in: one line per table, column, index and trigger, in creation order.
// Column lines end with "|since=<version>" for columns that an upgrade step adds.
struct CoreSchemaDescription {
    std::vector<std::string> lines;                       // without the since part
    std::vector<std::string> tables;                      // in order
    std::map<std::pair<std::string, std::string>, int> since;  // (table, column) → version that added it

    static const CoreSchemaDescription& get() {
        static const CoreSchemaDescription d = [] {
            CoreSchemaDescription out;
            std::ifstream in(std::string(TESVAR_TEST_DATA_DIR) + "/core_schema.txt");
            if (!in) throw std::runtime_error("core_schema.txt is missing");
            std::string line;
            while (std::getline(in, line)) {
                if (line.empty()) continue;
                auto fields = splitText(line, '|');
                if (fields[0] == "table") out.tables.push_back(fields[1]);
                if (fields[0] == "column") {
                    const std::string& mark = fields.back();
                    if (mark.size() > 6 && mark.substr(0, 6) == "since=") {
                        out.since[{fields[1], fields[2]}] = std::stoi(mark.substr(6));
                    }
                    line = line.substr(0, line.rfind('|'));
                }
                out.lines.push_back(line);
            }
            return out;
        }();
        return d;
    }
};

// The schema of the database in the form of CoreSchemaDescription, restricted to the given tables.
inline std::vector<std::string> describeSchema(DataGateway& db, const std::vector<std::string>& tables) {
    const std::set<std::string> wanted(tables.begin(), tables.end());
    std::vector<std::string> out;
    const Rows objects = db.query("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid");
    for (const Row& o : objects) {
        const std::string type = o.text("type"), name = o.text("name"), table = o.text("tbl_name");
        if (!wanted.count(table)) continue;
        if (type == "table") {
            const bool autoincrement = o.text("sql").find("AUTOINCREMENT") != std::string::npos;
            out.push_back("table|" + name + "|autoincrement=" + (autoincrement ? "1" : "0"));
            for (const Row& c : db.query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_xinfo(?) ORDER BY cid",
                                         {name})) {
                out.push_back("column|" + name + "|" + c.text("name") + "|" + c.text("type") + "|notnull=" +
                              c.text("notnull") + "|default=" + c.text("dflt_value") + "|pk=" + c.text("pk"));
            }
        } else if (type == "index") {
            std::string unique, origin;
            for (const Row& i : db.query("SELECT name, \"unique\", origin FROM pragma_index_list(?)", {table})) {
                if (i.text("name") == name) {
                    unique = i.text("unique");
                    origin = i.text("origin");
                }
            }
            std::string columns;
            for (const Row& c : db.query("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {name})) {
                if (!columns.empty()) columns += ',';
                columns += c.text("name");
            }
            out.push_back("index|" + table + "|" + name + "|unique=" + unique + "|origin=" + origin + "|" + columns);
        } else if (type == "trigger") {
            out.push_back("trigger|" + table + "|" + name);
        }
    }
    return out;
}

// Test files need no durability: without syncing, the hundreds of schema statements run in milliseconds.
inline void openForTest(LocalDatabase& db) {
    db.open();
    db.execute("PRAGMA synchronous = OFF");
    db.query("PRAGMA journal_mode = MEMORY");
}

// Every row of sqlite_master and app_meta, for comparing a database before and after a step.
inline std::string dumpSchemaAndMeta(DataGateway& db) {
    std::string out;
    for (const Row& r : db.query("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name")) {
        out += r.text("type") + "|" + r.text("name") + "|" + r.text("tbl_name") + "|" + r.text("sql") + "\n";
    }
    for (const Row& r : db.query("SELECT k, v FROM app_meta ORDER BY k")) out += "meta|" + r.text("k") + "=" + r.text("v") + "\n";
    return out;
}

// Per table, the set of its columns with type, not-null flag and default (order left out: an upgraded file
// has its added columns at the end).
inline std::map<std::string, std::set<std::string>> columnSets(DataGateway& db, const std::vector<std::string>& tables) {
    std::map<std::string, std::set<std::string>> out;
    for (const std::string& t : tables) {
        for (const Row& c : db.query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_xinfo(?)", {t})) {
            out[t].insert(c.text("name") + " " + c.text("type") + " nn=" + c.text("notnull") + " d=" + c.text("dflt_value") +
                          " pk=" + c.text("pk"));
        }
    }
    return out;
}

inline std::set<std::string> indexNames(DataGateway& db) {
    std::set<std::string> out;
    for (const Row& r : db.query("SELECT name FROM sqlite_master WHERE type = 'index'")) out.insert(r.text("name"));
    return out;
}

// Writes the core tables as a file of the given version had them: every column that a later step adds is
// left out, the post-upgrade indexes and the trigger are missing, and schema_version holds the version.
inline void createOldCoreFile(DataGateway& db, int version) {
    const auto& description = CoreSchemaDescription::get();
    static constexpr std::string_view kCreate = "CREATE TABLE IF NOT EXISTS ";
    for (std::string_view sql : coreSchemaStatements()) {
        if (sql.substr(0, kCreate.size()) != kCreate) {
            db.execute(sql);
            continue;
        }
        const std::size_t open = sql.find(" (\n");
        const std::string table(sql.substr(kCreate.size(), open - kCreate.size()));
        std::string body(sql.substr(open + 3, sql.rfind("\n)") - open - 3));
        std::vector<std::string> kept;
        for (std::string item : splitText(body, '\n')) {
            if (!item.empty() && item.back() == ',') item.pop_back();
            const std::size_t start = item.find_first_not_of(' ');
            const std::string column = item.substr(start, item.find(' ', start) - start);
            auto it = description.since.find({table, column});
            if (it != description.since.end() && it->second > version) continue;
            kept.push_back(item);
        }
        std::string text = std::string(kCreate) + table + " (\n";
        for (std::size_t i = 0; i < kept.size(); ++i) text += kept[i] + (i + 1 < kept.size() ? ",\n" : "\n");
        text += ")" + std::string(sql.substr(sql.rfind("\n)") + 2));  // and what follows it (WITHOUT ROWID)
        db.execute(text);
    }
    db.execute("INSERT OR REPLACE INTO app_meta (k, v) VALUES ('schema_version', ?)", {std::to_string(version)});
}

// Passes every call to a real gateway, records what reached it, and reports itself as remote or not. Its
// transactions are its body alone: the upgrade under test owns the inner file's transaction.
class UpgradeRecordingGateway : public ForwardingGateway {
public:
    UpgradeRecordingGateway(DataGateway& inner, bool remote) : ForwardingGateway(inner), remote_(remote) {}

    struct Call {
        std::string kind;  // query, execute or batch
        std::string sql;   // the statement, or the first statement of a batch
        std::size_t statements = 1;
    };
    std::vector<Call> calls;
    std::vector<std::vector<SqlStatement>> batches;

    Rows query(std::string_view sql, const Args& args = {}) override {
        calls.push_back({"query", std::string(sql)});
        return ForwardingGateway::query(sql, args);
    }
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        calls.push_back({"execute", std::string(sql)});
        return ForwardingGateway::execute(sql, args);
    }
    void batch(const std::vector<SqlStatement>& statements) override {
        calls.push_back({"batch", statements.empty() ? std::string() : statements.front().sql, statements.size()});
        batches.push_back(statements);
        ForwardingGateway::batch(statements);
    }
    Rows queryCondition(std::string_view sql, const Args& args, const OnceOnlyAct& act) override {
        calls.push_back({"query", std::string(sql)});
        return ForwardingGateway::queryCondition(sql, args, act);
    }
    void open() override { inner().open(); }
    void close() override { inner().close(); }
    bool ping() override { return inner().ping(); }
    std::string describe() const override { return innerView().describe(); }
    bool isRemote() const override { return remote_; }

    std::size_t count(std::string_view kind) const {
        std::size_t n = 0;
        for (const Call& c : calls) n += c.kind == kind;
        return n;
    }

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>&) override { body(); }

private:
    bool remote_;
};

}  // namespace tesvar::testing
