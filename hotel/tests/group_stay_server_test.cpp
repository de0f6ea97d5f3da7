// Groups worked from two desks of one company on the data server over loopback, each with its own device
// copy, both online and let go at once: rooms handed out to two groups of one room type are given once each,
// and a group checked in from both desks checks each member in once.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "database/testing/counting_gateway.h"
#include "dataserver/testing/synced_devices.h"
#include "hotel/booking/group_stay_state.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::SyncedDevices;

// The returned pointer does not own the gateway: its deleter does nothing, so the gateway must
// outlive every context built on it. That lets a gateway on the test's stack, or one the fixture
// already holds, be passed where a shared_ptr is wanted.
std::shared_ptr<DataGateway> groupDesk(DataGateway& gateway) {
    return std::shared_ptr<DataGateway>(&gateway, [](DataGateway*) {});
}

// A desk whose first write of a transaction lets another desk's whole act in first: that act lands between
// this desk's reads and its writes.
class SlipInGateway : public testing::CountingGateway {
public:
    using CountingGateway::CountingGateway;
    // Arms one step for the next execute; arming again before that replaces the earlier step.
    void beforeFirstWrite(std::function<void()> step) { step_ = std::move(step); }
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        // The exchange empties step_ before the step is called, so it runs once, and this desk's
        // later statements go straight through. The waiting statement is forwarded only after the
        // step returns.
        if (std::function<void()> step = std::exchange(step_, {})) step();
        return CountingGateway::execute(sql, args);
    }

private:
    std::function<void()> step_;
};

// Accepts both reporting calls and queues nothing, so the check-in test needs no reporting set up.
// It holds no state, so both desks can share one instance.
class QuietGroupReporting : public HotelGuestReporting {
public:
    void queueShomoosGuests(DataGateway&, std::string_view, std::int64_t) override {}
    void queueTourismDailyReport(DataGateway&, const std::string&) override {}
};

// Business date 2024-03-05; STD rooms 101 to 104, clean. Groups arriving today for two nights, booked in
// their leaders' names.
class GroupsOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        hotel.setBusinessDate("2024-03-05");
        type = hotel.addRoomType("STD", 300, 1);
        // rooms[n - 1] is the id of room 10n, so rooms[3] is room 104.
        for (int n = 1; n <= 4; ++n) rooms.push_back(hotel.addRoom("10" + std::to_string(n), type, {.sort = n}));
    }
    // Adds a leader, books one block of the given number of stays at 300 and returns the group's
    // id. It writes through the fixture's own database, so it has to be called before start().
    std::int64_t group(const std::string& name, int stays) {
        GroupRequest r;
        r.name = name;
        r.responsibleGuestId = hotel.addGuest("قائد " + name, {.idNo = "10" + std::to_string(10000000 + rooms.size() * 7 + stays + name.size())});
        r.arrival = "2024-03-05";
        r.departure = "2024-03-07";
        r.blocks = {{type, stays, 300}};
        return ReservationService(hotel.context()).createGroup(r, 1);
    }
    // Ends the seeding: the fixture's database is closed before SyncedDevices is made on the same
    // path. From here the tests act through on() and check through serverInt() or devices->direct.
    // Desk 0 is device 1 and desk 1 is device 2.
    void start() {
        hotel.db().close();
        devices = std::make_unique<SyncedDevices>(hotel.path());
        for (int n = 0; n < 2; ++n) gateways[n] = devices->device(n + 1);
    }
    HotelContext on(std::size_t desk) { return hotel.contextOn(groupDesk(*gateways[desk])); }
    // Reads through devices->direct and not through a desk's gateway, so a check does not depend
    // on what one desk's copy holds.
    std::int64_t serverInt(const std::string& sql, const Args& args = {}) { return queryInt(*devices->direct, sql, args); }

    HotelFixture hotel;
    std::int64_t type = 0;
    std::vector<std::int64_t> rooms;
    // Members are destroyed in reverse order, so the fixture lets go of the desks' gateways first,
    // then the devices, and the hotel last.
    std::unique_ptr<SyncedDevices> devices;
    std::shared_ptr<SyncedDatabase> gateways[2];
    std::shared_ptr<QuietGroupReporting> reporting = std::make_shared<QuietGroupReporting>();
};

TEST_F(GroupsOnServer, TwoDesksHandingOutRoomsAtOnceGiveEachRoomOnceAndNameWhoGotNone) {
    const std::int64_t groups[2] = {group("وفد أ", 2), group("وفد ب", 2)};
    // One of the four rooms goes out of order after the booking: three rooms for four members.
    hotel.db().execute("UPDATE htl_rooms SET oos = 'ooo', oos_reason = 'تسريب' WHERE id = ?", {rooms[3]});
    start();
    GroupRoomsResult results[2];
    // Each desk writes only its own element of results, so the two actions need no lock between
    // them.
    const std::vector<std::string> failures =
        testing::atOnce(2, [&](std::size_t i) { results[i] = assignGroupRooms(on(i), groups[i]); });
    EXPECT_EQ(failures, (std::vector<std::string>{"", ""})) << "each desk is told what it gave, not a failure";

    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_reservations WHERE room_id IS NOT NULL"), 3);
    // Counts the surplus uses of a room: stays in 101, 102 and 102 would give 3 - 2 = 1.
    EXPECT_EQ(serverInt("SELECT COUNT(*) - COUNT(DISTINCT room_id) FROM htl_reservations WHERE room_id IS NOT NULL"), 0)
        << "a room given twice";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_reservations WHERE room_id = ?", {rooms[3]}), 0);
    // Only the sum is fixed. Either desk may be the one that comes up short, so the split is 2 and
    // 1 or 1 and 2.
    EXPECT_EQ(results[0].given + results[1].given, 3);
    // The desk whose member got no room names that member's stay; the other names none.
    const Rows without = devices->direct->query("SELECT conf_no, group_id FROM htl_reservations WHERE room_id IS NULL");
    ASSERT_EQ(without.size(), 1u);
    // Desk i works groups[i], so the group of the stay left without a room tells which result must
    // name it.
    const std::size_t short_ = without[0].integer("group_id") == groups[0] ? 0 : 1;
    ASSERT_EQ(results[short_].withoutRoom.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks that the line begins with
    // the confirmation number.
    EXPECT_EQ(results[short_].withoutRoom[0].rfind(without[0].text("conf_no"), 0), 0u) << results[short_].withoutRoom[0];
    EXPECT_TRUE(results[1 - short_].withoutRoom.empty());
    EXPECT_NE(GroupStayState::assignSummary(results[short_]).find(without[0].text("conf_no")), std::string::npos)
        << GroupStayState::assignSummary(results[short_]);
    // Open conflicts on the sequences table are left out of the count; one on any other table
    // fails the test and the conflicts are printed.
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open' AND tbl <> 'sequences'"), 0) << devices->conflicts();
}

TEST_F(GroupsOnServer, RoomsTheOtherDeskGaveBetweenThisDesksReadsAndItsWritesAreNotGivenAgain) {
    const std::int64_t first = group("وفد أ", 2), second = group("وفد ب", 2);
    hotel.db().execute("UPDATE htl_rooms SET oos = 'ooo', oos_reason = 'تسريب' WHERE id = ?", {rooms[3]});
    start();
    SlipInGateway late(*gateways[1]);
    GroupRoomsResult early;
    // Nothing runs yet. The step fires inside the next call, at the second desk's first execute,
    // so the overlap comes out the same on every run without threads.
    late.beforeFirstWrite([&] { early = assignGroupRooms(on(0), first); });
    const GroupRoomsResult result = assignGroupRooms(hotel.contextOn(groupDesk(late)), second);

    // Filled only if the step ran, so this also proves that the other desk's act did slip in.
    EXPECT_EQ(early.given, 2);
    // Three usable rooms less the two just given leave one for a group of two.
    EXPECT_EQ(result.given, 1) << "one room was left for the later desk";
    ASSERT_EQ(result.withoutRoom.size(), 1u);
    const std::string without =
        devices->direct->query("SELECT conf_no FROM htl_reservations WHERE room_id IS NULL")[0].text("conf_no");
    // The separator is part of the prefix, so the confirmation number must match whole and not as
    // the beginning of a longer one.
    EXPECT_EQ(result.withoutRoom[0].rfind(without + " — ", 0), 0u) << result.withoutRoom[0];
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_reservations WHERE room_id IS NOT NULL"), 3);
    EXPECT_EQ(serverInt("SELECT COUNT(*) - COUNT(DISTINCT room_id) FROM htl_reservations WHERE room_id IS NOT NULL"), 0)
        << "a room given twice";
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open' AND tbl <> 'sequences'"), 0) << devices->conflicts();
}

TEST_F(GroupsOnServer, AGroupCheckedInFromTwoDesksAtOnceChecksEachMemberInOnce) {
    const std::int64_t g = group("وفد", 3);
    // Rooms are given before start(), so both desks begin with the same three members, each
    // already holding a room.
    ASSERT_EQ(assignGroupRooms(hotel.context(), g).given, 3);
    start();
    GroupCheckInResult results[2];
    const std::vector<std::string> failures =
        testing::atOnce(2, [&](std::size_t i) { results[i] = checkInGroup(on(i), g, reporting); });
    EXPECT_EQ(failures, (std::vector<std::string>{"", ""}));

    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_reservations WHERE group_id = ? AND status = 'in_house'", {g}), 3);
    // The desks may share the members in any way, such as 3 and 0 or 2 and 1. A member counted by
    // both would push the sum above 3.
    EXPECT_EQ(results[0].checkedIn + results[1].checkedIn, 3) << "each member checked in once";
    // The status count above would still read 3 if a member were checked in twice; the change log
    // would show a fourth row.
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM htl_changes WHERE action = 'checkin'"), 3);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open' AND tbl <> 'sequences'"), 0) << devices->conflicts();
}

}  // namespace
}  // namespace tesvar
