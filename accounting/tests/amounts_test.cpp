/*
 * Checks the money arithmetic of trade documents from single lines up to the net total, then how
 * document kinds are sorted, how branch and rate date are read from text, and how a module's own
 * accounts are created. The amount tests build their lines with makeLine and pass them first to
 * the line functions, then inside a TradeDocument to the document functions. They work on values
 * in memory; the seeded accounts test is the one that needs a company file with a standard chart.
 */
#include <gtest/gtest.h>

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "accounting/common/ledger_context.h"
#include "accounting/ledger/account_service.h"
#include "accounting/posting/exchange_rates.h"
#include "accounting/posting/trade_document.h"
#include "accounting/tests/company_fixture.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

// Sets item_id because a line without one is left out of the document's figures. Rates are
// percentages, so 15 means 15 %; tax is the VAT rate and tax2 the excise rate. unit_factor keeps
// its default.
DocumentLine makeLine(double qty, double price, double discountRate = 0, double discountValue = 0, double tax = 0, double tax2 = 0) {
    DocumentLine l;
    l.item_id = 1;
    l.qty = qty;
    l.price = price;
    l.discount_rate = discountRate;
    l.discount_value = discountValue;
    l.tax_rate = tax;
    l.tax2_rate = tax2;
    return l;
}

TEST(DocumentAmounts, LineFigures) {
    // The 10 % rate alone would give 10.
    EXPECT_EQ(lineDiscountAmount(makeLine(1, 100, 10, 5)), 5);  // the amount wins when it is positive
    // Excise comes before VAT: 2 × 50 = 100 net, 100 % excise adds 100, and 15 % VAT on the 200
    // gives 30. VAT on the net alone would give 15.
    auto excise = makeLine(2, 50, 0, 0, 15, 100);
    EXPECT_EQ(lineNet(excise), 100);
    EXPECT_EQ(lineExciseAmount(excise), 100);
    EXPECT_EQ(lineAmountWithExcise(excise), 200);
    EXPECT_EQ(lineVatAmount(excise), 30);
    auto factor = makeLine(3, 1);
    // A unit factor of 0 counts as 1, so 3 units stay 3 instead of vanishing from the stock
    // quantity; with 12 they become 3 × 12 = 36.
    factor.unit_factor = 0;
    EXPECT_EQ(lineBaseQuantity(factor), 3);
    factor.unit_factor = 12;
    EXPECT_EQ(lineBaseQuantity(factor), 36);
    // Serials are split at commas and trimmed, and the blank piece between two commas is dropped.
    factor.serial = " A1 , , B2 ";
    EXPECT_EQ(lineSerialNumbers(factor), (std::vector<std::string>{"A1", "B2"}));
}

TEST(DocumentAmounts, DocumentDiscountSpreadsOverTheLines) {
    TradeDocument d;
    d.lines = {makeLine(1, 100, 0, 0, 15), makeLine(1, 100)};
    d.discount_rate = 10;
    EXPECT_EQ(documentSubtotal(d), 200);
    EXPECT_EQ(documentDiscountAmount(d), 20);
    EXPECT_EQ(documentDiscountFactor(d), 0.9);
    // The document discount also lowers the taxable amount: 100 × 0.9 × 15 % = 13.5, from the
    // first line alone since the second has no tax.
    EXPECT_DOUBLE_EQ(documentVatTotal(d), 13.5);
    d.extra_value = 10;
    // extra_value is added after the discount and the VAT and is not taxed itself: 203.5 in all.
    EXPECT_DOUBLE_EQ(documentNetTotal(d), 200 - 20 + 13.5 + 10);

    TradeDocument negative;
    negative.lines = {makeLine(-1, 100, 0, 0, 15)};
    negative.discount_value = 10;
    EXPECT_EQ(documentDiscountFactor(negative), 1);  // a subtotal of 0 or less leaves the taxes unscaled
    EXPECT_EQ(documentVatTotal(negative), -15);

    TradeDocument ignored;
    auto text = makeLine(1, 100);
    text.item_id.reset();
    // The line without an item and the line with quantity 0 both drop out, which leaves 2 × 5 =
    // 10.
    ignored.lines = {text, makeLine(0, 100), makeLine(2, 5)};
    EXPECT_EQ(documentItemLines(ignored).size(), 1u);
    EXPECT_EQ(documentSubtotal(ignored), 10);
}

// Excise, VAT, a rate discount on a line and on the document together: the document's figures are the exact
// sums of its lines' (117.825 stays 117.825), and a figure beyond the exact arithmetic's range falls back to
// the plain formula instead of failing.
TEST(DocumentAmounts, EveryFigureTogetherAndBeyondTheExactRange) {
    TradeDocument d;
    // First line: 3 × 33.3 = 99.9, less 5 % is 94.905, and 100 % excise doubles it to 189.81
    // before VAT. Third line: 20 less a fixed 1 is 19.
    d.lines = {makeLine(3, 33.3, 5, 0, 15, 100), makeLine(1, 785.5, 0, 0, 15), makeLine(2, 10, 0, 1, 15)};
    d.discount_rate = 10;
    // 94.905 + 785.5 + 19 = 899.405; the document's discount leaves 0.9 of every line.
    EXPECT_DOUBLE_EQ(documentSubtotal(d), 899.405);
    EXPECT_DOUBLE_EQ(documentDiscountAmount(d), 89.9405);
    EXPECT_DOUBLE_EQ(documentExciseTotal(d), 85.4145);
    EXPECT_DOUBLE_EQ(documentVatTotal(d), 134.23185);  // (189.81 + 785.5 + 19) × 0.9 × 15 %
    // 899.405 − 89.9405 + 85.4145 + 134.23185.
    EXPECT_DOUBLE_EQ(documentNetTotal(d), 1029.11085);

    TradeDocument vat;
    vat.lines = {makeLine(1, 785.5, 0, 0, 15)};
    // EXPECT_EQ compares doubles exactly, so a drift in the last bit fails here where
    // EXPECT_DOUBLE_EQ would let it pass.
    EXPECT_EQ(documentVatTotal(vat), 117.825);

    TradeDocument huge;
    huge.lines = {makeLine(2, 1e18, 0, 0, 15)};
    EXPECT_DOUBLE_EQ(lineNet(huge.lines.front()), 2e18);
    EXPECT_DOUBLE_EQ(lineVatAmount(huge.lines.front()), 3e17);
    EXPECT_DOUBLE_EQ(documentSubtotal(huge), 2e18);
    EXPECT_DOUBLE_EQ(documentNetTotal(huge), 2.3e18);
}

// A return moves stock against its base kind: a sale goes out, its return comes in. A transfer
// does both, quotes and orders move nothing, and an unknown kind answers false to every question.
TEST(DocumentKinds, Predicates) {
    struct Kind {
        const char* kind;
        bool trading, ret, order, voucher, inward, outward;
    } kinds[] = {{"sale", 1, 0, 0, 0, 0, 1},        {"purchase", 1, 0, 0, 0, 1, 0},    {"sale_return", 1, 1, 0, 0, 1, 0},
                 {"purchase_return", 1, 1, 0, 0, 0, 1}, {"transfer", 0, 0, 0, 0, 1, 1}, {"stock_in", 0, 0, 0, 1, 1, 0},
                 {"stock_out", 0, 0, 0, 1, 0, 1},   {"quote", 0, 0, 1, 0, 0, 0},       {"sale_order", 0, 0, 1, 0, 0, 0},
                 {"purchase_order", 0, 0, 1, 0, 0, 0}, {"other", 0, 0, 0, 0, 0, 0}};
    for (auto k : kinds) {
        EXPECT_EQ(isTradingKind(k.kind), k.trading) << k.kind;
        EXPECT_EQ(isReturnKind(k.kind), k.ret) << k.kind;
        EXPECT_EQ(isOrderKind(k.kind), k.order) << k.kind;
        EXPECT_EQ(isStockVoucherKind(k.kind), k.voucher) << k.kind;
        EXPECT_EQ(isStockInwardKind(k.kind), k.inward) << k.kind;
        EXPECT_EQ(isStockOutwardKind(k.kind), k.outward) << k.kind;
    }
    // "bank" is turned into "transfer" by the normalizer yet has a short title of its own, while
    // "bnpl" is shown as its bare key.
    EXPECT_EQ(normalizePaymentMethod("bank"), "transfer");
    EXPECT_EQ(paymentMethodShortTitle("bank"), "بنك");
    EXPECT_EQ(paymentMethodShortTitle("bnpl"), "bnpl");
}

TEST(SettingsReaders, BranchAndRateDate) {
    // Text that is not wholly a positive number means no branch; "12a" must not be read as branch
    // 12.
    for (const char* bad : {"", "0", "-3", "12a"}) {
        LedgerContext c;
        c.settings = std::make_shared<LedgerSettings>(LedgerSettings{{"branch.id", bad}});
        EXPECT_EQ(c.currentBranchId(), std::nullopt) << bad;
    }
    LedgerContext c;
    c.settings = std::make_shared<LedgerSettings>(LedgerSettings{{"branch.id", "4"}});
    EXPECT_EQ(c.currentBranchId(), 4);
    EXPECT_EQ(rateDateText("2025-03-05 10:00"), "2025-03-05");
    // A date without zero padding is not repaired; today's date takes its place.
    EXPECT_EQ(rateDateText("2025-3-5"), todayIsoDate());
}

// The seed names its parent by code (41), and the new account is hung under that row, one level
// deeper. Asking again returns the same id, so callers can ask each time without creating
// duplicates. A code that is in neither the chart nor the seeds is refused with an error that
// names it.
TEST(SeededAccounts, ModuleAccountsAreCreatedUnderTheirParent) {
    testing::CompanyFile company;
    company.addStandardChart();
    std::vector<SeedAccount> seeds{{"413", "إيرادات الإيجارات", "41", "credit", "revenue"}};
    AccountService service(&company.db(), company.context());
    auto id = service.ensureSeededAccount("413", seeds);
    auto account = *service.findAccountById(id);
    EXPECT_EQ(account.level, 3);  // 41 was saved with level 2
    EXPECT_EQ(account.parent_id, company.id("41"));
    EXPECT_EQ(account.nature, "credit");
    EXPECT_EQ(service.ensureSeededAccount("413", seeds), id);
    try {
        service.ensureSeededAccount("999", seeds);
        FAIL();
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), "حساب غير معروف: 999");
    }
}

}  // namespace
}  // namespace tesvar
