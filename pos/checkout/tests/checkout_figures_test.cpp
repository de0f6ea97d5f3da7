/*
 * Checks the money arithmetic behind a cart: gross, discount, rounding, net due and tax shares,
 * then the rows, tender and discount ceiling built on them. Most tests build lines, run them
 * through computeCartFigures and read the resulting CartFigures; rounding needs a second pass,
 * because toggledRounding returns an adjustment that must be fed back in. The main rule is that
 * the amount shown equals the amount stored, so figures are also turned into a sale document and
 * recomputed with makeDocumentFigures. Settled amounts are compared as whole halalas, intermediate
 * ones as doubles within a tolerance.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounting/posting/document_figures.h"
#include "accounting/posting/trade_document.h"
#include "pos/checkout/checkout_figures.h"

namespace tesvar {
namespace {

// Rates are percentages, and discountValue is an amount off the whole line before tax, not off
// each unit: 3 × 10 − 5 = 25, which with 15 % VAT gives the 28.75 expected below.
DocumentLine line(double qty, double price, double vat, double excise = 0, double discountValue = 0) {
    DocumentLine l;
    l.item_id = 1;
    l.qty = qty;
    l.price = price;
    l.tax_rate = vat;
    l.tax2_rate = excise;
    l.discount_value = discountValue;
    return l;
}

// The sale as it is saved from the figures: the discount before tax and the added charge.
TradeDocument savedSale(const std::vector<DocumentLine>& lines, const CartFigures& f) {
    TradeDocument d;
    d.kind = "sale";
    d.lines = lines;
    // The document takes its discount before tax, while the effective discount includes tax. For
    // 10 % off 100 at 15 % VAT that is 10 here against 11.50; passing 11.50 would take the tax
    // part off twice.
    d.discount_value = f.discountShareBeforeTax;
    // Upward rounding travels as an added charge. Downward rounding joins the discount instead:
    // 11.60 with −0.40 becomes 12.00 with tax, or 12 × 100 / 115 before it, and the extra stays 0.
    d.extra_value = f.extraValue;
    return d;
}

// One row of input and expected figures. isAmount decides whether discount is a tax-inclusive sum
// of money or a percentage.
struct WorkedCase {
    const char* name;
    std::vector<DocumentLine> lines;
    bool isAmount;
    double discount;
    bool roundingOn;
    // gross includes tax and line discounts but not the document discount. factor is the part of
    // gross left after discount and downward rounding, so 103 / 115 when 115 comes down to 103; an
    // empty cart has 1, not a division by zero.
    double gross, effective, rounding, netDue, factor, vatShown, exciseShown, discountShare, extra;
};

TEST(CheckoutFigures, WorkedExamplesSaveTheNetDueToTheHalala) {
    // Excise enters the base for VAT: 100 plus 100 excise is 200, VAT on that is 30, gross 230.
    // Discounts are capped at the gross, so 150 % acts as 100 % and 25 off a cart of 10 takes 10.
    const std::vector<WorkedCase> cases{
        {"vat 15, 10 %", {line(1, 100, 15)}, false, 10, false, 115, 11.50, 0, 103.50, 0.9, 13.50, 0, 10, 0},
        {"same with rounding", {line(1, 100, 15)}, false, 10, true, 115, 11.50, 0.50, 104.00, 0.9, 13.50, 0, 10, 0.50},
        {"amount 11.60 with rounding", {line(1, 100, 15)}, true, 11.60, true, 115, 11.60, -0.40, 103.00, 103.0 / 115,
         13.43, 0, 12.0 * 100 / 115, 0},
        {"excise 100 %, vat 15, 10 %", {line(1, 100, 15, 100)}, false, 10, false, 230, 23.00, 0, 207.00, 0.9, 27.00,
         90.00, 10, 0},
        {"150 % counts as 100", {line(2, 50, 15)}, false, 150, false, 115, 115, 0, 0, 0, 0, 0, 100, 0},
        {"amount above the gross", {line(1, 10, 0)}, true, 25, false, 10, 10, 0, 0, 0, 0, 0, 10, 0},
        {"empty cart", {}, false, 10, false, 0, 0, 0, 0, 1, 0, 0, 0, 0},
        {"line discount, no document discount", {line(3, 10, 15, 0, 5)}, false, 0, true, 28.75, 0, 0.25, 29.00, 1,
         3.75, 0, 0, 0.25},
        // Exactly half a halala, held as 7.70499… by a binary sum: shown, charged and saved as 7.71.
        {"6.70 at 15 % is 7.705", {line(1, 6.70, 15)}, false, 0, false, 7.705, 0, 0, 7.71, 1, 1.005, 0, 0, 0},
        // A price of 115.00 with its VAT: the price before tax the cashier keeps, and 115.00 to pay.
        {"115 with VAT included", {line(1, 115 / 1.15, 15)}, false, 0, false, 115, 0, 0, 115.00, 1, 15, 0, 0, 0},
        // Two rates: each group's VAT rounded once (0.015 → 0.02, 0.005 → 0.01) is what the sale stores and
        // charges, not the exact 0.22 rounded once; and 34.063 + 23.184 stores 57.24, not 57.25.
        {"0.10 at 15 % and 0.10 at 5 %", {line(1, 0.10, 15), line(1, 0.10, 5)}, false, 0, false, 0.22, 0, 0, 0.23, 1,
         0.03, 0, 0, 0},
        {"29.62 at 15 % and 22.08 at 5 %", {line(1, 29.62, 15), line(1, 22.08, 5)}, false, 0, false, 57.247, 0, 0, 57.24,
         1, 5.54, 0, 0, 0},
    };
    for (const WorkedCase& c : cases) {
        SCOPED_TRACE(c.name);
        CartFigures f = computeCartFigures(c.lines, c.isAmount, c.discount, 0);
        // The last argument of toggledRounding is the rounding now in force, 0 here, so it returns
        // the one to switch on: 103.50 gives +0.50 and 103.40 gives −0.40.
        if (c.roundingOn) f = computeCartFigures(c.lines, c.isAmount, c.discount, toggledRounding(c.lines, c.isAmount, c.discount, 0));
        // The gross stays unrounded, for example 57.247 where the net due is 57.24, so it is
        // compared as a double.
        EXPECT_NEAR(f.gross, c.gross, 1e-9);
        EXPECT_NEAR(f.effectiveDiscount, c.effective, 1e-9);
        EXPECT_NEAR(f.rounding, c.rounding, 1e-9);
        // Integer halalas are compared exactly; a tolerance here would hide the one-halala
        // differences that the two-rate cases exist to catch.
        EXPECT_EQ(f.netDueHalalas, toHalalas(c.netDue));
        EXPECT_NEAR(f.reductionFactor, c.factor, 1e-6);
        EXPECT_EQ(f.vatDue, toHalalas(c.vatShown));
        EXPECT_EQ(f.exciseDue, toHalalas(c.exciseShown));
        EXPECT_NEAR(f.discountShareBeforeTax, c.discountShare, 1e-6);
        EXPECT_NEAR(f.extraValue, c.extra, 1e-9);
        // What the customer was shown is what the saved invoice stores, by the save's own function.
        const DocumentFigures stored = makeDocumentFigures(savedSale(c.lines, f));
        EXPECT_EQ(stored.payable(), f.netDueHalalas);
        EXPECT_EQ(stored.own.vat, f.vatDue);
    }
}

// Rounding starts from the net due already settled to the halala, not from the raw price: 1.005 is
// due as 1.01 and needs −0.01, while 99.995 is due as 100.00 and needs nothing. A half goes up, so
// 10.50 becomes 11.
TEST(CheckoutFigures, RoundingGoesToTheWholeUnitAndBack) {
    for (const auto& [price, expected] : std::vector<std::pair<double, double>>{
             {10.50, 0.50}, {10.49, -0.49}, {10.00, 0}, {1.005, -0.01}, {99.995, 0.0}}) {
        const std::vector<DocumentLine> cart{line(1, price, 0)};
        const double r = toggledRounding(cart, false, 0, 0);
        EXPECT_NEAR(r, expected, 1e-9) << price;
        // The net due is a whole unit after rounding, and toggling again clears it.
        if (r != 0) {
            const CartFigures rounded = computeCartFigures(cart, false, 0, r);
            EXPECT_EQ(rounded.netDueHalalas % 100, 0) << price;
            // With a rounding already in force the same call returns 0, which is how one key
            // switches it on and off.
            EXPECT_EQ(toggledRounding(cart, false, 0, r), 0) << price;
        }
    }
    // Of taxed carts of two rates under a discount, the rounding leaves the net due the sale stores whole.
    const std::vector<std::vector<DocumentLine>> carts{{line(1, 0.10, 15), line(1, 0.10, 5)},
                                                       {line(3, 29.62, 15), line(2, 22.08, 5), line(1, 3.33, 0)},
                                                       {line(7, 1.37, 15), line(1, 45.71, 5)}};
    // The adjustment must come from the sum of the separately rounded rate groups. For the first
    // cart, working from the exact 0.22 instead of the 0.23 due would leave a stray halala.
    for (const auto& cart : carts)
        for (const double discount : {0.0, 7.0}) {
            const double r = toggledRounding(cart, false, discount, 0);
            const CartFigures rounded = computeCartFigures(cart, false, discount, r);
            EXPECT_EQ(rounded.netDueHalalas % 100, 0) << rounded.netDue;
            EXPECT_EQ(makeDocumentFigures(savedSale(cart, rounded)).payable(), rounded.netDueHalalas);
        }
}

// 10 % of the tax-inclusive 115 is 11.50, and 11.50 of 115 is 10 % again, so going there and back
// does not drift.
TEST(CheckoutFigures, SwitchingDiscountKindKeepsTheDiscount) {
    const std::vector<DocumentLine> cart{line(1, 100, 15)};
    const CartFigures percent = computeCartFigures(cart, false, 10, 0);
    const double amount = switchedDiscountValue(percent, true);
    EXPECT_DOUBLE_EQ(amount, 11.5);
    const CartFigures asAmount = computeCartFigures(cart, true, amount, 0);
    EXPECT_DOUBLE_EQ(switchedDiscountValue(asAmount, false), 10);
    // An empty cart has no gross to take a percentage of, so the answer must be 0 rather than a
    // division by zero.
    EXPECT_DOUBLE_EQ(switchedDiscountValue(computeCartFigures({}, true, 5, 0), false), 0);
}

TEST(CheckoutFigures, TotalsRowsFollowTheirConditions) {
    using Rows = std::vector<TotalsRow>;
    const CartFigures plain = computeCartFigures({line(2, 10, 0)}, false, 0, 0);
    // The row for line discounts is present even at zero, whereas the document discount, tax,
    // rounding and net rows are absent from this plain cart.
    EXPECT_EQ(totalsRows(plain, false), (Rows{{"الإجمالي", 20}, {"إجمالي الخصم", 0}}));
    const CartFigures taxed = computeCartFigures({line(1, 100, 15, 0)}, false, 10, 0.5);
    // The flag selects the before-tax and after-tax wording. The document discount is shown with
    // tax, 10 % of 115, and the tax row is what remains after the discount, 15 × 0.9.
    EXPECT_EQ(totalsRows(taxed, true), (Rows{{"الإجمالي قبل الضريبة", 100}, {"إجمالي الخصم", 0},
                                             {"خصم الإجمالي", 11.5}, {"إجمالي الضريبة", 15 * 0.9},
                                             {"التقريب", 0.5}, {"الإجمالي بعد الضريبة", 104}}));
    const CartFigures rounded = computeCartFigures({line(1, 9.6, 0)}, false, 0, 0.4);
    EXPECT_EQ(totalsRows(rounded, false).back(), (TotalsRow{"الصافي", 10}));
}

TEST(CheckoutFigures, TypedAmountsReadGroupingAndArabicDigits) {
    // Surrounding spaces and grouping marks are dropped, and a minus sign is accepted. Trailing
    // letters, nan and a number too large for a double reject the whole text instead of yielding a
    // partial value.
    const std::vector<std::pair<std::string, std::optional<double>>> cases{
        {"200", 200},       {" 1,000.50 ", 1000.5}, {"١٠٣٫٥", 103.5}, {"١٬٢٠٠", 1200},
        {"", std::nullopt}, {"abc", std::nullopt},  {"12x", std::nullopt}, {"۲۵", 25},
        {"-5", -5},         {"nan", std::nullopt},  {"1e400", std::nullopt}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseTypedAmount(text), expected) << text;
}

TEST(CheckoutFigures, TenderShowsChangeOrWhatIsOwed) {
    const CartFigures f = computeCartFigures({line(1, 100, 15)}, false, 10, 0);  // 103.50
    // shown is a positive amount in halalas in both directions, and the flag tells change from
    // debt: 200 on 103.50 gives 96.50 back, 50 leaves 53.50. Exact payment counts as change of 0,
    // and empty text as nothing paid.
    for (const auto& [paid, shown, change] : std::vector<std::tuple<std::string, Halalas, bool>>{
             {"200", 9650, true}, {"50", 5350, false}, {"103.50", 0, true}, {"", 10350, false}, {"٢٠٠", 9650, true}}) {
        const TenderFigures t = tenderFigures(paid, f);
        EXPECT_EQ(t.shown(), shown) << paid;
        EXPECT_EQ(t.changeDue(), change) << paid;
    }
}

TEST(CheckoutFigures, DiscountCeilingHoldsItsTolerance) {
    const std::vector<DocumentLine> cart{line(1, 1000, 0)};
    struct Case {
        double percent;
        std::optional<double> ceiling;
        bool refused;
    };
    // An excess of 0.00005 over the ceiling passes and 0.001 does not. A ceiling that is absent or
    // 0 sets no limit.
    for (const Case& c : std::vector<Case>{{10.00005, 10, false}, {10.001, 10, true}, {50, std::nullopt, false},
                                           {50, 0, false}, {10, 10, false}}) {
        const auto refusal = documentDiscountCapRefusal(computeCartFigures(cart, false, c.percent, 0), c.ceiling);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.percent;
    }
    // A discount typed as money is held to the same percentage ceiling: 125 off 1000 is 12.5 %.
    EXPECT_EQ(documentDiscountCapRefusal(computeCartFigures(cart, true, 125, 0), 10),
              std::optional<std::string>("خصم الإجمالي 12.5٪ وسقفُ الخصم المسموح لك 10٪"));
    EXPECT_FALSE(documentDiscountCapRefusal(computeCartFigures({}, false, 50, 0), 10));
}

}  // namespace
}  // namespace tesvar
