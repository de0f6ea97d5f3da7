#pragma once
// WarehouseService: lists the warehouses within the signed-in user's warehouse and branch scope, arranges
// them as a tree, saves and deletes them. Synchronous; every call reads the database.
//
// Rights: saving and deleting re-test "warehouses.edit" themselves, and change only a warehouse within the
// user's warehouses and branch; the stock value of a warehouse is read only for a user who may see costs
// ("cost.view").
// References: a warehouse is deleted only while nothing names it — no sub-warehouse, move, balance, cost
// layer, document, stock take, production order, held order, serial number, user or setting. The checks
// and the delete run in one transaction, so nothing can start using the warehouse in between.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/parent_tree.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/warehouses/warehouse.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kNoWarehousesEditRight = "لا تملك صلاحية تعديل المستودعات";
inline constexpr std::string_view kWarehouseOutOfScope = "المستودع ليس من مستودعاتك";
inline constexpr std::string_view kWarehouseHasChildren = "لا يمكن الحذف: للمستودع مستودعات فرعية";
inline constexpr std::string_view kWarehouseHasMoves = "لا يمكن الحذف: على المستودع حركة";
inline constexpr std::string_view kWarehouseHasStockOrDocuments = "لا يمكن الحذف: للمستودع أرصدة أو مستندات";
inline constexpr std::string_view kWarehouseAssigned =
    "لا يمكن الحذف: المستودع مُسنَد إلى مستخدمين أو إعدادات — أزله منها أولاً";

// The user's warehouse scope and branch scope together (the branch of a non-administrator bound to one).
DataScopes warehouseScopes(const InventoryContext& context);

class WarehouseService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" for a null gateway.
    WarehouseService(DataGateway* gateway, InventoryContext context);

    // "SELECT * FROM warehouses WHERE 1 = 1", active ones only unless told otherwise, within the user's
    // warehouses and branch when scoped, by code.
    std::vector<Warehouse> listWarehouses(bool activeOnly = true, bool scoped = true);
    // Every warehouse the user may see, active or not, linked under its parent (record: the Warehouse); a
    // warehouse whose parent lies outside the scope is a root.
    ParentTree warehouseTree();
    // Updates a stored warehouse or inserts a new one; returns its id and stores it in the record.
    std::int64_t saveWarehouse(Warehouse& warehouse);
    // None when deleted, else the refusal text. Zero balance rows of the warehouse go with it.
    std::optional<std::string> deleteWarehouse(std::int64_t id);
    // Σ qty × avg_cost of the warehouse's stock rows; none without "cost.view" (nothing is read then).
    std::optional<double> warehouseStockValue(std::int64_t id);

    const InventoryContext& context() const { return context_; }

private:
    void requireEditRight() const;
    bool withinScope(std::int64_t id);
    DataGateway& db_;
    InventoryContext context_;
};

}  // namespace tesvar
