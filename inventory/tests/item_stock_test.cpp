// The stock of one item (per warehouse, with cost, its moves), the descriptions printed with a document's
// lines and the cost of a sold line the profit reports share.
#include <gtest/gtest.h>

#include "accounting/posting/trade_document.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/tests/catalogue_fixture.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;
using testing::ContextOptions;

// Designated initialisers must follow the order of these fields, so a new field has to go where
// the existing calls still compile. The defaults give an active, normal warehouse with no parent
// and no branch.
struct WarehouseSpec {
    std::string code;
    std::string name;
    std::string type = "normal";
    bool active = true;
    std::optional<std::int64_t> parent;
    std::optional<std::int64_t> branch;
};

// Returns what execute() gives for the insert, which the tests use as the new warehouse's id. A
// parent or branch that was not given is bound as an empty Value instead of 0, which would look
// like an id.
std::int64_t addWarehouse(CatalogueFile& file, const WarehouseSpec& w) {
    return file.db().execute("INSERT INTO warehouses (code, name, wh_type, is_active, parent_id, branch_id) VALUES (?, ?, ?, ?, ?, ?)",
                             {w.code, w.name, w.type, w.active ? 1 : 0, w.parent ? Value(*w.parent) : Value(),
                              w.branch ? Value(*w.branch) : Value()});
}

// The cost goes into the stock row of this one warehouse, so the same item can have a different
// cost in each; the fixture below relies on that.
void addStock(CatalogueFile& file, std::int64_t item, std::int64_t warehouse, double qty, double avgCost = 0) {
    file.db().execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, ?, ?, ?)", {item, warehouse, qty, avgCost});
}

// A stored number as a short text: 12.5, 4, -2.
std::string number(const Value& v) {
    // %g drops trailing zeros and keeps six significant digits, so 4.0 becomes "4" and 12.50
    // becomes "12.5". A null ends up as "0", so a caller that must tell null from zero has to
    // check before calling.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", toDoubleOrZero(v.loose()));
    return buffer;
}

// "name=qty" per row, in the rows' order.
std::vector<std::string> nameQty(const Rows& rows) {
    std::vector<std::string> out;
    for (const Row& r : rows) out.push_back(r.text("warehouse") + "=" + number(r["qty"]));
    return out;
}

// Keeps one entry per row, with an empty text where the column has none, so positions in the
// result match positions in the rows.
std::vector<std::string> col(const Rows& rows, const std::string& column) {
    std::vector<std::string> out;
    for (const Row& r : rows) out.push_back(r.text(column));
    return out;
}

using Names = std::vector<std::string>;

// ---- stock per warehouse ----

class ItemStockPerWarehouse : public ::testing::Test {
protected:
    // Each warehouse stands for one case of the listing rules. W02 is inserted before W01, so a
    // list in order of id would differ from the expected list in order of code.
    void SetUp() override {
        const std::int64_t branch = file.db().execute("INSERT INTO branches (code, name) VALUES ('B1', 'فرع جدة')");
        main = addWarehouse(file, {.code = "W02", .name = "الرئيسي", .branch = branch});
        empty = addWarehouse(file, {.code = "W01", .name = "فارغ"});
        transitEmpty = addWarehouse(file, {.code = "W03", .name = "عبور فارغ", .type = "transit"});
        transitFull = addWarehouse(file, {.code = "W04", .name = "عبور", .type = "transit"});
        parentEmpty = addWarehouse(file, {.code = "W05", .name = "أب فارغ"});
        child = addWarehouse(file, {.code = "W06", .name = "فرعي", .parent = parentEmpty});
        parentFull = addWarehouse(file, {.code = "W07", .name = "أب"});
        // This child gets no stock and its id is not kept; it is here to make W07 a parent, and it
        // shows up in the balances as a leaf at 0.
        addWarehouse(file, {.code = "W08", .name = "فرعي ٢", .parent = parentFull});
        inactive = addWarehouse(file, {.code = "W09", .name = "موقوف", .active = false});
        // This one gets a stock row with quantity 0, while the warehouse W01 gets no row for the
        // item. The listing with cost must tell the two apart; the balances show both at 0.
        zero = addWarehouse(file, {.code = "W10", .name = "صفر"});

        item = file.addItem("P1", "أرز");
        other = file.addItem("P2", "سكر");
        addStock(file, item, main, 12.5, 3.25);
        addStock(file, item, transitFull, 4, 3);
        // A negative quantity on a parent warehouse checks that the balances test for "not zero"
        // and not for "more than zero".
        addStock(file, item, parentFull, -2, 3.5);
        addStock(file, item, inactive, 7, 2);
        addStock(file, item, zero, 0, 1);
        // The second item's 99 sits where the first item has no row, so a query that forgot to
        // filter by item would show 99 in W01.
        addStock(file, other, empty, 99, 9);
    }

    CatalogueFile file;
    std::int64_t main = 0, empty = 0, transitEmpty = 0, transitFull = 0, parentEmpty = 0, child = 0, parentFull = 0,
                 inactive = 0, zero = 0, item = 0, other = 0;
};

TEST_F(ItemStockPerWarehouse, WithCostListsEveryStockRowOfTheItemWithinTheUsersWarehouses) {
    struct Case {
        std::string label;
        // No value means no restriction, while an empty set means no warehouse at all. The cases
        // below hold both, because mixing them up would show everything to a user who may see
        // nothing.
        IdScope scope;
        Names rows;
    };
    // Just existing stock rows are listed, so W01, W03, W05, W06 and W08 are missing even without
    // a restriction. The set {zero, main} still comes out as W02 then W10, since the order follows
    // the code and not the scope.
    const std::vector<Case> cases{
        {"unrestricted: inactive and zero rows too, by warehouse code", std::nullopt,
         {"الرئيسي=12.5", "عبور=4", "أب=-2", "موقوف=7", "صفر=0"}},
        {"restricted to two warehouses", std::set<std::int64_t>{zero, main}, {"الرئيسي=12.5", "صفر=0"}},
        {"restricted to a warehouse without the item", std::set<std::int64_t>{empty}, {}},
        {"restricted to nothing", std::set<std::int64_t>{}, {}},
    };
    for (const Case& c : cases) {
        // The scope is part of the context handed to the service, so each case builds its own
        // service.
        ItemService service(&file.db(), file.context({.warehouses = c.scope}));
        EXPECT_EQ(nameQty(service.itemStockAndCostByWarehouse(item)), c.rows) << c.label;
    }
    // The costs are read in the same code order as the quantities: W02 3.25, W04 3, W07 3.5, W09 2
    // and W10 1. A cost taken from another warehouse's row would break the sequence.
    ItemService service(&file.db(), file.context());
    const Rows rows = service.itemStockAndCostByWarehouse(item);
    std::vector<std::string> costs;
    for (const Row& r : rows) costs.push_back(number(r["avg_cost"]));
    EXPECT_EQ(costs, (Names{"3.25", "3", "3.5", "2", "1"}));
    EXPECT_EQ(toIntOrZero(rows.front()["warehouse_id"].loose()), main);
}

TEST_F(ItemStockPerWarehouse, BalancesShowActiveLeavesAtZeroAndLeaveOutEmptyTransitAndParentWarehouses) {
    struct Case {
        std::string label;
        IdScope scope;
        Names rows;
    };
    // Unlike the listing with cost, this one starts from the warehouses, so W01 and W06 appear at
    // 0 without a stock row. W03 and W05 drop out as an empty transit and an empty parent, W04 and
    // W07 stay because they hold 4 and -2, and W09 is left out as inactive despite its 7.
    const std::vector<Case> cases{
        {"unrestricted", std::nullopt,
         {"فارغ=0", "الرئيسي=12.5", "عبور=4", "فرعي=0", "أب=-2", "فرعي ٢=0", "صفر=0"}},
        {"restricted: an empty leaf, a stocked transit and an empty transit", std::set<std::int64_t>{empty, transitFull, transitEmpty},
         {"فارغ=0", "عبور=4"}},
        {"restricted to an inactive warehouse holding stock", std::set<std::int64_t>{inactive}, {}},
        {"restricted to nothing", std::set<std::int64_t>{}, {}},
    };
    for (const Case& c : cases) {
        ItemService service(&file.db(), file.context({.warehouses = c.scope}));
        EXPECT_EQ(nameQty(service.itemStockByWarehouse(item)), c.rows) << c.label;
    }
    ItemService service(&file.db(), file.context());
    const Rows rows = service.itemStockByWarehouse(item);
    // A warehouse without a branch must stay in the list with an empty branch name. W02 is the one
    // with a branch and comes second, after W01, which is also why the next check looks at
    // rows[1].
    EXPECT_EQ(col(rows, "branch"), (Names{"", "فرع جدة", "", "", "", "", ""}));
    EXPECT_EQ(toIntOrZero(rows[1]["warehouse_id"].loose()), main);
    // The other item's stock never reaches this item's balances.
    EXPECT_EQ(nameQty(service.itemStockByWarehouse(other)).front(), "فارغ=99");
}

// ---- stock moves ----

class ItemStockMoves : public ::testing::Test {
protected:
    // Two partners let a test tell the move's own partner from the document's, and two currencies
    // do the same for the base currency flag.
    void SetUp() override {
        store = addWarehouse(file, {.code = "W1", .name = "المخزن"});
        shop = addWarehouse(file, {.code = "W2", .name = "المعرض"});
        item = file.addItem("P1", "زيت");
        customer = file.db().execute("INSERT INTO partners (code, name) VALUES ('C1', 'مؤسسة النور')");
        walkIn = file.db().execute("INSERT INTO partners (code, name) VALUES ('C2', 'عميل نقدي')");
        base = file.db().execute("INSERT INTO currencies (code, name, is_base) VALUES ('SAR', 'ريال', 1)");
        dollar = file.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.75, 0)");
    }

    std::int64_t addInvoice(const std::string& kind, const std::string& no, const ValueMap& columns = {}) {
        ValueMap row{{"doc_no", no}, {"kind", kind}, {"doc_date", "2026-01-01"}};
        // The extra columns are appended, not merged, so they must not name doc_no, kind or
        // doc_date again; the column would then be in the insert twice.
        row.insert(row.end(), columns.begin(), columns.end());
        const SqlStatement insert = buildInsertStatement("invoices", row);
        return file.db().execute(insert.sql, insert.args);
    }
    // The quantity is fixed at 1, as these tests look at just the price and unit of a line. The
    // price differs from line to line within an invoice, so it shows which line was picked.
    void addLine(std::int64_t invoice, int lineNo, std::int64_t lineItem, double price, const std::string& unit) {
        file.db().execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, price, unit_name) VALUES (?, ?, ?, 1, ?, ?)",
                          {invoice, lineNo, lineItem, price, unit});
    }
    // The move is written for the fixture's own item, so a move of another item has to be inserted
    // by hand. As with addInvoice, the extra columns must not repeat those set here.
    std::int64_t addMove(const std::string& type, std::int64_t doc, const std::string& date, std::int64_t warehouse,
                         const ValueMap& columns = {}) {
        ValueMap row{{"doc_type", type}, {"doc_id", doc}, {"doc_date", date}, {"item_id", item}, {"warehouse_id", warehouse}};
        row.insert(row.end(), columns.begin(), columns.end());
        const SqlStatement insert = buildInsertStatement("stock_moves", row);
        return file.db().execute(insert.sql, insert.args);
    }

    CatalogueFile file;
    std::int64_t store = 0, shop = 0, item = 0, customer = 0, walkIn = 0, base = 0, dollar = 0;
};

TEST_F(ItemStockMoves, EachMoveCarriesItsDocumentLinePartyAndCurrency) {
    const std::int64_t other = file.addItem("P2", "خل");
    // A sale in dollars at rate 0 (read as 1): its move names line 2; the document's own partner is the party.
    const std::int64_t sale = addInvoice("sale", "S-1", {{"partner_id", customer}, {"currency_id", dollar}, {"rate", 0.0}, {"warehouse_id", store}});
    addLine(sale, 1, other, 1, "حبة");
    addLine(sale, 2, item, 10, "كرتونة");
    addLine(sale, 3, item, 11, "علبة");
    // A purchase whose move has no line number: the document's first line of this item, and the move's own partner.
    const std::int64_t purchase = addInvoice("purchase", "P-1", {{"partner_id", customer}, {"currency_id", base}, {"rate", 1.0}});
    addLine(purchase, 1, other, 2, "حبة");
    addLine(purchase, 2, item, 7, "علبة");
    addLine(purchase, 3, item, 8, "كرتونة");
    // A transfer from the store to the shop: each side names the other warehouse.
    const std::int64_t transfer = addInvoice("transfer", "T-1", {{"warehouse_id", store}, {"warehouse_to_id", shop}, {"rate", 2.0}});
    // A move of a document that is not a trading document whose id happens to match one: no document fields.
    const std::int64_t mSale = addMove("sale", sale, "2026-01-05", store, {{"line_no", 2}, {"qty_out", 3.0}, {"unit_cost", 4.0}});
    const std::int64_t mPurchase = addMove("purchase", purchase, "2026-01-03", store, {{"partner_id", walkIn}, {"qty_in", 10.0}});
    // Both sides of the transfer share a date, so their order in the result comes from the order
    // of writing: out first, then in.
    const std::int64_t mOut = addMove("transfer", transfer, "2026-01-04", store, {{"qty_out", 2.0}});
    const std::int64_t mIn = addMove("transfer", transfer, "2026-01-04", shop, {{"qty_in", 2.0}});
    const std::int64_t mCount = addMove("stock_take", sale, "2026-01-02", shop, {{"qty_in", 1.0}, {"note", "جرد"}});
    // The other item's move on the same document stays out.
    file.db().execute("INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, line_no) VALUES ('sale', ?, '2026-01-05', ?, ?, 1)",
                      {sale, other, store});

    ItemService service(&file.db(), file.context());
    const Rows rows = service.itemStockMoves(item, "", "");
    // The loop below indexes rows by position, so a wrong count has to stop the test here.
    ASSERT_EQ(rows.size(), 5u);
    struct Expect {
        std::int64_t id;
        std::string docNo, warehouse, party, price, unit, currency, isBase, rate;
    };
    // The rows are expected by date, from 2026-01-02 to 2026-01-05, although the sale's move was
    // written first. The stock take shares the sale's document id and must still come back without
    // number, price or party; with no currency it counts as base currency at rate 1. The transfer
    // has no currency either but keeps its document's rate of 2.
    const std::vector<Expect> expected{
        {mCount, "", "المعرض", "", "", "", "", "1", "1"},
        {mPurchase, "P-1", "المخزن", "عميل نقدي", "7", "علبة", "ريال", "1", "1"},
        {mOut, "T-1", "المخزن", "المعرض", "", "", "", "1", "2"},
        {mIn, "T-1", "المعرض", "المخزن", "", "", "", "1", "2"},
        {mSale, "S-1", "المخزن", "مؤسسة النور", "10", "كرتونة", "دولار", "0", "1"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Row& r = rows[i];
        const Expect& e = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(toIntOrZero(r["id"].loose()), e.id);
        EXPECT_EQ(r.text("doc_no"), e.docNo);
        EXPECT_EQ(r.text("warehouse"), e.warehouse);
        EXPECT_EQ(r.text("party"), e.party);
        // A move without a document line must give a null price. It is mapped to an empty text
        // first, because number() would turn it into "0" and hide the difference from a real price
        // of zero.
        EXPECT_EQ(r["price"].isNull() ? "" : number(r["price"]), e.price);
        EXPECT_EQ(r.text("unit_name"), e.unit);
        EXPECT_EQ(r.text("currency"), e.currency);
        EXPECT_EQ(number(r["is_base"]), e.isBase);
        EXPECT_EQ(toDoubleOrZero(r["rate"].loose()), toDoubleOrZero(e.rate));
    }
    EXPECT_EQ(rows[0].text("note"), "جرد");
    EXPECT_EQ(toDoubleOrZero(rows[4]["qty_out"].loose()), 3);
    EXPECT_EQ(toDoubleOrZero(rows[4]["unit_cost"].loose()), 4);
}

TEST_F(ItemStockMoves, DatesBoundThePeriodOnlyWhenGivenAndTheUsersWarehousesApply) {
    // Moves b and c share a date but lie in different warehouses and are written in that order,
    // which makes the order within one day visible as well as the effect of the scope.
    const std::int64_t a = addMove("adjust", 1, "2026-02-01", store);
    const std::int64_t b = addMove("adjust", 2, "2026-02-10", shop);
    const std::int64_t c = addMove("adjust", 3, "2026-02-10", store);
    const std::int64_t d = addMove("adjust", 4, "2026-03-01", store);
    struct Case {
        // An empty from or to leaves that end of the period open.
        std::string label, from, to;
        IdScope scope;
        std::vector<std::int64_t> ids;
    };
    // Dates compare as text. The value with the quote begins with 2026-02-10 and goes on, so it
    // sorts after the moves of that day and before 2026-03-01, which leaves just d. Had it become
    // part of the SQL, the condition would have matched more moves.
    const std::vector<Case> cases{
        {"open period: oldest first, one day in written order", "", "", std::nullopt, {a, b, c, d}},
        {"from only, inclusive", "2026-02-10", "", std::nullopt, {b, c, d}},
        {"to only, inclusive", "", "2026-02-10", std::nullopt, {a, b, c}},
        {"both", "2026-02-02", "2026-02-28", std::nullopt, {b, c}},
        {"a period with no moves", "2027-01-01", "2027-12-31", std::nullopt, {}},
        {"the store only", "", "", std::set<std::int64_t>{store}, {a, c, d}},
        {"no warehouse", "", "", std::set<std::int64_t>{}, {}},
        {"a date typed with a quote stays a value", "2026-02-10' OR '1'='1", "", std::nullopt, {d}},
    };
    for (const Case& cs : cases) {
        ItemService service(&file.db(), file.context({.warehouses = cs.scope}));
        std::vector<std::int64_t> ids;
        for (const Row& r : service.itemStockMoves(item, cs.from, cs.to)) ids.push_back(toIntOrZero(r["id"].loose()));
        EXPECT_EQ(ids, cs.ids) << cs.label;
    }
}

TEST_F(ItemStockMoves, AtMostTheOldestTwoThousandAreReturned) {
    std::vector<std::int64_t> later;
    std::vector<std::int64_t> earlier;
    // One transaction around all the inserts saves a commit for each of them, which matters with
    // this many rows.
    file.db().transaction([&] {
        for (int i = 0; i < kItemStockMovesLimit; ++i) later.push_back(addMove("adjust", i, "2026-06-01", store));
        // Written last but dated first: the order follows the dates, then the order of writing.
        for (int i = 0; i < 5; ++i) earlier.push_back(addMove("adjust", i, "2026-01-01", shop));
    });
    ItemService service(&file.db(), file.context());
    const Rows rows = service.itemStockMoves(item, "", "");
    ASSERT_EQ(static_cast<int>(rows.size()), kItemStockMovesLimit);
    std::vector<std::int64_t> ids;
    for (const Row& r : rows) ids.push_back(toIntOrZero(r["id"].loose()));
    std::vector<std::int64_t> expected = earlier;
    // There are five moves more than the limit. The five dated January come first although they
    // were written last, and the five newest of June fall off the end: 5 + (limit - 5) rows
    // remain. Cutting before sorting would lose the January moves instead.
    expected.insert(expected.end(), later.begin(), later.end() - 5);
    EXPECT_EQ(ids, expected);
}

// ---- descriptions printed with a document ----

TEST(ItemDescriptions, OnlyTheDocumentsItemLinesWithADescription) {
    CatalogueFile file;
    const std::int64_t described = file.addItem("P1", "شاشة", {{"description", "شاشة ٥٥ بوصة بدقة عالية"}});
    // An empty description and a missing one, as on the next item, must both leave the item out of
    // the result.
    const std::int64_t blank = file.addItem("P2", "كابل", {{"description", ""}});
    const std::int64_t none = file.addItem("P3", "حامل");
    const std::int64_t zeroQty = file.addItem("P4", "ريموت", {{"description", "ريموت أصلي"}});
    const std::int64_t second = file.addItem("P5", "سماعة", {{"description", "سماعة لاسلكية"}});

    // A line with no item id stands for one that is plain text and refers to no item.
    auto line = [](std::optional<std::int64_t> id, double qty) {
        DocumentLine l;
        l.item_id = id;
        l.qty = qty;
        return l;
    };
    struct Case {
        std::string label;
        std::vector<DocumentLine> lines;
        std::map<std::int64_t, std::string> expected;
    };
    // In the mixed case the blank and missing descriptions, the line with quantity 0, the text
    // line and the unmatched id 999 all drop out. The first item is on two lines, with 1 and -1,
    // but has a single entry because the result is keyed by item. A quantity of -1 counts and 0
    // does not, so the test is for "not zero".
    const std::vector<Case> cases{
        {"mixed lines", {line(described, 1), line(blank, 2), line(none, 1), line(zeroQty, 0), line(std::nullopt, 3),
                         line(described, -1), line(second, 2), line(999, 1)},
         {{described, "شاشة ٥٥ بوصة بدقة عالية"}, {second, "سماعة لاسلكية"}}},
        {"a returned line counts", {line(zeroQty, -1)}, {{zeroQty, "ريموت أصلي"}}},
        {"no item lines", {line(std::nullopt, 1), line(described, 0)}, {}},
    };
    for (const Case& c : cases) {
        TradeDocument document;
        document.lines = c.lines;
        EXPECT_EQ(loadItemDescriptions(&file.db(), document), c.expected) << c.label;
    }
}

TEST(ItemDescriptions, WithoutADatabaseOnlyADocumentWithoutItemLinesIsAnswered) {
    TradeDocument document;
    DocumentLine text;
    text.qty = 1;
    document.lines = {text};
    // With no item to look up the null database is never needed, so the answer is an empty map and
    // not an error.
    EXPECT_TRUE(loadItemDescriptions(nullptr, document).empty());
    DocumentLine goods;
    goods.item_id = 1;
    goods.qty = 1;
    document.lines.push_back(goods);
    // One line with an item is enough to need the database. FAIL() records the failure and returns
    // from the test, so it is not caught by the handler below.
    try {
        loadItemDescriptions(nullptr, document);
        FAIL() << "no database";
    } catch (const DbException& e) {
        // The message is searched for and not compared whole, so text added around it by the
        // exception does not matter.
        EXPECT_NE(std::string(e.what()).find(kNoDatabaseMessage), std::string::npos);
    }
}

// ---- the cost of a sold line ----

TEST(LineCost, RecordedCostElseTheItemsCostUnderTheMethodTimesBaseQuantity) {
    struct Case {
        std::string label;
        std::optional<std::string> method;
        // The first four belong to the invoice line, the last three to the item. lineCost is the
        // cost of the whole line, while avg, last and max are costs of one base unit.
        double lineCost, qty, factor, baseQty, avg, last, max;
        double expected;
    };
    // A recorded 40 is kept as it is and not multiplied by the quantity of 2. Without one, a base
    // quantity of 30 at average 5 gives 150; with no base quantity, 2 × 12 × 5 gives 120. The
    // average falls back to the last cost, and the last and highest fall back to the average. The
    // highest is no fallback for the average, so the final case gives 0 despite its 7.
    const std::vector<Case> cases{
        {"a recorded cost is kept", "last", 40, 2, 1, 2, 5, 6, 7, 40},
        {"no method: the average", std::nullopt, 0, 2, 1, 0, 5, 6, 7, 10},
        {"average method", "avg", 0, 2, 1, 0, 5, 6, 7, 10},
        {"average missing: the last cost", "avg", 0, 2, 1, 0, 0, 6, 7, 12},
        {"last method", "last", 0, 2, 1, 0, 5, 6, 7, 12},
        {"last missing: the average", "last", 0, 2, 1, 0, 5, 0, 7, 10},
        {"highest method", "max", 0, 2, 1, 0, 5, 6, 7, 14},
        {"highest missing: the average", "max", 0, 2, 1, 0, 5, 6, 0, 10},
        {"an unknown method: the average", "fifo", 0, 2, 1, 0, 5, 6, 7, 10},
        {"base quantity wins over qty times factor", "avg", 0, 2, 12, 30, 5, 6, 7, 150},
        {"qty times the unit factor", "avg", 0, 2, 12, 0, 5, 6, 7, 120},
        {"a factor of 0 counts as 1", "avg", 0, 3, 0, 0, 5, 6, 7, 15},
        {"a negative recorded cost is not a cost", "avg", -4, 2, 1, 0, 5, 6, 7, 10},
        {"no cost at all", "avg", 0, 2, 1, 0, 0, 0, 7, 0},
    };
    for (const Case& c : cases) {
        // A new catalogue for each case keeps the setting and the lines of one case out of the
        // next; the query below has no filter and counts on finding a single line.
        CatalogueFile file;
        // Without a method no settings row is written at all, which is a different case from a row
        // with an unknown value such as "fifo".
        if (c.method) file.db().execute("INSERT INTO settings (k, v) VALUES ('company.cost_method', ?)", {*c.method});
        const std::int64_t item = file.addItem("P1", "قهوة", {{"avg_cost", c.avg}, {"last_cost", c.last}, {"max_cost", c.max}});
        const std::int64_t invoice = file.db().execute("INSERT INTO invoices (doc_no, kind, doc_date) VALUES ('S-1', 'sale', '2026-01-01')");
        file.db().execute("INSERT INTO invoice_lines (invoice_id, item_id, qty, unit_factor, base_qty, cost) VALUES (?, ?, ?, ?, ?, ?)",
                          {invoice, item, c.qty, c.factor, c.baseQty, c.lineCost});
        // The expression is placed in the query as text, so the names l and it have to match the
        // aliases it uses. It is built without arguments, so the cost method has to be read from
        // the settings table by the SQL itself.
        const Rows rows = file.db().query("SELECT " + std::string(lineCostExpression()) +
                                          " AS cost FROM invoice_lines l JOIN items it ON it.id = l.item_id");
        ASSERT_EQ(rows.size(), 1u) << c.label;
        EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[0]["cost"].loose()), c.expected) << c.label;
    }
}

}  // namespace
}  // namespace tesvar
