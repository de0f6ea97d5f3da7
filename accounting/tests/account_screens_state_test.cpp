/*
 * Checks the account card and the accounts tree as plain state objects, with no window, against a
 * company file that the fixture opens anew for each test. A test seeds accounts through the
 * fixture or raw SQL, loads a state, fills its public text fields or calls its setters, and saves.
 * What was written is then mostly read back through AccountService, so the stored row is checked
 * and not the state's own copy. Refusals are checked by their return value and toast, and some
 * also by a dump of the file that must not change. Several tests change rows behind a loaded state
 * to show when it reads the database again.
 */
#include <gtest/gtest.h>

#include "accounting/ledger/account_card_state.h"
#include "accounting/ledger/accounts_tree_state.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// Grants every right except the named one, so a refusal can only come from that key. The lambda
// keeps its own copy of the string because the returned context outlives this call.
LedgerContext accountWithoutRight(const CompanyFile& company, std::string right) {
    auto ctx = company.context();
    ctx.hasPermission = [right](std::string_view key) { return key != right; };
    return ctx;
}

// Reads the row through a service made on the spot, so no state's loaded record can answer for it.
// The result is dereferenced unchecked, so the code must belong to an existing account.
Account stored(CompanyFile& company, const std::string& code) {
    return *AccountService(&company.db(), company.context()).findAccountById(company.id(code));
}

// Writes one ledger line straight into the tables, past the journal service, so debit and credit
// need not balance and may both stand on the same line.
void post(CompanyFile& company, const std::string& code, double debit, double credit) {
    // Every call shares journal 1; OR IGNORE lets a second call reuse that header where a plain
    // insert would fail on the duplicate id.
    company.db().execute("INSERT OR IGNORE INTO journals (id, doc_no, doc_date) VALUES (1, '1', '2025-01-01')");
    company.db().execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (1, ?, ?, ?)",
                         {company.id(code), debit, credit});
}

// Seeds one branch three levels deep, 1 over 13 over 131, and two roots without children: 2 as a
// liability and 9 as a closing account.
class AccountCard : public ::testing::Test {
protected:
    void SetUp() override {
        company.addAccount("1", "أصول");
        company.addAccount("13", "نقدية", "1");
        company.addAccount("131", "صناديق", "13");
        company.addAccount("2", "خصوم", "", "liability");
        company.addAccount("9", "ختامي", "", "closing");
    }
    CompanyFile company;
};

// The card works on its own copy of the record. Were it shared with the tree, the quick save below
// would carry parent 2, the inactive flag and the "final" type into the file along with the new
// name.
TEST_F(AccountCard, ClosingWithoutSavingLeavesTheTreeRecordUntouched) {
    AccountsTreeState tree(&company.db(), company.context());
    tree.load(company.id("131"));
    auto card = tree.openSelectedAccountCard();
    card.load();
    card.setParent(company.id("2"));
    card.setActive(false);
    card.setAccountType("final");
    // Closed with "إغلاق": the quick card's save writes only its own fields.
    tree.nameText = "صناديق الفروع";
    ASSERT_TRUE(tree.saveQuickAccountCard());
    auto a = stored(company, "131");
    EXPECT_EQ(a.parent_id, company.id("13"));
    EXPECT_TRUE(a.is_active);
    EXPECT_EQ(a.acc_type, "normal");
    EXPECT_EQ(a.name, "صناديق الفروع");
}

// Saves one new card twice: the first save inserts the account, the second updates the same row.
TEST_F(AccountCard, SaveWritesTextsBudgetAndRateByTheRules) {
    Account fresh;
    AccountCardState card(&company.db(), company.context(), fresh);
    card.load();
    EXPECT_EQ(card.headerIdText(), "");
    EXPECT_EQ(card.balanceLines(), std::vector<std::string>{"حسابٌ جديد — لا حركة عليه بعد"});
    EXPECT_EQ(card.reconciliationLine(), "لم تُسجَّل مطابقة لهذا الحساب بعد.");
    EXPECT_FALSE(card.costCenterShown());
    // A name of blanks counts as missing, so the save stops before anything is written.
    card.nameText = "   ";
    EXPECT_FALSE(card.save());
    EXPECT_EQ(card.toast()->text, "اسم الحساب مطلوب");

    card.codeText = " 1311 ";
    card.nameText = "  الصندوق  ";
    // Account 1 is the direct parent, which puts the new account at depth 2, yet the expected
    // level is 4. The level is therefore not the depth in the tree; it matches the four digits of
    // the code.
    card.setParent(company.id("1"));
    card.budgetValueText = "1,000";
    // With no side chosen, the typed 1,000 goes to neither column and both budgets are stored as
    // 0.
    card.setBudgetSide(AccountCardState::BudgetSide::none);
    // A rate that is negative, or not a number as with "abc" further down, is stored as 1.
    card.budgetRateText = "-2";
    // Blank statement text is stored as no value at all, while " نقد " is stored trimmed.
    card.setStatementLine(AccountCardState::StatementLine::income, "  ");
    card.setStatementLine(AccountCardState::StatementLine::position, " نقد ");
    ASSERT_TRUE(card.save());
    auto a = stored(company, "1311");
    EXPECT_EQ(a.name, "الصندوق");
    EXPECT_EQ(a.level, 4);
    EXPECT_EQ(a.budget_debit, 0);
    EXPECT_EQ(a.budget_credit, 0);
    EXPECT_EQ(a.budget_rate, 1);
    EXPECT_FALSE(a.fs_income);
    EXPECT_EQ(a.fs_position, "نقد");
    // The card takes over the id of the inserted row. The next save needs it to update 1311
    // instead of adding a second account with the same code.
    EXPECT_EQ(card.record().id, company.id("1311"));

    // The text "1,000" is still in the field from the first save, so choosing a side is enough to
    // store 1000 there; the comma is read as a thousands separator.
    card.setBudgetSide(AccountCardState::BudgetSide::credit);
    card.budgetRateText = "abc";
    ASSERT_TRUE(card.save());
    a = stored(company, "1311");
    EXPECT_EQ(a.budget_credit, 1000);
    EXPECT_EQ(a.budget_debit, 0);
    EXPECT_EQ(a.budget_rate, 1);
}

TEST_F(AccountCard, RefusalsKeepTheRecordAndTheFile) {
    auto a = stored(company, "131");
    // Taken before both refused saves and compared at the end, so a partial write by either one
    // would show.
    auto before = company.dump();
    AccountCardState viewer(&company.db(), accountWithoutRight(company, "accounts.edit"), a);
    viewer.load();
    EXPECT_FALSE(viewer.canSave());
    viewer.nameText = "آخر";
    EXPECT_FALSE(viewer.save());
    EXPECT_EQ(viewer.toast()->text, kNoAccountsEditRight);

    AccountCardState card(&company.db(), company.context(), a);
    card.load();
    card.codeText = "13";  // another account's code
    EXPECT_FALSE(card.save());
    // rfind with position 0 tests for a prefix; the wording after it comes from the error and is
    // left open.
    EXPECT_EQ(card.toast()->text.rfind("تعذّر الحفظ: ", 0), 0u);
    // The field holds "13", but the record changes only after a successful save.
    EXPECT_EQ(card.record().code, "131");
    EXPECT_EQ(company.dump(), before);
}

// Hanging 1 under 131 closes the circle 1, 13, 131, 1, so collecting the accounts below 13 has to
// stop at one already seen. All three then count as its sub-tree, which leaves the root entry, 2
// and 9 as possible parents.
TEST_F(AccountCard, ChoicesExcludeTheSubTreeAndListClosingAccounts) {
    company.db().execute("UPDATE accounts SET parent_id = ? WHERE code = '1'", {company.id("131")});  // a loop
    // Both budget columns are filled on purpose: the card shows the debit side with 5.00, and the
    // 7 on the credit side does not appear.
    company.db().execute("UPDATE accounts SET budget_debit = 5, budget_credit = 7, last_reconciled = '2025-03-01' WHERE code = '13'");
    // Posted on 131 but read on 13, so the balance lines must include sub-accounts: 100 debit less
    // 30 credit gives 70.
    post(company, "131", 100, 30);
    AccountCardState card(&company.db(), company.context(), stored(company, "13"));
    card.load();
    std::vector<std::string> parents;
    for (const auto& c : card.parentChoices()) parents.push_back(c.label);
    EXPECT_EQ(parents, (std::vector<std::string>{"— جذر —", "2 · خصوم", "9 · ختامي"}));
    auto closing = card.closingChoices();
    // One entry stands ahead of the accounts, so the single closing account is at index 1.
    ASSERT_EQ(closing.size(), 2u);
    EXPECT_EQ(closing[1].id, company.id("9"));
    EXPECT_EQ(card.budgetSide(), AccountCardState::BudgetSide::debit);
    EXPECT_EQ(card.budgetValueText, "5.00");
    EXPECT_EQ(card.headerIdText(), "#" + std::to_string(company.id("13")));
    EXPECT_EQ(card.balanceLines(), (std::vector<std::string>{"مدين 100.00", "دائن 30.00", "الرصيد 70.00"}));
    EXPECT_EQ(card.reconciliationLine(), "آخر مطابقة: 2025-03-01");
}

// The insert returns the new row's id, which becomes the only centre in the scope. The list then
// holds a leading entry and centre 1, while centre 2 is left out although it is stored.
TEST_F(AccountCard, CostCentreDropdownListsOnlyAllowedCentres) {
    auto a = company.db().execute("INSERT INTO cost_centers (code, name) VALUES ('1', 'الإدارة')");
    company.db().execute("INSERT INTO cost_centers (code, name) VALUES ('2', 'المبيعات')");
    auto ctx = company.context();
    ctx.scopes.allowedCostCenters = std::set<std::int64_t>{a};
    AccountCardState card(&company.db(), ctx, stored(company, "131"));
    card.load();
    ASSERT_TRUE(card.costCenterShown());
    ASSERT_EQ(card.costCenterChoices().size(), 2u);
    EXPECT_EQ(card.costCenterChoices()[1].label, "1 · الإدارة");
}

// Reuses the same chart under a suite name of its own.
class AccountsTree : public AccountCard {};

// The viewer may open a card but not change anything; the editor shows how the buttons also depend
// on the selection.
TEST_F(AccountsTree, ButtonsFollowTheRightAndTheSelection) {
    AccountsTreeState viewer(&company.db(), accountWithoutRight(company, "accounts.edit"));
    viewer.load();
    EXPECT_FALSE(viewer.loading());
    EXPECT_FALSE(viewer.canAddMain());
    EXPECT_FALSE(viewer.canOpenCard());
    viewer.selectAccountInTree(stored(company, "131"));
    EXPECT_TRUE(viewer.canOpenCard());
    EXPECT_FALSE(viewer.canSaveCard());
    EXPECT_FALSE(viewer.canDelete());
    EXPECT_FALSE(viewer.canAddSub());
    for (const auto& action : viewer.rowActions(viewer.nodes()[0])) EXPECT_NE(action.label, "حساب فرعي تحته");
    // The state refuses even when asked directly.
    EXPECT_FALSE(viewer.saveQuickAccountCard());
    EXPECT_EQ(viewer.toast()->text, kNoAccountsEditRight);
    auto before = company.dump();
    // Repairing the chart writes to the file, so without the right it must leave the dump
    // unchanged.
    viewer.refreshAndRepairChart();
    EXPECT_EQ(company.dump(), before);

    AccountsTreeState editor(&company.db(), company.context());
    editor.load();
    editor.selectAccountInTree(stored(company, "131"));
    EXPECT_TRUE(editor.canAddSub());
    // A new account under 131 has no stored row yet, so it can be neither deleted nor given a
    // sub-account until it is saved.
    editor.startNewAccount(true);
    EXPECT_TRUE(editor.isNew());
    EXPECT_FALSE(editor.canAddSub());
    EXPECT_FALSE(editor.canDelete());
    EXPECT_EQ(editor.cardTitle(), "بطاقة حساب — جديد");
}

// True starts the account under the selected one and copies its nature and category; false starts
// a main account with the defaults debit and asset and no parent, whatever is selected.
TEST_F(AccountsTree, NewAccountsInheritTheParentsNatureAndCategory) {
    company.db().execute("UPDATE accounts SET nature = 'credit' WHERE code = '2'");
    AccountsTreeState tree(&company.db(), company.context());
    tree.load(company.id("2"));
    tree.startNewAccount(true);
    EXPECT_EQ(tree.selected()->nature, "credit");
    EXPECT_EQ(tree.selected()->category, "liability");
    // The suggested code is the parent's code plus a two-digit number. Account 2 has no children
    // yet, so its first one gets 2 followed by 01.
    EXPECT_EQ(tree.codeText, "201");
    tree.nameText = "دائنون";
    ASSERT_TRUE(tree.saveQuickAccountCard());
    EXPECT_EQ(tree.toast()->text, "تم حفظ الحساب");
    EXPECT_FALSE(tree.isNew());
    EXPECT_EQ(tree.selected()->id, company.id("201"));
    tree.startNewAccount(false);
    EXPECT_EQ(tree.selected()->nature, "debit");
    EXPECT_EQ(tree.selected()->category, "asset");
    EXPECT_EQ(tree.selected()->parent_id, std::nullopt);
}

// With a reloader the screen reads the chart on a worker after every change; the state never reads the whole
// chart on the caller's thread again.
TEST_F(AccountsTree, ReloadsAfterAChangeGoToTheReloader) {
    AccountsTreeState tree(&company.db(), company.context());
    // This load comes before the reloader is set, so it fills the nodes directly and gives a count
    // to compare with.
    tree.load(company.id("2"));
    const std::size_t rootsBefore = tree.nodes().size();
    std::vector<std::optional<std::int64_t>> asked;
    tree.setReloader([&](std::optional<std::int64_t> select) { asked.push_back(select); });
    tree.startNewAccount(true);
    tree.nameText = "دائنون";
    ASSERT_TRUE(tree.saveQuickAccountCard());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], company.id("201"));
    EXPECT_EQ(tree.nodes().size(), rootsBefore);  // not read again here
    // No account here needs linking, yet the refresh still asks for a reload.
    tree.refreshAndRepairChart();
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(AccountsTree, BalancesShowSideAndToneAndDeleteRefusalsKeepTheSelection) {
    // A credit of 250 on 131 rolls up to root 1, which takes the credit tone; root 2 has no lines
    // and stays zero.
    post(company, "131", 0, 250);
    AccountsTreeState tree(&company.db(), company.context());
    tree.load(company.id("131"));
    EXPECT_EQ(AccountsTreeState::toneOf(tree.balanceOf(company.id("1"))), BalanceTone::credit);
    EXPECT_EQ(AccountsTreeState::toneOf(tree.balanceOf(company.id("2"))), BalanceTone::zero);
    // The side is told by the label and the amount carries no sign: 0 less 250 is shown as 250.00
    // credit. A zero balance, as on account 2 below, is labelled debit.
    EXPECT_EQ(*tree.balanceLine(), std::make_pair(std::string("الرصيد (دائن)"), std::string("250.00")));
    tree.selectAccountInTree(stored(company, "2"));
    EXPECT_EQ(tree.balanceLine()->first, "الرصيد (مدين)");

    tree.selectAccountInTree(stored(company, "13"));
    EXPECT_EQ(tree.deleteQuestion(), "حذف الحساب «نقدية»؟");
    EXPECT_FALSE(tree.deleteSelectedAccount());
    EXPECT_EQ(tree.toast()->text, "لا يمكن الحذف: للحساب حسابات فرعية");
    EXPECT_EQ(tree.selected()->code, "13");
    // Account 9 has neither children nor postings, so the delete goes through and clears the
    // selection.
    tree.selectAccountInTree(stored(company, "9"));
    ASSERT_TRUE(tree.deleteSelectedAccount());
    EXPECT_EQ(tree.toast()->text, "تم الحذف");
    EXPECT_FALSE(tree.selected());
}

// The tree holds only what it shows; picking a row fills the card from the whole stored record, as it is
// now (another device may have changed it since the tree was read), and a row whose account was deleted
// meanwhile says so without touching the card.
TEST_F(AccountsTree, PickingARowReadsTheWholeAccountAfresh) {
    company.db().execute("UPDATE accounts SET name_lat = 'Cash', notes = 'قديم', credit_limit = 500 WHERE code = '131'");
    AccountsTreeState tree(&company.db(), company.context());
    tree.load();
    auto find = [&](const std::string& code) {
        // Held in a std::function because the lambda calls itself, which it could not do through
        // an auto variable.
        std::function<const TreeNode*(const std::vector<TreeNode>&)> walk = [&](const std::vector<TreeNode>& list) -> const TreeNode* {
            for (const auto& n : list) {
                if (n.code == code) return &n;
                if (auto* c = walk(n.children)) return c;
            }
            return nullptr;
        };
        return walk(tree.nodes());
    };
    // Points into the tree's own nodes, so it is good only until the chart is loaded again;
    // picking rows and starting a new account do not do that here.
    const TreeNode* boxes = find("131");
    ASSERT_TRUE(boxes);
    EXPECT_EQ(boxes->name, "صناديق");
    EXPECT_EQ(boxes->parentId, company.id("13"));
    // Written after the load, so the new note and nature can only reach the card if picking the
    // row reads the account again.
    company.db().execute("UPDATE accounts SET notes = 'جديد', nature = 'credit' WHERE code = '131'");
    tree.selectTreeNode(*boxes);
    EXPECT_EQ(tree.nameText, "صناديق");
    EXPECT_EQ(tree.nameLatText, "Cash");
    EXPECT_EQ(tree.notesText, "جديد");
    EXPECT_EQ(tree.nature, "credit");
    EXPECT_EQ(toDoubleOrZero(tree.creditLimitText), 500.0);
    EXPECT_EQ(tree.selected()->parent_id, company.id("13"));
    // A sub-account started under the picked row inherits its stored nature.
    tree.startNewAccount(true);
    EXPECT_EQ(tree.selected()->nature, "credit");

    // The row must be found while the tree still lists it. Picking 131 again replaces the unsaved
    // sub-account, so the last check can tell that the failed pick left the card alone.
    const TreeNode* closing = find("9");
    ASSERT_TRUE(closing);
    tree.selectTreeNode(*boxes);
    company.db().execute("DELETE FROM accounts WHERE code = '9'");
    EXPECT_THROW(tree.selectTreeNode(*closing), ValidationError);
    EXPECT_EQ(tree.selected()->code, "131");
}

TEST_F(AccountsTree, RowActionsAndBadges) {
    company.db().execute("UPDATE accounts SET acc_type = 'final' WHERE code = '9'");
    AccountsTreeState tree(&company.db(), company.context());
    tree.load();
    const TreeNode* closing = nullptr;
    for (const auto& n : tree.nodes())
        if (n.code == "9") closing = &n;
    ASSERT_TRUE(closing);
    EXPECT_EQ(tree.badgeOf(*closing), "ختامي");
    auto actions = tree.rowActions(*closing);
    ASSERT_EQ(actions.size(), 4u);
    // The statement tab has the account id in its key, so each account gets a tab of its own. The
    // voucher tabs have fixed keys and carry the account separately.
    EXPECT_EQ(actions[0].tabKey, "ledger-" + std::to_string(closing->id));
    EXPECT_EQ(actions[0].tabTitle, "كشف ختامي");
    EXPECT_EQ(actions[1].tabKey, "voucher-in");
    EXPECT_EQ(actions[1].voucherAccountId, closing->id);
    EXPECT_EQ(actions[2].tabKey, "voucher-out");
    EXPECT_EQ(actions[2].voucherAccountId, closing->id);
    // Without the voucher right the voucher actions are not offered.
    AccountsTreeState clerk(&company.db(), accountWithoutRight(company, "vouchers.edit"));
    clerk.load();
    // The node belongs to the other tree; the actions depend on the node passed in and on the
    // clerk's rights. Of the four actions, the two voucher ones drop out.
    EXPECT_EQ(clerk.rowActions(*closing).size(), 2u);
}

TEST_F(AccountsTree, RefreshLinksOrphansAndSaysSoOnlyWhenSomethingChanged) {
    AccountsTreeState tree(&company.db(), company.context());
    tree.load();
    tree.refreshAndRepairChart();
    EXPECT_FALSE(tree.toast());
    // Both are inserted without a parent. Account 131 is there for 1312 and account 2 for 22, so
    // the toast counts two.
    company.db().execute("INSERT INTO accounts (code, name) VALUES ('1312', 'صندوق يتيم')");
    company.db().execute("INSERT INTO accounts (code, name) VALUES ('22', 'يتيم آخر')");
    tree.refreshAndRepairChart();
    ASSERT_TRUE(tree.toast());
    EXPECT_EQ(tree.toast()->text, "رُبط 2 حساباً بأبيه");
}

TEST_F(AccountsTree, CardSaveUpdatesTheSelectionAfterTheFact) {
    AccountsTreeState tree(&company.db(), company.context());
    tree.load(company.id("131"));
    auto card = tree.openSelectedAccountCard();
    card.load();
    card.nameText = "الصناديق";
    card.setCategory("trading");
    ASSERT_TRUE(card.save());
    // Saving the card writes the file but does not touch the tree's copy; the tree learns of it
    // only through this call, which must follow a successful save.
    tree.accountCardSaved(card.record());
    EXPECT_EQ(tree.selected()->category, "trading");
    EXPECT_EQ(tree.nameText, "الصناديق");
    EXPECT_EQ(tree.category, "trading");
}

}  // namespace
}  // namespace tesvar
