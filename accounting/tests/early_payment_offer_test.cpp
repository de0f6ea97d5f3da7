/*
 * Checks the early payment discount from the bare rate up to the voucher screen. The first two
 * tests call the rate and day-count functions without a database, the next group runs the lookup
 * on invoices stored in a fresh company file, and the last group drives the screen state, which
 * shows an offer and writes it into the discount only when told to apply it. Invoices are dated
 * relative to today, because the lookup is called without a date.
 */
#include <gtest/gtest.h>

#include "accounting/journals/journal_service.h"
#include "accounting/ledger/account_service.h"
#include "accounting/tests/company_fixture.h"
#include "accounting/vouchers/early_payment.h"
#include "accounting/vouchers/invoice_settlement.h"
#include "accounting/vouchers/voucher_screen_state.h"
#include "core/dates/dates.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

PaymentTerm tieredTerm(double ownRate = 0, std::int64_t ownDays = 0) {
    PaymentTerm t;
    t.id = 1;
    t.discount_rate = ownRate;
    t.discount_days = ownDays;
    t.tiers = {{10, 2, ""}, {30, 1, ""}};
    return t;
}

// Both limits are inclusive: day 10 still gives 2, day 11 falls to 1. At day 8 both tiers are open
// and the higher rate wins. Past day 30 the term's own rate takes over, so day 40 gives 0.5 while
// its 45 days last, and 0 when its own days are 0.
TEST(PaymentTermDiscountRate, TakesTheBestOpenTierThenTheTermsOwnRate) {
    struct Case {
        std::int64_t days;
        double ownRate;
        std::int64_t ownDays;
        double rate;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, 2}, {8, 0, 0, 2}, {10, 0, 0, 2}, {11, 0, 0, 1}, {20, 0, 0, 1}, {30, 0, 0, 1},
        {40, 0.5, 45, 0.5}, {45, 0.5, 45, 0.5}, {46, 0.5, 45, 0}, {40, 0.5, 0, 0}, {40, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(cashDiscountRate(tieredTerm(c.ownRate, c.ownDays), c.days), c.rate) << c.days << " days";
}

// A time after the date is ignored, and an unreadable invoice date counts as 0 days. Month lengths
// are real: from 2025-02-20 there are 8 days to the 28th and one more to 1 March, which makes 9.
TEST(PaymentTermDiscountRate, CountsCalendarDaysFromTheInvoiceDate) {
    struct Case {
        std::string invoice, today;
        std::int64_t days;
    };
    const std::vector<Case> cases = {
        {"2025-03-10", "2025-03-10", 0},  {"2025-03-02", "2025-03-10", 8},  {"2025-02-20", "2025-03-01", 9},
        {"2024-12-31", "2025-01-01", 1},  {"2025-03-11", "2025-03-10", 0},  {"2025-03-12", "2025-03-10", -1},
        {"not a date", "2025-03-10", 0},  {"2025-03-02 14:30", "2025-03-10", 8},
    };
    for (const auto& c : cases) EXPECT_EQ(elapsedDaysSince(c.invoice, c.today), c.days) << c.invoice;
}

// A customer on a tiered term (10 days 2 %, 30 days 1 %), a vendor on the same term, and their accounts.
struct TermCompany {
    CompanyFile file;
    // `plain` is a customer left off the term, for the cases where an open invoice exists but no
    // rate applies.
    std::int64_t customer = 0, vendor = 0, plain = 0;
    TermCompany() {
        file.addStandardChart();
        file.addAccount("121001", "زبون", "121");
        file.addAccount("121002", "زبون بلا شروط", "121");
        file.addAccount("221001", "مورّد", "221", "liability");
        // The term's own 0.5 % runs for 45 days, longer than both tiers, so an invoice of 40 days
        // still earns it and one of 50 days earns nothing.
        auto term = file.db().execute("INSERT INTO payment_terms (name, days, discount_rate, discount_days) VALUES ('30 يوماً', 30, 0.5, 45)");
        // The 30-day tier is stored first on purpose of order: taking the first matching row would
        // give 1 % at day 8 instead of 2 %.
        file.db().execute("INSERT INTO payment_term_tiers (term_id, within_days, discount_rate) VALUES (?, 30, 1), (?, 10, 2)", {term, term});
        customer = file.addPartner("C1", "customer", "121001");
        plain = file.addPartner("C2", "customer", "121002");
        vendor = file.addPartner("V1", "vendor", "221001");
        file.db().execute("UPDATE partners SET payment_term_id = ? WHERE id IN (?, ?)", {term, customer, vendor});
    }
    // Returns the invoice's id, which a settlement needs. `source` is the id of the invoice that a
    // return refers to.
    std::int64_t invoice(const std::string& kind, const std::string& no, std::int64_t daysAgo, std::int64_t partner, double net,
                         std::optional<std::int64_t> source = std::nullopt) {
        return file.addCreditInvoice({.kind = kind, .docNo = no, .date = addDaysIso(todayIsoDate(), -daysAgo),
                                      .partnerId = partner, .net = net, .sourceId = source});
    }
    // Only for codes already in the chart, since the result is dereferenced at once.
    Account account(const std::string& code) { return *AccountService(&file.db()).findAccountByCode(code); }
};

// The discount is a share of the amount being paid, not of the invoice: 2 % of 1000 is 20,
// although the invoice is 3000. At 50 days the rate is 0, yet the invoice and its age are still
// reported.
TEST(FindEarlyPaymentDiscount, MeasuresFromThePartnersOldestOpenInvoice) {
    struct Case {
        std::int64_t daysAgo;
        double rate, discount;
    };
    for (const auto& c : std::vector<Case>{{8, 2, 20}, {20, 1, 10}, {10, 2, 20}, {40, 0.5, 5}, {50, 0, 0}, {0, 2, 20}}) {
        TermCompany company;
        company.invoice("sale", "S-12", c.daysAgo, company.customer, 3000);
        company.invoice("sale", "S-13", 0, company.customer, 3000);  // newer, or same day and later
        auto found = PaymentTermService(&company.file.db()).findEarlyPaymentDiscount(company.customer, 1000);
        EXPECT_EQ(found.invoiceNo, "S-12");
        EXPECT_EQ(found.elapsedDays, c.daysAgo);
        EXPECT_DOUBLE_EQ(found.rate, c.rate) << c.daysAgo;
        EXPECT_DOUBLE_EQ(found.discount, c.discount) << c.daysAgo;
    }
}

TEST(FindEarlyPaymentDiscount, AnInvoiceSettledByVouchersOrReturnsNoLongerDrivesTheOffer) {
    TermCompany company;
    auto old = company.invoice("sale", "S-1", 40, company.customer, 300);
    company.invoice("sale", "S-2", 8, company.customer, 500);
    PaymentTermService terms(&company.file.db());
    EXPECT_EQ(terms.findEarlyPaymentDiscount(company.customer, 1000).invoiceNo, "S-1");

    // A voucher settles the old invoice in full: the 8-day-old one is now the oldest open invoice.
    JournalService journals(&company.file.db(), company.file.context());
    auto journal = journals.postCashVoucher(company.account("1311").id.value(), todayIsoDate(), "", true, company.customer, 300,
                                            company.account("121001").id.value(), std::nullopt);
    // The voucher alone names no invoice; this call ties its 300 to S-1. That equals the invoice's
    // net, so nothing of it stays open.
    recordInvoiceCollections(company.file.db(), journal, {{old, 300}}, todayIsoDate());
    auto found = terms.findEarlyPaymentDiscount(company.customer, 1000);
    EXPECT_EQ(found.invoiceNo, "S-2");
    EXPECT_DOUBLE_EQ(found.rate, 2);

    // A credit return of the whole remaining invoice leaves nothing open.
    company.invoice("sale_return", "SR-1", 1, company.customer, 500, company.file.db().query("SELECT id FROM invoices WHERE doc_no = 'S-2'").front()["id"].intValue());
    found = terms.findEarlyPaymentDiscount(company.customer, 1000);
    // SR-1 is itself a recent document of this customer, but a return is not taken for an open
    // invoice.
    EXPECT_FALSE(found.invoiceNo);
    EXPECT_DOUBLE_EQ(found.discount, 0);
}

TEST(FindEarlyPaymentDiscount, PaymentVouchersLookAtTheVendorsPurchaseInvoices) {
    TermCompany company;
    company.invoice("purchase", "P-4", 8, company.vendor, 2000);
    company.invoice("sale", "S-9", 40, company.vendor, 100);  // a sale to the vendor is no debt of ours
    // The last argument switches the lookup to purchases. Were the older S-9 counted, the rate
    // would be 0.5 % and the discount 5 instead of 20.
    auto found = PaymentTermService(&company.file.db()).findEarlyPaymentDiscount(company.vendor, 1000, true);
    EXPECT_EQ(found.invoiceNo, "P-4");
    EXPECT_DOUBLE_EQ(found.discount, 20);
}

// An invoice number in the result is no sign of an offer: without a term the invoice is still
// named, with rate 0. Callers have to go by the rate or the discount.
TEST(FindEarlyPaymentDiscount, NoTermOrNoOpenInvoiceGrantsNothing) {
    TermCompany company;
    company.invoice("sale", "S-5", 3, company.plain, 100);
    PaymentTermService terms(&company.file.db());
    auto noTerm = terms.findEarlyPaymentDiscount(company.plain, 1000);
    EXPECT_EQ(noTerm.invoiceNo, "S-5");
    EXPECT_DOUBLE_EQ(noTerm.rate, 0);
    auto noInvoice = terms.findEarlyPaymentDiscount(company.customer, 1000);
    EXPECT_FALSE(noInvoice.invoiceNo);
    EXPECT_DOUBLE_EQ(noInvoice.rate, 0);
}

TEST(EarlyPaymentOffer, OfferIsShownOnTypingAndWrittenIntoTheDiscountOnApply) {
    TermCompany company;
    company.invoice("sale", "S-12", 8, company.customer, 3000);
    VoucherScreenState s(&company.file.db(), company.file.context(), VoucherKind::receipt);
    s.start();
    s.chooseCounterAccount(company.account("121001"));
    EXPECT_EQ(s.offerText(), "");  // no amount yet
    s.setAmountText("1,000");
    // The invoice number stands between Unicode isolate marks, which keep its left-to-right text
    // in order inside the Arabic sentence. They are part of the string and must match too.
    EXPECT_EQ(s.offerText(), "يحقّ حسمٌ نقديٌّ 20.00 (شريحة 2% للسداد خلال 8 يوماً من \u2068S-12\u2069) — اضغط «احتساب» لاعتماده");
    EXPECT_EQ(s.discountText, "0");  // an offer is not applied by itself
    // `true` applies the offer: the discount is written, and the text loses its prompt to press
    // the button.
    s.refreshEarlyPaymentDiscount(true);
    EXPECT_EQ(s.discountText, "20.00");
    EXPECT_EQ(s.offerText(), "شريحة 2% للسداد خلال 8 يوماً من \u2068S-12\u2069");

    // The amount no longer allows an offer: the text goes, the discount stays as it is.
    s.setAmountText("0");
    EXPECT_EQ(s.offerText(), "");
    // Applying at amount 0 changes nothing, whereas applying for a partner without a tier empties
    // the discount, as the next test shows.
    s.refreshEarlyPaymentDiscount(true);
    EXPECT_EQ(s.discountText, "20.00");
}

TEST(EarlyPaymentOffer, ApplyingWithoutATierSaysSoAndEmptiesTheDiscount) {
    TermCompany company;
    company.invoice("sale", "S-5", 3, company.plain, 100);
    company.file.addAccount("1319", "صندوق آخر", "131");
    for (const std::string code : {"121002", "1319"}) {
        VoucherScreenState s(&company.file.db(), company.file.context(), VoucherKind::receipt);
        s.start();
        s.chooseCounterAccount(company.account(code));
        s.setAmountText("500");
        // A value entered beforehand tells a discount that was emptied from one that was never
        // touched.
        s.discountText = "7";
        EXPECT_EQ(s.offerText(), "");
        s.refreshEarlyPaymentDiscount(true);
        if (code == "121002") {  // a partner without a term
            EXPECT_EQ(s.offerText(), "لا تنطبق شريحة حسم على هذا السداد");
            EXPECT_EQ(s.discountText, "");
        } else {  // an account without a partner: nothing to look up, nothing changes
            EXPECT_EQ(s.offerText(), "");
            EXPECT_EQ(s.discountText, "7");
        }
    }
}

TEST(EarlyPaymentOffer, ALateAnswerForAnEarlierAmountIsDropped) {
    TermCompany company;
    company.invoice("sale", "S-12", 8, company.customer, 3000);
    VoucherScreenState s(&company.file.db(), company.file.context(), VoucherKind::receipt);
    s.chooseCounterAccount(company.account("121001"));
    // The field is set directly instead of through setAmountText, so the test itself takes each
    // query, looks it up and hands in the answer in an order of its choosing.
    s.amountText = "1000";
    const auto first = s.offerQuery();
    s.amountText = "500";
    const auto second = s.offerQuery();
    ASSERT_TRUE(first && second);
    s.applyOffer(*second, VoucherScreenState::lookUpOffer(&company.file.db(), *second), false);
    // The answer for 1000 arrives last and even asks to be applied. If it were accepted, the
    // discount would become 20.00; the query no longer matches the amount of 500, so the offer of
    // 10.00 stands.
    s.applyOffer(*first, VoucherScreenState::lookUpOffer(&company.file.db(), *first), true);
    EXPECT_EQ(s.offerText(), "يحقّ حسمٌ نقديٌّ 10.00 (شريحة 2% للسداد خلال 8 يوماً من \u2068S-12\u2069) — اضغط «احتساب» لاعتماده");
    EXPECT_EQ(s.discountText, "0");
}

// The amount of 1000 and its 2 % discount of 20 both count towards the invoice, so the collections
// add up to 1020.
TEST(EarlyPaymentOffer, SavingEmptiesTheOffer) {
    TermCompany company;
    company.invoice("sale", "S-12", 8, company.customer, 3000);
    VoucherScreenState s(&company.file.db(), company.file.context(), VoucherKind::receipt);
    s.start();
    s.chooseCounterAccount(company.account("121001"));
    s.setAmountText("1000");
    s.refreshEarlyPaymentDiscount(true);
    // The toast is read only if the save fails, to put the reason into the test output.
    ASSERT_TRUE(s.save()) << s.toast()->text;
    EXPECT_EQ(s.offerText(), "");
    // The applied discount was posted and settled with the amount.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(company.file.db().query("SELECT SUM(amount) AS s FROM invoice_collections").front()["s"]), 1020);
}

}  // namespace
}  // namespace tesvar
