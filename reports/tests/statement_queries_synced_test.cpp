// The trial balance through the synced gateway: journals written by two devices of one company on the data
// server (on loopback) read the same on the server's file and on this device's copy, from its own month
// totals, as the one-pass statement reads them on the server. The same for a customer's ageing and the
// statement of the customers' parent.

#include <gtest/gtest.h>

#include <map>

#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"
#include "reports/ledger/ageing.h"
#include "reports/ledger/statement_query_service.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

// Maps account code to its figures as text, so comparing two maps checks both which accounts are
// listed and what they show. The gateway passed in decides where the rows are read from.
std::map<std::string, std::string> trialBalanceText(std::shared_ptr<DataGateway> gateway, std::optional<std::int64_t> branch,
                                                    const std::string& from, const std::string& to) {
    std::map<std::string, std::string> out;
    for (const auto& r : StatementQueryService(std::move(gateway)).loadTrialBalanceRows(branch, from, to)) {
        std::string figures;
        // A space follows the last figure too, so an expected text must end with one.
        for (const auto& k : trialBalanceFigureKeys()) figures += formatAmount(ledgerRowValue(r, k)) + " ";
        out[ledgerRowValue(r, "code").toText()] = figures;
    }
    return out;
}

void writeJournal(DataGateway& db, const std::string& date, std::int64_t branch, const std::string& debitCode,
                  const std::string& creditCode, double amount) {
    const std::int64_t journal = db.execute(
        "INSERT INTO journals (doc_no, doc_date, source_type, branch_id) VALUES (?, ?, 'manual', ?)",
        {"J-" + date + "-" + debitCode, date, branch});
    db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit) "
               "VALUES (?, 1, (SELECT id FROM accounts WHERE code = ?), ?, 0)",
               {journal, debitCode, amount});
    db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit) "
               "VALUES (?, 2, (SELECT id FROM accounts WHERE code = ?), 0, ?)",
               {journal, creditCode, amount});
}

TEST(TrialBalanceSynced, TwoDevicesReadTheSameTrialBalanceAsTheServer) {
    TestDataServer server;
    testing::TempFolder folder;
    testing::ManualClock time;
    auto direct = std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    direct->open();
    ensureSchema(*direct);
    direct->execute("DELETE FROM branches");
    // With a single active branch the service drops the branch filter, so the reading for branch 2
    // below needs a second active one.
    direct->execute("INSERT INTO branches (id, code, name, is_active) VALUES (2, 'B2', 'فرع 2', 1), (3, 'B3', 'فرع 3', 1)");
    for (const char* code : {"1311", "411", "505"})
        direct->execute("INSERT INTO accounts (code, name, level, category) VALUES (?, ?, 1, 'asset')", {code, code});

    // Opens one device: its own code and folder, but the same server, key and company as the
    // other, so both write to one company file.
    auto device = [&](const std::string& code) {
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        // The callbacks hold the code and the path by value, since they can be called after this
        // call has returned and its argument is gone.
        options.deviceCode = [code] { return code; };
        const auto where = folder.path() / code;
        options.branchFolder = [where] { return where; };
        options.copyPullWait = std::chrono::minutes(1);
        auto db = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        // The copy is asked for right after this, so the work begun by opening has to be finished
        // first.
        db->waitForBackgroundWork();
        return db;
    };
    auto mine = device("ab12-cd34");
    auto other = device("ee99-ff00");
    ASSERT_TRUE(mine->deviceCopy());
    writeJournal(*other, "2025-01-10", 2, "1311", "411", 460);
    writeJournal(*other, "2025-02-14", 3, "1311", "411", 115.5);
    writeJournal(*mine, "2025-02-20", 2, "505", "1311", 1000);
    writeJournal(*mine, "2025-03-01", 3, "505", "1311", 12.25);
    writeJournal(*other, "2025-04-30", 2, "1311", "411", 99.99);
    // The copy is read below on its own, so what the other device wrote must be brought into it
    // first.
    ASSERT_TRUE(mine->pullFeed());
    std::shared_ptr<DataGateway> copy = mine->deviceCopy();

    // The second period cuts two months. On account 1311, for all branches, the 460 of January and
    // the 115.50 of 14 February are its opening 575.50, the credits of 1,000 and 12.25 are its
    // movement 1,012.25, and the 99.99 of 30 April falls after its end.
    for (const std::optional<std::int64_t> branch : {std::optional<std::int64_t>(), std::optional<std::int64_t>(2)})
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"2025-01-01", "2025-12-31"},
                                       std::pair<std::string, std::string>{"2025-02-15", "2025-04-29"}}) {
            const auto onServer = trialBalanceText(direct, branch, from, to);
            // Equal readings could all be wrong together, so one is fixed by hand: branch 2 debits
            // 1311 with 460 + 99.99 = 559.99 and credits it with 1,000, which leaves 440.01 in
            // credit.
            if (branch && from == "2025-01-01")
                EXPECT_EQ(onServer.at("1311"), "0.00 0.00 559.99 1,000.00 559.99 1,000.00 0.00 440.01 ");
            EXPECT_EQ(trialBalanceText(copy, branch, from, to), onServer) << from << ".." << to;
            EXPECT_EQ(trialBalanceText(mine, branch, from, to), onServer) << from << ".." << to;
            EXPECT_EQ(trialBalanceText(other, branch, from, to), onServer) << from << ".." << to;
        }
    other->close();
    mine->close();
}

// What the collector reads of customer 1201: the ageing row, the open documents and the parent's statement.
std::string receivablesText(std::shared_ptr<DataGateway> gateway) {
    StatementQueryService service(std::move(gateway));
    std::string out;
    for (const auto& r : service.ageingByPartner("customer", "2025-06-30")) {
        out += ledgerRowValue(r, "name").toText();
        for (AgeingBucket b : kAgeingBuckets) out += " " + formatAmount(ledgerRowValue(r, ageingBucketKey(b)));
        out += " | ";
    }
    const std::int64_t account = queryInt(service.gateway(), "SELECT id FROM accounts WHERE code = '1201'");
    for (const auto& item : service.listPartnerOpenItems(account, "2025-06-30", "customer"))
        out += item.docDate + " " + formatAmount(item.remaining) + " " + std::to_string(item.overdueDays) + " | ";
    const std::int64_t parent = queryInt(service.gateway(), "SELECT id FROM accounts WHERE code = '12'");
    // The opening is handed on to the call for the lines. The journals of the test all come after
    // 1 February, so it is zero there.
    const auto opening = service.accountOpeningBalance(parent, "2025-02-01", std::nullopt, std::nullopt).first;
    for (const auto& line : service.accountStatementLines(parent, std::nullopt, "2025-02-01", std::nullopt, "", 0, opening))
        out += line.description + " " + formatAmount(line.balance) + " | ";
    return out;
}

TEST(TrialBalanceSynced, TwoDevicesReadTheSameAgeingAndStatementAsTheServer) {
    TestDataServer server;
    testing::TempFolder folder;
    testing::ManualClock time;
    auto direct = std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    direct->open();
    ensureSchema(*direct);
    direct->execute("INSERT INTO accounts (code, name, level, category) VALUES ('12', 'العملاء', 1, 'asset'), "
                    "('1311', 'الصندوق', 1, 'asset')");
    // The parent's id comes from a select, so account 12 must exist first; without it this insert
    // would add no row and raise no error.
    direct->execute("INSERT INTO accounts (code, name, parent_id, level, category) SELECT '1201', 'عميل أ', id, 2, 'asset' "
                    "FROM accounts WHERE code = '12'");
    direct->execute("INSERT INTO accounts (code, name, parent_id, level, category) SELECT '1202', 'عميل ب', id, 2, 'asset' "
                    "FROM accounts WHERE code = '12'");
    // Only the first customer gets these terms, so its documents fall due 30 days after their
    // date.
    direct->execute("INSERT INTO payment_terms (id, name, days) VALUES (1, '30', 30)");
    direct->execute("INSERT INTO partners (code, name, kind, account_id, payment_term_id) SELECT 'C1', 'زبون أ', "
                    "'customer', id, 1 FROM accounts WHERE code = '1201'");
    direct->execute("INSERT INTO partners (code, name, kind, account_id) SELECT 'C2', 'زبون ب', 'customer', id "
                    "FROM accounts WHERE code = '1202'");
    auto device = [&](const std::string& code) {
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        options.deviceCode = [code] { return code; };
        const auto where = folder.path() / code;
        options.branchFolder = [where] { return where; };
        options.copyPullWait = std::chrono::minutes(1);
        auto db = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        db->waitForBackgroundWork();
        return db;
    };
    auto mine = device("ab12-cd34");
    auto other = device("ee99-ff00");
    ASSERT_TRUE(mine->deviceCopy());
    writeJournal(*other, "2025-03-01", 0, "1201", "1311", 1000);
    // The payment is written on one device and the document it settles on the other, so the open
    // amount is right only where both writes are seen.
    writeJournal(*mine, "2025-04-15", 0, "1311", "1201", 300);
    writeJournal(*other, "2025-05-20", 0, "1201", "1311", 500);
    writeJournal(*mine, "2025-06-25", 0, "1201", "1311", 200);
    // The second customer adds to the ageing and to the parent's statement, but not to the open
    // documents, which are asked for account 1201 alone.
    writeJournal(*other, "2025-06-01", 0, "1202", "1311", 80);
    ASSERT_TRUE(mine->pullFeed());
    const std::string onServer = receivablesText(direct);
    // The ageing of customer 1201 at 30 June: the 200 of 25 June is due on 25 July, so not yet
    // overdue; the 500 of 20 May was due on 19 June, 11 days before; the 1,000 of 1 March, less
    // the 300 paid, leaves 700 in the last bucket.
    EXPECT_EQ(onServer.substr(0, onServer.find(" | ")), "زبون أ 200.00 500.00 0.00 0.00 700.00");
    // 1 March plus 30 days is 31 March, which is 91 days before 30 June.
    EXPECT_NE(onServer.find("2025-03-01 700.00 91 | "), std::string::npos);
    EXPECT_EQ(receivablesText(mine->deviceCopy()), onServer);
    EXPECT_EQ(receivablesText(mine), onServer);
    EXPECT_EQ(receivablesText(other), onServer);
    other->close();
    mine->close();
}

}  // namespace
}  // namespace tesvar
