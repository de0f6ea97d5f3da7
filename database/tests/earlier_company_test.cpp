// The company files earlier versions made: each passes the check of a file from outside as it is, upgrades
// keeping every row, and then holds today's objects alone; the same file with a foreign object does not pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "database/schema/schema_check.h"
#include "database/testing/earlier_companies.h"
#include "database/testing/plan_recording_gateway.h"

namespace tesvar {
namespace {

using testing::EarlierCompany;

std::string owingIndexText(DataGateway& db) {
    const Rows rows = db.query("SELECT sql FROM sqlite_schema WHERE name = 'ix_inv_owing'");
    return rows.empty() ? std::string() : rows.front().text("sql");
}

TEST(EarlierCompanies, EachPassesTheCheckUpgradesKeepingEveryRowAndHoldsTodaysObjects) {
    for (const EarlierCompany& company : testing::earlierCompanies()) {
        SCOPED_TRACE("made at " + std::to_string(company.version));
        ::tesvar::testing::TempFolder folder;
        const std::string path = folder.file("company.db");
        testing::writeEarlierCompanyFile(company, path);
        EXPECT_EQ(foreignSchemaObjectInFile(path), std::nullopt);

        LocalDatabase db(path, {.separateConnection = true});
        db.open();
        ASSERT_EQ(readSchemaVersion(db), company.version);
        // The index of owing documents as every version before its margin changed wrote it.
        EXPECT_NE(owingIndexText(db).find("paid_amount > 0.005"), std::string::npos);
        const testing::TableColumns columns = testing::tableColumns(db);
        auto before = testing::tableRows(db, columns);
        ensureSchema(db);
        auto after = testing::tableRows(db, columns);
        // Only the version rows move, and the counters an upgrade carries on from rows a file holds are added.
        for (const char* table : {"app_meta", "sequences"}) {
            std::istringstream lines(before[table]);
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("'schema_version'|", 0) != 0 && line.find("_schema_version'|") == std::string::npos)
                    EXPECT_NE(after[table].find(line + "\n"), std::string::npos) << table << ": " << line;
            before.erase(table);
            after.erase(table);
        }
        for (const auto& [table, rows] : before) EXPECT_EQ(after[table], rows) << table;
        EXPECT_EQ(readSchemaVersion(db), kCoreSchemaVersion);
        EXPECT_NE(owingIndexText(db).find("paid_amount > 0.004"), std::string::npos);
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM invoices WHERE net_total - paid_amount > 0.004 AND status <> 'draft'"), 1);
        // Every column today's code reads, also those a step of a number given twice added elsewhere, and the
        // clinic module's indexes on the columns its steps add.
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM pragma_table_info('invoice_lines') WHERE name IN ('vat_declared', "
                               "'vat_exempt_code', 'source_line_no')"),
                  3);
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_schema WHERE name = 'ix_claims_aging'"), 1);
        EXPECT_EQ(foreignSchemaObject(db), std::nullopt);
        db.close();
        EXPECT_EQ(foreignSchemaObjectInFile(path), std::nullopt);
    }
}

// An older file is no excuse: a trigger of its own, app_meta as a view and a trigger loading an extension are
// named in each earlier company, and an index of the program's name over something else than its columns.
TEST(EarlierCompanies, AForeignObjectInOneIsStillNamed) {
    struct Case {
        const char* name;
        std::vector<const char*> statements;
        const char* found;
    };
    const std::vector<Case> cases = {
        {"trigger", {"CREATE TRIGGER tg_wipe AFTER INSERT ON audit_log BEGIN DELETE FROM accounts; END"}, "trigger tg_wipe"},
        {"app_meta a view",
         {"DROP TABLE app_meta", "CREATE VIEW app_meta AS SELECT 'schema_version' AS k, '117' AS v"},
         "view app_meta"},
        {"extension",
         {"CREATE TRIGGER tg_load AFTER INSERT ON items BEGIN SELECT load_extension('/tmp/x.so'); END"},
         "trigger tg_load"},
        {"owing index on another table",
         {"DROP INDEX ix_inv_owing", "CREATE INDEX ix_inv_owing ON accounts(code) WHERE code <> ''"},
         "index ix_inv_owing"},
        {"owing index calling a function",
         {"DROP INDEX ix_inv_owing", "CREATE INDEX ix_inv_owing ON invoices(kind) WHERE printf('%s', kind) <> ''"},
         "index ix_inv_owing"},
        {"owing index over a foreign column",
         {"DROP INDEX ix_inv_owing", "CREATE INDEX ix_inv_owing ON invoices(kind, \"note x\")"},
         "index ix_inv_owing"},
        // A unique index decides which rows the company may hold: of the program's name in a text no version
        // wrote, it is refused at this first look, never taken and then held foreign once the file is upgraded.
        {"unique index of the program's name",
         {"DROP INDEX IF EXISTS ix_inv_owing", "CREATE UNIQUE INDEX ix_inv_owing ON invoices(partner_id, kind)"},
         "index ix_inv_owing"},
        {"unique index of the program's in another text",
         {"DROP INDEX IF EXISTS ux_accounts_code", "CREATE UNIQUE INDEX ux_accounts_code ON accounts(code, name)"},
         "index ux_accounts_code"},
    };
    for (const EarlierCompany& company : testing::earlierCompanies()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(company.version) + ": " + c.name);
            ::tesvar::testing::TempFolder folder;
            const std::string path = folder.file("company.db");
            testing::writeEarlierCompanyFile(company, path);
            {
                LocalDatabase db(path, {.separateConnection = true});
                db.open();
                for (const char* sql : c.statements) db.execute(sql);
                db.close();
            }
            EXPECT_EQ(foreignSchemaObjectInFile(path), std::optional<std::string>(c.found));
        }
    }
}

// The whole file as a text: every object's statement and every row, table by table.
std::string wholeFile(DataGateway& db) {
    std::string out;
    for (const Row& r : db.query("SELECT type, name, sql FROM sqlite_schema ORDER BY type, name"))
        out += r.text("type") + " " + r.text("name") + ": " + r.text("sql") + "\n";
    for (const auto& [table, rows] : testing::tableRows(db, testing::tableColumns(db))) out += "[" + table + "]\n" + rows;
    return out;
}

// An upgrade stopped between two steps (the program's end stops it so) keeps every step before the stop with
// the file's version at the last of them, and nothing of the next; the next opening goes on from that next
// step and ends with the file one whole run makes.
TEST(EarlierCompanies, AnUpgradeStoppedBetweenStepsGoesOnFromTheNextStepToTheSameFile) {
    struct Stopped {};
    const EarlierCompany company = testing::earlierCompanies().front();
    ASSERT_LT(company.version, 90);
    ::tesvar::testing::TempFolder folder;
    std::string whole;
    {
        const std::string path = folder.file("whole.db");
        testing::writeEarlierCompanyFile(company, path);
        LocalDatabase db(path, {.separateConnection = true});
        db.open();
        ensureSchema(db);
        whole = wholeFile(db);
        db.close();
    }
    // Before the first step, after the ledger totals are filled, after the lines come to whole halalas, before
    // the last step.
    for (const int stopAt : {company.version + 1, 91, 126, kCoreSchemaVersion}) {
        SCOPED_TRACE("stopped before step " + std::to_string(stopAt));
        const std::string path = folder.file("stopped-" + std::to_string(stopAt) + ".db");
        testing::writeEarlierCompanyFile(company, path);
        LocalDatabase db(path, {.separateConnection = true});
        db.open();
        EXPECT_THROW(ensureSchema(db, {}, [&](int step, int) {
                         if (step == stopAt) throw Stopped{};
                     }),
                     Stopped);
        EXPECT_EQ(readSchemaVersion(db), stopAt - 1) << "the file's version is its last finished step";
        std::vector<int> steps;
        ensureSchema(db, {}, [&](int step, int) { steps.push_back(step); });
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front(), stopAt) << "the upgrade goes on from the step it was stopped before";
        EXPECT_EQ(steps.back(), kCoreSchemaVersion);
        EXPECT_EQ(readSchemaVersion(db), kCoreSchemaVersion);
        EXPECT_EQ(wholeFile(db), whole);
        db.close();
    }
}

// An index of the program's own name whose text no version is known to have written, but on its table and
// over its columns, passes in an older file and is made again in today's text by the upgrade.
TEST(EarlierCompanies, AnOwnIndexOfAnUnknownTextIsMadeAgainAtTheUpgrade) {
    std::optional<EarlierCompany> company;
    for (const EarlierCompany& c : testing::earlierCompanies())
        if (c.version == 117) company = c;
    ASSERT_TRUE(company);
    ::tesvar::testing::TempFolder folder;
    const std::string path = folder.file("company.db");
    testing::writeEarlierCompanyFile(*company, path);
    LocalDatabase db(path, {.separateConnection = true});
    db.open();
    db.execute("DROP INDEX ix_inv_owing");
    db.execute("CREATE INDEX ix_inv_owing ON invoices(kind, doc_date, net_total, paid_amount, status) WHERE "
               "status <> 'draft' AND ROUND(net_total - paid_amount, 2) > 0");
    db.execute("DROP INDEX ix_partners_name");
    db.execute("CREATE INDEX ix_partners_name ON partners(name COLLATE NOCASE, code)");
    EXPECT_EQ(foreignSchemaObject(db), std::nullopt);
    ensureSchema(db);
    EXPECT_NE(owingIndexText(db).find("paid_amount > 0.004"), std::string::npos);
    EXPECT_EQ(db.query("SELECT sql FROM sqlite_schema WHERE name = 'ix_partners_name'").at(0).text("sql"),
              "CREATE INDEX ix_partners_name ON partners(name)");
    EXPECT_EQ(foreignSchemaObject(db), std::nullopt);
    db.close();
}

// An earlier company that kept the statistics of its first days (steps 22 and 28 ran ANALYZE on a few rows)
// and then grew to thousands of journals: every statement of its upgrade, planned on the file as it stands
// just before it runs, reads the journals and their lines by key, never whole for each line or journal; the
// upgrade leaves no statistics behind.
TEST(EarlierCompanies, AGrownOneWithItsFirstDaysStatisticsUpgradesWithoutWalkingTheLedgerPerLine) {
    constexpr int kJournals = 3000;
    std::set<int> seen;
    for (const EarlierCompany& company : testing::earlierCompanies()) {
        if (company.version >= kNoStoredStatisticsStep) continue;
        seen.insert(company.version);
        SCOPED_TRACE("made at " + std::to_string(company.version));
        ::tesvar::testing::TempFolder folder;
        const std::string path = folder.file("company.db");
        testing::writeEarlierCompanyFile(company, path);
        LocalDatabase db(path, {.separateConnection = true});
        db.open();
        testing::giveFirstDaysStatisticsAndGrow(db, kJournals);
        ASSERT_GT(queryInt(db, "SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'journals'"), 0);
        // The file still passes as the program's (SQLite's statistics tables are), as it did before it grew.
        EXPECT_EQ(foreignSchemaObject(db), std::nullopt);

        testing::PlanRecordingGateway recorder(db);
        recorder.planEachStatement(db, {"journals", "journal_lines"});
        ensureSchema(recorder);
        EXPECT_EQ(recorder.plannedWalks(), std::vector<std::string>{});
        const std::vector<std::string> statements = recorder.statements();
        const bool filled = std::any_of(statements.begin(), statements.end(),
                                        [](const std::string& sql) { return sql.starts_with("INSERT INTO _ledger_totals"); });
        EXPECT_EQ(filled, company.version < 125) << "the ledger totals are filled by steps 90 and 125";
        EXPECT_EQ(readSchemaVersion(db), kCoreSchemaVersion);
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_schema WHERE name GLOB 'sqlite_stat*'"), 0);
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM journals WHERE doc_no GLOB 'GROWN-*'"), kJournals);
        // The pair of lines off the halala moves to it at step 125.
        if (company.version < 125)
            EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM journal_lines WHERE ABS(debit * 100 - ROUND(debit * 100)) > 1e-6 OR "
                               "ABS(credit * 100 - ROUND(credit * 100)) > 1e-6"),
                  0);
        db.close();
    }
    for (int version : {89, 117, 124}) EXPECT_TRUE(seen.count(version)) << version;
}

}  // namespace
}  // namespace tesvar
