// The account statement screen on real company files: opened with a customer's account it shows the
// opening, the lines and the strip with the customer's ageing and open documents; the search filters the
// table and not the strip; a cash box outside the user's list, passed by id or typed, leaves the screen as it
// was; a typed code chooses the account and clears the search; a failed load stops the progress and shows
// its error; the printout read back from its PDF; and the registration opening it with its account. A long
// statement shows its first page with the whole statement's strip and reads on as the table nears its end;
// its print, its workbook and a search read every line; a page read for an older load never shows.

#include <gtest/gtest.h>

#include "ui/widgets/kit_layout.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QDate>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <atomic>

#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/tests/pdf_reader.h"
#include "reports/screens/account_statement_screen.h"
#include "reports/screens/financial_statements_screen.h"
#include "reports/tests/ledger_file_fixture.h"
#include "accounting/screens/accounting_screens.h"
#include "accounting/screens/accounts_tree_screen.h"
#include "accounting/screens/cash_voucher_screen.h"
#include "access/modules/module_catalogue.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/tab_host.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/toolbars.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

// Every worker job and what it hands back, also the load an account lookup starts when it arrives.
void settle() {
    do {
        QCoreApplication::processEvents();
        WorkerPool::shared().waitIdle();
    } while (UiDelivery::pending() > 0);
}

StatementScreenServices servicesOf(std::shared_ptr<DataGateway> gateway, DataScopes scopes = {}) {
    StatementScreenServices s;
    s.gateway = [gateway] { return gateway; };
    s.hasPermission = [](std::string_view) { return true; };
    s.scopes = [scopes] { return scopes; };
    s.today = [] { return std::string("2025-12-31"); };
    return s;
}

// A customer whose year-old sale is over 90 days, paid in part this year, and two cash boxes.
struct StatementCompany {
    StatementCompany() {
        file.account("1", "", 1, "asset");
        file.account("1211", "1", 2, "asset", true, "ذمة العميل");
        file.account("13", "1", 2, "asset");
        file.account("131", "13", 3, "asset");
        file.account("1311", "131", 4, "asset", true, "صندوق رئيسي");
        file.account("1312", "131", 4, "asset", true, "صندوق فرعي");
        file.account("4", "", 1, "revenue");
        file.addPartner("C1", "customer", "1211");
        file.journal("2024-06-10", {{"1211", 3400, 0}, {"4", 0, 3400}});
        file.journal("2025-03-01", {{"1211", 0, 400}, {"1311", 400, 0}});
        file.journal("2025-04-01", {{"1211", 0, 1000}, {"1312", 1000, 0}});
    }
    testing::LedgerFile file;
};

TEST(AccountStatementScreen, ShowsTheLinesTheStripAndTheAgeing) {
    StatementCompany company;
    AccountStatementScreen screen(company.file.id("1211"), servicesOf(company.file.gateway()));
    settle();
    ASSERT_TRUE(screen.state().account());
    EXPECT_EQ(screen.card()->titleLabel()->text().toStdString(), "1211 - ذمة العميل");
    EXPECT_EQ(screen.state().lines().size(), 2u);
    EXPECT_DOUBLE_EQ(screen.state().opening(), 3400);
    EXPECT_EQ(screen.closingLabel()->text().toStdString(), "2,000.00");
    EXPECT_EQ(screen.cardPage(), 0);
    EXPECT_EQ(screen.table()->model()->rowCount(), 2);
    EXPECT_TRUE(screen.printStatementButton()->isEnabled());
    EXPECT_TRUE(screen.progress()->isHidden());
    // The customer's ageing: 2,000 left of the old sale, over 90 days.
    ASSERT_TRUE(screen.state().ageing());
    EXPECT_FALSE(screen.state().ageing()->isVendor);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(ledgerRowValue(screen.state().ageing()->row, "over90")), 2000);
    EXPECT_FALSE(screen.ageingStrip()->isHidden());
    ASSERT_EQ(screen.state().openItems().size(), 1u);
    QDialog* dialog = screen.showOpenItems();
    ASSERT_TRUE(dialog);
    const auto* title = dialog->findChild<QLabel*>("openItemsTitle");
    ASSERT_TRUE(title);
    EXPECT_NE(title->text().toStdString().find("1211 - ذمة العميل"), std::string::npos);
    // The date after «إلى تاريخ» keeps its order (year first) among the Arabic words.
    EXPECT_NE(title->text().toStdString().find("إلى تاريخ \u2066"), std::string::npos) << title->text().toStdString();
    EXPECT_TRUE(dialog->findChild<DataTableView*>("openItemsTable"));
    dialog->close();

    // The search shows one line; the strip keeps every line's figures.
    screen.setSearch("1,000");
    EXPECT_EQ(screen.table()->model()->rowCount(), 1);
    EXPECT_EQ(screen.closingLabel()->text().toStdString(), "2,000.00");
    screen.setSearch("لا شيء");
    EXPECT_EQ(screen.cardPage(), 1);
    EXPECT_EQ(screen.emptyState()->textLabel()->text().toStdString(), "لا توجد حركة على هذا الحساب في الفترة");
    EXPECT_FALSE(screen.excelButton()->isEnabled());

    // A typed code chooses its account and clears the search.
    screen.chooseFromSearch(" 1311 ");
    settle();
    ASSERT_TRUE(screen.state().account());
    EXPECT_EQ(screen.state().account()->code, "1311");
    EXPECT_TRUE(screen.searchField()->text().isEmpty());
    EXPECT_FALSE(screen.state().ageing());
    EXPECT_TRUE(screen.ageingStrip()->isHidden());
}

TEST(AccountStatementScreen, WithoutAnAccountItAsksForOne) {
    StatementCompany company;
    AccountStatementScreen screen(std::nullopt, servicesOf(company.file.gateway()));
    settle();
    EXPECT_FALSE(screen.state().account());
    EXPECT_EQ(screen.card()->titleLabel()->text().toStdString(), "دفتر الأستاذ");
    EXPECT_EQ(screen.emptyState()->textLabel()->text().toStdString(), "اختر حساباً لعرض حركته");
    EXPECT_EQ(screen.loadGuard().latest(), 0u);
    // The cash and bank accounts are offered.
    EXPECT_EQ(screen.state().cashAccounts().size(), 2u);
    // An id that no longer exists leaves it without one.
    screen.selectAccountById(999999);
    settle();
    EXPECT_FALSE(screen.state().account());
}

TEST(AccountStatementScreen, ACashBoxOutsideTheUsersListLeavesTheScreenAsItWas) {
    StatementCompany company;
    DataScopes scopes;
    scopes.cashBoxes = std::set<std::int64_t>{company.file.id("1311")};
    AccountStatementScreen screen(company.file.id("1312"), servicesOf(company.file.gateway(), scopes));
    settle();
    EXPECT_FALSE(screen.state().account());
    ASSERT_EQ(screen.state().cashAccounts().size(), 1u);
    EXPECT_EQ(screen.state().cashAccounts()[0].code, "1311");
    screen.selectAccountById(company.file.id("1311"));
    settle();
    ASSERT_TRUE(screen.state().account());
    screen.chooseFromSearch("1312");
    settle();
    EXPECT_EQ(screen.state().account()->code, "1311");
    // His cash group shows only the lines of his cash box.
    screen.selectAccountById(company.file.id("131"));
    settle();
    ASSERT_EQ(screen.state().account()->code, "131");
    ASSERT_EQ(screen.state().lines().size(), 1u);
    EXPECT_DOUBLE_EQ(screen.state().lines()[0].debit, 400);
}

TEST(AccountStatementScreen, AFailedLoadShowsItsErrorAndKeepsTheFigures) {
    StatementCompany company;
    auto open = std::make_shared<std::atomic<bool>>(true);
    StatementScreenServices services = servicesOf(company.file.gateway());
    auto gateway = company.file.gateway();
    services.gateway = [open, gateway]() { return *open ? gateway : nullptr; };
    AccountStatementScreen screen(company.file.id("1211"), services);
    settle();
    ASSERT_EQ(screen.state().lines().size(), 2u);
    *open = false;
    screen.load();
    settle();
    EXPECT_FALSE(screen.state().loading());
    EXPECT_TRUE(screen.progress()->isHidden());
    EXPECT_FALSE(screen.errorLabel()->isHidden());
    EXPECT_NE(screen.errorLabel()->text().toStdString().find("لا يوجد اتصال بقاعدة البيانات"), std::string::npos);
    EXPECT_EQ(screen.state().lines().size(), 2u);
}

TEST(AccountStatementScreen, PrintedAndReadBack) {
    StatementCompany company;
    testing::TempFolder folder;
    StatementScreenServices services = servicesOf(company.file.gateway());
    services.printEnv = [] { return ReportPrintEnv{}; };
    AccountStatementScreen screen(company.file.id("1211"), services);
    settle();
    for (const char* title : {kStatementTitle, kLedgerTitle}) {
        PrintPreviewDialog* preview = screen.print(title);
        ASSERT_TRUE(preview);
        const QString text = testing::pdfRawText(testing::writePdf(folder, preview->buildPreviewPdf(), "statement.pdf"));
        EXPECT_TRUE(testing::pdfTextHas(text, title));
        EXPECT_TRUE(testing::pdfTextHas(text, "الرصيد الافتتاحي"));
        EXPECT_TRUE(testing::pdfTextHas(text, "3,400.00"));
        EXPECT_TRUE(testing::pdfTextHas(text, "2,000.00"));
        delete preview;
    }
}

// 450 journals over 2025, each with one line on the parent's tree (a customer or a cash box two levels down)
// against revenue: more than two pages. One line of 4,321.50 in December, far past the first page.
struct LongStatementCompany {
    LongStatementCompany() {
        file.account("1", "", 1, "asset");
        file.account("1211", "1", 2, "asset", true, "ذمة العميل");
        file.account("13", "1", 2, "asset");
        file.account("1311", "13", 3, "asset", true, "صندوق رئيسي");
        file.account("4", "", 1, "revenue");
        file.journal("2024-12-31", {{"1211", 250, 0}, {"4", 0, 250}});
        const QDate start(2025, 1, 1);
        for (int i = 0; i < 450; ++i) {
            const std::string date = start.addDays(i * 330 / 450).toString(Qt::ISODate).toStdString();
            const double amount = 10 + i % 7;
            if (i % 3 == 0) file.journal(date, {{"1311", 0, amount}, {"4", amount, 0}});
            else file.journal(date, {{i % 2 ? "1211" : "1311", amount, 0}, {"4", 0, amount}});
        }
        file.journal("2025-12-15", {{"1211", 4321.5, 0}, {"4", 0, 4321.5}});
    }
    // The statement read whole, as the screen's period gives it.
    AccountStatementLoad whole(const std::string& from = "2025-01-01") {
        StatementQueryService service(file.gateway());
        return loadAccountStatement(service, file.id("1"), std::nullopt, from, "2025-12-31", std::nullopt);
    }
    testing::LedgerFile file;
};

TEST(AccountStatementScreen, ALongStatementShowsItsFirstPageAndReadsOnNearTheTablesEnd) {
    LongStatementCompany company;
    const AccountStatementLoad whole = company.whole();
    ASSERT_EQ(whole.lines.size(), 451u);
    AccountStatementScreen screen(company.file.id("1"), servicesOf(company.file.gateway()));
    settle();
    ASSERT_EQ(screen.state().lines().size(), static_cast<std::size_t>(kStatementPageLines));
    ASSERT_TRUE(screen.state().hasMore());
    // The strip holds the whole statement's figures, not the first page's.
    EXPECT_DOUBLE_EQ(screen.state().opening(), 250);
    EXPECT_EQ(screen.closingLabel()->text().toStdString(), formatAmount(whole.opening + whole.debit - whole.credit));
    EXPECT_NEAR(screen.state().periodDebit(), whole.debit, 0.001);
    EXPECT_NEAR(screen.state().periodCredit(), whole.credit, 0.001);
    EXPECT_EQ(screen.table()->model()->loadedRows(), static_cast<int>(kStatementPageLines));

    screen.resize(1000, 700);
    screen.show();
    QScrollBar* bar = screen.table()->grid()->verticalScrollBar();
    for (int reads = 0; screen.state().hasMore(); ++reads) {
        ASSERT_LT(reads, 5);
        const std::size_t before = screen.state().lines().size();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QTRY_VERIFY(screen.state().lines().size() > before);
        settle();
    }
    ASSERT_EQ(screen.state().lines().size(), whole.lines.size());
    for (std::size_t i = 0; i < whole.lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(AccountStatementState::lineCells(screen.state().lines()[i], false),
                  AccountStatementState::lineCells(whole.lines[i], false));
    }
    EXPECT_EQ(screen.table()->model()->rowCount(), 451);
    EXPECT_EQ(screen.closingLabel()->text().toStdString(), formatAmount(whole.opening + whole.debit - whole.credit));
}

TEST(AccountStatementScreen, ItsPrintWorkbookAndSearchReadTheWholeStatement) {
    LongStatementCompany company;
    testing::TempFolder folder;
    StatementScreenServices services = servicesOf(company.file.gateway());
    services.printEnv = [] { return ReportPrintEnv{}; };
    services.askSavePath = [&folder](QWidget*, const std::string& name) { return std::optional<std::string>(folder.file(name)); };
    {
        AccountStatementScreen screen(company.file.id("1"), services);
        settle();
        ASSERT_TRUE(screen.state().hasMore());
        // Only the first page's lines are here: the preview waits for the rest.
        EXPECT_FALSE(screen.print(kStatementTitle));
        EXPECT_TRUE(screen.readingWholeStatement());
        EXPECT_FALSE(screen.progress()->isHidden());
        settle();
        EXPECT_FALSE(screen.state().hasMore());
        EXPECT_EQ(screen.state().lines().size(), 451u);
        auto* preview = screen.findChild<PrintPreviewDialog*>();
        ASSERT_TRUE(preview);
        const QString text = testing::pdfRawText(testing::writePdf(folder, preview->buildPreviewPdf(), "long.pdf"));
        EXPECT_TRUE(testing::pdfTextHas(text, "4,321.50"));
        EXPECT_TRUE(testing::pdfTextHas(text, "451"));
        delete preview;
    }
    {
        AccountStatementScreen screen(company.file.id("1"), services);
        settle();
        ASSERT_TRUE(screen.state().hasMore());
        screen.exportToExcel();
        settle();
        EXPECT_EQ(screen.lastToast().rfind("صُدِّر الكشف: ", 0), 0u) << screen.lastToast();
        EXPECT_EQ(screen.state().lines().size(), 451u);
    }
    {
        AccountStatementScreen screen(company.file.id("1"), services);
        settle();
        ASSERT_TRUE(screen.state().hasMore());
        screen.setSearch("4,321.50");
        settle();
        EXPECT_FALSE(screen.state().hasMore());
        ASSERT_EQ(screen.table()->model()->rowCount(), 1);
        EXPECT_EQ(screen.table()->model()->index(0, 0).data().toString().toStdString(), "2025-12-15");
        // The strip stays the whole statement's.
        const AccountStatementLoad whole = company.whole();
        EXPECT_EQ(screen.closingLabel()->text().toStdString(), formatAmount(whole.opening + whole.debit - whole.credit));
    }
}

// A page that cannot be read shows its error and keeps the lines; the table near its end does not ask again
// and again, and the next load reads afresh.
TEST(AccountStatementScreen, AFailedPageShowsItsErrorOnce) {
    LongStatementCompany company;
    auto open = std::make_shared<std::atomic<bool>>(true);
    StatementScreenServices services = servicesOf(company.file.gateway());
    auto gateway = company.file.gateway();
    services.gateway = [open, gateway]() { return *open ? gateway : nullptr; };
    AccountStatementScreen screen(company.file.id("1"), services);
    settle();
    ASSERT_TRUE(screen.state().hasMore());
    screen.resize(1000, 700);
    screen.show();
    QScrollBar* bar = screen.table()->grid()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    *open = false;
    const std::uint64_t reads = screen.loadGuard().latest();
    bar->setValue(bar->maximum());
    // Rounds of the event loop and the workers, counted: a screen that asked again would read on each.
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::processEvents();
        WorkerPool::shared().waitIdle();
        screen.table()->checkNearEnd();
    }
    settle();
    EXPECT_EQ(screen.loadGuard().latest(), reads + 1);
    EXPECT_FALSE(screen.errorLabel()->isHidden());
    EXPECT_EQ(screen.state().lines().size(), static_cast<std::size_t>(kStatementPageLines));
    *open = true;
    screen.load();
    settle();
    EXPECT_TRUE(screen.errorLabel()->isHidden());
    bar->setValue(bar->maximum());
    QTRY_VERIFY(screen.state().lines().size() > static_cast<std::size_t>(kStatementPageLines));
    settle();
}

// The user applies another period while the next page is read: the page belongs to the old period and is
// never shown; the new period's first page carries its own balance.
TEST(AccountStatementScreen, APageReadForAnOlderLoadNeverShows) {
    LongStatementCompany company;
    AccountStatementScreen screen(company.file.id("1"), servicesOf(company.file.gateway()));
    settle();
    ASSERT_TRUE(screen.state().hasMore());
    screen.loadMore();
    EXPECT_TRUE(screen.readingMore());
    screen.fromField()->setText("2025-06-01");
    screen.load();
    settle();
    EXPECT_FALSE(screen.readingMore());
    const AccountStatementLoad june = company.whole("2025-06-01");
    ASSERT_EQ(screen.state().lines().size(), static_cast<std::size_t>(kStatementPageLines));
    EXPECT_NEAR(screen.state().opening(), june.opening, 0.001);
    for (std::size_t i = 0; i < screen.state().lines().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(AccountStatementState::lineCells(screen.state().lines()[i], false),
                  AccountStatementState::lineCells(june.lines[i], false));
    }
}

class StatementTestSession : public CompanySession {
public:
    explicit StatementTestSession(std::shared_ptr<DataGateway> gateway) : store_(std::move(gateway)) {}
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

// The registration opens the screen with its account, and a user bound to a branch keeps it.
TEST(AccountStatementScreen, RegisteredWithItsAccount) {
    StatementCompany company;
    company.file.branch(1, true);
    company.file.branch(2, true);
    StatementTestSession session(company.file.gateway());
    auto u = std::make_shared<SignedInUser>();
    u->id = 5;
    u->scopes.branchId = 2;
    session.user_ = u;
    ScreenRegistry registry;
    registerStatementScreens(registry, session);
    std::unique_ptr<AccountStatementScreen> screen(dynamic_cast<AccountStatementScreen*>(
        registry.build({"AccountStatementScreen", {{"account_id", std::to_string(company.file.id("1211"))}}})));
    ASSERT_TRUE(screen);
    settle();
    ASSERT_TRUE(screen->state().account());
    EXPECT_EQ(screen->state().branch(), std::optional<std::int64_t>(2));
    for (const auto& [id, name] : screen->state().branchChoices()) EXPECT_EQ(id, std::optional<std::int64_t>(2)) << name;
    // The lines have no branch 2: nothing on the statement for him.
    EXPECT_TRUE(screen->state().lines().empty());
    std::unique_ptr<QWidget> empty(registry.build({"AccountStatementScreen", {}}));
    ASSERT_TRUE(dynamic_cast<AccountStatementScreen*>(empty.get()));
    settle();  // its lists are read on a worker from the file this test owns
}

// A window that records the tabs asked of it.
class StatementTabHost : public QWidget, public TabHost {
public:
    void openHomeTab(const std::string& key, const std::string& title, const std::string& color, TabViewFactory view) override {
        opened.push_back(key + "|" + title + "|" + color);
        views.push_back(std::move(view));
    }
    std::vector<std::string> opened;
    std::vector<TabViewFactory> views;
};

// The chart's "دفتر الأستاذ" opens the account's statement as its tab; the partners', the editor's and the
// vouchers' statement dialog holds the screen with the account.
TEST(AccountStatementScreen, TheChartsTabAndThePartnersDialogOpenIt) {
    StatementCompany company;
    auto gateway = company.file.gateway();
    screenRegistry().add("AccountStatementScreen", [gateway](const ScreenRef& ref) -> QWidget* {
        return new AccountStatementScreen(toIntOrZero(ref.arg("account_id")), servicesOf(gateway));
    });
    StatementTestSession session(gateway);
    ScreenRegistry registry;
    registerAccountingScreens(registry, session);
    StatementTabHost host;
    auto* chart = dynamic_cast<AccountsTreeScreen*>(registry.build({"ChartOfAccountsScreen", {}}));
    ASSERT_TRUE(chart);
    chart->setParent(&host);
    ASSERT_TRUE(chart->openTab);
    const std::string id = std::to_string(company.file.id("1211"));
    chart->openTab("ledger-" + id, "كشف ذمة العميل");
    chart->openTab("ledger-x", "كشف");
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0], "ledger-" + id + "|كشف ذمة العميل|" + moduleColorText(AppModule::accounting));

    QDialog* dialog = openScreenDialog(&host, "كشف حساب — جهة C1", ScreenRef{"AccountStatementScreen", {{"account_id", id}}});
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>("screenDialogTitle")->text().toStdString(), "كشف حساب — جهة C1");
    // Within the screen it opens on, also one smaller than the 1180 × 760 it takes where there is room.
    QCoreApplication::processEvents();
    const QRect screen = dialog->screen()->availableGeometry();
    EXPECT_LE(dialog->width(), std::min(1180, screen.width())) << screen.width();
    EXPECT_LE(dialog->height(), std::min(760, screen.height())) << screen.height();
    // Whatever the statement's own least height, the dialog fits a small 1024 × 600 screen with its frame, and
    // so the desk's 1280 × 720 one: the statement scrolls inside it rather than pushing the dialog past the
    // screen's foot.
    EXPECT_LE(dialog->minimumSizeHint().height(), 600 - kDialogFrameAllowance) << dialog->minimumSizeHint().height();
    EXPECT_LE(dialog->minimumSizeHint().width(), 1024 - kDialogFrameAllowance) << dialog->minimumSizeHint().width();
    auto* statement = dialog->findChild<AccountStatementScreen*>();
    ASSERT_TRUE(statement);
    settle();
    ASSERT_TRUE(statement->state().account());
    EXPECT_EQ(statement->state().account()->code, "1211");
    delete dialog;
    EXPECT_FALSE(openScreenDialog(&host, "x", ScreenRef{"NoSuchScreen", {}}));
    settle();
    // Later tests of this program get the registration's own builder back: none.
    screenRegistry().add("AccountStatementScreen", [](const ScreenRef&) -> QWidget* { return nullptr; });
}

// A node's "سند قبض" and "سند دفع" open the voucher screen in their tab with the node's account as the counter
// account, its partner found.
TEST(AccountStatementScreen, TheChartsVouchersOpenWithTheAccountChosen) {
    StatementCompany company;
    StatementTestSession session(company.file.gateway());
    ScreenRegistry registry;
    registerAccountingScreens(registry, session);
    screenRegistry().add("CashVoucherScreen", [&registry](const ScreenRef& ref) { return registry.build(ref); });
    StatementTabHost host;
    auto* chart = dynamic_cast<AccountsTreeScreen*>(registry.build({"ChartOfAccountsScreen", {}}));
    ASSERT_TRUE(chart);
    chart->setParent(&host);
    ASSERT_TRUE(chart->openVoucher);
    const auto customer = company.file.id("1211");
    struct Case {
        std::string key;
        VoucherKind kind;
    };
    for (const Case& c : {Case{"voucher-in", VoucherKind::receipt}, Case{"voucher-out", VoucherKind::payment}}) {
        SCOPED_TRACE(c.key);
        host.opened.clear();
        host.views.clear();
        chart->openVoucher(c.key, "سند", customer);
        ASSERT_EQ(host.opened.size(), 1u);
        EXPECT_EQ(host.opened[0], c.key + "|سند|" + moduleColorText(AppModule::accounting));
        std::unique_ptr<QWidget> view(host.views[0]());
        auto* voucher = dynamic_cast<CashVoucherScreen*>(view.get());
        ASSERT_TRUE(voucher);
        settle();
        EXPECT_EQ(voucher->state().kind(), c.kind);
        ASSERT_TRUE(voucher->state().counterAccount());
        EXPECT_EQ(voucher->state().counterAccount()->code, "1211");
        EXPECT_TRUE(voucher->state().partnerId());
    }
    // Later tests of this program get the registration's own builder back: none.
    screenRegistry().add("CashVoucherScreen", [](const ScreenRef&) -> QWidget* { return nullptr; });
}

}  // namespace
}  // namespace tesvar
