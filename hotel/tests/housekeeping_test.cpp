// The housekeeping board's writes on a real company file: statuses closing only the cleaning tasks, the
// return to service, out of order and out of sale with the repair request opened in the same transaction for
// the signed-in user, the day's cleaning tasks made once, lost items, service requests and the right each
// write needs.

#include <gtest/gtest.h>

#include "app/start/hotel_room_repairs.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hotel/housekeeping/room_repairs.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// Drives HousekeepingService on a hotel of two rooms, 101 clean and 102 dirty, and reads rooms,
// tasks and repair requests back by SQL. The board reaches repairs through a factory set for the
// whole process, so BoardHotel lends the real one when built and removes it when destroyed.
// Refusals are checked by message and by the rows they must leave untouched. The calendar runs a
// day ahead of the business date, which shows the two dates apart wherever a write stores one.
struct BoardHotel {
    HotelFixture hotel;
    std::int64_t standard = 0, room = 0, other = 0;

    BoardHotel() {
        hotel.setBusinessDate("2024-03-04");  // the calendar says the 5th: the audit of the 4th is not run yet
        standard = hotel.addRoomType("STD", 300);
        room = hotel.addRoom("101", standard);
        other = hotel.addRoom("102", standard, {.floor = "2", .hkStatus = "dirty"});
        lendHotelRoomRepairs();
    }
    // Takes the repairs back so that a later test does not find them still lent.
    ~BoardHotel() { setHotelRoomRepairs({}); }
    HousekeepingService board() { return HousekeepingService(hotel.context()); }
    // Leaves the status to the table's default, which the tests read as open.
    std::int64_t task(std::int64_t roomId, const std::string& kind) {
        return hotel.db().execute("INSERT INTO htl_hk_tasks (room_id, biz_date, kind) VALUES (?, '2024-03-04', ?)",
                                  {roomId, kind});
    }
    std::string status(std::int64_t taskId) {
        return queryScalar(hotel.db(), "SELECT status FROM htl_hk_tasks WHERE id = ?", {taskId})->toText();
    }
    Row roomRow(std::int64_t id) { return hotel.db().query("SELECT * FROM htl_rooms WHERE id = ?", {id}).front(); }
    std::int64_t requests() { return queryInt(hotel.db(), "SELECT COUNT(*) FROM prop_maint_requests"); }
};

TEST(HousekeepingStatus, CleanAndInspectedCloseOnlyTheCleaningTasks) {
    // Making a room dirty closes nothing; clean and inspected both close the cleaning kinds.
    const struct {
        const char* status;
        bool cleaningClosed;
    } cases[] = {{"dirty", false}, {"clean", true}, {"inspected", true}};
    for (const auto& c : cases) {
        BoardHotel h;
        std::vector<std::int64_t> cleaning, others;
        // These four kinds count as cleaning and are closed with the room. The four below are
        // services to the guest and stay open whatever the room's status.
        for (const char* kind : {"clean", "deep", "turndown", "inspect"}) cleaning.push_back(h.task(h.room, kind));
        for (const char* kind : {"amenities", "laundry", "luggage", "wakeup"}) others.push_back(h.task(h.room, kind));
        // A cleaning task in the other room shows that the closing is held to the room whose
        // status was set.
        const auto elsewhere = h.task(h.other, "clean");
        h.board().setHousekeepingStatus(h.room, c.status);
        EXPECT_EQ(h.roomRow(h.room).text("hk_status"), c.status);
        for (auto id : cleaning) EXPECT_EQ(h.status(id), c.cleaningClosed ? "done" : "open") << c.status;
        for (auto id : others) EXPECT_EQ(h.status(id), "open") << c.status;
        EXPECT_EQ(h.status(elsewhere), "open");
    }
    BoardHotel h;
    // The inner catch tests the text and throws again, so that the outer macro can test the type.
    // A call that is not refused fails at the macro.
    EXPECT_THROW(
        {
            try {
                h.board().setHousekeepingStatus(h.room, "shiny");
            } catch (const ValidationError& e) {
                EXPECT_STREQ(e.what(), "حالة غير معروفة");
                throw;
            }
        },
        ValidationError);
}

TEST(HousekeepingStatus, DoneOfAnInspectTaskCleansTheRoomAndReturnToServiceMakesItDirty) {
    BoardHotel h;
    // The room starts out clean, so it is made dirty first to let the change show.
    h.hotel.db().execute("UPDATE htl_rooms SET hk_status = 'dirty' WHERE id = ?", {h.room});
    h.task(h.room, "inspect");
    // The board's done button of a cleaning kind sets the room clean, never inspected.
    h.board().setHousekeepingStatus(h.room, "clean");
    EXPECT_EQ(h.roomRow(h.room).text("hk_status"), "clean");

    h.board().setRoomOutOfService(h.room, "2024-03-04", "ooo", "  تسرّب ماء ", "");
    // Returning clears the kind, the reason and the start date together, and a room that was clean
    // has to be cleaned again before it is let.
    h.board().returnRoomToService(h.room);
    const Row row = h.roomRow(h.room);
    EXPECT_EQ(row.text("oos"), "");
    EXPECT_TRUE(row["oos_reason"].isNull());
    EXPECT_TRUE(row["oos_from"].isNull());
    EXPECT_EQ(row.text("hk_status"), "dirty") << "a clean room comes back dirty";

    const auto service = h.task(h.room, "wakeup");
    h.board().markTaskDone(service);
    EXPECT_EQ(h.status(service), "done");
    const std::string doneAt = queryScalar(h.hotel.db(), "SELECT done_at FROM htl_hk_tasks WHERE id = ?", {service})->toText();
    // Marking a finished task a second time goes through without an error and must keep the first
    // done_at.
    h.board().markTaskDone(service);
    EXPECT_EQ(queryScalar(h.hotel.db(), "SELECT done_at FROM htl_hk_tasks WHERE id = ?", {service})->toText(), doneAt);
}

TEST(OutOfOrder, RefusalsInOrderEachLeavingTheRoomAsItWas) {
    BoardHotel h;
    // The guest is in the room for all three cases, so the order of the checks shows in which
    // message comes out.
    h.hotel.addStay({.guest = "مقيم", .status = "in_house", .typeId = h.standard, .roomId = h.room, .rate = 300,
                     .arrival = "2024-03-03", .departure = "2024-03-06"});
    // Each case also breaks the rules that come after its own: "broken" has no reason and a guest
    // in the room, yet the kind is named. A reason of blanks is refused before the guest is looked
    // at.
    const struct {
        const char* kind;
        const char* reason;
        const char* message;
    } cases[] = {
        {"broken", "", "نوع غير معروف"},
        {"ooo", "   ", "اكتب السبب"},
        {"ooo", "مكيّف", "في الغرفة نزيلٌ مقيم — انقله أولاً"},
    };
    for (const auto& c : cases) {
        try {
            h.board().setRoomOutOfService(h.room, "2024-03-04", c.kind, c.reason, "");
            // Reached only when the call was not refused; the message tells which case it was.
            ADD_FAILURE() << c.message;
        } catch (const ValidationError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // An empty oos means the room is in service.
        EXPECT_EQ(h.roomRow(h.room).text("oos"), "");
        EXPECT_EQ(h.requests(), 0);
    }
    // Out of sale may be set over a guest, and opens no repair.
    h.board().setRoomOutOfService(h.room, "2024-03-04", "oos", "حجز داخلي", "2024-03-10");
    EXPECT_EQ(h.roomRow(h.room).text("oos"), "oos");
    EXPECT_EQ(h.roomRow(h.room).text("oos_to"), "2024-03-10");
    EXPECT_EQ(h.requests(), 0);
}

TEST(OutOfOrder, OpensOneRepairRequestForTheUserWhileItIsOpen) {
    BoardHotel h;
    // The reason goes trimmed into both the room and the description of the request.
    h.board().setRoomOutOfService(h.room, "2024-03-04", "ooo", " تسرّب ماء ", "");
    const Row request = h.hotel.db().query("SELECT * FROM prop_maint_requests").front();
    EXPECT_EQ(request.text("req_no"), "M-00001");
    EXPECT_EQ(request.text("category"), "غرفة فندقية");
    EXPECT_EQ(request.text("description"), "تسرّب ماء");
    EXPECT_EQ(request["room_id"].intValue(), h.room);
    EXPECT_EQ(request.text("status"), "open");
    EXPECT_EQ(request.text("priority"), "normal");
    EXPECT_EQ(request["user_id"].intValue(), 1) << "who took the room out of order is kept";
    const Row room = h.roomRow(h.room);
    EXPECT_EQ(room.text("oos"), "ooo");
    EXPECT_EQ(room.text("oos_reason"), "تسرّب ماء");
    EXPECT_EQ(room.text("hk_status"), "clean") << "the status is left as it is";

    // Setting a room out of order again is allowed. While its request is open no other is made,
    // and once that is done the next call opens M-00002.
    h.board().setRoomOutOfService(h.room, "2024-03-04", "ooo", "مرة ثانية", "");
    EXPECT_EQ(h.requests(), 1) << "one open request per room";
    h.hotel.db().execute("UPDATE prop_maint_requests SET status = 'done'");
    h.board().setRoomOutOfService(h.room, "2024-03-04", "ooo", "عطل جديد", "");
    EXPECT_EQ(h.requests(), 2);
    EXPECT_EQ(h.hotel.db().query("SELECT req_no FROM prop_maint_requests ORDER BY id DESC").front().text("req_no"), "M-00002");
}

// Stands in for the repairs and breaks down halfway. It reports no open repair so that the board
// goes on to ask for one.
class FailingRepairs : public HotelRoomRepairs {
public:
    bool hasOpenRepair(DataGateway&, std::int64_t) override { return false; }
    std::int64_t openRoomRepair(DataGateway& db, std::int64_t, const std::string&, std::optional<std::int64_t>) override {
        // Writes a row through the gateway it is handed before throwing, so the test can see
        // whether that row is rolled back as well.
        db.execute("INSERT INTO prop_maint_requests (req_no, description) VALUES ('M-X', 'half')");
        throw DbException("disk full");
    }
};

TEST(OutOfOrder, AFailedRequestLeavesTheRoomInService) {
    BoardHotel h;
    // Has to come after BoardHotel is built, because its constructor lends the real repairs and
    // would replace this factory.
    setHotelRoomRepairs([](const HotelContext&) { return std::make_shared<FailingRepairs>(); });
    EXPECT_THROW(h.board().setRoomOutOfService(h.room, "2024-03-04", "ooo", "كسر", ""), DbException);
    // The room and the request are written in one transaction, so the failure undoes both: the
    // room stays in service and the half-written row is gone.
    EXPECT_EQ(h.roomRow(h.room).text("oos"), "");
    EXPECT_EQ(h.requests(), 0);
}

TEST(CleaningTasks, MadeOnceForTheActiveDirtyRoomsInService) {
    BoardHotel h;
    // Dirty but out of order, so it gets no task; the next one is dirty but not active and gets
    // none either.
    h.hotel.addRoom("103", h.standard, {.oos = "ooo", .hkStatus = "dirty"});
    h.hotel.addRoom("104", h.standard, {.active = false, .hkStatus = "dirty"});
    const auto deep = h.hotel.addRoom("105", h.standard, {.hkStatus = "dirty"});
    // An open deep task does not stand in for the day's cleaning: room 105 still gets its clean
    // task, which with room 102 makes 2.
    h.task(deep, "deep");
    EXPECT_EQ(h.board().createCleaningTasks("2024-03-04"), 2);
    // The second run for the same day finds the tasks there and adds nothing.
    EXPECT_EQ(h.board().createCleaningTasks("2024-03-04"), 0);
    EXPECT_EQ(queryInt(h.hotel.db(), "SELECT COUNT(*) FROM htl_hk_tasks WHERE kind = 'clean' AND biz_date = '2024-03-04'"), 2);
}

TEST(LostAndServiceRequests, RefusalsAndTheirDates) {
    BoardHotel h;
    try {
        // A description of blanks is refused even when the room is known.
        h.board().addLostItem(std::nullopt, "  ", h.room);
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "اكتب وصف الغرض");
    }
    // A blank finder is stored as NULL, the item is trimmed, and the room may be left out.
    const auto item = h.board().addLostItem(std::string(" "), " ساعة ", std::nullopt);
    const Row lost = h.hotel.db().query("SELECT * FROM htl_lost_found WHERE id = ?", {item}).front();
    EXPECT_EQ(lost.text("item"), "ساعة");
    EXPECT_EQ(lost.text("found_at"), "2024-03-05") << "the calendar day, not the business date";
    EXPECT_TRUE(lost["found_by"].isNull());
    EXPECT_EQ(lost.text("status"), "stored");
    h.board().setLostItemStatus(item, "returned");
    EXPECT_EQ(h.board().listLostAndFound().front().text("status"), "returned");

    // The unknown kind comes without a room as well, and it is the kind that is named, so the kind
    // is tested first.
    const struct {
        const char* kind;
        std::optional<std::int64_t> room;
        const char* message;
    } refusals[] = {{"fly", std::nullopt, "نوع غير معروف"}, {"amenities", std::nullopt, "اختر الغرفة"}};
    for (const auto& r : refusals) {
        try {
            h.board().createServiceRequest(r.kind, "", r.room, std::nullopt);
            ADD_FAILURE() << r.message;
        } catch (const ValidationError& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    }
    const auto staff = h.hotel.db().execute("INSERT INTO htl_staff (name) VALUES ('منى')");
    // The notes are trimmed, and the member's name is stored on the task as when a task is
    // assigned.
    const auto task = h.board().createServiceRequest("amenities", " منشفتان ", h.room, staff);
    const Row row = h.hotel.db().query("SELECT * FROM htl_hk_tasks WHERE id = ?", {task}).front();
    EXPECT_EQ(row.text("biz_date"), "2024-03-04") << "the business date, like the cleaning tasks";
    EXPECT_EQ(row.text("notes"), "منشفتان");
    EXPECT_EQ(row.text("assigned_to"), "منى");
    EXPECT_EQ(row.text("status"), "open");
}

TEST(HousekeepingRights, EveryWriteTestsTheHousekeepingRight) {
    BoardHotel h;
    // This context may view the hotel but lacks the housekeeping right that the writes below need.
    HousekeepingService board(h.hotel.contextWith({"hotel.view"}));
    // The calls are kept as functions so that one loop tests them all; they refer to the board and
    // the hotel above, which outlive them.
    const std::function<void()> writes[] = {
        [&] { board.setHousekeepingStatus(h.room, "dirty"); },
        [&] { board.returnRoomToService(h.room); },
        [&] { board.setRoomOutOfService(h.room, "", "ooo", "x", ""); },
        [&] { board.markTaskDone(1); },
        [&] { board.createCleaningTasks("2024-03-04"); },
        [&] { board.addLostItem(std::nullopt, "x", std::nullopt); },
        [&] { board.setLostItemStatus(1, "stored"); },
        [&] { board.createServiceRequest("amenities", "", h.room, std::nullopt); },
    };
    for (const auto& write : writes) EXPECT_THROW(write(), ValidationError);
    // A refusal must come before any write: the room is still clean and no task row was made.
    EXPECT_EQ(h.roomRow(h.room).text("hk_status"), "clean");
    EXPECT_EQ(queryInt(h.hotel.db(), "SELECT COUNT(*) FROM htl_hk_tasks"), 0);
}

}  // namespace
}  // namespace tesvar
