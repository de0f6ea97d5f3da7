// Devices as separate synced gateways, each with its own device copy and device code, saving real trading
// documents and journals against the data server on loopback through a proxy that loses replies by a
// seeded draw: online at the same time (stock and costs stay what the documents say) and offline apart
// (every number stays unique and every balance right once they link back).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "accounting/common/cash_warning.h"
#include "accounting/posting/document_figures.h"
#include "accounting/journals/journal_service.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/fault_proxy.h"
#include "dataserver/testing/test_server.h"
#include "database/testing/item_document_counts.h"
#include "trade/doclist/document_list_actions.h"
#include "trade/documents/return_source.h"
#include "trade/documents/tests/synced_company.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::FaultProxy;
using testing::TestDataServer;
using testing::SyncedCompany;
using testing::TradeBook;
using testing::catchUp;
using testing::linkBack;
using testing::doc;
using testing::itemLine;

constexpr int kItems = 3;

// What the link between the devices and the server loses: one request in every `oneIn` on the given paths,
// drawn from a fixed seed, has its reply dropped after the server answered it (it ran; the device cannot
// tell) or its connection dropped before it was forwarded. A request id loses its reply once at most, so a
// device's resends of that request settle it; a request without an id may lose any number.
struct LossyLink {
    std::uint32_t seed = 0;
    int oneIn = 0;  // 0: nothing is lost
    std::set<std::string> paths;
};

// Installs the link on the proxy; the count of lost requests reads as it goes.
std::shared_ptr<std::atomic<int>> loseReplies(FaultProxy& proxy, const LossyLink& link) {
    auto lost = std::make_shared<std::atomic<int>>(0);
    if (link.oneIn <= 0) return lost;
    struct Draw {
        std::mt19937 random;
        std::set<std::string> idsLost;
    };
    // The proxy asks its rule under its own lock: the draw needs no other.
    auto draw = std::make_shared<Draw>(Draw{std::mt19937(link.seed), {}});
    proxy.rule([draw, lost, link](const FaultProxy::Request& r, std::size_t) {
        const std::string path = r.path.substr(0, r.path.find('?'));
        if (!link.paths.count(path)) return FaultProxy::Action::forward;
        const std::uint32_t n = draw->random();
        if (n % static_cast<std::uint32_t>(link.oneIn) != 0) return FaultProxy::Action::forward;
        const std::string id = r.header("x-request-id");
        if (!id.empty() && !draw->idsLost.insert(id).second) return FaultProxy::Action::forward;
        ++*lost;
        return (n >> 16) % 2 ? FaultProxy::Action::dropAfterForwarding : FaultProxy::Action::dropBeforeForwarding;
    });
    return lost;
}

// Every request a save or a link-back sends that may lose its reply.
const std::set<std::string> kSavePaths = {"/api/commit", "/api/batch", "/api/exec", "/api/pull", "/api/sync"};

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

struct DevicesAtOnceCase {
    const char* name;
    int devices;
    LossyLink link;
};

class DevicesAtOnceTest : public ::testing::TestWithParam<DevicesAtOnceCase> {};

// Every device receives each item at its own cost, then every device sells each item, all at the same time,
// over a link that loses replies. The stock of each item is what its moves say, the average cost is the
// receipts' weighted average as a single device would have it, every sale's cost is at that average, and
// no document is lost or saved twice.
TEST_P(DevicesAtOnceTest, StockAndCostsAreWhatTheDocumentsSay) {
    const int devices = GetParam().devices;
    constexpr int kSales = 6;
    SyncedCompany company;
    std::vector<SyncedCompany::Device> d;
    for (int i = 0; i < devices; ++i) d.push_back(company.device(i));
    const auto lost = loseReplies(company.proxy, GetParam().link);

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
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM invoices WHERE kind = 'purchase'"), devices);
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(DISTINCT doc_no) FROM invoices WHERE kind = 'purchase'"), devices);
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM journals"), queryInt(single.db(), "SELECT COUNT(*) FROM journals"));
    EXPECT_NEAR(queryDouble(*company.direct, "SELECT COALESCE(SUM(debit), 0) - COALESCE(SUM(credit), 0) FROM journal_lines"), 0, 1e-6);
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM _sync_conflicts"), 0);
    for (const auto& device : d) EXPECT_TRUE(device.db->online()) << device.code;
    if (GetParam().link.oneIn > 0) EXPECT_GT(lost->load(), 0) << "the link lost nothing";
}

INSTANTIATE_TEST_SUITE_P(Devices, DevicesAtOnceTest,
                         ::testing::Values(DevicesAtOnceCase{"TwoDevicesOverALossyLink", 2, {11, 4, kSavePaths}},
                                           DevicesAtOnceCase{"EightDevicesOverALossyLink", 8, {23, 6, kSavePaths}}),
                         [](const ::testing::TestParamInfo<DevicesAtOnceCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// What a file keeps beside its documents

// Two devices save purchases and sales, edit a sale's item, return a sale and delete a purchase, one of them
// offline while the other goes on, over a link that loses replies: on the server and in each device's copy,
// the documents each item is kept in are the ones its moves and lines hold there.
TEST(DevicesKeptCountsTest, EveryFileKeepsForEachItemTheDocumentsItsMovesAndLinesHold) {
    SyncedCompany company({{"sales.allow_edit_posted", "1"}});
    auto a = company.device(11);
    auto b = company.device(12);
    const auto lost = loseReplies(company.proxy, {47, 4, kSavePaths});
    const std::vector<std::int64_t>& items = company.items;
    TradeDocument p = purchaseOfEveryItem(items, 100, 4);
    a.documents->saveTradeDocument(p, std::nullopt);
    TradeDocument spare = purchaseOfEveryItem({items[2]}, 5, 4);
    a.documents->saveTradeDocument(spare, std::nullopt);
    TradeDocument first = doc("sale", {itemLine(items[0], 2, 40), itemLine(items[1], 1, 40)});
    b.documents->saveTradeDocument(first, std::nullopt);
    ASSERT_TRUE(catchUp(b));
    ASSERT_TRUE(b.db->switchToDeviceCopy());
    // Offline: a sale of the third item, returned; the first sale's second line now sells the third item.
    TradeDocument second = doc("sale", {itemLine(items[2], 1, 40)});
    b.documents->saveTradeDocument(second, std::nullopt);
    ReturnSourcePicker picker(*b.db, {"sale"});
    picker.openSourceInvoice(*second.id);
    TradeDocument back = returnDocumentFromChoice(*b.db, picker.choose({1}), "sale_return");
    b.documents->saveTradeDocument(back, std::nullopt);
    auto edited = b.documents->loadTradeDocument(*first.id);
    ASSERT_TRUE(edited);
    edited->lines[1] = itemLine(items[2], 1, 40);
    b.documents->saveTradeDocument(*edited, std::nullopt);
    EXPECT_EQ(testing::keptItemDocuments(*b.db->deviceCopy()), testing::itemDocumentsAfresh(*b.db->deviceCopy())) << "in the offline copy";
    // Meanwhile online: the spare purchase deleted and a sale of every item.
    EXPECT_TRUE(DocumentListActions(a.db.get(), a.context).deleteTradeDocument(*spare.id));
    TradeDocument third = saleOfEveryItem(items, 1);
    a.documents->saveTradeDocument(third, std::nullopt);
    ASSERT_TRUE(linkBack(b));
    for (SyncedCompany::Device* d : {&a, &b}) {
        d->db->waitForBackgroundWork();
        ASSERT_TRUE(catchUp(*d));
    }
    // Online again: the third sale's first line, kept as it is, now sells the second item; the other copy
    // takes the line written over its own image of it.
    auto again = a.documents->loadTradeDocument(*third.id);
    ASSERT_TRUE(again);
    again->lines[0].item_id = items[1];
    a.documents->saveTradeDocument(*again, std::nullopt);
    // A draft holds its item by its line alone (it moves no stock); the server writes that line again in
    // place, and each copy takes the row written over its own.
    TradeDocument draft = doc("sale", {itemLine(items[0], 1, 40)});
    a.documents->saveTradeDocument(draft, std::nullopt, true);
    for (SyncedCompany::Device* d : {&a, &b}) ASSERT_TRUE(catchUp(*d));
    company.direct->execute("UPDATE invoice_lines SET price = price + 1 WHERE invoice_id = ?", {*draft.id});
    for (SyncedCompany::Device* d : {&a, &b}) ASSERT_TRUE(catchUp(*d));
    // The purchase, the first sale and the draft; the purchase and the third; every document but the spare.
    const std::map<std::int64_t, std::int64_t> expected = {{items[0], 3}, {items[1], 2}, {items[2], 5}};
    const std::shared_ptr<LocalDatabase> copies[] = {a.db->deviceCopy(), b.db->deviceCopy()};
    const std::pair<const char*, DataGateway*> files[] = {
        {"on the server", company.direct.get()}, {"in the copy of a", copies[0].get()}, {"in the copy of b", copies[1].get()}};
    for (const auto& [where, file] : files) {
        EXPECT_EQ(testing::itemDocumentsAfresh(*file), expected) << where;
        EXPECT_EQ(testing::keptItemDocuments(*file), expected) << where;
    }
    EXPECT_GT(lost->load(), 0) << "the link lost nothing";
}

// ---------------------------------------------------------------------------------------------------------
// Offline, apart

// What the customer owes on the server from a sale and its returns, in riyals.
Halalas customerOwesOfSaleAndReturns(SyncedCompany& company, std::int64_t sale) {
    return toHalalas(queryDouble(*company.direct,
                                 "SELECT COALESCE(SUM(debit - credit), 0) FROM journal_lines WHERE account_id = (SELECT "
                                 "account_id FROM partners WHERE id = ?) AND journal_id IN (SELECT id FROM journals WHERE "
                                 "source_id IN (SELECT id FROM invoices WHERE id = ? OR source_doc_id = ?))",
                                 {company.book.customer(), sale, sale}));
}

class DevicesOfflineTest : public ::testing::Test {
protected:
    SyncedCompany company;
    std::shared_ptr<std::atomic<int>> lost;
    // From here on the link loses replies while the devices work and link back (their first copies came
    // down whole).
    void loseRepliesFromNow() { lost = loseReplies(company.proxy, {31, 4, kSavePaths}); }
};

// The box's check reads what the server holds: a payment on one device leaves the box at 20, and the same
// payment on the other, whose copy has not been brought up, still asks before the box goes below zero. Told
// to go on, it saves once.
TEST_F(DevicesOfflineTest, TheCashBoxCheckSeesTheOtherDevicesPayment) {
    auto a = company.device(1);
    auto b = company.device(2);
    const std::int64_t counter = company.bank;  // the money goes to the bank
    JournalService(company.direct.get(), company.book.context().ledger)
        .postCashVoucher(company.cash, "2026-12-01", "رصيد", true, std::nullopt, 100, counter, 1);
    ASSERT_TRUE(catchUp(a));
    ASSERT_TRUE(catchUp(b));
    LedgerContext asking = company.book.context().ledger;
    asking.askBeforeCashBelowZero = true;
    const auto pay = [&](SyncedCompany::Device& d, const LedgerContext& context) {
        JournalService(d.db.get(), context).postCashVoucher(company.cash, "2026-12-30", "سند دفع", false, std::nullopt, 80, counter, 1);
    };
    pay(a, asking);
    std::string stopped;
    try {
        pay(b, asking);
    } catch (const CashBelowZeroError& e) {
        stopped = e.message();
    }
    EXPECT_EQ(stopped, "رصيد الحساب 20.00 لا يكفي: يصير بعد الصرف -60.00 — تأكّد من الحساب قبل الصرف");
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM journals WHERE source_type = 'payment'"), 1);
    LedgerContext accepted = asking;
    accepted.askBeforeCashBelowZero = false;
    pay(b, accepted);
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM journals WHERE source_type = 'payment'"), 2);
    EXPECT_EQ(queryDouble(*company.direct, "SELECT SUM(debit) - SUM(credit) FROM journal_lines WHERE account_id = ?", {company.cash}), -60);
}

// Both devices start from the same stock, go offline and sell; once linked back the stock is what all the
// moves say, with no conflict about it (each device's sales are added, not its last balance taken).
TEST_F(DevicesOfflineTest, SalesOnTwoOfflineDevicesAllCountOnceLinkedBack) {
    auto a = company.device(1);
    auto b = company.device(2);
    loseRepliesFromNow();
    TradeDocument p = purchaseOfEveryItem(company.items, 100, 4);
    a.documents->saveTradeDocument(p, std::nullopt);
    ASSERT_TRUE(catchUp(b));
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
    for (const auto& w : work) ASSERT_TRUE(linkBack(*w.device));
    for (std::int64_t item : company.items) {
        EXPECT_DOUBLE_EQ(company.serverQty(item), 100 - 25);
        EXPECT_DOUBLE_EQ(company.serverQty(item), company.serverMovesQty(item));
    }
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM _sync_conflicts"), 0);
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 25);
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(DISTINCT doc_no) FROM invoices WHERE kind = 'sale'"), 25);
    // The copies follow the server again and show the same balance.
    for (const auto& w : work) {
        w.device->db->waitForBackgroundWork();  // a new copy after the link-back, if one was asked for
        ASSERT_TRUE(catchUp(*w.device));
    }
    for (const auto& w : work)
        EXPECT_DOUBLE_EQ(queryDouble(*w.device->db->deviceCopy(), "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1",
                                     {company.items.front()}),
                         75);
    EXPECT_GT(lost->load(), 0) << "the link lost nothing";
}

// A return and a mixed-sign purchase saved through the synced gateway keep the rules they keep on a file:
// one device sells, the other writes the return against it, priced at most at what the sale charged, in the
// sale's currency; a purchase of +3 at 20 and -1 at 25 puts 2 units worth 35.00 into stock with no price
// difference; a line that carries the VAT it was charged elsewhere keeps it, and a 0 % line its own exemption.
TEST_F(DevicesOfflineTest, ReturnsMixedSignPurchasesAndCarriedVatOnTwoDevicesKeepTheFilesRules) {
    auto a = company.device(3);
    auto b = company.device(4);
    const std::int64_t item = company.items.front();
    TradeDocument p = purchaseOfEveryItem({item}, 10, 10);
    a.documents->saveTradeDocument(p, std::nullopt);
    const auto usd = a.db->execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.75, 0)");
    TradeDocument sale = doc("sale", {itemLine(item, 2, 100, 15)});
    sale.discount_rate = 10;
    sale.currency_id = usd;
    sale.rate = 3.75;
    a.documents->saveTradeDocument(sale, std::nullopt);
    ASSERT_TRUE(catchUp(b));
    TradeDocument tooDear = doc("sale_return", {itemLine(item, 1, 300, 15)});
    tooDear.source_doc_id = sale.id;
    EXPECT_NE(testing::refusalMessage([&] { b.documents->saveTradeDocument(tooDear, std::nullopt); }), "");
    TradeDocument fair = doc("sale_return", {itemLine(item, 1, 100, 15)});
    fair.source_doc_id = sale.id;
    fair.discount_value = 10;
    b.documents->saveTradeDocument(fair, std::nullopt);
    const Row saved = company.direct->query("SELECT currency_id, rate, net_total FROM invoices WHERE id = ?", {*fair.id}).front();
    EXPECT_EQ(saved.integer("currency_id"), usd);
    EXPECT_DOUBLE_EQ(readNumberCell(saved["rate"]), 3.75);
    EXPECT_EQ(toHalalas(readNumberCell(saved["net_total"])), 10350);
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale_return'"), 1);

    TradeDocument mixed = doc("purchase", {itemLine(item, 3, 20), itemLine(item, -1, 25)});
    b.documents->saveTradeDocument(mixed, std::nullopt);
    const double before = 10 * 10 - 2 * 10 + 10;  // the sale took 2 at 10, the return brought 1 back at 10
    EXPECT_DOUBLE_EQ(company.serverQty(item), 10 - 2 + 1 + 2);
    EXPECT_EQ(toHalalas(queryDouble(*company.direct, "SELECT qty * avg_cost FROM stock WHERE item_id = ? AND warehouse_id = 1",
                                    {item})),
              toHalalas(before + 35));
    EXPECT_EQ(toHalalas(queryDouble(*company.direct,
                                    "SELECT COALESCE(SUM(l.debit - l.credit), 0) FROM journal_lines l JOIN accounts c ON "
                                    "c.id = l.account_id WHERE c.code = '62'")),
              0);

    // A line that carries the VAT it was charged elsewhere (a folio's night) keeps it on the server, and the
    // other device reads it back as that line's VAT.
    DocumentLine night = itemLine(item, 1, 434.78, 15);
    night.declared_vat = 65.22;
    DocumentLine exported = itemLine(item, 1, 50, 0);
    exported.vat_exempt_code = "VATEX-SA-32";  // a 0 % line's own exemption, declared with its own category
    TradeDocument carried = doc("sale", {night, night, exported});
    a.documents->saveTradeDocument(carried, std::nullopt);
    EXPECT_EQ(toHalalas(queryDouble(*company.direct, "SELECT tax_value FROM invoices WHERE id = ?", {*carried.id})), 13044);
    EXPECT_EQ(toHalalas(queryDouble(*company.direct, "SELECT net_total FROM invoices WHERE id = ?", {*carried.id})), 105000);
    ASSERT_TRUE(catchUp(b));
    const auto reread = b.documents->loadTradeDocument(*carried.id);
    ASSERT_TRUE(reread);
    ASSERT_EQ(reread->lines.size(), 3u);
    EXPECT_EQ(reread->lines[1].declared_vat, 65.22);
    EXPECT_EQ(reread->lines[2].vat_exempt_code, "VATEX-SA-32");
    EXPECT_FALSE(reread->lines[0].vat_exempt_code);
    EXPECT_EQ(toHalalas(documentVatTotal(*reread)), 13044);
    EXPECT_NEAR(queryDouble(*company.direct, "SELECT COALESCE(SUM(debit), 0) - COALESCE(SUM(credit), 0) FROM journal_lines"), 0, 1e-6);
}

// A dollar sale returned in three parts over two devices: one part online, one on the other device while it
// is offline (it gets its id on the server only once it links back, after documents saved meanwhile), and
// the rest online after it. Each part takes its share of the sale's stored figures after what the returns
// already in the file took, whatever their ids: the parts add up to the sale in every figure, in dollars and
// in riyals, and the customer ends at 0.00.
TEST_F(DevicesOfflineTest, ADollarSaleReturnedOnTwoDevicesOneOfflineLeavesTheCustomerAtNothing) {
    auto a = company.device(5);
    auto b = company.device(6);
    const std::int64_t item = company.items.front();
    TradeDocument p = purchaseOfEveryItem(company.items, 10, 10);
    a.documents->saveTradeDocument(p, std::nullopt);
    const auto usd = a.db->execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.7499, 0)");
    TradeDocument sale = doc("sale", {itemLine(item, 3, 6.95, 5), itemLine(company.items[1], 3, 3.33, 15)});
    sale.lines[0].discount_value = 0.83;
    sale.discount_value = 2.00;
    sale.currency_id = usd;
    sale.rate = 3.7499;
    sale.partner_id = company.book.customer();
    sale.payment_method = "credit";
    a.documents->saveTradeDocument(sale, std::nullopt);
    auto giveBack = [&](SyncedCompany::Device& d, std::vector<double> quantities) {
        ReturnSourcePicker picker(*d.db, {"sale"});
        picker.openSourceInvoice(*sale.id);
        TradeDocument ret = returnDocumentFromChoice(*d.db, picker.choose(quantities), "sale_return");
        ret.payment_method = "credit";
        d.documents->saveTradeDocument(ret, std::nullopt);
        return ret;
    };
    giveBack(a, {1, 1});
    ASSERT_TRUE(catchUp(b));
    ASSERT_TRUE(b.db->switchToDeviceCopy());
    giveBack(b, {1, 1});
    // Saved meanwhile on the online device: the offline return's id on the server comes after them.
    TradeDocument other = doc("sale", {itemLine(company.items[2], 1, 5, 15)});
    a.documents->saveTradeDocument(other, std::nullopt);
    ASSERT_TRUE(linkBack(b));
    giveBack(a, {1, 1});
    const auto source = loadDocumentFigures(*company.direct, *sale.id);
    ASSERT_TRUE(source);
    FigureSet own, riyals;
    for (const Row& r : company.direct->query("SELECT id FROM invoices WHERE kind = 'sale_return' AND source_doc_id = ?", {*sale.id})) {
        const auto f = loadDocumentFigures(*company.direct, r.integer("id"));
        ASSERT_TRUE(f);
        own += f->own;
        riyals += f->riyals;
    }
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale_return' AND source_doc_id = ?", {*sale.id}), 3);
    EXPECT_TRUE(own == source->own);
    EXPECT_TRUE(riyals == source->riyals);
    EXPECT_EQ(customerOwesOfSaleAndReturns(company, *sale.id), 0);
    EXPECT_NEAR(queryDouble(*company.direct, "SELECT COALESCE(SUM(debit), 0) - COALESCE(SUM(credit), 0) FROM journal_lines"), 0, 1e-6);
}

// 4 × 8.45 + 15 % less 0.05 sold on one device and returned a unit at a time on both, one of them offline for
// its second: every return is written at the sale's price with no discount below nothing, its row's figures
// are the ones it stored, and the four give back the sale to the halala with the customer at 0.00.
TEST_F(DevicesOfflineTest, UnitsReturnedOnTwoDevicesKeepTheSalesPriceAndAddUpToIt) {
    auto a = company.device(9);
    auto b = company.device(10);
    const std::int64_t item = company.items.front();
    TradeDocument p = purchaseOfEveryItem({item}, 10, 5);
    a.documents->saveTradeDocument(p, std::nullopt);
    TradeDocument sale = doc("sale", {itemLine(item, 4, 8.45, 15)});
    sale.discount_value = 0.05;
    sale.partner_id = company.book.customer();
    sale.payment_method = "credit";
    a.documents->saveTradeDocument(sale, std::nullopt);
    auto giveBack = [&](SyncedCompany::Device& d) {
        ReturnSourcePicker picker(*d.db, {"sale"});
        picker.openSourceInvoice(*sale.id);
        TradeDocument ret = returnDocumentFromChoice(*d.db, picker.choose({1}), "sale_return");
        ret.payment_method = "credit";
        d.documents->saveTradeDocument(ret, std::nullopt);
    };
    giveBack(a);
    ASSERT_TRUE(catchUp(b));
    giveBack(b);
    ASSERT_TRUE(b.db->switchToDeviceCopy());
    giveBack(b);
    ASSERT_TRUE(linkBack(b));
    ASSERT_TRUE(catchUp(a));
    giveBack(a);
    const auto source = loadDocumentFigures(*company.direct, *sale.id);
    ASSERT_TRUE(source);
    FigureSet own;
    const Rows returns = company.direct->query(
        "SELECT id, total_before, discount_value, net_total, tax_value FROM invoices WHERE kind = 'sale_return' AND source_doc_id = ?",
        {*sale.id});
    ASSERT_EQ(returns.size(), 4u);
    for (const Row& r : returns) {
        const auto f = loadDocumentFigures(*company.direct, r.integer("id"));
        ASSERT_TRUE(f);
        own += f->own;
        EXPECT_EQ(toHalalas(r.number("total_before")), f->own.net);
        EXPECT_EQ(toHalalas(r.number("discount_value")), f->own.discount);
        EXPECT_EQ(toHalalas(r.number("net_total")), f->payable());
        EXPECT_EQ(toHalalas(r.number("tax_value")), f->own.vat);
        for (const Row& l : company.direct->query("SELECT price, discount_rate, discount_value FROM invoice_lines WHERE invoice_id = ?",
                                                  {r.integer("id")})) {
            EXPECT_EQ(toHalalas(l.number("price")), 845);
            EXPECT_GE(l.number("discount_rate"), 0);
            EXPECT_GE(l.number("discount_value"), 0);
        }
    }
    EXPECT_TRUE(own == source->own);
    EXPECT_EQ(customerOwesOfSaleAndReturns(company, *sale.id), 0);
}

// One device sells an item on two lines, 1 × 100 and 1 × 10; the other picks the 100 line back through the
// synced gateway: it is held to that line (not to their average of 55.00) and names it, and the first device
// then offers only the 10 line and refuses the 100 line a second time.
TEST_F(DevicesOfflineTest, APickedReturnOfOneLineIsHeldToThatLineOnEitherDevice) {
    auto a = company.device(7);
    auto b = company.device(8);
    const std::int64_t item = company.items.front();
    TradeDocument p = purchaseOfEveryItem({item}, 10, 10);
    a.documents->saveTradeDocument(p, std::nullopt);
    TradeDocument sale = doc("sale", {itemLine(item, 1, 100), itemLine(item, 1, 10)});
    a.documents->saveTradeDocument(sale, std::nullopt);
    ASSERT_TRUE(catchUp(b));
    ReturnSourcePicker onB(*b.db, {"sale"});
    onB.openSourceInvoice(*sale.id);
    TradeDocument back = returnDocumentFromChoice(*b.db, onB.choose({1, 0}), "sale_return");
    ASSERT_EQ(testing::refusalMessage([&] { b.documents->saveTradeDocument(back, std::nullopt); }), "");
    EXPECT_EQ(queryInt(*company.direct, "SELECT source_line_no FROM invoice_lines WHERE invoice_id = ?", {*back.id}), 1);
    EXPECT_EQ(toHalalas(queryDouble(*company.direct, "SELECT net_total FROM invoices WHERE id = ?", {*back.id})), 10000);
    ASSERT_TRUE(catchUp(a));
    ReturnSourcePicker onA(*a.db, {"sale"});
    onA.openSourceInvoice(*sale.id);
    ASSERT_EQ(onA.returnableQty().size(), 2u);
    EXPECT_EQ(onA.returnableQty()[0], 0);
    EXPECT_EQ(onA.returnableQty()[1], 1);
    TradeDocument again = back;
    again.id.reset();
    again.doc_no.clear();
    EXPECT_NE(testing::refusalMessage([&] { a.documents->saveTradeDocument(again, std::nullopt); })
                  .find("وأعلى ما يُرجَع بحسب المستند الأصلي 0.00"),
              std::string::npos);
}

// A sale of one item on three lines (5, 100 and 10) on one device, its 100 line returned on the other, then the
// sale edited on the first to lose its first line: through the synced gateway the return still names the 100
// line where it now stands, and the 10 line, never returned, is returned at its own value.
TEST(DevicesEditTest, AReturnFollowsItsSourceLineThroughAnEditOnAnotherDevice) {
    SyncedCompany company({{"sales.allow_edit_posted", "1"}});
    auto a = company.device(7);
    auto b = company.device(8);
    const std::int64_t item = company.items.front();
    TradeDocument p = purchaseOfEveryItem({item}, 10, 10);
    a.documents->saveTradeDocument(p, std::nullopt);
    TradeDocument sale = doc("sale", {itemLine(item, 1, 5), itemLine(item, 1, 100), itemLine(item, 1, 10)});
    a.documents->saveTradeDocument(sale, std::nullopt);
    ASSERT_TRUE(catchUp(b));
    ReturnSourcePicker onB(*b.db, {"sale"});
    onB.openSourceInvoice(*sale.id);
    TradeDocument back = returnDocumentFromChoice(*b.db, onB.choose({0, 1, 0}), "sale_return");
    ASSERT_EQ(testing::refusalMessage([&] { b.documents->saveTradeDocument(back, std::nullopt); }), "");
    ASSERT_TRUE(catchUp(a));
    auto edited = a.documents->loadTradeDocument(*sale.id);
    ASSERT_TRUE(edited);
    edited->lines.erase(edited->lines.begin());
    ASSERT_EQ(testing::refusalMessage([&] { a.documents->saveTradeDocument(*edited, std::nullopt); }), "");
    EXPECT_EQ(queryInt(*company.direct, "SELECT source_line_no FROM invoice_lines WHERE invoice_id = ?", {*back.id}), 1);
    ASSERT_TRUE(catchUp(b));
    ReturnSourcePicker again(*b.db, {"sale"});
    again.openSourceInvoice(*sale.id);
    EXPECT_EQ(again.returnableQty(), (std::vector<double>{0, 1}));
    TradeDocument ten = returnDocumentFromChoice(*b.db, again.choose({0, 1}), "sale_return");
    ASSERT_EQ(testing::refusalMessage([&] { b.documents->saveTradeDocument(ten, std::nullopt); }), "");
    EXPECT_EQ(toHalalas(queryDouble(*company.direct, "SELECT net_total FROM invoices WHERE id = ?", {*ten.id})), 1000);
}

// Both devices receive the items offline, each at its own cost. Linked back, the weighted average is that
// of every receipt, as one device saving the same documents would have it, not one device's average nor a
// question on the conflicts screen; sales made online afterwards leave at that average on either device.
TEST_F(DevicesOfflineTest, AnAverageCostMovedOnTwoOfflineDevicesIsTheAverageOfAllTheirReceipts) {
    auto a = company.device(5);
    auto b = company.device(6);
    loseRepliesFromNow();
    TradeDocument opening = purchaseOfEveryItem(company.items, 100, 4);
    a.documents->saveTradeDocument(opening, std::nullopt);
    ASSERT_TRUE(catchUp(b));
    const struct {
        SyncedCompany::Device* device;
        double qty, cost;
    } receipts[] = {{&a, 10, 5}, {&b, 30, 7}};
    for (const auto& r : receipts) {
        ASSERT_TRUE(r.device->db->switchToDeviceCopy());
        TradeDocument p = purchaseOfEveryItem(company.items, r.qty, r.cost);
        r.device->documents->saveTradeDocument(p, std::nullopt);
    }
    for (const auto& r : receipts) ASSERT_TRUE(linkBack(*r.device));
    for (const auto& r : receipts) {
        TradeDocument s = saleOfEveryItem(company.items, 3);
        r.device->documents->saveTradeDocument(s, std::nullopt);
    }

    TradeBook single;
    std::vector<std::int64_t> singleItems;
    for (int i = 1; i <= kItems; ++i) singleItems.push_back(single.addItem("P" + std::to_string(i)));
    TradeDocument singleOpening = purchaseOfEveryItem(singleItems, 100, 4);
    single.service()->saveTradeDocument(singleOpening, std::nullopt);
    for (const auto& r : receipts) {
        TradeDocument p = purchaseOfEveryItem(singleItems, r.qty, r.cost);
        single.service()->saveTradeDocument(p, std::nullopt);
    }
    for (int n = 0; n < 2; ++n) {
        TradeDocument s = saleOfEveryItem(singleItems, 3);
        single.service()->saveTradeDocument(s, std::nullopt);
    }

    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM _sync_conflicts WHERE col IN ('avg_cost', 'max_cost', 'qty', 'qty_left')"), 0);
    for (std::size_t k = 0; k < company.items.size(); ++k) {
        SCOPED_TRACE("item " + std::to_string(k + 1));
        const std::int64_t item = company.items[k];
        const Args key{item}, singleKey{singleItems[k]};
        EXPECT_DOUBLE_EQ(company.serverQty(item), 100 + 10 + 30 - 3 - 3);
        EXPECT_DOUBLE_EQ(company.serverQty(item), company.serverMovesQty(item));
        const struct {
            const char* what;
            const char* sql;
        } figures[] = {
            {"the balance's average", "SELECT avg_cost FROM stock WHERE item_id = ? AND warehouse_id = 1"},
            {"the item's average", "SELECT avg_cost FROM items WHERE id = ?"},
            {"the item's highest cost", "SELECT max_cost FROM items WHERE id = ?"},
            {"the sales' cost", "SELECT SUM(total_cost) FROM stock_moves WHERE item_id = ? AND qty_out > 0"},
        };
        for (const auto& f : figures)
            EXPECT_NEAR(queryDouble(*company.direct, f.sql, key), queryDouble(single.db(), f.sql, singleKey), 1e-9) << f.what;
    }
    EXPECT_GT(lost->load(), 0) << "the link lost nothing";
}

// Every numbered kind saved on two devices while both were offline keeps distinct numbers once linked back:
// each number carries its device's part.
TEST_F(DevicesOfflineTest, EveryNumberedKindStaysUniqueOverTwoOfflineDevices) {
    auto a = company.device(3);
    auto b = company.device(4);
    loseRepliesFromNow();
    TradeDocument p = purchaseOfEveryItem(company.items, 100, 4);
    a.documents->saveTradeDocument(p, std::nullopt);
    ASSERT_TRUE(catchUp(b));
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
    for (SyncedCompany::Device* d : {&a, &b}) ASSERT_TRUE(linkBack(*d));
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
        EXPECT_EQ(counts["n"].intValue(), k.count);
        EXPECT_EQ(counts["d"].intValue(), counts["n"].intValue()) << "a number handed out twice";
    }
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM _sync_conflicts"), 0);
    EXPECT_GT(lost->load(), 0) << "the link lost nothing";
}

// ---------------------------------------------------------------------------------------------------------
// A device clock far from the server's

// An e-invoicing company whose devices number their sales in one series; device B's clock is three days
// behind the server's. Online, a date B fills in itself is the server's day, a date typed on B is kept as
// typed, and a tax document dated before the last one of its series is refused by name and date with
// nothing saved. Apart from the server B dates by its own clock and saves whatever date was typed, and a
// company file takes documents in any order of dates, as before.
TEST(DocumentDatesTest, AnOnlineTaxDocumentIsNeverDatedBeforeTheLastOfItsSeries) {
    const auto now = std::chrono::system_clock::now();
    const std::string today = localIsoDate(now);
    const std::string behind = localIsoDate(now - std::chrono::hours(72));
    // One series for every device while online.
    SyncedCompany company({}, [](TradeBook& book) {
        book.db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('sequences.per_terminal', '0')");
    });
    company.book.setSetting("zatca.phase", "phase1");
    company.book.setSetting("zatca.tax_number", "310122393500003");
    auto a = company.device(1);
    ServerDatabase::Options behindClock;
    behindClock.wallClock = [] { return std::chrono::system_clock::now() - std::chrono::hours(72); };
    auto b = company.device(2, behindClock);
    TradeDocument stock = purchaseOfEveryItem(company.items, 50, 4);
    a.documents->saveTradeDocument(stock, std::nullopt);
    auto sale = [&](const std::string& date) {
        TradeDocument d = saleOfEveryItem(company.items, 2);
        d.doc_date = date;
        return d;
    };
    auto serverCount = [&](const char* kind) {
        return queryInt(*company.direct, "SELECT COUNT(*) FROM invoices WHERE kind = ?", {std::string(kind)});
    };

    // A, whose clock is right, issues the series' last sale today.
    TradeDocument first = sale("");
    const std::int64_t firstId = a.documents->saveTradeDocument(first, std::nullopt);
    ASSERT_EQ(first.doc_date, today);
    ASSERT_TRUE(catchUp(b));
    ASSERT_TRUE(b.db->syncStatus().clockSkew) << "B does not know its clock is behind";

    // What each kind's series holds last; a refusal names it.
    std::map<std::string, std::string> lastNumber = {{"sale", first.doc_no}};
    struct Online {
        const char* what;
        std::string kind;
        std::string typed;  // empty: B fills the date in
        bool refused;       // else saved, dated `dated`
        std::string dated;
    };
    const Online online[] = {
        {"a sale typed on B's own day", "sale", behind, true, {}},
        {"a sale B dates itself", "sale", "", false, today},
        {"a sale typed today", "sale", today, false, today},
        {"a return typed today", "sale_return", today, false, today},
        {"a return typed on B's own day", "sale_return", behind, true, {}},
        {"a return B dates itself", "sale_return", "", false, today},
    };
    for (const Online& c : online) {
        SCOPED_TRACE(c.what);
        TradeDocument d = sale(c.typed);
        d.kind = c.kind;
        if (c.kind == "sale_return") {
            d.source_doc_id = firstId;
            d.lines.resize(1);
            d.lines.front().qty = 1;
        }
        const std::int64_t before = serverCount(c.kind.c_str());
        std::string refusal;
        try {
            b.documents->saveTradeDocument(d, std::nullopt);
        } catch (const PostingError& e) {
            refusal = e.message();
        }
        if (c.refused) {
            EXPECT_EQ(refusal, seriesDateRefusal(behind, lastNumber[c.kind], today));
            EXPECT_EQ(serverCount(c.kind.c_str()), before) << "a refused document left rows behind";
            EXPECT_TRUE(d.doc_no.empty()) << "the refused save kept its number";
            continue;
        }
        ASSERT_EQ(refusal, "");
        lastNumber[c.kind] = d.doc_no;
        EXPECT_EQ(serverCount(c.kind.c_str()), before + 1);
        EXPECT_EQ(d.doc_date, c.dated) << "a typed date was changed, or a filled one came off B's clock";
        const Row stored = company.direct->query("SELECT doc_date, created_at FROM invoices WHERE id = ?", {*d.id}).front();
        EXPECT_EQ(stored.text("doc_date"), c.dated);
        EXPECT_EQ(stored.text("created_at").substr(0, 10), today) << "the e-invoice's issue time came off B's clock";
    }

    // Apart from the server: B's own clock, and a typed date saved as typed.
    ASSERT_TRUE(b.db->switchToDeviceCopy());
    TradeDocument typedOffline = sale(behind);
    b.documents->saveTradeDocument(typedOffline, std::nullopt);
    EXPECT_EQ(typedOffline.doc_date, behind);
    TradeDocument filledOffline = sale("");
    b.documents->saveTradeDocument(filledOffline, std::nullopt);
    EXPECT_EQ(filledOffline.doc_date, behind) << "offline, the device's own clock is all there is";
    ASSERT_TRUE(linkBack(b));
    for (const TradeDocument* d : {&typedOffline, &filledOffline})
        EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM invoices WHERE doc_no = ? AND doc_date = ?", {d->doc_no, behind}), 1)
            << d->doc_no;

    // A company file: out of order as before.
    TradeBook file({{"zatca.phase", "phase1"}, {"zatca.tax_number", "310122393500003"}});
    const std::int64_t item = file.addItem("L1");
    TradeDocument in = purchaseOfEveryItem({item}, 10, 4);
    file.service()->saveTradeDocument(in, std::nullopt);
    for (const char* date : {"2026-03-10", "2026-03-01", ""}) {
        SCOPED_TRACE(date);
        TradeDocument d = saleOfEveryItem({item}, 1);
        d.doc_date = date;
        EXPECT_NO_THROW(file.service()->saveTradeDocument(d, std::nullopt));
        EXPECT_EQ(d.doc_date, *date ? std::string(date) : todayIsoDate());
    }
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 3);
}

}  // namespace
}  // namespace tesvar
