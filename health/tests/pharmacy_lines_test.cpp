// The dispensing lines over a real company file: reading GS1 packs into lines (refusals leave everything as
// it was), the lines handed on and those that still need an item, the stock drug search taken literally,
// and the drug code save with its dialog state.
#include <gtest/gtest.h>

#include <functional>

#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "health/pharmacy/dispense_lines.h"
#include "health/pharmacy/drug_code_state.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

// Drives the state behind the dispensing dialog, the drug search and the drug code dialog against
// a company file and compares what they hold or store. A scan travels from packCode's text through
// the GTIN to an item, then into a new or raised line, the list of kept packs and the callback for
// the shares; a refusal stops before any of these change. The scan tests depend on a clock set to
// 2026-06-15. Each scan case opens a file of its own, because serials recorded as dispensed are
// looked up in the database and would otherwise reach the next case.
const std::string GS = std::string(1, kGs1GroupSeparator);
// 0628701234567 with its check digit 9; the drug code stores it with 13 digits.
const std::string kPanadolGtin = "06287012345679";
// 0950600013435 with its check digit 2.
const std::string kAmoxilGtin = "09506000134352";
// Its check digit is right as well (the weighted sum of 0628123456789 is 115, so 5), which means a
// scan of it is well formed and can fail only because no drug code carries it.
const std::string kUnknownGtin = "06281234567895";

// Builds a GS1 string: the symbology prefix ]d2, then 01 with the 14-digit GTIN, 17 with the
// expiry as YYMMDD, 10 with the batch and 21 with the serial. The batch has no fixed length, so
// the separator must end it; without it the 21 and the serial would be read as part of the batch.
// The default expiry, 2026-12-31, lies after the test's clock.
std::string packCode(const std::string& gtin, const std::string& serial, const std::string& expiry = "261231") {
    return "]d201" + gtin + "17" + expiry + "10LOT7" + GS + "21" + serial;
}

struct PharmacyLinesFile {
    testing::HealthCompany file;
    std::int64_t panadol = 0, amoxil = 0;
    PharmacyLinesFile() {
        // Expiry is judged against this day, so the dates in the scan cases have to move together
        // with it.
        file.setNow("2026-06-15 10:00:00");
        panadol = file.db().execute("INSERT INTO items (code, name, item_type) VALUES ('P500', 'Panadol 500', 'stock')");
        amoxil = file.db().execute("INSERT INTO items (code, name, item_type) VALUES ('A250', 'Amoxil 250', 'stock')");
        // Stored with 13 digits while a scan carries 14 with a leading zero; each accepted Panadol
        // scan therefore also shows that the two widths are matched. Amoxil is stored with all 14.
        file.db().execute("INSERT INTO drug_codes (item_id, sfda_code, gtin) VALUES (?, 'SF-1', '6287012345679')", {panadol});
        file.db().execute("INSERT INTO drug_codes (item_id, gtin) VALUES (?, ?)", {amoxil, kAmoxilGtin});
    }
    DispenseLinesState lines() {
        return DispenseLinesState(PharmacyService(file.context()), RasdStore(file.context()));
    }
};

// Joins the lines into one text so that a case can compare items, quantities and order at once. It
// shows the quantity as typed text, "?" for a line without an item name, and an empty string when
// there are no lines.
std::string lineSummary(const DispenseLinesState& state) {
    std::string out;
    for (const DispenseLine& l : state.lines())
        out += (out.empty() ? "" : "; ") + l.itemName.value_or("?") + " × " + l.quantityText;
    return out;
}

TEST(DispenseLines, ScannedPacksBecomeLinesOrAreRefusedWithTheirText) {
    struct Case {
        const char* label;
        // Optional; it runs after the state is made and before the first scan, to type a line or
        // record earlier events.
        std::function<void(PharmacyLinesFile&, DispenseLinesState&)> before;
        std::vector<std::string> scans;
        std::string lastError;  // of the last scan; "" when accepted
        std::string lines;
    };
    // Three rules meet in these cases. The serials scanned for an item raise its line but never
    // lower it: three packs turn 1 into 3 and leave 5 alone. Only a serial can make a pack a
    // repeat, so two reads without one count as 2. The expiry day itself still passes: 260615 is
    // accepted and 260614 refused, while 250231 names no real day and is refused as unreadable
    // before its age matters.
    const std::vector<Case> cases = {
        {"a pack makes a line of its item with quantity 1", {}, {packCode(kPanadolGtin, "A1")}, "", "Panadol 500 × 1"},
        {"three serials of one item raise a line typed 1 to 3",
         {},
         {packCode(kPanadolGtin, "A1"), packCode(kPanadolGtin, "A2"), packCode(kPanadolGtin, "A3")},
         "",
         "Panadol 500 × 3"},
        {"a higher typed quantity is kept",
         [](PharmacyLinesFile& f, DispenseLinesState& s) {
             // Typed at 5 before any scan; three packs stay below that, so the line is not
             // touched.
             s.lines().push_back(newDispenseLine(std::nullopt, 5.0, {}, f.panadol, std::string("Panadol 500")));
         },
         {packCode(kPanadolGtin, "A1"), packCode(kPanadolGtin, "A2"), packCode(kPanadolGtin, "A3")},
         "",
         "Panadol 500 × 5"},
        {"two items make two lines",
         {},
         {packCode(kPanadolGtin, "A1"), packCode(kAmoxilGtin, "B1")},
         "",
         "Panadol 500 × 1; Amoxil 250 × 1"},
        {"the same serial twice in one dialog", {}, {packCode(kPanadolGtin, "A1"), packCode(kPanadolGtin, "A1")},
         "هذه العلبة مقروءة من قبل", "Panadol 500 × 1"},
        {"a pack without serial may be read again",
         {},
         {"01" + kPanadolGtin + "17261231", "01" + kPanadolGtin + "17261231"},
         "",
         "Panadol 500 × 2"},
        {"a serial already dispensed is refused in every dialog",
         [](PharmacyLinesFile& f, DispenseLinesState&) {
             // The event holds the 14-digit GTIN, as the scan does, and sits in the database
             // rather than in this dialog, so it is the stored history that refuses the pack.
             f.file.db().execute("INSERT INTO rasd_events (event, gtin, serial, created_at) VALUES ('dispense', ?, 'A1', '2026-06-01')",
                                 {kPanadolGtin});
         },
         {packCode(kPanadolGtin, "A1")},
         "هذه العلبة صُرفت من قبل (A1)",
         ""},
        {"a return after the dispense frees the pack",
         [](PharmacyLinesFile& f, DispenseLinesState&) {
             f.file.db().execute("INSERT INTO rasd_events (event, gtin, serial, created_at) VALUES ('dispense', ?, 'A1', '2026-06-01')",
                                 {kPanadolGtin});
             // The return follows the dispense both in date and in order of entry, so the pack
             // counts as back in stock.
             f.file.db().execute("INSERT INTO rasd_events (event, gtin, serial, created_at) VALUES ('return', ?, 'A1', '2026-06-02')",
                                 {kPanadolGtin});
         },
         {packCode(kPanadolGtin, "A1")},
         "",
         "Panadol 500 × 1"},
        {"an unreadable code", {}, {"not a pack"}, "باركود غير مقروء — ليس رمز GS1 صالحاً", ""},
        {"a damaged expiry date is unreadable, not unexpired", {}, {packCode(kPanadolGtin, "A1", "250231")},
         "باركود غير مقروء — ليس رمز GS1 صالحاً", ""},
        {"a GTIN of no item", {}, {packCode(kUnknownGtin, "Z1")},
         "GTIN " + kUnknownGtin + " غير مربوط بصنف — اضبطه من «رمز SFDA للصنف»", ""},
        {"an expired pack", {}, {packCode(kPanadolGtin, "A1", "260614")}, "العلبة منتهية الصلاحية (2026-06-14)", ""},
        {"a pack expiring today passes", {}, {packCode(kPanadolGtin, "A1", "260615")}, "", "Panadol 500 × 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PharmacyLinesFile f;
        DispenseLinesState state = f.lines();
        int recomputed = 0;
        // Set before the case's own preparation. A line pushed straight into lines() does not call
        // it, which is why the count can equal the accepted packs even where a line was typed
        // first.
        state.setOnSharesChanged([&] { ++recomputed; });
        if (c.before) c.before(f, state);
        PackScanResult last;
        int accepted = 0;
        for (const std::string& scan : c.scans) {
            // Filled before each scan so that the check below means something: the box must be
            // emptied for a refused pack too, ready for the next one.
            state.setScanText(scan);
            last = state.scanDispensePack(scan);
            EXPECT_TRUE(state.scanText().empty());
            if (last.accepted) ++accepted;
        }
        // Only the last scan's text is compared; the earlier ones are covered by the summary and
        // the counts.
        EXPECT_EQ(last.error, c.lastError);
        EXPECT_EQ(last.accepted, c.lastError.empty());
        EXPECT_EQ(lineSummary(state), c.lines);
        // Only accepted packs are kept, and each accepted one recomputes the shares.
        EXPECT_EQ(static_cast<int>(state.scannedPacks().size()), accepted);
        EXPECT_EQ(recomputed, accepted);
    }
}

TEST(DispenseLines, AClosedDialogTakesNoMorePacks) {
    PharmacyLinesFile f;
    DispenseLinesState state = f.lines();
    // The pack scanned next is one an open dialog accepts in the cases above, so only the closing
    // can refuse it.
    state.markClosed();
    EXPECT_FALSE(state.scanDispensePack(packCode(kPanadolGtin, "A1")).accepted);
    EXPECT_TRUE(state.lines().empty());
    EXPECT_TRUE(state.scannedPacks().empty());
}

TEST(DispenseLines, OnlyLinesWithAnItemAndAQuantityAreHandedOn) {
    PharmacyLinesFile f;
    DispenseLinesState state = f.lines();
    struct Row {
        std::optional<std::int64_t> rx, item;
        std::string qty;
        bool needsItem;
    };
    // A line is handed on when it has an item and its text reads as a quantity above zero. " 2 "
    // is trimmed and the Arabic digit reads as 1, while "0", "-1" and words do not count. A line
    // needs an item only if its quantity is valid and the item is missing, as with the "3"; an
    // empty line with "0" or a word is simply passed over.
    const std::vector<Row> rows = {
        {7, f.panadol, " 2 ", false}, {std::nullopt, f.amoxil, "0.5", false}, {std::nullopt, std::nullopt, "0", false},
        {std::nullopt, std::nullopt, "كلمة", false}, {std::nullopt, std::nullopt, "3", true}, {std::nullopt, f.amoxil, "-1", false},
        {std::nullopt, f.amoxil, "abc", false}, {std::nullopt, f.panadol, "١", false},
    };
    for (const Row& r : rows) {
        DispenseLine line = newDispenseLine(r.rx, std::nullopt, {}, r.item);
        line.quantityText = r.qty;
        EXPECT_EQ(lineNeedsItem(line), r.needsItem) << r.qty;
        state.lines().push_back(line);
    }
    // One such line is enough: it is the fifth row, quantity 3 without an item.
    EXPECT_TRUE(state.anyLineNeedsItem());
    EXPECT_EQ(state.collectDispenseLines(),
              (std::vector<DispenseRequestLine>{{f.panadol, 2, 7}, {f.amoxil, 0.5, std::nullopt}, {f.panadol, 1, std::nullopt}}));
    // Lines of the prescription stay; others go.
    EXPECT_FALSE(state.removeLine(0));
    EXPECT_TRUE(state.removeLine(4));
    EXPECT_FALSE(state.anyLineNeedsItem());
    // A new line starts with quantity 1 and no item, so it needs one at once, until setLineItem
    // supplies both the id and the name.
    const std::size_t added = state.addDispenseLine();
    EXPECT_EQ(state.lines()[added].quantityText, "1");
    EXPECT_TRUE(state.anyLineNeedsItem());
    state.setLineItem(added, StockDrug{f.amoxil, "A250", "Amoxil 250"});
    EXPECT_EQ(state.lines()[added].itemName, "Amoxil 250");
    EXPECT_FALSE(state.anyLineNeedsItem());
}

TEST(DispenseLines, QuantitiesAreWrittenWithoutNeedlessDecimals) {
    // Trailing zeros after the point go, but those of a whole number stay: 2.0 gives "2" and 1000
    // stays "1000".
    const std::vector<std::pair<double, std::string>> cases = {{1, "1"}, {2.0, "2"}, {0.5, "0.5"}, {2.25, "2.25"}, {0.1, "0.1"}, {1000, "1000"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(quantityText(value), text);
    EXPECT_EQ(newDispenseLine(std::nullopt, 3.0).quantityText, "3");
    EXPECT_EQ(newDispenseLine().quantityText, "1");
}

TEST(StockDrugSearch, NamesMatchLiterallyAndCodesOnlyWhole) {
    testing::HealthCompany file;
    // A missing barcode is bound as NULL and not as an empty text.
    auto add = [&](const char* code, const char* name, const char* type = "stock", int active = 1, const char* barcode = nullptr) {
        return file.db().execute("INSERT INTO items (code, name, item_type, is_active, barcode1) VALUES (?, ?, ?, ?, ?)",
                                 {code, name, type, active, barcode ? Value(barcode) : Value()});
    };
    const auto betadine = add("B10", "Betadine 10%");
    const auto betadine100 = add("B100", "Betadine 100 ml");
    // This pair differs only where the underscore stands. If it were taken as a LIKE wildcard,
    // searching Vit_C would also bring VitXC.
    const auto under = add("VC1", "Vit_C");
    const auto underLookalike = add("VC2", "VitXC");
    // The service and the inactive item below both contain the searched name, so they would appear
    // if the search did not filter on type and active state.
    add("SRV", "Betadine service", "service");
    add("OLD", "Betadine 10% old", "stock", 0);
    const auto coded = add("C1", "Brufen", "stock", 1, "6281000000001");
    file.db().execute("INSERT INTO drug_codes (item_id, sfda_code, generic_name) VALUES (?, 'SF-77', 'Ibuprofen')", {coded});
    // Two warehouses, 4 + 1.5, to show that the quantity on hand is the sum of 5.5 and that the
    // item is still listed once.
    file.db().execute("INSERT INTO stock (item_id, warehouse_id, qty) VALUES (?, 1, 4), (?, 2, 1.5)", {betadine, betadine});
    PharmacyService service(file.context());
    const auto ids = [&](std::string_view text) {
        std::vector<std::int64_t> out;
        for (const StockDrug& d : service.searchStockDrugs(text)) out.push_back(d.id);
        return out;
    };
    // With the percent sign as a wildcard, "Betadine 100 ml" would match here too.
    EXPECT_EQ(ids("Betadine 10%"), (std::vector<std::int64_t>{betadine}));
    EXPECT_EQ(ids("  betadine "), (std::vector<std::int64_t>{betadine, betadine100}));
    EXPECT_EQ(ids("Vit_C"), (std::vector<std::int64_t>{under}));
    EXPECT_EQ(ids("VitXC"), (std::vector<std::int64_t>{underLookalike}));
    EXPECT_EQ(ids("SF-77"), (std::vector<std::int64_t>{coded}));
    // The start of a drug code finds nothing, whereas part of a generic name does, in either
    // letter case ("ibupro" below).
    EXPECT_EQ(ids("SF-7"), (std::vector<std::int64_t>{}));
    EXPECT_EQ(ids("6281000000001"), (std::vector<std::int64_t>{coded}));
    EXPECT_EQ(ids("ibupro"), (std::vector<std::int64_t>{coded}));
    // VC1 contains C1 as well, but an item code has to match as a whole.
    EXPECT_EQ(ids("C1"), (std::vector<std::int64_t>{coded}));
    // Empty text lists everything that may be dispensed: seven items less the service and the
    // inactive one.
    EXPECT_EQ(ids("").size(), 5u);
    const StockDrug first = service.searchStockDrugs("Betadine 10%").front();
    EXPECT_DOUBLE_EQ(first.onHand, 5.5);
    EXPECT_EQ(codeDashName(first), "B10 — Betadine 10%");
    EXPECT_EQ(stockDrugSubtitle(first), tr("الرصيد") + " 5.5");
    // Brufen has no stock row at all; it must still be found, with 0 on hand.
    EXPECT_EQ(stockDrugSubtitle(service.searchStockDrugs("SF-77").front()), "SFDA SF-77 · " + tr("الرصيد") + " 0");
}

TEST(DrugCodes, TheDialogStateReadsAndReplacesTheItemsRow) {
    testing::HealthCompany file;
    const auto item = file.addItem("D1");
    DrugCodeState state(PharmacyService(file.context()), item);
    state.load();
    // An item without a row loads as empty fields; joining the three checks them together.
    EXPECT_EQ(state.sfdaCode + state.gtin + state.genericName, "");
    EXPECT_FALSE(state.needsAuth);
    // The spaces are there to be trimmed: the stored code is compared as SF-1 below.
    state.sfdaCode = " SF-1 ";
    state.gtin = "6287012345679";
    state.genericName = "Paracetamol";
    state.needsAuth = true;
    EXPECT_EQ(state.save(), tr("حُفظ الرمز"));
    EXPECT_EQ(PharmacyService(file.context()).drugCode(item),
              (DrugCode{item, "SF-1", "6287012345679", "Paracetamol", true}));
    // An empty GTIN is stored as none and the other fields stay; the row is replaced, not added to.
    DrugCodeState again(PharmacyService(file.context()), item);
    // A second state starts empty, so what it shows has come from the database and not from the
    // first dialog.
    again.load();
    EXPECT_EQ(again.gtin, "6287012345679");
    again.gtin = "  ";
    again.needsAuth = false;
    again.save();
    EXPECT_EQ(PharmacyService(file.context()).drugCode(item), (DrugCode{item, "SF-1", std::nullopt, "Paracetamol", false}));
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM drug_codes"), 1);
    // Reads the column itself, since the blank GTIN must be stored as NULL and not as spaces or an
    // empty text.
    EXPECT_TRUE(file.db().query("SELECT gtin FROM drug_codes").front()["gtin"].isNull());
    // All fields empty still stores a row with no codes and no authorisation.
    PharmacyService(file.context()).saveDrugCode(item, "", "", "", false);
    EXPECT_EQ(PharmacyService(file.context()).drugCode(item), (DrugCode{item, std::nullopt, std::nullopt, std::nullopt, false}));
}

}  // namespace
}  // namespace tesvar
