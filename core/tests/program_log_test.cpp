#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/log/program_log.h"
#include "core/testing/test_home.h"
#include "core/testing/captured_stderr.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;

std::string logFileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> logFileLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(logFileText(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int logFileMode(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// A file that would pass its cap moves to .1, the one before to .2, and the oldest is dropped: the log
// never holds more than three files of at most the cap each.
TEST(ProgramLogFile, RotatesAtItsCapAndKeepsTwoOlderFiles) {
    testing::TempFolder folder;
    const fs::path file = folder.path() / "tesvar.log";
    ProgramLogFile log(file, 40);
    // Each line is 19 bytes with its line break: two fit under the cap of 40, the third starts a new file.
    const std::string lines[] = {"line 01 of the logs", "line 02 of the logs", "line 03 of the logs",
                                 "line 04 of the logs", "line 05 of the logs", "line 06 of the logs",
                                 "line 07 of the logs", "line 08 of the logs"};
    for (const std::string& line : lines) ASSERT_TRUE(log.append(line.substr(0, 18)));

    EXPECT_EQ(logFileLines(file), (std::vector<std::string>{"line 07 of the log", "line 08 of the log"}));
    EXPECT_EQ(logFileLines(file.string() + ".1"), (std::vector<std::string>{"line 05 of the log", "line 06 of the log"}));
    EXPECT_EQ(logFileLines(file.string() + ".2"), (std::vector<std::string>{"line 03 of the log", "line 04 of the log"}));
    EXPECT_FALSE(fs::exists(file.string() + ".3"));
    for (const std::string& f : {file.string(), file.string() + ".1", file.string() + ".2"})
        EXPECT_LE(fs::file_size(f), 40u) << f;
}

// One line longer than the whole cap is still written (alone in its file), never lost or split.
TEST(ProgramLogFile, ALineLongerThanTheCapStandsAlone) {
    testing::TempFolder folder;
    const fs::path file = folder.path() / "tesvar.log";
    ProgramLogFile log(file, 10);
    ASSERT_TRUE(log.append("short"));
    ASSERT_TRUE(log.append("a line well past the cap"));
    EXPECT_EQ(logFileLines(file), (std::vector<std::string>{"a line well past the cap"}));
    EXPECT_EQ(logFileLines(file.string() + ".1"), (std::vector<std::string>{"short"}));
}

// A link planted where the log goes is not written through.
TEST(ProgramLogFile, NeverWritesThroughALink) {
    testing::TempFolder folder;
    const fs::path target = folder.path() / "elsewhere.txt";
    std::ofstream(target) << "kept\n";
    const fs::path file = folder.path() / "tesvar.log";
    fs::create_symlink(target, file);
    ProgramLogFile log(file);
    EXPECT_FALSE(log.append("must not land in the target"));
    EXPECT_EQ(logFileText(target), "kept\n");
}

// The process-wide log: each line on stderr as before and in logs/tesvar.log of the application folder,
// stamped and leveled; a line break in a text cannot start a forged line. File and folder are the
// owner's alone even under the common umask 022.
TEST(ProgramLog, WritesStderrAndTheApplicationFolderFileForTheOwnerAlone) {
    testing::TestHome home;
    const mode_t before = ::umask(022);
    std::string err;
    {
        testing::CapturedStderr captured(home.root() / "stderr.txt");
        logWarning("audit row not written (action sale.save)");
        logInfo("stage signed in\n2024-01-01T00:00:00.000 warning forged");
        err = captured.text();
    }
    ::umask(before);

    EXPECT_NE(err.find("tesvar warning: audit row not written (action sale.save)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("tesvar: stage signed in 2024-01-01T00:00:00.000 warning forged\n"), std::string::npos) << err;

    const fs::path file = home.app() / "logs" / "tesvar.log";
    EXPECT_EQ(logFileMode(file), 0600);
    EXPECT_EQ(logFileMode(home.app() / "logs"), 0700);
    const std::vector<std::string> lines = logFileLines(file);
    ASSERT_EQ(lines.size(), 2u) << logFileText(file);
    // "yyyy-MM-ddTHH:mm:ss.SSS level text"
    ASSERT_GT(lines[0].size(), 24u);
    EXPECT_EQ(lines[0][10], 'T');
    EXPECT_EQ(lines[0][23], ' ');
    EXPECT_EQ(lines[0].substr(24), "warning audit row not written (action sale.save)");
    EXPECT_EQ(lines[1].substr(24), "info stage signed in 2024-01-01T00:00:00.000 warning forged");
}

// A log file another program made readable to others is narrowed to the owner when written to.
TEST(ProgramLog, AnExistingLooseFileIsNarrowedToTheOwner) {
    testing::TempFolder folder;
    const fs::path file = folder.path() / "tesvar.log";
    std::ofstream(file) << "old\n";
    ::chmod(file.c_str(), 0644);
    ProgramLogFile log(file);
    ASSERT_TRUE(log.append("new"));
    EXPECT_EQ(logFileMode(file), 0600);
    EXPECT_EQ(logFileLines(file), (std::vector<std::string>{"old", "new"}));
}

}  // namespace
}  // namespace tesvar
