#pragma once
// The company files earlier versions of the program made, kept with the tests as the program's plain backups
// (database/tests/data/earlier/company-<version>.tesvarbak; make_golden.sh there says how they were made),
// and the rows of a file, table by table, to tell that nothing of them changed.

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/gateway/data_gateway.h"

namespace tesvar::testing {

struct EarlierCompany {
    int version = 0;                  // the core schema version it was made at
    std::filesystem::path backup;     // its plain backup
};

inline std::filesystem::path earlierCompaniesFolder() {
    const char* root = std::getenv("TESVAR_SOURCE_DIR");
    if (root == nullptr) throw std::runtime_error("TESVAR_SOURCE_DIR is not set");
    return std::filesystem::path(root) / "database/tests/data/earlier";
}

// Every kept company, oldest first.
inline std::vector<EarlierCompany> earlierCompanies() {
    std::vector<EarlierCompany> out;
    for (const auto& entry : std::filesystem::directory_iterator(earlierCompaniesFolder())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("company-", 0) != 0 || entry.path().extension() != ".tesvarbak") continue;
        out.push_back({std::stoi(name.substr(8)), entry.path()});
    }
    std::sort(out.begin(), out.end(), [](const EarlierCompany& a, const EarlierCompany& b) { return a.version < b.version; });
    if (out.empty()) throw std::runtime_error("no earlier company in " + earlierCompaniesFolder().string());
    return out;
}

// The company file itself, as the earlier version wrote it: the backup's gzip stream inflated.
inline void writeEarlierCompanyFile(const EarlierCompany& company, const std::filesystem::path& out) {
    std::ifstream in(company.backup, std::ios::binary);
    const std::string packed((std::istreambuf_iterator<char>(in)), {});
    if (packed.size() < 8 || packed.compare(0, 7, std::string("TSVBK1\0", 7)) != 0)
        throw std::runtime_error("not a plain backup: " + company.backup.string());
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + 7));
    z.avail_in = static_cast<uInt>(packed.size() - 7);
    std::string file;
    char chunk[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        file.append(chunk, sizeof chunk - z.avail_out);
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("damaged: " + company.backup.string());
    std::filesystem::remove(out);
    std::ofstream(out, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
}

// Gives an earlier company the statistics its first upgrade steps gathered (they ran ANALYZE while it held a
// few rows), then grows its ledger to `journals` more journals of two lines each, spread over a year, one line
// pair off the halala (the upgrade to whole halalas then fills the ledger totals again). Only the columns every
// earlier version has are written.
inline void giveFirstDaysStatisticsAndGrow(DataGateway& db, int journals) {
    // Gathered on the few rows, kept aside while the ledger grows (so growing it plans as a new file does), and
    // put back as the file's statistics.
    db.execute("ANALYZE");
    db.execute("CREATE TEMP TABLE first_days_stat1 AS SELECT * FROM sqlite_stat1");
    db.execute("DELETE FROM sqlite_stat1");
    db.execute("ANALYZE sqlite_schema");
    const Rows accounts = db.query("SELECT id FROM accounts a WHERE NOT EXISTS (SELECT 1 FROM accounts c WHERE c.parent_id = a.id) "
                                   "ORDER BY id LIMIT 2");
    if (accounts.size() < 2) throw std::runtime_error("the company has no two leaf accounts");
    db.transaction([&] {
        db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO journals (doc_no, doc_date, source_type) "
                   "SELECT 'GROWN-' || i, date('2025-01-01', '+' || (i % 365) || ' days'), 'manual' FROM n",
                   {static_cast<std::int64_t>(journals)});
        for (int side = 0; side < 2; ++side)
            db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit) SELECT id, ?, ?, ?, ? FROM journals "
                       "WHERE doc_no GLOB 'GROWN-*'",
                       {static_cast<std::int64_t>(side + 1), accounts[static_cast<std::size_t>(side)]["id"],
                        side == 0 ? 10.0 : 0.0, side == 0 ? 0.0 : 10.0});
        db.execute("UPDATE journal_lines SET debit = debit + 0.004, credit = credit + 0.004 * (credit > 0) WHERE journal_id = "
                   "(SELECT id FROM journals WHERE doc_no = 'GROWN-1') AND (debit > 0 OR credit > 0)");
        db.execute("DELETE FROM sqlite_stat1");
        db.execute("INSERT INTO sqlite_stat1 SELECT * FROM temp.first_days_stat1");
    });
    db.execute("DROP TABLE temp.first_days_stat1");
    db.execute("ANALYZE sqlite_schema");
}

// The columns of each ordinary table of a file (SQLite's and the text indexes' own tables aside).
using TableColumns = std::map<std::string, std::vector<std::string>>;

inline TableColumns tableColumns(DataGateway& db) {
    TableColumns out;
    for (const Row& t : db.query("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                 "AND sql LIKE 'CREATE TABLE %' AND name NOT LIKE 'search\\_%' ESCAPE '\\'")) {
        const std::string table = t.text("name");
        for (const Row& c : db.query("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table})) out[table].push_back(c.text("name"));
    }
    return out;
}

// Every row of those tables and columns, one text per table, in the order of their values.
inline std::map<std::string, std::string> tableRows(DataGateway& db, const TableColumns& tables) {
    std::map<std::string, std::string> out;
    for (const auto& [table, columns] : tables) {
        std::string values;
        for (std::size_t i = 0; i < columns.size(); ++i)
            values += (i ? " || '|' || " : "") + std::string("quote(\"") + columns[i] + "\")";
        std::string& text = out[table];
        for (const Row& r : db.query("SELECT " + values + " AS v FROM \"" + table + "\" ORDER BY v")) text += r.text("v") + "\n";
    }
    return out;
}

}  // namespace tesvar::testing
