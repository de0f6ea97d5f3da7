// The changes of a stay: cancel and reinstate before arrival, and after check-in the undo, the departure
// change and the room move, each with its refusals (the file unchanged after each) and what it writes.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::refusalOf;

// One marker row per report on the gateway it is given, inside the caller's transaction; or a failure.
class MarkerReporting : public HotelGuestReporting {
public:
    // While true, queueShomoosGuests throws before it writes; queueTourismDailyReport does not
    // look at it. A test sets it once its ordinary steps are done.
    bool fail = false;
    void queueShomoosGuests(DataGateway& db, std::string_view event, std::int64_t reservationId) override {
        // Thrown ahead of the insert, so the failing report adds no row itself and whatever a
        // later state() comparison finds changed was written by the service.
        if (fail) throw DbException("disk full");
        // reports() reads back event and res_id from this row, so created_at can hold a fixed
        // filler text.
        db.execute("INSERT INTO htl_gov_queue (target, event, res_id, created_at) VALUES ('shomoos', ?, ?, 'x')",
                   {std::string(event), reservationId});
    }
    // Fills ref_date and no res_id, because a daily report belongs to a date and not to a stay.
    void queueTourismDailyReport(DataGateway& db, const std::string& date) override {
        db.execute("INSERT INTO htl_gov_queue (target, event, ref_date) VALUES ('tourism', 'daily', ?)", {date});
    }
};

// Business date 2024-05-10; rooms 204 and 305 (STD), 410 (SUITE, dirty); a stay in house in 204 from the 8th
// to the 12th with a sharer, a confirmed stay for the 14th.
class StayChanges : public ::testing::Test {
protected:
    // googletest builds a new fixture object per test, so what one test changes is not seen by the
    // next. The order matters within it: rooms need the type ids, stays need the room ids, and the
    // sharer needs the id of the stay it shares.
    void SetUp() override {
        // Clock and business date agree on the 10th, which lies inside the in-house stay (8th to
        // 12th). A departure on the 10th is therefore the earliest one accepted, and the 9th is
        // refused although it is after the arrival.
        hotel.today = "2024-05-10";
        hotel.now = "2024-05-10T11:00:00";
        hotel.setBusinessDate("2024-05-10");
        standard = hotel.addRoomType("STD", 300);
        suite = hotel.addRoomType("SUITE", 900);
        room204 = hotel.addRoom("204", standard);
        room305 = hotel.addRoom("305", standard);
        // Dirty, so a move into it is refused until a test sets hotel.require_clean to "0".
        room410 = hotel.addRoom("410", suite, {.hkStatus = "dirty"});
        // A fixed rate of 300 against a SUITE type of 900 lets the move test see that changing the
        // room type does not reprice the stay.
        inHouse = hotel.addStay({.guest = "فهد", .status = "in_house", .typeId = standard, .roomId = room204, .rate = 300,
                                 .rateFixed = true, .arrival = "2024-05-08", .departure = "2024-05-12"});
        // Same room and dates as the main stay, so a test can tell whether a change to the main
        // stay was carried over to the sharer.
        sharer = hotel.addStay({.guest = "سارة", .status = "in_house", .typeId = standard, .roomId = room204,
                                .arrival = "2024-05-08", .departure = "2024-05-12", .shareOf = inHouse});
        // Holds room 305 for the nights of the 14th and 15th. The in-house stay, leaving on the
        // 12th, can still move there; with a departure on the 15th it would overlap the night of
        // the 14th.
        booked = hotel.addStay({.guest = "خالد", .status = "confirmed", .typeId = standard, .roomId = room305, .rate = 300,
                                .rateFixed = true, .arrival = "2024-05-14", .departure = "2024-05-16"});
    }
    // Builds a new service on every call but hands over the same reporting object, so setting
    // reporting->fail affects later calls. The default right is the one the desk actions ask for;
    // a test passes another set to get the refusal.
    FrontDeskService desk(std::set<std::string> rights = {"hotel.frontdesk"}) {
        return FrontDeskService(hotel.contextWith(std::move(rights)), reporting);
    }
    // Holds hotel.reserve and not hotel.frontdesk, the reverse of desk(). The two missing-right
    // cases in the refusal table swap these rights.
    ReservationService reservations() { return ReservationService(hotel.contextWith({"hotel.reserve"})); }
    // Reads the row anew each time, so a check after an action sees the stored values. The id must
    // exist, because the first row is taken without a check.
    Row stay(std::int64_t id) { return hotel.db().query("SELECT * FROM htl_reservations WHERE id = ?", {id})[0]; }
    // One text over the tables the stay changes write to, compared before and after an action. A
    // write to a table that is not listed here would go unnoticed, so a new target table of these
    // services belongs in the list.
    std::string state() {
        return testing::tablesState(hotel, {"htl_reservations", "htl_changes", "htl_room_moves", "htl_rooms",
                                            "htl_gov_queue", "htl_folio_lines"});
    }
    // Gives "action:detail" in the order written, so back() is the latest entry. An action logged
    // without a detail keeps its colon, as in "reinstate:".
    std::vector<std::string> changes(std::int64_t id) {
        std::vector<std::string> out;
        for (const Row& row : hotel.db().query("SELECT action, detail FROM htl_changes WHERE res_id = ? ORDER BY id", {id}))
            out.push_back(row.text("action") + ":" + row.text("detail"));
        return out;
    }
    // Gives "event:reservation id" in queue order. Comparing the whole vector also proves that no
    // second report was queued, for instance one for a sharer.
    std::vector<std::string> reports() {
        std::vector<std::string> out;
        for (const Row& row : hotel.db().query("SELECT event, res_id FROM htl_gov_queue ORDER BY id"))
            out.push_back(row.text("event") + ":" + row.text("res_id"));
        return out;
    }
    // Writes a folio line straight into the table, past the folio service and its rules. res is
    // the stay that bears the line; from names the stay it was routed from and stays NULL when
    // left out. Only the kind "charge" gets a charge code, and amount equals total, so no tax is
    // involved.
    void charge(std::int64_t res, const char* kind, double total, std::optional<std::int64_t> from = std::nullopt) {
        // The line goes to window 1 of the stay, which must exist already.
        const std::int64_t window = queryInt(hotel.db(), "SELECT id FROM htl_folios WHERE res_id = ? AND win = 1", {res});
        hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, from_res_id, biz_date, kind, code_id, qty, amount, "
                           "total) VALUES (?, ?, ?, '2024-05-09', ?, ?, 1, ?, ?)",
                           {window, res, from, std::string(kind),
                            std::string(kind) == "charge" ? Value(hotel.codeId("BRKF")) : Value(), total, total});
    }

    HotelFixture hotel;
    // Kept here as well as in the services, so that a test can switch fail on for a service built
    // later.
    std::shared_ptr<MarkerReporting> reporting = std::make_shared<MarkerReporting>();
    std::int64_t standard = 0, suite = 0, room204 = 0, room305 = 0, room410 = 0;
    std::int64_t inHouse = 0, sharer = 0, booked = 0;
};

// The cases run one after another on the same data. That works because a refused action must write
// nothing, so each case meets the state the first one met.
TEST_F(StayChanges, EveryRefusalNamesItsReasonAndLeavesTheFileAsItWas) {
    hotel.addStay({.guest = "غادر", .status = "checked_out", .typeId = standard, .arrival = "2024-05-01",
                   .departure = "2024-05-03"});
    // Read directly after the insert: the highest id is the checked-out stay only until the next
    // stay is added below.
    const std::int64_t gone = queryInt(hotel.db(), "SELECT MAX(id) FROM htl_reservations");
    // Room 305 is taken from the 11th: the stay in 204 cannot stretch into it, nor be moved there.
    hotel.addStay({.guest = "ليلى", .status = "confirmed", .typeId = standard, .roomId = room204, .rate = 300,
                   .rateFixed = true, .arrival = "2024-05-12", .departure = "2024-05-15"});
    // Makes the undo of the in-house stay fail for its charge. The case without the right uses the
    // same stay and still expects the message about the right, so the right is checked before the
    // folio.
    charge(inHouse, "charge", 57.5);
    // The action is stored as a function so that the loop can take the state before it runs. The
    // lambdas capture by reference and must not outlive the test body.
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string message;
    };
    // Where two rules lie close together, the input breaks just the one named. The 9th is after
    // the arrival on the 8th, so the business date alone refuses it; the 14th is the arrival of
    // the booked stay itself, so an equal date is refused. A reason of three spaces counts as
    // none. The extension to the 14th fails because the stay added above holds 204 from the 12th.
    const std::vector<Case> cases = {
        {"cancel unknown", [&] { reservations().cancelReservation(999, "x", 1); }, "الحجز غير موجود"},
        {"cancel in house", [&] { reservations().cancelReservation(inHouse, "x", 1); }, "النزيل مقيم — سجّل مغادرته لا إلغاءه"},
        {"cancel checked out", [&] { reservations().cancelReservation(gone, "x", 1); }, "الحجز غادر أصلاً"},
        {"cancel without reason", [&] { reservations().cancelReservation(booked, "   ", 1); }, "اكتب سبب الإلغاء"},
        {"cancel without the right",
         [&] { ReservationService(hotel.contextWith({"hotel.frontdesk"})).cancelReservation(booked, "x", 1); },
         "لا تملك صلاحية: " + std::string("إنشاء الحجوزات وتعديلها وإلغاؤها")},
        {"reinstate unknown", [&] { reservations().reinstateReservation(999, 1); }, "الحجز غير موجود"},
        {"reinstate standing", [&] { reservations().reinstateReservation(booked, 1); }, "الحجز قائم"},
        {"undo not in house", [&] { desk().undoCheckIn(booked); }, "الحجز غير مقيم"},
        {"undo with a charge", [&] { desk().undoCheckIn(inHouse); }, "على الحساب رسوم — صحّحها أولاً"},
        {"undo without the right", [&] { desk({"hotel.reserve"}).undoCheckIn(inHouse); },
         "لا تملك صلاحية: " + std::string("التسكين والنقل والتمديد والمغادرة")},
        {"departure of a stay gone", [&] { desk().changeDeparture(gone, "2024-05-20"); }, "الحجز غير قائم"},
        {"departure before the business date", [&] { desk().changeDeparture(inHouse, "2024-05-09"); },
         "المغادرة لا تكون قبل تاريخ العمل"},
        {"departure not after arrival", [&] { desk().changeDeparture(booked, "2024-05-14"); }, "المغادرة بعد الوصول"},
        {"extension into a booked room", [&] { desk().changeDeparture(inHouse, "2024-05-14"); },
         "الغرفة محجوزة بعد 2024-05-12 — انقل النزيل أو اختر تاريخاً أقرب"},
        {"move a stay not in house", [&] { desk().moveRoom(booked, room204); }, "النقل للمقيمين فقط"},
        {"move to its own room", [&] { desk().moveRoom(inHouse, room204); }, "النزيل في هذه الغرفة"},
        {"move to no room", [&] { desk().moveRoom(inHouse, 9999); }, "الغرفة غير موجودة"},
        {"move to a dirty room", [&] { desk().moveRoom(inHouse, room410); }, "الغرفة 410 غير نظيفة"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so a case that did write would fail by itself and not drag the
        // following ones along.
        const std::string before = state();
        EXPECT_EQ(refusalOf(c.action), c.message);
        EXPECT_EQ(state(), before);
    }
}

// The sharer is not named in the call: it has to be found through its link to the cancelled stay.
TEST_F(StayChanges, CancellingTakesTheSharersAlongAndReportsTheDepositLeft) {
    const std::int64_t partner = hotel.addStay({.guest = "مرافق", .status = "confirmed", .typeId = standard,
                                                .roomId = room305, .arrival = "2024-05-14", .departure = "2024-05-16",
                                                .shareOf = booked});
    charge(booked, "payment", 250);
    // The result is the balance left on the stay: no charges less a payment of 250 gives -250,
    // negative while the hotel holds the guest's money. The reason carries outer spaces to show
    // that it is trimmed before it is stored and logged.
    EXPECT_DOUBLE_EQ(reservations().cancelReservation(booked, "  ظرف عائلي ", 7), -250.0);
    EXPECT_EQ(stay(booked).text("status"), "cancelled");
    EXPECT_EQ(stay(booked).text("cancel_reason"), "ظرف عائلي");
    EXPECT_EQ(stay(partner).text("status"), "cancelled");
    EXPECT_EQ(changes(booked), (std::vector<std::string>{"cancel:ظرف عائلي"}));
    // The sharer gets its own log entry with the same reason, so its history can be read without
    // the main stay's.
    EXPECT_EQ(changes(partner), (std::vector<std::string>{"cancel:ظرف عائلي"}));
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folio_lines WHERE res_id = ?", {booked}), 1)
        << "the deposit stays where it is";
}

TEST_F(StayChanges, ReinstatingKeepsTheDatesDropsATakenRoomAndRefusesPastOrFullPeriods) {
    // A no-show whose room went to another guest comes back without a room.
    hotel.db().execute("UPDATE htl_reservations SET status = 'no_show' WHERE id = ?", {booked});
    // Takes 305 for the night of the 14th, which is enough to overlap the first night of the stay
    // about to be reinstated.
    hotel.addStay({.guest = "بديل", .status = "confirmed", .typeId = standard, .roomId = room305, .rate = 300,
                   .rateFixed = true, .arrival = "2024-05-14", .departure = "2024-05-15"});
    reservations().reinstateReservation(booked, 3);
    EXPECT_EQ(stay(booked).text("status"), "confirmed");
    // A taken room does not refuse the reinstatement; the stay returns unassigned, and this is
    // accepted because the STD type still has a room for it.
    EXPECT_TRUE(stay(booked)["room_id"].isNull());
    EXPECT_EQ(stay(booked).text("arrival"), "2024-05-14");
    EXPECT_EQ(changes(booked), (std::vector<std::string>{"reinstate:"}));

    // A stay whose departure is behind the business date would be a missed arrival again.
    const std::int64_t past = hotel.addStay({.guest = "قديم", .status = "cancelled", .typeId = standard,
                                             .arrival = "2024-05-08", .departure = "2024-05-10"});
    // The departure is the business date itself, 2024-05-10, and that is already too late: a
    // reinstated stay has to leave after it.
    EXPECT_EQ(refusalOf([&] { reservations().reinstateReservation(past, 1); }),
              "المغادرة مضت — عدّل التواريخ قبل إعادة الحجز");
    // The two STD rooms are both held on the 14th: no room left for a third stay.
    const std::int64_t full = hotel.addStay({.guest = "ثالث", .status = "cancelled", .typeId = standard,
                                             .arrival = "2024-05-14", .departure = "2024-05-15"});
    // Depends on the steps above: one STD room is held by the replacement in 305, the other by the
    // reinstated stay, which has no room number. Availability is thus counted by type, 2 - 2 = 0,
    // and not by assigned rooms.
    EXPECT_EQ(refusalOf([&] { reservations().reinstateReservation(full, 1); }), "لا إتاحة في الفترة لإعادة الحجز");
}

TEST_F(StayChanges, UndoingACheckInAfterOnlyAPaymentReportsTheGuestsGone) {
    // A payment, unlike a charge, does not stand in the way of the undo.
    charge(inHouse, "payment", 100);
    // A charge this stay routed elsewhere is held there and does not count.
    charge(booked, "charge", 23, inHouse);
    desk().undoCheckIn(inHouse);
    EXPECT_EQ(stay(inHouse).text("status"), "confirmed");
    EXPECT_TRUE(stay(inHouse)["checked_in_at"].isNull());
    EXPECT_EQ(changes(inHouse), (std::vector<std::string>{"undo_checkin:"}));
    // To the authority an undone check-in is a departure, hence the event "checkout". One report
    // goes out, under the main stay's id.
    EXPECT_EQ(reports(), (std::vector<std::string>{"checkout:" + std::to_string(inHouse)}));

    // A charge routed to a stay counts on it.
    hotel.db().execute("UPDATE htl_reservations SET status = 'in_house' WHERE id = ?", {booked});
    // The 23 routed from the first stay blocks this one: what counts is the stay in res_id, not
    // the one in from_res_id.
    EXPECT_EQ(refusalOf([&] { desk().undoCheckIn(booked); }), "على الحساب رسوم — صحّحها أولاً");
}

TEST_F(StayChanges, ChangingTheDepartureMovesTheSharersAndReportsTheExtension) {
    // One night more is possible here because nobody else holds 204 after the 12th in this test.
    desk().changeDeparture(inHouse, "2024-05-13");
    EXPECT_EQ(stay(inHouse).text("departure"), "2024-05-13");
    EXPECT_EQ(stay(sharer).text("departure"), "2024-05-13");
    // The old date comes first, the new one second.
    EXPECT_EQ(changes(inHouse).back(), "extend:2024-05-12 ⇐ 2024-05-13");
    EXPECT_EQ(reports(), (std::vector<std::string>{"extend:" + std::to_string(inHouse)}));
    // Shortening to the business date itself is accepted.
    desk().changeDeparture(inHouse, "2024-05-10");
    EXPECT_EQ(stay(inHouse).text("departure"), "2024-05-10");
    // A failed report leaves the stay as it was.
    reporting->fail = true;
    // Taken after the two successful changes, so it already holds their rows and the comparison
    // below covers the failed change alone.
    const std::string before = state();
    // From the 10th to the 11th is an extension, so it reaches the report and its exception. The
    // exception must come out unswallowed, and the new departure and its log row must be rolled
    // back with it.
    EXPECT_THROW(desk().changeDeparture(inHouse, "2024-05-11"), DbException);
    EXPECT_EQ(state(), before);
}

TEST_F(StayChanges, AMoveTakesTheSharersAlongLeavesTheOldRoomDirtyAndIsLogged) {
    // Without this the move to 410 is refused as not clean, as the refusal table shows.
    hotel.setSetting("hotel.require_clean", "0");
    desk().moveRoom(inHouse, room410, std::string("  المكيّف معطّل "));
    EXPECT_EQ(stay(inHouse).text("room_id"), std::to_string(room410));
    // The type follows the room, from STD to SUITE, while the rate checked below does not.
    EXPECT_EQ(stay(inHouse).text("type_id"), std::to_string(suite));
    EXPECT_EQ(stay(sharer).text("room_id"), std::to_string(room410));
    EXPECT_DOUBLE_EQ(toDoubleOrZero(stay(inHouse)["rate"]), 300) << "the rate stays";
    // Read before the second move below, while the table holds the row of this one.
    const Row move = hotel.db().query("SELECT * FROM htl_room_moves")[0];
    EXPECT_EQ(move.text("from_room"), std::to_string(room204));
    EXPECT_EQ(move.text("to_room"), std::to_string(room410));
    EXPECT_EQ(move.text("reason"), "المكيّف معطّل");
    EXPECT_EQ(move.text("moved_at"), hotel.now);
    // The guests have used the room they leave, so it has to be cleaned before it is given out
    // again.
    EXPECT_EQ(queryScalar(hotel.db(), "SELECT hk_status FROM htl_rooms WHERE id = ?", {room204})->toText(), "dirty");
    // The log shows room numbers where htl_room_moves keeps room ids. The reason follows a dash,
    // and the dash is left out when no reason is given, as in the next move.
    EXPECT_EQ(changes(inHouse).back(), "move:204 ⇐ 410 — المكيّف معطّل");
    EXPECT_EQ(reports(), (std::vector<std::string>{"move:" + std::to_string(inHouse)}));
    // 305 is booked from the 14th, after this stay leaves on the 12th: free until the departure.
    desk().moveRoom(inHouse, room305);
    EXPECT_EQ(changes(inHouse).back(), "move:410 ⇐ 305");
    // Stretching the stay over the 14th makes 305 not free for a move back from another room.
    hotel.db().execute("UPDATE htl_reservations SET room_id = ? WHERE id IN (?, ?)", {room204, inHouse, sharer});
    // Both stays were put back in 204 first, since a move to the room they are in is refused for
    // that reason. With a departure on the 15th the stay now needs 305 for the night of the 14th,
    // which the booked stay holds.
    hotel.db().execute("UPDATE htl_reservations SET departure = '2024-05-15' WHERE id = ?", {inHouse});
    EXPECT_EQ(refusalOf([&] { desk().moveRoom(inHouse, room305); }), "الغرفة 305 غير خالية حتى المغادرة");
}

}  // namespace
}  // namespace tesvar
