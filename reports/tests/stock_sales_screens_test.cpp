// The four stock and sales report screens offscreen on real company files: the balances keep only the newest
// keystroke's answer, filter by warehouse, show the value line and cost columns only with the cost right and
// reload after a row's adjustment; the alerts switch their mode; the sales analysis and the top items show
// their rows and a failed reload under the kept rows; a printout read back from its PDF; the four names
// registered, each refusing a user without its right; and screenshots in Arabic and English.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QToolButton>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "company/testing/slow_gateway.h"
#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/tests/pdf_reader.h"
#include "reports/screens/stock_sales_report_screens.h"
#include "reports/tests/stock_sales_fixture.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/report_filter_bar.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::addMove;
using testing::addStock;
using testing::addWarehouse;
using testing::SaleDoc;
using testing::StockSalesFile;

// Waits for the workers, then runs the event loop so their finished answers reach the screens. A
// delivered answer may leave further deliveries pending, so the pair repeats until UiDelivery
// counts none. Must not be called while a read is held at a gate, because waitIdle would then wait
// for a worker that cannot finish.
void settleLoads() {
    do {
        WorkerPool::shared().waitIdle();
        QCoreApplication::processEvents();
    } while (UiDelivery::pending() > 0);
}

// Spins the event loop without waiting for idle workers, which is what a test needs while one read
// is deliberately held. It returns only once done() is true, so the condition must be one that a
// delivered answer will bring about.
template <class F>
void processUntil(F done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Builds the services a screen gets from its host. An empty rights set means every permission is
// granted, not none; a non-empty set grants exactly the keys listed. Today is fixed at 2024-04-30
// so that default dates, alert ages and printed dates stay the same on every run.
StatementScreenServices servicesFor(std::shared_ptr<DataGateway> gateway, std::set<std::string> rights = {}) {
    StatementScreenServices s;
    s.gateway = [gateway] { return gateway; };
    s.hasPermission = [rights](std::string_view key) { return rights.empty() || rights.count(std::string(key)) > 0; };
    s.today = [] { return std::string("2024-04-30"); };
    s.printEnv = [] { return ReportPrintEnv{}; };
    return s;
}

// The small company most tests share. Stock is 5 and 3 of "ab" at cost 2 in warehouses A and B,
// and 10 of "aOnly" at cost 4 in A, so the balances have three rows worth 10 + 6 + 40 = 56.
struct Shop {
    Shop() {
        a = addWarehouse(file, {.code = "A", .name = "الرئيسي"});
        b = addWarehouse(file, {.code = "B", .name = "الفرعي"});
        ab = file.addItem("AB1", "ab سكر", {{"min_qty", 5.0}});
        aOnly = file.addItem("A2", "a رز");
        addStock(file, ab, a, 5, 2);
        addStock(file, ab, b, 3, 2);
        addStock(file, aOnly, a, 10, 4);
        // The one stock issue in the file. It gives "aOnly" a last issue date, while "ab" has
        // none, which the third alert mode tells apart.
        addMove(file, {.date = "2024-01-30", .item = aOnly, .warehouse = a, .out = 1, .type = "sale"});
        const auto ali = file.partner("علي");
        // The two invoices sell for 100 at cost 60 and for 50 at cost 70, so profit is 40 - 20 =
        // 20 on sales of 150. The second has no partner, to produce the row for an unnamed
        // customer.
        file.line(file.invoice({.date = "2024-03-01", .partner = ali}), ab, 100, 0, 1, 60);
        file.line(file.invoice({.date = "2024-03-02"}), aOnly, 50, 0, 1, 70);
    }
    // The callbacks capture this, so the Shop must outlive each screen given its links; the tests
    // declare the Shop first for that reason.
    StockBalancesLinks links() {
        StockBalancesLinks l;
        l.warehouses = [this] { return std::vector<StockWarehouseChoice>{{a, "الرئيسي"}, {b, "الفرعي"}}; };
        // Stands in for the adjustment dialog: records which row was asked for, empties that stock
        // row in the database and returns true to report that something changed, which makes the
        // screen reload.
        l.adjust = [this](QWidget*, std::int64_t item, const std::string&, std::int64_t warehouse, const std::string&) {
            adjusted.push_back({item, warehouse});
            file.db().execute("UPDATE stock SET qty = 0 WHERE item_id = ? AND warehouse_id = ?", {item, warehouse});
            return true;
        };
        return l;
    }
    StockSalesFile file;
    std::int64_t a = 0, b = 0, ab = 0, aOnly = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> adjusted;
};

std::vector<std::string> codes(const Rows& rows) {
    std::vector<std::string> out;
    for (const Row& r : rows) out.push_back(r.text("code"));
    return out;
}

// Three loads run here: the first one, "a" and "ab". The answer to "a" would have three rows and
// that to "ab" two, so the row count shows whose answer is on screen.
TEST(StockBalancesScreen, OnlyTheNewestKeystrokesAnswerShows) {
    Shop shop;
    auto gated = std::make_shared<testing::GatedReadGateway>(shop.file.path());
    gated->open();
    StockBalancesScreen screen(servicesFor(gated), shop.links());
    settleLoads();
    ASSERT_EQ(screen.state().rows().size(), 3u);
    EXPECT_EQ(screen.warehouseBox()->count(), 3);  // "كل المستودعات" and the two
    // "a" is held at the gate; "ab" answers first; then "a" ends and is dropped.
    auto gate = std::make_shared<testing::ReadGate>();
    gated->holdReadsAt(gate);
    screen.setSearch("a");
    // The read for "a" must already be inside the gate before the hold is lifted; otherwise it
    // could pass freely and finish first, and the test would prove nothing.
    gate->waitEntered();
    // Lifts the hold for later reads only. The read for "a" stays at the gate it has entered, so
    // "ab" can overtake it.
    gated->holdReadsAt(nullptr);
    screen.setSearch("ab");
    // settleLoads would block here, since the worker reading "a" is still held.
    processUntil([&] { return screen.state().rows().size() == 2u; });
    // Lets the older answer arrive last. The two "ab" rows must survive it, one for each
    // warehouse.
    gate->open();
    settleLoads();
    EXPECT_EQ(codes(screen.state().rows()), (std::vector<std::string>{"AB1", "AB1"}));
    // Load 1 is the opening one, 2 is "a" and 3 is "ab"; a dropped answer does not start another
    // load.
    EXPECT_EQ(screen.loadGuard().latest(), 3u);
    EXPECT_EQ(screen.warehouseBox()->count(), 3);  // read once
}

TEST(StockBalancesScreen, WarehouseFilterCostRightsAndTheRowAdjustment) {
    Shop shop;
    StockBalancesScreen screen(servicesFor(shop.file.shared()), shop.links());
    settleLoads();
    EXPECT_EQ(screen.valueLabel()->text().toStdString(), "قيمة المخزون: 56.00");
    EXPECT_TRUE(screen.printButton()->isEnabled());
    EXPECT_EQ(screen.body()->page(), 2);
    ASSERT_TRUE(screen.table()->footerRow());
    screen.warehouseBox()->setCurrentIndex(2);
    // QComboBox emits activated for a user's choice, not for setCurrentIndex, so the test emits it
    // itself. Index 0 is all warehouses, which makes index 2 warehouse B.
    emit screen.warehouseBox()->activated(2);
    settleLoads();
    EXPECT_EQ(screen.state().selectedWarehouse(), shop.b);
    // Warehouse B holds just the 3 of "ab", so row 0 below is known to be that stock row.
    ASSERT_EQ(screen.state().rows().size(), 1u);
    // The row's adjustment reloads: the adjusted row is gone.
    screen.adjustStockRow(0);
    settleLoads();
    EXPECT_EQ(shop.adjusted, (std::vector<std::pair<std::int64_t, std::int64_t>>{{shop.ab, shop.b}}));
    EXPECT_TRUE(screen.state().rows().empty());
    EXPECT_EQ(screen.body()->cardPage(), 1);
    EXPECT_EQ(screen.body()->emptyState()->textLabel()->text().toStdString(), "لا توجد أرصدة");
    // With no rows left there is nothing to print, so the button that was enabled above goes off.
    EXPECT_FALSE(screen.printButton()->isEnabled());

    // Without cost.view and stock.take.close: no value, no cost columns, no adjustment.
    StockBalancesScreen plain(servicesFor(shop.file.shared(), {"rpt.stock_count"}), shop.links());
    settleLoads();
    EXPECT_TRUE(plain.valueLabel()->isHidden());
    EXPECT_EQ(plain.state().columns().size(), 5u);
    // Forgets the earlier adjustment, so anything recorded from here on comes from the screen
    // without the right.
    shop.adjusted.clear();
    // Row 0 does exist here, since warehouse A still has stock of both items. It is the missing
    // right that stops the call, not an empty list.
    plain.adjustStockRow(0);
    EXPECT_TRUE(shop.adjusted.empty());
    // The title drops its valuation part without the cost right; the print test below, with all
    // rights, finds the longer one.
    EXPECT_EQ(plain.state().printout("2024-04-30").title, "جرد المستودع");
}

TEST(StockBalancesScreen, ReadsPagesNearTheTableEndWithTheWholeListsTotals) {
    // More rows than one page: the screen shows the first page with the whole list's count and value, reads
    // the next pages as the table asks, and ends with the rows and order of the whole list; the printout
    // taken after the first page is the whole list.
    Shop shop;
    // Each item gets a row in both warehouses. With 260 items that is 520 rows, read as 200, then
    // 400, then all 520.
    const std::size_t items = StockBalancesScreen::kPageRows + 60;
    shop.file.db().transaction([&] {
        for (std::size_t i = 0; i < items; ++i) {
            char code[16];
            // Zero padding makes the codes sort as text in the same order as their numbers, so
            // P0259 comes last.
            std::snprintf(code, sizeof code, "P%04zu", i);
            const auto item = shop.file.addItem(code, "صنف " + std::to_string(i));
            addStock(shop.file, item, shop.a, 1, 2);
            addStock(shop.file, item, shop.b, 2, 2);
        }
    });
    // The reference list, read through the query service without paging. Searching for "P" leaves
    // out the Shop's own items AB1 and A2.
    const Rows whole = StatementQueryService(shop.file.shared(), {}).queryStockBalances("P", std::nullopt);
    ASSERT_EQ(whole.size(), 2 * items);
    testing::TempFolder folder;
    StockBalancesScreen screen(servicesFor(shop.file.shared()), shop.links());
    screen.setSearch("P");
    settleLoads();
    ASSERT_EQ(screen.state().rows().size(), StockBalancesScreen::kPageRows);
    EXPECT_TRUE(screen.state().hasMore());
    // The count and value must cover the whole list while only the first page is loaded: 520 rows,
    // and 1 x 2 + 2 x 2 = 6 for each item, so 1560 for 260 items.
    EXPECT_EQ(screen.state().totals()[1], std::to_string(2 * items) + " مادة");
    EXPECT_EQ(screen.valueLabel()->text().toStdString(), "قيمة المخزون: " + formatAmount(6.0 * items));
    // Printed before any further page is loaded, so finding the last item proves that the printout
    // reads beyond the rows on screen.
    PrintPreviewDialog* preview = screen.print();
    ASSERT_TRUE(preview);
    const QString text = testing::pdfRawText(testing::writePdf(folder, preview->buildPreviewPdf(), "stock.pdf"));
    EXPECT_TRUE(testing::pdfTextHas(text, "P0259")) << "the last item, on no page read yet";
    delete preview;
    while (screen.state().hasMore()) {
        const std::size_t before = screen.state().rows().size();
        screen.loadNextPage();
        settleLoads();
        // Stops the test if a page adds no rows while hasMore stays true; without it this loop
        // would never end.
        ASSERT_GT(screen.state().rows().size(), before);
    }
    ASSERT_EQ(screen.state().rows().size(), whole.size());
    // An item has two rows, so item and warehouse are compared together. This catches a row
    // repeated, skipped or moved where two pages meet, which the count alone could miss.
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(screen.state().rows()[i].text("item_id"), whole[i].text("item_id")) << i;
        EXPECT_EQ(screen.state().rows()[i].text("warehouse_id"), whole[i].text("warehouse_id")) << i;
    }
    // The table's model must have grown with the state, not just the state itself.
    EXPECT_EQ(screen.table()->model()->rowCount(), static_cast<int>(whole.size()));
}

TEST(StockBalancesScreen, PrintedAndReadBack) {
    Shop shop;
    testing::TempFolder folder;
    StockBalancesScreen screen(servicesFor(shop.file.shared()), shop.links());
    settleLoads();
    PrintPreviewDialog* preview = screen.print();
    ASSERT_TRUE(preview);
    const QString text = testing::pdfRawText(testing::writePdf(folder, preview->buildPreviewPdf(), "stock.pdf"));
    // Looks for title, totals, value, signature and date in the text drawn in the PDF, so it tests
    // the finished page and not the data handed to the printer.
    for (const char* phrase : {"جرد المستودع وتقييمه", "عدد المواد", "قيمة المخزون", "56.00", "أمين المستودع", "2024-04-30"})
        EXPECT_TRUE(testing::pdfTextHas(text, phrase)) << phrase;
    delete preview;
}

TEST(StockAlertsScreen, ModesSwitchTheirTableAndRows) {
    Shop shop;
    StockAlertsScreen screen(servicesFor(shop.file.shared()));
    settleLoads();
    ASSERT_EQ(screen.chips().size(), 3u);
    EXPECT_TRUE(screen.chips()[0]->isChecked());
    // The minimum is held against the item's stock in all warehouses together, 5 + 3 = 8. Taken
    // alone, the 3 in warehouse B would fall below it.
    EXPECT_TRUE(screen.state().rows().empty());  // 8 of a minimum of 5
    EXPECT_EQ(screen.body()->emptyState()->textLabel()->text().toStdString(), "لا توجد مواد ضمن هذا التنبيه");
    screen.chips()[2]->click();
    settleLoads();
    EXPECT_TRUE(screen.chips()[2]->isChecked());
    EXPECT_FALSE(screen.chips()[0]->isChecked());
    // Today is 2024-04-30: "ab" was never issued, "a" last on 2024-01-30.
    EXPECT_EQ(codes(screen.state().rows()), (std::vector<std::string>{"AB1", "A2"}));
    EXPECT_EQ(screen.table()->model()->columnCount(), 4);
}

TEST(SalesAnalysisScreen, ShowsTheAnalysisAndAFailedReloadUnderTheKeptRows) {
    Shop shop;
    // The flag is shared, so copies of the services held by the screen see the later change, and
    // atomic, so it may be read on another thread while the test writes it.
    auto open = std::make_shared<std::atomic<bool>>(true);
    auto gateway = shop.file.shared();
    StatementScreenServices services = servicesFor(gateway);
    services.gateway = [open, gateway]() -> std::shared_ptr<DataGateway> { return *open ? gateway : nullptr; };
    SalesAnalysisScreen screen(services);
    // No events have run since the screen was built, so no answer can have been delivered and the
    // first page is still showing. After a load the body is on page 2.
    EXPECT_EQ(screen.body()->page(), 0);
    settleLoads();
    // The range starts on the first day of the year of the fixed today, which takes in both March
    // invoices.
    EXPECT_EQ(screen.dateBar()->fromField()->text().toStdString(), "2024-01-01");
    ASSERT_EQ(screen.state().rows().size(), 2u);
    EXPECT_EQ(screen.state().rows()[0].text("name"), "علي");
    EXPECT_EQ(screen.state().rows()[1].text("name"), "غير محدّد");
    // The margin is profit over sales: 20 / 150 = 13.3%.
    EXPECT_EQ(screen.summaryLabel()->text().toStdString(), "المبيعات 150.00  ·  الربح 20.00  (13.3%)");
    screen.chips()[1]->click();
    settleLoads();
    EXPECT_EQ(screen.state().dimension(), SalesDimension::item);
    EXPECT_TRUE(screen.chips()[1]->isChecked());
    *open = false;
    // The gateway function now returns null, so this reload fails. The body must stay on page 2
    // with the two item rows kept and the error shown in the status label.
    screen.load();
    settleLoads();
    EXPECT_EQ(screen.body()->page(), 2);
    EXPECT_FALSE(screen.body()->statusLabel()->isHidden());
    EXPECT_EQ(screen.body()->statusLabel()->text().toStdString(), "تعذّر تحميل التقرير: لا يوجد اتصال بقاعدة البيانات");
    EXPECT_EQ(screen.state().rows().size(), 2u);
}

TEST(TopItemsScreen, TitleFollowsTheCostRightAndTheDateLimits) {
    Shop shop;
    TopItemsScreen screen(servicesFor(shop.file.shared(), {"rpt.top_items"}));
    settleLoads();
    EXPECT_EQ(screen.state().cardTitle(), "أعلى المواد مبيعاً");
    EXPECT_EQ(screen.table()->model()->columnCount(), 4);
    EXPECT_EQ(codes(screen.state().rows()), (std::vector<std::string>{"AB1", "A2"}));
    screen.fromField()->setText(QStringLiteral("2024-03-02"));
    // QLineEdit emits textEdited for typing, not for setText, so the signal is sent by hand to
    // make the field act as if the user had typed.
    emit screen.fromField()->textEdited(QStringLiteral("2024-03-02"));
    screen.showButton()->click();
    settleLoads();
    // The limit includes its own day: the sale of A2 on 2024-03-02 stays, and that of AB1 the day
    // before goes.
    EXPECT_EQ(codes(screen.state().rows()), (std::vector<std::string>{"A2"}));
    TopItemsScreen costs(servicesFor(shop.file.shared(), {"rpt.top_items", "cost.view"}));
    settleLoads();
    EXPECT_EQ(costs.table()->model()->columnCount(), 5);
}

// The least session that registration needs: a settings store on the test's gateway and a
// signed-in user. The stage and profile calls do nothing. user_ is public so that a test can
// change who is signed in between two builds.
class ReportsTestSession : public CompanySession {
public:
    explicit ReportsTestSession(std::shared_ptr<DataGateway> gateway) : store_(std::move(gateway)) {}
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

// Each name the menu uses builds its screen, and each screen re-tests its own right when built.
TEST(StockSalesRegistration, TheMenusNamesBuildTheirScreensUnderTheirRights) {
    Shop shop;
    ReportsTestSession session(shop.file.shared());
    ScreenRegistry registry;
    registerStockAndSalesReportScreens(registry, session);
    // The balances screen is listed twice because either of its two rights is enough to open it.
    const struct {
        const char* screen;
        const char* right;
    } cases[] = {{"StockBalanceReportScreen", "rpt.stock"},
                 {"StockBalanceReportScreen", "rpt.stock_count"},
                 {"StockAlertsScreen", "rpt.below_min"},
                 {"TopItemsReportScreen", "rpt.top_items"},
                 {"ProfitabilityAnalysisScreen", "rpt.profitability"}};
    for (const auto& c : cases) {
        auto user = std::make_shared<SignedInUser>();
        user->id = 5;
        user->permissions = {c.right, "cost.view"};
        session.user_ = user;
        std::unique_ptr<QWidget> allowed(registry.build({c.screen, {}}));
        ASSERT_TRUE(allowed) << c.screen;
        settleLoads();
        EXPECT_EQ(allowed->findChild<EmptyStateView*>(QStringLiteral("reportRefused")), nullptr) << c.screen << " " << c.right;
        // A new user object replaces the first one, which the session holds as const. This user
        // keeps cost.view, showing that the cost right alone opens none of these screens.
        user = std::make_shared<SignedInUser>();
        user->id = 6;
        user->permissions = {"cost.view"};
        session.user_ = user;
        std::unique_ptr<QWidget> refused(registry.build({c.screen, {}}));
        settleLoads();
        // A refused user still gets a widget, one that holds the refusal view in place of the
        // report.
        EXPECT_NE(refused->findChild<EmptyStateView*>(QStringLiteral("reportRefused")), nullptr) << c.screen;
    }
}

// Arabic and English screenshots of the four screens; TESVAR_SCREENSHOT_DIR keeps them.
TEST(StockSalesScreens, RenderInArabicAndEnglish) {
    Shop shop;
    testing::TempFolder folder;
    const char* keep = std::getenv("TESVAR_SCREENSHOT_DIR");
    const std::string dir = keep ? std::string(keep) : folder.path().string();
    for (const char* language : {"ar", "en"}) {
        // Set before the screens are built, so that the texts they create in their constructors
        // are in this language.
        setUiLanguage(language);
        const auto services = servicesFor(shop.file.shared());
        std::vector<std::pair<std::string, std::unique_ptr<QWidget>>> screens;
        screens.emplace_back("stock-balances", std::make_unique<StockBalancesScreen>(services, shop.links()));
        screens.emplace_back("stock-alerts", std::make_unique<StockAlertsScreen>(services));
        screens.emplace_back("sales-analysis", std::make_unique<SalesAnalysisScreen>(services));
        screens.emplace_back("top-items", std::make_unique<TopItemsScreen>(services));
        settleLoads();
        for (auto& [name, screen] : screens) {
            // Changing the language here does not mirror a widget by itself, so the direction is
            // set on each screen.
            screen->setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
            screen->resize(1100, 600);
            screen->show();
            // Lets the show and resize events be handled before the picture is taken.
            QCoreApplication::processEvents();
            const QPixmap shot = screen->grab();
            EXPECT_FALSE(shot.isNull());
            EXPECT_TRUE(shot.save(QString::fromStdString(dir + "/" + name + "-" + language + ".png")));
        }
    }
    // Goes back to Arabic, because the other tests compare Arabic texts and may run after this one
    // in the same process.
    setUiLanguage("ar");
}

}  // namespace
}  // namespace tesvar
