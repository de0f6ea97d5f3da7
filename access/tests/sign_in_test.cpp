/*
 * Runs sign-in attempts through SignInService against a test database and checks the answer, the
 * user left in the UserSession, the audit entries and the stored rows. An attempt answers nullopt
 * on success and a message otherwise. Time comes from the fixture's now, so a test moves it
 * forward to let a lock run out without waiting. The audits list grows with the attempts made on
 * the shared service, so a test clears it before it counts afresh. Failure counts live in the
 * settings under a key made from the name, which is why a name without a user can have one too.
 */
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "access/auth/internal/auth_support.h"
#include "access/auth/password_digest.h"
#include "access/auth/password_rule.h"
#include "access/auth/sign_in.h"
#include "database/schema/permission_catalogue.h"
#include "access/permissions/permission_check.h"
#include "access/tests/auth_test_support.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// One salted digest for every user of these tests: each derivation costs a noticeable fraction of a second.
const std::string& storedPassword() {
    // Computed at the first call and then handed out unchanged. The salt gives each new digest a
    // different text, so comparing a password_hash column with this value works only because it is
    // the very string that was stored.
    static const std::string stored = passwordDigest("s3cret pass");
    return stored;
}

class SignInTest : public ::testing::Test, public testing::AuthFixture {
protected:
    UserSession session;
    // The service is built from db and session. db comes from a base class and session is declared
    // above, so both exist before this initializer runs; keep that order.
    SignInService service{&db, session, {auditCallback(), clock()}};

    std::int64_t cashierRole = 0;
    std::int64_t cashier = 0;

    // The role goes in first because the permission rows and the user need its id. Together the
    // role rows and the user's exceptions cover a plain grant, a denied row, a grant taken away
    // and a key added.
    void SetUp() override {
        cashierRole = addRole("كاشير", 0);
        for (const char* key : {"inv.sale.view", "inv.delete", "rpt.pnl", "pos.use"}) {
            db.execute("INSERT INTO role_perms (role_id, perm, allowed) VALUES (?, ?, 1)", {cashierRole, key});
        }
        // A row with allowed 0 grants nothing.
        db.execute("INSERT INTO role_perms (role_id, perm, allowed) VALUES (?, 'accounts.edit', 0)", {cashierRole});
        cashier = addUser("cashier", storedPassword(), cashierRole);
        // Three ways a scope list is read: '3, 5,x' keeps 3 and 5 and drops the part that is no
        // number, '1311' is a single id, and an empty text means no limit.
        db.execute("UPDATE users SET full_name = 'أمل', branch_id = 4, security_level = 2, max_discount = 12.5, "
                   "allowed_warehouses = '3, 5,x', allowed_cash_boxes = '1311', allowed_cost_centers = '' "
                   "WHERE id = ?",
                   {cashier});
        // An exception wins over the role: this row removes inv.delete although the role grants
        // it, the next adds journals.edit, which the role lacks.
        db.execute("INSERT INTO user_perms (user_id, perm, allowed) VALUES (?, 'inv.delete', 0)", {cashier});
        db.execute("INSERT INTO user_perms (user_id, perm, allowed) VALUES (?, 'journals.edit', 1)", {cashier});
    }

    // The count is stored as JSON with the number under "n". nullopt means that no setting exists,
    // which is what a successful sign-in must leave; a stored 0 would not pass for it.
    std::optional<std::int64_t> failureCount(const std::string& name) {
        const auto v = setting(signInFailureKey(name));
        if (!v) return std::nullopt;
        return nlohmann::json::parse(*v).at("n").get<std::int64_t>();
    }
};

TEST_F(SignInTest, FillsTheUserWithEffectivePermissionsScopesAndStamps) {
    // Blanks around the name are dropped before the lookup.
    EXPECT_EQ(service.signIn("  cashier  ", "s3cret pass"), std::nullopt);

    const auto user = session.user();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->id, cashier);
    EXPECT_EQ(user->username, "cashier");
    EXPECT_EQ(user->fullName, "أمل");
    EXPECT_EQ(user->roleName, "كاشير");
    EXPECT_FALSE(user->isAdmin);
    EXPECT_EQ(user->securityLevel, 2);
    EXPECT_DOUBLE_EQ(user->maxDiscount, 12.5);
    EXPECT_EQ(user->branchId, 4);
    // Role grants, minus the user's denial, plus the user's own grant.
    EXPECT_EQ(user->permissions, (std::set<std::string>{"inv.sale.view", "rpt.pnl", "pos.use", "journals.edit"}));
    EXPECT_FALSE(hasPermission(session, "inv.delete"));
    EXPECT_TRUE(hasPermission(session, "journals.edit"));
    // The key is in the set above, yet the check also asks for cost.view, which this user does not
    // hold. The set alone therefore does not decide the answer.
    EXPECT_FALSE(hasPermission(session, "rpt.pnl")) << "profit report without cost.view";
    EXPECT_FALSE(hasPermission(session, "accounts.edit"));

    EXPECT_EQ(user->scopes.warehouses, (IdScope{{3, 5}}));
    EXPECT_EQ(user->scopes.cashBoxes, (IdScope{{1311}}));
    EXPECT_EQ(user->scopes.costCenters, std::nullopt);
    EXPECT_EQ(user->scopes.branchId, 4);
    // The clause starts with AND so that it can be appended to a WHERE that already has a
    // condition.
    EXPECT_EQ(allowedWarehousesClause(session.scopes(), "s.warehouse_id"), " AND s.warehouse_id IN (3,5)");

    EXPECT_EQ(userText(cashier, "last_login"), auth_internal::localIsoTimestamp(now));
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].action, "login");
    EXPECT_EQ(audits[0].entity, "users");
    EXPECT_EQ(audits[0].entityId, cashier);
    EXPECT_EQ(audits[0].userId, cashier);
    EXPECT_EQ(failureCount("cashier"), std::nullopt) << "a success leaves no failure count";
}

TEST_F(SignInTest, RefusalsChangeNothingButTheFailureCount) {
    // This user has the right password, so only is_active = 0 can cause the refusal.
    const auto stopped = addUser("stopped", storedPassword(), cashierRole);
    db.execute("UPDATE users SET is_active = 0 WHERE id = ?", {stopped});
    struct Case {
        const char* name;
        const char* password;
        std::string_view message;
        // The user the audit entry must point to; nullopt where the name matched nobody.
        std::optional<std::int64_t> entityId;
    };
    const std::vector<Case> cases = {
        {"ghost", "s3cret pass", kUnknownUserMessage, std::nullopt},
        {"Cashier", "s3cret pass", kUnknownUserMessage, std::nullopt},  // names compare exactly
        {"stopped", "s3cret pass", kStoppedAccountMessage, stopped},
        {"cashier", "s3cret pass ", kWrongPasswordMessage, cashier},    // the password is used as typed
    };
    // Each case expects a count of exactly 1. "Cashier" fails before "cashier" does, so a counter
    // key that ignored case would show 2 for the latter.
    for (const auto& c : cases) {
        audits.clear();
        EXPECT_EQ(service.signIn(c.name, c.password), std::string(c.message)) << c.name;
        EXPECT_EQ(session.user(), nullptr) << c.name;
        ASSERT_EQ(audits.size(), 1u) << c.name;
        EXPECT_EQ(audits[0].action, "login_failed");
        EXPECT_EQ(audits[0].entity, "users");
        EXPECT_EQ(audits[0].entityId, c.entityId) << c.name;
        EXPECT_EQ(audits[0].details, c.name) << "the name, never the password";
        EXPECT_EQ(failureCount(c.name), 1) << c.name;
    }
    EXPECT_EQ(userText(cashier, "last_login"), "");
    EXPECT_EQ(userText(stopped, "last_login"), "");

    // With no database the answer is a message like any other refusal, not an exception.
    UserSession otherSession;
    SignInService closed(nullptr, otherSession, {auditCallback(), clock()});
    EXPECT_EQ(closed.signIn("cashier", "s3cret pass"), std::string(kNoDatabaseMessage));
}

TEST_F(SignInTest, AdministratorHoldsEveryKeyAndNoScopes) {
    const auto adminRole = addRole("مدير النظام", 1);
    const auto admin = addUser("admin", legacyPasswordDigest("admin pass"), adminRole);
    // The scope columns are filled so that the comparison with an empty DataScopes shows they are
    // ignored for an administrator.
    db.execute("UPDATE users SET branch_id = 4, allowed_warehouses = '3', allowed_cash_boxes = 'x' WHERE id = ?",
               {admin});
    EXPECT_EQ(service.signIn("admin", "admin pass"), std::nullopt);
    const auto user = session.user();
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->isAdmin);
    // A set holds a key once, so equal sizes also show that the catalogue lists no key twice.
    EXPECT_EQ(user->permissions.size(), allPermissionKeys().size());
    EXPECT_EQ(user->permissions, (std::set<std::string>(allPermissionKeys().begin(), allPermissionKeys().end())));
    EXPECT_EQ(user->scopes, DataScopes{});
    EXPECT_EQ(user->branchId, 4) << "the own branch is kept; it binds nothing";
    EXPECT_EQ(currentBranchClause(session.scopes(), "j.branch_id"), "");
}

TEST_F(SignInTest, UserWithoutRoleHasOnlyOwnGrants) {
    // The null stands for no role, which leaves the role name empty and no role grants to start
    // from.
    const auto loner = addUser("loner", legacyPasswordDigest("pw"), nullptr);
    db.execute("INSERT INTO user_perms (user_id, perm, allowed) VALUES (?, 'items.view', 1)", {loner});
    db.execute("INSERT INTO user_perms (user_id, perm, allowed) VALUES (?, 'items.edit', 0)", {loner});
    EXPECT_EQ(service.signIn("loner", "pw"), std::nullopt);
    const auto user = session.user();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->roleName, "");
    EXPECT_FALSE(user->isAdmin);
    EXPECT_EQ(user->permissions, (std::set<std::string>{"items.view"}));
}

TEST_F(SignInTest, MangledScopeLimitsTheUserToNothing) {
    const auto user = addUser("mangled", legacyPasswordDigest("pw"), cashierRole);
    // The list is split at commas only, so '3;5' is one part and no number. Neither text yields an
    // id, and the result is an empty set that matches no row.
    db.execute("UPDATE users SET allowed_warehouses = '3;5', allowed_cash_boxes = 'x' WHERE id = ?", {user});
    EXPECT_EQ(service.signIn("mangled", "pw"), std::nullopt);
    const DataScopes scopes = session.scopes();
    // The empty set has to be spelled out: IdScope{} would be nullopt, which means no limit, the
    // very opposite.
    EXPECT_EQ(scopes.warehouses, (IdScope{std::set<std::int64_t>{}}));
    EXPECT_EQ(scopes.cashBoxes, (IdScope{std::set<std::int64_t>{}}));
    EXPECT_EQ(allowedWarehousesClause(scopes, "warehouse_id"), " AND 0");
}

TEST_F(SignInTest, LegacyDigestIsRewrittenSaltedAtTheFirstSignIn) {
    const auto old = addUser("old", legacyPasswordDigest("old pass"), cashierRole);
    EXPECT_EQ(service.signIn("old", "old pass"), std::nullopt);
    const std::string rewritten = userText(old, "password_hash");
    EXPECT_EQ(rewritten.rfind("pbkdf2-sha256$600000$", 0), 0u) << rewritten;
    EXPECT_TRUE(verifyPassword(rewritten, "old pass"));
    session.clear();
    EXPECT_EQ(service.signIn("old", "old pass"), std::nullopt) << "the rewritten digest signs in";
    // A fresh salt would change the text, so equality shows that the second sign-in did not hash
    // the password again.
    EXPECT_EQ(userText(old, "password_hash"), rewritten) << "a current digest is left alone";
}

TEST_F(SignInTest, FiveFailuresLockTheNameForFifteenMinutes) {
    const auto clerk = addUser("clerk", legacyPasswordDigest("right one"), cashierRole);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(service.signIn("clerk", "wrong"), std::string(kWrongPasswordMessage));
        now += seconds(10);
    }
    // The loop moves the clock after the last attempt too, so the fifth failure lies ten seconds
    // back. 14 minutes 50 seconds of the lock remain, and the message rounds them up to 15.
    const auto fifth = now - seconds(10);
    // Locked: even the right password is refused, before it is checked.
    EXPECT_EQ(service.signIn("clerk", "right one"), "محاولاتٌ خاطئةٌ كثيرة — أعد بعد 15 دقيقة");
    // Thirty seconds remain, which round up to 1 minute rather than down to 0.
    now = fifth + minutes(14) + seconds(30);
    EXPECT_EQ(service.signIn(" clerk ", "right one"), "محاولاتٌ خاطئةٌ كثيرة — أعد بعد 1 دقيقة");
    EXPECT_EQ(session.user(), nullptr);
    EXPECT_EQ(userText(clerk, "last_login"), "");
    // Five wrong passwords and two attempts during the lock: a locked attempt is audited as well.
    EXPECT_EQ(audits.size(), 7u);
    for (const auto& a : audits) EXPECT_EQ(a.action, "login_failed");

    // Other names are not affected.
    EXPECT_EQ(service.signIn("cashier", "s3cret pass"), std::nullopt);
    session.clear();

    // The lock ends at exactly 15 minutes after the fifth failure. The two attempts made during
    // the lock did not extend it.
    now = fifth + minutes(15);
    EXPECT_EQ(service.signIn("clerk", "right one"), std::nullopt);
    EXPECT_EQ(session.user()->id, clerk);
    EXPECT_EQ(failureCount("clerk"), std::nullopt);
}

TEST_F(SignInTest, UnknownNamesAreLockedAlikeAndAServedLockStartsANewCount) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(service.signIn("nobody", "x"), std::string(kUnknownUserMessage));
    now += seconds(1);
    EXPECT_EQ(service.signIn("nobody", "x"), "محاولاتٌ خاطئةٌ كثيرة — أعد بعد 15 دقيقة");
    // Six attempts were made, but the one refused by the lock is not counted.
    EXPECT_EQ(failureCount("nobody"), 5);
    // The clock now stands 15 minutes and 1 second after the fifth failure. The next failure
    // starts again at 1; going on to 6 would lock the name again at once.
    now += minutes(15);
    EXPECT_EQ(service.signIn("nobody", "x"), std::string(kUnknownUserMessage));
    EXPECT_EQ(failureCount("nobody"), 1);
}

TEST_F(SignInTest, FourFailuresThenTheRightPasswordClearsTheCount) {
    addUser("clerk", legacyPasswordDigest("right one"), cashierRole);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(service.signIn("clerk", "wrong"), std::string(kWrongPasswordMessage));
    EXPECT_EQ(failureCount("clerk"), 4);
    EXPECT_EQ(service.signIn("clerk", "right one"), std::nullopt);
    EXPECT_EQ(failureCount("clerk"), std::nullopt);
}

// Attempts from several devices at once are all counted: no more than five get to try a password.
TEST_F(SignInTest, ParallelAttemptsCannotSlipUnderTheLimit) {
    addUser("clerk", legacyPasswordDigest("right one"), cashierRole);
    constexpr int kDevices = 8;
    // Sized before the threads start, and each thread writes only its own slot, so no lock is
    // needed and nothing is moved in memory.
    std::vector<std::optional<std::string>> answers(kDevices);
    {
        std::vector<std::thread> devices;
        for (int i = 0; i < kDevices; ++i) {
            // i is captured by value because the loop goes on changing it; the captured references
            // stay valid because all threads are joined inside this block.
            devices.emplace_back([&, i] {
                LocalDatabase own(folder.file("company.db"), {.separateConnection = true});
                own.open();
                UserSession ownSession;
                // The audit callback is empty here: the fixture's would have eight threads write
                // to one audits list. The clock can be shared, as now does not change meanwhile.
                SignInService device(&own, ownSession, {{}, clock()});
                answers[i] = device.signIn("clerk", "wrong");
            });
        }
        for (auto& d : devices) d.join();
    }
    // Which device gets which answer depends on timing, so only the totals are checked: 5 wrong
    // and 8 - 5 = 3 locked.
    int wrong = 0, locked = 0;
    for (const auto& a : answers) {
        if (a == std::string(kWrongPasswordMessage)) ++wrong;
        if (a && a->rfind("محاولاتٌ خاطئةٌ كثيرة", 0) == 0) ++locked;
    }
    EXPECT_EQ(wrong, 5);
    EXPECT_EQ(locked, kDevices - 5);
    EXPECT_EQ(failureCount("clerk"), 5);
}

// The administrator of a company made without a password: the empty password is right, yet it opens nothing
// until a real one replaces it.
TEST_F(SignInTest, AnAccountMarkedToChangeItsPasswordEntersOnlyWithANewOne) {
    const auto adminRole = addRole("مدير النظام", 1);
    const std::string emptyDigest = passwordDigest("");
    const auto admin = addUser("admin", emptyDigest, adminRole);
    db.execute("UPDATE users SET must_change_pwd = 1 WHERE id = ?", {admin});

    struct Refused {
        const char* why;
        const char* password;
        std::optional<std::string_view> newPassword;
        std::string_view message;
    };
    // Five Arabic letters take ten bytes, so a length counted in bytes would let them through. The
    // last case shows that a good new password does not make up for a wrong current one. Four
    // attempts stay below the limit of five, so no lock meets the sign-in after the loop.
    for (const Refused& c : {Refused{"no new password yet", "", std::nullopt, kPasswordChangeNeededMessage},
                             Refused{"five characters", "", "12345", kPasswordTooShortMessage},
                             Refused{"five Arabic letters", "", "كلمةس", kPasswordTooShortMessage},
                             Refused{"wrong current password", "x", "good password", kWrongPasswordMessage}}) {
        audits.clear();
        EXPECT_EQ(service.signIn("admin", c.password, c.newPassword), std::string(c.message)) << c.why;
        EXPECT_EQ(session.user(), nullptr) << c.why;
        EXPECT_EQ(userText(admin, "password_hash"), emptyDigest) << c.why;
        EXPECT_EQ(queryInt(db, "SELECT must_change_pwd FROM users WHERE id = ?", {admin}), 1) << c.why;
        EXPECT_EQ(userText(admin, "last_login"), "") << c.why;
        for (const std::string& action : auditActions()) EXPECT_NE(action, "login") << c.why;
    }

    audits.clear();
    // One call checks the current password, stores the new one, removes the mark and signs in; the
    // audit entries below keep that order.
    EXPECT_EQ(service.signIn("admin", "", "كلمتي الجديدة"), std::nullopt);
    ASSERT_NE(session.user(), nullptr);
    EXPECT_EQ(session.user()->id, admin);
    EXPECT_EQ(queryInt(db, "SELECT must_change_pwd FROM users WHERE id = ?", {admin}), 0);
    EXPECT_EQ(auditActions(), (std::vector<std::string>{"password_changed", "login"}));
    EXPECT_EQ(userText(admin, "last_login"), auth_internal::localIsoTimestamp(now));

    // From now on the new password is the password, and nothing more is asked.
    session.setUser(nullptr);
    EXPECT_EQ(service.signIn("admin", ""), std::string(kWrongPasswordMessage));
    EXPECT_EQ(service.signIn("admin", "كلمتي الجديدة"), std::nullopt);
}

TEST_F(SignInTest, ANewPasswordIsIgnoredForAnAccountNotMarked) {
    EXPECT_EQ(service.signIn("cashier", "s3cret pass", "another pass"), std::nullopt);
    // The stored text is still the shared digest, so the password was neither replaced nor hashed
    // again.
    EXPECT_EQ(userText(cashier, "password_hash"), storedPassword());
}

TEST(LoadEffectivePermissions, ReadsNoTableForAnAdministrator) {
    // Declared before the database so that it is destroyed after it, when the file is closed.
    testing::TempFolder folder;
    LocalDatabase db(folder.file("empty.db"));
    db.open();  // no tables at all: any read would fail
    // The same database makes the next call throw, which proves that this one returned without
    // reading it.
    EXPECT_EQ(loadEffectivePermissions(db, true, 1, 1).size(), allPermissionKeys().size());
    EXPECT_THROW(loadEffectivePermissions(db, false, 1, 1), DbException);
}

}  // namespace
}  // namespace tesvar
