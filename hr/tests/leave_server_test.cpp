// Leave requests and adjustments from two devices, each through its synced gateway to the data server on
// loopback: the two devices' numbers never collide, a request approved on one cannot be approved again on the
// other, and the balances agree.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/hr_seed.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"
#include "hr/leave/leave_balance.h"
#include "hr/leave/leave_requests.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

// The gateway is held a second time under its concrete type, because the test has to wait for its
// background work, while the services use it through the context.
struct LeaveDevicePc {
    std::shared_ptr<SyncedDatabase> gateway;
    HrContext context;
};

// Builds one device with its own local folder, named after its code, on top of a connection to the
// shared server. The lambdas capture code and folder by value, since the options outlive this
// call. With the scheduler off and the pause empty, sync time moves only when the test advances
// the manual clock.
LeaveDevicePc leavePcOn(TestDataServer& server, testing::TempFolder& folder, testing::ManualClock& time, const std::string& code) {
    SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
    options.deviceCode = [code] { return code; };
    const std::filesystem::path where = folder.path() / code;
    options.branchFolder = [where] { return where; };
    options.pause = [](std::chrono::milliseconds) {};
    LeaveDevicePc d;
    d.gateway = std::make_shared<SyncedDatabase>(
        std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    d.gateway->open();
    // Lets the work started by open() finish, so the device is up to date before the test uses it.
    d.gateway->waitForBackgroundWork();
    d.context.gateway = d.gateway;
    d.context.hasPermission = [](std::string_view) { return true; };
    d.context.settings = [] { return std::make_shared<const LedgerSettings>(); };
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so this is 2025-06-10 at noon, local time. The
    // context's clock stays fixed there; advancing the sync clock doesn't move the date that
    // balances are computed for.
    tm.tm_year = 125;
    tm.tm_mon = 5;
    tm.tm_mday = 10;
    tm.tm_hour = 12;
    // Leaves it to mktime to find out whether daylight saving applies.
    tm.tm_isdst = -1;
    const auto now = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    d.context.clock = [now] { return now; };
    return d;
}

TEST(LeaveOnTheServer, TwoDevicesNumberApproveAndAdjust) {
    TestDataServer server;
    // A plain connection beside the two devices. It fills the tables before they open, and later
    // reads what really reached the server.
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    ensureSchema(direct);
    direct.batch(hrLeaveTypeSeedStatements(false));
    const std::int64_t ali =
        direct.execute("INSERT INTO hr_employees (code, name, status, join_date) VALUES ('1', 'علي', 'active', '2024-01-01')");
    const std::int64_t annual = queryInt(direct, "SELECT id FROM hr_leave_types WHERE code = 'ANNUAL'");
    const std::int64_t sick = queryInt(direct, "SELECT id FROM hr_leave_types WHERE code = 'SICK'");
    // Folder and clock are declared before the devices and so outlive them.
    testing::TempFolder folder;
    testing::ManualClock time;
    LeaveDevicePc a = leavePcOn(server, folder, time, "LVAA1111LVAA1111LVAA");
    LeaveDevicePc b = leavePcOn(server, folder, time, "LVBB2222LVBB2222LVBB");
    // Gives both devices a turn to sync, without real waiting for time to pass. Call it after a
    // write on one device before expecting the other to know of it.
    const auto later = [&] {
        time.advance(std::chrono::seconds(11));
        a.gateway->waitForBackgroundWork();
        b.gateway->waitForBackgroundWork();
    };

    LeaveRequest first;
    first.employee_id = ali;
    first.type_id = annual;
    first.from_date = "2025-05-04";
    first.to_date = "2025-05-08";
    const std::int64_t onA = LeaveRequestService(a.context).saveLeaveRequest(first);
    LeaveRequest second = first;
    second.type_id = sick;
    second.from_date = "2025-05-20";
    second.to_date = "2025-05-21";
    const std::int64_t onB = LeaveRequestService(b.context).saveLeaveRequest(second);
    // Both requests are already on the server before any later() call, each with a number of its
    // own.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(DISTINCT doc_no) FROM hr_leaves"), 2);
    later();
    // The other device sees A's draft and refuses a request over its days.
    LeaveRequest clash = first;
    // Shares just 2025-05-08, the last day of A's draft.
    clash.from_date = "2025-05-08";
    clash.to_date = "2025-05-09";
    EXPECT_THROW(LeaveRequestService(b.context).saveLeaveRequest(clash), ValidationError);

    LeaveRequestService(a.context).approveLeaveRequest(onA);
    later();
    try {
        LeaveRequestService(b.context).approveLeaveRequest(onA);
        // Reached only if the second approval went through; without it, a missing exception would
        // pass unnoticed.
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_EQ(std::string(e.what()), "الإجازة ليست مسودّة");
    }
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_leaves WHERE status = 'approved'"), 1);
    LeaveRequestService(b.context).rejectLeaveRequest(onB, "لا");

    LeaveBalanceService(b.context).saveLeaveAdjustment(ali, annual, "2025-01-01", "رصيد افتتاحي", 3);
    later();
    // 17 months to 2025-06-10 at 1.75 = 29.75, + 3, − 5.
    const AnnualLeaveBalance onBoth[] = {
        LeaveBalanceService(a.context).annualLeaveEntitlement(ali, std::nullopt, LeaveTakenCount::AllApproved),
        LeaveBalanceService(b.context).annualLeaveEntitlement(ali, std::nullopt, LeaveTakenCount::UpToDate)};
    for (const AnnualLeaveBalance& balance : onBoth) EXPECT_DOUBLE_EQ(annualLeaveBalanceRemaining(balance), 27.75);
}

}  // namespace
}  // namespace tesvar
