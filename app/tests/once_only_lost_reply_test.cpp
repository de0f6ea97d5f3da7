// Every act that must happen once, across the areas, through a lost reply: the device's checked commit
// reaches the server (or never does), no reply comes back and the link goes; the user, told so, saves again
// on the device's copy; the link returns and the device replays (see dataserver/testing/lost_reply.h). In
// some cases another device does the act first. Whatever the device told the user, every act it said "ok"
// for is on the server once or listed in the sync conflicts, never silently gone and never doubled; a
// numbered document is on the server as often as it was said saved, each under a number of its own; the
// books balance, no row stands without its parent, and the device's copy follows the server.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/lost_reply.h"
#include "dataserver/testing/synced_devices.h"
#include "app/tests/once_only_acts.h"

namespace tesvar {
namespace {

using namespace testing;

const ActCase kActs[] = {
    {"SaleSaved", [] { return tradeDocument("sale"); }},
    {"PurchaseSaved", [] { return tradeDocument("purchase"); }},
    {"StockTransferred", [] { return tradeDocument("transfer"); }},
    {"ReceiptVoucher", [] { return cashVoucher(true); }},
    {"PaymentVoucher", [] { return cashVoucher(false); }},
    {"JournalEntry", journalEntry},
    {"DepreciationRun", depreciationRun},
    {"PharmacyDispense", pharmacyDispense},
    {"TillSale", tillSale},
    {"RestaurantOrderPaid", restaurantOrderPaid},
    {"ShiftClosed", shiftClosed},
    {"HotelCheckIn", hotelCheckIn},
    {"HotelCheckOut", hotelCheckOut},
    {"NightAudit", nightAudit},
    {"RentInvoiced", rentInvoiced},
    {"RentCollected", rentCollected},
    {"UmrahPayment", umrahPayment},
    {"KitchenSend", kitchenSend},
    {"PayrollPosted", payrollPosted},
    {"PayrollPaid", payrollPaid},
};

void PrintTo(const ActCase& c, std::ostream* out) { *out << c.name; }

class OnceOnlyLostReplyTest : public ::testing::TestWithParam<std::tuple<ActCase, LostReplyLink>> {};

TEST_P(OnceOnlyLostReplyTest, EveryActSaidOkIsOnTheServerOnceOrListed) {
    const auto& [actCase, link] = GetParam();
    World world = actCase.make();
    std::unique_ptr<SyncedDevices> made = world.file.empty() ? std::make_unique<SyncedDevices>() : std::make_unique<SyncedDevices>(world.file);
    SyncedDevices& devices = *made;
    if (world.seed) world.seed(*devices.direct);
    // The user the acts are done by.
    devices.direct->execute("INSERT OR IGNORE INTO users (id, username, password_hash) VALUES (1, 'user1', 'x')");
    // The device whose reply is lost reaches the server through the proxy; the other one straight.
    const Device e = devices.device(1), b = devices.device(2, false);
    if (world.before) {
        world.before(b);
        ASSERT_TRUE(testing::catchUp(*e));
    }
    const auto serverInt = [&](const std::string& sql) { return queryInt(*devices.direct, sql); };
    // The rows the company started with that point nowhere (a column whose table goes by another name).
    const std::string orphansBefore = testing::orphanRows(devices.server.companyFile());

    std::string otherFailed;
    const testing::LostReplyRun run = testing::driveLostReply(
        devices, *e, link, [&](int n) { world.act(e, n); },
        [&] {
            try {
                world.act(b, 2);
            } catch (const std::exception& x) {
                otherFailed = x.what();
            }
        });
    ASSERT_TRUE(run.commitSent) << "the act sent nothing to the server; it said: " << run.first;
    ASSERT_TRUE(run.linkedBack) << "first said: " << run.first;
    ASSERT_TRUE(testing::catchUp(*e));
    ASSERT_TRUE(testing::catchUp(*b));

    const std::int64_t onServer = world.count(*devices.direct);
    const std::int64_t listed = serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open' AND tbl <> 'sequences'");
    // The other device's act counts when it is this act and its device said "ok" (it may be told to try
    // again while this device's act holds the record).
    const bool otherDidIt = link.otherFirst && world.otherIsTheAct && otherFailed.empty();
    const auto saidOk = static_cast<std::int64_t>(run.saidOk.size() + (otherDidIt ? 1 : 0));
    const std::string told = "\nfirst said: " + (run.first.empty() ? std::string("ok") : run.first) + "; said ok " +
                             std::to_string(run.saidOk.size()) + " time(s); lost " + run.lostPath +
                             (otherFailed.empty() ? std::string() : "; the other device was told: " + otherFailed) + devices.conflicts();
    if (world.once) {
        EXPECT_LE(onServer, 1) << "the act stands once at most" << told;
        if (otherDidIt) EXPECT_EQ(onServer, 1) << "the other device's act stands" << told;
        else if (world.otherIsTheAct && saidOk > 0) EXPECT_EQ(onServer, 1) << "the act said ok stands" << told;
        EXPECT_EQ(listed, std::max<std::int64_t>(saidOk - onServer, 0)) << "each act said ok that does not stand is listed, and nothing else"
                                                                        << told;
    } else {
        // Each document said saved stands once or is listed (its number taken meanwhile); a save the user was
        // told to check may stand although it was not said saved.
        if (run.toldToCheck()) EXPECT_TRUE(onServer + listed == saidOk || onServer + listed == saidOk + 1) << onServer << told;
        else EXPECT_EQ(onServer + listed, saidOk) << "each document said saved stands once or is listed" << told;
        EXPECT_LE(listed, link.otherFirst ? 1 : 0) << "only a document whose number another device took is listed" << told;
    }
    const auto twice = [&](const std::string& sql) {
        std::string out;
        for (const Row& r : devices.direct->query(sql)) out += " " + r.text("k");
        return out;
    };
    EXPECT_EQ(twice("SELECT kind || '/' || doc_no AS k FROM invoices GROUP BY kind, doc_no HAVING COUNT(*) > 1"), "") << "a number given twice";
    EXPECT_EQ(twice("SELECT source_type || '/' || doc_no AS k FROM journals WHERE doc_no IS NOT NULL AND doc_no <> '' "
                    "GROUP BY source_type, doc_no HAVING COUNT(*) > 1"),
              "")
        << "a voucher number given twice";
    EXPECT_EQ(serverInt("SELECT CAST(ROUND(COALESCE(SUM(debit) - SUM(credit), 0) * 100) AS INTEGER) FROM journal_lines"), 0);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM journal_lines WHERE journal_id NOT IN (SELECT id FROM journals)"), 0);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM stock_moves WHERE doc_id IS NOT NULL AND doc_id NOT IN (SELECT id FROM invoices)"), 0);
    EXPECT_EQ(testing::orphanRows(devices.server.companyFile()), orphansBefore) << "on the server";
    // Each device follows the server: nothing of the act stands on a copy that the server lacks.
    for (const Device& d : {e, b}) {
        ASSERT_TRUE(d->deviceCopy());
        EXPECT_EQ(world.count(*d->deviceCopy()), onServer) << (d == e ? "the device's copy" : "the other device's copy");
        EXPECT_EQ(testing::orphanRows(d->deviceCopy()->path()), orphansBefore) << "on a copy";
    }
}

INSTANTIATE_TEST_SUITE_P(Acts, OnceOnlyLostReplyTest, ::testing::Combine(::testing::ValuesIn(kActs), testing::everyLostReply()),
                         [](const auto& info) { return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name; });

}  // namespace
}  // namespace tesvar
