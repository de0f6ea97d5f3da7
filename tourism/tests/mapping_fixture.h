/*
 * Builds a company database for the matcher tests out of a bar-separated golden file, which also
 * holds the expected proposal and coverage. Rows go in by dependency: the emptied account table
 * first, then the chart, the accounts with parents before children, and last the stored mappings,
 * which need the account ids. The two lookup maps are filled only by addAccount, and mapping()
 * relies on them to turn stored ids back into codes.
 */
#pragma once
// A company file with the full schema and the golden charts of the classifier loaded from their data file.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "tourism/ntmp/ministry_matcher.h"
#include "tourism/tests/ntmp_fixture.h"

namespace tesvar::testing {

struct GoldenChange {
    std::string code, newNumber, oldNumber;
    bool oldManual = false;
    std::string reason;
};

struct MappingGolden {
    std::vector<std::vector<std::string>> chart, accounts, stored;
    std::vector<GoldenChange> changes;
    Coverage before, after;
};

// There is no escape for a bar, so a field can't contain one. getline yields nothing after a final
// bar, so that empty field is added by hand: "a|b|" gives "a", "b" and "". An empty line gives no
// fields at all.
inline std::vector<std::string> splitBars(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '|')) out.push_back(field);
    if (!line.empty() && line.back() == '|') out.emplace_back();
    return out;
}

inline MappingGolden readMappingGolden() {
    const char* root = std::getenv("TESVAR_SOURCE_DIR");
    if (!root) throw std::runtime_error("TESVAR_SOURCE_DIR is not set");
    std::ifstream file(std::filesystem::path(root) / "tourism/tests/data/ministry_mapping_golden.txt");
    if (!file) throw std::runtime_error("golden file missing");
    MappingGolden g;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto f = splitBars(line);
        const std::string kind = f[0];
        f.erase(f.begin());
        // Padding to six fields makes f[0] to f[5] safe to read when a line leaves out its last
        // ones. Text then reads as empty, but a missing number still fails, because std::stoi
        // throws on an empty string.
        f.resize(std::max<std::size_t>(f.size(), 6));
        if (kind == "chart") g.chart.push_back(f);
        else if (kind == "account") g.accounts.push_back(f);
        else if (kind == "stored") g.stored.push_back(f);
        else if (kind == "change") g.changes.push_back({f[0], f[1], f[2], f[3] == "1", f[4]});
        else if (kind == "coverage") {
            g.before = {std::stoi(f[0]), std::stoi(f[1])};
            g.after = {std::stoi(f[2]), std::stoi(f[3])};
        }
    }
    return g;
}

// The golden company: accounts get ids in file order; ids and codes are looked up both ways.
struct MappingCompany {
    // Declared before db so that it is destroyed after it; the company file lives in this folder
    // unless an existing database was handed in.
    TempFolder folder;
    std::shared_ptr<LocalDatabase> db;
    MappingGolden golden = readMappingGolden();
    std::map<std::string, std::int64_t> idOf;
    std::map<std::int64_t, std::string> codeOf;

    explicit MappingCompany(bool load = true, std::shared_ptr<LocalDatabase> existing = nullptr) {
        if (existing) {
            db = std::move(existing);
        } else {
            const std::string path = folder.file("company.db");
            std::filesystem::copy_file(ntmpTemplateFile(), path);
            db = std::make_shared<LocalDatabase>(path);
            db->open();
        }
        // Clears accounts that are already there, so that ids come only from addAccount. It also
        // happens with load set to false, which leaves the chart and the mappings for the test to
        // fill.
        db->execute("DELETE FROM accounts");
        if (!load) return;
        loadChart(golden.chart);
        for (const auto& a : golden.accounts) addAccount(a[0], a[1], a[2], a[3], a[4], std::stoi(a[5]));
        for (const auto& s : golden.stored)
            db->execute("INSERT INTO ntmp_map (account_id, account_number, updated_at, source) VALUES (?, ?, ?, ?)",
                        {idOf.at(s[0]), s[1], "2025-01-01T00:00:00.000", s[2]});
    }
    void loadChart(const std::vector<std::vector<std::string>>& rows) {
        for (const auto& c : rows)
            db->execute("INSERT OR REPLACE INTO ntmp_accounts (account_number, name, name_ar, normal_balance, is_active) "
                        "VALUES (?, ?, ?, ?, 1)",
                        {c[0], c[1], c[2], c[3]});
    }
    // The parent must have been added before, since idOf.at throws on an unknown code; an empty
    // parentCode stores null and makes a root.
    std::int64_t addAccount(const std::string& code, const std::string& name, const std::string& parentCode,
                            const std::string& category, const std::string& nature, int active = 1) {
        const Value parent = parentCode.empty() ? Value() : Value(idOf.at(parentCode));
        db->execute("INSERT INTO accounts (code, name, parent_id, category, nature, is_active) VALUES (?, ?, ?, ?, ?, ?)",
                    {code, name, parent, category, nature, active});
        const std::int64_t id = queryInt(*db, "SELECT id FROM accounts WHERE code = ?", {code});
        idOf[code] = id;
        codeOf[id] = code;
        return id;
    }
    // code → (number, source) as stored.
    std::map<std::string, std::pair<std::string, std::string>> mapping() {
        std::map<std::string, std::pair<std::string, std::string>> out;
        for (const Row& r : db->query("SELECT account_id, account_number, source FROM ntmp_map"))
            out[codeOf.at(r["account_id"].intValue())] = {r.text("account_number"), r.text("source")};
        return out;
    }
};

}  // namespace tesvar::testing
