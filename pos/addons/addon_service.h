#pragma once
// The add-ons of items: groups of extras (a sauce, extra cheese, a side) linked to single items or to item
// groups, and AddonService, the one reader and writer of the three add-on tables. The cashier, the restaurant
// order and the add-ons management screen all go through it, so what the management screen sets up is what
// every selling screen offers.
//
// A link to an item group covers the items of that group and of all its sub-groups at any depth; the walk up
// the parent map stops at the first id it meets twice, so a loop in item_groups.parent_id never hangs a sale.
// No statement binds more than kAddonIdChunk ids. Failing statements reach the caller as the gateway's
// DbException; only deleteAddonGroup is all or nothing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

// One extra of a group, priced per unit of the item it is sold with (0: free).
struct Addon {
    std::int64_t id = 0;  // 0 before the first save
    std::int64_t groupId = 0;
    std::string name;
    double price = 0;
    std::optional<std::int64_t> itemId;  // a catalogue item the add-on stands for; kept as it was read
    bool isActive = true;
    bool operator==(const Addon&) const = default;
};

struct AddonGroup {
    std::int64_t id = 0;  // 0 before the first save
    std::string name;
    bool isMulti = true;      // several add-ons of the group for one portion
    bool isRequired = false;  // the item is not sold before a choice in this group
    bool isActive = true;
    std::vector<Addon> addons;  // empty when built from a row; filled by attachAddons
    bool operator==(const AddonGroup&) const = default;
};

AddonGroup addonGroupFromRow(const Row& row);
Addon addonFromRow(const Row& row);

// One row of a group's links with the names of what it links (empty when that no longer exists).
struct AddonLink {
    std::int64_t id = 0;
    std::int64_t groupId = 0;
    std::optional<std::int64_t> itemId;
    std::optional<std::int64_t> itemGroupId;
    std::string itemName;
    std::string groupName;
};

// Item group id → its parent (none at the top).
using GroupParentMap = std::map<std::int64_t, std::optional<std::int64_t>>;

// The start id, its parent, grandparent and so on; none and 0 end the walk, and so does the first id met a
// second time. The one walk up a parent map, for the add-on look-ups and the kitchen's section routing.
std::vector<std::int64_t> ancestorIdChain(std::optional<std::int64_t> start, const GroupParentMap& parents);

inline constexpr std::size_t kAddonIdChunk = 400;

class AddonService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" for a null gateway.
    explicit AddonService(DataGateway* gateway);

    // Every group by ascending id, each with all its add-ons (active or not).
    std::vector<AddonGroup> loadAddonGroups() const;
    // Replaces the add-ons of every given group (ascending add-on id); one statement per kAddonIdChunk
    // distinct group ids.
    void attachAddons(std::vector<AddonGroup>& groups, bool onlyActive = true) const;
    // Group id → number of its links; groups without links are absent.
    std::map<std::int64_t, int> countAddonLinks() const;
    std::vector<AddonLink> loadAddonLinks(std::int64_t groupId) const;
    GroupParentMap loadItemGroupParents() const;

    // The active groups that apply to the item (linked to it or to its group or an ancestor of it),
    // ascending id, each once, with their active add-ons.
    std::vector<AddonGroup> addonGroupsForItem(std::int64_t itemId, std::optional<std::int64_t> itemGroupId) const;
    // The same for many items at once: an entry for every distinct id (possibly empty). The links to item
    // groups are read once per call and the parents only when such a link exists; the add-ons of all groups
    // found come in one pass.
    std::map<std::int64_t, std::vector<AddonGroup>> addonGroupsForItems(const std::vector<std::int64_t>& itemIds) const;

    // Exactly one of itemId and itemGroupId. False (and nothing written) when the link exists already.
    bool addAddonLink(std::int64_t groupId, std::optional<std::int64_t> itemId, std::optional<std::int64_t> itemGroupId) const;
    // Inserts a group or add-on with id 0, else updates the row with its id; every column as the record
    // holds it (the item link and the active flag too). Returns the id.
    std::int64_t saveAddonGroup(const AddonGroup& group) const;
    std::int64_t saveAddon(const Addon& addon) const;
    void deleteAddonLink(std::int64_t linkId) const;
    void deleteAddon(std::int64_t addonId) const;
    // The group, its add-ons and its links in one batch; audited "addon_group_delete" with the group's name.
    void deleteAddonGroup(std::int64_t groupId) const;

    DataGateway& gateway() const { return *gateway_; }

private:
    DataGateway* gateway_;
};

}  // namespace tesvar
