#pragma once
// An old Excel (BIFF, ".xls") workbook's first sheet, read by libfreexl in a short-lived process of its own.
//
// The library parses the file in C with no bound of its own on what a crafted file makes it read, so it never
// runs in the program's memory: the small reader program beside the program (tesvar-xls-reader) is started
// fresh (posix_spawn, no shell) with the workbook open on its standard input, puts a memory and processor-time
// limit on itself, reads the sheet within the import limits and sends its cells back over a pipe in a format of
// counted fields. A fresh program, not a copy of this one: a copy of a threaded program can inherit a lock some
// other thread held at that moment and hang on it. This side measures everything again as it reads (the
// answer's size, the cells, each cell's length, the texts in all, valid UTF-8), waits a bounded time, and turns
// a reader that is missing, crashes, runs out of its limits, hangs or answers anything malformed into the same
// refusal as a damaged file. Nothing partial is ever returned.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/xlsx_reader.h"

namespace tesvar {

struct LegacyWorkbookOptions {
    // How long the reader may take in all; past it the reader is killed and the file refused.
    std::chrono::milliseconds timeout{30000};
    // The reader's address space (beyond what it spans when it starts) and processor time.
    std::size_t memoryBytes = std::size_t{1} << 30;
    int cpuSeconds = 20;
    // For tests: another reader program in place of the one beside the running program (one that crashes,
    // hangs or answers badly), and arguments put before the usual ones.
    std::filesystem::path readerProgram;
    std::vector<std::string> leadingArguments;
};

// The block of rows and columns of the first sheet, rows whose texts are all empty skipped, each text trimmed.
// Throws SpreadsheetError: kSpreadsheetUnopenable for a file that cannot be measured or opened (or is no plain
// file), kSpreadsheetTooLarge over a limit, kSpreadsheetDamaged for anything else (the reader's failure included).
SpreadsheetRows readLegacyWorkbook(const std::filesystem::path& path, const LegacyWorkbookOptions& options = {});

}  // namespace tesvar
