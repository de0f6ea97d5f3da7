// The hotel staff on a real company file: saving with its refusals, a rename reaching the open tasks only,
// the maintenance member's technician, stopping a member with open tasks, assigning, and sharing the open
// tasks in floor order, also by two supervisors at once over one file.

#include <gtest/gtest.h>

#include <map>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/testing/counting_gateway.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// Runs HotelStaffService against the database of a HotelFixture and checks the results with plain
// SQL. StaffHotel puts members and tasks in place by direct INSERT, past the service's checks, so
// a test can start from a stopped member or a finished task. Saved fields travel as a Row built by
// fieldsOf, and a refused call comes back as its message text through refusal. A new service is
// made for each call, so what carries over from one step to the next is what the database holds.
Row fieldsOf(std::vector<std::pair<std::string, Value>> cells) {
    // Row takes its column names as a shared pointer and its values apart; both lists are filled
    // in one loop so that name i belongs to value i.
    auto columns = std::make_shared<Row::Columns>();
    std::vector<Value> values;
    for (auto& [name, value] : cells) {
        columns->push_back(name);
        values.push_back(std::move(value));
    }
    return Row(std::move(columns), std::move(values));
}

// Turns a ValidationError into its text so that a refusal can be compared in one line. An action
// that goes through gives "(none)", which fails the comparison, and an exception of another type
// passes on to gtest.
std::string refusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "(none)";
}

struct StaffHotel {
    HotelFixture hotel;
    std::int64_t standard = 0;
    // The fixture is declared before the room type's id, so it is already built when the type is
    // added here.
    StaffHotel() { standard = hotel.addRoomType("STD", 300); }
    HotelStaffService staff() { return HotelStaffService(hotel.context()); }
    // The id returned by execute is that of the new row. No technician is made here, since the
    // service is not involved.
    std::int64_t member(const std::string& name, const std::string& department = "housekeeping", bool active = true) {
        return hotel.db().execute("INSERT INTO htl_staff (name, department, is_active) VALUES (?, ?, ?)",
                                  {name, department, active ? 1 : 0});
    }
    // Without a staffId the column stays NULL, which is what sharing looks for. assigned_to is not
    // filled, so a test that needs the name there writes it itself.
    std::int64_t task(std::int64_t roomId, const std::string& kind, std::optional<std::int64_t> staffId = std::nullopt,
                      const std::string& status = "open") {
        return hotel.db().execute(
            "INSERT INTO htl_hk_tasks (room_id, biz_date, kind, staff_id, status) VALUES (?, '2024-03-05', ?, ?, ?)",
            {roomId, kind, staffId, status});
    }
    // Rooms on floors 1.., each with one open task of the kind; returns the task ids in floor order.
    std::vector<std::int64_t> tasks(int n, const std::string& kind = "clean") {
        std::vector<std::int64_t> ids;
        for (int i = 0; i < n; ++i) {
            // Three rooms to a floor by integer division: i = 0..2 gives floor 1, 3..5 floor 2,
            // and i = 6 gives room 106 on floor 3.
            const std::string no = std::to_string(100 + i);
            ids.push_back(task(hotel.addRoom(no, standard, {.floor = std::to_string(i / 3 + 1)}), kind));
        }
        return ids;
    }
    // A member without tasks has no entry, so callers ask count() before at() where a share may be
    // zero.
    std::map<std::int64_t, int> perStaff() {
        std::map<std::int64_t, int> out;
        for (const Row& r : hotel.db().query("SELECT staff_id, COUNT(*) AS n FROM htl_hk_tasks WHERE staff_id IS NOT NULL GROUP BY staff_id"))
            out[r["staff_id"].intValue()] = static_cast<int>(r["n"].intValue());
        return out;
    }
};

TEST(StaffDistribution, ConsecutiveBlocksInFloorOrder) {
    const struct {
        int tasks, staff;
        // The block size is tasks over members rounded up, and the last ones take what is left: 7
        // over 3 gives blocks of 3, so 3, 3, 1; 10 over 4 gives 3, 3, 3, 1; 2 over 5 gives blocks
        // of 1, and three members get nothing.
        std::vector<int> shares;
    } cases[] = {{7, 3, {3, 3, 1}}, {10, 4, {3, 3, 3, 1}}, {2, 5, {1, 1, 0, 0, 0}}};
    for (const auto& c : cases) {
        StaffHotel h;
        std::vector<std::int64_t> staff;
        for (int i = 0; i < c.staff; ++i) staff.push_back(h.member("عاملة " + std::to_string(i)));
        // Neither the stopped member nor the guard may count. If they did, 7 tasks over 5 people
        // would make blocks of 2 and not the expected 3, 3, 1.
        h.member("موقوفة", "housekeeping", false);
        h.member("حارس", "security");
        const auto ids = h.tasks(c.tasks);
        // A luggage task is not shared among housekeeping: it is left out of the returned count
        // and its staff_id stays NULL.
        const auto frontDesk = h.task(h.hotel.addRoom("900", h.standard), "luggage");
        EXPECT_EQ(h.staff().distributeOpenTasks(), c.tasks);
        const auto got = h.perStaff();
        for (int i = 0; i < c.staff; ++i)
            EXPECT_EQ(got.count(staff[i]) ? got.at(staff[i]) : 0, c.shares[i]) << c.tasks << "/" << c.staff << " staff " << i;
        // The first task belongs to room 100 on floor 1, and the first member inserted has the
        // lowest id.
        EXPECT_EQ(queryInt(h.hotel.db(), "SELECT staff_id FROM htl_hk_tasks WHERE id = ?", {ids.front()}), staff.front())
            << "the lowest id gets the first rooms";
        EXPECT_TRUE(queryScalar(h.hotel.db(), "SELECT staff_id FROM htl_hk_tasks WHERE id = ?", {frontDesk})->isNull());
        // The luggage task is still unassigned at this point, so the 0 also shows that a second
        // run does not pick it up.
        EXPECT_EQ(h.staff().distributeOpenTasks(), 0) << "assigned tasks are not moved";
    }
    // With open tasks but nobody in housekeeping the call refuses with a message; it does not
    // return 0.
    StaffHotel none;
    none.member("موظف استقبال", "front_desk");
    none.tasks(2);
    EXPECT_EQ(refusal([&] { none.staff().distributeOpenTasks(); }), "لا موظفين في التدبير الفندقي — أضفهم من «الموظفون»");
}

TEST(StaffDistribution, TwoSupervisorsAtOnceAssignEachTaskOnce) {
    StaffHotel h;
    const auto a = h.member("أ"), b = h.member("ب");
    h.tasks(6);
    // The second supervisor, on a desk of their own over the same file, shares the tasks just as the first
    // one's service is about to write.
    LocalDatabase second(h.hotel.path());
    second.open();
    // An aliasing pointer with an empty owner: it points at the local database without owning it,
    // so nothing tries to delete a stack object. The database is declared first and so outlives
    // this pointer.
    auto secondGateway = std::shared_ptr<DataGateway>(std::shared_ptr<DataGateway>{}, &second);
    auto counting = std::make_shared<testing::CountingGateway>(h.hotel.db());
    // Stays -1 if the hook is not run, so the check for 6 also proves that the second supervisor
    // really came in between.
    int again = -1;
    // The hook runs a whole second sharing, on its own connection, before the first service's
    // transaction begins. Whatever the first had read as unassigned is taken by then, so its
    // writes have to test that again.
    counting->beforeNextTransaction(
        [&] { again = HotelStaffService(h.hotel.contextOn(secondGateway)).distributeOpenTasks(); });
    const int first = HotelStaffService(h.hotel.contextOn(counting)).distributeOpenTasks();
    EXPECT_EQ(again, 6);
    EXPECT_EQ(first, 0) << "the tasks the other supervisor took are left to them";
    const auto got = h.perStaff();
    // at() throws for a member without tasks, so this also requires that both got a share.
    EXPECT_EQ(got.at(a) + got.at(b), 6);
}

TEST(StaffAssignment, RefusalsAndUnassigning) {
    StaffHotel h;
    const auto active = h.member("منى"), stopped = h.member("هند", "housekeeping", false);
    const auto task = h.tasks(1).front();
    EXPECT_EQ(refusal([&] { h.staff().assignTask(task, 999); }), "الموظف غير موجود");
    // A stopped member exists but is refused with a message of its own, apart from that for an
    // unknown id.
    EXPECT_EQ(refusal([&] { h.staff().assignTask(task, stopped); }), "الموظف موقوف");
    h.staff().assignTask(task, active);
    // Assigning stores the member's name beside staff_id; passing no member clears both columns
    // together.
    EXPECT_EQ(queryScalar(h.hotel.db(), "SELECT assigned_to FROM htl_hk_tasks WHERE id = ?", {task})->toText(), "منى");
    h.staff().assignTask(task, std::nullopt);
    const Row row = h.hotel.db().query("SELECT staff_id, assigned_to FROM htl_hk_tasks WHERE id = ?", {task}).front();
    EXPECT_TRUE(row["staff_id"].isNull());
    EXPECT_TRUE(row["assigned_to"].isNull());
}

TEST(StaffSave, RefusalsRenameAndTheTechnicianMirror) {
    StaffHotel h;
    // The name is trimmed before the test, so two blanks count as no name.
    EXPECT_EQ(refusal([&] { h.staff().saveHotelStaff(fieldsOf({{"name", Value(std::string("  "))}})); }), "اسم الموظف مطلوب");
    EXPECT_EQ(refusal([&] {
                  h.staff().saveHotelStaff(fieldsOf({{"name", Value(std::string("س"))}, {"department", Value(std::string("spa"))}}));
              }),
              "قسم غير معروف");
    // A refused save must leave no row behind, whichever of the two checks stopped it.
    EXPECT_EQ(queryInt(h.hotel.db(), "SELECT COUNT(*) FROM htl_staff"), 0);

    // No id among the fields means a new member. The name is stored trimmed, the empty mobile as
    // NULL, and is_active, which is not given, becomes 1.
    const auto id = h.staff().saveHotelStaff(fieldsOf({{"name", Value(std::string(" سعيد "))},
                                                       {"department", Value(std::string("maintenance"))},
                                                       {"job_title", Value(std::string("كهربائي"))},
                                                       {"mobile", Value(std::string(""))}}));
    Row member = h.hotel.db().query("SELECT * FROM htl_staff WHERE id = ?", {id}).front();
    EXPECT_EQ(member.text("name"), "سعيد");
    EXPECT_TRUE(member["mobile"].isNull());
    EXPECT_EQ(member["is_active"].intValue(), 1);
    // Queries afresh on each call, so the checks after every save read the current technician row.
    auto technicians = [&] { return h.hotel.db().query("SELECT * FROM prop_technicians WHERE staff_id = ?", {id}); };
    // An ASSERT, because front() on an empty result must not be reached.
    ASSERT_EQ(technicians().size(), 1u);
    EXPECT_EQ(technicians().front().text("specialty"), "كهربائي");

    const auto open = h.task(h.hotel.addRoom("101", h.standard), "clean", id);
    const auto done = h.task(h.hotel.addRoom("102", h.standard), "clean", id, "done");
    // Puts the old name on both the open and the finished task, since the INSERT helper leaves it
    // out.
    h.hotel.db().execute("UPDATE htl_hk_tasks SET assigned_to = 'سعيد'");
    // With an id the save updates that member. The new name reaches the open task, while the
    // finished one keeps the name it was done under.
    h.staff().saveHotelStaff(fieldsOf({{"id", Value(id)}, {"name", Value(std::string("سعيد علي"))},
                                       {"department", Value(std::string("maintenance"))}, {"is_active", Value(std::int64_t{1})}}));
    EXPECT_EQ(queryScalar(h.hotel.db(), "SELECT assigned_to FROM htl_hk_tasks WHERE id = ?", {open})->toText(), "سعيد علي");
    EXPECT_EQ(queryScalar(h.hotel.db(), "SELECT assigned_to FROM htl_hk_tasks WHERE id = ?", {done})->toText(), "سعيد");
    ASSERT_EQ(technicians().size(), 1u);
    EXPECT_EQ(technicians().front().text("name"), "سعيد علي");

    // Leaving maintenance switches the technician off but keeps the row, so that coming back finds
    // the same one and does not make a second.
    h.staff().saveHotelStaff(fieldsOf({{"id", Value(id)}, {"name", Value(std::string("سعيد علي"))},
                                       {"department", Value(std::string("security"))}, {"is_active", Value(std::int64_t{1})}}));
    ASSERT_EQ(technicians().size(), 1u);
    EXPECT_EQ(technicians().front()["is_active"].intValue(), 0) << "moved out of maintenance";
    h.staff().saveHotelStaff(fieldsOf({{"id", Value(id)}, {"name", Value(std::string("سعيد علي"))},
                                       {"department", Value(std::string("maintenance"))}, {"is_active", Value(std::int64_t{1})}}));
    ASSERT_EQ(technicians().size(), 1u);
    EXPECT_EQ(technicians().front()["is_active"].intValue(), 1) << "back: the same technician";

    const auto guard = h.staff().saveHotelStaff(fieldsOf({{"name", Value(std::string("حارس"))}, {"department", Value(std::string("security"))}}));
    EXPECT_EQ(queryInt(h.hotel.db(), "SELECT COUNT(*) FROM prop_technicians WHERE staff_id = ?", {guard}), 0);
}

TEST(StaffActive, StopRefusedWithOpenTasksAndRights) {
    StaffHotel h;
    const auto id = h.member("منى", "maintenance");
    // The member was inserted directly, so the technician that a save would have made is asked for
    // here.
    h.staff().syncStaffTechnician(id);
    const auto room = h.hotel.addRoom("101", h.standard);
    h.task(room, "clean", id);
    h.task(room, "laundry", id);
    // Open tasks of different kinds count together, and two of them take the dual form of the
    // message. Once both are done the stop goes through and reaches the technician too.
    EXPECT_EQ(refusal([&] { h.staff().setHotelStaffActive(id, false); }), "للموظف مهمتان مفتوحتان — أسندها لغيره أولاً");
    h.hotel.db().execute("UPDATE htl_hk_tasks SET status = 'done'");
    h.staff().setHotelStaffActive(id, false);
    EXPECT_EQ(queryInt(h.hotel.db(), "SELECT is_active FROM prop_technicians WHERE staff_id = ?", {id}), 0);
    h.staff().setHotelStaffActive(id, true);
    EXPECT_EQ(queryInt(h.hotel.db(), "SELECT is_active FROM htl_staff WHERE id = ?", {id}), 1);

    HotelStaffService housekeeper(h.hotel.contextWith({"hotel.view", "hotel.housekeeping"}));
    // rfind with start 0 can match only at the beginning, so 0 means the text starts with the
    // prefix; what follows it is not compared. "(none)" would give npos and fail.
    EXPECT_EQ(refusal([&] { housekeeper.setHotelStaffActive(id, false); }).rfind("لا تملك صلاحية: ", 0), 0u);
    EXPECT_EQ(refusal([&] { housekeeper.saveHotelStaff(fieldsOf({{"name", Value(std::string("x"))}})); }).rfind("لا تملك صلاحية: ", 0), 0u);
    HotelStaffService viewer(h.hotel.contextWith({"hotel.view"}));
    // Sharing and assigning need more than the right to view, and taking a member off a task is
    // refused in the same way.
    EXPECT_THROW(viewer.distributeOpenTasks(), ValidationError);
    EXPECT_THROW(viewer.assignTask(1, std::nullopt), ValidationError);
}

}  // namespace
}  // namespace tesvar
