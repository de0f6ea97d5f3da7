// The generic report screen on real company files: a load on a worker and what the page shows after it,
// the empty and failed loads, overtaken and orphaned answers, row taps, the Excel file and the printout read
// back, the voucher dialog's buttons, and screenshots in Arabic and English.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QGlyphRun>
#include <QTextLayout>
#include <QTextOption>
#include <QToolButton>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "core/errors/errors.h"
#include "core/files/xlsx_reader.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "printing/report/report_frame.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/tests/pdf_reader.h"
#include "reports/engine/report_sets.h"
#include "reports/screens/generic_report_screen.h"
#include "reports/tests/ledger_l1_fixture.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

// Lets every worker job end and every answer reach the page: waits on the jobs, not on time.
void settleReportLoads() {
    // A job that has ended may still have its answer waiting for this thread, so the workers are
    // waited for first and the events run second. Handling an answer can start more work, so the
    // round repeats until no delivery is pending.
    do {
        WorkerPool::shared().waitIdle();
        QCoreApplication::processEvents();
    } while (UiDelivery::pending() > 0);
}

// L1 with a receipt, shared as the program shares the company's gateway.
struct ReportCompany {
    // Declared before the gateway, so it is built first and destroyed last; the constructor body
    // can post through it before the gateway is taken from its file.
    testing::LedgerL1 l1;
    std::shared_ptr<DataGateway> gateway;
    ReportCompany() {
        // The receipt is for 1000 with a discount of 50 on account 508. The discount does not
        // lower the received amount in the report: the footer checks expect 1,000.00.
        CashVoucherOptions discount;
        discount.discount = 50;
        discount.discountAccountId = l1.account("508");
        l1.journals()->postCashVoucher(l1.account("1311"), "2025-02-20", "تحصيل", true, l1.book().customer(), 1000,
                                       l1.account("121001"), std::nullopt, discount);
        gateway = l1.book().file().shared();
    }
    GenericReportServices services(bool mayViewCost = true) {
        GenericReportServices s;
        // The closure holds its own copy of the pointer instead of reaching back into this struct,
        // so services copied into a screen keep the gateway alive by themselves.
        s.gateway = [g = gateway] { return g; };
        // Refuses a single key, cost.view, and that only when asked to; every other permission is
        // granted, so a test that passes false changes nothing but the cost columns.
        s.hasPermission = [mayViewCost](std::string_view key) { return key != "cost.view" || mayViewCost; };
        // A fixed day keeps the expected texts stable: the opening range 2025-12-01 to 2025-12-31
        // and the date in the Excel file's name both come from it.
        s.today = [] { return std::string("2025-12-31"); };
        return s;
    }
};

// Without an argument the definition gets an empty row action, which suits the tests that never
// tap a row.
ReportDefinitionPtr vouchersDefinition(ReportRowAction action = {}) {
    return std::make_shared<const ReportDefinition>(vouchersReport(std::move(action)));
}

// Returns a screen whose loads have already ended, so callers can check rows and press buttons at
// once. The range is widened to the whole of 2025 because the receipt of 2025-02-20 lies before
// the default start, 2025-12-01.
std::unique_ptr<GenericReportScreen> openVouchers(ReportCompany& company, GenericReportServices services,
                                                  ReportRowAction action = {}) {
    auto screen = std::make_unique<GenericReportScreen>(vouchersDefinition(std::move(action)), QColor("#1E6B52"), "",
                                                        std::move(services));
    screen->fromField()->setText("2025-01-01");
    // Setting a line edit's text from code does not emit textEdited, so the signal is sent by
    // hand, as typing would send it. The two calls belong together.
    screen->fromField()->textEdited("2025-01-01");
    // The page has begun a load of its own on being built; this one asks again with the new start
    // date, and the later request is the one whose rows stay.
    screen->load();
    settleReportLoads();
    return screen;
}

// The figures follow from the ledger: one receipt of 1,000.00 and its group total, then two
// payments of 1,690.00 together and their total. That makes three vouchers in five displayed rows,
// and a net of 1,000.00 − 1,690.00 = −690.00.
TEST(GenericReportScreen, LoadsOnAWorkerAndShowsGroupsTotalsAndTheNetLine) {
    ReportCompany company;
    std::optional<PrintableReport> printed;
    GenericReportServices services = company.services();
    // Catches the request that the print button would hand to the printing code, so no preview
    // opens and its contents can be checked.
    services.print = [&printed](QWidget*, const PrintableReport& r) { printed = r; };
    auto screen = std::make_unique<GenericReportScreen>(vouchersDefinition(), QColor("#1E6B52"), "", services);
    // The body has three pages in these tests: 0 until the first answer, 1 when there are no rows
    // to show, 2 with the table. This check must come before any events run, or the first answer
    // could already have replaced page 0.
    EXPECT_EQ(screen->bodyPage(), 0);  // the first frame shows the placeholders
    // The range opens on the first day of today's month: 2025-12-31 gives 2025-12-01.
    EXPECT_EQ(screen->fromField()->text().toStdString(), "2025-12-01");
    screen->fromField()->setText("2025-01-01");
    screen->fromField()->textEdited("2025-01-01");
    screen->load();
    settleReportLoads();
    EXPECT_EQ(screen->bodyPage(), 2);
    // Counts the vouchers and not the group totals, hence 3 here against 5 loaded rows below.
    EXPECT_EQ(screen->countLabel()->text().toStdString(), "3 سطر");
    // U+202A and U+202C wrap the number as a left-to-right run, which keeps the minus in front of
    // the digits inside the Arabic sentence.
    EXPECT_EQ(screen->netLabel()->text().toStdString(), "الصافي (المقبوض − المدفوع): \u202A-690.00\u202C");
    EXPECT_TRUE(screen->noteLabel()->isVisibleTo(screen.get()));
    EXPECT_EQ(screen->table()->model()->loadedRows(), 5);
    const auto& footer = screen->table()->footerCells();
    // One footer cell for each of the ten columns. The size is asserted, not just expected,
    // because the next lines index cells 8 and 9.
    ASSERT_EQ(footer.size(), 10u);
    EXPECT_EQ(footer[0]->text().toStdString(), "المجموع");
    EXPECT_EQ(footer[8]->text().toStdString(), "1,000.00");
    EXPECT_EQ(footer[9]->text().toStdString(), "1,690.00");
    EXPECT_TRUE(screen->printButton()->isEnabled());
    screen->printButton()->click();
    ASSERT_TRUE(printed);
    // The subtitle joins the start date typed above with the end date the page opened with.
    EXPECT_EQ(printed->subtitle, std::optional<std::string>("من 2025-01-01 إلى 2025-12-31"));
    EXPECT_EQ(printed->rows.size(), 5u);
}

// A definition with a working day (the hotel's business date) opens on that day: its first load reads it on
// the worker and loads on the dates it gives, and the fields show them; without one, or with no answer, the
// page keeps the calendar's today.
TEST(GenericReportScreen, AWorkingDayGivesTheDatesThePageOpensWith) {
    struct Case {
        std::string name;
        // Two levels of absence: an empty outer value leaves the definition without a workingDay
        // function, while an empty inner value is a function that answers with no day.
        std::optional<std::optional<std::string>> day;  // none: the definition has no working day
        ReportDates dates;
        std::string from, to;
    };
    // In the second case an empty optional string fills the outer optional, so the function exists
    // and returns nothing. A working day of 2025-11-14 moves the start to the first of its own
    // month, 2025-11-01, whatever today is.
    const std::vector<Case> cases{
        {"no working day", std::nullopt, ReportDates::range, "2025-12-01", "2025-12-31"},
        {"never audited", std::optional<std::string>(), ReportDates::range, "2025-12-01", "2025-12-31"},
        {"a range", std::optional<std::string>("2025-11-14"), ReportDates::range, "2025-11-01", "2025-11-14"},
        {"as of a day", std::optional<std::string>("2025-11-14"), ReportDates::asOf, "2025-11-01", "2025-11-14"},
    };
    ReportCompany company;
    for (const Case& c : cases) {
        ReportDefinition d;
        d.title = "تجربة";
        d.columns = {"أ"};
        d.dates = c.dates;
        auto seen = std::make_shared<std::vector<ReportFilter>>();
        // The loader runs on a worker, so its writes to the list are locked. The checks read the
        // list without the lock, which holds because settleReportLoads has waited for the jobs by
        // then.
        auto guard = std::make_shared<std::mutex>();
        d.loader = [seen, guard](DataGateway&, const ReportFilter& f) {
            std::lock_guard lock(*guard);
            seen->push_back(f);
            return ReportRows{{"x"}};
        };
        // Copies the inner optional into the closure, so an empty one is passed on as "no day" and
        // not mistaken for a missing function.
        if (c.day) d.workingDay = [day = *c.day](DataGateway&) { return day; };
        GenericReportScreen screen(std::make_shared<const ReportDefinition>(d), QColor("#4A4A4A"), "", company.services());
        settleReportLoads();
        // One entry means the working day is read inside the first load; a load on today's dates
        // followed by a corrected one would leave two.
        ASSERT_EQ(seen->size(), 1u) << c.name;
        EXPECT_EQ(seen->front().to, c.to) << c.name;
        // The start date is compared for ranges alone; a report as of a day is checked by its end
        // date.
        if (c.dates == ReportDates::range) {
            EXPECT_EQ(seen->front().from, c.from) << c.name;
            EXPECT_EQ(screen.fromField()->text().toStdString(), c.from) << c.name;
        }
        EXPECT_EQ(screen.toField()->text().toStdString(), c.to) << c.name;
        // A later «عرض» keeps the dates shown; the day is read once.
        screen.load();
        settleReportLoads();
        ASSERT_EQ(seen->size(), 2u) << c.name;
        EXPECT_EQ(seen->back().to, c.to) << c.name;
    }
}

// An empty result and a failure leave the page in the same state, with the empty view, a count of
// 0 and printing off. The toast is what tells them apart, and it stays blank when there were
// simply no rows.
TEST(GenericReportScreen, EmptyAndFailedLoadsShowTheEmptyStateAndTheReason) {
    struct Case {
        std::string name;
        bool gateway;
        ReportLoader loader;
        std::string toast;
    };
    const std::vector<Case> cases{
        {"no rows", true, [](DataGateway&, const ReportFilter&) { return ReportRows{}; }, ""},
        {"loader fails", true,
         [](DataGateway&, const ReportFilter&) -> ReportRows { throw DbException("فشل الاستعلام"); },
         "تعذّر تحميل التقرير: فشل الاستعلام"},
        {"no company open", false, [](DataGateway&, const ReportFilter&) { return ReportRows{{"x"}}; },
         "تعذّر تحميل التقرير: لا يوجد اتصال بقاعدة البيانات"},
    };
    ReportCompany company;
    for (const Case& c : cases) {
        ReportDefinition d;
        d.title = "تجربة";
        d.columns = {"أ", "ب"};
        d.loader = c.loader;
        d.rowAction = [](QWidget*, DataGateway&, const ReportRow&) {};
        GenericReportServices services = company.services();
        // A null gateway stands for no open company. This case's loader would return a row, so the
        // count of 0 and the connection message show that its result never reached the page.
        if (!c.gateway) services.gateway = [] { return std::shared_ptr<DataGateway>(); };
        bool asked = false;
        // Returns no path, as a cancelled dialog would; the flag records whether the question was
        // put at all.
        services.askSavePath = [&asked](QWidget*, const std::string&) {
            asked = true;
            return std::optional<std::string>();
        };
        // Building the screen is enough to start a load, so no load() call follows.
        GenericReportScreen screen(std::make_shared<const ReportDefinition>(d), QColor("#4A4A4A"), "", services);
        settleReportLoads();
        EXPECT_EQ(screen.bodyPage(), 1) << c.name;
        EXPECT_EQ(screen.countLabel()->text().toStdString(), "0 سطر") << c.name;
        EXPECT_FALSE(screen.printButton()->isEnabled()) << c.name;
        EXPECT_EQ(screen.emptyView()->textLabel()->text().toStdString(), "لا بيانات في هذه الفترة") << c.name;
        EXPECT_EQ(screen.lastToast(), c.toast) << c.name;
        screen.excelButton()->click();
        // With no rows the export stops before asking where to save.
        EXPECT_FALSE(asked) << c.name;
    }
}

// Where a character of the text is drawn in a right-to-left line: the middle of its glyphs.
double drawnCentre(const QString& text, int position) {
    QTextLayout layout(text, QApplication::font());
    QTextOption option;
    // The direction is set explicitly, so the result does not depend on the application's current
    // layout direction.
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough for these short numbers to stay on one line; glyphs pushed to a second line
    // would not be measured.
    line.setLineWidth(1000);
    layout.endLayout();
    QRectF drawn;
    // One character may be spread over several glyph runs, so their rectangles are united before
    // the centre is taken.
    for (const QGlyphRun& run : layout.glyphRuns(position, 1)) drawn = drawn.united(run.boundingRect());
    return drawn.center().x();
}

TEST(GenericReportScreen, NegativeNumbersReadWithTheirMinusFirstInTheRightToLeftTable) {
    ReportCompany company;
    ReportDefinition d;
    d.title = "تجربة";
    d.columns = {"البند", "المبلغ"};
    // Marks the second column alone as numeric. The first column holds "-3" on purpose, to show
    // that text is not treated as a number because of its look.
    d.numericColumns = {1};
    d.loader = [](DataGateway&, const ReportFilter&) { return ReportRows{{"-3", "-3.00"}, {"ب", "1,500.00"}, {"ج", "-1,600.00"}}; };
    GenericReportScreen screen(std::make_shared<const ReportDefinition>(d), QColor("#4A4A4A"), "", company.services());
    settleReportLoads();
    ASSERT_EQ(screen.bodyPage(), 2);
    // Reads the display text through the model, the same text that the view draws.
    const auto shown = [&](int row, int column) {
        return screen.table()->model()->data(screen.table()->model()->index(row, column), Qt::DisplayRole).toString();
    };
    // A text column shows its text as loaded; a number keeps its reading order.
    EXPECT_EQ(shown(0, 0).toStdString(), "-3");
    // The bytes are U+2066 and U+2069, which isolate the number as left-to-right text. The
    // positive 1,500.00 below carries no such marks.
    EXPECT_EQ(shown(0, 1).toStdString(), "\xE2\x81\xA6-3.00\xE2\x81\xA9");
    EXPECT_EQ(shown(1, 1).toStdString(), "1,500.00");
    const auto& footer = screen.table()->footerCells();
    ASSERT_EQ(footer.size(), 2u);
    // The total is −3.00 + 1,500.00 − 1,600.00 = −103.00, and it gets the same marks as a negative
    // cell.
    EXPECT_EQ(footer[1]->text().toStdString(), "\xE2\x81\xA6-103.00\xE2\x81\xA9");
    // Drawn right to left, the bare text puts its minus after the digits; the cell's text keeps it before them.
    EXPECT_GT(drawnCentre(QStringLiteral("-3.00"), 0), drawnCentre(QStringLiteral("-3.00"), 1));
    // The invisible mark takes index 0, so the minus is character 1 and the first digit is
    // character 2; in the bare text above they are 0 and 1.
    EXPECT_LT(drawnCentre(shown(0, 1), 1), drawnCentre(shown(0, 1), 2));
    EXPECT_LT(drawnCentre(footer[1]->text(), 1), drawnCentre(footer[1]->text(), 2));
}

// Forces the order with promises instead of delays: the first load is held inside its loader until
// the second has started. This needs two workers free at the same time, since the wait for the
// second call would otherwise never end.
TEST(GenericReportScreen, AnOvertakenAnswerAndAnAnswerAfterClosingAreDropped) {
    ReportCompany company;
    auto firstGate = std::make_shared<std::promise<void>>();
    // Atomic because the workers increase it while the test's thread polls it.
    auto calls = std::make_shared<std::atomic<int>>(0);
    ReportDefinition d;
    d.title = "تجربة";
    d.columns = {"أ"};
    d.loader = [firstGate, calls](DataGateway&, const ReportFilter&) {
        const int call = ++*calls;
        // Only call 1 takes the future; a promise gives its future out once, and a second request
        // would throw.
        if (call == 1) firstGate->get_future().wait();  // the first answer comes last
        return ReportRows{{"answer " + std::to_string(call)}};
    };
    auto definition = std::make_shared<const ReportDefinition>(d);
    {
        GenericReportScreen screen(definition, QColor("#4A4A4A"), "", company.services());
        // The page's own first load has reached the loader before the second is asked for: two workers could
        // otherwise enter it in either order, and the answer numbers would not follow the requests.
        while (*calls < 1) QCoreApplication::processEvents();
        screen.load();
        while (*calls < 2) QCoreApplication::processEvents();
        // Released only after the second load has entered its loader, so answer 1 belongs to a
        // request that is certainly overtaken. Keeping "answer 2" shows that the newest request
        // decides, not the last arrival.
        firstGate->set_value();
        settleReportLoads();
        ASSERT_EQ(screen.state().rows().size(), 1u);
        EXPECT_EQ(screen.state().rows()[0][0], "answer 2");
    }
    // A page closed while its load runs takes no answer.
    auto gate = std::make_shared<std::promise<void>>();
    ReportDefinition slow = d;
    // The closure shares ownership of the promise, so the job can still wait on it after the page
    // is gone.
    slow.loader = [gate](DataGateway&, const ReportFilter&) {
        gate->get_future().wait();
        return ReportRows{{"late"}};
    };
    // Held by a bare pointer so that it can be destroyed at an exact moment, before its loader is
    // allowed to return.
    auto* screen = new GenericReportScreen(std::make_shared<const ReportDefinition>(slow), QColor("#4A4A4A"), "",
                                           company.services());
    delete screen;
    // If the job has not begun yet, the wait returns at once when it does, as the promise is
    // already fulfilled; both timings deliver after the page was deleted.
    gate->set_value();
    settleReportLoads();
    // There is no value left to compare: the check is that delivering the late answer does not
    // touch the deleted page.
    SUCCEED();
}

TEST(GenericReportScreen, PickingOrClearingATimeLoadsAtOnceWithTheTime) {
    ReportCompany company;
    auto filters = std::make_shared<std::vector<ReportFilter>>();
    auto mutex = std::make_shared<std::mutex>();
    ReportDefinition d;
    d.title = "تجربة";
    d.columns = {"أ"};
    d.timeOfDay = true;
    d.loader = [filters, mutex](DataGateway&, const ReportFilter& f) {
        std::lock_guard lock(*mutex);
        filters->push_back(f);
        return ReportRows{};
    };
    GenericReportScreen screen(std::make_shared<const ReportDefinition>(d), QColor("#4A4A4A"), "", company.services());
    settleReportLoads();
    // Replaces the picker with a function that answers 09:05 at once, so no dialog waits for a
    // user. The call returns the earlier driver, which is put back below so that it does not leak
    // into other tests.
    const auto previous = setTimePickerDriver([](QWidget*, const QTime&) { return std::optional<QTime>(QTime(9, 5)); });
    screen.timeFromFilter()->button()->click();
    settleReportLoads();
    setTimePickerDriver(previous);
    // Two filters, one from opening and one from the pick, though the test never calls load(): the
    // pick starts it.
    ASSERT_EQ(filters->size(), 2u);
    EXPECT_FALSE(filters->front().timeFrom);
    // Hours and minutes are padded to two digits, so QTime(9, 5) arrives as "09:05". The end time
    // stays unset, as each end is picked by itself.
    EXPECT_EQ(filters->back().timeFrom, std::optional<std::string>("09:05"));
    EXPECT_FALSE(filters->back().timeTo);
    screen.timeFromFilter()->clearChip()->click();
    settleReportLoads();
    ASSERT_EQ(filters->size(), 3u);
    EXPECT_FALSE(filters->back().timeFrom);
}

// A report run for one record: the chooser is read again with every load (a record added meanwhile is offered
// at the next one), a pick loads at once for it, clearing loads for none, and the module's own export gets
// the filter of the rows shown; the page tells of each answer it takes, a failure too.
TEST(GenericReportScreen, AChoiceIsReadWithEachLoadAndAPickLoadsForIt) {
    ReportCompany company;
    // The options and the filters are used by workers and by the test, so one mutex guards both.
    // Shared ownership lets the closures outlive the test's own reference.
    struct Shared {
        std::mutex mutex;
        std::vector<ReportChoiceOption> options{{7, "R-7 — أ"}};
        std::vector<ReportFilter> filters;
    };
    auto shared = std::make_shared<Shared>();
    ReportDefinition d;
    d.title = "تجربة";
    d.columns = {"أ"};
    d.dates = ReportDates::none;
    d.choice = ReportChoice{"الرحلة", "— اختر الرحلة —", [shared](DataGateway&) {
                                std::lock_guard lock(shared->mutex);
                                return shared->options;
                            }};
    d.loader = [shared](DataGateway&, const ReportFilter& f) {
        std::lock_guard lock(shared->mutex);
        shared->filters.push_back(f);
        // Record 9 stands for a failing load, any other record gives one row naming it, and no
        // record gives no rows. The choice alone thus decides which outcome is tested.
        if (f.choice == 9) throw DbException("تعذّر");
        return f.choice ? ReportRows{{"row " + std::to_string(*f.choice)}} : ReportRows{};
    };
    GenericReportServices services = company.services();
    std::vector<bool> answers;
    std::vector<std::optional<std::int64_t>> exported;
    services.answered = [&answers](bool loaded) { answers.push_back(loaded); };
    // Stands in for a module's own export and returns the number of rows as its text. Recording
    // the filter shows which record the exported rows belong to.
    services.exportFile = [&exported](QWidget*, const GenericReportState& state, const ReportFilter& shown) {
        exported.push_back(shown.choice);
        return std::optional<std::string>(std::to_string(state.rows().size()));
    };
    GenericReportScreen screen(std::make_shared<const ReportDefinition>(d), QColor("#4A4A4A"), "", services);
    settleReportLoads();
    DropdownField* chooser = screen.choiceField();
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(shared->filters.size(), 1u);
    EXPECT_FALSE(shared->filters.back().choice);
    EXPECT_EQ(answers, (std::vector<bool>{true}));
    // Index 0 is the prompt and the records follow it, so record 7 sits at index 1.
    ASSERT_EQ(chooser->count(), 2);
    EXPECT_EQ(chooser->itemText(0).toStdString(), tesvar::tr("— اختر الرحلة —"));
    EXPECT_EQ(chooser->itemText(1).toStdString(), "R-7 — أ");
    // Nothing chosen yet: the table's headings alone, not «no data».
    EXPECT_TRUE(screen.table()->isVisibleTo(&screen));
    EXPECT_EQ(screen.table()->model()->rowCount(), 0);

    {
        std::lock_guard lock(shared->mutex);
        shared->options.push_back({9, "R-9 — ب"});
    }
    // Emits what a user's pick emits; index 1 is record 7.
    emit chooser->activated(1);
    // Runs the events once before settling, so that a load started by a queued reaction to the
    // pick is already with the workers when they are waited for.
    QCoreApplication::processEvents();
    settleReportLoads();
    ASSERT_EQ(shared->filters.size(), 2u);
    EXPECT_EQ(shared->filters.back().choice, std::optional<std::int64_t>(7));
    EXPECT_EQ(screen.state().rows(), (ReportRows{{"row 7"}}));
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    ASSERT_EQ(chooser->count(), 3);  // the record added before this load
    // The options were replaced during the load, and the pick survived because it is matched by
    // its value, record 7.
    EXPECT_EQ(chooser->value(), std::optional<QVariant>(QVariant(qlonglong{7})));
    screen.exportToExcel();
    // The export receives the filter of the rows on the page, so the file matches what the user
    // sees.
    EXPECT_EQ(exported, (std::vector<std::optional<std::int64_t>>{7}));

    // A failed load is an answer too.
    screen.choose(9);
    settleReportLoads();
    EXPECT_EQ(shared->filters.back().choice, std::optional<std::int64_t>(9));
    // The callback gets false for the failed load, in the order of the loads.
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(chooser->value(), std::optional<QVariant>(QVariant(qlonglong{9})));

    screen.choose(std::nullopt);
    settleReportLoads();
    // Four loads in all: opening, record 7, record 9 and none.
    ASSERT_EQ(shared->filters.size(), 4u);
    EXPECT_FALSE(shared->filters.back().choice);
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(chooser->currentIndex(), 0);
    EXPECT_TRUE(screen.state().rows().empty());
    EXPECT_TRUE(screen.table()->isVisibleTo(&screen));
    // Clearing must also empty the table that was filled for record 7, or its rows would appear to
    // belong to no record.
    EXPECT_EQ(screen.table()->model()->rowCount(), 0) << "the last record's rows are gone";
}

// Runs the same report with and without cost.view. The footer has to lose its cell together with
// the model's column, or the totals would stand under the wrong headings.
TEST(GenericReportScreen, CostColumnsStayOffTheScreenWithoutTheRight) {
    ReportCompany company;
    for (bool mayViewCost : {true, false}) {
        GenericReportScreen screen(std::make_shared<const ReportDefinition>(itemMovementReport()), QColor("#4A4A4A"), "",
                                   company.services(mayViewCost));
        screen.fromField()->setText("2025-01-01");
        screen.fromField()->textEdited("2025-01-01");
        screen.load();
        settleReportLoads();
        EXPECT_EQ(screen.table()->model()->columnCount(), mayViewCost ? 8 : 7);
        EXPECT_EQ(screen.table()->footerCells().size(), mayViewCost ? 8u : 7u);
    }
}

TEST(GenericReportScreen, TapsRunTheActionOnDataRowsWithTheirIdAndNeverOnGroupTotals) {
    ReportCompany company;
    // The action refers to this list, so it is declared before the screen and outlives it.
    std::vector<ReportRow> tapped;
    auto screen = openVouchers(company, company.services(),
                               [&tapped](QWidget*, DataGateway&, const ReportRow& row) { tapped.push_back(row); });
    // Rows are numbered as displayed: 0 is the single receipt and 1 is its group total, which has
    // no voucher behind it.
    screen->tapRow(1);  // the receipts' total
    EXPECT_TRUE(tapped.empty());
    screen->tapRow(0);
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_EQ(tapped[0].size(), 11u);  // the ten columns and the voucher's id
    // The hidden eleventh value lets the tapped row lead back to its voucher in the ledger.
    const auto voucher = findVoucherForRow(*company.gateway, tapped[0]);
    ASSERT_TRUE(voucher);
    EXPECT_TRUE(voucher->receipt);

    GenericReportServices closed = company.services();
    auto open = openVouchers(company, closed, [](QWidget*, DataGateway&, const ReportRow&) {});
    // Changes this copy after the earlier screen took its own, so just the screen built next has
    // no company.
    closed.gateway = [] { return std::shared_ptr<DataGateway>(); };
    GenericReportScreen noCompany(vouchersDefinition([](QWidget*, DataGateway&, const ReportRow&) {}), QColor("#4A4A4A"),
                                  "", closed);
    settleReportLoads();
    EXPECT_NO_THROW(noCompany.tapRow(0));  // nothing loaded, nothing to tap
}

TEST(GenericReportScreen, VoucherDialogOffersChangesOnlyWhereTheVoucherMayChange) {
    struct Case {
        std::string name;
        bool automatic, mayEdit, offered;
    };
    for (const Case& c : std::vector<Case>{{"may change", false, true, true},
                                           {"automatic voucher", true, true, false},
                                           {"without journals.edit", false, false, false}}) {
        // Ten visible cells without the trailing id; the dialog's identity comes from the target,
        // the row supplies what is shown.
        const ReportRow row{"2025-03-01", "12", "—", "قبض", "زبون أول", "الصندوق", "", "—", "1,000.00", ""};
        // The title checked below joins the kind of voucher, a receipt here, with its number 12.
        VoucherTarget target{5, "12", true, c.automatic};
        VoucherActionDialog dialog(voucherActionChoice(target, row, c.mayEdit));
        EXPECT_TRUE(dialog.cancelButton()) << c.name;
        // Where a change is not allowed the button does not exist, so the pointer is null and is
        // compared as such. An automatic voucher refuses even a user who may edit.
        EXPECT_EQ(dialog.deleteButton() != nullptr, c.offered) << c.name;
        EXPECT_EQ(dialog.editButton() != nullptr, c.offered) << c.name;
        EXPECT_EQ(dialog.windowTitle().toStdString(), "سند قبض 12") << c.name;
        if (c.offered) {
            EXPECT_EQ(dialog.deleteButton()->objectName().toStdString(), "voucher-act-delete");
            EXPECT_EQ(dialog.editButton()->objectName().toStdString(), "voucher-act-edit");
            // Pressed without running the dialog, so the choice can be read back directly.
            dialog.deleteButton()->click();
            EXPECT_EQ(dialog.chosen(), std::optional<std::string>("delete"));
        }
    }
}

TEST(GenericReportScreen, ExcelFileAndPrintoutReadBack) {
    ReportCompany company;
    testing::TempFolder folder;
    GenericReportServices services = company.services();
    // Accepts the name that the screen suggests and places it in the temporary folder. The path
    // expected below therefore also checks that name: the report's title, a dash and today's date.
    services.askSavePath = [&folder](QWidget*, const std::string& name) { return std::optional<std::string>(folder.file(name)); };
    auto screen = openVouchers(company, services);
    screen->excelButton()->click();
    const std::string path = folder.file("تقرير سندات القبض والصرف-2025-12-31.xlsx");
    EXPECT_EQ(screen->lastToast(), "صُدِّر التقرير: " + path);
    const SpreadsheetRows rows = readSpreadsheetRows(path);
    ASSERT_EQ(rows.size(), 8u);  // headers, five display rows, totals, net line
    // Row 0 holds the headers and rows 1 to 5 the displayed rows, so the totals are row 6 and the
    // net line row 7.
    EXPECT_EQ(rows[6][0], "المجموع");
    EXPECT_EQ(rows[7][0], "الصافي (المقبوض − المدفوع)");
    // The file gets the plain number, without the direction marks that the label on the page
    // carries.
    EXPECT_EQ(rows[7][1], "-690.00");

    PrintPreviewDialog* preview = printReport(screen.get(), screen->state().printRequest("2025-12-31"), ReportPrintEnv{});
    ASSERT_TRUE(preview);
    const std::string pdf = testing::writePdf(folder, preview->buildPreviewPdf());
    const QString text = testing::pdfRawText(pdf);
    EXPECT_TRUE(testing::pdfTextHas(text, "تقرير سندات القبض والصرف"));
    // The group total rows and the footer, as the frame prints them (bidi moves the count in the raw text).
    EXPECT_TRUE(testing::pdfTextHas(text, "مجموع سندات"));
    // Raw PDF text has no gaps between cells, so the label and the two totals run together.
    EXPECT_TRUE(testing::pdfTextHas(text, "المجموع1,000.001,690.00"));
    EXPECT_TRUE(testing::pdfTextHas(text, "1,690.00"));
    // Deleted by hand before the screen that was passed to printReport goes away at the end of the
    // test.
    delete preview;
}

// The session the registration binds its builders to: the company file and a signed-in user.
class ReportTestSession : public CompanySession {
public:
    explicit ReportTestSession(std::shared_ptr<DataGateway> gateway) : store_(std::move(gateway)) {}
    SettingsStore& settingsStore() override { return store_; }
    // Hands out whatever the test put in user_, which is null until then.
    std::shared_ptr<const SignedInUser> user() const override { return user_; }
    std::optional<DatabaseProfile> profile() const override { return std::nullopt; }
    void setProfile(const DatabaseProfile&) override {}
    bool isBooting() const override { return false; }
    void setBootStep(const std::string&) override {}
    std::string bootStep() const override { return {}; }
    void enterLoginStage() override {}
    // Public so that a test can sign a user in by assigning it.
    std::shared_ptr<const SignedInUser> user_;

private:
    SettingsStore store_;
};

TEST(GenericReportScreen, TheMenusEntriesAndTheUsersScreenOpenTheirReports) {
    ReportCompany company;
    ReportTestSession session(company.gateway);
    auto clerk = std::make_shared<SignedInUser>();
    clerk->id = 3;
    clerk->username = "clerk";
    // Holds the right to the products report but not cost.view, which the column check below
    // depends on.
    clerk->permissions = {"rpt.products"};
    session.user_ = clerk;
    ScreenRegistry registry;
    // The registry's builders are bound to the session, so the session is declared first and
    // destroyed last.
    registerGenericReportScreen(registry, session);
    const auto open = [&registry](ScreenRef ref) {
        // The unique pointer takes over the built widget. A screen of another type would give null
        // here, which the ASSERT_TRUE calls report.
        return std::unique_ptr<GenericReportScreen>(dynamic_cast<GenericReportScreen*>(registry.build(ref)));
    };
    // The titles the general entries of the reports menu pass.
    for (const char* title : {"سجل العمل بالبرنامج", "حركة المادة", "تقرير الورديات", "تقرير سندات القبض والصرف",
                              "تقرير المصاريف", "تقرير المنتجات", "تقرير الموردين والعملاء", "تقرير المخزون التالف",
                              "تقرير المبيعات", "تقرير المشتريات", "تقرير المرتجعات", "تقرير الضرائب",
                              "يومية المبيعات", "مشتريات ومبيعات", "تقرير مندوب المبيعات", "تقرير مشتريات المنتجات"}) {
        auto screen = open({"GenericReportScreen", {{"report", title}, {"search", ""}}});
        ASSERT_TRUE(screen) << title;
        EXPECT_EQ(screen->state().definition().title, title);
        // Each screen's load ends before the screen is destroyed and the next title is opened.
        settleReportLoads();
    }
    // The products' cost and profit stay hidden from a clerk without cost.view.
    auto products = open({"GenericReportScreen", {{"report", "تقرير المنتجات"}, {"search", ""}}});
    // The numbers are positions in the definition's own column list, so 4 and 5 are the hidden
    // ones.
    EXPECT_EQ(products->state().visibleColumns(), (std::vector<std::size_t>{0, 1, 2, 3, 6}));
    // The users screen's "سجل عمله": the audit log searched by the user name.
    auto history = open({"GenericReportScreen", {{"report", "سجل العمل بالبرنامج"}, {"search", "sara"}}});
    EXPECT_EQ(history->searchField()->text().toStdString(), "sara");
    // Checked without waiting for the load: the entry's search text is in the field and in the
    // state as soon as the screen is built.
    EXPECT_EQ(history->state().search(), "sara");
    // A report no set holds yet says so in its tab.
    try {
        open({"GenericReportScreen", {{"report", "تقرير لم يُبنَ بعد"}, {"search", ""}}});
        // Reached only if the build did not throw, which is the failure looked for here.
        ADD_FAILURE() << "built a report that no set holds";
    } catch (const ValidationError& e) {
        EXPECT_EQ(std::string(e.what()), kReportNotAvailable);
    }
    // Another module's set, named by the entry's "definitions".
    auto own = std::make_shared<ReportDefinition>();
    own->title = "الإشغال والإيراد اليومي";
    own->columns = {"اليوم"};
    own->loader = [](DataGateway&, const ReportFilter&) { return ReportRows{{"2025-01-01"}}; };
    const ReportDefinitionPtr hotel = own;
    // The set answers null for a key it does not know, here everything except hotel.rpt.occupancy.
    addReportDefinitionSet("hotel", [hotel](const std::string& key) {
        return key == "hotel.rpt.occupancy" ? hotel : nullptr;
    });
    // This entry passes a key inside the named set, while the general entries above pass the title
    // itself.
    auto occupancy = open({"GenericReportScreen", {{"definitions", "hotel"}, {"report", "hotel.rpt.occupancy"}, {"search", ""}}});
    ASSERT_TRUE(occupancy);
    settleReportLoads();
    EXPECT_EQ(occupancy->state().rows().size(), 1u);
    settleReportLoads();
}

// The vouchers report of L1 as a reader sees it, in both languages; written to TESVAR_REPORT_SHOTS when set.
TEST(GenericReportScreen, ScreenshotsInArabicAndEnglish) {
    ReportCompany company;
    // The language is global to the process, so the current one is kept and set again at the end.
    const std::string before = uiLanguage();
    for (const char* language : {"ar", "en"}) {
        // Language and direction are set before the screen is built, so its texts and layout are
        // made for them from the start.
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        auto screen = openVouchers(company, company.services());
        screen->resize(1280, 560);
        screen->show();
        settleReportLoads();
        const QImage shot = screen->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        // A group total's label reads in the interface's language, its count kept.
        const auto& total = screen->table()->model()->cells(1);
        ASSERT_FALSE(total.empty());
        // The label is translated apart from the count: the Arabic text is the key, and " (1)" for
        // the single receipt is added after the translation.
        EXPECT_EQ(total[0]->text.toStdString(), tr("مجموع سندات القبض") + " (1)");
        // Without the variable nothing is written, and the images serve just to show that the page
        // can be drawn.
        if (const char* dir = std::getenv("TESVAR_REPORT_SHOTS"))
            shot.save(QDir(dir).filePath(QString("generic-report-%1.png").arg(language)));

        // A report with times of day: the sales of L1.
        GenericReportScreen sales(std::make_shared<const ReportDefinition>(salesReport()), QColor("#1E6B52"), "",
                                  company.services());
        sales.fromField()->setText("2025-01-01");
        sales.fromField()->textEdited("2025-01-01");
        sales.load();
        sales.resize(1280, 360);
        sales.show();
        settleReportLoads();
        EXPECT_EQ(sales.state().rows().size(), 1u);
        if (const char* dir = std::getenv("TESVAR_REPORT_SHOTS"))
            sales.grab().toImage().save(QDir(dir).filePath(QString("sales-report-%1.png").arg(language)));
    }
    // Puts both global settings back, so that tests run later in the same process do not inherit
    // English or left-to-right layout.
    setUiLanguage(before);
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
