// The desk screens' reads and writes on a real company file: finishing a cleaning task cleans its room and
// closes the room's other cleaning tasks while another task closes alone, the staff name the service request
// shows (empty for a member who is gone), and the day's tasks made once and shared among the staff.

#include <gtest/gtest.h>

#include "database/gateway/data_gateway.h"
#include "hotel/housekeeping/desk_screen_state.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

struct DeskHotel : ::testing::Test {
    HotelFixture hotel;
    std::int64_t standard = 0, room = 0, other = 0;
    void SetUp() override {
        hotel.setBusinessDate("2024-03-04");
        standard = hotel.addRoomType("STD", 300);
        room = hotel.addRoom("101", standard, {.hkStatus = "dirty"});
        other = hotel.addRoom("102", standard, {.floor = "2", .hkStatus = "dirty"});
    }
    std::int64_t task(std::int64_t roomId, const std::string& kind) {
        return hotel.db().execute("INSERT INTO htl_hk_tasks (room_id, biz_date, kind) VALUES (?, '2024-03-04', ?)", {roomId, kind});
    }
    std::string status(std::int64_t taskId) {
        return queryScalar(hotel.db(), "SELECT status FROM htl_hk_tasks WHERE id = ?", {taskId})->toText();
    }
    std::string hk(std::int64_t roomId) {
        return queryScalar(hotel.db(), "SELECT hk_status FROM htl_rooms WHERE id = ?", {roomId})->toText();
    }
};

TEST_F(DeskHotel, FinishingATaskClosesWhatItShould) {
    struct Case {
        const char* kind;
        bool cleaning;
        const char* roomAfter;
        const char* otherCleaningAfter;
    };
    for (const Case& c : {Case{"clean", true, "clean", "done"}, Case{"amenities", false, "dirty", "open"}}) {
        SCOPED_TRACE(c.kind);
        hotel.db().execute("UPDATE htl_rooms SET hk_status = 'dirty' WHERE id = ?", {room});
        const std::int64_t finished = task(room, c.kind);
        const std::int64_t deep = task(room, "deep");
        const std::int64_t elsewhere = task(other, "clean");
        DeskScreenActions::finishTask(hotel.context(), finished, room, c.cleaning);
        EXPECT_EQ(status(finished), "done");
        EXPECT_EQ(hk(room), c.roomAfter);
        EXPECT_EQ(status(deep), c.otherCleaningAfter);
        EXPECT_EQ(status(elsewhere), "open");
        DeskScreenActions::setHousekeepingStatus(hotel.context(), room, "clean");  // closes what is left
    }
}

TEST_F(DeskHotel, TheServiceRequestNamesItsStaffMember) {
    const std::int64_t member = DeskScreenActions::saveStaff(
        hotel.context(), hotel.db().query("SELECT 'منى' AS name, 'housekeeping' AS department, 1 AS is_active").front());
    EXPECT_EQ(DeskScreenActions::staffName(hotel.context(), member), "منى");
    EXPECT_EQ(DeskScreenActions::staffName(hotel.context(), member + 100), "");
    ASSERT_EQ(DeskScreenActions::activeStaff(hotel.context()).size(), 1u);
    EXPECT_EQ(DeskScreenActions::activeRooms(hotel.context()).size(), 2u);
    const std::int64_t request = DeskScreenActions::createServiceRequest(hotel.context(), "amenities", "مناشف", room, member);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT staff_id FROM htl_hk_tasks WHERE id = ?", {request}), member);

    // The day's cleaning tasks are made once, then shared among the housekeeping staff.
    EXPECT_EQ(DeskScreenActions::createTodaysCleaningTasks(hotel.context()), 2);
    EXPECT_EQ(DeskScreenActions::createTodaysCleaningTasks(hotel.context()), 0);
    EXPECT_EQ(DeskScreenActions::distributeOpenTasks(hotel.context()), 2);
}

}  // namespace
}  // namespace tesvar
