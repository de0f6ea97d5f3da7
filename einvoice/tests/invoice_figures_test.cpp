// The authority's sums hold by construction: checked on the integers over many random documents.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "einvoice/tests/einvoice_fixture.h"
#include "trade/documents/invoice_figures.h"

namespace tesvar {
namespace {

using namespace testing;

TEST(InvoiceFiguresProperty, TheRejectionRulesHoldOnEveryRandomDocument) {
    std::mt19937_64 random(20240305);
    int payableMissed = 0;
    for (int n = 0; n < 400; ++n) {
        const int lineCount = n % 50 == 0 ? 200 : 1 + static_cast<int>(random() % 60);
        const RandomDocument r = randomDocument(random, lineCount);
        const InvoiceFigures f = computeInvoiceFigures(r.document, r.lines);
        SCOPED_TRACE("document " + std::to_string(n) + " with " + std::to_string(lineCount) + " lines");

        Halalas lines = 0, allowances = 0, groupVat = 0, taxable = 0;
        for (const auto& l : f.lines) {
            lines += l.amount;
            EXPECT_EQ(l.withVat, l.amount + l.vat);  // BR-KSA-51
        }
        for (const auto& g : f.groups) {
            allowances += g.discount;
            groupVat += g.vat;
            taxable += g.taxable;
            EXPECT_EQ(g.taxable, g.lineSum + g.charges - g.discount);
        }
        EXPECT_EQ(f.lineTotal, lines);                                               // BR-CO-10
        EXPECT_EQ(f.allowanceTotal, allowances);                                     // BR-CO-11
        EXPECT_EQ(f.chargeTotal, f.excise + f.extras);                               // BR-CO-12
        EXPECT_EQ(f.taxExclusive, f.lineTotal - f.allowanceTotal + f.chargeTotal);   // BR-CO-13
        EXPECT_EQ(f.vatTotal, groupVat);                                             // BR-CO-14
        EXPECT_EQ(f.taxInclusive, f.taxExclusive + f.vatTotal);                      // BR-CO-15
        EXPECT_EQ(f.payable, f.taxInclusive + f.rounding.value_or(0));               // BR-CO-16
        EXPECT_EQ(taxable, f.taxExclusive);
        // The buyer is reported what the document charged: the lines absorb the rounding of the parts.
        if (f.payable != f.payableTarget) ++payableMissed;
        EXPECT_LE(std::llabs(f.payable - f.payableTarget), 2);
        // Each line amount stays within one halala of its exact net.
        for (std::size_t j = 0; j < f.lines.size(); ++j) {
            const double exact = 100.0 * (r.lines[j].total - r.lines[j].tax_value - r.lines[j].tax2_value);
            EXPECT_LE(std::fabs(static_cast<double>(f.lines[j].amount) - exact), 1.5);
        }
    }
    EXPECT_LE(payableMissed, 8) << "documents whose payable is not the stored net total";
}

// The document's VAT of exactly 117.825 is 117.83 here as on the printout and in the journal: the lines'
// stored shares add up to 117.82499… in binary, and the payable needs no rounding amount.
TEST(InvoiceFigures, TheVatIsTheDocumentsOwnRoundedOnce) {
    const Built b = halfHalalaVatSale();
    const InvoiceFigures f = computeInvoiceFigures(b.document, b.lines);
    EXPECT_EQ(f.vatTotal, 11783);
    ASSERT_EQ(f.groups.size(), 1u);
    EXPECT_EQ(f.groups[0].vat, 11783);
    EXPECT_EQ(f.allowanceTotal, 200);
    EXPECT_EQ(f.lineTotal, 78750);
    EXPECT_EQ(f.taxExclusive, 78550);
    EXPECT_EQ(f.taxInclusive, 90333);
    EXPECT_FALSE(f.rounding);
    EXPECT_EQ(f.payable, 90333);
}

// The halala a tax-inclusive night of 100.09 leaves once its VAT is rounded: a row saved before it could be
// marked carries it as an added charge, as it always did; marked, it is the payable's rounding and no
// charge, the lines and their VAT staying what the invoice stored; a marker beyond the added amount (a row
// written by hand) declares no more than the added amount.
TEST(InvoiceFigures, TheMarkedRoundingOfATaxInclusivePriceIsThePayablesRounding) {
    struct Case {
        const char* name;
        double extra, marked, net;
        Halalas extras;
        std::optional<Halalas> rounding;
        Halalas taxInclusive, payable;
    };
    const Case cases[] = {
        {"unmarked, as an older file stores it", 0.01, 0, 100.09, 1, std::nullopt, 10009, 10009},
        {"marked", 0.01, 0.01, 100.09, 0, 1, 10008, 10009},
        {"marked beside a charge of 5.00", 5.01, 0.01, 105.09, 500, 1, 10508, 10509},
        {"marked beyond the added amount", 0.01, 0.05, 100.09, 0, 1, 10008, 10009},
        {"marked with nothing added", 0, 0.01, 100.08, 0, std::nullopt, 10008, 10008},
    };
    const std::vector<EInvoiceLine> lines{line(87.03, 15, 1, 87.03, "إقامة ليلة")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EInvoiceDocument d = documentFor(lines);
        d.extra_value = c.extra;
        d.rounding_value = c.marked;
        d.net_total = c.net;
        const InvoiceFigures f = computeInvoiceFigures(d, lines);
        EXPECT_EQ(f.extras, c.extras);
        EXPECT_EQ(f.rounding, c.rounding);
        ASSERT_EQ(f.lines.size(), 1u);
        EXPECT_EQ(f.lines[0].amount, 8703) << "the line is what the invoice stored";
        EXPECT_EQ(f.vatTotal, 1305);
        EXPECT_EQ(f.taxInclusive, c.taxInclusive);
        EXPECT_EQ(f.payable, c.payable);
        EXPECT_EQ(f.payable, f.taxInclusive + f.rounding.value_or(0));
    }
}

// A line's VAT is its own exact VAT in riyals rounded once, and without a document discount the lines of a
// rate add up to its subtotal: a USD line of 139.93 at 3.7502 is 524.77 in riyals, its VAT 78.7148 is 78.71
// in the line as in the subtotal (never 524.77 × 15 % = 78.7155 rounded again); three lines of 10.03 share
// the subtotal's 4.51 where each alone rounds to 1.50.
TEST(InvoiceFigures, ALinesVatIsRoundedOnceAndTheLinesAddUpToTheirSubtotal) {
    struct Case {
        const char* name;
        std::vector<EInvoiceLine> lines;
        double rate;
        std::vector<Halalas> lineVat;
        Halalas groupVat;
    };
    const Case cases[] = {
        {"a USD line at 3.7502", {line(139.93, 15, 1, 139.93, "خدمة")}, 3.7502, {7871}, 7871},
        {"three lines of 10.03", {line(10.03, 15, 1, 10.03, "أ"), line(10.03, 15, 1, 10.03, "ب"), line(10.03, 15, 1, 10.03, "ج")},
         1, {151, 150, 150}, 451},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EInvoiceDocument d = documentFor(c.lines);
        d.rate = c.rate;
        const InvoiceFigures f = computeInvoiceFigures(d, c.lines);
        ASSERT_EQ(f.lines.size(), c.lineVat.size());
        Halalas sum = 0;
        for (std::size_t j = 0; j < f.lines.size(); ++j) {
            EXPECT_EQ(f.lines[j].vat, c.lineVat[j]) << j;
            EXPECT_EQ(f.lines[j].withVat, f.lines[j].amount + f.lines[j].vat);
            sum += f.lines[j].vat;
        }
        ASSERT_EQ(f.groups.size(), 1u);
        EXPECT_EQ(f.groups[0].vat, c.groupVat);
        EXPECT_EQ(sum, f.groups[0].vat);
    }
}

// A half-halala tie between two lines is broken one way, whatever their order and the binary error of their
// nets: the halala goes to the line whose rate's taxable row lies furthest behind its exact amount. Half of
// 4 473.71 at 5 % (2 236.855) and 1 000.155 at 15 %, less 12.34: each rate's taxable row ends within half a
// halala of its exact amount (not 0.77 and 0.23), in either line order.
TEST(InvoiceFigures, AHalfHalalaTieGoesToTheRowFurthestBehind) {
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "the 15 % line first" : "the 5 % line first");
        struct Written {
            double qty, price, rate;
        };
        std::vector<Written> written{{0.5, 4473.71, 5}, {1, 1000.155, 15}};
        if (reversed) std::swap(written[0], written[1]);
        const double discount = 12.34;
        double before = 0;
        for (const Written& w : written) before += w.qty * w.price;
        const double factor = (before - discount) / before;
        std::vector<EInvoiceLine> lines;
        double vat = 0;
        for (const Written& w : written) {
            EInvoiceLine l = line(w.qty * w.price, w.rate, w.qty, w.price, "صنف");
            l.tax_value = w.qty * w.price * factor * w.rate / 100;
            l.total = w.qty * w.price + l.tax_value;
            vat += l.tax_value;
            lines.push_back(l);
        }
        EInvoiceDocument d = documentFor(lines, discount);
        d.tax_value = vat;
        d.net_total = std::round((before - discount + vat) * 100) / 100;
        const InvoiceFigures f = computeInvoiceFigures(d, lines);
        ASSERT_EQ(f.groups.size(), 2u);
        for (std::size_t g = 0; g < 2; ++g) {
            double exact = 0;
            for (std::size_t j = 0; j < lines.size(); ++j)
                if (percentText(lines[j].tax_rate) == f.groups[g].key) exact += 100.0 * written[j].qty * written[j].price * factor;
            EXPECT_LE(std::fabs(static_cast<double>(f.groups[g].taxable) - exact), 0.5) << f.groups[g].key;
        }
    }
}

TEST(InvoiceFiguresProperty, BalancingMovesEachLineByOneHalalaAtMost) {
    // Target beyond what the lines can take: each moves once, the rest is left.
    std::vector<double> nets{1.004, 2.004, 3.004};
    std::vector<Halalas> amounts{100, 200, 300};
    balanceLineHalalas(nets, amounts, 610);
    EXPECT_EQ(amounts, (std::vector<Halalas>{101, 201, 301}));
    // Downwards only lines that were rounded up, the furthest first.
    nets = {1.006, 2.009, 3.0};
    amounts = {101, 201, 300};
    balanceLineHalalas(nets, amounts, 601);
    EXPECT_EQ(amounts, (std::vector<Halalas>{100, 201, 300}));
    // A line of zero or less never moves.
    nets = {-1.004, 0.004};
    amounts = {-100, 0};
    balanceLineHalalas(nets, amounts, 5);
    EXPECT_EQ(amounts, (std::vector<Halalas>{-100, 0}));
}

}  // namespace
}  // namespace tesvar
