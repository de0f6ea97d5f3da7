// Count files: the text rules, the encodings, the limits (lines, quantities, a workbook's memory), hostile
// bytes, matching with unit factors and the write into a session.
#include <gtest/gtest.h>

#include "accounting/common/ledger_context.h"
#include "core/errors/errors.h"
#include "core/files/xlsx_reader.h"
#include "core/testing/child_processes.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "inventory/stocktake/count_file.h"
#include "inventory/stocktake/stock_take_service.h"
#include "core/testing/workbook_files.h"
#include "inventory/tests/warehouse_fixture.h"

namespace tesvar {
namespace {

using testing::addStock;
using testing::addWarehouse;
using testing::CatalogueFile;
using testing::contextWith;
using testing::Rights;

// Turns the parsed pairs into a map, so that the comparison does not depend on the order in which
// codes were met.
std::map<std::string, double> quantities(const CountFileParse& p) {
    return {p.codeQuantities.begin(), p.codeQuantities.end()};
}

TEST(CountFile, LinesGiveQuantitiesPerCode) {
    // Worked sums: "628\r\n628\t2\r628" is three lines, because CRLF is one line end and a lone CR
    // is another, and gives 1 + 2 + 1 = 4. A comma separates code from count, so "1,5" is 5 of
    // code 1 and not one and a half. Arabic digits and their decimal sign read as Latin ones,
    // which lets ٦٢٨ add to 628. After 999999999999, a line of 2 would pass the limit and is set
    // aside, while the next line of 1 reaches it and counts.
    const struct {
        const char* text;
        std::map<std::string, double> codes;
        // Holds the whole line as it stood in the file, not just the part that failed.
        std::vector<std::string> unreadable;
    } cases[] = {
        {"628", {{"628", 1}}, {}},
        {"628;3", {{"628", 3}}, {}},
        {"628,3,x", {{"628", 3}}, {}},
        {"628,", {{"628", 1}}, {}},
        {"\"628\",\"4\"", {{"628", 4}}, {}},
        {"٦٢٨,٢٫٥", {{"628", 2.5}}, {}},
        {"628,-2", {}, {"628,-2"}},
        {"628,abc", {}, {"628,abc"}},
        {",5", {}, {",5"}},
        {"1,5", {{"1", 5}}, {}},
        {"628\r\n628\t2\r628", {{"628", 4}}, {}},
        {"\xEF\xBB\xBF" "628,3", {{"628", 3}}, {}},
        {"628;3\n628\n٦٢٨,٢٫٥\nabc,x\n,5\n", {{"628", 6.5}}, {"abc,x", ",5"}},
        {"628,1e3", {}, {"628,1e3"}},
        // Sums past the quantity limit: the line that would pass it is unreadable, the sum keeps what came before.
        {"A,1000000000000", {{"A", 1e12}}, {}},
        {"A,1000000000001", {}, {"A,1000000000001"}},
        {"A,999999999999\nA,2\nA,1", {{"A", 1e12}}, {"A,2"}},
    };
    for (const auto& c : cases) {
        const CountFileParse p = parseCountFileText(c.text);
        EXPECT_EQ(quantities(p), c.codes) << c.text;
        EXPECT_EQ(p.unreadableLines, c.unreadable) << c.text;
    }
    // Unreadable lines count towards the total too: three readable and two not make 5.
    EXPECT_EQ(parseCountFileText("628;3\n628\n٦٢٨,٢٫٥\nabc,x\n,5\n").lineCount, 5u);

    // Two lines of 308 nines each are finite, their sum is not: the second is no count.
    const std::string nines(308, '9');
    // Each number is also above the quantity limit by itself, so the first line is unreadable as
    // well and no code is left.
    const CountFileParse infinite = parseCountFileText("A," + nines + "\nA," + nines);
    EXPECT_TRUE(infinite.codeQuantities.empty());
    EXPECT_EQ(infinite.unreadableLines.size(), 2u);
}

TEST(CountFile, TheLineLimitIsTheSameWithOrWithoutAFinalLineEnd) {
    // Builds n lines of "1": for n = 2 it gives "1\n1", or "1\n1\n" with the final line end.
    const auto lines = [](std::size_t n, bool finalNewline) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += i + 1 < n || finalNewline ? "1\n" : "1";
        return text;
    };
    const struct {
        std::size_t lines;
        bool finalNewline;
        bool read;
    } cases[] = {
        {kMaxCountFileLines, false, true},
        {kMaxCountFileLines, true, true},
        {kMaxCountFileLines + 1, false, false},
        {kMaxCountFileLines + 1, true, false},
    };
    for (const auto& c : cases) {
        bool read = true;
        try {
            // The count must equal the lines asked for, so a final line end may not open an extra
            // empty line. Otherwise a file at the limit would be refused just for ending in one.
            EXPECT_EQ(parseCountFileText(lines(c.lines, c.finalNewline)).lineCount, c.lines);
        } catch (const ValidationError& e) {
            read = false;
            EXPECT_EQ(std::string(e.what()), kCountFileTooLarge);
        }
        EXPECT_EQ(read, c.read) << c.lines << (c.finalNewline ? " with" : " without") << " a final line end";
    }
    EXPECT_EQ(parseCountFileText("").lineCount, 0u);
    // A blank line is not counted, so this text has one line and not two.
    EXPECT_EQ(parseCountFileText("628\r\n\r\n").lineCount, 1u);
}

TEST(CountFile, EncodingsAreReadAndWhatIsNoTextOrTooLargeIsRefused) {
    // The literal is split after the byte order mark because a hex escape takes every hex digit
    // that follows and would swallow 628.
    EXPECT_EQ(countFileText("\xEF\xBB\xBF" "628,3"), "628,3");
    // The length is given because the text contains NUL bytes, at which a plain literal would be
    // cut off: 2 bytes of mark and 5 characters of 2 bytes make 12.
    EXPECT_EQ(countFileText(std::string("\xFF\xFE" "6\0" "2\0" "8\0" ",\0" "3\0", 12)), "628,3");
    EXPECT_EQ(countFileText(std::string("\xFE\xFF" "\0" "6" "\0" "2", 6)), "62");
    // Decoding keeps the Arabic digit as it is; turning it into a Latin one is left to the parser.
    EXPECT_EQ(countFileText(std::string("\xFF\xFE" "\x62\x06", 4)), "\xD9\xA2");  // ٢
    // Each entry breaks one rule of its encoding or passes the byte limit by one. The UTF-16
    // entries carry a valid mark, so it is the bytes after it that are refused: half a unit in
    // one, a high surrogate without its partner in the other.
    const struct {
        const char* name;
        std::string bytes;
        std::string_view refusal;
    } hostile[] = {
        {"binary with NUL", std::string("PK\x03\x04\0\0", 6), kCountFileNotText},
        {"broken UTF-8", "628,\xC3", kCountFileNotText},
        {"odd UTF-16", std::string("\xFF\xFE" "6", 3), kCountFileNotText},
        {"lone surrogate", std::string("\xFF\xFE" "\x00\xD8", 4), kCountFileNotText},
        {"overlong slash", "628,\xC0\xAF", kCountFileNotText},
        {"overlong three-byte form", "\xE0\x80\xAF" "628", kCountFileNotText},
        {"encoded surrogate", "628\xED\xA0\x80,1", kCountFileNotText},
        {"past U+10FFFF", "628\xF4\x90\x80\x80", kCountFileNotText},
        {"F5 lead byte", "628\xF5\x80\x80\x80", kCountFileNotText},
        {"too large", std::string(kMaxCountFileBytes + 1, '1'), kCountFileTooLarge},
    };
    for (const auto& h : hostile) {
        try {
            countFileText(h.bytes);
            ADD_FAILURE() << h.name;
        } catch (const ValidationError& e) {
            EXPECT_EQ(std::string(e.what()), h.refusal) << h.name;
        }
    }
    std::string many;
    // The loop runs up to and including the limit, which gives one line too many.
    for (std::size_t i = 0; i <= kMaxCountFileLines; ++i) many += "1\n";
    EXPECT_THROW(parseCountFileText(many), ValidationError);
}

TEST(CountFile, MatchingCountsCartonsByTheirFactorAndWritesIntoTheSession) {
    CatalogueFile file;
    const std::int64_t w = addWarehouse(file, {.code = "W1", .name = "الرئيسي"});
    // Barcode 628 stands for one piece and 629 for a carton of 12.
    const std::int64_t juice = file.addItem("P1", "عصير", {{"barcode1", "628"}, {"barcode3", "629"}, {"factor3", 12.0}});
    const std::int64_t twin1 = file.addItem("P2", "ماء صغير", {{"barcode1", "700"}});
    file.addItem("P3", "ماء كبير", {{"barcode2", "700"}, {"factor2", 6.0}});
    addStock(file, juice, w, 30, 2);
    // The juice is met three ways: 2 cartons make 24, barcode 628 adds 1 and the item code P1,
    // with no count, adds 1, for 26 in all. Code 700 belongs to two items, so it is reported with
    // both names instead of being given to either. Code 999 keeps its count of 4 among the
    // unknown.
    const CountFileMatch m = matchCountFileCodes(file.db(), parseCountFileText("629,2\n628,1\nP1\n700,1\n999,4"));
    EXPECT_EQ(m.itemQuantities, (std::map<std::int64_t, double>{{juice, 26}}));
    ASSERT_EQ(m.ambiguousCodes.size(), 1u);
    EXPECT_EQ(m.ambiguousCodes[0].second, (std::vector<std::string>{"ماء صغير", "ماء كبير"}));
    EXPECT_EQ(m.unknownCodes, (std::vector<std::pair<std::string, double>>{{"999", 4}}));

    // A carton factor that takes a count past the quantity limit refuses the match, naming the item.
    const std::int64_t pallet = file.addItem("P4", "منصّة", {{"barcode1", "800"}, {"barcode2", "801"}, {"factor2", 1e12}});
    try {
        // Two cartons of 1e12 pieces make 2e12, although the 2 in the file is well within the
        // limit.
        matchCountFileCodes(file.db(), parseCountFileText("801,2"));
        ADD_FAILURE() << "matched";
    } catch (const ValidationError& e) {
        EXPECT_NE(std::string(e.what()).find("منصّة"), std::string::npos) << e.what();
    }

    InventoryContext context = contextWith(file, Rights{{"stock.take", "stock.take.close"}});
    StockTakeService service(&file.db(), context);
    const std::int64_t take = service.createStockTake(std::nullopt, 1, w);
    EXPECT_EQ(service.applyCountFile(take, m.itemQuantities, false), 1);
    // With false the file is added to what is already counted, so applying it twice gives 26 + 26
    // = 52. The method itself does not notice a repeated file.
    EXPECT_EQ(service.applyCountFile(take, m.itemQuantities, false), 1);
    EXPECT_DOUBLE_EQ(*service.listStockTakeLines(take)[0].countedQty, 52);
    // With true the count replaces the earlier one: 52 becomes 5. The second item gets a line
    // although it has no stock in this warehouse.
    service.applyCountFile(take, {{juice, 5}, {twin1, 2}}, true);
    const auto lines = service.listStockTakeLines(take);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(*lines[0].countedQty, 5);
    EXPECT_DOUBLE_EQ(lines[0].bookQty, 30);
    EXPECT_DOUBLE_EQ(*lines[1].countedQty, 2);
    // Added to what was counted, a file's count past the limit writes nothing.
    EXPECT_EQ(service.applyCountFile(take, {{pallet, 6e11}}, false), 1);
    const std::string counted = file.dump();
    // The first 6e11 was accepted; a second would make 1.2e12, above the limit of 1e12. Replacing
    // is held to the same limit, as the 2e12 below shows.
    EXPECT_THROW(service.applyCountFile(take, {{pallet, 6e11}}, false), ValidationError);
    EXPECT_THROW(service.applyCountFile(take, {{juice, 2e12}}, true), ValidationError);
    EXPECT_EQ(file.dump(), counted);
    // Brings the pallet's count from 6e11 down to zero before the session is closed.
    service.applyCountFile(take, {{pallet, 0}}, true);
    // A closed session takes nothing from a file.
    service.closeStockTake(take, 1);
    const std::string before = file.dump();
    EXPECT_THROW(service.applyCountFile(take, {{juice, 1}}, true), ValidationError);
    EXPECT_EQ(file.dump(), before);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

using testing::FixtureCell;
using testing::workbookBytes;

TEST(CountWorkbook, HeadersPickTheCodeAndCountColumns) {
    using Rows = std::vector<std::vector<std::string>>;
    const struct {
        const char* name;
        Rows rows;
        const char* text;
    } cases[] = {
        {"no header: code then count", {{"628", "3"}, {"629", "1"}}, "628\t3\n629\t1\n"},
        {"one column of scans", {{"628"}, {"628"}, {"629"}}, "628\n628\n629\n"},
        {"Arabic headers, book column first", {{"الباركود", "الكمية الدفترية", "الكمية المجرودة"}, {"628", "10", "7"}}, "628\t7\n"},
        {"Latin headers, book column excluded", {{"barcode", "book qty", "qty"}, {"628", "10", "7"}}, "628\t7\n"},
        {"code header with tatweel and case", {{"Name", "الرمـز", "COUNTED"}, {"x", "P1", "2"}}, "P1\t2\n"},
        {"empty rows and empty counts skipped", {{"", ""}, {"628", ""}, {"  ", " "}, {"629", "4"}}, "629\t4\n"},
        {"a code written with zero decimals", {{"628.00", "2"}, {"628.5", "1"}}, "628\t2\n628.5\t1\n"},
        {"nothing", {{" "}}, ""},
    };
    // The rows become tab-separated text for the same parser that reads text files. That is why a
    // row with an empty count is left out: passed on as a bare code, it would be read as one
    // piece.
    for (const auto& c : cases) EXPECT_EQ(countFileTextFromRows(c.rows), c.text) << c.name;
    // Column 1 contains "qty" too but is ruled out by "book", so the search goes on to column 2,
    // whatever its case.
    EXPECT_EQ(findHeaderColumn({"a", "qty book", "QTY"}, {"qty"}, {"book"}), 2);
    EXPECT_EQ(findHeaderColumn({"a"}, {"qty"}), -1);
}

TEST(CountWorkbook, CellsReadAsTheCounterTypedThemAndTheFirstSheetWithLinesWins) {
    const std::string bytes = workbookBytes({
        {"فارغة", {{"ملاحظات"}}},  // one text cell: a one-column sheet of one line — it gives a line
        {"الجرد", {{"الباركود", "الكمية المجرودة"}, {FixtureCell::num("6281000000017"), FixtureCell::num("12.0")},
                   {FixtureCell::num("628"), FixtureCell::num("2.5")}}},
    });
    // The heading gives a line of text, so this sheet wins and the real count on the second sheet
    // is not read.
    EXPECT_EQ(countFileTextFromWorkbook(bytes), "ملاحظات\n");
    const std::string second = workbookBytes({
        {"فارغة", {{" "}}},
        {"الجرد", {{"الباركود", "الكمية المجرودة"}, {FixtureCell::num("6281000000017"), FixtureCell::num("12.0")},
                   {FixtureCell::num("628"), FixtureCell::num("2.5")}, {FixtureCell::num("1e15"), FixtureCell::num("1")}}},
    });
    // The blank first sheet gives no line, so the second is used. Numbers come out in plain
    // digits: 12.0 as 12, and 1e15 written out in full, since a barcode in exponent form would
    // match no item.
    EXPECT_EQ(countFileTextFromWorkbook(second), "6281000000017\t12\n628\t2.5\n1000000000000000\t1\n");
    const CountFileParse p = parseCountFileText(countFileTextFromWorkbook(second));
    EXPECT_DOUBLE_EQ(p.codeQuantities[0].second, 12);
    EXPECT_EQ(countFileKindOf("جرد.XLS"), CountFileKind::oldExcel);
    EXPECT_EQ(countFileKindOf("a.xlsm"), CountFileKind::workbook);
    EXPECT_EQ(countFileKindOf("a.Xlsx"), CountFileKind::workbook);
    // An extension that is not recognised is taken as text, and its content then decides whether
    // it can be read.
    EXPECT_EQ(countFileKindOf("a.dat"), CountFileKind::text);
    // The dialog offers only what the import reads: every pattern it shows names a text file or a workbook,
    // and the old Excel format it would refuse is not among them.
    const std::vector<std::string> patterns = countFileDialogPatterns();
    EXPECT_EQ(patterns.size(), 10u);
    for (const std::string& pattern : patterns) {
        ASSERT_EQ(pattern.rfind("*.", 0), 0u) << pattern;
        // Dropping the star turns a pattern into the end of a file name, which is then classified
        // like a file the user picked.
        EXPECT_NE(countFileKindOf("جرد" + pattern.substr(1)), CountFileKind::oldExcel) << pattern;
    }
}

// A count a script wrote as a formula it did not compute (<f>5*2</f><v></v>) has no result: the file is refused
// naming the cell, never read with that line left out; saved by a spreadsheet with its result, the line counts.
TEST(CountWorkbook, AFormulaSavedWithAnEmptyValueIsRefusedNamingItsCell) {
    // The headings are row 1 and a good line is row 2, so the cell under test is B3, the reference
    // the refusals must name.
    const auto sheetWith = [](FixtureCell count) {
        return workbookBytes({{"الجرد", {{"الباركود", "الكمية المجرودة"}, {FixtureCell::num("628"), FixtureCell::num("3")},
                                          {FixtureCell::num("6281000000017"), std::move(count)}}}});
    };
    try {
        countFileTextFromWorkbook(sheetWith(FixtureCell::formulaOf("5*2")));
        ADD_FAILURE() << "read";
    } catch (const ValidationError& e) {
        EXPECT_EQ(std::string(e.what()), "الخانة B3: " + std::string(kFormulaWithoutResult));
    }
    EXPECT_EQ(countFileTextFromWorkbook(sheetWith(FixtureCell::formulaOf("5*2", "10"))), "628\t3\n6281000000017\t10\n");
    // A stored value that is a blank: the formula has no result, the number cell no number; neither line is
    // left out.
    const std::pair<FixtureCell, std::string> blanks[] = {
        {FixtureCell::formulaOf("5*2", " "), "الخانة B3: " + std::string(kFormulaWithoutResult)},
        {FixtureCell::num(" "), "الخانة B3: " + std::string(kStoredValueNotANumber)},
        {FixtureCell::num("three"), "الخانة B3: " + std::string(kStoredValueNotANumber)},
    };
    for (const auto& [cell, refusal] : blanks) {
        try {
            countFileTextFromWorkbook(sheetWith(cell));
            ADD_FAILURE() << refusal << " read";
        } catch (const ValidationError& e) {
            EXPECT_EQ(std::string(e.what()), refusal);
        }
    }
}

TEST(CountWorkbook, ReferencesToOneLongSharedStringAreRefusedWithinBoundedMemory) {
    // 20 000 cells showing one 32 767-character string: once 2 GB through this path, now refused at the
    // bound on a sheet's texts.
    const std::string bytes = testing::oneLongStringEverywhere(20000);
    // Every outcome is turned into a word, so the answer tells a limit that was reached from a
    // damaged workbook and from an unexpected exception.
    const testing::PeakMemory peak = testing::peakMemoryOf([&]() -> std::string {
        try {
            countFileTextFromWorkbook(bytes);
            return "read";
        } catch (const WorkbookError& e) {
            return e.overLimit() ? "too large" : "damaged";
        } catch (const std::exception& e) {
            return std::string("escaped: ") + e.what();
        }
    });
    EXPECT_EQ(peak.answer, "too large");
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A negative growth skips the bound, which is 100 MB. Expanded in full, the cells would hold
    // 20 000 × 32 767 characters, about 655 million. Sanitizer builds leave the check out because
    // their own bookkeeping adds to the process's memory.
    if (peak.growthKb >= 0) EXPECT_LT(peak.growthKb, 100 * 1024);
#endif
}

TEST(CountWorkbook, TheImportKeyIsTheDigestOfTheTrimmedText) {
    // SHA-1 of the five bytes "628,3".
    EXPECT_EQ(countFileImportKey(7, "  628,3\n"), "stock_take.import:7:eb9dc862c8a6d9cb95ee0b0f3a1a0b301812ab78");
}

}  // namespace
}  // namespace tesvar
