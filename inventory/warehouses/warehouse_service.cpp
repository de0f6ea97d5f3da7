/*
 * Reads, saves and deletes warehouses, with the user's rights and scope applied here and not left
 * to the caller. Scope reaches the SQL as clauses built from warehouseScopes and appended to the
 * WHERE, both for the list and for the test before a change. A broken right or scope on saving
 * throws ValidationError, while a delete blocked by scope or by references returns its text.
 * Successful changes are written to the audit log after the database work is done.
 */
#include "inventory/warehouses/warehouse_service.h"

#include "access/permissions/permission_check.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// A balance this small is what rounding leaves of a quantity that went out again.
constexpr double kNoQuantity = 0.0001;

// Every place outside stock moves that names a warehouse, as one query giving 1 when any does.
constexpr const char* kDocumentsOrBalances =
    "SELECT EXISTS (SELECT 1 FROM stock WHERE warehouse_id = ? AND ABS(qty) > ?) "
    "OR EXISTS (SELECT 1 FROM cost_layers WHERE warehouse_id = ?) "
    "OR EXISTS (SELECT 1 FROM invoices WHERE warehouse_id = ? OR warehouse_to_id = ?) "
    "OR EXISTS (SELECT 1 FROM held_orders WHERE warehouse_id = ?) "
    "OR EXISTS (SELECT 1 FROM stock_takes WHERE warehouse_id = ?) "
    "OR EXISTS (SELECT 1 FROM prod_orders WHERE raw_warehouse_id = ? OR out_warehouse_id = ?) "
    "OR EXISTS (SELECT 1 FROM item_serials WHERE warehouse_id = ?)";

// Tells whether a user's allowed list or a setting names the warehouse. These are ids inside text,
// so the lists are parsed and compared as numbers: looking for 1 does not match a list holding 12.
bool namedByUsersOrSettings(DataGateway& db, std::int64_t id) {
    for (const Row& row : db.query("SELECT allowed_warehouses FROM users WHERE TRIM(allowed_warehouses) <> ''")) {
        const IdScope allowed = parseIdSet(row.text("allowed_warehouses"));
        // A list that parses to no set is passed over, since it names no particular warehouse.
        if (allowed && allowed->count(id)) return true;
    }
    // Settings that choose a warehouse (the pharmacy's, for one) keep its id as text.
    return queryInt(db,
                    "SELECT COUNT(*) FROM settings WHERE (k LIKE '%warehouse' OR k LIKE '%warehouse_id') AND TRIM(v) = ?",
                    {std::to_string(id)}) > 0;
}

}  // namespace

DataScopes warehouseScopes(const InventoryContext& context) {
    DataScopes scopes;
    scopes.warehouses = context.warehouses;
    scopes.branchId = context.ledger.scopes.scopedBranchId;
    return scopes;
}

// db_ is a reference and cannot be bound to null, so the pointer is tested inside the initializer,
// before any member is set.
WarehouseService::WarehouseService(DataGateway* gateway, InventoryContext context)
    : db_([gateway]() -> DataGateway& {
          if (!gateway) throw DbException(kNoDatabaseMessage);
          return *gateway;
      }()),
      context_(std::move(context)) {}

void WarehouseService::requireEditRight() const {
    if (!context_.allowed("warehouses.edit")) throw ValidationError(std::string(kNoWarehousesEditRight));
}

// Counts the row under the scope clauses. An id that does not exist counts 0 as well, so a
// warehouse already deleted is answered in the same way as one outside the scope.
bool WarehouseService::withinScope(std::int64_t id) {
    const DataScopes scopes = warehouseScopes(context_);
    return queryInt(db_, "SELECT COUNT(*) FROM warehouses WHERE id = ?" + allowedWarehousesClause(scopes, "id") +
                             currentBranchClause(scopes, "branch_id"),
                    {id}) > 0;
}

std::vector<Warehouse> WarehouseService::listWarehouses(bool activeOnly, bool scoped) {
    // The condition that is always true lets each filter below be appended as a further AND,
    // whichever of them apply.
    std::string sql = "SELECT * FROM warehouses WHERE 1 = 1";
    if (activeOnly) sql += " AND is_active = 1";
    if (scoped) {
        const DataScopes scopes = warehouseScopes(context_);
        sql += allowedWarehousesClause(scopes, "id");
        sql += currentBranchClause(scopes, "branch_id");
    }
    sql += " ORDER BY code";
    std::vector<Warehouse> out;
    for (const Row& row : db_.query(sql)) out.push_back(warehouseFromRow(row));
    return out;
}

ParentTree WarehouseService::warehouseTree() {
    std::vector<ParentTreeNode> nodes;
    // Inactive warehouses are included, so an active child of an inactive parent still finds its
    // parent in the tree.
    for (Warehouse& w : listWarehouses(false, true)) {
        ParentTreeNode node;
        node.id = w.id.value_or(0);
        node.code = w.code;
        node.name = w.name;
        node.parentId = w.parent_id;
        // The move comes last because code, name and parent id are copied out of w first.
        node.record = std::move(w);
        nodes.push_back(std::move(node));
    }
    return buildParentTree(std::move(nodes));
}

std::int64_t WarehouseService::saveWarehouse(Warehouse& warehouse) {
    requireEditRight();
    // Decided before the save, because storing the new id below makes isStored() true and the
    // audit would then say "update" for an insert. An id of 0 counts as new.
    const bool isNew = !warehouse.isStored();
    if (!isNew && !withinScope(*warehouse.id)) throw ValidationError(std::string(kWarehouseOutOfScope));
    const std::int64_t id = saveRowById(db_, "warehouses", warehouse.id, warehouseToRow(warehouse));
    warehouse.id = id;
    context_.ledger.writeAudit(isNew ? "create" : "update", "warehouses", id, warehouse.code + " " + warehouse.name);
    return id;
}

// The tests run in order and the first that applies gives the refusal. With a refusal set, the
// lambda returns before the delete and the transaction ends without changing anything. An
// exception from the transaction leaves the function before the audit line, so a failed delete is
// not logged as done.
std::optional<std::string> WarehouseService::deleteWarehouse(std::int64_t id) {
    requireEditRight();
    std::optional<std::string> refusal;
    std::string name;
    db_.transaction([&] {
        if (!withinScope(id)) {
            refusal = std::string(kWarehouseOutOfScope);
        } else if (queryInt(db_, "SELECT COUNT(*) FROM warehouses WHERE parent_id = ?", {id}) > 0) {
            refusal = std::string(kWarehouseHasChildren);
        } else if (queryInt(db_, "SELECT COUNT(*) FROM stock_moves WHERE warehouse_id = ?", {id}) > 0) {
            // The values follow the placeholders in order: the stock test takes the id and then
            // the tolerance, and the remaining eight are all the id. A new table in the query
            // needs its value added at the same position here.
            refusal = std::string(kWarehouseHasMoves);
        } else if (queryInt(db_, kDocumentsOrBalances, {id, kNoQuantity, id, id, id, id, id, id, id, id}) > 0) {
            refusal = std::string(kWarehouseHasStockOrDocuments);
        } else if (namedByUsersOrSettings(db_, id)) {
            refusal = std::string(kWarehouseAssigned);
        }
        if (refusal) return;
        // The name is read before the delete, as the audit entry needs it once the row is gone.
        if (const auto v = queryScalar(db_, "SELECT name FROM warehouses WHERE id = ?", {id})) name = v->toText();
        // Any stock rows left here hold at most 0.0001 either way, since a larger balance was
        // refused above. They go before the warehouse they refer to.
        db_.batch({SqlStatement("DELETE FROM stock WHERE warehouse_id = ?", {id}),
                   SqlStatement("DELETE FROM warehouses WHERE id = ?", {id})});
    });
    if (!refusal) context_.ledger.writeAudit("delete", "warehouses", id, name);
    return refusal;
}

std::optional<double> WarehouseService::warehouseStockValue(std::int64_t id) {
    if (!context_.allowed("cost.view")) return std::nullopt;
    // Rows of 10 at 2.5 and 4 at 3 give 37. A warehouse without stock rows gives 0, which keeps it
    // apart from none, the answer for a missing right.
    return queryDouble(db_, "SELECT COALESCE(SUM(qty * avg_cost),0) FROM stock WHERE warehouse_id = ?", {id});
}

}  // namespace tesvar
