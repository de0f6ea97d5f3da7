/*
 * Tests how an opening journal is typed, balanced, saved and opened again through the journal
 * editor state. Balancing puts the difference between the two sides on the opening-balances
 * account, in a line recognised by its account and its description. Saving balances first, so an
 * unbalanced opening entry still reaches the ledger balanced. The fixture supplies a chart with
 * that account; tests about a missing account or another choice of account build their own company
 * file. Amounts are typed as text, as in the form, and then checked in the voucher and in the
 * stored rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounting/journals/journal_editor_state.h"
#include "accounting/journals/journal_service.h"
#include "accounting/journals/opening_balances.h"
#include "accounting/ledger/account_service.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "core/format/numbers.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// The standard chart with the opening-balances account 213 under 21.
class OpeningFixture : public ::testing::Test {
protected:
    void SetUp() override {
        company.addStandardChart();
        // The parent 21 is added before its child 213.
        company.addAccount("21", "حقوق الملكية", "2", "equity");
        company.addAccount("213", "الأرصدة الافتتاحية", "21", "equity");
    }

    // The editor is returned already started. For the opening type, start() loads an opening
    // journal that is already stored, so what a test gets depends on what it saved before.
    std::unique_ptr<JournalEditorState> editor(const std::string& type = "opening",
                                               std::map<std::string, std::string> settings = {},
                                               std::optional<std::int64_t> journalId = std::nullopt) {
        auto e = std::make_unique<JournalEditorState>(&company.db(), company.context(std::move(settings)),
                                                      JournalEditorState::Options{.sourceType = type, .journalId = journalId});
        e->start();
        return e;
    }

    Account account(const std::string& code) {
        Account a;
        a.id = company.id(code);
        a.code = code;
        return a;
    }

    // Cash 1,000 Dr, inventory 500 Dr, vendors 300 Cr.
    void typeOpeningLines(JournalEditorState& e) {
        // The debits come to 1,500 and the credit to 300, which leaves 1,200 for the balancing
        // line to credit.
        e.setLineAccount(0, account("1311"));
        e.setLineDebitText(0, "1000");
        e.setLineAccount(1, account("1232"));
        e.setLineDebitText(1, "500");
        e.setLineAccount(2, account("221"));
        e.setLineCreditText(2, "300");
    }

    // The pointers refer to lines inside the editor's voucher, and a later edit or balancing may
    // replace those lines. Fetch them again after each change, as the tests do.
    std::vector<const JournalVoucherLine*> balancingLines(const JournalEditorState& e) {
        std::vector<const JournalVoucherLine*> out;
        for (const auto& l : e.voucher().lines)
            if (isBalancingLine(l, company.id("213"))) out.push_back(&l);
        return out;
    }

    CompanyFile company;
};

TEST_F(OpeningFixture, BalancingAppendsOneLineOnTheOpeningAccountAndReplacesItWhenAmountsChange) {
    auto e = editor();
    typeOpeningLines(*e);
    EXPECT_TRUE(e->balanceEnabled());
    ASSERT_TRUE(e->balanceOpeningJournal());
    EXPECT_EQ(e->toast()->text, "وُوزن القيد بسطر «موازنة الأرصدة الافتتاحية»");
    EXPECT_FALSE(e->toast()->error);
    auto lines = balancingLines(*e);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0]->credit, 1200);
    EXPECT_DOUBLE_EQ(lines[0]->debit, 0);
    EXPECT_EQ(e->balanceStatus().label, "موازن");
    EXPECT_FALSE(e->balanceEnabled());
    // The form's text fields run parallel to the voucher lines, so the appended line needs its
    // fields as well.
    EXPECT_EQ(e->lineFields().size(), e->lineCount());
    EXPECT_EQ(e->lineFields().back().credit, "1,200.00");
    EXPECT_EQ(e->accountCellText(e->lineCount() - 1), "213 - الأرصدة الافتتاحية");

    // Debits are now 1,600 against 300. The old line of 1,200 must be left out of the sum and
    // replaced, giving one line of 1,300; counting it would have added a second line of 100.
    e->setLineDebitText(0, "1100");
    ASSERT_TRUE(e->balanceOpeningJournal());
    lines = balancingLines(*e);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0]->credit, 1300);
    EXPECT_TRUE(isJournalBalanced(e->voucher()));

    // A credit surplus is balanced by a debit.
    e->setLineCreditText(2, "2000");
    ASSERT_TRUE(e->balanceOpeningJournal());
    lines = balancingLines(*e);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0]->debit, 400);
    EXPECT_DOUBLE_EQ(lines[0]->credit, 0);
}

TEST_F(OpeningFixture, ALineOnTheOpeningAccountWithItsOwnNoteStaysOrdinary) {
    auto e = editor();
    typeOpeningLines(*e);
    e->setLineAccount(3, account("213"));
    e->setLineCreditText(3, "200");
    // The note is what sets this line apart from a balancing line on the same account. It
    // therefore counts as typed: 1,500 less 300 and 200 leaves 1,000, and balancing must neither
    // remove nor alter it.
    e->setLineNote(3, "رأس المال");
    ASSERT_TRUE(e->balanceOpeningJournal());
    auto lines = balancingLines(*e);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0]->credit, 1000);
    EXPECT_DOUBLE_EQ(e->voucher().lines[3].credit, 200);
    EXPECT_EQ(e->voucher().lines[3].description, "رأس المال");
}

TEST_F(OpeningFixture, TheOpeningAccountIsTheFirstCodeThatExists) {
    struct Case {
        const char* name;
        std::vector<std::string> chart;  // codes besides the standard chart
        std::map<std::string, std::string> settings;
        std::optional<std::string> expected;
        const char* message;
    };
    // The order is the configured code, then 213, 211 and 21. The first case holds both 213 and
    // 219, which shows that the setting wins over the default. When nothing is found, the message
    // names the configured code, or 213 if none is set.
    const Case cases[] = {
        {"the setting when it exists", {"21", "213", "219"}, {{"acc.opening", "219"}}, "219", ""},
        {"a setting naming no account falls back to 213 silently", {"21", "213"}, {{"acc.opening", "299"}}, "213", ""},
        {"then 211", {"21", "211"}, {}, "211", ""},
        {"then 21", {"21"}, {}, "21", ""},
        {"none, setting unset", {}, {}, std::nullopt, "لا يوجد حساب «الأرصدة الافتتاحية» (213)"},
        {"none, setting names its code", {}, {{"acc.opening", "299"}}, std::nullopt, "لا يوجد حساب «الأرصدة الافتتاحية» (299)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompanyFile file;
        file.addAccount("2", "الخصوم", "", "liability");
        // Codes longer than two digits hang under 21, so each list that has such codes names 21
        // first.
        for (const auto& code : c.chart) file.addAccount(code, "حساب " + code, code.size() > 2 ? "21" : "2", "equity");
        auto ctx = file.context(c.settings);
        AccountService accounts(&file.db(), ctx);
        auto found = findOpeningBalanceAccount(accounts, ctx);
        if (c.expected) {
            ASSERT_TRUE(found);
            EXPECT_EQ(*found, file.id(*c.expected));
        } else {
            EXPECT_FALSE(found);
            EXPECT_EQ(missingOpeningAccountMessage(ctx), c.message);
        }
    }
}

TEST_F(OpeningFixture, WithoutAnOpeningAccountBalancingAndSavingAreRefusedAndNothingChanges) {
    // This chart has none of the accounts that the search falls back to, unlike the fixture's own
    // company.
    CompanyFile bare;
    bare.addStandardChart();
    JournalEditorState e(&bare.db(), bare.context(), {.sourceType = "opening"});
    e.start();
    Account cash;
    cash.id = bare.id("1311");
    e.setLineAccount(0, cash);
    e.setLineDebitText(0, "1000");
    const auto linesBefore = e.voucher().lines.size();
    EXPECT_FALSE(e.balanceOpeningJournal());
    EXPECT_EQ(e.toast()->text, "لا يوجد حساب «الأرصدة الافتتاحية» (213)");
    EXPECT_TRUE(e.toast()->error);
    EXPECT_EQ(e.voucher().lines.size(), linesBefore);
    // Edits and balancing work on the editor in memory, so the dump is needed only from here,
    // where saving could write.
    const std::string before = bare.dump();
    EXPECT_FALSE(e.saveJournalEntry());
    EXPECT_EQ(e.toast()->text, "لا يوجد حساب «الأرصدة الافتتاحية» (213)");
    // A refused save must also clear the saving flag, or the form would stay locked in the middle
    // of a save.
    EXPECT_FALSE(e.saving());
    EXPECT_EQ(bare.dump(), before);
}

TEST_F(OpeningFixture, SavingUnbalancedOpeningAmountsStoresThemBalanced) {
    auto e = editor();
    typeOpeningLines(*e);
    // The balance key is not pressed here; saving adds the line of 1,200 itself, and both header
    // totals become 1,500.
    ASSERT_TRUE(e->saveJournalEntry()) << e->toast()->text;
    EXPECT_EQ(e->toast()->text, "تم حفظ قيد افتتاحي رقم 1");
    auto j = company.db().query("SELECT * FROM journals", {});
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0].text("source_type"), "opening");
    EXPECT_EQ(j[0].text("description"), "قيد افتتاحي");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(j[0]["total_debit"]), 1500);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(j[0]["total_credit"]), 1500);
    // Looks the line up by account and fixed description, the same two marks by which the editor
    // knows it.
    auto balancing = company.db().query("SELECT credit FROM journal_lines WHERE account_id = ? AND description = ?",
                                        {company.id("213"), std::string(kBalancingLineDescription)});
    ASSERT_EQ(balancing.size(), 1u);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(balancing[0]["credit"]), 1200);
    // The form is empty for another opening journal and shows the light-bulb banner.
    EXPECT_FALSE(e->voucher().id.has_value());
    EXPECT_FALSE(e->openingBanner()->current);
}

// Whatever the balance key balances saves: the typed amounts, the balance test and the balancing line are
// the same halalas, and the stored journal holds them.
TEST_F(OpeningFixture, WhatTheBalanceKeyBalancesSavesInTheSameHalalas) {
    struct Case {
        const char* debit;
        const char* credit;  // on the vendors' account, empty for none
        const char* balancing;
        double storedDebit;
    };
    // Each amount is rounded to halalas before the sides are compared. In the last case 100.005
    // becomes 100.01 and 0.004 becomes 0.00, so the balancing line is 100.01 and not 100.00, which
    // the raw difference of 100.001 would give.
    const Case cases[] = {
        {"1.005", "", "1.01", 1.01},      // 1.00499999... in binary, a halala as written
        {"2.675", "", "2.68", 2.68},
        {"10.004", "", "10.00", 10.00},   // under half a halala
        {"100.005", "0.004", "100.01", 100.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.debit);
        // A company for each case, since an opening editor would otherwise start on the journal
        // saved by the case before.
        CompanyFile file;
        file.addStandardChart();
        file.addAccount("21", "حقوق الملكية", "2", "equity");
        file.addAccount("213", "الأرصدة الافتتاحية", "21", "equity");
        JournalEditorState e(&file.db(), file.context(), JournalEditorState::Options{.sourceType = "opening"});
        e.start();
        Account cash;
        cash.id = file.id("1311");
        e.setLineAccount(0, cash);
        e.setLineDebitText(0, c.debit);
        // Tests the first character, so an empty string means that no vendors' line is typed.
        if (*c.credit) {
            Account vendors;
            vendors.id = file.id("221");
            e.setLineAccount(1, vendors);
            e.setLineCreditText(1, c.credit);
        }
        ASSERT_TRUE(e.balanceOpeningJournal());
        EXPECT_EQ(e.balanceStatus().label, "موازن");
        EXPECT_EQ(e.lineFields().back().credit, c.balancing);
        ASSERT_TRUE(e.saveJournalEntry()) << e.toast()->text;
        auto j = file.db().query("SELECT total_debit, total_credit FROM journals").front();
        EXPECT_DOUBLE_EQ(j["total_debit"].realValue(), c.storedDebit);
        EXPECT_DOUBLE_EQ(j["total_credit"].realValue(), c.storedDebit);
        // The vendors' credit of 0.004 rounds to nothing, and such a line must not be stored with
        // zero on both sides.
        EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM journal_lines WHERE debit = 0 AND credit = 0"), 0);
    }
}

TEST_F(OpeningFixture, OpeningAmountsThatAddUpToNothingAreRefused) {
    auto e = editor();
    e->setLineAccount(0, account("1311"));
    // 0.003 is zero halalas. The entry would balance with nothing in it, so it is refused as
    // having no amounts.
    e->setLineDebitText(0, "0.003");
    const std::string before = company.dump();
    EXPECT_FALSE(e->saveJournalEntry());
    EXPECT_EQ(e->toast()->text, "أدخل مبالغ الأرصدة الافتتاحية");
    EXPECT_EQ(company.dump(), before);
}

TEST_F(OpeningFixture, TheEntryOpensOnTheCurrentOpeningJournalUntilNewIsPressed) {
    auto e = editor();
    EXPECT_FALSE(e->openingBanner()->current);
    EXPECT_EQ(e->openingBanner()->text, kOpeningBannerNew);
    typeOpeningLines(*e);
    ASSERT_TRUE(e->saveJournalEntry());

    // A second editor starts on the stored journal without being given an id, and counts as
    // unchanged because nothing has been typed since loading.
    auto again = editor();
    ASSERT_TRUE(again->voucher().id.has_value());
    EXPECT_TRUE(again->openingBanner()->current);
    EXPECT_EQ(again->openingBanner()->text, kOpeningBannerCurrent);
    EXPECT_EQ(again->headerTitle(), "قيد افتتاحي");
    EXPECT_FALSE(again->hasUnsavedChanges());
    EXPECT_TRUE(again->newShown());
    // The callback answers the question about leaving the current entry with yes. Afterwards the
    // editor holds an empty voucher, and the stored journal is no longer the one shown.
    again->newJournal([] { return true; });
    EXPECT_FALSE(again->voucher().id.has_value());
    EXPECT_FALSE(again->openingBanner()->current);

    // A manual editor never picks up the opening journal on its own.
    auto manual = editor("manual");
    EXPECT_FALSE(manual->voucher().id.has_value());
    EXPECT_FALSE(manual->openingBanner().has_value());
    EXPECT_FALSE(manual->balanceButtonShown());
}

TEST_F(OpeningFixture, TheBalanceKeyFollowsTheSettingAndWorksInManualModeToo) {
    struct Case {
        const char* setting;
        std::optional<ShortcutActivator> key;
    };
    // An empty setting falls back to the default key, alt+b yields the upper-case letter with the
    // last flag set, and a modifier without a key yields no shortcut at all.
    const Case cases[] = {
        {"", ShortcutActivator{0x3d, true, false, false}},
        {"alt+b", ShortcutActivator{'B', false, false, true}},
        {"ctrl+", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        auto e = editor("manual", {{"acc.key_balance", c.setting}});
        EXPECT_EQ(e->balanceKey(), c.key);
    }
    // A manual entry hides the balance button, yet the action still works: a debit of 250 gets a
    // credit of 250 on the opening account.
    auto manual = editor("manual");
    manual->setLineAccount(0, account("1311"));
    manual->setLineDebitText(0, "250");
    ASSERT_TRUE(manual->balanceOpeningJournal());
    auto lines = balancingLines(*manual);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0]->credit, 250);
}

}  // namespace
}  // namespace tesvar
