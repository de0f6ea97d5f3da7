// The reservation lists and every other hotel listing query: what each selects, its order and its limit.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// The result keeps the list's order, so one equality check on it tests which stays were selected
// and how they were sorted. An empty list gives an empty vector.
std::vector<std::string> confs(const std::vector<Reservation>& list) {
    std::vector<std::string> out;
    for (const Reservation& r : list) out.push_back(r.conf_no);
    return out;
}

// The counterpart of confs for queries that return raw rows instead of typed records. It also
// keeps row order, and name must be a column of the query under test.
std::vector<std::string> column(const Rows& rows, const char* name) {
    std::vector<std::string> out;
    for (const Row& r : rows) out.push_back(r.text(name));
    return out;
}

// Business date 2024-03-05; rooms 101, 102 (floor 1) and 201 (floor 2).
class FrontDeskLists : public ::testing::Test {
protected:
    // GoogleTest runs this before each test of the fixture, on a newly built object. The rooms go
    // in as 201, 102, 101, so a list left in insertion order cannot pass for one sorted by room
    // number.
    void SetUp() override {
        hotel.setBusinessDate("2024-03-05");
        type = hotel.addRoomType("STD", 300);
        r201 = hotel.addRoom("201", type, {.floor = "2"});
        r102 = hotel.addRoom("102", type);
        r101 = hotel.addRoom("101", type);
    }
    // Adds a stay straight through the fixture and returns the confirmation number to expect for
    // it. This relies on the fixture numbering a stay "R" plus its row id; if that changes, the
    // comparisons with confs break. std::nullopt as the room means none is assigned yet.
    std::string stay(const char* status, std::optional<std::int64_t> room, const char* arrival, const char* departure,
                     const char* guest = "نزيل") {
        const std::int64_t id = hotel.addStay({.guest = guest, .status = status, .typeId = type, .roomId = room,
                                               .arrival = arrival, .departure = departure});
        return "R" + std::to_string(id);
    }
    HotelFixture hotel;
    std::int64_t type = 0, r101 = 0, r102 = 0, r201 = 0;
};

// The three desk lists read one set of stays. Arrivals due are confirmed or tentative stays
// arriving on or before the business date, by arrival and then room. In-house stays go by room.
// Departures due are in-house stays leaving on or before the business date.
TEST_F(FrontDeskLists, ArrivalsInHouseAndDeparturesFollowTheBusinessDate) {
    // Has the highest room number but arrived a day earlier, so it must lead the arrivals: the
    // arrival date sorts before the room.
    const std::string late = stay("confirmed", r201, "2024-03-04", "2024-03-06");
    // Tentative stays are due as well. This one is added before today101 yet expected after it,
    // which shows that the room decides between equal arrival dates.
    const std::string today102 = stay("tentative", r102, "2024-03-05", "2024-03-07");
    const std::string today101 = stay("confirmed", r101, "2024-03-05", "2024-03-07");
    stay("confirmed", std::nullopt, "2024-03-06", "2024-03-07");  // tomorrow
    // Matches the arrivals list by date and room, so its status alone keeps it out.
    stay("cancelled", r101, "2024-03-05", "2024-03-06");
    const std::string leaving201 = stay("in_house", r201, "2024-03-03", "2024-03-05");
    // Should have left on the 4th. An overdue departure stays on the list until the guest has
    // gone.
    const std::string leaving101 = stay("in_house", r101, "2024-03-01", "2024-03-04");
    // Leaves on the 9th, so it belongs to the in-house list but not to the departures.
    const std::string staying = stay("in_house", r102, "2024-03-04", "2024-03-09");
    FrontDeskService desk(hotel.context());
    EXPECT_EQ(confs(desk.listArrivalsDue()), (std::vector<std::string>{late, today101, today102}));
    EXPECT_EQ(confs(desk.listInHouse()), (std::vector<std::string>{leaving101, staying, leaving201}));
    // The front desk walks departures by room, the night audit's pending check by arrival.
    EXPECT_EQ(confs(desk.listDeparturesDue()), (std::vector<std::string>{leaving101, leaving201}));
    // At this point both orders agree: the stay in 101 arrived on the 1st and the one in 201 on
    // the 3rd. The update below is what tells the two sorts apart.
    EXPECT_EQ(confs(NightAuditService(hotel.context()).auditPendingSummary().departuresDue),
              (std::vector<std::string>{leaving101, leaving201}));
    // Moves the stay in 201 ahead of the one in 101, 28 February against 1 March. The audit's list
    // must flip, while the desk's list, sorted by room, must not.
    hotel.db().execute("UPDATE htl_reservations SET arrival = '2024-02-28' WHERE conf_no = ?", {leaving201});
    EXPECT_EQ(confs(NightAuditService(hotel.context()).auditPendingSummary().departuresDue),
              (std::vector<std::string>{leaving201, leaving101}));
    EXPECT_EQ(confs(desk.listDeparturesDue()), (std::vector<std::string>{leaving101, leaving201}));
    // The business date moves on: yesterday's arrivals are still due, tomorrow's come in.
    hotel.setBusinessDate("2024-03-06");
    // The four are late, today101, today102 and the stay of the 6th without a room; the cancelled
    // one stays out. The desk object was built before the date changed, so it has to use the new
    // date on this call.
    EXPECT_EQ(desk.listArrivalsDue().size(), 4u);
}

// Upcoming means arriving after the business date: the stay of the 5th is an arrival due, not an
// upcoming one, and the cancelled stay is dropped. The later stay is added first, so the expected
// order comes from the arrival date.
TEST_F(FrontDeskLists, UpcomingStaysAndTheSearchFindWhatTheyShould) {
    stay("confirmed", r101, "2024-03-05", "2024-03-07");
    const std::string later = stay("confirmed", r101, "2024-03-09", "2024-03-10");
    const std::string sooner = stay("tentative", std::nullopt, "2024-03-06", "2024-03-08");
    stay("cancelled", std::nullopt, "2024-03-07", "2024-03-08");
    FrontDeskService desk(hotel.context());
    EXPECT_EQ(confs(desk.listUpcoming()), (std::vector<std::string>{sooner, later}));

    // Mobile and ID number are set because the search below must match on them as well as on the
    // name and the confirmation number.
    const std::int64_t guest = hotel.addGuest("فاطمة الزهراني", {.mobile = "0555123456", .idNo = "1012345678"});
    const std::int64_t old = hotel.addStay({.guestId = guest, .status = "checked_out", .typeId = type,
                                            .arrival = "2024-01-01", .departure = "2024-01-03"});
    const std::int64_t next = hotel.addStay({.guestId = guest, .typeId = type, .arrival = "2024-04-01",
                                             .departure = "2024-04-03"});
    // The newer stay comes first. The search also returns the checked-out one, so it is not
    // limited to live stays as the desk lists are.
    const std::vector<std::string> both = {"R" + std::to_string(next), "R" + std::to_string(old)};
    ReservationService service(hotel.context());
    // Pairs a search text with the confirmation numbers it must return, in order. The cases cover
    // part of a name, surrounding spaces, a fragment inside the mobile number, a full ID number
    // and a confirmation number. Empty text finds nothing, and % and _ are matched as plain
    // characters; as LIKE wildcards they would match stays here.
    struct Case {
        std::string text;
        std::vector<std::string> found;
    } cases[] = {
        {"الزهراني", both},
        {"  فاطمة ", both},
        {"555123", both},
        {"1012345678", both},
        {"R" + std::to_string(old), {"R" + std::to_string(old)}},
        {"", {}},
        {"%' OR 1=1 --", {}},
        {"%", {}},
        {"_", {}},
    };
    // The text is streamed into the message because the loop would otherwise not tell which case
    // failed.
    for (const Case& c : cases) EXPECT_EQ(confs(service.searchReservations(c.text)), c.found) << c.text;
    // A stay whose guest row is gone is not listed.
    hotel.db().execute("DELETE FROM htl_guests WHERE id = ?", {guest});
    EXPECT_TRUE(service.searchReservations("الزهراني").empty());
    // Called directly with an empty second argument, the upcoming list throws
    // std::invalid_argument instead of returning an empty list that would look like a real answer.
    EXPECT_THROW(service.listReservations(ReservationList::upcoming, {}), std::invalid_argument);
}

// Both desk lists get one row more than their limit, so a limit that is missing or one too high
// shows up as a wrong size.
TEST_F(FrontDeskLists, EachListStopsAtItsLimit) {
    // 501 arrivals due on the business date and 301 upcoming stays of one guest.
    const std::int64_t guest = hotel.addGuest("كثير");
    // The recursive query counts i from 1 to 802 and inserts all the stays in one statement. Rows
    // 1 to 501 arrive on the 5th and rows 502 to 802, which is 301 rows, on the 6th. The two
    // placeholders take guest and type in that order.
    hotel.db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 802) "
        "INSERT INTO htl_reservations (conf_no, status, guest_id, type_id, arrival, departure) "
        "SELECT 'X' || i, 'confirmed', ?, ?, CASE WHEN i <= 501 THEN '2024-03-05' ELSE '2024-03-06' END, '2024-03-09' "
        "FROM n",
        {guest, type});
    FrontDeskService desk(hotel.context());
    EXPECT_EQ(desk.listArrivalsDue().size(), 500u);
    EXPECT_EQ(desk.listUpcoming().size(), 300u);
    // All 802 stays belong to this guest, so the search matches every one and is cut at 300.
    EXPECT_EQ(desk.reservations().searchReservations("كثير").size(), 300u);
}

// Checks which groups are listed, their order (the later arrival first) and the two totals worked
// out per group. The closed group has the latest arrival, so it would lead the list if its status
// were ignored.
TEST(HotelLists, OpenGroupsCountTheirLiveStaysAndBlockedRooms) {
    HotelFixture hotel;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t company = hotel.addCompany("شركة الرحلات");
    const std::int64_t early = hotel.addGroup("وفد أول", "2024-03-05", "2024-03-07");
    const std::int64_t late = hotel.addGroup("وفد ثانٍ", "2024-03-10", "2024-03-12");
    hotel.addGroup("وفد مغلق", "2024-03-20", "2024-03-22", std::nullopt, "closed");
    // Gives a company to one of the two open groups, so the list must also keep a group that has
    // none.
    hotel.db().execute("UPDATE htl_groups SET partner_id = ? WHERE id = ?", {company, late});
    // Two blocks of 3 and 2 rooms must add up to 5. Together with two live stays they also catch a
    // query that joins stays and blocks before adding up: that would give 4 stays and 10 rooms.
    hotel.addBlock(late, type, 3);
    hotel.addBlock(late, type, 2);
    // The confirmed and in-house stays count as live and the cancelled one does not, hence a
    // res_count of 2.
    for (const char* status : {"confirmed", "cancelled", "in_house"})
        hotel.addStay({.status = status, .typeId = type, .arrival = "2024-03-10", .departure = "2024-03-12",
                       .groupId = late});
    const Rows groups = ReservationService(hotel.context()).listOpenGroups();
    // An ASSERT, because the lines below index the rows and must not run on a shorter list.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]["id"].intValue(), late);
    EXPECT_EQ(groups[0].text("partner_name"), "شركة الرحلات");
    EXPECT_EQ(groups[0].text("res_count"), "2");
    EXPECT_EQ(groups[0].text("block_rooms"), "5");
    EXPECT_EQ(groups[1]["id"].intValue(), early);
    // A group without blocks has a null total, not 0, so code that reads this column has to allow
    // for null.
    EXPECT_TRUE(groups[1]["block_rooms"].isNull());
    EXPECT_TRUE(groups[1]["partner_name"].isNull());
}

// Covers the lists a hotel is set up with: room types, rooms, transaction codes, rate plans,
// seasons and plan prices. Most rows are added out of their expected order, so insertion order
// does not satisfy the checks on types, rooms, seasons and prices.
TEST(HotelLists, SetUpListsComeInTheirOrders) {
    HotelFixture hotel;
    // The third argument is 2 for SUITE, 1 for STD and 0 for OLD, the reverse of the order in
    // which they are added, and the list is expected as OLD, STD, SUITE.
    const std::int64_t suite = hotel.addRoomType("SUITE", 900, 2);
    const std::int64_t standard = hotel.addRoomType("STD", 300, 1);
    hotel.addRoomType("OLD", 100, 0, false);
    // Rooms sort by floor, then by sort value, then by number. Room 101 leads from floor 1, 299
    // comes next with sort value 1, and 201 precedes 210 because both have sort value 2.
    hotel.addRoom("210", standard, {.floor = "2", .sort = 2});
    hotel.addRoom("201", standard, {.floor = "2", .sort = 2});
    hotel.addRoom("299", suite, {.floor = "2", .sort = 1});
    hotel.addRoom("101", standard, {.floor = "1"});
    hotel.addRoom("102", standard, {.floor = "1", .active = false});
    HotelSetupService setup(hotel.context());
    std::vector<std::string> names;
    for (const RoomType& t : setup.listRoomTypes()) names.push_back(t.code);
    EXPECT_EQ(names, (std::vector<std::string>{"OLD", "STD", "SUITE"}));
    // Passing true leaves out the inactive OLD. The defaults differ between these lists:
    // listRoomTypes() includes inactive types, while listHotelRooms() and listTrxCodes() leave
    // inactive rows out unless given false.
    EXPECT_EQ(setup.listRoomTypes(true).size(), 2u);
    std::vector<std::string> rooms;
    for (const HotelRoom& r : setup.listHotelRooms()) rooms.push_back(r.room_no + "/" + r.type_name);
    EXPECT_EQ(rooms, (std::vector<std::string>{"101/STD", "299/SUITE", "201/STD", "210/STD"}));
    EXPECT_EQ(setup.listHotelRooms(false).size(), 5u);
    std::vector<std::string> codes;
    for (const TransactionCode& c : setup.listTrxCodes()) codes.push_back(c.code);
    // The test adds no codes itself; these 14 come with the fixture's database. A change to that
    // set has to be followed here and in the two counts below.
    EXPECT_EQ(codes.size(), 14u);
    EXPECT_EQ(codes.front(), "ROOM");
    EXPECT_EQ(codes.back(), "DISC");
    hotel.db().execute("UPDATE htl_trx_codes SET is_active = 0 WHERE code = 'LATE'");
    EXPECT_EQ(setup.listTrxCodes().size(), 13u);
    EXPECT_EQ(setup.listTrxCodes(false).size(), 14u);

    const std::int64_t rack = hotel.addPlan("RACK");
    const std::int64_t corp = hotel.addPlan("CORP");
    hotel.db().execute("INSERT INTO htl_rate_plans (code, name, is_active) VALUES ('OFF', 'OFF', 0)");
    // RACK before CORP is the order in which they were added, not the alphabetical one. The OFF
    // plan is missing because it is inactive.
    EXPECT_EQ(column(setup.listActiveRatePlans(), "code"), (std::vector<std::string>{"RACK", "CORP"}));
    const std::int64_t summer = hotel.addSeason("الصيف", "2024-06-01", "2024-08-31");
    const std::int64_t hajj = hotel.addSeason("الحج", "2024-06-10", "2024-06-20");
    const std::int64_t ramadan = hotel.addSeason("رمضان", "2024-03-11", "2024-04-09");
    // Seasons go by their start date: 11 March, 1 June, 10 June. The one from 10 June lies inside
    // the one from 1 June, and both are listed.
    EXPECT_EQ(column(setup.listSeasons(), "name"), (std::vector<std::string>{"رمضان", "الصيف", "الحج"}));
    // The suite's prices go in before the standard ones and the seasonal before the plain ones, so
    // both levels of the expected order have to come from the query.
    hotel.addPrice(rack, suite, hajj, 1500);
    hotel.addPrice(rack, suite, std::nullopt, 900);
    hotel.addPrice(rack, standard, summer, 350);
    hotel.addPrice(rack, standard, std::nullopt, 300);
    // A price of another plan for the same room type. It must not appear among the RACK prices.
    hotel.addPrice(corp, standard, std::nullopt, 250);
    (void)ramadan;
    const Rows prices = setup.listPlanPrices(rack);
    EXPECT_EQ(column(prices, "type_name"), (std::vector<std::string>{"STD", "STD", "SUITE", "SUITE"}));
    // A price without a season reads as empty text and comes before the seasonal price of its
    // type.
    EXPECT_EQ(column(prices, "season_name"), (std::vector<std::string>{"", "الصيف", "", "الحج"}));
}

// Selects active partners that can be billed, sorted by name. A partner of kind both qualifies; a
// vendor and a stopped company do not.
TEST(HotelLists, TheCompaniesAStayCanBeChargedToLeaveOutTheGuestsAccount) {
    HotelFixture hotel;
    hotel.addCompany("ب شركة");
    hotel.addCompany("أ شركة", "both");
    hotel.addCompany("مورّد", "vendor");
    const std::int64_t stopped = hotel.addCompany("موقوفة");
    hotel.db().execute("UPDATE partners SET is_active = 0 WHERE id = ?", {stopped});
    // This account has kind customer like a real company, so filtering on the kind is not enough
    // to leave it out.
    hotel.db().execute("INSERT INTO partners (code, name, kind) VALUES ('HTL-GUESTS', 'حسابات النزلاء', 'customer')");
    ReservationService service(hotel.context());
    EXPECT_EQ(column(service.listStayCompanies(), "name"), (std::vector<std::string>{"أ شركة", "ب شركة"}));
    // Adds 510 customers to the two already listed. That makes 512 candidates, which the list cuts
    // to 500.
    hotel.db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 510) "
        "INSERT INTO partners (code, name, kind) SELECT 'K' || i, 'شركة ' || i, 'customer' FROM n");
    EXPECT_EQ(service.listStayCompanies().size(), 500u);
}

// Follows one stay through the lists shown with it: companions, notes, folio windows and the lines
// of a window.
TEST(HotelLists, AStaysGuestsNotesWindowsAndLines) {
    HotelFixture hotel;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t guest = hotel.addGuest("أحمد");
    const std::int64_t stay = hotel.addStay({.guestId = guest, .typeId = type, .arrival = "2024-03-05",
                                             .departure = "2024-03-08"});
    const std::int64_t second = hotel.addGuest("بدر");
    const std::int64_t first = hotel.addGuest("عمر");
    hotel.db().execute("INSERT INTO htl_res_guests (res_id, guest_id) VALUES (?, ?), (?, ?)",
                       {stay, second, stay, first});
    ReservationService service(hotel.context());
    std::vector<std::string> companions;
    for (const HotelGuest& g : service.listReservationGuests(stay)) companions.push_back(g.name);
    // The stay's main guest is not among the companions; the list holds just the guests linked
    // through htl_res_guests.
    EXPECT_EQ(companions, (std::vector<std::string>{"بدر", "عمر"}));

    // Open notes come before done ones, and newer before older within each half. Notes on the stay
    // and on its main guest are both shown. The fourth note belongs to a guest who is a companion
    // on this very stay, and it is still left out.
    hotel.db().execute("INSERT INTO htl_notes (res_id, guest_id, body, done) VALUES "
                       "(?, NULL, 'قديمة منجزة', 1), (?, NULL, 'مفتوحة أولى', 0), (NULL, ?, 'على النزيل', 0), "
                       "(NULL, ?, 'نزيل آخر', 0), (?, NULL, 'منجزة', 1)",
                       {stay, stay, guest, second, stay});
    EXPECT_EQ(column(service.listReservationNotes(stay), "body"),
              (std::vector<std::string>{"على النزيل", "مفتوحة أولى", "منجزة", "قديمة منجزة"}));

    // The stay already has its first window when the fixture has added it, so that one is looked
    // up and the second is inserted by hand.
    const std::int64_t win1 = queryInt(hotel.db(), "SELECT id FROM htl_folios WHERE res_id = ?", {stay});
    const std::int64_t win2 =
        hotel.db().execute("INSERT INTO htl_folios (res_id, win, payer) VALUES (?, 2, 'company')", {stay});
    hotel.db().execute(
        "INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, total, voided, void_of) VALUES "
        "(?, ?, '2024-03-06', 'charge', 300, 0, NULL), (?, ?, '2024-03-05', 'charge', 57.5, 1, NULL), "
        "(?, ?, '2024-03-05', 'charge', -57.5, 0, 2), (?, ?, '2024-03-05', 'payment', 200, 0, NULL), "
        "(?, ?, '2024-03-05', 'payment', -50, 0, NULL)",
        {win1, stay, win1, stay, win1, stay, win1, stay, win1, stay});
    FolioService folios(hotel.context());
    const std::vector<FolioWindow> windows = folios.listFolioWindows(stay);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].win, 1);
    EXPECT_DOUBLE_EQ(windows[0].charges, 300);
    EXPECT_DOUBLE_EQ(windows[0].payments, 150);
    // The balance is charges less payments, 300 - 150.
    EXPECT_DOUBLE_EQ(windowBalance(windows[0]), 150);
    EXPECT_EQ(windows[1].id, win2);
    // A window without lines is still listed, with totals of zero.
    EXPECT_DOUBLE_EQ(windows[1].charges, 0);
    std::vector<std::string> lines;
    for (const FolioLine& l : folios.listFolioLines(win1)) lines.push_back(l.biz_date + ":" + std::to_string(l.id));
    EXPECT_EQ(lines, (std::vector<std::string>{"2024-03-05:2", "2024-03-05:3", "2024-03-05:4", "2024-03-05:5",
                                               "2024-03-06:1"}));
}

// Each list gets rows that must be left out beside those it must return, and the long lists get
// one row more than their limit.
TEST(HotelLists, HousekeepingStaffAndAuditListsInTheirOrdersAndLimits) {
    HotelFixture hotel;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t r201 = hotel.addRoom("201", type, {.floor = "2", .hkStatus = "dirty"});
    const std::int64_t r101 = hotel.addRoom("101", type, {.floor = "1", .hkStatus = "dirty"});
    const std::int64_t r102 = hotel.addRoom("102", type, {.floor = "1"});
    // Of these three stays just the first makes a room occupied. The second is in house without a
    // room and must add nothing to the set; the third has a room but has not arrived.
    hotel.addStay({.status = "in_house", .typeId = type, .roomId = r201, .arrival = "2024-03-04", .departure = "2024-03-06"});
    hotel.addStay({.status = "in_house", .typeId = type, .arrival = "2024-03-04", .departure = "2024-03-06"});
    hotel.addStay({.status = "confirmed", .typeId = type, .roomId = r101, .arrival = "2024-03-05", .departure = "2024-03-06"});
    HousekeepingService housekeeping(hotel.context());
    EXPECT_EQ(housekeeping.inHouseRoomIds(), (std::set<std::int64_t>{r201}));
    // Counts rooms that are both dirty and occupied. Room 201 is both; 101 is dirty, but its guest
    // is still to come.
    EXPECT_EQ(NightAuditService(hotel.context()).auditPendingSummary().dirtyOccupiedRooms, 1);

    const std::int64_t ali = hotel.db().execute("INSERT INTO htl_staff (name, department) VALUES ('علي', 'housekeeping')");
    const std::int64_t badr = hotel.db().execute("INSERT INTO htl_staff (name, department) VALUES ('بدر', 'housekeeping')");
    // Would come first by name, but an inactive member goes to the end of the list.
    hotel.db().execute("INSERT INTO htl_staff (name, department, is_active) VALUES ('أنس', 'housekeeping', 0)");
    hotel.db().execute("INSERT INTO htl_staff (name, department) VALUES ('سامي', 'maintenance')");
    // Ali gets two open tasks and one done, Badr one open. Room 102 has both a done and an open
    // task, so it may appear just once among the open ones.
    hotel.db().execute("INSERT INTO htl_hk_tasks (room_id, biz_date, staff_id, status) VALUES "
                       "(?, '2024-03-05', ?, 'open'), (?, '2024-03-05', ?, 'open'), (?, '2024-03-05', ?, 'done'), "
                       "(?, '2024-03-05', ?, 'open')",
                       {r201, ali, r101, ali, r102, ali, r102, badr});
    EXPECT_EQ(column(housekeeping.listOpenHousekeepingTasks(), "room_no"), (std::vector<std::string>{"101", "102", "201"}));
    HotelStaffService staff(hotel.context());
    const Rows everyone = staff.listHotelStaff(false);
    // Active staff come first, by department and then name; the inactive member follows them.
    EXPECT_EQ(column(everyone, "name"), (std::vector<std::string>{"بدر", "علي", "سامي", "أنس"}));
    // Staff without tasks show 0, not null.
    EXPECT_EQ(column(everyone, "open_tasks"), (std::vector<std::string>{"1", "2", "0", "0"}));
    EXPECT_EQ(column(everyone, "done_tasks"), (std::vector<std::string>{"0", "1", "0", "0"}));
    EXPECT_EQ(column(staff.listHotelStaff(true, "housekeeping"), "name"), (std::vector<std::string>{"بدر", "علي"}));

    // Item 301 is the single one with a room. The others have none, so the list must keep items
    // whose room is null.
    hotel.db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 301) "
        "INSERT INTO htl_lost_found (room_id, item) SELECT CASE WHEN i = 301 THEN ? ELSE NULL END, 'غرض ' || i FROM n",
        {r201});
    const Rows found = housekeeping.listLostAndFound();
    EXPECT_EQ(found.size(), 300u);
    EXPECT_EQ(found.front().text("item"), "غرض 301");
    EXPECT_EQ(found.front().text("room_no"), "201");
    // Newest first with a limit of 300, so item 1 is the one cut off.
    EXPECT_EQ(found.back().text("item"), "غرض 2");

    // Adds 61 days, from 1 January plus 0 to plus 60. 2024 is a leap year, so the last is 1 March.
    // The list holds the latest 60, which drops 1 January and makes 2 January the last row.
    hotel.db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
        "INSERT INTO htl_audit_days (biz_date) SELECT date('2024-01-01', '+' || i || ' days') FROM n");
    const Rows days = NightAuditService(hotel.context()).listAuditDays();
    EXPECT_EQ(days.size(), 60u);
    EXPECT_EQ(days.front().text("biz_date"), "2024-03-01");
    EXPECT_EQ(days.back().text("biz_date"), "2024-01-02");
}

}  // namespace
}  // namespace tesvar
