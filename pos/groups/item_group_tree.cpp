/*
 * Turns the flat group rows and the item list into the tree behind the selling screen's tiles,
 * then answers which groups to offer, how many items a group covers, what colour it gets and which
 * tiles pass the filter. fillGroupTree has to run first, since the other tree functions read the
 * maps it fills; loadGroupTree does the same from the database. Questions about coverage walk down
 * through the children, while the colour walks up through the parents. Filling leaves the selected
 * group alone, so a choice survives a reload.
 */
#include "pos/groups/item_group_tree.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// Going through the text gives an id stored as text and one stored as a number the same key, so
// parents and children still meet.
std::int64_t looseId(const Value& v) { return toIntOrZero(v.toText()); }

std::string trimmedText(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

// Works byte by byte. In the default C locale only A to Z change, so Arabic text passes through
// untouched and is compared as it is written.
std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The match is exact, so callers trim first. The pointer leads into the static colour list and
// stays valid; null means the name is unknown or empty.
const GroupColor* colorNamed(std::string_view name) {
    for (const GroupColor& c : itemGroupColors())
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace

const std::vector<GroupColor>& itemGroupColors() {
    // Built on first use and kept for the whole run. The order is part of the result, because
    // fallbackGroupColor picks by position: inserting an entry would change the colours of groups
    // that have none of their own.
    static const std::vector<GroupColor> colors{
        {"red", "#C0392B", "أحمر"},       {"orange", "#D35400", "برتقالي"}, {"amber", "#9A7B0A", "عنبري"},
        {"green", "#1B6E4B", "أخضر"},     {"teal", "#11726B", "أزرق مخضرّ"}, {"blue", "#1D5FA8", "أزرق"},
        {"indigo", "#3F4A8A", "نيليّ"},    {"purple", "#6B3FA0", "بنفسجي"},  {"pink", "#A83263", "وردي"},
        {"brown", "#6D4C33", "بنّي"},      {"slate", "#445560", "رصاصي"},    {"olive", "#5A6B22", "زيتوني"},
    };
    return colors;
}

void fillGroupTree(ItemGroupTree& tree, const Rows& rows, const std::vector<Item>& items) {
    tree.childrenByParent.clear();
    tree.groupsById.clear();
    tree.offeredGroups.clear();
    // The first pass must finish before any group is judged, since rows come by code and a
    // sub-group may stand before or after its parent.
    for (const Row& r : rows) {
        const std::int64_t id = looseId(r["id"]);
        tree.groupsById.insert_or_assign(id, r);
        // A group without a parent is entered under no key, so it is reached only through
        // groupsById or its own id.
        if (!r["parent_id"].isNull()) tree.childrenByParent[looseId(r["parent_id"])].push_back(id);
    }
    // Only items shown in the point of sale count here; a group holding nothing but hidden items
    // gets no chip.
    std::set<std::int64_t> used;
    for (const Item& item : items)
        if (item.show_in_pos && item.group_id) used.insert(*item.group_id);
    for (const Row& r : rows) {
        const std::int64_t id = looseId(r["id"]);
        bool offered = used.count(id) > 0;
        // A group without items of its own is offered when a group below it has some. With one
        // shown item in group 2 under group 1, the used set is {2}, and group 1 is offered through
        // its descendant.
        if (!offered)
            for (std::int64_t d : descendantGroupIds(tree, id))
                if (used.count(d)) {
                    offered = true;
                    break;
                }
        if (offered) tree.offeredGroups.push_back(r);
    }
}

void loadGroupTree(ItemGroupTree& tree, DataGateway& gateway, const std::vector<Item>& items) {
    fillGroupTree(tree, gateway.query("SELECT * FROM item_groups ORDER BY code"), items);
}

// Walks down with a stack and returns every group below the given one, without the group itself;
// callers that want it add it. A child is followed only when it is new to the set, so a loop in
// the parents ends: with 1 over 2, 2 over 3 and 3 over 1, starting at 1 gives {2, 3}.
std::set<std::int64_t> descendantGroupIds(const ItemGroupTree& tree, std::int64_t groupId) {
    std::set<std::int64_t> out;
    std::vector<std::int64_t> stack{groupId};
    while (!stack.empty()) {
        const std::int64_t g = stack.back();
        stack.pop_back();
        const auto it = tree.childrenByParent.find(g);
        if (it == tree.childrenByParent.end()) continue;
        for (std::int64_t child : it->second)
            if (child != groupId && out.insert(child).second) stack.push_back(child);
    }
    return out;
}

// Without a group, every shown item counts, including those that belong to no group. With one,
// items of its sub-groups count too and items without a group do not.
int countPosItems(const ItemGroupTree& tree, const std::vector<Item>& items, std::optional<std::int64_t> groupId) {
    std::set<std::int64_t> groups;
    if (groupId) {
        groups = descendantGroupIds(tree, *groupId);
        groups.insert(*groupId);
    }
    int n = 0;
    for (const Item& item : items) {
        if (!item.show_in_pos) continue;
        if (groupId && (!item.group_id || !groups.count(*item.group_id))) continue;
        ++n;
    }
    return n;
}

std::string groupColorByName(std::string_view name) {
    const GroupColor* c = colorNamed(trimmedText(name));
    return c ? c->hex : std::string();
}

const GroupColor& fallbackGroupColor(std::int64_t groupId) {
    const auto& colors = itemGroupColors();
    const std::int64_t n = static_cast<std::int64_t>(colors.size());
    // The absolute value keeps the index in range, since the remainder of a negative number is
    // negative in C++. Id 13 and id -13 both give 1, the orange entry.
    return colors[static_cast<std::size_t>(std::llabs(groupId) % n)];
}

std::optional<GroupColor> itemGroupColor(const ItemGroupTree& tree, std::optional<std::int64_t> groupId) {
    if (!groupId) return std::nullopt;
    // Taken from the group asked about and not from the ancestor where the walk ends, so sibling
    // groups under an uncoloured parent can still differ.
    const GroupColor fallback = fallbackGroupColor(*groupId);
    std::int64_t current = *groupId;
    // The bound also ends the walk when the parents form a loop.
    for (int looked = 0; looked < 12; ++looked) {
        const auto it = tree.groupsById.find(current);
        if (it == tree.groupsById.end()) return fallback;
        const Value& color = it->second["color"];
        // A missing, blank or unknown colour name counts as no colour, and the search goes on with
        // the parent.
        if (const GroupColor* c = colorNamed(trimmedText(color.isNull() ? "" : color.toText()))) return *c;
        const Value& parent = it->second["parent_id"];
        if (parent.isNull()) return fallback;
        current = looseId(parent);
    }
    return fallback;
}

// An item must be shown, lie in the selected group or below it, and contain the search text. An
// empty search lets every item through that passes the first two.
std::vector<Item> filterGridItems(const ItemGroupTree& tree, const std::vector<Item>& items, std::string_view search) {
    const std::string query = lowered(trimmedText(search));
    std::set<std::int64_t> groups;
    if (tree.selectedGroup) {
        groups = descendantGroupIds(tree, *tree.selectedGroup);
        groups.insert(*tree.selectedGroup);
    }
    // Matches anywhere in the field, not just at its start; the query was lowered once above the
    // loop.
    const auto has = [&query](std::string_view field) { return lowered(field).find(query) != std::string::npos; };
    std::vector<Item> out;
    for (const Item& item : items) {
        if (!item.show_in_pos) continue;
        if (tree.selectedGroup && (!item.group_id || !groups.count(*item.group_id))) continue;
        bool match = query.empty() || has(item.name) || has(item.name_lat.value_or("")) || has(item.code);
        // The six barcodes are looked at only while nothing else has matched, and the loop stops
        // at the first hit.
        for (int u = 1; !match && u <= 6; ++u) {
            const auto& b = item.barcode(u);
            if (b && !b->empty() && has(*b)) match = true;
        }
        if (match) out.push_back(item);
    }
    return out;
}

}  // namespace tesvar
