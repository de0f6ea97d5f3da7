// The exact lookups every scanning point uses: by barcode or code, by code prefix, and the stock totals.
#include <gtest/gtest.h>

#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/tests/catalogue_fixture.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;

// Feeds scanned or typed text to ItemService and compares the items that come back, reduced to
// their codes where the order matters. findItemsByBarcode returns the candidates,
// singleBarcodeMatch accepts them only when there is no ambiguity, and unitForBarcode then tells
// which unit of that item the text belongs to. The prefix lookup and the stock totals have their
// own tests, the latter within the user's warehouse scope. A RecordingGateway wraps the real
// database where the number of statements matters, and one test reads SQLite's query plan.
std::vector<std::string> codes(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const Item& i : items) out.push_back(i.code);
    return out;
}

TEST(BarcodeLookup, EachOfTheSixBarcodesAndTheCodeFindTheItem) {
    CatalogueFile file;
    const std::int64_t id = file.addItem("P1", "حليب", {{"barcode1", "628001"}, {"unit2", "علبة"}, {"factor2", 6.0},
                                                      {"barcode2", "628002"}, {"unit3", "كرتونة"}, {"factor3", 24.0},
                                                      {"barcode3", "628003"}, {"unit4", "صندوق"}, {"factor4", 48.0},
                                                      {"barcode4", "628004"}, {"unit5", "طبلية"}, {"factor5", 960.0},
                                                      {"barcode5", "628005"}, {"unit6", "شحنة"}, {"factor6", 9600.0},
                                                      {"barcode6", "628006"}});
    file.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 4.5)", {id});
    ItemService service(&file.db(), file.context());
    struct Case {
        std::string text;
        int unit;
        double factor;
    };
    // The padded " 628003 " goes unchanged to both findItemsByBarcode and unitForBarcode, so each
    // has to trim the text itself. Unit 1 is expected to have factor 1 although the item sets none
    // for it.
    for (const Case& c : {Case{"628001", 1, 1}, Case{"628002", 2, 6}, Case{" 628003 ", 3, 24}, Case{"628004", 4, 48},
                          Case{"628005", 5, 960}, Case{"628006", 6, 9600}}) {
        const BarcodeMatches matches = service.findItemsByBarcode(c.text);
        const auto item = singleBarcodeMatch(matches);
        // The checks below dereference the optional, so a failed lookup must end the test here.
        ASSERT_TRUE(item) << c.text;
        EXPECT_EQ(item->id, id);
        // The level prices arrive with the lookup, so the caller needs no second read before
        // pricing the line.
        EXPECT_EQ(item->levelPrices.at(1), 4.5);
        const auto unit = unitForBarcode(*item, c.text);
        ASSERT_TRUE(unit) << c.text;
        EXPECT_EQ(*unit, c.unit);
        EXPECT_EQ(item->unitFactor(*unit), c.factor);
    }
    // The code goes through the same call as the barcodes.
    EXPECT_EQ(service.findItemsByBarcode("P1").items.size(), 1u);
    EXPECT_TRUE(service.findItemsByBarcode("62800").items.empty());  // exact only, no prefix
}

TEST(BarcodeLookup, ACodeOnTwoItemsActiveFirstAtMostTwenty) {
    CatalogueFile file;
    // The items are inserted as B, 777, A, so the expected order cannot come from insertion. They
    // match in three different ways: B by its third barcode, 777 by its code and A by its fifth
    // barcode.
    file.addItem("B", "ب", {{"barcode3", "777"}, {"is_active", 0}});
    file.addItem("777", "أ");
    file.addItem("A", "ج", {{"barcode5", "777"}});
    ItemService service(&file.db(), file.context());
    EXPECT_EQ(codes(service.findItemsByBarcode("777").items), (std::vector<std::string>{"777", "A", "B"}));
    // Three matches are ambiguous, so no item is chosen on the user's behalf.
    EXPECT_FALSE(singleBarcodeMatch(service.findItemsByBarcode("777")));

    // Makes 25 items, X01 to X25, with one shared barcode. The two-digit padding keeps text order
    // equal to number order; without it X10 would sort before X2 and the first and last codes
    // checked below would differ.
    file.db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25) "
        "INSERT INTO items (code, name, barcode1) SELECT 'X' || printf('%02d', i), 'م', '555' FROM n");
    const auto many = service.findItemsByBarcode("555").items;
    // The result stops at 20 of the 25 and keeps the lowest codes; an assertion, since front and
    // back need a filled vector.
    ASSERT_EQ(many.size(), 20u);
    EXPECT_EQ(many.front().code, "X01");
    EXPECT_EQ(many.back().code, "X20");
}

TEST(BarcodeLookup, ABlankTextAsksNothing) {
    CatalogueFile file;
    // The service talks to the database through the recorder, so an empty statement list at the
    // end proves the empty results came without a query.
    testing::RecordingGateway recording(file.db());
    ItemService service(&recording, file.context());
    EXPECT_TRUE(service.findItemsByBarcode("   ").items.empty());
    EXPECT_TRUE(service.findItemsByCodePrefix("").empty());
    EXPECT_TRUE(service.itemStockTotals({}, std::nullopt).empty());
    EXPECT_TRUE(recording.statements().empty());
}

// A scanned or typed code must not reach an item the user may not see, as the text search does not either.
TEST(BarcodeLookup, TheSecurityLevelHoldsForExactLookups) {
    CatalogueFile file;
    file.addItem("S1", "سري", {{"barcode1", "9001"}, {"security_level", 5}});
    file.addItem("S2", "عادي", {{"barcode2", "9002"}});
    struct Case {
        int level;
        std::size_t byBarcode, byCode, byPrefix;
    };
    // The item needs level 5: a user at 5 sees it and one at 4 does not, so the limit is
    // inclusive. The prefix "900" fits barcodes of both items, hence 2 for those who may see the
    // first and 1 for the rest.
    for (const Case& c : {Case{9, 1, 1, 2}, Case{5, 1, 1, 2}, Case{4, 0, 0, 1}, Case{0, 0, 0, 1}}) {
        ItemService service(&file.db(), file.context({.securityLevel = c.level}));
        EXPECT_EQ(service.findItemsByBarcode("9001").items.size(), c.byBarcode) << c.level;
        EXPECT_EQ(service.findItemsByBarcode("S1").items.size(), c.byCode) << c.level;
        EXPECT_EQ(service.findItemsByCodePrefix("900").size(), c.byPrefix) << c.level;
        EXPECT_EQ(service.findItemsByBarcode("9002").items.size(), 1u);
    }
}

TEST(BarcodeLookup, EveryComparedColumnIsSearchedThroughAnIndex) {
    CatalogueFile file;
    std::string plan;
    // Seven copies of the text bind to the six barcodes and the code; the 9 added next binds to
    // the security level.
    Args args(7, Value("628"));
    args.emplace_back(9);
    // The query is written out here and not taken from the service, so a change to the service's
    // condition is covered only when this text is changed with it.
    for (const Row& r : file.db().query(
             "EXPLAIN QUERY PLAN SELECT * FROM items WHERE (barcode1 = ? OR barcode2 = ? OR barcode3 = ? OR barcode4 = ? OR "
             "barcode5 = ? OR barcode6 = ? OR code = ?) AND security_level <= ? ORDER BY is_active DESC, code LIMIT 20",
             args))
        plan += r.text("detail") + "\n";
    // SQLite can use indexes for an OR only when each of its terms has a usable one. A single
    // column without an index would turn the whole lookup into a table scan, which appears as
    // "SCAN items".
    EXPECT_EQ(plan.find("SCAN items"), std::string::npos) << plan;
    // The plan names the column it searches by, so a missing index is reported with the full plan.
    for (int n = 1; n <= 6; ++n) EXPECT_NE(plan.find("(barcode" + std::to_string(n) + "=?)"), std::string::npos) << plan;
}

TEST(CodePrefixLookup, ActiveItemsWhoseCodeOrABarcodeStartsWithTheText) {
    CatalogueFile file;
    file.addItem("62811", "أ");
    file.addItem("100", "ب", {{"barcode6", "6289"}});
    file.addItem("6280", "ج", {{"is_active", 0}});
    file.addItem("7628", "د");
    file.addItem("62_1", "هـ");
    ItemService service(&file.db(), file.context());
    // "628" finds 62811 by its code and 100 by its barcode 6289. 6280 is left out as inactive, and
    // 7628 because it has the digits at the end.
    EXPECT_EQ(codes(service.findItemsByCodePrefix("628")), (std::vector<std::string>{"100", "62811"}));
    // As a LIKE wildcard, "62_" would also have brought back 62811 and, through its barcode, 100.
    EXPECT_EQ(codes(service.findItemsByCodePrefix("62_")), (std::vector<std::string>{"62_1"}));  // "_" is itself
}

TEST(StockTotals, PerItemWithinTheWarehouseAndTheUsersScope) {
    CatalogueFile file;
    const std::int64_t a = file.addItem("A", "أ");
    const std::int64_t b = file.addItem("B", "ب");
    file.db().execute("INSERT INTO stock (item_id, warehouse_id, qty) VALUES (?, 1, 5), (?, 2, 3), (?, 1, -2)", {a, a, b});
    // A scope of nullopt means no restriction, while an empty set means no warehouse at all; the
    // last case below holds the two apart.
    struct Case {
        IdScope scope;
        std::optional<std::int64_t> warehouse;
        std::map<std::int64_t, double> expected;
    };
    // Item a has 5 + 3 = 8 over both warehouses and 3 in warehouse 2. An item without rows in the
    // chosen warehouse is absent from the map, not present with 0, and asking for warehouse 1 with
    // a scope of {2} gives nothing.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, {{a, 8}, {b, -2}}},
        {std::nullopt, 2, {{a, 3}}},
        {std::set<std::int64_t>{2}, std::nullopt, {{a, 3}}},
        {std::set<std::int64_t>{2}, 1, {}},
        {std::set<std::int64_t>{}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        ItemService service(&file.db(), file.context({.warehouses = c.scope}));
        EXPECT_EQ(service.itemStockTotals({a, b}, c.warehouse), c.expected);
    }

    // Adds 401 items without stock, which with a and b makes 403 ids, too many for one statement
    // of the service.
    file.db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 401) "
        "INSERT INTO items (code, name) SELECT 'N' || i, 'م' FROM n");
    std::vector<std::int64_t> ids;
    for (const Row& r : file.db().query("SELECT id FROM items")) ids.push_back(r["id"].intValue());
    testing::RecordingGateway recording(file.db());
    ItemService sliced(&recording, file.context());
    // The 401 ids without stock rows get no entry, so the size stays at the two stocked items and
    // the partial results have been merged.
    EXPECT_EQ(sliced.itemStockTotals(ids, std::nullopt).size(), 2u);
    // Exactly two statements must cover the 403 ids. They are counted by how their SQL starts, so
    // rewording the beginning of that query changes this count.
    EXPECT_EQ(recording.countStarting("SELECT item_id, COALESCE(SUM(qty), 0)"), 2u);
}

}  // namespace
}  // namespace tesvar
