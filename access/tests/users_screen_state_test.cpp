/*
 * Checks the state objects behind the users and roles screen and its dialogs, comparing their
 * Arabic texts, returned messages and stored rows exactly. The fixture tests work on a company
 * database: they build the screen state, act through it or through a dialog state, then read back
 * both the state and the tables. The screen state shows a loaded copy of the data, so a change
 * made beside it appears after reload(). Operations that can be refused mostly answer with an
 * optional message, where an empty one means no refusal. The last test uses no database and
 * switches the shared interface language, which it sets back at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "access/audit/audit_log.h"
#include "database/schema/permission_catalogue.h"
#include "access/tests/users_test_company.h"
#include "access/users/user_edit_state.h"
#include "access/users/user_permissions_state.h"
#include "access/users/users_roles_state.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"

namespace tesvar {
namespace {

using testing::actorWith;
using testing::administratorActor;

// Matches a whole entry, not a part of one: "كاشير" alone does not find "كاشير — 1 مستخدم", so a
// role item has to be given with its user count.
bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Answers true for every module key except "hotel", so property roles and groups must survive the
// same filter.
const ModuleOffered kNoHotel = [](std::string_view module) { return module != "hotel"; };

// GoogleTest builds a new fixture object for each test, so users and roles added in one test do
// not count in the next.
class UsersScreenStateTest : public ::testing::Test {
protected:
    // The audit gateway is set through a free function and not held by the company member, so it
    // is cleared here to keep one test's setting from reaching the next.
    void SetUp() override { setAuditGateway(nullptr); }
    // Returns a state that is already loaded, so callers can read its lists at once. Leaving out
    // the second argument gives an empty filter, under which the hotel roles are listed too.
    UsersRolesState screen(std::shared_ptr<const SignedInUser> actor = administratorActor(), ModuleOffered offered = {}) {
        UsersRolesState state(company.db, std::move(actor), std::move(offered));
        state.reload();
        return state;
    }
    // The reference points into the state's own user list and must not be used after that state's
    // next reload(). An unknown id throws, which fails the test instead of returning a row that
    // does not exist.
    const UserListRow& userRow(const UsersRolesState& state, std::int64_t id) {
        for (const UserListRow& u : state.users())
            if (u.id == id) return u;
        throw std::runtime_error("no such user row");
    }
    testing::UsersCompany company;
};

TEST_F(UsersScreenStateTest, RoleItemsNotesAndTheSharedRoleWarning) {
    // Role 4 is كاشير. Together with the administrator already in the company this gives the
    // counts checked below: one administrator, one cashier, no accountant.
    company.addUser("ali", 4);
    auto state = screen();
    EXPECT_FALSE(state.loading());
    const auto items = state.roleItems();
    EXPECT_EQ(items.at(0), "مدير النظام (كل الصلاحيات) — 1 مستخدم");
    EXPECT_TRUE(contains(items, "كاشير — 1 مستخدم"));
    EXPECT_TRUE(contains(items, "محاسب — لا أحد"));
    // The first role is selected at first: the administrator, every key ticked and nothing editable.
    EXPECT_EQ(state.selectedRoleId(), 1);
    EXPECT_EQ(state.roleNote(), "هذا الدور مدير نظام — يملك كل الصلاحيات تلقائياً.");
    EXPECT_TRUE(state.isKeyTicked("journals.edit"));
    EXPECT_FALSE(state.keysEditable());
    // Protection of the administrator role covers its keys and its deletion, but not its name.
    EXPECT_TRUE(state.canRename());
    EXPECT_FALSE(state.canDelete());

    struct Case {
        int users;
        std::optional<std::string> note;
    };
    // The cases build on each other and must stay in this order: ali already holds role 4, and the
    // second pass adds sara, taking the holders from 1 to 2. The warning starts at the second
    // holder, because only then does an edit reach someone else.
    const Case cases[] = {{1, std::nullopt},
                          {2, "هذا الدور يحمله 2 مستخدمين — أي تعديل هنا يسري عليهم جميعاً. للتوسعة على واحد وحده: "
                              "«دور جديد» ← انسخ منه."}};
    for (const Case& c : cases) {
        if (c.users == 2) company.addUser("sara", 4);
        // The note's user count comes from the loaded roles, so the user just added is seen only
        // after this.
        state.reload();
        state.selectRole(4);
        EXPECT_EQ(state.roleNote(), c.note) << c.users;
        EXPECT_TRUE(state.isKeyTicked("pos.use"));
        EXPECT_FALSE(state.isKeyTicked("journals.edit"));
    }
}

TEST_F(UsersScreenStateTest, RolesAndGroupsOfModulesNotOfferedAreHiddenWhileNobodyHoldsThem) {
    // Copies the titles into strings, so the result stays valid when the group list passed in is a
    // temporary.
    const auto titles = [](const std::vector<PermissionGroupView>& groups) {
        std::vector<std::string> out;
        for (const auto& g : groups) out.emplace_back(g.title);
        return out;
    };
    const auto names = [](const UsersRolesState& s) {
        std::vector<std::string> out;
        for (const auto& r : s.roles()) out.push_back(r.name);
        return out;
    };
    // The unfiltered state proves that these names exist in the company; without it the absence
    // checks below could pass for a role that was never there.
    auto all = screen();
    EXPECT_TRUE(contains(names(all), "مدير فندق"));
    EXPECT_TRUE(contains(titles(all.permissionGroups()), "الفنادق"));

    auto noHotel = screen(administratorActor(), kNoHotel);
    for (const char* hotelRole : {"موظف استقبال", "كاشير فندق", "مشرف تدبير", "مراجع ليلي", "مدير فندق"})
        EXPECT_FALSE(contains(names(noHotel), hotelRole)) << hotelRole;
    EXPECT_TRUE(contains(names(noHotel), "مدير أملاك"));
    EXPECT_FALSE(contains(titles(noHotel.permissionGroups()), "الفنادق"));
    // One module can own more than one group: the hotel reports group has to disappear along with
    // the hotel group itself.
    EXPECT_FALSE(contains(titles(noHotel.permissionGroups()), "تقارير الفندق"));
    EXPECT_TRUE(contains(titles(noHotel.permissionGroups()), "الأبنية والأملاك"));
    // Groups keep the order of their first entry in the catalogue.
    const auto groups = titles(all.permissionGroups());
    EXPECT_EQ(groups.front(), std::string(permissionCatalogue().front().group));

    // A hotel role that a user still holds stays.
    company.addUser("nadia", 11);
    // Role 11 is مدير فندق, now held by nadia. Hiding is decided role by role, so this one returns
    // while the unheld مراجع ليلي stays hidden, although both belong to the same module.
    noHotel.reload();
    EXPECT_TRUE(contains(names(noHotel), "مدير فندق"));
    EXPECT_FALSE(contains(names(noHotel), "مراجع ليلي"));
}

TEST_F(UsersScreenStateTest, TickingWritesAtOnceAndARefusalKeepsTheOldState) {
    auto state = screen();
    state.selectRole(4);
    // An empty result means the tick was accepted and written; a refusal would come back as the
    // text to show.
    EXPECT_EQ(state.setKey("journals.view", true), std::nullopt);
    EXPECT_TRUE(state.isKeyTicked("journals.view"));
    // Reads through a separate service object, so the check covers the stored grant and not just
    // what the screen state remembers.
    EXPECT_EQ(UserRoleService(company.db).rolePermissionKeys(4).count("journals.view"), 1u);

    // Someone who lost the right meanwhile: refused by the service, the box stays as it was.
    UsersRolesState clerk(company.db, actorWith({"audit.view"}));
    // Loading and selecting work without the right to manage users; the refusal comes only when a
    // key is written.
    clerk.reload();
    clerk.selectRole(4);
    EXPECT_EQ(clerk.setKey("journals.view", false), std::string(kNoUsersManageRight));
    EXPECT_TRUE(clerk.isKeyTicked("journals.view"));
    EXPECT_EQ(UserRoleService(company.db).rolePermissionKeys(4).count("journals.view"), 1u);

    // The administrator role cannot be unticked.
    state.selectRole(1);
    // For the administrator role the call reports no error and still changes nothing, so an empty
    // result alone does not prove that a key was removed.
    EXPECT_EQ(state.setKey("journals.view", false), std::nullopt);
    EXPECT_TRUE(state.isKeyTicked("journals.view"));
}

TEST_F(UsersScreenStateTest, NewRenameAndDeleteRole) {
    auto state = screen();
    state.selectRole(4);
    // The dialog starts with the role selected on the screen as its copy source, here role 4.
    NewRoleState dialog(state.roles(), state.selectedRoleId());
    EXPECT_EQ(dialog.sourceItems().front(), "ابدأ فارغاً — بلا صلاحية");
    EXPECT_EQ(dialog.sourceItems().at(dialog.sourceIndex), "كاشير");
    // The name is trimmed before it is compared, so the spaces do not get it past the existing
    // role "محاسب". The refused create() gives no id and leaves its reason in error.
    dialog.name = "  محاسب ";
    EXPECT_EQ(dialog.create(state.gateway(), state.actor()), std::nullopt);
    EXPECT_EQ(dialog.error, "يوجد دور بهذا الاسم");
    dialog.name = "مدير فرع";
    // Entry 0 is the empty start, so roles begin at 1, in list order with the administrator first.
    dialog.sourceIndex = 1;  // the administrator role
    const auto id = dialog.create(state.gateway(), state.actor());
    ASSERT_TRUE(id);
    // Brings the new role into the screen's list and selects it; no separate reload() is needed.
    EXPECT_EQ(state.roleCreated(*id), std::nullopt);
    EXPECT_EQ(state.selectedRoleId(), *id);
    EXPECT_EQ(state.selectedRole()->name, "مدير فرع");
    EXPECT_EQ(state.roleItems().back(), "مدير فرع — لا أحد");  // a copy is no administrator role
    // The copy has the administrator's full set as keys of its own, one for each key in the
    // catalogue, without becoming an administrator role.
    EXPECT_EQ(state.selectedRoleKeys().size(), allPermissionKeys().size());

    // Rename: an empty name is refused and changes nothing.
    EXPECT_EQ(state.renameSelected("  "), "اسم الدور مطلوب");
    EXPECT_EQ(state.renameSelected("مدير الفرع"), std::nullopt);
    EXPECT_EQ(state.selectedRole()->name, "مدير الفرع");

    // Delete: an unused role asks to confirm; afterwards the first role is selected.
    EXPECT_EQ(state.deleteStep(), UsersRolesState::DeleteStep::confirm);
    EXPECT_EQ(state.deleteConfirmText(), "حذف الدور «مدير الفرع» وصلاحياته؟");
    EXPECT_EQ(state.deleteSelected(), std::nullopt);
    EXPECT_EQ(state.selectedRoleId(), 1);
    EXPECT_EQ(state.deleteStep(), UsersRolesState::DeleteStep::refuseAdministrator);
    // The deletion itself refuses as well, so the rule holds even when a caller skips
    // deleteStep().
    EXPECT_EQ(state.deleteSelected(), "لا يُحذف دور مدير النظام");

    // A role with users: move them first.
    company.addUser("ali", 3);
    company.addUser("sara", 3);
    state.reload();
    state.selectRole(3);
    EXPECT_EQ(state.deleteStep(), UsersRolesState::DeleteStep::moveUsersFirst);
    EXPECT_EQ(state.deleteDialogTitle(), "حذف الدور «أمين مستودع»");
    EXPECT_EQ(state.deleteDialogText(), "هذا الدور يحمله 2 مستخدماً. انقلهم إلى دور آخر ثم يُحذف.");
    const auto targets = state.moveTargets();
    // The role being deleted is left out of the targets, since its users cannot be moved to the
    // role that is about to go.
    EXPECT_TRUE(std::none_of(targets.begin(), targets.end(), [](const RoleSummary& r) { return r.id == 3; }));
    // Without a target, a held role is refused and stays in place; the next call passes role 4,
    // which moves both users and then deletes role 3.
    EXPECT_EQ(state.deleteSelected(), "الدور مُسنَد إلى 2 مستخدماً — انقلهم إلى دور آخر أولاً");
    EXPECT_EQ(state.deleteSelected(4), std::nullopt);
    EXPECT_EQ(state.roleById(3), nullptr);
    // Nobody held role 4 before in this test, so both holders are the moved users. The new count
    // is visible without a reload() here, so the deletion refreshes the list itself.
    EXPECT_EQ(state.roleById(4)->userCount, 2);
}

TEST_F(UsersScreenStateTest, UsersPanelTexts) {
    const auto ali = company.addUser("ali", 2);
    // The last argument makes sara a stopped user. Role 99 has no row, so her subtitle shows a
    // dash in place of the role name.
    const auto sara = company.addUser("sara", 99, false);  // a role deleted outside the screen
    company.db->execute("UPDATE users SET last_login = '2026-03-05T09:07:33.120' WHERE id = ?", {ali});
    // One grant and one denial: the badge counts both kinds, which gives 2.
    company.db->batch({{"INSERT INTO user_perms (user_id, perm, allowed) VALUES (?, 'pos.use', 1)", {ali}},
                       {"INSERT INTO user_perms (user_id, perm, allowed) VALUES (?, 'items.view', 0)", {ali}}});
    auto state = screen();
    EXPECT_EQ(state.usersTitle(), "المستخدمون (2)");  // admin and ali; sara is stopped
    const UserListRow& a = userRow(state, ali);
    const UserListRow& s = userRow(state, sara);
    EXPECT_EQ(UsersRolesState::userTitle(a), "الاسم ali (ali)");
    EXPECT_EQ(UsersRolesState::userSubtitle(a), "الدور: محاسب  ·  درجة السرية: 1");
    EXPECT_EQ(UsersRolesState::userSubtitle(s), "الدور: —  ·  درجة السرية: 1  ·  موقوف");
    // The stored time is cut to the minute and its T becomes a space: 2026-03-05T09:07:33.120 is
    // shown as 2026-03-05 09:07.
    EXPECT_EQ(UsersRolesState::lastLoginText(a), "2026-03-05 09:07");
    EXPECT_EQ(UsersRolesState::lastLoginText(s), "لم يدخل بعد");
    EXPECT_EQ(state.exceptionBadge(ali), "2 استثناء");
    EXPECT_EQ(state.exceptionBadge(sara), std::nullopt);
    EXPECT_EQ(UsersRolesState::historyTitle(a), "سجل عمله — الاسم ali");

    EXPECT_TRUE(state.canSeeHistory());
    // The right to manage users does not include the history; the next line adds audit.view, and
    // that opens it.
    EXPECT_FALSE(screen(actorWith({"users.manage"})).canSeeHistory());
    EXPECT_TRUE(screen(actorWith({"users.manage", "audit.view"})).canSeeHistory());
}

TEST_F(UsersScreenStateTest, UserEditDialogStartsSavesAndReportsInPlace) {
    auto screenState = screen();
    // Built without a user row, the state is for a new user; with a row, as further down, it edits
    // that user.
    UserEditState fresh(company.db, administratorActor(), screenState.roles());
    EXPECT_EQ(fresh.title(), "مستخدم جديد");
    EXPECT_EQ(fresh.roleId, 2);
    EXPECT_EQ(fresh.securityLevel, 1);
    EXPECT_TRUE(fresh.active);
    EXPECT_EQ(fresh.passwordHint(), std::nullopt);
    EXPECT_EQ(fresh.loadLists(), std::nullopt);
    EXPECT_TRUE(fresh.warehouses.visible());
    EXPECT_TRUE(fresh.cashBoxes.visible());
    EXPECT_TRUE(fresh.cashBoxesNote().has_value());

    struct Refusal {
        const char* username;
        const char* password;
        std::string error;
    };
    const Refusal refusals[] = {
        {"  ", "secret-1", "اسم المستخدم مطلوب"},
        {"noor", "", "كلمة المرور مطلوبة للمستخدم الجديد"},
        {"noor", "12345", std::string(kPasswordTooShortMessage)},
    };
    // Counted before the refused saves, so the comparison after them shows that none of them left
    // a row behind.
    const auto before = queryInt(*company.db, "SELECT COUNT(*) FROM users");
    for (const Refusal& r : refusals) {
        fresh.username = r.username;
        fresh.password = r.password;
        EXPECT_FALSE(fresh.save()) << r.error;
        EXPECT_EQ(fresh.error, r.error);
    }
    // A name already used fails at the database's rule.
    fresh.username = "admin";
    // Name and password now pass the dialog's own checks, so the save gets as far as the database.
    // Its error text is shown to the user behind a prefix, which is why it is searched for the
    // digest and the typed password.
    fresh.password = "secret-1";
    EXPECT_FALSE(fresh.save());
    EXPECT_TRUE(fresh.error->starts_with("تعذّر الحفظ: DbException: ")) << *fresh.error;
    EXPECT_EQ(fresh.error->find("pbkdf2"), std::string::npos) << "the digest must not reach the screen";
    EXPECT_EQ(fresh.error->find("secret-1"), std::string::npos);
    EXPECT_EQ(queryInt(*company.db, "SELECT COUNT(*) FROM users"), before);

    // The name is stored trimmed, as the query for 'noor' below relies on.
    fresh.username = " noor ";
    // Text that is not a number does not block the save; it is stored as a discount of 0.
    fresh.maxDiscountText = "x";
    // Toggled as 5 and then 3 but stored as "3,5": the saved list is in ascending order, whatever
    // the order of the clicks.
    fresh.warehouses.toggle(5);
    fresh.warehouses.toggle(3);
    fresh.costCenters.toggle(7);
    fresh.costCenters.toggle(7);  // the last chip taken off: "all" again
    EXPECT_TRUE(fresh.costCenters.allSelected());
    EXPECT_TRUE(fresh.save());
    EXPECT_EQ(fresh.error, std::nullopt);
    const Row row = company.db->query("SELECT * FROM users WHERE username = 'noor'").at(0);
    EXPECT_EQ(row.text("allowed_warehouses"), "3,5");
    // An empty list stands for all cost centers, not for none.
    EXPECT_EQ(row.text("allowed_cost_centers"), "");
    EXPECT_EQ(row["max_discount"], Value(0.0));
    EXPECT_EQ(row.text("role_id"), "2");

    // Editing: the row's values, a discount shown back as typed, and an empty password keeps the digest.
    company.db->execute("UPDATE users SET max_discount = 12.5 WHERE username = 'noor'");
    // The edit dialog starts from the screen's row, so the list must first pick up noor and the
    // discount just written.
    screenState.reload();
    // Points into the screen's user list, so screenState must not be reloaded while this pointer
    // is in use.
    const UserListRow* noor = nullptr;
    for (const auto& u : screenState.users())
        if (u.username == "noor") noor = &u;
    ASSERT_NE(noor, nullptr);
    UserEditState change(company.db, administratorActor(), screenState.roles(), *noor);
    EXPECT_EQ(change.title(), "تعديل مستخدم");
    EXPECT_EQ(change.passwordHint(), "اتركها فارغة لعدم التغيير");
    EXPECT_EQ(change.maxDiscountText, "12.5");
    EXPECT_TRUE(change.warehouses.isSelected(3));
    EXPECT_FALSE(change.warehouses.allSelected());
    // Above the upper limit: 150 is accepted and stored as 100.
    change.maxDiscountText = "150";
    EXPECT_TRUE(change.save());
    const Row after = company.db->query("SELECT * FROM users WHERE username = 'noor'").at(0);
    EXPECT_EQ(after.text("password_hash"), row.text("password_hash"));
    EXPECT_EQ(after["max_discount"], Value(100.0));
    // A manager who is no administrator reads the access refusal as it is.
    UserEditState promote(company.db, actorWith({"users.manage"}), screenState.roles(), *noor);
    // Role 1 is the administrator role. The actor may manage users, so it is this choice of role
    // that gets refused, and the message comes without the prefix put before database errors.
    promote.roleId = 1;
    EXPECT_FALSE(promote.save());
    EXPECT_EQ(promote.error, std::string(kAdministratorsOnlyMessage));

    // Without a database nothing loads and nothing is written.
    UserEditState offline(nullptr, administratorActor(), {});
    EXPECT_EQ(offline.loadLists(), std::string(kNoDatabaseMessage));
    // Both required fields are filled in, so neither of their messages can be the answer and the
    // missing database is what gets reported.
    offline.username = "x";
    offline.password = "secret-1";
    EXPECT_FALSE(offline.save());
    EXPECT_EQ(offline.error, std::string(kNoDatabaseMessage));
}

TEST_F(UsersScreenStateTest, CashBoxGroupIsAbsentWithoutActiveCashOrBankAccounts) {
    // In LIKE, _ stands for exactly one character and % for any number, so 1311 and 13105 match
    // while 131 itself does not. Only accounts below the two codes are switched off.
    company.db->execute("UPDATE accounts SET is_active = 0 WHERE code LIKE '131_%' OR code LIKE '132_%'");
    UserEditState state(company.db, administratorActor(), {});
    EXPECT_EQ(state.loadLists(), std::nullopt);
    EXPECT_FALSE(state.cashBoxes.visible());
    EXPECT_EQ(state.cashBoxesNote(), std::nullopt);
}

TEST_F(UsersScreenStateTest, PermissionExceptionsDialog) {
    const auto ali = company.addUser("ali", 4);  // كاشير: pos.use, not journals.view
    company.db->execute("UPDATE users SET max_discount = 12.5 WHERE id = ?", {ali});
    auto screenState = screen();
    const UserListRow row = userRow(screenState, ali);  // a copy: reload() below replaces the list
    UserPermissionsState dialog(company.db, administratorActor(), permissionsTargetFor(screenState, row));
    // Building the dialog reads nothing yet; it counts as loading until load() has run.
    EXPECT_TRUE(dialog.loading());
    EXPECT_EQ(dialog.load(), std::nullopt);
    EXPECT_FALSE(dialog.loading());
    EXPECT_EQ(dialog.title(), "صلاحيات الاسم ali (ali)");
    EXPECT_EQ(dialog.roleLine(), "الدور: كاشير — والاستثناءات أدناه تخصّ هذا المستخدم وحده ولا تمسّ زملاءه.");
    EXPECT_EQ(dialog.discountText(), "12.5");
    EXPECT_FALSE(dialog.canResetToRole());

    struct Step {
        const char* key;
        UserPermissionChoice choice;
        bool effective;
        // Tells what the role itself gives, so it stays the same whichever choice is made for the
        // user.
        const char* roleSegment;
    };
    // The steps run in order on one dialog. The second takes back the denial made by the first, so
    // of the four choices only journals.view and pos.reprint remain as exceptions.
    const Step steps[] = {
        {"pos.use", UserPermissionChoice::deny, false, "يمنحها الدور"},
        {"pos.use", UserPermissionChoice::followRole, true, "يمنحها الدور"},
        {"journals.view", UserPermissionChoice::grant, true, "لا يمنحها الدور"},
        {"pos.reprint", UserPermissionChoice::grant, true, "يمنحها الدور"},  // equal to the role, still kept
    };
    for (const Step& s : steps) {
        // Each choice is written at once; the dialog has no separate save step.
        EXPECT_EQ(dialog.choose(s.key, s.choice), std::nullopt);
        EXPECT_EQ(dialog.choiceOf(s.key), s.choice) << s.key;
        EXPECT_EQ(dialog.effective(s.key), s.effective) << s.key;
        EXPECT_EQ(dialog.roleSegmentText(s.key), s.roleSegment) << s.key;
    }
    EXPECT_TRUE(dialog.changed());
    // followRole leaves no row behind, so pos.use is missing here, while pos.reprint is kept
    // although the role grants it too.
    EXPECT_EQ(UserRoleService(company.db).userPermissionExceptions(ali),
              (std::map<std::string, bool>{{"journals.view", true}, {"pos.reprint", true}}));
    screenState.reload();
    EXPECT_EQ(screenState.exceptionBadge(ali), "2 استثناء");

    // The discount: stored clamped, the field keeps what was typed; an empty field is no cap.
    EXPECT_EQ(dialog.setDiscountText("150"), std::nullopt);
    EXPECT_EQ(dialog.discountText(), "150");
    EXPECT_EQ(queryDouble(*company.db, "SELECT max_discount FROM users WHERE id = ?", {ali}), 100.0);
    EXPECT_EQ(dialog.setDiscountText(""), std::nullopt);
    EXPECT_EQ(queryDouble(*company.db, "SELECT max_discount FROM users WHERE id = ?", {ali}), 0.0);

    // Offered now because two exceptions exist; before the first choice it was not.
    ASSERT_TRUE(dialog.canResetToRole());
    EXPECT_EQ(dialog.resetConfirmText(), "محو كل الاستثناءات وإعادته إلى دوره «كاشير»؟");
    EXPECT_EQ(dialog.resetToRole(), std::nullopt);
    EXPECT_TRUE(dialog.exceptions().empty());
    EXPECT_EQ(queryInt(*company.db, "SELECT COUNT(*) FROM user_perms WHERE user_id = ?", {ali}), 0);

    // Someone without the right: refused, nothing stored, the choice stays.
    UserPermissionsState clerk(company.db, actorWith({}), permissionsTargetFor(screenState, row));
    // Loading succeeds without any right, so the refusal below comes from the write alone.
    ASSERT_EQ(clerk.load(), std::nullopt);
    EXPECT_EQ(clerk.choose("pos.use", UserPermissionChoice::deny), std::string(kNoUsersManageRight));
    EXPECT_EQ(clerk.choiceOf("pos.use"), UserPermissionChoice::followRole);
    EXPECT_FALSE(clerk.changed());

    // A fresh dialog closed without a change answers false; an administrator user shows only the note.
    UserPermissionsState untouched(company.db, administratorActor(), permissionsTargetFor(screenState, row));
    untouched.load();
    EXPECT_FALSE(untouched.changed());
    const UserPermissionsTarget admin = permissionsTargetFor(screenState, userRow(screenState, 1));
    EXPECT_TRUE(admin.roleIsAdmin);
    // Stored before load() so that the dialog can find it: even with an exception on record, an
    // administrator user is not offered the reset.
    company.db->execute("INSERT INTO user_perms (user_id, perm, allowed) VALUES (1, 'pos.use', 0)");
    UserPermissionsState adminDialog(company.db, administratorActor(), admin);
    adminDialog.load();
    EXPECT_FALSE(adminDialog.canResetToRole());

    // Without a database the load fails with its message.
    EXPECT_EQ(UserPermissionsState(nullptr, administratorActor(), admin).load(), std::string(kNoDatabaseMessage));
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(UsersScreenTexts, EnglishInterfaceTranslatesRoleItemsAndComposedTexts) {
    // The language is shared by the whole process. It has to go back to Arabic before the test
    // ends, because the other tests compare Arabic texts.
    setUiLanguage("en");
    struct Case {
        std::string arabic;
        std::string english;
    };
    // Composed texts are translated around their variable parts: numbers carry over, and the role
    // name كاشير stays as it is inside the subtitle.
    const Case cases[] = {
        {"الدور: كاشير  ·  درجة السرية: 1  ·  موقوف", "Role: كاشير  ·  Clearance: 1  ·  stopped"},
        {"المستخدمون (3)", "Users (3)"},
        {"2 استثناء", "2 exceptions"},
        {"هذا الدور يحمله 2 مستخدماً. انقلهم إلى دور آخر ثم يُحذف.", "2 users hold this role. Move them to another role, then it is deleted."},
        {std::string(kLastAdministratorMessage),
         "The last active administrator can be neither stopped nor moved off the administrator role"},
    };
    for (const Case& c : cases) EXPECT_EQ(tr(c.arabic), c.english) << c.arabic;
    // The values are id, name, administrator flag and user count. The count picks the wording: 0
    // gives None, 1 gives "1 user", 3 gives "3 users".
    EXPECT_EQ(roleItemDisplayText({1, "مدير النظام", true, 1}), "System Administrator (all permissions) — 1 user");
    EXPECT_EQ(roleItemDisplayText({2, "محاسب", false, 0}), "Accountant — None");
    // A role name without a translation stays as written, and only the part after it changes
    // language.
    EXPECT_EQ(roleItemDisplayText({40, "مراجع داخلي", false, 3}), "مراجع داخلي — 3 users");
    // Every catalogue label and group title has its English text.
    for (const PermissionDef& def : permissionCatalogue()) {
        // A text that comes back unchanged is taken as untranslated, so an English text identical
        // to its source would fail too.
        EXPECT_NE(tr(def.label), std::string(def.label)) << def.key;
        EXPECT_NE(tr(def.group), std::string(def.group)) << def.group;
    }
    setUiLanguage("ar");
    EXPECT_EQ(roleItemDisplayText({2, "محاسب", false, 0}), "محاسب — لا أحد");
}

}  // namespace
}  // namespace tesvar
