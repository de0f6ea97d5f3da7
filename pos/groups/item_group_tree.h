#pragma once
// The item group tree that a selling screen keeps for its tiles: every group by id, the sub-groups of each
// group, the groups offered as chips (those holding an item shown in the point of sale, at any depth) and
// the chosen group; the twelve group colours, and the filter of the tiles.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "inventory/catalogue/item.h"

namespace tesvar {

class DataGateway;

struct GroupColor {
    std::string name;    // "red" … "olive"
    std::string hex;     // "#C0392B"
    std::string arabic;  // "أحمر"
};
// The twelve colours, in their fixed order.
const std::vector<GroupColor>& itemGroupColors();

struct ItemGroupTree {
    std::map<std::int64_t, std::vector<std::int64_t>> childrenByParent;
    std::vector<Row> offeredGroups;
    std::map<std::int64_t, Row> groupsById;
    std::optional<std::int64_t> selectedGroup;
};

// Fills the tree from the group rows (all groups, by code) for the items.
void fillGroupTree(ItemGroupTree& tree, const Rows& groupRows, const std::vector<Item>& items);
// "SELECT * FROM item_groups ORDER BY code", then fillGroupTree.
void loadGroupTree(ItemGroupTree& tree, DataGateway& gateway, const std::vector<Item>& items);

std::set<std::int64_t> descendantGroupIds(const ItemGroupTree& tree, std::int64_t groupId);
int countPosItems(const ItemGroupTree& tree, const std::vector<Item>& items, std::optional<std::int64_t> groupId);
// The hex of a colour name after trimming (exact lower case); empty (transparent) for an unknown name.
std::string groupColorByName(std::string_view name);
// Entry |id| mod 12 of the colours.
const GroupColor& fallbackGroupColor(std::int64_t groupId);
// The group's colour name, else its nearest ancestor's within 12 groups, else the fallback; none without id.
std::optional<GroupColor> itemGroupColor(const ItemGroupTree& tree, std::optional<std::int64_t> groupId);
std::vector<Item> filterGridItems(const ItemGroupTree& tree, const std::vector<Item>& items, std::string_view search);

}  // namespace tesvar
