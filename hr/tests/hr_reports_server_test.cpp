// The HR reports read through each device's synced gateway to the data server on loopback: a leave approved on
// one device shows in the other's leave reports, both devices print the same payroll register, and the
// salary loaders refuse on a device whose user lacks hr.salary.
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
#include "hr/leave/leave_requests.h"
#include "hr/reports/hr_report_catalogue.h"
#include "hr/reports/hr_report_loaders.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

// The context holds the same gateway pointer as the first member. The test uses the gateway to
// drive syncing and the context to run services and reports.
struct ReportsDevicePc {
    std::shared_ptr<SyncedDatabase> gateway;
    HrContext context;
};

// Builds one device: its own folder, a gateway synced with the shared server, and a context with
// every right. Two calls with different codes give two devices that share only the server and the
// manual clock.
ReportsDevicePc reportsPcOn(TestDataServer& server, testing::TempFolder& folder, testing::ManualClock& time, const std::string& code) {
    // The scheduler is off and time comes from the manual clock, so syncing follows the test's own
    // advance and wait calls rather than real time.
    SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
    options.deviceCode = [code] { return code; };
    // The folder is named after the device code, so the two devices never work on the same local
    // files.
    const std::filesystem::path where = folder.path() / code;
    options.branchFolder = [where] { return where; };
    // Pauses return at once, so the test does not sleep through them.
    options.pause = [](std::chrono::milliseconds) {};
    ReportsDevicePc d;
    d.gateway = std::make_shared<SyncedDatabase>(
        std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    d.gateway->open();
    // The device is handed out only after its first background work is done, so the test starts
    // from a gateway that has caught up.
    d.gateway->waitForBackgroundWork();
    d.context.gateway = d.gateway;
    d.context.hasPermission = [](std::string_view) { return true; };
    d.context.settings = [] { return std::make_shared<const LedgerSettings>(); };
    // tm counts years from 1900 and months from 0, so this is 2025-06-10 at 12:00 local time. The
    // -1 lets mktime work out daylight saving, and noon keeps the date away from midnight. This
    // clock serves the HR code; the manual clock above serves syncing.
    std::tm tm{};
    tm.tm_year = 125;
    tm.tm_mon = 5;
    tm.tm_mday = 10;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const auto now = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    d.context.clock = [now] { return now; };
    return d;
}

// Looks the report up through the catalogue, so the context's rights apply: a report hidden from
// that user throws here just like a misspelt title. The dates go to the loader as typed.
ReportRows runReport(const HrContext& context, const std::string& title, const std::string& from, const std::string& to) {
    const HrReportAccess access{.hasPermission = context.hasPermission, .clock = context.clock};
    for (const HrReportGroup& g : hrReportGroups(access))
        for (const ReportDefinitionPtr& d : g.reports)
            if (d->title == title) {
                ReportFilter filter;
                filter.from = from;
                filter.to = to;
                return d->loader(*context.gateway, filter);
            }
    throw std::runtime_error("no report " + title);
}

TEST(HrReportsOnTheServer, TwoDevicesReadTheSameFigures) {
    TestDataServer server;
    // A plain connection that bypasses both devices. Schema, leave types and runs are written
    // through it before the devices open, so both find the same starting data.
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    ensureSchema(direct);
    direct.batch(hrLeaveTypeSeedStatements(false));
    const std::int64_t ali =
        direct.execute("INSERT INTO hr_employees (code, name, status, join_date) VALUES ('1', 'علي', 'active', '2024-01-01')");
    const std::int64_t mona = direct.execute(
        "INSERT INTO hr_employees (code, name, status, join_date, nationality, gender) VALUES ('2', 'منى', 'active', '2024-03-01', 'EG', 'f')");
    const std::int64_t run = direct.execute(
        "INSERT INTO hr_runs (doc_no, period, from_date, to_date, status) VALUES ('PR-1', '2025-05', '2025-05-01', '2025-05-31', 'posted')");
    const std::int64_t draft = direct.execute(
        "INSERT INTO hr_runs (doc_no, period, from_date, to_date, status) VALUES ('PR-D', '2025-05', '2025-05-01', '2025-05-31', 'draft')");
    direct.execute("INSERT INTO hr_run_emps (run_id, employee_id, days, gross, deductions, net, gosi_ee, gosi_er) VALUES (?, ?, 30, 8000, 780, 7220, 780, 940)",
                   {run, ali});
    direct.execute("INSERT INTO hr_run_emps (run_id, employee_id, days, gross, deductions, net, gosi_er) VALUES (?, ?, 30, 5000, 0, 5000, 100)",
                   {run, mona});
    // A draft for the same month and employee with a conspicuous amount: if drafts counted, the
    // register would have a third row and fail the size check below.
    direct.execute("INSERT INTO hr_run_emps (run_id, employee_id, days, gross, net) VALUES (?, ?, 30, 99999, 99999)", {draft, ali});
    const std::int64_t annual = queryInt(direct, "SELECT id FROM hr_leave_types WHERE code = 'ANNUAL'");

    testing::TempFolder folder;
    testing::ManualClock time;
    ReportsDevicePc a = reportsPcOn(server, folder, time, "RPAA1111RPAA1111RPAA");
    ReportsDevicePc b = reportsPcOn(server, folder, time, "RPBB2222RPBB2222RPBB");

    LeaveRequest leave;
    leave.employee_id = ali;
    leave.type_id = annual;
    leave.from_date = "2025-05-04";
    leave.to_date = "2025-05-08";
    const std::int64_t onA = LeaveRequestService(a.context).saveLeaveRequest(leave);
    LeaveRequestService(a.context).approveLeaveRequest(onA);
    // Time must move before the devices sync again. A is waited for first, so that its approval is
    // on the server when B's turn comes.
    time.advance(std::chrono::seconds(11));
    a.gateway->waitForBackgroundWork();
    b.gateway->waitForBackgroundWork();

    const ReportRows leavesOnB = runReport(b.context, "الإجازات المعتمدة", "2025-05-01", "2025-05-31");
    ASSERT_EQ(leavesOnB.size(), 1u);
    EXPECT_EQ(leavesOnB[0][1], "1");
    EXPECT_EQ(leavesOnB, runReport(a.context, "الإجازات المعتمدة", "2025-05-01", "2025-05-31"));
    // 17 months at 1.75 to 2025-06-10, less the leave's days.
    const ReportRows balances = runReport(b.context, "أرصدة الإجازات السنوية", "", "2025-06-10");
    ASSERT_EQ(balances.size(), 2u);
    EXPECT_EQ(balances[0][2], "29.75");
    // The leave of 4 to 8 May counts both ends, 5 days: 29.75 - 5 = 24.75.
    EXPECT_EQ(balances[0][5], "24.75");

    const ReportRows onBothA = runReport(a.context, "سجل الرواتب", "2025-05-01", "2025-05-31");
    // Whole rows are compared, so a difference in order or number format between the devices fails
    // too.
    EXPECT_EQ(onBothA, runReport(b.context, "سجل الرواتب", "2025-05-01", "2025-05-31"));
    ASSERT_EQ(onBothA.size(), 2u);
    EXPECT_EQ(onBothA[0][6], "8,000.00");
    // Ali was inserted without a nationality or gender and is counted as Saudi and male; each of
    // the two employees is 50.0% of the headcount.
    EXPECT_EQ(runReport(b.context, "الموظفون حسب الجنسية", "", "2025-06-10"),
              (ReportRows{{"EG", "1", "0", "1", "50.0%"}, {"سعودي", "1", "1", "0", "50.0%"}}));

    // A user of device B without hr.salary: no payroll group, and the loader itself refuses.
    HrContext clerk = b.context;
    clerk.hasPermission = [](std::string_view key) { return key != "hr.salary"; };
    const HrReportAccess clerkAccess{.hasPermission = clerk.hasPermission, .clock = clerk.clock};
    for (const HrReportGroup& g : hrReportGroups(clerkAccess)) EXPECT_NE(g.title, "الرواتب والتكلفة");
    ReportFilter filter;
    filter.from = "2025-05-01";
    filter.to = "2025-05-31";
    // The loader is called directly, past the catalogue that already hides it, to show that the
    // right is checked again at load time.
    EXPECT_THROW(loadPayrollRegister(*b.gateway, filter, clerkAccess), ValidationError);
}

}  // namespace
}  // namespace tesvar
