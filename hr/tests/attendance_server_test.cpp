// Attendance set-up and the computation run from two devices, each through its synced gateway to the data
// server on loopback: shifts, schedules, holidays, assignments and exceptions saved from either device, punches
// stored once with the count of what each import added, and the run's upsert leaving locked days alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/test_server.h"
#include "hr/attendance/attendance_repository.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

struct AttendanceDevicePc {
    std::shared_ptr<SyncedDatabase> gateway;
    HrContext context;
};

AttendanceDevicePc attendancePcOn(TestDataServer& server, testing::TempFolder& folder, testing::ManualClock& time, const std::string& code) {
    SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
    options.deviceCode = [code] { return code; };
    const std::filesystem::path where = folder.path() / code;
    options.branchFolder = [where] { return where; };
    options.pause = [](std::chrono::milliseconds) {};
    AttendanceDevicePc d;
    d.gateway = std::make_shared<SyncedDatabase>(
        std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    d.gateway->open();
    d.gateway->waitForBackgroundWork();
    d.context.gateway = d.gateway;
    d.context.hasPermission = [](std::string_view) { return true; };
    d.context.settings = [] { return std::make_shared<const LedgerSettings>(); };
    // 2025-06-10 12:00 local.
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

TEST(AttendanceOnTheServer, TwoDevicesSetUpPunchAndCompute) {
    TestDataServer server;
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    testing::startWithProgramSchema(server);
    ensureSchema(direct);
    const std::int64_t ali = direct.execute("INSERT INTO hr_employees (code, name, status, device_pin) VALUES ('1', 'علي', 'active', '7')");
    const std::int64_t omar = direct.execute("INSERT INTO hr_employees (code, name, status) VALUES ('2', 'عمر', 'active')");
    testing::TempFolder folder;
    testing::ManualClock time;
    AttendanceDevicePc a = attendancePcOn(server, folder, time, "ATAA1111ATAA1111ATAA");
    AttendanceDevicePc b = attendancePcOn(server, folder, time, "ATBB2222ATBB2222ATBB");

    AttendanceRepository onA(a.context), onB(b.context);
    // A device reads its own copy while that caught up within the last ten seconds; each step here waits that
    // long, as a user on the other machine would, so that it reads what the other device saved.
    const auto later = [&] {
        time.advance(std::chrono::seconds(11));
        a.gateway->waitForBackgroundWork();
        b.gateway->waitForBackgroundWork();
    };
    const std::int64_t shift = onA.saveShift({.code = "D", .name = "نهاري"});
    later();
    EXPECT_THROW(onB.saveShift({.code = "D", .name = "مكرر"}), ValidationError);
    std::map<std::int64_t, std::optional<std::int64_t>> days;
    for (int d = 0; d < 7; ++d) days[d] = shift;
    const std::int64_t schedule = onB.saveWorkSchedule(initWorkSchedule({.code = "W", .name = "أسبوعي", .days = days}));
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_schedule_days WHERE schedule_id = ?", {schedule}), 7);
    later();
    // The past days of the month count as the schedule says (absences too): the clerk said so.
    onA.assignSchedule({ali, omar}, schedule, "2025-06-01", true);
    later();
    onB.saveHoliday({std::nullopt, "2025-06-03", "", "عطلة"});
    later();
    onA.saveRosterExceptions({omar}, "2025-06-04", std::nullopt, std::nullopt);
    later();

    std::vector<RawPunch> punches = {{"7", *parsePunchTime("2025-06-02 08:00:00"), "SN"},
                                     {"7", *parsePunchTime("2025-06-02 17:00:00"), "SN"}};
    EXPECT_EQ(onA.insertPunches(punches, std::nullopt, "FILE", "file", 1).added, 2);
    later();
    punches.push_back({"7", *parsePunchTime("2025-06-05 08:00:00"), "SN"});
    EXPECT_EQ(onB.insertPunches(punches, std::nullopt, "FILE", "file", 1).added, 1);
    later();
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_punches WHERE employee_id = ?", {ali}), 3);

    EXPECT_EQ(onA.computeAttendanceDays("2025-06-01", "2025-06-09"), 18);
    later();
    direct.execute("UPDATE hr_attendance SET locked = 1, status = 'leave' WHERE employee_id = ? AND day = '2025-06-06'", {omar});
    direct.execute("DELETE FROM hr_attendance WHERE employee_id = ? AND day = '2025-06-07'", {omar});
    later();
    // The other device's run over the same days writes the one missing day and leaves the locked one.
    EXPECT_EQ(onB.computeAttendanceDays("2025-06-01", "2025-06-09"), 1);
    later();
    const auto status = [&](std::int64_t e, const char* d) {
        return queryScalar(direct, "SELECT status FROM hr_attendance WHERE employee_id = ? AND day = ?", {e, std::string(d)})->toText();
    };
    EXPECT_EQ(status(ali, "2025-06-02"), "present");
    EXPECT_EQ(status(ali, "2025-06-03"), "holiday");
    EXPECT_EQ(status(omar, "2025-06-04"), "rest");
    EXPECT_EQ(status(ali, "2025-06-05"), "missing");
    EXPECT_EQ(status(omar, "2025-06-06"), "leave");
    EXPECT_EQ(status(omar, "2025-06-07"), "absent");
    EXPECT_EQ(onA.computeAttendanceDays("2025-06-01", "2025-06-09"), 0);
    a.gateway->close();
    b.gateway->close();
}

}  // namespace
}  // namespace tesvar
