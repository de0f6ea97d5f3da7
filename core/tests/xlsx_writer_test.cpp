// The workbook writer: number cells only from formatted amounts, sheet and file names cleaned, the sheet views
// marked right to left by the scanner with every other byte kept, the report export's rows and widths, and
// texts that look like formulas written as strings. Produced files are unzipped and read as plain XML.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>

#include "core/errors/errors.h"
#include "core/files/app_folders.h"
#include "core/files/xlsx_reader.h"
#include "core/files/xlsx_writer.h"
#include "core/testing/workbook_files.h"

namespace tesvar {
namespace {

using testing::ZipPart;
using testing::zipPackage;

// The entries of a package in order, with their inflated bytes.
std::vector<ZipPart> entriesOf(const std::string& package) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads straight from package, which has to
    // outlive the archive.
    zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
    // Once the open succeeds the archive owns the source, so the source is not freed separately.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) throw std::runtime_error("not a zip");
    std::vector<ZipPart> out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        // The name belongs to the archive, so it is copied into the part before the archive is
        // closed.
        ZipPart part{zip_get_name(archive, zip_uint64_t(i), 0), {}};
        zip_file_t* f = zip_fopen_index(archive, zip_uint64_t(i), 0);
        char buffer[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) part.content.append(buffer, std::size_t(n));
        zip_fclose(f);
        out.push_back(std::move(part));
    }
    // Closes the archive without writing anything and frees the source with it.
    zip_discard(archive);
    return out;
}

// Returns one entry's bytes, or an empty string when there is none of that name. A test that looks
// for something absent must first check that the result is not empty, or a missing part would
// pass.
std::string entry(const std::string& package, const std::string& name) {
    for (const auto& p : entriesOf(package))
        if (p.name == name) return p.content;
    return {};
}

TEST(ExcelCells, OnlyFormattedAmountsBecomeNumbers) {
    // A number needs a decimal point with digits on both sides. Whole numbers such as "12" and
    // "1,234" stay text, and so do Arabic digits. Commas are dropped without checking the
    // grouping: "1,2,3.4" gives 123.4.
    const struct {
        const char* text;
        bool number;
        double value;
    } cases[] = {
        {"-1,234.50", true, -1234.5},
        {" 12.50 ", true, 12.5},
        {"1,2,3.4", true, 123.4},
        {"0.00", true, 0},
        {"1,234", false, 0},
        {"12", false, 0},
        {"12.5%", false, 0},
        {"٣٫٥", false, 0},
        {"١٢.٥٠", false, 0},
        {"abc", false, 0},
        {"12.", false, 0},
        {".5", false, 0},
        {"--1.5", false, 0},
        {"=1+1", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        const ExcelCell cell = excelCellFor(c.text);
        EXPECT_EQ(cell.isNumber, c.number) << c.text;
        if (c.number) EXPECT_DOUBLE_EQ(cell.number, c.value) << c.text;
        else EXPECT_EQ(cell.text, c.text) << "a text cell keeps the untrimmed text";
    }
}

TEST(ExcelNames, SheetAndFileNamesAreCleaned) {
    // Each forbidden character becomes one space and spaces inside are not merged: the colon and
    // the space after it leave two, the slash leaves one.
    EXPECT_EQ(safeSheetName("أ: ب/ج"), "أ  ب ج");
    // At the ends the replaced characters are trimmed away along with the real spaces.
    EXPECT_EQ(safeSheetName("  [تقرير]*?  "), "تقرير");
    // Cut by characters after trimming: 40 Arabic letters give 31 letters, never half a letter.
    std::string long40, first31;
    for (int i = 0; i < 40; ++i) long40 += "ب";
    for (int i = 0; i < 31; ++i) first31 += "ب";
    // The two leading spaces must not use up any of the 31 places, the longest sheet name Excel
    // takes. Each of these letters is two bytes, so the result is 62 bytes long.
    EXPECT_EQ(safeSheetName("  " + long40), first31);
    EXPECT_EQ(safeExportFileName("كشف \"حساب\" <عميل>|1:2"), "كشف  حساب   عميل  1 2");
    std::string long80(80, 'x');
    // File names are not cut at 31 as sheet names are: all 80 characters stay.
    EXPECT_EQ(safeExportFileName(long80), long80);
    // The slash in the title is cleaned before the date and the extension are added, so it cannot
    // act as a folder separator.
    EXPECT_EQ(suggestedExcelFileName("ميزان/المراجعة", "2026-12-16"), "ميزان المراجعة-2026-12-16.xlsx");
}

TEST(ExcelSheetViews, TheScannerMarksOnlySheetViewTagsWithoutADirection) {
    // The attribute goes right after the tag name, before whatever follows. A tag that states a
    // direction is left alone, even when it says "0". The name must match in case and end there,
    // so sheetViewx is passed over. An unfinished tag is marked once a space follows the name, but
    // a bare "<sheetView" at the end of the input is not.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>",
         "<sheetViews><sheetView rightToLeft=\"1\" workbookViewId=\"0\"/></sheetViews>"},
        {"<sheetView rightToLeft=\"0\" workbookViewId=\"0\"/>", "<sheetView rightToLeft=\"0\" workbookViewId=\"0\"/>"},
        {"<sheetView/>", "<sheetView rightToLeft=\"1\"/>"},
        {"<sheetView>", "<sheetView rightToLeft=\"1\">"},
        {"<sheetView\n\ttabSelected=\"1\">", "<sheetView rightToLeft=\"1\"\n\ttabSelected=\"1\">"},
        {"<sheetViewx a=\"1\"/>", "<sheetViewx a=\"1\"/>"},
        {"<SheetView a=\"1\"/>", "<SheetView a=\"1\"/>"},
        {"<sheetView a=\"1\"/><sheetView rightToLeft=\"1\"/><sheetView b=\"2\"/>",
         "<sheetView rightToLeft=\"1\" a=\"1\"/><sheetView rightToLeft=\"1\"/><sheetView rightToLeft=\"1\" b=\"2\"/>"},
        {"<sheetView a=\"1\"", "<sheetView rightToLeft=\"1\" a=\"1\""},
        {"<sheetView", "<sheetView"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(sheetViewsRightToLeft(c.in), c.out) << c.in;
}

TEST(ExcelSheetViews, TheRepackKeepsOrderAndEveryOtherByte) {
    const std::string sheet = "<worksheet><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetData/></worksheet>";
    // This part and the styles hold a sheetView tag as well, so the test shows that the choice is
    // made by the part's path and not by its content. The last part is not UTF-8, which is no
    // error outside the worksheets.
    const std::string rels = "<Relationships><sheetView workbookViewId=\"0\"/></Relationships>";
    const std::vector<ZipPart> parts = {{"[Content_Types].xml", "<Types/>"},
                                        {"xl/worksheets/sheet1.xml", sheet},
                                        {"xl/worksheets/_rels/sheet1.xml.rels", rels},
                                        {"xl/styles.xml", "<styleSheet><sheetView a=\"1\"/></styleSheet>"},
                                        {"docProps/app.xml", std::string("\xFF\xFE binary", 9)}};
    // Going through the list by index checks the order of the entries together with their names
    // and bytes.
    const std::vector<ZipPart> out = entriesOf(markSheetViewsRightToLeft(zipPackage(parts)));
    ASSERT_EQ(out.size(), parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(out[i].name, parts[i].name);
        if (parts[i].name == "xl/worksheets/sheet1.xml")
            EXPECT_EQ(out[i].content, "<worksheet><sheetViews><sheetView rightToLeft=\"1\" workbookViewId=\"0\"/></sheetViews>"
                                      "<sheetData/></worksheet>");
        else
            EXPECT_EQ(out[i].content, parts[i].content) << parts[i].name << " must stay byte for byte";
    }
    // Sheet views that state their direction already leave the package as it is.
    const std::string marked = zipPackage({{"xl/worksheets/sheet1.xml", "<sheetView rightToLeft=\"1\"/>"}, {"b", "x"}});
    // The whole packages are compared here, not their entries, so even the compressed bytes must
    // come back unchanged.
    EXPECT_EQ(markSheetViewsRightToLeft(marked), marked);
    // A worksheet part that is not UTF-8 is an error, not a silently changed file.
    EXPECT_THROW(markSheetViewsRightToLeft(zipPackage({{"xl/worksheets/sheet1.xml", "<sheetView a=\"\xC3\x28\"/>"}})),
                 std::runtime_error);
    EXPECT_THROW(markSheetViewsRightToLeft("not a zip"), std::runtime_error);
}

TEST(ExcelExport, RowsLeadingLinesTotalsAndWidths) {
    ExcelRowsExport table;
    table.title = "ميزان: المراجعة";
    table.leadingLines = {{"الفترة", "2026-01-01 — 2026-12-31"}, {"المستوى", "3"}};
    table.headers = {"رقم", "الحساب", "الرصيد"};
    table.rows = {{"1", "الصندوق", "-1,234.50"}, {"2", std::string(70, 'x'), "12"}};
    table.totalsRow = std::vector<std::string>{"", "الإجمالي", "1,000.00"};
    const ExcelWorkbook book = rowsExportWorkbook(table);
    // The title becomes the sheet name through the same cleaning, so its colon turns into a second
    // space.
    ASSERT_EQ(book.sheetNames(), std::vector<std::string>{"ميزان  المراجعة"});
    const ExcelSheet& s = book.sheets()[0];
    EXPECT_TRUE(s.rightToLeft);
    // Two leading lines, a blank row, the headers, two data rows, a blank row and the totals make
    // eight. A blank row is one cell of empty text, not a row without cells.
    ASSERT_EQ(s.rows.size(), 8u);
    EXPECT_EQ(s.rows[0], (std::vector<ExcelCell>{ExcelCell::ofText("الفترة"), ExcelCell::ofText("2026-01-01 — 2026-12-31")}));
    EXPECT_EQ(s.rows[2], std::vector<ExcelCell>{ExcelCell::ofText("")});
    EXPECT_EQ(s.rows[3][0], ExcelCell::ofText("رقم"));
    EXPECT_EQ(s.rows[4][2], ExcelCell::ofNumber(-1234.5));
    // An amount without decimals stays text even in a column whose other cells are numbers.
    EXPECT_EQ(s.rows[5][2], ExcelCell::ofText("12"));
    EXPECT_EQ(s.rows[6], std::vector<ExcelCell>{ExcelCell::ofText("")});
    EXPECT_EQ(s.rows[7][2], ExcelCell::ofNumber(1000));
    // "رقم" (3) over "1", "2": 8; 70 characters: 60; "الرصيد" (6) over "-1,234.50" (9): 13.
    EXPECT_EQ(s.columnWidths, (std::vector<double>{8, 60, 13}));

    ExcelRowsExport plain;
    plain.title = "t";
    plain.headers = {"a"};
    plain.rows = {{"x"}};
    plain.totalsRow = std::vector<std::string>{};
    // The workbook is kept in a variable because p refers to a sheet inside it.
    const ExcelWorkbook plainBook = rowsExportWorkbook(plain);
    const ExcelSheet& p = plainBook.sheets()[0];
    // Without leading lines there is no blank row above the headers either.
    ASSERT_EQ(p.rows.size(), 2u) << "headers in row 1, and an empty totals list adds nothing";
    EXPECT_EQ(p.rows[0][0], ExcelCell::ofText("a"));
}

TEST(ExcelExport, TheEncodedFileHoldsStringsNeverFormulasAndReadsRightToLeft) {
    ExcelRowsExport table;
    table.title = "أصناف";
    table.headers = {"الاسم", "الكمية", "ملاحظة"};
    // The texts start with the signs that a spreadsheet may take for a formula. "-1,234.50" starts
    // with one too, but it is a formatted amount and has to become a number.
    table.rows = {{"=1+1", "-1,234.50", "@SUM(A1)"}, {"-5", "+7", "=HYPERLINK(\"http://x\")"}};
    const auto bytes = encodeWorkbookRtl(rowsExportWorkbook(table));
    ASSERT_TRUE(bytes);
    const std::string sheet = entry(*bytes, "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(sheet.empty());
    // A formula would be an f element, with or without attributes, so both spellings are searched
    // for.
    EXPECT_EQ(sheet.find("<f>"), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("<f "), std::string::npos);
    EXPECT_NE(sheet.find("<sheetView rightToLeft=\"1\""), std::string::npos) << sheet;
    // The stored value has neither the grouping comma nor the trailing zero of the text.
    EXPECT_NE(sheet.find("<v>-1234.5</v>"), std::string::npos) << "the amount is a number cell";
    EXPECT_NE(entry(*bytes, "xl/workbook.xml").find("<sheet name=\"أصناف\""), std::string::npos);

    // Read back: every formula-looking text is the same text.
    XlsxWorkbook book(*bytes);
    ASSERT_EQ(book.sheetCount(), 1u);
    const auto rows = book.readSheet(0);
    ASSERT_EQ(rows.size(), 3u);
    // Row 0 holds the headers, so the data starts at index 1.
    EXPECT_EQ(rows[1][0].text, "=1+1");
    EXPECT_EQ(rows[1][0].kind, XlsxCell::Kind::text);
    // Equal text alone would not settle it, so the flag is checked too: the cell must be a plain
    // string, not a formula.
    EXPECT_FALSE(rows[1][0].formula);
    EXPECT_EQ(rows[1][2].text, "@SUM(A1)");
    EXPECT_EQ(rows[2][0].text, "-5");
    EXPECT_EQ(rows[2][0].kind, XlsxCell::Kind::text);
    EXPECT_EQ(rows[2][2].text, "=HYPERLINK(\"http://x\")");
    EXPECT_DOUBLE_EQ(rows[1][1].number, -1234.5);

    // Nothing of the work is left in the private folder.
    for (const auto& e : std::filesystem::directory_iterator(privateTempFolder()))
        EXPECT_FALSE(e.path().filename().string().starts_with("workbook-")) << e.path();
}

TEST(ExcelExport, NothingToEncodeAndNamesTheWriterRefuses) {
    // A workbook without sheets gives an empty result and does not throw, so callers have to test
    // the result before using it.
    EXPECT_FALSE(encodeWorkbookRtl(ExcelWorkbook{}));
    ExcelWorkbook bad;
    bad.sheet("a:b");  // only safeSheetName makes names the writer takes
    // The name is taken without complaint when the sheet is added; the refusal comes at encoding
    // time, as a DbException.
    EXPECT_THROW(encodeWorkbookRtl(bad), DbException);
    ExcelWorkbook book;
    book.sheet("one");
    book.sheet("two");
    book.removeSheet("one");
    EXPECT_EQ(book.sheetNames(), std::vector<std::string>{"two"});
    // Comparing addresses shows that no second sheet was made. With "one" removed, "two" has moved
    // up to index 0.
    EXPECT_EQ(&book.sheet("two"), &book.sheets()[0]) << "a sheet by name is the existing one";
}

}  // namespace
}  // namespace tesvar
