// Device pulls from two computers, each through its synced gateway to the data server on loopback, against one
// fake ZKTeco terminal: the first stores the punches and adopts the serial, the second's pull of the same log
// adds nothing, and both contacts are recorded on the one device row.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"
#include "hr/devices/punch_importer.h"
#include "hr/devices/zk_protocol.h"
#include "hr/testing/fake_zk_terminal.h"

namespace tesvar {
namespace {

using testing::FakeZkTerminal;
using testing::TestDataServer;

// Keeps one computer's gateway beside the HR context that works through it. collectingPcOn builds
// the pair, and the test makes two of them that share a server, a manual clock and a parent
// folder. Punches travel from the terminal through PunchImporter into a computer's gateway, while
// the final checks read the server directly, past both local copies. The gateway is opened before
// its context is handed out and stays open until the end of the test.
struct CollectingPc {
    std::shared_ptr<SyncedDatabase> gateway;
    HrContext context;
};

CollectingPc collectingPcOn(TestDataServer& server, testing::TempFolder& folder, testing::ManualClock& time, const std::string& code) {
    SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
    // The lambdas hold copies of the code and the folder, because they go into a gateway that
    // outlives this call.
    options.deviceCode = [code] { return code; };
    // The folder is named after the device code, so the two computers never share local files
    // under the one temp folder.
    const std::filesystem::path where = folder.path() / code;
    options.branchFolder = [where] { return where; };
    options.pause = [](std::chrono::milliseconds) {};
    CollectingPc pc;
    pc.gateway = std::make_shared<SyncedDatabase>(
        std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    pc.gateway->open();
    pc.gateway->waitForBackgroundWork();
    pc.context.gateway = pc.gateway;
    pc.context.hasPermission = [](std::string_view) { return true; };
    pc.context.settings = [code] {
        auto settings = std::make_shared<LedgerSettings>();
        (*settings)["device.code"] = code;
        return std::shared_ptr<const LedgerSettings>(settings);
    };
    // tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024; -1 lets mktime
    // settle daylight saving. The result is 10:00 local time and stands still: advancing the sync
    // clock does not move the contact time checked below.
    std::tm tm{};
    tm.tm_year = 124;
    tm.tm_mon = 2;
    tm.tm_mday = 12;
    tm.tm_hour = 10;
    tm.tm_isdst = -1;
    const auto now = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    pc.context.clock = [now] { return now; };
    return pc;
}

TEST(DevicePullsOnTheServer, TwoComputersPullOneTerminal) {
    TestDataServer server;
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    ensureSchema(direct);
    // The PIN equals the user number in the fake punches; this is what lets the stored rows carry
    // an employee_id.
    direct.execute("INSERT INTO hr_employees (code, name, status, device_pin) VALUES ('1', 'علي', 'active', '17')");
    FakeZkTerminal fake;
    for (const char* t : {"2024-03-10 07:58:12", "2024-03-10 17:01:00", "2024-03-11 08:00:00"})
        fake.addRecord40(1, "17", encodeZkClock(*parsePunchTime(t)));
    testing::TempFolder folder;
    testing::ManualClock time;
    CollectingPc a = collectingPcOn(server, folder, time, "DVAA1111DVAA1111DVAA");
    CollectingPc b = collectingPcOn(server, folder, time, "DVBB2222DVBB2222DVBB");
    // A computer reads its own copy while that caught up within the last ten seconds; each step waits that long.
    const auto later = [&] {
        // Eleven seconds is just past the ten-second limit, and both gateways then finish their
        // work before the next step reads.
        time.advance(std::chrono::seconds(11));
        a.gateway->waitForBackgroundWork();
        b.gateway->waitForBackgroundWork();
    };

    AttendanceDevice device;
    device.name = "Gate";
    device.host = "127.0.0.1";
    device.port = fake.port();
    device.is_active = true;
    const std::int64_t id = saveAttendanceDevice(a.context, vaultDeviceSecrets(a.context), device, false, std::nullopt);

    later();
    PunchImporter first(a.context, vaultDeviceSecrets(a.context));
    const PunchImportResult r = first.pullDevice(id);
    EXPECT_EQ(r.read, 3);
    EXPECT_EQ(r.added, 3);
    EXPECT_GT(r.daysWritten, 0);

    // Without this wait the second computer could still read a copy that lacks the first one's
    // punches.
    later();
    PunchImporter second(b.context, vaultDeviceSecrets(b.context));
    const auto all = second.pullAllDevices();
    // The result is optional, so it is asserted before the next line dereferences it; a failed
    // pull prints its error instead.
    ASSERT_TRUE(all.at(id).result) << all.at(id).error;
    EXPECT_EQ(all.at(id).result->added, 0);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_punches WHERE device_sn = 'ABC123' AND employee_id IS NOT NULL"), 3);
    // The total without a filter shows that no extra row hides under another serial or without an
    // employee.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_punches"), 3);
    const Rows row = direct.query("SELECT serial_no, last_seen, last_error FROM hr_devices WHERE id = ?", {id});
    EXPECT_EQ(row.at(0).text("serial_no"), "ABC123");
    EXPECT_EQ(row.at(0).text("last_seen"), "2024-03-12T10:00:00");
    EXPECT_TRUE(row.at(0)["last_error"].isNull());
    EXPECT_TRUE(fake.enabled());
    a.gateway->close();
    b.gateway->close();
}

}  // namespace
}  // namespace tesvar
