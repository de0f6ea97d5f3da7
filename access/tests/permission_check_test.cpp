/*
 * Checks how access is decided and narrowed: hasPermission() answers whether a user may use a key,
 * while DataScopes limits which rows a query returns. Stored id lists go through parseIdSet() or
 * makeUserScopes() into scopes, and the clause builders turn those into SQL text that is appended
 * to a WHERE. Throughout, an absent scope means no limit and an empty set means no rows, and
 * mixing the two up would open data to a user whose stored list is damaged. The last test runs the
 * clauses against a real database.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "database/schema/permission_catalogue.h"
#include "access/permissions/permission_check.h"
#include "database/gateway/local_database.h"
#include "core/testing/temp_folder.h"

namespace tesvar {
namespace {

// Builds a user from just the two things hasPermission() is tested on; the id is an arbitrary
// fixed value.
SignedInUser userWith(bool isAdmin, std::set<std::string> keys) {
    SignedInUser user;
    user.id = 7;
    user.isAdmin = isAdmin;
    user.permissions = std::move(keys);
    return user;
}

TEST(HasPermission, DecidesByAdministratorFlagGrantsAndTheCostRule) {
    struct Case {
        const char* name;
        bool isAdmin;
        std::set<std::string> keys;
        const char* key;
        bool expected;
    };
    // The administrator flag wins even for a key that doesn't exist. Other users need the key
    // itself, and a profit report needs cost.view as well: holding rpt.pnl and rpt.ledger opens
    // the ledger but not rpt.pnl.
    const std::vector<Case> cases = {
        {"administrator without any key", true, {}, "inv.delete", true},
        {"administrator, unknown key", true, {}, "x.y", true},
        {"administrator, profit report without cost.view", true, {}, "rpt.pnl", true},
        {"granted key", false, {"inv.sale.view"}, "inv.sale.view", true},
        {"key not granted", false, {"inv.sale.view"}, "inv.delete", false},
        {"profit report without cost.view", false, {"rpt.pnl", "rpt.ledger"}, "rpt.pnl", false},
        {"other report beside it", false, {"rpt.pnl", "rpt.ledger"}, "rpt.ledger", true},
        {"profit report with cost.view", false, {"rpt.trading", "cost.view"}, "rpt.trading", true},
        {"cost.view alone opens no profit report", false, {"cost.view"}, "rpt.profitability", false},
        {"unknown key, not granted", false, {"inv.sale.view"}, "x.y", false},
    };
    for (const auto& c : cases) {
        const SignedInUser user = userWith(c.isAdmin, c.keys);
        EXPECT_EQ(hasPermission(&user, c.key), c.expected) << c.name;
    }
    // Every profit report follows the cost rule.
    const SignedInUser withoutCost = userWith(false, {profitReportKeys().begin(), profitReportKeys().end()});
    for (const auto& key : profitReportKeys()) EXPECT_FALSE(hasPermission(&withoutCost, key)) << key;
}

TEST(HasPermission, NobodySignedInMayDoNothing) {
    UserSession session;
    for (const char* key : {"cost.view", "accounts.view", "x.y"}) EXPECT_FALSE(hasPermission(session, key)) << key;
    EXPECT_FALSE(hasPermission(nullptr, "cost.view"));
}

TEST(UserSession, HandsOutSnapshotsThatOutliveSignOut) {
    UserSession session;
    session.setUser(std::make_shared<SignedInUser>(userWith(false, {"pos.use"})));
    // Taken before clear(), so this shared pointer keeps the user alive once the session has
    // dropped its own.
    const auto held = session.user();
    EXPECT_TRUE(hasPermission(session, "pos.use"));
    session.clear();
    EXPECT_FALSE(hasPermission(session, "pos.use"));
    ASSERT_NE(held, nullptr);  // a worker that took the user keeps a whole one
    EXPECT_TRUE(hasPermission(held.get(), "pos.use"));
    EXPECT_EQ(session.scopes(), DataScopes{});
}

TEST(ParseIdSet, ReadsIdListsAndNeverFailsOpen) {
    using Ids = std::set<std::int64_t>;
    struct Case {
        const char* text;
        IdScope expected;
    };
    // Blank text means no limit. Otherwise the text is split at commas, blanks are trimmed and
    // unusable parts are skipped: "3, 1,x," gives 3, 1, x and an empty part, leaving {1,3}. A part
    // must be a number as a whole, so "3;5" and "3.5" are not read as 3, and a value beyond 64
    // bits is dropped.
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"3,5", Ids{3, 5}},
        {"3, 1,x,", Ids{1, 3}},
        {"5, x ,3", Ids{3, 5}},
        {" 12 ", Ids{12}},
        // Non-empty texts without any usable id restrict to nothing instead of lifting the restriction.
        {"x", Ids{}},
        {"3;5", Ids{}},
        {",,", Ids{}},
        {"\xD9\xA3", Ids{}},  // Arabic-Indic three
        {"99999999999999999999", Ids{}},
        {"3.5", Ids{}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseIdSet(c.text), c.expected) << '"' << c.text << '"';
}

TEST(MakeUserScopes, AdministratorIsNeverLimitedAndBranchZeroBindsNothing) {
    // The arguments are branch, cash boxes, cost centres, administrator flag, warehouses. Three of
    // them are plain text, so the compiler won't notice if they are swapped.
    const DataScopes admin = makeUserScopes(4, "7", "2", true, "3,5");
    EXPECT_EQ(admin, DataScopes{});

    const DataScopes cashier = makeUserScopes(4, "131, 132", "", false, "3, 5,x");
    EXPECT_EQ(cashier.warehouses, (IdScope{{3, 5}}));
    EXPECT_EQ(cashier.costCenters, std::nullopt);
    EXPECT_EQ(cashier.cashBoxes, (IdScope{{131, 132}}));
    EXPECT_EQ(cashier.branchId, 4);

    // Branch 0 is treated like no branch at all; it must not become a filter on branch_id = 0.
    EXPECT_EQ(makeUserScopes(0, "", "", false, "").branchId, std::nullopt);
    EXPECT_EQ(makeUserScopes(std::nullopt, "", "", false, "").branchId, std::nullopt);
}

TEST(ScopeClauses, BuildIntegerClausesForTheScope) {
    DataScopes scopes;
    EXPECT_EQ(allowedWarehousesClause(scopes, "s.warehouse_id"), "");
    EXPECT_EQ(currentBranchClause(scopes, "j.branch_id"), "");

    scopes.warehouses = std::set<std::int64_t>{5, 2};
    scopes.branchId = 4;
    // Ids come out ascending because the scope is a std::set, whatever order they were given in.
    EXPECT_EQ(allowedWarehousesClause(scopes, "s.warehouse_id"), " AND s.warehouse_id IN (2,5)");
    // Rows without a branch stay visible to users of every branch.
    EXPECT_EQ(currentBranchClause(scopes, "j.branch_id"), " AND (j.branch_id IS NULL OR j.branch_id = 4)");

    scopes.warehouses = parseIdSet("3, 1,x,");
    EXPECT_EQ(allowedWarehousesClause(scopes, "warehouse_id"), " AND warehouse_id IN (1,3)");
    scopes.warehouses = parseIdSet("x");
    // An empty set still has to produce a clause. An empty string here would lift the limit
    // instead of hiding all rows.
    EXPECT_EQ(allowedWarehousesClause(scopes, "warehouse_id"), " AND 0");

    // The column name is pasted into the SQL text and can't be bound as a parameter, so anything
    // but a plain or dotted identifier is refused with an exception.
    for (const char* bad : {"", "id; DROP TABLE x", "a.", ".a", "1a", "a b", "a..b"}) {
        EXPECT_THROW(allowedWarehousesClause(scopes, bad), std::invalid_argument) << bad;
        EXPECT_THROW(currentBranchClause(scopes, bad), std::invalid_argument) << bad;
    }
}

// What the clauses do to a real query: a cashier whose stored scope was mangled sees no warehouse at all.
TEST(ScopeClauses, LimitRealQueries) {
    // Declared before db, so the database object is destroyed first, while its folder object still
    // exists.
    testing::TempFolder folder;
    LocalDatabase db(folder.file("scopes.db"));
    db.open();
    db.execute("CREATE TABLE warehouses (id INTEGER PRIMARY KEY, name TEXT, branch_id INTEGER)");
    db.batch({{"INSERT INTO warehouses VALUES (1, 'a', 4)", {}},
              {"INSERT INTO warehouses VALUES (2, 'b', NULL)", {}},
              {"INSERT INTO warehouses VALUES (3, 'c', 5)", {}}});
    const auto ids = [&](const DataScopes& scopes) {
        std::set<std::int64_t> out;
        // The clauses begin with " AND", so the query needs a condition in front of them; 1 = 1
        // supplies one that is always true.
        for (const auto& row : db.query("SELECT id FROM warehouses WHERE 1 = 1" + allowedWarehousesClause(scopes, "id") +
                                        currentBranchClause(scopes, "branch_id"))) {
            out.insert(row["id"].intValue());
        }
        return out;
    };
    EXPECT_EQ(ids(makeUserScopes(std::nullopt, "", "", false, "")), (std::set<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(ids(makeUserScopes(std::nullopt, "", "", false, "3,1")), (std::set<std::int64_t>{1, 3}));
    // Branch 4 matches row 1 directly and row 2 through its NULL branch; row 3 belongs to branch 5
    // and drops out.
    EXPECT_EQ(ids(makeUserScopes(4, "", "", false, "")), (std::set<std::int64_t>{1, 2}));
    // "3;1" holds no usable id, so the scope is an empty set and the clause " AND 0" removes all
    // three rows.
    EXPECT_EQ(ids(makeUserScopes(std::nullopt, "", "", false, "3;1")), (std::set<std::int64_t>{}));
}

}  // namespace
}  // namespace tesvar
