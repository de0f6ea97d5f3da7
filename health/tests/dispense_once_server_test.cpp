// The last box of a drug is dispensed once, from two devices through the fault proxy: both online at the
// same moment, one cut off, or both cut off and linked back over a link that loses replies. The second
// device's dispense is refused whole (its sale, stock move, journal and dispense rows), listed for the user
// by the drug, the stock stays what its moves say and never goes below nothing, and the rest of its work
// arrives.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/errors/errors.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/synced_devices.h"
#include "health/pharmacy/dispense_posting.h"
#include "health/testing/health_fixture.h"
#include "trade/documents/document_service.h"

namespace tesvar {
namespace {

using testing::Link;
using testing::SyncedDevices;

struct OnceCase {
    const char* name;
    Link link;
};

class DispenseOnceTest : public ::testing::TestWithParam<OnceCase> {};

TEST_P(DispenseOnceTest, TheLastBoxIsDispensedOnce) {
    testing::HealthCompany file;
    file.addStandardChart();
    file.db().execute("INSERT INTO warehouses (code, name) VALUES ('1', 'الصيدلية')");
    std::int64_t items[2] = {};
    for (int i = 0; i < 2; ++i) {
        items[i] = file.db().execute("INSERT INTO items (code, name, item_type, unit1, tax_rate) VALUES (?, ?, 'stock', 'علبة', 15)",
                                     {"D" + std::to_string(i), i == 0 ? "Amoxil 500" : "Panadol"});
        file.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 10)", {items[i]});
    }
    {
        InventoryContext inventory;
        inventory.ledger = file.context().ledgerContext();
        DocumentService documents(&file.db(), inventory);
        TradeDocument d;
        d.kind = "purchase";
        d.doc_date = "2025-06-01";
        d.warehouse_id = 1;
        for (int i = 0; i < 2; ++i) {
            DocumentLine l;
            l.item_id = items[i];
            l.qty = i == 0 ? 1 : 5;  // the last box of the first drug
            l.price = 4;
            l.unit_name = "علبة";
            d.lines.push_back(l);
        }
        documents.saveTradeDocument(d, std::nullopt);
    }
    const HealthContext base = file.context();
    file.db().close();
    SyncedDevices devices(file.path());
    const std::shared_ptr<SyncedDatabase> gateways[2] = {devices.device(1), devices.device(2)};
    const auto dispense = [&](std::size_t device, std::int64_t item) {
        HealthContext context = base;
        context.gateway = gateways[device];
        PharmacyDispenseRequest request;
        request.lines = {{item, 1, std::nullopt}};
        request.paidNow = 11.5;
        PharmacyPosting(context).postPharmacyDispense(request);
    };
    const auto serverInt = [&](const std::string& sql, const Args& args = {}) { return queryInt(*devices.direct, sql, args); };
    const auto serverQty = [&](std::int64_t item) {
        return queryDouble(*devices.direct, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {item});
    };
    const auto movesQty = [&](std::int64_t item) {
        return queryDouble(*devices.direct, "SELECT COALESCE(SUM(qty_in - qty_out), 0) FROM stock_moves WHERE item_id = ? AND warehouse_id = 1",
                           {item});
    };

    const int done = testing::bothDo(
        devices, gateways, GetParam().link, [&](std::size_t i) { dispense(i, items[0]); }, [&] { dispense(1, items[1]); });
    if (GetParam().link == Link::bothOnline) EXPECT_EQ(done, 1) << "both devices dispensed the last box";
    const bool offline = GetParam().link != Link::bothOnline;

    EXPECT_DOUBLE_EQ(serverQty(items[0]), 0);
    EXPECT_DOUBLE_EQ(serverQty(items[0]), movesQty(items[0]));
    EXPECT_DOUBLE_EQ(serverQty(items[1]), offline ? 4 : 5);
    EXPECT_DOUBLE_EQ(serverQty(items[1]), movesQty(items[1]));
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM pharmacy_dispense_lines WHERE item_id = ?", {items[0]}), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM pharmacy_dispenses"), offline ? 2 : 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), offline ? 2 : 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) - COUNT(DISTINCT kind || '/' || doc_no) FROM invoices"), 0);
    EXPECT_EQ(serverInt("SELECT CAST(ROUND(COALESCE(SUM(debit) - SUM(credit), 0) * 100) AS INTEGER) FROM journal_lines"), 0);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM journal_lines WHERE journal_id NOT IN (SELECT id FROM journals)"), 0);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM stock_moves WHERE doc_id NOT IN (SELECT id FROM invoices)"), 0);
    const std::string open = "SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'";
    if (offline) {
        EXPECT_EQ(serverInt(open + " AND tbl = 'items' AND kind = 'error' AND instr(server, 'صُرفت مرتين') > 0"), 1);
        EXPECT_EQ(serverInt(open), 1) << "only the refused act is listed" << devices.conflicts();
    } else {
        EXPECT_EQ(serverInt(open), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, DispenseOnceTest,
                         ::testing::Values(OnceCase{"BothOnlineAtOnce", Link::bothOnline}, OnceCase{"OneOffline", Link::secondOffline},
                                           OnceCase{"BothOffline", Link::bothOffline}),
                         [](const ::testing::TestParamInfo<OnceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tesvar
