// The screen «الإجازات والسلف» on a real company file: its five tabs, the filters it opens on, the loans and
// adjustments kept from a user without the salary right, and offscreen pictures of the loans tab and the
// new-loan dialog in Arabic and English (written to TESVAR_SHOT_DIR when it is set).
#include <QApplication>
#include <QDialog>
#include <QTabBar>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hr/loans/loan_service.h"
#include "hr/screens/leaves_loans_screen.h"
#include "hr/testing/payroll_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "core/format/numbers.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::PayrollCompany;
using testing::waitUntil;

void leavesLoansShot(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

struct LoansScreenCompany {
    PayrollCompany company;
    std::int64_t ali = company.addStaffMember({.code = "1", .name = "علي"});
    std::int64_t huda = company.addStaffMember({.code = "2", .name = "هدى"});
    LoansScreenCompany() {
        LoanService(company.context()).saveLoan(company.cash, "2026-03-01", ali, "2026-04", 3, 1000, "", 1);
        LoanService(company.context()).saveLoan(company.cash, "2026-03-02", huda, "2026-04", 4, 2500, "", 1);
        company.addAdjustment(ali, "2026-03", "earning", "مكافأة أداء", 250);
        company.addAdjustment(huda, "2026-03", "deduction", "جزاء تأخير", 75);
        company.addLeave(ali, "ANNUAL", "2026-03-15", "2026-03-18", "draft");
    }
};

bool leavesLoansLoaded(LeavesLoansScreen& screen) { return !screen.state().loading() && screen.findChild<QTabBar*>("leaves-loans-tabs"); }

TEST(LeavesLoansScreenView, FiveTabsOpeningOnDraftsAndTheCurrentMonth) {
    LoansScreenCompany s;
    LeavesLoansScreen screen(s.company.context());
    screen.resize(1180, 560);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return leavesLoansLoaded(screen); }));
    EXPECT_EQ(screen.findChild<QTabBar*>("leaves-loans-tabs")->count(), 5);
    EXPECT_EQ(screen.state().statusFilter().value_or(""), "draft");
    EXPECT_EQ(screen.state().month(), "2026-03");
    EXPECT_EQ(screen.state().periodChoices().front(), "2026-04");
    EXPECT_EQ(screen.state().data().requests.size(), 1u);
    EXPECT_TRUE(screen.findChild<QWidget*>("requests-table"));
    EXPECT_EQ(screen.state().data().loans.size(), 2u);
    EXPECT_EQ(screen.state().data().adjustments.size(), 2u);
    ASSERT_EQ(screen.state().data().cashAccounts.size(), 2u);
    const std::vector<std::string> row = LeavesLoansScreenState::loanRow(screen.state().data().loans.back());
    EXPECT_EQ(row[5], "1,000.00");
    EXPECT_EQ(row[6], "0 / 3");
    for (int tab = 0; tab < 5; ++tab) {
        screen.showTab(tab);
        QCoreApplication::processEvents();
    }
    screen.showTab(3);
    EXPECT_TRUE(screen.findChild<QWidget*>("adjustments-table"));
}

TEST(LeavesLoansScreenView, WithoutTheSalaryRightNoAmountIsReadOrShown) {
    LoansScreenCompany s;
    LeavesLoansScreen screen(s.company.context(std::set<std::string>{"hr.leaves", "hr.view"}), 2);
    screen.resize(1180, 560);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return leavesLoansLoaded(screen); }));
    EXPECT_TRUE(screen.state().data().loans.empty());
    EXPECT_TRUE(screen.state().data().adjustments.empty());
    EXPECT_TRUE(screen.state().data().cashAccounts.empty());
    EXPECT_FALSE(screen.findChild<QWidget*>("loans-table"));
    auto* notice = screen.findChild<EmptyStateView*>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->textLabel()->text().toStdString(), "رؤية المبالغ تحتاج صلاحية «رؤية الرواتب»");
    EXPECT_FALSE(screen.findChild<QWidget*>("loans-add")->isEnabled());
    EXPECT_EQ(screen.openNewLoanDialog(), nullptr);
    screen.showTab(3);
    EXPECT_FALSE(screen.findChild<QWidget*>("adjustments-add")->isEnabled());
}

TEST(LeavesLoansScreenView, TheNewLoanDialogSavesTheLoanAndReloads) {
    LoansScreenCompany s;
    LeavesLoansScreen screen(s.company.context(), 2);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return leavesLoansLoaded(screen); }));
    // Saved without an employee: refused at once, nothing written, the dialog stays.
    EditFormDialog* refused = screen.openNewLoanDialog();
    ASSERT_TRUE(refused);
    refused->saveButton()->click();
    testing::settleBackground();
    EXPECT_TRUE(refused->isVisible());
    EXPECT_EQ(s.company.count("hr_loans"), 2);
    refused->reject();
    testing::settleBackground();

    EditFormDialog* dialog = screen.openNewLoanDialog();
    ASSERT_TRUE(dialog);
    const auto pickers = dialog->findChildren<DropdownField*>();
    ASSERT_GE(pickers.size(), 2);
    const int huda = pickers[0]->indexOfValue(QVariant(static_cast<qlonglong>(s.huda)));
    ASSERT_GE(huda, 0);
    pickers[0]->setCurrentIndex(huda);
    emit pickers[0]->activated(huda);
    QCoreApplication::processEvents();  // the pick list reports its choice from the event loop
    const auto fields = dialog->findChildren<AppTextField*>();
    ASSERT_GE(fields.size(), 3);
    fields[0]->setText("600");
    emit fields[0]->textEdited("600");
    fields[1]->setText("4");
    emit fields[1]->textEdited("4");
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen.state().data().loans.size() == 3; }));
    const Row loan = s.company.db().query("SELECT * FROM hr_loans ORDER BY id DESC LIMIT 1").at(0);
    EXPECT_EQ(toIntOrZero(loan["employee_id"]), s.huda);
    EXPECT_EQ(queryInt(s.company.db(), "SELECT COUNT(*) FROM hr_loan_plan WHERE loan_id = ? AND period = '2026-04'", {loan["id"]}), 1);
    EXPECT_EQ(queryInt(s.company.db(), "SELECT COUNT(*) FROM hr_loan_plan WHERE loan_id = ?", {loan["id"]}), 4);
    testing::settleBackground();
}

TEST(LeavesLoansScreenView, PicturesOfTheLoansTabAndTheNewLoanDialog) {
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        LoansScreenCompany s;
        LeavesLoansScreen screen(s.company.context(), 2);
        screen.resize(1180, 560);
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return leavesLoansLoaded(screen); }));
        ASSERT_TRUE(screen.findChild<QWidget*>("loans-table"));
        EXPECT_TRUE(screen.findChild<QWidget*>("loans-add")->isEnabled());
        screen.showTab(2);
        QCoreApplication::processEvents();
        leavesLoansShot(screen, std::string("leaves-loans-loans-") + language);
        EditFormDialog* dialog = screen.openNewLoanDialog();
        ASSERT_TRUE(dialog);
        QCoreApplication::processEvents();
        leavesLoansShot(*dialog, std::string("leaves-loans-new-loan-") + language);
        dialog->reject();
        QWidget* plan = screen.openLoanInstalmentsDialog(screen.state().data().loans.front());
        QCoreApplication::processEvents();
        leavesLoansShot(*plan, std::string("leaves-loans-instalments-") + language);
        plan->close();
        QCoreApplication::processEvents();
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
