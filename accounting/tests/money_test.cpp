/*
 * Checks that money stays exact to the halala, from rounding a single amount up to whole posted
 * journals. The small tests pin rounding, formatting, residual balancing and date handling on
 * fixed values. The ledger test then pushes generated documents through the posting engine and
 * vouchers through the journal service into one company file. SQL over the stored rows decides the
 * result, so what counts is what was written and not what the engine returned. The running count
 * of posted journals ties the calls to the table.
 */
#include <gtest/gtest.h>

#include <random>

#include "accounting/common/amounts.h"
#include "accounting/common/lock_date.h"
#include "core/dates/dates.h"
#include "accounting/internal/halala_balance.h"
#include "accounting/journals/journal_service.h"
#include "accounting/posting/posting_engine.h"
#include "accounting/tests/company_fixture.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// The cases sit where binary and decimal disagree. 1.005 is stored slightly below its written
// value, so plain multiplying and rounding would give 100 halalas, while the expected 101 follows
// the decimal as written. Ties move away from zero on both signs, and -0.001 must print without a
// minus sign.
TEST(Halalas, RoundHalfAwayFromZeroOnTheDecimalValue) {
    struct Case {
        double amount;
        Halalas halalas;
    } cases[] = {{0.005, 1}, {-0.005, -1}, {0.004999, 0}, {1.005, 101}, {2.675, 268}, {100.0 / 3, 3333},
                 {200.0 / 3, 6667}, {0.1 + 0.2, 30}, {-115.051, -11505}, {1e12, 100000000000000}};
    for (auto c : cases) EXPECT_EQ(toHalalas(c.amount), c.halalas) << c.amount;
    EXPECT_EQ(formatAmount(1234567.891), "1,234,567.89");
    EXPECT_EQ(formatAmount(-30.666), "-30.67");
    EXPECT_EQ(formatAmount(-0.001), "0.00");
    EXPECT_EQ(roundTo(2.00005, 4), 2.0001);
}

TEST(Halalas, ResidualOfRoundingGoesToTheLargestLineOfTheLighterSide) {
    // Three thirds of 100 on the credit side round to 33.33 each: one halala short.
    auto lines = internal::roundAndBalance({{100, 0}, {0, 100.0 / 3}, {0, 100.0 / 3}, {0, 100.0 / 3}});
    // Debit is 10000 halalas and the credits add up to 9999. The three credits are equally large,
    // so the first of them takes the missing halala and becomes 3334, while the next stays at
    // 3333.
    Halalas debit = 0, credit = 0;
    for (auto& l : lines) debit += l.debit, credit += l.credit;
    EXPECT_EQ(debit, credit);
    EXPECT_EQ(lines[1].credit, 3334);
    EXPECT_EQ(lines[2].credit, 3333);
}

// Slashed and dotted dates are read day first unless the year leads, so 5/1/2025 is 5 January.
// Arabic digits are accepted, impossible days and the year 1899 are not. The lock date itself is
// locked, the day after is open, and an empty or unreadable lock date locks nothing.
TEST(Dates, NormalisedFormsAndLockDate) {
    EXPECT_EQ(normalizeDateText("5/1/2025"), "2025-01-05");
    EXPECT_EQ(normalizeDateText("2025/3/5"), "2025-03-05");
    EXPECT_EQ(normalizeDateText("٢٠٢٥-٠٣-٠٥"), "2025-03-05");
    EXPECT_EQ(normalizeDateText("29.2.2024"), "2024-02-29");
    EXPECT_EQ(normalizeDateText("29/2/2025"), std::nullopt);
    EXPECT_EQ(normalizeDateText("1899-01-01"), std::nullopt);
    EXPECT_TRUE(isDateLocked("2025-01-31", "2025-01-31"));
    EXPECT_FALSE(isDateLocked("2025-01-31", "2025-02-01"));
    EXPECT_FALSE(isDateLocked("", "2000-01-01"));
    EXPECT_FALSE(isDateLocked("not a date", "2000-01-01"));
}

// Many documents and vouchers with awkward amounts: thirds, sevenths, half-halala edges, discounts that do
// not divide, foreign rates. Every stored journal must balance to the halala, line by line and in its header.
TEST(ExactLedger, EveryPostedJournalBalancesToTheHalala) {
    CompanyFile company;
    company.addStandardChart();
    company.addAccount("121001", "زبون", "121");
    company.addAccount("221001", "مورد", "221", "liability");
    auto customer = company.addPartner("121001", "customer", "121001");
    auto vendor = company.addPartner("221001", "vendor", "221001");
    std::vector<std::int64_t> items;
    for (int i = 0; i < 5; ++i) items.push_back(company.addItem("I" + std::to_string(i)));

    DocumentPostingEngine engine(&company.db(), company.context({{"system.inventory_method", "perpetual"}}));
    JournalService journals(&company.db(), company.context());
    // The seed is fixed and the raw generator output is reduced with %, so every run builds the
    // same documents and a failure can be repeated.
    std::mt19937 random(20251215);
    const double prices[] = {100.0 / 3, 0.005, 10.005, 1.0 / 7, 99.995, 33.335, 0.015, 12.345};
    const double quantities[] = {1, 3, 7, 0.333, 2.5, -1};
    const double rates[] = {1, 3.75, 0.2667, 1.0 / 3};
    const char* kinds[] = {"sale", "purchase", "sale_return", "purchase_return"};
    int posted = 0;
    for (int n = 0; n < 400; ++n) {
        TradeDocument d;
        d.id = n + 1;
        d.kind = kinds[n % 4];
        d.doc_no = std::to_string(n);
        d.doc_date = "2025-05-01";
        d.accountsKnown = true;
        // Matching the start of the kind sends purchase returns to the vendor along with
        // purchases.
        d.partner_id = d.kind.find("purchase") == 0 ? vendor : customer;
        d.payment_method = n % 3 == 0 ? "cash" : "credit";
        d.rate = rates[random() % 4];
        int lineCount = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < lineCount; ++i) {
            DocumentLine l;
            l.item_id = items[random() % items.size()];
            l.qty = quantities[random() % 6];
            l.price = prices[random() % 8];
            l.tax_rate = random() % 2 ? 15 : 5;
            l.tax2_rate = random() % 5 == 0 ? 50 : 0;
            l.discount_rate = random() % 4 == 0 ? 3.333 : 0;
            // The absolute value keeps the cost from going negative when the quantity is -1.
            l.cost = std::fabs(l.qty * l.price) * 0.6;
            d.lines.push_back(l);
        }
        if (random() % 3 == 0) d.discount_rate = 7.5;
        if (random() % 4 == 0) d.extra_value = 0.005;
        // The total is taken after the lines, discount and extra value are set, because the
        // payments below are derived from it.
        double total = documentNetTotal(d);
        if (d.payment_method == "cash") d.paid_amount = total;
        // The second part is the remainder and not two thirds computed anew, so both parts add up
        // to the total.
        if (n % 10 == 0) d.payments = {{"cash", total / 3}, {"card", total - total / 3}};
        try {
            // Only a result that tests true is counted, since the count must equal the number of
            // stored journals at the end.
            if (engine.postDocumentJournal(d, 1)) ++posted;
        } catch (const PostingError&) {
            // A document whose rules cannot balance is refused; it writes nothing.
        }
    }
    for (int n = 0; n < 100; ++n) {
        CashVoucherOptions o;
        o.vatRate = 15;
        o.vatAccountId = company.id("224");
        o.discount = n % 2 ? 1.0 / 3 : 0.005;
        o.discountAccountId = company.id("508");
        journals.postCashVoucher(company.id("1311"), "2025-05-01", "", n % 2 == 0, customer, 100.0 / 7 * (n + 1),
                                 company.id("121001"), 1, o);
        ++posted;
    }
    // The vouchers give 100, so more than 200 documents must have posted too. Without this bound,
    // refusing nearly everything would pass.
    EXPECT_GT(posted, 300);
    // Each row returned is a faulty journal. Sides are compared as whole halalas, the header
    // against its lines as well, and fraction adds up how far amounts lie from a whole halala,
    // with 1e-6 allowed for binary noise.
    auto unbalanced = company.db().query(
        "SELECT j.id, j.total_debit, j.total_credit, SUM(CAST(ROUND(l.debit * 100) AS INTEGER)) AS d, "
        "SUM(CAST(ROUND(l.credit * 100) AS INTEGER)) AS c, "
        "SUM(ABS(l.debit * 100 - ROUND(l.debit * 100)) + ABS(l.credit * 100 - ROUND(l.credit * 100))) AS fraction "
        "FROM journals j JOIN journal_lines l ON l.journal_id = j.id GROUP BY j.id "
        "HAVING d <> c OR fraction > 1e-6 OR CAST(ROUND(j.total_debit * 100) AS INTEGER) <> d "
        "OR CAST(ROUND(j.total_credit * 100) AS INTEGER) <> c");
    // The message is evaluated only on failure, so front() is not reached on an empty result.
    EXPECT_TRUE(unbalanced.empty()) << unbalanced.size() << " journals out of balance, first " << unbalanced.front().text("id");
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM journals"), posted);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM journal_lines WHERE debit < 0 OR credit < 0"), 0);
}

}  // namespace
}  // namespace tesvar
