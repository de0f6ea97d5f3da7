// The punch importer and the device rules on a real company file with the fake terminals on 127.0.0.1:
// client refusals, contact records, serial adoption, incremental pulls that a future punch cannot stall, the
// branch move, the run over all devices and the collector, sealed secrets and what never reaches a log.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "core/files/preferences.h"
#include "core/secrets/secret_store.h"
#include "core/secrets/settings_vault.h"
#include "database/gateway/data_gateway.h"
#include "hr/devices/device_collector.h"
#include "hr/devices/isapi_client.h"
#include "hr/devices/punch_importer.h"
#include "hr/devices/zk_client.h"
#include "hr/devices/zk_protocol.h"
#include "hr/testing/attendance_fixture.h"
#include "hr/testing/fake_isapi_terminal.h"
#include "hr/testing/fake_zk_terminal.h"

namespace tesvar {
namespace {

using testing::AttendanceCompany;
using testing::FakeIsapiTerminal;
using testing::FakeZkTerminal;
using namespace std::chrono_literals;

// Runs the device layer against a temporary company and fake terminals or stub clients, then
// checks stored rows, returned results and log lines. Most tests save a device, hand the importer
// a client factory, pull, and read the outcome back from the database. Where a pull starts and
// what a save keeps or clears depend on rows left by earlier calls, so the order of calls inside a
// test matters. Expected times are exact because the company's clock is fixed. The same fixture
// collects scan and program log lines, which are searched for secrets.
LocalSeconds importAt(const std::string& text) { return *parsePunchTime(text); }

// The port in the address stays zero, so bind lets the kernel choose a free one and getsockname
// reads back which it was. Closing the socket leaves nobody listening there, so a connection to
// that loopback port is refused at once and a "dead" device does not have to wait for a timeout.
int unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    // The socket address holds the port in network byte order; without the conversion the device
    // would be saved with its two bytes swapped on a little-endian machine.
    return ntohs(a.sin_port);
}

// A client that hands back the punches it was given and notes what it was asked for.
struct StubClient : DeviceClient {
    std::vector<RawPunch> punches;
    // Not owned. The importer destroys the client after use, so the record has to live in the test
    // and outlive the pull; it stays null where the test does not care what was asked.
    std::vector<std::optional<LocalSeconds>>* asked = nullptr;
    DeviceInfo readInfo() override { return {}; }
    void setClock(LocalSeconds) override {}
    std::vector<RawPunch> fetchPunches(std::optional<LocalSeconds> since) override {
        if (asked) asked->push_back(since);
        return punches;
    }
    std::vector<DeviceUser> listUsers() override { return {}; }
    void close() noexcept override {}
};

// gtest builds a new fixture for each test, so neither devices nor log lines carry over. Scan
// lines arrive through the callback given to a single call, program lines through the importer or
// the collector; they are kept apart because the tests expect different things of them.
struct Devices : ::testing::Test {
    AttendanceCompany company;
    std::vector<std::string> programLog;
    std::vector<std::string> scanLog;

    void SetUp() override {
        company.setHrSetting("device.code", "PC-COLLECT");
        // Expected values are worked out from this moment: last_seen after a pull, and the "now
        // less one day" limit on where an incremental read may begin.
        company.setNow("2024-03-12 10:00:00");
    }
    DeviceSecrets secrets() { return vaultDeviceSecrets(company.context()); }
    // Goes through the real save, not an INSERT, so the secret is sealed and the save rules apply.
    // The false argument is the erase flag, and an absent port stays absent. Returns the id of the
    // new row.
    std::int64_t addDevice(const std::string& name, const std::string& brand, std::optional<int> port,
                           std::optional<std::string> secret = std::nullopt, std::string host = "127.0.0.1") {
        AttendanceDevice d;
        d.name = name;
        d.brand = brand;
        d.host = host;
        if (port) d.port = *port;
        d.is_active = true;
        return saveAttendanceDevice(company.context(), secrets(), d, false, secret);
    }
    // The log callback captures the fixture and not the local importer, so it stays valid after
    // the importer is returned by value. The short timeouts keep a terminal that does not answer
    // from holding up the run.
    PunchImporter importer(DeviceClientFactory factory = createDeviceClient) {
        PunchImporter i(company.context(), secrets(), std::move(factory));
        i.programLog = [this](const std::string& line) { programLog.push_back(line); };
        i.linkOptions.zkTimeout = 3s;
        i.linkOptions.isapiTimeout = 5s;
        return i;
    }
    // Gives the first column of the first row as text. No row and a NULL value both read as
    // "NULL", so a test that expects "NULL" must know by other means that the row exists.
    std::string cell(const std::string& sql) {
        const Rows rows = company.db().query(sql);
        return rows.empty() || rows[0][std::size_t{0}].isNull() ? "NULL" : rows[0][std::size_t{0}].toText();
    }
};

TEST_F(Devices, ClientCreationRefusals) {
    // refused separates errors about the credentials (a key that is not digits, a missing
    // password) from errors about the set-up (no address, a file device). The run over all devices
    // treats the first kind differently, so the flag is checked along with the text.
    struct Case {
        std::string brand;
        std::optional<std::string> host;
        std::optional<std::string> secret;
        std::string error;
        bool refused;
    };
    // No terminal runs in this test, so each outcome has to come from the device and the secret
    // alone. "-1" fails although it is a number, since the sign is not a digit; a host of only
    // spaces counts as no host.
    const std::vector<Case> cases = {
        {"zk", std::nullopt, std::nullopt, kDeviceNoHost, false},
        {"zk", std::string("  "), std::nullopt, kDeviceNoHost, false},
        {"zk", std::string("10.0.0.5"), std::string("12a4"), kZkKeyDigitsOnly, true},
        {"zk", std::string("10.0.0.5"), std::string("-1"), kZkKeyDigitsOnly, true},
        {"hik", std::string("10.0.0.5"), std::nullopt, kIsapiNoPassword, true},
        {"file", std::string("10.0.0.5"), std::nullopt, kDeviceFileOnly, false},
    };
    for (const Case& c : cases) {
        AttendanceDevice d;
        d.brand = c.brand;
        d.host = c.host;
        try {
            createDeviceClient(d, c.secret, {});
            // Reached only when no exception came, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << c.error;
        } catch (const DeviceError& e) {
            EXPECT_EQ(e.what(), c.error);
            EXPECT_EQ(e.accessRefused(), c.refused) << c.error;
        }
    }
    AttendanceDevice zk;
    zk.host = "10.0.0.5";
    // The brand is left at its default, which yields the zk client, and a blank secret counts as
    // no key instead of failing the digits rule. The temporary pointer lives to the end of the
    // whole expression, so the cast result is compared while the client still exists.
    EXPECT_NE(dynamic_cast<ZkDeviceClient*>(createDeviceClient(zk, std::string(" "), {}).get()), nullptr);
    EXPECT_EQ(defaultDevicePort("hik"), 80);
    EXPECT_EQ(defaultDevicePort("zk"), 4370);
    // A brand without a port of its own falls back to the zk port.
    EXPECT_EQ(defaultDevicePort("file"), 4370);
}

TEST_F(Devices, SaveRulesAndSealedSecrets) {
    // Takes the device by value and turns both outcomes into text, so a refusal and a success are
    // compared the same way. A successful call inserts a row, which the count further down relies
    // on.
    const auto refused = [&](AttendanceDevice d) -> std::string {
        try {
            saveAttendanceDevice(company.context(), secrets(), d, false, std::nullopt);
        } catch (const ValidationError& e) {
            return e.what();
        }
        return "saved";
    };
    AttendanceDevice d;
    d.name = " ";
    d.host = "10.0.0.5";
    EXPECT_EQ(refused(d), kDeviceNameRequired);
    d.name = "Gate";
    d.host = std::nullopt;
    EXPECT_EQ(refused(d), kDeviceHostRequired);
    d.brand = "file";
    EXPECT_EQ(refused(d), "saved");  // a file device needs no address
    d.brand = "zk";
    d.host = "10.0.0.5";
    // Values just outside the valid range 1 to 65535, and a negative one.
    for (const std::int64_t port : {0, -1, 65536}) {
        d.port = port;
        EXPECT_EQ(refused(d), kDevicePortRange) << port;
    }
    d.port = std::nullopt;
    // The single row is the file device saved above; none of the refused saves left anything
    // behind.
    EXPECT_EQ(company.count("hr_devices"), 1);

    const std::int64_t id = saveAttendanceDevice(company.context(), secrets(), d, false, std::string("Secret123"));
    const std::string stored = cell("SELECT secret FROM hr_devices WHERE id = " + std::to_string(id));
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(stored.rfind("KVV2.", 0), 0u);
    EXPECT_EQ(stored.find("Secret123"), std::string::npos);
    // An absent port is stored as NULL; the brand's default is not written into the row.
    EXPECT_EQ(cell("SELECT port FROM hr_devices WHERE id = " + std::to_string(id)), "NULL");
    PunchImporter i = importer();
    EXPECT_EQ(i.readDeviceSecret(id), "Secret123");
    EXPECT_TRUE(i.getDevice(id).has_secret);

    // An empty field keeps the secret and clears the parked error; erase wins over a new text.
    company.db().execute("UPDATE hr_devices SET last_error = 'دخولٌ مرفوض — x' WHERE id = ?", {id});
    // With the id set, the save updates the existing row; without it each call would add another
    // device.
    d.id = id;
    saveAttendanceDevice(company.context(), secrets(), d, false, std::nullopt);
    EXPECT_EQ(i.readDeviceSecret(id), "Secret123");
    EXPECT_FALSE(i.getDevice(id).last_error);
    saveAttendanceDevice(company.context(), secrets(), d, true, std::string("new"));
    EXPECT_FALSE(i.readDeviceSecret(id));

    // A value from before sealing is sealed at the next save; one sealed on another computer does not open here.
    company.db().execute("UPDATE hr_devices SET secret = '4321' WHERE id = ?", {id});
    // A stored value without the sealed prefix is returned as it stands, so a device keeps working
    // until its next save seals it.
    EXPECT_EQ(i.readDeviceSecret(id), "4321");
    saveAttendanceDevice(company.context(), secrets(), d, false, std::nullopt);
    EXPECT_EQ(cell("SELECT secret FROM hr_devices WHERE id = " + std::to_string(id)).rfind("KVV2.", 0), 0u);
    EXPECT_EQ(i.readDeviceSecret(id), "4321");
    MemorySecretStore elsewhere;
    // Sealed by a vault with another computer name and its own key store, so the text has the
    // right form but this company's vault cannot open it. The reader must report that and not
    // return the sealed text as if it were the password.
    const std::string foreign = sealSettingSecret(SettingsVault("OTHER-PC", elsewhere), std::string("9999"));
    company.db().execute("UPDATE hr_devices SET secret = ? WHERE id = ?", {foreign, id});
    try {
        i.readDeviceSecret(id);
        FAIL();
    } catch (const DeviceError& e) {
        EXPECT_STREQ(e.what(), kSecretNotOnThisComputer);
    }
}

TEST_F(Devices, DeleteAndRightsAreTestedInEveryCall) {
    const std::int64_t empty = addDevice("A", "zk", 4370);
    const std::int64_t used = addDevice("B", "zk", 4370);
    // One punch is enough to make the device undeletable; the other device has none and can go.
    company.db().execute("INSERT INTO hr_punches (device_id, device_sn, pin, punch_time) VALUES (?, 'X', '1', '2024-03-01 08:00:00')", {used});
    // The inner try checks the message and throws again so that the outer macro can check the
    // type; either check alone would accept the wrong refusal.
    EXPECT_THROW(
        {
            try {
                deleteAttendanceDevice(company.context(), used);
            } catch (const ValidationError& e) {
                EXPECT_STREQ(e.what(), kDeviceHasPunches);
                throw;
            }
        },
        ValidationError);
    deleteAttendanceDevice(company.context(), empty);
    EXPECT_EQ(company.count("hr_devices"), 1);
    // Exactly one entry: the refused deletion before it wrote no audit row.
    EXPECT_EQ(company.count("audit_log", "entity = 'hr_device' AND action = 'delete'"), 1);

    // The clerk may view but not manage devices. The save, the deletion and each importer method
    // are tried separately, because a check missing from one of them would not show through the
    // others.
    const HrContext clerk = company.context(std::set<std::string>{"hr.view"});
    AttendanceDevice d;
    d.name = "C";
    d.host = "10.0.0.9";
    EXPECT_THROW(saveAttendanceDevice(clerk, secrets(), d, false, std::nullopt), ValidationError);
    EXPECT_THROW(deleteAttendanceDevice(clerk, used), ValidationError);
    PunchImporter limited(clerk, secrets());
    EXPECT_THROW(limited.pullDevice(used), ValidationError);
    EXPECT_THROW(limited.setDeviceClock(used, 0), ValidationError);
    EXPECT_THROW(limited.testDevice(used), ValidationError);
    EXPECT_THROW(limited.deviceUsers(used), ValidationError);
    // Still the one device with punches: the clerk's save added nothing and the deletion removed
    // nothing.
    EXPECT_EQ(company.count("hr_devices"), 1);
}

TEST_F(Devices, PullAdoptsTheSerialAndRecordsTheContact) {
    FakeZkTerminal fake({.commKey = 4321});
    // Three punches on the terminal. The first is also stored under the real serial further down,
    // so a pull reads three and adds only two.
    for (const char* t : {"2024-03-10 07:58:12", "2024-03-11 08:01:00", "2024-03-12 07:59:00"})
        fake.addRecord40(1, "17", encodeZkClock(importAt(t)));
    const std::int64_t id = addDevice("Gate", "zk", fake.port(), std::string("4321"));
    const std::int64_t worker = company.addWorker("E1", "17");
    // Stored earlier under the placeholder: one twin of a punch the device still holds, one only here.
    for (const char* t : {"2024-03-10 07:58:12", "2024-03-09 08:00:00"})
        company.db().execute("INSERT INTO hr_punches (device_id, device_sn, pin, punch_time, employee_id) VALUES (?, ?, '17', ?, ?)",
                             {id, "DEV" + std::to_string(id), std::string(t), worker});
    // The same punch under the real serial. Renaming the placeholder row would now make a
    // duplicate, so adoption has to drop that twin and rename only the punch of 2024-03-09.
    company.db().execute("INSERT INTO hr_punches (device_id, device_sn, pin, punch_time) VALUES (?, 'ABC123', '17', '2024-03-10 07:58:12')", {id});

    PunchImporter i = importer();
    const PunchImportResult r = i.pullDevice(id, [this](const std::string& l) { scanLog.push_back(l); });
    EXPECT_EQ(r.read, 3);
    EXPECT_EQ(r.added, 2);
    // The first day is 2024-03-10 although the punch of that day was already stored.
    EXPECT_EQ(r.firstDay, "2024-03-10");
    EXPECT_GT(r.daysWritten, 0);
    EXPECT_EQ(company.count("hr_punches", "device_sn LIKE 'DEV%'"), 0);
    // Four rows: the one already under the serial, the adopted punch of 2024-03-09 and the two new
    // ones of 2024-03-11 and 2024-03-12. The placeholder twin is gone.
    EXPECT_EQ(company.count("hr_punches", "device_sn = 'ABC123'"), 4);
    EXPECT_EQ(company.count("hr_punches", "punch_time = '2024-03-10 07:58:12'"), 1);
    const AttendanceDevice after = i.getDevice(id);
    EXPECT_EQ(after.serial_no, "ABC123");
    EXPECT_EQ(after.last_seen, "2024-03-12T10:00:00");
    EXPECT_FALSE(after.last_error);
    // The pull must leave the terminal enabled when it ends.
    EXPECT_TRUE(fake.enabled());

    // Again: nothing new, no recompute, the contact still recorded; the overlap starts a day before the last.
    company.setNow("2024-03-12 11:00:00");
    // A new importer is used, so what it knows of the last pull comes from the company file and
    // not from the earlier object.
    const PunchImportResult again = importer().pullDevice(id);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.daysWritten, 0);
    EXPECT_EQ(importer().getDevice(id).last_seen, "2024-03-12T11:00:00");
    // The key derived from the communication key is searched for as well, since logging that form
    // would give away nearly as much as the key itself.
    for (const std::string& line : scanLog) EXPECT_EQ(line.find(makeCommKey(4321, 0x1234)), std::string::npos);
}

TEST_F(Devices, SinceIgnoresFuturePunchesAndFullReadsOfIsapiStartIn2000) {
    std::vector<std::optional<LocalSeconds>> asked;
    // Stands in for the network: every client it builds writes into the same list, so the last
    // element is what the latest pull asked for.
    const auto factory = [&](const AttendanceDevice&, const std::optional<std::string>&, DeviceProgress, const DeviceLinkOptions&) {
        auto c = std::make_unique<StubClient>();
        c->asked = &asked;
        return std::unique_ptr<DeviceClient>(std::move(c));
    };
    const std::int64_t zk = addDevice("Z", "zk", 4370);
    const std::int64_t hik = addDevice("H", "hik", 80, std::string("pw"));
    PunchImporter i = importer(factory);
    i.pullDevice(zk);
    // No punch is stored yet, so the pull asks without a lower limit.
    EXPECT_FALSE(asked.back());
    for (const char* t : {"2024-03-11 08:00:00", "2030-01-01 08:00:00"})
        company.db().execute("INSERT INTO hr_punches (device_id, device_sn, pin, punch_time) VALUES (?, 'S', '1', ?)", {zk, std::string(t)});
    i.pullDevice(zk);
    // The punch of 2030 is passed over; the latest usable one is 2024-03-11 08:00, and one day
    // less gives 2024-03-10 08:00. Counting from 2030 would ask for punches after that year and
    // the device would bring nothing new until then.
    EXPECT_EQ(formatPunchTime(*asked.back()), "2024-03-10 08:00:00");
    company.db().execute("DELETE FROM hr_punches WHERE punch_time LIKE '2024%'");
    // Twenty hours ahead of the fixed now, and unlike the 2030 row it is still counted. One day
    // less would be 2024-03-12 06:00, which is later than now less one day, 2024-03-11 10:00, so
    // the earlier of the two is asked for.
    company.db().execute("INSERT INTO hr_punches (device_id, device_sn, pin, punch_time) VALUES (?, 'S', '1', '2024-03-13 06:00:00')", {zk});
    i.pullDevice(zk);  // a punch later today than now (a clock a little ahead): never past now − 1 day
    EXPECT_EQ(formatPunchTime(*asked.back()), "2024-03-11 10:00:00");
    // The third argument asks for a full read and sets the stored punches aside. For zk that means
    // no lower limit, while the hik device below gets an explicit start date.
    i.pullDevice(zk, {}, true);
    EXPECT_FALSE(asked.back());
    i.pullDevice(hik, {}, true);
    EXPECT_EQ(formatPunchTime(*asked.back()), "2000-01-01 00:00:00");
}

// A failure the program has no message for (a library's exception about a terminal's answer) is kept as the
// device's last error in the user's words, never as the library's text.
TEST_F(Devices, ForeignFailuresAreKeptInTheUsersWords) {
    // Only the fetch fails; everything before it behaves as in the stub, so the error arises in
    // the middle of a conversation with the device.
    struct Throwing : StubClient {
        std::vector<RawPunch> fetchPunches(std::optional<LocalSeconds>) override {
            throw std::runtime_error("[json.exception.parse_error.101] parse error at line 1, column 1");
        }
    };
    const auto factory = [](const AttendanceDevice&, const std::optional<std::string>&, DeviceProgress, const DeviceLinkOptions&) {
        return std::unique_ptr<DeviceClient>(std::make_unique<Throwing>());
    };
    const std::int64_t zk = addDevice("Z", "zk", 4370);
    PunchImporter i = importer(factory);
    EXPECT_ANY_THROW(i.pullDevice(zk));
    EXPECT_EQ(i.getDevice(zk).last_error, std::string(kDeviceConversationFailed));
    // The single pull throws, while the run over all devices returns the error in the device's
    // entry. The device is tried again although last_error is already set: this kind of failure
    // does not park it, unlike a refused key.
    const auto all = i.pullAllDevices();
    EXPECT_EQ(all.at(zk).error, std::string(kDeviceConversationFailed));
}

TEST_F(Devices, ImportRecomputesFromTheDayBeforeAndMovesBranches) {
    const std::int64_t north = company.addBranch("N", std::string("North"));
    const std::int64_t mover = addDevice("Mover", "file", std::nullopt, std::nullopt, "");
    const std::int64_t plain = addDevice("Plain", "file", std::nullopt, std::nullopt, "");
    // Only this device moves people to its branch; the other keeps the defaults, so a punch there
    // leaves the branch alone.
    company.db().execute("UPDATE hr_devices SET move_branch = 1, branch_id = ? WHERE id = ?", {north, mover});
    const std::int64_t a = company.addWorker("A1", "17");
    const std::int64_t b = company.addWorker("B1", "18");
    PunchImporter i = importer();
    const auto punch = [](const std::string& pin, const std::string& t) {
        RawPunch p;
        p.pin = pin;
        p.time = importAt(t);
        return p;
    };
    // B punches on the moving device first, which puts B in the north branch before the second
    // import.
    i.importPunches({punch("18", "2024-03-11 08:00:00")}, mover, "DEV" + std::to_string(mover), "file");
    const PunchImportResult r =
        i.importPunches({punch("17", "2024-03-10 08:00:00"), punch("17", "2024-03-12 08:00:00"), punch("18", "2024-03-11 17:00:00")},
                        plain, "P", "file");
    EXPECT_EQ(r.firstDay, "2024-03-10");
    EXPECT_EQ(r.lastDay, "2024-03-12");
    // The batch begins on 2024-03-10, so days are computed from 2024-03-09. Two rows, one per
    // worker, although only A has a punch on 2024-03-10.
    EXPECT_EQ(company.count("hr_attendance", "day = '2024-03-09'"), 2);  // the day before, for night shifts
    EXPECT_EQ(cell("SELECT branch_id FROM hr_employees WHERE id = " + std::to_string(a)), "NULL");
    // B's latest punch was on the device that does not move people: B stays.
    EXPECT_EQ(cell("SELECT branch_id FROM hr_employees WHERE id = " + std::to_string(b)), std::to_string(north));
    // One entry for two imports: only a real change of branch is recorded.
    EXPECT_EQ(company.count("audit_log", "action = 'hr_branch_move'"), 1);
    EXPECT_EQ(cell("SELECT details FROM audit_log WHERE action = 'hr_branch_move'"),
              "device " + std::to_string(mover) + " → " + std::to_string(north));
}

TEST_F(Devices, PullAllSkipsParkedDevicesAndGoesOnAfterAFailure) {
    FakeZkTerminal good;
    good.addRecord40(1, "17", encodeZkClock(importAt("2024-03-11 08:00:00")));
    FakeZkTerminal keyed({.commKey = 1});
    const std::int64_t ok = addDevice("B good", "zk", good.port());
    const std::int64_t dead = addDevice("A dead", "zk", unusedPort());
    const std::int64_t wrongKey = addDevice("C key", "zk", keyed.port(), std::string("2"));
    // Uses the good terminal's port, so a pull would succeed; its absence from the results can
    // only come from being switched off.
    const std::int64_t off = addDevice("D off", "zk", good.port());
    company.db().execute("UPDATE hr_devices SET is_active = 0 WHERE id = ?", {off});
    addDevice("E file", "file", std::nullopt, std::nullopt, "");

    auto all = importer().pullAllDevices();
    // The good, the dead and the wrongly keyed device; the inactive one and the file device have
    // no entry. Asserted before the lookups below, because indexing a map adds a missing key.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[ok].result->added, 1);
    EXPECT_FALSE(all[dead].result);
    // The prefix marks an access refusal. It is stored in last_error too, and it is what makes
    // later runs leave the device alone.
    EXPECT_EQ(all[wrongKey].error, std::string(kAccessRefusedPrefix) + kZkWrongKey);
    EXPECT_EQ(importer().getDevice(wrongKey).last_error, all[wrongKey].error);
    ASSERT_EQ(programLog.size(), 2u);
    EXPECT_NE(programLog[0].find("«A dead»"), std::string::npos);
    EXPECT_NE(programLog[1].find(kZkWrongKey), std::string::npos);

    const int connects = keyed.count(1000);
    all = importer().pullAllDevices();
    EXPECT_FALSE(all.count(wrongKey));
    // The terminal's own count has not moved, so the parked device was not contacted at all and
    // not merely left out of the results. Repeating a wrong key on every run is what this avoids.
    EXPECT_EQ(keyed.count(1000), connects);
    // Corrected on the screen: a successful contact clears the parking.
    AttendanceDevice d = importer().getDevice(wrongKey);
    // The save carries the right key and clears the stored error, so the next run includes the
    // device again.
    saveAttendanceDevice(company.context(), secrets(), d, false, std::string("1"));
    EXPECT_TRUE(importer().pullAllDevices().at(wrongKey).result);
}

TEST_F(Devices, TestPinsTheKeyAndNoSecretReachesAnyLog) {
    FakeIsapiTerminal hik({});
    hik.users = {{"0017", "Ali"}, {"99", ""}};
    FakeZkTerminal zk({.commKey = 777});
    // The terminal starts 61 seconds ahead of the company's clock, so the check after
    // setDeviceClock cannot pass unless the clock was really written.
    zk.clock = encodeZkClock(importAt("2024-03-12 10:01:01"));
    const std::int64_t h = addDevice("Hik", "hik", hik.port(), std::string("Secret123"));
    const std::int64_t z = addDevice("Zk", "zk", zk.port(), std::string("777"));
    const std::int64_t dead = addDevice("Dead", "hik", unusedPort(), std::string("Secret123"));
    PunchImporter i = importer();
    const auto log = [this](const std::string& l) { scanLog.push_back(l); };
    const DeviceInfo info = i.testDevice(h, log);
    EXPECT_EQ(info.serial, "ABC123");
    // Testing a device also stores the serial it reports, with no pull needed.
    EXPECT_EQ(i.getDevice(h).serial_no, "ABC123");
    EXPECT_EQ(i.pinnedDeviceKey(h), "");  // plain http: nothing to pin
    EXPECT_EQ(i.deviceUsers(h).size(), 2u);
    i.pullDevice(h, log, true);
    i.testDevice(z, log);
    i.pullDevice(z, log);
    i.setDeviceClock(z, importAt("2024-03-12 10:00:00"));
    EXPECT_EQ(zk.clock, encodeZkClock(importAt("2024-03-12 10:00:00")));
    i.pullAllDevices();  // the dead terminal leaves one program-log line
    ASSERT_EQ(programLog.size(), 1u);
    EXPECT_NE(programLog[0].find("«Dead»"), std::string::npos);
    // Only the beginning is compared; the text after the dash is the reason for the failed
    // connection and may differ between systems.
    EXPECT_EQ(i.getDevice(dead).last_error->rfind("تعذّر الاتصال بالجهاز 127.0.0.1 — ", 0), 0u);

    std::vector<std::string> secrets = {"Secret123", makeCommKey(777, 0x1234), "Authorization", "Digest", "response="};
    // Takes each authorization header the terminal really received, whole and as its response
    // value, so a log line holding only the computed digest would be caught too.
    for (const std::string& header : hik.authorizations()) {
        secrets.push_back(header);
        secrets.push_back(parseAuthChallenge(header).at("response"));
    }
    // Without enough recorded headers the searches below would pass with little to look for.
    ASSERT_GT(hik.authorizations().size(), 3u);
    for (const std::string& line : scanLog)
        for (const std::string& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    for (const std::string& line : programLog)
        for (const std::string& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    // Details may be NULL and are read as empty text. Here the two stored secrets themselves are
    // searched for.
    for (const Row& row : company.db().query("SELECT COALESCE(details, '') AS d FROM audit_log"))
        for (const std::string& secret : {std::string("Secret123"), std::string("777")})
            EXPECT_EQ(row.text("d").find(secret), std::string::npos) << row.text("d");
}

TEST_F(Devices, CollectorPullsOnlyOnTheChosenComputerAndNeverOverlaps) {
    FakeZkTerminal good;
    good.addRecord40(1, "17", encodeZkClock(importAt("2024-03-11 08:00:00")));
    addDevice("A dead", "zk", unusedPort());
    addDevice("B good", "zk", good.port());
    bool chosen = false, hrOn = true;
    // The three callables are asked again on every run, not once at construction, which lets the
    // test change chosen and hrOn between runs.
    DeviceCollector collector([this] { return std::optional<HrContext>(company.context()); }, [&] { return chosen; },
                              [&] { return hrOn; });
    collector.programLog = [this](const std::string& line) { programLog.push_back(line); };
    collector.linkOptions.zkTimeout = 3s;
    EXPECT_EQ(collector.runCollection(), 0);
    // The terminal saw no connection, so the run stopped before contacting any device and did not
    // merely discard what it read.
    EXPECT_EQ(good.count(1000), 0);
    chosen = true;
    hrOn = false;
    EXPECT_EQ(collector.runCollection(), 0);
    EXPECT_EQ(good.count(1000), 0);
    hrOn = true;
    EXPECT_EQ(collector.runCollection(), 1);
    // The single line comes from the dead device, which did not keep the good one from being
    // collected.
    EXPECT_EQ(programLog.size(), 1u);
    EXPECT_FALSE(collector.busy());

    // A run that is still going makes the next one return at once.
    std::int64_t nested = -1;
    // The factory is called in the middle of a run, which makes it a place to start a second run
    // without threads. The inner call returns 0 and must not clear the busy mark of the outer one;
    // the check after the run shows that the outer one does.
    collector.factory = [&](const AttendanceDevice&, const std::optional<std::string>&, DeviceProgress, const DeviceLinkOptions&) {
        EXPECT_TRUE(collector.busy());
        nested = collector.runCollection();
        return std::unique_ptr<DeviceClient>(std::make_unique<StubClient>());
    };
    collector.runCollection();
    EXPECT_EQ(nested, 0);
    EXPECT_FALSE(collector.busy());
}

TEST_F(Devices, HttpsTerminalIsPinnedAtItsFirstTestAndHeldToIt) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("devices-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    FakeIsapiTerminal fake({.auth = FakeIsapiTerminal::Auth::basic, .tls = true, .folder = folder.string()});
    const std::int64_t id = addDevice("Secure", "hik", 443, std::string("Secret123"));
    PunchImporter i = importer();
    // The fake listens on a port of its own choosing, so the base address overrides the saved host
    // and port 443 for the connection.
    i.linkOptions.isapiBaseAddress = "https://127.0.0.1:" + std::to_string(fake.port());
    // A pull before any test is refused: nothing is sent to a key nobody confirmed.
    EXPECT_THROW(i.pullDevice(id), DeviceError);
    // The refusal comes before the first request. With basic authentication a request would carry
    // the password itself.
    EXPECT_EQ(fake.requests(), 0);
    EXPECT_EQ(i.testDevice(id).serial, "ABC123");
    const std::string key = i.pinnedDeviceKey(id);
    // A pin in the form libcurl uses: the prefix followed by the Base64 SHA-256 of the public key.
    ASSERT_EQ(key.rfind("sha256//", 0), 0u);
    EXPECT_NO_THROW(i.pullDevice(id));
    // Another terminal answering on that address is refused.
    company.db().execute("UPDATE settings SET v = 'sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=' WHERE k = ?",
                         {"hr.device_key." + std::to_string(id)});
    EXPECT_THROW(i.testDevice(id), DeviceError);
    // A failed test leaves the pin as it was. Only a test with no stored key may set one;
    // replacing it here would accept whichever terminal answered.
    EXPECT_EQ(i.pinnedDeviceKey(id).rfind("sha256//AAAA", 0), 0u);
    // A new address forgets the key.
    AttendanceDevice d = i.getDevice(id);
    // The key belongs to the terminal at the old address. Kept, it would refuse the new one;
    // forgotten, the device must be tested again before a pull.
    d.host = "127.0.0.2";
    saveAttendanceDevice(company.context(), secrets(), d, false, std::nullopt);
    EXPECT_EQ(i.pinnedDeviceKey(id), "");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tesvar
