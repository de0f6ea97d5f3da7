// An item that anything refers to is never deleted: the usage check names what holds it, and the delete
// removes only clean items with their prices.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/tests/catalogue_fixture.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;

// Plants one reference row by raw SQL in a fresh catalogue database and then asks ItemService for
// its verdict. checkItemUsage gives the refusal text or an empty optional, isItemInUse gives the
// same answer as a flag, and deleteItem returns that same text when it refuses. The case table
// pairs a kind of reference with its exact message, so the wording is pinned as well as the
// decision. Later tests fix which check speaks first, the tolerance on stock balances, the answer
// when tables are absent, and what a delete or a deactivation leaves behind.
struct UsageCase {
    const char* what;
    const char* sql;  // "?" is the item id
    const char* refusal;
};

// Built once on the first call and handed out by reference, so the loop in the test can hold
// references into it. Each statement has exactly one "?" because the test binds a single id.
const std::vector<UsageCase>& usageCases() {
    // The "consumed by a line" case stores 0 as its item_id, so the item is reached through
    // consume_item_id alone; with the real id there, the plain invoice message could answer
    // instead. A stock move and a cost layer share one message, while being part of a bom and
    // being its product have two.
    static const std::vector<UsageCase> cases = {
        {"invoice line", "INSERT INTO invoice_lines (invoice_id, item_id) VALUES (1, ?)",
         "لا يمكن حذف المادة: مستخدمة في فواتير أو مستندات — عطّلها بدل حذفها"},
        {"consumed by a line", "INSERT INTO invoice_lines (invoice_id, item_id, consume_item_id) VALUES (1, 0, ?)",
         "لا يمكن حذف المادة: تُصرف من مخزونها أصنافٌ في فواتير — عطّلها بدل حذفها"},
        {"stock move", "INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id) VALUES ('sale', 1, '2026-01-01', ?, 1)",
         "لا يمكن حذف المادة: عليها حركة مستودعية — عطّلها بدل حذفها"},
        {"cost layer", "INSERT INTO cost_layers (item_id, warehouse_id, doc_date) VALUES (?, 1, '2026-01-01')",
         "لا يمكن حذف المادة: عليها حركة مستودعية — عطّلها بدل حذفها"},
        {"stock take line", "INSERT INTO stock_take_lines (take_id, item_id) VALUES (1, ?)",
         "لا يمكن حذف المادة: داخلة في جرد — عطّلها بدل حذفها"},
        {"serial", "INSERT INTO item_serials (item_id, serial) VALUES (?, 'S1')",
         "لا يمكن حذف المادة: لها أرقام تسلسلية — عطّلها بدل حذفها"},
        {"bom line", "INSERT INTO bom_lines (bom_id, item_id) VALUES (1, ?)",
         "لا يمكن حذف المادة: داخلة في نموذج تصنيع — عطّلها بدل حذفها"},
        {"bom product", "INSERT INTO boms (code, name, item_id) VALUES ('1', 'ن', ?)",
         "لا يمكن حذف المادة: لها نموذج تصنيع — عطّلها بدل حذفها"},
        {"another item consumes it", "INSERT INTO items (code, name, consume_item_id) VALUES ('other', 'ث', ?)",
         "لا يمكن حذف المادة: يُصرف من مخزونها صنفٌ آخر عند بيعه — عطّلها بدل حذفها"},
        {"stock balance", "INSERT INTO stock (item_id, warehouse_id, qty) VALUES (?, 1, 0.5)",
         "لا يمكن حذف المادة: لها رصيد في المستودع — عطّلها بدل حذفها"},
    };
    return cases;
}

TEST(ItemUsage, EachReferenceNamesWhatHoldsTheItem) {
    for (const UsageCase& c : usageCases()) {
        // A new database for each case keeps the row of one case from answering for the next.
        CatalogueFile file;
        const std::int64_t id = file.addItem("1", "مادة");
        file.db().execute(c.sql, {id});
        ItemService service(&file.db(), file.context());
        // The literal is wrapped in an optional string so that an empty optional, meaning "not in
        // use", fails the comparison instead of being read as text.
        EXPECT_EQ(service.checkItemUsage(id), std::optional<std::string>(c.refusal)) << c.what;
        EXPECT_TRUE(service.isItemInUse(id)) << c.what;
        // The dump is taken after the reference row is planted and compared after the refused
        // delete, so a refusal that had already removed prices or logged something would show as a
        // difference.
        const std::string before = file.dump();
        EXPECT_EQ(service.deleteItem(id), std::optional<std::string>(c.refusal)) << c.what;
        EXPECT_EQ(file.dump(), before) << c.what;
    }
}

TEST(ItemUsage, TheBalanceComesFirstAndNearZeroRowsDoNotCount) {
    CatalogueFile file;
    const std::int64_t id = file.addItem("1", "مادة");
    // Both rows block the item. The invoice line goes in first, yet the balance message is
    // expected, so the order of the checks decides and not the order of the rows.
    file.db().execute("INSERT INTO invoice_lines (invoice_id, item_id) VALUES (1, ?)", {id});
    file.db().execute("INSERT INTO stock (item_id, warehouse_id, qty) VALUES (?, 1, 2)", {id});
    ItemService service(&file.db(), file.context());
    EXPECT_EQ(service.checkItemUsage(id), "لا يمكن حذف المادة: لها رصيد في المستودع — عطّلها بدل حذفها");

    const std::int64_t clean = file.addItem("2", "نظيفة", {{"consume_item_id", 0}});
    // The quantities 0.00004 and -0.00005 are leftovers of rounding size, on either side of zero,
    // and must not block. A plain test for non-zero would refuse here, while the 0.5 in the case
    // table has to count.
    file.db().execute("INSERT INTO stock (item_id, warehouse_id, qty) VALUES (?, 1, 0.00004), (?, 2, -0.00005)", {clean, clean});
    // The item's own id is known only once it is inserted, so the self-reference needs a separate
    // update.
    file.db().execute("UPDATE items SET consume_item_id = id WHERE id = ?", {clean});  // consuming itself does not block
    EXPECT_FALSE(service.checkItemUsage(clean));
}

TEST(ItemUsage, AFileWithoutSomeModuleTablesStillAnswers) {
    CatalogueFile file;
    const std::int64_t used = file.addItem("1", "مستعملة");
    const std::int64_t clean = file.addItem("2", "نظيفة");
    file.db().execute("INSERT INTO bom_lines (bom_id, item_id) VALUES (1, ?)", {used});
    // Dropped without IF EXISTS: the fixture has to contain this table, or the statement itself
    // fails. The tables in the loop below may be absent already.
    file.db().execute("DROP TABLE rest_order_lines");
    for (const char* table : {"pharmacy_dispense_lines", "prescription_lines", "med_orders", "rasd_events", "service_catalog",
                              "htl_trx_codes"})
        file.db().execute(std::string("DROP TABLE IF EXISTS ") + table);
    ItemService service(&file.db(), file.context());
    // The two items cover both outcomes with tables gone: a reference is still found, and the
    // clean item gets through the whole check without an error from a missing table.
    EXPECT_EQ(service.checkItemUsage(used), "لا يمكن حذف المادة: داخلة في نموذج تصنيع — عطّلها بدل حذفها");
    EXPECT_FALSE(service.checkItemUsage(clean));
}

TEST(ItemUsage, ModuleTablesAreAskedAfterTheCoreOnes) {
    CatalogueFile file;
    const std::int64_t id = file.addItem("1", "دواء");
    // This is the item's sole reference, so the message can appear only if the core checks raise
    // no refusal of their own and the search goes on to the module tables.
    file.db().execute("INSERT INTO rasd_events (event, gtin, item_id) VALUES ('dispense', '0628', ?)", {id});
    ItemService service(&file.db(), file.context());
    EXPECT_EQ(service.checkItemUsage(id), "لا يمكن حذف المادة: عليها حركات رصد — عطّلها بدل حذفها");
}

TEST(ItemDelete, ACleanItemGoesWithItsPricesAndItsEmptyStockRows) {
    CatalogueFile file;
    const std::int64_t id = file.addItem("1", "مادة");
    const std::int64_t other = file.addItem("2", "أخرى");
    // Both items get the same four rows. The second one is the control: a delete that forgot its
    // item filter would bring its counts down to 0 as well.
    for (std::int64_t i : {id, other}) {
        file.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 5)", {i});
        file.db().execute("INSERT INTO item_unit_prices (item_id, unit_no, level, price) VALUES (?, 2, 1, 50)", {i});
        file.db().execute("INSERT INTO item_unit_costs (item_id, unit_no, cost) VALUES (?, 2, 40)", {i});
        // A row with quantity 0 is no balance and does not block, but it would be left pointing at
        // a deleted item unless the delete removes it too.
        file.db().execute("INSERT INTO stock (item_id, warehouse_id, qty) VALUES (?, 1, 0)", {i});
    }
    ItemService service(&file.db(), file.context());
    // False here means an empty optional, that is no refusal; it does not mean the delete failed.
    EXPECT_FALSE(service.deleteItem(id));
    for (const char* table : {"item_prices", "item_unit_prices", "item_unit_costs", "stock"}) {
        EXPECT_EQ(file.count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE item_id = ?", {id}), 0) << table;
        EXPECT_EQ(file.count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE item_id = ?", {other}), 1) << table;
    }
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM items WHERE id = ?", {id}), 0);
    // One audit row stands for the whole delete, however many price and stock rows went with it.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM audit_log WHERE action = 'delete' AND entity = 'items' AND entity_id = ?", {id}), 1);

    // Already gone: nothing to refuse, nothing deleted.
    EXPECT_FALSE(service.deleteItem(id));
}

TEST(ItemDelete, DeactivationKeepsTheItemAndItsDocuments) {
    CatalogueFile file;
    const std::int64_t id = file.addItem("1", "مادة");
    file.db().execute("INSERT INTO invoice_lines (invoice_id, item_id) VALUES (1, ?)", {id});
    ItemService service(&file.db(), file.context());
    // Establishes that a delete would be refused, which is the situation deactivation exists for;
    // the test stops here if that does not hold.
    ASSERT_TRUE(service.isItemInUse(id));
    service.deactivateItem(id);
    EXPECT_EQ(file.count("SELECT is_active FROM items WHERE id = ?", {id}), 0);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM invoice_lines WHERE item_id = ?", {id}), 1);
    // A default search leaves out inactive items, so the item disappears from it although its row
    // is still there; activeOnly = false brings it back.
    EXPECT_TRUE(service.searchItems({.text = "مادة"}).empty());
    EXPECT_EQ(service.searchItems({.text = "مادة", .activeOnly = false}).size(), 1u);
}

}  // namespace
}  // namespace tesvar
