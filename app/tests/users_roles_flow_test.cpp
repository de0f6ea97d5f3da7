/*
 * Plays an administrator's work on the real widgets from end to end: make a role, tick two
 * permission keys, add a user with that role, then sign in as that user and compare the menu. The
 * steps build on each other, and the fixture's single AppState carries the session between them.
 * Dialogs are answered by timers queued before the call that opens them, and background work is
 * left to settle before results are read.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

#include "access/screens/user_edit_dialog.h"
#include "access/screens/users_roles_screen.h"
#include "app/screens/registered_screens.h"
#include "app/screens/shell/home_shell.h"
#include "app/shell/main_menu.h"
#include "ui/shell/screen_registry.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "app/tests/company_fixture.h"
#include "ui/tests/ui_screens_test_util.h"

namespace tesvar {
namespace {

void usersRolesFlowEnsureApplication() {
    // QApplication keeps references to argc and argv for its whole life, so they must be static.
    // The application is never deleted and serves every test in the process.
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// Answers the next modal dialog of type T as a user would, once it is open.
template <class T>
void answerNextDialog(std::function<void(T&)> answer, int attempts = 200) {
    QTimer::singleShot(10, [answer = std::move(answer), attempts] {
        if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            answer(*dialog);
            return;
        }
        if (attempts > 0) answerNextDialog<T>(answer, attempts - 1);
    });
}

// The menu as section title → entry titles.
std::map<std::string, std::vector<std::string>> menuTitles(const std::vector<MenuSection>& menu) {
    std::map<std::string, std::vector<std::string>> out;
    // A section without entries leaves no key in the map, and sections with the same title are
    // merged.
    for (const MenuSection& section : menu)
        for (const MenuEntry& entry : section.entries) out[section.title].push_back(entry.title);
    return out;
}

class UsersRolesFlowTest : public ::testing::Test {
protected:
    // The order matters: widgets need the application, and the screens are registered on a state
    // that already has its company open.
    void SetUp() override {
        usersRolesFlowEnsureApplication();
        company.open(state);
        // The registry's builders are bound to the state they were registered with: this test's own.
        registerScreens(state);
    }
    std::vector<MenuSection> shellMenu() {
        // A fresh shell for each call, so the menu follows whoever is signed in at that moment.
        HomeShell shell(state, [this] { return state.user(); }, screenRegistry());
        return shell.menu();
    }

    testing::RecordedSounds sounds;
    testing::NewCompany company;
    AppState state;
};

TEST_F(UsersRolesFlowTest, ARoleMadeOnTheScreenGivesItsUserExactlyTheMenuItsGrantsAllow) {
    ASSERT_EQ(signInToApp(state, "admin", testing::kManagerPassword), std::nullopt);
    EXPECT_TRUE(menuTitles(shellMenu()).contains("النظام"));

    std::unique_ptr<QWidget> widget(screenRegistry().build(ScreenRef{"UsersRolesScreen", {}}));
    auto* screen = dynamic_cast<UsersRolesScreen*>(widget.get());
    ASSERT_NE(screen, nullptr);
    testing::settleBackground();

    // A new empty role.
    answerNextDialog<NewRoleDialog>([](NewRoleDialog& dialog) {
        dialog.nameField()->setText(QString::fromUtf8("مراجع حسابات"));
        dialog.sourceField()->setCurrentIndex(0);
        dialog.submit();
    });
    screen->newRole();
    testing::settleBackground();
    ASSERT_NE(screen->state().selectedRole(), nullptr);
    ASSERT_EQ(screen->state().selectedRole()->name, "مراجع حسابات");
    const std::int64_t roleId = *screen->state().selectedRoleId();

    // Two keys ticked on the screen.
    for (const char* key : {"accounts.view", "costcenters.view"}) {
        QCheckBox* box = screen->keyBox(key);
        ASSERT_NE(box, nullptr) << key;
        // click() sends the clicked signal as a user's press does; setChecked() would not.
        box->click();
        testing::settleBackground();
        EXPECT_TRUE(box->isChecked()) << key;
    }

    // A user of that role.
    answerNextDialog<UserEditDialog>([roleId](UserEditDialog& dialog) {
        // The role list has to be loaded first, or findData() would return -1 and the user would
        // be left without a role.
        testing::waitUntil([&] { return !dialog.loading(); });
        dialog.usernameField()->setText("reviewer");
        dialog.fullNameField()->setText(QString::fromUtf8("مراجع"));
        dialog.passwordField()->setText("review-2026");
        dialog.roleField()->setCurrentIndex(dialog.roleField()->findData(QVariant::fromValue<qlonglong>(roleId)));
        dialog.submit();
    });
    screen->newUser();
    testing::settleBackground();
    // The administrator and the new user.
    ASSERT_EQ(screen->state().users().size(), 2u);
    EXPECT_EQ(screen->state().users().back().roleName, "مراجع حسابات");
    // The screen belongs to the administrator's session, so it goes before the sign-out.
    widget.reset();

    // Signed in as that user: the accounting entries the two keys open, nothing else.
    signOut(state);
    ASSERT_EQ(signInToApp(state, "reviewer", "review-2026"), std::nullopt);
    const std::map<std::string, std::vector<std::string>> expected = {
        {"الحسابات", {"دليل الحسابات"}}, {"المستودعات", {"مراكز الكلفة"}}};
    // The whole map is compared, so one extra section or entry fails the test too.
    EXPECT_EQ(menuTitles(shellMenu()), expected);
    EXPECT_EQ(state.user()->permissions, (std::set<std::string>{"accounts.view", "costcenters.view"}));

    // The screen itself refuses this user's changes, whatever opens it.
    UsersRolesState asReviewer(state.settingsStore().gateway(), state.user());
    asReviewer.reload();
    asReviewer.selectRole(roleId);
    EXPECT_EQ(asReviewer.setKey("users.manage", true), std::string(kNoUsersManageRight));
}

}  // namespace
}  // namespace tesvar
