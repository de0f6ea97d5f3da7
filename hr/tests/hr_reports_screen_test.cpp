// «تقارير الموارد البشرية» on a real company file: the group list by rights, the first report selected, a fresh
// page per report, loads on a worker, the Excel file (0600, every cell a text) and the printout read back, and
// offscreen pictures in both languages (written to TESVAR_SHOT_DIR when set).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/files/xlsx_reader.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "hr/screens/hr_reports_screen.h"
#include "hr/testing/hr_reports_fixture.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/tests/pdf_reader.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using Rights = std::set<std::string>;

// One pass is not enough, since handling a delivered result can start another load. The loop waits
// for the workers, lets the event loop hand their results to the widgets, and repeats until no
// delivery is pending. Reading rows or labels before this returns would race with the load.
void settleHrReportLoads() {
    do {
        WorkerPool::shared().waitIdle();
        QCoreApplication::processEvents();
    } while (UiDelivery::pending() > 0);
}

// Without TESVAR_SHOT_DIR this returns before grabbing, so an ordinary run writes no files and the
// picture test still checks its row counts.
void hrReportShot(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The member order matters: scene is initialised by calling company.addScene(), so company must be
// declared first. open() hands out a print callback that captures this, so the struct has to
// outlive the screens it opened; the tests declare it before them.
struct ReportsScreenCompany {
    testing::HrReportsCompany company;
    testing::HrReportsCompany::Scene scene = company.addScene();
    std::optional<PrintableReport> printed;

    std::unique_ptr<HrReportsScreen> open(const Rights& rights, AskSavePath ask = {}) {
        const HrContext context = company.context(rights);
        GenericReportServices services;
        services.gateway = [g = context.gateway] { return g; };
        services.hasPermission = context.hasPermission;
        // A fixed day makes the default dates and the export's file name predictable: the period
        // starts at 2026-03-01 and the file ends in 2026-03-10.
        services.today = [] { return std::string("2026-03-10"); };
        // The print button only stores the report here, so a test can look at it and build the
        // preview itself.
        services.print = [this](QWidget*, const PrintableReport& r) { printed = r; };
        services.askSavePath = std::move(ask);
        auto screen = std::make_unique<HrReportsScreen>(HrReportAccess{.hasPermission = context.hasPermission, .clock = context.clock},
                                                        std::move(services));
        settleHrReportLoads();
        return screen;
    }
};

// Qt emits textEdited for typing only, not for setText, so the helper emits it by hand; otherwise
// the page would not learn of the new date. A report read as of one day has no from field, hence
// the null check.
void showRange(GenericReportScreen& page, const std::string& from, const std::string& to) {
    if (page.fromField()) {
        page.fromField()->setText(QString::fromStdString(from));
        page.fromField()->textEdited(QString::fromStdString(from));
    }
    page.toField()->setText(QString::fromStdString(to));
    page.toField()->textEdited(QString::fromStdString(to));
    page.load();
    settleHrReportLoads();
}

TEST(HrReportsScreen, TheGroupListByRightsAndAFreshPagePerReport) {
    ReportsScreenCompany s;
    // hr.salary opens no group without hr.payroll, and hr.payroll_post does not stand in for it,
    // so the screen shows its empty view and has no page.
    auto none = s.open(Rights{"hr.salary", "hr.payroll_post"});
    ASSERT_TRUE(none->emptyView());
    EXPECT_EQ(none->emptyView()->textLabel()->text().toStdString(), "لا تقارير متاحة لصلاحياتك");
    EXPECT_FALSE(none->page());

    auto leaves = s.open(Rights{"hr.leaves", "hr.payroll"});
    ASSERT_TRUE(leaves->page());
    EXPECT_EQ(leaves->groups().size(), 1u);
    EXPECT_EQ(leaves->page()->state().definition().title, "أرصدة الإجازات السنوية");
    EXPECT_TRUE(leaves->entry("أرصدة الإجازات السنوية")->isChecked());
    // The leaves group is listed, but its loan reports also need hr.salary, so this entry does not
    // exist at all rather than being disabled.
    EXPECT_FALSE(leaves->entry("أرصدة السلف"));
    EXPECT_EQ(leaves->groupList()->parentWidget()->parentWidget()->width(), 250);

    auto all = s.open(Rights{"hr.view", "hr.attendance", "hr.leaves", "hr.payroll", "hr.salary", "hr.settlement"});
    EXPECT_EQ(all->page()->state().definition().title, "سجل الموظفين");
    EXPECT_EQ(all->page()->state().rows().size(), 6u);
    QPushButton* entry = all->findChild<QPushButton*>("hr-report-سجل الرواتب");
    ASSERT_TRUE(entry);
    entry->click();
    // The page is fetched after the click because each selection builds a new one. This pointer is
    // for the register opened here; after the selectReport calls below the test asks all->page()
    // again.
    GenericReportScreen* register_ = all->page();
    EXPECT_EQ(register_->objectName().toStdString(), "سجل الرواتب");
    EXPECT_TRUE(entry->isChecked());
    EXPECT_FALSE(all->entry("سجل الموظفين")->isChecked());
    // February holds one posted run with three employees. The page's own default period, March,
    // has no run, so the range must be set before rows can be expected.
    showRange(*register_, "2026-02-01", "2026-02-28");
    EXPECT_EQ(register_->state().rows().size(), 3u);
    EXPECT_EQ(register_->countLabel()->text().toStdString(), "3 سطر");
    register_->searchField()->setText("john");
    register_->searchField()->textEdited("john");
    register_->load();
    settleHrReportLoads();
    EXPECT_EQ(register_->state().rows().size(), 1u);

    // Another report and back: the page starts again from its own dates and an empty search.
    all->selectReport("تكلفة الموظف");
    // There is no settling between the two selections, so the first page can be replaced while its
    // load is still running.
    all->selectReport("سجل الرواتب");
    settleHrReportLoads();
    EXPECT_EQ(all->page()->state().search(), "");
    EXPECT_EQ(all->page()->state().from(), "2026-03-01");

    // A bad date reaches the page's load message and empties the table.
    showRange(*all->page(), "غلط", "2026-02-28");
    EXPECT_EQ(all->page()->lastToast(), "تعذّر تحميل التقرير: التاريخ غير صحيح");
    EXPECT_TRUE(all->page()->state().rows().empty());
}

TEST(HrReportsScreen, TheExcelFileKeepsIdentityNumbersAsTextAndThePrintoutReadsBack) {
    ReportsScreenCompany s;
    testing::TempFolder folder;
    // The answer to the save question is the proposed name inside the temporary folder. The folder
    // is captured by reference and is declared before the screen, so it is still there whenever
    // the callback runs.
    auto screen = s.open(Rights{"hr.view"}, [&folder](QWidget*, const std::string& name) { return std::optional<std::string>(folder.file(name)); });
    GenericReportScreen* page = screen->page();
    ASSERT_TRUE(page);
    page->excelButton()->click();
    const std::string path = folder.file("سجل الموظفين-2026-03-10.xlsx");
    ASSERT_EQ(page->lastToast(), "صُدِّر التقرير: " + path);
    // The mask keeps the group and others bits: 0600 & 0077 is 0, while a file created as 0644
    // would leave 0044 and fail.
    EXPECT_EQ(std::filesystem::status(path).permissions() & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    XlsxWorkbook book(bytes);
    const std::vector<XlsxRow> rows = book.readSheet(0);
    ASSERT_EQ(rows.size(), 7u);  // the headers and six employees
    // The leading zero is the point: a numeric cell would turn 0123456789 into 123456789.
    EXPECT_EQ(rows[1][10].text, "0123456789");
    for (const XlsxRow& row : rows)
        for (const XlsxCell& cell : row) EXPECT_TRUE(cell.kind == XlsxCell::Kind::text || cell.kind == XlsxCell::Kind::empty) << cell.text;

    screen->selectReport("الموظفون حسب الإدارة");
    settleHrReportLoads();
    screen->page()->printButton()->click();
    ASSERT_TRUE(s.printed);
    EXPECT_EQ(s.printed->title, "الموظفون حسب الإدارة");
    // The preview is built from the captured report, not from the page's current state. The test
    // owns the returned dialog and deletes it at the end.
    PrintPreviewDialog* preview = printReport(screen->page(), *s.printed, ReportPrintEnv{});
    ASSERT_TRUE(preview);
    const QString text = testing::pdfRawText(testing::writePdf(folder, preview->buildPreviewPdf()));
    // The shares of the single departments are 100.0% or 0.0%, so 75.0%, 3 Saudis of 4, can only
    // come from the totals row.
    for (const char* phrase : {"الموظفون حسب الإدارة", "المالية", "غير محدد", "75.0%"})
        EXPECT_TRUE(testing::pdfTextHas(text, phrase)) << phrase;
    delete preview;
}

TEST(HrReportsScreen, PicturesOfThePayrollRegisterAndTheLiabilities) {
    ReportsScreenCompany s;
    // Language and layout direction are global to the process, so both are put back after the loop
    // for the tests that follow.
    const std::string before = uiLanguage();
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // The screen is built after the language is set, so its texts come out in that language.
        // Reports are still selected by their Arabic titles in the English round.
        auto screen = s.open(Rights{"hr.view", "hr.attendance", "hr.leaves", "hr.payroll", "hr.salary", "hr.settlement"});
        screen->resize(1500, 640);
        screen->show();
        screen->selectReport("سجل الرواتب");
        showRange(*screen->page(), "2026-01-01", "2026-02-28");
        // Six rows are three employees in the January run and three in the February one.
        EXPECT_EQ(screen->page()->state().rows().size(), 6u);
        hrReportShot(*screen, std::string("hr-reports-payroll-register-") + language);
        screen->selectReport("التزامات نهاية الخدمة والإجازات");
        settleHrReportLoads();
        EXPECT_EQ(screen->page()->state().rows().size(), 4u);
        hrReportShot(*screen, std::string("hr-reports-liabilities-") + language);
    }
    setUiLanguage(before);
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
