// The room rack on a real company file: the state rule with its worked cases, the balances, alerts and VIP
// marks of the stays, the fixed number of statements whatever the rooms, the occupancy, the search and filter
// kept across a reload, and the actions a room offers by state and right.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "database/testing/counting_gateway.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/rack/room_rack.h"
#include "hotel/rack/room_rack_screen_state.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// Checks the room rack in two layers. RackHotel fills a real company file at business date
// 2024-03-05, roomRack turns it into one entry per active room, and the RoomRackState helpers turn
// an entry into what a tile shows. The RoomRackState tests cover the screen's memory: a load is
// opened with a ticket and finished with the fetched data, while search text and filter live
// beside the entries and outlast a new apply. The last two tests build their entries by hand and
// need no database, so they pin occupancy, search and actions apart from the reading.
struct RackHotel {
    HotelFixture hotel;
    std::int64_t standard = 0;

    RackHotel() {
        hotel.setBusinessDate("2024-03-05");
        standard = hotel.addRoomType("STD", 300);
    }
    // Rooms share the one STD type, so a test varies just the number and the fields it is about:
    // housekeeping status, out of order, active.
    std::int64_t room(const std::string& no, testing::RoomFields fields = {}) { return hotel.addRoom(no, standard, fields); }
    std::int64_t stay(const std::string& guest, const std::string& status, std::optional<std::int64_t> roomId,
                      const std::string& arrival, const std::string& departure) {
        return hotel.addStay({.guest = guest, .status = status, .typeId = standard, .roomId = roomId, .rate = 300,
                              .arrival = arrival, .departure = departure});
    }
    // Puts a line on the stay's oldest folio, so the stay must already have one. The total goes in
    // as a positive amount for a payment too; the kind decides its sign in the balance. For
    // example a charge of 50 and a payment of 200 come out as -150.00.
    void line(std::int64_t stayId, const std::string& kind, double total) {
        const std::int64_t folio = queryInt(hotel.db(), "SELECT id FROM htl_folios WHERE res_id = ? ORDER BY id LIMIT 1", {stayId});
        hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, total) VALUES (?, ?, '2024-03-04', ?, ?)",
                           {folio, stayId, kind, total});
    }
    // Returns a reference into the given rack. With a rack passed as a temporary, the result may
    // be used only within that same expression.
    const RoomRackEntry& entry(const std::vector<RoomRackEntry>& rack, const std::string& no) {
        for (const RoomRackEntry& e : rack)
            if (e.room.room_no == no) return e;
        // A missing room throws, so the test fails with the room's number instead of going on with
        // an empty entry.
        throw std::runtime_error("no room " + no);
    }
};

TEST(RoomRack, StateRuleOverTheWorkedCases) {
    RackHotel h;
    // The room has a guest in house until the 8th and is still expected as outOfOrder: being out
    // of order wins over the stay.
    const auto r101 = h.room("101", {.oos = "ooo"});
    const auto r102 = h.room("102");
    const auto r103 = h.room("103");
    const auto r104 = h.room("104");
    // Inspected has no state of its own on the rack; an empty inspected room is expected as
    // vacantClean.
    h.room("105", {.hkStatus = "inspected"});
    h.room("106", {.hkStatus = "dirty"});
    // Dirty and awaiting a guest at once: the arrival is expected to win over the housekeeping
    // status.
    const auto r107 = h.room("107", {.hkStatus = "dirty"});
    h.room("108", {.active = false});
    h.stay("في المعطلة", "in_house", r101, "2024-03-03", "2024-03-08");
    // With the business date on the 5th, a departure on the 5th and an overdue one on the 4th both
    // give departure; the guest of 104, leaving on the 6th, is merely occupied.
    h.stay("يغادر اليوم", "in_house", r102, "2024-03-01", "2024-03-05");
    h.stay("متأخر", "in_house", r103, "2024-03-01", "2024-03-04");
    h.stay("مقيم", "in_house", r104, "2024-03-04", "2024-03-06");
    // Confirmed for the 2nd and never checked in. The stay still runs to the 9th, so on the 5th it
    // remains the room's arrival.
    const auto late = h.stay("وصول قديم", "confirmed", r107, "2024-03-02", "2024-03-09");
    // A stay without a room must not add an entry: the rack keeps to the seven active rooms.
    h.stay("بلا غرفة", "confirmed", std::nullopt, "2024-03-05", "2024-03-06");

    const std::vector<RoomRackEntry> rack = roomRack(h.hotel.context());
    ASSERT_EQ(rack.size(), 7u) << "the inactive room stays off the rack";
    const struct {
        const char* room;
        RoomState state;
    } cases[] = {
        {"101", RoomState::outOfOrder}, {"102", RoomState::departure},   {"103", RoomState::departure},
        {"104", RoomState::occupied},   {"105", RoomState::vacantClean}, {"106", RoomState::vacantDirty},
        {"107", RoomState::arrival},
    };
    for (const auto& c : cases) EXPECT_EQ(h.entry(rack, c.room).state, c.state) << c.room;
    // The state alone would not show which stay was matched, so the id is checked too.
    EXPECT_EQ(h.entry(rack, "107").arriving->id, late);
    EXPECT_EQ(RoomRackState::tileDateLine(h.entry(rack, "101")), "") << "no departure line on a room out of order";
}

TEST(RoomRack, BalancesAlertsAndVipOfTheShownStay) {
    RackHotel h;
    const auto r1 = h.room("201"), r2 = h.room("202"), r3 = h.room("203"), r4 = h.room("204");
    const auto owes = h.stay("أ", "in_house", r1, "2024-03-04", "2024-03-07");
    const auto tiny = h.stay("ب", "in_house", r2, "2024-03-04", "2024-03-07");
    const auto credit = h.stay("ج", "in_house", r3, "2024-03-04", "2024-03-07");
    const auto arriving = h.stay("د", "confirmed", r4, "2024-03-05", "2024-03-07");
    // 100.006 shows as 100.01, and less the 100.00 paid it leaves 0.01, the smallest balance a
    // tile shows.
    h.line(owes, "charge", 100.006);
    h.line(owes, "payment", 100.0);
    h.line(tiny, "charge", 0.004);
    h.line(credit, "charge", 50);
    h.line(credit, "payment", 200);
    // Four notes on one stay, of which two count: the third is an alert already done and the
    // fourth is a trace, not an alert.
    h.hotel.db().execute("INSERT INTO htl_notes (res_id, kind, body, done) VALUES (?, 'alert', 'x', 0), (?, 'alert', 'y', 0), "
                         "(?, 'alert', 'z', 1), (?, 'trace', 'w', 0)",
                         {arriving, arriving, arriving, arriving});
    // The mark sits on the guest, not on the stay, so the rack has to reach it through the stay's
    // guest_id.
    h.hotel.db().execute("UPDATE htl_guests SET vip = 1 WHERE id = (SELECT guest_id FROM htl_reservations WHERE id = ?)", {arriving});

    const std::vector<RoomRackEntry> rack = roomRack(h.hotel.context());
    const auto owing = RoomRackState::tileBalance(h.entry(rack, "201"));
    ASSERT_TRUE(owing);
    EXPECT_EQ(owing->text, "0.01");
    EXPECT_EQ(owing->colour, "#D32F2F");
    EXPECT_FALSE(RoomRackState::tileBalance(h.entry(rack, "202"))) << "0.004 is hidden";
    const auto inCredit = RoomRackState::tileBalance(h.entry(rack, "203"));
    ASSERT_TRUE(inCredit);
    EXPECT_EQ(inCredit->text, "-150.00");
    EXPECT_EQ(inCredit->colour, "#388E3C");
    EXPECT_EQ(h.entry(rack, "204").alerts, 2);
    EXPECT_TRUE(h.entry(rack, "204").vip);
    EXPECT_FALSE(h.entry(rack, "201").vip);
}

// The tile's balance is the stay's lines as each shows, as the folio and the check-out count them.
TEST(RoomRack, TheTileBalanceIsTheSumOfTheLinesAsTheyShow) {
    struct Case {
        // The two charges of 0.004 separate the two ways of rounding: summed first they make 0.008
        // and would show 0.01, while rounded line by line they are 0.00 + 0.00 and the tile stays
        // empty. In the last case the payment shows as 100.01, so 100.00 less 100.01 gives -0.01.
        const char* name;
        std::vector<std::pair<const char*, double>> lines;
        const char* shown;  // nullptr: no balance on the tile
    };
    const Case cases[] = {
        {"a charge of 100.005 against 100.00 paid", {{"charge", 100.005}, {"payment", 100}}, "0.01"},
        {"two charges that each show 0.00", {{"charge", 0.004}, {"charge", 0.004}}, nullptr},
        {"a payment of 100.005 against 100.00", {{"charge", 100}, {"payment", 100.005}}, "-0.01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new hotel for each case, because the cases reuse room 201 and lines left from one
        // would change the next balance.
        RackHotel h;
        const auto stay = h.stay("أ", "in_house", h.room("201"), "2024-03-04", "2024-03-07");
        for (const auto& [kind, total] : c.lines) h.line(stay, kind, total);
        const auto balance = RoomRackState::tileBalance(h.entry(roomRack(h.hotel.context()), "201"));
        EXPECT_EQ(balance.has_value(), c.shown != nullptr);
        // The guard keeps a wrong presence, already reported by the line above, from reading an
        // empty optional or a null text.
        if (balance && c.shown) EXPECT_EQ(balance->text, c.shown);
    }
}

// Guards against a query per room or per stay: ten times the rooms, and ten times the stays on
// them, must cost the same number of statements.
TEST(RoomRack, ReadsInAFixedNumberOfStatementsWhateverTheRooms) {
    std::size_t counts[2] = {};
    for (int round = 0; round < 2; ++round) {
        RackHotel h;
        const int rooms = round == 0 ? 3 : 30;
        for (int i = 0; i < rooms; ++i) {
            const auto id = h.room(std::to_string(100 + i));
            // Rooms take turns: in house with a charge, arriving, empty. Three rooms already hold
            // one of each kind, so both rounds go through the same kinds of reads and differ in
            // the row count alone.
            if (i % 3 == 0) h.line(h.stay("ن" + std::to_string(i), "in_house", id, "2024-03-04", "2024-03-07"), "charge", 10);
            if (i % 3 == 1) h.stay("و" + std::to_string(i), "confirmed", id, "2024-03-05", "2024-03-07");
        }
        // The rooms and stays were written straight to the file; the counter wraps the database
        // only now, so the setup does not count.
        auto counting = std::make_shared<testing::CountingGateway>(h.hotel.db());
        EXPECT_EQ(roomRack(h.hotel.contextOn(counting)).size(), static_cast<std::size_t>(rooms));
        counts[round] = counting->statements();
    }
    EXPECT_EQ(counts[0], counts[1]);
    // Equal counts could still both be high, so the number itself has a ceiling as well.
    EXPECT_LE(counts[1], 8u);
}

// A group's three arrivals due today without rooms have no tile: the rack counts them beside its arrivals.
TEST(RoomRackState, ArrivalsDueWithoutARoomAreCountedBesideTheArrivals) {
    RackHotel h;
    const std::int64_t room = h.room("101");
    h.stay("على الغرفة", "confirmed", room, "2024-03-05", "2024-03-07");
    const std::int64_t group = h.hotel.addGroup("وفد الرياض", "2024-03-05", "2024-03-08");
    // These stays have no room id, so no tile can show them. Of the six stays here just these
    // three count: the first has a tile, the next is due on the 6th and the last is cancelled.
    for (const char* guest : {"ضيف 1", "ضيف 2", "ضيف 3"})
        h.hotel.addStay({.guest = guest, .typeId = h.standard, .arrival = "2024-03-05", .departure = "2024-03-08", .groupId = group});
    h.stay("غداً", "confirmed", std::nullopt, "2024-03-06", "2024-03-08");
    h.stay("أُلغي", "cancelled", std::nullopt, "2024-03-05", "2024-03-08");
    RoomRackScreenState state([&] { return h.hotel.context(); });
    // The ticket from beginLoad goes back in with the fetched data, and finishLoad's answer tells
    // whether the result was taken.
    const auto ticket = state.beginLoad();
    ASSERT_TRUE(state.finishLoad(ticket, RoomRackScreenState::fetch(h.hotel.context())));
    EXPECT_EQ(state.rack().count(RoomState::arrival), 1u) << "the tile of the room with its arrival";
    EXPECT_EQ(state.arrivalsWithoutRoom(), 3);
    EXPECT_EQ(state.arrivalsWithoutRoomChipText(), "بلا غرفة 3");

    RackHotel quiet;
    quiet.room("101");
    RoomRackScreenState none([&] { return quiet.hotel.context(); });
    ASSERT_TRUE(none.finishLoad(none.beginLoad(), RoomRackScreenState::fetch(quiet.hotel.context())));
    EXPECT_EQ(none.arrivalsWithoutRoomChipText(), "") << "no chip without such arrivals";
}

TEST(RoomRackState, OccupancySearchAndFilterKeptAcrossReloads) {
    RoomRackState state;
    // Each guest gets the same confirmation number R77, so one search text can match several
    // rooms. The guest is put in as in house whatever the state.
    auto make = [](const std::string& no, RoomState s, const std::string& guest = {}, const std::string& floor = "1") {
        RoomRackEntry e;
        e.room.room_no = no;
        e.room.floor = floor;
        e.state = s;
        if (!guest.empty()) {
            Reservation r;
            r.guest_name = guest;
            r.conf_no = "R77";
            e.inHouse = r;
        }
        return e;
    };
    // 10 rooms: 1 out of order, 3 occupied, 2 due out → 5 × 100 ÷ 9 = 55.6 → 56.
    std::vector<RoomRackEntry> entries{make("10", RoomState::occupied, "سالم"), make("101", RoomState::occupied, "خالد", "2"),
                                       make("210", RoomState::occupied, "فهد", "2"), make("3", RoomState::departure, "نورة"),
                                       make("4", RoomState::departure, "ريم"), make("5", RoomState::outOfOrder),
                                       make("6", RoomState::vacantClean), make("7", RoomState::vacantClean),
                                       make("8", RoomState::vacantDirty), make("9", RoomState::arrival)};
    state.apply("2024-03-05", entries);
    // Rooms due out still count as taken, while the room with an arrival does not count yet.
    EXPECT_EQ(state.occupancy(), 56);
    EXPECT_EQ(state.count(RoomState::occupied), 3u);

    // The spaces around the text are ignored and the number matches anywhere in it, which is why
    // 210 is found as well as 10 and 101.
    state.searchText = " 10 ";
    std::vector<std::string> found;
    for (const RoomRackEntry* e : state.shown()) found.push_back(e->room.room_no);
    EXPECT_EQ(found, (std::vector<std::string>{"10", "101", "210"}));
    const std::vector<RackFloor> floors = state.floors();
    ASSERT_EQ(floors.size(), 2u);
    EXPECT_EQ(floors[0].floor, "1");
    EXPECT_EQ(floors[1].entries.size(), 2u);

    // Both are set before the second apply, which brings a new business date: a reload must
    // replace the entries without resetting what the user chose.
    state.filter = RoomState::occupied;
    state.searchText = "R77";
    state.apply("2024-03-06", entries);
    EXPECT_EQ(state.searchText, "R77");
    EXPECT_EQ(state.filter, RoomState::occupied);
    // R77 matches five rooms, the three occupied and the two due out; the filter then takes the
    // two away.
    EXPECT_EQ(state.shown().size(), 3u) << "the confirmation number finds the stays; the filter keeps the occupied";

    RoomRackState empty;
    // One room less one out of order leaves a divisor of 0, which has to give 0 percent and not a
    // division.
    empty.apply("2024-03-05", {make("5", RoomState::outOfOrder)});
    EXPECT_EQ(empty.occupancy(), 0) << "no room in service";
}

TEST(RoomRackState, ActionsByStateAndRight) {
    // State and stays are set apart from each other because an out-of-order room may hold a guest
    // or be empty, and its actions differ between the two.
    auto entryOf = [](RoomState state, bool inHouse, bool arriving, const std::string& hk = "clean") {
        RoomRackEntry e;
        e.room.room_no = "301";
        e.room.hk_status = hk;
        e.state = state;
        Reservation r;
        r.guest_name = "سارة";
        if (inHouse) e.inHouse = r;
        if (arriving) e.arriving = r;
        return e;
    };
    using A = RackAction;
    const std::set<std::string> all{"hotel.reserve", "hotel.frontdesk", "hotel.housekeeping"};
    const struct {
        const char* name;
        RoomRackEntry entry;
        std::set<std::string> rights;
        // The order is part of the expectation: the vectors are compared element by element, as
        // the menu would list the rows.
        std::vector<A> actions;
    } cases[] = {
        {"vacant clean", entryOf(RoomState::vacantClean, false, false), all,
         {A::reserve, A::walkIn, A::setDirty, A::setInspected, A::outOfOrder}},
        {"vacant dirty, reserve only", entryOf(RoomState::vacantDirty, false, false, "dirty"), {"hotel.reserve"}, {A::reserve}},
        {"arrival", entryOf(RoomState::arrival, false, true), all,
         {A::checkIn, A::openFolio, A::setDirty, A::setInspected}},
        {"arrival without the desk right", entryOf(RoomState::arrival, false, true), {}, {A::openFolio}},
        {"occupied", entryOf(RoomState::occupied, true, false), all, {A::openFolio, A::serviceRequest}},
        {"out of order with a guest", entryOf(RoomState::outOfOrder, true, false), all,
         {A::openFolio, A::serviceRequest, A::returnToService}},
        {"out of order, empty, no rights", entryOf(RoomState::outOfOrder, false, false), {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<A> got;
        std::vector<std::string> labels;
        for (const RackActionRow& row :
             RoomRackState::actions(c.entry, [&](std::string_view key) { return c.rights.count(std::string(key)) > 0; })) {
            got.push_back(row.action);
            labels.push_back(row.label);
        }
        EXPECT_EQ(got, c.actions) << c.name;
        // The check-in label carries the name of the arriving guest, so it is built from the entry
        // rather than fixed per action.
        if (!got.empty() && got.front() == A::checkIn) EXPECT_EQ(labels.front(), "تسكين سارة");
    }
    const auto labels = RoomRackState::actions(entryOf(RoomState::vacantClean, false, false), [](std::string_view) { return true; });
    // Index 2 is setDirty, by the order fixed in the vacant clean case above; a change to that
    // order has to be followed here.
    EXPECT_EQ(labels[2].label, "تحويلها إلى «متسخة»");
}

}  // namespace
}  // namespace tesvar
