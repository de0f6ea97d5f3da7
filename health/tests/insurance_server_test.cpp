// A payer saved through the synced gateway of a server profile: the payer, its partner and the partner's
// account reach the data server together, and a refused save sends nothing.
#include <gtest/gtest.h>

#include "company/profiles/gateway_for_profile.h"
#include "core/errors/errors.h"
#include "core/testing/test_home.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "dataserver/testing/test_server.h"
#include "health/insurance/insurance_store.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

TEST(InsuranceOnTheServer, APayerAndItsPartnerArriveInOneSave) {
    testing::TestHome home;
    TestDataServer server;
    // The gateway is opened before the schema is ensured through it, and both come before the
    // direct statements below, which need the tables on the server.
    std::shared_ptr<DataGateway> gateway = gatewayForProfile(
        {.mode = DbMode::remote, .baseUrl = server.url(), .apiKey = TestDataServer::kKey, .company = TestDataServer::kCompany});
    gateway->open();
    ensureSchema(*gateway);
    // This second connection bypasses the gateway, so what it reads is what the server holds.
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    direct.execute("INSERT INTO accounts (code, name, level, category) VALUES ('121', 'العملاء', 3, 'asset')");

    HealthContext context;
    context.gateway = gateway;
    context.hasPermission = [](std::string_view) { return true; };
    InsuranceStore store(context);
    // Counted before the refused save, so the later check for exactly one more partner also shows
    // that the refusal left none behind.
    const std::int64_t partnersBefore = queryInt(direct, "SELECT COUNT(*) FROM partners");
    // The nphies gateway is chosen without an NPHIES id, which breaks a business rule.
    Payer refused{.name = "بوبا", .gateway = "nphies"};
    EXPECT_THROW(store.savePayer(refused), BusinessRuleError);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM payers"), 0);

    Payer payer{.code = "B12", .name = "بوبا"};
    const std::int64_t id = store.savePayer(payer);
    // Both joins are inner, so a row comes back only if the payer's partner and the partner's
    // account have arrived and their ids match.
    const Rows rows = direct.query(
        "SELECT p.code AS payer_code, r.code AS partner_code, a.code AS account_code FROM payers p "
        "JOIN partners r ON r.id = p.partner_id JOIN accounts a ON a.id = r.account_id WHERE p.id = ?",
        {id});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().text("payer_code"), "B12");
    EXPECT_EQ(rows.front().text("partner_code"), "INS-B12");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(rows.front().text("account_code").rfind("121", 0), 0u) << "under the customers' account";
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM partners"), partnersBefore + 1);

    // Without a payer code, the partner's code is built from the payer's new id: id 2 would give
    // "INS-2".
    Payer second{.name = "التعاونية"};
    const std::int64_t secondId = store.savePayer(second);
    EXPECT_EQ(direct.query("SELECT r.code FROM payers p JOIN partners r ON r.id = p.partner_id WHERE p.id = ?", {secondId})
                  .front()
                  .text("code"),
              "INS-" + std::to_string(secondId));
    gateway->close();
}

}  // namespace
}  // namespace tesvar
