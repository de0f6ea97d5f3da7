#pragma once
// Small helpers of the warehouse, balance and stock card tests over the catalogue's company file: a context
// with exactly the rights a test names, and one-line writers of warehouses, stock rows and moves.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "inventory/catalogue/inventory_context.h"
#include "inventory/tests/catalogue_fixture.h"

namespace tesvar::testing {

struct Rights {
    std::set<std::string> keys = {"warehouses.view", "warehouses.edit", "items.view", "items.edit", "cost.view"};
    IdScope warehouses = std::nullopt;
    std::optional<std::int64_t> branch = std::nullopt;
};

// The file's context (its audit writer keeps rows in the file) with only the given rights and scopes.
InventoryContext contextWith(CatalogueFile& file, const Rights& rights = {});

struct WarehouseRow {
    std::string code;
    std::string name;
    std::string type = "normal";
    bool active = true;
    std::optional<std::int64_t> parent = std::nullopt;
    std::optional<std::int64_t> branch = std::nullopt;
};
std::int64_t addWarehouse(CatalogueFile& file, const WarehouseRow& row);
void addStock(CatalogueFile& file, std::int64_t item, std::int64_t warehouse, double qty, double avgCost = 0);

struct MoveRow {
    std::string date;
    std::int64_t item = 0;
    std::int64_t warehouse = 0;
    double in = 0;
    double out = 0;
    std::string type = "purchase";
    std::int64_t docId = 0;
    double unitCost = 0;
    std::optional<std::int64_t> lineNo = std::nullopt;
};
std::int64_t addMove(CatalogueFile& file, const MoveRow& row);

}  // namespace tesvar::testing
