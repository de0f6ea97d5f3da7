/*
 * Tests the forms behind the two dialogs without any widget: texts are put into a form as a
 * cashier would type them, save() or confirm() is called, and the line or the returned choice is
 * checked. Most cases open a form on one line and save into a separate copy, so an untouched copy
 * shows that nothing was written. Gate adds the cashier's rights and records audit rows and
 * messages. The last test reads fabrics from a real database file, since its sums and filters
 * depend on stored rows.
 */
#include <gtest/gtest.h>

#include <map>

#include "database/gateway/data_gateway.h"
#include "inventory/tests/catalogue_fixture.h"
#include "pos/checkout/screens/line_edit_form.h"

namespace tesvar {
namespace {

// The line's id 7 matches taxedItem(), and the two share the 15% rate by default. Passing a tax of
// 0 gives the line that opens as exempt.
DocumentLine taxedLine(double qty = 1, double price = 100, double tax = 15) {
    DocumentLine l;
    l.item_id = 7;
    l.item_code = "A1";
    l.item_name = "قميص";
    l.unit_name = "قطعة";
    l.qty = qty;
    l.price = price;
    l.tax_rate = tax;
    return l;
}

// Has two units with a barcode each, so a test can tell which unit the form took: 6281 for the
// first, 6282 for the carton.
Item taxedItem(double rate = 15) {
    Item i;
    i.id = 7;
    i.code = "A1";
    i.name = "قميص";
    i.tax_rate = rate;
    i.barcode1 = "6281";
    i.unit2 = "كرتون";
    i.factor2 = 12;
    i.barcode2 = "6282";
    return i;
}

// The cashier's gate with the rights a test gives; the audit rows are kept in order.
struct Gate {
    bool price = true, discount = true;
    double ceiling = 0;
    std::vector<std::string> audit, toasts;
    LineChangeGate gate;
    // The lambdas below capture this, so a Gate must stay where it was built and outlive the forms
    // that point to its gate member.
    Gate(bool mayPrice = true, bool mayDiscount = true, double maxDiscount = 0) : price(mayPrice), discount(mayDiscount) {
        LineEditRights r;
        // Only the price and discount rights can be withheld; every other key is granted.
        r.may = [this](std::string_view key) { return key == "pos.price_edit" ? price : key == "pos.discount" ? discount : true; };
        r.signedIn = true;
        r.maxDiscount = maxDiscount;
        // A row is kept as the action, a space and the details, which lets the tests look for the
        // action as a prefix.
        gate = LineChangeGate(
            r, [this](std::string_view action, std::optional<std::int64_t>, std::string d) { audit.push_back(std::string(action) + " " + d); },
            [this](const std::string& t, bool) { toasts.push_back(t); });
    }
};

TEST(LineEditForm, PricesFollowEachOtherAndTheExemptionAndSaveAsTheFieldsRead) {
    struct Case {
        std::string name;
        DocumentLine line;
        bool includesTax;
        // Runs before save() and may check the texts as they follow each other; check runs on the
        // saved line.
        std::function<void(LineEditForm&)> type;
        std::function<void(const LineEditForm&, const DocumentLine&)> check;
    };
    const std::vector<Case> cases = {
        {"a line without VAT on a taxed item opens exempt; clearing it adds the item's rate", taxedLine(1, 100, 0), false,
         [](LineEditForm& f) {
             // The line has rate 0 while its item has 15, and that difference opens the form as
             // exempt. Clearing it brings the item's rate back: 100 × 1.15 = 115.
             EXPECT_TRUE(f.exempt());
             EXPECT_EQ(f.priceWithTaxText, "100");
             f.setExempt(false);
             EXPECT_EQ(f.priceWithTaxText, "115");
         },
         [](const LineEditForm&, const DocumentLine& l) { EXPECT_EQ(l.tax_rate, 15); }},
        {"exempt on stores VAT 0", taxedLine(), false, [](LineEditForm& f) { f.setExempt(true); },
         [](const LineEditForm&, const DocumentLine& l) { EXPECT_EQ(l.tax_rate, 0); }},
        {"1,500.00 with tax on a 15% line", taxedLine(), false,
         [](LineEditForm& f) {
             // 1500 / 1.15 = 1304.34782…, kept to four decimals. The stored price is read back
             // from this text, so its thousands separator must not stop the parsing.
             f.typePriceWithTax("1,500.00");
             EXPECT_EQ(f.priceText, "1,304.3478");
         },
         [](const LineEditForm&, const DocumentLine& l) { EXPECT_DOUBLE_EQ(l.price, 1304.3478); }},
        {"an untouched 1250.5 shown 1,250.5 stays", taxedLine(1, 1250.5), false,
         [](LineEditForm& f) { EXPECT_EQ(f.priceText, "1,250.5"); },
         [](const LineEditForm&, const DocumentLine& l) { EXPECT_DOUBLE_EQ(l.price, 1250.5); }},
        {"1,300 typed stores 1300", taxedLine(1, 1250.5), false, [](LineEditForm& f) { f.typePrice("1,300"); },
         [](const LineEditForm&, const DocumentLine& l) { EXPECT_DOUBLE_EQ(l.price, 1300); }},
        {"a price that is no number leaves the price", taxedLine(1, 40), false, [](LineEditForm& f) { f.typePrice("abc"); },
         [](const LineEditForm&, const DocumentLine& l) { EXPECT_DOUBLE_EQ(l.price, 40); }},
        {"fixed 11.5 with tax-inclusive entry at 15% is 10 before tax", taxedLine(), true,
         [](LineEditForm& f) {
             // With prices entered including tax, a fixed discount includes it too: 11.5 / 1.15 =
             // 10 is stored.
             f.discountFixed = true;
             f.discountText = "11.5";
         },
         [](const LineEditForm&, const DocumentLine& l) {
             EXPECT_NEAR(l.discount_value, 10, 1e-9);
             EXPECT_EQ(l.discount_rate, 0);
         }},
        {"the same with the exemption on stays 11.5", taxedLine(), true,
         [](LineEditForm& f) {
             f.discountFixed = true;
             f.discountText = "11.5";
             // An exempt line carries no VAT, so there is nothing to take out of the 11.5.
             f.setExempt(true);
         },
         [](const LineEditForm&, const DocumentLine& l) { EXPECT_NEAR(l.discount_value, 11.5, 1e-9); }},
        {"a percentage of 150 is 100", taxedLine(), false, [](LineEditForm& f) { f.discountText = "150"; },
         [](const LineEditForm&, const DocumentLine& l) {
             // A percentage is held at 100, and the fixed amount stays 0: a line carries one kind
             // of discount or the other.
             EXPECT_EQ(l.discount_rate, 100);
             EXPECT_EQ(l.discount_value, 0);
         }},
        {"name and note trimmed; a blank note is none", taxedLine(), false,
         [](LineEditForm& f) {
             f.nameText = "  قميص أزرق ";
             f.noteText = "   ";
         },
         [](const LineEditForm&, const DocumentLine& l) {
             EXPECT_EQ(l.item_name, "قميص أزرق");
             EXPECT_FALSE(l.note);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineEditInput in;
        in.item = taxedItem();
        in.pricesIncludeTax = c.includesTax;
        LineEditForm form(c.line, in);
        c.type(form);
        // The form was opened on c.line, but save() writes into this copy, so the case table stays
        // as it was.
        DocumentLine line = c.line;
        EXPECT_TRUE(form.save(line).closed);
        c.check(form, line);
    }
}

TEST(LineEditForm, OpensWithTheLinesDiscountAndTheUnitsBarcode) {
    DocumentLine l = taxedLine(2, 50);
    // The second unit of the item, which is why the form must pick unit number 2 and its barcode
    // 6282.
    l.unit_name = "كرتون";
    l.discount_value = 10;
    LineEditInput in;
    in.item = taxedItem();
    in.pricesIncludeTax = true;
    in.barcodeChange = [](int, const std::string&) { return std::optional<std::string>(); };
    const LineEditForm form(l, in);
    EXPECT_EQ(form.unitNumber(), 2);
    EXPECT_EQ(form.barcodeText, "6282");
    EXPECT_TRUE(form.showsBarcode());
    EXPECT_TRUE(form.discountFixed);
    EXPECT_EQ(form.discountText, "11.50");  // 10 before tax shown with 15% VAT
    l.discount_value = 0;
    l.discount_rate = 12.5;
    // A percentage is shown as it is, without the VAT added to a fixed amount, although
    // pricesIncludeTax is still on.
    EXPECT_EQ(LineEditForm(l, in).discountText, "12.50");
    EXPECT_FALSE(LineEditForm(l, LineEditInput{}).showsBarcode());  // no item loaded
}

TEST(LineEditForm, TheBarcodeIsWrittenFirstAndARefusalLeavesTheLineUntouched) {
    std::vector<std::pair<int, std::string>> calls;
    // Captured by reference, so the test can turn the refusal into an acceptance later without
    // building a new form.
    std::optional<std::string> answer = "«6283» مستعمَل في «لبن» (A2)";
    LineEditInput in;
    in.item = taxedItem();
    in.barcodeChange = [&](int unit, const std::string& b) {
        calls.emplace_back(unit, b);
        return answer;
    };
    const DocumentLine original = taxedLine();
    {
        LineEditForm form(original, in);
        form.typePrice("90");
        DocumentLine line = original;
        EXPECT_TRUE(form.save(line).closed);  // the barcode unchanged: never asked
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(line.price, 90);
    }
    LineEditForm form(original, in);
    // The spaces must be gone by the time the callback sees the barcode, and must not count as
    // part of it.
    form.barcodeText = " 6283 ";
    form.typePrice("90");
    DocumentLine line = original;
    const LineEditSave refused = form.save(line);
    EXPECT_FALSE(refused.closed);
    EXPECT_EQ(refused.error, answer);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::pair<int, std::string>{1, "6283"}));
    // The new price was valid, yet it is not written: the refused barcode ends the save first.
    EXPECT_EQ(line.price, 100);
    // The same form is saved again. It kept what was typed, so the cashier need not enter the
    // price a second time.
    answer.reset();
    EXPECT_TRUE(form.save(line).closed);
    EXPECT_EQ(line.price, 90);
}

TEST(LineEditForm, PriceAndDiscountGoThroughTheCashiersGate) {
    LineEditInput in;
    in.item = taxedItem();
    // Without the price right: nothing is written, not even the name, and nothing is audited.
    {
        Gate g(false, true);
        in.gate = &g.gate;
        LineEditForm form(taxedLine(), in);
        form.nameText = "اسم آخر";
        form.typePrice("80");
        DocumentLine line = taxedLine();
        // The error is the refusal of the price right, and the save stops as a whole instead of
        // skipping just the price.
        const LineEditSave out = form.save(line);
        EXPECT_FALSE(out.closed);
        EXPECT_EQ(out.error, std::string(kNoPriceEditRight));
        EXPECT_EQ(line.item_name, "قميص");
        EXPECT_TRUE(g.audit.empty());
    }
    // Without the discount right, a save that leaves the discount alone still goes through.
    {
        Gate g(true, false);
        in.gate = &g.gate;
        LineEditForm form(taxedLine(), in);
        form.nameText = "اسم آخر";
        DocumentLine line = taxedLine();
        EXPECT_TRUE(form.save(line).closed);
        EXPECT_EQ(line.item_name, "اسم آخر");
        // Now the discount itself changes, so the missing right does count and the line keeps its
        // rate of 0.
        LineEditForm discounted(taxedLine(), in);
        discounted.discountText = "10";
        EXPECT_EQ(discounted.save(line).error, std::string(kNoDiscountRight));
        EXPECT_EQ(line.discount_rate, 0);
    }
    // A ceiling of 5%: 20% is held to 5, with the warning and both audit rows.
    Gate g(true, true, 5);
    // The gates of the blocks above ended with them, so in.gate must point to this one before a
    // form uses it.
    in.gate = &g.gate;
    LineEditForm form(taxedLine(), in);
    form.typePrice("80");
    form.discountText = "20";
    DocumentLine line = taxedLine();
    EXPECT_TRUE(form.save(line).closed);
    EXPECT_EQ(line.price, 80);
    // Going over the ceiling is no refusal: the save closes with the highest rate allowed.
    EXPECT_EQ(line.discount_rate, 5);
    ASSERT_EQ(g.audit.size(), 2u);
    // The order matters: the price is audited before the discount.
    EXPECT_EQ(g.audit[0].rfind("pos_price ", 0), 0u) << g.audit[0];
    EXPECT_EQ(g.audit[1].rfind("pos_discount ", 0), 0u) << g.audit[1];
    EXPECT_EQ(g.toasts.size(), 1u);
}

TEST(LineEditForm, DiscountsSwitchedOffAreNeverTouched) {
    LineEditInput in;
    // The 50 and the switch to a fixed amount below are ignored on saving, so the rate the line
    // came with, 7, is neither replaced nor cleared.
    in.discountDisabled = true;
    DocumentLine l = taxedLine();
    l.discount_rate = 7;
    LineEditForm form(l, in);
    form.discountText = "50";
    form.discountFixed = true;
    DocumentLine line = l;
    EXPECT_TRUE(form.save(line).closed);
    EXPECT_EQ(line.discount_rate, 7);
    EXPECT_EQ(line.discount_value, 0);
}

TEST(LineEditForm, TheItemCardFailureIsToldButTheLineStaysWritten) {
    LineEditInput in;
    in.item = taxedItem();
    std::optional<DocumentLine> seen;
    // Keeps the line as the callback receives it, which shows that the line was already written by
    // then: it has the new name.
    in.itemCardSave = [&](const DocumentLine& l) {
        seen = l;
        return std::optional<std::string>("الصنف غير موجود");
    };
    LineEditForm form(taxedLine(), in);
    EXPECT_TRUE(form.showsItemCard());
    form.nameText = "جديد";
    DocumentLine line = taxedLine();
    EXPECT_EQ(form.save(line).error, std::nullopt);  // box not ticked: not asked
    EXPECT_FALSE(seen);
    form.itemCardTicked = true;
    const LineEditSave out = form.save(line);
    // Closed and with an error at once. That differs from a refused barcode, which leaves the
    // dialog open and the line unwritten.
    EXPECT_TRUE(out.closed);
    EXPECT_EQ(out.error, "الصنف غير موجود");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->item_name, "جديد");
    EXPECT_EQ(line.item_name, "جديد");
}

// The field holds metres for the whole line, while the line stores them per base unit. Saving
// divides by quantity × unit factor: 9 metres on 1 piece of a unit of 2 store 4.5. A quantity of 0
// cannot divide, so the metres are stored as typed.
TEST(LineEditForm, TheFabricBoxKeepsTheWholeLinesMetres) {
    struct Case {
        double qty, factor;
        std::string metres;  // typed, or "" for a chip
        double chip;
        std::optional<double> consume;  // none: the fabric stays as it was
        std::string shown;
    };
    const std::vector<Case> cases = {
        {2, 1, "", 3.5, 3.5, "7"},       // chip 3.5 on 2 garments
        {3, 1, "10.5", 0, 3.5, "10.5"},  // 10.5 metres over 3 pieces
        {1, 2, "9", 0, 4.5, "9"},        // 2 pieces of a unit of 2: per base unit
        {0, 1, "4", 0, 4, "4"},          // quantity 0 keeps the metres
        {3, 1, "-1", 0, std::nullopt, "-1"},
        {3, 1, "كثير", 0, std::nullopt, "كثير"},
        {2, 1, "٣٫٥", 0, 1.75, "٣٫٥"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metres + " / " + std::to_string(c.qty));
        DocumentLine l = taxedLine(c.qty);
        l.unit_factor = c.factor;
        // Differs from the form's fabric 51 on purpose: after saving, 50 and 2 mean nothing was
        // written, and 51 means the fabric was.
        l.consume_item_id = 50;
        l.consume_qty = 2;
        LineEditInput in;
        in.fabric = LineFabric{51, "قطن", "متر", 4};
        LineEditForm form(l, in);
        if (c.metres.empty()) form.pickMetresPerGarment(c.chip);
        else form.fabricMetresText = c.metres;
        EXPECT_EQ(form.fabricMetresText, c.shown);
        DocumentLine line = l;
        form.save(line);
        if (c.consume) {
            EXPECT_EQ(line.consume_item_id, 51);
            EXPECT_NEAR(*line.consume_qty, *c.consume, 1e-9);
        } else {
            // Metres that are negative or no number leave both the fabric and its metres alone;
            // the new fabric is not stored with the old metres.
            EXPECT_EQ(line.consume_item_id, 50);
            EXPECT_EQ(line.consume_qty, 2);
        }
    }
    // A fabric answer of 4 metres per garment on 3 pieces shows 12.
    LineEditInput in;
    in.fabric = LineFabric{51, "قطن", "متر", 3};
    LineEditForm form(taxedLine(3), in);
    EXPECT_EQ(form.fabricMetresText, "9");
    EXPECT_DOUBLE_EQ(form.fabricMetresPerGarment(), 3);
    // The 12 comes from the separate 4 × 3 pieces; the 0 inside LineFabric is not used.
    form.chooseFabric(LineFabric{52, "كتان", "ياردة", 0}, 4);
    EXPECT_EQ(form.fabricMetresText, "12");
    EXPECT_EQ(form.fabric()->name, "كتان");
}

TEST(FabricChoiceForm, MetresWholeLineShortageAndConfirm) {
    FabricChoiceForm f(5, 4, 3);
    // The first fabric has no unit, so the form falls back to the metre. The 12 metres needed
    // exceed its 10 but not the 20 of the second.
    f.setRows({{10, 5, "قطن", ""}, {20, 6, "كتان", "ياردة"}});
    EXPECT_EQ(f.metresText, "4");
    EXPECT_EQ(f.unit(), "متر");
    EXPECT_EQ(f.wholeLineText(), "للسطر كلِّه (3): 12 متر");
    EXPECT_EQ(f.shortageText(), "المتاح من «قطن» 10 متر");
    EXPECT_TRUE(f.chipMarked(4));
    EXPECT_FALSE(f.chipMarked(3.5));
    f.select(6);
    EXPECT_EQ(f.unit(), "ياردة");
    EXPECT_EQ(f.shortageText(), std::nullopt);  // 12 of 20
    // Arabic digits with the Arabic decimal separator, then a Latin digit before the same
    // separator: both must read as 3.5.
    f.metresText = "٣٫٥";
    EXPECT_EQ(f.metres(), 3.5);
    f.metresText = "3٫5";
    EXPECT_EQ(f.metres(), 3.5);

    struct Case {
        double avail, perGarment, garments;
        bool warned;
    };
    // The warning needs more than is available, not just as much: 5 × 2 = 10 of 10 is silent, 3.5
    // × 3 = 10.5 is not.
    for (const Case& c : std::vector<Case>{{10, 10, 1, false}, {10, 10.5, 1, true}, {10, 5, 2, false}, {10, 3.5, 3, true}}) {
        FabricChoiceForm g(1, c.perGarment, c.garments);
        g.setRows({{c.avail, 1, "قطن", "متر"}});
        EXPECT_EQ(g.shortageText().has_value(), c.warned) << c.perGarment << " x " << c.garments;
    }
    // One garment: no whole-line figure; an unknown fabric: no warning, still returned.
    FabricChoiceForm one(99, 4, 1);
    EXPECT_EQ(one.wholeLineText(), std::nullopt);
    EXPECT_EQ(one.shortageText(), std::nullopt);

    // The customer's fabric confirms 0; a second confirm does nothing.
    FabricChoiceForm own(5, 0, 2);
    EXPECT_TRUE(own.customerFabricMarked());
    // confirm() returns the fabric with its metres, or an error text, or nothing at all once a
    // choice has been made.
    const auto first = own.confirm();
    ASSERT_TRUE(first);
    EXPECT_EQ(std::get<0>(*first), (std::pair<std::optional<std::int64_t>, double>{5, 0}));
    EXPECT_FALSE(own.confirm());

    for (const std::string bad : {"", "  ", "-2", "abc"}) {
        FabricChoiceForm g(5, 0, 1);
        g.metresText = bad;
        const auto out = g.confirm();
        ASSERT_TRUE(out);
        EXPECT_EQ(std::get<1>(*out), "اكتب أمتار الثوب") << bad;
        // An error does not finish the form, so the cashier can correct the metres and confirm
        // again.
        EXPECT_FALSE(g.done());
    }

    // A fabric picked with "قماشٌ آخر…" joins the ids and stays there.
    FabricChoiceForm picks(5, 4, 1);
    picks.addOther(8);
    // 5 is the fabric the form opened with, so it is not listed twice. Selecting 8 afterwards
    // neither moves nor drops an id.
    picks.addOther(5);
    picks.addOther(9);
    picks.select(8);
    EXPECT_EQ(picks.idsToLoad(), (std::vector<std::int64_t>{5, 8, 9}));
    EXPECT_EQ(metresCaption(3), "3");
    EXPECT_EQ(metresCaption(3.5), "3.5");
}

TEST(FabricReads, OptionsLineFabricAndTheSearchOverARealFile) {
    testing::CatalogueFile file;
    const auto cotton = file.addItem("F1", "قطن", {{"unit1", "متر"}});
    const auto linen = file.addItem("F2", "كتان", {{"unit1", "ياردة"}});
    // Only the shirt names a fabric it consumes, 4 metres of cotton; the reads below use it when
    // the line names none.
    const auto shirt = file.addItem("G1", "ثوب", {{"consume_item_id", cotton}, {"consume_qty", 4.0}});
    const auto sewing = file.addItem("S1", "خياطة قطن", {{"item_type", "service"}});
    file.db().execute("INSERT OR IGNORE INTO warehouses (id, code, name) VALUES (1, 'W1', 'الرئيسي'), (2, 'W2', 'الفرع')");
    file.db().execute("INSERT INTO stock (item_id, warehouse_id, qty) VALUES (?, 1, 6), (?, 2, 4), (?, 1, 2.5)",
                      {cotton, cotton, linen});

    // Without a warehouse the stock is summed: 6 + 4 = 10 for cotton. The id given twice yields
    // one row, and the rows do not follow the order asked.
    EXPECT_EQ(loadFabricOptions(file.db(), {linen, cotton, cotton}, std::nullopt),
              (std::vector<FabricOption>{{10, cotton, "قطن", "متر"}, {2.5, linen, "كتان", "ياردة"}}));
    // Limited to warehouse 2, only its 4 metres count.
    EXPECT_EQ(loadFabricOptions(file.db(), {cotton}, 2), (std::vector<FabricOption>{{4, cotton, "قطن", "متر"}}));
    EXPECT_TRUE(loadFabricOptions(file.db(), {}, std::nullopt).empty());

    LedgerSettings on{{"tailor.fabric", "1"}};
    DocumentLine line = taxedLine(2);
    line.item_id = shirt;
    EXPECT_EQ(loadLineFabric(file.db(), {}, line), std::nullopt);  // tailoring off
    // The line has no fabric of its own yet, so the one on the item's card is used.
    EXPECT_EQ(loadLineFabric(file.db(), on, line), (LineFabric{cotton, "قطن", "متر", 4}));
    line.consume_item_id = linen;
    line.consume_qty = 2.5;
    // What the line stores goes before the item's card, for the fabric as well as the metres.
    EXPECT_EQ(loadLineFabric(file.db(), on, line), (LineFabric{linen, "كتان", "ياردة", 2.5}));
    line.consume_item_id = shirt;  // its own item is no fabric
    EXPECT_EQ(loadLineFabric(file.db(), on, line), std::nullopt);
    line.item_id = cotton;
    line.consume_item_id.reset();
    line.consume_qty.reset();
    EXPECT_EQ(loadLineFabric(file.db(), on, line), std::nullopt);  // a fabric consumes nothing

    // Neither the garment nor the service is offered as a fabric.
    std::vector<std::int64_t> offered;
    for (const Item& i : searchFabricItems(file.db(), file.context(), "")) offered.push_back(*i.id);
    // The count together with the two ids found proves the list is exactly cotton and linen,
    // whatever order the search returns them in.
    EXPECT_EQ(offered.size(), 2u);
    EXPECT_NE(std::find(offered.begin(), offered.end(), cotton), offered.end());
    EXPECT_NE(std::find(offered.begin(), offered.end(), linen), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), shirt), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), sewing), offered.end());
}

}  // namespace
}  // namespace tesvar
