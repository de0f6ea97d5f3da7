/*
 * Checks how a settings store arrives at its current branch: first the branch a restricted user is
 * bound to, then the choice stored for the device, then the user's own branch, and last a lone
 * active branch. The result lands in the snapshot as branch.id and branch.code, or both keys are
 * absent. Rows and session go in before loadSettings, which resolves as it loads; a later session
 * change needs resolveCurrentBranch again.
 */
#include <gtest/gtest.h>

#include "access/audit/audit_log.h"
#include "access/settings/settings_store.h"
#include "access/tests/access_test_schema.h"

namespace tesvar {
namespace {

struct Branch {
    std::int64_t id;
    const char* code;
    bool active;
};

// Filled by position in the table below, so the field order has to match its rows.
struct BranchCase {
    const char* name;
    std::vector<Branch> branches;
    std::optional<std::int64_t> scopedBranch;  // a restricted user bound to a branch
    // Text rather than a number, so that a case can store "B08" or ""; nullopt means no settings
    // row at all.
    std::optional<const char*> deviceChoice;   // branch.current@ + device code
    std::optional<std::int64_t> userBranch;    // the signed-in user's branch_id
    std::optional<std::int64_t> expectedId;
    const char* expectedCode;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BranchCase.
void PrintTo(const BranchCase& c, std::ostream* os) { *os << c.name; }

class CurrentBranchTest : public ::testing::TestWithParam<BranchCase> {
protected:
    testing::AccessCompany company;
};

TEST_P(CurrentBranchTest, FirstRuleThatNamesAnActiveBranchWins) {
    const BranchCase& c = GetParam();
    for (const Branch& b : c.branches) {
        company.db->execute("INSERT INTO branches (id, code, name, is_active) VALUES (?, ?, ?, ?)",
                            {b.id, b.code, std::string("فرع ") + b.code, b.active ? 1 : 0});
    }
    // Written by SQL because setDeviceBranch takes a number and could not store the unreadable
    // texts. The key needs the same DEV1 as the store below.
    if (c.deviceChoice) {
        company.db->execute("INSERT INTO settings (k, v) VALUES (?, ?)", {deviceBranchKey("DEV1"), *c.deviceChoice});
    }
    SettingsStore store(company.db, "DEV1");
    store.setSession({.userId = 2, .userBranchId = c.userBranch, .scopedBranchId = c.scopedBranch});
    loadSettings(store);

    const SettingsSnapshot map = store.snapshot();
    EXPECT_EQ(currentBranchId(store), c.expectedId);
    if (c.expectedId) {
        EXPECT_EQ(getSetting(*map, "branch.id"), std::to_string(*c.expectedId));
        // The fallback "(absent)" tells a missing code from an empty one: branch 6 has the code ""
        // and must still publish it.
        EXPECT_EQ(getSetting(*map, "branch.code", "(absent)"), c.expectedCode);
    } else {
        EXPECT_EQ(map->count("branch.id"), 0u);
        EXPECT_EQ(map->count("branch.code"), 0u);
    }
}

// Three active branches, so the lone-active rule cannot supply an answer and hide a rule that was
// skipped.
const std::vector<Branch> kTwoActive = {{7, "B07", true}, {8, "B08", true}, {9, "B09", true}};
const std::vector<Branch> kSevenStopped = {{7, "B07", false}, {8, "B08", true}, {9, "B09", true}};

// After the branch list come bound branch, device choice, user branch, expected id and code. In
// the second case 7 is stopped, so the device's "8" gives 8 and B08. The case names become test
// names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    ResolutionOrder, CurrentBranchTest,
    ::testing::Values(
        BranchCase{"BoundBranchBeatsDeviceAndUserBranch", kTwoActive, 7, "8", 9, 7, "B07"},
        BranchCase{"StoppedBoundBranchFallsToDeviceChoice", kSevenStopped, 7, "8", 9, 8, "B08"},
        BranchCase{"DeviceChoiceBeatsUserBranch", kTwoActive, std::nullopt, "8", 9, 8, "B08"},
        BranchCase{"DeviceChoiceOfStoppedBranchIsIgnored", kSevenStopped, std::nullopt, "7", 9, 9, "B09"},
        BranchCase{"UnreadableDeviceChoiceIsNoChoice", kTwoActive, std::nullopt, "B08", 9, 9, "B09"},
        BranchCase{"EmptyDeviceChoiceIsNoChoice", kTwoActive, std::nullopt, "", 8, 8, "B08"},
        BranchCase{"AdministratorWorksInOwnBranch", kTwoActive, std::nullopt, std::nullopt, 9, 9, "B09"},
        BranchCase{"StoppedUserBranchWithOneActiveGivesThatOne", {{3, "RYD", false}, {4, "JED", true}},
                   std::nullopt, std::nullopt, 3, 4, "JED"},
        BranchCase{"NoRuleAndOneActiveBranchGivesIt", {{5, "RYD", true}}, std::nullopt, std::nullopt,
                   std::nullopt, 5, "RYD"},
        BranchCase{"NoRuleAndSeveralActiveBranchesGivesNone", kTwoActive, std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt, ""},
        BranchCase{"NoActiveBranchGivesNoneWhateverTheRules", {{7, "B07", false}}, 7, "7", 7, std::nullopt, ""},
        BranchCase{"EmptyBranchCodeIsKeptAsEmpty", {{6, "", true}}, std::nullopt, std::nullopt, std::nullopt, 6,
                   ""}),
    [](const ::testing::TestParamInfo<BranchCase>& info) { return std::string(info.param.name); });

class DeviceBranchTest : public ::testing::Test {
protected:
    void SetUp() override {
        setAuditGateway(company.db);
        company.db->execute("INSERT INTO branches (id, code, name) VALUES (1, 'RYD', 'الرياض'), (2, 'JED', 'جدة')");
        store.addListener([this] { ++notifications; });
    }
    // Runs before the company member is destroyed, so the audit log does not keep a gateway to a
    // database that is gone.
    void TearDown() override { setAuditGateway(nullptr); }

    testing::AccessCompany company;
    SettingsStore store{company.db, "DEV1"};
    int notifications = 0;
};

TEST_F(DeviceBranchTest, ChoosingTheDeviceBranchStoresItResolvesAndNotifiesOnce) {
    loadSettings(store);
    EXPECT_EQ(currentBranchId(store), std::nullopt);  // two active branches, no rule

    setDeviceBranch(store, 2);
    EXPECT_EQ(queryScalar(*company.db, "SELECT v FROM settings WHERE k = 'branch.current@DEV1'"), Value("2"));
    EXPECT_EQ(currentBranchId(store), 2);
    EXPECT_EQ(getSetting(store, "branch.code"), "JED");
    EXPECT_EQ(notifications, 1);
    // The newest audit row names the key, then the old and the new value; the dash stands for no
    // earlier choice.
    EXPECT_EQ(queryScalar(*company.db, "SELECT details FROM audit_log ORDER BY id DESC LIMIT 1"),
              Value("branch.current@DEV1: — ← 2"));

    // Clearing the choice keeps the row with an empty text, which resolves as no choice; with two
    // active branches nothing is left to pick.
    setDeviceBranch(store, std::nullopt);
    EXPECT_EQ(queryScalar(*company.db, "SELECT v FROM settings WHERE k = 'branch.current@DEV1'"), Value(""));
    EXPECT_EQ(currentBranchId(store), std::nullopt);
    EXPECT_EQ(store.snapshot()->count("branch.code"), 0u);
    EXPECT_EQ(notifications, 2);
}

TEST_F(DeviceBranchTest, AnUnreadableBranchListLeavesNoBranchAndDoesNotFail) {
    // The stale branch keys are planted so that their removal shows, while the unrelated tax.rate
    // has to survive.
    store.replaceMap({{"branch.id", "1"}, {"branch.code", "RYD"}, {"tax.rate", "15"}});
    company.db->execute("DROP TABLE branches");
    EXPECT_NO_THROW(resolveCurrentBranch(store));
    EXPECT_EQ(*store.snapshot(), (SettingsMap{{"tax.rate", "15"}}));

    // A store built without a database must drop its stale branch too, again without throwing.
    SettingsStore closed;
    closed.replaceMap({{"branch.id", "1"}});
    EXPECT_NO_THROW(resolveCurrentBranch(closed));
    EXPECT_EQ(closed.snapshot()->count("branch.id"), 0u);
}

TEST_F(DeviceBranchTest, SignInRecomputesTheBranchForTheNewSession) {
    loadSettings(store);
    // The session goes in first because resolution takes the user's branch from it: 1 here, and
    // none once the empty session replaces it.
    store.setSession({.userId = 4, .userBranchId = 1});
    resolveCurrentBranch(store);
    EXPECT_EQ(currentBranchId(store), 1);
    store.setSession({});
    resolveCurrentBranch(store);
    EXPECT_EQ(currentBranchId(store), std::nullopt);
    EXPECT_EQ(notifications, 0);  // resolving leaves the notification to its caller
}

}  // namespace
}  // namespace tesvar
