// The cashier's additions over a real company file: packs and scale labels, excise and tax-inclusive
// prices on every road into the cart, the one unit cost rule, the pack list, the code-prefix list, add-ons,
// serial and warranty dialogs, and the two writes back to the catalogue with their rights.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "inventory/catalogue/gs1_pack.h"
#include "pos/entry/tests/entry_fixture.h"

namespace tesvar {
namespace {

using testing::EntryFixture;

// Fourteen digits with a leading zero, as a scanned pack carries it. The drug_codes rows below
// hold the same number as 13 digits without that zero, so a pack finds its item only if the
// look-up treats both lengths as one code.
const std::string kGtin = "06281234567895";
const std::string GS = std::string(1, kGs1GroupSeparator);

LedgerSettings scaleSettings() {
    return {{"pos.scale_prefix", "2"}, {"sales.add_method", "increase_qty"}, {"tax.enabled", "1"}};
}

TEST(EntryServices, PacksJoinTheCartOnceAndInUnitOne) {
    EntryFixture f(scaleSettings());
    // default_unit 2 with factor 12 is there to catch a wrong unit: a pack counted in the default
    // unit would show factor 12 instead of 1.
    const auto drug = f.item("D1", "بنادول", 12, {{"unit2", "علبة كبيرة"}, {"factor2", 12}, {"default_unit", 2}});
    f.file.db().execute("INSERT INTO drug_codes (item_id, gtin) VALUES (?, ?)", {drug, "6281234567895"});
    f.file.db().execute("INSERT INTO rasd_events (event, gtin, serial, status) VALUES ('dispense', ?, 'OLD', 'sent')", {kGtin});

    // Builds a GS1 text: the ]d2 scanner prefix, 01 with the 14-digit number, then 21 with the
    // serial. The serial has variable length but comes last, so it needs no group separator after
    // it. A failed ASSERT inside the lambda ends only this call; the test itself runs on.
    auto scanPack = [&](const std::string& serial) {
        const auto special = f.lookups->resolveSpecialScan("]d201" + kGtin + "21" + serial, f.additions->settings().scale);
        ASSERT_TRUE(special);
        f.additions->applySpecialScan(*special);
    };
    scanPack("S1");
    ASSERT_EQ(f.cart.lines().size(), 1u);
    EXPECT_EQ(f.cart.lines().at(0).unit_name, "قطعة");  // one pack is one base unit, not the carton default
    EXPECT_EQ(f.cart.lines().at(0).unit_factor, 1);
    scanPack("S1");  // the same pack again in this sale
    EXPECT_EQ(f.cart.lines().at(0).qty, 1);
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_EQ(f.errors[0], "هذه العلبة صُرفت من قبل (S1)");
    // Errors pile up in the fixture because nothing clears them in this test, so the newest
    // refusal is read with back(). This serial is known only from the rasd_events row, not from
    // the cart.
    scanPack("OLD");  // dispensed in an earlier sale
    EXPECT_EQ(f.errors.back(), "هذه العلبة صُرفت من قبل (OLD)");
    // A pack without a serial is never refused.
    for (int i = 0; i < 2; ++i) {
        // Here 10 introduces a lot and no serial follows, so nothing tells one pack from the next
        // and the same text may be scanned twice.
        const auto special = f.lookups->resolveSpecialScan("01" + kGtin + "10LOT", f.additions->settings().scale);
        ASSERT_TRUE(special);
        f.additions->applySpecialScan(*special);
    }
    // One from S1 plus two without a serial. The refused scans of S1 and OLD added neither
    // quantity nor an entry in scannedPacks, which also stands at three.
    EXPECT_EQ(f.cart.lines().at(0).qty, 3);
    EXPECT_EQ(f.cart.scannedPacks.size(), 3u);

    // Deleting the line drops its packs, so scanning the pack again is allowed.
    f.cart.deleteLine(0);
    EXPECT_TRUE(f.cart.scannedPacks.empty());
    scanPack("S1");
    EXPECT_EQ(f.cart.lines().size(), 1u);
    // Hold and quotation empty the packs with the lines.
    f.cart.clear();
    EXPECT_TRUE(f.cart.scannedPacks.empty());
}

TEST(EntryServices, ScaleLabelsAddTheirWeightOrSayWhy) {
    EntryFixture f(scaleSettings());
    const auto cheese = f.item("12345", "جبن أبيض", 40);
    f.item("11111", "لحم", 50);
    // This item's barcode1 equals the code of the item before it, which makes 11111 ambiguous for
    // a scale label.
    f.item("11112", "لحم بقري", 60, {{"barcode1", "11111"}});
    struct Case {
        const char* label;
        std::string text;
        std::optional<double> qty;  // the cheese line's quantity afterwards
        std::string error;
    };
    // The cases share one cart and must run in this order: the quantity goes from 1.25 to 2.5 and
    // then has to stay there through the refusals. The label 2123450012503 reads as prefix 2, code
    // 12345, quantity 001250 in thousandths (1.25) and check digit 3. The check digit is 14 + 3 ×
    // 11 = 47, and 3 more reach 50, so a final 7 is refused. The 12-digit form carries no check
    // digit and is accepted without one.
    const std::vector<Case> cases = {
        {"a label with its right check digit", "2123450012503", 1.25, ""},
        {"the same weight again merges", "212345001250", 2.5, ""},
        {"the documented example has a wrong check digit", "2123450012507", 2.5, "ملصق ميزان: رقم التحقق لا يطابق — أعد المسح"},
        {"an unknown code", "299999001000", 2.5, "ملصق ميزان: الصنف «99999» غير مسجّل. إن كانت علبةً عاديةً فسجّل باركودها كاملاً في بطاقة الصنف."},
        {"a code two items carry", "211111001000", 2.5, "رمز الميزان «11111» يحمله أكثر من صنف — صحّحه في دليل المواد"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        f.errors.clear();
        const auto special = f.lookups->resolveSpecialScan(c.text, f.additions->settings().scale);
        // A refused label must still be recognised as a scale label. Otherwise it would drop to
        // the normal look-up and the cashier would not see the specific reason.
        ASSERT_TRUE(special);
        f.additions->applySpecialScan(*special);
        ASSERT_EQ(f.cart.lines().size(), 1u);
        EXPECT_EQ(f.cart.lines().at(0).item_id, cheese);
        EXPECT_DOUBLE_EQ(f.cart.lines().at(0).qty, *c.qty);
        EXPECT_EQ(f.errors.empty() ? "" : f.errors.front(), c.error);
    }
    // A letter, one digit short or quantity 0: no reading, the normal look-up goes on.
    for (const std::string text : {"21234A001250", "21234500125", "212345000000"})
        EXPECT_FALSE(f.lookups->resolveSpecialScan(text, f.additions->settings().scale)) << text;
    // A text that is an item's own barcode is no label.
    f.item("B1", "مربى", 9, {{"barcode1", "212345001250"}});
    // The same text merged a weight in the second case above, so the newly stored barcode1 alone
    // changes the outcome.
    EXPECT_FALSE(f.lookups->resolveSpecialScan("212345001250", f.additions->settings().scale));
}

// Each case builds a fresh company file, adds one item by four roads and expects the same price
// and rates on every line. It then checks that the entry row shows that price and that saving the
// line brings the card back to 115.
TEST(EntryServices, EveryRoadGivesNewLinesTheirExciseAndTaxInclusivePricesOnlyWithTaxOn) {
    struct Case {
        const char* label;
        LedgerSettings settings;
        double price;
        double vat;
        double excise;
    };
    // The last case leaves tax.price_includes at 1 while tax is off, which pins that the flag
    // alone must not change a price or put rates on a line.
    const std::vector<Case> cases = {
        {"tax on, prices exclude tax", {{"tax.enabled", "1"}, {"pos.scale_prefix", "2"}}, 115, 15, 100},
        // Listed at 115 with its VAT and its excise: 115 ÷ (2 × 1.15), so the customer pays 115 again.
        {"tax on, prices include tax", {{"tax.enabled", "1"}, {"tax.price_includes", "1"}, {"pos.scale_prefix", "2"}}, 50, 15, 100},
        {"tax off: the stored price is the price", {{"tax.enabled", "0"}, {"tax.price_includes", "1"}, {"pos.scale_prefix", "2"}}, 115, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EntryFixture f(c.settings);
        const auto vatId = f.taxRate("vat", 15);
        const auto exciseId = f.taxRate("excise", 100);
        // The card keeps its taxes as one comma-separated list of ids, here the VAT rate and the
        // excise rate.
        const std::string taxIds = std::to_string(vatId) + "," + std::to_string(exciseId);
        const auto smoke = f.item("54321", "مشروب طاقة", 115, {{"tax_ids", taxIds}, {"barcode1", "6280000000001"}});
        auto item = f.lookups->getItemById(smoke);
        ASSERT_TRUE(item);
        f.additions->addItemToLines(*item);                       // the entry row
        f.additions->addItemFromCashier(*item);                   // the item box / product grid
        // Prefix 2, code 54321 and 001000 give a quantity of 1.
        const auto scale = f.lookups->resolveSpecialScan("254321001000", f.additions->settings().scale);
        ASSERT_TRUE(scale);
        f.additions->applySpecialScan(*scale);                    // a weighed label
        f.file.db().execute("INSERT INTO drug_codes (item_id, gtin) VALUES (?, ?)", {smoke, "6281234567895"});
        const auto pack = f.lookups->resolveSpecialScan("01" + kGtin + "21P1", f.additions->settings().scale);
        ASSERT_TRUE(pack);
        f.additions->applySpecialScan(*pack);                     // a medicine-style pack
        ASSERT_EQ(f.cart.lines().size(), 4u);                       // "new_line" is the default of a missing setting
        for (const auto& line : f.cart.lines().lines()) {
            EXPECT_NEAR(line.price, c.price, 1e-9);
            // Excise comes first and VAT is charged on the sum: 50 × 2 = 100, then 100 × 1.15 =
            // 115. Adding both rates to the price instead would give 50 × 2.15 = 107.5.
            if (c.price == 50) EXPECT_NEAR(line.price * (1 + line.tax2_rate / 100) * (1 + line.tax_rate / 100), 115, 1e-9);
            EXPECT_EQ(line.tax_rate, c.vat);
            EXPECT_EQ(line.tax2_rate, c.excise);
        }

        // Step entry shows the same price in the row before the item goes in.
        EntryHost host;
        EntryRowState row(*f.lookups, *f.additions, EntryEnvironment{}, host, 9, /*stepEntry=*/true);
        row.textEdited(EntryField::item, "54321", 1000);
        row.enterPressed(EntryField::item);
        ASSERT_TRUE(row.entryItem());
        EXPECT_EQ(row.priceText(), formatPrice(c.price));

        // The write-back to the card puts the tax back only where it was taken out.
        DocumentLine sold = f.cart.lines().at(0);
        sold.price = c.price;
        EXPECT_EQ(f.additions->saveLineToItemCard(sold), std::nullopt);
        // With inclusive prices the 50 on the line goes back to the card as 115. In the other two
        // cases 115 must be written unchanged; adding tax there would raise the card price at
        // every save.
        EXPECT_NEAR(f.lookups->getItemById(smoke)->levelPrices.at(1), 115, 1e-9);
    }
}

// The three additions count as 2 + 1 + 1 = 4. Taken as they are, 2, -2 and 0 would leave the line
// at zero. No sales.add_method is set, yet the calls are expected to share one line.
TEST(EntryServices, QuantitiesNotAboveZeroCountAsOneAlsoWhenMerging) {
    EntryFixture f(LedgerSettings{{"tax.enabled", "1"}});
    const auto id = f.item("1001", "أرز", 10);
    const auto item = f.lookups->getItemById(id);
    f.additions->addItemToLines(*item, 2);
    f.additions->addItemToLines(*item, -2);
    f.additions->addItemToLines(*item, 0);
    ASSERT_EQ(f.cart.lines().size(), 1u);
    EXPECT_EQ(f.cart.lines().at(0).qty, 4);
}

TEST(EntryServices, OneUnitCostRuleForNewLinesAndTheCartRefresh) {
    struct Case {
        const char* method;
        double last, max, itemAvg, warehouseAvg;
        double expected;
    };
    // Within a row the cost sources differ, so the expected number shows which one was used. In
    // the first row 7 can only be the last cost, and in the fifo row 6 can only be the warehouse
    // average.
    const std::vector<Case> cases = {
        {"last", 7, 9, 5, 6, 7},
        {"last", 0, 9, 5, 6, 6},   // last 0 falls back to the warehouse average
        {"max", 7, 9, 5, 6, 9},
        {"weighted", 7, 9, 5, 0, 5},  // warehouse 0 falls back to the item's average
        {"fifo", 7, 9, 5, 6, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        EntryFixture f(LedgerSettings{{"company.cost_method", c.method}});
        const auto wh = f.file.db().execute("INSERT INTO warehouses (code, name) VALUES ('W1', 'الرئيسي')");
        const auto id = f.item("C1", "سكر", 10, {{"last_cost", c.last}, {"max_cost", c.max}, {"avg_cost", c.itemAvg}});
        f.file.db().execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, ?, 3, ?)", {id, wh, c.warehouseAvg});
        EXPECT_DOUBLE_EQ(f.lookups->lineCostFor(id, c.method, wh), c.expected);
        // settings() gives access to the live settings. The warehouse has to be set before the
        // addition, since the expected costs of 6 exist only in this warehouse's stock row.
        f.additions->settings().warehouseId = wh;
        f.additions->addItemFromCashier(*f.lookups->getItemById(id));
        EXPECT_DOUBLE_EQ(f.cart.costCache().at(id), c.expected);
        // Emptied so that the refresh has to work the cost out again; otherwise the value left by
        // the addition would satisfy the check.
        f.cart.costCache().clear();
        f.additions->refreshCartCosts();  // a held order or quotation brought back into the cart
        EXPECT_DOUBLE_EQ(f.cart.costCache().at(id), c.expected);
    }
}

// The security level must be applied before the limit. Of 230 codes, the even-numbered 115 have
// level 1; cutting to the first 200 codes and filtering afterwards would leave only 100.
TEST(EntryServices, CodePrefixListHonoursTheSecurityLevelAndStopsAt200) {
    testing::EntryRights rights;
    rights.securityLevel = 2;
    EntryFixture f({}, rights);
    f.file.db().transaction([&] {
        for (int i = 0; i < 230; ++i) f.item("77" + std::to_string(100 + i), "صنف", 1, {{"security_level", i % 2 ? 5 : 1}});
    });
    // Its barcode3 starts with 77 but its level is 7, so a barcode match must not bring it into
    // the list for a user of level 2.
    f.item("99001", "سري", 1, {{"security_level", 7}, {"barcode3", "7712345"}});
    const auto list = f.lookups->searchItemsByCodePrefix("77");
    EXPECT_EQ(list.size(), 115u);  // only the level-1 half
    for (const auto& item : list) EXPECT_LE(item.security_level, 2);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const Item& a, const Item& b) { return a.code < b.code; }));

    // The default rights with items of no special level: all 230 match, so here the limit alone
    // decides the size.
    EntryFixture open;
    open.file.db().transaction([&] {
        for (int i = 0; i < 230; ++i) open.item("88" + std::to_string(100 + i), "صنف", 1);
    });
    EXPECT_EQ(open.lookups->searchItemsByCodePrefix("88").size(), static_cast<std::size_t>(kCodePrefixLimit));
    EXPECT_TRUE(open.lookups->searchItemsByCodePrefix("%").empty());  // a typed wildcard is itself
}

TEST(EntryServices, AddonGroupsOfParentGroupsAndTheirChoices) {
    EntryFixture f;
    const auto top = f.file.addGroup("G1", "مشروبات");
    const auto sub = f.file.addGroup("G2", "قهوة", top);
    // Now each group is the other's parent. A walk up the tree that does not remember where it has
    // been would never end.
    f.file.db().execute("UPDATE item_groups SET parent_id = ? WHERE id = ?", {sub, top});  // a loop in the tree
    const auto id = f.item("K1", "لاتيه", 10, {{"group_id", sub}});
    const auto g = f.file.db().execute("INSERT INTO addon_groups (name) VALUES ('إضافات')");
    f.file.db().execute("INSERT INTO addons (group_id, name, price) VALUES (?, 'جبن', 3)", {g});
    // Linked to the parent group only, so an item in the subgroup gets these add-ons solely
    // through the walk upwards. The single result below also shows that the loop does not list the
    // group twice.
    f.file.db().execute("INSERT INTO addon_links (group_id, item_group_id) VALUES (?, ?)", {g, top});
    const auto groups = f.additions->addonGroupsForItem(id, sub);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].addons.at(0).name, "جبن");

    // Stands in for the dialog with two choices, each holding add-on names, their extra price and
    // a quantity: two with the add-on at 3, and one plain. One addition must then split into two
    // lines, 2 at 10 + 3 = 13 and 1 at 10.
    f.additions->dialogs().addons = [](const Item&, const std::vector<AddonGroup>&, double) {
        return std::optional<std::vector<AddonChoice>>({{{"جبن"}, 3, 2}, {{}, 0, 1}});
    };
    f.additions->addItemToLines(*f.lookups->getItemById(id));
    ASSERT_EQ(f.cart.lines().size(), 2u);
    EXPECT_EQ(f.cart.lines().at(0).qty, 2);
    EXPECT_NEAR(f.cart.lines().at(0).price, 13 / 1.0, 1e-9);
    EXPECT_EQ(f.cart.lines().at(0).note, "جبن");
    EXPECT_EQ(f.cart.lines().at(1).qty, 1);
    EXPECT_NEAR(f.cart.lines().at(1).price, 10, 1e-9);
    // The plain line has no note at all, rather than an empty one.
    EXPECT_FALSE(f.cart.lines().at(1).note);
}

TEST(EntryServices, SerialAndWarrantyDialogsAfterAnAddition) {
    EntryFixture f(LedgerSettings{{"product.enable_serials", "1"}});
    const auto phone = f.item("P1", "هاتف", 1000, {{"has_serial", 1}, {"unit2", "كرتون"}, {"factor2", 12}});
    const auto tv = f.item("T1", "شاشة", 2000, {{"has_serial", 1}, {"has_warranty", 1}});
    // Gives the same two serials whatever count is asked for. Two serials for 36 pieces are still
    // accepted and end up on the line joined by a comma and a space.
    f.serialAnswer = [](const DocumentLine&, int, bool) { return std::optional<std::vector<std::string>>({"A1", "A2"}); };
    // The last argument picks unit 2. Serials belong to single pieces, so the dialog is asked for
    // quantity times factor and not for 3.
    f.additions->addItemToLines(*f.lookups->getItemById(phone), 3, std::nullopt, 2);
    EXPECT_EQ(f.serialCounts, std::vector<int>({36}));  // 3 cartons of 12
    EXPECT_EQ(f.cart.lines().at(0).serial, "A1, A2");
    f.additions->addItemToLines(*f.lookups->getItemById(tv), 2);
    EXPECT_EQ(f.serialCounts.size(), 1u);  // the warranty dialog takes the serials
    // Recorded as item name and quantity, which shows that the warranty dialog was asked once, for
    // both pieces.
    EXPECT_EQ(f.warrantyAsked, std::vector<std::string>({"شاشة:2"}));
}

TEST(EntryServices, SaveLineToItemCardWritesTheUnitLevelPriceWithItsRight) {
    EntryFixture f(LedgerSettings{{"tax.enabled", "1"}, {"tax.price_includes", "1"}});
    const auto id = f.item("S1", "شاي", 20, {{"unit2", "كرتون"}, {"factor2", 10}});
    // Level 3 is chosen so that the price must land under both the right unit and the right level.
    // The unit itself is found from the line's unit_name.
    f.additions->settings().priceLevel = 3;
    DocumentLine line;
    line.item_id = id;
    line.item_name = "شاي أخضر";
    line.unit_name = "كرتون";
    line.price = 100;
    EXPECT_EQ(f.additions->saveLineToItemCard(line), std::nullopt);
    const auto saved = f.lookups->getItemById(id);
    EXPECT_EQ(saved->name, "شاي أخضر");
    // The line holds 100 before tax and the card gets 100 × 1.15 = 115. The test sets no rate of
    // its own, neither on the item nor on the line.
    EXPECT_DOUBLE_EQ(saved->unitPrices.at(2).at(3), 115);  // unit 2 at level 3, tax-inclusive
    // levelPrices holds the base unit's prices; a carton price written there would sell a single
    // piece at the price of ten.
    EXPECT_FALSE(saved->levelPrices.contains(3));

    line.item_id = 999999;
    EXPECT_EQ(f.additions->saveLineToItemCard(line), "الصنف غير موجود");

    testing::EntryRights denied;
    denied.itemsEdit = false;
    EntryFixture g({}, denied);
    const auto other = g.item("S2", "قهوة", 20);
    // The whole file is compared before and after, so a refusal must leave no trace in any table,
    // including a changed name without its price.
    const std::string before = g.file.dump();
    line.item_id = other;
    line.unit_name = "قطعة";
    const auto refusal = g.additions->saveLineToItemCard(line);
    ASSERT_TRUE(refusal);
    // rfind from position 0 tests that the text starts this way; the reason that follows is left
    // open.
    EXPECT_EQ(refusal->rfind("تعذّر الحفظ في بطاقة الصنف: ", 0), 0u);
    EXPECT_EQ(g.file.dump(), before);
}

TEST(EntryServices, SaveItemBarcodeRefusesUsedCodesChecksItsRightAndIsAudited) {
    EntryFixture f;
    const auto a = f.item("A1", "حليب", 5, {{"unit2", "كرتون"}, {"factor2", 6}});
    f.item("A2", "لبن", 5, {{"barcode1", "628111"}});
    // Put into the cart before the barcode changes, so that the item is already cached and a stale
    // copy would show.
    f.additions->addItemToLines(*f.lookups->getItemById(a));
    EXPECT_EQ(f.additions->saveItemBarcode(a, 7, "1"), "وحدة غير معروفة");
    // The refusal names the item that holds the code and gives its item code, so the cashier can
    // find it.
    EXPECT_EQ(f.additions->saveItemBarcode(a, 1, "628111"), "«628111» مستعمَل في «لبن» (A2)");
    EXPECT_EQ(f.additions->saveItemBarcode(999, 1, "5"), "الصنف غير موجود");
    EXPECT_EQ(f.additions->saveItemBarcode(a, 1, "٦٢٨٢٢٢"), std::nullopt);  // typed with Arabic-Indic digits
    // Stored with Western digits. Left as typed, the code would not equal what a scanner sends.
    EXPECT_EQ(f.lookups->getItemById(a)->barcode1, "628222");
    // The line keeps the item's code; the cached item, which the grid's barcode column reads, has the new one.
    EXPECT_EQ(f.cart.lines().at(0).item_code, "A1");
    EXPECT_EQ(f.cart.itemCache().at(a).barcode1, "628222");
    // The audit text gives the item, the unit, the old code and the new one; a dash stands for the
    // barcode that was empty before.
    EXPECT_EQ(f.file.count("SELECT COUNT(*) FROM audit_log WHERE action = 'item_barcode' AND details = ?", {"حليب — قطعة: — ← 628222"}), 1);

    testing::EntryRights denied;
    // Only this right is taken away, so the refusal cannot come from another one changed by the
    // test.
    denied.barcodeEdit = false;
    EntryFixture g({}, denied);
    const auto b = g.item("B1", "ماء", 1);
    const std::string before = g.file.dump();
    EXPECT_EQ(g.additions->saveItemBarcode(b, 1, "123"), "لا تملك صلاحية تعديل الباركود");
    EXPECT_EQ(g.file.dump(), before);
}

}  // namespace
}  // namespace tesvar
