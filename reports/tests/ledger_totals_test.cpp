// The ledger totals stay equal to the lines whoever writes them and however: journals and lines written,
// edited, replaced and deleted in every order, on a company file and through a device copy that follows the
// data server on loopback; an older file gets them from its lines in the upgrade.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "accounting/tests/company_fixture.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/ledger_totals.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

// The lines as the statements read them (each with its journal's month, effective branch and source type), and
// the totals, as comparable text.
std::string linesByStatementKey(DataGateway& db) {
    std::string out;
    for (const Row& r : db.query(
             "SELECT l.account_id AS a, substr(j.doc_date, 1, 7) AS m, COALESCE(NULLIF(l.branch_id, 0), NULLIF(j.branch_id, 0), 0) AS b, "
             "j.source_type AS s, SUM(CAST(ROUND(l.debit * 100) AS INTEGER)) AS d, SUM(CAST(ROUND(l.credit * 100) AS INTEGER)) AS c "
             "FROM journal_lines l JOIN journals j ON j.id = l.journal_id GROUP BY 1, 2, 3, 4 "
             "HAVING SUM(CAST(ROUND(l.debit * 100) AS INTEGER)) <> 0 OR SUM(CAST(ROUND(l.credit * 100) AS INTEGER)) <> 0 "
             "ORDER BY 1, 2, 3, 4"))
        out += r.text("a") + "|" + r.text("m") + "|" + r.text("b") + "|" + r.text("s") + "|" + r.text("d") + "|" + r.text("c") + "\n";
    return out;
}

std::string ledgerTotals(DataGateway& db) {
    std::string out;
    for (const Row& r : db.query("SELECT account_id AS a, month AS m, branch_id AS b, source_type AS s, debit AS d, credit AS c "
                                 "FROM _ledger_totals WHERE month <> '' AND (debit <> 0 OR credit <> 0) ORDER BY 1, 2, 3, 4"))
        out += r.text("a") + "|" + r.text("m") + "|" + r.text("b") + "|" + r.text("s") + "|" + r.text("d") + "|" + r.text("c") + "\n";
    return out;
}

// Writes a random mix of what the program's writers and a device copy's feed do to the ledger: journals with
// lines that carry their date and branch or leave them empty, lines written before their journal, edits of
// amounts, accounts, dates, branches and source types, rows written over with INSERT OR REPLACE, and deletes
// of lines, of journals with their lines, and of journals whose lines stay behind.
class LedgerWriter {
public:
    // Journals whose lines go first take an id of `ownIds` or above; without it there are none, and every new
    // journal and line leaves its id to the gateway (as a device's writes must, which take ids from a block of
    // their own).
    LedgerWriter(DataGateway& db, unsigned seed, std::optional<std::int64_t> ownIds = std::nullopt)
        : db_(db), random_(seed), nextOwnId_(ownIds) {}

    void step() {
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
            newJournal();
            break;
        case 3:
            db_.execute("UPDATE journal_lines SET debit = ?, credit = ? WHERE id = ?", {amount(), 0.0, anyLine()});
            break;
        case 4:
            db_.execute("UPDATE journal_lines SET account_id = ? WHERE id = ?", {1 + pick(5), anyLine()});
            break;
        case 5:
            switch (pick(3)) {
            case 0:
                db_.execute("UPDATE journals SET doc_date = ? WHERE id = ?", {date(), anyJournal()});
                break;
            case 1:
                db_.execute("UPDATE journals SET branch_id = ? WHERE id = ?", {branch(), anyJournal()});
                break;
            default:
                db_.execute("UPDATE journals SET source_type = ?, doc_date = ? WHERE id = ?", {source(), date(), anyJournal()});
            }
            break;
        case 6:
            db_.execute("INSERT OR REPLACE INTO journal_lines (id, journal_id, line_no, account_id, debit, credit) VALUES (?, ?, 1, ?, ?, 0)",
                        {anyLine(), anyJournal(), 1 + pick(5), amount()});
            break;
        case 7:
            db_.execute("INSERT OR REPLACE INTO journals (id, doc_no, doc_date, source_type, branch_id) VALUES (?, 'R', ?, ?, ?)",
                        {anyJournal(), date(), source(), branch()});
            break;
        case 8:
            db_.execute("DELETE FROM journal_lines WHERE id = ?", {anyLine()});
            break;
        default: {
            const auto journal = anyJournal();
            if (pick(2) == 0) db_.execute("DELETE FROM journal_lines WHERE journal_id = ?", {journal});
            db_.execute("DELETE FROM journals WHERE id = ?", {journal});
        }
        }
    }

private:
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    double amount() { return (1 + pick(100000)) / 100.0; }
    std::string date() { return "2025-" + std::string(pick(12) < 9 ? "0" : "") + std::to_string(1 + pick(12) % 12) + "-1" + std::to_string(pick(9)); }
    Value branch() { return pick(3) == 0 ? Value() : Value(std::int64_t{1 + pick(2)}); }
    std::string source() {
        static const char* kinds[] = {"sale", "purchase", "manual", "year_close", "stock_out"};
        return kinds[pick(5)];
    }
    // An existing row's id, now and then one that does not exist.
    std::int64_t anyId(const char* table) {
        const auto count = queryInt(db_, std::string("SELECT COUNT(*) FROM ") + table);
        const auto row = queryScalar(db_, std::string("SELECT id FROM ") + table + " ORDER BY id LIMIT 1 OFFSET ?",
                                     {std::int64_t{pick(static_cast<int>(count) + 1)}});
        return row ? row->intValue() : 987654321;
    }
    std::int64_t anyJournal() { return anyId("journals"); }
    std::int64_t anyLine() { return anyId("journal_lines"); }

    void newJournal() {
        const std::string d = date();
        const Value b = branch();
        const bool linesFirst = nextOwnId_ && pick(4) == 0;
        std::optional<std::int64_t> id;
        if (linesFirst) id = std::max(*nextOwnId_, queryInt(db_, "SELECT COALESCE(MAX(id), 0) FROM journals") + 1);
        auto header = [&] {
            const std::int64_t written =
                db_.execute(linesFirst ? "INSERT INTO journals (id, doc_no, doc_date, source_type, branch_id) VALUES (?, 'J', ?, ?, ?)"
                                       : "INSERT INTO journals (doc_no, doc_date, source_type, branch_id) VALUES ('J', ?, ?, ?)",
                            linesFirst ? Args{*id, d, source(), b} : Args{d, source(), b});
            if (!id) id = written;
        };
        db_.transaction([&] {
            if (!linesFirst) header();
            const int lines = 1 + pick(4);
            for (int i = 0; i < lines; ++i) {
                // Some writers give the line its date and branch, others leave them to the journal.
                const bool dated = pick(2) == 0;
                db_.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date, branch_id) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?)",
                            {*id, i + 1, 1 + pick(5), pick(2) ? amount() : 0.0, pick(2) ? amount() : 0.0, dated ? Value(d) : Value(),
                             dated ? b : (pick(3) == 0 ? Value(std::int64_t{2}) : Value())});
            }
            if (linesFirst) header();
        });
    }

    DataGateway& db_;
    std::mt19937 random_;
    std::optional<std::int64_t> nextOwnId_;
};

TEST(LedgerTotals, RandomWritesEditsAndDeletesKeepThemEqualToTheLines) {
    testing::CompanyFile company;
    LedgerWriter writer(company.db(), 20261217, 5'000'000);
    for (int step = 0; step < 600; ++step) {
        writer.step();
        if (step % 100 == 99) ASSERT_EQ(ledgerTotals(company.db()), linesByStatementKey(company.db())) << "after step " << step;
    }
    EXPECT_FALSE(ledgerTotals(company.db()).empty());
    // What the upgrade writes from the lines is what the triggers kept.
    const std::string kept = ledgerTotals(company.db());
    rebuildLedgerTotals(company.db());
    EXPECT_EQ(ledgerTotals(company.db()), kept);
}

TEST(LedgerTotals, AnOlderFileGetsThemFromItsLinesInTheUpgrade) {
    testing::CompanyFile company;
    LedgerWriter writer(company.db(), 7, 5'000'000);
    for (int step = 0; step < 150; ++step) writer.step();
    const std::string expected = linesByStatementKey(company.db());
    // The file as the version before the totals left it: no table contents, no triggers, lines without dates.
    for (const Row& r : company.db().query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'tg\\_lt\\_%' ESCAPE '\\'"))
        company.db().execute("DROP TRIGGER " + r.text("name"));
    company.db().batch({{"DELETE FROM _ledger_totals"},
                        {"UPDATE journal_lines SET doc_date = NULL"},
                        {"UPDATE app_meta SET v = '89' WHERE k = 'schema_version'"}});
    int upgrades = 0;
    ensureSchema(company.db(), [&] { ++upgrades; });
    EXPECT_EQ(upgrades, 1);
    EXPECT_EQ(ledgerTotals(company.db()), expected);
    writer.step();
    writer.step();
    EXPECT_EQ(ledgerTotals(company.db()), linesByStatementKey(company.db())) << "and the triggers keep them from then on";
}

// An older file's lines of 1.005 were read 1.00 where SQLite rounds the binary product per line and 1.01 where
// the money rule rounds them: the upgrade brings them to halalas once, by the money rule, each journal
// balanced (two debits of 1.005 against 2.01 become 1.00 and 1.01, the tie to the earlier line), so every
// reader reads one figure.
TEST(LedgerTotals, AnOlderFilesThreeDecimalLinesAreBroughtToHalalasOnce) {
    testing::CompanyFile company;
    DataGateway& db = company.db();
    const std::int64_t cash = db.execute("INSERT INTO accounts (code, name, level, category) VALUES ('9901', 'صندوق', 1, 'asset')");
    const std::int64_t sales = db.execute("INSERT INTO accounts (code, name, level, category) VALUES ('9902', 'مبيعات', 1, 'revenue')");
    struct Line {
        std::int64_t account;
        double debit, credit;
    };
    const std::vector<std::vector<Line>> journals = {
        {{cash, 1.005, 0}, {sales, 0, 1.005}},
        {{cash, 1.005, 0}, {cash, 1.005, 0}, {sales, 0, 2.01}},
        {{cash, 2.675, 0}, {sales, 0, 1.3375}, {sales, 0, 1.3375}},
    };
    std::vector<std::int64_t> ids;
    for (const auto& lines : journals) {
        const std::int64_t j = db.execute("INSERT INTO journals (doc_no, doc_date, description, source_type) VALUES (?, '2020-05-01', 'قديم', 'manual')",
                                          {std::to_string(ids.size() + 1)});
        ids.push_back(j);
        int no = 0;
        for (const Line& l : lines)
            db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date) VALUES (?, ?, ?, ?, ?, '2020-05-01')",
                       {j, ++no, l.account, l.debit, l.credit});
    }
    db.execute("UPDATE app_meta SET v = '124' WHERE k = 'schema_version'");
    ensureSchema(db);

    const std::vector<std::vector<Halalas>> expected = {{101, 101}, {100, 101, 201}, {268, 134, 134}};
    for (std::size_t j = 0; j < ids.size(); ++j) {
        SCOPED_TRACE("journal " + std::to_string(j + 1));
        const Rows lines = db.query("SELECT debit, credit, CAST(ROUND(debit * 100) AS INTEGER) AS sd, CAST(ROUND(credit * 100) AS "
                                    "INTEGER) AS sc FROM journal_lines WHERE journal_id = ? ORDER BY line_no",
                                    {ids[j]});
        ASSERT_EQ(lines.size(), expected[j].size());
        Halalas debits = 0, credits = 0;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const double debit = lines[k].number("debit"), credit = lines[k].number("credit");
            EXPECT_EQ(toHalalas(debit) + toHalalas(credit), expected[j][k]) << k;
            // The per-line SQL reading, the money rule and the stored figure are one figure.
            EXPECT_EQ(lines[k]["sd"].intValue(), toHalalas(debit));
            EXPECT_EQ(lines[k]["sc"].intValue(), toHalalas(credit));
            EXPECT_EQ(debit, fromHalalas(toHalalas(debit)));
            EXPECT_EQ(credit, fromHalalas(toHalalas(credit)));
            debits += toHalalas(debit);
            credits += toHalalas(credit);
        }
        EXPECT_EQ(debits, credits);
        EXPECT_EQ(toHalalas(queryDouble(db, "SELECT total_debit FROM journals WHERE id = ?", {ids[j]})), debits);
        // The sum of the stored lines rounds to the same figure as the lines rounded one by one.
        EXPECT_EQ(toHalalas(queryDouble(db, "SELECT SUM(debit) FROM journal_lines WHERE journal_id = ?", {ids[j]})), debits);
    }
    EXPECT_EQ(ledgerTotals(db), linesByStatementKey(db));
}

// The server's file and a device copy each keep their own totals: the copy from the server's rows that its feed
// brings (written over with INSERT OR REPLACE, deleted by key) and from its own writes.
TEST(LedgerTotals, ADeviceCopyThatFollowsTheServerKeepsItsOwn) {
    TestDataServer server;
    testing::TempFolder folder;
    testing::ManualClock time;
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    direct.open();
    ensureSchema(direct);

    auto device = [&](const std::string& code) {
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        options.deviceCode = [code] { return code; };
        const auto where = folder.path() / code;
        options.branchFolder = [where] { return where; };
        options.copyPullWait = std::chrono::minutes(1);
        auto db = std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        db->waitForBackgroundWork();
        return db;
    };
    auto mineDevice = device("ab12-cd34");
    auto otherDevice = device("ee99-ff00");
    ASSERT_TRUE(mineDevice->deviceCopy());
    LedgerWriter other(*otherDevice, 99);  // another device, writing on the server
    LedgerWriter mine(*mineDevice, 100);   // this device
    for (int round = 0; round < 4; ++round) {
        for (int step = 0; step < 40; ++step) other.step();
        for (int step = 0; step < 20; ++step) mine.step();
        ASSERT_TRUE(mineDevice->pullFeed());
        LocalDatabase& copy = *mineDevice->deviceCopy();
        ASSERT_EQ(ledgerTotals(direct), linesByStatementKey(direct)) << "on the server, round " << round;
        ASSERT_EQ(linesByStatementKey(copy), linesByStatementKey(direct)) << "the copy holds the server's lines, round " << round;
        ASSERT_EQ(ledgerTotals(copy), linesByStatementKey(copy)) << "in the copy, round " << round;
    }
    otherDevice->close();
    mineDevice->close();
}

}  // namespace
}  // namespace tesvar
