#pragma once
// The permission catalogue: every permission key with its Arabic label and group, in catalogue order.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

// One entry of the catalogue; a constant, never stored.
struct PermissionDef {
    std::string_view key;    // dotted lower-case key, such as "inv.sale.edit"
    std::string_view label;  // Arabic text shown beside the key in the users and roles screens
    std::string_view group;  // Arabic title of the group the screens list the key under
};

// The whole catalogue in order. A group may come back later in the list; it continues under the same title.
std::span<const PermissionDef> permissionCatalogue();

// Every key of the catalogue, in catalogue order: the permission set of an administrator.
const std::vector<std::string>& allPermissionKeys();

// The catalogue entry of a key, or nullptr when the key is not in the catalogue.
const PermissionDef* findPermission(std::string_view key);

// The group titles in the order of their first entry, as the users and roles screens list them.
const std::vector<std::string_view>& permissionGroups();

// The reports that show cost and profit: a user needs "cost.view" besides the report's own key to open one.
const std::vector<std::string>& profitReportKeys();

}  // namespace tesvar
