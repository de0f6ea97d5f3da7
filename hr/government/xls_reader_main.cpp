// tesvar-xls-reader: reads the first sheet of an old Excel workbook through libfreexl for the program, in a
// process of its own. The program starts it beside itself with the workbook open on standard input and the
// limits as arguments, and reads the answer from standard output (see legacy_workbook_child.h). The library is
// C with no bound of its own on what a crafted file makes it read; here a fault of it ends this process only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <freexl.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/format/numbers.h"
#include "core/format/untrusted_text.h"
#include "core/format/utf8.h"
#include "hr/government/legacy_workbook_child.h"

namespace {

using namespace tesvar;
using namespace tesvar::legacy_workbook;

struct Refusal {
    bool overLimit;
    std::string detail;
};
[[noreturn]] void damaged(std::string detail) { throw Refusal{false, std::move(detail)}; }
[[noreturn]] void tooLarge(std::string detail) { throw Refusal{true, std::move(detail)}; }

// Well-formed UTF-8: nothing in it needs replacing.
bool wellFormed(std::string_view text) { return replaceInvalidUtf8(text) == text; }

// Writes the answer in pieces; a program that stopped reading ends this one.
class AnswerWriter {
public:
    std::string& buffer() { return buffer_; }
    void flushIfFull() {
        if (buffer_.size() >= (std::size_t{1} << 16)) flush();
    }
    void flush() {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            const ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ::_exit(3);
            done += static_cast<std::size_t>(n);
        }
        buffer_.clear();
    }

private:
    std::string buffer_;
};

// The sheet within the limits, each cell sent as it is read.
void sendSheet(const ReaderSettings& limits, AnswerWriter& out) {
    // The workbook is this process's standard input; the library opens it by name, so it is given the name of
    // that descriptor, never one the file's own name could shape.
    struct stat st{};
    if (::fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) damaged("legacy workbook not a file");
    const void* handle = nullptr;
    if (freexl_open("/proc/self/fd/0", &handle) != FREEXL_OK || !handle) {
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
    std::uint64_t textBytes = 0;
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
            if (!wellFormed(text)) damaged("legacy workbook text");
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

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto settings = readerSettingsOf(arguments);
    if (!settings) return 2;
    limitThisReader(*settings);
    AnswerWriter out;
    try {
        sendSheet(*settings, out);
    } catch (const Refusal& r) {
        out.buffer() = refusalAnswer(r.overLimit, r.detail);
    } catch (...) {
        out.buffer() = refusalAnswer(false, "");
    }
    out.flush();
    // Straight out once the answer is whole: no teardown after it, and no leak report under a sanitizer, can
    // turn a read that succeeded into a failure.
    ::_exit(0);
}
