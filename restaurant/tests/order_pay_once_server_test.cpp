// A restaurant order is paid once, from two tills through the fault proxy: both online at the same moment,
// one cut off, or both cut off and linked back over a link that loses replies. The second till's sale is
// refused whole (its invoice, journal, stock move and the order's closing), listed for the user by the
// order, the order points at the one invoice that stands, and the rest of its work arrives.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/errors/errors.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/link_cases.h"
#include "dataserver/testing/synced_devices.h"
#include "pos/checkout/pos_sale_commit.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

using testing::Link;
using testing::SyncedDevices;

using OnceCase = testing::LinkCase;

// The fixture holds no state and exists to carry the link case. GetParam().link decides how the
// two tills are connected and which counts the body expects.
class OrderPayOnceTest : public ::testing::TestWithParam<OnceCase> {};

TEST_P(OrderPayOnceTest, AnOrderIsPaidOnce) {
    // Overselling is switched on, so a shortage of stock can't be what turns a sale down. With 10
    // received and 2 sold at a time, any refusal has to come from the order itself.
    testing::TradeBook book{testing::TradeSettings{{"sales.allow_oversell", "1"}}};
    const std::int64_t item = book.addItem("KAB");
    book.receive(item, 10, 20);
    const std::int64_t table = book.db().execute("INSERT INTO rest_tables (code, name, status) VALUES ('T1', 'طاولة 1', 'busy')");
    std::int64_t orders[2] = {};
    // Only the first order sits at the table; the second stores NULL there. That one is the
    // unrelated work that must still arrive when the first order's sale is refused.
    for (int i = 0; i < 2; ++i)
        orders[i] = book.db().execute("INSERT INTO rest_orders (order_no, order_type, table_id, opened_at, status) VALUES (?, 'dine_in', ?, "
                                      "'2026-01-10T12:00:00', 'open')",
                                      {"O-" + std::to_string(i + 1), i == 0 ? Value(table) : Value()});
    const InventoryContext context = book.context();
    // All seeding has to come before this close, because the devices are built from the file's
    // path and the book's connection is not used again.
    book.db().close();
    SyncedDevices devices(book.file().path());
    const std::shared_ptr<SyncedDatabase> gateways[2] = {devices.device(1), devices.device(2)};
    // Runs one whole checkout on the given till. Each call builds its own settings, document
    // service and committer, so two tills paying at the same moment share no mutable objects here.
    const auto pay = [&](std::size_t till, std::int64_t order, std::optional<std::int64_t> freed) {
        // The context and its settings are copied before the device code is written, since the
        // original is shared by both tills. Till 0 gets sixteen 'B' characters and "0001", till 1
        // sixteen 'C' characters and "0002".
        InventoryContext on = context;
        auto settings = std::make_shared<LedgerSettings>(*on.ledger.settings);
        (*settings)["device.code"] = std::string(16, "ABCDEF0123456789"[(till + 1) % 16]) + "000" + std::to_string(till + 1);
        on.ledger.settings = settings;
        DocumentService documents(gateways[till].get(), on, nullptr);
        LedgerSettings ledger = *settings;
        PosSaleCommitter committer(*gateways[till], documents, nullptr, ledger, 1);
        // Every call takes a new cart token, so the two payments of one order count as different
        // carts. The order is what has to stop the second one.
        PosSaleRequest request{testing::doc("sale", {testing::itemLine(item, 2, 35, 15)}), newCartToken(), "T" + std::to_string(till)};
        request.document.payment_method = "cash";
        // Covers the sale exactly: 2 × 35 = 70, plus 15 percent tax makes 80.5.
        request.document.paid_amount = 80.5;
        request.restaurantOrderId = order;
        request.releaseTableId = freed;
        committer.commit(request);
    };
    const auto serverInt = [&](const std::string& sql, const Args& args = {}) { return queryInt(*devices.direct, sql, args); };

    const int done = testing::bothDo(
        devices, gateways, GetParam().link, [&](std::size_t i) { pay(i, orders[0], table); }, [&] { pay(1, orders[1], std::nullopt); });
    // The number of successes is checked only with both tills online. In the other cases the
    // refusal is looked for in the conflict list further down.
    if (GetParam().link == Link::bothOnline) EXPECT_EQ(done, 1) << "both tills took the order's money";
    const bool offline = GetParam().link != Link::bothOnline;

    // Offline the two sales are one for each order. Online only the first order is paid, so one
    // sale stands.
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), offline ? 2 : 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM rest_orders o JOIN invoices i ON i.id = o.invoice_id WHERE o.id = ? AND o.status = 'closed'",
                        {orders[0]}),
              1);
    // The inner IS NOT NULL matters: a single NULL in the list would make NOT IN true for no row,
    // and the count would be 0 whatever the invoices hold.
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM invoices WHERE kind = 'sale' AND id NOT IN (SELECT invoice_id FROM rest_orders "
                        "WHERE invoice_id IS NOT NULL)"),
              0)
        << "a sale no order points at";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM pos_cart_commits"), offline ? 2 : 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM rest_tables WHERE id = ? AND status = 'free'", {table}), 1);
    // The stored quantity must equal the sum of its moves, so a refused sale may not leave one of
    // the two behind.
    EXPECT_DOUBLE_EQ(queryDouble(*devices.direct, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {item}),
                     queryDouble(*devices.direct, "SELECT SUM(qty_in - qty_out) FROM stock_moves WHERE item_id = ? AND warehouse_id = 1", {item}));
    // From 10 received, two standing sales of 2 leave 6 and one leaves 8. A refused sale that
    // still took its stock would give 4 or 6.
    EXPECT_DOUBLE_EQ(queryDouble(*devices.direct, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {item}), offline ? 6 : 8);
    EXPECT_EQ(serverInt("SELECT COUNT(*) - COUNT(DISTINCT kind || '/' || doc_no) FROM invoices"), 0);
    // Rounding to whole hundredths keeps floating point residue from failing the balance, and
    // COALESCE turns an empty table into 0.
    EXPECT_EQ(serverInt("SELECT CAST(ROUND(COALESCE(SUM(debit) - SUM(credit), 0) * 100) AS INTEGER) FROM journal_lines"), 0);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM journal_lines WHERE journal_id NOT IN (SELECT id FROM journals)"), 0);
    // Ends inside its WHERE clause so that further conditions can be appended with AND. Conflicts
    // on 'sequences' are left out of both counts.
    const std::string open = "SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'";
    if (offline) {
        EXPECT_EQ(serverInt(open + " AND tbl = 'rest_orders' AND kind = 'error' AND instr(server, 'دُفع مرتين') > 0"), 1);
        EXPECT_EQ(serverInt(open), 1) << "only the refused act is listed" << devices.conflicts();
    } else {
        EXPECT_EQ(serverInt(open), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, OrderPayOnceTest, testing::everyLink(), testing::linkCaseName);

}  // namespace
}  // namespace tesvar
