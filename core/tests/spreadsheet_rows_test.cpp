// The spreadsheet a user picks for an import: delimited text with spreadsheet quoting, a workbook's first
// (or named) sheet as a block anchored at A1, the text form of numbers, dates and formulas, and the bounds:
// each hostile file is refused at its cap with one of the two texts, nothing partial returned.
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "core/files/xlsx_reader.h"
#include "core/files/xlsx_writer.h"
#include "core/testing/temp_folder.h"
#include "core/testing/workbook_files.h"
#include "core/format/untrusted_text.h"
#include "core/text/translation.h"

namespace tesvar {
namespace {

using testing::FixtureCell;
using testing::ZipPart;
using testing::workbookParts;
using testing::zipPackage;
using Rows = SpreadsheetRows;

TEST(SpreadsheetCsv, SeparatorsTrimmingBlankLinesAndQuoting) {
    const struct {
        const char* what;
        std::string text;
        Rows rows;
    } cases[] = {
        {"one separator, the header's: the other two are text", "C001,عميل; تجريبي,05\tالرياض",
         {{"C001", "عميل; تجريبي", "05\tالرياض"}}},
        {"a header of semicolons", "رمز;اسم;سعر\nP1;قلم, أزرق;1.5", {{"رمز", "اسم", "سعر"}, {"P1", "قلم, أزرق", "1.5"}}},
        {"a header of tabs", "اسم\tسعر\nقلم; أزرق\t5", {{"اسم", "سعر"}, {"قلم; أزرق", "5"}}},
        {"a quoted cell keeps ; and tab", "a;b\n\"x;y\tz\";2", {{"a", "b"}, {"x;y\tz", "2"}}},
        {"a separator quoted in the header is not counted", "\"a;b;c\",d\n1,2", {{"a;b;c", "d"}, {"1", "2"}}},
        {"a tie goes to the comma", "a,b;c", {{"a", "b;c"}}},
        {"cells trimmed, an empty last cell", " a , b ,  ", {{"a", "b", ""}}},
        {"two commas: three empty cells kept", ",,", {{"", "", ""}}},
        {"blank lines skipped", "a\n   \n\nb\n", {{"a"}, {"b"}}},
        {"CRLF and CR line ends", "a,b\r\nc,1\rd,2\r\n", {{"a", "b"}, {"c", "1"}, {"d", "2"}}},
        {"a byte-order mark is dropped", "\xEF\xBB\xBFكود,اسم", {{"كود", "اسم"}}},
        {"a quoted comma stays in its cell", "\"شركة، المحدودة, فرع 2\",5", {{"شركة، المحدودة, فرع 2", "5"}}},
        {"a doubled quote is one quote", "\"قال \"\"نعم\"\"\";x", {{"قال \"نعم\"", "x"}}},
        {"a quoted line end is text", "\"سطر\nثان\",3\n4,5", {{"سطر\nثان", "3"}, {"4", "5"}}},
        {"blanks before the opening quote", "a, \"b,c\"", {{"a", "b,c"}}},
        {"a quote inside an unquoted cell is text", "5\" pipe,x", {{"5\" pipe", "x"}}},
        {"a quoted empty line is a row", "\"\"\n", {{""}}},
        {"a quoted field after a byte-order mark", "\xEF\xBB\xBF\"a,b\"", {{"a,b"}}},
        {"an unclosed quote runs to the end", "\"a,b", {{"a,b"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(spreadsheetRowsOfCsv(c.text), c.rows) << c.what;
}

TEST(SpreadsheetCsv, ARowWhoseCellsDifferFromTheHeadersIsRefusedWithItsLineNumber) {
    const struct {
        std::string text;
        std::optional<char> separator;
        std::string refusal;  // empty: read
        Rows rows = {};
    } cases[] = {
        {"code,name,cost,price\nP1,قلم; أزرق,1,2", {}, "", {{"code", "name", "cost", "price"}, {"P1", "قلم; أزرق", "1", "2"}}},
        {"a,b,c\n1,2,3\n\n1,2\n", {}, csvRowWidthRefusal(4, 2, 3)},
        {"a,b\n1,2,3", {}, csvRowWidthRefusal(2, 3, 2)},
        {"code,name,cost,price\nP1;قلم;1;2", {}, csvRowWidthRefusal(2, 1, 4)},
        {"name,note\nأحمد,اتصل مساءً; بعد العصر", {}, "", {{"name", "note"}, {"أحمد", "اتصل مساءً; بعد العصر"}}},
        {"\"a\nb\",c\n1", {}, csvRowWidthRefusal(2, 1, 2)},  // a quoted line end is within the header's line
        // The user's choice holds over the header's.
        {"a;b,c\n1;2,3", ';', "", {{"a", "b,c"}, {"1", "2,3"}}},
        {"a;b,c\n1;2,3", ',', "", {{"a;b", "c"}, {"1;2", "3"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            EXPECT_EQ(spreadsheetRowsOfCsv(c.text, c.separator), c.rows);
            EXPECT_TRUE(c.refusal.empty());
        } catch (const SpreadsheetError& e) {
            EXPECT_EQ(std::string(e.what()), c.refusal);
            EXPECT_FALSE(e.overLimit());
        }
    }
    EXPECT_EQ(csvRowWidthRefusal(4, 2, 3).rfind("السطر 4: عدد خاناته 2 وعدد خانات سطر العناوين 3", 0), 0u);
    EXPECT_EQ(translateToEnglish(csvRowWidthRefusal(4, 2, 3)).rfind("Line 4: it has 2 cells and the header line 3", 0), 0u);
    EXPECT_EQ(translateToEnglish(kSpreadsheetOldExcel).rfind("An old Excel file (xls)", 0), 0u);
}

TEST(SpreadsheetCsv, TextThatIsNotUtf8IsRefused) {
    for (const std::string bad : {std::string("اسم,\xE9t\xE9"), std::string("\xC0\xAF"), std::string("\xED\xA0\x80"),
                                  std::string("\xF4\x90\x80\x80"), std::string("a\xE2\x82")}) {
        try {
            spreadsheetRowsOfCsv(bad);
            ADD_FAILURE() << "read";
        } catch (const SpreadsheetError& e) {
            EXPECT_EQ(std::string(e.what()), kSpreadsheetNotUtf8);
            EXPECT_FALSE(e.overLimit());
        }
    }
    EXPECT_TRUE(isValidUtf8("عربي \xF0\x9F\x98\x80 latin"));
}

// A workbook whose sheet is the given XML, with these styles.
std::string workbookWithSheet(const std::string& sheetData, const std::string& styles = {}, const std::string& workbookPr = {}) {
    std::vector<ZipPart> parts = workbookParts({{"S", {}}, {"Other", {{"x"}}}});
    for (auto& p : parts) {
        if (p.name == "xl/worksheets/sheet1.xml")
            p.content = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + sheetData +
                        "</sheetData></worksheet>";
        if (p.name == "xl/workbook.xml" && !workbookPr.empty()) p.content.replace(p.content.find("<sheets>"), 8, workbookPr + "<sheets>");
    }
    if (!styles.empty()) parts.push_back({"xl/styles.xml", styles});
    return zipPackage(parts);
}

// A formula written without its result (as scripts and spreadsheet libraries write them) reads as the mark the
// importers refuse, never as a blank cell; a reader that takes a file whole refuses it naming the cell.
TEST(SpreadsheetWorkbook, AFormulaWithoutItsStoredResultIsNoBlank) {
    const auto rows = spreadsheetRowsOfWorkbook(workbookWithSheet(
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"C2\"><f>5*2</f></c><c r=\"D2\"><f>5*2</f><v>10</v></c></row>"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_TRUE(isUnstoredFormulaText((*rows)[1][2]));
    EXPECT_EQ((*rows)[1][3], "10");
    try {
        refuseUnstoredFormulas(*rows);
        FAIL() << "not refused";
    } catch (const SpreadsheetError& e) {
        EXPECT_EQ(std::string(e.what()), "الخانة C2: صيغة بلا نتيجة محفوظة — افتح الملف في برنامج الجداول واحفظه");
    }
    EXPECT_NO_THROW(refuseUnstoredFormulas({{"1", "", "10"}}));
    EXPECT_EQ(xlsxCellReference(0, 0), "A1");
    EXPECT_EQ(xlsxCellReference(9, 27), "AB10");
}

TEST(SpreadsheetWorkbook, FirstSheetAsABlockAnchoredAtA1) {
    // A first sheet starting at C3, an empty row between filled ones, a row of blanks.
    const std::string bytes = workbookWithSheet(
        "<row r=\"3\"><c r=\"C3\" t=\"inlineStr\"><is><t> كود </t></is></c><c r=\"D3\" t=\"inlineStr\"><is><r><t>اسم </t></r>"
        "<r><t>الصنف</t></r></is></c></row>"
        "<row r=\"5\"><c r=\"C5\" t=\"inlineStr\"><is><t>   </t></is></c></row>"
        "<row r=\"6\"><c r=\"E6\"><v>6281000000018</v></c></row>");
    const auto rows = spreadsheetRowsOfWorkbook(bytes);
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, (Rows{{"", "", "كود", "اسم الصنف", ""}, {"", "", "", "", "6281000000018"}}));
    // The second sheet by its name; a name the workbook lacks gives none.
    EXPECT_EQ(*spreadsheetRowsOfWorkbook(bytes, "Other"), (Rows{{"x"}}));
    EXPECT_FALSE(spreadsheetRowsOfWorkbook(bytes, "other"));
    // A sheet without cells gives no rows.
    EXPECT_EQ(*spreadsheetRowsOfWorkbook(workbookWithSheet("")), Rows{});
}

// Script libraries save a formula they did not compute with an empty stored value (<v></v>): that is no result,
// read as the mark a missing <v> reads as; a text formula's empty value is a stored empty text.
TEST(SpreadsheetWorkbook, AFormulaWithAnEmptyStoredValueHasNoResult) {
    struct Case {
        const char* cell;
        bool noResult;
        const char* text;  // when it has one
    };
    const Case cases[] = {
        {"<c r=\"A1\"><f>5*2</f><v></v></c>", true, ""},
        {"<c r=\"A1\"><f>5*2</f><v/></c>", true, ""},
        {"<c r=\"A1\"><f>5*2</f></c>", true, ""},
        {"<c r=\"A1\" t=\"n\"><f>5*2</f><v></v></c>", true, ""},
        {"<c r=\"A1\" t=\"b\"><f>1=1</f><v></v></c>", true, ""},
        {"<c r=\"A1\" t=\"e\"><f>1/0</f><v></v></c>", true, ""},
        {"<c r=\"A1\" t=\"str\"><f>B1&amp;\"\"</f><v></v></c>", false, ""},
        {"<c r=\"A1\" t=\"str\"><f>B1&amp;\"x\"</f><v>x</v></c>", false, "x"},
        {"<c r=\"A1\"><f>5*2</f><v>10</v></c>", false, "10"},
        // A blank stored value is no result either.
        {"<c r=\"A1\"><f>5*2</f><v> </v></c>", true, ""},
        {"<c r=\"A1\" t=\"n\"><f>5*2</f><v>\n\t </v></c>", true, ""},
        {"<c r=\"A1\" t=\"str\"><f>\" \"</f><v> </v></c>", false, ""},
    };
    for (const Case& c : cases) {
        const auto rows = spreadsheetRowsOfWorkbook(workbookWithSheet(std::string("<row r=\"1\">") + c.cell + "<c r=\"B1\"><v>1</v></c></row>"));
        ASSERT_TRUE(rows) << c.cell;
        ASSERT_EQ(rows->size(), 1u) << c.cell;
        EXPECT_EQ(isUnstoredFormulaText((*rows)[0][0]), c.noResult) << c.cell;
        if (!c.noResult) EXPECT_EQ((*rows)[0][0], c.text) << c.cell;
        if (c.noResult) {
            try {
                refuseUnstoredFormulas(*rows);
                ADD_FAILURE() << c.cell << " not refused";
            } catch (const SpreadsheetError& e) {
                EXPECT_EQ(std::string(e.what()), "الخانة A1: " + std::string(kFormulaWithoutResult)) << c.cell;
            }
        }
    }
}

// A number cell stores a number as a spreadsheet program writes one (blanks XML allows around it aside), a
// boolean 0 or 1: any other stored value (empty, a blank, a word, a decimal comma) refuses the workbook naming
// the cell, never reads as a blank or as a text, whichever way the workbook is read.
TEST(SpreadsheetWorkbook, ANumberCellWhoseStoredValueIsNoNumberIsRefusedNamingIt) {
    struct Case {
        const char* cell;  // in C2
        const char* text;  // what it reads as; none when refused
    };
    const Case cases[] = {
        {"<c r=\"C2\"><v> </v></c>", nullptr},
        {"<c r=\"C2\"><v></v></c>", nullptr},
        {"<c r=\"C2\"><v/></c>", nullptr},
        {"<c r=\"C2\" t=\"n\"><v> </v></c>", nullptr},
        {"<c r=\"C2\"><v>ten</v></c>", nullptr},
        {"<c r=\"C2\"><v>1,5</v></c>", nullptr},
        {"<c r=\"C2\"><v>nan</v></c>", nullptr},
        {"<c r=\"C2\"><f>A1&amp;\"x\"</f><v>1x</v></c>", nullptr},
        {"<c r=\"C2\" t=\"b\"><v> </v></c>", nullptr},
        {"<c r=\"C2\" t=\"b\"><v>2</v></c>", nullptr},
        {"<c r=\"C2\" t=\"e\"><v> </v></c>", nullptr},
        {"<c r=\"C2\" t=\"e\"><v>#N/A</v></c>", "#N/A"},
        {"<c r=\"C2\"><v>10</v></c>", "10"},
        {"<c r=\"C2\"><v> 10.5\n</v></c>", "10.5"},
        {"<c r=\"C2\"><v>-1.5E+3</v></c>", "-1500"},
        {"<c r=\"C2\" t=\"b\"><v>1</v></c>", "TRUE"},
        {"<c r=\"C2\" s=\"0\"/>", ""},
        {"<c r=\"C2\" t=\"inlineStr\"><is><t> </t></is></c>", ""},
    };
    const std::string refusal = "الخانة C2: " + std::string(kStoredValueNotANumber);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        const std::string bytes =
            workbookWithSheet(std::string("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c>") +
                              c.cell + "</row>");
        if (c.text) {
            const auto rows = spreadsheetRowsOfWorkbook(bytes);
            ASSERT_TRUE(rows);
            ASSERT_EQ(rows->size(), 2u);
            EXPECT_EQ(rows->at(1).size() > 2 ? rows->at(1)[2] : std::string(), c.text);
            continue;
        }
        try {
            spreadsheetRowsOfWorkbook(bytes);
            ADD_FAILURE() << "read";
        } catch (const SpreadsheetError& e) {
            EXPECT_EQ(std::string(e.what()), refusal);
            EXPECT_FALSE(e.overLimit());
        }
        // The cells themselves, read whole or row by row, are refused the same way.
        XlsxWorkbook book(bytes);
        try {
            book.readSheet(0);
            ADD_FAILURE() << "read whole";
        } catch (const WorkbookError& e) {
            EXPECT_TRUE(e.namesCell());
            EXPECT_EQ(std::string(e.what()), refusal);
        }
        std::size_t handed = 0;
        EXPECT_THROW(book.forEachRow(0, [&](std::size_t, XlsxRow&&) { ++handed; }), WorkbookError);
        EXPECT_EQ(handed, 1u) << "the row before it only";
    }
}

TEST(SpreadsheetWorkbook, NumbersDatesBooleansAndFormulas) {
    const std::string styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/><numFmt numFmtId=\"165\" formatCode=\"&quot;day &quot;0\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"[Red]0.00\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/>"
        "<xf numFmtId=\"4\"/></cellXfs></styleSheet>";
    const std::string bytes = workbookWithSheet(
        "<row r=\"1\"><c r=\"A1\"><v>10</v></c><c r=\"B1\"><v>10.5</v></c><c r=\"C1\"><v>6.281000000018E12</v></c>"
        "<c r=\"D1\"><v>1e-7</v></c><c r=\"E1\"><v>-0</v></c><c r=\"F1\" s=\"5\"><v>1234.5</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45292</v></c><c r=\"B2\" s=\"2\"><v>45292.75</v></c><c r=\"C2\" s=\"3\"><v>45292</v></c>"
        "<c r=\"D2\" s=\"4\"><v>7</v></c><c r=\"E2\" s=\"1\"><v>60</v></c><c r=\"F2\" s=\"1\"><v>61</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"b\"><v>1</v></c><c r=\"B3\" t=\"e\"><v>#DIV/0!</v></c>"
        "<c r=\"C3\"><f>1+1</f><v>2</v></c><c r=\"D3\" t=\"str\"><f>A1&amp;\"x\"</f><v>10x</v></c></row>",
        styles);
    const auto rows = spreadsheetRowsOfWorkbook(bytes);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0], (std::vector<std::string>{"10", "10.5", "6281000000018", "0.0000001", "0", "1234.5"}));
    EXPECT_EQ((*rows)[1], (std::vector<std::string>{"2024-01-01", "2024-01-01", "45292", "7", "1900-02-29", "1900-03-01"}));
    EXPECT_EQ((*rows)[2], (std::vector<std::string>{"TRUE", "#DIV/0!", "2", "10x", "", ""}));

    // Formulas are flagged with the value the writer stored; nothing is evaluated.
    XlsxWorkbook book(bytes);
    const auto cells = book.readSheet(0);
    EXPECT_TRUE(cells[2][2].formula);
    EXPECT_DOUBLE_EQ(cells[2][2].number, 2);
    EXPECT_FALSE(cells[2][0].formula);

    // The 1904 calendar counts from 1904-01-01.
    const std::string mac = workbookWithSheet("<row><c s=\"1\"><v>0</v></c><c s=\"1\"><v>366</v></c></row>", styles,
                                              "<workbookPr date1904=\"1\"/>");
    EXPECT_EQ(*spreadsheetRowsOfWorkbook(mac), (Rows{{"1904-01-01", "1905-01-01"}}));
    EXPECT_EQ(serialDateText(1), "1900-01-01");
    EXPECT_EQ(serialDateText(2958465), "9999-12-31");
    EXPECT_FALSE(serialDateText(2958466));
    EXPECT_FALSE(serialDateText(0));
}

TEST(SpreadsheetWorkbook, AnExportedWorkbookReadsBackAsItsTexts) {
    ExcelRowsExport table;
    table.title = "عملاء";
    table.headers = {"الرمز", "الاسم", "الرصيد"};
    table.rows = {{"C1", "=cmd|' /C calc'!A0", "1,250.75"}, {"C2", "مؤسسة النور", "12"}};
    const auto bytes = encodeWorkbookRtl(rowsExportWorkbook(table));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*spreadsheetRowsOfWorkbook(*bytes),
              (Rows{{"الرمز", "الاسم", "الرصيد"}, {"C1", "=cmd|' /C calc'!A0", "1250.75"}, {"C2", "مؤسسة النور", "12"}}));
}

TEST(SpreadsheetFiles, TheBranchFollowsTheNameAndMissingFilesFail) {
    testing::TempFolder folder;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder.file(name), std::ios::binary) << bytes;
        return folder.path() / name;
    };
    EXPECT_EQ(readSpreadsheetRows(write("عملاء.CSV", "a;b\n")), (Rows{{"a", "b"}}));
    const std::string workbook = workbookWithSheet("<row><c t=\"inlineStr\"><is><t>x</t></is></c></row>");
    EXPECT_EQ(readSpreadsheetRows(write("book.xlsx", workbook)), (Rows{{"x"}}));
    EXPECT_EQ(readSpreadsheetRows(write("book.XLS", workbook)), (Rows{{"x"}}));
    const auto failure = [](const std::filesystem::path& path) -> std::string {
        try {
            readSpreadsheetRows(path);
        } catch (const SpreadsheetError& e) {
            return e.what();
        }
        return "read";
    };
    EXPECT_EQ(failure(write("list.txt", "a,b\n")), kSpreadsheetDamaged) << "a .txt file is read as a workbook";
    EXPECT_EQ(failure(folder.path() / "missing.xlsx"), kSpreadsheetUnopenable);
    EXPECT_EQ(failure(folder.path()), kSpreadsheetUnopenable);
    const auto big = write("big.csv", "a");
    std::filesystem::resize_file(big, (50u << 20) + 1);
    EXPECT_EQ(failure(big), kSpreadsheetTooLarge);
    EXPECT_EQ(failure(write("empty.xlsx", zipPackage({{"xl/workbook.xml", "<workbook><sheets/></workbook>"}}))),
              kSpreadsheetDamaged);
}

// A zip of one entry whose deflated data inflates to `count` × `chunk` spaces while its headers declare
// `declared` bytes: a bomb that the archive's own sizes do not give away.
std::string lyingBomb(const std::string& name, std::size_t chunk, std::size_t count, std::uint32_t declared) {
    const std::string spaces(chunk, ' ');
    std::string data;
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string block(chunk, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(spaces.data()));
    z.avail_in = uInt(chunk);
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = uInt(block.size());
    deflate(&z, Z_FULL_FLUSH);  // byte-aligned and independent of what came before: the block can repeat
    block.resize(block.size() - z.avail_out);
    deflateEnd(&z);
    for (std::size_t i = 0; i < count; ++i) data += block;
    data += std::string("\x03\x00", 2);  // a final empty fixed block
    uLong crc = ::crc32(0, reinterpret_cast<const Bytef*>(spaces.data()), uInt(chunk));
    uLong total = crc;
    for (std::size_t i = 1; i < count; ++i) total = crc32_combine(total, crc, z_off_t(chunk));
    const auto u16 = [](std::string& s, unsigned v) { s += char(v & 0xFF), s += char((v >> 8) & 0xFF); };
    const auto u32 = [&](std::string& s, std::uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
    std::string zip;
    u32(zip, 0x04034b50), u16(zip, 20), u16(zip, 0), u16(zip, 8), u16(zip, 0), u16(zip, 0x21);
    u32(zip, std::uint32_t(total)), u32(zip, std::uint32_t(data.size())), u32(zip, declared);
    u16(zip, unsigned(name.size())), u16(zip, 0);
    zip += name + data;
    const std::size_t central = zip.size();
    u32(zip, 0x02014b50), u16(zip, 20), u16(zip, 20), u16(zip, 0), u16(zip, 8), u16(zip, 0), u16(zip, 0x21);
    u32(zip, std::uint32_t(total)), u32(zip, std::uint32_t(data.size())), u32(zip, declared);
    u16(zip, unsigned(name.size())), u16(zip, 0), u16(zip, 0), u16(zip, 0), u16(zip, 0), u32(zip, 0), u32(zip, 0);
    zip += name;
    const std::size_t centralSize = zip.size() - central;
    u32(zip, 0x06054b50), u16(zip, 0), u16(zip, 0), u16(zip, 1), u16(zip, 1);
    u32(zip, std::uint32_t(centralSize)), u32(zip, std::uint32_t(central)), u16(zip, 0);
    return zip;
}

TEST(SpreadsheetBounds, HostileWorkbooksAreRefusedAtTheirCaps) {
    // 1 GB of spaces behind a declared size of 1 000 bytes, as the workbook part itself.
    const std::string bomb = lyingBomb("xl/workbook.xml", 1u << 20, 1024, 1000);
    ASSERT_LT(bomb.size(), 4u << 20);

    std::string twoMillion;
    twoMillion.reserve(40u << 20);
    for (int r = 1; r <= 20000; ++r) {
        twoMillion += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < 100; ++c) twoMillion += "<c><v>1</v></c>";
        twoMillion += "</row>";
    }
    const std::string column20000 = "<row r=\"1\"><c r=\"" + testing::columnName(19999) + "1\"><v>1</v></c></row>";
    const std::string longCell = "<row><c t=\"inlineStr\"><is><t>" + std::string(32768, 'x') + "</t></is></c></row>";
    const std::string justFits = "<row><c t=\"inlineStr\"><is><t>" + std::string(32767, 'x') + "</t></is></c></row>";
    // A block of 1 000 rows whose last column is the 1 001st: over a million cells once anchored at A1.
    std::string wideBlock;
    for (int r = 1; r <= 1000; ++r) wideBlock += "<row r=\"" + std::to_string(r) + "\"><c r=\"ALM" + std::to_string(r) + "\"><v>1</v></c></row>";
    // Each read in one pass: searched again from its start at every chunk, the 30 MB cell took a minute
    // and more, and so did the shared string of two million runs (with half a gigabyte of tree).
    const std::string hugeCell = "<row><c t=\"inlineStr\"><is><t>" + std::string(30u << 20, 'x') + "</t></is></c></row>";
    std::vector<ZipPart> runParts = workbookParts({{"S", {{"x"}}}});
    for (ZipPart& part : runParts) {
        if (part.name != "xl/sharedStrings.xml") continue;
        std::string runs;
        runs.reserve(16u * 2000000);
        for (int i = 0; i < 2000000; ++i) runs += "<r><t>x</t></r>";
        part.content = "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si>" +
                       runs + "</si></sst>";
    }
    std::vector<ZipPart> entityParts = workbookParts({{"S", {{"x"}}}});
    entityParts[0].content =
        "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData></worksheet>";

    const struct {
        const char* what;
        std::string bytes;
        std::string_view text;
    } cases[] = {
        {"a part inflating to 1 GB", bomb, kSpreadsheetTooLarge},
        {"2 000 000 cells", workbookWithSheet(twoMillion), kSpreadsheetTooLarge},
        {"a cell in column 20 000", workbookWithSheet(column20000), kSpreadsheetTooLarge},
        {"a cell of 32 768 characters", workbookWithSheet(longCell), kSpreadsheetTooLarge},
        {"a cell of 30 MB", workbookWithSheet(hugeCell), kSpreadsheetTooLarge},
        {"a shared string of two million runs", zipPackage(runParts), kSpreadsheetTooLarge},
        {"a block over a million cells", workbookWithSheet(wideBlock), kSpreadsheetTooLarge},
        // One cell, but the block from A1 to it is the whole sheet: 1 048 576 rows of 16 384 columns.
        {"a single cell at XFD1048576", workbookWithSheet("<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>"),
         kSpreadsheetTooLarge},
        {"a cell that is not UTF-8", workbookWithSheet("<row><c t=\"inlineStr\"><is><t>caf\xE9</t></is></c></row>"),
         kSpreadsheetDamaged},
        {"an entity document type", zipPackage(entityParts), kSpreadsheetDamaged},
        {"plain text", "C001,5\n", kSpreadsheetDamaged},
        {"an old binary workbook (.xls)", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'),
         kSpreadsheetOldExcel},
        {"a file over 50 MB", std::string((50u << 20) + 1, 'P'), kSpreadsheetTooLarge},
    };
    for (const auto& c : cases) {
        try {
            spreadsheetRowsOfWorkbook(c.bytes);
            ADD_FAILURE() << c.what << ": read";
        } catch (const SpreadsheetError& e) {
            EXPECT_EQ(std::string(e.what()), c.text) << c.what << " (" << e.detail() << ")";
            EXPECT_EQ(e.overLimit(), c.text == kSpreadsheetTooLarge) << c.what;
        }
    }
    EXPECT_EQ((*spreadsheetRowsOfWorkbook(workbookWithSheet(justFits)))[0][0].size(), 32767u);
    // A block at the edge of the limit: 1 000 rows down to row 1 000, 1 000 columns wide.
    std::string fullBlock;
    for (int r = 1; r <= 1000; ++r) fullBlock += "<row r=\"" + std::to_string(r) + "\"><c r=\"ALL" + std::to_string(r) + "\"><v>1</v></c></row>";
    const auto rows = spreadsheetRowsOfWorkbook(workbookWithSheet(fullBlock));
    ASSERT_EQ(rows->size(), 1000u);
    EXPECT_EQ((*rows)[999].size(), 1000u);
}

TEST(SpreadsheetBounds, EncryptedEntriesAreRefused) {
    testing::TempFolder folder;
    const std::string path = folder.file("locked.xlsx");
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(archive);
    const std::vector<ZipPart> parts = workbookParts({{"S", {{"secret"}}}});
    for (const ZipPart& p : parts) {
        zip_source_t* source = zip_source_buffer(archive, p.content.data(), p.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, p.name.c_str(), source, ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0);
        if (zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_256, "password") != 0) {
            zip_discard(archive);
            GTEST_SKIP() << "this libzip writes no encrypted entries";
        }
    }
    ASSERT_EQ(zip_close(archive), 0);
    try {
        readSpreadsheetRows(path);
        ADD_FAILURE() << "read";
    } catch (const SpreadsheetError& e) {
        EXPECT_EQ(std::string(e.what()), kSpreadsheetDamaged) << e.detail();
    }
}

}  // namespace
}  // namespace tesvar
