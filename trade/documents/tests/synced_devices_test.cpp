// Devices as separate synced gateways, each with its own device copy and device code, saving real trading
// documents and journals against the data server on loopback: online at the same time (stock and costs
// stay what the documents say) and offline apart (every number stays unique once they link back).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "accounting/journals/journal_service.h"
#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/test_server.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::TestDataServer;
using testing::TradeBook;
using testing::doc;
using testing::itemLine;

constexpr int kItems = 3;

// The company every device works on: three items, per-terminal numbering switched on as linking a device
// does, and the file put on the server as its company database.
class SyncedCompany {
public:
    SyncedCompany() {
        for (int i = 1; i <= kItems; ++i) items.push_back(book.addItem("P" + std::to_string(i)));
        book.db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('sequences.per_terminal', '1')");
        // Accounts a journal can post to.
        cash = queryInt(book.db(), "SELECT id FROM accounts WHERE code = '1311'");
        bank = queryInt(book.db(), "SELECT id FROM accounts WHERE code = '1321'");
        book.db().close();
        fs::copy_file(book.file().path(), server.companyFile());
        direct = std::make_unique<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    }

    struct Device {
        std::string code;
        std::unique_ptr<SyncedDatabase> db;
        std::unique_ptr<DocumentService> documents;
        std::unique_ptr<JournalService> journals;
    };

    // Device n: its own gateway, copy folder and device code, and services with that code in their settings.
    Device device(int n) {
        Device d;
        d.code = std::string(16, "ABCDEF0123456789"[n % 16]) + "000" + std::to_string(n % 10);
        SyncedDatabase::Options options{.scheduler = false};
        options.deviceCode = [code = d.code] { return code; };
        const fs::path where = folder.path() / ("device" + std::to_string(n));
        options.branchFolder = [where] { return where; };
        options.pendingFile = (where / "pending.json").string();
        d.db = std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        d.db->open();
        d.db->waitForBackgroundWork();  // its first copy
        InventoryContext context = book.context();
        auto settings = std::make_shared<LedgerSettings>(*context.ledger.settings);
        (*settings)["device.code"] = d.code;
        context.ledger.settings = settings;
        d.documents = std::make_unique<DocumentService>(d.db.get(), context, nullptr);
        d.journals = std::make_unique<JournalService>(d.db.get(), context.ledger);
        return d;
    }

    double serverQty(std::int64_t item) {
        return queryDouble(*direct, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {item});
    }
    double serverMovesQty(std::int64_t item) {
        return queryDouble(*direct, "SELECT COALESCE(SUM(qty_in - qty_out), 0) FROM stock_moves WHERE item_id = ? AND warehouse_id = 1",
                           {item});
    }

    TestDataServer server;
    TradeBook book;
    std::vector<std::int64_t> items;
    std::int64_t cash = 0, bank = 0;
    std::unique_ptr<ServerDatabase> direct;
    testing::TempFolder folder;
};

TradeDocument purchaseOfEveryItem(const std::vector<std::int64_t>& items, double qty, double cost) {
    std::vector<DocumentLine> lines;
    for (std::int64_t item : items) lines.push_back(itemLine(item, qty, cost));
    return doc("purchase", lines);
}

TradeDocument saleOfEveryItem(const std::vector<std::int64_t>& items, double qty) {
    std::vector<DocumentLine> lines;
    for (std::int64_t item : items) lines.push_back(itemLine(item, qty, 40));
    return doc("sale", lines);
}

// Runs body(device index) on every device at once and gives the first failure of each.
template <class Body>
std::vector<std::string> onEveryDeviceAtOnce(std::size_t devices, Body body) {
    std::vector<std::string> failures(devices);
    std::vector<std::thread> threads;
    std::atomic<std::size_t> ready{0};
    for (std::size_t i = 0; i < devices; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < devices) std::this_thread::yield();
            try {
                body(i);
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        });
    for (auto& t : threads) t.join();
    return failures;
}

// ---------------------------------------------------------------------------------------------------------
// Online, at the same time

class DevicesAtOnceTest : public ::testing::TestWithParam<int> {};

// Every device receives each item at its own cost, then every device sells each item, all at the same time.
// The stock of each item is what its moves say, the average cost is the receipts' weighted average as a
// single device would have it, and every sale's cost is at that average.
TEST_P(DevicesAtOnceTest, StockAndCostsAreWhatTheDocumentsSay) {
    const int devices = GetParam();
    constexpr int kSales = 6;
    SyncedCompany company;
    std::vector<SyncedCompany::Device> d;
    for (int i = 0; i < devices; ++i) d.push_back(company.device(i));

    auto receipts = onEveryDeviceAtOnce(d.size(), [&](std::size_t i) {
        TradeDocument p = purchaseOfEveryItem(company.items, 10, 5.0 + static_cast<double>(i));
        d[i].documents->saveTradeDocument(p, std::nullopt);
    });
    for (const auto& f : receipts) EXPECT_EQ(f, "");
    auto sales = onEveryDeviceAtOnce(d.size(), [&](std::size_t i) {
        for (int k = 0; k < kSales; ++k) {
            TradeDocument s = saleOfEveryItem(company.items, 1);
            d[i].documents->saveTradeDocument(s, std::nullopt);
        }
    });
    for (const auto& f : sales) EXPECT_EQ(f, "");

    // The same documents one after the other on one company file.
    TradeBook single;
    std::vector<std::int64_t> singleItems;
    for (int i = 1; i <= kItems; ++i) singleItems.push_back(single.addItem("P" + std::to_string(i)));
    for (int i = 0; i < devices; ++i) {
        TradeDocument p = purchaseOfEveryItem(singleItems, 10, 5.0 + i);
        single.service()->saveTradeDocument(p, std::nullopt);
    }
    for (int n = 0; n < devices * kSales; ++n) {
        TradeDocument s = saleOfEveryItem(singleItems, 1);
        single.service()->saveTradeDocument(s, std::nullopt);
    }

    for (std::size_t k = 0; k < company.items.size(); ++k) {
        SCOPED_TRACE("item " + std::to_string(k + 1));
        const std::int64_t item = company.items[k];
        EXPECT_DOUBLE_EQ(company.serverQty(item), devices * (10.0 - kSales));
        EXPECT_DOUBLE_EQ(company.serverQty(item), company.serverMovesQty(item));
        const Args key{item};
        const Args singleKey{singleItems[k]};
        EXPECT_NEAR(queryDouble(*company.direct, "SELECT avg_cost FROM stock WHERE item_id = ? AND warehouse_id = 1", key),
                    queryDouble(single.db(), "SELECT avg_cost FROM stock WHERE item_id = ? AND warehouse_id = 1", singleKey), 1e-9);
        EXPECT_NEAR(queryDouble(*company.direct, "SELECT SUM(total_cost) FROM stock_moves WHERE item_id = ? AND qty_out > 0", key),
                    queryDouble(single.db(), "SELECT SUM(total_cost) FROM stock_moves WHERE item_id = ? AND qty_out > 0", singleKey), 1e-6);
    }
    EXPECT_NEAR(queryDouble(*company.direct, "SELECT SUM(cost_total) FROM invoices WHERE kind = 'sale'"),
                queryDouble(single.db(), "SELECT SUM(cost_total) FROM invoices WHERE kind = 'sale'"), 1e-6);
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), devices * kSales);
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(DISTINCT doc_no) FROM invoices WHERE kind = 'sale'"), devices * kSales);
    EXPECT_NEAR(queryDouble(*company.direct, "SELECT COALESCE(SUM(debit), 0) - COALESCE(SUM(credit), 0) FROM journal_lines"), 0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Devices, DevicesAtOnceTest, ::testing::Values(2, 8));

// ---------------------------------------------------------------------------------------------------------
// Offline, apart

// Both devices start from the same stock, go offline and sell; once linked back the stock is what all the
// moves say, with no conflict about it (each device's sales are added, not its last balance taken).
TEST(DevicesOfflineTest, SalesOnTwoOfflineDevicesAllCountOnceLinkedBack) {
    SyncedCompany company;
    auto a = company.device(1);
    auto b = company.device(2);
    TradeDocument p = purchaseOfEveryItem(company.items, 100, 4);
    a.documents->saveTradeDocument(p, std::nullopt);
    ASSERT_TRUE(b.db->pullFeed());
    const struct {
        SyncedCompany::Device* device;
        int sales;
    } work[] = {{&a, 10}, {&b, 15}};
    for (const auto& w : work) {
        ASSERT_TRUE(w.device->db->switchToDeviceCopy());
        for (int k = 0; k < w.sales; ++k) {
            TradeDocument s = saleOfEveryItem(company.items, 1);
            w.device->documents->saveTradeDocument(s, std::nullopt);
        }
    }
    for (const auto& w : work) ASSERT_TRUE(w.device->db->reconnectAndReplay());
    for (std::int64_t item : company.items) {
        EXPECT_DOUBLE_EQ(company.serverQty(item), 100 - 25);
        EXPECT_DOUBLE_EQ(company.serverQty(item), company.serverMovesQty(item));
    }
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM _sync_conflicts WHERE tbl = 'stock' AND col = 'qty'"), 0);
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 25);
    // The copies follow the server again and show the same balance.
    for (const auto& w : work) ASSERT_TRUE(w.device->db->pullFeed());
    for (const auto& w : work)
        EXPECT_DOUBLE_EQ(queryDouble(*w.device->db->deviceCopy(), "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1",
                                     {company.items.front()}),
                         75);
}

// Every numbered kind saved on two devices while both were offline keeps distinct numbers once linked back:
// each number carries its device's part.
TEST(DevicesOfflineTest, EveryNumberedKindStaysUniqueOverTwoOfflineDevices) {
    SyncedCompany company;
    auto a = company.device(3);
    auto b = company.device(4);
    TradeDocument p = purchaseOfEveryItem(company.items, 100, 4);
    a.documents->saveTradeDocument(p, std::nullopt);
    ASSERT_TRUE(b.db->pullFeed());
    constexpr int kEach = 4;
    for (SyncedCompany::Device* d : {&a, &b}) {
        ASSERT_TRUE(d->db->switchToDeviceCopy());
        for (int k = 0; k < kEach; ++k) {
            TradeDocument sale = saleOfEveryItem(company.items, 1);
            d->documents->saveTradeDocument(sale, std::nullopt);
            TradeDocument purchase = purchaseOfEveryItem(company.items, 1, 4);
            d->documents->saveTradeDocument(purchase, std::nullopt);
            JournalVoucher journal = initJournalVoucher();
            journal.description = "قيد يدوي";
            journal.lines = {{company.cash, "", "", "", 10, 0}, {company.bank, "", "", "", 0, 10}};
            d->journals->saveJournalVoucher(journal, std::nullopt);
            d->journals->postCashVoucher(company.cash, "2026-01-10", "سند قبض", true, std::nullopt, 25, company.bank, std::nullopt);
        }
    }
    for (SyncedCompany::Device* d : {&a, &b}) ASSERT_TRUE(d->db->reconnectAndReplay());
    struct Numbered {
        const char* name;
        const char* sql;
        std::int64_t count;
    };
    const Numbered kinds[] = {
        {"sales", "SELECT COUNT(*) AS n, COUNT(DISTINCT doc_no) AS d FROM invoices WHERE kind = 'sale'", 2 * kEach},
        {"purchases", "SELECT COUNT(*) AS n, COUNT(DISTINCT doc_no) AS d FROM invoices WHERE kind = 'purchase'", 2 * kEach + 1},
        {"manual journals", "SELECT COUNT(*) AS n, COUNT(DISTINCT doc_no) AS d FROM journals WHERE source_type = 'manual'", 2 * kEach},
        {"receipt vouchers", "SELECT COUNT(*) AS n, COUNT(DISTINCT doc_no) AS d FROM journals WHERE source_type = 'receipt'", 2 * kEach},
        {"voucher entries", "SELECT COUNT(*) AS n, COUNT(DISTINCT entry_no) AS d FROM journals WHERE source_type = 'receipt'", 2 * kEach},
        // A document's journal carries the document's number: unique within each kind of source.
        {"journals of every kind", "SELECT COUNT(*) AS n, COUNT(DISTINCT source_type || '|' || doc_no) AS d FROM journals", 4 * 2 * kEach + 1},
    };
    for (const Numbered& k : kinds) {
        SCOPED_TRACE(k.name);
        const Row counts = company.direct->query(k.sql).front();
        if (k.count >= 0) EXPECT_EQ(counts["n"].intValue(), k.count);
        EXPECT_EQ(counts["d"].intValue(), counts["n"].intValue()) << "a number handed out twice";
    }
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM _sync_conflicts"), 0);
}

}  // namespace
}  // namespace tesvar
