// The items list pages (balances within the user's warehouses, move counts, the three orders), the
// duplicated codes check and the rows of the items export, over a real company file.
#include <gtest/gtest.h>

#include "core/text/translation.h"
#include "database/testing/item_document_counts.h"
#include "inventory/catalogue/item_picker_state.h"
#include "inventory/catalogue/items_list_screen_state.h"
#include "inventory/catalogue/items_pages.h"
#include "inventory/tests/catalogue_fixture.h"
#include "inventory/tests/warehouse_fixture.h"

namespace tesvar {
namespace {

using testing::addMove;
using testing::addStock;
using testing::addWarehouse;
using testing::CatalogueFile;
using testing::contextWith;
using testing::RecordingGateway;
using testing::Rights;

// Writes a document header and one line of quantity 1, and returns the header's id. No stock move
// is written, so a test that wants the same document seen from both sides adds the move itself
// with this id.
std::int64_t addInvoice(CatalogueFile& file, const std::string& kind, std::int64_t item) {
    const std::int64_t id = file.db().execute("INSERT INTO invoices (doc_no, kind, doc_date) VALUES ('1', ?, '2026-01-01')", {kind});
    file.db().execute("INSERT INTO invoice_lines (invoice_id, item_id, qty) VALUES (?, ?, 1)", {id, item});
    return id;
}

// Keeps the order of the items, so a comparison with the result checks the sort as well as which
// items came back.
std::vector<std::string> codesOf(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const Item& i : items) out.push_back(i.code);
    return out;
}

// Item a is on one sale, seen both as an invoice line and as a move, and on purchase 77, seen as
// two moves: four rows, two documents. An item without documents gets no entry at all, so callers
// must read a missing key as zero.
TEST(ItemsPages, AMoveCountsEachDocumentOnceWhetherSeenAsMoveOrAsInvoiceLine) {
    CatalogueFile file;
    const auto wh = addWarehouse(file, {"1", "رئيسي"});
    const auto a = file.addItem("1", "أرز");
    const auto b = file.addItem("2", "سكر");
    const auto sale = addInvoice(file, "sale", a);
    addMove(file, {"2026-01-01", a, wh, 0, 1, "sale", sale});       // the same document as its invoice line
    addMove(file, {"2026-01-02", a, wh, 5, 0, "purchase", 77});     // another document
    addMove(file, {"2026-01-02", a, wh, 1, 0, "purchase", 77, 0, 2});  // a second line of that document
    const auto counts = countItemMoves(file.db(), std::nullopt);
    EXPECT_EQ(counts.at(a), 2);
    EXPECT_EQ(counts.count(b), 0u);
    EXPECT_EQ(countItemMoves(file.db(), std::vector<std::int64_t>{a, b}).at(a), 2);
    // No list means every item, while an empty list means no item. Treating the two alike would
    // give an empty page the counts of the whole file.
    EXPECT_TRUE(countItemMoves(file.db(), std::vector<std::int64_t>{}).empty());
}

// The ids need not exist, because only the statements are counted: 1000 ids go out as 400, 400 and
// 200, which makes three.
TEST(ItemsPages, ManyIdsAreCountedInSlicesOfFourHundred) {
    CatalogueFile file;
    RecordingGateway recording(file.db());
    std::vector<std::int64_t> ids;
    for (int i = 1; i <= 1000; ++i) ids.push_back(i);
    countItemMoves(recording, ids);
    EXPECT_EQ(recording.countStarting("SELECT item_id, documents"), 3u);
}

// Code 3 is on two documents, code 10 on one, and codes 1 and 2 on none. With pages of two, the
// second page holds only items that have no count, so the order must carry on past the counted
// ones without losing or repeating any.
TEST(ItemsPages, MovementOrderPutsMostMovedFirstAndTiesByCodeLengthThenCode) {
    CatalogueFile file;
    const auto wh = addWarehouse(file, {"1", "رئيسي"});
    const auto i10 = file.addItem("10", "ا");
    file.addItem("2", "ب");
    const auto i3 = file.addItem("3", "ج");
    file.addItem("1", "د");
    for (int doc = 1; doc <= 2; ++doc) addMove(file, {"2026-01-01", i3, wh, 1, 0, "purchase", doc});
    addMove(file, {"2026-01-01", i10, wh, 1, 0, "purchase", 9});
    ItemsPages pages(file.db(), contextWith(file));
    pages.setQuery({}, "moves");
    EXPECT_EQ(codesOf(pages.loadItemsListPage(0, 2)), (std::vector<std::string>{"3", "10"}));
    EXPECT_EQ(codesOf(pages.loadItemsListPage(2, 2)), (std::vector<std::string>{"1", "2"}));
    // The page loaded last holds only codes 1 and 2, so the count of an item from an earlier page
    // must still be answered.
    EXPECT_EQ(pages.moves(i3), 2);
    pages.setQuery({}, "name");
    EXPECT_EQ(codesOf(pages.loadItemsListPage(0, 10)), (std::vector<std::string>{"10", "2", "3", "1"}));
    pages.setQuery({}, "code");
    // Length is compared before the text. A plain text sort would put 10 between 1 and 2.
    EXPECT_EQ(codesOf(pages.loadItemsListPage(0, 10)), (std::vector<std::string>{"1", "2", "3", "10"}));
    EXPECT_EQ(pages.moves(i10), 1);
}

// Every page by name is the slice of all the items sorted by name, then code length, then code (equal names,
// codes of one length, a filter that skips items) as a full sort gives it, and the items are read from the
// index in that order instead of being sorted.
TEST(ItemsPages, PagesByNameAreTheFullSortsSlicesReadFromTheNameIndex) {
    CatalogueFile file;
    const char* names[] = {"سكر", "أرز", "سكر", "زيت", "أرز", "Tea", "tea", "ملح", "سكر", "أرز", "بن", "شاي"};
    int n = 0;
    for (const char* name : names) {
        ++n;
        // Every third item gets a three-digit code, so one name has codes of several lengths: سكر
        // has 1, 103 and 109, where 103 and 109 are settled by the code itself, and أرز has 2 and
        // 10, where only the length puts 2 first.
        const std::string code = n % 3 == 0 ? std::to_string(100 + n) : std::to_string(n);
        const auto id = file.addItem(code, name);
        // The fifth item shares its name with two active ones, so the filter has to skip a row
        // inside a run of equal names. Eleven of the twelve items remain.
        if (n == 5) file.db().execute("UPDATE items SET is_active = 0 WHERE id = ?", {id});
    }
    // The expected order is sorted by the database and not in C++, so names such as Tea and tea
    // are compared by the database's own rules on both sides.
    std::vector<std::string> sorted;
    for (const Row& r : file.db().query("SELECT code FROM items WHERE is_active = 1 ORDER BY name, LENGTH(code), code"))
        sorted.push_back(r.text("code"));
    ASSERT_EQ(sorted.size(), 11u);
    RecordingGateway recording(file.db());
    ItemsPages pages(recording, contextWith(file));
    pages.setQuery({.activeOnly = true}, "name");
    // The offsets are 0, 4 and 8. The last page is short: its end is cut from 12 to 11, giving
    // three items.
    for (int offset = 0; offset < 12; offset += 4) {
        const std::vector<std::string> expected(sorted.begin() + offset, sorted.begin() + std::min<int>(offset + 4, 11));
        EXPECT_EQ(codesOf(pages.loadItemsListPage(offset, 4)), expected) << offset;
    }
    std::string page;
    // The last recorded statement that sorts by name wins, which is the one of the deepest page.
    // Its plan is then asked for from the text that was really run, not from a copy kept in the
    // test.
    for (const std::string& sql : recording.statements())
        if (sql.find("ORDER BY name") != std::string::npos) page = sql;
    ASSERT_FALSE(page.empty());
    std::string plan;
    for (const Row& r : file.db().query("EXPLAIN QUERY PLAN " + page)) plan += r.text("detail") + "\n";
    // The items are walked in the index's order; only the page itself is sorted again.
    EXPECT_NE(plan.find("SCAN items USING INDEX ix_items_name_order"), std::string::npos) << plan;
    // The first and the last place found are equal when the plan has one such sort or none, since
    // both searches then give the same answer. They differ only when a second sort appears.
    EXPECT_EQ(plan.find("TEMP B-TREE FOR ORDER BY"), plan.rfind("TEMP B-TREE FOR ORDER BY")) << plan;
}

// The item has 4 in one warehouse and 6 in the other. A user limited to the first sees 4, and a
// context without a warehouse limit sees 10.
TEST(ItemsPages, BalancesAreSummedOverTheUsersWarehousesOnlyAndAnEmptyPageQueriesNothing) {
    CatalogueFile file;
    const auto w1 = addWarehouse(file, {"1", "أ"});
    const auto w2 = addWarehouse(file, {"2", "ب"});
    const auto item = file.addItem("1", "أرز");
    addStock(file, item, w1, 4);
    addStock(file, item, w2, 6);
    Rights rights;
    rights.warehouses = std::set<std::int64_t>{w1};
    ItemsPages scoped(file.db(), contextWith(file, rights));
    scoped.loadItemsListPage(0, 100);
    EXPECT_DOUBLE_EQ(scoped.balance(item), 4);
    ItemsPages all(file.db(), contextWith(file));
    all.loadItemsListPage(0, 100);
    EXPECT_DOUBLE_EQ(all.balance(item), 10);

    RecordingGateway recording(file.db());
    ItemsPages empty(recording, contextWith(file));
    // The search text matches no item, so there are no ids to sum balances for and that statement
    // must not be sent.
    empty.setQuery({.text = "لا يوجد"}, "code");
    EXPECT_TRUE(empty.loadItemsListPage(0, 100).empty());
    EXPECT_EQ(recording.countStarting("SELECT item_id, SUM(qty)"), 0u);
    EXPECT_EQ(recording.countStarting("SELECT item_id, COUNT(*)"), 0u);
}

// The value 111 is found on three items in three different barcode columns, so the check has to
// look across columns and not within one. A3 is listed although a single item carries it twice, as
// its code and as its first barcode; it comes second because 111 is used more.
TEST(DuplicateCodes, ListsEveryValueTwoRowsCarryMostUsedFirst) {
    CatalogueFile file;
    file.addItem("A1", "أرز", {{"barcode1", "111"}});
    file.addItem("A2", "سكر", {{"barcode2", "111"}});
    file.addItem("A3", "شاي", {{"barcode1", "A3"}});           // its own code as its barcode
    file.addItem(" B", "ملح", {{"barcode1", "B"}});            // differs only by a space: not a duplicate
    // This item is inactive and still counts: without it 111 would be found twice, not three
    // times, and its name would be missing from the row.
    file.addItem("C1", "قهوة", {{"barcode1", "  "}, {"barcode3", "111"}, {"is_active", 0}});
    const auto rows = findDuplicateCodes(file.db());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].code, "111");
    EXPECT_EQ(rows[0].n, 3);
    EXPECT_NE(rows[0].places.find("باركود ١"), std::string::npos);
    EXPECT_NE(rows[0].places.find("باركود ٢"), std::string::npos);
    EXPECT_NE(rows[0].names.find("قهوة"), std::string::npos);
    EXPECT_EQ(rows[1].code, "A3");
    EXPECT_EQ(rows[1].places, "الرمز · باركود ١");
}

TEST(ItemsExport, NumbersAreWrittenShortAndWholeNumbersWithoutDecimals) {
    // The text is the shortest one that reads back as the same double. So 0.1 shows no binary
    // remainder, 12.0 loses its decimal point, and a third keeps sixteen digits.
    const std::vector<std::pair<double, std::string>> cases = {
        {12.5, "12.5"}, {12.0, "12"}, {0, "0"}, {-3, "-3"}, {0.1, "0.1"}, {1.0 / 3, "0.3333333333333333"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(exportNumberText(value), text) << value;
}

// Of the four items, C3 is outside the group and D4 is inactive, which leaves A1 and B2. B2 is
// added first so that the code order cannot come from the order of insertion.
TEST(ItemsExport, RowsHoldTheFilteredItemsInCodeOrderAndHideCostWithoutTheRight) {
    CatalogueFile file;
    const auto wh = addWarehouse(file, {"1", "رئيسي"});
    const auto g = file.addGroup("1", "مواد غذائية");
    const auto a = file.addItem("B2", "=SUM(A1)", {{"group_id", g}, {"last_cost", 7.25}, {"avg_cost", 7}, {"unit2", "كرتونة"}, {"factor2", 12}});
    file.addItem("A1", "أرز", {{"group_id", g}});
    file.addItem("C3", "ملح");
    file.addItem("D4", "قديم", {{"group_id", g}, {"is_active", 0}});
    file.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 12.5)", {a});
    file.db().execute("INSERT INTO item_unit_prices (item_id, unit_no, level, price) VALUES (?, 2, 1, 140)", {a});
    addStock(file, a, wh, 3);
    const ItemListQuery query{.groupId = g};
    const auto rows = exportItemRows(file.db(), contextWith(file), query, true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "A1");
    EXPECT_EQ(rows[0][6], "0");   // no level-1 price
    EXPECT_EQ(rows[0][13], "");   // no level-2 price
    EXPECT_EQ(rows[0][15], "");   // no second unit factor
    const auto& b = rows[1];
    // The cells are read by position below, so the width is asserted first; a shorter row would
    // otherwise be read past its end.
    ASSERT_EQ(b.size(), 20u);
    EXPECT_EQ(b[1], "=SUM(A1)");
    EXPECT_EQ(b[2], "مواد غذائية");
    EXPECT_EQ(b[5], "7.25");
    EXPECT_EQ(b[6], "12.5");
    EXPECT_EQ(b[12], "3");
    EXPECT_EQ(b[15], "12");
    EXPECT_EQ(b[17], "140");
    EXPECT_EQ(b[18], "7");
    EXPECT_EQ(b[19], "نعم");
    // Without the right to see costs, the last and the average cost are left blank but their cells
    // stay, so the columns after them do not shift under the titles.
    const auto hidden = exportItemRows(file.db(), contextWith(file), query, false);
    EXPECT_EQ(hidden[1][5], "");
    EXPECT_EQ(hidden[1][18], "");
    // The query above never set activeOnly and left D4 out, so active items only is the default;
    // it has to be turned off for the third row to appear.
    EXPECT_EQ(exportItemRows(file.db(), contextWith(file), {.groupId = g, .activeOnly = false}, true).size(), 3u);
    EXPECT_EQ(itemExportTitles().size(), 20u);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A text that comes back unchanged counts as untranslated. The samples with numbers, names or a
// path in them stand for texts built at run time, so they check that the translation copes with
// the changing part. The English wording itself is not checked.
TEST(ItemScreenTexts, EveryTextTheListTheExportAndThePickerShowHasAnEnglishForm) {
    std::vector<std::string> texts = {
        std::string(ItemsListScreenState::kTitle), std::string(ItemsListScreenState::kSearchHint),
        std::string(ItemsListScreenState::kEmpty), std::string(ItemsListScreenState::kAllItems),
        std::string(ItemsListScreenState::kNoGroups), std::string(kDuplicatesNone), std::string(kDuplicatesHint),
        std::string(kExportNothing), std::string(ItemPickerState::kHint), std::string(ItemPickerState::kSearchTooltip),
        "تحديد الكل  ·  3 نتيجة", "إدراج (2)", "تحديد الكل (151)", "إلغاء التحديد", "حذف المحدَّد", "حذف المحدَّد (3)",
        "مع غير الفعّالة", "الفعّالة فقط", "مادة جديدة", "مجموعة رئيسية", "مجموعة فرعية", "تعديل المجموعة", "حذف المجموعة",
        "طباعة ملصق", "حركة المادة", "الرموز المكرّرة", "المجموعات", "المواد", "ترتيب", "بالرمز", "بالاسم", "حسب الحركة",
        "تصدير Excel", "تحديث", "تحميل المزيد", "حذف المواد المحدَّدة؟", "الرمز", "اسم المادة", "الوحدة", "الرصيد",
        "سعر المبيع", "التكلفة", "الحركات", "النوع", "خدمية", "أصل ثابت", "مستودعية", "مادة", "رموز وباركودات مكرّرة (2)",
        "صُدِّرت 2 مادة: /tmp/a.xlsx", "حُذفت 2 مادة", "حُذفت 2 مادة · وحُوّلت 1 إلى غير فعّالة لوجود مستندات عليها",
        "عدد المواد", "التاريخ", "نعم", "لا", "2 من 3"};
    // The export titles are taken from the function itself, so a new column is covered at once.
    // The literals above have to be extended by hand.
    for (const std::string& title : itemExportTitles()) texts.push_back(title);
    for (const std::string& text : texts) EXPECT_NE(translateToEnglish(text), text) << text;
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// The counts the file keeps, against the documents counted afresh from the moves and the lines, after each of a
// long run of random writes of every kind that reaches them: moves and lines added, moved to another item or
// document, written over (as a device copy applies the server's rows) and deleted; documents whose kind or id
// changes, that are deleted under their lines, or written after their lines; one of them long from the start.
TEST(ItemsPages, TheKeptMoveCountsEqualTheDocumentsCountedAfreshAfterEveryKindOfWrite) {
    testing::CatalogueFile file;
    const auto wh = testing::addWarehouse(file, {"1", "رئيسي"});
    const std::vector<std::int64_t> items = {file.addItem("1", "أ"), file.addItem("2", "ب"), file.addItem("3", "ج")};
    const std::vector<std::string> kinds = {"sale", "purchase", "sale_return"};
    // The start is fixed, so each run makes the same draws and a failing step can be reached
    // again. One more or one fewer draw anywhere changes all the writes after it.
    std::uint32_t seed = 20270102;
    const auto next = [&](std::uint32_t n) {
        // The unsigned product wraps at 32 bits, which C++ defines. The low eight bits are dropped
        // because in such a generator they repeat after very short cycles, the lowest one simply
        // alternating.
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::int64_t>((seed >> 8) % n);
    };
    // Gives the id of a random row that exists, or nothing when there is none. The empty case must
    // be settled before the draw, which would otherwise divide by zero.
    const auto pick = [&](const char* sql) {
        const Rows rows = file.db().query(sql);
        return rows.empty() ? std::optional<std::int64_t>() : std::optional<std::int64_t>(rows[static_cast<std::size_t>(next(static_cast<std::uint32_t>(rows.size())))].integer("id"));
    };
    DataGateway& db = file.db();
    // Document 1 starts long, its moves and lines of the same items again and again: what asks whether an
    // item is still in a document finds the other moves of the item in it, not only the first of its kind.
    db.execute("INSERT INTO invoices (id, doc_no, kind, doc_date) VALUES (1, '1', 'sale', '2026-01-01')");
    // Each of the three items gets 100 moves and 50 lines in document 1, yet it must count as one
    // document. Deleting one of those rows must not take the document away from the item.
    for (int i = 0; i < 300; ++i) {
        const std::int64_t item = items[static_cast<std::size_t>(i % 3)];
        db.execute("INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_out) VALUES ('sale', 1, "
                   "'2026-01-01', ?, ?, 1)",
                   {item, wh});
        if (i % 2 == 0) db.execute("INSERT INTO invoice_lines (invoice_id, item_id, qty) VALUES (1, ?, 1)", {item});
    }
    // Checked once before the random writes, so that a later mismatch belongs to the step that
    // reports it.
    ASSERT_EQ(countItemMoves(db, std::nullopt), testing::itemDocumentsAfresh(db));
    for (int step = 0; step < 400; ++step) {
        // Three items and six document ids are few on purpose of collision: the writes keep
        // meeting rows that earlier steps left. All four values are drawn at every step, whether
        // the chosen write uses them or not.
        const std::int64_t item = items[static_cast<std::size_t>(next(3))];
        const std::int64_t doc = 1 + next(6);
        const std::string kind = kinds[static_cast<std::size_t>(next(3))];
        const int what = static_cast<int>(next(12));
        std::string done;
        if (what == 0) {
            db.execute("INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in) VALUES (?, ?, '2026-01-01', ?, ?, 1)",
                       {kind, doc, item, wh});
            done = "move added";
        } else if (what == 1) {
            // The document may not exist yet. Its header can arrive in a later step, which is how
            // lines come to be written before their document.
            db.execute("INSERT INTO invoice_lines (invoice_id, item_id, qty) VALUES (?, ?, 1)", {doc, item});
            done = "line added";
        } else if (what == 2) {
            if (db.query("SELECT 1 FROM invoices WHERE id = ?", {doc}).empty())
                db.execute("INSERT INTO invoices (id, doc_no, kind, doc_date) VALUES (?, ?, ?, '2026-01-01')", {doc, std::to_string(doc), kind});
            done = "document added";
        } else if (what == 3) {
            if (auto id = pick("SELECT id FROM stock_moves")) db.execute("DELETE FROM stock_moves WHERE id = ?", {*id});
            done = "move deleted";
        } else if (what == 4) {
            if (auto id = pick("SELECT id FROM invoice_lines")) db.execute("DELETE FROM invoice_lines WHERE id = ?", {*id});
            done = "line deleted";
        } else if (what == 5) {
            if (auto id = pick("SELECT id FROM invoices")) db.execute("DELETE FROM invoices WHERE id = ?", {*id});
            done = "document deleted";
        } else if (what == 6) {
            if (auto id = pick("SELECT id FROM stock_moves"))
                db.execute("UPDATE stock_moves SET item_id = ?, doc_id = ? WHERE id = ?", {item, doc, *id});
            done = "move changed";
        } else if (what == 7) {
            if (auto id = pick("SELECT id FROM invoice_lines"))
                db.execute("UPDATE invoice_lines SET item_id = ?, invoice_id = ? WHERE id = ?", {item, doc, *id});
            done = "line changed";
        } else if (what == 8) {
            // A line holds its document's id but not its kind, so this write can change what the
            // lines stand for without touching any of them.
            if (auto id = pick("SELECT id FROM invoices")) db.execute("UPDATE invoices SET kind = ? WHERE id = ?", {kind, *id});
            done = "document's kind changed";
        } else if (what == 9) {
            // The id is changed only when the new one is free, since a taken id would be refused
            // and end the test. Drawing the document's own id finds it taken too, and nothing is
            // written.
            if (auto id = pick("SELECT id FROM invoices"))
                if (db.query("SELECT 1 FROM invoices WHERE id = ?", {doc}).empty()) db.execute("UPDATE invoices SET id = ? WHERE id = ?", {doc, *id});
            done = "document's id changed";
        } else if (what == 10) {
            // SQLite removes the old row and inserts the new one, and it runs delete triggers for
            // that removal only when recursive triggers are on. This is therefore a different path
            // from a delete followed by an insert, and the old row's item and document must still
            // be taken out of the counts.
            if (auto id = pick("SELECT id FROM stock_moves"))
                db.execute("INSERT OR REPLACE INTO stock_moves (id, doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in) VALUES "
                           "(?, ?, ?, '2026-01-01', ?, ?, 1)",
                           {*id, kind, doc, item, wh});
            if (auto id = pick("SELECT id FROM invoice_lines"))
                db.execute("INSERT OR REPLACE INTO invoice_lines (id, invoice_id, item_id, qty) VALUES (?, ?, ?, 1)", {*id, doc, item});
            done = "move and line written over";
        } else {
            if (auto id = pick("SELECT id FROM invoices"))
                db.execute("INSERT OR REPLACE INTO invoices (id, doc_no, kind, doc_date) VALUES (?, 'R', ?, '2026-01-01')", {*id, kind});
            done = "document written over";
        }
        // The name tells which write was drawn, not that a row was changed: with nothing to pick,
        // the step passes without a write.
        ASSERT_EQ(countItemMoves(db, std::nullopt), testing::itemDocumentsAfresh(db)) << "step " << step << ": " << done;
    }
    // Inside a transaction that goes on, a write refused halfway, after its first rows and their upkeep were
    // written (its second row takes an id a move already has), leaves the counts as they were before it.
    if (auto taken = pick("SELECT id FROM stock_moves")) {
        // Documents 7, 8 and 9 lie outside the range 1 to 6 drawn above, so whatever is found
        // under them comes from this block alone.
        db.transaction([&] {
            db.execute("INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in) VALUES ('sale', 7, '2026-01-01', ?, ?, 1)",
                       {items[0], wh});
            // The first row takes a new id and goes in, then the second clashes with the taken
            // one. SQLite by default undoes the whole statement but keeps the transaction open, so
            // document 8 must vanish along with 9 while the move of document 7 stays.
            EXPECT_THROW(db.execute("INSERT INTO stock_moves (id, doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in) VALUES "
                                    "(NULL, 'sale', 8, '2026-01-01', ?, ?, 1), (?, 'sale', 9, '2026-01-01', ?, ?, 1)",
                                    {items[1], wh, *taken, items[2], wh}),
                         std::exception);
            // A write after the refusal shows that the transaction is still usable and that the
            // counts are kept up from the right state.
            db.execute("INSERT INTO invoice_lines (invoice_id, item_id, qty) VALUES (7, ?, 1)", {items[1]});
        });
        ASSERT_EQ(countItemMoves(db, std::nullopt), testing::itemDocumentsAfresh(db)) << "a write refused halfway in a transaction";
        EXPECT_TRUE(db.query("SELECT 1 FROM stock_moves WHERE doc_id IN (8, 9)").empty());
    }
    // The list reads the kept rows for its page, not the moves.
    testing::RecordingGateway recording(db);
    // Three ids fit in one slice, so exactly one read of the kept counts is expected.
    countItemMoves(recording, items);
    EXPECT_EQ(recording.countStarting("SELECT item_id, documents FROM _item_document_counts"), 1u);
}

}  // namespace
}  // namespace tesvar
