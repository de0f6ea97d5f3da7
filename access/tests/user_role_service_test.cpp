/*
 * Checks how UserRoleService stores roles, role permissions and per-user exceptions, and how it
 * combines them into effective permissions. The fixture fills a fresh company with three roles and
 * three users, and the service acts as an administrator with a catalogue of four keys. Tests
 * change data through the service and read it back through the service or with plain SQL where the
 * stored rows matter. For refusals, refusalOf turns the exception into its message and dump gives
 * the table content to compare before and after.
 */
#include <gtest/gtest.h>

#include <set>

#include "access/auth/signed_in_user.h"
#include "access/tests/access_test_schema.h"
#include "access/users/user_role_service.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

// Returns the message of the DbException thrown by the call. Another exception type, or none, is
// recorded as a failure, and a filler text is returned so that the test can go on. Handlers are
// tried in order, so the DbException one must stay first.
template <class F>
std::string refusalOf(F&& call) {
    try {
        call();
    } catch (const DbException& e) {
        return e.message();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception type: " << e.what();
        return "wrong type";
    }
    ADD_FAILURE() << "no refusal";
    return "none";
}

// Small and fixed, so the expected key sets can be written out in full and do not change when the
// program gains permissions.
const std::vector<std::string> kCatalogue = {"sales.view", "sales.edit", "journals.view", "users.manage"};

class UserRoleServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Role 1 has no permission rows because it is an administrator role. Role 2 has two grants
        // and a stored deny but no users; role 3 has two users but no permission rows. The tests
        // rely on these gaps.
        company.db->batch({
            {"INSERT INTO roles (id, name, is_admin, notes) VALUES (1, 'مدير النظام', 1, ''), (2, 'محاسب', 0, ''), "
             "(3, 'كاشير', 0, NULL)"},
            {"INSERT INTO role_perms (role_id, perm, allowed) VALUES (2, 'journals.view', 1), (2, 'sales.view', 1), "
             "(2, 'sales.edit', 0)"},
            {"INSERT INTO users (id, username, password_hash, role_id) VALUES (1, 'admin', 'x', 1), "
             "(2, 'ali', 'x', 3), (3, 'sara', 'x', 3)"},
        });
    }
    // Reads the single number of any query, so it also serves for one column such as allowed.
    std::int64_t count(const std::string& sql, const Args& args = {}) { return queryInt(*company.db, sql, args); }
    // The whole content of the access tables, to show that a refusal changed nothing.
    std::string dump() {
        // The fixed ORDER BY makes two dumps comparable as text. Of the users only id and role_id
        // are included, so a change in another user column would not show.
        std::string text;
        for (const char* sql : {"SELECT * FROM roles ORDER BY id", "SELECT * FROM role_perms ORDER BY role_id, perm",
                                "SELECT * FROM user_perms ORDER BY user_id, perm", "SELECT id, role_id FROM users ORDER BY id"}) {
            for (const Row& row : company.db->query(sql)) {
                for (const Value& v : row.values()) text += v.toText() + "|";
                text += "\n";
            }
        }
        return text;
    }

    testing::AccessCompany company;
    // Built from company.db, so company must stay declared above it. The generic lambda accepts
    // whatever arguments an audit entry has and drops them.
    UserRoleService service{company.db, UserRoleService::Options{.actor = administrator(), .catalogue = kCatalogue,
                                                                 .audit = [](auto...) {}}};

    // isAdmin alone gives the right to write; the permission set stays empty.
    static std::shared_ptr<const SignedInUser> administrator() {
        auto user = std::make_shared<SignedInUser>();
        user->id = 1;
        user->isAdmin = true;
        return user;
    }
};

TEST_F(UserRoleServiceTest, RefusesWithoutADatabase) {
    // The constructor itself refuses, so no service without a database ever exists.
    EXPECT_EQ(refusalOf([] { UserRoleService{nullptr}; }), kNoDatabaseMessage);
}

TEST_F(UserRoleServiceTest, ListsRolesWithTheirUserCountsAndGrantedKeysOnly) {
    // The last field is the number of users: role 2 has none and is still listed, with 0.
    const std::vector<RoleSummary> expected = {
        {1, "مدير النظام", true, 1}, {2, "محاسب", false, 0}, {3, "كاشير", false, 2}};
    EXPECT_EQ(service.listRoles(), expected);
    EXPECT_EQ(service.findRole(3), expected[2]);
    EXPECT_EQ(service.findRole(99), std::nullopt);
    // The row for sales.edit has allowed 0 and is left out.
    EXPECT_EQ(service.rolePermissionKeys(2), (std::set<std::string>{"journals.view", "sales.view"}));
    EXPECT_TRUE(service.rolePermissionKeys(1).empty());  // an administrator role holds its keys without rows
}

TEST_F(UserRoleServiceTest, RolePermissionsAreGrantedByARowAndTakenAwayByADenyRow) {
    service.setRolePermission(3, "sales.view", true);
    service.setRolePermission(3, "sales.view", true);  // already held: still one row
    EXPECT_EQ(count("SELECT COUNT(*) FROM role_perms WHERE role_id = 3"), 1);
    service.setRolePermission(2, "sales.edit", true);  // a stored deny becomes a grant
    EXPECT_EQ(service.rolePermissionKeys(2), (std::set<std::string>{"journals.view", "sales.edit", "sales.view"}));
    service.setRolePermission(2, "journals.view", false);
    // Role 2 has no row for users.manage. Writing a deny for it would make the row count below 4
    // instead of 3.
    service.setRolePermission(2, "users.manage", false);  // not held: nothing changes
    EXPECT_EQ(service.rolePermissionKeys(2), (std::set<std::string>{"sales.edit", "sales.view"}));
    // The taken-away key keeps its row, denied, so an upgrade top-up cannot bring it back.
    EXPECT_EQ(count("SELECT COUNT(*) FROM role_perms WHERE role_id = 2"), 3);
    EXPECT_EQ(count("SELECT allowed FROM role_perms WHERE role_id = 2 AND perm = 'journals.view'"), 0);
}

TEST_F(UserRoleServiceTest, EveryRefusalHasItsTextAndChangesNothing) {
    // Taken once for all cases: if one of them changed something, the later ones would fail as
    // well.
    const std::string before = dump();
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string message;
    };
    // The calls are stored and run only in the loop below. Names are compared after trimming, and
    // "\xC2\xA0" is a no-break space in UTF-8, which counts as a blank too. The 2 in the last
    // message is the number of users on role 3.
    const std::vector<Case> cases = {
        {"grant on unknown role", [&] { service.setRolePermission(99, "sales.view", true); }, "لا يوجد دور بهذا الرقم"},
        {"grant on admin role", [&] { service.setRolePermission(1, "sales.view", false); },
         "دور مدير النظام يملك كل الصلاحيات — لا تُعدَّل"},
        {"blank new name", [&] { service.createRole(" \t "); }, "اسم الدور مطلوب"},
        {"taken name with blanks", [&] { service.createRole("  محاسب  "); }, "يوجد دور بهذا الاسم"},
        {"taken name with no-break space", [&] { service.createRole("\xC2\xA0محاسب"); }, "يوجد دور بهذا الاسم"},
        {"copy from unknown role", [&] { service.createRole("مراجع", 99); }, "الدور المنسوخ عنه غير موجود"},
        {"rename unknown role", [&] { service.renameRole(99, "x"); }, "لا يوجد دور بهذا الرقم"},
        {"rename to another role's name", [&] { service.renameRole(3, "محاسب "); }, "يوجد دور بهذا الاسم"},
        {"rename to blank", [&] { service.renameRole(3, ""); }, "اسم الدور مطلوب"},
        {"move to unknown role", [&] { service.moveRoleUsers(3, 99); }, "الدور المنقول إليه غير موجود"},
        {"delete unknown role", [&] { service.deleteRole(99); }, "لا يوجد دور بهذا الرقم"},
        {"delete admin role", [&] { service.deleteRole(1); }, "لا يُحذف دور مدير النظام"},
        {"delete role with users", [&] { service.deleteRole(3); },
         "الدور مُسنَد إلى 2 مستخدماً — انقلهم إلى دور آخر أولاً"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusalOf(c.call), c.message) << c.name;
        EXPECT_EQ(dump(), before) << c.name;
    }
}

TEST_F(UserRoleServiceTest, NewRoleIsNeverAdministratorAndCopiesItsSourceKeys) {
    const std::int64_t plain = service.createRole("  مراجع  ");
    // The notes of a new role are an empty text, not NULL.
    EXPECT_EQ(company.db->query("SELECT name, is_admin, notes FROM roles WHERE id = ?", {plain}).at(0).values(),
              (std::vector<Value>{"مراجع", 0, ""}));
    EXPECT_TRUE(service.rolePermissionKeys(plain).empty());

    // Role 1 has no rows to copy, so the new role gets a grant for each key of the catalogue. It
    // ends up with the same keys today but stays an ordinary role that can be edited.
    const std::int64_t fromAdmin = service.createRole("مدير فرع", 1);
    EXPECT_FALSE(service.findRole(fromAdmin)->isAdmin);
    EXPECT_EQ(service.rolePermissionKeys(fromAdmin), std::set<std::string>(kCatalogue.begin(), kCatalogue.end()));

    const std::int64_t fromAccountant = service.createRole("محاسب 2", 2);
    EXPECT_EQ(service.rolePermissionKeys(fromAccountant), (std::set<std::string>{"journals.view", "sales.view"}));

    const std::int64_t fromEmpty = service.createRole("كاشير 2", 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM role_perms WHERE role_id = ?", {fromEmpty}), 0);
}

TEST_F(UserRoleServiceTest, RenameKeepsTheTrimmedNameAndAllowsTheRolesOwnName) {
    // The check for a taken name must leave out the role being renamed, or correcting its own name
    // would be refused.
    service.renameRole(2, "  محاسب  ");
    EXPECT_EQ(service.findRole(2)->name, "محاسب");
    service.renameRole(1, "المدير العام");  // administrator roles can be renamed too
    EXPECT_EQ(service.findRole(1)->name, "المدير العام");
    EXPECT_TRUE(service.findRole(1)->isAdmin);
}

TEST_F(UserRoleServiceTest, DeletingARoleNeedsItsUsersMovedFirstAndKeepsUserExceptions) {
    service.setUserPermission(2, "sales.view", UserPermissionChoice::deny);
    // Gives role 3 a permission row, so that its deletion has something to remove.
    service.setRolePermission(3, "sales.view", true);
    // Moving a role's users to the same role is accepted, moves nobody and returns 0.
    EXPECT_EQ(service.moveRoleUsers(3, 3), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE role_id = 3"), 2);
    // Returns how many users were moved. Only now is role 3 without users and can be deleted.
    EXPECT_EQ(service.moveRoleUsers(3, 2), 2);
    service.deleteRole(3);
    EXPECT_EQ(service.findRole(3), std::nullopt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM role_perms WHERE role_id = 3"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_perms WHERE user_id = 2"), 1);
    // An unknown source role gives 0, whereas an unknown target is refused.
    EXPECT_EQ(service.moveRoleUsers(3, 2), 0);  // nobody left on a deleted role
}

TEST_F(UserRoleServiceTest, UserExceptionsGrantDenyOrFollowTheRole) {
    service.setUserPermission(2, "sales.view", UserPermissionChoice::grant);
    service.setUserPermission(2, "journals.view", UserPermissionChoice::deny);
    service.setUserPermission(2, "journals.view", UserPermissionChoice::grant);  // replaced, not added
    service.setUserPermission(3, "users.manage", UserPermissionChoice::deny);
    // An exception equal to what the role gives anyway is still kept and counted.
    service.setUserPermission(1, "sales.view", UserPermissionChoice::grant);
    EXPECT_EQ(service.userPermissionExceptions(2), (std::map<std::string, bool>{{"journals.view", true}, {"sales.view", true}}));
    EXPECT_EQ(service.userPermissionExceptions(3), (std::map<std::string, bool>{{"users.manage", false}}));
    // Maps the user id to the number of exceptions. A user without any is missing from the map
    // rather than listed with 0, as user 2 is after the clearing below.
    EXPECT_EQ(service.userExceptionCounts(), (std::map<std::int64_t, std::int64_t>{{1, 1}, {2, 2}, {3, 1}}));

    // Following the role again removes the exception instead of storing a third state.
    service.setUserPermission(2, "sales.view", UserPermissionChoice::followRole);
    EXPECT_EQ(service.userPermissionExceptions(2), (std::map<std::string, bool>{{"journals.view", true}}));
    service.clearUserExceptions(2);
    EXPECT_TRUE(service.userPermissionExceptions(2).empty());
    EXPECT_EQ(service.userExceptionCounts(), (std::map<std::int64_t, std::int64_t>{{1, 1}, {3, 1}}));
}

TEST_F(UserRoleServiceTest, EffectivePermissionsFollowTheRoleExceptWhereTheUserHasAnException) {
    using Keys = std::set<std::string>;
    // The calls below pass administrator flag, role and user. The role is taken from the argument,
    // not from the user's row: users 2 and 3 are on role 3 in the data, yet are evaluated here
    // with role 2.
    service.setUserPermission(2, "sales.view", UserPermissionChoice::deny);
    service.setUserPermission(2, "users.manage", UserPermissionChoice::grant);
    service.setUserPermission(1, "sales.view", UserPermissionChoice::deny);
    // Role 2 grants journals.view and sales.view; its stored deny of sales.edit grants nothing.
    EXPECT_EQ(service.loadEffectivePermissions(false, 2, 3), (Keys{"journals.view", "sales.view"}));
    // Role 2 gives journals.view and sales.view; the deny removes sales.view and the grant adds
    // users.manage.
    EXPECT_EQ(service.loadEffectivePermissions(false, 2, 2), (Keys{"journals.view", "users.manage"}));
    // A user without a role holds only the keys granted to the user.
    EXPECT_EQ(service.loadEffectivePermissions(false, std::nullopt, 2), (Keys{"users.manage"}));
    // An administrator holds the whole catalogue; exceptions do not apply.
    EXPECT_EQ(service.loadEffectivePermissions(true, 1, 1), Keys(kCatalogue.begin(), kCatalogue.end()));
}

}  // namespace
}  // namespace tesvar
