// The hotel's acts that happen once, from two desks through the fault proxy: both online at the same moment,
// one desk cut off, or both cut off and linked back over a link that loses replies. The last room is sold
// once and a night is audited once; the other desk's act is refused whole (no second stay, no night charged
// twice, no second day row) and listed for the user by its record, and nothing else of its work is lost.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/link_cases.h"
#include "dataserver/testing/synced_devices.h"
#include "hotel/folio/folio_service.h"
#include "hotel/folio/reservation_folio_state.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"
#include "tourism/queue/gov_reporting_service.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::Link;
using testing::SyncedDevices;

std::shared_ptr<DataGateway> unownedDesk(DataGateway& gateway) {
    return std::shared_ptr<DataGateway>(&gateway, [](DataGateway*) {});
}

using OnceCase = testing::LinkCase;


class HotelOnceTest : public ::testing::TestWithParam<OnceCase> {
protected:
    // The company file on the server, and two desks on it.
    void start() {
        hotel.db().close();
        devices = std::make_unique<SyncedDevices>(hotel.path());
        for (int n = 0; n < 2; ++n) gateways[n] = devices->device(n + 1);
    }
    std::int64_t serverInt(const std::string& sql, const Args& args = {}) { return queryInt(*devices->direct, sql, args); }
    void expectListed(const std::string& table, const std::string& words) {
        const std::string open = "SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'";
        if (GetParam().link == Link::bothOnline) {
            EXPECT_EQ(serverInt(open), 0);
            return;
        }
        EXPECT_EQ(serverInt(open + " AND tbl = ? AND kind = 'error' AND instr(server, ?) > 0", {table, words}), 1);
        EXPECT_EQ(serverInt(open), 1) << "only the refused act is listed" << devices->conflicts();
    }
    void expectBalancedBooks() {
        EXPECT_EQ(serverInt("SELECT CAST(ROUND(COALESCE(SUM(debit) - SUM(credit), 0) * 100) AS INTEGER) FROM journal_lines"), 0);
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM journal_lines WHERE journal_id NOT IN (SELECT id FROM journals)"), 0);
        EXPECT_EQ(serverInt("SELECT COUNT(*) - COUNT(DISTINCT kind || '/' || doc_no) FROM invoices"), 0);
    }

    HotelFixture hotel;
    std::unique_ptr<SyncedDevices> devices;
    std::shared_ptr<SyncedDatabase> gateways[2];
};

TEST_P(HotelOnceTest, TheLastRoomIsSoldOnce) {
    const std::int64_t type = hotel.addRoomType("STD", 300);
    hotel.addRoom("204", type);
    const std::int64_t other = hotel.addRoomType("DLX", 500);
    hotel.addRoom("301", other);
    const std::int64_t guest = hotel.addGuest("أحمد");
    start();
    const int sold = testing::bothDo(
        *devices, gateways, GetParam().link,
        [&](std::size_t i) {
            ReservationService service(hotel.contextOn(unownedDesk(*gateways[i])));
            Reservation r{.guest_id = guest, .type_id = type, .arrival = "2024-03-05", .departure = "2024-03-07"};
            service.saveReservation(r, 1);
        },
        [&] {
            // Another room type the cut-off desk sells meanwhile: it arrives.
            ReservationService service(hotel.contextOn(unownedDesk(*gateways[1])));
            Reservation r{.guest_id = guest, .type_id = other, .arrival = "2024-03-05", .departure = "2024-03-07"};
            service.saveReservation(r, 1);
        });
    if (GetParam().link == Link::bothOnline) EXPECT_EQ(sold, 1) << "both desks sold the last room";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_reservations WHERE type_id = ?", {type}), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_folios f JOIN htl_reservations r ON r.id = f.res_id WHERE r.type_id = ?", {type}), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_folios WHERE res_id NOT IN (SELECT id FROM htl_reservations)"), 0);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_changes WHERE res_id NOT IN (SELECT id FROM htl_reservations)"), 0);
    if (GetParam().link != Link::bothOnline)
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_reservations WHERE type_id = ?", {other}), 1) << "the other work was lost";
    expectListed("htl_room_types", "بيعت مرتين");
}

TEST_P(HotelOnceTest, ANightIsAuditedOnce) {
    testing::seedCompany(hotel);
    const testing::NightAuditExample e = testing::buildNightAuditExample(hotel);
    // The items the fees sell and the guest accounts' partner are made before the desks take their copies:
    // master data made on two cut-off desks at once is another matter than the act.
    HotelSetupService(hotel.context()).ensureTransactionCodeItems(HotelActor::system);
    FolioService(hotel.context()).guestAccountsPartner();
    start();
    const auto audit = [&](DataGateway& db) {
        const HotelContext context = hotel.contextOn(unownedDesk(db));
        return NightAuditService(context, std::make_shared<GovReportingService>(context.gateway, *context.settings, context.clock));
    };
    const int audited =
        testing::bothDo(*devices, gateways, GetParam().link, [&](std::size_t i) { audit(*gateways[i]).runNightAudit("2024-03-07"); });
    if (GetParam().link == Link::bothOnline) EXPECT_EQ(audited, 1) << "both desks audited the night";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_audit_days WHERE biz_date = '2024-03-07'"), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_folio_lines WHERE by_audit = 1 AND biz_date = '2024-03-07'"), 4)
        << "R1's night and breakfast, R2's night, R5's fee — once each";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM invoices"), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_gov_queue WHERE target = 'tourism'"), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_reservations WHERE status = 'no_show'"), 2);
    (void)e;
    expectBalancedBooks();
    expectListed("htl_audit_days", "جرى مرتين");
}

// A desk whose audit went out and never came back (every reply lost) takes it as done and goes on apart;
// meanwhile the other desk audits the night. When the first desk links back the server refuses its audit:
// nothing of it arrives, and the refusal is listed under the night for the clerk to see.
TEST_P(HotelOnceTest, AnAuditWhoseFateWasUnknownAndThatTheServerRefusedIsListed) {
    if (GetParam().link != Link::bothOnline) GTEST_SKIP() << "the audit goes out from a desk that is online";
    testing::seedCompany(hotel);
    testing::buildNightAuditExample(hotel);
    HotelSetupService(hotel.context()).ensureTransactionCodeItems(HotelActor::system);
    FolioService(hotel.context()).guestAccountsPartner();
    start();
    const auto audit = [&](DataGateway& db) {
        const HotelContext context = hotel.contextOn(unownedDesk(db));
        return NightAuditService(context, std::make_shared<GovReportingService>(context.gateway, *context.settings, context.clock));
    };
    // Every commit of the second desk reaches the proxy whole and is never answered.
    devices->proxy.rule([](const testing::FaultProxy::Request& r, std::size_t) {
        return r.path == "/api/commit" ? testing::FaultProxy::Action::dropBeforeForwarding : testing::FaultProxy::Action::forward;
    });
    audit(*gateways[1]).runNightAudit("2024-03-07");
    devices->mend();
    ASSERT_FALSE(gateways[1]->online()) << "the audit was carried into the desk's work apart";
    audit(*gateways[0]).runNightAudit("2024-03-07");
    ASSERT_TRUE(testing::linkBack(*gateways[1]));
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_audit_days WHERE biz_date = '2024-03-07'"), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_folio_lines WHERE by_audit = 1 AND biz_date = '2024-03-07'"), 4);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM invoices"), 1);
    expectBalancedBooks();
    const std::string open = "SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'";
    EXPECT_EQ(serverInt(open + " AND tbl = 'htl_audit_days' AND kind = 'error' AND instr(server, 'جرى مرتين') > 0"), 1)
        << devices->conflicts();
    EXPECT_EQ(serverInt(open), 1) << devices->conflicts();
}

// A stay in the house with a breakfast on its window, the items the folio sells made before the desks take
// their copies.
struct FolioOnDesks {
    std::int64_t stay = 0, line = 0, window = 0;
};

FolioOnDesks stayWithABreakfast(HotelFixture& hotel) {
    testing::seedCompany(hotel);
    hotel.setBusinessDate("2024-03-05");
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t room = hotel.addRoom("101", type);
    FolioOnDesks f;
    f.stay = hotel.addStay({.guest = "منصور", .status = "in_house", .typeId = type, .roomId = room, .arrival = "2024-03-02",
                            .departure = "2024-03-08"});
    HotelSetupService(hotel.context()).ensureTransactionCodeItems(HotelActor::system);
    FolioService(hotel.context()).guestAccountsPartner();
    f.line = FolioService(hotel.context()).postCharge(HotelSetupService(hotel.context()).transactionCodeByCode("BRKF"), f.stay, 50, {});
    f.window = queryInt(hotel.db(), "SELECT id FROM htl_folios WHERE res_id = ? AND win = 1", {f.stay});
    return f;
}

TEST_P(HotelOnceTest, AFolioLineIsCorrectedOnce) {
    const FolioOnDesks f = stayWithABreakfast(hotel);
    start();
    const int done = testing::bothDo(*devices, gateways, GetParam().link, [&](std::size_t i) {
        HotelContext desk = hotel.contextOn(unownedDesk(*gateways[i]));
        desk.hasPermission = [](std::string_view) { return true; };  // the correction's own right too
        FolioService(desk).correctFolioLine(f.line, "خطأ");
    });
    if (GetParam().link == Link::bothOnline) EXPECT_EQ(done, 1) << "both desks reversed the line";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_folio_lines WHERE void_of = ?", {f.line}), 1);
    EXPECT_EQ(serverInt("SELECT voided FROM htl_folio_lines WHERE id = ?", {f.line}), 1);
    EXPECT_EQ(serverInt("SELECT CAST(ROUND(SUM(total) * 100) AS INTEGER) FROM htl_folio_lines WHERE folio_id = ?", {f.window}), 0)
        << "the breakfast and its one reversal";
    expectBalancedBooks();
    expectListed("htl_reservations", "جرى مرتين");
}

TEST_P(HotelOnceTest, AWindowIsInvoicedOnce) {
    const FolioOnDesks f = stayWithABreakfast(hotel);
    start();
    const int done = testing::bothDo(*devices, gateways, GetParam().link, [&](std::size_t i) {
        FolioService(hotel.contextOn(unownedDesk(*gateways[i]))).invoiceFolioWindow(f.window, HotelActor::system);
    });
    if (GetParam().link == Link::bothOnline) EXPECT_GE(done, 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1) << devices->conflicts();
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_folio_lines l JOIN invoices i ON i.id = l.invoice_id WHERE l.id = ?", {f.line}), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM stock_moves WHERE doc_id NOT IN (SELECT id FROM invoices)"), 0);
    expectBalancedBooks();
    expectListed("htl_reservations", "فُوتر مرتين");
}

// Two desks add a window to one stay and post a breakfast on it, at once or cut off: each gets a window of its
// own, and its breakfast stays on it. Online the numbers go on after the stay's window 1 (2 and 3); a desk cut
// off numbers its window above every online number, with the window's own id, which no other desk can give.
TEST_P(HotelOnceTest, WindowsAddedOnTwoDesksKeepTheirOwnNumbers) {
    const FolioOnDesks f = stayWithABreakfast(hotel);
    const TransactionCode breakfast = HotelSetupService(hotel.context()).transactionCodeByCode("BRKF");
    start();
    std::int64_t numbers[2] = {};
    std::int64_t lines[2] = {};
    const int done = testing::bothDo(*devices, gateways, GetParam().link, [&](std::size_t i) {
        HotelContext desk = hotel.contextOn(unownedDesk(*gateways[i]));
        desk.hasPermission = [](std::string_view) { return true; };
        numbers[i] = folioAddWindow(desk, f.stay);
        ChargeOptions options;
        options.window = numbers[i];
        lines[i] = FolioService(desk).postCharge(breakfast, f.stay, i == 0 ? 30 : 40, options);
    });
    EXPECT_EQ(done, 2);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_folios WHERE res_id = ?", {f.stay}), 3) << devices->conflicts();
    EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT win) FROM htl_folios WHERE res_id = ?", {f.stay}), 3) << "a number given twice";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices->conflicts();
    EXPECT_NE(numbers[0], numbers[1]);
    const bool apart[2] = {GetParam().link == Link::bothOffline, GetParam().link != Link::bothOnline};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::int64_t window = serverInt("SELECT COALESCE(MAX(id), 0) FROM htl_folios WHERE res_id = ? AND win = ?", {f.stay, numbers[i]});
        ASSERT_GT(window, 0) << "desk " << i << ": its window is not on the server under " << numbers[i];
        if (apart[i]) {
            EXPECT_EQ(numbers[i], kApartWindowBase + window) << "desk " << i;
        } else {
            EXPECT_TRUE(numbers[i] == 2 || numbers[i] == 3) << "desk " << i << ": " << numbers[i];
        }
        EXPECT_EQ(serverInt("SELECT folio_id FROM htl_folio_lines WHERE id = ?", {lines[i]}), window)
            << "desk " << i << ": its breakfast left its window";
    }
    if (GetParam().link == Link::secondOffline) EXPECT_EQ(numbers[0], 2) << "alone online, the very next number";
    expectBalancedBooks();
    // Back online a desk numbers after the stay's online windows, below the numbers given apart.
    HotelContext later = hotel.contextOn(unownedDesk(*gateways[1]));
    later.hasPermission = [](std::string_view) { return true; };
    const std::int64_t next = folioAddWindow(later, f.stay);
    EXPECT_EQ(next, serverInt("SELECT MAX(win) FROM htl_folios WHERE res_id = ? AND win < ? AND win <> ?", {f.stay, kApartWindowBase, next}) + 1);
}

// Two desks post a breakfast on a window the stay does not have yet, at once or cut off: the stay's window 1
// (a stay left without one) by its routing, or a window 3 asked for by number. Online the window is made
// once and both breakfasts land on it; a desk cut off makes a window of its own numbered by its id. Either
// way no window is refused at replay and no breakfast leaves the stay.
struct MissingWindowCase {
    const char* name;
    std::int64_t window;
};

TEST_P(HotelOnceTest, AWindowAskedForByNumberIsMadeOnce) {
    const FolioOnDesks f = stayWithABreakfast(hotel);
    const TransactionCode breakfast = HotelSetupService(hotel.context()).transactionCodeByCode("BRKF");
    const std::int64_t type = queryInt(hotel.db(), "SELECT type_id FROM htl_reservations WHERE id = ?", {f.stay});
    const std::int64_t room = hotel.addRoom("102", type);
    const std::int64_t bare = hotel.addStay({.guest = "سالم", .status = "in_house", .typeId = type, .roomId = room,
                                             .arrival = "2024-03-02", .departure = "2024-03-08"});
    hotel.db().execute("DELETE FROM htl_folios WHERE res_id = ?", {bare});
    start();
    for (const MissingWindowCase c : {MissingWindowCase{"window 1 of a stay without windows", 1},
                                      MissingWindowCase{"window 3 by number", 3}}) {
        SCOPED_TRACE(c.name);
        const std::int64_t stay = c.window == 1 ? bare : f.stay;
        const std::int64_t before = serverInt("SELECT COUNT(*) FROM htl_folios WHERE res_id = ?", {stay});
        std::int64_t lines[2] = {};
        const int done = testing::bothDo(*devices, gateways, GetParam().link, [&](std::size_t i) {
            HotelContext desk = hotel.contextOn(unownedDesk(*gateways[i]));
            desk.hasPermission = [](std::string_view) { return true; };
            ChargeOptions options;
            if (c.window != 1) options.window = c.window;
            lines[i] = FolioService(desk).postCharge(breakfast, stay, i == 0 ? 30 : 40, options);
        });
        EXPECT_EQ(done, 2) << "a desk's breakfast was refused";
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices->conflicts();
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_folio_lines WHERE folio_id NOT IN (SELECT id FROM htl_folios)"), 0)
            << "a breakfast left without its window";
        const bool apart[2] = {GetParam().link == Link::bothOffline, GetParam().link != Link::bothOnline};
        for (std::size_t i = 0; i < 2; ++i) {
            const Rows on = devices->direct->query(
                "SELECT f.win, f.id FROM htl_folio_lines l JOIN htl_folios f ON f.id = l.folio_id WHERE l.id = ? AND f.res_id = ?",
                {lines[i], stay});
            ASSERT_EQ(on.size(), 1u) << "desk " << i << ": its breakfast is not on the stay";
            if (apart[i])
                EXPECT_EQ(on.front().integer("win"), kApartWindowBase + on.front().integer("id")) << "desk " << i;
            else
                EXPECT_EQ(on.front().integer("win"), c.window) << "desk " << i;
        }
        const std::int64_t made = serverInt("SELECT COUNT(*) FROM htl_folios WHERE res_id = ?", {stay}) - before;
        EXPECT_EQ(made, GetParam().link == Link::bothOnline ? 1 : 2) << "windows made";
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_folios WHERE res_id = ? AND win = ?", {stay, c.window}),
                  GetParam().link == Link::bothOffline ? 0 : 1)
            << "the window of that number, made by the desk online";
    }
    expectBalancedBooks();
}

// A stay leaves once: its room made dirty once, its departure logged and reported to the ministry queue once.
TEST_P(HotelOnceTest, AStayChecksOutOnce) {
    testing::seedCompany(hotel);
    hotel.setBusinessDate("2024-03-05");
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t room = hotel.addRoom("101", type);
    // A stay at no charge due out today: nothing stands between it and its departure.
    const std::int64_t stay = hotel.addStay({.guest = "منصور", .status = "in_house", .typeId = type, .roomId = room, .rate = 0,
                                             .rateFixed = true, .arrival = "2024-03-03", .departure = "2024-03-05"});
    HotelSetupService(hotel.context()).ensureTransactionCodeItems(HotelActor::system);
    start();
    class QueueRows : public HotelGuestReporting {
    public:
        void queueShomoosGuests(DataGateway& db, std::string_view event, std::int64_t reservationId) override {
            db.execute("INSERT INTO htl_gov_queue (target, event, res_id, created_at) VALUES ('shomoos', ?, ?, 'x')",
                       {std::string(event), reservationId});
        }
        void queueTourismDailyReport(DataGateway&, const std::string&) override {}
    };
    const int done = testing::bothDo(*devices, gateways, GetParam().link, [&](std::size_t i) {
        FrontDeskService(hotel.contextOn(unownedDesk(*gateways[i])), std::make_shared<QueueRows>()).checkOut(stay, false);
    });
    if (GetParam().link == Link::bothOnline) EXPECT_EQ(done, 1) << "both desks checked the stay out";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_reservations WHERE id = ? AND status = 'checked_out'", {stay}), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_changes WHERE res_id = ? AND action = 'checkout'", {stay}), 1);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_gov_queue WHERE res_id = ? AND event = 'checkout'", {stay}), 1);
    expectBalancedBooks();
    expectListed("htl_reservations", "غادر مرتين");
}

// Two desks put a line on windows a stay with a company does not have yet (2 and 3), at once or cut off:
// a breakfast posted on it, or a line of window 1 moved there. The company was given after the stay's window
// 1 was made, so it has no company window. One window at most is the company's, never both: online the one
// made first, and a desk cut off makes a guest window, since it cannot see the company window the other
// makes meanwhile. Each line stays on its own window and nothing is refused.
TEST_P(HotelOnceTest, AStayGetsOneCompanyWindow) {
    const FolioOnDesks f = stayWithABreakfast(hotel);
    const TransactionCode breakfast = HotelSetupService(hotel.context()).transactionCodeByCode("BRKF");
    const std::int64_t company = hotel.addCompany("شركة الأفق");
    const std::int64_t type = queryInt(hotel.db(), "SELECT type_id FROM htl_reservations WHERE id = ?", {f.stay});
    const std::int64_t moving = hotel.addStay({.guest = "سالم", .status = "in_house", .typeId = type, .roomId = hotel.addRoom("102", type),
                                               .arrival = "2024-03-02", .departure = "2024-03-08"});
    std::int64_t moved[2] = {};
    for (std::int64_t& line : moved) line = FolioService(hotel.context()).postCharge(breakfast, moving, 25, {});
    hotel.db().execute("UPDATE htl_reservations SET partner_id = ? WHERE id IN (?, ?)", {company, f.stay, moving});
    start();
    struct Act {
        const char* name;
        std::int64_t stay;
    };
    for (const Act act : {Act{"a breakfast posted on it", f.stay}, Act{"a line moved to it", moving}}) {
        SCOPED_TRACE(act.name);
        std::int64_t lines[2] = {};
        const int done = testing::bothDo(*devices, gateways, GetParam().link, [&](std::size_t i) {
            HotelContext desk = hotel.contextOn(unownedDesk(*gateways[i]));
            desk.hasPermission = [](std::string_view) { return true; };
            const auto window = static_cast<std::int64_t>(2 + i);
            if (act.stay == moving) {
                FolioService(desk).moveLineToWindow(moved[i], window);
                lines[i] = moved[i];
                return;
            }
            ChargeOptions options;
            options.window = window;
            lines[i] = FolioService(desk).postCharge(breakfast, act.stay, i == 0 ? 30 : 40, options);
        });
        EXPECT_EQ(done, 2);
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices->conflicts();
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_folios WHERE res_id = ?", {act.stay}), 3) << "a window lost";
        const bool apart[2] = {GetParam().link == Link::bothOffline, GetParam().link != Link::bothOnline};
        const std::int64_t companyWindows =
            serverInt("SELECT COUNT(*) FROM htl_folios WHERE res_id = ? AND payer = 'company'", {act.stay});
        EXPECT_EQ(companyWindows, apart[0] ? 0 : 1) << "company windows of the stay";
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_folios WHERE res_id = ? AND payer = 'company' AND partner_id = ?", {act.stay, company}),
                  companyWindows);
        for (std::size_t i = 0; i < 2; ++i) {
            const Rows on = devices->direct->query(
                "SELECT f.win, f.payer FROM htl_folio_lines l JOIN htl_folios f ON f.id = l.folio_id WHERE l.id = ? AND f.res_id = ?",
                {lines[i], act.stay});
            ASSERT_EQ(on.size(), 1u) << "desk " << i << ": its line is not on the stay";
            if (apart[i]) EXPECT_EQ(on.front().text("payer"), "guest") << "desk " << i << ": a window made apart";
            else EXPECT_EQ(on.front().integer("win"), static_cast<std::int64_t>(2 + i)) << "desk " << i;
        }
        if (GetParam().link == Link::secondOffline)
            EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_folios WHERE res_id = ? AND win = 2 AND payer = 'company'", {act.stay}), 1)
                << "alone online, the desk makes the company's window";
        EXPECT_EQ(serverInt("SELECT CAST(ROUND(SUM(total) * 100) AS INTEGER) FROM htl_folio_lines WHERE res_id = ?", {act.stay}),
                  act.stay == moving ? 5000 : 12000)
            << "a line lost or doubled";
    }
    expectBalancedBooks();
}

INSTANTIATE_TEST_SUITE_P(Links, HotelOnceTest, testing::everyLink(), testing::linkCaseName);

// Rooms of one type sold on desks that were all cut off, linked back in turn over a lossy link: as many
// stays arrive as there are rooms, whatever each desk saw as free when it sold, and a stay for which a room
// is still left is never refused.
struct CapacityCase {
    const char* name;
    int rooms;
    std::vector<int> sales;     // stays each desk sells while cut off
    std::vector<int> linkBack;  // the order the desks link back in
    int refused;                // stays the server refuses
};

class HotelCapacityOnceTest : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(HotelCapacityOnceTest, NoNightIsSoldBeyondItsRooms) {
    const CapacityCase& c = GetParam();
    HotelFixture hotel;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    for (int i = 0; i < c.rooms; ++i) hotel.addRoom("20" + std::to_string(i + 1), type);
    const std::int64_t guest = hotel.addGuest("أحمد");
    hotel.db().close();
    SyncedDevices devices(hotel.path());
    std::vector<std::shared_ptr<SyncedDatabase>> desks;
    for (std::size_t n = 0; n < c.sales.size(); ++n) desks.push_back(devices.device(static_cast<int>(n) + 1));
    devices.loseReplies(29, 5);
    for (std::size_t n = 0; n < desks.size(); ++n) {
        ASSERT_TRUE(desks[n]->switchToDeviceCopy());
        ReservationService service(hotel.contextOn(unownedDesk(*desks[n])));
        for (int k = 0; k < c.sales[n]; ++k) {
            // Each desk's stays overlap on the night of the 6th; the later ones run on a night longer.
            Reservation r{.guest_id = guest, .type_id = type, .arrival = "2024-03-05", .departure = k == 0 ? "2024-03-07" : "2024-03-08"};
            service.saveReservation(r, 1);
        }
    }
    for (int n : c.linkBack) ASSERT_TRUE(testing::linkBack(*desks[static_cast<std::size_t>(n)])) << "desk " << n;
    devices.mend();
    const auto serverInt = [&](const std::string& sql, const Args& args = {}) { return queryInt(*devices.direct, sql, args); };
    int sold = 0;
    for (int n : c.sales) sold += n;
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_reservations WHERE type_id = ?", {type}), sold - c.refused) << devices.conflicts();
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_reservations WHERE type_id = ? AND arrival <= '2024-03-06' AND departure > '2024-03-06'",
                        {type}),
              std::min(sold - c.refused, c.rooms));
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_folios WHERE res_id NOT IN (SELECT id FROM htl_reservations)"), 0);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_reservations r WHERE NOT EXISTS (SELECT 1 FROM htl_folios f WHERE f.res_id = r.id)"), 0);
    const std::string listed = "SELECT COUNT(*) FROM _sync_conflicts WHERE tbl = 'htl_room_types' AND kind = 'error' AND instr(server, 'بيعت مرتين') > 0";
    if (c.refused > 0) EXPECT_GE(serverInt(listed), 1);
    else EXPECT_EQ(serverInt(listed), 0);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl NOT IN ('sequences', 'htl_room_types')"), 0) << devices.conflicts();
}

INSTANTIATE_TEST_SUITE_P(
    Desks, HotelCapacityOnceTest,
    ::testing::Values(CapacityCase{"ThreeDesksForTwoRooms", 2, {1, 1, 1}, {0, 1, 2}, 1},
                      CapacityCase{"TheSecondToLastWhileAnotherSellsTheLast", 2, {1, 2}, {1, 0}, 1},
                      CapacityCase{"ADesksOwnEarlierStayCounts", 2, {2, 1}, {1, 0}, 1},
                      CapacityCase{"ThreeDesksForThreeRooms", 3, {1, 1, 1}, {2, 0, 1}, 0}),
    [](const ::testing::TestParamInfo<CapacityCase>& info) { return std::string(info.param.name); });

// A stay the hotel cannot hold (no room of the type left on its nights, the room taken) is not a race: the
// desk reads the reservation's own refusal at once, as on a file here, and the server is not asked again and
// again; the same for the desk that loses a race over the last room.
struct ShortCase {
    const char* name;
    bool race;      // both desks sell at the same moment; else the second desk has seen the first one's stay
    bool byRoom;    // the stay names its room (one of two of the type); else only its type, of one room
    const char* text;
};

class HotelShortTest : public ::testing::TestWithParam<std::tuple<testing::LinkCase, ShortCase>> {};

TEST_P(HotelShortTest, AStayTheHotelCannotHoldIsRefusedAtOnceWithItsOwnText) {
    const auto& [link, c] = GetParam();
    if (c.race && link.link != Link::bothOnline) GTEST_SKIP() << "a race while cut off is settled at the link back";
    HotelFixture hotel;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t room = hotel.addRoom("204", type);
    if (c.byRoom) hotel.addRoom("205", type);
    const std::int64_t guest = hotel.addGuest("أحمد");
    hotel.db().close();
    SyncedDevices devices(hotel.path());
    const std::shared_ptr<SyncedDatabase> desks[2] = {devices.device(1), devices.device(2)};
    const auto sell = [&](std::size_t i) {
        ReservationService service(hotel.contextOn(unownedDesk(*desks[i])));
        Reservation r{.guest_id = guest, .type_id = type, .arrival = "2024-03-05", .departure = "2024-03-07"};
        if (c.byRoom) r.room_id = room;
        service.saveReservation(r, 1);
    };
    const std::size_t commits = devices.proxy.count("/api/commit");
    std::vector<std::string> failures;
    if (c.race) {
        failures = testing::atOnce(2, sell);
    } else {
        sell(0);
        ASSERT_TRUE(testing::catchUp(*desks[1]));
        if (link.link != Link::bothOnline) ASSERT_TRUE(desks[1]->switchToDeviceCopy());
        if (link.link == Link::bothOffline) ASSERT_TRUE(desks[0]->switchToDeviceCopy());
        failures = testing::atOnce(1, [&](std::size_t) { sell(1); });
        failures.push_back("");
    }
    std::vector<std::string> refused;
    for (const std::string& f : failures)
        if (!f.empty()) refused.push_back(f);
    ASSERT_EQ(refused.size(), 1u) << "one stay is sold, one refused";
    EXPECT_NE(refused.front().find(c.text), std::string::npos) << refused.front();
    // One commit for the stay sold; the refused one at most three: its own, a pull's fresh look, its verdict.
    EXPECT_LE(devices.proxy.count("/api/commit") - commits, 4u) << "the server was asked again and again";
    EXPECT_EQ(queryInt(*devices.direct, "SELECT COUNT(*) FROM htl_reservations WHERE type_id = ?", {type}), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Stays, HotelShortTest,
    ::testing::Combine(testing::everyLink(),
                       ::testing::Values(ShortCase{"TheTypesLastNight", false, false, kNoRoomsOfType},
                                         ShortCase{"TheRoom", false, true, "الغرفة 204 محجوزة"},
                                         ShortCase{"TheTypesLastNightRaced", true, false, kNoRoomsOfType},
                                         ShortCase{"TheRoomRaced", true, true, "الغرفة 204 محجوزة"})),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name; });

}  // namespace
}  // namespace tesvar
