// The positions workbook: exported and read back unchanged, hand-edited files with every kind of mistake
// (each reported, all at once, the template untouched), and the value readers of its cells.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/files/xlsx_reader.h"
#include "core/testing/temp_folder.h"
#include "core/testing/workbook_files.h"
#include "printing/layout/page_geometry.h"
#include "printing/overlay/positions_workbook.h"
#include "printing/templates/overlay_positions.h"

namespace tesvar {
namespace {

using testing::FixtureCell;
using testing::FixtureRow;
using testing::FixtureSheet;

// Gives the tests their common starting point: a custom 241 × 140 mm pre-printed template with
// every seeded position. The paper size is set before seedOverlayPositions runs, because the seeds
// are fitted to the width of the sheet, as the A4 test below relies on. Cases that leave out the
// settings sheet are checked against this 241 mm.
PrintTemplate starterBook() {
    PrintTemplate t = makePrintTemplate("دفتر", "invoice", PaperSize::custom);
    t.setOption("paper_w_mm", 241);
    t.setOption("paper_h_mm", 140);
    t.setOption("pre_printed", true);
    seedOverlayPositions(t);
    return t;
}

// Builds a number cell from its stored text instead of a double, so a case can also store
// something that is no number, as n(" ") does. A value meant to be read as text is written as a
// plain string instead.
FixtureCell n(const std::string& stored) { return FixtureCell::num(stored); }

// The column order fixes the cell addresses the cases use: in a sheet from handMade, x is column D
// and the width column F. The export has an eighth column, which this header leaves out, and such
// files still import.
const FixtureRow kFieldHeader = {"المفتاح", "الحقل", "يُطبع", "من اليسار (مم)", "من الأعلى (مم)", "العرض (مم)", "المحاذاة"};
// Here the key stands last and the value in the middle, so a settings row reads {label, value,
// key}. The header takes row 1, which makes the first setting row 2 in the expected messages.
const FixtureRow kSettingHeader = {"الإعداد", "القيمة", "المفتاح"};

// A hand-made workbook: the fields sheet with its header in row 3 (as exported) and the given settings.
std::string handMade(std::vector<FixtureRow> fieldRows, std::optional<std::vector<FixtureRow>> settingRows = std::nullopt,
                     std::string_view formulaCell = {}) {
    // Two filler rows push the header to row 3, so the first field row is row 4. The row numbers
    // in the expected errors count from there.
    std::vector<FixtureRow> fields = {{"تعليمات"}, {""}, kFieldHeader};
    for (FixtureRow& r : fieldRows) fields.push_back(std::move(r));
    std::vector<FixtureSheet> sheets = {{"الحقول", fields}};
    // nullopt leaves the settings sheet out of the file altogether, which is different from a
    // sheet holding only its header.
    if (settingRows) {
        std::vector<FixtureRow> rows = {kSettingHeader};
        for (FixtureRow& r : *settingRows) rows.push_back(std::move(r));
        sheets.push_back({"الإعدادات", rows});
    }
    std::vector<testing::ZipPart> parts = testing::workbookParts(sheets);
    // Turns one number cell into a formula by editing the sheet's XML after it is built. For D4
    // holding 150, the cell becomes a formula of 100+50 that still carries the stored value 150,
    // so the number itself is valid and only the formula can be the reason for a refusal.
    if (!formulaCell.empty())
        for (testing::ZipPart& p : parts)
            if (p.name == "xl/worksheets/sheet1.xml" || p.name == "xl/worksheets/sheet2.xml") {
                // The pattern expects the value straight after the address, with no other
                // attribute on the cell. A cell written differently is not found and the sheet
                // stays as it was.
                const std::string from = "<c r=\"" + std::string(formulaCell) + "\"><v>";
                const std::size_t at = p.content.find(from);
                if (at != std::string::npos) p.content.replace(at, from.size(), "<c r=\"" + std::string(formulaCell) + "\"><f>100+50</f><v>");
            }
    return testing::zipPackage(parts);
}

// Checks the exported sheets cell by cell, then imports the same bytes. The two options set first
// differ from the starter book, so an alignment and a print flag take part in the round trip as
// well.
TEST(PositionsWorkbook, TheStarterBookRoundTripsUnchanged) {
    PrintTemplate t = starterBook();
    t.setOption("ovl_a_doc_no", "center");
    t.setOption("ovl_on_doc_title", true);
    const std::string bytes = buildPositionsWorkbook(t);

    XlsxWorkbook book(bytes);
    ASSERT_EQ(book.sheetCount(), 2u);
    EXPECT_EQ(book.sheetName(0), "الحقول");
    EXPECT_EQ(book.sheetName(1), "الإعدادات");
    const std::vector<XlsxRow> rows = book.readSheet(0);
    // Two rows above the header, the header itself and 24 fields make 27. Together with the 8
    // settings checked below (9 rows less the header) they give the 32 rows the import counts.
    ASSERT_EQ(rows.size(), 27u);
    EXPECT_EQ(sheetCellText(&rows[2][0]), "المفتاح");
    EXPECT_EQ(sheetCellText(&rows[3][0]), "doc_no");
    EXPECT_EQ(sheetCellText(&rows[3][2]), "نعم");
    EXPECT_DOUBLE_EQ(rows[3][3].number, 150);
    EXPECT_EQ(sheetCellText(&rows[3][6]), "وسط");
    EXPECT_EQ(sheetCellText(&rows[3][7]), "BH10");
    EXPECT_EQ(sheetCellText(&rows[20][0]), "row_no");
    EXPECT_EQ(sheetCellText(&rows[20][4]), "");  // row columns have no y of their own
    EXPECT_EQ(sheetCellText(&rows[20][7]), "CJ17");
    EXPECT_EQ(sheetCellText(&rows[26][0]), "qr");
    EXPECT_EQ(sheetCellText(&rows[26][2]), "لا");
    EXPECT_EQ(sheetCellText(&rows[26][7]), "CB25");
    const std::vector<XlsxRow> settings = book.readSheet(1);
    ASSERT_EQ(settings.size(), 9u);
    EXPECT_EQ(sheetCellText(&settings[1][2]), "paper_w_mm");
    EXPECT_DOUBLE_EQ(settings[1][1].number, 241);
    EXPECT_DOUBLE_EQ(settings[3][1].number, 3.2);

    // The import works on a copy that already holds t's values, so equal values alone would prove
    // little. The count of 32 and ovl_cpi, which appears only through the import, show that the
    // file was really applied.
    PrintTemplate back = t;
    const PositionsImportResult r = importPositionsWorkbook(back, bytes);
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors.front());
    EXPECT_EQ(r.count, 32);
    EXPECT_EQ(back.paper, PaperSize::custom);
    // The fallbacks are given on t's side only: where t never stored an option, the imported
    // template must hold the default as an explicit value. That default is 200 for ovl_x_qr and 22
    // for the rest of the list.
    for (const std::string key : {"ovl_x_doc_no", "ovl_y_doc_no", "ovl_w_doc_no", "ovl_x_row_no", "ovl_rows_y", "ovl_x_qr", "ovl_qr_mm"})
        EXPECT_DOUBLE_EQ(back.getOptionNumber(key), t.getOptionNumber(key, key == "ovl_x_qr" ? 200 : 22)) << key;
    EXPECT_EQ(back.getOptionText("ovl_a_doc_no"), "center");
    EXPECT_TRUE(back.getOptionBool("ovl_on_doc_title"));
    EXPECT_TRUE(back.hasOption("ovl_cpi"));  // absent before, explicit now
    EXPECT_TRUE(back.getOptionBool("pre_printed"));
}

// Follows the paper kind through three imports: a file with the preset's own size keeps A4, a
// refused file changes nothing, and a different width turns the template into a custom one.
TEST(PositionsWorkbook, APresetPaperStaysAPresetWhenTheSizeIsItsOwn) {
    // An A4 template switched to pre-printed gets seeds shrunk to its 210 mm, so its own file reads back,
    // and the paper stays A4 (and with it the template's place as its family's default).
    PrintTemplate a4 = makePrintTemplate("a4", "invoice", PaperSize::a4, true);
    seedOverlayPositions(a4);
    PrintTemplate back = a4;
    const PositionsImportResult r = importPositionsWorkbook(back, buildPositionsWorkbook(a4));
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors.front());
    EXPECT_EQ(r.count, 32);
    EXPECT_EQ(back.paper, PaperSize::a4);

    // Without the shrunk seeds (positions measured for the 241 mm book) the 210 mm sheet refuses row_no.
    PrintTemplate unseeded = makePrintTemplate("a4", "invoice", PaperSize::a4);
    const std::string before = unseeded.options.dump();
    const PositionsImportResult refused = importPositionsWorkbook(unseeded, buildPositionsWorkbook(unseeded));
    EXPECT_EQ(refused.count, 0);
    ASSERT_FALSE(refused.errors.empty());
    // Row 21 of the file is index 20 of the exported rows, where row_no stands. Its 222 + 12 = 234
    // mm goes past the 210 mm sheet. The message is searched for in the list, since other fields
    // may be refused for the same reason.
    const std::string rowNo = "الصف 21 (م): يخرج عن عرض الورقة (210 مم) — من اليسار 222 + العرض 12";
    EXPECT_NE(std::find(refused.errors.begin(), refused.errors.end(), rowNo), refused.errors.end());
    EXPECT_EQ(unseeded.options.dump(), before);
    EXPECT_EQ(unseeded.paper, PaperSize::a4);

    // A size that differs by more than half a millimetre makes the paper custom.
    PrintTemplate shifted = a4;
    // The fields sheet holds nothing but its header here, so settings can be imported without a
    // single field row. 211 against 210 is a difference of 1 mm, above the half millimetre
    // allowed.
    const PositionsImportResult moved =
        importPositionsWorkbook(shifted, handMade({}, std::vector<FixtureRow>{{"عرض الورقة (مم)", n("211"), "paper_w_mm"}}));
    EXPECT_TRUE(moved.errors.empty());
    EXPECT_EQ(shifted.paper, PaperSize::custom);
    EXPECT_DOUBLE_EQ(paperWidthMm(shifted), 211);
    EXPECT_DOUBLE_EQ(paperHeightMm(shifted), 297);  // the height it had, not custom's default
}

// Runs a table of hand-made files, each against a fresh starter book. The expected errors are
// compared as whole lists, so their wording, number and order all count: settings errors come
// before field errors, and each group follows its row order.
TEST(PositionsWorkbook, EditedFilesAreReadOrRefusedWithTheirMessages) {
    struct Case {
        const char* what;
        std::vector<FixtureRow> fields;
        // nullopt builds a file without a settings sheet; the checks then use the sizes the
        // template already has.
        std::optional<std::vector<FixtureRow>> settings;
        // Address of the cell to turn into a formula, such as D4; empty for none.
        std::string formulaCell;
        std::vector<std::string> errors;  // empty: imported
        // Fields and settings taken together, so one field row and one setting row make 2. It is
        // compared only when no errors are expected.
        int count = 0;
    };
    // A field row reports its first mistake only, which the three code cases show. A side of 70
    // with a wrong alignment gives the alignment error; at x 206 the sum 276 passes 241 and gives
    // the edge error; at x 10 the sum 80 fits, so the limit of 60 for the side is what remains.
    // Different rows still report independently, as the case with duplicates does with five errors
    // from two sheets.
    const std::vector<Case> cases = {
        {"fields alone", {{"doc_no", "", "نعم", n("120"), n("30"), n("40"), "يسار"}, {"total", "", "", n("10"), n("112"), n("24"), ""}},
         std::nullopt, "", {}, 2},
        {"Arabic digits and the Arabic decimal point",
         {{"doc_no", "", "نعم", "٢٣٠", n("30"), n("11")}},
         std::vector<FixtureRow>{{"عرض الورقة (مم)", "٢٤١٫٥", "paper_w_mm"}}, "", {}, 2},
        {"the width of the same file is the check width",
         {{"doc_no", "", "نعم", n("230"), n("30"), n("40")}}, std::nullopt, "",
         {"الصف 4 (رقم الفاتورة): يخرج عن عرض الورقة (241 مم) — من اليسار 230 + العرض 40"}},
        {"row count out of range", {},
         std::vector<FixtureRow>{{"عدد السطور في الورقة", n("61"), "ovl_rows_n"}}, "",
         {"الإعدادات — الصف 2 (عدد السطور في الورقة): 61.0 خارج المقبول (1.0 – 60.0)"}},
        {"formula in x", {{"doc_no", "", "نعم", n("150"), n("30"), n("40")}}, std::nullopt, "D4",
         {"الصف 4 (رقم الفاتورة): «من اليسار (مم)» فيها صيغة — اكتب الرقم نفسه لا الصيغة"}},
        {"empty width", {{"doc_no", "", "نعم", n("150"), n("30"), ""}}, std::nullopt, "",
         {"الصف 4 (رقم الفاتورة): «العرض (مم)» ليس رقماً"}},
        // A number cell whose stored value is a blank is no empty cell: the file is refused naming it.
        {"width stored as a blank", {{"doc_no", "", "نعم", n("150"), n("30"), n(" ")}}, std::nullopt, "",
         {"الخانة F4: " + std::string(kStoredValueNotANumber)}},
        {"a row column's y is ignored", {{"row_qty", "", "نعم", n("52"), "كلام", n("16")}}, std::nullopt, "", {}, 1},
        {"code too large", {{"qr", "", "نعم", n("10"), n("10"), n("70"), "فوق"}}, std::nullopt, "",
         {"الصف 4 (رمز الفوترة الإلكترونية): «المحاذاة» تُكتب يمين أو وسط أو يسار"}},
        {"code side", {{"qr", "", "نعم", n("10"), n("10"), n("70"), "يسار"}}, std::nullopt, "",
         {"الصف 4 (رمز الفوترة الإلكترونية): ضلع الرمز 70 مم — المقبول من 8 إلى 60 مم"}},
        {"code past the edge first", {{"qr", "", "نعم", n("206"), n("10"), n("70")}}, std::nullopt, "",
         {"الصف 4 (رمز الفوترة الإلكترونية): يخرج عن عرض الورقة (241 مم) — من اليسار 206 + العرض 70"}},
        {"duplicates, unknown keys and bad flags, all reported",
         {{"total", "", "نعم", n("10"), n("112"), n("24")},
          {"total", "", "نعم", n("10"), n("112"), n("24")},
          {"tota1", "", "نعم"},
          {"net", "", "ربما", n("10"), n("130"), n("24")}},
         std::vector<FixtureRow>{{"x", n("1"), "paper_x"}, {"عرض الورقة (مم)", n("241"), "paper_w_mm"}, {"عرض الورقة (مم)", n("241"), "paper_w_mm"}},
         "",
         {"الإعدادات — الصف 2: مفتاحٌ غير معروف «paper_x»", "الإعدادات — الصف 4 (عرض الورقة (مم)): الإعداد مكرّر في الملفّ",
          "الصف 5 (الإجمالي): الحقل مكرّر في الملفّ", "الصف 6: مفتاحٌ غير معروف «tota1» — لا يُغيَّر عمود المفتاح",
          "الصف 7 (صافي الفاتورة): «يُطبع» تُكتب نعم أو لا"}},
        {"rows below the sheet", {}, std::vector<FixtureRow>{{"", n("139"), "ovl_rows_y"}}, "",
         {"الإعدادات: أول سطر للأصناف (139 مم) يقع تحت حافّة الورقة (140 مم)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new template for each case, so an accepted import cannot change the widths or
        // positions that the next case is checked against.
        PrintTemplate t = starterBook();
        const std::string before = t.options.dump();
        const PositionsImportResult r = importPositionsWorkbook(t, handMade(c.fields, c.settings, c.formulaCell));
        EXPECT_EQ(r.errors, c.errors);
        // A refused file must report 0 even when some of its rows were fine.
        EXPECT_EQ(r.count, c.errors.empty() ? c.count : 0);
        if (!c.errors.empty()) {
            EXPECT_EQ(t.options.dump(), before);  // all or nothing
        }
    }
}

// Columns are found by their header text, not by their place, and the header need not be in row 3.
// The settings come as text cells, which are read as numbers in the same way as typed ones.
TEST(PositionsWorkbook, ImportedValuesAndTheHeaderAnywhere) {
    PrintTemplate t = starterBook();
    // A file from another program: the header in row 1, columns in another order, flags in other words.
    std::vector<testing::ZipPart> parts = testing::workbookParts(
        {{"الحقول", {{"العرض (مم)", "المفتاح", "من اليسار (مم)", "من الأعلى (مم)", "يُطبع", "المحاذاة"},
                     {n("30"), "doc_title", n("100"), n("20"), "✓", "center"},
                     {n("24"), "tax", n("12"), n("124"), "NO", ""}}},
         {"الإعدادات", {kSettingHeader, {"", "6.6", "ovl_rows_n"}, {"", "1,5", "ovl_font_mm"}}}});
    const PositionsImportResult r = importPositionsWorkbook(t, testing::zipPackage(parts));
    // The first error is streamed only if the assertion fails, which is when the list has one, so
    // front() is not called on an empty list.
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    // Two fields and two settings.
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(t.getOptionInt("ovl_rows_n"), 7);  // 6.6 rounds
    // The comma in "1,5" is read as a decimal point.
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_font_mm"), 1.5);
    EXPECT_TRUE(t.getOptionBool("ovl_on_doc_title"));
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_x_doc_title"), 100);
    EXPECT_EQ(t.getOptionText("ovl_a_doc_title"), "center");
    // The fallback is true so that a missing option would fail the check: "NO" has to be stored as
    // an explicit false, whatever its letter case.
    EXPECT_FALSE(t.getOptionBool("ovl_on_tax", true));
    EXPECT_EQ(t.getOptionText("ovl_a_tax"), "end");  // an empty alignment keeps the one there
    EXPECT_EQ(t.paper, PaperSize::custom);
}

// Separates two kinds of refusal. Bytes that cannot be taken as a workbook give one general
// message, while a readable workbook lacking the fields sheet or its key column gets a message
// naming what is missing.
TEST(PositionsWorkbook, FilesThatAreNoPositionsWorkbook) {
    PrintTemplate t = starterBook();
    const std::string before = t.options.dump();
    // One template serves all the files, since none of them may change it; the dump compared at
    // the end covers the whole run.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"not a zip", "this is not a workbook"},
        {"past 20 MiB", std::string(kPositionsMaxFileBytes + 1, 'x')},
        {"an entity document type",
         testing::zipPackage([] {
             // Starts from a well-formed package and puts a document type with an entity in front
             // of the fields sheet, so the declaration is what sets this file apart.
             std::vector<testing::ZipPart> parts = testing::workbookParts({{"الحقول", {kFieldHeader}}});
             for (auto& p : parts)
                 if (p.name == "xl/worksheets/sheet1.xml")
                     p.content = "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaa\">]>" + p.content;
             return parts;
         }())},
        {"more than 2 000 rows", [] {
             std::vector<FixtureRow> rows = {kFieldHeader};
             // 2100 rows and the header make 2101, past the limit of 2 000.
             for (int i = 0; i < 2100; ++i) rows.push_back({n(std::to_string(i))});
             return testing::zipPackage(testing::workbookParts({{"الحقول", rows}}));
         }()},
    };
    for (const auto& [what, bytes] : files) {
        const PositionsImportResult r = importPositionsWorkbook(t, bytes);
        EXPECT_EQ(r.errors, std::vector<std::string>{std::string(kPositionsNotAWorkbook)}) << what;
        EXPECT_EQ(r.count, 0);
    }
    // The header is right but the sheet has another name: the sheet is looked up by name and the
    // first one is not taken in its place.
    const PositionsImportResult noSheet =
        importPositionsWorkbook(t, testing::zipPackage(testing::workbookParts({{"Sheet1", {kFieldHeader}}})));
    EXPECT_EQ(noSheet.errors, std::vector<std::string>{"لا ورقة باسم «الحقول» في الملفّ — صدّر ملفّاً من المصمّم وعدّل فيه"});
    const PositionsImportResult noKey =
        importPositionsWorkbook(t, testing::zipPackage(testing::workbookParts({{"الحقول", {{"الحقل", "يُطبع"}}}})));
    EXPECT_EQ(noKey.errors, std::vector<std::string>{"ورقة «الحقول» بلا عمود «المفتاح» — لا يُعرف أيُّ سطرٍ لأيّ حقل"});
    EXPECT_EQ(t.options.dump(), before);
}

// Covers the readers on their own, with the inputs that are easy to confuse: an empty cell against
// a wrong one, and a decimal comma against a thousands comma.
TEST(PositionsWorkbook, CellReaders) {
    // A lone comma is the decimal point, so "12,5" is 12.5, but "1,234.5" has both signs and is
    // refused rather than guessed. Spaces are dropped, also between digits. "inf" and "1e999" are
    // refused because a position has to be a finite number.
    const std::pair<const char*, std::optional<double>> numbers[] = {
        {"12", 12},     {"12,5", 12.5},  {"٢٤١٫٥", 241.5}, {" 1 234 ", 1234}, {"1,234.5", std::nullopt},
        {"", std::nullopt}, {"abc", std::nullopt}, {"-3.25", -3.25}, {"inf", std::nullopt}, {"1e999", std::nullopt},
        {"+7", 7},
    };
    for (const auto& [text, value] : numbers) EXPECT_EQ(parseSheetNumber(text), value) << text;
    // Right maps to start and left to end, as the text runs from right to left. The two empty
    // results differ: nullopt is an empty cell, which keeps the alignment already there, while an
    // empty string is a word not recognised, which the import reports as an error.
    const std::pair<const char*, std::optional<std::string>> aligns[] = {
        {"يمين", "start"}, {" RIGHT ", "start"}, {"وسط", "center"}, {"Center", "center"},
        {"يسار", "end"},   {"left", "end"},     {"", std::nullopt}, {"فوق", ""},
    };
    for (const auto& [text, value] : aligns) EXPECT_EQ(parseAlignmentCell(text), value) << text;
    EXPECT_EQ(formatMmShort(241), "241");
    EXPECT_EQ(formatMmShort(241.5), "241.5");
    // One decimal at most, and none for a whole number. 12.25 is exact in binary and lies halfway,
    // so it goes to the even digit, 12.2 and not 12.3.
    EXPECT_EQ(formatMmShort(12.25), "12.2");
    // The slash would split the name into a folder and a file, so it becomes a space. A name of
    // blanks alone falls back to a general word.
    EXPECT_EQ(positionsFileName("فاتورة 1/2"), "مواضع-فاتورة 1 2.xlsx");
    EXPECT_EQ(positionsFileName("  "), "مواضع-الدفتر.xlsx");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Goes through the disk: the path and message of a good export, then a failed write, a good
// import, a missing file and one that is too large.
TEST(PositionsWorkbookFiles, ExportAndImportThroughRealFiles) {
    const testing::TempFolder folder;
    PrintTemplate t = starterBook();
    const PositionsFileOutcome saved = exportPositionsWorkbookTo(t, (folder.path() / "مواضع-دفتر").string());
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.path, (folder.path() / "مواضع-دفتر.xlsx").string());
    EXPECT_EQ(saved.message, "صُدِّرت مواضع الدفتر: " + saved.path);
    // An extension already there is recognised in capitals too, so no second one is added.
    EXPECT_EQ(exportPositionsWorkbookTo(t, (folder.path() / "b.XLSX").string()).path, (folder.path() / "b.XLSX").string());
    const PositionsFileOutcome unwritable = exportPositionsWorkbookTo(t, (folder.path() / "no-such-folder" / "x").string());
    EXPECT_FALSE(unwritable.ok);
    // rfind from position 0 tests how the message starts; what follows the prefix is left open, as
    // it can differ from system to system.
    EXPECT_EQ(unwritable.message.rfind("تعذّر حفظ الملف: ", 0), 0u);

    // Moved away from the exported 150, so that reading 150 again below can only come from the
    // file.
    t.setOption("ovl_x_doc_no", 99);
    const PositionsFileOutcome read = importPositionsFromPath(t, saved.path);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.message, "استُورد 32 سطراً — راجع المعاينة ثمّ احفظ القالب");
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_x_doc_no"), 150);

    const PositionsFileOutcome missing = importPositionsFromPath(t, (folder.path() / "none.xlsx").string());
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.message.rfind("تعذّر قراءة الملف: ", 0), 0u);

    // Past 20 MiB: refused with the import's one error, before reading it.
    const std::filesystem::path big = folder.path() / "big.xlsx";
    { std::ofstream create(big); }
    std::filesystem::resize_file(big, kPositionsMaxFileBytes + 1);  // sparse: no 20 MiB written
    const PositionsFileOutcome huge = importPositionsFromPath(t, big.string());
    EXPECT_FALSE(huge.ok);
    EXPECT_EQ(huge.import.errors, std::vector<std::string>{std::string(kPositionsNotAWorkbook)});
}

// 35 errors give 30 bulleted lines and a last one counting the other 5, so 31 lines in all.
TEST(PositionsWorkbookFiles, TheErrorListShowsThirtyAndCountsTheRest) {
    std::vector<std::string> errors;
    for (int i = 1; i <= 35; ++i) errors.push_back("خطأ " + std::to_string(i));
    const std::vector<std::string> lines = importErrorLines(errors);
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines.front(), "• خطأ 1");
    EXPECT_EQ(lines[29], "• خطأ 30");
    EXPECT_EQ(lines.back(), "و5 خطأً غيرها");
    // Exactly 30 is the edge: all are shown and no counting line is added.
    errors.resize(30);
    EXPECT_EQ(importErrorLines(errors).size(), 30u);
}

}  // namespace
}  // namespace tesvar
