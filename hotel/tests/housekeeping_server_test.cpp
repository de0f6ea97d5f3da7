// Housekeeping through the data server on loopback: two desks of one company, one with a device copy and one
// without. A room out of order opens its one repair request for the desk's user, a maintenance member saved
// from the desk without a copy gets its technician, and the open tasks shared from both desks are each
// assigned once.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/start/hotel_room_repairs.h"
#include "company/opening/company_seed.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/test_server.h"
#include "hotel/housekeeping/room_repairs.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::HotelFixture;
using testing::TempFolder;
using testing::TestDataServer;

// Copies a prepared company file to a test data server and lets two SyncedDatabase desks work on
// it through the hotel services. What they leave is read back through a third, direct connection,
// so the checks see the server's data and not a desk's own view. The steps build on one another in
// a single test: first the repair, then the technician, then the sharing of tasks.
Row staffFields(std::vector<std::pair<std::string, Value>> cells) {
    auto columns = std::make_shared<Row::Columns>();
    std::vector<Value> values;
    for (auto& [name, value] : cells) {
        columns->push_back(name);
        values.push_back(std::move(value));
    }
    return Row(std::move(columns), std::move(values));
}

// Desks are local to the test body and so are gone before TearDown runs and the server, declared
// here, is destroyed.
class HousekeepingOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        seedCompanyData(hotel.db(), CompanyValues{});
        hotel.setBusinessDate("2024-03-05");
        const std::int64_t type = hotel.addRoomType("STD", 300);
        room = hotel.addRoom("204", type);
        // Nine rooms, three to a floor from 3 to 5, each with one unassigned cleaning task. Room
        // 204 has none and serves the repair.
        for (int i = 0; i < 9; ++i) {
            const std::int64_t r = hotel.addRoom(std::to_string(300 + i), type, {.floor = std::to_string(3 + i / 3)});
            hotel.db().execute("INSERT INTO htl_hk_tasks (room_id, biz_date, kind) VALUES (?, '2024-03-05', 'clean')", {r});
        }
        // The department is left to its default, and the first of the two is the member with id 1
        // whom the last check asks about.
        hotel.db().execute("INSERT INTO htl_staff (name) VALUES ('منى'), ('هند')");
        // Closed before the file is copied. From then on the server works on its own file, so the
        // fixture's database does not see what the desks write.
        hotel.db().close();
        fs::copy_file(hotel.path(), server.companyFile());
        direct = std::make_unique<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
        // The repairs are lent to the hotel for the whole process, so TearDown takes them back for
        // the tests that follow.
        lendHotelRoomRepairs();
    }
    void TearDown() override { setHotelRoomRepairs({}); }
    // Opens one desk of the company. The branch folder is given only to a desk that keeps a device
    // copy; each desk has its own pending file under its code.
    std::unique_ptr<SyncedDatabase> desk(const std::string& code, bool deviceCopy) {
        // No scheduler runs, and the background work is waited for below, so the test does not
        // depend on timing.
        SyncedDatabase::Options options{.scheduler = false};
        // The code is captured by value because the options outlive this call's argument.
        options.deviceCode = [code] { return code; };
        const fs::path where = folder.path() / code;
        if (deviceCopy) options.branchFolder = [where] { return where; };
        options.pendingFile = (where / "pending.json").string();
        auto db = std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        db->waitForBackgroundWork();
        // Proves that the desk is of the kind asked for; only the one with a copy is ready for an
        // atomic commit.
        EXPECT_EQ(db->atomicCommitReady(), deviceCopy);
        return db;
    }
    // The deleter does nothing because the desk's unique_ptr owns the gateway, so a context must
    // not outlive its desk. The user id tells the two desks apart in what they write.
    HotelContext contextOn(DataGateway& db, std::int64_t user) {
        HotelContext c = hotel.contextOn(std::shared_ptr<DataGateway>(&db, [](DataGateway*) {}));
        c.userId = user;
        return c;
    }

    TestDataServer server;
    HotelFixture hotel;
    TempFolder folder;
    std::unique_ptr<ServerDatabase> direct;
    std::int64_t room = 0;
};

TEST_F(HousekeepingOnServer, TwoDesksOpenOneRepairSaveATechnicianAndShareTasksOnce) {
    auto deskA = desk("A1B2C3D4E5F6A7B80011", true);
    auto deskB = desk("A1B2C3D4E5F6A7B80012", false);

    HousekeepingService(contextOn(*deskB, 7)).setRoomOutOfService(room, "2024-03-05", "ooo", "تسرّب ماء", "");
    // The second desk finds the first one's request still open, so none is added and user 7 stays
    // on it. The reason on the room is replaced all the same.
    HousekeepingService(contextOn(*deskA, 8)).setRoomOutOfService(room, "2024-03-05", "ooo", "ما زال", "");
    const Rows requests = direct->query("SELECT req_no, user_id, room_id FROM prop_maint_requests");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text("req_no"), "M-00001");
    EXPECT_EQ(requests[0]["user_id"].intValue(), 7);
    EXPECT_EQ(queryScalar(*direct, "SELECT oos_reason FROM htl_rooms WHERE id = ?", {room})->toText(), "ما زال");

    const std::int64_t member = HotelStaffService(contextOn(*deskB, 7))
                                    .saveHotelStaff(staffFields({{"name", Value(std::string("سعيد"))},
                                                                 {"department", Value(std::string("maintenance"))},
                                                                 {"job_title", Value(std::string("سبّاك"))}}));
    const Rows technicians = direct->query("SELECT name, specialty, is_active FROM prop_technicians WHERE staff_id = ?", {member});
    ASSERT_EQ(technicians.size(), 1u) << "the desk without a copy mirrors what it saved, not what it reads back";
    EXPECT_EQ(technicians[0].text("specialty"), "سبّاك");
    EXPECT_EQ(technicians[0]["is_active"].intValue(), 1);
    // Stopping the member from the same desk must reach the technician on the server too.
    HotelStaffService(contextOn(*deskB, 7)).setHotelStaffActive(member, false);
    EXPECT_EQ(queryInt(*direct, "SELECT is_active FROM prop_technicians WHERE staff_id = ?", {member}), 0);

    const int sharedA = HotelStaffService(contextOn(*deskA, 8)).distributeOpenTasks();
    const int sharedB = HotelStaffService(contextOn(*deskB, 7)).distributeOpenTasks();
    // Only the sum is tested: between them the desks assign the nine tasks, none of them twice.
    EXPECT_EQ(sharedA + sharedB, 9);
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM htl_hk_tasks WHERE staff_id IS NULL"), 0);
    // Nine over two members, rounded up, makes a first block of 5 for member 1 and leaves 4 for
    // the other.
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM htl_hk_tasks WHERE staff_id = 1"), 5);
}

}  // namespace
}  // namespace tesvar
