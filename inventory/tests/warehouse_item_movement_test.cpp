// The stock card of one item: the opening and closing balances over the whole period, the running balance
// through the pages, the period texts, the user's warehouses, the columns and their cells, and the printout.
#include <gtest/gtest.h>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "inventory/tests/warehouse_fixture.h"
#include "inventory/warehouses/item_movement.h"

namespace tesvar {
namespace {

using testing::addMove;
using testing::addStock;
using testing::addWarehouse;
using testing::CatalogueFile;
using testing::contextWith;
using testing::Rights;
using K = StockCardColumnKind;

std::vector<std::string> titles(const ItemStockCardState& card) {
    std::vector<std::string> out;
    for (const StockCardColumn& c : card.columns()) out.push_back(c.title);
    return out;
}

// Which columns exist depends on the user's rights and the currencies of the loaded period. Asking
// for one that is not shown throws, so the test fails there instead of checking the wrong cell.
const StockCardColumn& column(const ItemStockCardState& card, K kind) {
    for (const StockCardColumn& c : card.columns())
        if (c.kind == kind) return c;
    throw std::logic_error("no such column");
}

// Covers the moves loaded so far, so on a long period it ends with the last page read.
std::vector<double> balances(const ItemStockCardState& card) {
    std::vector<double> out;
    for (const StockCardMove& m : card.moves()) out.push_back(m.balance);
    return out;
}

class StockCard : public ::testing::Test {
protected:
    // One carton is 12 bags, which is what lets a test tell document quantities from base
    // quantities.
    void SetUp() override {
        w1 = addWarehouse(file, {.code = "1", .name = "الرئيسي"});
        w2 = addWarehouse(file, {.code = "2", .name = "الفرع"});
        item = file.addItem("P1", "أرز", {{"unit1", "كيس"}, {"unit2", "كرتونة"}, {"factor2", 12.0}});
    }
    // Today is fixed, so the default period always runs from 2025-01-01 to 2025-06-15 whatever the
    // clock says. The card reads nothing until load is called, so moves may be added before or
    // after this.
    ItemStockCardState card(const Rights& rights = {}, const std::string& today = "2025-06-15") {
        return ItemStockCardState(file.shared(), contextWith(file, rights), item, true, today);
    }
    CatalogueFile file;
    std::int64_t w1 = 0, w2 = 0, item = 0;
};

TEST_F(StockCard, OpensOnTheYearToDateAndCarriesTheBalanceThroughThePeriod) {
    addMove(file, {.date = "2025-01-10", .item = item, .warehouse = w1, .in = 10});
    addMove(file, {.date = "2025-02-01", .item = item, .warehouse = w1, .out = 3, .type = "sale"});
    addMove(file, {.date = "2025-03-05", .item = item, .warehouse = w1, .in = 5});
    addMove(file, {.date = "2025-03-20", .item = item, .warehouse = w1, .out = 4, .type = "sale"});
    // Written last but dated first. It falls before the period, so it makes up the opening balance
    // of 100; with open ends further down it must come first in the list, which shows that the
    // order follows the date and not the insertion.
    addMove(file, {.date = "2024-12-31", .item = item, .warehouse = w1, .in = 100, .type = "opening"});
    ItemStockCardState c = card();
    EXPECT_EQ(c.fromText, "2025-01-01");
    EXPECT_EQ(c.toText, "2025-06-15");
    ASSERT_TRUE(c.load());
    EXPECT_DOUBLE_EQ(c.summary().opening, 100);
    // From 100: +10 = 110, -3 = 107, +5 = 112, -4 = 108.
    EXPECT_EQ(balances(c), (std::vector<double>{110, 107, 112, 108}));

    // Changing the texts has no effect until the next load. The opening balance now takes in all
    // moves before 1 March, 100 + 10 - 3 = 107, and the closing one is 107 + 5 - 4 = 108.
    c.fromText = "2025-03-01";
    c.toText = "2025-03-31";
    ASSERT_TRUE(c.load());
    EXPECT_DOUBLE_EQ(c.summary().opening, 107);
    EXPECT_EQ(balances(c), (std::vector<double>{112, 108}));
    EXPECT_DOUBLE_EQ(c.summary().totalIn, 5);
    EXPECT_DOUBLE_EQ(c.summary().totalOut, 4);
    EXPECT_DOUBLE_EQ(c.summary().closing(), 108);
    EXPECT_EQ(c.summaryText(), "أول المدة: 107  ·  وارد: 5  ·  صادر: 4  ·  الرصيد: 108");
    // The opening row is not a move. It borrows the first day of the period as its date, and its
    // quantity cells show a dash because just the balance means something there.
    EXPECT_EQ(c.openingCell(column(c, K::date)).text, "2025-03-01");
    EXPECT_EQ(c.openingCell(column(c, K::weekday)).text, "السبت");
    EXPECT_EQ(c.openingCell(column(c, K::document)).text, "رصيد أول المدة");
    EXPECT_EQ(c.openingCell(column(c, K::in)).text, "—");
    EXPECT_EQ(c.openingCell(column(c, K::balance)).text, "107");

    // Open ends: no opening balance, every move.
    c.fromText = "";
    // A lone blank counts as empty, so it leaves the end open and is not refused as a bad date.
    c.toText = " ";
    ASSERT_TRUE(c.load());
    EXPECT_DOUBLE_EQ(c.summary().opening, 0);
    EXPECT_EQ(balances(c), (std::vector<double>{100, 110, 107, 112, 108}));
}

TEST_F(StockCard, ReadsTypedDatesAndRefusesTextThatIsNoDate) {
    addMove(file, {.date = "2025-03-05", .item = item, .warehouse = w1, .in = 5});
    ItemStockCardState c = card();
    // Slashed dates are read day first, so this is 1 March and not 3 January; the opening row
    // below confirms it. The end date shows that Arabic-Indic digits are accepted too.
    c.fromText = "1/3/2025";
    c.toText = "٢٠٢٥-٠٣-٣١";
    ASSERT_TRUE(c.load());
    EXPECT_EQ(c.moves().size(), 1u);
    EXPECT_EQ(c.openingCell(column(c, K::date)).text, "2025-03-01");

    // The refusal comes before anything is fetched or cleared: load answers false, the error goes
    // to the toast, and the moves already shown stay.
    c.fromText = "2025-13-40";
    EXPECT_FALSE(c.load());
    ASSERT_TRUE(c.toast().has_value());
    EXPECT_TRUE(c.toast()->error);
    EXPECT_EQ(c.toast()->text, invalidDateMessage("2025-13-40"));
    // The card keeps the period it showed.
    EXPECT_FALSE(c.loading());
    EXPECT_EQ(c.moves().size(), 1u);
}

TEST_F(StockCard, PagesThroughALongPeriodWithoutLosingTheBalance) {
    // 1 203 moves, many on one day, so pages break inside a day.
    double expected = 0;
    // Two moves in of 2 and one out of 1 add 3 per round, and 401 rounds make 1203. That this
    // equals the number of moves is a coincidence. The first 700 share one day, so a date alone
    // can't mark where the next page starts.
    for (int i = 0; i < 1203; ++i) {
        const bool in = i % 3 != 2;
        addMove(file, {.date = i < 700 ? "2025-02-01" : "2025-02-02", .item = item, .warehouse = w1, .in = in ? 2.0 : 0.0,
                       .out = in ? 0.0 : 1.0});
        expected += in ? 2 : -1;
    }
    ItemStockCardState c = card();
    ASSERT_TRUE(c.load());
    // The first load brings exactly one page.
    EXPECT_EQ(c.moves().size(), static_cast<std::size_t>(ItemStockCardState::kPageSize));
    EXPECT_TRUE(c.hasMore());
    // The figures cover the whole period from the first page on.
    EXPECT_EQ(c.summary().moveCount, 1203);
    EXPECT_DOUBLE_EQ(c.summary().closing(), expected);
    EXPECT_EQ(c.totalsText(column(c, K::balance)), formatNumberTrimmed(expected));
    // Each call appends a page; it answers false once there is nothing more to read, which ends
    // the loop.
    while (c.loadNextPage()) {
    }
    EXPECT_FALSE(c.hasMore());
    ASSERT_EQ(c.moves().size(), 1203u);
    // The size alone would not notice one move read twice and another skipped at a page break. As
    // many distinct ids as rows rules that out.
    std::set<std::int64_t> ids;
    for (const StockCardMove& m : c.moves()) ids.insert(m.id);
    EXPECT_EQ(ids.size(), 1203u);
    // The running balance has to carry over from page to page; restarting at any break would make
    // the last row differ from the closing balance.
    EXPECT_DOUBLE_EQ(c.moves().back().balance, expected);
}

TEST_F(StockCard, AUserLimitedToSomeWarehousesSeesOnlyTheirMovesAndStock) {
    addMove(file, {.date = "2024-05-01", .item = item, .warehouse = w1, .in = 10});
    addMove(file, {.date = "2024-05-01", .item = item, .warehouse = w2, .in = 7});
    addMove(file, {.date = "2025-02-01", .item = item, .warehouse = w2, .out = 2, .type = "sale"});
    addMove(file, {.date = "2025-02-02", .item = item, .warehouse = w1, .out = 1, .type = "sale"});
    // The stock rows are written to agree with the moves: 10 - 1 = 9 in the first warehouse and 7
    // - 2 = 5 in the second.
    addStock(file, item, w1, 9, 3);
    addStock(file, item, w2, 5, 3);
    ItemStockCardState all = card();
    ASSERT_TRUE(all.load());
    EXPECT_DOUBLE_EQ(all.summary().opening, 17);
    EXPECT_DOUBLE_EQ(all.currentStock(), 14);
    EXPECT_EQ(all.warehousesLine(), "الرئيسي: 9  ·  الفرع: 5");

    // The limit applies to moves before the period as well, so the opening balance is 7 and not
    // 17, and it closes at 7 - 2 = 5. Filtering the visible rows alone would leak the other
    // warehouse's quantity through the opening figure.
    ItemStockCardState limited = card({.warehouses = std::set<std::int64_t>{w2}});
    ASSERT_TRUE(limited.load());
    EXPECT_DOUBLE_EQ(limited.summary().opening, 7);
    ASSERT_EQ(limited.moves().size(), 1u);
    EXPECT_EQ(limited.moves().front().warehouse, "الفرع");
    EXPECT_DOUBLE_EQ(limited.summary().closing(), 5);
    EXPECT_DOUBLE_EQ(limited.currentStock(), 5);
    // The breakdown by warehouse is empty here, where the user sees a single warehouse.
    EXPECT_EQ(limited.warehousesLine(), "");
}

TEST_F(StockCard, ShowsBaseQuantitiesWithTheBaseUnitAndEachDocumentsOwnTexts) {
    const std::int64_t customer = file.db().execute("INSERT INTO partners (code, name) VALUES ('C1', 'مؤسسة النور')");
    const std::int64_t sale = file.db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, partner_id, warehouse_id) VALUES ('S-12', 'sale', '2025-02-01', ?, ?)",
        {customer, w1});
    // Two cartons of 12 make 24 base pieces. The move below carries the 24, while the price of 30
    // belongs to the invoice line.
    file.db().execute(
        "INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, unit_name, unit_factor, base_qty, price) "
        "VALUES (?, 1, ?, 2, 'كرتونة', 12, 24, 30)",
        {sale, item});
    const std::int64_t transfer = file.db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, warehouse_id, warehouse_to_id) VALUES ('T-3', 'transfer', '2025-02-03', ?, ?)",
        {w1, w2});
    // No document is named, so docId stays 0. With no invoice to take texts from, the card falls
    // back to the raw type and id, "opening" and "0", and shows a dash for the party.
    addMove(file, {.date = "2025-01-05", .item = item, .warehouse = w1, .in = 40, .type = "opening", .unitCost = 2});
    addMove(file, {.date = "2025-02-01", .item = item, .warehouse = w1, .out = 24, .type = "sale", .docId = sale, .unitCost = 2, .lineNo = 1});
    // A transfer is two moves with one document id, one into the receiving warehouse and one out
    // of the sending one. Both have the same date, and the expected cells rely on them being
    // listed in the order they were added.
    addMove(file, {.date = "2025-02-03", .item = item, .warehouse = w2, .in = 5, .type = "transfer", .docId = transfer});
    addMove(file, {.date = "2025-02-03", .item = item, .warehouse = w1, .out = 5, .type = "transfer", .docId = transfer});
    ItemStockCardState c = card();
    ASSERT_TRUE(c.load());
    ASSERT_EQ(c.moves().size(), 4u);
    // Row 1 shows quantities in the base unit, 24 and not 2 cartons, but the price as the line has
    // it, 30.00, not divided by 12. Its balance is 40 - 24 = 16. For the transfer the party is the
    // warehouse at the other end, so rows 2 and 3 name each other's. Row 3 has no line number and
    // therefore no price.
    const struct {
        std::size_t row;
        K kind;
        std::string text;
        StockCardCell::Tone tone;
    } cells[] = {
        {0, K::document, "opening", StockCardCell::Tone::plain},
        {0, K::number, "0", StockCardCell::Tone::plain},
        {0, K::party, "—", StockCardCell::Tone::plain},
        {0, K::in, "40 كيس", StockCardCell::Tone::green},
        {0, K::out, "—", StockCardCell::Tone::plain},
        {1, K::document, "فاتورة مبيعات", StockCardCell::Tone::plain},
        {1, K::number, "S-12", StockCardCell::Tone::plain},
        {1, K::party, "مؤسسة النور", StockCardCell::Tone::plain},
        {1, K::out, "24 كيس", StockCardCell::Tone::red},
        {1, K::unitPrice, "30.00", StockCardCell::Tone::plain},
        {1, K::unitCost, "2.00", StockCardCell::Tone::plain},
        {1, K::weekday, "السبت", StockCardCell::Tone::grey},
        {1, K::balance, "16", StockCardCell::Tone::plain},
        {2, K::document, "مناقلة مستودعية", StockCardCell::Tone::plain},
        {2, K::warehouse, "الفرع", StockCardCell::Tone::plain},
        {2, K::party, "الرئيسي", StockCardCell::Tone::plain},
        {3, K::warehouse, "الرئيسي", StockCardCell::Tone::plain},
        {3, K::party, "الفرع", StockCardCell::Tone::plain},
        {3, K::unitPrice, "—", StockCardCell::Tone::plain},
    };
    for (const auto& e : cells) {
        const StockCardCell cell = c.moveCell(e.row, column(c, e.kind));
        EXPECT_EQ(cell.text, e.text) << e.row << " " << static_cast<int>(e.kind);
        EXPECT_EQ(cell.tone, e.tone) << e.row << " " << static_cast<int>(e.kind);
    }
    // The totals count both halves of the transfer: 40 + 5 = 45 in and 24 + 5 = 29 out. Columns
    // that can't be summed give an empty text.
    EXPECT_EQ(c.totalsText(column(c, K::in)), "45 كيس");
    EXPECT_EQ(c.totalsText(column(c, K::out)), "29 كيس");
    EXPECT_EQ(c.totalsText(column(c, K::party)), "");
}

TEST_F(StockCard, TheColumnsFollowTheCurrenciesOfThePeriodAndTheRightToSeeCosts) {
    const std::int64_t sar = file.db().execute("INSERT INTO currencies (code, name, is_base) VALUES ('SAR', 'ريال', 1)");
    const std::int64_t usd = file.db().execute("INSERT INTO currencies (code, name, is_base) VALUES ('USD', 'دولار', 0)");
    const std::int64_t local = file.db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, currency_id) VALUES ('P-1', 'purchase', '2025-02-01', ?)", {sar});
    const std::int64_t foreign = file.db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, currency_id, rate) VALUES ('P-2', 'purchase', '2025-03-01', ?, 3.75)", {usd});
    // An invoice with no currency at all. It must count as base currency, so it does not bring up
    // the currency columns by itself.
    const std::int64_t none = file.db().execute("INSERT INTO invoices (doc_no, kind, doc_date) VALUES ('P-3', 'purchase', '2025-04-01')");
    for (auto [invoice, price] : {std::pair{local, 10.0}, std::pair{foreign, 4.0}, std::pair{none, 11.0}})
        file.db().execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, price) VALUES (?, 1, ?, 1, ?)", {invoice, item, price});
    addMove(file, {.date = "2025-02-01", .item = item, .warehouse = w1, .in = 1, .docId = local, .lineNo = 1});
    addMove(file, {.date = "2025-04-01", .item = item, .warehouse = w1, .in = 1, .docId = none, .lineNo = 1});

    // Loaded before the foreign move exists, and with the right to see costs: the unit cost column
    // is there, the two currency columns are not.
    ItemStockCardState localOnly = card();
    ASSERT_TRUE(localOnly.load());
    EXPECT_EQ(titles(localOnly), (std::vector<std::string>{"التاريخ", "اليوم", "المستند", "الرقم", "الاسم", "المستودع", "وارد", "صادر",
                                                            "السعر الإفرادي", "كلفة القطعة", "الرصيد"}));

    // Added last but dated between the other two, so it is row 1 on the next card and the invoice
    // without a currency is row 2.
    addMove(file, {.date = "2025-03-01", .item = item, .warehouse = w1, .in = 1, .docId = foreign, .lineNo = 1});
    Rights clerk;
    clerk.keys = {"items.view"};
    // Two things change together here: the foreign purchase adds the currency and local price
    // columns, and the missing cost.view takes the unit cost column away.
    ItemStockCardState withForeign = card(clerk);
    ASSERT_TRUE(withForeign.load());
    EXPECT_EQ(titles(withForeign), (std::vector<std::string>{"التاريخ", "اليوم", "المستند", "الرقم", "الاسم", "المستودع", "وارد", "صادر",
                                                              "السعر الإفرادي", "العملة", "السعر المحلي", "الرصيد"}));
    std::vector<int> flex;
    for (const StockCardColumn& col : withForeign.columns()) flex.push_back(col.flex);
    // One weight per column, in the same order as the titles above; the two lists have to change
    // together.
    EXPECT_EQ(flex, (std::vector<int>{3, 2, 3, 2, 3, 3, 3, 3, 3, 2, 3, 3}));
    const auto& currency = column(withForeign, K::currency);
    const auto& localPrice = column(withForeign, K::localPrice);
    EXPECT_EQ(withForeign.moveCell(0, currency).text, "ريال");
    EXPECT_EQ(withForeign.moveCell(1, currency).text, "دولار");
    // The foreign price times the invoice's rate: 4 * 3.75 = 15.00.
    EXPECT_EQ(withForeign.moveCell(1, localPrice).text, "15.00");
    // Without a currency on the invoice the base currency's code is shown, whereas row 0, which
    // names it, shows its name.
    EXPECT_EQ(withForeign.moveCell(2, currency).text, "SAR");
    // Without cost.view the header has no cost facts either.
    std::vector<std::string> facts;
    for (const auto& [label, value] : withForeign.headerFacts()) facts.push_back(label);
    EXPECT_EQ(facts, (std::vector<std::string>{"الباركود", "سعر البيع", "المخزون الحالي", "الوحدة"}));
    std::vector<std::string> withCosts;
    for (const auto& [label, value] : localOnly.headerFacts()) withCosts.push_back(label);
    EXPECT_EQ(withCosts, (std::vector<std::string>{"الباركود", "سعر البيع", "آخر شراء", "الوسطي", "المخزون الحالي", "الوحدة"}));
}

TEST_F(StockCard, PrintsThePeriodWithTheCardsColumnsAndNothingWithoutMoves) {
    ItemStockCardState empty = card();
    ASSERT_TRUE(empty.load());
    // Loading an item without moves succeeds, but there is nothing to print.
    EXPECT_FALSE(empty.canPrint());
    EXPECT_EQ(empty.headerTitle(), "P1 — أرز");

    for (int i = 0; i < 700; ++i) addMove(file, {.date = "2025-02-01", .item = item, .warehouse = w1, .in = 1});
    ItemStockCardState c = card();
    ASSERT_TRUE(c.load());
    ASSERT_TRUE(c.canPrint());
    const StockCardPrintout p = c.printout();
    EXPECT_EQ(p.title, "كشف حركة مادة");
    EXPECT_EQ(p.subtitle, "P1 — أرز");
    EXPECT_EQ(p.info, (std::vector<std::pair<std::string, std::string>>{
                          {"الفترة", "2025-01-01 — 2025-06-15"}, {"رصيد أول المدة", "0"}, {"الوارد", "700"}, {"الصادر", "0"}, {"الرصيد", "700"}}));
    EXPECT_EQ(p.headers, titles(c));
    // One row for the opening balance and then the 700 moves.
    ASSERT_EQ(p.rows.size(), 701u);
    // Index 2 is the document column and index 3 the number. The opening row has a text for the
    // first and leaves the second blank. The balance is the last column, which is why back() reads
    // it here and in the totals.
    EXPECT_EQ(p.rows.front()[2], "رصيد أول المدة");
    EXPECT_EQ(p.rows.front()[3], "");
    EXPECT_EQ(p.rows.back().back(), "700");
    EXPECT_EQ(p.totals.front(), "المجموع");
    EXPECT_EQ(p.totals.back(), "700");
}

TEST_F(StockCard, AnItemThatIsGoneShowsAsNotFoundAndAStaleAnswerIsDropped) {
    ItemStockCardState c(file.shared(), contextWith(file), 9999, false, "2025-06-15");
    // A missing item is an answer, not a failure: load succeeds and notFound tells the screen what
    // to show.
    ASSERT_TRUE(c.load());
    EXPECT_TRUE(c.notFound());

    ItemStockCardState d = card();
    // Each startLoad hands out a request, and a newer one makes the older stale. Answers may
    // arrive out of order, so apply has to compare the request it is given with the latest.
    const auto first = d.startLoad();
    const auto second = d.startLoad();
    ASSERT_TRUE(first && second);
    ItemStockCardState::Snapshot stale;
    d.apply(*first, stale);
    // The late answer must not end the loading state either, or the card would look finished while
    // the second request is still open.
    EXPECT_TRUE(d.loading());
    // fetch is static and works from the gateway, context and request it is given, without
    // touching the card; the result reaches the card through apply.
    d.apply(*second, ItemStockCardState::fetch(file.shared().get(), contextWith(file), *second));
    EXPECT_FALSE(d.loading());
    EXPECT_TRUE(d.item().has_value());
}

TEST(ItemMovementScreenState, PicksTheItemAsStoredAndNeedsAnOpenDatabase) {
    CatalogueFile file;
    const std::int64_t item = file.addItem("P9", "عدس");
    ItemMovementScreenState state(file.shared(), contextWith(file));
    Item picked;
    picked.id = item;
    picked.code = "old";
    // The picked item is read again by its id, so the label shows the stored code P9 and name, not
    // the outdated "old".
    state.pickItem(picked);
    EXPECT_EQ(state.itemLabel(), "P9 · عدس");
    Item vanished;
    vanished.id = 4242;
    vanished.code = "X";
    vanished.name = "مؤقت";
    // This id is not in the file, so there is nothing fresher to read and the item is kept as it
    // was passed in.
    state.pickItem(vanished);
    EXPECT_EQ(state.itemLabel(), "X · مؤقت");
    state.clearItem();
    EXPECT_FALSE(state.item().has_value());
    // Building the screen without a database is allowed; the exception comes when the items are
    // first asked for.
    ItemMovementScreenState closed(nullptr, contextWith(file));
    EXPECT_THROW(closed.items(), DbException);
}

}  // namespace
}  // namespace tesvar
