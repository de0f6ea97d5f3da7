// The invoices report page and the profit analysis tabs on invoices V1 in a real company file: loads on a
// worker, what the page shows after them, the chips, the views, the column chooser's saved choice, the tabs
// made one at a time, and screenshots in Arabic and English.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <string>

#include "access/settings/settings_store.h"
#include "core/text/translation.h"
#include "reports/screens/invoices_report_screen.h"
#include "reports/screens/profit_analysis_screen.h"
#include "reports/tests/invoices_v1_fixture.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {
namespace {

// Waits for the worker pool, then runs the event loop so that finished work reaches the widgets.
// Handling one delivery can start another load, so the loop repeats until no delivery is pending;
// a single pass could leave a test reading a half-loaded page.
void settleInvoiceScreens() {
    do {
        WorkerPool::shared().waitIdle();
        QCoreApplication::processEvents();
    } while (UiDelivery::pending() > 0);
}

// Members are built in the order they are declared: the company file, the gateway shared from it,
// then the settings store that is read through that gateway. The services below hold a plain
// pointer to settings, so a screen must be declared after its company and so be destroyed before
// it.
struct InvoicesScreenCompany {
    testing::InvoicesV1 v1;
    std::shared_ptr<DataGateway> gateway = v1.book().file().shared();
    SettingsStore settings{gateway};
    InvoicesScreenCompany() { loadSettings(settings); }

    InvoicesReportServices invoices() {
        InvoicesReportServices s;
        s.gateway = [g = gateway] { return g; };
        s.canOpenKind = [](const std::string& kind) { return kind.find("order") == std::string::npos; };
        s.settings = &settings;
        // A fixed day makes the starting period 2025-03-01 to 2025-03-31, whatever day the test
        // runs on.
        s.today = [] { return std::string("2025-03-31"); };
        return s;
    }
    GenericReportServices generic() {
        GenericReportServices s;
        s.gateway = [g = gateway] { return g; };
        s.hasPermission = [](std::string_view) { return true; };
        s.today = [] { return std::string("2025-03-31"); };
        return s;
    }
};

TEST(InvoicesReportScreen, LoadsTheQuarterTogglesTheDetailAndEmptiesWithoutKinds) {
    InvoicesScreenCompany company;
    InvoicesReportScreen screen(QColor("#2E6FB7"), company.invoices());
    settleInvoiceScreens();
    EXPECT_EQ(screen.state().documents().size(), 1u);  // 03-01 .. 03-31: the return
    screen.fromField()->setText("2025-01-01");
    // In a QLineEdit, setText does not emit textEdited, so the signal is raised by hand to make
    // the page take the date as if it had been typed.
    screen.fromField()->textEdited("2025-01-01");
    screen.load();
    settleInvoiceScreens();
    EXPECT_EQ(screen.bodyPage(), 2);
    EXPECT_EQ(screen.state().documents().size(), 5u);
    EXPECT_TRUE(screen.printButton()->isEnabled());
    EXPECT_EQ(screen.countLabel()->text().toStdString(), "5 مستند");
    EXPECT_EQ(screen.chips().size(), 8u);  // the orders are not offered
    screen.toggleView();
    settleInvoiceScreens();
    // The detail view adds line rows under the same 5 documents, so the count must pass 5.
    EXPECT_GT(screen.table()->model()->rowCount(), 5);
    // With the last chip off there is no kind to load, so the page moves from the table (2) to its
    // empty page (1) and has nothing to print or export.
    for (QToolButton* chip : screen.chips()) chip->setChecked(false);
    settleInvoiceScreens();
    EXPECT_EQ(screen.bodyPage(), 1);
    EXPECT_FALSE(screen.printButton()->isEnabled());
    EXPECT_FALSE(screen.excelButton()->isEnabled());
}

TEST(InvoicesReportScreen, TheChooserShowsAtOnceKeepsOneColumnAndDoneSavesTheChoice) {
    InvoicesScreenCompany company;
    InvoicesReportScreen screen(QColor("#2E6FB7"), company.invoices());
    settleInvoiceScreens();
    InvoiceColumnsDialog dialog(screen);
    ASSERT_EQ(dialog.checks().size(), 24u);
    dialog.checks()[5]->setChecked(true);  // the mobile
    // 15 columns show by default and this tick adds one. The screen changes at once, with no
    // confirmation from the dialog.
    EXPECT_EQ(screen.state().visibleColumns().size(), 16u);
    EXPECT_NE(screen.columnsButton()->text().toStdString().find("(16)"), std::string::npos);
    // The boxes are cleared from first to last. When the loop reaches index 21 that column is the
    // only one still visible, so its untick is refused and the box goes back to checked.
    for (QCheckBox* check : dialog.checks()) check->setChecked(false);
    EXPECT_EQ(screen.state().visibleColumns().size(), 1u);
    EXPECT_TRUE(dialog.checks()[21]->isChecked());  // the last one stays: the status
    screen.saveColumns();
    settleInvoiceScreens();
    EXPECT_EQ(getSetting(company.settings, kInvoicesColumnsSetting), "status");
    EXPECT_EQ(getSetting(company.settings, kInvoicesColumnsSeenSetting), invoiceReportColumnsSeenText());
    // The saved choice is already in force when the constructor returns, before any load has
    // settled.
    InvoicesReportScreen again(QColor("#2E6FB7"), company.invoices());
    EXPECT_EQ(again.state().visibleColumns().size(), 1u);
    // Drains the load the constructor started while the screen and its company still exist.
    settleInvoiceScreens();
}

TEST(ProfitAnalysisScreen, MakesOnlyTheChosenTabsPageAndDropsTheOneBefore) {
    InvoicesScreenCompany company;
    ProfitAnalysisScreen screen(company.generic());
    ASSERT_EQ(screen.tabs()->count(), 8);
    EXPECT_EQ(screen.findChildren<GenericReportScreen*>().size(), 1);
    settleInvoiceScreens();
    // QPointer turns null when its object is deleted, which is how the test sees that changing the
    // tab destroys the old page and doesn't just hide it.
    QPointer<GenericReportScreen> first = screen.page();
    first->fromField()->setText("2025-01-01");
    first->fromField()->textEdited("2025-01-01");
    first->load();
    settleInvoiceScreens();
    EXPECT_EQ(first->state().rows().size(), 2u);
    screen.chooseTab(5);
    settleInvoiceScreens();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(screen.findChildren<GenericReportScreen*>().size(), 1);
    EXPECT_EQ(screen.page()->state().definition().title, "الربح حسب التاريخ");
    EXPECT_EQ(screen.page()->state().from(), "2025-03-01");  // its own period, not the tab's before
    EXPECT_EQ(screen.page()->state().rows().size(), 1u);
}

TEST(InvoicesAndProfitScreens, ScreenshotsInArabicAndEnglish) {
    InvoicesScreenCompany company;
    const std::string before = uiLanguage();
    for (const char* language : {"ar", "en"}) {
        // The language and direction are set before the screens are built, so that texts made in
        // the constructors come out in that language.
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        InvoicesReportScreen invoices(QColor("#2E6FB7"), company.invoices());
        invoices.fromField()->setText("2025-01-01");
        invoices.fromField()->textEdited("2025-01-01");
        invoices.toggleView();
        invoices.resize(1400, 620);
        invoices.show();
        settleInvoiceScreens();
        const QImage shot = invoices.grab().toImage();
        EXPECT_FALSE(shot.isNull());
        EXPECT_EQ(invoices.bodyPage(), 2);
        ProfitAnalysisScreen profit(company.generic());
        profit.page()->fromField()->setText("2025-01-01");
        profit.page()->fromField()->textEdited("2025-01-01");
        profit.page()->load();
        profit.resize(1280, 480);
        profit.show();
        settleInvoiceScreens();
        EXPECT_EQ(profit.tabs()->tabText(0).toStdString(), tr("الربح من المنتجات"));
        // Images are written only when this variable names a folder; the checks above run either
        // way.
        if (const char* dir = std::getenv("TESVAR_REPORT_SHOTS")) {
            shot.save(QDir(dir).filePath(QString("invoices-report-%1.png").arg(language)));
            profit.grab().toImage().save(QDir(dir).filePath(QString("profit-analysis-%1.png").arg(language)));
        }
    }
    // The language is shared by the whole process, so the one found at the start is put back for
    // later tests.
    setUiLanguage(before);
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
