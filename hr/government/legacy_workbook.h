#pragma once
// An old Excel (BIFF, ".xls") workbook's first sheet, read by libfreexl in a short-lived child process.
//
// The library parses the file in C with no bound of its own on what a crafted file makes it read, so it never
// runs in the program's memory: the child is forked with a memory and processor-time limit, reads the sheet
// within the import limits and sends its cells back over a pipe in a format of counted fields. The parent
// measures everything again as it reads (the cells, each cell's length, the texts in all, valid UTF-8), waits
// a bounded time, and turns a child that crashes, runs out of its limits, hangs or answers anything malformed
// into the same refusal as a damaged file. Nothing partial is ever returned.

#include <chrono>
#include <filesystem>
#include <functional>

#include "core/files/xlsx_reader.h"

namespace tesvar {

struct LegacyWorkbookOptions {
    // How long the child may take in all; past it the child is killed and the file refused.
    std::chrono::milliseconds timeout{30000};
    // The child's address space and processor time.
    std::size_t memoryBytes = std::size_t{1} << 30;
    int cpuSeconds = 20;
    // For tests: runs in the child before the file is read (a crash or a hang of the library, imitated).
    std::function<void()> inChild;
};

// The block of rows and columns of the first sheet, rows whose texts are all empty skipped, each text trimmed.
// Throws SpreadsheetError: kSpreadsheetUnopenable for a file that cannot be measured, kSpreadsheetTooLarge
// over a limit, kSpreadsheetDamaged for anything else (the child's failure included).
SpreadsheetRows readLegacyWorkbook(const std::filesystem::path& path, const LegacyWorkbookOptions& options = {});

}  // namespace tesvar
