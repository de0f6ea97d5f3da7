#pragma once
// The program's own log: lines for the people who look after an installation, never for the user. Each line
// goes to stderr and to logs/tesvar.log in the application folder; when that file would pass its size cap
// it becomes tesvar.log.1 (the one before becomes tesvar.log.2, the oldest is dropped) and a new file is
// begun. The files are the owner's alone (0600, in a 0700 folder).
//
// Callers never pass a secret, a password, a bound SQL value or personal data (identity numbers, salaries,
// IBANs, names of patients): a line says what failed and where, by record number at most. Line breaks and
// other control characters in a text become blanks, so no text can forge a line of its own.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>

namespace tesvar {

// Writes one warning line. Safe to call from any thread; never throws; a file that cannot be written
// leaves stderr alone.
void logWarning(std::string_view text) noexcept;
// Writes one line about the program's course (stage changes and the like).
void logInfo(std::string_view text) noexcept;

// One log file with its rotation. The process-wide log above is one of these in the application folder
// (looked up at each line, so a changed TESVAR_HOME moves it; under the test harness only a TESVAR_HOME a
// test set gets the file); tests make their own in a folder of theirs.
class ProgramLogFile {
public:
    static constexpr std::uintmax_t kDefaultCapBytes = 1024 * 1024;
    static constexpr int kKeptOlderFiles = 2;

    explicit ProgramLogFile(std::filesystem::path file, std::uintmax_t capBytes = kDefaultCapBytes)
        : file_(std::move(file)), capBytes_(capBytes) {}

    // Appends the line (a line break is added); false when the file could not be written.
    bool append(std::string_view line) noexcept;
    const std::filesystem::path& file() const noexcept { return file_; }

private:
    void rotate() noexcept;
    std::filesystem::path file_;
    std::uintmax_t capBytes_;
    std::mutex mutex_;
};

}  // namespace tesvar
