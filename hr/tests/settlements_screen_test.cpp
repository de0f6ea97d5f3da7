// «نهاية الخدمة والمخالصات» on a real company file: the notice without the salary right, the two tabs, a
// settlement carried from the new dialog through saving and posting, the end-date listener (no computation
// while loading or for a posted settlement), the red amount owed by the employee, the provisions tab posting
// and cancelling a month, the question before work not saved is left, and offscreen pictures of both tabs in
// Arabic and English (written to TESVAR_SHOT_DIR when it is set).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hr/screens/settlement_printout.h"
#include "hr/screens/settlements_screen.h"
#include "hr/testing/payroll_fixture.h"
#include "printing/screens/print_outputs.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/tests/pdf_reader.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::PayrollCompany;

// Renders the widget itself with grab, so no window has to be on a real display. With
// TESVAR_SHOT_DIR unset it returns at once and writes nothing, so tests can call it in an ordinary
// run. The folder is joined with a slash and the name gets ".png".
void settlementShot(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// A company ready to settle and to post: the five accounts a settlement or provision entry needs,
// each tied to its acc.* setting, and one worker on a basic pay of 8,000 from 2022-01-01. The
// expected figures rest on this pay and date: up to 2024-12-31 he has 1,096 days, 1,096 / 365 ×
// 4,000 (half a month a year) = 12,010.96, and a third of that for a resignation is 4,003.65.
struct SettlementScreenCompany {
    PayrollCompany company;
    std::int64_t worker = 0;
    SettlementScreenCompany() {
        company.addAccount("5101", "الرواتب", "", "expense");
        company.addAccount("5103", "مصروف نهاية الخدمة", "", "expense");
        company.addAccount("2301", "مخصص نهاية الخدمة", "", "liability");
        company.addAccount("5104", "مصروف الإجازات", "", "expense");
        company.addAccount("2302", "مخصص الإجازات", "", "liability");
        // Each setting holds an account code, not a row id, so the codes here must match those
        // added above. Changing one side alone would leave a setting pointing at an account this
        // company does not have.
        for (const auto& [key, code] : std::vector<std::pair<std::string, std::string>>{{"acc.salaries", "5101"}, {"acc.eos_expense", "5103"},
                                                                                        {"acc.eos_provision", "2301"}, {"acc.leave_expense", "5104"},
                                                                                        {"acc.leave_provision", "2302"}})
            company.setHrSetting(key, code);
        // The pay line starts on the joining day, so a wage is in force on every end date the
        // tests use.
        worker = company.addStaffMember({.code = "E1", .name = "خالد", .join = "2022-01-01"});
        company.addPayLine(worker, "BASIC", 8000, "2022-01-01");
    }
};

// The settlement right alone is not enough to see wages: without hr.salary the screen builds an
// empty-state view in place of the tabs. The tab order checked here matters elsewhere too, since
// other tests reach the provisions by index 1.
TEST(SettlementsScreenView, NoticeWithoutSalaryRightAndTwoTabs) {
    SettlementScreenCompany s;
    SettlementsScreen locked(s.company.context({{"hr.settlement"}}));
    EXPECT_FALSE(locked.findChild<QTabWidget*>(QStringLiteral("settlements-tabs")));
    EXPECT_TRUE(locked.findChild<EmptyStateView*>());
    SettlementsScreen screen(s.company.context());
    auto* tabs = screen.findChild<QTabWidget*>(QStringLiteral("settlements-tabs"));
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), trq("المخالصات النهائية"));
    EXPECT_EQ(tabs->tabText(1), trq("المخصصات الشهرية"));
}

// An employee who joined before HR was first kept here, with no opening leave balance: the editor shows why
// his leave pay is every day since he joined, and the save asks first; declined, nothing is saved.
TEST(SettlementsScreenView, AMissingOpeningLeaveBalanceIsShownAndAskedAboutBeforeTheSave) {
    SettlementScreenCompany s;
    // The warning depends on both statements: a leave type with the annual rule, and an employee
    // record created well after he joined (joined 2022-01-01, recorded 2024-06-01). With no
    // opening balance entered, the leave of those 29 months would count as wholly untaken.
    s.company.db().execute("INSERT INTO hr_leave_types (code, name, rule) VALUES ('AL2', 'سنوية', 'annual')");
    s.company.db().execute("UPDATE hr_employees SET created_at = '2024-06-01T09:00:00' WHERE id = ?", {s.worker});
    SettlementsScreen screen(s.company.context());
    std::vector<std::string> questions;
    bool answer = false;
    // The callback captures both locals by reference, so changing answer later changes the reply
    // without setting it again, and the list gathers every question in order. It stands in for a
    // message box that would otherwise wait for a user.
    screen.setConfirm([&](const std::string& q) {
        questions.push_back(q);
        return answer;
    });
    QDialog* dialog = screen.newSettlementDialog();
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("settlement-new-date"))->setText(QStringLiteral("2024-12-31"));
    // The dialog is handed back instead of blocking, so the test fills it and sends the accepted
    // signal itself. The employee and the reason stay at whatever the dialog offers first; only
    // the date is typed.
    emit dialog->findChild<QDialogButtonBox*>()->accepted();
    ASSERT_TRUE(screen.open());
    EXPECT_TRUE(screen.findChild<QWidget*>(QStringLiteral("settlement-opening-leave")));
    screen.resize(1370, 850);
    settlementShot(screen, "settlements-opening-leave-ar");
    // Buttons are pressed by their Arabic source text. The first press is declined, so one
    // question is recorded and the table stays empty; the assertion on the size must come before
    // questions[0] is read.
    screen.press("حفظ");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("لم يُدخَل رصيد الإجازات الافتتاحي"), std::string::npos) << questions[0];
    EXPECT_EQ(s.company.count("hr_settlements"), 0);
    // The same draft is still open after the refusal, so a second press is enough to save it.
    // Declining must therefore neither close the settlement nor lose its figures.
    answer = true;
    screen.press("حفظ");
    EXPECT_EQ(s.company.count("hr_settlements"), 1);
}

TEST(SettlementsScreenView, ASettlementFromTheDialogToPosting) {
    SettlementScreenCompany s;
    SettlementsScreen screen(s.company.context());
    QDialog* dialog = screen.newSettlementDialog();
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("settlement-new-date"))->setText(QStringLiteral("2024-12-31"));
    auto* reason = dialog->findChild<QComboBox*>(QStringLiteral("settlement-new-reason"));
    // The reason is chosen by its stored key, not by its label, so the choice holds in any
    // language. A key that is not in the list would give index -1 and leave the box with no
    // choice.
    reason->setCurrentIndex(reason->findData(QStringLiteral("resign")));
    emit dialog->findChild<QDialogButtonBox*>()->accepted();
    ASSERT_TRUE(screen.open());
    // Accepting the dialog only opens a computed draft; it has no id until it is saved.
    EXPECT_FALSE(screen.open()->id);
    // Three whole years by resignation: a third of the award, and the notice owed by the employee.
    EXPECT_DOUBLE_EQ(screen.open()->eos, 4003.65);
    EXPECT_DOUBLE_EQ(screen.open()->notice_pay, 0);  // the notice was given (the dialog's default)

    // A later end date recomputes; the same date does nothing.
    screen.endDateEdited("2025-01-31");
    EXPECT_EQ(screen.open()->end_date, "2025-01-31");
    EXPECT_GT(screen.open()->eos, 4003.65);
    // A copy, because saving replaces the open settlement with the one read from the file, and the
    // two texts are compared afterwards. The rfind call with position 0 is a starts-with check:
    // the days after the prefix are left free.
    const std::string basis = screen.open()->leave_basis;
    EXPECT_EQ(basis.rfind("رصيد الإجازة حتى 2025-01-31: مكتسب ", 0), 0u) << basis;
    screen.press("حفظ");
    ASSERT_TRUE(screen.open()->id);
    EXPECT_EQ(screen.lastToast(), "حُفظت المخالصة");
    // Read back from the file after the save, the settlement still says how its leave days were reached.
    EXPECT_EQ(screen.open()->leave_basis, basis);
    // The posting date offered is the settlement's end date as last edited, 2025-01-31, not the
    // 2024-12-31 first typed in the new-settlement dialog.
    QDialog* post = screen.postDialog();
    ASSERT_TRUE(post);
    EXPECT_EQ(post->findChild<QLineEdit*>(QStringLiteral("settlement-post-date"))->text(), QStringLiteral("2025-01-31"));
    post->findChild<QPushButton*>(QStringLiteral("settlement-dialog-save"))->click();
    EXPECT_EQ(screen.lastToast(), "رُحّلت المخالصة");
    EXPECT_EQ(screen.open()->status, "posted");
    // A posted settlement is never recomputed by its end date.
    const double eos = screen.open()->eos;
    screen.endDateEdited("2025-06-30");
    EXPECT_EQ(screen.open()->end_date, "2025-01-31");
    EXPECT_DOUBLE_EQ(screen.open()->eos, eos);
    // Widgets given to deleteLater stay in the object tree until their deferred delete event is
    // delivered, and no event loop runs here. Without this call findChild could still find the
    // delete button of the draft's strip.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the strip before posting
    EXPECT_FALSE(screen.findChild<QPushButton*>(QStringLiteral("settlement-action-حذف")));
    EXPECT_TRUE(screen.findChild<QPushButton*>(QStringLiteral("settlement-action-إلغاء الترحيل")));
    // The employee is in no other settlement: the dialog has nobody left.
    EXPECT_FALSE(screen.newSettlementDialog());
    // With no candidate the method returns null instead of an empty dialog, and the toast is what
    // tells the user why.
    EXPECT_EQ(screen.lastToast(), "لا موظف بلا مخالصة");
}

// Paying a settlement from a box it would take below zero asks first, as the payroll's payment does; declined,
// nothing is paid and the dialog stays for another box; accepted, the payment is written.
TEST(SettlementsScreenView, PayingFromABoxThatWouldGoNegativeAsksFirst) {
    // The settlement is prepared through the service, not the screen, so that only the payment is
    // under test. The order is fixed: computing fills the draft in place, saving gives it its id,
    // and posting needs that id; payment is offered only for a posted settlement with a net above
    // zero.
    SettlementScreenCompany s;
    Settlement draft;
    draft.employee_id = s.worker;
    draft.end_date = "2025-03-31";
    draft.reason = "employer";
    draft.notice_given = true;
    const SettlementService service(s.company.context());
    service.computeSettlement(draft, true);
    service.saveSettlement(draft);
    service.postSettlement(*draft.id, "2025-03-31");
    SettlementsScreen screen(s.company.context());
    std::vector<std::string> asked;
    bool answer = false;
    screen.setConfirm([&](const std::string& question) {
        asked.push_back(question);
        return answer;
    });
    screen.reload(draft.id);
    ASSERT_EQ(screen.open()->status, "posted");
    // A net of zero or below has no pay action, so the rest of the test would have nothing to act
    // on.
    ASSERT_GT(screen.open()->net, 0);

    QDialog* pay = screen.payDialog();
    ASSERT_TRUE(pay);
    // The dialog must be on show for the later visibility check to mean anything: a hidden dialog
    // would look the same as one that had closed.
    pay->show();
    auto* account = pay->findChild<QComboBox*>(QStringLiteral("settlement-pay-account"));
    // The account id is wrapped as qlonglong so that the variant searched for has a definite
    // 64-bit type on every platform. The check that follows catches an account missing from the
    // list, for which findData gives -1.
    account->setCurrentIndex(account->findData(QVariant::fromValue<qlonglong>(s.company.cash)));
    ASSERT_GE(account->currentIndex(), 0);
    auto* payButton = pay->findChild<QPushButton*>(QStringLiteral("settlement-dialog-save"));
    // Declining must leave three things as they were: the dialog is still open, the settlement is
    // still posted and no payment journal exists. So the question has to come before anything is
    // written.
    payButton->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("لا يكفي"), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find("أتابع الصرف؟"), std::string::npos) << asked[0];
    EXPECT_TRUE(pay->isVisible());
    EXPECT_EQ(screen.open()->status, "posted");
    EXPECT_EQ(s.company.count("journals", "source_type = 'payment'"), 0);

    // The same button on the same dialog is used again, which shows that a refusal leaves it
    // working. The shortfall is asked about afresh, so the count goes from one to two; an earlier
    // answer is not remembered.
    answer = true;
    payButton->click();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(screen.lastToast(), "صُرفت المخالصة بسند صرف");
    EXPECT_EQ(screen.open()->status, "paid");
    EXPECT_EQ(s.company.count("journals", "source_type = 'payment'"), 1);
}

// Work not saved keeps the tab: a new settlement never saved asks, and so does a saved one whose editor holds
// a typed change (confirmed or not); one as the file holds it, typed back to that, or just saved asks nothing.
// Staying keeps what was typed; leaving lets the tab go.
TEST(SettlementsScreenView, WorkNotSavedIsAskedAboutBeforeTheTabGoes) {
    SettlementScreenCompany s;
    SettlementsScreen screen(s.company.context());
    std::vector<std::string> asked;
    bool leave = false;
    screen.setConfirm([&](const std::string& question) {
        asked.push_back(question);
        return leave;
    });
    // Both methods are reached by name through Qt's meta-object, so they must stay invokable, take
    // no arguments and return bool. Renaming one would still compile; invokeMethod would then
    // return false, which the expectation reports with the name. The direct connection runs the
    // call at once, so the answer is filled before it is returned.
    const auto ask = [&screen](const char* method) {
        bool answer = false;
        EXPECT_TRUE(QMetaObject::invokeMethod(&screen, method, Qt::DirectConnection, Q_RETURN_ARG(bool, answer))) << method;
        return answer;
    };
    // Each redraw makes new fields with the same names, and the old ones linger until their
    // deferred delete. Clearing them first makes the lookup give the field now on screen, not a
    // dead one whose text no longer counts.
    const auto field = [&screen](const char* name) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the editor drawn before
        return screen.findChild<QLineEdit*>(QString::fromLatin1(name));
    };
    // With nothing open there is no work to lose, so leaving is allowed without a question.
    EXPECT_FALSE(ask("hasUnsavedChanges"));
    EXPECT_TRUE(ask("confirmLeave"));
    EXPECT_TRUE(asked.empty());

    QDialog* dialog = screen.newSettlementDialog();
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("settlement-new-date"))->setText(QStringLiteral("2024-12-31"));
    emit dialog->findChild<QDialogButtonBox*>()->accepted();
    ASSERT_TRUE(screen.open());
    // Asking whether there are changes is silent; only confirmLeave puts the question. That is why
    // exactly one question is recorded after both calls, and it is the one worded for a settlement
    // never saved.
    EXPECT_TRUE(ask("hasUnsavedChanges"));
    EXPECT_FALSE(ask("confirmLeave"));
    EXPECT_EQ(asked, std::vector<std::string>{std::string(kLeaveNewSettlementQuestion)});
    ASSERT_TRUE(screen.open());
    EXPECT_FALSE(screen.open()->id);
    screen.press("حفظ");
    ASSERT_TRUE(screen.open()->id);
    // Saving alone turns the same settlement from unsaved work into none. The count stays at one
    // because confirmLeave now answers without asking.
    EXPECT_FALSE(ask("hasUnsavedChanges"));
    EXPECT_TRUE(ask("confirmLeave"));
    EXPECT_EQ(asked.size(), 1u);

    // Each case holds a field, a change typed into it, and a text that must count as equal to what
    // the file holds.
    struct Edit {
        const char* field;
        QString typed;
        QString typedBack;
    };
    // The comparison goes by value, not by characters: "0" equals an extra of nothing, and a note
    // of two blanks equals no note. The texts are set without the end of editing being signalled,
    // so a change has to be noticed from the fields themselves, before the settlement takes it.
    for (const Edit& edit : {Edit{"settlement-note", QStringLiteral("سلّم العهدة"), QString()},
                             Edit{"settlement-extra", QStringLiteral("1,500"), QStringLiteral("0")},
                             Edit{"settlement-other-deduction-note", QStringLiteral("غرامة"), QStringLiteral("  ")},
                             Edit{"settlement-end-date", QStringLiteral("2025-01-31"), QStringLiteral("2024-12-31")}}) {
        SCOPED_TRACE(edit.field);
        asked.clear();
        leave = false;
        QLineEdit* line = field(edit.field);
        ASSERT_TRUE(line);
        line->setText(edit.typed);
        EXPECT_TRUE(ask("hasUnsavedChanges"));
        EXPECT_FALSE(ask("confirmLeave"));
        EXPECT_EQ(asked, std::vector<std::string>{std::string(kLeaveSettlementQuestion)});
        EXPECT_EQ(line->text(), edit.typed);
        // Agreeing to leave only returns true; it does not clear the editor. The same field can
        // therefore be typed back to the stored value afterwards, and the count staying at two
        // shows that this last leave asks nothing.
        leave = true;
        EXPECT_TRUE(ask("confirmLeave"));
        EXPECT_EQ(asked.size(), 2u);
        line->setText(edit.typedBack);
        EXPECT_FALSE(ask("hasUnsavedChanges"));
        EXPECT_TRUE(ask("confirmLeave"));
        EXPECT_EQ(asked.size(), 2u);
    }

    // A change the editor took at once (the reason recomputes the figures) is work too, until it is saved.
    asked.clear();
    leave = false;
    // The note is typed but not yet taken when the reason changes. That change recomputes and can
    // redraw the editor, so pending texts must be gathered first; otherwise the note would be
    // lost, which the later check on the field would show.
    field("settlement-note")->setText(QStringLiteral("سلّم العهدة"));
    auto* reason = screen.findChild<QComboBox*>(QStringLiteral("settlement-reason"));
    reason->setCurrentIndex(reason->findData(QStringLiteral("resign")));
    EXPECT_EQ(screen.open()->reason, "resign");
    EXPECT_TRUE(ask("hasUnsavedChanges"));
    EXPECT_FALSE(ask("confirmLeave"));
    EXPECT_EQ(field("settlement-note")->text(), QStringLiteral("سلّم العهدة"));
    screen.press("حفظ");
    EXPECT_EQ(screen.lastToast(), "حُفظت المخالصة");
    // Read through a separate service, so the values come from the company file and not from the
    // screen's own copy.
    const std::optional<Settlement> stored = SettlementService(s.company.context()).findSettlement(*screen.open()->id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->reason, "resign");
    EXPECT_EQ(stored->note, "سلّم العهدة");
    asked.clear();
    EXPECT_FALSE(ask("hasUnsavedChanges"));
    EXPECT_TRUE(ask("confirmLeave"));
    EXPECT_TRUE(asked.empty());

    // The interface language is shared by the whole process, so it is put back to Arabic below;
    // other tests compare Arabic texts. The checks in between are expectations, not assertions, so
    // a failing one does not skip that last step.
    setUiLanguage("en");
    EXPECT_EQ(tesvar::tr(std::string(kLeaveSettlementQuestion)), "The final settlement has a change that was not saved — leave it?");
    EXPECT_EQ(tesvar::tr(std::string(kLeaveNewSettlementQuestion)), "The new final settlement was not saved — leave it?");
    EXPECT_EQ(tesvar::tr("اتركها"), "Leave it");
    setUiLanguage("ar");
}

// The posting date is asked; a refusal keeps the dialog open with its date, a later confirmation posts on it.
TEST(SettlementsScreenView, PostDialogAsksTheDateAndStaysOpenOnARefusal) {
    SettlementScreenCompany s;
    Settlement draft;
    draft.employee_id = s.worker;
    draft.end_date = "2025-03-31";
    draft.reason = "employer";
    draft.notice_given = true;
    SettlementService(s.company.context()).computeSettlement(draft, true);
    SettlementService(s.company.context()).saveSettlement(draft);
    SettlementsScreen screen(s.company.context());
    screen.reload(draft.id);

    // The books are locked up to 2025-04-30, which covers the date the dialog offers, the end date
    // 2025-03-31. Posting on it is refused, while 2025-05-02 falls after the lock and is accepted.
    s.company.setHrSetting("system.lock_date", "2025-04-30");
    QDialog* post = screen.postDialog();
    ASSERT_TRUE(post);
    post->show();
    auto* date = post->findChild<QLineEdit*>(QStringLiteral("settlement-post-date"));
    auto* confirmButton = post->findChild<QPushButton*>(QStringLiteral("settlement-dialog-save"));
    confirmButton->click();
    // Only the absence of the success message is checked, so the wording of the refusal is free to
    // change. The draft status and the empty journal table show that a refused posting leaves no
    // partial entry.
    EXPECT_NE(screen.lastToast(), "رُحّلت المخالصة");
    EXPECT_TRUE(post->isVisible());
    EXPECT_EQ(screen.open()->status, "draft");
    EXPECT_EQ(queryInt(s.company.db(), "SELECT COUNT(*) FROM journals"), 0);

    date->setText(QStringLiteral("2025-05-02"));
    confirmButton->click();
    EXPECT_EQ(screen.lastToast(), "رُحّلت المخالصة");
    EXPECT_FALSE(post->isVisible());
    EXPECT_EQ(screen.open()->status, "posted");
    // The journal carries the date typed in the dialog, not the end date of the settlement.
    EXPECT_EQ(queryInt(s.company.db(), "SELECT COUNT(*) FROM journals WHERE doc_date = '2025-05-02'"), 1);
}

// The notes of the other dues, the other deduction and the settlement are typed, saved and read back.
TEST(SettlementsScreenView, NoteFieldsAreSaved) {
    SettlementScreenCompany s;
    Settlement draft;
    draft.employee_id = s.worker;
    draft.end_date = "2025-03-31";
    draft.reason = "employer";
    draft.notice_given = true;
    SettlementService(s.company.context()).computeSettlement(draft, true);
    SettlementsScreen screen(s.company.context());
    // The computed draft is put straight into the editor, without the new-settlement dialog, and
    // it has no id until the save.
    screen.openSettlement(draft);
    const auto field = [&](const char* name) { return screen.findChild<QLineEdit*>(QString::fromLatin1(name)); };
    // Amounts are typed as a user writes them, with a thousands comma, and must be read as 1,000.
    // The spaces around the note below must be gone when it is stored.
    field("settlement-extra")->setText(QStringLiteral("1,000"));
    field("settlement-extra-note")->setText(QStringLiteral("  تعويض الإنهاء  "));
    field("settlement-other-deduction")->setText(QStringLiteral("250.5"));
    field("settlement-other-deduction-note")->setText(QStringLiteral("غرامة تأخير"));
    field("settlement-note")->setText(QStringLiteral("سلّم مفاتيح المكتب"));
    screen.press("حفظ");
    ASSERT_TRUE(screen.open()->id);
    const std::optional<Settlement> stored = SettlementService(s.company.context()).findSettlement(*screen.open()->id);
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->extra, 1000);
    EXPECT_EQ(stored->extra_note, "تعويض الإنهاء");
    EXPECT_DOUBLE_EQ(stored->other_ded, 250.5);
    EXPECT_EQ(stored->other_ded_note, "غرامة تأخير");
    EXPECT_EQ(stored->note, "سلّم مفاتيح المكتب");
    // The stored net must already include the amounts typed: 1,000 added and 250.50 taken off
    // raise it by 749.50 over the computed draft. A save that wrote the fields but kept the old
    // net would fail here.
    EXPECT_DOUBLE_EQ(stored->net, settlementNet(*stored));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(field("settlement-extra-note")->text(), QStringLiteral("تعويض الإنهاء"));
    // An emptied note is stored as none.
    field("settlement-note")->clear();
    screen.press("حفظ");
    // The note is optional, and an emptied one must come back with no value, not as an empty text.
    EXPECT_FALSE(SettlementService(s.company.context()).findSettlement(*screen.open()->id)->note);
}

// The checklist on the screen: a tick on a saved settlement is stored at once, one on a new settlement waits
// for its save, and a user without hr.settlement cannot tick.
TEST(SettlementsScreenView, ChecklistTicks) {
    SettlementScreenCompany s;
    Settlement draft;
    draft.employee_id = s.worker;
    draft.end_date = "2025-03-31";
    draft.reason = "employer";
    draft.notice_given = true;
    SettlementService(s.company.context()).computeSettlement(draft, true);
    SettlementsScreen screen(s.company.context());
    screen.openSettlement(draft);
    ASSERT_EQ(screen.checklist().size(), 7u);  // a Saudi employee: no exit visa
    auto* gosi = screen.findChild<QCheckBox*>(QStringLiteral("settlement-clearance-gosi"));
    ASSERT_TRUE(gosi);
    // Ticking the box changes the open settlement in memory only, since it has no row to update
    // yet. The save then carries the tick to the file.
    gosi->setChecked(true);
    EXPECT_EQ(screen.open()->clearance, "gosi");
    screen.press("حفظ");
    const std::int64_t id = *screen.open()->id;
    EXPECT_EQ(SettlementService(s.company.context()).findSettlement(id)->clearance, "gosi");

    // From here the settlement has an id, so each change is written without pressing save. The
    // ticks are kept as keys joined by commas in a fixed order: access comes before gosi though it
    // was ticked later. Taking one away leaves no stray comma.
    screen.toggleClearanceItem("access", true);
    EXPECT_EQ(SettlementService(s.company.context()).findSettlement(id)->clearance, "access,gosi");
    screen.toggleClearanceItem("gosi", false);
    EXPECT_EQ(SettlementService(s.company.context()).findSettlement(id)->clearance, "access");

    // A user with hr.salary alone may open the settlement and see its checklist. The method is
    // called directly, past the disabled box, so this also shows that the right is checked in the
    // action and not only by the control.
    SettlementsScreen reader(s.company.context({{"hr.salary"}}));
    reader.reload(id);
    reader.toggleClearanceItem("qiwa", true);
    EXPECT_EQ(SettlementService(s.company.context()).findSettlement(id)->clearance, "access");
    auto* box = reader.findChild<QCheckBox*>(QStringLiteral("settlement-clearance-qiwa"));
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isEnabled());
}

// Saves every exported PDF to the one path.
struct SettlementSavingOutputs : PrintOutputs {
    // Must be set before an export, since askSavePath gives it back whatever name is suggested. No
    // file dialog opens, and the other outputs do nothing.
    std::string path;
    bool printPdf(QWidget*, const QByteArray&, const std::string&) override { return false; }
    bool whatsappOn() const override { return false; }
    // The empty braces make an optional with no value, which differs from a list with no
    // recipients.
    std::optional<std::vector<std::string>> askWhatsAppRecipients(QWidget*, const std::string&, const std::string&) override { return {}; }
    int sendPdfReportByWhatsApp(const QByteArray&, const std::string&, const std::string&, const std::vector<std::string>&) override {
        return 0;
    }
    std::optional<std::string> askSavePath(QWidget*, const std::string&) override { return path; }
};

// The final clearance printed through the report printout, exported for the user alone and read back.
TEST(SettlementsScreenView, ClearancePrintoutReadBack) {
    SettlementScreenCompany s;
    // The nationality decides the checklist: for this employee the exit visa or transfer line is
    // added, which a Saudi employee does not have. The identity number is set so that it can be
    // looked for in the printed text.
    s.company.db().execute("UPDATE hr_employees SET id_number = '1000000008', nationality = 'EG' WHERE id = ?", {s.worker});
    Settlement draft;
    draft.employee_id = s.worker;
    draft.end_date = "2025-03-31";
    draft.reason = "resign";
    draft.notice_given = true;
    // One item is done and the rest are not, so the printout has to show both wordings.
    draft.clearance = "qiwa";
    SettlementService(s.company.context()).computeSettlement(draft, true);
    SettlementService(s.company.context()).saveSettlement(draft);
    SettlementsScreen screen(s.company.context());
    screen.reload(draft.id);

    // The folder must live until the PDF has been read, so it is declared before the export and
    // stays in scope to the end of the test.
    testing::TempFolder folder;
    auto outputs = std::make_shared<SettlementSavingOutputs>();
    outputs->path = (folder.path() / "clearance.pdf").string();
    // The outputs are shared by the whole process, so the default ones are put back straight after
    // the export, before the file is examined.
    setPrintOutputs(outputs);
    PrintPreviewDialog* preview = screen.printSettlement();
    ASSERT_TRUE(preview);
    preview->exportPdf();
    setPrintOutputs(defaultPrintOutputs());
    preview->close();
    // The document holds pay and identity details, so the file must give no permission to the
    // group or to others. The mask keeps just those bits: mode 0600 leaves none and passes, while
    // 0644 would leave the read bits and fail.
    EXPECT_EQ(std::filesystem::status(outputs->path).permissions() & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    const QString text = testing::pdfRawText(outputs->path);
    const std::string eos = formatAmount(screen.open()->eos);
    // The deadline expected for this resignation is 14 days after the end date: 2025-03-31 gives
    // 2025-04-14. The award is formatted by the same function the screen uses, so the comparison
    // does not depend on a figure written by hand.
    for (const std::string& phrase : std::vector<std::string>{"مخالصة نهائية", draft.doc_no, "1000000008", "استقالة", "آخر موعد للدفع",
                                                               "2025-04-14", "مكافأة نهاية الخدمة", eos, "الصافي المستحق للموظف",
                                                               "إنهاء العقد في قوى: تم", "الاستبعاد من التأمينات الاجتماعية: لم يتم",
                                                               "تأشيرة الخروج النهائي أو نقل الخدمات: لم يتم", "المدير العام"})
        EXPECT_TRUE(testing::pdfTextHas(text, phrase)) << phrase;
}

// The printout's data: the nine facts in order, the lines with their details, the closing row by the net's
// sign with its size, the words only for a positive net, and the unpaid salaries only when there are any.
TEST(SettlementsScreenView, ClearancePrintoutData) {
    // Built by hand with no database, so every printed text can be traced to a field. The figures
    // agree with each other: 3.25 years × 8,000 × one half = 13,000, 10.5 days × 266.67 =
    // 2,800.04, and together they make the net of 15,800.04.
    Settlement s;
    s.doc_no = "S-7";
    s.employee_code = "E1";
    s.employee_name = "خالد";
    s.end_date = "2026-03-20";
    s.reason = "art87";
    s.years = 3.25;
    s.eos_wage = 8000;
    s.eos = 13000;
    s.leave_days = 10.5;
    s.leave_daily = 266.67;
    s.leave_pay = 2800.04;
    s.full_wage = 9000;
    s.net = 15800.04;
    const std::vector<ClearanceItem> checklist{{"custody", "إرجاع العهد", true, std::nullopt}, {"gosi", "الاستبعاد من التأمينات الاجتماعية", std::nullopt, std::nullopt}};
    struct Case {
        const char* name;
        double net;
        double prior;
        std::string closing;
        bool words;
        bool priorLine;
    };
    // The cases lie on both sides of zero and on it. A net of exactly zero keeps the heading for
    // an amount due to him but has no amount in words. Unpaid salaries of 0.004 round to 0.00, so
    // they must not bring out the line about them.
    for (const Case& c : std::vector<Case>{{"paid to him", 15800.04, 0, "الصافي المستحق للموظف", true, false},
                                           {"owed by him", -2000, 1200, "المستحق على الموظف", false, true},
                                           {"nothing either way", 0, 0.004, "الصافي المستحق للموظف", false, false}}) {
        SCOPED_TRACE(c.name);
        // The net is set without touching the lines it normally comes from. The printout therefore
        // takes it as given and does not add the lines up again.
        s.net = c.net;
        s.prior_due = c.prior;
        // With neither optional argument given, the identity number, job and joining date print as
        // a dash instead of being dropped, so the facts keep their number and order.
        const PrintableReport r = settlementClearancePrintout(s, std::nullopt, checklist, std::nullopt);
        EXPECT_EQ(r.title, "مخالصة نهائية");
        EXPECT_EQ(r.subtitle, "S-7");
        std::vector<std::string> facts;
        for (const auto& [label, value] : r.facts) facts.push_back(label + "=" + value);
        EXPECT_EQ(facts, (std::vector<std::string>{"الموظف=E1 — خالد", "رقم الهوية=—", "الوظيفة=—", "تاريخ المباشرة=—",
                                                   "تاريخ انتهاء الخدمة=2026-03-20", "سبب الانتهاء=المادة 87: المرأة بعد الزواج أو الوضع",
                                                   "مدة الخدمة=3.25 سنة", "آخر أجر شهري=9,000.00", "آخر موعد للدفع (المادة 88)=2026-04-03"}));
        // Lines with nothing in them are left out: loans, custody and the other amounts are zero
        // here, so only the award and the leave remain.
        ASSERT_EQ(r.rows.size(), 2u);
        EXPECT_EQ(r.rows[0], (std::vector<std::string>{"مكافأة نهاية الخدمة", "المادة 87: المرأة بعد الزواج أو الوضع · 3.25 سنة × 8,000.00", "13,000.00"}));
        EXPECT_EQ(r.rows[1], (std::vector<std::string>{"بدل رصيد الإجازة", "10.5 يوم × 266.67", "2,800.04"}));
        EXPECT_EQ(r.totalsRow, (std::vector<std::string>{c.closing, "", formatAmount(std::abs(c.net))}));
        EXPECT_EQ(r.amountInWords.has_value(), c.words);
        ASSERT_TRUE(r.note);
        // The line is compared with the expected flag, so the check fails both when it is missing
        // and when it appears without cause.
        EXPECT_EQ(r.note->find("رواتب مرحّلة لم تُصرف بعد: ") != std::string::npos, c.priorLine);
        EXPECT_NE(r.note->find("قائمة الإخلاء: إرجاع العهد: تم،  الاستبعاد من التأمينات الاجتماعية: لم يتم"), std::string::npos);
        EXPECT_EQ(r.signatures, (std::vector<std::string>{"الموظف", "المحاسب", "المدير العام"}));
    }
}

// Half a year of service ended by resignation earns no award, and the notice not given is charged
// to him, so the net falls below zero. The screen then changes the label to say who owes and shows
// the size without a minus sign.
TEST(SettlementsScreenView, NetOwedByTheEmployeeShowsInRed) {
    SettlementScreenCompany s;
    SettlementsScreen screen(s.company.context());
    Settlement owed;
    owed.employee_id = s.worker;
    owed.end_date = "2022-06-30";
    owed.reason = "resign";
    owed.notice_given = false;
    SettlementService(s.company.context()).computeSettlement(owed, true);
    screen.openSettlement(owed);
    auto* net = screen.findChild<QLabel*>(QStringLiteral("settlement-net"));
    auto* amount = screen.findChild<QLabel*>(QStringLiteral("settlement-net-amount"));
    ASSERT_TRUE(net && amount);
    EXPECT_EQ(net->text(), trq("المستحق على الموظف"));
    EXPECT_EQ(amount->text(), qs(formatAmount(-owed.net)));
    EXPECT_TRUE(amount->styleSheet().contains(QStringLiteral("#9a3b2e"), Qt::CaseInsensitive));
    EXPECT_TRUE(amount->styleSheet().contains(QStringLiteral("700")));
}

// The computation panel as the user reads it: one line per row, "label | amount", " (red)" for an amount in
// red, then " — help" when the row has one.
std::vector<std::string> settlementFigureLines(const SettlementsScreen& screen) {
    // Reads the figures back from the grid's cells. A missing panel or another kind of layout
    // gives an empty list, so the caller's comparison fails plainly instead of crashing on a null
    // pointer.
    std::vector<std::string> lines;
    auto* panel = screen.findChild<QWidget*>(QStringLiteral("settlement-figures"));
    if (!panel) return lines;
    auto* grid = qobject_cast<QGridLayout*>(panel->layout());
    if (!grid) return lines;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QLayoutItem* first = grid->itemAtPosition(r, 0);
        QLayoutItem* second = grid->itemAtPosition(r, 1);
        auto* label = first ? qobject_cast<QLabel*>(first->widget()) : nullptr;
        if (!label) continue;  // the divider, the hint
        // The help text has a row of its own under the figure it explains, so it is added to the
        // line before. The check for an empty list guards against a help row with no figure above
        // it.
        if (label->objectName() == QStringLiteral("settlement-figure-help")) {
            if (!lines.empty()) lines.back() += " — " + label->text().toStdString();
            continue;
        }
        // A widget that spans both columns is returned for either position, so a second cell
        // holding the label itself is not an amount. Such a row is skipped.
        auto* amount = second && second->widget() != label ? qobject_cast<QLabel*>(second->widget()) : nullptr;
        if (!amount) continue;
        std::string line = label->text().toStdString() + " | " + amount->text().toStdString();
        if (amount->styleSheet().contains(QStringLiteral("#9a3b2e"), Qt::CaseInsensitive)) line += " (red)";
        lines.push_back(line);
    }
    return lines;
}

// The detail pane of a settlement: its heading, the computation rows with their details, the totals, the net
// and its colour, the unpaid salaries' hint and the payment deadline.
TEST(SettlementsScreenView, DetailPaneHeadingAndFigures) {
    SettlementScreenCompany s;
    Settlement employer;
    employer.employee_id = s.worker;
    employer.employee_name = "خالد";
    employer.end_date = "2026-03-20";
    employer.reason = "employer";
    employer.notice_given = false;
    employer.years = 3.25;
    employer.eos_wage = 8000;
    employer.eos = 13000;
    employer.leave_days = 10.5;
    employer.leave_daily = 266.67;
    employer.leave_pay = 2800.04;
    employer.notice_days = 60;
    employer.notice_pay = 16000;
    employer.extra = 1000;
    // Taken from the same function the program uses, after all amounts are set: 13,000 + 2,800.04
    // + 16,000 + 1,000 = 32,800.04. The order matters, since the net does not follow later changes
    // to the fields.
    employer.net = settlementNet(employer);

    Settlement resigned;
    resigned.id = 41;
    resigned.doc_no = "S-4";
    resigned.status = "posted";
    resigned.employee_id = s.worker;
    resigned.employee_name = "خالد";
    resigned.end_date = "2026-03-20";
    resigned.reason = "resign";
    resigned.notice_given = false;
    resigned.years = 1.5;
    resigned.eos_wage = 6000;
    resigned.leave_daily = 200;
    resigned.notice_days = 30;
    // The sign tells who bears the notice: a negative amount is owed by the employee and is shown
    // among the deductions, 30 days × 200 = 6,000. With loans of 1,500, custody of 800 and the
    // other deduction of 250, it makes the 8,550 expected below.
    resigned.notice_pay = -6000;
    resigned.loans = 1500;
    resigned.custody = 800;
    resigned.custody_deduct = true;
    resigned.other_ded = 250;
    resigned.other_ded_note = "غرامة تأخير";
    resigned.prior_due = 1200;
    resigned.net = settlementNet(resigned);

    // The same settlement with the custody left out and the unpaid salaries below half a halala.
    // The deductions fall by 800 to 7,750, and the hint about salaries must go; the net has to be
    // computed anew after the copy.
    Settlement custodyKept = resigned;
    custodyKept.custody_deduct = false;
    custodyKept.prior_due = 0.004;
    custodyKept.net = settlementNet(custodyKept);

    struct Case {
        const char* name;
        Settlement settlement;
        std::string heading;
        std::vector<std::string> figures;
        bool priorHint;
    };
    // The award and the leave are listed even at zero, while deductions of zero have no row. The
    // other deduction takes its note as its label. The deadline depends on who ended the contract:
    // from 2026-03-20 it is 7 days for the employer, 2026-03-27, and 14 for a resignation,
    // 2026-04-03.
    const std::vector<Case> cases{
        {"employer, notice not given, unsaved", employer, "مخالصة جديدة — لم تُحفظ — خالد — مسودة",
         {"مدة الخدمة | 3.25 سنة", "أجر المكافأة | 8,000.00 — بنود «تدخل المكافأة» في آخر يوم",
          "مكافأة نهاية الخدمة | 13,000.00 — إنهاء من صاحب العمل · 3.25 سنة × 8,000.00", "بدل رصيد الإجازة | 2,800.04 — 10.5 يوم × 266.67",
          "بدل الإشعار | 16,000.00 — 60 يوم", "تعويض | 1,000.00", "إجمالي المستحق | 32,800.04", "إجمالي الخصم | 0.00",
          "الصافي المستحق للموظف | 32,800.04", "آخر موعد للدفع | 2026-03-27 — المادة 88"},
         false},
        {"resignation too early for an award, owing", resigned, "مخالصة S-4 — خالد — مرحّلة",
         {"مدة الخدمة | 1.50 سنة", "أجر المكافأة | 6,000.00 — بنود «تدخل المكافأة» في آخر يوم",
          "مكافأة نهاية الخدمة | 0.00 — استقالة · 1.50 سنة × 6,000.00", "بدل رصيد الإجازة | 0.00 — 0 يوم × 200.00",
          "باقي السلف | -1,500.00 (red)", "قيمة عهدة لم تُرجع | -800.00 (red)", "غرامة تأخير | -250.00 (red)",
          "بدل الإشعار على المستقيل | -6,000.00 (red) — 30 يوم", "إجمالي المستحق | 0.00", "إجمالي الخصم | -8,550.00 (red)",
          "المستحق على الموظف | 8,550.00 (red)", "آخر موعد للدفع | 2026-04-03 — المادة 88"},
         true},
        {"custody not deducted, salaries due under half a halala", custodyKept, "مخالصة S-4 — خالد — مرحّلة",
         {"مدة الخدمة | 1.50 سنة", "أجر المكافأة | 6,000.00 — بنود «تدخل المكافأة» في آخر يوم",
          "مكافأة نهاية الخدمة | 0.00 — استقالة · 1.50 سنة × 6,000.00", "بدل رصيد الإجازة | 0.00 — 0 يوم × 200.00",
          "باقي السلف | -1,500.00 (red)", "غرامة تأخير | -250.00 (red)", "بدل الإشعار على المستقيل | -6,000.00 (red) — 30 يوم",
          "إجمالي المستحق | 0.00", "إجمالي الخصم | -7,750.00 (red)", "المستحق على الموظف | 7,750.00 (red)",
          "آخر موعد للدفع | 2026-04-03 — المادة 88"},
         false},
    };
    // One screen serves all the cases in turn, so a row, colour or hint left from the one before
    // would show up as a difference.
    SettlementsScreen screen(s.company.context());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen.openSettlement(c.settlement);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* heading = screen.findChild<QLabel*>(QStringLiteral("settlement-heading"));
        ASSERT_TRUE(heading);
        EXPECT_EQ(heading->text().toStdString(), c.heading);
        EXPECT_EQ(settlementFigureLines(screen), c.figures);
        auto* hint = screen.findChild<HintNote*>(QStringLiteral("settlement-prior-due"));
        EXPECT_EQ(hint != nullptr, c.priorHint);
        if (hint) {
            auto* text = hint->findChild<QLabel*>();
            ASSERT_TRUE(text);
            EXPECT_TRUE(text->text().contains(qs("له رواتب مرحّلة لم تُصرف (1,200.00) — تُصرف من مسيرها لا من المخالصة.")));
        }
    }
}

// The notice controls follow the reason and the flag: the check box only where notice is owed either way,
// the days only while the notice was not given, with who bears them.
TEST(SettlementsScreenView, NoticeControlsByReason) {
    SettlementScreenCompany s;
    struct Case {
        const char* reason;
        bool given;
        bool box;
        bool days;
        std::string help;
    };
    SettlementsScreen screen(s.company.context());
    for (const Case& c : std::vector<Case>{{"employer", false, true, true, "يدفعها صاحب العمل"},
                                           {"resign", false, true, true, "تُخصم من المستقيل"},
                                           {"employer", true, true, false, ""},
                                           {"contract_end", false, false, false, ""},
                                           {"death", false, false, false, ""}}) {
        SCOPED_TRACE(std::string(c.reason) + (c.given ? " given" : " not given"));
        Settlement draft;
        draft.employee_id = s.worker;
        draft.end_date = "2025-03-31";
        draft.reason = c.reason;
        draft.notice_given = c.given;
        // A number unlike the 30 and 60 days used elsewhere, so the field must show the
        // settlement's own value and not a default.
        draft.notice_days = 45;
        screen.openSettlement(draft);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(screen.findChild<QCheckBox*>(QStringLiteral("settlement-notice-given")) != nullptr, c.box);
        auto* days = screen.findChild<QLineEdit*>(QStringLiteral("settlement-notice-days"));
        EXPECT_EQ(days != nullptr, c.days);
        // Where no days field is expected there is no help text to look for either, and going on
        // would use a null pointer.
        if (!days) continue;
        EXPECT_EQ(days->text(), QStringLiteral("45"));
        bool helpShown = false;
        for (QLabel* label : days->parentWidget()->findChildren<QLabel*>()) helpShown = helpShown || label->text() == trq(c.help);
        EXPECT_TRUE(helpShown);
    }
}

// The list: a tile per settlement with the employee and number, the end date, reason and net, and the status
// in its colour; the shown one selected; an empty detail pane asks to choose.
TEST(SettlementsScreenView, ListTiles) {
    SettlementScreenCompany s;
    const std::int64_t second = s.company.addStaffMember({.code = "E2", .name = "سارة بنت عبدالله بن محمد آل عبدالرحمن الطويلة", .join = "2020-01-01"});
    s.company.addPayLine(second, "BASIC", 6000, "2020-01-01");
    const SettlementService service(s.company.context());
    std::vector<std::int64_t> ids;
    for (const auto& [employee, end] : std::vector<std::pair<std::int64_t, std::string>>{{s.worker, "2025-03-31"}, {second, "2025-06-30"}}) {
        Settlement draft;
        draft.employee_id = employee;
        draft.end_date = end;
        // The two settlements differ in reason, end date and status, so a tile filled from the
        // wrong row is noticed.
        draft.reason = employee == second ? "resign" : "employer";
        draft.notice_given = true;
        service.computeSettlement(draft, true);
        ids.push_back(service.saveSettlement(draft));
    }
    // The status is written straight to the table, since the tile needs nothing of the journals a
    // real posting and payment would make.
    s.company.db().execute("UPDATE hr_settlements SET status = 'paid' WHERE id = ?", {ids[1]});
    SettlementsScreen screen(s.company.context());
    // Nothing has been chosen yet, so the detail pane must hold its prompt. This has to be looked
    // for before the reload below opens a settlement.
    bool askedToChoose = false;
    for (QLabel* label : screen.findChildren<QLabel*>()) askedToChoose = askedToChoose || label->text() == trq("اختر مخالصةً أو أعدّ مخالصةً جديدة");
    EXPECT_TRUE(askedToChoose);
    ASSERT_EQ(screen.settlements().size(), 2u);
    screen.reload(ids[0]);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* list = screen.findChild<QListWidget*>(QStringLiteral("settlements-list"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    struct Tile {
        std::string title;
        std::string subtitle;
        std::string status;
        std::string colour;
        bool selected;
    };
    std::vector<Tile> tiles;
    for (int i = 0; i < list->count(); ++i) {
        QWidget* tile = list->itemWidget(list->item(i));
        ASSERT_TRUE(tile);
        auto* title = tile->findChild<QLabel*>(QStringLiteral("settlement-tile-title"));
        auto* subtitle = tile->findChild<QLabel*>(QStringLiteral("settlement-tile-subtitle"));
        auto* status = tile->findChild<QLabel*>(QStringLiteral("settlement-tile-status"));
        ASSERT_TRUE(title && subtitle && status);
        // The colour is read as the seven characters from the hash sign, such as #1B6E4B. A draft
        // sets no colour in its style and gives an empty text.
        const QString style = status->styleSheet();
        EXPECT_TRUE(style.contains(QStringLiteral("600")));
        // The full name is read from the tool tip because the label's own text may be shortened.
        // The width of that shown text is measured apart, with the label's font, and must fit in
        // 200 pixels.
        tiles.push_back({title->toolTip().toStdString(), subtitle->text().toStdString(), status->text().toStdString(),
                         style.contains(QStringLiteral("color")) ? style.mid(style.indexOf(QStringLiteral("#")), 7).toStdString() : "",
                         list->item(i)->isSelected()});
        // A long name is cut on the tile, whole in its tip.
        EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(title->text()), 200);
    }
    // Both references are used only before the next reload, which fills the list again.
    const Settlement& paid = screen.settlements()[0];
    const Settlement& draft = screen.settlements()[1];
    // The latest end date first.
    EXPECT_EQ(tiles[0].title, "سارة بنت عبدالله بن محمد آل عبدالرحمن الطويلة · " + paid.doc_no);
    EXPECT_EQ(tiles[0].subtitle, "2025-06-30 · استقالة · " + formatAmount(paid.net));
    EXPECT_EQ(tiles[0].status, "مصروفة");
    EXPECT_EQ(tiles[0].colour, "#1B6E4B");
    EXPECT_FALSE(tiles[0].selected);
    EXPECT_EQ(tiles[1].title, "خالد · " + draft.doc_no);
    EXPECT_EQ(tiles[1].subtitle, "2025-03-31 · إنهاء من صاحب العمل · " + formatAmount(draft.net));
    EXPECT_EQ(tiles[1].status, "مسودة");
    EXPECT_EQ(tiles[1].colour, "");
    EXPECT_TRUE(tiles[1].selected);
    s.company.db().execute("UPDATE hr_settlements SET status = 'posted' WHERE id = ?", {ids[1]});
    screen.reload(ids[1]);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The list is looked up again and the earlier pointer dropped, because a reload may have
    // replaced the widget and the line above has then deleted the old one.
    list = screen.findChild<QListWidget*>(QStringLiteral("settlements-list"));
    auto* posted = list->itemWidget(list->item(0))->findChild<QLabel*>(QStringLiteral("settlement-tile-status"));
    EXPECT_EQ(posted->text(), trq("مرحّلة"));
    EXPECT_TRUE(posted->styleSheet().contains(QStringLiteral("#8A6A1F")));
    EXPECT_TRUE(list->item(0)->isSelected());
}

TEST(SettlementsScreenView, ProvisionsTabPostsAndCancelsAMonth) {
    SettlementScreenCompany s;
    SettlementsScreen screen(s.company.context(), {}, 1);
    // Any question met on the way is answered yes, so the presses below run through to their
    // result.
    screen.setConfirm([](const std::string&) { return true; });
    screen.choosePeriod("2024-12");
    ASSERT_EQ(screen.provisionRows().size(), 1u);
    EXPECT_DOUBLE_EQ(screen.provisionRows()[0].eosLiability, 12010.96);
    screen.press("ترحيل المخصصات");
    EXPECT_EQ(screen.lastToast(), "رُحّلت المخصصات");
    EXPECT_TRUE(screen.provisionRows().empty());  // a posted month is read from its rows, not recomputed
    // December is already posted, so posting November is refused; months can only be posted
    // forwards. The month in the message is wrapped in the direction isolates U+2068 and U+2069,
    // which keep 2024-12 in its reading order inside the Arabic sentence.
    screen.choosePeriod("2024-11");
    screen.press("ترحيل المخصصات");
    EXPECT_EQ(screen.lastToast(), "رُحّلت مخصّصات \u20682024-12\u2069 — لا يُرحَّل شهرٌ قبله");
    // The chosen period is still November, yet the cancellation removes December, the latest month
    // posted. The empty table afterwards confirms it.
    screen.press("إلغاء");
    EXPECT_EQ(screen.lastToast(), "أُلغيت المخصصات");
    EXPECT_EQ(queryInt(s.company.db(), "SELECT COUNT(*) FROM hr_provisions"), 0);
}

// The totals row of the provisions stands out: its cells semi-bold and the two month's differences bold; on
// an employee's row only the differences are semi-bold.
TEST(SettlementsScreenView, ProvisionsTotalsRowInBold) {
    SettlementScreenCompany s;
    SettlementsScreen screen(s.company.context(), {}, 1);
    screen.choosePeriod("2024-12");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* table = screen.findChild<QTableWidget*>(QStringLiteral("provisions-table"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 2);  // one employee and the totals
    const int totals = table->rowCount() - 1;
    EXPECT_EQ(table->item(totals, 1)->text(), QStringLiteral("1"));
    // With a single employee the total of the liability equals his own figure, so the known
    // 12,010.96 serves for both rows.
    EXPECT_EQ(table->item(totals, 2)->text(), qs(formatAmount(12010.96)));
    for (int c = 0; c < table->columnCount(); ++c) {
        SCOPED_TRACE(c);
        // Columns 4 and 7 hold the month's differences. Each is one step heavier than the rest of
        // its row: bold beside semi-bold in the totals, semi-bold beside the table's normal weight
        // for an employee. Moving a column means changing these two numbers.
        const bool difference = c == 4 || c == 7;
        EXPECT_EQ(table->item(totals, c)->font().weight(), difference ? QFont::Bold : QFont::DemiBold);
        EXPECT_EQ(table->item(0, c)->font().weight(), difference ? QFont::DemiBold : table->font().weight());
    }
}

// Draws both tabs in both languages with enough data to fill the panes. It compares no pictures,
// so what it shows in an ordinary run is that the screens can be built and drawn either way; the
// images are for looking at.
TEST(SettlementsScreenView, PicturesOfBothTabs) {
    for (const char* language : {"ar", "en"}) {
        // Language and direction are set before the screen is built, so that its texts and layout
        // are made for them from the start. Each pass has a company of its own, so rows from the
        // first do not double in the second.
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        SettlementScreenCompany s;
        // A loan still owed and custody not returned, so the deductions show; a second settlement, paid.
        s.company.addLoanRows(s.worker, "L-1", {{"2025-09", 1500, false}});
        s.company.db().execute("INSERT INTO hr_custody (employee_id, description, value, given_date) VALUES (?, 'حاسب محمول', 800, '2023-01-01')",
                               {s.worker});
        const std::int64_t other = s.company.addStaffMember({.code = "E2", .name = "سارة", .join = "2019-05-01"});
        s.company.addPayLine(other, "BASIC", 6000, "2019-05-01");
        Settlement earlier;
        earlier.employee_id = other;
        earlier.end_date = "2025-04-30";
        earlier.reason = "contract_end";
        earlier.notice_given = true;
        SettlementService(s.company.context()).computeSettlement(earlier, true);
        SettlementService(s.company.context()).saveSettlement(earlier);
        s.company.db().execute("UPDATE hr_settlements SET status = 'paid' WHERE id = ?", {*earlier.id});
        Settlement draft;
        draft.employee_id = s.worker;
        draft.end_date = "2025-08-31";
        draft.reason = "employer";
        // The employer ends the contract without notice, so the notice pay appears beside the
        // award, while the loan and the custody fill the deductions.
        draft.notice_given = false;
        SettlementService(s.company.context()).computeSettlement(draft, true);
        SettlementService(s.company.context()).saveSettlement(draft);
        SettlementsScreen screen(s.company.context());
        screen.resize(1400, 860);
        screen.show();
        screen.reload(draft.id);
        // Pending layout and paint events are handled before the picture is taken, so that it
        // shows the finished pane and not one half laid out.
        QCoreApplication::processEvents();
        settlementShot(screen, std::string("settlements-") + language);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        screen.findChild<QTabWidget*>(QStringLiteral("settlements-tabs"))->setCurrentIndex(1);
        screen.choosePeriod("2025-07");
        QCoreApplication::processEvents();
        settlementShot(screen, std::string("provisions-") + language);
    }
    // Both settings belong to the whole process, so they are put back to Arabic and right to left
    // for the tests that run afterwards.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
