#include "hr/government/legacy_workbook.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/files/program_files.h"
#include "core/format/utf8.h"
#include "hr/government/legacy_workbook_child.h"
#include "core/format/untrusted_text.h"

extern char** environ;

namespace tesvar {
namespace legacy_workbook {
namespace {

[[noreturn]] void damaged(std::string detail) { throw SpreadsheetError(kSpreadsheetDamaged, false, std::move(detail)); }
[[noreturn]] void tooLarge(std::string detail) { throw SpreadsheetError(kSpreadsheetTooLarge, true, std::move(detail)); }

// A descriptor of this process, closed with the object.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// The reader of the running program: beside it in a build tree, among its helpers once installed.
std::filesystem::path readerBesideProgram() {
    if (runningProgramFolder().empty()) return {};
    return helperProgramPath(kReaderProgramName);
}

// The reader's process once started, reaped with the object (killed first when it has not ended).
struct ReaderProcess {
    pid_t pid = -1;
    int status = 0;
    bool reaped = false;
    // Tells when the process ends without waiting on it (none on kernels without it: then waitpid alone).
    Descriptor ended;
    void wait() {
        if (reaped || pid < 0) return;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
    }
    void kill() {
        if (!reaped && pid > 0) ::kill(pid, SIGKILL);
    }
    ~ReaderProcess() {
        kill();
        wait();
    }
};

// Starts the reader with the workbook as its standard input and the write end of the pipe as its standard
// output; none of this program's other descriptors reaches it, and its signals start as a fresh program's.
void startReader(ReaderProcess& process, const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 int workbook, int answer) {
    std::vector<char*> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    std::vector<std::string> args = arguments;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&files) != 0) damaged("legacy workbook reader not started");
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&files);
        damaged("legacy workbook reader not started");
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    bool ready = posix_spawn_file_actions_adddup2(&files, workbook, STDIN_FILENO) == 0 &&
                 posix_spawn_file_actions_adddup2(&files, answer, STDOUT_FILENO) == 0 &&
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
                 posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1) == 0 &&
#endif
                 posix_spawnattr_setsigmask(&attributes, &none) == 0 && posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
                 posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    pid_t pid = -1;
    if (ready) ready = ::posix_spawn(&pid, name.c_str(), &files, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (!ready) damaged("legacy workbook reader not started");
    process.pid = pid;
#ifdef SYS_pidfd_open
    const long ended = ::syscall(SYS_pidfd_open, pid, 0);
    if (ended >= 0) process.ended.fd = static_cast<int>(ended);
#endif
}

// A descriptor at 3 or above (close-on-exec), so that placing it as the reader's 0 or 1 never meets itself.
int aboveStandardOnes(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

using Clock = std::chrono::steady_clock;

// The milliseconds left before the deadline, at most a second (a poll wakes at least that often), or none.
std::optional<int> millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    return static_cast<int>(std::min<std::int64_t>(left, 1000));
}

// Reads the reader's answer within the cap and the time; kills the reader when either runs out.
std::string readAnswer(int fd, ReaderProcess& reader, std::size_t cap, Clock::time_point deadline) {
    std::string answer;
    char chunk[1 << 16];
    for (;;) {
        const auto left = millisecondsLeft(deadline);
        if (!left) {
            reader.kill();
            damaged("legacy workbook reader timed out");
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, *left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            reader.kill();
            damaged("legacy workbook reader pipe");
        }
        if (ready == 0) continue;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reader.kill();
            damaged("legacy workbook reader pipe");
        }
        if (n == 0) return answer;
        if (answer.size() + static_cast<std::size_t>(n) > cap) {
            reader.kill();
            tooLarge("legacy workbook answer");
        }
        answer.append(chunk, static_cast<std::size_t>(n));
    }
}

// Waits for the reader to end, within the same time: one that closed its answer and went on running is killed.
void awaitReader(ReaderProcess& reader, Clock::time_point deadline) {
    for (;;) {
        const auto left = millisecondsLeft(deadline);
        if (!left) {
            reader.kill();
            damaged("legacy workbook reader timed out");
        }
        if (reader.ended.fd >= 0) {
            pollfd p{reader.ended.fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, *left);
            if (ready < 0 && errno == EINTR) continue;
            if (ready != 0) break;
        } else {
            // No descriptor tells of its end (an old kernel): asked again every few milliseconds.
            const pid_t done = ::waitpid(reader.pid, &reader.status, WNOHANG);
            if (done == reader.pid) {
                reader.reaped = true;
                return;
            }
            if (done < 0 && errno != EINTR) break;
            ::poll(nullptr, 0, std::min(*left, 10));
        }
    }
    reader.wait();
}

// The rows of the reader's answer, every count and length measured again.
SpreadsheetRows parseAnswer(std::string_view answer, const XlsxLimits& limits) {
    SpreadsheetRows rows;
    std::vector<std::string> row;
    bool inRow = false;
    std::size_t cells = 0, textBytes = 0, at = 0;
    const auto u32 = [&]() -> std::uint32_t {
        if (answer.size() - at < 4) damaged("legacy workbook answer cut");
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(answer[at + i])) << (8 * i);
        at += 4;
        return v;
    };
    const auto endRow = [&] {
        bool blank = true;
        for (const std::string& c : row) blank = blank && c.empty();
        if (inRow && !blank) rows.push_back(std::move(row));
        row.clear();
    };
    while (at < answer.size()) {
        const char tag = answer[at++];
        if (tag == kRow) {
            endRow();
            inRow = true;
            if (rows.size() > limits.maxRows) tooLarge("legacy workbook rows");
        } else if (tag == kCell) {
            if (!inRow) damaged("legacy workbook answer");
            const std::uint32_t length = u32();
            if (answer.size() - at < length) damaged("legacy workbook answer cut");
            const std::string_view text = answer.substr(at, length);
            at += length;
            if (++cells > limits.maxCells || row.size() >= limits.maxColumns) tooLarge("legacy workbook block");
            textBytes += text.size();
            if (textBytes > limits.maxTextBytes) tooLarge("legacy workbook texts");
            if (!isValidUtf8(text)) damaged("legacy workbook text");
            if (utf8::length(text) > limits.maxCellCharacters) tooLarge("legacy workbook cell length");
            row.emplace_back(utf8::trim(text));
        } else if (tag == kRefused) {
            if (answer.size() - at < 1) damaged("legacy workbook answer cut");
            const bool overLimit = answer[at++] != 0;
            const std::uint32_t length = u32();
            if (answer.size() - at < length) damaged("legacy workbook answer cut");
            std::string detail(answer.substr(at, length));
            if (!isValidUtf8(detail)) detail.clear();
            if (overLimit) tooLarge(detail.empty() ? "legacy workbook" : detail);
            damaged(detail.empty() ? "legacy workbook" : detail);
        } else if (tag == kEnd) {
            if (at != answer.size()) damaged("legacy workbook answer");
            endRow();
            return rows;
        } else {
            damaged("legacy workbook answer");
        }
    }
    damaged("legacy workbook reader ended early");
}

}  // namespace
}  // namespace legacy_workbook

SpreadsheetRows readLegacyWorkbook(const std::filesystem::path& path, const LegacyWorkbookOptions& options) {
    using namespace legacy_workbook;
    const XlsxLimits limits = spreadsheetImportLimits();
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) throw SpreadsheetError(kSpreadsheetUnopenable, false, "legacy workbook size unknown");
    if (size > limits.maxFileBytes) tooLarge("legacy workbook over the file limit");
    const auto deadline = Clock::now() + options.timeout;

    // The reader gets the open file, never its name: no name of the user's can reach its command line.
    // (Non-blocking so that something other than a file put at the path cannot hold this open.)
    Descriptor workbook(aboveStandardOnes(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)));
    if (workbook.fd < 0) throw SpreadsheetError(kSpreadsheetUnopenable, false, "legacy workbook cannot be opened");
    struct stat st{};
    if (::fstat(workbook.fd, &st) != 0 || !S_ISREG(st.st_mode)) throw SpreadsheetError(kSpreadsheetUnopenable, false, "legacy workbook not a file");
    if (static_cast<std::uint64_t>(st.st_size) > limits.maxFileBytes) tooLarge("legacy workbook over the file limit");

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) damaged("legacy workbook reader pipe");
    Descriptor answerRead(aboveStandardOnes(fds[0]));
    Descriptor answerWrite(aboveStandardOnes(fds[1]));
    if (answerRead.fd < 0 || answerWrite.fd < 0) damaged("legacy workbook reader pipe");

    ReaderSettings settings;
    settings.maxSheets = limits.maxSheets;
    settings.maxRows = limits.maxRows;
    settings.maxColumns = limits.maxColumns;
    settings.maxCells = limits.maxCells;
    settings.maxCellCharacters = limits.maxCellCharacters;
    settings.maxTextBytes = limits.maxTextBytes;
    settings.memoryBytes = options.memoryBytes;
    settings.cpuSeconds = static_cast<std::uint64_t>(std::max(options.cpuSeconds, 1));
    std::vector<std::string> arguments = options.leadingArguments;
    for (std::string& a : readerArguments(settings)) arguments.push_back(std::move(a));
    const std::filesystem::path program = options.readerProgram.empty() ? readerBesideProgram() : options.readerProgram;
    if (program.empty()) damaged("legacy workbook reader not found");

    ReaderProcess reader;
    startReader(reader, program, arguments, workbook.fd, answerWrite.fd);
    // Only the reader holds the write end now: its end, however it comes, ends the answer.
    answerWrite.reset();
    workbook.reset();
    // The cells, their length fields and every text within the import limits, and room for a refusal.
    const std::size_t cap = limits.maxTextBytes + 5 * limits.maxCells + std::size_t{limits.maxRows} + 4096;
    const std::string answer = readAnswer(answerRead.fd, reader, cap, deadline);
    awaitReader(reader, deadline);
    // A reader that did not end by itself (a crash inside the library, a limit) sent nothing to trust.
    if (!WIFEXITED(reader.status) || WEXITSTATUS(reader.status) != 0) damaged("legacy workbook reader failed");
    return parseAnswer(answer, limits);
}

}  // namespace tesvar
