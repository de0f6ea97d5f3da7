// The stock take screens' states: a count text that is no number is refused and never stored as 0, a
// carton barcode counts its pieces, untouched fields keep their stored decimals, and the sessions list's
// choices and messages.
#include <gtest/gtest.h>

#include "accounting/common/ledger_context.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "inventory/stocktake/count_file.h"
#include "inventory/stocktake/stock_take_states.h"
#include "core/files/xlsx_reader.h"
#include "core/testing/workbook_files.h"
#include "inventory/tests/warehouse_fixture.h"

namespace tesvar {
namespace {

using testing::addStock;
using testing::addWarehouse;
using testing::CatalogueFile;
using testing::contextWith;
using testing::Rights;

// Blank text is valid and means no count, which is kept apart from a typed 0. Eastern Arabic
// digits, the Arabic decimal sign, outer spaces and a thousands comma are all read: "1,234.5"
// gives 1234.5. Trailing letters, a minus sign, "nan" and "inf" are refused, although common
// number parsers accept the last three.
TEST(CountText, ReadsCountsAndRefusesWhatIsNone) {
    const struct {
        const char* text;
        bool valid;
        std::optional<double> count;
    } cases[] = {
        {"12", true, 12},         {" 2.5 ", true, 2.5},   {"", true, std::nullopt}, {"  ", true, std::nullopt},
        {"١٢٫٥", true, 12.5},     {"1,234.5", true, 1234.5}, {"0", true, 0},       {"abc", false, std::nullopt},
        {"12x", false, std::nullopt}, {"-2", false, std::nullopt}, {"nan", false, std::nullopt}, {"inf", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const CountReading r = readCountText(c.text);
        EXPECT_EQ(r.valid, c.valid) << c.text;
        // The count is compared for valid texts alone; what a refused reading holds in it is left
        // open, so callers must look at valid first.
        if (c.valid) EXPECT_EQ(r.count, c.count) << c.text;
    }
}

// The shared starting point: one warehouse holding 30 pieces of one item at cost 2, and an open
// stock take without a count. The item has two barcodes, 628100 for a piece and 628199 for a
// carton of 12, so a carton scan must come out as 12 pieces.
struct SessionFile {
    SessionFile() {
        w1 = addWarehouse(file, {.code = "W1", .name = "الرئيسي"});
        item = file.addItem("P1", "عصير", {{"barcode1", "628100"}, {"unit1", "حبة"}, {"unit3", "كرتون"}, {"factor3", 12.0},
                                            {"barcode3", "628199"}, {"item_type", "stock"}});
        addStock(file, item, w1, 30, 2);
        context = contextWith(file, Rights{{"stock.take", "stock.take.close", "cost.view", "items.view"}});
        auto settings = std::make_shared<LedgerSettings>();
        (*settings)["system.inventory_method"] = "periodic";
        // The settings go into the context before the stock take is created with it, and the same
        // context later serves every state and service the tests build.
        context.ledger.settings = settings;
        take = StockTakeService(&file.db(), context).createStockTake(std::nullopt, 1, w1);
    }
    // Each call builds a new state over the same file and stock take, and the tests call load() on
    // it before they use it.
    StockTakeSessionState session() { return StockTakeSessionState(file.shared(), context, 1, take); }
    std::optional<double> stored() {
        const Rows r = file.db().query("SELECT counted_qty FROM stock_take_lines WHERE item_id = ?", {item});
        if (r.empty() || r.front()["counted_qty"].isNull()) return std::nullopt;
        return toDoubleOrZero(r.front()["counted_qty"]);
    }
    // Declared before the context, so it is built first and destroyed last.
    CatalogueFile file;
    InventoryContext context;
    std::int64_t w1 = 0, item = 0, take = 0;
};

// GoogleTest builds a new fixture object for each test, so each one starts from its own
// SessionFile and no count carries over from one test to the next.
class SessionState : public ::testing::Test, public SessionFile {};

// The counts of a stock take agree with their noun in Arabic and take the plural in English, and the English
// sentence around them is translated whole.
TEST(StockTakeTexts, CountsAgreeWithTheirNounInEitherLanguage) {
    struct Case {
        int lines;
        const char* arabic;
        const char* english;
    };
    // One number for each Arabic form of the counted noun: 1 and 2 are written as words without a
    // digit, 3 takes the plural, 11 the accusative singular and 100 the plain singular. English
    // only tells 1 from the rest.
    const std::vector<Case> cases = {
        {1, "سُوِّي صنف واحد · زيادة 1.00 · عجز 2.00", "Settled 1 item · surplus 1.00 · shortage 2.00"},
        {2, "سُوِّي صنفان · زيادة 1.00 · عجز 2.00", "Settled 2 items · surplus 1.00 · shortage 2.00"},
        {3, "سُوِّي 3 أصناف · زيادة 1.00 · عجز 2.00", "Settled 3 items · surplus 1.00 · shortage 2.00"},
        {11, "سُوِّي 11 صنفاً · زيادة 1.00 · عجز 2.00", "Settled 11 items · surplus 1.00 · shortage 2.00"},
        {100, "سُوِّي 100 صنف · زيادة 1.00 · عجز 2.00", "Settled 100 items · surplus 1.00 · shortage 2.00"},
    };
    for (const Case& c : cases) {
        // Surplus and shortage differ, 1 and 2, so a text that swapped them would fail.
        const StockTakeCloseResult r{.adjustedLines = c.lines, .shortageValue = 2, .surplusValue = 1};
        setUiLanguage("ar");
        EXPECT_EQ(closeResultText(r), c.arabic);
        setUiLanguage("en");
        EXPECT_EQ(closeResultText(r), c.english);
    }
    // rfind with position 0 can only match at the very start, so a result of 0 means "begins
    // with". The rest of the question is left unchecked.
    EXPECT_EQ(closeQuestionText(2).rfind("Not counted yet: 2 items — ", 0), 0u) << closeQuestionText(2);
    // Arabic is set again at the end because the language is not tied to this test, and the tests
    // further down compare Arabic texts.
    setUiLanguage("ar");
    EXPECT_EQ(closeQuestionText(1).rfind("لم يُجرد بعد صنف واحد — ", 0), 0u) << closeQuestionText(1);
}

// Three piece scans give 3 and one carton adds 12, which makes 15 on a single line, since both
// barcodes belong to the same item. An unknown code raises an error toast and leaves the 15 alone.
TEST_F(SessionState, ScansAddUpAndACartonCountsItsPieces) {
    StockTakeSessionState s = session();
    s.load();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.scan("628100").empty());
    EXPECT_EQ(stored(), 3);
    s.scan("628199");
    EXPECT_EQ(stored(), 15);
    ASSERT_EQ(s.lines().size(), 1u);
    EXPECT_EQ(s.countedText(*s.lines()[0].id), "15");
    s.scan("لا-يوجد");
    ASSERT_TRUE(s.toast());
    EXPECT_TRUE(s.toast()->error);
    EXPECT_EQ(stored(), 15);
}

TEST_F(SessionState, ACountThatIsNoNumberIsRefusedAndNeverStoredAsZero) {
    StockTakeSessionState s = session();
    s.load();
    s.scan("628100");
    const std::int64_t line = *s.lines()[0].id;
    // typeCount changes only the field's text; the database still holds the 1 from the scan until
    // a commit or a save accepts the text.
    s.typeCount(line, "12a");
    EXPECT_TRUE(s.fieldInvalid(line));
    EXPECT_FALSE(s.commitCount(line));
    EXPECT_EQ(s.toast()->text, kNotANumber);
    // Saving everything refuses as well while a field holds a wrong text, so the bad entry is
    // neither skipped silently nor written as 0.
    EXPECT_FALSE(s.saveAllCounts());
    EXPECT_EQ(stored(), 1);
    EXPECT_TRUE(s.unsaved());
    // The wrong text survives a reload, so the user sees what to mend.
    s.load();
    EXPECT_EQ(s.countedText(line), "12a");
    // An emptied field is a valid entry: it takes the count back to NULL, so the item is uncounted
    // again and not counted as 0.
    s.typeCount(line, "");
    EXPECT_TRUE(s.commitCount(line));
    EXPECT_EQ(stored(), std::nullopt);
    // The typed text is not committed on its own here; saveAllCounts has to pick it up, and reads
    // the Arabic digit as 7.
    s.typeCount(line, "٧");
    EXPECT_TRUE(s.saveAllCounts());
    EXPECT_EQ(stored(), 7);
}

// The field shows 0.125 as "0.13". If saving wrote back the shown text of each field, the stored
// count would drift to 0.13 though nobody typed anything; only fields the user changed may be
// written.
TEST_F(SessionState, SavingAllLeavesUntouchedCountsWithTheirDecimals) {
    StockTakeService(&file.db(), context).addCountedQuantity(take, item, 0.125);
    StockTakeSessionState s = session();
    s.load();
    EXPECT_EQ(s.countedText(*s.lines()[0].id), "0.13");
    EXPECT_TRUE(s.saveAllCounts());
    EXPECT_DOUBLE_EQ(*stored(), 0.125);
}

TEST_F(SessionState, ClosingSavesTheCountsAndReportsTheResult) {
    StockTakeSessionState s = session();
    s.load();
    s.scan("628100");
    // The 28 is typed but never committed, so closeTake itself must save it. Against the 30 in
    // stock that is 2 short, at cost 2 a shortage of 4.00; with the scanned 1 the shortage would
    // be 58.00.
    s.typeCount(*s.lines()[0].id, "28");
    EXPECT_TRUE(s.closeTake());
    EXPECT_EQ(s.toast()->text, "سُوِّي صنف واحد · زيادة 0.00 · عجز 4.00");
    EXPECT_FALSE(s.isOpen());
    EXPECT_DOUBLE_EQ(queryDouble(file.db(), "SELECT qty FROM stock WHERE item_id = ?", {item}), 28);
    // Once closed, the session takes no more counts, and saving reports failure.
    EXPECT_FALSE(s.saveAllCounts());
}

TEST_F(SessionState, TheSessionsListOffersEveryWarehouseOnlyWithTwoAndReportsWhatItOpened) {
    StockTakeSessionsState list(file.shared(), context, 1);
    list.reload();
    EXPECT_FALSE(list.loading());
    EXPECT_EQ(list.takes().size(), 1u);
    EXPECT_EQ(list.warehouseChoices().size(), 1u);
    addWarehouse(file, {.code = "W2", .name = "الفرع"});
    addWarehouse(file, {.code = "W3", .name = "المعرض"});
    list.reload();
    // Three warehouses plus one leading choice with id 0, which stands for all of them. With a
    // single warehouse that extra choice is left out.
    ASSERT_EQ(list.warehouseChoices().size(), 4u);
    EXPECT_EQ(list.warehouseChoices()[0].second, 0);
    // Id 0 opens a session in each warehouse that has none open. The main warehouse already has
    // one and is named in the toast, so two are added to make three. No id comes back even though
    // sessions were opened, so an empty result alone does not mean failure; the toast tells the
    // two apart.
    EXPECT_FALSE(list.startNewStockTake(0, "").has_value());
    EXPECT_EQ(list.toast()->text, "فُتحت جلستا جرد — وتُرك ما له جلسة مفتوحة: الرئيسي");
    EXPECT_EQ(list.takes().size(), 3u);
    // Now every warehouse has an open session, so nothing is opened and this time the toast is an
    // error.
    EXPECT_FALSE(list.startNewStockTake(0, "").has_value());
    EXPECT_EQ(list.toast()->text, std::string(StockTakeSessionsState::kAllOpen));
    EXPECT_TRUE(list.toast()->error);
    EXPECT_EQ(list.countText(), "3 جلسات");
    EXPECT_EQ(closeQuestionText(3).rfind("لم يُجرد بعد 3 أصناف —", 0), 0u);
    EXPECT_EQ(closeQuestionText(0).rfind("سيُسوّى المخزون", 0), 0u);
    // A stock take without any count cannot be closed from the list, but it can be deleted.
    EXPECT_FALSE(list.closeTake(take));
    EXPECT_EQ(list.toast()->text, kNothingCounted);
    EXPECT_TRUE(list.deleteTake(take));
    EXPECT_EQ(list.takes().size(), 2u);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST_F(SessionState, ACountFileAddsItsCountsAndReportsTheUnknownCodes) {
    StockTakeSessionState s = session();
    s.load();
    // Two cartons give 24 and the line without a quantity counts as 1, together 25. The unknown
    // 999 is reported and does not stop the other lines from being imported.
    EXPECT_TRUE(s.importCountFile("count.txt", "628199,2\n628100\n999,1\n", false));
    EXPECT_EQ(s.toast()->text, "استُورد صنف واحد · باركود غير معروف: 1");
    EXPECT_EQ(stored(), 25);
    // With true the file's count replaces the stored one: 4, where adding would give 29.
    EXPECT_TRUE(s.importCountFile("count.txt", "628100,4", true));
    EXPECT_EQ(stored(), 4);
    const std::string before = file.dump();
    // The length is passed explicitly because the text contains zero bytes, which would otherwise
    // end the string early. Both refused files must leave the whole database as it was, which the
    // dump comparison checks.
    EXPECT_FALSE(s.importCountFile("count.txt", std::string("\x89PNG\0\0", 6), false));
    EXPECT_EQ(s.toast()->text, kCountFileNotText);
    EXPECT_FALSE(s.importCountFile("count.txt", "abc,x\n", false));
    EXPECT_EQ(s.toast()->text, "لا أسطر مقروءة في الملف — الصيغة: باركود,كمية");
    EXPECT_EQ(file.dump(), before);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// The second item has stock but no line in the stock take yet. Zeroing covers it too and gives it
// a line with count 0, while the item already counted keeps its 1.
TEST_F(SessionState, InsertingEveryItemAndZeroingTheUncountedReportTheirNumbers) {
    const std::int64_t other = file.addItem("P2", "ماء", {{"item_type", "stock"}});
    addStock(file, other, w1, 4, 1);
    StockTakeSessionState s = session();
    s.load();
    s.scan("628100");
    EXPECT_EQ(s.proposedSinceDate(), "");  // a line is counted
    EXPECT_EQ(s.zeroPreview("").first, "سيُصفَّر صنف واحد");
    EXPECT_TRUE(s.zeroUncounted(""));
    EXPECT_EQ(s.toast()->text, "صُفّر صنف واحد — راجعها في الجدول ثم أغلق الجرد");
    EXPECT_EQ(s.uncountedCount(), 0);
    // Both items have a line by now, so inserting all succeeds with 0 new ones and overwrites no
    // count.
    EXPECT_TRUE(s.insertAllItems());
    EXPECT_EQ(s.toast()->text, "أُدرج 0 صنف");
    EXPECT_EQ(stored(), 1);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// save() has three answers: nullopt when a field is refused, false when nothing changed, true when
// the change was stored. An empty optional is not equal to false, so the comparisons below do tell
// the first two apart.
TEST_F(SessionState, TheItemStockAdjustmentRefusesBadFieldsAndSavesOnlyAChange) {
    // The open session of the warehouse would refuse a second one: close it first.
    file.db().execute("DELETE FROM stock_takes");
    ItemStockAdjustState s(file.shared(), context, 1, item, "عصير", w1, "الرئيسي");
    s.load();
    EXPECT_EQ(s.quantityText, "30");
    EXPECT_EQ(s.costText, "2");
    EXPECT_EQ(s.save(), false);  // nothing changed: no stock take
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM stock_takes"), 0);
    // "1,5" is refused here and not guessed to be 1.5 or 15. A wrong quantity and a wrong cost
    // each have their own message, and each row spoils just one field.
    const struct {
        const char* quantity;
        const char* cost;
        std::string_view error;
    } refused[] = {{"1,5", "2", ItemStockAdjustState::kBadQuantity}, {"-1", "2", ItemStockAdjustState::kBadQuantity},
                   {"abc", "2", ItemStockAdjustState::kBadQuantity}, {"5", "x", ItemStockAdjustState::kBadCost},
                   {"5", "-2", ItemStockAdjustState::kBadCost}};
    for (const auto& r : refused) {
        s.quantityText = r.quantity;
        s.costText = r.cost;
        EXPECT_EQ(s.save(), std::nullopt) << r.quantity << " " << r.cost;
        EXPECT_EQ(s.errorLine(), r.error) << r.quantity << " " << r.cost;
    }
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM stock_takes"), 0);
    s.quantityText = "27٫5";
    s.costText = "2";
    EXPECT_EQ(s.save(), true);
    EXPECT_EQ(s.doneText(), "عُدّل عصير في الرئيسي");
    EXPECT_DOUBLE_EQ(queryDouble(file.db(), "SELECT qty FROM stock WHERE item_id = ?", {item}), 27.5);
    // The adjustment is itself recorded as a stock take, opened and closed within the one save, so
    // the history shows where the 27.5 came from.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM stock_takes WHERE status = 'closed'"), 1);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST_F(SessionState, ACostFieldSetsTheLinesCostAndIgnoresWhatIsNoCost) {
    StockTakeSessionState s = session();
    s.load();
    s.scan("628100");
    const std::int64_t line = *s.lines()[0].id;
    // Until a cost is set, the field shows the item's cost from stock, here 2.
    EXPECT_EQ(s.costText(line), "2");
    // Unlike a count, an empty cost is refused too. The line is then read anew through the service
    // to prove that none of the three attempts marked the cost as set.
    for (const char* wrong : {"-1", "abc", ""}) {
        s.typeCost(line, wrong);
        EXPECT_FALSE(s.commitCost(line)) << wrong;
    }
    EXPECT_FALSE(StockTakeService(&file.db(), context).listStockTakeLines(take)[0].costSet);
    s.typeCost(line, "2.75");
    EXPECT_TRUE(s.commitCost(line));
    // This local hides the fixture's stored() for the rest of the test.
    const StockTakeLine stored = StockTakeService(&file.db(), context).listStockTakeLines(take)[0];
    EXPECT_DOUBLE_EQ(stored.unitCost, 2.75);
    EXPECT_TRUE(stored.costSet);

    StockTakeSessionsState list(file.shared(), context, 1);
    list.reload();
    const auto report = list.valueReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->rows.size(), 1u);
    EXPECT_EQ(report->rows[0][2], "60.00");  // 30 at 2
    EXPECT_EQ(report->rows[0][3], "2.75");   // the counted 1 at 2.75
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

using testing::FixtureCell;

TEST_F(SessionState, AWorkbookImportedTwiceStartsOnReplaceWithTheWarning) {
    StockTakeSessionState s = session();
    s.load();
    // Barcodes and counts come both as text cells and as number cells, and both must be read. The
    // book quantity of 30 stands in a column of its own and must not be taken for the count.
    const std::string book = testing::workbookBytes(
        {{"جرد", {{"الباركود", "الكمية الدفترية", "الكمية المجرودة"}, {"628100", "30", FixtureCell::num("4")},
                  {FixtureCell::num("628199"), "", FixtureCell::num("1")}, {"999", "", FixtureCell::num("2")}}}});
    // Reading only prepares the import and its figures; the count changes when
    // applyCountFileImport runs. The figures leave out the header row: 3 lines, one item matched
    // by two barcodes, and 4 pieces plus one carton of 12 make 16.
    auto first = s.readCountFile("جرد.xlsx", book);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->startsOnReplace());
    EXPECT_EQ(first->warning(), "");
    EXPECT_EQ(first->figures(), (std::vector<std::pair<std::string, std::string>>{{"أسطر الملف", "3"},
                                                                                {"باركود مختلف (المكرّر يُجمع)", "3"},
                                                                                {"أصناف تطابقت", "1"},
                                                                                {"مجموع كمياتها بوحدة التخزين", "16"},
                                                                                {"باركود لا صنف له هنا", "1"}}));
    EXPECT_EQ(first->notImported(), (std::vector<std::pair<std::string, std::string>>{{"999  ×2", "لا صنف بهذا الباركود"}}));
    ASSERT_TRUE(s.applyCountFileImport(*first, false));
    EXPECT_EQ(stored(), 16);

    // The same data saved again gives the same text, so the second import is recognised.
    auto again = s.readCountFile("جرد نسخة.xlsx", book);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->startsOnReplace());
    ASSERT_TRUE(again->importedBefore);
    EXPECT_EQ(again->importedBefore->size(), 16u);  // yyyy-MM-dd HH:mm
    EXPECT_EQ(again->warning(), "هذا الملف نفسه استُورد في هذه الجلسة (" + *again->importedBefore +
                                    ") — اختر «تحلّ محلّ» كي لا تتضاعف كمياته");
    // The warning only changes the suggested choice. The caller's flag still decides: adding gives
    // 16 + 16 = 32, replacing brings it back to 16.
    ASSERT_TRUE(s.applyCountFileImport(*again, false));
    EXPECT_EQ(stored(), 32);  // add, chosen anyway, doubles
    ASSERT_TRUE(s.applyCountFileImport(*again, true));
    EXPECT_EQ(stored(), 16);
}

TEST_F(SessionState, OldHostileOrEmptyWorkbooksAreRefusedAndChangeNothing) {
    StockTakeSessionState s = session();
    s.load();
    // One count is stored first, so a refused file that cleared or changed counts would show up in
    // the dump.
    s.scan("628100");
    const std::string before = file.dump();
    std::vector<testing::ZipPart> bomb = testing::workbookParts({{"S", {{"628100", FixtureCell::num("1")}}}});
    // 40 MiB of spaces in an otherwise well-formed sheet, so its size is the only ground for
    // refusing it.
    bomb[0].content = "<worksheet><sheetData>" + std::string(40u << 20, ' ') + "</sheetData></worksheet>";
    std::string manyRows = "<worksheet><sheetData>";
    // Two rows above the limit: even if the first were set aside as a header, one too many would
    // remain.
    for (std::size_t r = 1; r <= kMaxCountFileLines + 2; ++r) manyRows += "<row><c><v>1</v></c></row>";
    manyRows += "</sheetData></worksheet>";
    std::vector<testing::ZipPart> tall = testing::workbookParts({{"S", {}}});
    tall[0].content = manyRows;
    // Each case fails at a different stage, from the file name's ending, matched in upper case
    // too, to a sheet whose only data row has a quantity but no barcode. The name field just
    // labels a failing case.
    const struct {
        const char* name;
        std::string fileName, bytes, toast;
    } cases[] = {
        {"old Excel by name", "جرد.XLS", "anything", std::string(kOldExcelRefused)},
        {"protected workbook", "جرد.xlsx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'),
         std::string(kWorkbookUnreadable)},
        {"wrong XML", "جرد.xlsx", testing::zipPackage({{"xl/workbook.xml", "<workbook><sheets"}}), std::string(kWorkbookUnreadable)},
        {"a sheet that inflates past its limit", "جرد.xlsx", testing::zipPackage(bomb), std::string(kWorkbookTooLarge)},
        {"more rows than a count file takes", "جرد.xlsx", testing::zipPackage(tall), std::string(kWorkbookTooLarge)},
        {"no readable line", "جرد.xlsx", testing::workbookBytes({{"S", {{"الباركود", "الكمية"}, {"", "3"}}}}),
         std::string(kNoLinesInWorkbook)},
    };
    // The same session goes through all cases, so a refused file must also leave nothing behind
    // that would alter the answer for the next one.
    for (const auto& c : cases) {
        EXPECT_FALSE(s.importCountFile(c.fileName, c.bytes, false)) << c.name;
        ASSERT_TRUE(s.toast()) << c.name;
        EXPECT_EQ(s.toast()->text, c.toast) << c.name;
        EXPECT_TRUE(s.toast()->error) << c.name;
        EXPECT_EQ(file.dump(), before) << c.name;
    }
}

TEST_F(SessionState, TheTemplateListsTheLinesOrTwoExamples) {
    StockTakeSessionState s = session();
    s.load();
    EXPECT_EQ(s.countTemplateRows(), (std::vector<std::vector<std::string>>{
                                         {"0000000000017", "12", "مثال — احذف هذا السطر", "حبة"},
                                         {"0000000000024", "2.5", "مثال — احذف هذا السطر", "كيلو"}}));
    // Once a line exists the examples disappear. The quantity column stays empty although the line
    // already counts 1, so the template does not hand old counts back on import.
    s.scan("628100");
    EXPECT_EQ(s.countTemplateRows(), (std::vector<std::vector<std::string>>{{"628100", "", "عصير", "حبة"}}));
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST_F(SessionState, UncountedItemsAreListedAddedAndPrinted) {
    const std::int64_t sugar = file.addItem("P2", "سكر", {{"barcode1", "P2"}, {"unit1", "كيس"}});
    const std::int64_t salt = file.addItem("P3", "ملح", {{"barcode1", "5555"}});
    addStock(file, sugar, w1, 4, 3);
    addStock(file, salt, w1, 2, 1);
    StockTakeSessionState s = session();
    s.load();
    s.scan("628100");
    StockTakeService service(&file.db(), context);
    // Adding 0 creates the line and returns its id, but 0 would be a count; setting nullopt
    // afterwards makes the line uncounted.
    service.setCountedQuantity(service.addCountedQuantity(take, salt, 0), std::nullopt);  // a line without a count
    // The service wrote past the state, which has to load again to see the new line.
    s.load();
    auto items = s.uncountedItems();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->items.size(), 2u);
    EXPECT_EQ(items->items[0].itemId, salt);  // the stored line without a count first
    EXPECT_EQ(items->items[1].itemId, sugar);
    // Only the sugar, which has stock but no line. The salt already has one, so adding the
    // uncounted items later inserts a single line.
    EXPECT_EQ(items->notInTable, 1);
    EXPECT_TRUE(items->canAdd());
    EXPECT_EQ(items->text(), "لم يُجرد صنفان: 1 في الجدول بلا كمية، و1 لها رصيدٌ في المستودع ولم تُدرج في الجرد.");
    EXPECT_EQ(UncountedItems::detail(items->items[0]), "P3 · 5555");
    EXPECT_EQ(UncountedItems::detail(items->items[1]), "P2");  // the barcode is the code
    EXPECT_EQ(UncountedItems::quantity(items->items[1]), "4 كيس");

    const auto report = s.uncountedReport(*items);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->title, "تقرير المنتجات غير المجرودة");
    EXPECT_EQ(report->columns, (std::vector<std::string>{"الرمز", "الباركود", "المادة", "الوحدة", "في النظام", "المعدود"}));
    // The last column is blank, not 0, since the item has not been counted.
    EXPECT_EQ(report->rows[1], (std::vector<std::string>{"P2", "P2", "سكر", "كيس", "4", ""}));
    EXPECT_EQ(report->summary, (std::vector<std::pair<std::string, std::string>>{{"عدد الأصناف", "2"}}));
    EXPECT_FALSE(report->totals);
    EXPECT_EQ(report->signatures, (std::vector<std::string>{"العادّ", "أمين المستودع"}));

    ASSERT_TRUE(s.addUncountedItems());
    EXPECT_EQ(s.toast()->text, "أُدرج صنف واحد بلا كمية — اكتب أعدادها في الجدول");
    // Adding also switches the filter, so the table shows the salt and the sugar, which still need
    // a count, and leaves out the counted juice.
    EXPECT_EQ(s.filter, 2);
    EXPECT_EQ(s.filteredLines().size(), 2u);
    // Every item counted: nothing to list, and the toast says so.
    for (const auto& l : s.lines()) s.typeCount(*l.id, "1");
    // The counts were typed without a commit by the test, and that is enough for the items to be
    // taken as counted. An empty result here is good news, so the toast is no error.
    EXPECT_FALSE(s.uncountedItems());
    EXPECT_EQ(s.toast()->text, "لا أصناف غير مجرودة — الجرد مكتمل");
    EXPECT_FALSE(s.toast()->error);
}

}  // namespace
}  // namespace tesvar
