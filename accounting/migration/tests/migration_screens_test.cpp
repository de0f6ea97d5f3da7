// The wizard page and the integrity check screen as the user drives them, over real company files.

#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "accounting/migration/screens/migration_screens.h"
#include "accounting/tests/company_fixture.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/toolbars.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

TEST(MigrationScreens, TheWizardRunsToItsResultAndPrintsTheReport) {
    CompanyFile target, source;
    source.addItem("A");
    // The wizard is handed only a path, so the fixture's own connection to the source is closed
    // before the page reads that file.
    source.db().close();
    // The empty deleter leaves ownership with the fixture; a default one would delete a database
    // that belongs to a stack object.
    std::shared_ptr<DataGateway> gateway(&target.db(), [](DataGateway*) {});
    std::vector<ReportPrintout> printed;
    MigrationWizardPage page(
        {.currentProfile = [&] { return std::optional<DatabaseProfile>(DatabaseProfile{.mode = DbMode::local, .path = target.path()}); },
         .gateway = [&] { return gateway; },
         .mayMigrate = [] { return true; }},
        false, [&](QWidget*, const ReportPrintout& p) { printed.push_back(p); });
    page.show();
    page.choose(target.path());
    // Checked straight after choose(), before the event loop runs again; a wait placed in between
    // could let the read finish and miss the busy state.
    EXPECT_FALSE(page.nextButton()->isEnabled()) << "busy while the source is read";
    QTRY_VERIFY_WITH_TIMEOUT(!page.state().busy(), 60000);
    // The chosen path equals the one currentProfile reports, so the page stays blocked even though
    // it is no longer busy.
    EXPECT_FALSE(page.nextButton()->isEnabled()) << "the open company file";
    EXPECT_EQ(page.state().error(), "هذا هو الملف المفتوح الآن — اختر قاعدة أخرى للسحب منها");
    page.choose(source.path());
    QTRY_VERIFY_WITH_TIMEOUT(!page.state().busy(), 60000);
    EXPECT_EQ(page.state().step(), 1);
    EXPECT_TRUE(page.state().error().empty());
    page.nextButton()->click();
    ASSERT_TRUE(page.startButton()->isVisible());
    page.startButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(page.state().result().has_value(), 60000);
    // The result can be set while UI deliveries are still queued, so the queue has to drain before
    // the headline and buttons are inspected.
    QTRY_COMPARE_WITH_TIMEOUT(UiDelivery::pending(), std::size_t{0}, 60000);
    EXPECT_EQ(page.state().resultHeadline(), "تمّ الترحيل");
    const auto buttons = page.findChildren<QPushButton*>();
    // The button is found by its visible label, so rewording that label breaks this lookup.
    const auto printButton = std::find_if(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->text() == "طباعة"; });
    ASSERT_NE(printButton, buttons.end());
    ASSERT_TRUE((*printButton)->isVisible());
    (*printButton)->click();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_FALSE(printed.front().rows.empty()) << "the reconciliation table";
}

TEST(MigrationScreens, AFailingCheckShowsAnErrorToastAndKeepsTheEarlierLists) {
    CompanyFile file;
    const std::int64_t item = file.addItem("A");
    const std::int64_t w = file.db().execute("INSERT INTO warehouses (code, name) VALUES ('W', 'الرئيسي')");
    // Quantity 4 goes straight into stock with no movement recorded by the test, which gives the
    // check one difference to list.
    file.db().execute("INSERT INTO stock (item_id, warehouse_id, qty) VALUES (?, ?, 4)", {item, w});
    std::shared_ptr<DataGateway> gateway(&file.db(), [](DataGateway*) {});
    QWidget window;
    // The window owns the screen and is declared after the file and gateway, so it is destroyed
    // before them.
    auto* screen = new IntegrityCheckScreen({.gateway = [&] { return gateway; }}, {}, &window);
    window.resize(900, 700);
    window.show();
    bool done = false;
    screen->runCheck([&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    EXPECT_EQ(screen->findChildren<QTableWidget*>().size(), 1u) << "the stock difference";
    file.db().execute("ALTER TABLE journal_lines RENAME TO journal_lines_gone");
    // Without this reset the wait below would pass at once on the first run's true.
    done = false;
    screen->runCheck([&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    const ToastMessage* toast = MessageArea::of(screen)->current();
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->error);
    // A count of 1 in both the state and the widgets shows that the failed run neither cleared the
    // earlier list nor added a second table.
    EXPECT_EQ(screen->state().stockCells().size(), 1u);
    EXPECT_EQ(screen->findChildren<QTableWidget*>().size(), 1u);
}

}  // namespace
}  // namespace tesvar
