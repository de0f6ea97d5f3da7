// The coverage split: every edge case of the rules, the worked bill with its totals, and the approval cap of
// a partly approved line. Every share must add up to its line's amount.
#include <gtest/gtest.h>

#include <cmath>

#include "core/errors/errors.h"
#include "core/format/money.h"

#include "health/insurance/coverage_split.h"

namespace tesvar {
namespace {

// An empty date is not assigned, so splitCard() is an active card without dates, and the cases
// that are not about validity use it with any service date, or with none.
PatientCoverage splitCard(std::string start = {}, std::string expiry = {}) {
    PatientCoverage c;
    c.id = 1;
    c.isActive = true;
    if (!start.empty()) c.startDate = start;
    if (!expiry.empty()) c.expiryDate = expiry;
    return c;
}

// The zero defaults switch a rule off rather than set it to nothing: with splitClass(10) a line of
// 300 still pays a co-pay of 30, since max 0 means no ceiling, and it needs no approval, since
// authOver 0 means no threshold.
PolicyClass splitClass(double pct, double max = 0, double authOver = 0, CategorySet excluded = {}, CategorySet auth = {}) {
    PolicyClass k(1);
    k.copayPct = pct;
    k.copayMax = max;
    k.authOver = authOver;
    k.excludedCategories = std::move(excluded);
    k.authCategories = std::move(auth);
    return k;
}

// The amount is without VAT, and the cap is independent of the two approval flags, so a case can
// cap a line that needs no approval.
CoverageLine splitLine(double amount, std::string category = "consultation", bool needsAuth = false,
                       bool approved = false, std::optional<double> cap = std::nullopt, double vat = 15) {
    // The counter runs on across the tests of this program, so two lines of equal amount still
    // differ in their ref. No expectation may rest on a particular ref value.
    static std::int64_t ref = 0;
    return CoverageLine{.ref = ++ref, .category = std::move(category), .amount = amount, .vatRate = vat,
                        .needsAuth = needsAuth, .authApproved = approved, .approvedCap = cap};
}

// Both amounts are without VAT and add up to the line's amount. For a line of 300 with 200
// approved they are 200 and 100.
struct SplitExpected {
    double payer;
    double patient;
    std::string_view status;
};

// An unset field and a zero mean different things here: no limit leaves the payer's share uncut,
// while a limit of 0.0 is one already used up. Without coverage the lines are self-pay, without a
// class there is neither co-pay nor exclusion, and without a date the card's period is not held
// against it.
struct SplitCase {
    const char* what;
    std::vector<CoverageLine> lines;
    std::optional<double> limit;
    std::optional<PolicyClass> policyClass;
    std::optional<PatientCoverage> coverage;
    std::optional<std::string> date;
    std::vector<SplitExpected> expected;
};

// The lines of a case are split in order and share two running rooms. With 20 % capped at 50, the
// first 100 takes 20 and leaves 30, the 200 would take 40 but is cut to 30, and the last 100 pays
// no co-pay. Reordering the lines of such a case changes its expected shares.
TEST(CoverageSplit, EveryRuleInATable) {
    // The cuts follow one another: co-pay, approval cap, then limit, and the last one that bites
    // gives the status. A line of 300 at 10 % leaves the payer 270, so a cap of 200 cuts it and
    // one of 280 does not. The co-pay is taken on the full 300, not on the approved part. With no
    // co-pay, a cap of 200 and a limit of 150, the payer ends at 150, over the limit.
    const SplitCase cases[] = {
        {"no coverage: all self-pay", {splitLine(100), splitLine(50)}, std::nullopt, splitClass(20), std::nullopt,
         "2025-06-01", {{0, 100, kShareSelfPay}, {0, 50, kShareSelfPay}}},
        {"card expired on the service date: self-pay even for covered categories", {splitLine(100)}, std::nullopt,
         splitClass(0), splitCard("2025-01-01", "2025-05-31"), "2025-06-01", {{0, 100, kShareSelfPay}}},
        {"no service date: a card counts as valid", {splitLine(100)}, std::nullopt, splitClass(0),
         splitCard("2025-01-01", "2025-05-31"), std::nullopt, {{100, 0, kShareCovered}}},
        {"card without class: no exclusion, no co-pay, only the line's own flag needs an approval",
         {splitLine(100, "dental"), splitLine(80, "lab", true)}, 150.0, std::nullopt, splitCard(), "2025-06-01",
         {{100, 0, kShareCovered}, {0, 80, kShareAuthMissing}}},
        {"co-pay 20 % capped at 50 over 100, 200, 100", {splitLine(100), splitLine(200), splitLine(100)},
         std::nullopt, splitClass(20, 50), splitCard(), "2025-06-01",
         {{80, 20, kShareCovered}, {170, 30, kShareCovered}, {100, 0, kShareCovered}}},
        {"a co-pay equal to the room left is not cut", {splitLine(100), splitLine(100)}, std::nullopt,
         splitClass(20, 40), splitCard(), "2025-06-01", {{80, 20, kShareCovered}, {80, 20, kShareCovered}}},
        {"remaining limit 150 at 10 %", {splitLine(100), splitLine(100)}, 150.0, splitClass(10), splitCard(),
         "2025-06-01", {{90, 10, kShareCovered}, {60, 40, kShareOverLimit}}},
        {"a payer share equal to the limit room is paid in full", {splitLine(100)}, 100.0, splitClass(0), splitCard(),
         "2025-06-01", {{100, 0, kShareCovered}}},
        {"limit all used: every covered line over the limit", {splitLine(100), splitLine(30)}, 0.0, splitClass(10),
         splitCard(), "2025-06-01", {{0, 100, kShareOverLimit}, {0, 30, kShareOverLimit}}},
        {"auth_over 500: 500 needs none, 500.01 does", {splitLine(500), splitLine(500.01), splitLine(500.01, "x", false, true)},
         std::nullopt, splitClass(0, 0, 500), splitCard(), "2025-06-01",
         {{500, 0, kShareCovered}, {0, 500.01, kShareAuthMissing}, {500.01, 0, kShareCovered}}},
        {"excluded comes before the approval categories", {splitLine(100, "dental")}, std::nullopt,
         splitClass(0, 0, 0, {"dental"}, {"dental"}), splitCard(), "2025-06-01", {{0, 100, kShareExcluded}}},
        {"an approval category without approval", {splitLine(100, "radiology")}, std::nullopt,
         splitClass(0, 0, 0, {}, {"radiology"}), splitCard(), "2025-06-01", {{0, 100, kShareAuthMissing}}},
        {"category match is exact: Dental is not dental", {splitLine(100, "Dental")}, std::nullopt,
         splitClass(0, 0, 0, {"dental"}), splitCard(), "2025-06-01", {{100, 0, kShareCovered}}},
        {"lines that are not covered take neither room",
         {splitLine(100, "dental"), splitLine(100, "x", true), splitLine(100)}, 90.0, splitClass(10, 10, 0, {"dental"}),
         splitCard(), "2025-06-01", {{0, 100, kShareExcluded}, {0, 100, kShareAuthMissing}, {90, 10, kShareCovered}}},
        {"a partly approved line: the payer carries its cap, the patient the rest",
         {splitLine(300, "procedure", true, true, 200.0)}, std::nullopt, splitClass(10), splitCard(), "2025-06-01",
         {{200, 100, kShareAuthPartial}}},
        {"a cap above the payer's share changes nothing", {splitLine(300, "procedure", true, true, 280.0)},
         std::nullopt, splitClass(10), splitCard(), "2025-06-01", {{270, 30, kShareCovered}}},
        {"a cap holds a line the payer capped even when it needs no approval",
         {splitLine(300, "procedure", false, false, 100.0)}, std::nullopt, splitClass(0), splitCard(), "2025-06-01",
         {{100, 200, kShareAuthPartial}}},
        {"cut by the approval and then by the limit: over the limit", {splitLine(300, "procedure", true, true, 200.0)},
         150.0, splitClass(0), splitCard(), "2025-06-01", {{150, 150, kShareOverLimit}}},
        {"a cap of 0 leaves the whole line to the patient", {splitLine(120, "procedure", true, true, 0.0)},
         std::nullopt, splitClass(0), splitCard(), "2025-06-01", {{0, 120, kShareAuthPartial}}},
    };
    for (const SplitCase& c : cases) {
        const CoverageSplit split = splitBillByCoverage(c.lines, c.limit, c.policyClass, c.coverage, c.date);
        // This must stop the test, because the loop below indexes the shares by the expected
        // count.
        ASSERT_EQ(split.shares.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const LineShare& s = split.shares[i];
            // Shares come back in the order of the bill's lines, each carrying its own line.
            // Callers that pair them by index, as the pharmacy sale does, depend on this.
            EXPECT_EQ(s.line, c.lines[i]) << c.what << " line " << i;
            EXPECT_DOUBLE_EQ(s.payerAmount, c.expected[i].payer) << c.what << " line " << i;
            EXPECT_DOUBLE_EQ(s.patientAmount, c.expected[i].patient) << c.what << " line " << i;
            EXPECT_EQ(s.status, c.expected[i].status) << c.what << " line " << i;
            // The sum is compared in whole hundredths, since adding two doubles can miss the
            // amount in its last bits. A line of 500.01 must give 50001 on both sides.
            EXPECT_EQ(std::llround((s.payerAmount + s.patientAmount) * 100), std::llround(s.line.amount * 100))
                << c.what << " line " << i;
        }
    }
}

// The 100 pays 20, leaving 10 of the co-pay ceiling and 170 of the limit. The 200 pays only those
// 10, so the payer would owe 190 but stops at 170 and the patient gets 30. The excluded 50 touches
// neither room. The 120 finds the limit spent and falls to the patient whole.
TEST(CoverageSplit, TheWorkedBillAndItsTotalsWithAndWithoutTheVatExemption) {
    const std::vector<CoverageLine> lines = {splitLine(100, "consultation"), splitLine(200, "lab"),
                                             splitLine(50, "dental"), splitLine(120, "radiology")};
    const auto k = splitClass(20, 30, 0, {"dental"});
    const CoverageSplit split = splitBillByCoverage(lines, 250.0, k, splitCard(), "2025-06-01");
    const SplitExpected expected[] = {{80, 20, kShareCovered}, {170, 30, kShareOverLimit}, {0, 50, kShareExcluded},
                                 {0, 120, kShareOverLimit}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(split.shares[i].payerAmount, expected[i].payer) << i;
        EXPECT_DOUBLE_EQ(split.shares[i].patientAmount, expected[i].patient) << i;
        EXPECT_EQ(split.shares[i].status, expected[i].status) << i;
    }
    // The gross total is still without VAT: 100 + 200 + 50 + 120, which is also the payer's 250
    // plus the patient's 220.
    EXPECT_DOUBLE_EQ(coverageGrossTotal(split), 470.00);
    EXPECT_DOUBLE_EQ(coveragePatientNet(split), 220.00);
    EXPECT_DOUBLE_EQ(coveragePayerNet(split), 250.00);
    // VAT is taken on each line's share: 3 + 4.50 + 7.50 + 18 for the patient, and below 12 +
    // 25.50 for the payer.
    EXPECT_DOUBLE_EQ(coveragePatientVat(split), 33.00);
    EXPECT_DOUBLE_EQ(coveragePatientTotal(split), 253.00);
    EXPECT_DOUBLE_EQ(coveragePayerVat(split), 37.50);
    EXPECT_DOUBLE_EQ(coveragePayerTotal(split), 287.50);
    // The 120 went to the patient because of the limit, which must not be mistaken for a missing
    // approval.
    EXPECT_FALSE(hasAuthMissing(split));

    // The final argument exempts the patient from VAT. It sets the patient's rate to 0 on the
    // share and leaves the split itself alone, so the patient's total drops from 253 to the net
    // 220.
    const CoverageSplit exempt = splitBillByCoverage(lines, 250.0, k, splitCard(), "2025-06-01", true);
    EXPECT_DOUBLE_EQ(exempt.shares[0].patientVatRate, 0);
    EXPECT_DOUBLE_EQ(coveragePatientVat(exempt), 0);
    EXPECT_DOUBLE_EQ(coveragePatientTotal(exempt), 220.00);
    EXPECT_DOUBLE_EQ(coveragePayerVat(exempt), 37.50) << "the payer is charged VAT even for an exempt patient";
}

TEST(CoverageSplit, TotalsRoundEachLineBeforeTheSum) {
    // 3 x 0.05 of VAT at 15 % is 0.0075 each: rounded per line to 0.01, then summed to 0.03 (not 0.02).
    const std::vector<CoverageLine> lines = {splitLine(0.05), splitLine(0.05), splitLine(0.05)};
    // Without coverage the patient carries all three lines, so the patient's totals show the
    // rounding for the whole bill. The total is 0.15 + 0.03, where rounding 0.1725 once at the end
    // would give 0.17.
    const CoverageSplit split = splitBillByCoverage(lines, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_DOUBLE_EQ(coveragePatientVat(split), 0.03);
    EXPECT_DOUBLE_EQ(coveragePatientTotal(split), 0.18);
    // A bill without lines is valid input: it gives no shares and zero totals, not an error.
    const CoverageSplit none = splitBillByCoverage({}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(none.shares.empty());
    EXPECT_DOUBLE_EQ(coveragePayerTotal(none), 0);
    EXPECT_DOUBLE_EQ(coverageGrossTotal(none), 0);
}

TEST(CoverageSplit, ShareQuantitiesAndStoredShareRows) {
    struct Case {
        double payer, patient, quantity, patientQty, payerQty;
    };
    // The quantity is divided in the ratio of the amounts: 20 of 100 over 3 packs is 0.6. A
    // patient part of 0.004 is nothing once rounded to hundredths, so the payer gets all 3. When
    // both amounts are 0 there is no ratio, and the patient keeps the whole quantity.
    const Case cases[] = {{80, 20, 3, 0.6, 2.4}, {0, 100, 3, 3, 0}, {100, 0.004, 3, 0, 3}, {0, 0, 2, 2, 0}};
    for (const Case& c : cases) {
        LineShare s{.payerAmount = c.payer, .patientAmount = c.patient};
        EXPECT_DOUBLE_EQ(patientShareQuantity(s, c.quantity), c.patientQty) << c.payer << "/" << c.patient;
        EXPECT_DOUBLE_EQ(payerShareQuantity(s, c.quantity), c.payerQty) << c.payer << "/" << c.patient;
    }
    auto columns = std::make_shared<Row::Columns>(Row::Columns{"payer_amount", "patient_amount", "vat_rate"});
    // Stored values may be numbers or text, and the text may hold a thousands separator: "1,000"
    // must count as 1000, not 1, for the sums below to reach 1030 and 154.5.
    const Rows rows = {Row(columns, {30.0, 7.5, 15.0}), Row(columns, {"1,000", "5", "15"})};
    EXPECT_DOUBLE_EQ(shareRowPayerVat(rows[0]), 4.5);
    EXPECT_DOUBLE_EQ(shareRowsPayerNet(rows), 1030);
    EXPECT_DOUBLE_EQ(shareRowsPayerVat(rows), 154.5);
    // This total is just 7.5 + 5: the rows' vat_rate adds nothing to the patient's side, whereas
    // it does give the payer's VAT.
    EXPECT_DOUBLE_EQ(shareRowsPatientTotal(rows), 12.5);
    EXPECT_EQ(lineShareStatusLabel(kShareAuthPartial), "موافقة جزئية");
    EXPECT_EQ(lineShareStatusColour(kShareAuthPartial), "orange");
    EXPECT_EQ(lineShareStatusColour(kShareCovered), "green");
}

TEST(CoverageSplit, ThePharmacySaleLinesOfEachShare) {
    // 3 packs at 12.50 with a 20 % co-pay: the patient's document carries 0.6 and the payer's 2.4, both at
    // the item's own price.
    PharmacyShareSale sale;
    // Item 9 gets no entry in sale.items, which the last check needs, and item 6 has quantity 0 to
    // cover the case where an amount cannot be divided by its quantity.
    sale.lines = {{.itemId = 5, .quantity = 3}, {.itemId = 6, .quantity = 0}, {.itemId = 9, .quantity = 1}};
    sale.items[5] = {.code = "D5", .name = "بنادول", .unitName = "علبة", .price = 12.5, .vatRate = 15};
    sale.items[6] = {.code = "D6", .name = "فيتامين", .unitName = "علبة", .price = 4, .vatRate = 15};
    // The split needs one line for each sale line, in the same order, because the functions below
    // use one index for both. The first amount is 3 x 12.50.
    sale.split = splitBillByCoverage({splitLine(37.5, "pharmacy"), splitLine(0, "pharmacy"), splitLine(5, "pharmacy")},
                                     std::nullopt, splitClass(20), splitCard(), "2025-06-01");
    EXPECT_DOUBLE_EQ(patientShareQuantity(sale, 0), 0.6);
    // The share's amount and its quantity must belong together: 7.5 over 0.6 gives 12.5, just as
    // the payer's 30 over 2.4 does. The suffix is appended to the item's name as it stands, so it
    // brings its own leading space.
    const DocumentLine patient = documentLineForShareWithQuantity(sale, 0, 7.5, 15, " (حصة المريض)", 0.6);
    EXPECT_EQ(patient.item_id, 5);
    EXPECT_EQ(patient.item_code, "D5");
    EXPECT_EQ(patient.item_name, "بنادول (حصة المريض)");
    EXPECT_EQ(patient.unit_name, "علبة");
    EXPECT_DOUBLE_EQ(patient.qty, 0.6);
    EXPECT_DOUBLE_EQ(patient.price, 12.5);
    EXPECT_DOUBLE_EQ(patient.tax_rate, 15);
    const DocumentLine payer = documentLineForShareWithQuantity(sale, 0, 30, 15, "", payerShareQuantity(sale.split.shares[0], 3));
    EXPECT_DOUBLE_EQ(payer.qty, 2.4);
    EXPECT_DOUBLE_EQ(payer.price, 12.5);
    // This variant keeps the sale line's full quantity, so it suits a share that holds the whole
    // amount: 37.5 over 3 packs.
    const DocumentLine whole = documentLineForShare(sale, 0, 37.5, 15, "");
    EXPECT_DOUBLE_EQ(whole.qty, 3);
    EXPECT_DOUBLE_EQ(whole.price, 12.5);
    EXPECT_DOUBLE_EQ(documentLineForShare(sale, 1, 4, 15, "").price, 4) << "a quantity of 0 keeps the amount";
    EXPECT_FALSE(hasPositiveQuantity(sale.lines[1]));
    EXPECT_TRUE(hasPositiveQuantity(sale.lines[0]));
    EXPECT_THROW(documentLineForShare(sale, 2, 5, 15, ""), BusinessRuleError) << "an item missing from the map";
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Shares that end in exactly half a halala: the co-pay rounds up, the co-pay ceiling, the approval cap and
// the annual limit move whole halalas, and every line's payer and patient parts add up to it.
TEST(CoverageSplit, HalfHalalaSharesRoundUpAndAddUp) {
    // Expected values are whole halalas, so they compare exactly, and the two VAT figures are sums
    // over the bill's lines.
    struct Case {
        const char* what;
        std::vector<CoverageLine> lines;
        std::optional<double> limit;
        PolicyClass policyClass;
        std::vector<std::pair<Halalas, Halalas>> expected;  // payer, patient
        Halalas payerVat, patientVat;
    };
    // With the ceiling of 15.01, the first co-pay of 10.005 becomes 10.01 and leaves exactly 5.00
    // for the second line, so the payer carries 95.05 there. The cap of 66.665 rounds to 66.67
    // before it cuts the payer's 80.02, leaving 33.36. Only the co-pay, cap or limit is rounded,
    // and the other side is what remains of the line, so no halala is lost or counted twice.
    const std::vector<Case> cases = {
        {"a co-pay of 10.005", {splitLine(100.05)}, std::nullopt, splitClass(10), {{9004, 1001}}, 1351, 150},
        {"co-pays of 0.005 each", {splitLine(0.05), splitLine(0.05)}, std::nullopt, splitClass(10), {{4, 1}, {4, 1}}, 2, 0},
        {"a ceiling reached by halves", {splitLine(100.05), splitLine(100.05)}, std::nullopt, splitClass(10, 15.01),
         {{9004, 1001}, {9505, 500}}, 1351 + 1426, 150 + 75},
        {"an approval cap of 66.665", {splitLine(100.03, "consultation", true, true, 66.665)}, std::nullopt, splitClass(20),
         {{6667, 3336}}, 1000, 500},
        {"a limit of 1 000 000.005", {splitLine(2000000.10)}, 1000000.005, splitClass(25), {{100000001, 100000009}}, 15000000, 15000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The card has no dates and no service date is given, so validity plays no part. The false
        // keeps the patient liable for VAT, which the patientVat figures need.
        const CoverageSplit split = splitBillByCoverage(c.lines, c.limit, c.policyClass, splitCard(), std::nullopt, false);
        ASSERT_EQ(split.shares.size(), c.expected.size());
        for (std::size_t i = 0; i < split.shares.size(); ++i) {
            EXPECT_EQ(toHalalas(split.shares[i].payerAmount), c.expected[i].first) << i;
            EXPECT_EQ(toHalalas(split.shares[i].patientAmount), c.expected[i].second) << i;
            EXPECT_EQ(toHalalas(split.shares[i].payerAmount) + toHalalas(split.shares[i].patientAmount), toHalalas(c.lines[i].amount));
        }
        // VAT is rounded on each line before it is summed: two payer shares of 0.04 bear 0.006
        // each, which makes 1 + 1 halalas, while the patient's 0.0015 each rounds away to 0.
        EXPECT_EQ(toHalalas(coveragePayerVat(split)), c.payerVat);
        EXPECT_EQ(toHalalas(coveragePatientVat(split)), c.patientVat);
        // The total must equal net plus VAT to the halala, so that the three figures agree when
        // shown together.
        EXPECT_EQ(toHalalas(coveragePayerTotal(split)), toHalalas(coveragePayerNet(split)) + c.payerVat);
        EXPECT_EQ(toHalalas(coveragePatientTotal(split)), toHalalas(coveragePatientNet(split)) + c.patientVat);
    }
}

}  // namespace
}  // namespace tesvar
