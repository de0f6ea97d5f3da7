// A group at the desk: its rooming list, each member named on his own stay, the rooms handed out from the
// group's free rooms, and the check-in of the members due, each on a real company file.
#include <gtest/gtest.h>

#include <set>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hotel/booking/group_stay_state.h"
#include "hotel/booking/reservation_editor_state.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

class QuietReporting : public HotelGuestReporting {
public:
    void queueShomoosGuests(DataGateway&, std::string_view, std::int64_t) override {}
    void queueTourismDailyReport(DataGateway&, const std::string&) override {}
};

// Business date 2024-03-05; STD rooms 100 (dirty), 101 and 102 (clean); SUITE 200 (clean). A group of two STD
// and one SUITE arriving today, booked in the leader's name.
class GroupStays : public ::testing::Test {
protected:
    void SetUp() override {
        hotel.setBusinessDate("2024-03-05");
        standard = hotel.addRoomType("STD", 300, 1);
        suite = hotel.addRoomType("SUITE", 900, 2);
        hotel.addRoom("100", standard, {.hkStatus = "dirty", .sort = 1});
        hotel.addRoom("101", standard, {.sort = 2});
        hotel.addRoom("102", standard, {.sort = 3});
        suiteRoom = hotel.addRoom("200", suite, {.sort = 4});
        leader = hotel.addGuest("قائد الوفد", {.idNo = "1012345678"});
        GroupRequest r;
        r.name = "وفد الرياض";
        r.responsibleGuestId = leader;
        r.arrival = "2024-03-05";
        r.departure = "2024-03-07";
        r.blocks = {{standard, 2, 300}, {suite, 1, 900}};
        group = ReservationService(hotel.context()).createGroup(r, 1);
    }
    std::vector<std::string> rooms() {
        std::vector<std::string> out;
        for (const Reservation& s : loadGroupStays(hotel.context(), group).stays) out.push_back(s.room_no.value_or("—"));
        return out;
    }
    HotelFixture hotel;
    std::int64_t standard = 0, suite = 0, suiteRoom = 0, leader = 0, group = 0;
    std::shared_ptr<QuietReporting> reporting = std::make_shared<QuietReporting>();
};

TEST_F(GroupStays, TheRoomingListNamesEachMemberOnHisOwnStay) {
    GroupStayState state(group, true, true);
    state.apply(loadGroupStays(hotel.context(), group));
    ASSERT_EQ(state.load().stays.size(), 3u);
    EXPECT_EQ(state.title(), "المجموعة وفد الرياض — GRP" + std::to_string(group));
    EXPECT_EQ(state.waitingForRooms(), 3);
    EXPECT_EQ(state.dueForCheckIn(), 0);
    EXPECT_FALSE(state.canCheckIn());
    EXPECT_EQ(state.assignButtonText(), "إسناد الغرف (3 غرف)");

    // The editor lets a group's booked stay take its member; a stay of no group keeps its guest.
    Reservation stay = state.load().stays[1];
    ReservationEditorState member(stay, std::nullopt, false, "2024-03-05", true);
    EXPECT_TRUE(member.canClearGuest());
    const std::int64_t single = hotel.addStay({.guest = "فرد", .typeId = standard, .arrival = "2024-03-06", .departure = "2024-03-07"});
    ReservationEditorState other(*ReservationService(hotel.context()).loadReservation(single), std::nullopt, false, "2024-03-05", true);
    EXPECT_FALSE(other.canClearGuest());

    const std::int64_t named = hotel.addGuest("عضو الوفد", {.idNo = "1098765432"});
    stay.guest_id = named;
    ReservationService(hotel.context()).saveReservation(stay, 1);
    state.apply(loadGroupStays(hotel.context(), group));
    EXPECT_EQ(state.load().stays[0].guest_name, "قائد الوفد");
    EXPECT_EQ(state.load().stays[1].guest_name, "عضو الوفد");
}

TEST_F(GroupStays, RoomsComeFromTheGroupsFreeRoomsCleanFirstAndTheGroupChecksIn) {
    // Room 101 is held by another stay for the group's nights: it is not given.
    hotel.addStay({.guest = "فرد", .typeId = standard, .roomId = queryInt(hotel.db(), "SELECT id FROM htl_rooms WHERE room_no = '101'"),
                   .arrival = "2024-03-06", .departure = "2024-03-08"});
    EXPECT_EQ(refusalOf([&] { assignGroupRooms(hotel.contextWith({"hotel.view", "hotel.frontdesk"}), group); }),
              "لا تملك صلاحية: إنشاء الحجوزات وتعديلها وإلغاؤها");
    EXPECT_EQ(rooms(), (std::vector<std::string>{"—", "—", "—"}));

    EXPECT_EQ(assignGroupRooms(hotel.context(), group).given, 3);
    EXPECT_EQ(rooms(), (std::vector<std::string>{"102", "100", "200"}));
    const GroupRoomsResult again = assignGroupRooms(hotel.context(), group);
    EXPECT_EQ(again.given, 0) << "nothing left to give";
    EXPECT_TRUE(again.withoutRoom.empty());

    GroupStayState state(group, true, true);
    state.apply(loadGroupStays(hotel.context(), group));
    EXPECT_EQ(state.dueForCheckIn(), 3);
    EXPECT_EQ(state.checkInButtonText(), "تسكين المجموعة (3 نزلاء)");

    // Room 100 is dirty: that member stays out and says why; the two others go in.
    const GroupCheckInResult result = checkInGroup(hotel.context(), group, reporting);
    EXPECT_EQ(result.checkedIn, 2);
    ASSERT_EQ(result.refusals.size(), 1u);
    EXPECT_EQ(result.refusals[0].rfind(state.load().stays[1].conf_no + ": ", 0), 0u) << result.refusals[0];
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_reservations WHERE group_id = ? AND status = 'in_house'", {group}), 2);
    EXPECT_EQ(GroupStayState::checkInSummary(result).rfind("سُكِّن نزيلان\n", 0), 0u);
    EXPECT_EQ(refusalOf([&] { checkInGroup(hotel.contextWith({"hotel.view", "hotel.reserve"}), group, reporting); }),
              "لا تملك صلاحية: التسكين والنقل والتمديد والمغادرة");
}

TEST_F(GroupStays, AnUnknownGroupIsRefused) {
    EXPECT_EQ(refusalOf([&] { loadGroupStays(hotel.context(), group + 99); }), kGroupNotFound);
}

}  // namespace
}  // namespace tesvar
