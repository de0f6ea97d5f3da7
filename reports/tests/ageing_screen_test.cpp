// The ageing screen on real company files: its rows, totals and card, the empty state, a slow earlier load
// that ends last changes nothing, a failed load ends the progress indicator and shows its error while the
// last rows stay, the printout read back from its PDF, the menu's two kinds opened through the registration
// with a bound user's branch, and the partners list opening its kind's ageing as a tab under the user's rights.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>

#include <atomic>
#include <set>

#include "access/modules/module_catalogue.h"
#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "company/testing/slow_gateway.h"
#include "core/testing/temp_folder.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/tests/pdf_reader.h"
#include "reports/screens/ageing_report_screen.h"
#include "reports/screens/financial_statements_screen.h"
#include "reports/tests/ledger_file_fixture.h"
#include "trade/screens/trade_screens.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/tab_host.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

// Waits for the workers first and runs the event loop second, because a finished load reaches its
// screen through an event handled on this thread; the pass repeats while a delivery is still
// pending. It can't be used while a read is held at a gate: the pool would not become idle, and
// this same thread is the one that opens the gate.
void settleLoads() {
    do {
        WorkerPool::shared().waitIdle();
        QCoreApplication::processEvents();
    } while (UiDelivery::pending() > 0);
}

// For conditions that come true while another load is still held. Each pass handles events for at
// most about 5 ms, and the condition is tested before the first pass. There is no time limit, so a
// condition that stays false hangs the test.
template <class F>
void processUntil(F done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The lambda holds its own reference to the gateway, so it lives as long as any copy of the
// services. A null gateway is handed on as it is, which gives the case without a connection. No
// print environment is set here; the print test adds its own.
StatementScreenServices servicesFor(std::shared_ptr<DataGateway> gateway) {
    StatementScreenServices s;
    s.gateway = [gateway] { return gateway; };
    s.hasPermission = [](std::string_view) { return true; };
    // A fixed day keeps the results independent of the clock: 2024-01-10 lies 721 days before it.
    s.today = [] { return std::string("2025-12-31"); };
    return s;
}

// Two customers and a vendor on their own accounts, the journals against cash; the two customers' debts are
// a year old, so they are over 90 days whatever today is.
struct AgeingCompany {
    AgeingCompany() {
        file.account("1", "", 1, "asset");
        file.account("1211", "1", 2, "asset");
        file.account("1212", "1", 2, "asset");
        file.account("1311", "1", 2, "asset");
        file.account("2", "", 1, "liability");
        file.account("2211", "2", 2, "liability");
        file.addPartner("C1", "customer", "1211");
        file.addPartner("C2", "customer", "1212");
        file.addPartner("V1", "vendor", "2211");
        // Only C2 gets a limit here; it is the 2,500.00 expected in the last cell of its row.
        file.db().execute("UPDATE partners SET credit_limit = 2500 WHERE code = 'C2'");
        file.journal("2024-01-10", {{"1211", 1200, 0}, {"1311", 0, 1200}});
        // The trailing 2 is the branch. No other journal here names it, so a user bound to branch
        // 2 is left with C2 alone.
        file.journal("2024-01-11", {{"1212", 3400, 0}, {"1311", 0, 3400}}, 2);
        // A vendor's debt is a credit on its account, the reverse of the customers' debits above.
        file.journal("2024-01-12", {{"2211", 0, 900}, {"1311", 900, 0}});
    }
    testing::LedgerFile file;
};

TEST(AgeingReportScreen, ShowsTheRowsTotalsAndTheEmptyState) {
    AgeingCompany company;
    AgeingReportScreen screen("customer", servicesFor(company.file.gateway()));
    // Checked before any event is processed, so the constructor's load can't have delivered yet:
    // page 0 is the waiting state, and there is nothing to print. After settleLoads this would see
    // page 2.
    EXPECT_EQ(screen.bodyPage(), 0);
    EXPECT_FALSE(screen.printButton()->isEnabled());
    settleLoads();
    ASSERT_EQ(screen.state().rows().size(), 2u);
    EXPECT_EQ(screen.bodyPage(), 2);
    EXPECT_EQ(screen.cardPage(), 0);
    EXPECT_TRUE(screen.printButton()->isEnabled());
    EXPECT_EQ(screen.card()->titleLabel()->text().toStdString(), "أعمار ذمم الزبائن");
    // 1,200 of C1 plus 3,400 of C2.
    EXPECT_EQ(screen.totalLabel()->text().toStdString(), "الإجمالي المستحق: 4,600.00");
    // Largest first: C2 with its credit limit.
    EXPECT_EQ(ledgerRowValue(screen.state().rows()[0], "name").toText(), "جهة C2");
    // Cells run name, five buckets, total, credit limit. The whole 3,400 falls in the fifth
    // bucket, over 90 days, and empty buckets show a dash instead of 0.00.
    const auto cells = AgeingReportState::tableCells(screen.state().rows()[0]);
    EXPECT_EQ(cells, (std::vector<std::string>{"جهة C2", "—", "—", "—", "—", "3,400.00", "3,400.00", "2,500.00"}));

    AgeingReportScreen vendors("vendor", servicesFor(company.file.gateway()));
    settleLoads();
    ASSERT_EQ(vendors.state().rows().size(), 1u);
    EXPECT_EQ(vendors.card()->titleLabel()->text().toStdString(), "أعمار ذمم الموردين");
    EXPECT_EQ(vendors.totalLabel()->text().toStdString(), "الإجمالي المستحق: 900.00");

    // Debits exactly the 900 owed, so no charge stays open and the vendor drops out of the rows
    // altogether. The screen still holds its earlier rows until load() is called.
    company.file.journal("2024-02-01", {{"2211", 900, 0}, {"1311", 0, 900}});
    vendors.load();
    settleLoads();
    EXPECT_TRUE(vendors.state().rows().empty());
    // An empty result is still a successful load: the body stays on page 2, and the card inside it
    // turns to its empty page.
    EXPECT_EQ(vendors.bodyPage(), 2);
    EXPECT_EQ(vendors.cardPage(), 1);
    EXPECT_EQ(vendors.emptyState()->textLabel()->text().toStdString(), "لا توجد ذمم مستحقة");
    EXPECT_FALSE(vendors.printButton()->isEnabled());
}

TEST(AgeingReportScreen, AnOlderLoadThatEndsLastIsDropped) {
    AgeingCompany company;
    // A second gateway on the same file, so the journal written below through the company's own
    // gateway is seen by the second load.
    auto gated = std::make_shared<testing::GatedReadGateway>(company.file.path());
    gated->open();
    auto gate = std::make_shared<testing::ReadGate>();
    // Must be set before the screen is built, since its constructor starts the first load.
    gated->holdReadsAt(gate);
    AgeingReportScreen screen("customer", servicesFor(gated));  // held at the gate: the old figures
    // Without this wait the gate could be lifted before the first load reached it; that load would
    // then run straight through and nothing would end late.
    gate->waitEntered();
    gated->holdReadsAt(nullptr);
    // Pays C1's 1,200 in full, so the new figures have one row where the old ones had two. The row
    // count tells which load the screen is showing.
    company.file.journal("2024-03-01", {{"1211", 0, 1200}, {"1311", 1200, 0}});
    screen.load();
    // settleLoads would block here, as the first load still occupies a worker.
    processUntil([&] { return !screen.state().loading(); });
    ASSERT_EQ(screen.state().rows().size(), 1u);
    gate->open();  // the first load ends now, after the second
    settleLoads();
    ASSERT_EQ(screen.state().rows().size(), 1u);
    EXPECT_EQ(ledgerRowValue(screen.state().rows()[0], "name").toText(), "جهة C2");
    // Two loads were started, and the late end of the first must not move the guard back from 2.
    EXPECT_EQ(screen.loadGuard().latest(), 2u);
}

TEST(AgeingReportScreen, AFailedLoadShowsItsErrorAndKeepsTheRows) {
    AgeingCompany company;
    // Shared through a pointer so that every copy of the services' lambda sees the switch made
    // later in the test.
    auto open = std::make_shared<std::atomic<bool>>(true);
    StatementScreenServices services = servicesFor(company.file.gateway());
    auto gateway = company.file.gateway();
    services.gateway = [open, gateway]() { return *open ? gateway : nullptr; };
    AgeingReportScreen screen("customer", services);
    settleLoads();
    ASSERT_EQ(screen.state().rows().size(), 2u);
    *open = false;
    screen.load();
    settleLoads();
    EXPECT_FALSE(screen.state().loading());
    EXPECT_EQ(screen.state().rows().size(), 2u);
    EXPECT_EQ(screen.bodyPage(), 2);
    ASSERT_TRUE(screen.state().error());
    EXPECT_NE(screen.state().error()->find("لا يوجد اتصال بقاعدة البيانات"), std::string::npos);
    // With no earlier rows to keep, the error takes the whole body, page 1, instead of standing
    // beside the rows on page 2.
    AgeingReportScreen none("customer", servicesFor(nullptr));
    settleLoads();
    EXPECT_EQ(none.bodyPage(), 1);
    EXPECT_NE(none.errorLabel()->text().toStdString().find("لا يوجد اتصال بقاعدة البيانات"), std::string::npos);
}

TEST(AgeingReportScreen, PrintedAndReadBack) {
    AgeingCompany company;
    testing::TempFolder folder;
    StatementScreenServices services = servicesFor(company.file.gateway());
    services.printEnv = [] { return ReportPrintEnv{}; };
    AgeingReportScreen screen("customer", services);
    settleLoads();
    // Printing comes after the load has settled, because the printout needs the loaded rows.
    PrintPreviewDialog* preview = screen.print();
    ASSERT_TRUE(preview);
    const QString text = testing::pdfRawText(testing::writePdf(folder, preview->buildPreviewPdf(), "ageing.pdf"));
    EXPECT_TRUE(testing::pdfTextHas(text, "أعمار ذمم الزبائن"));
    EXPECT_TRUE(testing::pdfTextHas(text, "عدد الجهات"));
    EXPECT_TRUE(testing::pdfTextHas(text, "الإجمالي المستحق"));
    EXPECT_TRUE(testing::pdfTextHas(text, "4,600.00"));
    EXPECT_TRUE(testing::pdfTextHas(text, "حتى تاريخ"));
    EXPECT_TRUE(testing::pdfTextHas(text, "3,400.00"));
    EXPECT_TRUE(testing::pdfTextHas(text, "المدير المالي"));
    delete preview;
}

// A session with just a settings store and a user. The user is null until a test assigns user_,
// and the setters ignore what they are given.
class AgeingTestSession : public CompanySession {
public:
    explicit AgeingTestSession(std::shared_ptr<DataGateway> gateway) : store_(std::move(gateway)) {}
    SettingsStore& settingsStore() override { return store_; }
    std::shared_ptr<const SignedInUser> user() const override { return user_; }
    std::optional<DatabaseProfile> profile() const override { return std::nullopt; }
    void setProfile(const DatabaseProfile&) override {}
    bool isBooting() const override { return false; }
    void setBootStep(const std::string&) override {}
    std::string bootStep() const override { return {}; }
    void enterLoginStage() override {}
    std::shared_ptr<const SignedInUser> user_;

private:
    SettingsStore store_;
};

// The menu's entries open the screen with their kind; a user bound to branch 2 ages that branch only.
TEST(AgeingReportScreen, TheMenusEntriesOpenEitherKind) {
    AgeingCompany company;
    company.file.branch(1, true);
    company.file.branch(2, true);
    AgeingTestSession session(company.file.gateway());
    ScreenRegistry registry;
    registerStatementScreens(registry, session);
    // The cast gives null if the registry builds another type, which the assertion on the result
    // catches. The pointer owns the screen, as no parent does.
    const auto open = [&registry](const std::string& kind) {
        return std::unique_ptr<AgeingReportScreen>(
            dynamic_cast<AgeingReportScreen*>(registry.build({"AgeingReportScreen", {{"kind", kind}}})));
    };
    auto vendors = open("vendor");
    ASSERT_TRUE(vendors);
    EXPECT_TRUE(vendors->state().isVendor());
    auto customers = open("customer");
    settleLoads();
    EXPECT_EQ(customers->state().rows().size(), 2u);
    auto u = std::make_shared<SignedInUser>();
    u->id = 5;
    u->scopes.branchId = 2;
    // Set before the next screen is opened; the two screens already open were built without a
    // user.
    session.user_ = u;
    auto bound = open("customer");
    settleLoads();
    ASSERT_EQ(bound->state().rows().size(), 1u);
    EXPECT_EQ(ledgerRowValue(bound->state().rows()[0], "name").toText(), "جهة C2");
}

// A window that records the tabs asked of it.
class RecordingTabHost : public QWidget, public TabHost {
public:
    // Records the request without calling the factory, so no ageing screen is built and the test
    // checks just the key, title and colour.
    void openHomeTab(const std::string& key, const std::string& title, const std::string& color, TabViewFactory) override {
        opened.push_back(key + "|" + title + "|" + color);
    }
    std::vector<std::string> opened;
};

// The partners list offers the ageing of its kind to a user who may see it, and opens it as a tab.
TEST(AgeingReportScreen, ThePartnersListOpensItsKindsAgeing) {
    AgeingCompany company;
    AgeingTestSession session(company.file.gateway());
    ScreenRegistry registry;
    registerTradeScreens(registry, session);
    // Null means the list doesn't offer the ageing to this user; the button is recognised by its
    // text.
    const auto ageingButton = [](QWidget* screen) -> ActionBarButton* {
        for (auto* b : screen->findChildren<ActionBarButton*>())
            if (b->text() == trq("أعمار الذمم")) return b;
        return nullptr;
    };
    const auto user = [&session](std::set<std::string> rights) {
        auto u = std::make_shared<SignedInUser>();
        u->id = 5;
        u->permissions = std::move(rights);
        session.user_ = u;
    };
    user({"partners.view", "rpt.aging_customers"});
    // Declared after the session and registry, so it is destroyed before them and takes the
    // screens parented to it along while both still exist.
    RecordingTabHost host;
    QWidget* customers = registry.build({"PartnersScreen", {{"kind", "customer"}}});
    // Gives the host ownership of the list and places the list under it before the click that asks
    // for a tab.
    customers->setParent(&host);
    ActionBarButton* button = ageingButton(customers);
    ASSERT_TRUE(button);
    button->click();
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0], "aging/customer|أعمار ذمم العملاء|" + moduleColorText(AppModule::sales));
    // The vendors' ageing needs its own right.
    QWidget* vendors = registry.build({"PartnersScreen", {{"kind", "vendor"}}});
    vendors->setParent(&host);
    EXPECT_FALSE(ageingButton(vendors));
    user({"partners.view", "rpt.aging_vendors"});
    // A fresh list is built after the rights change, and the one built without the right is left
    // as it was.
    QWidget* allowed = registry.build({"PartnersScreen", {{"kind", "vendor"}}});
    allowed->setParent(&host);
    ASSERT_TRUE(ageingButton(allowed));
    ageingButton(allowed)->click();
    // The host still holds the customers' tab, so the vendors' is the second entry.
    ASSERT_EQ(host.opened.size(), 2u);
    EXPECT_EQ(host.opened[1], "aging/vendor|أعمار ذمم الموردين|" + moduleColorText(AppModule::purchase));
    // Lets outstanding loads finish before the host, session and company go out of scope.
    settleLoads();
}

}  // namespace
}  // namespace tesvar
