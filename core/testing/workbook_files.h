#pragma once
// Small workbook files made in the tests: a zip package of chosen parts, and a minimal .xlsx of sheets whose
// cells are shared strings, inline strings or numbers. A test that includes this links libzip.

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tesvar::testing {

struct ZipPart {
    std::string name;
    std::string content;
};

// The package's bytes; every part deflated (at the fastest level, so a large filler part stays quick).
inline std::string zipPackage(const std::vector<ZipPart>& parts) {
    char path[] = "/tmp/tesvar-zip-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) throw std::runtime_error("mkstemp");
    ::close(fd);
    int error = 0;
    zip_t* archive = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open");
    for (const ZipPart& p : parts) {
        zip_source_t* source = zip_source_buffer(archive, p.content.data(), p.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, p.name.c_str(), source, ZIP_FL_OVERWRITE);
        if (index < 0) throw std::runtime_error("zip_file_add");
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    return bytes;
}

// A cell of a fixture sheet: a number when `number` is set (its text is written as the stored value),
// otherwise a text written as a shared string, or inline when `inlineText`.
struct FixtureCell {
    std::string text;
    bool number = false;
    bool inlineText = false;
    FixtureCell(const char* t) : text(t) {}
    FixtureCell(std::string t) : text(std::move(t)) {}
    static FixtureCell num(std::string stored) {
        FixtureCell c(std::move(stored));
        c.number = true;
        return c;
    }
    // A formula as script libraries save one they did not compute (<f>5*2</f><v></v>, `stored` empty) or as
    // a spreadsheet saves it with its result.
    static FixtureCell formulaOf(std::string formula, std::string stored = {}) {
        FixtureCell c(std::move(stored));
        c.formula = std::move(formula);
        return c;
    }
    std::string formula;
};
using FixtureRow = std::vector<FixtureCell>;
struct FixtureSheet {
    std::string name;
    std::vector<FixtureRow> rows;
};

inline std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

inline std::string columnName(std::size_t column) {
    std::string name;
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
}

// The parts of a minimal workbook; an empty text cell is left out of its row (a gap in the references).
inline std::vector<ZipPart> workbookParts(const std::vector<FixtureSheet>& sheets) {
    std::vector<ZipPart> parts;
    std::vector<std::string> shared;
    std::string workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        const std::string n = std::to_string(s + 1);
        workbook += "<sheet name=\"" + xmlEscaped(sheets[s].name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" + n + ".xml\"/>";
        std::string sheet =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
        for (std::size_t r = 0; r < sheets[s].rows.size(); ++r) {
            sheet += "<row r=\"" + std::to_string(r + 1) + "\">";
            for (std::size_t c = 0; c < sheets[s].rows[r].size(); ++c) {
                const FixtureCell& cell = sheets[s].rows[r][c];
                if (cell.text.empty() && cell.formula.empty()) continue;
                const std::string ref = columnName(c) + std::to_string(r + 1);
                if (!cell.formula.empty()) {
                    sheet += "<c r=\"" + ref + "\"><f>" + xmlEscaped(cell.formula) + "</f><v>" + cell.text + "</v></c>";
                } else if (cell.number) {
                    sheet += "<c r=\"" + ref + "\"><v>" + cell.text + "</v></c>";
                } else if (cell.inlineText) {
                    sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + xmlEscaped(cell.text) + "</t></is></c>";
                } else {
                    sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(shared.size()) + "</v></c>";
                    shared.push_back(cell.text);
                }
            }
            sheet += "</row>";
        }
        sheet += "</sheetData></worksheet>";
        parts.push_back({"xl/worksheets/sheet" + n + ".xml", sheet});
    }
    workbook += "</sheets></workbook>";
    rels += "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"sharedStrings.xml\"/></Relationships>";
    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (const auto& t : shared) sst += "<si><t xml:space=\"preserve\">" + xmlEscaped(t) + "</t></si>";
    sst += "</sst>";
    parts.push_back({"xl/workbook.xml", workbook});
    parts.push_back({"xl/_rels/workbook.xml.rels", rels});
    parts.push_back({"xl/sharedStrings.xml", sst});
    parts.push_back({"_rels/.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                     "Target=\"xl/workbook.xml\"/></Relationships>"});
    return parts;
}

inline std::string workbookBytes(const std::vector<FixtureSheet>& sheets) { return zipPackage(workbookParts(sheets)); }

// One shared string of 32 767 characters (the longest cell) shown by `references` cells, 100 to a row: a few
// kilobytes of package whose cells, each copied out, would hold references × 32 KB.
inline std::string oneLongStringEverywhere(std::size_t references) {
    std::vector<ZipPart> parts = workbookParts({{"S", {{"x"}}}});
    std::string sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (std::size_t i = 0; i < references; ++i) {
        if (i % 100 == 0) sheet += (i ? "</row>" : "") + std::string("<row>");
        sheet += "<c t=\"s\"><v>0</v></c>";
    }
    sheet += "</row></sheetData></worksheet>";
    for (ZipPart& p : parts) {
        if (p.name == "xl/worksheets/sheet1.xml") p.content = sheet;
        if (p.name == "xl/sharedStrings.xml") p.content = "<sst><si><t>" + std::string(32767, 'x') + "</t></si></sst>";
    }
    return zipPackage(parts);
}

}  // namespace tesvar::testing
