// The quick physical count of one warehouse: rows, the filter, which fields are settled (an untouched field
// never, an emptied one at 0, a text that is no count refuses the whole settlement), the confirmation's
// figures, the result messages, and that no session is left when nothing differs.
#include <gtest/gtest.h>

#include "accounting/common/ledger_context.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "inventory/stocktake/physical_count_state.h"
#include "inventory/stocktake/stock_take_states.h"
#include "inventory/tests/warehouse_fixture.h"

namespace tesvar {
namespace {

using testing::addStock;
using testing::addWarehouse;
using testing::CatalogueFile;
using testing::contextWith;
using testing::Rights;

// Every test starts from this one small company. Rice and sugar lie in w1 and salt in w2, so each
// warehouse lacks at least one listed item. The figures feed the settlement test: 10 rice at 4 and
// 3 sugar at 10 make its value change 2 × 4 − 3 × 10 = −22.
struct CountFile {
    CountFile() {
        w1 = addWarehouse(file, {.code = "W1", .name = "الرئيسي"});
        w2 = addWarehouse(file, {.code = "W2", .name = "الفرع"});
        rice = file.addItem("AB1", "أرز");
        // The Latin "Abc" in the name lets the search "ab" find this item by name while it finds
        // rice by code.
        sugar = file.addItem("P2", "سكر Abc");
        salt = file.addItem("P3", "ملح");
        // An inactive item must stay off the list, which is why the tests expect three rows
        // although four items exist.
        file.addItem("P4", "موقوف", {{"is_active", 0}});
        // A settlement under a perpetual inventory posts a journal, so the stock account and the
        // count differences account have to exist first.
        file.db().execute("INSERT INTO accounts (code, name) VALUES ('1232', 'المخزون')");
        file.db().execute("INSERT INTO accounts (code, name) VALUES ('511', 'فروقات الجرد')");
        addStock(file, rice, w1, 10, 4);
        addStock(file, sugar, w1, 3, 10);
        addStock(file, salt, w2, 7, 1);
    }
    // Reads the warehouses before returning, so a test that changes them in the file must do so
    // before calling this. The method defaults to perpetual because the posted value is checked; a
    // test about something else may pass "periodic".
    PhysicalCountState state(const std::string& inventory = "perpetual") {
        InventoryContext c = contextWith(file, Rights{{"stock.take", "stock.take.close", "cost.view"}});
        auto settings = std::make_shared<LedgerSettings>();
        (*settings)["system.inventory_method"] = inventory;
        c.ledger.settings = settings;
        PhysicalCountState s(file.shared(), c, 1);
        s.loadWarehouses();
        return s;
    }
    // A missing stock row and a row holding 0 both read as 0 here.
    double qty(std::int64_t item, std::int64_t w) {
        return queryDouble(file.db(), "SELECT COALESCE(SUM(qty), 0) FROM stock WHERE item_id = ? AND warehouse_id = ?", {item, w});
    }
    CatalogueFile file;
    std::int64_t w1 = 0, w2 = 0, rice = 0, sugar = 0, salt = 0;
};

// The test framework builds a new fixture object for each test, so no settlement or typed count
// carries over from one test to the next.
class PhysicalCount : public ::testing::Test, public CountFile {};

// Follows one state through listing, searching and switching warehouses, with nothing settled, so
// the book quantities stay those of the fixture.
TEST_F(PhysicalCount, RowsFilterAndFieldsFollowTheWarehouse) {
    PhysicalCountState s = state();
    ASSERT_EQ(s.warehouses().size(), 2u);
    EXPECT_EQ(s.selectedWarehouse(), w1);
    ASSERT_EQ(s.rows().size(), 3u);  // the active stock items, with 0 where the warehouse holds none
    // The third row is salt, which has stock only in w2; it is listed for w1 all the same so that
    // a first count can be typed.
    EXPECT_DOUBLE_EQ(s.rows()[2].qty, 0);
    const struct {
        const char* search;
        std::vector<std::string> codes;
    } cases[] = {{"", {"AB1", "P2", "P3"}}, {" ab ", {"AB1", "P2"}}, {"ملح", {"P3"}}, {"zz", {}}};
    // " ab " shows that the search text is trimmed and that case is ignored: it finds "AB1" by
    // code and "Abc" by name.
    for (const auto& c : cases) {
        s.search = c.search;
        std::vector<std::string> codes;
        for (const auto* r : s.filteredRows()) codes.push_back(r->code);
        EXPECT_EQ(codes, c.codes) << c.search;
    }
    // An untouched field shows the book quantity, without trailing decimals.
    EXPECT_EQ(s.fieldText(rice), "10");
    s.typeCount(rice, "12");
    s.selectWarehouse(w2);  // another warehouse forgets what was typed
    EXPECT_EQ(s.fieldText(salt), "7");
    s.selectWarehouse(w1);
    EXPECT_EQ(s.fieldText(rice), "10");
}

// Settles two of three shown rows and follows the same figures through preview, confirmation text,
// message, stock and journal.
TEST_F(PhysicalCount, OnlyChangedFieldsSettleAndTheValueIsPosted) {
    PhysicalCountState s = state();
    // Asking for a field's text is what showing it does, and that alone must not mark it as
    // counted: the preview below reports 2 changes, not 3.
    for (const auto& r : s.rows()) s.fieldText(r.id);  // every row shown
    s.typeCount(rice, "12");
    s.typeCount(sugar, "");  // emptied: counted 0
    const auto preview = s.preview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->changed, 2);
    EXPECT_EQ(preview->toZero, 1);
    // Each difference is valued at the item's cost in the warehouse: (12 − 10) × 4 = 8 and (0 − 3)
    // × 10 = −30.
    EXPECT_DOUBLE_EQ(preview->valueChange, 8 - 30);
    EXPECT_EQ(PhysicalCountState::confirmText(*preview),
              "ستُسوّى 2 مادة على الكميات المكتوبة، منها 1 إلى الصفر، وصافي فرق القيمة -22.00.\nهل تريد المتابعة؟");
    ASSERT_TRUE(s.execute());
    EXPECT_EQ(s.toast()->text, "سُوِّيت 2 مادة، صافي فرق القيمة -22.00.");
    // The typed number replaces the balance; it is not added to it.
    EXPECT_DOUBLE_EQ(qty(rice, w1), 12);
    EXPECT_DOUBLE_EQ(qty(sugar, w1), 0);
    EXPECT_DOUBLE_EQ(qty(salt, w1), 0);  // untouched: no row made
    EXPECT_DOUBLE_EQ(qty(salt, w2), 7);
    // Under a perpetual inventory the count posts its value like a stock take.
    EXPECT_DOUBLE_EQ(queryDouble(file.db(), "SELECT COALESCE(SUM(debit), 0) FROM journal_lines"), 22);
    // One move for each changed item. The journal above carries the net 22 and not 8 + 30 = 38.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM stock_moves WHERE doc_type = 'stock_count'"), 2);
}

// Rice has a valid new count, yet it must not be settled on its own while the sugar field cannot
// be read.
TEST_F(PhysicalCount, ATextThatIsNoCountSettlesNothing) {
    PhysicalCountState s = state();
    s.fieldText(rice);
    s.fieldText(sugar);
    s.typeCount(rice, "12");
    s.typeCount(sugar, "3x");
    EXPECT_TRUE(s.fieldInvalid(sugar));
    // Taken after the typing and before the attempt, so the comparison covers exactly what preview
    // and execute do to the file.
    const std::string before = file.dump();
    EXPECT_FALSE(s.preview());
    EXPECT_FALSE(s.execute());
    EXPECT_EQ(s.toast()->text, kNotANumber);
    EXPECT_EQ(file.dump(), before);
}

// Finding no difference counts as success: execute returns true with its own message. The
// fixture's stock is placed without moves, so a count of 0 moves really means that nothing was
// settled.
TEST_F(PhysicalCount, NothingChangedLeavesNoSessionBehind) {
    PhysicalCountState s = state();
    s.fieldText(rice);
    s.typeCount(rice, "10.0000001");  // within the tolerance of the book quantity
    ASSERT_TRUE(s.execute());
    EXPECT_EQ(s.toast()->text, std::string(PhysicalCountState::kNoDifferences));
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM stock_takes"), 0);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM stock_moves"), 0);
}

TEST_F(PhysicalCount, WithoutWarehousesNothingCanBeSettled) {
    // Has to run before state(), which loads the warehouses.
    file.db().execute("UPDATE warehouses SET is_active = 0");
    PhysicalCountState s = state();
    EXPECT_FALSE(s.selectedWarehouse());
    EXPECT_TRUE(s.rows().empty());
    // The state says that it cannot execute, and execute also refuses by itself when it is called
    // regardless.
    EXPECT_FALSE(s.canExecute());
    EXPECT_FALSE(s.execute());
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A session still open for the same warehouse blocks the quick count, which would otherwise settle
// quantities that the session is counting too.
TEST_F(PhysicalCount, AnOpenSessionOfTheWarehouseStopsTheQuickCount) {
    InventoryContext c = contextWith(file, Rights{{"stock.take", "stock.take.close"}});
    const std::int64_t take = StockTakeService(&file.db(), c).createStockTake(std::nullopt, 1, w1);
    // The refusal names the blocking session, so its number is read back from the file and not
    // assumed.
    const std::string number = file.db().query("SELECT doc_no FROM stock_takes WHERE id = ?", {take}).front().text("doc_no");
    PhysicalCountState s = state("periodic");
    s.fieldText(rice);
    s.typeCount(rice, "3");
    // The open session is already part of this dump; the refusal must neither close it nor add
    // another.
    const std::string before = file.dump();
    EXPECT_FALSE(s.execute());
    EXPECT_EQ(s.toast()->text, std::string(kOpenTakeExistsPrefix) + number);
    EXPECT_EQ(file.dump(), before);
}

}  // namespace
}  // namespace tesvar
