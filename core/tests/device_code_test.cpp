/*
 * Checks how a machine gets its stable device code. A list of identifier files is tried in order,
 * unusable values are passed over, and if none is left an identifier is generated and kept in the
 * preferences. The code is derived from that identifier and shown in groups of four. Tests that
 * may write a generated identifier create a TestHome first, so it is stored in the test's own
 * folder.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "core/device/device_code.h"
#include "core/files/preferences.h"
#include "core/testing/test_home.h"

namespace tesvar {
namespace {
using testing::TestHome;

// An empty string passes, so the callers check the length as well.
bool isUpperHex(const std::string& s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// The temporary stream closes at the end of the statement, so the text is on file before the next
// read. Opening it also cuts off what the file held before.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Normalising drops the KV prefix and then the characters that aren't hex digits, so "1a2b-xyz"
// leaves 1A2B. Display normalises first, which means a code that already has its prefix and dashes
// comes out the same instead of gaining them twice.
TEST(DeviceCodeForms, NormaliseAndDisplay) {
    const std::pair<std::string, std::string> normalised[] = {
        {"kv-1a2b-3c4d", "1A2B3C4D"}, {"KV 12 34", "1234"}, {"KV1A2B", "1A2B"}, {"1a2b-xyz", "1A2B"},
        {"  kv-abcd ", "ABCD"},       {"", ""},             {"KV-", ""},
    };
    for (const auto& [in, expected] : normalised) EXPECT_EQ(normalizeDeviceCode(in), expected) << in;
    EXPECT_EQ(deviceCodeDisplay("ABCDEF"), "KV-ABCD-EF");
    EXPECT_EQ(deviceCodeDisplay(""), "KV-");
    EXPECT_EQ(deviceCodeDisplay("0123456789ABCDEF0123"), "KV-0123-4567-89AB-CDEF-0123");
    EXPECT_EQ(deviceCodeDisplay("kv-0123-4567-89ab-cdef-0123"), "KV-0123-4567-89AB-CDEF-0123");
}

// An identifier needs at least eight characters after trimming: seven fail, with or without blanks
// around them. Values made of one repeated filler digit are refused, because many machines could
// share them and would get the same code. A long run of f at the start is enough, even when the
// rest varies.
TEST(MachineIdentifier, UsableValues) {
    const std::pair<std::string, bool> cases[] = {
        {"00000000-0000-0000-0000-000000000000", false},
        {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", false},
        {"ffffffff-ffff-1234-5678-9abcdef01234", false},
        {"1234567", false},
        {" 1234567 ", false},
        {"0000 - 0000", false},
        {"12345678", true},
        {"4c4c4544-0042-3510-8052-b4c04f4e4d32", true},
        {"e3b0c44298fc1c149afbf4c8996fb924", true},
    };
    for (const auto& [id, usable] : cases) EXPECT_EQ(isUsableMachineId(id), usable) << id;
}

TEST(MachineIdentifier, SourcesInOrderThenTheStoredFallback) {
    TestHome home;
    DevicePreferences prefs = devicePreferences();
    const std::string a = home.file("machine-id"), b = home.file("dbus-id"), c = home.file("product_uuid");
    // The order of the paths is the order of preference; a later file counts only when those
    // before it give nothing usable.
    const MachineIdSources sources{{a, b, c}};

    // The line end is trimmed off; otherwise it would become part of the identifier and change the
    // code.
    writeFile(a, "e3b0c44298fc1c149afbf4c8996fb924\n");
    writeFile(b, "11111111222222223333333344444444\n");
    EXPECT_EQ(readMachineIdentifier(sources, prefs), "linux:e3b0c44298fc1c149afbf4c8996fb924");

    writeFile(a, "\n");  // empty on a first boot
    EXPECT_EQ(readMachineIdentifier(sources, prefs), "linux:11111111222222223333333344444444");

    // The first file is still blank from the step above, so now no source is usable.
    writeFile(b, "00000000-0000-0000-0000-000000000000");
    writeFile(c, "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF");
    // Shows that the two reads above, which found an identifier, stored no generated one.
    EXPECT_FALSE(prefs.text(kDeviceFallbackIdKey));
    const std::string fallback = readMachineIdentifier(sources, prefs);
    ASSERT_EQ(fallback.size(), 4u + 24u);
    EXPECT_EQ(fallback.substr(0, 4), "gen:");
    for (char ch : fallback.substr(4)) EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) << fallback;
    // Stored together with its "gen:" prefix, so a later read returns exactly the same text.
    EXPECT_EQ(prefs.text(kDeviceFallbackIdKey), std::optional<std::string>(fallback));
    EXPECT_EQ(readMachineIdentifier(sources, prefs), fallback);  // kept across restarts
    EXPECT_EQ(readMachineIdentifier(MachineIdSources{{home.file("none")}}, prefs), fallback);
}

TEST(DeviceCode, TwentyUpperHexStableForOneMachine) {
    TestHome home;  // a machine without an identifier would store its fallback here, not in the user's folder
    const std::string code = deviceCodeForMachineId("linux:e3b0c44298fc1c149afbf4c8996fb924");
    EXPECT_EQ(code.size(), 20u);
    EXPECT_TRUE(isUpperHex(code));
    EXPECT_EQ(deviceCodeForMachineId("linux:e3b0c44298fc1c149afbf4c8996fb924"), code);
    // Only the last digit of the identifier differs, and that must be enough for another code.
    EXPECT_NE(deviceCodeForMachineId("linux:e3b0c44298fc1c149afbf4c8996fb925"), code);
    // Reads the real machine the test runs on, so only the shape and the stability can be checked.
    const std::string mine = deviceCode();
    EXPECT_EQ(mine.size(), 20u);
    EXPECT_TRUE(isUpperHex(mine));
    EXPECT_EQ(deviceCode(), mine);
    EXPECT_EQ(readDeviceCode(), deviceCodeDisplay(mine));
    EXPECT_EQ(normalizeDeviceCode(readDeviceCode()), mine);
}

// Two programs on a machine without a readable identifier start at once: both must settle on one code.
TEST(DeviceCode, TwoProgramsWithoutAnIdentifierAgree) {
    TestHome home;
    // The path doesn't exist, which forces both children onto the generated identifier and so into
    // a race to store it.
    const MachineIdSources none{{home.file("missing")}};
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = ::fork();
        // The child leaves through _exit, so it doesn't run the exit handlers or flush the output
        // buffers it inherited from the test program.
        if (pid == 0) {
            DevicePreferences prefs = devicePreferences();
            const std::string code = deviceCodeForMachineId(readMachineIdentifier(none, prefs)) + "\n";
            // The 21 bytes go out in one write. A pipe keeps writes this small whole, so the two
            // answers can't mix.
            [[maybe_unused]] auto w = ::write(fds[1], code.data(), code.size());
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // Waiting before reading is fine here because 42 bytes fit in the pipe's buffer. The parent
    // then closes its own write end; while that stayed open, the read loop would never see the
    // end.
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
    ::close(fds[1]);
    std::string all;
    char buf[128];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // Twice 20 digits and a line end. A child that failed would make the text shorter, so its exit
    // status needn't be checked, and substr below would throw on a text under 21 characters.
    ASSERT_EQ(all.size(), 42u);
    EXPECT_EQ(all.substr(0, 21), all.substr(21));
    // A third reader that comes after the race must find the stored identifier and arrive at the
    // same code.
    DevicePreferences prefs = devicePreferences();
    EXPECT_EQ(deviceCodeForMachineId(readMachineIdentifier(none, prefs)) + "\n", all.substr(0, 21));
}

}  // namespace
}  // namespace tesvar
