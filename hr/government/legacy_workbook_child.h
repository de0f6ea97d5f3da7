#pragma once
// What the program and its old-workbook reader (the small program tesvar-xls-reader, installed beside it) agree
// on: the reader's arguments, the limits it puts on itself before it touches the file, and its answer.
//
// The reader is started with the workbook open on its standard input and nothing of the file's name on its
// command line; it answers on its standard output a run of records, each a tag byte and its fields:
//   'R'                       a new row
//   'C' <u32 length> <bytes>  the next cell of the row, trimmed UTF-8
//   'L' <u8 overLimit> <u32 length> <detail>   the file refused; nothing follows
//   'E'                       the end of the sheet
// (u32 little-endian). It ends with status 0 after a whole answer; anything else is a failure.

#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar::legacy_workbook {

inline constexpr char kRow = 'R', kCell = 'C', kRefused = 'L', kEnd = 'E';
inline constexpr const char* kReaderProgramName = "tesvar-xls-reader";

// The import limits the sheet is read within, and the reader process's own address space and processor time.
struct ReaderSettings {
    std::uint64_t maxSheets = 0, maxRows = 0, maxColumns = 0, maxCells = 0, maxCellCharacters = 0, maxTextBytes = 0;
    std::uint64_t memoryBytes = 0, cpuSeconds = 0;
};

namespace detail {
struct Field {
    const char* name;
    std::uint64_t ReaderSettings::*member;
};
inline constexpr Field kFields[] = {
    {"--sheets=", &ReaderSettings::maxSheets},        {"--rows=", &ReaderSettings::maxRows},
    {"--columns=", &ReaderSettings::maxColumns},      {"--cells=", &ReaderSettings::maxCells},
    {"--cell-characters=", &ReaderSettings::maxCellCharacters}, {"--text-bytes=", &ReaderSettings::maxTextBytes},
    {"--memory=", &ReaderSettings::memoryBytes},      {"--cpu-seconds=", &ReaderSettings::cpuSeconds},
};
}  // namespace detail

// The reader's arguments after its name: every setting, by name.
inline std::vector<std::string> readerArguments(const ReaderSettings& settings) {
    std::vector<std::string> out;
    for (const detail::Field& f : detail::kFields) out.push_back(f.name + std::to_string(settings.*f.member));
    return out;
}

// The settings of the reader's arguments; none unless each is given once, as a whole decimal number, and no
// other argument is.
inline std::optional<ReaderSettings> readerSettingsOf(const std::vector<std::string_view>& arguments) {
    ReaderSettings settings;
    bool seen[std::size(detail::kFields)] = {};
    for (const std::string_view argument : arguments) {
        bool known = false;
        for (std::size_t i = 0; i < std::size(detail::kFields); ++i) {
            const std::string_view name = detail::kFields[i].name;
            if (argument.substr(0, name.size()) != name) continue;
            const std::string_view digits = argument.substr(name.size());
            std::uint64_t value = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (seen[i] || digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
            settings.*detail::kFields[i].member = value;
            seen[i] = known = true;
        }
        if (!known) return std::nullopt;
    }
    for (const bool s : seen)
        if (!s) return std::nullopt;
    return settings;
}

// Puts the limits on the calling process (the reader, first thing): whatever the library does to its memory
// stays in it, and a runaway read ends. The address space it already spans, and the read's allowance on top.
// Under a sanitizer the shadow memory makes an address-space limit meaningless, so none is set there.
inline void limitThisReader(const ReaderSettings& settings) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const rlim_t spanned = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit memory{spanned + settings.memoryBytes, spanned + settings.memoryBytes};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    const rlimit cpu{static_cast<rlim_t>(settings.cpuSeconds), static_cast<rlim_t>(settings.cpuSeconds)};
    ::setrlimit(RLIMIT_CPU, &cpu);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

inline void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A refusal record: the whole answer of a reader that does not read the file.
inline std::string refusalAnswer(bool overLimit, std::string_view detail) {
    std::string out;
    out.push_back(kRefused);
    out.push_back(overLimit ? 1 : 0);
    detail = detail.substr(0, 200);
    putU32(out, static_cast<std::uint32_t>(detail.size()));
    out.append(detail);
    return out;
}

}  // namespace tesvar::legacy_workbook
