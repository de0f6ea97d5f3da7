// libFuzzer target for the workbook reader and the import's rows (see scripts/fuzz). The first byte picks
// how the rest is read: even, as a whole package; odd, as the texts of the four parts a reader parses
// (worksheet, shared strings, workbook, styles, separated by NUL bytes), stored in a zip made here so that
// mutations reach the XML rather than the deflate stream. A refusal is the reader's WorkbookError or the
// import's SpreadsheetError; any other exception, a text that is not UTF-8 or an import row of another width
// stops the run.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/xlsx_reader.h"
#include "core/format/untrusted_text.h"

namespace {

void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A zip of stored (uncompressed) entries.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string zip, central;
    for (const auto& entry : entries) {
        const std::string& name = entry.first;
        const std::string& content = entry.second;
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
        const std::uint32_t offset = static_cast<std::uint32_t>(zip.size());
        const auto header = [&](std::string& out, bool isCentral) {
            putLittleEndian(out, isCentral ? 0x02014b50 : 0x04034b50, 4);
            if (isCentral) putLittleEndian(out, 20, 2);
            putLittleEndian(out, 20, 2);  // version needed
            putLittleEndian(out, 0, 2);   // flags
            putLittleEndian(out, 0, 2);   // stored
            putLittleEndian(out, 0, 4);   // time and date
            putLittleEndian(out, crc, 4);
            putLittleEndian(out, static_cast<std::uint32_t>(content.size()), 4);
            putLittleEndian(out, static_cast<std::uint32_t>(content.size()), 4);
            putLittleEndian(out, static_cast<std::uint32_t>(name.size()), 2);
            putLittleEndian(out, 0, 2);  // extra
            if (isCentral) {
                putLittleEndian(out, 0, 2);  // comment
                putLittleEndian(out, 0, 2);  // disk
                putLittleEndian(out, 0, 2);  // internal attributes
                putLittleEndian(out, 0, 4);  // external attributes
                putLittleEndian(out, offset, 4);
            }
            out += name;
        };
        header(zip, false);
        zip += content;
        header(central, true);
    }
    const std::uint32_t centralOffset = static_cast<std::uint32_t>(zip.size());
    zip += central;
    putLittleEndian(zip, 0x06054b50, 4);
    putLittleEndian(zip, 0, 4);
    putLittleEndian(zip, static_cast<std::uint32_t>(entries.size()), 2);
    putLittleEndian(zip, static_cast<std::uint32_t>(entries.size()), 2);
    putLittleEndian(zip, static_cast<std::uint32_t>(central.size()), 4);
    putLittleEndian(zip, centralOffset, 4);
    putLittleEndian(zip, 0, 2);
    return zip;
}

std::string packageOfParts(std::string_view data) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (parts.size() < 3) {
        const std::size_t nul = data.find('\0', start);
        if (nul == std::string_view::npos) break;
        parts.emplace_back(data.substr(start, nul - start));
        start = nul + 1;
    }
    parts.emplace_back(data.substr(std::min(start, data.size())));
    parts.resize(4);
    if (parts[2].empty())
        parts[2] = "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string rels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"x/styles\" Target=\"styles.xml\"/></Relationships>";
    return storedZip({{"xl/worksheets/sheet1.xml", parts[0]},
                      {"xl/sharedStrings.xml", parts[1]},
                      {"xl/workbook.xml", parts[2]},
                      {"xl/styles.xml", parts[3]},
                      {"xl/_rels/workbook.xml.rels", rels}});
}

// Small bounds, so that the fuzzer's own memory cap is never what stops a run.
tesvar::XlsxLimits fuzzLimits() {
    tesvar::XlsxLimits limits;
    limits.maxFileBytes = 1u << 20;
    limits.maxEntryBytes = 8u << 20;
    limits.maxTotalBytes = 16u << 20;
    limits.maxSharedStrings = 10000;
    limits.maxRows = 10000;
    limits.maxCells = 100000;
    limits.maxTextBytes = 8u << 20;
    return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string package = (data[0] & 1) ? packageOfParts(rest) : std::string(rest);
    tesvar::XlsxLimits limits = fuzzLimits();
    try {
        tesvar::XlsxWorkbook book(package, limits);
        for (std::size_t s = 0; s < book.sheetCount(); ++s) {
            if (!tesvar::isValidUtf8(book.sheetName(s))) std::abort();
            for (const tesvar::XlsxRow& row : book.readSheet(s))
                for (const tesvar::XlsxCell& cell : row)
                    if (!tesvar::isValidUtf8(cell.text)) std::abort();
        }
    } catch (const tesvar::WorkbookError&) {
    }
    limits.refuseDocumentType = true;
    limits.maxCells = 100000;
    try {
        if (const auto rows = tesvar::spreadsheetRowsOfWorkbook(package, std::nullopt, limits)) {
            for (const auto& row : *rows)
                if (row.size() != rows->front().size()) std::abort();
            if (!rows->empty() && rows->size() * rows->front().size() > limits.maxCells) std::abort();
        }
    } catch (const tesvar::SpreadsheetError&) {
    }
    return 0;
}
