/*
 * Tests the split payment rules without a window: the form that holds the typed rows, the
 * settlement that takes change out of cash, and the amounts derived for the saved sale. Rows hold
 * text and methods, while totals are whole halalas, so 100.00 is 10000. confirm() and
 * settleSplitPayments both return either a payment list or a refusal text, and the tests check
 * which one they got before reading it.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "pos/checkout/split_payment.h"

namespace tesvar {
namespace {

const std::vector<std::string> kAll{"cash", "card", "check", "transfer", "credit"};

// Returns the confirmed payments. A refusal marks the test as failed and gives an empty list,
// where std::get would throw.
std::vector<DocumentPayment> payments(const SplitPaymentForm& form) {
    auto result = form.confirm();
    EXPECT_TRUE(std::holds_alternative<std::vector<DocumentPayment>>(result));
    return std::holds_alternative<std::vector<DocumentPayment>>(result) ? std::get<0>(result)
                                                                        : std::vector<DocumentPayment>{};
}

TEST(SplitPaymentForm, RowsStartWithCashAndAddTheNextUnusedMethod) {
    SplitPaymentForm form(100, {"cash", "card"}, false);
    ASSERT_EQ(form.rows().size(), 1u);
    EXPECT_EQ(form.rows()[0].method, "cash");
    EXPECT_EQ(form.rows()[0].amountText, "100.00");
    form.addRow();
    EXPECT_EQ(form.rows()[1].method, "card");
    // A new row is prefilled with what is still owed. The first row already covers the whole 100,
    // so nothing is left for this one.
    EXPECT_EQ(form.rows()[1].amountText, "0.00");
    form.row(0).amountText = "60";
    form.row(1).amountText = "40";
    EXPECT_EQ(form.paid(), 10000);
    EXPECT_EQ(form.remainder(), 0);
    EXPECT_FALSE(form.remainderOnCredit());
    EXPECT_EQ(payments(form).size(), 2u);
    // Every method used: the next row repeats the first.
    form.addRow();
    EXPECT_EQ(form.rows()[2].method, "cash");
    EXPECT_TRUE(form.removeRow(2));
    EXPECT_TRUE(form.removeRow(1));
    // The last remaining row cannot be removed, so the form keeps at least one.
    EXPECT_FALSE(form.removeRow(0));
}

TEST(SplitPaymentForm, RemainderAndCreditNote) {
    SplitPaymentForm form(100, kAll, false);
    form.row(0).amountText = "70";
    EXPECT_EQ(form.remainder(), 3000);
    EXPECT_TRUE(form.showsCreditNote());
    form.addRow();
    EXPECT_EQ(form.rows()[1].method, "card");
    // 100 - 70 = 30.00 is offered in the new row, which settles the remainder unless the cashier
    // changes it.
    EXPECT_EQ(form.rows()[1].amountText, "30.00");
    EXPECT_FALSE(SplitPaymentForm(100, kAll, true).showsCreditNote());
    for (const std::string& m : form.choosableMethods()) EXPECT_NE(m, "credit");
    // Without cash among the methods, the first row takes the first one listed.
    EXPECT_EQ(SplitPaymentForm(100, {"card", "credit"}, false).rows()[0].method, "card");
}

TEST(SplitPaymentForm, ConfirmDropsZeroRowsTrimsReferencesRefusesNegatives) {
    SplitPaymentForm form(1500, kAll, true);
    form.row(0).amountText = "1,000";  // a grouping comma is a number, not 0
    form.addRow();
    form.row(1).amountText = "٥٠٠";
    form.row(1).reference = "  1234 ";
    form.addRow();
    // 0.004 rounds to 0 halalas, so the row counts as zero and is dropped, leaving two payments.
    form.row(2).amountText = "0.004";
    const auto list = payments(form);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].method, "cash");
    EXPECT_DOUBLE_EQ(list[0].amount, 1000);
    EXPECT_FALSE(list[0].reference);
    EXPECT_EQ(list[1].reference, std::optional<std::string>("1234"));
    EXPECT_DOUBLE_EQ(list[1].amount, 500);
    // A negative row is not dropped like a zero one: it makes the whole confirmation fail.
    form.row(2).amountText = "-20";
    EXPECT_EQ(std::get<std::string>(form.confirm()), kNegativePaymentRow);
    EXPECT_EQ(SplitPaymentForm::referenceLabel("card"), "آخر 4 أرقام");
    EXPECT_EQ(SplitPaymentForm::referenceLabel("cash"), "");
}

DocumentPayment pay(std::string method, double amount) { return {std::move(method), amount, std::nullopt, std::nullopt}; }

// Change is taken from the cash rows, last one first. With 30 cash, 50 card and 40 cash on 100,
// the change of 20 cuts the last row to 20. With 10 cash, 100 card and 5 cash on 105, the change
// is 10: the last row goes to 0 and is dropped, and the first gives the other 5.
TEST(SplitSettlement, ChangeComesOutOfTheCashRows) {
    struct Case {
        const char* name;
        std::vector<DocumentPayment> in;
        Halalas netDue;
        std::vector<std::pair<std::string, double>> kept;  // empty with a refusal
        std::string refusal;
    };
    // The refusals turn on how much cash there is. 5 cash and 110 card on 100 would need 15 back
    // with only 5 in cash. 130 cash and -30 card add up to exactly 100, yet the negative row is
    // refused.
    const std::vector<Case> cases{
        {"exact", {pay("cash", 60), pay("card", 40)}, 10000, {{"cash", 60}, {"card", 40}}, ""},
        {"cash 120 on 100", {pay("cash", 120)}, 10000, {{"cash", 100}}, ""},
        {"change over two cash rows", {pay("cash", 30), pay("card", 50), pay("cash", 40)}, 10000,
         {{"cash", 30}, {"card", 50}, {"cash", 20}}, ""},
        {"a cash row given back whole", {pay("cash", 10), pay("card", 100), pay("cash", 5)}, 10500,
         {{"cash", 5}, {"card", 100}}, ""},
        {"change on the card only", {pay("card", 120)}, 10000, {}, std::string(kChangeOnlyInCash)},
        {"too little cash for the change", {pay("cash", 5), pay("card", 110)}, 10000, {}, std::string(kChangeOnlyInCash)},
        {"short stays short", {pay("cash", 70)}, 10000, {{"cash", 70}}, ""},
        {"negative row", {pay("cash", 130), pay("card", -30)}, 10000, {}, std::string(kNegativePaymentRow)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = settleSplitPayments(c.in, c.netDue);
        if (!c.refusal.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::string>(result));
            EXPECT_EQ(std::get<std::string>(result), c.refusal);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::vector<DocumentPayment>>(result));
        const auto& kept = std::get<0>(result);
        // The sizes must match before the loop, which indexes both lists together.
        ASSERT_EQ(kept.size(), c.kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].method, c.kept[i].first);
            EXPECT_DOUBLE_EQ(kept[i].amount, c.kept[i].second);
        }
        // The paid amount saved is the money kept, never more than the net due.
        EXPECT_LE(salePaidAmount("cash", kept, c.netDue), c.netDue);
    }
}

TEST(SplitSettlement, PaidAmountCreditAndCardAmount) {
    struct Case {
        const char* method;
        std::vector<DocumentPayment> split;
        // All three are in halalas, while the amounts in split are in whole currency units.
        Halalas netDue, paid, card;
        bool credit;
    };
    for (const Case& c : std::vector<Case>{
             {"cash", {}, 10350, 10350, 0, false},
             {"card", {}, 10350, 10350, 10350, false},
             {"credit", {}, 10350, 0, 0, true},
             {"tabby", {}, 10350, 0, 0, false},
             {"cash", {pay("cash", 60), pay("card", 40)}, 10000, 10000, 4000, false},
             {"cash", {pay("cash", 99.996)}, 10000, 10000, 0, false},  // N − 0.004 is paid in full
             {"cash", {pay("cash", 99.99)}, 10000, 9999, 0, true},    // N − 0.01 leaves credit
         }) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.split.size()));
        EXPECT_EQ(salePaidAmount(c.method, c.split, c.netDue), c.paid);
        // Without a split, the card amount is the full net due for a card sale. With one, it is
        // the card rows alone: 40 gives 4000.
        EXPECT_EQ(cardAmountOfPayments(c.method, c.split, c.netDue), c.card);
        // Paying less than the net due makes a split sale a credit sale, even by one halala. An
        // unsplit sale goes by its method: one row has 0 paid and is still not credit.
        EXPECT_EQ(isCreditSale(c.method, c.split, c.netDue), c.credit);
    }
}

}  // namespace
}  // namespace tesvar
