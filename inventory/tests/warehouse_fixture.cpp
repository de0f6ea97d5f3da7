/*
 * Builds contexts and writes rows straight into a test's company file with plain SQL, past the
 * services and their checks. The rows are independent of one another: adding a move does not touch
 * the stock row, so a test that needs both must write both.
 */
#include "inventory/tests/warehouse_fixture.h"

namespace tesvar::testing {

InventoryContext contextWith(CatalogueFile& file, const Rights& rights) {
    InventoryContext context = file.context();
    // The keys are copied into the lambda because rights may be a temporary, as the default
    // argument is, and the context outlives it.
    context.ledger.hasPermission = [keys = rights.keys](std::string_view key) { return keys.count(std::string(key)) > 0; };
    context.warehouses = rights.warehouses;
    context.ledger.scopes.scopedBranchId = rights.branch;
    return context;
}

std::int64_t addWarehouse(CatalogueFile& file, const WarehouseRow& w) {
    return file.db().execute(
        "INSERT INTO warehouses (code, name, wh_type, is_active, parent_id, branch_id) VALUES (?, ?, ?, ?, ?, ?)",
        {w.code, w.name, w.type, w.active ? 1 : 0, w.parent ? Value(*w.parent) : Value(), w.branch ? Value(*w.branch) : Value()});
}

void addStock(CatalogueFile& file, std::int64_t item, std::int64_t warehouse, double qty, double avgCost) {
    file.db().execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, ?, ?, ?)",
                      {item, warehouse, qty, avgCost});
}

std::int64_t addMove(CatalogueFile& file, const MoveRow& m) {
    return file.db().execute(
        "INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, qty_out, unit_cost, line_no) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {m.type, m.docId, m.date, m.item, m.warehouse, m.in, m.out, m.unitCost, m.lineNo ? Value(*m.lineNo) : Value()});
}

}  // namespace tesvar::testing
