// The housekeeping board's state on a real company file, without a widget: a room tile's marks, status
// chips and service button, a task row's icon and assign button, the lost and found rows with their
// statuses, the staff picker's answer; and the one read of whether typed rates hold their VAT.

#include <gtest/gtest.h>

#include "database/gateway/data_gateway.h"
#include "hotel/housekeeping/board_state.h"
#include "hotel/loads/screen_loads.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// Rooms, tasks and a lost item go into a fresh company file, are loaded once into the board state,
// and what that state hands out is compared with the expected marks. The rows must be written
// before loadHousekeepingBoard runs, since everything checked afterwards comes from that one load.
// Tiles are compared by position, tasks by their kind. The second test needs no board: it writes
// one setting, or none, and asks hotelRatesIncludeVat for its answer.
TEST(BoardTiles, TilesTasksAndLostRowsCarryTheirMarks) {
    HotelFixture hotel;
    hotel.setBusinessDate("2024-03-04");
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t dirty = hotel.addRoom("101", type, {.hkStatus = "dirty", .sort = 1});
    // Room 102 is clean and out of order at once: the housekeeping status and the service mark are
    // separate, so its tile must keep the "clean" chip while its button offers the return to
    // service.
    hotel.addRoom("102", type, {.oos = "ooo", .oosFrom = "2024-03-01", .hkStatus = "clean", .sort = 2});
    const std::int64_t occupied = hotel.addRoom("103", type, {.hkStatus = "clean", .sort = 3});
    hotel.addStay({.guest = "منصور", .status = "in_house", .typeId = type, .roomId = occupied, .rate = 300,
                   .arrival = "2024-03-02", .departure = "2024-03-06"});
    const std::int64_t staff = hotel.db().execute("INSERT INTO htl_staff (name) VALUES ('مريم')");
    // This task names its staff member by id and by text; the luggage task below has neither, so
    // the two rows show both faces of the assign button.
    hotel.db().execute("INSERT INTO htl_hk_tasks (room_id, biz_date, kind, staff_id, assigned_to) VALUES (?, '2024-03-04', 'clean', ?, 'مريم')",
                       {dirty, staff});
    hotel.db().execute("INSERT INTO htl_hk_tasks (room_id, biz_date, kind) VALUES (?, '2024-03-04', 'luggage')", {occupied});
    hotel.db().execute("INSERT INTO htl_lost_found (room_id, item, found_at, found_by, status) VALUES (?, 'ساعة', '2024-03-03', 'مريم', 'returned')",
                       {dirty});

    HousekeepingBoardState state;
    state.apply(loadHousekeepingBoard(hotel.context()));

    struct TileCase {
        std::string room;
        bool guestIn, outOfOrder;
        std::string current, serviceName;
    };
    // The order follows the rooms' sort values 1, 2, 3, because the loop pairs tiles and cases by
    // index.
    const std::vector<TileCase> tileCases = {
        {"101", false, false, "dirty", "outOfOrder"},
        {"102", false, true, "clean", "returnToService"},
        {"103", true, false, "clean", "outOfOrder"},
    };
    const std::vector<BoardRoomTile> tiles = state.roomTiles();
    // An assertion, not an expectation: the loop runs over the tiles and would read past the end
    // of the cases if there were more tiles.
    ASSERT_EQ(tiles.size(), tileCases.size());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const TileCase& c = tileCases[i];
        SCOPED_TRACE(c.room);
        EXPECT_EQ(tiles[i].room.room_no, c.room);
        EXPECT_EQ(tiles[i].guestIn, c.guestIn);
        EXPECT_EQ(tiles[i].outOfOrder, c.outOfOrder);
        EXPECT_EQ(tiles[i].serviceName, c.serviceName);
        EXPECT_EQ(tiles[i].serviceText, c.outOfOrder ? "إعادة للخدمة" : "خارج الخدمة…");
        // This pins only that the tile takes its frame from the shared function, not which colour
        // that is.
        EXPECT_EQ(tiles[i].frameColour, HousekeepingBoardState::tileFrameColour(tiles[i].room));
        // Counts the current chips. Without the count, a tile with no current chip at all would
        // skip each check in the loop and pass.
        int checked = 0;
        for (const BoardStatusChip& chip : tiles[i].chips) {
            if (!chip.current) continue;
            ++checked;
            EXPECT_EQ(chip.code, c.current);
            EXPECT_FALSE(chip.colour.empty());
        }
        EXPECT_EQ(checked, 1) << "one chip is the room's status";
    }

    const std::vector<BoardTaskRow> tasks = state.taskRows();
    ASSERT_EQ(tasks.size(), 2u);
    for (const BoardTaskRow& task : tasks) {
        SCOPED_TRACE(task.kind);
        // Only the "clean" task was given a staff member, so its kind decides the expected values
        // and the order of the rows does not matter.
        const bool assigned = task.kind == "clean";
        EXPECT_EQ(task.assignIsName, assigned);
        EXPECT_EQ(task.assignIcon, assigned ? "user" : "user-plus");
        EXPECT_EQ(task.assignText, assigned ? "مريم" : "تكليف…");
        EXPECT_EQ(task.icon, assigned ? "bucket" : "bell-ringing") << "the department's icon";
        EXPECT_EQ(task.iconColour, assigned ? "#B8860B" : "#1565C0");
    }

    const std::vector<BoardLostRow> lost = state.lostRows();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_GT(lost[0].id, 0);
    EXPECT_EQ(lost[0].item, "ساعة");
    EXPECT_EQ(lost[0].room, "101");
    EXPECT_EQ(lost[0].status, "returned");
    const auto& statuses = HousekeepingBoardState::lostStatuses();
    ASSERT_EQ(statuses.size(), 3u);
    // Each status is a pair of the stored code and the text shown for it, and its place in the
    // list is pinned too.
    EXPECT_EQ(statuses[1], (std::pair<std::string, std::string>{"returned", "سُلّم لصاحبه"}));

    EXPECT_EQ(HousekeepingBoardState::staffChoice(0), std::nullopt) << "nobody: the task is taken back";
    // Any choice but 0 is meant as a staff id; here the id from the insert comes back unchanged.
    EXPECT_EQ(HousekeepingBoardState::staffChoice(staff), staff);
}

TEST(BoardTiles, TypedRatesHoldTheirVatUnlessTheSettingSaysOtherwise) {
    struct Case {
        std::optional<std::string> setting;
        bool included;
    };
    // An unset setting counts as included, but a stored value does so only when it is "1": "yes"
    // gives false just as "0" does.
    for (const Case& c : std::vector<Case>{{std::nullopt, true}, {"1", true}, {"0", false}, {"yes", false}}) {
        SCOPED_TRACE(c.setting.value_or("(unset)"));
        // A new hotel for each case, so that a setting written by one case cannot reach the next.
        HotelFixture hotel;
        if (c.setting) hotel.setSetting("hotel.rates_include_vat", *c.setting);
        EXPECT_EQ(hotelRatesIncludeVat(hotel.context()), c.included);
    }
}

}  // namespace
}  // namespace tesvar
