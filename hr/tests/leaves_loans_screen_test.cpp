// The screen «الإجازات والسلف» on a real company file: its five tabs, the filters it opens on, the leave tabs
// acting on the file from inside the screen with their own rights, the loans and adjustments kept from a user
// without the salary right, and offscreen pictures of the tabs and the new-loan dialog in Arabic and English
// (written to TESVAR_SHOT_DIR when it is set).
#include <QApplication>
#include <QDialog>
#include <QTabBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <QTimer>

#include <QLineEdit>

#include <cstdlib>
#include <set>
#include <tuple>

#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hr/leave/leave_balance.h"
#include "hr/loans/loan_service.h"
#include "hr/screens/hr_form_kit.h"
#include "hr/screens/leave_tabs.h"
#include "hr/screens/leaves_loans_screen.h"
#include "hr/testing/payroll_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "core/format/numbers.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/state/toast_queue.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::PayrollCompany;
using testing::waitUntil;

// Does nothing unless TESVAR_SHOT_DIR is set, so ordinary runs write no pictures. The folder has
// to exist already, because saving a pixmap does not create it.
void leavesLoansShot(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The tests count on these rows: two loans, two adjustments for March 2026 and one draft leave.
// The members are initialised in the order they are declared, so the company exists before the two
// employees are added, and both employees before the constructor body lends to them.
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

// The tab bar is looked for as well as the loading flag, because a screen that is not loading may
// still not have built its tabs.
bool leavesLoansLoaded(LeavesLoansScreen& screen) { return !screen.state().loading() && screen.findChild<QTabBar*>("leaves-loans-tabs"); }

// The leave tab of that kind, shown in the screen and done loading.
LeaveTab* loadedLeaveTab(LeavesLoansScreen& screen, LeaveTabKind kind) {
    // The tab is asked for again at each poll, since it may not exist at the first one. A timeout
    // gives null, which callers check before they touch the tab.
    LeaveTab* tab = nullptr;
    const bool loaded = waitUntil([&] {
        tab = screen.leaveTab(kind);
        return tab && !tab->state().loading() && tab->isVisible();
    });
    return loaded ? tab : nullptr;
}

// Waits until the tab has begun reading its list again after what the test did, and that read is applied.
bool leaveTabReloaded(LeaveTab& tab, std::uint64_t before) {
    // The caller must read the generation before it acts. Checking the loading flag alone could
    // succeed at once, in the moment before the new read has started, and the test would then look
    // at the old list.
    if (!waitUntil([&] { return tab.state().generation() > before && !tab.state().loading(); })) return false;
    testing::settleBackground();
    return true;
}

TEST(LeavesLoansScreenView, FiveTabsOpeningOnDraftsAndTheCurrentMonth) {
    LoansScreenCompany s;
    LeavesLoansScreen screen(s.company.context());
    screen.resize(1180, 560);
    screen.show();
    // Loading runs in the background, so nothing about the tabs or the data may be checked before
    // this wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return leavesLoansLoaded(screen); }));
    EXPECT_EQ(screen.findChild<QTabBar*>("leaves-loans-tabs")->count(), 5);
    EXPECT_EQ(screen.currentTab(), 0);
    LeaveTab* requests = loadedLeaveTab(screen, LeaveTabKind::requests);
    ASSERT_TRUE(requests);
    EXPECT_EQ(requests->state().statusFilter, "draft");
    EXPECT_EQ(requests->state().loaded().requests.size(), 1u);
    EXPECT_TRUE(screen.findChild<QWidget*>("leave-requests"));
    // The adjustments month opens on March 2026, the month of the file's today, while the list of
    // periods on offer starts one month later.
    EXPECT_EQ(screen.state().month(), "2026-03");
    EXPECT_EQ(screen.state().periodChoices().front(), "2026-04");
    EXPECT_EQ(screen.state().data().loans.size(), 2u);
    EXPECT_EQ(screen.state().data().adjustments.size(), 2u);
    ASSERT_EQ(screen.state().data().cashAccounts.size(), 2u);
    // The last loan is the one for 1,000 that was saved first, so the list runs from the newest to
    // the oldest. None of its three instalments is paid yet, hence "0 / 3".
    const std::vector<std::string> row = LeavesLoansScreenState::loanRow(screen.state().data().loans.back());
    EXPECT_EQ(row[5], "1,000.00");
    EXPECT_EQ(row[6], "0 / 3");

    // Each leave tab is the full tab, made once and kept while another tab is shown.
    struct LeaveTabCase {
        int tab;
        LeaveTabKind kind;
        const char* table;
        const char* button;
    };
    // The requests tab was loaded at the start and comes last here, so the loop ends by going back
    // to a tab that already exists; the pointer comparison below then proves that it was kept and
    // not built again.
    for (const LeaveTabCase& c : {LeaveTabCase{1, LeaveTabKind::balances, "leave-balances", "leave-adjust"},
                                  LeaveTabCase{4, LeaveTabKind::types, "leave-types", "add-leave-type"},
                                  LeaveTabCase{0, LeaveTabKind::requests, "leave-requests", "add-leave-request"}}) {
        SCOPED_TRACE(c.table);
        screen.showTab(c.tab);
        LeaveTab* tab = loadedLeaveTab(screen, c.kind);
        ASSERT_TRUE(tab);
        EXPECT_TRUE(tab->findChild<QWidget*>(c.table));
        EXPECT_TRUE(tab->findChild<QWidget*>(c.button));
    }
    EXPECT_EQ(screen.leaveTab(LeaveTabKind::requests), requests);
    screen.showTab(3);
    EXPECT_TRUE(screen.findChild<QWidget*>("adjustments-table"));
    // The tab is hidden rather than deleted, so its pointer and its state stay usable.
    EXPECT_FALSE(screen.leaveTab(LeaveTabKind::requests)->isVisible());
    // Background reads are settled before the screen and the company go out of scope at the end of
    // the test.
    testing::settleBackground();
}

TEST(LeavesLoansScreenView, ALeaveApprovedFromTheRequestsTabChangesTheFileAndTheBalances) {
    LoansScreenCompany s;
    // A draft already under way on the file's today (10 March), so its approval counts in today's balance.
    s.company.db().execute("UPDATE hr_leaves SET from_date = '2026-03-08', to_date = '2026-03-11', days = 4 WHERE employee_id = ?", {s.ali});
    LeavesLoansScreen screen(s.company.context());
    screen.resize(1180, 560);
    screen.show();
    LeaveTab* requests = loadedLeaveTab(screen, LeaveTabKind::requests);
    ASSERT_TRUE(requests);
    screen.showTab(1);
    LeaveTab* balances = loadedLeaveTab(screen, LeaveTabKind::balances);
    ASSERT_TRUE(balances);
    // Gives -1 when the employee is not in the loaded balances, so a missing row cannot pass for a
    // balance of 0.
    const auto taken = [&] {
        for (const EmployeeLeaveBalance& b : balances->state().loaded().balances)
            if (b.id == s.ali) return b.balance.taken;
        return -1.0;
    };
    EXPECT_DOUBLE_EQ(taken(), 0);

    screen.showTab(0);
    ASSERT_EQ(loadedLeaveTab(screen, LeaveTabKind::requests), requests);
    testing::settleBackground();  // the reload of the tab shown again
    // Read only after the reload caused by showing the tab has settled. Taken earlier, that reload
    // could raise the number and be mistaken for the one that follows the approval.
    std::uint64_t generation = requests->state().generation();
    auto* approve = requests->findChild<QToolButton*>("leave-approve");
    ASSERT_TRUE(approve);
    approve->click();
    // If no reload comes, the failure text shows the toast on the tab, which is where a refused
    // approval is reported.
    ASSERT_TRUE(leaveTabReloaded(*requests, generation)) << [&] {
        const ToastMessage* t = MessageArea::of(requests)->current();
        return t ? t->text : std::string("no toast");
    }();
    EXPECT_EQ(s.company.count("hr_leaves", "status = 'approved'"), 1);
    EXPECT_TRUE(requests->state().loaded().requests.empty());  // the tab still shows the drafts

    // The balances tab shown again reads the approved leave.
    testing::settleBackground();
    // The generation is read before the tab is shown, because showing it is what starts the new
    // read.
    generation = balances->state().generation();
    screen.showTab(1);
    ASSERT_TRUE(leaveTabReloaded(*balances, generation));
    // Taken up to today only: 8, 9 and 10 March of the 8–11 leave.
    EXPECT_DOUBLE_EQ(taken(), 3);
    testing::settleBackground();
}

TEST(LeavesLoansScreenView, RefusedLeaveActionsLeaveTheFileUnchanged) {
    LoansScreenCompany s;
    // The approver is the employee himself and no administrator.
    s.company.db().execute("INSERT INTO roles (id, name, is_admin) VALUES (50, 'موارد', 0)");
    s.company.db().execute("INSERT OR REPLACE INTO users (id, username, password_hash, role_id) VALUES (1, 'clerk', 'x', 50)");
    // Linking user 1 to the employee who asked for the leave makes this an approval of one's own
    // request, and role 50 is not an administrator's.
    s.company.db().execute("UPDATE hr_employees SET user_id = 1 WHERE id = ?", {s.ali});
    LeavesLoansScreen screen(s.company.context());
    screen.resize(1180, 560);
    screen.show();
    LeaveTab* requests = loadedLeaveTab(screen, LeaveTabKind::requests);
    ASSERT_TRUE(requests);
    // Taken after the setup statements, so a difference later on can only come from the two
    // clicks.
    const std::string before = s.company.dump();

    requests->findChild<QToolButton*>("leave-approve")->click();
    testing::settleBackground();
    const ToastMessage* refusal = MessageArea::of(requests)->current();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->text, "لا تعتمد إجازتك أو إضافيّك بنفسك");
    EXPECT_EQ(s.company.dump(), before);

    // A rejection without a reason does nothing.
    const PromptTextDriver old = setPromptTextDriver([](QDialog*, QLineEdit* field) {
        // The field is filled with blanks rather than left alone, so the test covers a reason that
        // has characters but no words.
        field->setText("  ");
        return true;
    });
    // The driver has to be set before the click, which is what opens the prompt. The former one is
    // put back right afterwards so that later tests do not inherit the blank answer.
    requests->findChild<QToolButton*>("leave-reject")->click();
    setPromptTextDriver(old);
    testing::settleBackground();
    EXPECT_EQ(s.company.dump(), before);
}

// Rights act in two ways here: the approve button is not created at all without its right, while
// the two add buttons are there but disabled. With hr.view alone, the user can look at the tabs
// and change nothing.
TEST(LeavesLoansScreenView, EachLeaveTabFollowsItsOwnRights) {
    struct Case {
        std::set<std::string> rights;
        bool approve, addRequest, addType;
    };
    for (const Case& c : {Case{{"hr.view", "hr.leaves"}, false, true, true}, Case{{"hr.view", "hr.approve"}, true, false, false},
                          Case{{"hr.view"}, false, false, false}}) {
        SCOPED_TRACE(c.rights.size());
        // Each case gets a new company and a new screen, because the rights are passed in with the
        // context when the screen is made.
        LoansScreenCompany s;
        LeavesLoansScreen screen(s.company.context(c.rights));
        screen.resize(1180, 560);
        screen.show();
        LeaveTab* requests = loadedLeaveTab(screen, LeaveTabKind::requests);
        ASSERT_TRUE(requests);
        EXPECT_EQ(requests->findChild<QToolButton*>("leave-approve") != nullptr, c.approve);
        EXPECT_EQ(requests->findChild<QToolButton*>("add-leave-request")->isEnabled(), c.addRequest);
        screen.showTab(4);
        LeaveTab* types = loadedLeaveTab(screen, LeaveTabKind::types);
        ASSERT_TRUE(types);
        EXPECT_EQ(types->findChild<QToolButton*>("add-leave-type")->isEnabled(), c.addType);
        testing::settleBackground();
    }
}

TEST(LeavesLoansScreenView, WithoutTheSalaryRightNoAmountIsReadOrShown) {
    LoansScreenCompany s;
    // The second argument opens the screen on tab 2, the loans, so the notice is what this user
    // sees first.
    LeavesLoansScreen screen(s.company.context(std::set<std::string>{"hr.leaves", "hr.view"}), 2);
    screen.resize(1180, 560);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return leavesLoansLoaded(screen); }));
    // The lists in the state are checked as well as the widgets: the amounts must not even be
    // loaded, not just left out of the table.
    EXPECT_TRUE(screen.state().data().loans.empty());
    EXPECT_TRUE(screen.state().data().adjustments.empty());
    EXPECT_TRUE(screen.state().data().cashAccounts.empty());
    EXPECT_FALSE(screen.findChild<QWidget*>("loans-table"));
    auto* notice = screen.findChild<EmptyStateView*>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->textLabel()->text().toStdString(), "رؤية المبالغ تحتاج صلاحية «رؤية الرواتب»");
    EXPECT_FALSE(screen.findChild<QWidget*>("loans-add")->isEnabled());
    // The dialog method refuses by itself and returns null, so the amounts stay protected even
    // when it is called without going through the disabled button.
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
    // No employee chosen yet: the picker says to choose one, and offers them all.
    const auto employee = refused->findChildren<DropdownField*>();
    // The fields are found by type and used by position. The first drop-down is the employee, so a
    // new drop-down placed before it in the form would shift the index used here.
    ASSERT_FALSE(employee.empty());
    EXPECT_EQ(employee[0]->currentIndex(), -1);
    EXPECT_EQ(employee[0]->placeholderText(), QStringLiteral("اختر الموظف"));
    EXPECT_GE(employee[0]->indexOfValue(QVariant(static_cast<qlonglong>(s.huda))), 0);
    refused->saveButton()->click();
    testing::settleBackground();
    EXPECT_TRUE(refused->isVisible());
    // Still the two loans of the fixture, so the refused save wrote nothing.
    EXPECT_EQ(s.company.count("hr_loans"), 2);
    // The refused dialog is closed and settled first, so the next one starts empty and is the only
    // one open.
    refused->reject();
    testing::settleBackground();

    EditFormDialog* dialog = screen.openNewLoanDialog();
    ASSERT_TRUE(dialog);
    const auto pickers = dialog->findChildren<DropdownField*>();
    ASSERT_GE(pickers.size(), 2);
    const int huda = pickers[0]->indexOfValue(QVariant(static_cast<qlonglong>(s.huda)));
    ASSERT_GE(huda, 0);
    // In Qt, activated reports a choice made by the user and is not sent when code changes the
    // index. The test therefore sets the index and then emits the signal, as a click on the list
    // would.
    pickers[0]->setCurrentIndex(huda);
    emit pickers[0]->activated(huda);
    QCoreApplication::processEvents();  // the pick list reports its choice from the event loop
    const auto fields = dialog->findChildren<AppTextField*>();
    ASSERT_GE(fields.size(), 3);
    // Setting the text from code does not send textEdited either, so it is emitted by hand. The
    // first field is the amount and the second the number of instalments: 600 over 4 months.
    fields[0]->setText("600");
    emit fields[0]->textEdited("600");
    fields[1]->setText("4");
    emit fields[1]->textEdited("4");
    // The box paid the two loans and holds −3,500.00: the loan asks first, as the payroll's payment does.
    // Declined, nothing is written and the dialog stays as typed; accepted, the loan is saved.
    std::string asked;
    // The answer has to be queued before the save is clicked, because the question is modal and
    // the click does not return until it is answered. The timer fires inside the question's own
    // event loop and presses the chosen button. If no question is open by then, nothing is pressed
    // and the recorded text stays empty.
    const auto answerNext = [&asked](bool yes) {
        QTimer::singleShot(0, [&asked, yes] {
            if (auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget())) {
                asked = d->messageLabel()->text().toStdString();
                (yes ? d->okButton() : d->cancelButton())->click();
            }
        });
    };
    answerNext(false);
    dialog->saveButton()->click();
    testing::settleBackground();
    EXPECT_NE(asked.find("لا يكفي"), std::string::npos) << asked;
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(s.company.count("hr_loans"), 2);
    // Cleared so that the next check reads the second question and cannot pass on the text of the
    // first.
    asked.clear();
    answerNext(true);
    dialog->saveButton()->click();
    // Waits for the third loan in the screen's state, which shows that the list was read again
    // after the save and not only that the row was written.
    ASSERT_TRUE(waitUntil([&] { return screen.state().data().loans.size() == 3; }));
    EXPECT_NE(asked.find("أتابع الصرف؟"), std::string::npos) << asked;
    const Row loan = s.company.db().query("SELECT * FROM hr_loans ORDER BY id DESC LIMIT 1").at(0);
    EXPECT_EQ(toIntOrZero(loan["employee_id"]), s.huda);
    // No first month was typed, so the form's own choice applies: April 2026, the first period on
    // offer. The four rows in the plan match the number of instalments entered.
    EXPECT_EQ(queryInt(s.company.db(), "SELECT COUNT(*) FROM hr_loan_plan WHERE loan_id = ? AND period = '2026-04'", {loan["id"]}), 1);
    EXPECT_EQ(queryInt(s.company.db(), "SELECT COUNT(*) FROM hr_loan_plan WHERE loan_id = ?", {loan["id"]}), 4);
    testing::settleBackground();
}

// The employee picked for a new loan stays shown in its drop-down while the rest of the form is filled.
TEST(LeavesLoansScreenView, TheNewLoansChosenEmployeeStaysShown) {
    LoansScreenCompany s;
    LeavesLoansScreen screen(s.company.context(), 2);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return leavesLoansLoaded(screen); }));
    EditFormDialog* dialog = screen.openNewLoanDialog();
    ASSERT_TRUE(dialog);
    auto pickers = dialog->findChildren<DropdownField*>();
    ASSERT_GE(pickers.size(), 2);
    const int huda = pickers[0]->indexOfValue(QVariant(static_cast<qlonglong>(s.huda)));
    ASSERT_GE(huda, 0);
    pickers[0]->setCurrentIndex(huda);
    emit pickers[0]->activated(huda);
    QCoreApplication::processEvents();
    const auto fields = dialog->findChildren<AppTextField*>();
    ASSERT_GE(fields.size(), 2);
    fields[0]->setText("600");
    emit fields[0]->textEdited("600");
    QCoreApplication::processEvents();
    // The drop-downs are looked up again after the amount is typed, so the check reads the one now
    // in the form even if the form rebuilt its fields meanwhile.
    pickers = dialog->findChildren<DropdownField*>();
    ASSERT_GE(pickers.size(), 1);
    // Only part of the text is compared, since an entry may show more than the employee's name.
    EXPECT_NE(pickers[0]->currentText().toStdString().find("هدى"), std::string::npos) << pickers[0]->currentText().toStdString();
    // Every name of the pickers shows whole: each is as wide as its longest choice.
    QCoreApplication::processEvents();
    for (DropdownField* picker : pickers)
        for (int i = 0; i < picker->count(); ++i)
            EXPECT_GE(picker->width(), picker->fontMetrics().horizontalAdvance(picker->itemText(i))) << picker->itemText(i).toStdString();
    dialog->askLeave = [](const std::string&) { return true; };  // the amount typed is left on purpose
    dialog->reject();
    testing::settleBackground();
}

TEST(LeavesLoansScreenView, PicturesOfTheLoansTabAndTheNewLoanDialog) {
    for (const char* language : {"ar", "en"}) {
        // Language and layout direction belong to the whole application and are set before the
        // screen is made, so its widgets are built with the right texts and on the right side.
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
        for (const auto& [tab, kind, name] : {std::tuple{0, LeaveTabKind::requests, "requests"}, std::tuple{1, LeaveTabKind::balances, "balances"},
                                              std::tuple{4, LeaveTabKind::types, "types"}}) {
            screen.showTab(tab);
            // Waits for the tab's list, so that the picture shows its rows and not a tab that is
            // still loading.
            ASSERT_TRUE(loadedLeaveTab(screen, kind));
            QCoreApplication::processEvents();
            leavesLoansShot(screen, std::string("leaves-loans-") + name + "-" + language);
        }
        screen.showTab(2);
        QCoreApplication::processEvents();
        EditFormDialog* dialog = screen.openNewLoanDialog();
        ASSERT_TRUE(dialog);
        QCoreApplication::processEvents();
        leavesLoansShot(*dialog, std::string("leaves-loans-new-loan-") + language);
        // The dialog is closed untouched, so nothing typed needs confirming and no loan is added
        // before the instalments dialog opens.
        dialog->reject();
        QWidget* plan = screen.openLoanInstalmentsDialog(screen.state().data().loans.front());
        QCoreApplication::processEvents();
        leavesLoansShot(*plan, std::string("leaves-loans-instalments-") + language);
        plan->close();
        QCoreApplication::processEvents();
    }
    // Put back to Arabic and right to left, because tests that run later in the same program read
    // the same global settings and compare Arabic texts.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
