#include "hr/government/legacy_workbook.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <freexl.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/format/numbers.h"
#include "core/format/utf8.h"

namespace tesvar {
namespace {

// The child's answer: a run of records, each a tag byte and its fields.
//   'R'                       a new row
//   'C' <u32 length> <bytes>  the next cell of the row, trimmed UTF-8
//   'L' <u8 overLimit> <u32 length> <detail>   the file refused; nothing follows
//   'E'                       the end of the sheet
constexpr char kRow = 'R', kCell = 'C', kRefused = 'L', kEnd = 'E';

[[noreturn]] void damaged(std::string detail) { throw SpreadsheetError(kSpreadsheetDamaged, false, std::move(detail)); }
[[noreturn]] void tooLarge(std::string detail) { throw SpreadsheetError(kSpreadsheetTooLarge, true, std::move(detail)); }

void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Writes what the child sends, in pieces; a parent that stopped reading ends the child (SIGPIPE).
class PipeWriter {
public:
    explicit PipeWriter(int fd) : fd_(fd) {}
    std::string& buffer() { return buffer_; }
    void flushIfFull() {
        if (buffer_.size() >= (std::size_t{1} << 16)) flush();
    }
    void flush() {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ::_exit(3);
            done += static_cast<std::size_t>(n);
        }
        buffer_.clear();
    }

private:
    int fd_;
    std::string buffer_;
};

// In the child: the sheet through libfreexl, within the limits, each cell sent as it is read.
void sendSheet(const std::filesystem::path& path, const XlsxLimits& limits, PipeWriter& out) {
    const void* handle = nullptr;
    if (freexl_open(path.string().c_str(), &handle) != FREEXL_OK || !handle) {
        if (handle) freexl_close(handle);
        damaged("legacy workbook not readable");
    }
    struct Closer {
        const void* h;
        ~Closer() { freexl_close(h); }
    } closer{handle};
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        damaged("legacy workbook without sheets");
    if (sheets > limits.maxSheets) tooLarge("legacy workbook sheets");
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK || freexl_worksheet_dimensions(handle, &rowCount, &columnCount) != FREEXL_OK)
        damaged("legacy workbook sheet");
    if (rowCount > limits.maxRows || columnCount > limits.maxColumns ||
        static_cast<std::uint64_t>(rowCount) * columnCount > limits.maxCells)
        tooLarge("legacy workbook block");
    std::size_t textBytes = 0;
    for (unsigned int r = 0; r < rowCount; ++r) {
        out.buffer().push_back(kRow);
        for (unsigned short c = 0; c < columnCount; ++c) {
            FreeXL_CellValue cell{};
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) damaged("legacy workbook cell");
            std::string text;
            switch (cell.type) {
            case FREEXL_CELL_INT: text = std::to_string(cell.value.int_value); break;
            case FREEXL_CELL_DOUBLE: text = formatCompactNumber(cell.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: text = cell.value.text_value ? cell.value.text_value : ""; break;
            default: break;
            }
            if (!isWellFormedUtf8(text)) damaged("legacy workbook text");
            if (utf8::length(text) > limits.maxCellCharacters) tooLarge("legacy workbook cell length");
            textBytes += text.size();
            if (textBytes > limits.maxTextBytes) tooLarge("legacy workbook texts");
            const std::string_view trimmed = utf8::trim(text);
            out.buffer().push_back(kCell);
            putU32(out.buffer(), static_cast<std::uint32_t>(trimmed.size()));
            out.buffer().append(trimmed);
            out.flushIfFull();
        }
    }
    out.buffer().push_back(kEnd);
}

[[noreturn]] void runChild(int fd, const std::filesystem::path& path, const XlsxLimits& limits, const LegacyWorkbookOptions& options) {
    // Whatever the library does to this process's memory stays in it; the limits end a runaway read.
    // The address space the copy of the parent already spans, and the read's own allowance on top. (Under a
    // sanitizer the shadow memory makes any such limit meaningless.)
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const rlim_t spanned = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit memory{spanned + options.memoryBytes, spanned + options.memoryBytes};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    const rlimit cpu{static_cast<rlim_t>(options.cpuSeconds), static_cast<rlim_t>(options.cpuSeconds)};
    ::setrlimit(RLIMIT_CPU, &cpu);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    PipeWriter out(fd);
    try {
        if (options.inChild) options.inChild();
        sendSheet(path, limits, out);
    } catch (const SpreadsheetError& e) {
        out.buffer().clear();
        out.buffer().push_back(kRefused);
        out.buffer().push_back(e.overLimit() ? 1 : 0);
        const std::string detail = e.detail().substr(0, 200);
        putU32(out.buffer(), static_cast<std::uint32_t>(detail.size()));
        out.buffer().append(detail);
    } catch (...) {
        out.buffer().clear();
        out.buffer().push_back(kRefused);
        out.buffer().push_back(0);
        putU32(out.buffer(), 0);
    }
    out.flush();
    ::close(fd);
    ::_exit(0);
}

// Reads the child's answer within the cap and the time; kills the child when either runs out.
std::string readAnswer(int fd, pid_t child, std::size_t cap, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string answer;
    char chunk[1 << 16];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(child, SIGKILL);
            damaged("legacy workbook reader timed out");
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            ::kill(child, SIGKILL);
            damaged("legacy workbook reader pipe");
        }
        if (ready == 0) continue;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::kill(child, SIGKILL);
            damaged("legacy workbook reader pipe");
        }
        if (n == 0) return answer;
        if (answer.size() + static_cast<std::size_t>(n) > cap) {
            ::kill(child, SIGKILL);
            tooLarge("legacy workbook answer");
        }
        answer.append(chunk, static_cast<std::size_t>(n));
    }
}

// The rows of the child's answer, every count and length measured again.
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
            if (!isWellFormedUtf8(text)) damaged("legacy workbook text");
            if (utf8::length(text) > limits.maxCellCharacters) tooLarge("legacy workbook cell length");
            row.emplace_back(utf8::trim(text));
        } else if (tag == kRefused) {
            if (answer.size() - at < 1) damaged("legacy workbook answer cut");
            const bool overLimit = answer[at++] != 0;
            const std::uint32_t length = u32();
            if (answer.size() - at < length) damaged("legacy workbook answer cut");
            std::string detail(answer.substr(at, length));
            if (!isWellFormedUtf8(detail)) detail.clear();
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

SpreadsheetRows readLegacyWorkbook(const std::filesystem::path& path, const LegacyWorkbookOptions& options) {
    const XlsxLimits limits = spreadsheetImportLimits();
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) throw SpreadsheetError(kSpreadsheetUnopenable, false, "legacy workbook size unknown");
    if (size > limits.maxFileBytes) tooLarge("legacy workbook over the file limit");

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) damaged("legacy workbook reader pipe");
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        damaged("legacy workbook reader not started");
    }
    if (child == 0) {
        ::close(fds[0]);
        runChild(fds[1], path, limits, options);
    }
    ::close(fds[1]);
    struct Reap {
        int fd;
        pid_t pid;
        int status = 0;
        bool reaped = false;
        void wait() {
            if (reaped) return;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            reaped = true;
        }
        ~Reap() {
            ::close(fd);
            if (!reaped) {
                ::kill(pid, SIGKILL);
                wait();
            }
        }
    } reap{fds[0], child};
    // The cells, their length fields and every text within the import limits, and room for a refusal.
    const std::size_t cap = limits.maxTextBytes + 5 * limits.maxCells + std::size_t{limits.maxRows} + 4096;
    const std::string answer = readAnswer(fds[0], child, cap, options.timeout);
    reap.wait();
    // A child that did not end by itself (a crash inside the library, a limit) sent nothing to trust.
    if (!WIFEXITED(reap.status) || WEXITSTATUS(reap.status) != 0) damaged("legacy workbook reader failed");
    return parseAnswer(answer, limits);
}

}  // namespace tesvar
