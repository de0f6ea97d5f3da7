// libFuzzer target for the stock-take count-file reader (see scripts/fuzz): the bytes as a count file
// (decoded, then parsed) and as a count workbook. A refusal is a ValidationError (the workbook's
// WorkbookError is one); any other exception, a text that is not UTF-8, more lines than the limit, or a
// quantity that is not finite, negative or past the limit stops the run.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/files/xlsx_reader.h"
#include "inventory/stocktake/count_file.h"
#include "core/format/untrusted_text.h"

namespace {

void checkParse(const tesvar::CountFileParse& parse) {
    if (parse.lineCount > tesvar::kMaxCountFileLines) std::abort();
    for (const auto& [code, quantity] : parse.codeQuantities) {
        if (code.empty() || !tesvar::isValidUtf8(code)) std::abort();
        if (!std::isfinite(quantity) || quantity < 0 || quantity > tesvar::kMaxCountFileQuantity) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const std::string text = tesvar::countFileText(bytes);
        if (!tesvar::isValidUtf8(text)) std::abort();
        checkParse(tesvar::parseCountFileText(text));
    } catch (const tesvar::ValidationError&) {
    }
    if (size >= 4 && bytes.substr(0, 2) == "PK") {
        try {
            const std::string text = tesvar::countFileTextFromWorkbook(bytes);
            if (!tesvar::isValidUtf8(text)) std::abort();
            checkParse(tesvar::parseCountFileText(text));
        } catch (const tesvar::ValidationError&) {
        }
    }
    return 0;
}
