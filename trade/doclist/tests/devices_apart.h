#pragma once
// Two devices of one trading book on the data server on loopback, both cut off from it with their own copy
// (E deletes, F works apart), each with its services' context; and what a test of their replays reads on the
// server: the open cards, and whether each balance is what its moves add up to.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/gateway/local_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/synced_devices.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {

struct DevicesApart {
    // The book's file is closed and served; both devices catch up and switch to their copies.
    void start(TradeBook& book) {
        book.db().close();
        devices = std::make_unique<SyncedDevices>(book.file().path());
        for (int n = 0; n < 2; ++n) {
            device[n] = devices->device(n + 1);
            context[n] = book.context();
            context[n].ledger.gateway = device[n];
            context[n].ledger.userId = 1;
        }
        for (const auto& d : device) {
            ASSERT_TRUE(catchUp(*d));
            ASSERT_TRUE(d->switchToDeviceCopy());
        }
    }
    // Before the book's folder goes: the devices, then the server.
    void stop() {
        for (auto& d : device) d.reset();
        devices.reset();
    }
    std::int64_t serverInt(const std::string& sql, const Args& args = {}) { return queryInt(*devices->direct, sql, args); }
    Rows openCards() {
        return devices->direct->query(
            "SELECT * FROM _sync_conflicts WHERE status = 'open' AND tbl NOT IN ('sequences', 'audit_log') ORDER BY id");
    }
    // What a held act moved is not in the balances either: each item's balance is what its moves add up to,
    // and each cost layer keeps what no use took from it.
    void expectBalancesOfTheMoves(const std::string& when) {
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM stock s WHERE ABS(s.qty - (SELECT COALESCE(SUM(m.qty_in - m.qty_out), 0) FROM stock_moves m "
                            "WHERE m.item_id = s.item_id AND m.warehouse_id = s.warehouse_id)) > 0.0001"),
                  0)
            << "a balance moved by an act that is not there, " << when;
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM cost_layers l WHERE ABS(l.qty_left - (l.qty_in - (SELECT COALESCE(SUM(u.qty), 0) "
                            "FROM cost_layer_uses u WHERE u.layer_id = l.id))) > 0.0001"),
                  0)
            << "a cost layer taken from by an act that is not there, " << when;
    }

    std::unique_ptr<SyncedDevices> devices;
    std::shared_ptr<SyncedDatabase> device[2];
    InventoryContext context[2];
};

}  // namespace tesvar::testing
