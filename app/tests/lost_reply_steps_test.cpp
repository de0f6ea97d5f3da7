// An act that must happen once, with the reply of one of its requests lost after the server ran it: each
// request the device sends for the save in turn (the catch-up pull, the id block, the checked commit and its
// resends, what follows the commit), and the link either back at once or gone until the user's work is done.
// The user does what the device said: saves again when told it was not saved, checks the device when told
// to check, and leaves it when told it completes by itself. Afterwards the act stands on the server exactly
// once, nothing is listed, and a "not saved" was never said of a save the server held.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include "app/tests/once_only_acts.h"
#include "core/errors/errors.h"
#include "database/testing/manual_clock.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/fault_proxy.h"
#include "dataserver/testing/synced_devices.h"
#include "dataserver/testing/test_server.h"
#include "dataserver/data_server.h"
#include "trade/editor/document_editor.h"

namespace tesvar {
namespace {

using namespace testing;

// The invoice screen's cash sale: the same screen, its document kept after a failed save, is saved again.
class SaleScreenHost : public EditorHost {
public:
    bool confirm(const std::string&, const std::string&, const std::string&) override { return true; }
    void toast(const std::string& text, bool error) override {
        if (error) errors.push_back(text);
    }
    std::optional<double> askLineValue(const std::string&, double, const ItemStockInfo&) override { return std::nullopt; }
    std::optional<std::vector<std::string>> askSerials(const std::string&, const std::vector<std::string>&, int, bool) override {
        return std::nullopt;
    }
    std::vector<std::string> errors;
};

struct SaleScreen {
    SaleScreenHost host;
    std::unique_ptr<DocumentEditor> editor;
};

World screenCashSale() {
    auto book = std::make_shared<TradeBook>(TradeSettings{{"sales.allow_oversell", "1"}});
    book->db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('SAR', 'ريال سعودي', 1, 1)");
    const std::int64_t item = book->addItem("KAB", {{"barcode1", "6281000000017"}, {"tax_rate", 15.0}});
    book->db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 35)", {item});
    book->receive(item, 10, 20);
    const InventoryContext context = book->context();
    book->db().close();
    auto screen = std::make_shared<SaleScreen>();
    World w;
    w.file = book->file().path();
    w.act = [context, screen](const Device& device, int) {
        if (!screen->editor) {
            EditorSession session;
            session.userId = 1;
            screen->editor = std::make_unique<DocumentEditor>(device.get(), context, session, EditorOpening{"sale"}, screen->host);
            screen->editor->load();
            if (!screen->editor->addScannedCode("6281000000017")) throw std::runtime_error("the item was not added");
        }
        screen->host.errors.clear();
        if (!screen->editor->saveDocumentFromEditor()) {
            throw std::runtime_error(screen->host.errors.empty() ? std::string("not saved, nothing said") : screen->host.errors.back());
        }
    };
    w.count = [](DataGateway& db) { return queryInt(db, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale' AND payment_method = 'cash'"); };
    w.keep = std::make_shared<std::pair<std::shared_ptr<TradeBook>, std::shared_ptr<SaleScreen>>>(book, screen);
    return w;
}

struct StepAct {
    const char* name;
    std::function<World()> make;
};

const StepAct kStepActs[] = {
    {"SaleScreenCashSale", screenCashSale},
    {"TillSale", tillSale},
    {"RestaurantBillPaid", restaurantOrderPaid},
    {"RentInvoiced", rentInvoiced},
    {"HotelCheckOut", hotelCheckOut},
};

void PrintTo(const StepAct& a, std::ostream* out) { *out << a.name; }

// What the device's sentence tells the user to do.
enum class Told { saved, notSaved, check, leaveIt };

Told toldBy(const std::string& said) {
    if (said.empty()) return Told::saved;
    if (said.find("لا تُعِد الحفظ") != std::string::npos || said.find("يُستكمَل وحده") != std::string::npos) return Told::leaveIt;
    if (said.find("تحقّق") != std::string::npos || said.find("ربما") != std::string::npos) return Told::check;
    return Told::notSaved;
}

struct Tally {
    int tries = 0;
    int doubled = 0;
    int untrue = 0;
};

// How the link goes from the lost reply on.
enum class After {
    back,            // the next request goes through
    resendLost,      // the next reply is lost too (the first resend), then the link is back
    resendsLost,     // every resend's reply is lost too, then the link is back
    gone,            // nothing goes through until the user's work is done
    goneLossyReturn  // the same, and the first request of the link-back loses its reply as well
};

struct Mode {
    const char* name;
    After after;
};

const Mode kModes[] = {{"LinkBack", After::back},
                       {"ResendLost", After::resendLost},
                       {"ResendsLost", After::resendsLost},
                       {"LinkGone", After::gone},
                       {"LinkGoneLossyReturn", After::goneLossyReturn}};

void PrintTo(const Mode& m, std::ostream* out) { *out << m.name; }

// How the device stands when the act is done, and how the request's reply goes.
struct Try {
    After after;
    bool staleCopy = false;  // the copy's last catch-up is older than a save trusts: the save pulls first
    bool arrived = true;     // the server ran the request whose reply was lost (else it never reached it)
};

// One try: the reply of request `step` (counted from 0 over every request the device sends from the first
// save on) is lost, and the link goes on as the try says. True when that request was sent (false: the save
// has no such step).
bool lostAtStep(const StepAct& actCase, int step, const Try& how, Tally& tally) {
    const After after = how.after;
    World world = actCase.make();
    SyncedDevices devices(world.file);
    devices.direct->execute("INSERT OR IGNORE INTO users (id, username, password_hash) VALUES (1, 'user1', 'x')");
    ManualClock time;
    const Device e = devices.device(1, true, time.clock());
    if (how.staleCopy) time.advance(SyncedDatabase::kCopyFreshFor + std::chrono::seconds(1));
    const int lostRun = after == After::resendLost ? 2 : after == After::resendsLost ? SyncedDatabase::kResends + 1 : 1;
    const bool down = after == After::gone || after == After::goneLossyReturn;
    std::atomic<int> index{0};
    std::atomic<bool> lost{false};
    std::string lostPath;  // written by the proxy's thread before `lost`
    devices.proxy.rule([&](const FaultProxy::Request& r, std::size_t) {
        const int n = index++;
        if (n == step) {
            lostPath = r.method + " " + r.path;
            lost = true;
        }
        if (n >= step && n < step + lostRun) return how.arrived ? FaultProxy::Action::dropAfterForwarding : FaultProxy::Action::dropBeforeForwarding;
        return down && n > step ? FaultProxy::Action::dropBeforeForwarding : FaultProxy::Action::forward;
    });
    std::string said;
    try {
        world.act(e, 0);
    } catch (const std::exception& x) {
        said = x.what();
    }
    if (!lost) {
        devices.mend();
        return false;
    }
    ++tally.tries;
    const std::string where = std::string(actCase.name) + (how.staleCopy ? ", its copy stale" : "") + ", the reply of " + lostPath +
                              " (request " + std::to_string(step) + ") lost" + (how.arrived ? " after the server ran it" : " before it arrived") +
                              "; the device said: " + (said.empty() ? "ok" : said);
    const std::int64_t heldWhenTold = world.count(*devices.direct);
    const Told told = toldBy(said);
    if (told == Told::notSaved && heldWhenTold != 0) {
        ++tally.untrue;
        ADD_FAILURE() << "told not saved while the server holds it: " << where;
    }
    // The user does what the sentence says.
    bool again = told == Told::notSaved;
    if (told == Told::check) again = world.count(*e) == 0;
    if (again) {
        try {
            world.act(e, 1);
        } catch (const std::exception& x) {
            ADD_FAILURE() << "the save made again failed: " << x.what() << " — " << where;
        }
    }
    if (after == After::goneLossyReturn) {
        // The rule outlives this block (the proxy's thread calls it while the link comes back): it owns its flag.
        auto once = std::make_shared<std::atomic<bool>>(false);
        devices.proxy.rule([once](const FaultProxy::Request&, std::size_t) {
            return once->exchange(true) ? FaultProxy::Action::forward : FaultProxy::Action::dropAfterForwarding;
        });
    } else {
        devices.mend();
    }
    EXPECT_TRUE(linkBack(*e)) << where;
    devices.mend();
    EXPECT_TRUE(catchUp(*e)) << where;
    const std::int64_t onServer = world.count(*devices.direct);
    if (onServer > 1) ++tally.doubled;
    if (told == Told::saved || told == Told::leaveIt || again) {
        if (onServer == 0) ++tally.untrue;
        EXPECT_EQ(onServer, 1) << "the act stands once" << (again ? " (the user saved again)" : "") << ": " << where;
    } else {
        EXPECT_LE(onServer, 1) << where;
    }
    EXPECT_EQ(queryInt(*devices.direct, "SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open' AND tbl <> 'sequences'"), 0)
        << where << devices.conflicts();
    EXPECT_EQ(world.count(*e->deviceCopy()), onServer) << "the device's copy follows the server: " << where;
    EXPECT_EQ(queryInt(*devices.direct, "SELECT CAST(ROUND(COALESCE(SUM(debit) - SUM(credit), 0) * 100) AS INTEGER) FROM journal_lines"), 0)
        << where;
    return true;
}

class LostReplyStepsTest : public ::testing::TestWithParam<std::tuple<StepAct, Mode>> {};

TEST_P(LostReplyStepsTest, TheActStandsOnceAndTheUserIsToldTheTruthWhicheverReplyIsLost) {
    const auto& [actCase, mode] = GetParam();
    Tally tally;
    for (const bool stale : {false, true})
        for (const bool arrived : {true, false}) {
            int step = 0;
            for (; step < 60 && lostAtStep(actCase, step, Try{mode.after, stale, arrived}, tally); ++step) {
            }
            EXPECT_LT(step, 60) << "the save sends no end of requests";
            EXPECT_GE(step, 1) << "the save sent nothing to the server";
        }
    std::cout << actCase.name << " " << mode.name << ": " << tally.tries << " tries, " << tally.doubled << " doubled, " << tally.untrue
              << " told untrue\n";
    EXPECT_EQ(tally.doubled, 0);
    EXPECT_EQ(tally.untrue, 0);
}

INSTANTIATE_TEST_SUITE_P(Acts, LostReplyStepsTest, ::testing::Combine(::testing::ValuesIn(kStepActs), ::testing::ValuesIn(kModes)),
                         [](const auto& info) { return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name; });

// The company's key taken off the server while the device is online (a new connection link was issued):
// the act says what to do about the key, as the status bar does, not a status number, and nothing of it
// stands.
class RevokedKeyTest : public ::testing::TestWithParam<StepAct> {};

TEST_P(RevokedKeyTest, AnActAfterTheKeyWasRevokedSaysTheKeysSentence) {
    World world = GetParam().make();
    SyncedDevices devices(world.file);
    devices.direct->execute("INSERT OR IGNORE INTO users (id, username, password_hash) VALUES (1, 'user1', 'x')");
    const Device e = devices.device(1);
    const std::int64_t before = world.count(*devices.direct);
    devices.server.server().setKeys(
        {{TestDataServer::kOtherCompany, dataserver::keyDigestHex(TestDataServer::kOtherKey), dataserver::SchemaRight::any}});
    std::string said;
    try {
        world.act(e, 0);
    } catch (const std::exception& x) {
        said = x.what();
    }
    EXPECT_NE(said.find("وصل الخادمَ وردّ المفتاح (401)"), std::string::npos) << said;
    EXPECT_NE(said.find("انسخ «رابط الاتصال» من جديد"), std::string::npos) << said;
    EXPECT_EQ(said.find("الخادم أعاد الحالة"), std::string::npos) << said;
    EXPECT_TRUE(e->online()) << "a revoked key is no lost link";
    devices.server.server().setKeys({{TestDataServer::kCompany, dataserver::keyDigestHex(TestDataServer::kKey), dataserver::SchemaRight::any}});
    EXPECT_EQ(world.count(*devices.direct), before);
}

INSTANTIATE_TEST_SUITE_P(Acts, RevokedKeyTest, ::testing::ValuesIn(kStepActs), [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tesvar
