/*
 * Runs the permission upgrade routines against a real database file in a temporary folder and
 * checks the rows they leave in role_perms and user_perms. Most tests seed roles and rows, hand
 * one routine to a shared runner, then read the tables back and compare them holder by holder. The
 * runner calls the routine twice and checks that seeded rows survive, so those tests only spell
 * out what should be new. Expected keys mostly come from the same catalogue functions the program
 * uses, so a catalogue change rarely needs an edit here. Throughout, a row with allowed 0 is a
 * decision and differs from having no row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "database/schema/permission_catalogue.h"
#include "database/schema/role_permissions.h"
#include "database/gateway/local_database.h"
#include "core/testing/temp_folder.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using Grant = std::tuple<std::int64_t, std::string, std::int64_t>;  // holder id, key, allowed
using Grants = std::set<Grant>;

// Drops order and repeats, so a key list can be compared with a set read back from the tables.
std::set<std::string> keysOf(const std::vector<std::string>& keys) { return {keys.begin(), keys.end()}; }

// The access tables as the company schema creates them.
class RoleUpgradeTest : public ::testing::Test {
protected:
    // Declared before db, because db's path is built from it. Members are destroyed in reverse
    // order, so the database object goes before the folder that holds its file.
    testing::TempFolder folder;
    LocalDatabase db{folder.file("company.db")};

    // Runs before each test on a new fixture, so no test sees another one's rows.
    void SetUp() override {
        db.open();
        db.execute("CREATE TABLE roles (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
                   "is_admin INTEGER NOT NULL DEFAULT 0, notes TEXT)");
        // The primary key allows one row per role and key, so a test seeds each pair once and a
        // routine must leave out or skip the pairs already there.
        db.execute("CREATE TABLE role_perms (role_id INTEGER NOT NULL, perm TEXT NOT NULL, "
                   "allowed INTEGER NOT NULL DEFAULT 1, PRIMARY KEY (role_id, perm))");
        db.execute("CREATE TABLE user_perms (user_id INTEGER NOT NULL, perm TEXT NOT NULL, "
                   "allowed INTEGER NOT NULL, PRIMARY KEY (user_id, perm))");
    }

    // The result of the insert is used by the tests as the new role's id. isAdmin is a Value, not
    // a bool, so that a test can store the flag as an integer, a real or a text.
    std::int64_t addRole(const std::string& name, Value isAdmin = 0) {
        return db.execute("INSERT INTO roles (name, is_admin) VALUES (?, ?)", {name, isAdmin});
    }
    // With allowed 0 this stores a denial, which the routines must keep; leaving the row out is
    // what they may fill in.
    void grant(std::int64_t role, const std::string& key, int allowed = 1) {
        db.execute("INSERT INTO role_perms (role_id, perm, allowed) VALUES (?, ?, ?)", {role, key, allowed});
    }
    // Has no default for allowed, since a user exception can go either way and each test must say
    // which.
    void except(std::int64_t user, const std::string& key, int allowed) {
        db.execute("INSERT INTO user_perms (user_id, perm, allowed) VALUES (?, ?, ?)", {user, key, allowed});
    }

    // Table and column names cannot be bound as parameters, so they are joined into the SQL; pass
    // only fixed names. Each row becomes a whole triple, so comparing two results also compares
    // the allowed values.
    Grants rows(const char* table, const char* holder) {
        Grants out;
        for (const auto& r : db.query(std::string("SELECT ") + holder + ", perm, allowed FROM " + table)) {
            out.emplace(r[holder].intValue(), r.text("perm"), r["allowed"].intValue());
        }
        return out;
    }
    Grants roleRows() { return rows("role_perms", "role_id"); }
    Grants userRows() { return rows("user_perms", "user_id"); }

    // Keys granted (allowed 1) to one holder.
    static std::set<std::string> allowedKeys(const Grants& grants, std::int64_t holder) {
        std::set<std::string> keys;
        for (const auto& [id, key, allowed] : grants) {
            if (id == holder && allowed == 1) keys.insert(key);
        }
        return keys;
    }
    // Unlike allowedKeys this keeps denials: at(key) gives 0 for a denied key and throws when
    // there is no row, and size() counts both kinds. The tables' primary keys mean no key is
    // overwritten in the map.
    static std::map<std::string, std::int64_t> rowsOf(const Grants& grants, std::int64_t holder) {
        std::map<std::string, std::int64_t> out;
        for (const auto& [id, key, allowed] : grants) {
            if (id == holder) out[key] = allowed;
        }
        return out;
    }

    // Runs the routine, checks that it kept every row that was there and that a second run adds nothing.
    void runKeepingRowsAndTwice(const std::function<void(DataGateway&)>& routine) {
        const auto rolesBefore = roleRows();
        const auto usersBefore = userRows();
        routine(db);
        const auto rolesAfter = roleRows();
        const auto usersAfter = userRows();
        // Looks for the full triple, so a row whose allowed went from 0 to 1 counts as changed
        // just like a deleted one. New rows are fine here; each test checks those itself.
        for (const auto& row : rolesBefore) EXPECT_TRUE(rolesAfter.contains(row)) << std::get<1>(row) << " was changed";
        for (const auto& row : usersBefore) EXPECT_TRUE(usersAfter.contains(row)) << std::get<1>(row) << " was changed";
        routine(db);
        // Equality, not inclusion: the second run may not add, drop or alter a row.
        EXPECT_EQ(roleRows(), rolesAfter) << "a second run changed role rows";
        EXPECT_EQ(userRows(), usersAfter) << "a second run changed user rows";
    }
};

TEST_F(RoleUpgradeTest, TopUpGivesEachRoleItsDefaultsByNameOrEveryKeyForAnAdministrator) {
    const auto all = keysOf(allPermissionKeys());
    // The lookup is dereferenced at once, so the names used here must remain ready-made roles.
    const auto accountant = keysOf(findDefaultRole("محاسب")->keys);
    const auto cashier = keysOf(findDefaultRole("كاشير")->keys);
    struct Case {
        const char* what;
        std::string name;
        Value isAdmin;
        std::set<std::string> expected;
    };
    // The flag alone makes an administrator: 1, "1", 1.0 and " 1 " give every key under different
    // names, while 0 under the administrator's name and the flag 2 give none. Otherwise the whole
    // name must match after trimming, where a no-break space and a tab count as padding. So the
    // padded cashier gets the cashier keys and the cashier name followed by another word gets
    // nothing.
    const std::vector<Case> cases = {
        {"administrator", "مدير النظام", 1, all},
        {"administrator flag as text", "مدير", "1", all},
        {"administrator flag as real", "إدارة", 1.0, all},
        {"administrator flag as padded text", "إدارة عليا", " 1 ", all},
        {"administrator name without the flag", "مدير النظام", 0, {}},
        {"flag 2 is not an administrator", "محاسب رئيسي", 2, {}},
        {"ready-made role", "محاسب", 0, accountant},
        {"name padded with spaces", "  كاشير  ", 0, cashier},
        {"name padded with a no-break space and a tab", "\u00A0كاشير\t", 0, cashier},
        {"unknown name", "دور مخصص", 0, {}},
        {"ready-made name inside a longer one", "كاشير فرع", 0, {}},
    };
    std::vector<std::int64_t> ids;
    // All roles exist before the single run, and ids[i] belongs to cases[i], so the keys of one
    // role leaking to another would show.
    for (const auto& c : cases) ids.push_back(addRole(c.name, c.isAdmin));
    runKeepingRowsAndTwice(grantDefaultRolePermissions);
    const auto after = roleRows();
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(allowedKeys(after, ids[i]), cases[i].expected) << cases[i].what;
}

TEST_F(RoleUpgradeTest, TopUpRestoresAMissingDefaultButLeavesDenialsAndExtraKeys) {
    const auto accountant = addRole("محاسب");
    grant(accountant, "journals.edit", 0);  // denied in the roles screen
    grant(accountant, "custom.extra");      // not a default of the role
    except(7, "journals.view", 0);          // a user exception is not the top-up's business
    const auto admin = addRole("مدير النظام", 1);
    // Being an administrator does not override a stored denial; the top-up must leave this row at
    // 0 too.
    grant(admin, "accounts.view", 0);

    runKeepingRowsAndTwice(grantDefaultRolePermissions);

    const auto roleGrants = rowsOf(roleRows(), accountant);
    EXPECT_EQ(roleGrants.at("journals.edit"), 0);
    EXPECT_EQ(roleGrants.at("custom.extra"), 1);
    // The denied journals.edit fills the place of one default key, so only custom.extra comes on
    // top: with 10 default keys there would be 11 rows.
    EXPECT_EQ(roleGrants.size(), findDefaultRole("محاسب")->keys.size() + 1);
    EXPECT_EQ(rowsOf(roleRows(), admin).at("accounts.view"), 0);
    EXPECT_EQ(rowsOf(roleRows(), admin).size(), allPermissionKeys().size());
    EXPECT_EQ(userRows(), (Grants{{7, "journals.view", 0}}));

    // A default key deleted later comes back at the next top-up.
    db.execute("DELETE FROM role_perms WHERE role_id = ? AND perm = 'journals.view'", {accountant});
    // The top-up cannot tell a deleted key from one never given, so only a row with allowed 0
    // keeps a default key away for good.
    grantDefaultRolePermissions(db);
    EXPECT_EQ(rowsOf(roleRows(), accountant).at("journals.view"), 1);
}

TEST_F(RoleUpgradeTest, TopUpSkipsAnInsertThatFailsAndGivesTheRest) {
    const auto cashier = addRole("كاشير");
    // The trigger aborts just the insert of pos.use. The routine has to survive that failure and
    // still store the other keys, so one statement inserting all keys together would not do.
    db.execute("CREATE TRIGGER refuse_pos BEFORE INSERT ON role_perms WHEN NEW.perm = 'pos.use' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_NO_THROW(grantDefaultRolePermissions(db));
    auto expected = keysOf(findDefaultRole("كاشير")->keys);
    expected.erase("pos.use");
    EXPECT_EQ(allowedKeys(roleRows(), cashier), expected);
}

TEST_F(RoleUpgradeTest, SplitGivesTheDetailedReportKeysWithTheHoldersOwnAllowedValue) {
    const auto stockRole = addRole("مخزن");
    grant(stockRole, "reports.stock");
    grant(stockRole, "rpt.stock", 0);  // already decided: stays denied
    const auto deniedRole = addRole("مراجع");
    grant(deniedRole, "reports.financial", 0);  // a role row that grants nothing brings nothing
    const auto bothRole = addRole("مدير فرع");
    grant(bothRole, "reports.financial");
    grant(bothRole, "reports.profit");
    except(3, "reports.profit", 0);
    except(4, "reports.financial", 1);
    except(4, "rpt.pnl", 0);  // the user's own decision on one detailed key stays

    runKeepingRowsAndTwice(splitReportPermissions);

    const auto roles = roleRows();
    // The role keeps its old reports.stock and gains the detailed group, except rpt.stock, which
    // was denied beforehand and so is not among the allowed keys.
    auto stockExpected = keysOf(stockReportGroup());
    stockExpected.erase("rpt.stock");
    stockExpected.insert("reports.stock");
    EXPECT_EQ(allowedKeys(roles, stockRole), stockExpected);
    EXPECT_EQ(rowsOf(roles, stockRole).at("rpt.stock"), 0);
    EXPECT_EQ(rowsOf(roles, deniedRole).size(), 1u);
    // Two seeded keys, 21 from the financial group and 4 from the profit group make 27 rows. The
    // sum holds only while the two groups share no key.
    EXPECT_EQ(rowsOf(roles, bothRole).size(), 2u + 21u + 4u);

    const auto users = userRows();
    const auto user3 = rowsOf(users, 3);
    EXPECT_EQ(user3.size(), 1u + 4u);
    // For a user a denial is carried over: reports.profit at 0 becomes four detailed rows at 0,
    // whereas the denied role above gained no row.
    for (const auto& key : profitReportGroup()) EXPECT_EQ(user3.at(key), 0) << key;
    const auto user4 = rowsOf(users, 4);
    // Two seeded rows plus 20 new ones: of the 21 financial keys, rpt.pnl was already decided and
    // is not written again.
    EXPECT_EQ(user4.size(), 2u + 20u);
    EXPECT_EQ(user4.at("rpt.pnl"), 0);
    EXPECT_EQ(user4.at("rpt.ledger"), 1);
}

// A role's grant is copied and its denial is not; a user's row is copied with its own value, 0 or
// 1. An inv.sale_return row that already exists wins for both.
TEST_F(RoleUpgradeTest, ReturnPermissionIsCopiedToSalesReturns) {
    const auto allowedRole = addRole("a");
    grant(allowedRole, "inv.return");
    const auto deniedRole = addRole("b");
    grant(deniedRole, "inv.return", 0);
    const auto decidedRole = addRole("c");
    grant(decidedRole, "inv.return");
    grant(decidedRole, "inv.sale_return", 0);
    except(1, "inv.return", 0);
    except(2, "inv.return", 1);
    except(3, "inv.return", 1);
    except(3, "inv.sale_return", 0);

    runKeepingRowsAndTwice(copyReturnPermission);

    const auto roles = roleRows();
    EXPECT_EQ(rowsOf(roles, allowedRole).at("inv.sale_return"), 1);
    EXPECT_FALSE(rowsOf(roles, deniedRole).contains("inv.sale_return"));
    EXPECT_EQ(rowsOf(roles, decidedRole).at("inv.sale_return"), 0);
    const auto users = userRows();
    EXPECT_EQ(rowsOf(users, 1).at("inv.sale_return"), 0);
    EXPECT_EQ(rowsOf(users, 2).at("inv.sale_return"), 1);
    EXPECT_EQ(rowsOf(users, 3).at("inv.sale_return"), 0);
}

TEST_F(RoleUpgradeTest, SalesDashboardGoesToEveryRoleWithoutADecisionOnIt) {
    const auto admin = addRole("مدير النظام", 1);
    const auto plain = addRole("دور");
    const auto denied = addRole("دور آخر");
    grant(denied, "dash.sales", 0);

    runKeepingRowsAndTwice(grantSalesDashboard);

    // Compares the whole table, so it also proves that no other key was written and that the
    // administrator got the row like any other role.
    EXPECT_EQ(roleRows(), (Grants{{admin, "dash.sales", 1}, {plain, "dash.sales", 1}, {denied, "dash.sales", 0}}));
}

// A failed insert of one key may be skipped, but a failed read must reach the caller, or an
// unreadable table would pass for one with nothing to upgrade.
TEST_F(RoleUpgradeTest, AFailingReadFailsEveryRoutine) {
    struct Case {
        const char* what;
        void (*routine)(DataGateway&);
    };
    const Case cases[] = {
        {"top-up", &grantDefaultRolePermissions},
        {"report split", &splitReportPermissions},
        {"return copy", &copyReturnPermission},
        {"sales dashboard", &grantSalesDashboard},
    };
    addRole("محاسب");
    db.execute("DROP TABLE role_perms");
    for (const auto& c : cases) EXPECT_THROW(c.routine(db), DbException) << c.what;
}

// Runs the four routines in a row on one role under their second names. The result must be the
// union of what each adds: the default keys, the profit group, the sales return key and the
// dashboard key, beside the two seeded ones.
TEST_F(RoleUpgradeTest, TheUsersAndRolesNamesRunTheSameRoutines) {
    const auto role = addRole("طبيب");
    grant(role, "inv.return");
    grant(role, "reports.profit");
    topUpDefaultRolePermissions(db);
    migrateReportPermissionKeys(db);
    migrateSaleReturnPermission(db);
    grantSalesDashboardToAllRoles(db);
    auto expected = keysOf(findDefaultRole("طبيب")->keys);
    for (const auto& key : profitReportGroup()) expected.insert(key);
    // Some of these may already be default keys; inserting into a set makes the overlap harmless.
    expected.insert({"inv.return", "reports.profit", "inv.sale_return", "dash.sales"});
    EXPECT_EQ(allowedKeys(roleRows(), role), expected);
}

}  // namespace
}  // namespace tesvar
