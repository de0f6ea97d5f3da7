// The ZKTeco protocol's bytes, clock and records, and the client against the fake terminal on 127.0.0.1 over
// TCP and UDP, with the failures terminals and wrong peers give: the terminal is always enabled again.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "hr/devices/zk_client.h"
#include "hr/devices/zk_protocol.h"
#include "hr/testing/fake_zk_terminal.h"

namespace tesvar {
namespace {

using testing::FakeZkTerminal;
using namespace std::chrono_literals;

// Bytes are read as unsigned char: where plain char is signed, a byte such as 0xfc would be
// negative and c >> 4 would index before the digit table. The space goes before every byte but the
// first, so there is none at the end.
std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

LocalSeconds zkAt(const std::string& text) { return *parsePunchTime(text); }

TEST(ZkProtocol, PacketsFramesAndKeysAreByteExact) {
    std::string option = "~SerialNumber";
    // The zero byte is part of the data sent; it has to be appended because building the string
    // from the literal stops before it.
    option.push_back('\0');
    std::string clock;
    putLe32(clock, encodeZkClock(zkAt("2024-05-01 08:00:00")));
    // A packet starts with four little-endian 16-bit fields: command, checksum, session and reply
    // number. The reply number goes out one higher than the one passed in, so 7 becomes 08 00 and
    // 65534 wraps to 0, while the checksum is taken over the number passed in. For command 202 the
    // words add up to 202 + 4660 + 7 + 14976 + 11934 = 31779, and 65534 - 31779 = 33755, sent as
    // db 83. The TCP frame puts four fixed bytes and the packet's length, here 8, in front.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {hex(buildZkPacket(1000, 0, 65534)), "e8 03 17 fc 00 00 00 00"},
        {hex(zkTcpFrame(buildZkPacket(1000, 0, 65534))), "50 50 82 7d 08 00 00 00 e8 03 17 fc 00 00 00 00"},
        {hex(buildZkPacket(11, 0x1234, 1, option)), "0b 00 bb a4 34 12 02 00 7e 53 65 72 69 61 6c 4e 75 6d 62 65 72 00"},
        {hex(buildZkPacket(202, 0x1234, 7, clock)), "ca 00 db 83 34 12 08 00 80 3a 9e 2e"},
        {hex(makeCommKey(0, 0)), "61 7d 32 79"},
        {hex(makeCommKey(0, 0x1234)), "61 7d 32 6b"},
        {hex(makeCommKey(12345, 0x5F3A)), "6d e1 32 26"},
        {hex(makeCommKey(123456, 1)), "26 7f 32 f9"},
    };
    for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
    // An odd length adds its last byte as it stands.
    EXPECT_EQ(zkChecksum(std::string("\x01\x00\x02", 3)), static_cast<std::uint16_t>(65535 - 4));
}

TEST(ZkProtocol, ClockCodeBothWaysAndImpossibleDatesSkipped) {
    // The code counts seconds in a calendar where every month has 31 days: 2024-05-01 08:00:00 is
    // (24 × 12 + 4) × 31 × 86400 + 28800 = 782121600. Code 0 is a valid date at this level,
    // although the 8-byte log case below drops a record that carries it.
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {{"2024-05-01 08:00:00", 782121600},
                                                                      {"2024-03-05 07:58:12", 777110292},
                                                                      {"2025-12-31 23:59:59", 835660799},
                                                                      {"2000-01-01 00:00:00", 0}};
    for (const auto& [text, code] : cases) {
        EXPECT_EQ(encodeZkClock(zkAt(text)), code) << text;
        EXPECT_EQ(formatPunchTime(*decodeZkClock(code)), text);
    }
    // Day 31 of April (month index 3, day index 30) exists only in the terminal's calendar.
    const std::uint32_t april31 = ((24 * 12 + 3) * 31 + 30) * 86400u + 8 * 3600;
    EXPECT_FALSE(decodeZkClock(april31));
    // The code runs to 2133; only up to 2100 is a punch.
    EXPECT_EQ(formatPunchTime(*decodeZkClock(100u * 32140800u + 3600)), "2100-01-01 01:00:00");
    for (const std::uint32_t beyond : {101u * 32140800u, 0xFFFFFFFFu}) EXPECT_FALSE(decodeZkClock(beyond)) << beyond;
    std::string data;
    // The log opens with its length in bytes, not counting these four: two records of 40 make 80.
    // In each record the PIN starts at offset 2 and the clock code at offset 27.
    putLe32(data, 80);
    for (const std::uint32_t code : {april31, 777110292u}) {
        std::string r(40, '\0');
        r.replace(2, 2, "17");
        std::string c;
        putLe32(c, code);
        r.replace(27, 4, c);
        data += r;
    }
    const ZkRecords parsed = parseZkAttendance(data, 2, {}, "SN");
    ASSERT_EQ(parsed.punches.size(), 1u);
    EXPECT_EQ(parsed.skipped, 1);
    EXPECT_EQ(formatPunchTime(parsed.punches[0].time), "2024-03-05 07:58:12");
}

TEST(ZkProtocol, RecordLengthFallsBackByDivisibility) {
    // When the count divides the length, the quotient is the record length, even 48. With a count
    // that does not divide it, or one of 0 or less, the expected length is the first of 40, 16 and
    // 8 that does: 120 gives 40, 48 gives 16 and 24 gives 8.
    const std::vector<std::tuple<std::uint32_t, std::int64_t, std::size_t>> cases = {
        {80, 2, 40}, {32, 2, 16}, {16, 2, 8}, {96, 2, 48}, {120, 7, 40}, {48, -1, 16}, {24, 0, 8}};
    for (const auto& [declared, count, length] : cases) EXPECT_EQ(zkRecordLength(declared, count), length) << declared;
}

// Collects the client's progress lines. The function from progress() holds a pointer to the
// fixture, so a client that uses it must not outlive the test.
struct ZkFake : ::testing::Test {
    std::vector<std::string> lines;
    DeviceProgress progress() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
    // Finds a port with no listener: the zeroed address lets the kernel pick a free one at bind,
    // its number is read back, and the socket is closed without ever listening.
    static int closedPort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t size = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
        ::close(fd);
        return ntohs(a.sin_port);
    }
};

TEST_F(ZkFake, ReadsInfoOverTcpWithTheCommKey) {
    FakeZkTerminal fake({.commKey = 12345});
    fake.clock = encodeZkClock(zkAt("2024-03-05 07:58:12"));
    fake.addUser72(1, "17", "Ali");
    fake.addRecord40(1, "17", encodeZkClock(zkAt("2024-03-05 07:58:12")));
    ZkDeviceClient client("127.0.0.1", fake.port(), 12345, progress());
    const DeviceInfo info = client.readInfo();
    EXPECT_EQ(client.transport(), "TCP");
    EXPECT_EQ(info.serial, "ABC123");
    EXPECT_EQ(info.model, "MB460");
    EXPECT_EQ(info.firmware, "Ver 6.60 Apr 28 2024");
    EXPECT_EQ(formatPunchTime(*info.clock), "2024-03-05 07:58:12");
    EXPECT_EQ(info.userCount, 1);
    EXPECT_EQ(info.recordCount, 1);
    client.close();
    EXPECT_EQ(fake.count(1001), 1);
    // The answer's bytes and size never reach the scan log.
    const std::string answer = fake.authAnswers().at(0);
    // The answer was fetched with at(0), which throws if the terminal recorded none, so this loop
    // cannot pass merely because no key was asked for.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(answer), std::string::npos);
        if (line.rfind("→ 1102", 0) == 0) EXPECT_EQ(line, "→ 1102");
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TCP session 4660"), lines.end());
}

TEST_F(ZkFake, WrongCommKeyIsRefusedWithoutTryingUdp) {
    FakeZkTerminal fake({.commKey = 12345});
    ZkDeviceClient client("127.0.0.1", fake.port(), 54321);
    try {
        client.readInfo();
        FAIL();
    } catch (const DeviceError& e) {
        EXPECT_STREQ(e.what(), kZkWrongKey);
        EXPECT_TRUE(e.accessRefused());
    }
    // One command 1000 means one attempt to connect; going on to UDP would have sent it a second
    // time.
    EXPECT_EQ(fake.count(1000), 1);
}

TEST_F(ZkFake, FallsBackToUdpWhenTcpIsNotZkOrRefused) {
    for (const FakeZkTerminal::Switches& s : {FakeZkTerminal::Switches{.notZk = true}, FakeZkTerminal::Switches{.listenTcp = false}}) {
        FakeZkTerminal fake(s);
        fake.addRecord40(1, "17", encodeZkClock(zkAt("2024-03-05 07:58:12")), 1);
        // Both runs share the fixture's lines; left in place, the fallback line of the first run
        // would satisfy the check in the second.
        lines.clear();
        ZkDeviceClient client("127.0.0.1", fake.port(), 0, progress(), 2s);
        const auto punches = client.fetchPunches(std::nullopt);
        EXPECT_EQ(client.transport(), "UDP");
        ASSERT_EQ(punches.size(), 1u);
        EXPECT_EQ(punches[0].pin, "17");
        EXPECT_EQ(punches[0].state, 1);
        EXPECT_EQ(punches[0].deviceSn, "ABC123");
        EXPECT_TRUE(fake.enabled());
        // Only the start and the end of the line are compared, because the reason between them
        // differs with the failure; the one fixed reason is checked in full below.
        const bool tcpLine = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("TCP: ", 0) == 0 && l.ends_with(" — UDP");
        });
        EXPECT_TRUE(tcpLine);
        if (s.notZk) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("TCP: ") + kZkNotZk + " — UDP"), lines.end());
        }
    }
}

TEST_F(ZkFake, NothingListeningNamesTheAddress) {
    const int port = closedPort();
    ZkDeviceClient client("127.0.0.1", port, 0, {}, 300ms);
    try {
        client.readInfo();
        FAIL();
    } catch (const DeviceError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("تعذّر الاتصال بالجهاز 127.0.0.1:" + std::to_string(port) + " — ", 0), 0u) << e.what();
        EXPECT_FALSE(e.accessRefused());
    }
}

TEST_F(ZkFake, ReadsEveryRecordLayoutDisablingAndEnabling) {
    struct Case {
        std::string name;
        std::function<void(FakeZkTerminal&)> fill;
        std::vector<std::string> expected;
    };
    const std::uint32_t t1 = encodeZkClock(zkAt("2024-03-05 07:58:12")), t2 = encodeZkClock(zkAt("2024-03-05 17:01:00"));
    const std::vector<Case> cases = {
        {"8 bytes through the users", [&](FakeZkTerminal& f) {
             // An 8-byte record carries only the user's internal number, here 5, so the client has
             // to find PIN 1017 through the user list.
             f.addUser28(5, 1017, "Ali");
             f.addRecord8(5, t1);
             f.addRecord8(9, t2);  // no user: the internal number itself
             f.addRecord8(5, 0);   // clock 0: no punch
         }, {"1017 2024-03-05 07:58:12", "9 2024-03-05 17:01:00"}},
        {"16 bytes", [&](FakeZkTerminal& f) {
             f.addRecord16(42, t1, 4);
             f.addRecord16(43, t2);
         }, {"42 2024-03-05 07:58:12", "43 2024-03-05 17:01:00"}},
        {"40 bytes", [&](FakeZkTerminal& f) {
             f.addRecord40(5, "17", t1);
             f.addRecord40(6, "", t2);  // no text PIN: the internal number
         }, {"17 2024-03-05 07:58:12", "6 2024-03-05 17:01:00"}},
    };
    for (const Case& c : cases) {
        FakeZkTerminal fake;
        c.fill(fake);
        ZkDeviceClient client("127.0.0.1", fake.port(), 0);
        std::vector<std::string> got;
        for (const RawPunch& p : client.fetchPunches(std::nullopt)) got.push_back(p.pin + " " + formatPunchTime(p.time));
        EXPECT_EQ(got, c.expected) << c.name;
        const auto commands = fake.commands();
        const auto disable = std::find(commands.begin(), commands.end(), 1003);
        ASSERT_NE(disable, commands.end()) << c.name;
        EXPECT_NE(std::find(disable, commands.end(), 1502), commands.end()) << c.name;
        // The client has not been closed yet, so the enabling is the last command of the fetch
        // itself.
        EXPECT_EQ(commands.back(), 1002) << c.name;
        EXPECT_TRUE(fake.enabled());
    }
}

TEST_F(ZkFake, SinceKeepsRecordsFromThatMomentOnAndEmptyLogIsNotRead) {
    FakeZkTerminal fake;
    for (const char* t : {"2024-03-04 08:00:00", "2024-03-05 07:58:12", "2024-03-06 08:00:00"})
        fake.addRecord40(1, "17", encodeZkClock(zkAt(t)));
    ZkDeviceClient client("127.0.0.1", fake.port(), 0);
    // The moment itself is included: of the three records, the one at exactly 07:58:12 and the
    // later one stay.
    EXPECT_EQ(client.fetchPunches(zkAt("2024-03-05 07:58:12")).size(), 2u);

    FakeZkTerminal empty;
    ZkDeviceClient second("127.0.0.1", empty.port(), 0);
    EXPECT_TRUE(second.fetchPunches(std::nullopt).empty());
    // With a count of 0 the read is skipped, yet the terminal must still be enabled at the end.
    EXPECT_EQ(empty.count(1503), 0);
    EXPECT_EQ(empty.commands().back(), 1002);
    EXPECT_TRUE(second.listUsers().empty());
    EXPECT_EQ(empty.count(1503), 0);
}

TEST_F(ZkFake, TerminalIsEnabledAgainAfterEveryFailure) {
    struct Case {
        std::string name;
        FakeZkTerminal::Switches switches;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no answer to the disabling", {.silent = {1003}}, kZkNoReply},
        {"no answer to the counts", {.silent = {50}}, kZkNoReply},
        {"a huge buffer announced", {.hugeBuffer = true}, "أعلن الجهازُ بياناتٍ أكبر من المعقول (2147483647)"},
        {"a chunk larger than asked", {.oversizedChunk = true}, "تعذّرت قراءة دفعةٍ من الجهاز عند 0"},
        {"chunks always short", {.dropChunks = 3}, "تعذّرت قراءة دفعةٍ من الجهاز عند 0"},
    };
    for (const Case& c : cases) {
        FakeZkTerminal fake(c.switches);
        // The log must hold a record: with an empty one the read is skipped, and the buffer and
        // chunk failures would never come up.
        fake.addRecord40(1, "17", encodeZkClock(zkAt("2024-03-05 07:58:12")));
        // Long enough for a loaded machine to answer what it does answer.
        ZkDeviceClient client("127.0.0.1", fake.port(), 0, {}, 1500ms);
        try {
            client.fetchPunches(std::nullopt);
            // ADD_FAILURE, unlike FAIL, lets the checks on the enabling and the remaining cases
            // still run.
            ADD_FAILURE() << c.name;
        } catch (const DeviceError& e) {
            EXPECT_EQ(e.what(), c.error) << c.name;
        }
        EXPECT_EQ(fake.count(1002), 1) << c.name;
        EXPECT_TRUE(fake.enabled()) << c.name;
        client.close();
    }
}

TEST_F(ZkFake, ShortChunkIsReadAgainAndInlineBuffersAreTaken) {
    FakeZkTerminal retry({.dropChunks = 1});
    retry.addRecord40(1, "17", encodeZkClock(zkAt("2024-03-05 07:58:12")));
    ZkDeviceClient client("127.0.0.1", retry.port(), 0, progress());
    EXPECT_EQ(client.fetchPunches(std::nullopt).size(), 1u);
    // The 44 bytes are the 4-byte length and one 40-byte record. The first answer brings 22 of
    // them, so the same chunk is asked for again; three short answers end in an error, as in the
    // test above.
    EXPECT_EQ(retry.count(1504), 2);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "chunk 0: 22/44"), lines.end());

    FakeZkTerminal inlined({.inlineBuffer = true});
    inlined.addUser72(1, "0042", "سالم");
    inlined.addUser72(2, "", "Huda");
    ZkDeviceClient second("127.0.0.1", inlined.port(), 0);
    const auto users = second.listUsers();
    ASSERT_EQ(users.size(), 2u);
    // The PIN stays text, so its leading zeros survive; the second user has none and gets the
    // internal number 2.
    EXPECT_EQ(users[0].pin, "0042");
    EXPECT_EQ(users[0].name, "سالم");
    EXPECT_EQ(users[1].pin, "2");
    EXPECT_EQ(inlined.count(1504), 0);
}

TEST_F(ZkFake, SetsTheClockAndReadsUnknownCounts) {
    FakeZkTerminal fake({.sizesUnknown = true});
    fake.addUser28(3, 17, "Ali");
    ZkDeviceClient client("127.0.0.1", fake.port(), 0);
    client.setClock(zkAt("2024-05-01 08:00:00"));
    EXPECT_EQ(fake.clock, 782121600u);
    const DeviceInfo info = client.readInfo();
    // Unknown is kept apart from 0: a count of 0 skips the read, as with the empty terminal above,
    // but without a count the users are still read.
    EXPECT_FALSE(info.userCount);
    const auto users = client.listUsers();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].pin, "17");
}

}  // namespace
}  // namespace tesvar
