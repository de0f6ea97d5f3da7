#include "core/log/program_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

#include "core/dates/dates.h"
#include "core/files/app_folders.h"
#include "core/secrets/secret_store.h"

namespace tesvar {

namespace {

// Control characters (a line break above all) become blanks; everything else is kept as given.
std::string oneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return out;
}

bool writeAll(int fd, std::string_view data) noexcept {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::filesystem::path numbered(const std::filesystem::path& file, int n) {
    return file.string() + "." + std::to_string(n);
}

std::mutex& stderrMutex() {
    static std::mutex mutex;  // keeps lines of several threads whole
    return mutex;
}

void writeLine(const char* stderrPrefix, const char* level, std::string_view text) noexcept {
    try {
        const std::string line = oneLine(text);
        {
            std::lock_guard lock(stderrMutex());
            std::fprintf(stderr, "%s%.*s\n", stderrPrefix, static_cast<int>(line.size()), line.data());
            std::fflush(stderr);
        }
        // Under the test harness the file is written only into a test's own application folder, never into
        // the user's.
        const char* home = std::getenv("TESVAR_HOME");
        if (isTestRun() && (!home || !*home)) return;
        static std::unique_ptr<ProgramLogFile> log;
        static std::mutex logMutex;
        std::lock_guard lock(logMutex);
        const std::filesystem::path file = ensureAppFolder("logs") / "tesvar.log";
        if (!log || log->file() != file) log = std::make_unique<ProgramLogFile>(file);
        log->append(localIsoMilliseconds(std::chrono::system_clock::now()) + " " + level + " " + line);
    } catch (...) {
        // The log never fails what it reports on: an unwritable folder leaves only stderr.
    }
}

}  // namespace

bool ProgramLogFile::append(std::string_view line) noexcept {
    try {
        std::lock_guard lock(mutex_);
        const std::string text = oneLine(line) + "\n";
        struct stat info {};
        if (::lstat(file_.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            static_cast<std::uintmax_t>(info.st_size) + text.size() > capBytes_)
            rotate();
        // Never through a link another user planted; the owner's alone even under a loose umask.
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        ::fchmod(fd, 0600);
        const bool ok = writeAll(fd, text);
        ::close(fd);
        return ok;
    } catch (...) {
        return false;
    }
}

void ProgramLogFile::rotate() noexcept {
    std::error_code ignored;
    std::filesystem::remove(numbered(file_, kKeptOlderFiles), ignored);
    for (int n = kKeptOlderFiles - 1; n >= 1; --n) std::filesystem::rename(numbered(file_, n), numbered(file_, n + 1), ignored);
    std::filesystem::rename(file_, numbered(file_, 1), ignored);
}

void logWarning(std::string_view text) noexcept { writeLine("tesvar warning: ", "warning", text); }

void logInfo(std::string_view text) noexcept { writeLine("tesvar: ", "info", text); }

}  // namespace tesvar
