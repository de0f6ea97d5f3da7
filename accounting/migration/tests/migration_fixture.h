#pragma once
// Source and target company files for migration tests: real SQLite files in a temporary folder. The target
// is a whole company file; a source is either a whole company file too or an older file made of the few
// CREATE TABLE texts a test gives.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "accounting/migration/migration_engine.h"
#include "accounting/tests/company_fixture.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"

namespace tesvar::testing {

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// An older company file: only the tables the test creates.
class OlderFile {
public:
    explicit OlderFile(const std::vector<std::string>& creates) : path_(folder_.file("older.db")) {
        LocalDatabase db(path_, {.separateConnection = true});
        db.open();
        for (const auto& c : creates) db.execute(c);
        db.close();
    }
    const std::string& path() const { return path_; }
    // Runs statements on the file through a connection of its own, closed afterwards.
    void run(const std::vector<std::string>& statements) const {
        LocalDatabase db(path_, {.separateConnection = true});
        db.open();
        for (const auto& s : statements) db.execute(s);
        db.close();
    }

private:
    TempFolder folder_;
    std::string path_;
};

inline MigrationOptions everything() {
    MigrationOptions o;
    o.allowed = true;
    o.openingDate = "2026-01-01";
    return o;
}

inline MigrationOptions withDocuments(std::set<std::string> groups, bool balances = false) {
    MigrationOptions o = everything();
    o.documentGroups = std::move(groups);
    o.balances = balances;
    return o;
}

}  // namespace tesvar::testing
