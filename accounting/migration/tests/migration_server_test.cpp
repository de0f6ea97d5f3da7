// A run into a company on the data server, reached through the synced gateway the program uses: each
// section and each chunk of documents commits with the run's progress, a cut run resumes with the same
// source and options, and nothing is written twice.

#include "accounting/migration/tests/migration_fixture.h"
#include "company/profiles/gateway_for_profile.h"
#include "core/errors/errors.h"
#include "core/testing/test_home.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "dataserver/testing/test_server.h"

namespace tesvar {
namespace {

using testing::CompanyFile;
using testing::TestDataServer;

// Runs runMigration into a test data server and then reads back what the server holds.
// ServerTarget gives each test a fresh server with two ways in: the migration writes through the
// gateway, while counts go through a direct connection, so a check doesn't depend on what the
// gateway itself has seen. sourceWithSales builds the local source file and closes it; tests that
// need more rows reopen it by path before migrating. A cut is made by throwing from
// afterSectionWrites, and the resume is a second runMigration call with the same source and
// options.
struct ServerTarget {
    // Declared first, so it is constructed before the server and destroyed after it.
    testing::TestHome home;
    TestDataServer server;
    std::shared_ptr<DataGateway> gateway;
    std::unique_ptr<ServerDatabase> direct;
    ServerTarget() {
        gateway = gatewayForProfile(
            {.mode = DbMode::remote, .baseUrl = server.url(), .apiKey = TestDataServer::kKey, .company = TestDataServer::kCompany});
        // The gateway has to be open before ensureSchema can work through it, and every count
        // below needs the tables that step provides.
        gateway->open();
        ensureSchema(*gateway);
        direct = std::make_unique<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    }
    // The destructor body runs before any member is destroyed, so the gateway closes while the
    // server is still running.
    ~ServerTarget() { gateway->close(); }
    // Reads over the direct connection, so a row that had only reached the gateway's side would be
    // missing from the count.
    std::int64_t count(const std::string& sql) { return queryInt(*direct, sql); }
};

// A source with a chart, a warehouse, items, a partner and `sales` sales of one item.
std::unique_ptr<CompanyFile> sourceWithSales(int sales) {
    auto source = std::make_unique<CompanyFile>();
    // The halala test finds its accounts by the codes '11' and '4', so changing either code here
    // would leave its journals without lines.
    source->addAccount("11", "النقدية");
    source->addAccount("4", "الإيرادات", "", "revenue");
    LocalDatabase& db = source->db();
    // execute returns the id of the inserted row, and the documents below refer to the warehouse
    // and item by these ids.
    const std::int64_t w = db.execute("INSERT INTO warehouses (code, name) VALUES ('W1', 'الرئيسي')");
    const std::int64_t item = db.execute("INSERT INTO items (code, name) VALUES ('A', 'قلم')");
    db.execute("INSERT INTO partners (code, name) VALUES ('C1', 'عميل')");
    // One transaction holds all the sales. The chunk test asks for more than a whole chunk of them
    // at three inserts each, and SQLite would otherwise commit every insert separately.
    db.transaction([&] {
        for (int i = 1; i <= sales; ++i) {
            const std::string no = std::to_string(i);
            // The loop number serves as doc_no and as the end of created_at: sale 3 is document
            // '3', created at '2026-05-01T08:00:3'. The net total of 5 equals the single line of 1
            // at 5.
            const std::int64_t inv = db.execute(
                "INSERT INTO invoices (doc_no, kind, doc_date, warehouse_id, net_total, created_at) VALUES (?, 'sale', '2026-05-01', ?, 5, ?)",
                {no, w, "2026-05-01T08:00:" + no});
            const std::int64_t line = db.execute("INSERT INTO invoice_lines (invoice_id, item_id, qty, price, total) VALUES (?, ?, 1, 5, 5)", {inv, item});
            // Each sale moves 1 out and nothing ever comes in, so n sales should leave the
            // target's stock at -n. The tests read back -3 for three sales. The move names both
            // the invoice and its line, so a migration has two references to carry over to new
            // ids.
            db.execute("INSERT INTO stock_moves (doc_type, doc_id, line_id, doc_date, item_id, warehouse_id, qty_out) VALUES ('sale', ?, ?, "
                       "'2026-05-01', ?, ?, 1)",
                       {inv, line, item, w});
        }
    });
    // Closed before it is handed over: the tests in this file reach the source only through its
    // path from here on.
    db.close();
    return source;
}

// What a finished run leaves, to compare a resumed run with one that was never cut.
std::string outcomeOf(ServerTarget& target) {
    // The counts are joined in a fixed order, so two strings are equal only when every count is.
    // This catches a row written twice or left out, but not a row whose contents differ.
    std::string all;
    for (const char* sql : {"SELECT COUNT(*) FROM accounts", "SELECT COUNT(*) FROM warehouses", "SELECT COUNT(*) FROM items",
                            "SELECT COUNT(*) FROM partners", "SELECT COUNT(*) FROM invoices", "SELECT COUNT(*) FROM invoice_lines",
                            "SELECT COUNT(*) FROM stock_moves", "SELECT COUNT(*) FROM journals WHERE doc_no = 'OPEN'",
                            "SELECT COUNT(*) FROM journal_lines", "SELECT COUNT(*) FROM users WHERE username = 'omar'",
                            "SELECT COUNT(*) FROM stock"})
        all += std::to_string(target.count(sql)) + " ";
    return all;
}

// One uncut run gives the reference counts. Then each of the nine section labels is cut in turn on
// a server of its own, another run is refused, the cut one is resumed, and the counts are compared
// with the reference.
TEST(MigrationServer, ACutInAnySectionResumesWithTheSameSourceAndOptionsAndWritesNothingTwice) {
    const auto source = sourceWithSales(3);
    {
        // The source's own connection is already closed, so the extra rows go in over a separate
        // one, which is closed again before the migration opens the file.
        LocalDatabase db(source->path(), {.separateConnection = true});
        db.open();
        db.execute("INSERT INTO users (username, password_hash) VALUES ('omar', 'x')");
        db.execute("INSERT INTO journals (doc_no, doc_date, total_debit, total_credit) VALUES ('1', '2025-12-31', 40, 40)");
        // last_insert_rowid() is still the journal's id here because the journal was the previous
        // insert on this connection. An insert placed between the two would attach the line to the
        // wrong id.
        db.execute("INSERT INTO journal_lines (journal_id, account_id, debit) VALUES (last_insert_rowid(), 1, 40)");
        // By now last_insert_rowid() would give the id of the debit line, so the journal is looked
        // up as the highest id instead.
        db.execute("INSERT INTO journal_lines (journal_id, account_id, credit) SELECT MAX(id), 2, 40 FROM journals");
        db.execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (1, 1, 9, 1)");
        db.close();
    }
    MigrationOptions options = testing::withDocuments({"invoices"}, true);
    std::string uncut;
    {
        ServerTarget target;
        // This is an ASSERT because a reference run that didn't add up would make every comparison
        // in the loop meaningless.
        ASSERT_TRUE(runMigration(*target.gateway, "", source->path(), options, {}).report.mismatches.empty());
        uncut = outcomeOf(target);
    }
    for (const char* failing : {"الحسابات", "المستودعات", "المجموعات والوحدات", "المواد", "العملاء والموردون", "المستندات",
                                "الأرصدة الافتتاحية", "أرصدة المخزون", "المستخدمون"}) {
        SCOPED_TRACE(failing);
        // A new server for each label, so no pass meets the progress or the rows of the pass
        // before it.
        ServerTarget target;
        // Only this copy carries the hook. The resume below uses the plain options and is still
        // accepted as the same run, so the hook is not part of what identifies a run.
        MigrationOptions cut = options;
        cut.afterSectionWrites = [&](const std::string& label) {
            // Comparing a std::string with a const char* compares the text. A label in the list
            // that no section reports would let the run finish, and the EXPECT_THROW below would
            // then fail.
            if (label == failing) throw DbException("عطل مصطنع");
        };
        EXPECT_THROW(runMigration(*target.gateway, "", source->path(), cut, {}), DbException);
        // The refusal and the resume below both depend on a recorded unfinished run, so the test
        // stops here without one.
        ASSERT_TRUE(pendingMigration(*target.gateway));
        // Meanwhile no other run starts.
        MigrationOptions other = options;
        // Changing the document groups alone is enough to make this a different run, even with the
        // same source file.
        other.documentGroups = {"journals"};
        try {
            runMigration(*target.gateway, "", source->path(), other, {});
            ADD_FAILURE() << "a new run while one is cut";
        } catch (const ValidationError& e) {
            // The refusal is a ValidationError, unlike the DbException of the cut, so the two can
            // be told apart by type as well as by message.
            EXPECT_EQ(e.message(), kMigrationPendingOther);
        }
        // Coming after the refused attempt, this also shows that the refusal left the recorded
        // progress usable.
        const MigrationResult resumed = runMigration(*target.gateway, "", source->path(), options, {});
        EXPECT_TRUE(resumed.report.mismatches.empty()) << (resumed.report.mismatches.empty() ? "" : resumed.report.mismatches.front());
        // Finishing the run clears the pending record, which would otherwise go on blocking other
        // runs.
        EXPECT_FALSE(pendingMigration(*target.gateway));
        EXPECT_EQ(outcomeOf(target), uncut);
    }
}

TEST(MigrationServer, EarlierSectionsStayWrittenWhenALaterOneFails) {
    ServerTarget target;
    const auto source = sourceWithSales(3);
    MigrationOptions options = testing::withDocuments({"invoices"});
    // The hook throws in the partners section, which comes after the warehouses and items, so
    // those two should already be committed.
    options.afterSectionWrites = [](const std::string& label) {
        if (label == "العملاء والموردون") throw DbException("عطل مصطنع");
    };
    EXPECT_THROW(runMigration(*target.gateway, "", source->path(), options, {}), DbException);
    EXPECT_EQ(target.count("SELECT COUNT(*) FROM items WHERE code = 'A'"), 1);
    EXPECT_EQ(target.count("SELECT COUNT(*) FROM warehouses WHERE code = 'W1'"), 1);
    // The hook is called after the section's writes, yet partner C1 is absent. The section's rows
    // are therefore committed only after the hook returns, and its throw undoes them.
    EXPECT_EQ(target.count("SELECT COUNT(*) FROM partners WHERE code = 'C1'"), 0) << "the failing section left nothing";
    // Assigning {} empties the hook, so the second call runs through with otherwise unchanged
    // options.
    options.afterSectionWrites = {};
    const MigrationResult resumed = runMigration(*target.gateway, "", source->path(), options, {});
    // The result counts what this call wrote, not the whole migration: the item was written by the
    // first call, so it is 0 here.
    EXPECT_EQ(resumed.items, 0) << "finished before the cut";
    EXPECT_EQ(resumed.partners, 1);
    EXPECT_EQ(resumed.invoices, 3);
    // The join counts only lines whose invoice_id matches an invoice on the server. A line left
    // with a wrong reference would bring the count below 3.
    EXPECT_EQ(target.count("SELECT COUNT(*) FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id"), 3) << "lines carry real ids";
    // Three sales of 1 with nothing received give -3.
    EXPECT_EQ(queryDouble(*target.direct, "SELECT qty FROM stock"), -3);
}

// Figures that no amount holds are refused row by row on the server too: nothing of those rows reaches it,
// and its opening journal balances.
TEST(MigrationServer, FiguresNoAmountHoldsAreRefusedThereRowByRow) {
    ServerTarget target;
    const auto source = sourceWithSales(2);
    {
        LocalDatabase db(source->path(), {.separateConnection = true});
        db.open();
        // 9e999 is beyond the range of a double, so SQLite stores infinity.
        db.execute("INSERT INTO items (code, name, avg_cost) VALUES ('INF', 'لا نهائي', 9e999)");
        // 1e308 is still a finite double, so a test for infinity alone would let it through. It
        // sits on the line with the lowest id, which makes one of the two invoices unfit to copy.
        db.execute("UPDATE invoice_lines SET total = 1e308 WHERE id = (SELECT MIN(id) FROM invoice_lines)");
        db.execute("INSERT INTO journals (doc_no, doc_date, total_debit, total_credit) VALUES ('1', '2025-12-31', 5, 5)");
        // Accounts 1 and 2 each get a debit of 1e308. Each is finite, but together they come to
        // 2e308, more than a double can hold, so a plain sum over them would be infinite.
        db.execute("INSERT INTO journal_lines (journal_id, account_id, debit) SELECT MAX(id), 1, 1e308 FROM journals");
        db.execute("INSERT INTO journal_lines (journal_id, account_id, debit) SELECT MAX(id), 2, 1e308 FROM journals");
        db.execute("INSERT INTO accounts (code, name) VALUES ('3', 'رأس المال'), ('12', 'البنك')");
        // MAX makes this an aggregate query that yields one row, and a.id is unambiguous because
        // the WHERE clause leaves a single account. The 5 on credit here and the 5 on debit below
        // are the only ordinary amounts in the journal.
        db.execute("INSERT INTO journal_lines (journal_id, account_id, credit) SELECT MAX(j.id), a.id, 5 FROM journals j, accounts a WHERE a.code = '3'");
        db.execute("INSERT INTO journal_lines (journal_id, account_id, debit) SELECT MAX(j.id), a.id, 5 FROM journals j, accounts a WHERE a.code = '12'");
        db.close();
    }
    MigrationOptions options = testing::withDocuments({"invoices"}, true);
    const MigrationResult r = runMigration(*target.gateway, "", source->path(), options, {});
    // Refused rows don't count as mismatches: the tally still adds up when a row is left out and
    // reported.
    EXPECT_TRUE(r.report.mismatches.empty()) << (r.report.mismatches.empty() ? "" : r.report.mismatches.front());
    // One of the two sales is left out because of its 1e308 line, and the other still goes over.
    EXPECT_EQ(r.invoices, 1);
    EXPECT_EQ(target.count("SELECT COUNT(*) FROM items WHERE code = 'INF'"), 0);
    EXPECT_EQ(target.count("SELECT COUNT(*) FROM invoices"), 1);
    // The limit of 1e12 lies far above the real amounts of 5 and far below 1e308, so it separates
    // the two clearly.
    EXPECT_EQ(target.count("SELECT COUNT(*) FROM invoice_lines WHERE abs(total) > 1e12"), 0);
    EXPECT_EQ(target.count("SELECT COUNT(*) FROM journal_lines WHERE abs(debit) > 1e12 OR abs(credit) > 1e12"), 0);
    // The accounts with 1e308 are left out of the opening journal, so it holds just 5 against 5,
    // on the two lines counted next.
    EXPECT_EQ(target.count("SELECT COUNT(*) FROM journals WHERE doc_no = 'OPEN' AND total_debit = 5 AND total_credit = 5"), 1);
    EXPECT_EQ(target.count("SELECT COUNT(*) FROM journal_lines l JOIN journals j ON j.id = l.journal_id WHERE j.doc_no = 'OPEN'"), 2);
    // The note is compared as a whole string, so a change to its wording has to be made here as
    // well.
    EXPECT_NE(std::find(r.notes.begin(), r.notes.end(), "المنتج INF: متوسط التكلفة (avg_cost) ليس عدداً محدوداً — لم يُرحَّل"),
              r.notes.end());
}

// Into the server too, an older file's journals arrive in halalas and balanced (1.00 and 1.01 against 2.01),
// and its figures kept as text as they were written.
TEST(MigrationServer, JournalsArriveInHalalasAndTextFiguresAsWritten) {
    ServerTarget target;
    // No sales are needed here, only the chart and item 'A', which the statements below refer to
    // by code.
    const auto source = sourceWithSales(0);
    {
        LocalDatabase db(source->path(), {.separateConnection = true});
        db.open();
        // The thousands comma keeps SQLite from converting this to a number, so it stays text even
        // in a numeric column.
        db.execute("UPDATE items SET avg_cost = '1,250.50' WHERE code = 'A'");
        for (const char* no : {"1", "2"})
            db.execute("INSERT INTO journals (doc_no, doc_date, source_type, total_debit, total_credit, created_at) VALUES (?, '2025-12-31', "
                       "'manual', 2.01, 2.01, ?)",
                       {std::string(no), std::string("2025-12-31T10:00:0") + no});
        // The lines balance as written, 1.005 + 1.005 = 2.01, but rounding each one separately
        // would give 2.00 or 2.02 against 2.01. The rounding therefore has to be spread over the
        // journal's lines, as 1.00 and 1.01.
        db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit) SELECT j.id, n.no, a.id, n.d, n.c FROM "
                   "journals j, accounts a, (SELECT 1 AS no, '11' AS code, 1.005 AS d, 0 AS c UNION ALL SELECT 2, '11', 1.005, 0 "
                   "UNION ALL SELECT 3, '4', 0, 2.01) n WHERE j.doc_no = '1' AND a.code = n.code");
        // The debit is written in Arabic-Indic digits with the Arabic decimal sign. SQLite can't
        // read that as a number, so it reaches the migration as text and must be parsed there.
        db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit) SELECT j.id, n.no, a.id, n.d, n.c FROM "
                   "journals j, accounts a, (SELECT 1 AS no, '11' AS code, '٢٫٠١' AS d, 0 AS c UNION ALL SELECT 2, '4', 0, '2.01') n "
                   "WHERE j.doc_no = '2' AND a.code = n.code");
        // Only the recorded schema version changes; the tables stay as they were created.
        db.execute("UPDATE app_meta SET v = '124' WHERE k = 'schema_version'");
        db.close();
    }
    const MigrationResult r = runMigration(*target.gateway, "", source->path(), testing::withDocuments({"journals"}), {});
    EXPECT_TRUE(r.report.mismatches.empty()) << (r.report.mismatches.empty() ? "" : r.report.mismatches.front());
    EXPECT_EQ(r.journals, 2);
    std::vector<std::string> lines;
    // typeof shows how the server stored the debit, so a figure that arrived as text would show up
    // as 'text' instead of 'real'.
    for (const Row& l : target.direct->query("SELECT j.doc_no, typeof(l.debit) AS t, l.debit, l.credit FROM journal_lines l JOIN "
                                             "journals j ON j.id = l.journal_id ORDER BY j.doc_no, l.line_no")) {
        // The flag compares each amount with its own round trip through halalas. 1.00 comes back
        // as 1.00 and gives 1, while an unrounded 1.005 would come back as 1.00 or 1.01 and give
        // 0.
        const double d = l.number("debit"), c = l.number("credit");
        // Stored as the halalas themselves, so every reader's rounding gives them back.
        const bool whole = d == fromHalalas(toHalalas(d)) && c == fromHalalas(toHalalas(c));
        lines.push_back(l.text("doc_no") + " " + l.text("t") + " " + std::to_string(toHalalas(d)) + "/" + std::to_string(toHalalas(c)) +
                        (whole ? " 1" : " 0"));
    }
    // Each string reads as document number, storage type, debit and credit in halalas, then the
    // whole flag. Journal 1 has 100 + 101 = 201 on debit against 201 on credit.
    EXPECT_EQ(lines, (std::vector<std::string>{"1 real 100/0 1", "1 real 101/0 1", "1 real 0/201 1", "2 real 201/0 1", "2 real 0/201 1"}));
    EXPECT_DOUBLE_EQ(queryDouble(*target.direct, "SELECT avg_cost FROM items WHERE code = 'A'"), 1250.5);
}

// Document numbers must stay unique within a kind on the server, so a source number already in use
// there is replaced by one drawn from the server's sequence.
TEST(MigrationServer, ATakenNumberDrawsTheNextOfTheServersSequence) {
    ServerTarget target;
    // Written with a plain INSERT, so number 1 is in use while the sequence has not moved past it.
    target.gateway->execute("INSERT INTO invoices (doc_no, kind, doc_date, net_total) VALUES ('1', 'sale', '2020-01-01', 1)");
    const auto source = sourceWithSales(2);
    const MigrationResult r = runMigration(*target.gateway, "", source->path(), testing::withDocuments({"invoices"}), {});
    EXPECT_EQ(r.invoices, 2);
    // Source 1 is taken here and draws 2 (the draw of 1 is used too); source 2 then finds 2 taken and draws 3.
    EXPECT_EQ(r.renumberedDocuments, 2);
    // The one sale that was there plus the two migrated. The distinct count below equals the
    // total, so no number is shared.
    EXPECT_EQ(target.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 3);
    EXPECT_EQ(target.count("SELECT COUNT(DISTINCT doc_no) FROM invoices WHERE kind = 'sale'"), 3);
}

TEST(MigrationServer, DocumentsCommitInChunksAndACutInTheSecondResumesThere) {
    ServerTarget target;
    // A full chunk plus 20 more, so that the second chunk exists and has a known size.
    const int sales = static_cast<int>(kMigrationDocumentChunk) + 20;
    const auto source = sourceWithSales(sales);
    MigrationOptions options = testing::withDocuments({"invoices"});
    int chunks = 0;
    options.afterSectionWrites = [&](const std::string& label) {
        // && evaluates the increment only when the label matches, so other sections don't count.
        // The hook runs once per chunk for documents, and the throw comes in the second.
        if (label == "المستندات" && ++chunks == 2) throw DbException("عطل مصطنع");
    };
    EXPECT_THROW(runMigration(*target.gateway, "", source->path(), options, {}), DbException);
    EXPECT_EQ(target.count("SELECT COUNT(*) FROM invoices"), kMigrationDocumentChunk) << "the first chunk is committed whole";
    // Stock moves with the chunk that holds the documents: as many units are out as there are
    // committed sales, with nothing from the chunk that was undone.
    EXPECT_DOUBLE_EQ(queryDouble(*target.direct, "SELECT qty FROM stock"), -static_cast<double>(kMigrationDocumentChunk))
        << "with its stock";

    options.afterSectionWrites = {};
    const MigrationResult resumed = runMigration(*target.gateway, "", source->path(), options, {});
    EXPECT_TRUE(resumed.report.mismatches.empty()) << (resumed.report.mismatches.empty() ? "" : resumed.report.mismatches.front());
    // The resumed run reports the first chunk as documents already there instead of writing them
    // again, which leaves exactly 20 new invoices.
    EXPECT_EQ(resumed.existingDocuments, kMigrationDocumentChunk);
    EXPECT_EQ(resumed.invoices, 20);
    EXPECT_EQ(target.count("SELECT COUNT(*) FROM invoices"), sales);
    EXPECT_EQ(target.count("SELECT COUNT(DISTINCT doc_no) FROM invoices"), sales);
    // One unit per sale over both calls. A chunk applied twice would push the stock further below
    // zero.
    EXPECT_DOUBLE_EQ(queryDouble(*target.direct, "SELECT qty FROM stock"), -static_cast<double>(sales));
    EXPECT_TRUE(resumed.report.warnings.empty());
}

}  // namespace
}  // namespace tesvar
