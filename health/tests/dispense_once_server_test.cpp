// The last box of a drug is dispensed once, from two devices through the fault proxy: both online at the
// same moment, one cut off, or both cut off and linked back over a link that loses replies. The second
// device's dispense is refused whole (its sale, stock move, journal and dispense rows), listed for the user
// by the drug, the stock stays what its moves say and never goes below nothing, and the rest of its work
// arrives.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/link_cases.h"
#include "dataserver/testing/synced_devices.h"
#include "health/pharmacy/dispense_posting.h"
#include "health/testing/health_fixture.h"
#include "trade/documents/document_service.h"

namespace tesvar {
namespace {

using testing::Link;
using testing::SyncedDevices;

using OnceCase = testing::LinkCase;

class DispenseOnceTest : public ::testing::TestWithParam<OnceCase> {};

// A pharmacy with two drugs in store 1, bought in one purchase: `first` boxes of the first, 5 of the second.
void stockTwoDrugs(testing::HealthCompany& file, std::int64_t (&items)[2], double first) {
    file.addStandardChart();
    file.db().execute("INSERT INTO warehouses (code, name) VALUES ('1', 'الصيدلية')");
    for (int i = 0; i < 2; ++i) {
        items[i] = file.db().execute("INSERT INTO items (code, name, item_type, unit1, tax_rate) VALUES (?, ?, 'stock', 'علبة', 15)",
                                     {"D" + std::to_string(i), i == 0 ? "Amoxil 500" : "Panadol"});
        file.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 10)", {items[i]});
    }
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
        l.qty = i == 0 ? first : 5;
        l.price = 4;
        l.unit_name = "علبة";
        d.lines.push_back(l);
    }
    documents.saveTradeDocument(d, std::nullopt);
}

TEST_P(DispenseOnceTest, TheLastBoxIsDispensedOnce) {
    testing::HealthCompany file;
    std::int64_t items[2] = {};
    stockTwoDrugs(file, items, 1);  // the last box of the first drug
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

INSTANTIATE_TEST_SUITE_P(Links, DispenseOnceTest, testing::everyLink(), testing::linkCaseName);

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Boxes of one drug dispensed on devices that were all cut off, linked back in turn over a lossy link: no
// more leave than the store held, whatever each device saw when it dispensed, and a dispense the store still
// covers is never refused.
struct BoxesCase {
    const char* name;
    double boxes;
    std::vector<std::vector<double>> dispenses;  // per device, the quantity of each of its dispenses
    std::vector<int> linkBack;
    double refused;  // boxes the server refuses
};

class DispenseCapacityTest : public ::testing::TestWithParam<BoxesCase> {};

TEST_P(DispenseCapacityTest, NoMoreBoxesLeaveThanTheStoreHeld) {
    const BoxesCase& c = GetParam();
    testing::HealthCompany file;
    std::int64_t items[2] = {};
    stockTwoDrugs(file, items, c.boxes);
    const HealthContext base = file.context();
    file.db().close();
    SyncedDevices devices(file.path());
    std::vector<std::shared_ptr<SyncedDatabase>> gateways;
    for (std::size_t n = 0; n < c.dispenses.size(); ++n) gateways.push_back(devices.device(static_cast<int>(n) + 1));
    devices.loseReplies(41, 5);
    double asked = 0;
    for (std::size_t n = 0; n < gateways.size(); ++n) {
        ASSERT_TRUE(gateways[n]->switchToDeviceCopy());
        for (double qty : c.dispenses[n]) {
            HealthContext context = base;
            context.gateway = gateways[n];
            PharmacyDispenseRequest request;
            request.lines = {{items[0], qty, std::nullopt}};
            request.paidNow = 11.5 * qty;
            PharmacyPosting(context).postPharmacyDispense(request);
            asked += qty;
        }
    }
    for (int n : c.linkBack) ASSERT_TRUE(testing::linkBack(*gateways[static_cast<std::size_t>(n)])) << "device " << n;
    devices.mend();
    const auto serverInt = [&](const std::string& sql, const Args& args = {}) { return queryInt(*devices.direct, sql, args); };
    const auto serverDouble = [&](const std::string& sql, const Args& args = {}) { return queryDouble(*devices.direct, sql, args); };
    const double qty = serverDouble("SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {items[0]});
    EXPECT_DOUBLE_EQ(qty, c.boxes - (asked - c.refused)) << devices.conflicts();
    EXPECT_GE(qty, 0);
    EXPECT_DOUBLE_EQ(qty, serverDouble("SELECT COALESCE(SUM(qty_in - qty_out), 0) FROM stock_moves WHERE item_id = ? AND warehouse_id = 1",
                                       {items[0]}));
    EXPECT_DOUBLE_EQ(serverDouble("SELECT COALESCE(SUM(qty), 0) FROM pharmacy_dispense_lines WHERE item_id = ?", {items[0]}), asked - c.refused);
    EXPECT_EQ(serverInt("SELECT COUNT(*) - COUNT(DISTINCT kind || '/' || doc_no) FROM invoices"), 0);
    EXPECT_EQ(serverInt("SELECT CAST(ROUND(COALESCE(SUM(debit) - SUM(credit), 0) * 100) AS INTEGER) FROM journal_lines"), 0);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM stock_moves WHERE doc_id NOT IN (SELECT id FROM invoices)"), 0);
    const std::string listed = "SELECT COUNT(*) FROM _sync_conflicts WHERE tbl = 'items' AND kind = 'error' AND instr(server, 'صُرفت مرتين') > 0";
    if (c.refused > 0) EXPECT_GE(serverInt(listed), 1);
    else EXPECT_EQ(serverInt(listed), 0);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl NOT IN ('sequences', 'items')"), 0) << devices.conflicts();
}

INSTANTIATE_TEST_SUITE_P(Devices, DispenseCapacityTest,
                         ::testing::Values(BoxesCase{"ThreeDevicesForTwoBoxes", 2, {{1}, {1}, {1}}, {0, 1, 2}, 1},
                                           BoxesCase{"TheOneBeforeTheLastWhileAnotherTakesTheLast", 2, {{1}, {1, 1}}, {1, 0}, 1},
                                           BoxesCase{"ADevicesOwnEarlierDispenseCounts", 3, {{2, 1}, {1}}, {1, 0}, 1},
                                           BoxesCase{"EnoughForEveryone", 3, {{1}, {1}, {1}}, {2, 1, 0}, 0}),
                         [](const ::testing::TestParamInfo<BoxesCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

using testing::Link;
using testing::SyncedDevices;

// A dispense the store cannot cover is not a race: the stock's own refusal reaches the user at once, as on a
// file here, and the server is not asked again and again. The same for the loser of a race over the last box.
class DispenseShortTest : public ::testing::TestWithParam<testing::LinkCase> {};

TEST_P(DispenseShortTest, ADispenseTheStoreCannotCoverIsRefusedAtOnceWithTheStockText) {
    testing::HealthCompany file;
    std::int64_t items[2] = {};
    stockTwoDrugs(file, items, 1);
    const HealthContext base = file.context();
    file.db().close();
    SyncedDevices devices(file.path());
    const std::shared_ptr<SyncedDatabase> gateways[2] = {devices.device(1), devices.device(2)};
    const auto dispense = [&](std::size_t device) {
        HealthContext context = base;
        context.gateway = gateways[device];
        PharmacyDispenseRequest request;
        request.lines = {{items[0], 1, std::nullopt}};
        request.paidNow = 11.5;
        PharmacyPosting(context).postPharmacyDispense(request);
    };
    dispense(0);  // the last box leaves
    // The second device has seen the last box leave: nothing races it.
    ASSERT_TRUE(testing::catchUp(*gateways[1]));
    if (GetParam().link != Link::bothOnline) ASSERT_TRUE(gateways[1]->switchToDeviceCopy());
    if (GetParam().link == Link::bothOffline) ASSERT_TRUE(gateways[0]->switchToDeviceCopy());
    const std::size_t commits = devices.proxy.count("/api/commit");
    std::string refusal;
    try {
        dispense(1);
    } catch (const std::exception& e) {
        refusal = e.what();
    }
    EXPECT_EQ(refusal.rfind("الرصيد لا يكفي", 0), 0u) << refusal;
    EXPECT_LE(devices.proxy.count("/api/commit") - commits, 3u) << "the server was asked again and again";
    EXPECT_EQ(queryInt(*devices.direct, "SELECT COUNT(*) FROM pharmacy_dispenses"), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, DispenseShortTest, testing::everyLink(), testing::linkCaseName);

TEST(DispenseRaceTest, TheDeviceThatLosesTheLastBoxReadsTheStockText) {
    testing::HealthCompany file;
    std::int64_t items[2] = {};
    stockTwoDrugs(file, items, 1);
    const HealthContext base = file.context();
    file.db().close();
    SyncedDevices devices(file.path());
    const std::shared_ptr<SyncedDatabase> gateways[2] = {devices.device(1), devices.device(2)};
    const std::size_t commits = devices.proxy.count("/api/commit");
    const std::vector<std::string> failures = testing::atOnce(2, [&](std::size_t device) {
        HealthContext context = base;
        context.gateway = gateways[device];
        PharmacyDispenseRequest request;
        request.lines = {{items[0], 1, std::nullopt}};
        request.paidNow = 11.5;
        PharmacyPosting(context).postPharmacyDispense(request);
    });
    const std::string refusal = failures[0].empty() ? failures[1] : failures[0];
    ASSERT_TRUE(failures[0].empty() != failures[1].empty()) << failures[0] << " | " << failures[1];
    EXPECT_EQ(refusal.rfind("الرصيد لا يكفي", 0), 0u) << refusal;
    // The winner's commit; the loser's at most three: its own, the one on fresh data, its verdict.
    EXPECT_LE(devices.proxy.count("/api/commit") - commits, 4u) << "the server was asked again and again";
    EXPECT_EQ(queryInt(*devices.direct, "SELECT COUNT(*) FROM pharmacy_dispenses"), 1);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

using testing::FaultProxy;
using testing::SyncedDevices;

// Two devices race online for the last box; the first device's commit reaches the server, its reply is lost
// and its link is cut. Whatever it told the user, a dispense it said "ok" for (the first or the one the user
// saved again when told nothing was saved) is on the server once the link is back, or listed; the box leaves
// once; and neither the server nor its copy keeps a line, stock move or sale of a dispense that is not there.
struct LostReplyRace {
    const char* name;
    bool otherFirst;  // the other device takes the box just before the first one's commit arrives
    // The commit never arrives, its resends are lost too, and at the link-back a "done" answers for a server
    // that holds nothing of it (else: it arrives, its reply is lost and the link is cut).
    bool answeredDoneUnheld = false;
};

class DispenseLostReplyTest : public ::testing::TestWithParam<LostReplyRace> {};

TEST_P(DispenseLostReplyTest, ADispenseSaidOkIsOnTheServerOrListed) {
    testing::HealthCompany file;
    std::int64_t items[2] = {};
    stockTwoDrugs(file, items, 1);
    const HealthContext base = file.context();
    file.db().close();
    SyncedDevices devices(file.path());
    const std::shared_ptr<SyncedDatabase> e = devices.device(1), b = devices.device(2, false);
    const auto dispense = [&](const std::shared_ptr<SyncedDatabase>& device, double paid) {
        HealthContext context = base;
        context.gateway = device;
        PharmacyDispenseRequest request;
        request.lines = {{items[0], 1, std::nullopt}};
        request.paidNow = paid;
        PharmacyPosting(context).postPharmacyDispense(request);
    };
    std::atomic<bool> lost{false};
    std::atomic<int> commits{0};
    devices.proxy.rule([&](const FaultProxy::Request& r, std::size_t) {
        if (r.path.rfind("/api/commit", 0) != 0) return FaultProxy::Action::forward;
        const int n = commits++;
        if (GetParam().answeredDoneUnheld) {
            if (n == 0 && GetParam().otherFirst) dispense(b, 11.5);
            lost = true;
            if (n <= SyncedDatabase::kResends) return FaultProxy::Action::dropBeforeForwarding;
            return n == SyncedDatabase::kResends + 1 ? FaultProxy::Action::answerOkUnforwarded : FaultProxy::Action::forward;
        }
        if (lost) return FaultProxy::Action::forward;
        lost = true;
        if (GetParam().otherFirst) dispense(b, 11.5);
        return FaultProxy::Action::cutAfterForwarding;
    });
    std::vector<std::string> saidOk;
    std::string first;
    try {
        dispense(e, 11.5);
        saidOk.push_back("first");
    } catch (const std::exception& x) {
        first = x.what();
    }
    ASSERT_TRUE(lost.load());
    if (first.find("أعد الحفظ") != std::string::npos) {
        try {
            dispense(e, 11.5);
            saidOk.push_back("again");
        } catch (const std::exception& x) {
            ADD_FAILURE() << "the repeat on the copy failed: " << x.what();
        }
    }
    if (!GetParam().answeredDoneUnheld) devices.mend();
    devices.proxy.link();
    ASSERT_TRUE(testing::linkBack(*e));
    devices.mend();
    ASSERT_TRUE(testing::catchUp(*e));
    ASSERT_TRUE(testing::catchUp(*b));

    const auto serverInt = [&](const std::string& sql, const Args& args = {}) { return queryInt(*devices.direct, sql, args); };
    const std::int64_t dispensed = serverInt("SELECT COUNT(*) FROM pharmacy_dispense_lines WHERE item_id = ?", {items[0]});
    const std::int64_t listed = serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open' AND tbl = 'items' AND kind = 'error'");
    EXPECT_EQ(dispensed, 1) << "the last box left once" << devices.conflicts();
    EXPECT_DOUBLE_EQ(queryDouble(*devices.direct, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {items[0]}), 0);
    // The first device's dispenses the user was told of: one on the server (no other took the box), or the
    // other device's stands and the first device's is listed.
    if (!saidOk.empty() && GetParam().otherFirst) EXPECT_EQ(listed, 1) << "first said: " << first << devices.conflicts();
    if (!saidOk.empty() && !GetParam().otherFirst) EXPECT_TRUE(saidOk.size() == 1 ? listed == 0 : listed == 1) << devices.conflicts();
    EXPECT_LE(listed, 1) << devices.conflicts();
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM stock_moves WHERE doc_id NOT IN (SELECT id FROM invoices)"), 0);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM journal_lines WHERE journal_id NOT IN (SELECT id FROM journals)"), 0);
    EXPECT_EQ(serverInt("SELECT CAST(ROUND(COALESCE(SUM(debit) - SUM(credit), 0) * 100) AS INTEGER) FROM journal_lines"), 0);
    for (const auto& device : {e, b}) {
        EXPECT_EQ(queryInt(*device->deviceCopy(), "SELECT COUNT(*) FROM pharmacy_dispense_lines WHERE item_id = ?", {items[0]}), 1);
        EXPECT_EQ(queryInt(*device->deviceCopy(), "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Races, DispenseLostReplyTest,
                         ::testing::Values(LostReplyRace{"NoOtherDevice", false}, LostReplyRace{"TheOtherTakesTheBoxFirst", true},
                                           LostReplyRace{"AnsweredDoneUnheld", false, true},
                                           LostReplyRace{"AnsweredDoneUnheldTheOtherFirst", true, true}),
                         [](const ::testing::TestParamInfo<LostReplyRace>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tesvar
