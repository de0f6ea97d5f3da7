// The transactions screen's state on a real company file: the list bound and filtered, the totals over
// every row, and the actions each row offers.
#include <gtest/gtest.h>

#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "trade/bnpl/bnpl_transactions.h"

namespace tesvar {
namespace {

// The defaults describe a payment with an order id and no invoice, capture or refund. All rows
// share one created_at, so time alone cannot put them in order. The value returned is used as the
// row's id.
std::int64_t addPayment(testing::CompanyFile& f, const std::string& provider, const std::string& status, double amount,
                        double captured = 0, double refunded = 0, Value invoice = {}, Value order = Value("o")) {
    return f.db().execute(
        "INSERT INTO bnpl_payments (provider, patient_id, amount, status, captured, refunded, invoice_id, order_id, "
        "buyer_name, created_at) VALUES (?, 0, ?, ?, ?, ?, ?, ?, 'سارة', '2026-12-16T09:30:00.123')",
        {provider, amount, status, captured, refunded, invoice, order});
}

TEST(BnplTransactions, ListIsBoundAndFilteredWhileTheTotalsCoverAll) {
    testing::CompanyFile f;
    f.db().transaction([&] {
        // One transaction spares a commit for each of the 505 rows, which are enough to pass the
        // list's bound of 500.
        for (int i = 0; i < 505; ++i) addPayment(f, i % 2 ? "tabby" : "tamara", "captured", 10, 10);
    });
    addPayment(f, "tabby", "authorized", 50);
    addPayment(f, "tamara", "created", 7);
    const auto all = loadBnplPayments(f.db(), std::nullopt, std::nullopt);
    ASSERT_EQ(all.size(), 500u);
    EXPECT_EQ(all.front().status(), "created");  // newest first
    // This approved payment is the single row that meets both filters.
    EXPECT_EQ(loadBnplPayments(f.db(), std::string("tabby"), std::string("authorized")).size(), 1u);
    const auto s = loadBnplSummary(f.db());
    // The 505 captured rows of 10 give 5050, more than 500 listed rows could add up to, so the sum
    // must come from the whole table.
    EXPECT_DOUBLE_EQ(s.captured, 5050);
    EXPECT_DOUBLE_EQ(s.pending, 50);
    // Waiting is a count of created payments, not a sum: the one row of 7 gives 1.
    EXPECT_DOUBLE_EQ(s.waiting, 1);
    EXPECT_DOUBLE_EQ(s.refunded, 0);
}

TEST(BnplTransactions, RowsOfferWhatTheirStateAllows) {
    testing::CompanyFile f;
    // What is left to refund is 0.003, less than half a halala, so nothing is offered. The next
    // row has 0.01 left and may still be refunded.
    const auto full = addPayment(f, "tabby", "captured", 100, 100, 99.997);
    const auto part = addPayment(f, "tabby", "captured", 100, 100, 99.99);
    const auto invoiced = addPayment(f, "tabby", "authorized", 100, 0, 0, Value(5));
    const auto free = addPayment(f, "tabby", "authorized", 100);
    // Without an order id there is nothing to ask the provider about, so refresh is not offered.
    const auto lost = addPayment(f, "tabby", "created", 100, 0, 0, {}, {});
    auto offers = [&](std::int64_t id, bool mayAct = true) { return bnplRowOffers(*loadBnplPayment(f.db(), id), mayAct); };
    EXPECT_FALSE(offers(full).refund);
    EXPECT_TRUE(offers(part).refund);
    // A sales invoice's approved payment is collected here (its capture after the save may have failed).
    EXPECT_TRUE(offers(invoiced).capture);
    EXPECT_FALSE(offers(invoiced).close);
    // Without an invoice the approved payment can be closed but not captured, the reverse of the
    // invoiced one.
    EXPECT_TRUE(offers(free).close);
    EXPECT_FALSE(offers(free).capture);
    EXPECT_FALSE(offers(lost).refresh);
    EXPECT_TRUE(offers(free).refresh);
    const auto none = offers(part, false);
    EXPECT_FALSE(none.refresh || none.capture || none.close || none.refund);
    const auto p = *loadBnplPayment(f.db(), part);
    EXPECT_EQ(bnplRowTitle(p), "سارة — 100.00 — تابي");
    EXPECT_EQ(bnplRowSubtitle(p), "2026-12-16 09:30:00 · رمز QR · مسترد 99.99");
    EXPECT_EQ(bnplRowSubtitle(*loadBnplPayment(f.db(), invoiced)), "2026-12-16 09:30:00 · رمز QR · مفوترة");
    EXPECT_EQ(bnplStatusLabel("authorized"), "موافَق عليها");
    // An unknown status is shown as it is.
    EXPECT_EQ(bnplStatusLabel("odd"), "odd");
}

}  // namespace
}  // namespace tesvar
