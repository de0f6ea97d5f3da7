#pragma once
// The tailor's fabrics as the cashier's line dialog reads them from the company file: the fabric a garment
// consumes, the rows of the fabric chips with their stock, and the fabric search.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "access/context/service_context.h"
#include "accounting/posting/trade_document.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/catalogue/item.h"

namespace tesvar {

class DataGateway;

// A fabric as the line dialog keeps it.
struct LineFabric {
    std::int64_t id = 0;
    std::string name, unit;
    double metresPerGarment = 0;
    bool operator==(const LineFabric&) const = default;
};

// One row of the fabric dialog's chips.
struct FabricOption {
    double avail = 0;
    std::int64_t id = 0;
    std::string name, unit;
    bool operator==(const FabricOption&) const = default;
};

// The fabric rows of the dialog: id, name, first unit and the stock in the warehouse (all warehouses
// without one), ordered by name.
std::vector<FabricOption> loadFabricOptions(DataGateway& db, const std::vector<std::int64_t>& ids,
                                            std::optional<std::int64_t> warehouse);
// The line's fabric with tailor.fabric on: the line's own consumption item and quantity, else the item
// card's; none without one, or when it is the line's own item.
std::optional<LineFabric> loadLineFabric(DataGateway& db, const LedgerSettings& settings, const DocumentLine& line);
// The fabric's name and first unit; none when the item is gone.
std::optional<LineFabric> loadFabricItem(DataGateway& db, std::int64_t id);
// The items the fabric search offers: stocked items that consume nothing themselves.
std::vector<Item> searchFabricItems(DataGateway& db, const InventoryContext& context, const std::string& text);

}  // namespace tesvar
