// The three leave tabs built alone on a real company file: the seeded types with their rule and pay, the type
// editor refusing a paid share above 100 % with the file unchanged, the request dialog's day preview and its
// save on the new dates, approval and rejection from the row buttons with their rights, and the adjustment
// dialog saving nothing for 0; offscreen pictures of the request dialog in both languages, and of the types,
// requests and balances tabs (TESVAR_SHOT_DIR).
#include <QApplication>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/hr_seed.h"
#include "hr/screens/hr_form_kit.h"
#include "hr/screens/leave_tabs.h"
#include "hr/testing/attendance_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/toast_queue.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::AttendanceCompany;
using testing::settleBackground;
using testing::waitUntil;

// Does nothing unless the variable names a folder, which must already exist. Pending events are
// processed first, so that the picture shows the finished layout.
void shootLeave(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    QCoreApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// Returns the first visible dialog of this kind, or null. Tests must close one dialog before
// opening the next, or they may get the old one.
EditFormDialog* shownLeaveDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<EditFormDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// setText() doesn't emit textEdited, which Qt keeps for typing by the user, so the signal is sent
// by hand for handlers that listen to it.
void typeLeave(QLineEdit* field, const QString& text) {
    field->setText(text);
    emit field->textEdited(text);
}

// ASSERT leaves only this helper, not the calling test, when the id isn't in the list.
void chooseLeave(DropdownField* picker, qlonglong id) {
    const int index = picker->indexOfValue(QVariant(id));
    ASSERT_GE(index, 0);
    picker->setCurrentIndex(index);
    emit picker->activated(index);
    // The choice is reported after the input settles, and the rows it rebuilt replace the old ones.
    QCoreApplication::processEvents();
    // processEvents() by itself doesn't carry out deleteLater() here. Without this line,
    // findChild() could still return a replaced label with its old text.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool leaveLoaded(LeaveTab& tab) { return !tab.state().loading(); }

// The caller reads the generation before the click that causes the reload. Waiting for "not
// loading" alone could succeed at once, before the reload has begun, and the test would then look
// at the old rows.
void waitForLeaveReload(LeaveTab& tab, std::uint64_t before) {
    ASSERT_TRUE(waitUntil([&] { return tab.state().generation() > before && leaveLoaded(tab); }));
    settleBackground();
}

// An employee without a schedule, the seeded types, and a holiday on 2025-09-23 that falls within
// the dates used by the request test.
struct LeaveOffice {
    AttendanceCompany company;
    std::int64_t ali = 0;
    std::int64_t annual = 0, sick = 0;
    LeaveOffice() {
        company.setNow("2025-09-10 09:00:00");
        company.db().batch(hrLeaveTypeSeedStatements(false));
        ali = company.addWorker("A1", "5", "2019-03-15");
        company.addHoliday("2025-09-23", "2025-09-23", "اليوم الوطني");
        annual = queryInt(company.db(), "SELECT id FROM hr_leave_types WHERE code = 'ANNUAL'");
        sick = queryInt(company.db(), "SELECT id FROM hr_leave_types WHERE code = 'SICK'");
    }
};

TEST(LeaveTabsView, TypesShowTheSeedsAndARefusedSaveChangesNothing) {
    LeaveOffice o;
    LeaveTab tab(LeaveTabKind::types, o.company.context());
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return leaveLoaded(tab); }));
    ASSERT_EQ(tab.state().loaded().types.size(), 11u);
    tab.resize(1100, 560);
    shootLeave(tab, "leave-types-tab");
    EXPECT_EQ(LeaveTabsState::leaveTypeCells(tab.state().loaded().types.at(3)),
              (std::vector<std::string>{"UNPAID", "إجازة بدون أجر", "بدون أجر", "—", "0%", "فعّال"}));
    EXPECT_TRUE(tab.findChild<QToolButton*>("add-leave-type")->isEnabled());

    const std::string before = o.company.dump();
    tab.openLeaveTypeDialog(std::nullopt);
    EditFormDialog* dialog = shownLeaveDialog();
    ASSERT_TRUE(dialog);
    typeLeave(dialog->findChild<AppTextField*>("leave-type-code"), "HALF");
    typeLeave(dialog->findChild<AppTextField*>("leave-type-name"), "نصف أجر");
    typeLeave(dialog->findChild<AppTextField*>("leave-type-percent"), "150");
    dialog->saveButton()->click();
    // Waits before comparing, so that a write still under way would show up in the dump.
    settleBackground();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(o.company.dump(), before);
    // The refused dialog stays open with its input, so correcting the percentage is enough to save
    // from the same window.
    typeLeave(dialog->findChild<AppTextField*>("leave-type-percent"), "50");
    const std::uint64_t generation = tab.state().generation();
    dialog->saveButton()->click();
    waitForLeaveReload(tab, generation);
    EXPECT_EQ(tab.state().loaded().types.size(), 12u);
    EXPECT_DOUBLE_EQ(tab.state().loaded().types.back().paid, 0.5);

    // An existing type's code cannot be edited.
    tab.openLeaveTypeDialog(tab.state().loaded().types.front());
    dialog = shownLeaveDialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->findChild<AppTextField*>("leave-type-code")->isEnabled());
    // Closes the dialog without saving.
    dialog->reject();
    settleBackground();
}

TEST(LeaveTabsView, ARequestIsCountedOnItsDatesAndApprovedFromItsRow) {
    // Each language gets a new company, so both runs start without requests and can expect the
    // same counts.
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        // The comparison goes through std::string because two char pointers would be compared by
        // address.
        QApplication::setLayoutDirection(language == std::string("en") ? Qt::LeftToRight : Qt::RightToLeft);
        LeaveOffice o;
        LeaveTab tab(LeaveTabKind::requests, o.company.context());
        tab.show();
        ASSERT_TRUE(waitUntil([&] { return leaveLoaded(tab); }));
        tab.openLeaveRequestDialog(std::nullopt);
        EditFormDialog* dialog = shownLeaveDialog();
        ASSERT_TRUE(dialog);
        // Saved without an employee: nothing is written and nothing said.
        const std::string before = o.company.dump();
        dialog->saveButton()->click();
        // The dialog may be hidden or already deleted once it closes. QPointer turns null on
        // deletion, so either state counts as closed and no dangling pointer is read.
        ASSERT_TRUE(waitUntil([guard = QPointer<EditFormDialog>(dialog)] { return !guard || !guard->isVisible(); }));
        settleBackground();
        EXPECT_EQ(o.company.dump(), before);

        tab.openLeaveRequestDialog(std::nullopt);
        dialog = shownLeaveDialog();
        ASSERT_TRUE(dialog);
        // The pickers are told apart by position: employee first, leave type second. A new picker
        // placed before them in the dialog would break both uses.
        const auto pickers = dialog->findChildren<DropdownField*>();
        ASSERT_GE(pickers.size(), 2);
        chooseLeave(pickers[0], o.ali);
        typeLeave(dialog->findChild<HrDateField*>("leave-from")->field(), "2025-09-21");
        typeLeave(dialog->findChild<HrDateField*>("leave-to")->field(), "2025-09-25");
        dialog->findChild<QPushButton*>("leave-count")->click();
        // Removes the preview label that the count replaced, so the lookup below finds the new
        // one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(dialog->findChild<QLabel*>("leave-days-preview")->text().toStdString(), "4");  // the holiday is off
        dialog->resize(600, 560);
        shootLeave(*dialog, std::string("leave-request-dialog-") + language);
        // Read again before each action that reloads the tab; an old value would let the wait end
        // on an earlier reload.
        std::uint64_t generation = tab.state().generation();
        dialog->saveButton()->click();
        waitForLeaveReload(tab, generation);
        ASSERT_EQ(tab.state().loaded().requests.size(), 1u);
        tab.resize(1100, 400);
        shootLeave(tab, std::string("leave-requests-tab-") + language);
        const LeaveRequest draft = tab.state().loaded().requests.front();
        EXPECT_DOUBLE_EQ(draft.days, 4);

        // Edited to a sick leave, the draft is counted again on what it now says.
        tab.openLeaveRequestDialog(draft);
        dialog = shownLeaveDialog();
        ASSERT_TRUE(dialog);
        const auto typePickers = dialog->findChildren<DropdownField*>();
        ASSERT_GE(typePickers.size(), 2);
        chooseLeave(typePickers[1], o.sick);
        // Choosing the type recounts without a press of the count button: sick leave includes the
        // holiday, so the five days from 2025-09-21 to 2025-09-25 all count.
        EXPECT_EQ(dialog->findChild<QLabel*>("leave-days-preview")->text().toStdString(), "5");
        generation = tab.state().generation();
        dialog->saveButton()->click();
        waitForLeaveReload(tab, generation);
        EXPECT_DOUBLE_EQ(tab.state().loaded().requests.front().days, 5);

        generation = tab.state().generation();
        // The tab holds a single request, so the first button of this name belongs to it.
        tab.findChild<QToolButton*>("leave-approve")->click();
        waitForLeaveReload(tab, generation);
        EXPECT_EQ(o.company.count("hr_leaves", "status = 'approved'"), 1);
        EXPECT_TRUE(tab.state().loaded().requests.empty());  // the tab shows drafts
        settleBackground();
    }
    // Language and direction belong to the whole application and would carry over into the tests
    // that follow.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(LeaveTabsView, RowButtonsFollowTheRightsAndAnEmptyRejectionDoesNothing) {
    LeaveOffice o;
    LeaveRequest request;
    request.employee_id = o.ali;
    request.type_id = o.sick;
    request.from_date = "2025-09-01";
    request.to_date = "2025-09-02";
    // Saved before the tabs are built, so that both have a row whose buttons can be looked at.
    LeaveRequestService(o.company.context()).saveLeaveRequest(request);

    LeaveTab clerk(LeaveTabKind::requests, o.company.context(std::set<std::string>{"hr.leaves"}));
    clerk.show();
    ASSERT_TRUE(waitUntil([&] { return leaveLoaded(clerk); }));
    // The row has no approve button at all without the right, while the add button below exists
    // but is disabled.
    EXPECT_FALSE(clerk.findChild<QToolButton*>("leave-approve"));
    EXPECT_TRUE(clerk.findChild<QToolButton*>("leave-delete"));

    LeaveTab approver(LeaveTabKind::requests, o.company.context(std::set<std::string>{"hr.approve"}));
    approver.show();
    ASSERT_TRUE(waitUntil([&] { return leaveLoaded(approver); }));
    EXPECT_FALSE(approver.findChild<QToolButton*>("leave-delete"));
    EXPECT_FALSE(approver.findChild<QToolButton*>("add-leave-request")->isEnabled());
    const std::string before = o.company.dump();
    // Stands in for the user at the reason prompt: it enters only spaces and confirms. A blank
    // reason is thereby tested as a confirmed answer, not as a cancelled prompt.
    const PromptTextDriver old = setPromptTextDriver([](QDialog*, QLineEdit* field) {
        field->setText("  ");
        return true;
    });
    approver.findChild<QToolButton*>("leave-reject")->click();
    // The driver is shared state, so the earlier one is put back before anything else can open a
    // prompt.
    setPromptTextDriver(old);
    settleBackground();
    EXPECT_EQ(o.company.dump(), before);
    settleBackground();
}

TEST(LeaveTabsView, BalancesAndTheAdjustmentDialog) {
    LeaveOffice o;
    // Replaces the fixture's date and must come before the tab loads, since the accrual depends on
    // today.
    o.company.setNow("2024-06-14 09:00:00");
    LeaveTab tab(LeaveTabKind::balances, o.company.context());
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return leaveLoaded(tab); }));
    ASSERT_EQ(tab.state().loaded().balances.size(), 1u);
    // From 2019-03-15 through 2024-06-14 are 63 full months. At 1.75 days each they would give
    // 110.25, so the rate rises along the way: 60 × 1.75 + 3 × 2.5 = 112.5.
    EXPECT_DOUBLE_EQ(tab.state().loaded().balances.front().balance.accrued, 112.5);
    tab.resize(1100, 400);
    shootLeave(tab, "leave-balances-tab");

    struct Case {
        const char* days;
        bool saved;
    };
    // Empty and zero close the dialog without a row or an error, and the comma in "2,5" is read as
    // a decimal separator.
    for (const Case& c : {Case{"", false}, Case{"0", false}, Case{"2,5", true}}) {
        const std::uint64_t generation = tab.state().generation();
        const std::int64_t before = o.company.count("hr_leave_adjust");
        tab.findChild<QPushButton*>("leave-adjust")->click();
        EditFormDialog* dialog = shownLeaveDialog();
        ASSERT_TRUE(dialog);
        typeLeave(dialog->findChild<AppTextField*>("adjust-days"), c.days);
        typeLeave(dialog->findChild<AppTextField*>("adjust-reason"), "رصيد افتتاحي");
        dialog->saveButton()->click();
        // The text after << is built only if the wait fails; it then shows the message on screen,
        // which tells why the dialog stayed open.
        ASSERT_TRUE(waitUntil([guard = QPointer<EditFormDialog>(dialog)] { return !guard || !guard->isVisible(); }, 20000)) << c.days << " " << [&] {
            const ToastMessage* t = MessageArea::of(&tab)->current();
            return t ? t->text : std::string("no toast");
        }();
        settleBackground();
        // Only a saved adjustment is followed by a wait for the reload; the other cases write
        // nothing that would cause one.
        if (c.saved) {
            waitForLeaveReload(tab, generation);
            EXPECT_DOUBLE_EQ(tab.state().loaded().balances.front().balance.adjustments, 2.5);
        }
        EXPECT_EQ(o.company.count("hr_leave_adjust"), before + (c.saved ? 1 : 0)) << c.days;
    }
    settleBackground();
}

TEST(LeaveTabsState, AdjustmentDaysAndPaidShare) {
    // Spaces around the number, a minus sign and a decimal comma are accepted. Zero and text that
    // isn't a number both give no value, so a caller can't tell them apart.
    EXPECT_EQ(LeaveTabsState::adjustmentDays(" -1,5 "), std::optional<double>(-1.5));
    EXPECT_EQ(LeaveTabsState::adjustmentDays("0"), std::nullopt);
    EXPECT_EQ(LeaveTabsState::adjustmentDays("abc"), std::nullopt);
    // The conversion only divides by 100 and sets no limit; a share above 1 is refused later, when
    // the type is saved. An empty field means unpaid.
    EXPECT_DOUBLE_EQ(LeaveTabsState::paidFromPercent("150"), 1.5);
    EXPECT_DOUBLE_EQ(LeaveTabsState::paidFromPercent(""), 0);
}

}  // namespace
}  // namespace tesvar
