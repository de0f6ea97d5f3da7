// libFuzzer target for the punch files and the government portals' report files (see scripts/fuzz): the bytes
// as a punch text file, and as a report's delimited text through the report reader itself. A refusal is a
// ValidationError; any other exception, more cells than the shared reader's limit, or a punch with a PIN past
// the limit or outside 2000–2100 stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/errors/errors.h"
#include "core/files/xlsx_reader.h"
#include "hr/devices/punch_file.h"
#include "hr/government/government_reports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tesvar;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const ParsedPunchFile parsed = parsePunchText(bytes, "F");
        for (const RawPunch& p : parsed.punches) {
            if (p.pin.empty() || p.pin.size() > kMaxPunchPinLength) std::abort();
            if (!isPunchMoment(p.time)) std::abort();
        }
    } catch (const ValidationError&) {
    }
    try {
        std::size_t cells = 0;
        for (const auto& row : governmentRowsOfDelimitedText(bytes)) cells += row.size();
        if (cells > spreadsheetImportLimits().maxCells) std::abort();
    } catch (const ValidationError&) {
    }
    return 0;
}
