// The warehouse record, the lists within the user's warehouse and branch scope, the tree, the save and the
// delete with everything that keeps a warehouse from being deleted.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "inventory/tests/warehouse_fixture.h"
#include "inventory/warehouses/warehouse_service.h"

namespace tesvar {
namespace {

using testing::addMove;
using testing::addStock;
using testing::addWarehouse;
using testing::CatalogueFile;
using testing::contextWith;
using testing::RecordingGateway;
using testing::Rights;

// Keeps the order of the list, so comparing codes checks the sorting as well as which warehouses
// are there.
std::vector<std::string> codes(const std::vector<Warehouse>& list) {
    std::vector<std::string> out;
    for (const Warehouse& w : list) out.push_back(w.code);
    return out;
}

using Codes = std::vector<std::string>;

// Checks both directions of the mapping between a row and the record, including cells that are
// null and columns that were not selected.
TEST(WarehouseRecord, ReadsMissingCellsAsTheDefaultsAndWritesNeitherIdNorBranch) {
    CatalogueFile file;
    // Inserted with plain SQL and only four columns, so the rest hold whatever the table gives
    // them by default.
    file.db().execute("INSERT INTO warehouses (id, code, name, branch_id) VALUES (7, '12', 'المستودع', 4)");
    const Warehouse stored = warehouseFromRow(file.db().query("SELECT * FROM warehouses WHERE id = 7").front());
    EXPECT_EQ(stored.id, 7);
    EXPECT_EQ(stored.parent_id, std::nullopt);
    EXPECT_EQ(stored.account_id, std::nullopt);
    EXPECT_EQ(stored.wh_type, "normal");
    EXPECT_TRUE(stored.is_active);
    EXPECT_EQ(stored.name_lat, std::nullopt);

    // A row that lacks the columns altogether (a narrower SELECT).
    const Warehouse narrow = warehouseFromRow(file.db().query("SELECT id, code FROM warehouses").front());
    // An unselected type reads as normal, but an unselected is_active reads as false. A record
    // made from a narrow SELECT therefore looks inactive, and saving it would store that.
    EXPECT_EQ(narrow.wh_type, "normal");
    EXPECT_EQ(narrow.name, "");
    EXPECT_FALSE(narrow.is_active);

    std::vector<std::string> columns;
    // The written columns leave out id and branch_id although the record came from a row that has
    // both. This is what keeps a save from moving a warehouse to another branch.
    for (const auto& [column, value] : warehouseToRow(stored)) columns.push_back(column);
    EXPECT_EQ(columns, (std::vector<std::string>{"code", "name", "name_lat", "parent_id", "wh_type", "account_id", "address",
                                                 "keeper", "security_level", "is_active", "notes"}));
    EXPECT_EQ(warehouseTypeLabel("transit"), "بضاعة في الطريق");
    // A type without a label of its own is shown as it is stored, not as an empty text.
    EXPECT_EQ(warehouseTypeLabel("odd"), "odd");
}

// Six warehouses that differ in branch, parent and activity, so each limit on the list removes a
// different set.
class WarehouseScopes : public ::testing::Test {
protected:
    void SetUp() override {
        // Ids 1..6: codes W1..W6; 2 and 5 in branch 3, 4 in branch 9, 6 inactive in branch 3.
        addWarehouse(file, {.code = "W1", .name = "أ"});
        addWarehouse(file, {.code = "W2", .name = "ب", .branch = 3});
        addWarehouse(file, {.code = "W3", .name = "ج"});
        addWarehouse(file, {.code = "W4", .name = "د", .branch = 9});
        // The parent is given by number and relies on W1 having received id 1 as the first row. No
        // branch is given here, so a user limited to one branch still sees W5.
        addWarehouse(file, {.code = "W5", .name = "هـ", .parent = 1});
        addWarehouse(file, {.code = "W6", .name = "و", .active = false, .branch = 3});
    }
    CatalogueFile file;
};

// Each row gives the rights, the two switches of the list and the codes expected in order. For
// warehouses 2, 5 and 6 with branch 3, the active list drops W6 and keeps W2, which is in the
// branch, and W5, which has none.
TEST_F(WarehouseScopes, ListsOnlyTheAllowedWarehousesOfTheUsersBranch) {
    const struct {
        const char* what;
        Rights rights;
        bool activeOnly;
        bool scoped;
        // An empty set of warehouses gives an empty list, while rights that name no set at all
        // give everything. The two must not be treated alike.
        Codes expected;
    } cases[] = {
        {"unrestricted", {}, true, true, {"W1", "W2", "W3", "W4", "W5"}},
        {"with inactive", {}, false, true, {"W1", "W2", "W3", "W4", "W5", "W6"}},
        {"warehouses 2, 5, 6 and branch 3", {.warehouses = std::set<std::int64_t>{2, 5, 6}, .branch = 3}, true, true, {"W2", "W5"}},
        {"same, inactive too", {.warehouses = std::set<std::int64_t>{2, 5, 6}, .branch = 3}, false, true, {"W2", "W5", "W6"}},
        {"branch only", {.branch = 9}, true, true, {"W1", "W3", "W4", "W5"}},
        {"scope off", {.warehouses = std::set<std::int64_t>{2}, .branch = 3}, true, false, {"W1", "W2", "W3", "W4", "W5"}},
        {"restricted to nothing", {.warehouses = std::set<std::int64_t>{}}, true, true, {}},
    };
    for (const auto& c : cases) {
        // The rights are part of the context given to the constructor, so each case builds its own
        // service.
        WarehouseService service(&file.db(), contextWith(file, c.rights));
        EXPECT_EQ(codes(service.listWarehouses(c.activeOnly, c.scoped)), c.expected) << c.what;
    }
}

// Pins the exact SQL. The ids are given as 5, 2 but come out as 2,5 because std::set sorts them.
// The branch test also lets through rows without a branch. The leading 1 = 1 allows every further
// condition to start with AND.
TEST_F(WarehouseScopes, TheListStatementCarriesTheScopesAsIntegers) {
    RecordingGateway recorder(file.db());
    WarehouseService service(&recorder, contextWith(file, {.warehouses = std::set<std::int64_t>{5, 2}, .branch = 3}));
    service.listWarehouses();
    // One statement is enough: the limits are applied by the database and not by a second read.
    ASSERT_EQ(recorder.statements().size(), 1u);
    EXPECT_EQ(recorder.statements().front(),
              "SELECT * FROM warehouses WHERE 1 = 1 AND is_active = 1 AND id IN (2,5) AND (branch_id IS NULL OR branch_id = 3) "
              "ORDER BY code");
}

TEST_F(WarehouseScopes, TheTreeHoldsInactiveWarehousesAndRootsThoseWhoseParentIsOutOfScope) {
    WarehouseService all(&file.db(), contextWith(file));
    const ParentTree tree = all.warehouseTree();
    Codes roots;
    for (const ParentTreeNode* n : tree.roots()) roots.push_back(n->code);
    // W6 is inactive and still a root, since the tree is also where such a warehouse can be found.
    // W5 is not among the roots because it hangs under W1.
    EXPECT_EQ(roots, (Codes{"W1", "W2", "W3", "W4", "W6"}));
    ASSERT_EQ(tree.roots().front()->children.size(), 1u);
    // A node carries its whole record in a std::any, so the cast must name exactly Warehouse or it
    // throws.
    EXPECT_EQ(std::any_cast<Warehouse>(tree.roots().front()->children.front()->record).code, "W5");

    // The parent of W5 is W1, which this user may not see. W5 becomes a root instead of vanishing
    // along with its parent.
    WarehouseService limited(&file.db(), contextWith(file, {.warehouses = std::set<std::int64_t>{5, 6}}));
    Codes limitedRoots;
    const ParentTree limitedTree = limited.warehouseTree();
    for (const ParentTreeNode* n : limitedTree.roots()) limitedRoots.push_back(n->code);
    EXPECT_EQ(limitedRoots, (Codes{"W5", "W6"}));
}

TEST(WarehouseSave, InsertsThenUpdatesWithoutTouchingTheBranchAndLeavesAnAuditRow) {
    CatalogueFile file;
    WarehouseService service(&file.db(), contextWith(file));
    Warehouse w;
    w.code = "9";
    w.name = "صالة";
    w.wh_type = "showroom";
    // The record has no id yet, so this inserts and writes the new id back into w. Without that,
    // the second save would insert again.
    const std::int64_t id = service.saveWarehouse(w);
    EXPECT_EQ(w.id, id);
    // Sets the branch behind the service's back. The record in memory knows nothing of it, so the
    // 4 read back below shows that the update left the column alone.
    file.db().execute("UPDATE warehouses SET branch_id = 4 WHERE id = ?", {id});
    w.name = "صالة العرض";
    EXPECT_EQ(service.saveWarehouse(w), id);
    const Row row = file.db().query("SELECT name, wh_type, branch_id, is_active FROM warehouses WHERE id = ?", {id}).front();
    EXPECT_EQ(row.text("name"), "صالة العرض");
    EXPECT_EQ(row.text("wh_type"), "showroom");
    EXPECT_EQ(row.text("branch_id"), "4");
    EXPECT_EQ(row.text("is_active"), "1");
    // One audit row for the insert and one for the update; the direct SQL change between them
    // leaves none.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM audit_log WHERE entity = 'warehouses' AND action IN ('create', 'update')"), 2);
}

TEST(WarehouseSave, WritesNothingWithoutTheRightWhateverCalls) {
    CatalogueFile file;
    const std::int64_t id = addWarehouse(file, {.code = "1", .name = "أ"});
    // A dump taken before and after shows that a refused call wrote nothing, without listing the
    // tables to look at.
    const std::string before = file.dump();
    Rights reader;
    reader.keys = {"warehouses.view"};
    WarehouseService service(&file.db(), contextWith(file, reader));
    Warehouse w;
    w.code = "2";
    w.name = "ب";
    EXPECT_THROW(service.saveWarehouse(w), ValidationError);
    // Lacking the right is thrown as an error, while a warehouse that is in use is reported by the
    // returned text. Callers have to handle both.
    EXPECT_THROW(service.deleteWarehouse(id), ValidationError);
    EXPECT_EQ(file.dump(), before);
}

// Each case adds a single reference to the warehouse, so its refusal can come only from that one.
// Whichever check applies, the file must stay as it was.
TEST(WarehouseDelete, RefusesWhileAnythingNamesTheWarehouseAndChangesNothing) {
    const struct {
        const char* what;
        std::function<void(CatalogueFile&, std::int64_t warehouse, std::int64_t item)> use;
        std::string_view refusal;
    } cases[] = {
        {"a sub-warehouse", [](CatalogueFile& f, std::int64_t w, std::int64_t) { addWarehouse(f, {.code = "C", .name = "فرعي", .parent = w}); },
         kWarehouseHasChildren},
        {"a stock move", [](CatalogueFile& f, std::int64_t w, std::int64_t i) { addMove(f, {.date = "2025-01-01", .item = i, .warehouse = w, .in = 1}); },
         kWarehouseHasMoves},
        {"a balance", [](CatalogueFile& f, std::int64_t w, std::int64_t i) { addStock(f, i, w, 3); }, kWarehouseHasStockOrDocuments},
        {"a cost layer",
         [](CatalogueFile& f, std::int64_t w, std::int64_t i) {
             // A cost layer blocks the delete even though no stock balance was added.
             f.db().execute("INSERT INTO cost_layers (item_id, warehouse_id, doc_date) VALUES (?, ?, '2025-01-01')", {i, w});
         },
         kWarehouseHasStockOrDocuments},
        {"a transfer's receiving side",
         [](CatalogueFile& f, std::int64_t w, std::int64_t) {
             // Only the receiving warehouse is filled in, so a search of the sending column alone
             // would not find this transfer.
             f.db().execute("INSERT INTO invoices (doc_no, kind, doc_date, warehouse_to_id) VALUES ('T1', 'transfer', '2025-01-01', ?)", {w});
         },
         kWarehouseHasStockOrDocuments},
        {"a stock take",
         [](CatalogueFile& f, std::int64_t w, std::int64_t) {
             f.db().execute("INSERT INTO stock_takes (doc_no, start_date, warehouse_id) VALUES ('ST1', '2025-01-01', ?)", {w});
         },
         kWarehouseHasStockOrDocuments},
        {"a production order",
         [](CatalogueFile& f, std::int64_t w, std::int64_t) {
             // A production order is tied to the warehouse through its out_warehouse_id column, so
             // that column has to be searched too.
             f.db().execute("INSERT INTO prod_orders (doc_no, doc_date, bom_id, out_warehouse_id) VALUES ('P1', '2025-01-01', 1, ?)", {w});
         },
         kWarehouseHasStockOrDocuments},
        {"a held order",
         [](CatalogueFile& f, std::int64_t w, std::int64_t) {
             // A held order is enough to block the delete, although nothing has been moved or
             // counted yet.
             f.db().execute("INSERT INTO held_orders (warehouse_id, created_at) VALUES (?, 't')", {w});
         },
         kWarehouseHasStockOrDocuments},
        {"a serial number",
         [](CatalogueFile& f, std::int64_t w, std::int64_t i) {
             f.db().execute("INSERT INTO item_serials (item_id, serial, warehouse_id) VALUES (?, 'A1', ?)", {i, w});
         },
         kWarehouseHasStockOrDocuments},
        {"a user's warehouses",
         [](CatalogueFile& f, std::int64_t w, std::int64_t) {
             // The allowed warehouses are stored as text with commas, here "1, 2". The id sits
             // behind a space and is not the first, so the list has to be split and each part read
             // as a number.
             f.db().execute("INSERT INTO users (username, password_hash, allowed_warehouses) VALUES ('u', 'x', ?)",
                            {"1, " + std::to_string(w)});
         },
         kWarehouseAssigned},
        {"the pharmacy's setting",
         [](CatalogueFile& f, std::int64_t w, std::int64_t) {
             // The id is held as the text value of a setting, where no foreign key could protect
             // it.
             f.db().execute("INSERT INTO settings (k, v) VALUES ('clinic.pharmacy_warehouse', ?)", {std::to_string(w)});
         },
         kWarehouseAssigned},
    };
    for (const auto& c : cases) {
        CatalogueFile file;
        // Takes id 1 so that the warehouse under test gets id 2 and the user's list in the table
        // above names two real warehouses.
        addWarehouse(file, {.code = "1", .name = "أ"});
        const std::int64_t w = addWarehouse(file, {.code = "2", .name = "ب"});
        const std::int64_t item = file.addItem("P1", "أرز");
        c.use(file, w, item);
        // Taken after the reference was added, so the comparison covers only what the delete did.
        const std::string before = file.dump();
        WarehouseService service(&file.db(), contextWith(file));
        EXPECT_EQ(service.deleteWarehouse(w), std::optional<std::string>(std::string(c.refusal))) << c.what;
        EXPECT_EQ(file.dump(), before) << c.what;
    }
}

// Each refused warehouse fails one limit only: the second is allowed by id but lies in branch 4,
// and the third has no branch but is not in the allowed set. Both limits must therefore hold
// together.
TEST(WarehouseDelete, AUserChangesOnlyTheWarehousesOfTheirScope) {
    CatalogueFile file;
    const std::int64_t own = addWarehouse(file, {.code = "1", .name = "أ", .branch = 3});
    const std::int64_t otherBranch = addWarehouse(file, {.code = "2", .name = "ب", .branch = 4});
    const std::int64_t notAllowed = addWarehouse(file, {.code = "3", .name = "ج"});
    const std::string before = file.dump();
    WarehouseService service(&file.db(), contextWith(file, {.warehouses = std::set<std::int64_t>{own, otherBranch}, .branch = 3}));
    for (std::int64_t id : {otherBranch, notAllowed}) {
        EXPECT_EQ(service.deleteWarehouse(id), std::optional<std::string>(std::string(kWarehouseOutOfScope)));
        Warehouse w = warehouseFromRow(file.db().query("SELECT * FROM warehouses WHERE id = ?", {id}).front());
        w.name = "تغيير";
        // Out of scope is a returned refusal for the delete but a thrown error for the save.
        EXPECT_THROW(service.saveWarehouse(w), ValidationError);
    }
    EXPECT_EQ(file.dump(), before);
    // The same service deletes the warehouse that meets both limits, so the refusals above were
    // not due to a lack of rights in general.
    EXPECT_EQ(service.deleteWarehouse(own), std::nullopt);
}

TEST(WarehouseDelete, DeletesAWarehouseWithOnlyZeroBalancesTogetherWithThem) {
    CatalogueFile file;
    const std::int64_t w = addWarehouse(file, {.code = "2", .name = "ب"});
    const std::int64_t other = addWarehouse(file, {.code = "3", .name = "ج"});
    const std::int64_t item = file.addItem("P1", "أرز");
    // A quantity of 0.00001 counts as zero, so such a remainder does not block the delete; its row
    // is removed with the warehouse. A real quantity, such as the 3 in the refusal table, does
    // block it.
    addStock(file, item, w, 0.00001, 4);
    addStock(file, item, other, 2, 4);
    file.db().execute("INSERT INTO users (username, password_hash, allowed_warehouses) VALUES ('u', 'x', ?)",
                      {std::to_string(other) + "0"});
    WarehouseService service(&file.db(), contextWith(file));
    EXPECT_EQ(service.deleteWarehouse(w), std::nullopt);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM warehouses WHERE id = ?", {w}), 0);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM stock WHERE warehouse_id = ?", {w}), 0);
    // The balance of the other warehouse is the one row left, so the delete cleared only its own
    // rows.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM stock"), 1);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM audit_log WHERE entity = 'warehouses' AND action = 'delete'"), 1);
}

TEST(WarehouseStockValue, IsReadOnlyForAUserWhoMaySeeCosts) {
    CatalogueFile file;
    const std::int64_t w = addWarehouse(file, {.code = "2", .name = "ب"});
    addStock(file, file.addItem("P1", "أرز"), w, 10, 2.5);
    addStock(file, file.addItem("P2", "سكر"), w, -2, 3);
    WarehouseService withCosts(&file.db(), contextWith(file));
    // A negative balance lowers the value: 10 × 2.5 − 2 × 3 = 19. The fallback of −1 makes an
    // absent value fail the comparison.
    EXPECT_DOUBLE_EQ(withCosts.warehouseStockValue(w).value_or(-1), 19);

    Rights clerk;
    // This user may edit warehouses but has no right to costs, so the two rights are shown to be
    // independent.
    clerk.keys = {"warehouses.view", "warehouses.edit"};
    RecordingGateway recorder(file.db());
    WarehouseService without(&recorder, contextWith(file, clerk));
    EXPECT_EQ(without.warehouseStockValue(w), std::nullopt);
    // The right is checked before the database is asked: the recorder saw no statement at all, so
    // the figure was never read and then hidden.
    EXPECT_TRUE(recorder.statements().empty());
}

TEST(WarehouseService, NeedsAnOpenDatabase) {
    CatalogueFile file;
    // Written as a try block because the message is checked as well as the type. FAIL is reached
    // only when the constructor accepts the null gateway.
    try {
        WarehouseService service(nullptr, contextWith(file));
        FAIL();
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "لا يوجد اتصال بقاعدة البيانات");
    }
}

}  // namespace
}  // namespace tesvar
