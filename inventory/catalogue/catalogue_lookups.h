#pragma once
// The item groups and the units of measure: their reads (lists, the group tree, the active unit names, the
// units' Latin names) and their writes (group codes, save, delete; unit insert, update, stop, delete).
// Writes re-test "items.edit" and leave an audit row; a refused delete changes nothing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/parent_tree.h"
#include "database/gateway/sql_value.h"
#include "database/schema/statement_builders.h"
#include "inventory/catalogue/inventory_context.h"

namespace tesvar {

class DataGateway;

struct PaletteColour {
    std::string_view key;
    std::string_view name;  // Arabic
    int red, green, blue;
};
// The twelve colours a group may carry, in the editor's order.
const std::vector<PaletteColour>& itemGroupPalette();
// True when the trimmed key (none counts as "") is one of the palette's keys.
bool hasPaletteColour(const std::optional<std::string>& key);

class ItemCatalogLookups {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" for a null gateway.
    ItemCatalogLookups(DataGateway* gateway, InventoryContext context);

    // Groups.
    Rows listItemGroups();
    // One node per group (record: its Row), linked under their parents and sorted by code.
    ParentTree loadGroupTree();
    std::optional<Row> itemGroupById(std::int64_t id);
    std::string nextItemGroupCode(std::optional<std::int64_t> parentId);
    // Updates the row of the map's id, or inserts the map's columns when it has none (or 0); a new group with
    // a blank or missing code gets nextItemGroupCode inside the save. Returns the id.
    std::int64_t saveItemGroup(ValueMap row);
    std::optional<std::string> deleteItemGroup(std::int64_t id);

    // Units.
    Rows listUnits();
    std::vector<std::string> listActiveUnitNames();
    std::map<std::string, std::string> loadUnitTranslations();
    std::int64_t insertUnit(const std::string& name, const std::optional<std::string>& nameLat);
    void updateUnit(std::int64_t id, const std::string& name, const std::optional<std::string>& nameLat);
    void setUnitActive(std::int64_t id, bool active);
    std::optional<std::string> deleteUnit(std::int64_t id);

private:
    void requireEditRight() const;
    DataGateway& db_;
    InventoryContext context_;
};

}  // namespace tesvar
