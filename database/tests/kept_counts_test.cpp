// The tables the triggers keep beside the rows they count: what their upkeep costs a write as a document grows
// (counted in SQLite's own steps of the statement, triggers included, so no clock is read), what an older file
// gains at its upgrade, and a kept table an older file lost filled again from its rows.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/item_document_counts.h"
#include "database/schema/schema.h"
#include "database/testing/earlier_companies.h"
#include "database/testing/item_document_counts.h"
#include "database/tests/schema_test_support.h"

namespace tesvar {
namespace {

// The file's own connection, to read what one statement cost.
class RawFile {
public:
    explicit RawFile(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open " + path);
        run("PRAGMA synchronous = OFF");
    }
    ~RawFile() { sqlite3_close(db_); }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    void run(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message + ": " + sql);
        }
    }
    // The virtual machine's steps of one statement, those of the triggers it fires included.
    int steps(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
        const int n = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 0);
        if (sqlite3_finalize(st) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
        return n;
    }

private:
    sqlite3* db_ = nullptr;
};

std::string newCompanyFile(const testing::TempFolder& folder, const std::string& name) {
    const std::string path = folder.file(name);
    LocalDatabase db(path, {.separateConnection = true});
    testing::openForTest(db);
    ensureSchema(db);
    db.close();
    return path;
}

std::string move(const std::string& kind, int doc, int item) {
    return "INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in) VALUES ('" + kind + "', " +
           std::to_string(doc) + ", '2026-01-01', " + std::to_string(item) + ", 1, 1)";
}

// Document DOC of KIND: the document, LINES lines of items FIRST, FIRST + 1, … and a move for each.
void addDocument(RawFile& file, const std::string& kind, int doc, int lines, int first = 1) {
    file.run("BEGIN");
    file.run("INSERT INTO invoices (id, doc_no, kind, doc_date, status) VALUES (" + std::to_string(doc) + ", '" +
             std::to_string(doc) + "', '" + kind + "', '2026-01-01', 'posted')");
    for (int i = 0; i < lines; ++i) {
        file.run("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, base_qty, total) VALUES (" + std::to_string(doc) +
                 ", " + std::to_string(i + 1) + ", " + std::to_string(first + i) + ", 1, 1, 10)");
        file.run(move(kind, doc, first + i));
    }
    file.run("COMMIT");
}

// Every row of TABLE, one line each, in order.
std::string tableRowsText(DataGateway& db, const std::string& table) {
    std::vector<std::string> lines;
    for (const Row& r : db.query("SELECT * FROM " + table)) {
        std::string line;
        for (std::size_t i = 0; i < r.size(); ++i) line += (i ? "|" : "") + r[i].toText();
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// A move, a line, a document's lines or moves taken away: the count of a move's item in its document is asked
// of the moves by document and item, so the 2 000th move of a document costs what its 20th did (asked by
// document alone, it walked every earlier move), and a document's delete costs its own lines.
TEST(KeptCounts, AMovesUpkeepCostsTheSameWhateverItsDocumentHolds) {
    testing::TempFolder folder;
    RawFile file(newCompanyFile(folder, "company.db"));
    file.run("BEGIN");
    std::vector<int> steps;
    for (int i = 1; i <= 2000; ++i) {
        const int n = file.steps(move("stock_take", 1, i));
        if (i == 20 || i == 2000) steps.push_back(n);
    }
    // The same item again in the same document, and a second document of another kind.
    const int again = file.steps(move("stock_take", 1, 7));
    for (int i = 1; i <= 20; ++i) file.steps(move("stock_out", 2, i));
    file.run("COMMIT");
    EXPECT_LT(steps[1], steps[0] * 3 / 2) << "the 20th move " << steps[0] << " steps, the 2 000th " << steps[1];
    EXPECT_LT(again, steps[0] * 3 / 2);

    // The moves of a document deleted at once, and a document with its lines: ten times the lines, ten times
    // the work (squared, it would be a hundred).
    addDocument(file, "sale", 10, 200);
    addDocument(file, "sale", 11, 2000);
    addDocument(file, "purchase", 12, 200);
    addDocument(file, "purchase", 13, 2000);
    const int moves200 = file.steps("DELETE FROM stock_moves WHERE doc_type = 'sale' AND doc_id = 10");
    const int moves2000 = file.steps("DELETE FROM stock_moves WHERE doc_type = 'sale' AND doc_id = 11");
    EXPECT_LT(moves2000, moves200 * 12) << moves200 << " → " << moves2000;
    const int lines200 = file.steps("DELETE FROM invoice_lines WHERE invoice_id = 12");
    const int lines2000 = file.steps("DELETE FROM invoice_lines WHERE invoice_id = 13");
    EXPECT_LT(lines2000, lines200 * 12) << lines200 << " → " << lines2000;
    const int documents200 = file.steps("DELETE FROM invoices WHERE id = 10");
    const int documents2000 = file.steps("DELETE FROM invoices WHERE id = 11");
    EXPECT_LT(documents2000, documents200 * 12) << documents200 << " → " << documents2000;
}

// A file of 134 (its moves indexed by document alone) and every kept earlier company: each ends with the moves
// by document and item in place of the index it begins, and with its counts as counted afresh; opening it again
// changes nothing.
TEST(KeptCounts, AnOlderFileGainsTheMovesByDocumentAndItemAndKeepsItsCounts) {
    testing::TempFolder folder;
    const auto check = [](DataGateway& db) {
        EXPECT_EQ(readSchemaVersion(db), kCoreSchemaVersion);
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'ix_moves_doc_item'"), 1);
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_moves_doc'"), 0);
        EXPECT_EQ(testing::keptItemDocuments(db), testing::itemDocumentsAfresh(db));
        EXPECT_FALSE(testing::itemDocumentsAfresh(db).empty());
    };
    {
        SCOPED_TRACE("made at 134");
        const std::string path = newCompanyFile(folder, "134.db");
        {
            RawFile file(path);
            addDocument(file, "sale", 1, 30);
            addDocument(file, "purchase", 2, 10, 25);
            file.run("DROP INDEX ix_moves_doc_item");
            file.run("CREATE INDEX ix_moves_doc ON stock_moves(doc_type, doc_id)");
            file.run("UPDATE app_meta SET v = '134' WHERE k = 'schema_version'");
        }
        LocalDatabase db(path, {.separateConnection = true});
        testing::openForTest(db);
        ensureSchema(db);
        check(db);
        db.execute("INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id) VALUES ('sale', 1, '2026-01-02', 99, 1)");
        db.execute("DELETE FROM invoices WHERE id = 2");
        EXPECT_EQ(testing::keptItemDocuments(db), testing::itemDocumentsAfresh(db));
        const std::string schemaBefore = testing::dumpSchemaAndMeta(db);
        ensureSchema(db);
        EXPECT_EQ(testing::dumpSchemaAndMeta(db), schemaBefore);
    }
    for (const testing::EarlierCompany& company : testing::earlierCompanies()) {
        SCOPED_TRACE("made at " + std::to_string(company.version));
        const std::string path = folder.file("earlier-" + std::to_string(company.version) + ".db");
        testing::writeEarlierCompanyFile(company, path);
        LocalDatabase db(path, {.separateConnection = true});
        testing::openForTest(db);
        ensureSchema(db);
        check(db);
    }
}

// The item counts' triggers of a file, by name, in their stored text.
std::string itemCountTriggers(DataGateway& db) {
    std::string out;
    for (const Row& r : db.query("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'tg\\_idc\\_%' "
                                 "ESCAPE '\\' ORDER BY name"))
        out += r.text("name") + ": " + r.text("sql") + "\n";
    return out;
}

// A file of 136 keeps the item counts' triggers in the text it was made with (a line's own invoice looked up
// again for its other lines): its opening writes them in today's text, a new file's, and its counts stay
// those counted afresh as documents come and go.
TEST(KeptCounts, AFileOf136WritesItsItemCountTriggersInTodaysText) {
    testing::TempFolder folder;
    const std::string today = newCompanyFile(folder, "today.db");
    const std::string path = newCompanyFile(folder, "136.db");
    {
        RawFile file(path);
        addDocument(file, "sale", 1, 30);
        file.run("DROP TRIGGER tg_idc_line_insert");
        file.run("CREATE TRIGGER tg_idc_line_insert AFTER INSERT ON invoice_lines BEGIN INSERT INTO _item_document_counts "
                 "(item_id, documents) SELECT NEW.item_id, 1 FROM invoices d WHERE d.id = NEW.invoice_id AND NEW.item_id IS NOT "
                 "NULL AND NOT (EXISTS (SELECT 1 FROM stock_moves m WHERE m.doc_type = d.kind AND m.doc_id = d.id AND m.item_id "
                 "= NEW.item_id) OR EXISTS (SELECT 1 FROM invoice_lines l JOIN invoices v ON v.id = l.invoice_id WHERE "
                 "l.invoice_id = d.id AND l.item_id = NEW.item_id AND v.kind = d.kind AND l.id <> NEW.id)) ON CONFLICT (item_id) "
                 "DO UPDATE SET documents = documents + 1; END");
        file.run("UPDATE app_meta SET v = '136' WHERE k = 'schema_version'");
    }
    LocalDatabase fresh(today, {.separateConnection = true});
    testing::openForTest(fresh);
    LocalDatabase db(path, {.separateConnection = true});
    testing::openForTest(db);
    ensureSchema(db);
    EXPECT_EQ(readSchemaVersion(db), kCoreSchemaVersion);
    EXPECT_EQ(itemCountTriggers(db), itemCountTriggers(fresh));
    EXPECT_EQ(testing::keptItemDocuments(db), testing::itemDocumentsAfresh(db));
    {
        db.close();
        RawFile file(path);
        addDocument(file, "purchase", 2, 10, 25);
        addDocument(file, "sale_return", 3, 5, 3);
        file.run("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty) VALUES (1, 99, 7, 1)");
        file.run("DELETE FROM stock_moves WHERE doc_type = 'sale' AND doc_id = 1 AND item_id = 7");
        file.run("DELETE FROM invoice_lines WHERE invoice_id = 1 AND item_id = 8");
        file.run("UPDATE invoices SET kind = 'sale_return' WHERE id = 2");
    }
    testing::openForTest(db);
    EXPECT_EQ(testing::keptItemDocuments(db), testing::itemDocumentsAfresh(db));
}

// A core-133 file (its counts filled at its own upgrade) that lost a kept table, or its rows: the upgrade makes
// the table again and fills it from the rows it counts, as the step that first filled it did, never leaving it
// empty for the triggers to add changes to.
TEST(KeptCounts, AKeptTableAnOlderFileLostOrEmptiedIsFilledAgainFromItsRows) {
    struct Case {
        const char* table;
        const char* how;
    };
    const Case cases[] = {
        {"_item_document_counts", "DROP TABLE _item_document_counts"},
        {"_item_document_counts", "DELETE FROM _item_document_counts"},
        {"_sales_item_totals", "DROP TABLE _sales_item_totals"},
        {"_sales_item_totals", "DELETE FROM _sales_item_totals"},
        {"_ledger_totals", "DROP TABLE _ledger_totals"},
        {"_ledger_totals", "DELETE FROM _ledger_totals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        testing::TempFolder folder;
        const std::string path = newCompanyFile(folder, "133.db");
        std::string kept;
        {
            RawFile file(path);
            addDocument(file, "sale", 1, 5);
            addDocument(file, "sale_return", 2, 2, 3);
            addDocument(file, "purchase", 3, 4, 2);
            file.run("INSERT INTO journals (id, doc_no, doc_date, source_type) VALUES (1, 'J1', '2026-01-01', 'sale')");
            file.run("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date) VALUES "
                     "(1, 1, 7, 11.5, 0, '2026-01-01'), (1, 2, 8, 0, 11.5, '2026-01-01')");
        }
        {
            LocalDatabase db(path, {.separateConnection = true});
            testing::openForTest(db);
            kept = tableRowsText(db, c.table);
            ASSERT_FALSE(kept.empty());
            db.execute(c.how);
            db.execute("UPDATE app_meta SET v = '133' WHERE k = 'schema_version'");
        }
        LocalDatabase db(path, {.separateConnection = true});
        testing::openForTest(db);
        ensureSchema(db);
        EXPECT_EQ(tableRowsText(db, c.table), kept);
        EXPECT_EQ(testing::keptItemDocuments(db), testing::itemDocumentsAfresh(db));
        // And kept from there on.
        db.execute("DELETE FROM invoices WHERE id = 1");
        EXPECT_EQ(testing::keptItemDocuments(db), testing::itemDocumentsAfresh(db));
    }
}

// A file whose kept tables are empty because it counts nothing is left so, and a kept table that holds rows is
// not rebuilt at the upgrade (its zero rows stay).
TEST(KeptCounts, AnUpgradeLeavesKeptTablesThatHoldRowsOrCountNothing) {
    testing::TempFolder folder;
    const std::string path = newCompanyFile(folder, "133.db");
    {
        RawFile file(path);
        addDocument(file, "sale", 1, 3);
        file.run("DELETE FROM stock_moves WHERE item_id = 3");
        file.run("DELETE FROM invoice_lines WHERE item_id = 3");
        file.run("DELETE FROM journal_lines");
        file.run("UPDATE app_meta SET v = '133' WHERE k = 'schema_version'");
    }
    LocalDatabase db(path, {.separateConnection = true});
    testing::openForTest(db);
    ensureSchema(db);
    EXPECT_EQ(queryInt(db, "SELECT documents FROM _item_document_counts WHERE item_id = 3"), 0);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM _ledger_totals"), 0);
    EXPECT_EQ(testing::keptItemDocuments(db), testing::itemDocumentsAfresh(db));
}

}  // namespace
}  // namespace tesvar
