// A company on the data server, reached the way the program reaches it: through the gateway of its profile.

#include <gtest/gtest.h>

#include "company/opening/company_open.h"
#include "company/profiles/gateway_for_profile.h"
#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_home.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/test_server.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

// What a new company must hold, wherever it lives.
struct Facts {
    std::int64_t accounts, users, cashPartner, units;
    bool operator==(const Facts&) const = default;
};

Facts factsOf(DataGateway& db) {
    return {queryInt(db, "SELECT COUNT(*) FROM accounts"), queryInt(db, "SELECT COUNT(*) FROM users"),
            queryInt(db, "SELECT COUNT(*) FROM partners WHERE id = 1 AND code = '0'"), queryInt(db, "SELECT COUNT(*) FROM units")};
}

TEST(ServerCompany, NewCompanyOnTheServerHoldsWhatAFileHoldsAndSavesWhole) {
    const CompanyValues values{.companyName = "مؤسسة الخادم", .managerPassword = "pw"};
    testing::TestHome home;  // the device copy of the company goes to the application folder
    testing::TempFolder folder;
    LocalDatabase file(folder.file("company.db"));
    file.open();
    prepareCompanyDatabase(file, values, {}, true);

    TestDataServer server;
    const auto gateway = gatewayForProfile(
        {.mode = DbMode::remote, .baseUrl = server.url(), .apiKey = TestDataServer::kKey, .company = TestDataServer::kCompany});
    ASSERT_NE(dynamic_cast<SyncedDatabase*>(gateway.get()), nullptr);
    gateway->open();
    prepareCompanyDatabase(*gateway, values, {}, true);
    const Facts onFile = factsOf(file);
    EXPECT_GT(onFile.accounts, 0);
    EXPECT_EQ(factsOf(*gateway), onFile);

    // A journal and its lines: the lines carry the journal's real id, and a failing save leaves nothing.
    DataGateway& db = *gateway;
    const std::int64_t journal = db.transaction([&] {
        const std::int64_t id = db.execute("INSERT INTO journals (doc_no, doc_date) VALUES (?, ?)", {"J-1", "2026-12-16"});
        db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit) VALUES (?, 1, 1, 10)", {id});
        db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, credit) VALUES (?, 2, 2, 10)", {id});
        return id;
    });
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM journal_lines WHERE journal_id = ?", {journal}), 2);
    EXPECT_THROW(db.transaction([&] {
        const std::int64_t id = db.execute("INSERT INTO journals (doc_no, doc_date) VALUES (?, ?)", {"J-2", "2026-12-16"});
        db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit) VALUES (?, 1, 1, 10)", {id});
        db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, credit) VALUES (?, 2, 999999, NULL)", {id});
    }),
                 DbException);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM journals WHERE doc_no = 'J-2'"), 0);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM journal_lines"), 2);
    gateway->close();
}

}  // namespace
}  // namespace tesvar
