// Every save that pays out of a cash box or bank below zero gives the one warning and, when its caller asks
// first, stops before anything is written: a payment voucher, a journal voucher crediting the box, and the
// generated journals of the other modules (loans, salaries) alike.
#include <gtest/gtest.h>

#include "accounting/common/cash_warning.h"
#include "accounting/journals/generated_journals.h"
#include "accounting/journals/journal_service.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// Every case in the first test has to give this exact text, so each pays the same 100 and must
// find the box at -19,477.72 when it starts.
constexpr const char* kShortfall = "رصيد الحساب -19,477.72 لا يكفي: يصير بعد الصرف -19,577.72 — تأكّد من الحساب قبل الصرف";

// gtest builds a new object for each test, so each one gets its own company file with the box
// (1311) already overdrawn; a payment here starts below zero instead of crossing it.
struct BoxBelowZero : ::testing::Test {
    void SetUp() override {
        company.addStandardChart();
        company.addAccount("121001", "زبون", "121");
        // The box already stands at −19 477.72.
        JournalVoucher opening;
        opening.doc_date = "2026-12-01";
        opening.lines = {{.account_id = company.id("121001"), .debit = 19477.72}, {.account_id = company.id("1311"), .credit = 19477.72}};
        // Saved through plain context() and not asking(): this voucher itself takes the box from 0
        // to below zero, and a context that asks would stop it.
        JournalService(&company.db(), company.context()).saveJournalVoucher(opening, 1);
    }
    // Sets the flag explicitly, so a test states which way it runs: true stops the save with
    // CashBelowZeroError, false lets the same save go through.
    LedgerContext asking(bool ask = true) {
        LedgerContext c = company.context();
        c.askBeforeCashBelowZero = ask;
        return c;
    }
    std::int64_t journals() { return queryInt(company.db(), "SELECT COUNT(*) FROM journals"); }
    // The text the save stopped with, or "" when it saved.
    std::string stopped(const std::function<void()>& save) {
        // Only CashBelowZeroError is turned into text. Another exception leaves this helper and
        // fails the test, so a save that breaks for a different reason is not mistaken for a stop.
        try {
            save();
            return "";
        } catch (const CashBelowZeroError& e) {
            return e.message();
        }
    }
    CompanyFile company;
};

TEST_F(BoxBelowZero, EverySaveThatPaysOutOfTheBoxAsksFirst) {
    struct Case {
        const char* name;
        std::function<void(const LedgerContext&)> save;
    };
    // Each case takes the context as a parameter because the loop runs the same save twice, first
    // asking and then not.
    const std::vector<Case> cases = {
        {"payment voucher",
         [&](const LedgerContext& c) {
             JournalService(&company.db(), c).postCashVoucher(company.id("1311"), "2026-12-30", "سند دفع", false, std::nullopt, 100,
                                                              company.id("121001"), 1);
         }},
        {"journal voucher crediting the box",
         [&](const LedgerContext& c) {
             JournalVoucher v;
             v.doc_date = "2026-12-30";
             v.lines = {{.account_id = company.id("121001"), .debit = 100}, {.account_id = company.id("1311"), .credit = 100}};
             JournalService(&company.db(), c).saveJournalVoucher(v, 1);
         }},
        {"generated journal (a loan, salaries)",
         [&](const LedgerContext& c) {
             LedgerServiceBase base(&company.db(), c);
             GeneratedJournal j;
             j.docDate = "2026-12-30";
             j.description = "سلفة";
             j.sourceType = "hr_loan";
             j.lines = {{.accountId = company.id("121001"), .debit = 100}, {.accountId = company.id("1311"), .credit = 100}};
             writeGeneratedJournal(base, j, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = journals();
        EXPECT_EQ(stopped([&] { c.save(asking()); }), kShortfall);
        EXPECT_EQ(journals(), before) << "nothing written when it stops";
        // Told to go on (or with nobody to ask), the same save goes through.
        EXPECT_EQ(stopped([&] { c.save(asking(false)); }), "");
        EXPECT_EQ(journals(), before + 1);
        // Paid in, the box rises: nothing to ask. (Undo the payment by a receipt of the same amount.)
        EXPECT_EQ(stopped([&] {
                      // This also resets the balance: -19,577.72 + 100 is -19,477.72 again, the
                      // figure kShortfall expects when the next case starts.
                      JournalService(&company.db(), asking()).postCashVoucher(company.id("1311"), "2026-12-30", "سند قبض", true,
                                                                            std::nullopt, 100, company.id("121001"), 1);
                  }),
                  "");
    }
}

// The voucher first pays 100, which takes the box to -19,577.72. Saving it again with only a new
// description pays nothing more, so it passes even while asking. Raising it to 150 pays 50 more,
// and the warning counts just that 50: -19,577.72 becomes -19,627.72.
TEST_F(BoxBelowZero, AnEditedVoucherAsksOnlyForWhatItPaysMore) {
    JournalVoucher v;
    v.doc_date = "2026-12-30";
    v.lines = {{.account_id = company.id("121001"), .debit = 100}, {.account_id = company.id("1311"), .credit = 100}};
    JournalService(&company.db(), asking(false)).saveJournalVoucher(v, 1);
    v.description = "بلا تغيير في المبلغ";
    EXPECT_EQ(stopped([&] { JournalService(&company.db(), asking()).saveJournalVoucher(v, 1); }), "");
    v.lines = {{.account_id = company.id("121001"), .debit = 150}, {.account_id = company.id("1311"), .credit = 150}};
    EXPECT_EQ(stopped([&] { JournalService(&company.db(), asking()).saveJournalVoucher(v, 1); }),
              "رصيد الحساب -19,577.72 لا يكفي: يصير بعد الصرف -19,627.72 — تأكّد من الحساب قبل الصرف");
}

TEST(CashBelowZeroOfLines, OnlyBoxesAndBanksThatEndBelowZero) {
    CompanyFile company;
    company.addStandardChart();
    company.addAccount("121001", "زبون", "121");
    DataGateway& db = company.db();
    const auto box = company.id("1311"), bank = company.id("1321"), customer = company.id("121001");
    // Each entry is account, debit, credit, in hundredths: 5000 is 50.00.
    EXPECT_EQ(cashBelowZeroOfLines(db, {{customer, 0, 5000}}), std::nullopt) << "not a box";
    EXPECT_EQ(cashBelowZeroOfLines(db, {{box, 5000, 0}}), std::nullopt) << "paid in";
    EXPECT_EQ(cashBelowZeroOfLines(db, {{box, 0, 0}}), std::nullopt);
    // Lines are summed per account before the check: the box ends at 3000 - 4000 = -1000, shown as
    // -10.00, and the bank at -1, shown as -0.01. Each account gets its own warning, joined by a
    // newline.
    EXPECT_EQ(cashBelowZeroOfLines(db, {{box, 0, 4000}, {box, 3000, 0}, {bank, 0, 1}}),
              "رصيد الحساب 0.00 لا يكفي: يصير بعد الصرف -10.00 — تأكّد من الحساب قبل الصرف\n"
              "رصيد الحساب 0.00 لا يكفي: يصير بعد الصرف -0.01 — تأكّد من الحساب قبل الصرف");
}

}  // namespace
}  // namespace tesvar
