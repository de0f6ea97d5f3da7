// The dataset report viewer: cell texts, the totals row, the Excel and print texts, the screen state, and
// the screen itself against a real SQLite file (the last-started load wins; a real .xlsx is written).
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <atomic>
#include <fstream>

#include "database/gateway/local_database.h"
#include "core/testing/temp_folder.h"
#include "ui/tests/ui_screens_test_util.h"
#include "core/text/translation.h"
#include "reports/engine/dataset_report.h"
#include "ui/widgets/report_viewer.h"
#include "ui/widgets/xlsx_export.h"

namespace tesvar {
namespace {

using testing::settleBackground;
using testing::waitUntil;
using K = DatasetColumnKind;

// Pins the text shown on screen for each column kind, from numbers, numeric strings and nulls
// alike.
TEST(ReportCells, DisplayTexts) {
    struct Case {
        K kind;
        Value value;
        std::string shown;
    };
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, where rounding to even would
    // give 2 and -2. Numeric strings are parsed, grouping comma included. A percentage is already
    // in percent, so 33.333 isn't multiplied by 100. Null shows as nothing, while zero money shows
    // as 0.00.
    for (const auto& c : std::vector<Case>{{K::integer, Value(2.5), "3"},
                                           {K::integer, Value(-2.5), "-3"},
                                           {K::integer, Value("7"), "7"},
                                           {K::money, Value("1,250.5"), "1,250.50"},
                                           {K::money, Value(0), "0.00"},
                                           {K::pct, Value(33.333), "33.3%"},
                                           {K::pct, Value(12), "12.0%"},
                                           {K::hours, Value(7.25), "7.3"},
                                           {K::text, Value("طبي"), "طبي"},
                                           {K::text, Value(5), "5"},
                                           {K::money, Value(), ""},
                                           {K::pct, Value(), ""}})
        EXPECT_EQ(formatReportCell(c.kind, c.value), c.shown) << c.value.toText();
}

TEST(ReportCells, ExportTexts) {
    struct Case {
        K kind;
        Value value;
        std::string exported;
    };
    // Exported numbers carry no grouping comma or percent sign, keep at most two decimals and at
    // least one: 33.333 gives 33.33 and 12 gives 12.0. The double nearest 1.005 lies slightly
    // below it, so it rounds to 1.00 and is written as 1.0. Integers still round to whole numbers.
    for (const auto& c : std::vector<Case>{{K::pct, Value(33.333), "33.33"},
                                           {K::money, Value(1234.5), "1234.5"},
                                           {K::money, Value(12), "12.0"},
                                           {K::money, Value("1,250.5"), "1250.5"},
                                           {K::hours, Value(1.005), "1.0"},
                                           {K::integer, Value(9.5), "10"},
                                           {K::text, Value(), ""}})
        EXPECT_EQ(reportExportCell(c.kind, c.value), c.exported) << c.value.toText();
}

TEST(ReportCells, EnglishTextCellsAreTranslatedNumbersAreNot) {
    setUiLanguage("en");
    EXPECT_EQ(reportCellDisplay(K::text, Value("نقدي")), "Cash");
    EXPECT_EQ(reportExportCell(K::text, Value("نقدي")), "Cash");
    EXPECT_EQ(reportCellDisplay(K::money, Value(5)), "5.00");
    // The language is global to the process, so it has to be set back or the tests that follow
    // would compare Arabic texts with English ones.
    setUiLanguage("ar");
    EXPECT_EQ(reportCellDisplay(K::text, Value("نقدي")), "نقدي");
}

// A report definition shared by the tests below. Its loader is left empty because they pass the
// rows in themselves. The percentage column is not summable, which gives the totals tests a cell
// that must stay empty.
DatasetReport visits() {
    return {"visits", "الزيارات حسب الطبيب", "طبي",
            {{"الطبيب", K::text, false}, {"الزيارات", K::integer, true}, {"الإيراد", K::money, true}, {"نسبة الحضور", K::pct, false}},
            {}};
}

TEST(ReportTotals, SumsSummableColumnsAndLabelsTheFirst) {
    // The counts add up to 3 + 2 = 5 and the money to 1000.5 + 20 = 1020.5, so text with a
    // grouping comma is summed as a number. The one-cell row adds nothing and must not be read
    // past its end.
    const DatasetRows rows{{Value("أ"), Value(3), Value("1,000.5"), Value(50)}, {Value("ب"), Value(2), Value(20), Value(30)},
                           {Value("ج")}};  // a short row counts as empty cells
    const auto totals = reportTotalsRow(visits(), rows);
    ASSERT_TRUE(totals);
    EXPECT_EQ((*totals)[0], Value("الإجمالي"));
    EXPECT_EQ((*totals)[1], Value(5.0));
    EXPECT_EQ((*totals)[2], Value(1020.5));
    // A column that isn't summable gets a null, not a zero, so it shows as an empty cell.
    EXPECT_TRUE((*totals)[3].isNull());
    // No rows still gives a totals row, with zeros; only a report without summable columns has
    // none.
    EXPECT_EQ((*reportTotalsRow(visits(), {}))[1], Value(0.0));

    DatasetReport firstSummable = visits();
    // The first cell is reserved for the label, so a summable first column loses its sum.
    firstSummable.columns[0].summable = true;
    EXPECT_EQ((*reportTotalsRow(firstSummable, rows))[0], Value("الإجمالي")) << "never a sum in the first cell";

    DatasetReport none = visits();
    for (auto& c : none.columns) c.summable = false;
    EXPECT_FALSE(reportTotalsRow(none, rows));
    // The sheet and the printout must leave out the totals row too, not write an empty one.
    EXPECT_FALSE(datasetExcelSheet(none, rows, "2024-01-01", "2024-01-31").totals);
    EXPECT_FALSE(datasetPrintout(none, rows, "2024-01-01", "2024-01-31").totals);
}

TEST(ReportOutputs, ExcelSheetAndPrintoutTexts) {
    const DatasetRows rows{{Value("أ"), Value(3), Value(1234.5), Value(33.333)}};
    const auto sheet = datasetExcelSheet(visits(), rows, "2024-03-01", "2024-03-31");
    EXPECT_EQ(sheet.title, "الزيارات حسب الطبيب");
    EXPECT_EQ(sheet.leadingLines, (std::vector<std::pair<std::string, std::string>>{{"من", "2024-03-01"}, {"إلى", "2024-03-31"}}));
    // The same row gives plain numbers here and display texts in the printout below: 1234.5
    // against 1,234.50, and 33.33 against 33.3%.
    EXPECT_EQ(sheet.rows[0], (std::vector<std::string>{"أ", "3", "1234.5", "33.33"}));
    // The total is held as a double but formatted by its column's kind, so the integer column
    // shows 3 and not 3.0.
    EXPECT_EQ(*sheet.totals, (std::vector<std::string>{"الإجمالي", "3", "1234.5", ""}));
    const auto printout = datasetPrintout(visits(), rows, "2024-03-01", "2024-03-31");
    EXPECT_EQ(printout.subtitle, "2024-03-01 — 2024-03-31");
    EXPECT_EQ(printout.rows[0], (std::vector<std::string>{"أ", "3", "1,234.50", "33.3%"}));
    EXPECT_EQ(*printout.totals, (std::vector<std::string>{"الإجمالي", "3", "1,234.50", ""}));
    // Headers, the period labels and the totals label are translated when the sheet is built, so
    // the same report has to be built again after the switch.
    setUiLanguage("en");
    const auto english = datasetExcelSheet(visits(), rows, "2024-03-01", "2024-03-31");
    EXPECT_EQ(english.headers[0], "Doctor");
    EXPECT_EQ(english.leadingLines[0].first, "From");
    EXPECT_EQ((*english.totals)[0], "Total");
    setUiLanguage("ar");
}

TEST(ReportState, DefaultsSectionsAndTheLastStartedLoadWins) {
    DatasetReport money{"money", "الإيرادات اليومية", "مالي", {{"اليوم", K::text, false}}, {}};
    // Shares its section with the first report but comes after one from another section, so
    // grouping must gather reports that aren't next to each other.
    DatasetReport more{"more", "الساعات", "طبي", {{"اليوم", K::text, false}}, {}};
    DatasetReportState state({visits(), money, more}, "2024-03-17");
    // The default period runs from the first of the month of the given day to that day.
    EXPECT_EQ(state.from(), "2024-03-01");
    EXPECT_EQ(state.to(), "2024-03-17");
    EXPECT_EQ(state.selectedKey(), "visits");
    const auto sections = reportSections(state.reports());
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].name, "طبي");
    // Sections hold indexes into the report list and keep the order in which each section first
    // appears.
    EXPECT_EQ(sections[0].reports, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(sections[1].name, "مالي");

    // `beginLoad` hands out a ticket that `finishLoad` must give back; only the latest ticket may
    // deliver rows.
    const unsigned first = state.beginLoad();
    EXPECT_FALSE(state.canShow());
    // Another report can be chosen while a load is running; only showing is blocked.
    ASSERT_TRUE(state.select("money"));
    const unsigned second = state.beginLoad();
    EXPECT_TRUE(state.finishLoad(second, DatasetRows{{Value("B")}}));
    // The late result is refused by its ticket, and its different row shape would not even fit the
    // report now selected.
    EXPECT_FALSE(state.finishLoad(first, DatasetRows{{Value("A"), Value(1)}})) << "the slower earlier load is dropped";
    EXPECT_EQ((*state.rows())[0][0], Value("B"));
    EXPECT_FALSE(state.loading());
    EXPECT_TRUE(state.canExport());
    // The rows belong to the columns of the report that loaded them, so keeping them would show
    // data under the wrong headers.
    state.select("visits");
    EXPECT_FALSE(state.rows()) << "choosing another report discards the rows";
    EXPECT_FALSE(state.select("missing"));
}

// A viewer over a real SQLite file; report "slow" waits until released.
struct Viewer {
    // Declared first and so destroyed last: the folder outlives the database opened inside it and
    // the view that uses it.
    testing::TempFolder folder;
    std::shared_ptr<DataGateway> db;
    // Atomic because the loader reads the flag and raises the counter on a background thread while
    // the test thread uses both.
    std::atomic<bool> releaseSlow{false};
    std::atomic<int> slowCalls{0};
    // Stands for the answer of the save dialog; empty means the user cancelled.
    std::optional<std::string> savePath;
    std::vector<TabularReportPrintout> printed;
    std::unique_ptr<DatasetReportViewer> view;
    // Set this and `releaseSlow` before `make`, as showing the view already starts the first load.
    bool withDatabase = true;

    void make() {
        auto local = std::make_shared<LocalDatabase>(folder.file("clinic.db"));
        local->open();
        db = local;
        db->execute("CREATE TABLE visits (doctor TEXT, n INTEGER, fee REAL)");
        db->execute("INSERT INTO visits VALUES (?, ?, ?)", {Value("د. سارة"), Value(4), Value(1250.5)});
        db->execute("INSERT INTO visits VALUES (?, ?, ?)", {Value("د. علي"), Value(2), Value(300)});
        // The slow report is listed first, so it is the one selected and loaded when the screen
        // opens.
        DatasetReport slow{"slow", "الساعات", "طبي", {{"الطبيب", K::text, false}, {"الساعات", K::hours, false}},
                           [this](DataGateway&, const std::string&, const std::string&) {
                               ++slowCalls;
                               while (!releaseSlow) QThread::msleep(1);
                               // Three rows with no summable column, so the slow report would also
                               // fill three table rows. The column count and cell texts are what
                               // tell the two results apart.
                               return DatasetRows{{Value("slow"), Value(1)}, {Value("slow"), Value(2)}, {Value("slow"), Value(3)}};
                           }};
        DatasetReport byDoctor{"visits", "الزيارات حسب الطبيب", "طبي",
                               {{"الطبيب", K::text, false}, {"الزيارات", K::integer, true}, {"الإيراد", K::money, true}},
                               [](DataGateway& g, const std::string&, const std::string&) {
                                   DatasetRows rows;
                                   for (const Row& r : g.query("SELECT doctor, n, fee FROM visits ORDER BY doctor"))
                                       rows.push_back(r.values());
                                   return rows;
                               }};
        const DatasetReports reports{slow, byDoctor};
        // The save dialog, printer and clock are replaced, while `writeExcel` stays empty: the
        // export test still finds a real file on disk, so the viewer then writes it itself.
        ReportViewerServices services{
            .prepareLoad = datasetLoadPreparer(reports, [this]() -> std::shared_ptr<DataGateway> { return withDatabase ? db : nullptr; }),
            .askSavePath = [this](QWidget*, const std::string&) { return savePath; },
            .writeExcel = {},
            .printReport = [this](QWidget*, const TabularReportPrintout& p) { printed.push_back(p); },
            .today = [] { return std::string("2024-03-17"); }};
        view = std::make_unique<DatasetReportViewer>(datasetViews(reports), "تقارير العيادات", QColor("#1D5FA8"), services);
        view->resize(900, 500);
        view->show();
    }
    ~Viewer() {
        // The slow loader spins until this flag is set and uses members through `this`. It has to
        // be released and finished before they are destroyed, or it would run on forever over a
        // dead object.
        releaseSlow = true;
        settleBackground();
    }
};

TEST(DatasetReportViewer, WithoutADatabaseTheLoadFailsWithItsMessage) {
    testing::RecordedSounds sounds;
    Viewer v;
    v.withDatabase = false;
    v.make();
    ASSERT_TRUE(waitUntil([&] { return !v.view->state().loading(); }));
    settleBackground();
    // The missing gateway is noticed before the report's loader is called, so the loader never has
    // to handle a null one.
    EXPECT_EQ(v.slowCalls, 0);
    EXPECT_FALSE(v.view->state().rows());
    // The result area has three pages: 0 while loading, 1 when there is nothing to show, 2 for the
    // table.
    EXPECT_EQ(v.view->resultPage(), 1);
    EXPECT_EQ(v.view->noDataLabel()->text(), "لا بيانات في هذه الفترة");
    EXPECT_FALSE(v.view->excelButton()->isEnabled());
    EXPECT_FALSE(v.view->printButton()->isEnabled());
    ASSERT_NE(MessageArea::of(v.view.get())->current(), nullptr);
    EXPECT_NE(MessageArea::of(v.view.get())->current()->text.find("لا يوجد اتصال بقاعدة البيانات"), std::string::npos);
}

TEST(DatasetReportViewer, ASlowerEarlierLoadNeverOverwritesALaterOne) {
    Viewer v;
    v.make();
    // Waits until the loader is really running, so the next selection overtakes a load in progress
    // and not one that hasn't begun.
    ASSERT_TRUE(waitUntil([&] { return v.slowCalls == 1; }));  // the first report loads when the screen opens
    EXPECT_EQ(v.view->resultPage(), 0);
    EXPECT_FALSE(v.view->showButton()->isEnabled());
    // The list: the section header, then the reports in definition order.
    ASSERT_EQ(v.view->reportList()->count(), 3);
    EXPECT_EQ(v.view->reportList()->item(0)->text(), "طبي");
    // Without flags the header can be neither selected nor enabled, so a click on it can't be
    // taken for a report.
    EXPECT_EQ(v.view->reportList()->item(0)->flags(), Qt::NoItemFlags);
    EXPECT_EQ(v.view->reportList()->width(), 240);
    v.view->selectReport("visits");
    ASSERT_TRUE(waitUntil([&] { return !v.view->state().loading(); }));
    EXPECT_EQ(v.view->resultPage(), 2);
    // Released only after the later result is on screen. Settling then lets the stale result
    // arrive, which is the moment it could overwrite the table.
    v.releaseSlow = true;
    settleBackground();
    QTableWidget* t = v.view->table();
    ASSERT_EQ(t->columnCount(), 3);
    ASSERT_EQ(t->rowCount(), 3) << "two rows and the totals row, not the slow report's rows";
    EXPECT_EQ(t->item(0, 0)->text(), "د. سارة");
    EXPECT_EQ(t->item(0, 2)->text(), "1,250.50");
    EXPECT_EQ(t->item(2, 0)->text(), "الإجمالي");
    // The sums come from the two inserted rows: 4 + 2 = 6 visits and 1250.5 + 300 = 1550.5 in
    // fees.
    EXPECT_EQ(t->item(2, 1)->text(), "6");
    EXPECT_EQ(t->item(2, 2)->text(), "1,550.50");
    EXPECT_TRUE(t->item(2, 1)->font().bold());
    EXPECT_TRUE(v.view->excelButton()->isEnabled());
    EXPECT_TRUE(t->item(0, 1)->textAlignment() & Qt::AlignTrailing) << "numbers sit at the end edge";
}

TEST(DatasetReportViewer, ExcelWritesARealFileAndSaysSoOnlyWhenSaved) {
    testing::RecordedSounds sounds;
    Viewer v;
    // Released before the view opens, so the first report's load can't hold up the settling below.
    v.releaseSlow = true;
    v.make();
    v.view->selectReport("visits");
    ASSERT_TRUE(waitUntil([&] { return v.view->state().canExport(); }));
    settleBackground();
    // Messages left from loading are cleared first, so whatever the area shows later comes from
    // the export.
    MessageArea* area = MessageArea::of(v.view.get());
    while (area->current()) area->advance();

    v.savePath = std::nullopt;  // cancelled
    v.view->exportToExcel();
    settleBackground();
    // Cancelling the dialog is neither a success nor a failure, so it must stay silent.
    EXPECT_EQ(area->current(), nullptr);

    v.savePath = v.folder.file("visits.xlsx");
    v.view->exportToExcel();
    // The outcome is reported only after background work has finished, so the message can't be
    // checked right after the call.
    settleBackground();
    ASSERT_NE(area->current(), nullptr);
    EXPECT_EQ(area->current()->text, "حُفظ الملف");
    EXPECT_FALSE(area->current()->error);
    std::ifstream in(*v.savePath, std::ios::binary);
    char magic[2] = {};
    in.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "PK") << "an xlsx is a zip archive";

    while (area->current()) area->advance();
    // The parent folder doesn't exist, so the file can't be created there.
    v.savePath = v.folder.file("missing-folder/visits.xlsx");
    v.view->exportToExcel();
    settleBackground();
    ASSERT_NE(area->current(), nullptr);
    EXPECT_TRUE(area->current()->error) << "a failed export is an error, never the saved toast";

    // Printing calls the hook directly with the rows already loaded, so no settling is needed
    // before checking `printed`.
    v.view->print();
    ASSERT_EQ(v.printed.size(), 1u);
    EXPECT_EQ(v.printed[0].title, "الزيارات حسب الطبيب");
    EXPECT_EQ(v.printed[0].subtitle, "2024-03-01 — 2024-03-17");
    EXPECT_EQ((*v.printed[0].totals)[2], "1,550.50");
}

}  // namespace
}  // namespace tesvar
