// The workbook reader: cells of every kind, gaps, sheets in workbook order, a file written by libxlsxwriter,
// and hostile files (not a zip, a protected workbook, wrong XML, a part that inflates past its limit, too
// many shared strings, rows, columns or cells, texts that are not UTF-8, a few kilobytes of references to
// one long string), each refused with its one text and within bounded memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <new>

#include "core/files/xlsx_reader.h"
#include "core/testing/child_processes.h"
#include "core/testing/temp_folder.h"
#include "core/testing/workbook_files.h"

// GCC names a sanitizer build by its macros, Clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESVAR_XLSX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESVAR_XLSX_TEST_SANITIZED 1
#endif
#endif
#ifndef TESVAR_XLSX_TEST_SANITIZED
// With a value of 0 or 1 in either build, the macro can stand in a plain if, so the code behind it
// is compiled in both.
#define TESVAR_XLSX_TEST_SANITIZED 0
#endif

namespace tesvar {
namespace {

using testing::FixtureCell;
using testing::workbookBytes;
using testing::workbookParts;
using testing::zipPackage;

// Reduces a row to its texts so that one comparison covers its length, order and gaps. Kinds and
// numbers are lost here, so the tests check those cell by cell.
std::vector<std::string> texts(const XlsxRow& row) {
    std::vector<std::string> out;
    for (const auto& c : row) out.push_back(c.text);
    return out;
}

// Opens the workbook and reads it to its last sheet, since some damage shows only in readSheet. An
// empty answer means no WorkbookError was thrown; asserting on it first puts the reader's own
// reason into the failure message. Other exceptions pass through.
std::string detailOf(const std::string& bytes) {
    try {
        XlsxWorkbook book(bytes);
        for (std::size_t i = 0; i < book.sheetCount(); ++i) book.readSheet(i);
    } catch (const WorkbookError& e) {
        return e.detail();
    }
    return {};
}

TEST(XlsxReader, CellsOfEveryKindWithGapsAndSheetsInWorkbookOrder) {
    std::vector<testing::ZipPart> parts = workbookParts({
        {"أولى", {{"الباركود", "", FixtureCell::num("12.0")}, {}, {FixtureCell::num("6281000000017"), "نص"}}},
        {"Second", {{"x"}}},
    });
    // A cell of each other kind, a run-split shared string, and a prefixed namespace the way some writers do.
    parts.push_back({"xl/worksheets/sheet2.xml",
                     "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
                     "<x:row><x:c t=\"b\"><x:v>1</x:v></x:c><x:c t=\"e\"><x:v>#N/A</x:v></x:c>"
                     "<x:c t=\"str\"><x:v>formula text</x:v></x:c><x:c t=\"inlineStr\"><x:is><x:r><x:t>a</x:t></x:r>"
                     "<x:r><x:t>b</x:t></x:r></x:is></x:c><x:c r=\"G1\"><x:v>2.5</x:v></x:c></x:row>"
                     "<x:row r=\"3\"><x:c r=\"B3\" t=\"s\"><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>"});
    ASSERT_EQ(detailOf(zipPackage(parts)), "");
    XlsxWorkbook book(zipPackage(parts));
    ASSERT_EQ(book.sheetCount(), 2u);
    EXPECT_EQ(book.sheetName(0), "أولى");
    EXPECT_EQ(book.sheetName(1), "Second");

    const auto first = book.readSheet(0);
    // The empty row in the middle keeps its place, so an index in the result is the sheet's row
    // number less one.
    ASSERT_EQ(first.size(), 3u);
    // The text of a number cell is what the file stores: "12.0" keeps its decimal, while number
    // holds 12.
    EXPECT_EQ(texts(first[0]), (std::vector<std::string>{"الباركود", "", "12.0"}));
    EXPECT_EQ(first[0][1].kind, XlsxCell::Kind::empty);
    EXPECT_EQ(first[0][2].kind, XlsxCell::Kind::number);
    EXPECT_DOUBLE_EQ(first[0][2].number, 12.0);
    EXPECT_TRUE(first[1].empty());
    // Thirteen digits lie well below 2^53, so a double holds the barcode exactly.
    EXPECT_DOUBLE_EQ(first[2][0].number, 6281000000017.0);

    const auto second = book.readSheet(1);
    // The first row has no r and counts as row 1. The next says r="3", so an empty row 2 is put
    // between them and the size is 3.
    ASSERT_EQ(second.size(), 3u);
    // Cells without a reference take the next column: the first four land in A to D. G1 then jumps
    // to index 6, and E and F are filled with empty cells, which makes seven.
    ASSERT_EQ(second[0].size(), 7u);
    EXPECT_EQ(second[0][0].kind, XlsxCell::Kind::boolean);
    EXPECT_EQ(second[0][1].kind, XlsxCell::Kind::error);
    EXPECT_EQ(second[0][2].text, "formula text");
    // The two rich-text runs "a" and "b" are joined with nothing between them.
    EXPECT_EQ(second[0][3].text, "ab");
    EXPECT_EQ(second[0][5].kind, XlsxCell::Kind::empty);
    EXPECT_DOUBLE_EQ(second[0][6].number, 2.5);
    EXPECT_TRUE(second[1].empty());
    // B3 is the one cell written in this row; A3 is filled in before it, so the size is 2.
    ASSERT_EQ(second[2].size(), 2u);
    // The stored value 1 is an index into the shared strings, not a number to show. It leads to a
    // text that the first sheet uses too, as the table belongs to the whole workbook.
    EXPECT_EQ(second[2][1].text, "نص");
    EXPECT_EQ(second[2][1].kind, XlsxCell::Kind::text);
}

TEST(XlsxReader, ReadsAWorkbookWrittenByLibxlsxwriter) {
    testing::TempFolder folder;
    const std::string path = (folder.path() / "written.xlsx").string();
    // libxlsxwriter counts rows and columns from zero, so the positions written below are the same
    // indexes that are read back.
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "نموذج");
    worksheet_write_string(ws, 0, 0, "الباركود", nullptr);
    worksheet_write_string(ws, 0, 1, "الكمية المجرودة", nullptr);
    worksheet_write_number(ws, 1, 0, 6281000000017.0, nullptr);
    worksheet_write_number(ws, 1, 1, 2.5, nullptr);
    // Row index 2 is skipped on purpose: the reader has to return it as an empty row, which gives
    // four rows in all.
    worksheet_write_string(ws, 3, 2, "بعد فراغ", nullptr);
    // Closing is what writes the file, and it also frees the workbook. It has to come before the
    // file is opened for reading, and wb and ws must not be used after it.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    XlsxWorkbook book(bytes);
    ASSERT_EQ(book.sheetCount(), 1u);
    const auto rows = book.readSheet(0);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(texts(rows[0]), (std::vector<std::string>{"الباركود", "الكمية المجرودة"}));
    EXPECT_DOUBLE_EQ(rows[1][0].number, 6281000000017.0);
    EXPECT_DOUBLE_EQ(rows[1][1].number, 2.5);
    EXPECT_TRUE(rows[2].empty());
    EXPECT_EQ(rows[3][2].text, "بعد فراغ");
}

TEST(XlsxReader, ColumnReferences) {
    // The letters are a base-26 number with A as 1, less one for a zero-based index: AA is 26 + 1
    // - 1 = 26, and XFD is 24 * 676 + 6 * 26 + 4 - 1 = 16383. Small letters count too. A reference
    // without leading letters, or with anything after its digits, gives -1.
    const struct {
        const char* ref;
        int column;
    } cases[] = {{"A1", 0}, {"Z9", 25}, {"AA10", 26}, {"XFD1048576", 16383}, {"b2", 1}, {"1A", -1}, {"A1x", -1}, {"", -1}};
    for (const auto& c : cases) EXPECT_EQ(xlsxColumnIndex(c.ref), c.column) << c.ref;
}

// Packs a one-sheet workbook whose rows are the given XML, pasted in unchecked so that a test can
// pass broken markup. The sheet's part is the first one that workbookParts returns.
std::string sheetWith(const std::string& sheetData) {
    std::vector<testing::ZipPart> parts = workbookParts({{"S", {}}});
    parts[0].content = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                       sheetData + "</sheetData></worksheet>";
    return zipPackage(parts);
}

TEST(XlsxReader, HostileFilesAreRefusedWithTheirText) {
    // Low limits let small inputs cross them. Fields not set here keep their defaults.
    XlsxLimits small;
    small.maxEntryBytes = 1u << 20;
    small.maxSharedStrings = 100;
    small.maxRows = 50;
    small.maxColumns = 30;
    small.maxCells = 200;

    std::string manyStrings = "<sst>";
    // 101 strings are one more than the 100 allowed.
    for (int i = 0; i < 101; ++i) manyStrings += "<si><t>s</t></si>";
    manyStrings += "</sst>";
    std::vector<testing::ZipPart> sharedBomb = workbookParts({{"S", {{"x"}}}});
    for (auto& p : sharedBomb)
        if (p.name == "xl/sharedStrings.xml") p.content = manyStrings;

    // 8 MB of one byte deflates to a few kilobytes: the part is stopped at its limit while inflating.
    std::vector<testing::ZipPart> inflateBomb = workbookParts({{"S", {{"x"}}}});
    // The limit for a part is 1 MB here, so the 8 MB must be refused although the packed bytes are
    // few.
    inflateBomb[0].content = std::string(8u << 20, ' ');

    // AE is column 26 + 5 = 31, one past the limit of 30.
    std::string wideRow = "<row r=\"1\"><c r=\"AE1\"><v>1</v></c></row>";
    std::string manyCells;
    // The file holds just 20 cells, but each sits in column K and brings ten empty ones before it.
    // That makes 20 * 11 = 220 cells against a limit of 200, so filled gaps have to count.
    for (int r = 1; r <= 20; ++r) manyCells += "<row r=\"" + std::to_string(r) + "\"><c r=\"K" + std::to_string(r) + "\"><v>1</v></c></row>";

    // overLimit picks which of the two texts is expected. atOpen marks the cases that must fail in
    // the constructor, where the workbook part and the shared strings are read; a sheet's own XML
    // is reached later, by readSheet.
    const struct {
        const char* name;
        std::string bytes;
        bool overLimit;
        bool atOpen;
    } cases[] = {
        {"plain text", "628,3\n", false, true},
        {"protected workbook (compound file)", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(512, '\0'), false, true},
        {"zip without a workbook", zipPackage({{"hello.txt", "hi"}}), false, true},
        {"wrong XML in the workbook part",
         [] {
             // The lambda is called on the spot to build its package inside the table. Its
             // workbook XML breaks off in the middle of the sheet tag.
             auto p = workbookParts({{"S", {{"x"}}}});
             for (auto& part : p)
                 if (part.name == "xl/workbook.xml") part.content = "<workbook><sheets><sheet name=\"S\"";
             return zipPackage(p);
         }(),
         false, true},
        {"too many shared strings", zipPackage(sharedBomb), true, true},
        {"a part inflating past its limit", zipPackage(inflateBomb), true, false},
        {"wrong XML in a sheet", sheetWith("<row><c><v>1</v></row>"), false, false},
        {"rows out of order", sheetWith("<row r=\"3\"/><row r=\"2\"/>"), false, false},
        {"shared string index past the table", sheetWith("<row><c t=\"s\"><v>99</v></c></row>"), false, false},
        {"a row past the limit", sheetWith("<row r=\"51\"/>"), true, false},
        {"a column past the limit", sheetWith(wideRow), true, false},
        {"too many cells", sheetWith(manyCells), true, false},
        {"file over the size limit", std::string((32u << 20) + 1, 'P'), true, true},
    };
    for (const auto& c : cases) {
        try {
            XlsxLimits limits = small;
            // This case is measured against the default limits: its 32 MB and one byte are the
            // smallest size over the allowed one.
            if (std::string(c.name) == "file over the size limit") limits = XlsxLimits{};
            XlsxWorkbook book(c.bytes, limits);
            // This line is reached when the constructor did not throw, which is wrong for a case
            // marked atOpen.
            EXPECT_FALSE(c.atOpen) << c.name << ": opened";
            for (std::size_t i = 0; i < book.sheetCount(); ++i) book.readSheet(i);
            // Getting past the loop means the file was accepted, so it is a failure for every case
            // in the table.
            ADD_FAILURE() << c.name << ": read";
        } catch (const WorkbookError& e) {
            EXPECT_EQ(e.overLimit(), c.overLimit) << c.name << " " << e.detail();
            // what() has to be exactly one of the two fixed texts. The particular cause is in
            // detail(), which is used here just to explain a failed check.
            EXPECT_EQ(std::string(e.what()), std::string(c.overLimit ? kWorkbookTooLarge : kWorkbookUnreadable)) << c.name;
        }
    }
}

TEST(XlsxReader, DeeplyNestedElementsAreReadWithoutRecursion) {
    // A walk that called itself for each level would need 200 000 stack frames and could overflow
    // the stack.
    std::string deep;
    for (int i = 0; i < 200000; ++i) deep += "<x>";
    for (int i = 0; i < 200000; ++i) deep += "</x>";
    // The unknown elements stand in a row of their own. They make no cells, but the row still
    // counts, so the result has two rows and the second is empty.
    XlsxWorkbook book(sheetWith("<row><c><v>7</v></c></row><row>" + deep + "</row>"));
    const auto rows = book.readSheet(0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0][0].number, 7);
    EXPECT_TRUE(rows[1].empty());
}

TEST(XlsxReader, EntityDefinitionsAreNeverExpanded) {
    // A document type with nested entities (the "billion laughs"): the reader keeps no definitions, so the
    // cell is read as stored and nothing grows.
    std::vector<testing::ZipPart> parts = workbookParts({{"S", {}}});
    parts[0].content =
        "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row>"
        "<c t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData></worksheet>";
    ASSERT_EQ(detailOf(zipPackage(parts)), "");
    XlsxWorkbook book(zipPackage(parts));
    const auto rows = book.readSheet(0);
    ASSERT_EQ(rows.size(), 1u);
    // Fully expanded, &b; would be 7 * 10 = 70 characters; left as stored it is 3. The bound of 8
    // tells the two apart without fixing the exact text.
    EXPECT_LT(rows[0][0].text.size(), 8u);
}

// How a read ended, as one word: "read", "too large", "damaged", or the exception that escaped.
std::string outcomeOf(const std::function<void()>& read) {
    // Turns the way a read ends into a string, which the tests can compare in a table and which
    // peakMemoryOf can hand back as its answer. Both error types give the same words, so reader
    // and import are judged alike.
    try {
        read();
        return "read";
    } catch (const WorkbookError& e) {
        return e.overLimit() ? "too large" : "damaged";
    } catch (const SpreadsheetError& e) {
        return e.overLimit() ? "too large" : "damaged";
    } catch (const std::bad_alloc&) {
        // This handler must stand before the one for std::exception, its base class. Having its
        // own word shows when running out of memory got out of the reader instead of becoming a
        // refusal.
        return "bad_alloc";
    } catch (const std::exception& e) {
        return std::string("escaped: ") + e.what();
    }
}

// Opens the workbook and reads all its sheets, throwing the rows away. Unlike detailOf it lets
// exceptions out, because outcomeOf is there to name them.
void readEverySheet(const std::string& bytes, XlsxLimits limits = {}) {
    XlsxWorkbook book(bytes, limits);
    for (std::size_t i = 0; i < book.sheetCount(); ++i) book.readSheet(i);
}

TEST(XlsxReader, ALongSheetIsReadRowByRowAsItInflates) {
    // Thirty thousand rows (many chunks of the inflated part, cut anywhere), every element with a namespace
    // prefix, empty rows written as <x:row/>, rich-text runs and escapes: read row by row, the same as whole.
    constexpr int kRows = 30000;
    std::vector<testing::ZipPart> parts = workbookParts({{"S", {}}});
    // The sheetPr element carries the word sheetData as an attribute value ahead of the real
    // element, so a plain search for that word would start the rows too early.
    std::string sheet = "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                        "<x:sheetPr codeName=\"sheetData\"/><x:sheetData>";
    for (int r = 1; r <= kRows; ++r) {
        // Each seventh row is written empty. Seen from the zero-based index these are 6, 13, 20
        // and so on, hence the test for index % 7 == 6 below.
        if (r % 7 == 0) {
            sheet += "<x:row r=\"" + std::to_string(r) + "\"/>";
            continue;
        }
        // A and C are written and B is left out, so three cells are expected with an empty one in
        // the middle. The escaped text reads "<row>" once decoded and must not be taken for a tag.
        sheet += "<x:row r=\"" + std::to_string(r) + "\"><x:c r=\"A" + std::to_string(r) + "\"><x:v>" + std::to_string(r) +
                 "</x:v></x:c><x:c r=\"C" + std::to_string(r) + "\" t=\"inlineStr\"><x:is><x:r><x:t>&lt;row&gt; ك</x:t></x:r>"
                 "<x:r><x:t>" + std::to_string(r) + "</x:t></x:r></x:is></x:c></x:row>";
    }
    sheet += "</x:sheetData><x:mergeCells count=\"0\"/></x:worksheet>";
    parts[0].content = sheet;
    const std::string bytes = zipPackage(parts);
    XlsxWorkbook book(bytes);
    std::size_t handed = 0, last = 0;
    // Rows arrive in order with their zero-based index, empty ones included, which is why handed
    // must reach the full count.
    book.forEachRow(0, [&](std::size_t index, XlsxRow&& row) {
        ++handed;
        last = index;
        if (index % 7 == 6) {
            EXPECT_TRUE(row.empty()) << index;
            return;
        }
        // In a lambda, ASSERT leaves just this call: a wrong row is reported and not looked into
        // further, while the reading goes on.
        ASSERT_EQ(row.size(), 3u) << index;
        EXPECT_DOUBLE_EQ(row[0].number, double(index + 1));
        EXPECT_EQ(row[1].kind, XlsxCell::Kind::empty);
        EXPECT_EQ(row[2].text, "<row> ك" + std::to_string(index + 1));
    });
    EXPECT_EQ(handed, std::size_t(kRows));
    EXPECT_EQ(last, std::size_t(kRows - 1));
    // The same open workbook can be read again after a pass row by row, and yields the same number
    // of rows.
    EXPECT_EQ(book.readSheet(0).size(), std::size_t(kRows));
    // The import's reading says how far it is, every ten thousand rows kept.
    std::vector<std::size_t> told;
    const auto read = spreadsheetRowsOfWorkbook(bytes, std::nullopt, spreadsheetImportLimits(),
                                                [&](std::size_t rowsRead) { told.push_back(rowsRead); });
    ASSERT_TRUE(read);
    // The import leaves out empty rows: 30000 / 7 is 4285 in whole numbers, so 25715 remain.
    // Progress therefore stops at 20000, because a third report would need 30000 kept rows.
    EXPECT_EQ(read->size(), std::size_t(kRows - kRows / 7));
    EXPECT_EQ(told, (std::vector<std::size_t>{10000, 20000}));

    // A sheet cut short is damage, wherever the cut falls.
    parts[0].content = sheet.substr(0, sheet.size() / 2);
    EXPECT_EQ(outcomeOf([&] { readEverySheet(zipPackage(parts)); }), "damaged");
    // Here every row is complete and only the closing tags are gone, so the reader must insist on
    // the end of sheetData and not settle for the last whole row.
    parts[0].content = sheet.substr(0, sheet.find("</x:sheetData>"));
    EXPECT_EQ(outcomeOf([&] { readEverySheet(zipPackage(parts)); }), "damaged");
    // A document type before the rows is refused where an import asks for it.
    parts[0].content = "<?xml version=\"1.0\"?><!DOCTYPE x:worksheet><x:worksheet><x:sheetData><x:row/></x:sheetData></x:worksheet>";
    // The same bytes give two outcomes: the import's limits refuse a document type, and the
    // default limits on the next line read past it.
    EXPECT_EQ(outcomeOf([&] { readEverySheet(zipPackage(parts), spreadsheetImportLimits()); }), "damaged");
    EXPECT_EQ(outcomeOf([&] { readEverySheet(zipPackage(parts)); }), "read");
    // A head of megabytes before the rows and one row of megabytes span many chunks: read like any other.
    std::string head(8u << 20, ' ');
    std::string bigRow = "<x:row><x:c t=\"inlineStr\"><x:is><x:t>" + std::string(8u << 20, 'k') + "</x:t></x:is></x:c></x:row>";
    parts[0].content = "<x:worksheet>" + head + "<x:sheetData>" + bigRow + "<x:row><x:c><x:v>5</x:v></x:c></x:row></x:sheetData></x:worksheet>";
    // Both limits are set above the single text of 8 MB, so what is tried here is the chunking and
    // not a refusal.
    XlsxLimits large;
    large.maxTextBytes = 64u << 20;
    large.maxCellCharacters = 16u << 20;
    XlsxWorkbook big(zipPackage(parts), large);
    const auto bigRows = big.readSheet(0);
    ASSERT_EQ(bigRows.size(), 2u);
    EXPECT_EQ(bigRows[0][0].text.size(), std::size_t(8u << 20));
    EXPECT_DOUBLE_EQ(bigRows[1][0].number, 5);
}

TEST(XlsxReader, ReferencesToOneLongSharedStringStayWithinBoundedMemory) {
    // The string is about 32 KB, so 20 000 references stand for some 650 MB of copies and 200 000
    // for 6.5 GB. The 64 MB limit is crossed after roughly two thousand of them.
    const std::string twenty = testing::oneLongStringEverywhere(20000);
    const std::string twoHundred = testing::oneLongStringEverywhere(200000);
    EXPECT_LT(twenty.size(), 16u << 10) << "the package stays a few kilobytes";
    // The peak is the 64 MB of texts a sheet may hold, the parsed XML of its cells (some 230 bytes a cell in
    // pugixml) and the cells themselves.
    const struct {
        const char* name;
        std::function<void()> read;
        const char* outcome;
        long peakMb;
    } cases[] = {
        {"1 000 references: 32 MB of texts, read", [] { readEverySheet(testing::oneLongStringEverywhere(1000)); }, "read", 100},
        {"20 000 references, the reader", [&] { readEverySheet(twenty); }, "too large", 100},
        {"20 000 references, an import", [&] { spreadsheetRowsOfWorkbook(twenty); }, "too large", 100},
        {"200 000 references, the reader", [&] { readEverySheet(twoHundred); }, "too large", 160},
    };
    for (const auto& c : cases) {
        const testing::PeakMemory peak = testing::peakMemoryOf([&] { return outcomeOf(c.read); });
        EXPECT_EQ(peak.answer, c.outcome) << c.name;
        // A negative growth is treated as no measurement. The outcome was compared before this
        // line, so it is checked in every build.
        if (TESVAR_XLSX_TEST_SANITIZED || peak.growthKb < 0) continue;  // a sanitizer's shadow memory is no measure
        EXPECT_LT(peak.growthKb, c.peakMb * 1024) << c.name;
    }
}

TEST(XlsxReader, AWorkbookTheMemoryCannotHoldIsRefusedLikeOneOverALimit) {
    if (TESVAR_XLSX_TEST_SANITIZED) GTEST_SKIP() << "a sanitizer reserves more address space than the cap leaves";
    // No text limit, and 256 MB of address space beyond what the child holds: the copies of 200 000
    // references (6.5 GB) run out of memory inside the reader, which refuses the file.
    const std::string bytes = testing::oneLongStringEverywhere(200000);
    XlsxLimits unbounded;
    // With this limit out of the way, nothing but the memory itself stops the copies.
    unbounded.maxTextBytes = SIZE_MAX;
    const testing::PeakMemory run = testing::peakMemoryOf([&] {
        // The size is taken inside the measured function, so the cap is relative to what that
        // process already holds.
        const std::optional<long> vm = testing::procStatusKilobytes("VmSize");
        if (!vm) return std::string("no VmSize");
        // VmSize is in kilobytes: 256 * 1024 of them are 256 MB, and the last factor turns the sum
        // into the bytes that setrlimit expects.
        const rlimit cap{rlim_t(*vm + 256 * 1024) * 1024, rlim_t(*vm + 256 * 1024) * 1024};
        // The cap lasts for the rest of the process, and an unprivileged one cannot raise its hard
        // limit again, so it must be set in the child and not in the test program. The words
        // returned when the setup fails differ from "too large", so the test then fails.
        if (::setrlimit(RLIMIT_AS, &cap) != 0) return std::string("no cap");
        return outcomeOf([&] { readEverySheet(bytes, unbounded); });
    });
    // "bad_alloc" here would mean that the reader let the exception through instead of turning it
    // into its own error.
    EXPECT_EQ(run.answer, "too large");
}

TEST(XlsxReader, TextsThatAreNotUtf8AreDamage) {
    // Replaces the whole shared table with one text, the one that the sheet's single cell points
    // to.
    const auto withSharedString = [](const std::string& text) {
        std::vector<testing::ZipPart> parts = workbookParts({{"S", {{"x"}}}});
        for (auto& p : parts)
            if (p.name == "xl/sharedStrings.xml") p.content = "<sst><si><t>" + text + "</t></si></sst>";
        return zipPackage(parts);
    };
    const auto withSheetName = [](const std::string& name) { return workbookBytes({{name, {{"x"}}}}); };
    const auto inlineCell = [](const std::string& text) {
        return sheetWith("<row><c t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>");
    };
    // C0 AF spells "/" in two bytes where one is enough, ED A0 80 is U+D800, and F4 90 80 80 is
    // U+110000, one past the last code point. E2 82 lacks its third byte. The character reference
    // is plain ASCII in the file, so the decoded text has to be checked as well as the raw bytes.
    // The two "read" cases show that valid text of two and four bytes a character passes.
    const struct {
        const char* name;
        std::string bytes;
        const char* outcome;
    } cases[] = {
        {"an overlong slash in a shared string", withSharedString("a\xC0\xAF"), "damaged"},
        {"an encoded surrogate in a shared string", withSharedString("\xED\xA0\x80"), "damaged"},
        {"a code point past U+10FFFF inline", inlineCell("\xF4\x90\x80\x80"), "damaged"},
        {"an F5 lead byte inline", inlineCell("\xF5\x80\x80\x80"), "damaged"},
        {"a cut sequence in a formula's text", sheetWith("<row><c t=\"str\"><v>a\xE2\x82</v></c></row>"), "damaged"},
        {"a surrogate by character reference", inlineCell("&#xD800;"), "damaged"},
        {"Latin-1 in a sheet name", withSheetName("caf\xE9"), "damaged"},
        {"Arabic and an emoji", inlineCell("عربي \xF0\x9F\x98\x80"), "read"},
        {"a shared string of Arabic", withSharedString("الكمية"), "read"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcomeOf([&] { readEverySheet(c.bytes); }), c.outcome) << c.name;
}

}  // namespace
}  // namespace tesvar
