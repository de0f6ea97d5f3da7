// The cash flow, cost-centre, VAT return and fixed-asset screens offscreen on real company files: what each
// shows after its load, the empty states and disabled prints, the filter chip and the moves dialog, the
// centre chooser, the VAT workbook saved and its toast, and the register's actions with their rights, a
// refused form that stays open, a run and a disposal.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include "accounting/tests/company_fixture.h"
#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "reports/screens/cash_flow_screen.h"
#include "reports/screens/cost_centre_screens.h"
#include "reports/screens/fixed_assets_screen.h"
#include "reports/screens/vat_return_screen.h"
#include "reports/tests/closing_ledger.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/report_filter_bar.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

// Waits for the workers first, so their results are ready, then runs the event loop to hand them
// to the screens. It repeats while deliveries are pending, since handling one can start another.
// Screen state read before this returns may still be that of the previous load.
void settleLoads() {
    do {
        WorkerPool::shared().waitIdle();
        QCoreApplication::processEvents();
    } while (UiDelivery::pending() > 0);
}

// A company file with the first-run chart, plus the services a screen takes. Declare it before the
// screens in a test: they reach its database through a pointer that does not own it, and locals
// are destroyed in reverse order.
struct ScreenCompany : testing::CompanyFile {
    ScreenCompany() { testing::insertFirstRunChart(db()); }
    std::shared_ptr<DataGateway> gateway() { return std::shared_ptr<DataGateway>(&db(), [](DataGateway*) {}); }
    StatementScreenServices services(bool mayEdit = true) {
        StatementScreenServices s;
        auto g = gateway();
        s.gateway = [g] { return g; };
        // Without the edit right, "journals.edit" is the one key refused, so a read-only user
        // still passes the other permission checks.
        s.hasPermission = [mayEdit](std::string_view key) { return mayEdit || key != "journals.edit"; };
        // A fixed day keeps default periods and depreciation amounts the same whenever the tests
        // run.
        s.today = [] { return std::string("2025-12-31"); };
        LedgerContext ctx = context();
        // The ledger context gets the same refusal, so the screen and the services under it agree
        // on the right. With mayEdit the context keeps its own check.
        if (!mayEdit) ctx.hasPermission = s.hasPermission;
        s.ledgerContext = [ctx] { return ctx; };
        return s;
    }
};

TEST(LedgerReportScreens, CashFlowShowsItsMovesAndAnEmptyPeriodDisablesPrint) {
    ScreenCompany c;
    testing::postJournal(c.db(), "2025-01-01", "opening", {{"1311", 10000, 0}, {"2111", 0, 10000}});
    CashFlowScreen screen(c.services());
    settleLoads();
    EXPECT_EQ(screen.bodyPage(), 1);
    // On this screen card page 0 goes with rows and page 1 with an empty period; the cost-centre
    // screens below number their pages differently.
    EXPECT_EQ(screen.cardPage(), 0);
    ASSERT_EQ(screen.state().rows().size(), 1u);
    EXPECT_TRUE(screen.printButton()->isEnabled());
    // The one journal is dated 2025, so the whole of 2026 is empty and the net must be exactly 0,
    // not a figure left over from the first load.
    screen.bar()->fromField()->setText("2026-01-01");
    screen.bar()->toField()->setText("2026-12-31");
    screen.load();
    settleLoads();
    EXPECT_EQ(screen.cardPage(), 1);
    EXPECT_FALSE(screen.printButton()->isEnabled());
    EXPECT_DOUBLE_EQ(screen.state().totals()->net, 0);
}

TEST(LedgerReportScreens, CostCentreSummaryFiltersAndOpensTheMovesOfACentre) {
    ScreenCompany c;
    const auto used = c.db().execute("INSERT INTO cost_centers (code, name) VALUES ('1', 'الإدارة')");
    c.db().execute("INSERT INTO cost_centers (code, name) VALUES ('2', 'المبيعات')");
    const auto j = testing::postJournal(c.db(), "2025-02-01", "manual", {{"505", 100, 0}, {"1311", 0, 100}});
    c.db().execute("UPDATE journal_lines SET cost_center_id = ? WHERE journal_id = ? AND line_no = 1", {used, j});
    CostCentreSummaryScreen screen(c.services());
    settleLoads();
    EXPECT_EQ(screen.cardPage(), 1);
    EXPECT_EQ(screen.state().visibleRows().size(), 2u);
    // The filter works on rows already loaded: no settleLoads follows, so the count must drop from
    // 2 to 1 at once. The centre without a movement is the one hidden, which leaves row 0 as the
    // used centre for showMoves.
    screen.setOnlyWithMovement(true);
    EXPECT_EQ(screen.state().visibleRows().size(), 1u);
    QDialog* moves = screen.showMoves(0);
    ASSERT_NE(moves, nullptr);
    EXPECT_NE(moves->findChild<DataTableView*>(), nullptr);
    moves->close();

    CostCentreDetailScreen detail(c.services());
    settleLoads();
    EXPECT_EQ(detail.centreBox()->count(), 3) << "كل المراكز and the two centres";
    EXPECT_EQ(detail.state().lines().rows.size(), 1u);
    // The two centres were inserted one after the other, so used + 1 is the id of the second,
    // which has no lines. Inserting another centre between them would break this.
    detail.choose(used + 1);
    settleLoads();
    EXPECT_EQ(detail.cardPage(), 2);
    EXPECT_FALSE(detail.printButton()->isEnabled());
}

TEST(LedgerReportScreens, VatReturnLoadsItsQuarterAndSavesTheWorkbook) {
    ScreenCompany c;
    c.db().execute("INSERT INTO invoices (doc_no, kind, doc_date, total_before, tax_value, net_total, status) "
                   "VALUES ('S1', 'sale', '2025-11-05', 100, 15, 115, 'posted')");
    // The line points at invoice id 1, so the invoice above must be the first in the file.
    c.db().execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, price, tax_rate, tax_value, total) "
                   "VALUES (1, 1, 0, 1, 100, 15, 15, 115)");
    testing::TempFolder folder;
    const std::string target = (folder.path() / "vat.xlsx").string();
    StatementScreenServices services = c.services();
    // Takes the place of the save dialog, which would wait for a user. It also checks the
    // suggested name, which ends with the last day of the quarter, and it is set before the screen
    // receives the services.
    services.askSavePath = [target](QWidget*, const std::string& suggested) -> std::optional<std::string> {
        EXPECT_EQ(suggested, "إقرار ضريبة القيمة المضافة-2025-12-31.xlsx");
        return target;
    };
    VatReturnScreen screen(services);
    settleLoads();
    ASSERT_TRUE(screen.result());
    EXPECT_EQ(screen.bodyPage(), 1);
    // Today is 2025-12-31, so the default period is the fourth quarter. One shift back starts at
    // 2025-07-01, where the November sale no longer counts.
    EXPECT_EQ(screen.period().from(), "2025-10-01");
    // Totals are whole halalas: 100.00 before tax is 10000.
    EXPECT_EQ(screen.result()->salesTotal, 10000);
    EXPECT_EQ(screen.exportToExcel(), target);
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(screen.lastToast(), "صُدّر إلى " + target);
    screen.shift(-1);
    settleLoads();
    EXPECT_EQ(screen.period().from(), "2025-07-01");
    EXPECT_EQ(screen.result()->salesCount, 0);
}

TEST(LedgerReportScreens, FixedAssetsActionsFollowTheRightAndAFailedSaveKeepsTheForm) {
    ScreenCompany c;
    c.db().execute("INSERT INTO assets (code, name, purchase_date, cost, life_years, account_id) VALUES ('1', 'حاسوب', '2025-01-01', "
                   "12000, 5, (SELECT id FROM accounts WHERE code = '115'))");
    {
        FixedAssetsScreen readOnly(c.services(false), [] { return std::optional<std::int64_t>(1); });
        EXPECT_FALSE(readOnly.newButton()->isEnabled());
        EXPECT_FALSE(readOnly.runButton()->isEnabled());
    }
    FixedAssetsScreen screen(c.services(), [] { return std::optional<std::int64_t>(1); });
    // Read without settleLoads, so the register has to be filled by the time the constructor
    // returns.
    ASSERT_EQ(screen.state().assets().size(), 1u);
    // Having the right is not enough: editing also needs a selected asset, so the button turns on
    // after select(0).
    EXPECT_FALSE(screen.editButton()->isEnabled());
    screen.select(0);
    EXPECT_TRUE(screen.editButton()->isEnabled());
    EXPECT_TRUE(screen.disposeButton()->isEnabled());

    FixedAssetForm* form = screen.openForm(true, false);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->field(0)->text(), "2") << "the next code";
    EXPECT_EQ(form->field(6)->text(), "5.0");
    EXPECT_FALSE(form->save());
    EXPECT_FALSE(form->errorLabel()->isHidden());
    EXPECT_EQ(form->errorLabel()->text().toStdString(), "اسم الأصل مطلوب");
    // Refusals come one at a time: the missing name was reported first, and with a name typed the
    // next save gets as far as the missing account.
    form->field(1)->setText("طابعة");
    // Its account is chosen among the fixed assets' own; the form opens on none and refuses to save so.
    ASSERT_NE(form->accountBox(), nullptr);
    // Pictures are written when TESVAR_SHOT_DIR is set; no check depends on them.
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) {
        form->show();
        QCoreApplication::processEvents();
        form->grab().save(QString::fromUtf8(dir) + "/asset-form.png");
    }
    // An invalid QVariant means that no account is chosen yet, and findData returning -1 means
    // that the account is not offered.
    EXPECT_FALSE(form->accountBox()->currentData().isValid());
    EXPECT_EQ(form->accountBox()->findData(QVariant::fromValue<qlonglong>(c.id("11"))), -1) << "never the group";
    EXPECT_FALSE(form->save());
    EXPECT_EQ(form->errorLabel()->text().toStdString(), kAssetAccountRequired);
    form->accountBox()->setCurrentIndex(form->accountBox()->findData(QVariant::fromValue<qlonglong>(c.id("115"))));
    EXPECT_TRUE(form->save());
    EXPECT_EQ(queryInt(c.db(), "SELECT COUNT(*) FROM assets WHERE name = 'طابعة' AND account_id = ?", {c.id("115")}), 1);
    delete form;

    // 12,000 over 5 years is 2,400 for the full year 2025. The printer was saved with no cost
    // typed, so the toast counts one asset although the register holds two.
    screen.runDepreciation(false);
    EXPECT_FALSE(screen.lastToastWasError());
    EXPECT_EQ(screen.lastToast().rfind("اهتلاك 1 أصل بقيمة 2,400.00", 0), 0u) << screen.lastToast();
    // The year is already charged up to the same day, so a second run has nothing to book and
    // reports an error. The single depreciation row checked below shows that it wrote nothing more
    // for this asset.
    screen.runDepreciation(false);
    EXPECT_TRUE(screen.lastToastWasError());
    screen.select(0);
    EXPECT_EQ(screen.state().depreciations().size(), 1u);
    // 9,600 is the carrying amount after that charge: 12,000 less 2,400.
    screen.dispose(9600);
    EXPECT_EQ(screen.lastToast(), "تم استبعاد الأصل وتوليد قيده");
    EXPECT_FALSE(screen.state().selected());
    // The disposal cleared the selection, so the asset is selected again; otherwise the button
    // would be off merely because nothing is selected.
    screen.select(0);
    EXPECT_FALSE(screen.disposeButton()->isEnabled()) << "a disposed asset is not disposed again";
}

// The disposal dialog shows, before the user confirms, what the disposal will book at today's date: the part
// period's depreciation first, then the carrying amount after it and the gain or loss at the typed price.
// Today is the screen's own (the fixture's fixed day), not the clock's: the asset is bought at the start of the
// year before it whatever the clock says.
TEST(LedgerReportScreens, TheDisposalDialogShowsThePartPeriodsChargeBeforeConfirming) {
    ScreenCompany c;
    const std::string today = c.services().today();
    // "2025-12-31" gives 2024. The 2,400 already accumulated is one year of 12,000 over 5, which
    // covers 2024 and leaves 2025 to be charged at disposal.
    const std::string lastYear = std::to_string(std::stoi(today.substr(0, 4)) - 1);
    const std::int64_t id = c.db().execute(
        "INSERT INTO assets (code, name, purchase_date, cost, life_years, accum_depr, account_id) VALUES ('1', 'آلة', ?, 12000, 5, "
        "2400, (SELECT id FROM accounts WHERE code = '115'))",
        {lastYear + "-01-01"});
    FixedAssetsScreen screen(c.services(), [] { return std::optional<std::int64_t>(1); });
    screen.select(0);
    // The expected figures come from the service at the same date and price, so the test checks
    // that the dialog agrees with it. The charge must be above zero, or the part-period line would
    // prove nothing.
    const DisposalPreview expected = FixedAssetService(&c.db(), c.context()).disposalPreview(id, today, 9000);
    ASSERT_GT(toHalalas(expected.partCharge), 0);
    std::string shown;
    // confirmDispose blocks in the dialog's own event loop, so the timer is queued beforehand and
    // fires inside it. The preview is read right after setText, so it must follow the typed price
    // at once. The closing reject() ends the dialog and lets confirmDispose return.
    QTimer::singleShot(0, &screen, [&] {
        auto* dialog = screen.findChild<QDialog*>();
        if (!dialog) {
            ADD_FAILURE() << "no disposal dialog";
            return;
        }
        auto* price = dialog->findChild<AppTextField*>();
        auto* preview = dialog->findChild<QLabel*>("disposalPreview");
        if (price && preview) {
            price->setText("9000");
            shown = preview->text().toStdString();
            if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) dialog->grab().save(QString::fromUtf8(dir) + "/asset-disposal.png");
        }
        dialog->reject();
    });
    screen.confirmDispose();
    std::string lines;
    for (const std::string& line : disposalPreviewLines(expected)) lines += (lines.empty() ? "" : "\n") + line;
    EXPECT_EQ(shown, lines);
    EXPECT_NE(shown.find("اهتلاك الفترة حتى تاريخ الاستبعاد " + formatAmount(expected.partCharge)), std::string::npos);
    EXPECT_EQ(queryInt(c.db(), "SELECT is_disposed FROM assets WHERE id = ?", {id}), 0) << "cancelled: nothing written";
}

// A purchase paid from a box it would take below zero gives the payroll's warning and asks: declined, nothing is
// written and the form stays with the warning; accepted, the asset and its journal are saved. A box that holds
// enough is not asked about.
TEST(LedgerReportScreens, AnAssetBoughtFromABoxItWouldTakeBelowZeroAsksFirst) {
    ScreenCompany c;
    testing::postJournal(c.db(), "2025-01-01", "opening", {{"1311", 1000, 0}, {"2111", 0, 1000}});
    FixedAssetsScreen screen(c.services(), [] { return std::optional<std::int64_t>(1); });
    const auto cash = queryInt(c.db(), "SELECT id FROM accounts WHERE code = '1311'");
    // Both lists are set by the account id held as item data, not by label or position, so
    // reordering them does not disturb the test.
    const auto fill = [&](FixedAssetForm& form, const char* name, const char* cost) {
        form.field(1)->setText(QString::fromUtf8(name));
        form.field(4)->setText(QString::fromUtf8(cost));
        form.paidFromBox()->setCurrentIndex(form.paidFromBox()->findData(QVariant::fromValue<qlonglong>(cash)));
        form.accountBox()->setCurrentIndex(form.accountBox()->findData(QVariant::fromValue<qlonglong>(c.id("115"))));
    };
    std::string asked;
    bool answer = false;
    // Captures asked and answer by reference, so changing answer later alters the reply of a form
    // that already holds this callback.
    const auto answering = [&](const std::string& q) {
        asked = q;
        return answer;
    };
    std::unique_ptr<FixedAssetForm> form(screen.openForm(true, false));
    ASSERT_TRUE(form);
    form->confirm = answering;
    fill(*form, "خادم", "12000");
    EXPECT_FALSE(form->save());
    // 1,000 in the box less a cost of 12,000 leaves -11,000.
    EXPECT_NE(asked.find("رصيد الحساب 1,000.00 لا يكفي: يصير بعد الصرف -11,000.00"), std::string::npos) << asked;
    EXPECT_NE(asked.find("أتابع الصرف؟"), std::string::npos) << asked;
    EXPECT_FALSE(form->errorLabel()->isHidden());
    EXPECT_EQ(queryInt(c.db(), "SELECT COUNT(*) FROM assets"), 0);
    // The same form is saved again without refilling, so the declined save must have kept what was
    // typed.
    answer = true;
    EXPECT_TRUE(form->save());
    EXPECT_EQ(queryInt(c.db(), "SELECT COUNT(*) FROM assets"), 1);

    asked.clear();
    std::unique_ptr<FixedAssetForm> small(screen.openForm(true, false));
    ASSERT_TRUE(small);
    small->confirm = answering;
    // The first asset left the box at -11,000; 20,000 more makes 9,000, enough for 500. It is
    // posted after the form opened, so a balance remembered from opening would wrongly ask.
    testing::postJournal(c.db(), "2025-01-02", "opening", {{"1311", 20000, 0}, {"2111", 0, 20000}});
    fill(*small, "طابعة", "500");
    EXPECT_TRUE(small->save());
    EXPECT_TRUE(asked.empty()) << asked;
}

// A stored asset whose cost is edited on the form asks first, saying the correction the save will post:
// declined, nothing is written and the form stays; accepted, the cost and its correction are saved together.
TEST(LedgerReportScreens, AnEditedCostAsksBeforeItsCorrectionIsPosted) {
    ScreenCompany c;
    c.db().execute("INSERT INTO assets (code, name, purchase_date, cost, life_years, account_id) VALUES ('1', 'حاسوب', '2025-01-01', "
                   "12000, 5, (SELECT id FROM accounts WHERE code = '115'))");
    FixedAssetsScreen screen(c.services(), [] { return std::optional<std::int64_t>(1); });
    // The stored asset must be selected before openForm(false, ...), which edits the selection
    // instead of starting a new one.
    screen.select(0);
    std::string asked;
    bool answer = false;
    std::unique_ptr<FixedAssetForm> form(screen.openForm(false, false));
    ASSERT_TRUE(form);
    form->confirm = [&](const std::string& q) {
        asked = q;
        return answer;
    };
    form->field(4)->setText("18000");
    // Comparing dumps of the file catches any write by the declined save, not just a changed cost.
    const std::string before = c.dump();
    EXPECT_FALSE(form->save());
    EXPECT_EQ(asked, "تعديل التكلفة من 12,000.00 إلى 18,000.00 يُرحِّل قيد تصحيح لشراء الأصل بالفرق 6,000.00 — أتابع؟");
    EXPECT_FALSE(form->errorLabel()->isHidden());
    EXPECT_EQ(c.dump(), before);
    answer = true;
    EXPECT_TRUE(form->save());
    EXPECT_DOUBLE_EQ(queryDouble(c.db(), "SELECT cost FROM assets WHERE code = '1'"), 18000);
    // The correction is found by its description, which carries the asset's name, so this check
    // has to come before the rename below.
    EXPECT_EQ(queryInt(c.db(), "SELECT COUNT(*) FROM journals WHERE description = 'تصحيح تكلفة الأصل حاسوب'"), 1);
    // A name changed alone asks nothing.
    asked.clear();
    screen.select(0);
    std::unique_ptr<FixedAssetForm> renamed(screen.openForm(false, false));
    ASSERT_TRUE(renamed);
    // The copied callback still refers to this test's asked and answer. Since answer is now true,
    // the save would succeed even if it asked, so the empty text is what proves that no question
    // came.
    renamed->confirm = form->confirm;
    renamed->field(1)->setText("حاسوب مكتبي");
    EXPECT_TRUE(renamed->save());
    EXPECT_TRUE(asked.empty()) << asked;
}

}  // namespace
}  // namespace tesvar
