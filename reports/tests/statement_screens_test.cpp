// The trial balance and final accounts screens on real company files: a slow earlier load that ends last
// changes nothing, a failed load ends the progress indicator and shows its error while the last rows stay,
// ledger L1's trial balance with its totals, its Excel file read back, the final statements printed on A4
// from a receipt-roll setting and read back from the PDF, the period refused before any query, and the
// menu's entries opening the screens with the statements the user's rights allow.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>

#include <atomic>
#include <filesystem>
#include <map>

#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "company/testing/slow_gateway.h"
#include "core/files/xlsx_reader.h"
#include "core/testing/temp_folder.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/tests/pdf_reader.h"
#include "reports/ledger/statement_query_service.h"
#include "reports/screens/financial_statements_screen.h"
#include "reports/screens/trial_balance_screen.h"
#include "reports/tests/ledger_file_fixture.h"
#include "reports/tests/ledger_l1_fixture.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/toolbars.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

// Lets every worker job end and every answer reach the screen: waits on the jobs, not on time.
void settleLoads() {
    do {
        WorkerPool::shared().waitIdle();
        QCoreApplication::processEvents();
    } while (UiDelivery::pending() > 0);
}

// Runs the UI thread's queue until the condition holds (the answer of one load has arrived).
template <class F>
void processUntil(F done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

StatementScreenServices servicesFor(std::shared_ptr<DataGateway> gateway) {
    StatementScreenServices s;
    s.gateway = [gateway] { return gateway; };
    s.hasPermission = [](std::string_view) { return true; };
    s.today = [] { return std::string("2025-12-31"); };
    return s;
}

TEST(TrialBalanceScreen, AnOlderLoadThatEndsLastIsDropped) {
    testing::LedgerFile file;
    file.account("1", "", 1, "asset");
    file.account("4", "", 1, "revenue");
    file.journal("2025-01-10", {{"1", 100, 0}, {"4", 0, 100}});
    file.journal("2025-06-01", {{"1", 900, 0}, {"4", 0, 900}});
    auto gated = std::make_shared<testing::GatedReadGateway>(file.path());
    gated->open();
    auto gate = std::make_shared<testing::ReadGate>();
    gated->holdReadsAt(gate);
    TrialBalanceScreen screen(servicesFor(gated));  // the whole year: held at the gate
    gate->waitEntered();
    gated->holdReadsAt(nullptr);
    screen.toField()->setText("2025-01-31");
    screen.load();
    processUntil([&] { return !screen.state().loading(); });
    ASSERT_EQ(screen.state().rows().size(), 2u);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(ledgerRowValue(screen.state().rows().front(), "per_d")), 100);
    gate->open();  // the first load ends now, after the second
    settleLoads();
    EXPECT_DOUBLE_EQ(toDoubleOrZero(ledgerRowValue(screen.state().rows().front(), "per_d")), 100);
    EXPECT_EQ(screen.state().to, "2025-01-31");
    EXPECT_EQ(screen.loadGuard().latest(), 2u);
}

// The period in the table's title reads year first: after the Arabic title the digits of a bare date took its
// direction and showed «(01-01-2025 — 31-01-2025)».
TEST(TrialBalanceScreen, ThePeriodInTheTitleKeepsItsDatesInOrder) {
    testing::LedgerFile file;
    file.account("1", "", 1, "asset");
    file.account("4", "", 1, "revenue");
    file.journal("2025-01-10", {{"1", 100, 0}, {"4", 0, 100}});
    TrialBalanceScreen screen(servicesFor(file.gateway()));
    screen.fromField()->setText("2025-01-01");
    screen.toField()->setText("2025-01-31");
    screen.load();
    settleLoads();
    const std::string title = screen.tableCard()->titleLabel()->text().toStdString();
    EXPECT_NE(title.find("\u20662025-01-01\u2069 — \u20662025-01-31\u2069"), std::string::npos) << title;
    EXPECT_EQ(screen.state().tableTitle(), title);
}

// A payroll journal dated the day after the period's end is not in the balance: the screen says how many
// journals it leaves out, and one press counts them; with none after the end nothing is said.
TEST(TrialBalanceScreen, SaysWhichJournalsItLeavesOutAndCountsThemOnAsk) {
    testing::LedgerFile file;
    file.account("1", "", 1, "asset");
    file.account("2", "", 1, "liability");
    file.account("5", "", 1, "expense");
    file.journal("2025-12-20", {{"1", 100, 0}, {"2", 0, 100}});
    file.journal("2026-01-01", {{"5", 7268.75, 0}, {"2", 0, 7268.75}});  // the payroll, tomorrow
    file.journal("2026-01-02", {{"5", 50, 0}, {"1", 0, 50}});
    TrialBalanceScreen screen(servicesFor(file.gateway()));
    settleLoads();
    ASSERT_EQ(screen.state().to, "2025-12-31");
    EXPECT_FALSE(screen.laterJournalsRow()->isHidden());
    EXPECT_EQ(screen.laterJournalsNote()->text().toStdString(), "قيود بعد هذا التاريخ لم تُحسب: 2");
    EXPECT_EQ(screen.state().totalsRow()[4], "100.00");
    if (const QString folder = qEnvironmentVariable("TESVAR_SHOT_DIR"); !folder.isEmpty()) {
        screen.resize(1250, 700);
        screen.grab().save(folder + QStringLiteral("/trial_balance_later_journals.png"));
    }
    screen.includeLaterJournals();
    settleLoads();
    EXPECT_EQ(screen.toField()->text().toStdString(), "2026-01-02");
    EXPECT_TRUE(screen.laterJournalsRow()->isHidden());
    EXPECT_EQ(screen.state().totalsRow()[4], "7,418.75");
    EXPECT_EQ(screen.state().laterJournalsNote(), std::nullopt);
}

TEST(TrialBalanceScreen, AFailedLoadShowsItsErrorAndKeepsTheRows) {
    testing::LedgerFile file;
    file.account("1", "", 1, "asset");
    file.account("4", "", 1, "revenue");
    file.journal("2025-01-10", {{"1", 100, 0}, {"4", 0, 100}});
    auto open = std::make_shared<std::atomic<bool>>(true);
    StatementScreenServices services = servicesFor(file.gateway());
    auto gateway = file.gateway();
    services.gateway = [open, gateway]() { return *open ? gateway : nullptr; };
    TrialBalanceScreen screen(services);
    settleLoads();
    ASSERT_EQ(screen.state().rows().size(), 2u);
    *open = false;
    screen.load();
    settleLoads();
    EXPECT_FALSE(screen.state().loading());
    EXPECT_EQ(screen.state().error(), std::optional<std::string>("لا يوجد اتصال بقاعدة البيانات"));
    EXPECT_EQ(screen.state().rows().size(), 2u);
    EXPECT_EQ(screen.bodyPage(), 2);
    EXPECT_NE(screen.statusLabel()->text().toStdString().find("لا يوجد اتصال بقاعدة البيانات"), std::string::npos);
    // Without a company from the start: the error instead of the table.
    StatementScreenServices none = servicesFor(nullptr);
    TrialBalanceScreen empty(none);
    settleLoads();
    EXPECT_EQ(empty.bodyPage(), 1);
    EXPECT_EQ(empty.errorLabel()->text().toStdString(), "لا يوجد اتصال بقاعدة البيانات");
}

// A statement that fails in the file shows the Arabic message only: no error type and none of the statement.
TEST(TrialBalanceScreen, AFailedStatementShowsNoErrorTypeAndNoSql) {
    testing::LedgerFile file;
    file.account("1", "", 1, "asset");
    // The lines and the month totals both gone: a period of whole months reads the totals alone.
    file.gateway()->execute("DROP TABLE journal_lines");
    file.gateway()->execute("DROP TABLE _ledger_totals");
    TrialBalanceScreen screen(servicesFor(file.gateway()));
    settleLoads();
    ASSERT_TRUE(screen.state().error().has_value());
    const std::string shown = screen.errorLabel()->text().toStdString();
    EXPECT_EQ(shown, "فشل الاستعلام");
    for (const char* part : {"Exception", "SELECT", "journal_lines", "_ledger_totals", "no such table"})
        EXPECT_EQ(shown.find(part), std::string::npos) << part;
}

TEST(TrialBalanceScreen, TheBranchDropdownAndABoundUser) {
    testing::LedgerFile file;
    file.branch(2, true);
    file.branch(3, true);
    file.account("1", "", 1, "asset");
    file.account("4", "", 1, "revenue");
    file.journal("2025-01-10", {{"1", 100, 0}, {"4", 0, 100}}, 2);
    file.journal("2025-01-11", {{"1", 30, 0}, {"4", 0, 30}}, 3);
    TrialBalanceScreen screen(servicesFor(file.gateway()));
    settleLoads();
    ASSERT_EQ(screen.branchBox()->count(), 3);
    EXPECT_EQ(screen.branchBox()->itemText(0).toStdString(), kAllBranches);
    EXPECT_DOUBLE_EQ(screen.state().columnTotals()[2], 130);
    screen.setBranch(3);
    settleLoads();
    EXPECT_DOUBLE_EQ(screen.state().columnTotals()[2], 30);
    // A user bound to branch 2 has no "all branches" and cannot leave his branch.
    StatementScreenServices bound = servicesFor(file.gateway());
    bound.scopes = [] {
        DataScopes s;
        s.branchId = 2;
        return s;
    };
    TrialBalanceScreen his(bound);
    settleLoads();
    ASSERT_EQ(his.branchBox()->count(), 1);
    EXPECT_EQ(his.branchBox()->itemText(0).toStdString(), "فرع 2");
    his.setBranch(std::nullopt);
    settleLoads();
    EXPECT_DOUBLE_EQ(his.state().columnTotals()[2], 100);
}

struct L1Company {
    testing::LedgerL1 l1;
    std::shared_ptr<DataGateway> gateway{&l1.db(), [](DataGateway*) {}};
};

TEST(TrialBalanceScreen, LedgerL1RowsTotalsAndTheWorkbook) {
    L1Company company;
    StatementQueryService service(company.gateway);
    TrialBalanceState state("2025-12-31");
    state.setRows(service.loadTrialBalanceRows(std::nullopt, "2025-01-01", "2025-12-31"));
    state.grouped = false;
    std::vector<std::string> shown;
    for (const auto& row : state.exportRows()) {
        std::string line;
        for (std::size_t i : {0u, 4u, 5u, 8u, 9u}) line += (i ? " " : "") + row[i];
        shown.push_back(line);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"124 90.00 0.00 90.00 0.00", "1311 10,460.00 1,690.00 8,770.00 0.00",
                                               "2111 0.00 10,000.00 0.00 10,000.00", "221001 690.00 690.00 0.00 0.00",
                                               "224 0.00 60.00 0.00 60.00", "411 0.00 400.00 0.00 400.00",
                                               "505 1,000.00 0.00 1,000.00 0.00", "61 600.00 0.00 600.00 0.00"}));
    EXPECT_EQ(state.totalsRow(), (std::vector<std::string>{"المجموع", "", "0.00", "0.00", "12,840.00", "12,840.00", "12,840.00",
                                                            "12,840.00", "10,460.00", "10,460.00"}));
    EXPECT_TRUE(state.balanced());
    EXPECT_EQ(state.exportRows(true).front(),
              (std::vector<std::string>{"124", "ضريبة المدخلات", "—", "—", "90.00", "—", "90.00", "—", "90.00", "—"}));

    testing::TempFolder folder;
    StatementScreenServices services = servicesFor(company.gateway);
    services.askSavePath = [&folder](QWidget*, const std::string& name) { return std::optional<std::string>(folder.file(name)); };
    TrialBalanceScreen screen(services);
    settleLoads();
    screen.setGrouped(false);
    ASSERT_TRUE(screen.excelButton()->isEnabled());
    screen.exportToExcel();
    const std::string path = folder.file("ميزان المراجعة-2025-12-31.xlsx");
    EXPECT_EQ(screen.lastToast(), "صُدِّر الميزان: " + path);
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const SpreadsheetRows rows = readSpreadsheetRows(path);
    ASSERT_GE(rows.size(), 14u);
    const auto find = [&rows](const std::string& first) -> std::vector<std::string> {
        for (const auto& r : rows)
            if (!r.empty() && r[0] == first) return r;
        return {};
    };
    EXPECT_EQ(find("من").at(1), "2025-01-01");
    EXPECT_EQ(find("الحسابات الصفرية").at(1), "مخفيّة");
    // The writer stores amounts as numbers (shown "0.00" by their format); the reader gives their plain value.
    EXPECT_EQ(find("124").at(2), "0");
    EXPECT_EQ(find("124").at(4), "90");
    EXPECT_EQ(find("المجموع").at(9), "10460");
    EXPECT_EQ(find("الرمز").at(9), "ختامي دائن");

    // The printout: zero amounts as "—", the facts and the signatures.
    StatementScreenServices printing = services;
    printing.printEnv = [] { return ReportPrintEnv{}; };
    TrialBalanceScreen printed(printing);
    settleLoads();
    PrintPreviewDialog* preview = printed.print();
    ASSERT_TRUE(preview);
    const QString text = testing::pdfRawText(testing::writePdf(folder, preview->buildPreviewPdf(), "trial.pdf"));
    EXPECT_TRUE(testing::pdfTextHas(text, "ميزان المراجعة"));
    EXPECT_TRUE(testing::pdfTextHas(text, "—"));
    EXPECT_TRUE(testing::pdfTextHas(text, "المدير المالي"));
    EXPECT_TRUE(testing::pdfTextHas(text, "10,460.00"));
    EXPECT_TRUE(testing::pdfTextHas(text, "مخفيّة"));
    delete preview;
}

TEST(FinancialStatementsScreen, PrintedOnA4FromAReceiptRollSettingAndReadBack) {
    L1Company company;
    testing::TempFolder folder;
    StatementScreenServices services = servicesFor(company.gateway);
    services.ledgerContext = [&company] { return company.l1.book().context().ledger; };
    services.currency = [] { return std::string("SAR"); };
    services.printEnv = [] {
        ReportPrintEnv env;
        env.settings = std::make_shared<LedgerSettings>(LedgerSettings{{"print.report_paper", "thermal80"}});
        env.today = [] { return std::string("2025-12-31"); };
        return env;
    };
    FinancialStatementsScreen screen(parseFinalStatementKinds("trading,pl,income,balance"), "الحسابات الختامية", services);
    screen.fromField()->setText("2025-01-01");
    screen.load();
    settleLoads();
    ASSERT_TRUE(screen.state().result().has_value()) << screen.state().error().value_or("");
    EXPECT_EQ(screen.bodyPage(), 4);
    EXPECT_EQ(screen.sectionViews().size(), 4u);
    EXPECT_EQ(screen.balanceStatus()->text().toStdString(), "الميزانية متوازنة");
    PrintPreviewDialog* preview = screen.print();
    ASSERT_TRUE(preview);
    EXPECT_DOUBLE_EQ(preview->pages().front().rect.width(), 620);
    const std::string pdf = testing::writePdf(folder, preview->buildPreviewPdf());
    const auto sizes = testing::pdfPageSizes(pdf);
    ASSERT_FALSE(sizes.empty());
    EXPECT_NEAR(sizes.front().width, 595, 2);  // A4, not the 80 mm roll
    EXPECT_NEAR(sizes.front().height, 842, 2);
    const QString text = testing::pdfRawText(pdf);
    EXPECT_TRUE(testing::pdfTextHas(text, "الخصوم وحقوق الملكية"));
    EXPECT_TRUE(testing::pdfTextHas(text, "حساب المتاجرة"));
    EXPECT_TRUE(testing::pdfTextHas(text, "المدير المالي"));
    EXPECT_TRUE(testing::pdfTextHas(text, "SAR"));
    delete preview;

    // A reversed period: the error, no query, the statements of the last load still there.
    std::atomic<int> asked{0};
    auto gateway = company.gateway;
    StatementScreenServices counting = services;
    counting.gateway = [&asked, gateway] {
        ++asked;
        return gateway;
    };
    FinancialStatementsScreen second(parseFinalStatementKinds("balance"), "الميزانية العمومية", counting);
    settleLoads();
    const int before = asked.load();
    second.fromField()->setText("2026-02-01");
    second.toField()->setText("2026-01-31");
    second.load();
    settleLoads();
    EXPECT_EQ(asked.load(), before);
    EXPECT_EQ(second.bodyPage(), 2);
    EXPECT_EQ(second.errorLabel()->text().toStdString(), kFinalAccountsPeriodError);
    EXPECT_TRUE(second.state().result().has_value());
    EXPECT_TRUE(second.printButton()->isEnabled());
}

// The session the registration binds its builders to: the company file and a signed-in user.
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

TEST(FinancialStatementsScreen, TheMenusEntriesOpenWhatTheRightsAllow) {
    L1Company company;
    StatementTestSession session(company.gateway);
    ScreenRegistry registry;
    registerStatementScreens(registry, session);
    const auto user = [&session](std::set<std::string> rights, std::optional<std::int64_t> branch = std::nullopt) {
        auto u = std::make_shared<SignedInUser>();
        u->id = 5;
        u->permissions = std::move(rights);
        u->scopes.branchId = branch;
        session.user_ = u;
    };
    const auto open = [&registry](const std::string& list, const std::string& title, const std::string& flag) {
        return std::unique_ptr<FinancialStatementsScreen>(dynamic_cast<FinancialStatementsScreen*>(
            registry.build({"FinancialStatementsScreen", {{"statements", list}, {"title", title}, {"flag", flag}}})));
    };
    using K = FinalStatementKind;
    user({"rpt.pnl", "rpt.balance_sheet"});
    auto all = open("trading,pl,income,balance", "الحسابات الختامية", "1");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->state().title(), "الحسابات الختامية");
    EXPECT_EQ(all->state().allowedFinalStatements(), (std::vector<K>{K::balance}));
    // A cleared flag does not lift the rights.
    auto pnl = open("pl,income", "قائمة الأرباح والخسائر", "0");
    EXPECT_TRUE(pnl->state().locked());
    EXPECT_EQ(pnl->bodyPage(), 0);
    EXPECT_EQ(pnl->lockLabel()->text().toStdString(), kFinalAccountsLocked);
    EXPECT_FALSE(pnl->printButton()->isEnabled());
    // A user bound to a branch: the final accounts are company-wide, so none; his trial balance is his branch.
    user({"rpt.pnl", "rpt.balance_sheet", "cost.view", "rpt.trial"}, 2);
    EXPECT_TRUE(open("balance", "الميزانية العمومية", "0")->state().locked());
    auto trial = std::unique_ptr<TrialBalanceScreen>(dynamic_cast<TrialBalanceScreen*>(registry.build({"TrialBalanceScreen", {}})));
    ASSERT_TRUE(trial);
    EXPECT_EQ(trial->state().branch(), std::optional<std::int64_t>(2));
    settleLoads();
}

}  // namespace
}  // namespace tesvar
