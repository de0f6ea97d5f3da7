// An act that must happen once, with the reply of one of its requests lost after the server ran it: each
// request the device sends for the save in turn (the catch-up pull, the id block, the checked commit and its
// resends, what follows the commit), and the link either back at once or gone until the user's work is done.
// The user does what the device said: saves again when told it was not saved, checks the device when told
// to check, and leaves it when told it completes by itself. Afterwards the act stands on the server exactly
// once, nothing is listed, and a "not saved" was never said of a save the server held.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "app/tests/once_only_acts.h"
#include "company/linking/connection_status.h"
#include "core/errors/errors.h"
#include "database/testing/manual_clock.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/fault_proxy.h"
#include "dataserver/testing/synced_devices.h"
#include "dataserver/testing/test_server.h"
#include "dataserver/data_server.h"
#include "health/clinic/patient_store.h"
#include "health/testing/health_fixture.h"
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
    std::int64_t skipped = 0;  // numbers of a series drawn and never given
};

// The user does what the device said (`said`, "" for "ok"): saves again when told it was not saved, checks
// the device when told to check. Then `mendLink` mends the link, the device links back and catches up, and
// the server is read: the act stands once wherever the user was told it would, never twice, and a "not
// saved" was never said of an act the server held.
void judgeTry(const World& world, SyncedDevices& devices, const Device& e, const std::string& said, const std::string& where,
              const std::function<void()>& mendLink, Tally& tally) {
    ++tally.tries;
    const Told told = toldBy(said);
    if (told == Told::notSaved && world.count(*devices.direct) != 0) {
        ++tally.untrue;
        ADD_FAILURE() << "told not saved while the server holds it: " << where;
    }
    bool again = told == Told::notSaved;
    if (told == Told::check) again = world.count(*e) == 0;
    if (again) {
        try {
            world.act(e, 1);
        } catch (const std::exception& x) {
            ADD_FAILURE() << "the save made again failed: " << x.what() << " — " << where;
        }
    }
    mendLink();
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
}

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

// An act's company on a data server of its own, and the device that does the act, its copy taken.
struct Stage {
    // `keptConnections`: the link carries request after request on kept connections, as a real one does.
    Stage(const std::function<World()>& make, bool staleCopy, bool keptConnections = false) : world(make()), devices(world.file) {
        devices.direct->execute("INSERT OR IGNORE INTO users (id, username, password_hash) VALUES (1, 'user1', 'x')");
        devices.proxy.keepConnections(keptConnections);
        e = devices.device(1, true, time.clock());
        if (staleCopy) time.advance(SyncedDatabase::kCopyFreshFor + std::chrono::seconds(1));
    }
    World world;
    SyncedDevices devices;
    ManualClock time;
    Device e;
};

// How many requests the save sends from the first save on when every reply comes back: one try loses the
// reply of each in turn. What goes before the lost reply goes through as it would with nothing lost, so the
// count holds for every way the link goes after it; it is counted once for each act, state of the copy and
// kind of link.
int requestsOfTheSave(const char* name, const std::function<World()>& make, bool staleCopy, bool keptConnections = false) {
    static std::map<std::tuple<std::string, bool, bool>, int> counted;
    const auto key = std::make_tuple(std::string(name), staleCopy, keptConnections);
    if (const auto known = counted.find(key); known != counted.end()) return known->second;
    Stage stage(make, staleCopy, keptConnections);
    auto sent = std::make_shared<std::atomic<int>>(0);
    stage.devices.proxy.rule([sent](const FaultProxy::Request&, std::size_t) {
        ++*sent;
        return FaultProxy::Action::forward;
    });
    try {
        stage.world.act(stage.e, 0);
    } catch (const std::exception& x) {
        ADD_FAILURE() << name << ": the save failed with every reply back: " << x.what();
    }
    stage.devices.mend();
    return counted[key] = sent->load();
}

// One try: the reply of request `step` (counted from 0 over every request the device sends from the first
// save on) is lost, and the link goes on as the try says. True when that request was sent (false: the save
// has no such step).
bool lostAtStep(const StepAct& actCase, int step, const Try& how, Tally& tally) {
    const After after = how.after;
    Stage stage(actCase.make, how.staleCopy);
    World& world = stage.world;
    SyncedDevices& devices = stage.devices;
    const Device& e = stage.e;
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
    const std::string where = std::string(actCase.name) + (how.staleCopy ? ", its copy stale" : "") + ", the reply of " + lostPath +
                              " (request " + std::to_string(step) + ") lost" + (how.arrived ? " after the server ran it" : " before it arrived") +
                              "; the device said: " + (said.empty() ? "ok" : said);
    judgeTry(world, devices, e, said, where, [&] {
        if (after != After::goneLossyReturn) return devices.mend();
        // The rule outlives this block (the proxy's thread calls it while the link comes back): it owns its flag.
        auto once = std::make_shared<std::atomic<bool>>(false);
        devices.proxy.rule([once](const FaultProxy::Request&, std::size_t) {
            return once->exchange(true) ? FaultProxy::Action::forward : FaultProxy::Action::dropAfterForwarding;
        });
    }, tally);
    return true;
}

class LostReplyStepsTest : public ::testing::TestWithParam<std::tuple<StepAct, Mode>> {};

TEST_P(LostReplyStepsTest, TheActStandsOnceAndTheUserIsToldTheTruthWhicheverReplyIsLost) {
    const auto& [actCase, mode] = GetParam();
    Tally tally;
    for (const bool stale : {false, true}) {
        const int requests = requestsOfTheSave(actCase.name, actCase.make, stale);
        EXPECT_LT(requests, 60) << "the save sends no end of requests";
        EXPECT_GE(requests, 1) << "the save sent nothing to the server";
        for (const bool arrived : {true, false})
            for (int step = 0; step < std::min(requests, 60); ++step)
                EXPECT_TRUE(lostAtStep(actCase, step, Try{mode.after, stale, arrived}, tally))
                    << "request " << step << " of the " << requests << " the save sends was not sent" << (stale ? ", its copy stale" : "");
    }
    std::cout << actCase.name << " " << mode.name << ": " << tally.tries << " tries, " << tally.doubled << " doubled, " << tally.untrue
              << " told untrue\n";
    EXPECT_EQ(tally.doubled, 0);
    EXPECT_EQ(tally.untrue, 0);
}

INSTANTIATE_TEST_SUITE_P(Acts, LostReplyStepsTest, ::testing::Combine(::testing::ValuesIn(kStepActs), ::testing::ValuesIn(kModes)),
                         [](const auto& info) { return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name; });

// ---- the lost reply and what the link does next --------------------------------------------------------
//
// The link carries request after request on kept connections, as a real one does, so that when the one that
// carried the save dies the HTTP client sends the request again on a fresh connection by itself, and what that
// fresh connection meets (a refused connection, a silent server) is the last thing it reports. How long the
// fault lasts is counted on the device's own clock, which only its waits before a resend move: the link comes
// back when those waits have added up to the fault's length.

// A new patient's file, numbered from the server's series ("2500" is on file): it must stand once, and the
// series must go on with no number drawn and never given.
World patientFileNumber() {
    auto file = std::make_shared<testing::HealthCompany>();
    file->addPatient("2500");
    const HealthContext base = file->context();
    file->db().close();
    World w;
    w.file = file->path();
    w.act = [base](const Device& device, int) {
        HealthContext context = base;
        context.gateway = device;
        Patient p;
        p.name = "نورة";
        PatientStore(context).savePatient(p);
    };
    w.count = [](DataGateway& db) { return queryInt(db, "SELECT COUNT(*) FROM patients WHERE name = 'نورة'"); };
    w.keep = file;
    return w;
}

// The numbers of the file series between the first and the last given that no file holds.
std::int64_t fileNumbersSkipped(DataGateway& server) {
    return queryInt(server,
                    "SELECT COALESCE(MAX(CAST(file_no AS INTEGER)) - MIN(CAST(file_no AS INTEGER)) + 1 - COUNT(*), 0) FROM patients "
                    "WHERE file_no <> '' AND file_no NOT GLOB '*[^0-9]*'");
}

struct FollowedAct {
    const char* name;
    std::function<World()> make;
    bool numbered = false;  // draws from a number series the server keeps
};

const FollowedAct kFollowedActs[] = {
    {"SaleScreenCashSale", screenCashSale}, {"TillSale", tillSale},         {"RestaurantBillPaid", restaurantOrderPaid},
    {"RentInvoiced", rentInvoiced},         {"HotelCheckOut", hotelCheckOut}, {"PatientFileNumber", patientFileNumber, true},
};

void PrintTo(const FollowedAct& a, std::ostream* out) { *out << a.name; }

enum class Follow {
    back,     // the fresh connection goes through at once
    refused,  // every connection is refused for the fault's length
    silent,   // connections are taken and nothing answers for the fault's length
    gone      // refused until the user's work is done
};

struct FollowCase {
    const char* name;
    Follow follow;
    std::chrono::milliseconds lasting{0};
};

const FollowCase kFollows[] = {{"LinkBackAtOnce", Follow::back},
                               {"Refused200ms", Follow::refused, std::chrono::milliseconds(200)},
                               {"Refused1s", Follow::refused, std::chrono::seconds(1)},
                               {"Refused5s", Follow::refused, std::chrono::seconds(5)},
                               {"Silent8s", Follow::silent, std::chrono::seconds(8)},
                               {"LinkGone", Follow::gone}};

void PrintTo(const FollowCase& f, std::ostream* out) { *out << f.name; }

// What the fault has done so far; the proxy's threads and the device's waits share it.
struct LinkFault {
    std::mutex mutex;  // guards everything below
    int index = 0;
    bool lost = false;
    std::string lostPath;
    std::chrono::milliseconds lasted{0};
    bool over = false;
};

// One try: the reply of request `step` (counted from 0 over every request the device sends from the first
// save on) is lost after the server ran it, and the link then does what `follow` says. False when the save
// sends no such request.
bool lostThenFollowed(const FollowedAct& actCase, int step, const FollowCase& follow, Tally& tally) {
    World world = actCase.make();
    SyncedDevices devices(world.file);
    devices.direct->execute("INSERT OR IGNORE INTO users (id, username, password_hash) VALUES (1, 'user1', 'x')");
    devices.proxy.keepConnections(true);
    if (follow.follow == Follow::silent) devices.proxy.hold();
    auto fault = std::make_shared<LinkFault>();
    ManualClock time;
    FaultProxy& proxy = devices.proxy;
    auto waited = [fault, time, follow, &proxy](std::chrono::milliseconds wait) {
        ManualClock moved = time;
        moved.advance(wait);
        std::lock_guard lock(fault->mutex);
        if (!fault->lost || fault->over) return;
        fault->lasted += wait;
        if (follow.follow == Follow::gone || fault->lasted < follow.lasting) return;
        fault->over = true;
        if (follow.follow == Follow::refused) proxy.link();
        if (follow.follow == Follow::silent) proxy.release();
    };
    // A silent link is left by the request's own time limit.
    const std::optional<std::chrono::milliseconds> limit =
        follow.follow == Follow::silent ? std::optional<std::chrono::milliseconds>(std::chrono::seconds(1)) : std::nullopt;
    const Device e = devices.device(1, true, time.clock(), waited, limit);
    proxy.rule([fault, step, follow](const FaultProxy::Request& r, std::size_t) {
        std::lock_guard lock(fault->mutex);
        const int n = fault->index++;
        if (n == step) {
            fault->lostPath = r.method + " " + r.path;
            fault->lost = true;
            switch (follow.follow) {
            case Follow::back: return FaultProxy::Action::dropAfterForwarding;
            case Follow::silent: return FaultProxy::Action::holdAfterForwarding;
            case Follow::refused:
            case Follow::gone: return FaultProxy::Action::cutAfterForwarding;
            }
        }
        if (fault->lost && !fault->over && follow.follow == Follow::silent) return FaultProxy::Action::holdAfterForwarding;
        return FaultProxy::Action::forward;
    });
    std::string said;
    try {
        world.act(e, 0);
    } catch (const std::exception& x) {
        said = x.what();
    }
    std::string lostPath;
    {
        std::lock_guard lock(fault->mutex);
        if (!fault->lost) {
            devices.mend();
            return false;
        }
        lostPath = fault->lostPath;
    }
    const std::string where = std::string(actCase.name) + ", " + follow.name + ", the reply of " + lostPath + " (request " +
                              std::to_string(step) + ") lost after the server ran it; the device said: " + (said.empty() ? "ok" : said);
    judgeTry(world, devices, e, said, where, [&] {
        devices.mend();
        proxy.link();
        proxy.release();
    }, tally);
    if (actCase.numbered) {
        // The next file, online again, follows the series.
        try {
            world.act(e, 2);
        } catch (const std::exception& x) {
            ADD_FAILURE() << "the next file failed: " << x.what() << " — " << where;
        }
        const std::int64_t skipped = fileNumbersSkipped(*devices.direct);
        tally.skipped += skipped;
        EXPECT_EQ(skipped, 0) << "numbers drawn and never given: " << where;
    }
    return true;
}

class LostReplyFollowedTest : public ::testing::TestWithParam<std::tuple<FollowedAct, FollowCase>> {};

TEST_P(LostReplyFollowedTest, WhateverTheLinkDoesAfterALostReplyTheActStandsOnceAndTheUserIsToldTheTruth) {
    const auto& [actCase, follow] = GetParam();
    Tally tally;
    const int requests = requestsOfTheSave(actCase.name, actCase.make, false, true);
    EXPECT_LT(requests, 60) << "the save sends no end of requests";
    EXPECT_GE(requests, 1) << "the save sent nothing to the server";
    for (int step = 0; step < std::min(requests, 60); ++step)
        EXPECT_TRUE(lostThenFollowed(actCase, step, follow, tally)) << "request " << step << " of the " << requests << " the save sends was not sent";
    std::cout << actCase.name << " " << follow.name << ": " << tally.tries << " tries, " << tally.doubled << " doubled, " << tally.untrue
              << " told untrue, " << tally.skipped << " numbers skipped\n";
    EXPECT_EQ(tally.doubled, 0);
    EXPECT_EQ(tally.untrue, 0);
    EXPECT_EQ(tally.skipped, 0);
}

INSTANTIATE_TEST_SUITE_P(Acts, LostReplyFollowedTest, ::testing::Combine(::testing::ValuesIn(kFollowedActs), ::testing::ValuesIn(kFollows)),
                         [](const auto& info) { return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name; });

// ---- a silent link: the save says that it waits, and the clerk goes on with the copy ----------------------

struct SilentCase {
    const char* name;
    FaultProxy::Action commit;  // how the proxy holds the till sale's checked commit
};

const SilentCase kSilentCases[] = {{"AfterTheServerRanIt", FaultProxy::Action::holdAfterForwarding},
                                   {"BeforeItReachedTheServer", FaultProxy::Action::holdBeforeForwarding}};

void PrintTo(const SilentCase& c, std::ostream* out) { *out << c.name; }

class SilentLinkTest : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentLinkTest, AWaitingSaveSaysSoAndTheClerkGoesOnWithTheCopy) {
    World world = tillSale();
    SyncedDevices devices(world.file);
    devices.direct->execute("INSERT OR IGNORE INTO users (id, username, password_hash) VALUES (1, 'user1', 'x')");
    ManualClock time;
    const Device e = devices.device(1, true, time.clock());
    devices.proxy.hold();
    auto commits = std::make_shared<std::atomic<int>>(0);
    devices.proxy.rule([commits, held = GetParam().commit](const FaultProxy::Request& r, std::size_t) {
        if (r.path != "/api/commit") return FaultProxy::Action::forward;
        return commits->fetch_add(1) == 0 ? held : FaultProxy::Action::forward;
    });
    auto save = std::async(std::launch::async, [&] {
        try {
            world.act(e, 0);
            return std::string();
        } catch (const std::exception& x) {
            return std::string(x.what());
        }
    });
    // The status is told from the waiting request's own thread once the device's clock has moved on.
    std::promise<SyncStatus> waited;
    auto firstWaiting = std::make_shared<std::atomic<bool>>(false);
    const int listener = e->addSyncStatusListener([&waited, firstWaiting](const SyncStatus& s) {
        if (s.waitingForServer && !firstWaiting->exchange(true)) waited.set_value(s);
    });
    ASSERT_TRUE(devices.proxy.waitForCount("/api/commit", 1));
    e->syncTick();
    EXPECT_FALSE(e->syncStatus().waitingForServer) << "said to wait before it waited";
    time.advance(SyncedDatabase::kWaitSaidAfter);
    const SyncStatus waiting = waited.get_future().get();
    e->removeSyncStatusListener(listener);
    ASSERT_TRUE(waiting.waitingForServer) << "the save waits without a word";
    EXPECT_NE(waiting.waitingForServer->find("لا يردّ"), std::string::npos) << *waiting.waitingForServer;
    const ConnectionStatusView bar = connectionStatusView(waiting, std::nullopt);
    EXPECT_EQ(bar.text, *waiting.waitingForServer);
    EXPECT_TRUE(bar.goOnWithCopy) << "the bar offers to go on with the copy";

    e->goOnWithCopy();
    const std::string said = save.get();
    const Told told = toldBy(said);
    EXPECT_TRUE(told == Told::saved || told == Told::leaveIt) << "a sale that may stand is not told otherwise: " << said;
    EXPECT_FALSE(e->online()) << "the device works on its copy";
    EXPECT_FALSE(e->syncStatus().waitingForServer);
    EXPECT_FALSE(connectionStatusView(e->syncStatus(), std::nullopt).goOnWithCopy);
    // The clerk goes on with the next customer's sale while the link is still silent.
    world.act(e, 2);

    devices.proxy.release();
    devices.mend();
    ASSERT_TRUE(linkBack(*e));
    ASSERT_TRUE(catchUp(*e));
    EXPECT_EQ(world.count(*devices.direct), 1) << "the sale the clerk left stands once";
    EXPECT_EQ(queryInt(*devices.direct, "SELECT COUNT(*) FROM pos_cart_commits"), 2) << "and the next one beside it";
    EXPECT_EQ(queryInt(*devices.direct, "SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open' AND tbl <> 'sequences'"), 0)
        << devices.conflicts();
    EXPECT_EQ(queryInt(*devices.direct, "SELECT CAST(ROUND(COALESCE(SUM(debit) - SUM(credit), 0) * 100) AS INTEGER) FROM journal_lines"), 0);
}

INSTANTIATE_TEST_SUITE_P(Holds, SilentLinkTest, ::testing::ValuesIn(kSilentCases), [](const auto& info) { return std::string(info.param.name); });

// The company's key taken off the server while the device is online (a new connection link was issued),
// before the act or as its checked commit travels: the act says what to do about the key, as the status bar
// does, not a status number, and nothing of it stands.
const StepAct kKeyActs[] = {
    {"SaleScreenCashSale", screenCashSale}, {"TillSale", tillSale},           {"RestaurantBillPaid", restaurantOrderPaid},
    {"RentInvoiced", rentInvoiced},         {"HotelCheckOut", hotelCheckOut},   {"HotelCheckIn", hotelCheckIn},
    {"PharmacyDispense", pharmacyDispense},
};

struct KeyReplaced {
    const char* name;
    bool asTheCommitTravels;  // else before the act
};

const KeyReplaced kKeyReplaced[] = {{"BeforeTheAct", false}, {"AsTheCommitTravels", true}};

void PrintTo(const KeyReplaced& k, std::ostream* out) { *out << k.name; }

class RevokedKeyTest : public ::testing::TestWithParam<std::tuple<StepAct, KeyReplaced>> {};

TEST_P(RevokedKeyTest, AnActAfterTheKeyWasRevokedSaysTheKeysSentence) {
    const auto& [actCase, when] = GetParam();
    World world = actCase.make();
    SyncedDevices devices(world.file);
    devices.direct->execute("INSERT OR IGNORE INTO users (id, username, password_hash) VALUES (1, 'user1', 'x')");
    // Straight to the server when nothing needs the proxy, so that the link keeps its connections as in use.
    const Device e = devices.device(1, when.asTheCommitTravels);
    const std::int64_t before = world.count(*devices.direct);
    auto replaceKey = [&devices] {
        devices.server.server().setKeys(
            {{TestDataServer::kOtherCompany, dataserver::keyDigestHex(TestDataServer::kOtherKey), dataserver::SchemaRight::any}});
    };
    auto commits = std::make_shared<std::atomic<int>>(0);
    if (when.asTheCommitTravels) {
        devices.proxy.rule([commits, replaceKey](const FaultProxy::Request& r, std::size_t) {
            if (r.path == "/api/commit" && commits->fetch_add(1) == 0) replaceKey();
            return FaultProxy::Action::forward;
        });
    } else {
        replaceKey();
    }
    std::string said;
    try {
        world.act(e, 0);
    } catch (const std::exception& x) {
        said = x.what();
    }
    if (when.asTheCommitTravels) EXPECT_GE(commits->load(), 1) << "the act went as a checked commit";
    EXPECT_NE(said.find("وصل الخادمَ وردّ المفتاح (401)"), std::string::npos) << said;
    EXPECT_NE(said.find("انسخ «رابط الاتصال» من جديد"), std::string::npos) << said;
    EXPECT_EQ(said.find("الخادم أعاد الحالة"), std::string::npos) << said;
    EXPECT_TRUE(e->online()) << "a revoked key is no lost link";
    devices.mend();
    devices.server.server().setKeys({{TestDataServer::kCompany, dataserver::keyDigestHex(TestDataServer::kKey), dataserver::SchemaRight::any}});
    EXPECT_EQ(world.count(*devices.direct), before);
}

INSTANTIATE_TEST_SUITE_P(Acts, RevokedKeyTest, ::testing::Combine(::testing::ValuesIn(kKeyActs), ::testing::ValuesIn(kKeyReplaced)),
                         [](const auto& info) { return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name; });

}  // namespace
}  // namespace tesvar
