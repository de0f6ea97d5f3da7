/*
 * Checks who may change users and roles through UserRoleService, and what each change stores and
 * audits. The method as builds a service for a given actor on the shared company database, and the
 * services made this way append to one audits list. A test lets an actor attempt a write, reads
 * the refusal text, empty when the write was accepted, and compares dumps of the tables to see
 * that a refused write left nothing behind. Users 1 and 2 are administrators, user 3 is an
 * ordinary user and user 4 manages users through role 2.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "access/auth/password_digest.h"
#include "access/auth/signed_in_user.h"
#include "access/tests/access_test_schema.h"
#include "access/users/user_role_service.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

// Who acts. An administrator; a user who may manage users but is no administrator (user 4); a clerk without
// the right; and nobody.
std::shared_ptr<const SignedInUser> actor(std::int64_t id, bool admin, bool manage) {
    auto user = std::make_shared<SignedInUser>();
    user->id = id;
    user->isAdmin = admin;
    if (manage) user->permissions.insert("users.manage");
    return user;
}
// The ids match the users inserted in SetUp, so a rule about one's own account can tell it from
// others. Tests compare these pointers to know who is acting, so reuse them instead of building
// equal ones.
const auto kAdmin = actor(1, true, false);
const auto kManager = actor(4, false, true);
const auto kClerk = actor(3, false, false);

// Owns its texts: the audit callback receives string views, which need not stay valid after the
// call.
struct AuditRow {
    std::string action, entity;
    std::optional<std::int64_t> entityId;
    std::string details;
    std::optional<std::int64_t> userId;
};

// The members are public because the case lambdas call edit through a reference to this class;
// from a test class derived from it, protected access would not allow that.
class UsersAccessRulesTest : public ::testing::Test {
public:
    void SetUp() override {
        // Two administrators, so that one can be stopped or demoted before the rule about the last
        // one applies. Both have a recovery code, the other two users have none. The hashes are
        // plain markers, so an unwanted change is easy to see.
        company.db->batch({
            {"INSERT INTO roles (id, name, is_admin, notes) VALUES (1, 'مدير النظام', 1, ''), (2, 'محاسب', 0, ''), "
             "(3, 'كاشير', 0, '')"},
            {"INSERT INTO role_perms (role_id, perm, allowed) VALUES (2, 'users.manage', 1)"},
            {"INSERT INTO users (id, username, password_hash, role_id, is_active, recovery_hash) VALUES "
             "(1, 'admin', 'h-admin', 1, 1, 'rc-admin'), (2, 'boss', 'h-boss', 1, 1, 'rc-boss'), "
             "(3, 'ali', 'h-ali', 3, 1, NULL), (4, 'mona', 'h-mona', 2, 1, NULL)"},
        });
    }
    // Each call makes a new service for the actor, and a null actor stands for nobody signed in.
    // The callback captures this fixture, so a service must not outlive it.
    UserRoleService as(std::shared_ptr<const SignedInUser> who) {
        return UserRoleService(company.db, UserRoleService::Options{
                                               .actor = std::move(who),
                                               .catalogue = {"sales.view", "users.manage", "pos.discount"},
                                               .audit = [this](std::string_view action, std::string_view entity,
                                                               std::optional<std::int64_t> id, std::string_view details,
                                                               std::optional<std::int64_t> userId) {
                                                   audits.push_back({std::string(action), std::string(entity), id,
                                                                     std::string(details), userId});
                                               }});
    }
    // An edit of an existing user that changes nothing but what the case sets.
    UserInput edit(std::int64_t id) {
        // The id is unique, so the loop runs at most once. Full name, password, discount cap and
        // scope lists are not read from the row; a test that depends on one of them sets it. An
        // empty password means that the stored digest is kept.
        for (const Row& row : company.db->query("SELECT * FROM users WHERE id = ?", {id})) {
            UserInput in;
            in.id = id;
            in.username = row.text("username");
            in.roleId = valueToIntOrZero(row["role_id"]);
            in.securityLevel = valueToIntOrZero(row["security_level"]);
            in.active = valueToIntOrZero(row["is_active"]) != 0;
            return in;
        }
        ADD_FAILURE() << "no user " << id;
        return {};
    }
    std::string dump() {
        std::string text;
        // Users are dumped with all columns, so a changed digest, recovery code or active flag
        // shows up as well.
        for (const char* sql : {"SELECT * FROM roles ORDER BY id", "SELECT * FROM role_perms ORDER BY role_id, perm",
                                "SELECT * FROM user_perms ORDER BY user_id, perm", "SELECT * FROM users ORDER BY id"}) {
            for (const Row& row : company.db->query(sql)) {
                for (const Value& v : row.values()) text += v.toText() + "|";
                text += "\n";
            }
        }
        return text;
    }
    // An empty result means that the call went through. Only DbException is caught; another
    // exception leaves the helper and fails the test.
    std::string refusal(const std::function<void()>& call) {
        try {
            call();
        } catch (const DbException& e) {
            return e.message();
        }
        return "";
    }

    testing::AccessCompany company;
    std::vector<AuditRow> audits;
};

TEST_F(UsersAccessRulesTest, EveryWriteIsRefusedWithoutTheUsersManageRight) {
    const std::string before = dump();
    for (const auto& who : {kClerk, std::shared_ptr<const SignedInUser>()}) {
        UserRoleService s = as(who);
        // The last entry saves user 3 unchanged and is still refused: the right is asked for
        // whether or not there is anything to change.
        const std::vector<std::pair<const char*, std::function<void()>>> writes = {
            {"grant", [&] { s.setRolePermission(3, "sales.view", true); }},
            {"revoke", [&] { s.setRolePermission(2, "users.manage", false); }},
            {"create role", [&] { s.createRole("مراجع"); }},
            {"rename role", [&] { s.renameRole(3, "بائع"); }},
            {"move users", [&] { s.moveRoleUsers(3, 2); }},
            {"delete role", [&] { s.deleteRole(3); }},
            {"user exception", [&] { s.setUserPermission(3, "sales.view", UserPermissionChoice::grant); }},
            {"clear exceptions", [&] { s.clearUserExceptions(3); }},
            {"discount cap", [&] { s.setUserMaxDiscount(3, 10); }},
            {"save user", [&] { s.saveUser(edit(3)); }},
        };
        for (const auto& [name, call] : writes) EXPECT_EQ(refusal(call), kNoUsersManageRight) << name;
    }
    // One dump covers both actors and all their attempts.
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(audits.empty());
}

TEST_F(UsersAccessRulesTest, OnlyAnAdministratorTouchesAdministratorsAndTheirRole) {
    // Each case fills either input or call and leaves the other empty; the loop picks the one that
    // is set. An empty expected text means that the write is accepted, which is the default for an
    // administrator.
    struct Case {
        const char* name;
        std::function<UserInput(UsersAccessRulesTest&)> input;  // a user save, or
        std::function<void(UserRoleService&)> call;             // another write
        std::string managerGets;                                 // what a non-administrator manager reads
        std::string adminGets = "";                              // what an administrator reads
    };
    // Moving all administrators away is refused to both actors, but with different texts: the
    // manager is stopped by the rule about administrators before the one about the last of them is
    // reached. User 3 is no administrator, yet a manager may not set that user's password.
    const std::vector<Case> cases = {
        {"give a user the administrator role", [](auto& t) { auto in = t.edit(3); in.roleId = 1; return in; }, {},
         std::string(kAdministratorsOnlyMessage)},
        {"take the administrator role away", [](auto& t) { auto in = t.edit(2); in.roleId = 3; return in; }, {},
         std::string(kAdministratorsOnlyMessage)},
        {"stop an administrator", [](auto& t) { auto in = t.edit(2); in.active = false; return in; }, {},
         std::string(kAdministratorsOnlyMessage)},
        {"rename an administrator", [](auto& t) { auto in = t.edit(2); in.fullName = "x"; return in; }, {},
         std::string(kAdministratorsOnlyMessage)},
        {"new user in the administrator role",
         [](auto&) { UserInput in; in.username = "new"; in.password = "secret-1"; in.roleId = 1; return in; }, {},
         std::string(kAdministratorsOnlyMessage)},
        {"set another user's password", [](auto& t) { auto in = t.edit(3); in.password = "secret-2"; return in; }, {},
         std::string(kOthersPasswordMessage)},
        {"move the administrators off their role", {}, [](UserRoleService& s) { s.moveRoleUsers(1, 2); },
         std::string(kAdministratorsOnlyMessage), std::string(kLastAdministratorMessage)},
        {"move users onto the administrator role", {}, [](UserRoleService& s) { s.moveRoleUsers(3, 1); },
         std::string(kAdministratorsOnlyMessage)},
        {"exception of an administrator", {},
         [](UserRoleService& s) { s.setUserPermission(2, "sales.view", UserPermissionChoice::deny); },
         std::string(kAdministratorsOnlyMessage)},
        {"clear an administrator's exceptions", {}, [](UserRoleService& s) { s.clearUserExceptions(2); },
         std::string(kAdministratorsOnlyMessage)},
        {"discount cap of an administrator", {}, [](UserRoleService& s) { s.setUserMaxDiscount(2, 5); },
         std::string(kAdministratorsOnlyMessage)},
        // What a manager may do.
        {"edit an ordinary user", [](auto& t) { auto in = t.edit(3); in.fullName = "علي"; return in; }, {}, ""},
        {"change one's own password", [](auto& t) { auto in = t.edit(4); in.password = "mine-123"; return in; }, {}, ""},
        {"new ordinary user", [](auto&) { UserInput in; in.username = "new"; in.password = "secret-1"; in.roleId = 3; return in; },
         {}, ""},
        {"exception of an ordinary user", {},
         [](UserRoleService& s) { s.setUserPermission(3, "sales.view", UserPermissionChoice::grant); }, ""},
    };
    for (const Case& c : cases) {
        // Fresh data for each case: the same change made by the manager, then by an administrator.
        for (const auto& who : {kManager, kAdmin}) {
            // Written straight to the database, past the rules under test. Deleting the ids above
            // 4 removes the user "new", whose name the next round needs again. Digests and
            // recovery codes are not restored, which is why the dump is taken anew after this
            // step.
            company.db->batch({{"DELETE FROM users WHERE id > 4"}, {"DELETE FROM user_perms"},
                               {"UPDATE users SET role_id = 1, is_active = 1 WHERE id IN (1, 2)"},
                               {"UPDATE users SET role_id = 3, full_name = '' WHERE id = 3"},
                               {"UPDATE users SET role_id = 2 WHERE id = 4"}});
            const std::string before = dump();
            UserRoleService s = as(who);
            const std::string got = refusal([&] {
                // The input is built here and not earlier, because edit must read the rows as they
                // are after the reset.
                if (c.input) s.saveUser(c.input(*this));
                else c.call(s);
            });
            EXPECT_EQ(got, who == kManager ? c.managerGets : c.adminGets) << c.name << (who == kAdmin ? " (admin)" : "");
            // Only a refusal has to leave the tables untouched; an accepted case is expected to
            // change them.
            if (!got.empty()) EXPECT_EQ(dump(), before) << c.name;
        }
    }
}

TEST_F(UsersAccessRulesTest, TheLastActiveAdministratorCanNeitherBeStoppedNorDemoted) {
    UserRoleService admin = as(kAdmin);
    // Two administrators: one of them may go.
    auto stopBoss = edit(2);
    stopBoss.active = false;
    admin.saveUser(stopBoss);
    // User 1 is now the only active administrator, and the three attempts below must leave this
    // state as it is.
    const std::string before = dump();
    auto stopSelf = edit(1);
    stopSelf.active = false;
    EXPECT_EQ(refusal([&] { admin.saveUser(stopSelf); }), kLastAdministratorMessage);
    // Demoting is a separate case from stopping: the account stays active but no longer
    // administers.
    auto demoteSelf = edit(1);
    demoteSelf.roleId = 2;
    EXPECT_EQ(refusal([&] { admin.saveUser(demoteSelf); }), kLastAdministratorMessage);
    EXPECT_EQ(refusal([&] { admin.moveRoleUsers(1, 2); }), kLastAdministratorMessage);
    EXPECT_EQ(dump(), before);
    // A stopped administrator does not count, and stays editable.
    auto renameBoss = edit(2);
    renameBoss.fullName = "المدير السابق";
    // Only one active administrator exists at this point, but saving a stopped one takes nobody
    // away, so it is accepted.
    admin.saveUser(renameBoss);
    // With a second active administrator again, the move of the whole role still leaves nobody: refused.
    company.db->execute("UPDATE users SET is_active = 1 WHERE id = 2");
    // Two active administrators do not help here, since both are on role 1 and would leave it
    // together.
    EXPECT_EQ(refusal([&] { admin.moveRoleUsers(1, 2); }), kLastAdministratorMessage);
    // A second administrator role keeps the company administered.
    company.db->batch({{"INSERT INTO roles (id, name, is_admin) VALUES (9, 'مدير فرع', 1)"},
                       {"INSERT INTO users (id, username, password_hash, role_id) VALUES (9, 'zaid', 'h', 9)"}});
    // User 9 remains as an administrator through role 9. The insert does not name is_active, so
    // this relies on the column's default being active. The result counts users 1 and 2.
    EXPECT_EQ(admin.moveRoleUsers(1, 2), 2);
}

TEST_F(UsersAccessRulesTest, AnAdministratorLeavingAdministrationLosesTheRecoveryCode) {
    struct Case {
        const char* name;
        std::function<void(UserInput&)> change;
        // Whether the recovery code must be gone after the save.
        bool cleared;
    };
    const std::vector<Case> cases = {
        {"stopped", [](UserInput& in) { in.active = false; }, true},
        {"moved to another role", [](UserInput& in) { in.roleId = 3; }, true},
        {"renamed only", [](UserInput& in) { in.fullName = "مدير"; }, false},
    };
    for (const Case& c : cases) {
        // Puts user 2 back as an active administrator with a code; otherwise the second case would
        // start from a stopped user without one.
        company.db->execute("UPDATE users SET role_id = 1, is_active = 1, recovery_hash = 'rc-boss' WHERE id = 2");
        auto in = edit(2);
        c.change(in);
        as(kAdmin).saveUser(in);
        // Cleared means NULL, not an empty text.
        EXPECT_EQ(queryScalar(*company.db, "SELECT recovery_hash FROM users WHERE id = 2")->isNull(), c.cleared) << c.name;
        // The code of the other administrator must survive, so the clearing may touch only the
        // saved user.
        EXPECT_EQ(queryScalar(*company.db, "SELECT recovery_hash FROM users WHERE id = 1")->toText(), "rc-admin") << c.name;
    }
    // Moving a whole administrator role away clears its users' codes.
    company.db->batch({{"INSERT INTO roles (id, name, is_admin) VALUES (9, 'مدير فرع', 1)"},
                       {"UPDATE users SET role_id = 9, recovery_hash = 'rc-boss' WHERE id = 2"}});
    // Role 9 is an administrator role and role 3 is not, so the move ends administration for user
    // 2. User 1 remains, so the rule about the last administrator does not stop it.
    as(kAdmin).moveRoleUsers(9, 3);
    EXPECT_TRUE(queryScalar(*company.db, "SELECT recovery_hash FROM users WHERE id = 2")->isNull());
}

TEST_F(UsersAccessRulesTest, PasswordsNeedSixCharactersAndAreStoredOnlyAsADigest) {
    struct Case {
        const char* password;
        bool accepted;
    };
    // Characters, not bytes: five Arabic letters are ten bytes and still too short.
    const std::vector<Case> cases = {{"12345", false}, {"كلمةس", false}, {" 1234", false}, {"123456", true},
                                     {"كلماتي", true}};
    std::int64_t n = 0;
    for (const Case& c : cases) {
        UserInput in;
        // Each case has its own name, u1 to u5, so the lookup below can find only the row of that
        // case.
        in.username = "u" + std::to_string(++n);
        in.password = c.password;
        in.roleId = 3;
        const std::string got = refusal([&] { as(kAdmin).saveUser(in); });
        EXPECT_EQ(got, c.accepted ? "" : std::string(kPasswordTooShortMessage)) << c.password;
        // Without a matching row the result is empty: a refused password must not leave a user
        // behind.
        const auto stored = queryScalar(*company.db, "SELECT password_hash FROM users WHERE username = ?", {in.username});
        EXPECT_EQ(stored.has_value(), c.accepted) << c.password;
        if (stored) EXPECT_TRUE(verifyPassword(stored->toText(), c.password)) << c.password;
    }
    // A short new password of an existing user is refused as well; an empty one keeps the old digest.
    auto in = edit(3);
    in.password = "abc";
    EXPECT_EQ(refusal([&] { as(kAdmin).saveUser(in); }), kPasswordTooShortMessage);
    in.password.clear();
    as(kAdmin).saveUser(in);
    // The marker from SetUp is still there, so neither the refused nor the empty password was
    // turned into a digest.
    EXPECT_EQ(queryScalar(*company.db, "SELECT password_hash FROM users WHERE id = 3")->toText(), "h-ali");
}

TEST_F(UsersAccessRulesTest, EveryChangeLeavesOneAuditRowWithoutSecrets) {
    UserRoleService admin = as(kAdmin);
    // Contains a part that occurs nowhere else, so finding "Top-Secret" in an audit text can only
    // mean that a password leaked into it. The changed password contains it too.
    const std::string password = "Top-Secret-9";
    UserInput fresh;
    fresh.username = "  sami ";
    fresh.password = password;
    fresh.roleId = 3;
    const std::int64_t sami = admin.saveUser(fresh);
    auto change = edit(sami);
    change.password = password + "x";
    admin.saveUser(change);
    const std::int64_t role = admin.createRole("مراجع", 2);
    admin.setRolePermission(role, "sales.view", true);
    admin.setRolePermission(role, "sales.view", false);
    admin.renameRole(role, "مدقق");
    admin.setUserPermission(sami, "sales.view", UserPermissionChoice::deny);
    admin.clearUserExceptions(sami);
    // The cap is limited to 100, so 150 is stored as 100 and the next call finds nothing to
    // change.
    admin.setUserMaxDiscount(sami, 150);
    admin.setUserMaxDiscount(sami, 100);  // the same stored value: no change, no row
    // Takes the users of role 3, sami among them, to the new role and back. The way back is needed
    // because a role with users cannot be deleted.
    admin.moveRoleUsers(3, role);
    admin.moveRoleUsers(role, 3);
    admin.deleteRole(role);

    // Thirteen calls give twelve entries, as the repeated cap writes none. Exceptions and caps are
    // recorded under users, moves of users under roles.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"create", "users"}, {"update", "users"}, {"create", "roles"}, {"update", "roles"}, {"update", "roles"},
        {"update", "roles"}, {"update", "users"}, {"update", "users"}, {"update", "users"}, {"update", "roles"},
        {"update", "roles"}, {"delete", "roles"}};
    // Must stop the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(audits.size(), expected.size());
    const std::string digest = queryScalar(*company.db, "SELECT password_hash FROM users WHERE id = ?", {sami})->toText();
    for (std::size_t i = 0; i < audits.size(); ++i) {
        EXPECT_EQ(std::make_pair(audits[i].action, audits[i].entity), expected[i]) << i;
        EXPECT_EQ(audits[i].userId, 1) << i;
        EXPECT_EQ(audits[i].details.find("Top-Secret"), std::string::npos) << audits[i].details;
        // Searching for the first 20 characters also finds a digest that was cut short.
        EXPECT_EQ(audits[i].details.find(digest.substr(0, 20)), std::string::npos) << audits[i].details;
    }
    EXPECT_EQ(audits[0].entityId, sami);
    // The entry says that the password changed, without giving any value.
    EXPECT_NE(audits[1].details.find("password changed"), std::string::npos);
    // A refused change writes no row.
    audits.clear();
    // A non-empty text shows that the call was really refused; otherwise the empty list below
    // would prove nothing.
    EXPECT_FALSE(refusal([&] { as(kClerk).createRole("x"); }).empty());
    EXPECT_TRUE(audits.empty());
}

TEST_F(UsersAccessRulesTest, SavedUsersKeepTrimmedNamesClampedCapsAndTheirOwnScopes) {
    UserRoleService admin = as(kAdmin);
    UserInput in;
    in.username = "  noor  ";
    in.fullName = " نور ";
    // The blanks belong to the password and are kept, unlike those around the two names.
    in.password = " pass word ";
    in.roleId = 3;
    in.maxDiscount = 150;
    // A set iterates in ascending order, so {12, 3} is stored as "3,12".
    in.warehouses = std::set<std::int64_t>{12, 3};
    const std::int64_t id = admin.saveUser(in);
    const Row row = company.db->query("SELECT * FROM users WHERE id = ?", {id}).at(0);
    EXPECT_EQ(row.text("username"), "noor");
    EXPECT_EQ(row.text("full_name"), "نور");
    EXPECT_TRUE(verifyPassword(row.text("password_hash"), " pass word "));  // the password as typed
    // The input names no branch, and the user is stored with branch 1.
    EXPECT_EQ(row.text("branch_id"), "1");
    EXPECT_EQ(row["max_discount"], Value(100.0));
    EXPECT_EQ(row.text("allowed_warehouses"), "3,12");
    // A scope that was not set is stored as an empty text, which sign-in reads as no limit.
    EXPECT_EQ(row.text("allowed_cost_centers"), "");

    // A stored list without a usable id restricts to nothing; saving the user keeps it so.
    company.db->execute("UPDATE users SET allowed_cash_boxes = 'x' WHERE id = ?", {id});
    auto change = edit(id);
    // edit does not read the scope lists, so the stored one is parsed here; without this line the
    // save would pass on no limit instead of an empty set.
    change.cashBoxes = parseIdSet("x");
    change.maxDiscount = -5;
    admin.saveUser(change);
    // The empty set must not be written as an empty text, because that would lift the restriction
    // altogether.
    EXPECT_EQ(queryScalar(*company.db, "SELECT allowed_cash_boxes FROM users WHERE id = ?", {id})->toText(), "x");
    // A negative cap is raised to 0, as 150 was lowered to 100 above.
    EXPECT_EQ(queryDouble(*company.db, "SELECT max_discount FROM users WHERE id = ?", {id}), 0.0);

    // A name another user has fails at the database's rule and writes nothing.
    auto duplicate = edit(id);
    duplicate.username = "ali";
    const std::string before = dump();
    EXPECT_THROW(admin.saveUser(duplicate), DbException);
    EXPECT_EQ(dump(), before);
}

}  // namespace
}  // namespace tesvar
