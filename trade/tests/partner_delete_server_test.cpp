// A customer deleted on one device and edited on another, both cut off from the data server, through the
// customers' own service: whichever links back first, the customer never stands on the server or a copy
// without its ledger account, and the two devices' acts leave one card.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/row_dependencies.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/program_schema_company.h"
#include "database/testing/dangling_rows_of_file.h"
#include "dataserver/testing/synced_devices.h"
#include "trade/partners/partner_service.h"

namespace tesvar {
namespace {

using testing::SyncedDevices;

class PartnerDeleteTest : public ::testing::TestWithParam<bool> {};  // the editing device links back first

TEST_P(PartnerDeleteTest, ACustomerNeverStandsWithoutItsAccount) {
    const bool editorFirst = GetParam();
    SyncedDevices devices;
    testing::startWithProgramSchema(devices.server);
    ensureSchema(*devices.direct);
    // Account 121 has to stand before the customer is saved; saving under it is what gives the
    // customer the ledger account whose survival is tested here.
    devices.direct->execute("INSERT INTO accounts (code, name, level, nature, category) VALUES ('121', 'العملاء', 3, 'debit', 'asset')");
    LedgerContext contexts[2];
    std::shared_ptr<SyncedDatabase> gateways[2];
    testing::twoDevices(devices, gateways, contexts);
    Partner customer;
    customer.code = "CX841";
    customer.name = "مؤسسة الريان";
    customer.mobile = "0500000841";
    const std::int64_t id = PartnerService(gateways[0].get(), contexts[0]).savePartner(customer);
    ASSERT_TRUE(PartnerService(gateways[0].get(), contexts[0]).getPartnerById(id)->account_id) << "the customer has its own account";
    // Both devices catch up before either is cut off, so each copy holds the customer and its
    // account. Without that the second device would have nothing to delete.
    for (auto& g : gateways) {
        ASSERT_TRUE(testing::catchUp(*g));
        ASSERT_TRUE(g->switchToDeviceCopy());
    }
    // The card is read back from the first device's own copy and only its mobile changes, so the
    // edit carries the account link along. The second device deletes the same id without having
    // seen this edit.
    Partner edited = *PartnerService(gateways[0].get(), contexts[0]).getPartnerById(id);
    edited.mobile = "0555000841";
    PartnerService(gateways[0].get(), contexts[0]).savePartner(edited);
    ASSERT_EQ(PartnerService(gateways[1].get(), contexts[1]).deletePartner(id), std::nullopt);
    // True gives the order 0, 1 and false gives 1, 0. The server's file is checked after each
    // link, so the state between the two links must hold as well.
    for (int n : {editorFirst ? 0 : 1, editorFirst ? 1 : 0}) {
        ASSERT_TRUE(testing::linkBack(*gateways[n]));
        EXPECT_EQ(testing::danglingRowsOfFile(devices.server.companyFile()), "") << "on the server" << devices.conflicts();
    }
    // The device that linked first has not yet seen what the other one sent, so both catch up
    // again before their copies are checked.
    for (auto& g : gateways) {
        ASSERT_TRUE(testing::catchUp(*g));
        EXPECT_EQ(testing::danglingRowsOfFile(g->deviceCopy()->path()), "") << "on a copy";
    }
    const auto count = [&](const std::string& sql) { return queryInt(*devices.direct, sql, {id}); };
    // A delete arriving after the edit does not remove the customer. A delete arriving first
    // stands, and the later edit does not bring the customer back.
    EXPECT_EQ(count("SELECT COUNT(*) FROM partners WHERE id = ?"), editorFirst ? 1 : 0)
        << "held whole for a choice, or deleted whole";
    // With the partner gone the inner select yields no id, so the count is 0.
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE id = (SELECT account_id FROM partners WHERE id = ?)"), editorFirst ? 1 : 0);
    EXPECT_EQ(queryInt(*devices.direct, "SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open' AND tbl NOT IN ('sequences', 'audit_log')"), 1)
        << devices.conflicts();
}

INSTANTIATE_TEST_SUITE_P(Orders, PartnerDeleteTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "EditThenDelete" : "DeleteThenEdit"); });

}  // namespace
}  // namespace tesvar
