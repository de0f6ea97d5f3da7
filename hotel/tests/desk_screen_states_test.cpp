// The room rack's, the reservations list's and the staff screen's states on a real company file, without a
// widget: only the newest load shows and a failed one keeps what was shown, the search and filter survive a
// reload, the writes a rack action starts change the room, and the rights and settings are read when asked.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string_view>

#include "database/gateway/data_gateway.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/housekeeping/board_state.h"
#include "hotel/housekeeping/desk_screen_state.h"
#include "hotel/rack/front_desk_screen_state.h"
#include "hotel/rack/room_rack_screen_state.h"
#include "hotel/records/hotel_codes.h"
#include "core/format/text_helpers.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/testing/no_guest_reports.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

using NoReports = testing::NoGuestReports;

// Exercises the screens' states without widgets, against a real database. A load runs in three
// steps: beginLoad gives a ticket, loadWork gives a function that fetches the data, and finishLoad
// takes the ticket with the answer and says whether it was shown. Writes likewise come back as
// functions that change nothing until called. The fixture's rights are shared with the states
// through the context source, so a test can withdraw a right in the middle and see the same state
// answer differently.
struct DeskStates : ::testing::Test {
    HotelFixture hotel;
    std::set<std::string> rights = {"hotel.view", "hotel.reserve", "hotel.frontdesk", "hotel.housekeeping", "hotel.setup"};
    std::int64_t standard = 0;
    void SetUp() override {
        hotel.setBusinessDate("2024-03-05");
        // The stays made here carry no identity details, so the requirement is switched off for
        // the check-ins below.
        hotel.setSetting("hotel.require_id", "0");
        standard = hotel.addRoomType("STD", 300);
        // The factory is set for the whole program and not for this hotel, which is why TearDown
        // has to clear it before another test runs.
        setHotelGuestReporting([](const HotelContext&) -> std::shared_ptr<HotelGuestReporting> { return std::make_shared<NoReports>(); });
    }
    void TearDown() override { setHotelGuestReporting({}); }
    // Captures the fixture and not a copy of the rights, so each context is built with the rights
    // as they stand at that moment. The states made from it must not outlive the fixture.
    HotelContextSource source() {
        return [this] { return hotel.contextWith(rights); };
    }
    std::int64_t stay(const std::string& guest, const std::string& status, std::optional<std::int64_t> room,
                      const std::string& arrival, const std::string& departure) {
        return hotel.addStay({.guest = guest, .status = status, .typeId = standard, .roomId = room, .rate = 300,
                              .arrival = arrival, .departure = departure});
    }
    // Table and column names cannot be bound as parameters, so they are joined into the text; pass
    // only literals. The row must exist.
    std::string column(const char* table, const char* name, std::int64_t id) {
        return queryScalar(hotel.db(), std::string("SELECT ") + name + " FROM " + table + " WHERE id = ?", {id})->toText();
    }
};

TEST_F(DeskStates, TheRackShowsOnlyItsNewestLoadAndKeepsItsSearchAndFilter) {
    hotel.addRoom("101", standard);
    hotel.addRoom("102", standard, {.hkStatus = "dirty"});
    RoomRackScreenState state(source());
    const LatestLoad::Ticket first = state.beginLoad();
    // Made for the first ticket but kept back, to be run only after the second load has been
    // shown.
    const auto firstWork = state.loadWork();
    const LatestLoad::Ticket second = state.beginLoad();
    // The first pair of parentheses after loadWork makes the work, the second runs it.
    EXPECT_TRUE(state.finishLoad(second, state.loadWork()()));
    EXPECT_FALSE(state.finishLoad(first, firstWork())) << "an overtaken answer never paints over the newer one";
    EXPECT_FALSE(state.rack().loading);
    EXPECT_EQ(state.rack().entries.size(), 2u);
    EXPECT_EQ(state.dateChipText(), "تاريخ العمل " + isolateLeftToRight("2024-03-05"));
    EXPECT_EQ(state.allChipText(), "الكل 2");

    state.setSearchText("102");
    state.setFilter(RoomState::vacantDirty);
    // Added before the failing load, so there is something new that the failure must not show: the
    // count stays at 2 and becomes 3 only with the load after it.
    hotel.addRoom("103", standard);
    // An empty answer stands for a load that failed. Its ticket is the newest, so it is turned
    // down for the missing answer and not for being overtaken.
    EXPECT_FALSE(state.finishLoad(state.beginLoad(), std::nullopt)) << "a failed load shows nothing new";
    EXPECT_EQ(state.rack().entries.size(), 2u) << "and keeps what the rack showed";
    ASSERT_TRUE(state.finishLoad(state.beginLoad(), state.loadWork()()));
    EXPECT_EQ(state.rack().entries.size(), 3u);
    EXPECT_EQ(state.allChipText(), "الكل 3");
    EXPECT_EQ(state.rack().searchText, "102");
    // Search and filter narrow only what is shown. The rack still holds 3 rooms and its chip
    // counts 3, while 102 alone fits both the text and the dirty filter.
    ASSERT_EQ(state.rack().shown().size(), 1u);
    EXPECT_EQ(state.rack().shown().front()->room.room_no, "102");
}

TEST_F(DeskStates, ARackActionWritesTheRoomOrLeavesItToItsDialog) {
    const auto clean = hotel.addRoom("101", standard);
    const auto broken = hotel.addRoom("102", standard, {.oos = "ooo"});
    const auto booked = hotel.addRoom("103", standard);
    // Confirmed and due on the business date, which makes room 103 the one with a guest to check
    // in.
    const auto arrival = stay("وصول", "confirmed", booked, "2024-03-05", "2024-03-07");
    RoomRackScreenState state(source());
    ASSERT_TRUE(state.finishLoad(state.beginLoad(), state.loadWork()()));
    // An ASSERT, because the entries are dereferenced throughout the rest of the test.
    ASSERT_TRUE(state.entry("101") && state.entry("102") && state.entry("103"));
    EXPECT_FALSE(state.entry("999"));

    struct Case {
        const char* roomNo;
        RackAction action;
        std::int64_t room;
        const char* column;
        const char* after;
    };
    // The order matters for room 101: dirty, inspected, then clean, so each write differs from the
    // one before and cannot pass on a value left over.
    for (const Case& c : {Case{"101", RackAction::setDirty, clean, "hk_status", "dirty"},
                          Case{"101", RackAction::setInspected, clean, "hk_status", "inspected"},
                          Case{"101", RackAction::setClean, clean, "hk_status", "clean"},
                          Case{"102", RackAction::returnToService, broken, "oos", ""}}) {
        SCOPED_TRACE(c.roomNo + std::to_string(static_cast<int>(c.action)));
        // Only builds the write; the room changes when it is called. For an action that needs a
        // dialog the function is empty, as the loop further down checks, so callers must test it
        // first.
        const std::function<void()> write = state.roomWrite(*state.entry(c.roomNo), c.action);
        ASSERT_TRUE(write);
        write();
        EXPECT_EQ(column("htl_rooms", c.column, c.room), c.after);
    }
    for (RackAction dialog : {RackAction::reserve, RackAction::walkIn, RackAction::checkIn, RackAction::openFolio,
                              RackAction::serviceRequest, RackAction::outOfOrder})
        EXPECT_FALSE(state.roomWrite(*state.entry("101"), dialog)) << static_cast<int>(dialog);

    EXPECT_FALSE(state.checkInWork(*state.entry("101"))) << "no guest is expected in an empty room";
    const auto checkIn = state.checkInWork(*state.entry("103"));
    ASSERT_TRUE(checkIn);
    checkIn();
    EXPECT_EQ(column("htl_reservations", "status", arrival), "in_house");
    EXPECT_EQ(RoomRackScreenState::alertsText({"أ", "ب"}), "• أ\n• ب");
    EXPECT_EQ(RoomRackScreenState::alertsText({}), "");

    // The rights are read when the sheet opens, not when the rack was made.
    EXPECT_TRUE(state.canReserve());
    // Counted while the full rights still hold, as the measure for the shorter list after they are
    // cut.
    const std::size_t offered = state.actionsFor(*state.entry("101")).size();
    rights = {"hotel.view"};
    EXPECT_FALSE(state.canReserve());
    EXPECT_LT(state.actionsFor(*state.entry("101")).size(), offered);
}

TEST_F(DeskStates, TheListSearchesWhatWasTypedWhenTheLoadBeganAndChecksInArrivals) {
    const auto arrival = stay("وصول", "confirmed", hotel.addRoom("101", standard), "2024-03-05", "2024-03-07");
    // Cancelled and long past, so it appears in the list only because the search finds it.
    stay("ملغى قديم", "cancelled", std::nullopt, "2024-01-09", "2024-01-10");
    ReservationListScreenState state(source());
    state.typeSearch("ملغى");
    EXPECT_EQ(state.list().tab, 0) << "typing alone changes no tab";
    // Enter, not typing, moves the list to the tab that shows what was found.
    state.searchOnEnter();
    EXPECT_EQ(state.list().tab, static_cast<int>(ReservationTab::upcomingOrFound));
    const LatestLoad::Ticket ticket = state.beginLoad();
    // The work takes the typed text when it is made. Clearing the field before it runs changes
    // neither the search nor the text reported as searched.
    const auto work = state.loadWork();
    state.typeSearch("");  // cleared while the load runs: the answer is still the search's
    ASSERT_TRUE(state.finishLoad(ticket, work()));
    EXPECT_EQ(state.list().searchedText, "ملغى");
    ASSERT_EQ(state.list().stays(ReservationTab::upcomingOrFound).size(), 1u);
    EXPECT_EQ(state.list().stays(ReservationTab::upcomingOrFound).front().guest_name, "ملغى قديم");
    // The search does not touch the arrivals: this guest's name does not match the typed text, yet
    // the stay is still listed.
    ASSERT_EQ(state.list().stays(ReservationTab::arrivals).size(), 1u);
    const Reservation& due = state.list().stays(ReservationTab::arrivals).front();
    EXPECT_EQ(ReservationListScreenState::statusLabel(due), hotelCodeArabic(HotelCodeTable::reservationStatus, "confirmed"));
    EXPECT_EQ(ReservationListScreenState::statusColour(due), hotelCodeColour(HotelCodeTable::reservationStatus, "confirmed"));
    EXPECT_FALSE(state.finishLoad(state.beginLoad(), std::nullopt));
    EXPECT_EQ(state.list().searchedText, "ملغى") << "a failed load keeps the last answer";

    EXPECT_TRUE(state.canCheckIn(ReservationTab::arrivals));
    // Holding the right is not enough; the tab must be one whose guests can be checked in. The
    // later check shows the reverse, the right tab without the right.
    EXPECT_FALSE(state.canCheckIn(ReservationTab::inHouse));
    state.checkInWork(arrival)();
    EXPECT_EQ(column("htl_reservations", "status", arrival), "in_house");
    rights = {"hotel.view"};
    EXPECT_FALSE(state.canCheckIn(ReservationTab::arrivals));
    EXPECT_FALSE(state.canReserve());

    EXPECT_TRUE(state.ratesIncludeVat()) << "VAT is in the rate unless the hotel says otherwise";
    // "yes" switches the inclusion off just as "0" does, so the setting must not be written as a
    // word. The same state sees each new value, as it is read on every call.
    for (const char* off : {"0", "yes"}) {
        hotel.setSetting("hotel.rates_include_vat", off);
        EXPECT_FALSE(state.ratesIncludeVat()) << off;
    }
}

TEST_F(DeskStates, TheStaffLoadFollowsItsFiltersAndACardSaysWhatItsMemberIs) {
    const auto room = hotel.addRoom("101", standard);
    const auto mona = hotel.db().execute(
        "INSERT INTO htl_staff (name, department, job_title, shift, mobile) VALUES ('منى', 'housekeeping', 'مشرفة', 'morning', '0501234567')");
    const auto hind = hotel.db().execute("INSERT INTO htl_staff (name, department, is_active) VALUES ('هند', 'housekeeping', 0)");
    hotel.db().execute("INSERT INTO htl_staff (name, department) VALUES ('سامي', 'security')");
    hotel.db().execute("INSERT INTO htl_hk_tasks (room_id, biz_date, staff_id) VALUES (?, '2024-03-05', ?)", {room, mona});
    // A second task for the same member, so the card has to use the Arabic dual for two open
    // tasks.
    hotel.db().execute("INSERT INTO htl_hk_tasks (room_id, biz_date, staff_id) VALUES (?, '2024-03-05', ?)", {room, mona});
    HotelStaffScreenState state(source());
    // Runs a whole load. It is repeated after each filter change, before the rows are read again.
    auto load = [&] { return state.finishLoad(state.beginLoad(), state.loadWork()()); };
    ASSERT_TRUE(load());
    EXPECT_EQ(state.rows().size(), 2u) << "active staff only";
    state.setShowStopped(true);
    ASSERT_TRUE(load());
    // Showing stopped staff adds Hind to Mona and Sami, making 3; the housekeeping filter then
    // drops Sami, who is in security, leaving 2.
    ASSERT_EQ(state.rows().size(), 3u);
    state.setDepartment(std::string("housekeeping"));
    ASSERT_TRUE(load());
    ASSERT_EQ(state.rows().size(), 2u);

    const auto cardOf = [&](std::int64_t id) {
        for (const Row& row : state.rows())
            if (row.integer("id") == id) return HotelStaffScreenState::card(row);
        // A fatal assertion cannot be used in a lambda that returns a value, so the failure is
        // recorded and an empty card returned.
        ADD_FAILURE() << "no member " << id;
        return HotelStaffCard{};
    };
    const HotelStaffCard working = cardOf(mona);
    EXPECT_TRUE(working.active);
    EXPECT_EQ(working.title, "مشرفة");
    EXPECT_TRUE(working.titleIsJob);
    EXPECT_EQ(working.toggleText, "إيقاف");
    EXPECT_EQ(working.openTasks, std::optional<std::string>("مهمتان مفتوحتان"));
    EXPECT_FALSE(working.doneTasks);
    EXPECT_TRUE(working.shiftLabel);
    EXPECT_EQ(working.mobile, "0501234567");
    const HotelStaffCard stopped = cardOf(hind);
    EXPECT_FALSE(stopped.active);
    EXPECT_FALSE(stopped.titleIsJob);
    EXPECT_EQ(stopped.title, stopped.departmentLabel) << "without a job title the card names the department";
    EXPECT_EQ(stopped.toggleText, "إعادة للعمل");
    // Without tasks the card has no text at all, rather than a count of zero; the same goes for an
    // unset shift.
    EXPECT_FALSE(stopped.openTasks);
    EXPECT_FALSE(stopped.shiftLabel);

    state.setActiveWork(hind, true)();
    // Read from the database, since the rows held by the state date from the last load.
    EXPECT_EQ(queryInt(hotel.db(), "SELECT is_active FROM htl_staff WHERE id = ?", {hind}), 1);
    EXPECT_TRUE(state.canSetUp());
    rights = {"hotel.view"};
    EXPECT_FALSE(state.canSetUp());
}

// The home screen's quick actions are known by their captions alone, each with the right it needs; a caption
// of another area's action (or a near miss) is none of them.
TEST(DeskQuickActions, CaptionsNameTheirActionAndItsRight) {
    struct Case {
        std::string_view caption;
        std::optional<HotelQuickAction> action;
        std::string right;
    };
    // Captions must match exactly: a trailing space after the first caption is enough to make it
    // no action.
    for (const Case& c : {Case{"حجز جديد", HotelQuickAction::newBooking, "hotel.reserve"},
                          Case{"حضور مباشر", HotelQuickAction::walkIn, "hotel.reserve"},
                          Case{"حجز جماعي", HotelQuickAction::groupBooking, "hotel.reserve"},
                          Case{"طلب خدمة", HotelQuickAction::serviceRequest, "hotel.housekeeping"},
                          Case{"عقد جديد", std::nullopt, ""}, Case{"حجز جديد ", std::nullopt, ""}, Case{"", std::nullopt, ""}}) {
        EXPECT_EQ(hotelQuickActionOf(c.caption), c.action) << c.caption;
        // The right is looked up only where an action exists, because the optional is
        // dereferenced.
        if (c.action) EXPECT_EQ(hotelQuickActionRight(*c.action), c.right) << c.caption;
    }
    EXPECT_TRUE(showsMaintenanceStaffNote("maintenance"));
    // The comparison respects case, so "Maintenance" does not count.
    for (std::string_view other : {"housekeeping", "front_office", "Maintenance", ""}) EXPECT_FALSE(showsMaintenanceStaffNote(other)) << other;
}

// The staff screen's department chips: none is chosen while every department shows, then only the chosen one.
TEST(StaffChips, OnlyTheChosenDepartmentsChipIsChosen) {
    // An empty context is enough, as choosing a chip reads nothing from a company file.
    HotelStaffScreenState state([] { return HotelContext{}; });
    EXPECT_FALSE(state.departmentChosen("housekeeping"));
    // No choice and an empty department name are different things: with nothing chosen, the empty
    // name does not match either.
    EXPECT_FALSE(state.departmentChosen(""));
    state.setDepartment("housekeeping");
    EXPECT_TRUE(state.departmentChosen("housekeeping"));
    EXPECT_FALSE(state.departmentChosen("maintenance"));
    state.setDepartment(std::nullopt);
    EXPECT_FALSE(state.departmentChosen("housekeeping"));
}

}  // namespace
}  // namespace tesvar
