/*
 * Drives the users and roles screen and its dialogs the way a user would, against a company
 * database in a temporary folder, and checks both what the widgets show and what the tables hold.
 * The screen and the dialogs read and write on a worker thread, so a test has to wait, through
 * settled or waitUntil, before it looks at a result. Dialogs opened by the screen are answered
 * inside the hooks given to its constructor, where a callback clicks the buttons and hands back
 * the dialog's result. Other tests build a dialog directly and never run it modally, reading its
 * result as it stands.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <thread>

#include "access/screens/user_edit_dialog.h"
#include "access/screens/user_permissions_dialog.h"
#include "access/screens/users_roles_screen.h"
#include "access/tests/users_test_company.h"
#include "database/testing/thread_recording_gateway.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using testing::actorWith;
using testing::administratorActor;

// Waits until the screen's read or write on the worker has come back, and lets the layouts show the rows
// drawn from it.
bool settled(UsersRolesScreen& screen) {
    // The outcome is kept before the extra event pass, so a wait that ran out is still reported as
    // false. Callers assert on it to stop before they read widgets that are not filled yet.
    const bool done = testing::waitUntil([&] { return !screen.busy(); });
    QCoreApplication::processEvents();
    return done;
}

class UsersScreensWidgetTest : public ::testing::Test {
protected:
    testing::RecordedSounds sounds;  // error toasts play no real sound in tests
    // gtest builds a new fixture for each test, so users and role changes of one test do not reach
    // the next. Screens and dialogs are locals of the test bodies and are gone before this member
    // closes the database.
    testing::UsersCompany company;
};

TEST_F(UsersScreensWidgetTest, ScreenShowsBothPanelsAndTickingWritesAtOnce) {
    const auto ali = company.addUser("ali", 4);
    UsersRolesScreen screen(company.db, administratorActor());
    ASSERT_TRUE(settled(screen));
    // The count covers the seeded administrator and ali, in that order, which is why index 1 means
    // ali below.
    EXPECT_EQ(screen.usersTitle()->text(), qs("المستخدمون (2)"));
    ASSERT_EQ(screen.userTitles().size(), 2u);
    EXPECT_EQ(screen.userTitles()[1]->text(), qs("الاسم ali (ali)"));
    EXPECT_EQ(screen.roleField()->itemText(0), qs("مدير النظام (كل الصلاحيات) — 1 مستخدم"));
    // The administrator role comes first and is selected after the first load; it cannot be
    // deleted and its keys show as ticked.
    EXPECT_FALSE(screen.deleteRoleButton()->isEnabled());
    ASSERT_NE(screen.keyBox("journals.edit"), nullptr);
    EXPECT_TRUE(screen.keyBox("journals.edit")->isChecked());

    // Choose "كاشير" and tick a key with the mouse.
    screen.roleField()->setCurrentIndex(screen.roleField()->findData(QVariant::fromValue<qlonglong>(4)));
    // Changing the index starts a read of the role's keys, so the boxes may be looked at only
    // after this wait.
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(screen.state().selectedRoleId(), 4);
    EXPECT_TRUE(screen.deleteRoleButton()->isEnabled());
    QCheckBox* box = screen.keyBox("journals.view");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    // The same pointer is read again after the write, so the test also relies on the screen
    // keeping this box when the write returns.
    box->click();
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(box->isChecked());
    // A separate service reads the stored keys, which proves the write itself and not just the
    // look of the box.
    EXPECT_TRUE(UserRoleService(company.db).rolePermissionKeys(4).contains("journals.view"));

    // The row's key button opens the exceptions dialog; the test answers for the user.
    bool opened = false;
    UsersRolesScreen::Hooks hooks;
    // Takes the place of the modal run: it must do all the user's steps and then return the
    // dialog's result.
    hooks.runDialog = [&](QDialog& dialog) {
        auto* permissions = dynamic_cast<UserPermissionsDialog*>(&dialog);
        opened = permissions != nullptr;
        if (!permissions) return int(QDialog::Rejected);
        // The segments exist only once the dialog has loaded, so clicking without this wait would
        // use a null pointer.
        EXPECT_TRUE(testing::waitUntil([&] { return !permissions->busy(); }));
        permissions->segment("pos.use", UserPermissionChoice::deny)->click();
        EXPECT_FALSE(permissions->closeButton()->isEnabled());  // while the write runs
        EXPECT_TRUE(testing::waitUntil([&] { return !permissions->busy(); }));
        permissions->closeButton()->click();
        return dialog.result();
    };
    // Hooks are passed at construction, so a second screen is needed to use them.
    UsersRolesScreen withHooks(company.db, administratorActor(), {}, hooks);
    ASSERT_TRUE(settled(withHooks));
    withHooks.openUserPermissions(ali);
    ASSERT_TRUE(settled(withHooks));
    EXPECT_TRUE(opened);
    EXPECT_EQ(withHooks.state().exceptionBadge(ali), "1 استثناء");  // reloaded after the change
}

// Role 5 has no users and takes the plain yes/no question, while role 3 has two and takes the
// dialog that moves them first.
TEST_F(UsersScreensWidgetTest, DeletingARoleConfirmsOrMovesItsUsersFirst) {
    company.addUser("ali", 3);
    company.addUser("sara", 3);
    // Collects confirm texts and dialog titles in the order they appear, so the comparison at the
    // end shows which path each deletion took and that nothing else was asked.
    std::vector<std::string> asked;
    // Captured by reference, so the test can change the answer between two calls on the same
    // screen.
    bool confirmAnswer = false;
    UsersRolesScreen::Hooks hooks;
    hooks.confirm = [&](QWidget*, const std::string& message) {
        asked.push_back(message);
        return confirmAnswer;
    };
    hooks.runDialog = [&](QDialog& dialog) {
        auto* move = dynamic_cast<DeleteRoleDialog*>(&dialog);
        if (!move) return int(QDialog::Rejected);
        asked.push_back(dialog.windowTitle().toStdString());
        EXPECT_TRUE(move->moveButton()->isEnabled());
        move->targetField()->setCurrentIndex(move->targetField()->findData(QVariant::fromValue<qlonglong>(4)));
        move->moveButton()->click();
        return dialog.result();
    };
    UsersRolesScreen screen(company.db, administratorActor(), {}, hooks);
    ASSERT_TRUE(settled(screen));
    // ASSERT_TRUE expands to a plain return, so the lambda has to return void, and a failed wait
    // leaves the lambda only.
    const auto select = [&](std::int64_t id) {
        screen.roleField()->setCurrentIndex(screen.roleField()->findData(QVariant::fromValue<qlonglong>(id)));
        ASSERT_TRUE(settled(screen));
    };

    // An unused role: asked first; "no" keeps it, "yes" deletes it and selects the first role.
    select(5);
    screen.deleteRole();
    ASSERT_TRUE(settled(screen));
    EXPECT_NE(screen.state().roleById(5), nullptr);
    confirmAnswer = true;
    screen.deleteRole();
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(screen.state().roleById(5), nullptr);
    EXPECT_EQ(screen.state().selectedRoleId(), 1);
    // A role with users: moved to the chosen role, then deleted.
    select(3);
    screen.deleteRole();
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(screen.state().roleById(3), nullptr);
    // Nobody held role 4 before, so a count of 2 is exactly ali and sara.
    EXPECT_EQ(screen.state().roleById(4)->userCount, 2);
    // Two questions for role 5, the refused one and the accepted one, then one dialog title for
    // role 3; moving the users asks for no further confirmation.
    EXPECT_EQ(asked, (std::vector<std::string>{"حذف الدور «مشرف مبيعات» وصلاحياته؟", "حذف الدور «مشرف مبيعات» وصلاحياته؟",
                                               "حذف الدور «أمين مستودع»"}));
}

TEST_F(UsersScreensWidgetTest, TappingAUserRowOpensTheEditDialogAndTheHistoryButtonFollowsAuditView) {
    const auto ali = company.addUser("ali", 4);
    int historyOpened = 0;
    std::string searched;
    UsersRolesScreen::Hooks hooks;
    hooks.runDialog = [&](QDialog& dialog) {
        auto* edit = dynamic_cast<UserEditDialog*>(&dialog);
        if (!edit) return int(QDialog::Rejected);
        EXPECT_EQ(edit->windowTitle(), qs("تعديل مستخدم"));
        // The save is tried only after the choice lists have arrived.
        EXPECT_TRUE(testing::waitUntil([&] { return !edit->loading(); }));
        edit->fullNameField()->setText(qs("علي الأحمد"));
        edit->submit();
        // submit only starts the write; the result is not settled until saving has ended.
        testing::waitUntil([&] { return !edit->saving(); });
        return dialog.result();
    };
    hooks.openHistory = [&](QWidget*, const std::string& title, const std::string& username) {
        ++historyOpened;
        searched = username;
        // Expects the new name, so the history title must come from the row as reloaded after the
        // edit.
        EXPECT_EQ(title, "سجل عمله — علي الأحمد");
    };
    UsersRolesScreen screen(company.db, actorWith({"users.manage", "audit.view"}, 1), {}, hooks);
    ASSERT_TRUE(settled(screen));
    // The row needs a real size and a shown window for the simulated mouse click to land on it.
    screen.resize(1000, 600);
    screen.show();
    // The title label sits inside the row, and the row is what reacts to the tap. With no position
    // given, mouseClick aims at the middle of the widget.
    QWidget* row = screen.userTitles().at(1)->parentWidget();
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(settled(screen));
    // The table is checked first and the label next: together they show that the edit was stored
    // and that the screen reloaded it.
    EXPECT_EQ(queryScalar(*company.db, "SELECT full_name FROM users WHERE id = ?", {ali})->toText(), "علي الأحمد");
    EXPECT_EQ(screen.userTitles().at(1)->text(), qs("علي الأحمد (ali)"));

    // isVisibleTo asks whether a button would be visible if the screen were shown, so the count
    // also works for the second screen, which is never shown.
    const auto historyButtons = [](QWidget& w) {
        int n = 0;
        for (auto* b : w.findChildren<QToolButton*>())
            if (b->toolTip() == qs("سجل عمله") && b->isVisibleTo(&w)) ++n;
        return n;
    };
    EXPECT_EQ(historyButtons(screen), 2);
    std::vector<QToolButton*> visible;
    for (auto* b : screen.findChildren<QToolButton*>())
        if (b->toolTip() == qs("سجل عمله") && b->isVisibleTo(&screen)) visible.push_back(b);
    ASSERT_EQ(visible.size(), 2u);
    visible[1]->click();  // ali's row
    EXPECT_EQ(historyOpened, 1);
    // With users.manage alone the screen still loads, but no row offers its history button.
    UsersRolesScreen withoutAudit(company.db, actorWith({"users.manage"}));
    ASSERT_TRUE(settled(withoutAudit));
    EXPECT_EQ(historyButtons(withoutAudit), 0);
}

TEST_F(UsersScreensWidgetTest, TheScreenReadsAndWritesOffTheUiThreadWhileItsControlsWait) {
    company.addUser("ali", 4);
    // Wraps the fixture's database and notes the thread of each statement sent through the
    // wrapper. Reads made directly through company.db bypass it.
    auto recorder = std::make_shared<testing::ThreadRecordingGateway>(*company.db);
    UsersRolesScreen screen(recorder, administratorActor());
    // The constructor itself starts the first load, so the screen is busy before any event has
    // been processed.
    EXPECT_TRUE(screen.busy());
    EXPECT_FALSE(screen.roleField()->isEnabled());
    EXPECT_FALSE(screen.newRoleButton()->isEnabled());
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(screen.usersTitle()->text(), qs("المستخدمون (2)"));
    EXPECT_TRUE(screen.roleField()->isEnabled());
    // Guards the next check: with no statements recorded, ranOn would be false without proving
    // anything.
    EXPECT_GT(recorder->statements(), 0u);
    EXPECT_FALSE(recorder->ranOn(std::this_thread::get_id()));

    // Drops the records of the first load, so the checks below speak only of the role change and
    // the tick.
    recorder->forget();
    screen.roleField()->setCurrentIndex(screen.roleField()->findData(QVariant::fromValue<qlonglong>(4)));
    ASSERT_TRUE(settled(screen));
    QCheckBox* box = screen.keyBox("journals.view");
    ASSERT_NE(box, nullptr);
    box->click();
    // The box is locked until its write returns, which keeps a second click from overtaking the
    // first.
    EXPECT_FALSE(box->isEnabled());
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(box->isChecked());
    // This read runs on the test's own thread but goes through company.db, so it does not disturb
    // the ranOn check below.
    EXPECT_TRUE(UserRoleService(company.db).rolePermissionKeys(4).contains("journals.view"));
    EXPECT_GT(recorder->statements(), 0u);
    EXPECT_FALSE(recorder->ranOn(std::this_thread::get_id()));
}

TEST_F(UsersScreensWidgetTest, ARefusedTickRevertsTheBox) {
    company.addUser("ali", 4);
    // Holds the menu's right at sign-in, lost it since: the service refuses.
    UsersRolesScreen screen(company.db, actorWith({"audit.view"}));
    ASSERT_TRUE(settled(screen));
    screen.roleField()->setCurrentIndex(screen.roleField()->findData(QVariant::fromValue<qlonglong>(4)));
    ASSERT_TRUE(settled(screen));
    QCheckBox* box = screen.keyBox("pos.use");
    ASSERT_NE(box, nullptr);
    // The seeded role 4 holds pos.use, so the click is an attempt to take the key away.
    ASSERT_TRUE(box->isChecked());
    box->click();
    EXPECT_FALSE(box->isChecked());  // as clicked, while the write runs
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(box->isChecked());
    // The stored key is checked as well, since a box that went back to ticked would not by itself
    // show that the row was kept.
    EXPECT_TRUE(UserRoleService(company.db).rolePermissionKeys(4).contains("pos.use"));
}

TEST_F(UsersScreensWidgetTest, UserEditDialogSavesOrShowsItsErrorInPlace) {
    UserRoleService service(company.db);
    UserEditDialog dialog(nullptr, company.db, administratorActor(), service.listRoles());
    EXPECT_EQ(dialog.windowTitle(), qs("مستخدم جديد"));
    // Role 2 and level 1 are the defaults a new user starts with in UserEditState.
    EXPECT_EQ(dialog.roleField()->currentData().toLongLong(), 2);
    EXPECT_EQ(dialog.levelField()->currentText(), "1");
    ASSERT_TRUE(testing::waitUntil([&] { return !dialog.loading(); }));
    // Warehouses of the new company: "الكل" and one chip each.
    const auto chips = dialog.chipsOf(dialog.state().warehouses);
    // Index 0 is the chip for all and index 1 the first warehouse, so two chips are the least the
    // steps below need.
    ASSERT_GE(chips.size(), 2u);
    EXPECT_TRUE(chips[0]->isChecked());

    dialog.usernameField()->setText("noor");
    dialog.saveButton()->click();
    ASSERT_TRUE(testing::waitUntil([&] { return !dialog.saving(); }));
    EXPECT_EQ(dialog.errorLabel()->text(), qs("كلمة المرور مطلوبة للمستخدم الجديد"));
    // A QDialog starts with Rejected as its result, so this shows that the refused save did not
    // accept the dialog.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.passwordField()->setText("secret-1");
    // Picking one warehouse replaces "all" with a set of that single id. Chip 1 matches
    // entries.at(0) because the chip for all comes first.
    dialog.chipsOf(dialog.state().warehouses)[1]->click();
    dialog.saveButton()->click();
    ASSERT_TRUE(testing::waitUntil([&] { return dialog.result() == QDialog::Accepted; }));
    // A single chosen id is stored as its bare decimal text, with no comma.
    EXPECT_EQ(queryScalar(*company.db, "SELECT allowed_warehouses FROM users WHERE username = 'noor'")->toText(),
              std::to_string(dialog.state().warehouses.entries.at(0).id));
}

TEST_F(UsersScreensWidgetTest, TheUserDialogsReadTheirListsOffTheUiThreadAndWaitForThem) {
    const auto ali = company.addUser("ali", 4);
    // This state reads through company.db on the test's thread, outside the recorder, so its
    // statements are not counted against the dialogs.
    UsersRolesState state(company.db, administratorActor());
    state.reload();
    auto recorder = std::make_shared<testing::ThreadRecordingGateway>(*company.db);
    {
        UserEditDialog dialog(nullptr, recorder, administratorActor(), state.roles());
        EXPECT_TRUE(dialog.loading());
        EXPECT_FALSE(dialog.saveButton()->isEnabled());
        // Not even the chip for all is there before the lists arrive.
        EXPECT_TRUE(dialog.chipsOf(dialog.state().warehouses).empty());
        ASSERT_TRUE(testing::waitUntil([&] { return !dialog.loading(); }));
        EXPECT_TRUE(dialog.saveButton()->isEnabled());
        EXPECT_GE(dialog.chipsOf(dialog.state().warehouses).size(), 2u);
        EXPECT_GT(recorder->statements(), 0u);
        EXPECT_FALSE(recorder->ranOn(std::this_thread::get_id()));
    }
    // The first dialog ended with its scope, so what is recorded from here on belongs to the
    // permissions dialog.
    recorder->forget();
    const UserListRow* user = nullptr;
    for (const UserListRow& row : state.users())
        if (row.id == ali) user = &row;
    ASSERT_NE(user, nullptr);
    UserPermissionsDialog dialog(nullptr, recorder, administratorActor(), permissionsTargetFor(state, *user));
    EXPECT_TRUE(dialog.busy());
    EXPECT_FALSE(dialog.closeButton()->isEnabled());
    // A null segment means the rows are not built yet; the same call returns a widget after the
    // load.
    EXPECT_EQ(dialog.segment("pos.use", UserPermissionChoice::grant), nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return !dialog.busy(); }));
    ASSERT_NE(dialog.segment("pos.use", UserPermissionChoice::grant), nullptr);
    EXPECT_GT(recorder->statements(), 0u);
    EXPECT_FALSE(recorder->ranOn(std::this_thread::get_id()));

    recorder->forget();
    dialog.segment("pos.use", UserPermissionChoice::deny)->click();
    // One click locks the other choices of the key too, until the write is back.
    EXPECT_FALSE(dialog.segment("pos.use", UserPermissionChoice::grant)->isEnabled());
    // Counts how often the dialog closes, to show that finish is ignored while a write runs.
    QSignalSpy closed(&dialog, &QDialog::finished);
    dialog.finish();  // not while the write runs
    EXPECT_EQ(closed.count(), 0);
    ASSERT_TRUE(testing::waitUntil([&] { return !dialog.busy(); }));
    EXPECT_TRUE(dialog.segment("pos.use", UserPermissionChoice::deny)->isChecked());
    EXPECT_FALSE(recorder->ranOn(std::this_thread::get_id()));
    dialog.finish();
    // Accepted because a change was written; a dialog closed without one ends as Rejected.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(UsersScreensWidgetTest, PermissionsDialogOfAnAdministratorShowsOnlyItsNote) {
    UsersRolesState state(company.db, administratorActor());
    state.reload();
    // The only user in this company is the seeded administrator, so index 0 is that row.
    UserPermissionsDialog dialog(nullptr, company.db, administratorActor(),
                                 permissionsTargetFor(state, state.users().at(0)));
    EXPECT_EQ(dialog.windowTitle(), qs("صلاحيات " + UsersRolesState::userTitle(state.users().at(0))));
    EXPECT_TRUE(dialog.windowTitle().endsWith(qs(" (admin)")));
    ASSERT_TRUE(testing::waitUntil([&] { return !dialog.busy(); }));
    ASSERT_NE(dialog.bodyText(), nullptr);
    EXPECT_EQ(dialog.bodyText()->text(), qs(UserPermissionsState::kAdministratorText));
    // For an administrator the segments and the discount field are not created at all, while the
    // reset button exists but is hidden, hence the two kinds of check.
    EXPECT_EQ(dialog.segment("pos.use", UserPermissionChoice::grant), nullptr);
    EXPECT_EQ(dialog.discountField(), nullptr);
    EXPECT_TRUE(dialog.resetButton()->isHidden());
    dialog.closeButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);  // nothing changed
}

}  // namespace
}  // namespace tesvar
