// The editor's arithmetic and kind rules that need no database: line prices with tax, serial counts, the
// totals bar, the discount mode switch, rounding the net to a whole riyal, and what each kind shows.
#include <gtest/gtest.h>

#include <cmath>

#include "accounting/posting/document_figures.h"
#include "accounting/posting/exact_document_figures.h"
#include "trade/documents/trading_document.h"
#include "trade/editor/editor_figures.h"
#include "trade/editor/editor_kinds.h"

namespace tesvar {
namespace {

// The rate is a percentage, 15 for 15 %. The item id only has to be set: it tells this line from
// the text line further down, which has none.
DocumentLine line(double qty, double price, double vat = 0, double discountValue = 0) {
    DocumentLine l;
    l.item_id = 1;
    l.qty = qty;
    l.price = price;
    l.tax_rate = vat;
    l.discount_value = discountValue;
    return l;
}

// Starts from the kind's own new document, so a test states only the lines and the fields it
// changes.
TradeDocument sale(std::vector<DocumentLine> lines) {
    TradeDocument d = newTradeDocument("sale");
    d.lines = std::move(lines);
    return d;
}

TEST(EditorFigures, PriceWithTaxAndSerialCounts) {
    EXPECT_DOUBLE_EQ(priceWithTax(100, 15), 115);
    EXPECT_DOUBLE_EQ(priceWithTax(10, 0), 10);
    // 87.22 × 1.15 is 100.303, so the result is rounded to the halala and does not keep the third
    // decimal.
    EXPECT_DOUBLE_EQ(priceWithTax(87.22, 15), 100.3);
    // 10.10 and 12.50 with 15 % are 11.615 and 14.375 exactly: the halala goes up, where the double products
    // scaled by 100 (1161.4999…, 1437.4999…) rounded down.
    EXPECT_DOUBLE_EQ(priceWithTax(10.1, 15), 11.62);
    EXPECT_DOUBLE_EQ(priceWithTax(12.5, 15), 14.38);
    // A negative price mirrors the positive one: -11.615 goes away from zero to -11.62, so a price
    // and its reversal cancel out.
    EXPECT_DOUBLE_EQ(priceWithTax(-10.1, 15), -11.62);
    struct Case {
        double base;
        int count;
    };
    // A part of a unit still needs a serial, so 0.4 gives 1 and 2.5 gives 3. Zero and negative
    // quantities give none, and 700 stops at the cap of 500.
    for (const Case& c : std::vector<Case>{{24, 24}, {0.4, 1}, {700, 500}, {0, 0}, {-3, 0}, {2.5, 3}})
        EXPECT_EQ(serialEntryCount(c.base), c.count) << c.base;
}

TEST(EditorFigures, TotalsBarTilesFollowTheKindAndTheFigures) {
    // Keeps only the captions, in order, so one comparison checks both which tiles appear and
    // their sequence.
    auto captions = [](const std::vector<TotalsTile>& tiles) {
        std::vector<std::string> out;
        for (const auto& t : tiles) out.push_back(t.caption);
        return out;
    };
    TotalsBarInput invoice{.documentNumber = "S-1", .lineCount = 2, .quantityTotal = 3, .subtotal = 100, .vat = 15,
                           .net = 115, .paid = 100, .taxOn = true, .showPaid = true};
    EXPECT_EQ(captions(totalsBarTiles(invoice)),
              (std::vector<std::string>{"رقم المستند", "الأسطر", "الكميات", "قبل الضريبة", "الضريبة", "المدفوع", "المتبقي"}));
    // The last tile is the remainder, 115 - 100 = 15 still owed, hence amber.
    EXPECT_EQ(totalsBarTiles(invoice).back().tone, FigureTone::amber);

    TotalsBarInput settled = invoice;
    settled.paid = 114.997;  // settled to the cent: no remainder shown
    // 115 - 114.997 leaves 0.003, which is under half a halala, so the remainder tile is dropped
    // and the paid tile comes last.
    EXPECT_EQ(captions(totalsBarTiles(settled)).back(), "المدفوع");
    TotalsBarInput over = invoice;
    // Overpaying does not hide the remainder: 115 - 120 is shown as -5.00, and in green since
    // nothing is owed.
    over.paid = 120;
    EXPECT_EQ(totalsBarTiles(over).back().value, "-5.00");
    EXPECT_EQ(totalsBarTiles(over).back().tone, FigureTone::green);

    // With no number, tax or paid flag set, those tiles vanish and the subtotal is captioned as
    // the plain total. The quantity tile stays although no quantity is given.
    TotalsBarInput transfer{.lineCount = 1, .subtotal = 50, .net = 50};
    EXPECT_EQ(captions(totalsBarTiles(transfer)), (std::vector<std::string>{"الأسطر", "الكميات", "الإجمالي"}));

    // Discount, display currency and profit each bring their own tile after the total.
    TotalsBarInput withProfit = transfer;
    withProfit.discount = 5;
    withProfit.profit = -2;
    withProfit.displayCurrencyCode = "USD";
    withProfit.displayCurrencyRate = 4;
    const auto tiles = totalsBarTiles(withProfit);
    EXPECT_EQ(captions(tiles), (std::vector<std::string>{"الأسطر", "الكميات", "الإجمالي", "الحسم", "الصافي (USD)", "الربح"}));
    // The net is taken as given and divided by the display rate: 50 / 4 = 12.50. The discount of 5
    // is not taken off again, which would give 11.25.
    EXPECT_EQ(tiles[4].value, "12.50");
    EXPECT_EQ(tiles[5].tone, FigureTone::red);
}

// The base is the line total, 2 × 100 = 200: 10 % of it is 20, and 20 over it is 10 % again. The
// field of the mode being left comes back as zero, so the discount cannot count twice.
TEST(EditorFigures, DiscountModeSwitchKeepsTheAmount) {
    TradeDocument d = sale({line(2, 100)});
    d.discount_rate = 10;
    const DiscountSwitch toAmount = switchDiscountMode(d, true);
    EXPECT_DOUBLE_EQ(toAmount.value, 20);
    EXPECT_DOUBLE_EQ(toAmount.rate, 0);
    // The switch only returns the new pair and leaves the document as it was, so the test puts the
    // values in itself before switching back.
    d.discount_rate = 0;
    d.discount_value = 20;
    const DiscountSwitch back = switchDiscountMode(d, false);
    EXPECT_DOUBLE_EQ(back.rate, 10);
    EXPECT_DOUBLE_EQ(back.value, 0);
    // Without lines the base is zero, and the rate must come out as 0 rather than the result of a
    // division by zero.
    EXPECT_DOUBLE_EQ(switchDiscountMode(sale({}), false).rate, 0);
}

TEST(EditorFigures, RoundingReachesTheWholeAmountAlsoWithTax) {
    // Up: the difference goes to the additions, which come after tax.
    const NetRounding up = roundDocumentNet(sale({line(1, 99.70)}));
    ASSERT_TRUE(up.extraValue);
    EXPECT_DOUBLE_EQ(*up.extraValue, 0.30);
    // 99.996 and 100.004 both are 100.00 to the halala, so there is nothing to round and no
    // adjustment is offered.
    EXPECT_TRUE(roundDocumentNet(sale({line(1, 99.996)})).alreadyWhole);
    EXPECT_TRUE(roundDocumentNet(sale({line(1, 100.004)})).alreadyWhole);
    // An exact half goes up, to 101, so it is answered with an addition and not a discount.
    const NetRounding half = roundDocumentNet(sale({line(1, 100.5)}));
    ASSERT_TRUE(half.extraValue);
    EXPECT_DOUBLE_EQ(*half.extraValue, 0.5);

    // Down without tax: the discount grows by the difference.
    const NetRounding plain = roundDocumentNet(sale({line(1, 100.30)}));
    ASSERT_TRUE(plain.discountValue);
    EXPECT_DOUBLE_EQ(*plain.discountValue, 0.30);

    // Down with 15 % VAT: the discount is taken before tax, so it is the difference over 1.15, and the net
    // lands on the whole amount (100.30 less a discount of 0.30 would give 99.955).
    struct Case {
        std::vector<DocumentLine> lines;
        double extra;
    };
    // Each total has a fraction below one half, so each rounds down. The first is 87.22 × 1.15 =
    // 100.303: 0.30 / 1.15 gives a discount of 0.26, and 86.96 × 1.15 = 100.004 is stored as
    // 100.00. The others add a second rate, an addition after tax and a line discount.
    for (const Case& c : std::vector<Case>{{{line(1, 87.22, 15)}, 0},
                                          {{line(3, 29.1, 15), line(1, 13.07, 5)}, 0},
                                          {{line(1, 87.22, 15)}, 7.1},
                                          {{line(2, 50, 15, 0.7)}, 0}}) {
        TradeDocument d = sale(c.lines);
        d.extra_value = c.extra;
        // Read before the discount is set, since this total decides which whole amount must be
        // reached.
        const double before = documentNetTotal(d);
        const NetRounding r = roundDocumentNet(d);
        ASSERT_TRUE(r.discountValue) << before;
        // The returned value is the document's whole discount, not an increase to add, so it
        // replaces both discount fields.
        d.discount_rate = 0;
        d.discount_value = *r.discountValue;
        // The total in doubles may miss the whole amount by about half a halala. The strict check
        // is the next one, on the stored net counted in whole halalas.
        EXPECT_LT(std::fabs(documentNetTotal(d) - std::round(before)), 0.006) << before << " → " << documentNetTotal(d);
        EXPECT_EQ(makeDocumentFigures(d).payable() % 100, 0) << documentNetTotal(d);
        EXPECT_TRUE(roundDocumentNet(d).alreadyWhole) << documentNetTotal(d);
    }

    // Rounded is the net the save stores: 0.10 at 15 % and at 5 % store 0.02 + 0.01 of VAT, so with 9.35 at
    // 0 % the document stores 9.58 (its exact total is 9.57), and rounding adds 0.42, not 0.43; down, a
    // stored 10.49 loses 0.49 to the whole 10.00 stored.
    const TradeDocument twoRates = sale({line(1, 0.10, 15), line(1, 0.10, 5), line(1, 9.35, 0)});
    // Asserted first because the 0.42 below depends on it: 9.55 before tax plus 0.03 of VAT is 958
    // halalas.
    ASSERT_EQ(makeDocumentFigures(twoRates).payable(), 958);
    const NetRounding twoUp = roundDocumentNet(twoRates);
    ASSERT_TRUE(twoUp.extraValue);
    EXPECT_DOUBLE_EQ(*twoUp.extraValue, 0.42);
    // 10.46 before tax plus 0.03 of VAT gives the 10.49.
    TradeDocument down = sale({line(1, 0.10, 15), line(1, 0.10, 5), line(1, 10.26, 0)});
    ASSERT_EQ(makeDocumentFigures(down).payable(), 1049);
    const NetRounding twoDown = roundDocumentNet(down);
    ASSERT_TRUE(twoDown.discountValue);
    down.discount_value = *twoDown.discountValue;
    EXPECT_EQ(makeDocumentFigures(down).payable(), 1000);
}

// The editor makes the stored figures from the line shares it keeps: each document gives, to the halala,
// every figure of every line, group and sum the lines themselves give, and shares of another count than the
// lines are left aside.
TEST(EditorFigures, TheFiguresFromKeptLineSharesAreThoseOfTheLines) {
    // These helpers take the line by value and return the changed copy, so they can wrap a line
    // inside the table.
    auto exempt = [](DocumentLine l, const char* code) {
        l.vat_exempt_code = std::string(code);
        return l;
    };
    auto withExcise = [](DocumentLine l, double rate) {
        l.tax2_rate = rate;
        return l;
    };
    auto declared = [](DocumentLine l, double vat) {
        l.declared_vat = vat;
        return l;
    };
    DocumentLine note;  // a text line: no item
    // Quantity and price are filled in so that counting this line on one path and not on the other
    // would show in the sums.
    note.qty = 1;
    note.price = 5;
    struct Case {
        const char* name;
        std::vector<DocumentLine> lines;
        // Given by position after the lines, so a later field needs the earlier ones spelled out:
        // 0, 3.33, 1.2 is no rate, a discount of 3.33 and additions of 1.2.
        double discountRate = 0, discountValue = 0, extra = 0, rate = 1;
    };
    // The last case multiplies 1e12 by 1e9, and 1e21 is beyond a 64-bit integer, so the two paths
    // must also agree there.
    const std::vector<Case> cases = {
        {"two rates and an exemption", {line(3, 29.1, 15), line(1, 13.07, 5), exempt(line(2, 9.35), "VATEX-SA-29"), line(1, 0.10, 15)}},
        {"a discount by rate over rounding nets", {line(3, 0.333, 15), line(7, 1.111, 15), line(1, 2.005, 0)}, 7.5},
        {"a discount by value, excise and a declared VAT",
         {withExcise(line(2, 40, 15), 100), declared(line(1, 11.11, 15), 1.67), line(4, 2.5, 15, 0.7)}, 0, 3.33, 1.2},
        {"a text line and a line of no quantity among items", {note, line(0, 50, 15), line(1, 87.22, 15), note}, 0, 0, 0.3},
        {"another currency", {line(3, 29.1, 15), line(1, 13.07, 0)}, 2, 0, 0, 3.75},
        {"a line past the exact range", {line(1e12, 1e9, 15), line(1, 10, 15)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeDocument d = sale(c.lines);
        d.discount_rate = c.discountRate;
        d.discount_value = c.discountValue;
        d.extra_value = c.extra;
        d.rate = c.rate;
        std::vector<DocumentLineSums> shares;
        // One share for each line, text and zero-quantity lines included, because the count has to
        // match the lines.
        for (const DocumentLine& l : d.lines) shares.push_back(documentLineShare(l));
        const DocumentFigures fromLines = makeDocumentFigures(d);
        // The second list is one share short. It must be ignored and the figures made from the
        // lines, so the same expectations hold for both.
        for (const auto& given : {shares, std::vector<DocumentLineSums>(shares.begin(), shares.end() - 1)}) {
            const DocumentFigures kept = makeDocumentFigures(d, given);
            EXPECT_EQ(kept.own, fromLines.own);
            EXPECT_EQ(kept.riyals, fromLines.riyals);
            EXPECT_EQ(kept.extras, fromLines.extras);
            EXPECT_EQ(kept.extrasRiyals, fromLines.extrasRiyals);
            // The sizes are asserted because the loop indexes both lists by the same position.
            ASSERT_EQ(kept.lines.size(), fromLines.lines.size());
            for (std::size_t i = 0; i < kept.lines.size(); ++i) {
                EXPECT_EQ(kept.lines[i].line_no, fromLines.lines[i].line_no);
                EXPECT_EQ(kept.lines[i].group, fromLines.lines[i].group);
                EXPECT_EQ(kept.lines[i].own, fromLines.lines[i].own);
                EXPECT_EQ(kept.lines[i].riyals, fromLines.lines[i].riyals);
            }
            ASSERT_EQ(kept.groups.size(), fromLines.groups.size());
            for (std::size_t g = 0; g < kept.groups.size(); ++g) {
                EXPECT_EQ(kept.groups[g].category, fromLines.groups[g].category);
                EXPECT_EQ(kept.groups[g].exemptCode, fromLines.groups[g].exemptCode);
                EXPECT_EQ(kept.groups[g].own, fromLines.groups[g].own);
                EXPECT_EQ(kept.groups[g].riyals, fromLines.groups[g].riyals);
            }
        }
    }
}

TEST(EditorKinds, EachKindHasItsLabelColourPaymentAndNote) {
    struct Case {
        const char* kind;
        const char* saveLabel;
        const char* accent;
        bool party;
        bool journal;
        const char* target;
    };
    // The label does not follow from the journal: a transfer is saved and posted yet shows no
    // journal number and no party. Only the three preliminary kinds name a target to be imported
    // into.
    for (const Case& c : std::vector<Case>{
             {"sale", "حفظ وترحيل", "sales", true, true, ""},
             {"sale_return", "حفظ وترحيل", "sales", true, true, ""},
             {"quote", "حفظ", "inventory", true, false, "sale"},
             {"sale_order", "حفظ", "inventory", true, false, "sale"},
             {"purchase", "حفظ وترحيل", "purchase", true, true, ""},
             {"purchase_return", "حفظ وترحيل", "purchase", true, true, ""},
             {"purchase_order", "حفظ", "inventory", true, false, "purchase"},
             {"transfer", "حفظ وترحيل", "inventory", false, false, ""},
             {"stock_in", "حفظ وترحيل", "inventory", true, true, ""},
             {"stock_out", "حفظ وترحيل", "inventory", true, true, ""},
         }) {
        EXPECT_EQ(saveButtonLabel(c.kind), c.saveLabel) << c.kind;
        EXPECT_EQ(documentAccentModule(c.kind), c.accent) << c.kind;
        EXPECT_EQ(hasPartyField(c.kind), c.party) << c.kind;
        EXPECT_EQ(showsJournalNumber(c.kind), c.journal) << c.kind;
        EXPECT_EQ(orderTargetKind(c.kind), c.target) << c.kind;
    }
    EXPECT_EQ(editorInfoNote("quote", true), "مستند تمهيدي: لا يحرّك المخزون ولا يولّد قيداً — يُستورَد لاحقاً إلى فاتورة مبيعات.");
    EXPECT_EQ(editorInfoNote("purchase_order", true),
              "مستند تمهيدي: لا يحرّك المخزون ولا يولّد قيداً — يُستورَد لاحقاً إلى فاتورة مشتريات.");
    EXPECT_EQ(editorInfoNote("sale", true),
              "عند الحفظ يُولَّد سند قيد آلي متوازن + حركة مستودعية + قيد تكلفة البضاعة المباعة (جرد مستمر).");
    // The flag chooses between perpetual and periodic stock. With false the note names periodic
    // stock and no cost entry.
    EXPECT_EQ(editorInfoNote("purchase", false), "عند الحفظ يُولَّد سند قيد آلي متوازن + حركة مستودعية (جرد دوري).");
    // The flag is true here as well, yet a transfer's note still promises no financial entry.
    EXPECT_EQ(editorInfoNote("transfer", true), "هذا المستند يُحرّك المخزون فقط ولا يولّد قيداً مالياً.");
    // The order of the sources is part of the check, since vectors compare element by element.
    EXPECT_EQ(sourceKindsFor("stock_in"), (std::vector<std::string>{"stock_out", "transfer"}));
    EXPECT_EQ(sourceKindsFor("sale_return"), (std::vector<std::string>{"sale"}));
    // For a stock entry the journal depends on the flag, although its number field is shown
    // without asking for it.
    EXPECT_TRUE(expectsJournal("stock_in", true));
    EXPECT_FALSE(expectsJournal("stock_in", false));
}

}  // namespace
}  // namespace tesvar
