/*
 * Reads and writes add-on groups, their add-ons and their links through the gateway, turning rows
 * into records and records into statements. A look-up for a sale runs in two steps: it finds the
 * active groups linked to the item or to an item group above it, then attachAddons fills in their
 * add-ons. The walk up the item groups happens in memory over a parent map, not in SQL. The
 * service keeps no data besides the gateway pointer, which it does not own, so the gateway must
 * outlive it.
 */
#include "pos/addons/addon_service.h"

#include <algorithm>
#include <set>

#include "access/audit/audit_log.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"

namespace tesvar {
namespace {

// The marks of an IN list: 3 gives "?,?,?". Callers pass at least 1, since 0 would leave the
// brackets empty.
std::string addonPlaceholderList(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
    return s;
}

// NULL and an empty text both read as no id. A stored 0 stays an id of 0, which ancestorIdChain
// then treats as the end of a walk.
std::optional<std::int64_t> addonOptionalId(const Value& v) {
    if (v.isNull()) return std::nullopt;
    if (v.isText() && v.textValue().empty()) return std::nullopt;
    return toIntOrZero(v);
}

// The ids in the order they first occur, each once.
std::vector<std::int64_t> addonDistinctIds(const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> out;
    // The set only tells whether an id was met before; the vector keeps the order, so 7, 3, 7
    // gives 7, 3.
    std::set<std::int64_t> seen;
    for (const auto id : ids)
        if (seen.insert(id).second) out.push_back(id);
    return out;
}

// Ends in AND, so a condition must be appended. A group comes back once for each matching link,
// and the link's two targets get names of their own to stay apart from the columns of g.
const char* const kLinkedGroupsSelect =
    "SELECT g.*, l.item_id AS link_item, l.item_group_id AS link_group FROM addon_groups g "
    "JOIN addon_links l ON l.group_id = g.id WHERE g.is_active = 1 AND ";

}  // namespace

// Reads by column name, so it also takes the joined rows of addonGroupsForItems, which carry the
// link columns besides.
AddonGroup addonGroupFromRow(const Row& row) {
    AddonGroup g;
    g.id = row.integer("id");
    g.name = row.text("name");
    g.isMulti = toBoolOrFalse(row["is_multi"]);
    g.isRequired = toBoolOrFalse(row["is_required"]);
    g.isActive = toBoolOrFalse(row["is_active"]);
    return g;
}

Addon addonFromRow(const Row& row) {
    Addon a;
    a.id = row.integer("id");
    a.groupId = row.integer("group_id");
    a.name = row.text("name");
    a.price = row.number("price");
    a.itemId = addonOptionalId(row["item_id"]);
    a.isActive = toBoolOrFalse(row["is_active"]);
    return a;
}

std::vector<std::int64_t> ancestorIdChain(std::optional<std::int64_t> start, const GroupParentMap& parents) {
    std::vector<std::int64_t> chain;
    std::set<std::int64_t> seen;
    std::optional<std::int64_t> at = start;
    // The order of the tests matters: the id is read only when there is one, and the insert comes
    // last. With parents 5 → 2 and 2 → 5, a start of 5 gives 5, 2 and stops when 5 cannot be
    // inserted again.
    while (at && *at != 0 && seen.insert(*at).second) {
        chain.push_back(*at);
        const auto it = parents.find(*at);
        // An id unknown to the map is already in the chain and merely ends it, so links to that
        // very group still match.
        at = it == parents.end() ? std::nullopt : it->second;
    }
    return chain;
}

// Refusing a null gateway here lets the other methods use the pointer without testing it.
AddonService::AddonService(DataGateway* gateway) : gateway_(gateway) {
    if (!gateway_) throw DbException(kNoDatabaseMessage);
}

std::vector<AddonGroup> AddonService::loadAddonGroups() const {
    std::vector<AddonGroup> groups;
    for (const Row& row : gateway_->query("SELECT * FROM addon_groups ORDER BY id")) groups.push_back(addonGroupFromRow(row));
    // False keeps the inactive add-ons, unlike the look-ups for a sale below.
    attachAddons(groups, false);
    return groups;
}

// Reads the add-ons of all groups into a map by group id, then hands them out. The lists are
// cleared first, so a group without matching add-ons ends up empty instead of keeping old ones.
// With no groups, no query runs.
void AddonService::attachAddons(std::vector<AddonGroup>& groups, bool onlyActive) const {
    std::vector<std::int64_t> ids;
    for (AddonGroup& g : groups) {
        g.addons.clear();
        ids.push_back(g.id);
    }
    ids = addonDistinctIds(ids);
    std::map<std::int64_t, std::vector<Addon>> byGroup;
    // With a chunk of 400, 900 distinct ids take three statements of 400, 400 and 100 ids.
    for (std::size_t from = 0; from < ids.size(); from += kAddonIdChunk) {
        const std::size_t n = std::min(kAddonIdChunk, ids.size() - from);
        std::string sql = "SELECT * FROM addons WHERE group_id IN (" + addonPlaceholderList(n) + ")";
        if (onlyActive) sql += " AND is_active = 1";
        sql += " ORDER BY id";
        const Args args(ids.begin() + static_cast<std::ptrdiff_t>(from), ids.begin() + static_cast<std::ptrdiff_t>(from + n));
        for (const Row& row : gateway_->query(sql, args)) {
            Addon a = addonFromRow(row);
            byGroup[a.groupId].push_back(std::move(a));
        }
    }
    for (AddonGroup& g : groups) {
        if (const auto it = byGroup.find(g.id); it != byGroup.end()) {
            // Copied, not moved: the same group may stand in the list several times, as when
            // addonGroupsForItems passes it once for each item that offers it.
            g.addons = it->second;
            std::stable_sort(g.addons.begin(), g.addons.end(), [](const Addon& a, const Addon& b) { return a.id < b.id; });
        }
    }
}

std::map<std::int64_t, int> AddonService::countAddonLinks() const {
    std::map<std::int64_t, int> counts;
    for (const Row& row : gateway_->query("SELECT group_id, COUNT(*) AS n FROM addon_links GROUP BY group_id"))
        counts[row.integer("group_id")] = static_cast<int>(row.integer("n"));
    return counts;
}

std::vector<AddonLink> AddonService::loadAddonLinks(std::int64_t groupId) const {
    std::vector<AddonLink> links;
    // LEFT joins, because a link has only one of the two targets and an inner join on the other
    // would drop the row. They also keep a link whose target is gone.
    const Rows rows = gateway_->query(
        "SELECT l.*, i.name AS item_name, g.name AS group_name FROM addon_links l LEFT JOIN items i ON i.id = l.item_id "
        "LEFT JOIN item_groups g ON g.id = l.item_group_id WHERE l.group_id = ?",
        {groupId});
    for (const Row& row : rows) {
        AddonLink link;
        link.id = row.integer("id");
        link.groupId = row.integer("group_id");
        link.itemId = addonOptionalId(row["item_id"]);
        link.itemGroupId = addonOptionalId(row["item_group_id"]);
        link.itemName = row.text("item_name");
        link.groupName = row.text("group_name");
        links.push_back(std::move(link));
    }
    return links;
}

// Takes the whole table in one statement, so walking up the tree needs no further query.
GroupParentMap AddonService::loadItemGroupParents() const {
    GroupParentMap parents;
    for (const Row& row : gateway_->query("SELECT id, parent_id FROM item_groups"))
        parents[row.integer("id")] = addonOptionalId(row["parent_id"]);
    return parents;
}

std::vector<AddonGroup> AddonService::addonGroupsForItem(std::int64_t itemId, std::optional<std::int64_t> itemGroupId) const {
    std::vector<std::int64_t> chain;
    // Without an item group the chain stays empty, the parents are not read, and only links to the
    // item itself count.
    if (itemGroupId) chain = ancestorIdChain(itemGroupId, loadItemGroupParents());
    // The bracket opened here closes after the optional OR; otherwise the OR would let inactive
    // groups through. DISTINCT folds a group linked both to the item and to one of its item
    // groups.
    std::string sql =
        "SELECT DISTINCT g.* FROM addon_groups g JOIN addon_links l ON l.group_id = g.id WHERE g.is_active = 1 AND (l.item_id = ?";
    // The item id goes first and the chain after it, in the order of the question marks.
    Args args{itemId};
    if (!chain.empty()) {
        sql += " OR l.item_group_id IN (" + addonPlaceholderList(chain.size()) + ")";
        for (const auto id : chain) args.emplace_back(id);
    }
    sql += ") ORDER BY g.id";
    std::vector<AddonGroup> groups;
    for (const Row& row : gateway_->query(sql, args)) groups.push_back(addonGroupFromRow(row));
    attachAddons(groups, true);
    return groups;
}

// Collects every link that could matter as a hit, then matches hits to items in memory, so the
// number of queries grows with the chunks and not with the items.
std::map<std::int64_t, std::vector<AddonGroup>> AddonService::addonGroupsForItems(const std::vector<std::int64_t>& itemIds) const {
    std::map<std::int64_t, std::vector<AddonGroup>> result;
    const std::vector<std::int64_t> ids = addonDistinctIds(itemIds);
    if (ids.empty()) return result;

    struct Hit {
        std::int64_t groupId;
        std::optional<std::int64_t> item;
        std::optional<std::int64_t> itemGroup;
    };
    std::vector<Hit> hits;
    std::map<std::int64_t, Row> groupRows;
    std::map<std::int64_t, std::optional<std::int64_t>> itemGroupOf;
    auto takeHits = [&](const Rows& rows) {
        for (const Row& row : rows) {
            const std::int64_t g = row.integer("id");
            hits.push_back({g, addonOptionalId(row["link_item"]), addonOptionalId(row["link_group"])});
            // Emplace keeps the first row of a group. Later ones differ only in their link
            // columns, which the hit already holds.
            groupRows.emplace(g, row);
        }
    };
    for (std::size_t from = 0; from < ids.size(); from += kAddonIdChunk) {
        const std::size_t n = std::min(kAddonIdChunk, ids.size() - from);
        const Args args(ids.begin() + static_cast<std::ptrdiff_t>(from), ids.begin() + static_cast<std::ptrdiff_t>(from + n));
        const std::string list = addonPlaceholderList(n);
        // An item id without a row gets no entry here, so it can match only links made directly to
        // it.
        for (const Row& row : gateway_->query("SELECT id, group_id FROM items WHERE id IN (" + list + ")", args))
            itemGroupOf[row.integer("id")] = addonOptionalId(row["group_id"]);
        takeHits(gateway_->query(std::string(kLinkedGroupsSelect) + "l.item_id IN (" + list + ")", args));
    }
    // The count before the item group links are added shows whether there were any. If not, no
    // chain can match and the parent map stays empty.
    const std::size_t before = hits.size();
    takeHits(gateway_->query(std::string(kLinkedGroupsSelect) + "l.item_group_id IS NOT NULL"));
    const GroupParentMap parents = hits.size() > before ? loadItemGroupParents() : GroupParentMap{};

    std::vector<std::int64_t> order;  // the items in the order asked, to attach the add-ons in one pass
    for (const std::int64_t item : ids) {
        std::vector<std::int64_t> chain;
        if (const auto it = itemGroupOf.find(item); it != itemGroupOf.end()) chain = ancestorIdChain(it->second, parents);
        // The set drops a group reached by several links and puts the ids in ascending order.
        std::set<std::int64_t> groupIds;
        for (const Hit& h : hits) {
            if ((h.item && *h.item == item) ||
                (h.itemGroup && std::find(chain.begin(), chain.end(), *h.itemGroup) != chain.end()))
                groupIds.insert(h.groupId);
        }
        // The index creates the entry even for an item without groups, so callers find each id
        // they asked for.
        auto& list = result[item];
        for (const auto g : groupIds) list.push_back(addonGroupFromRow(groupRows.at(g)));
        order.push_back(item);
    }
    // One attach over every group of every item; each item keeps records of its own.
    std::vector<AddonGroup> all;
    for (const auto item : order)
        for (const AddonGroup& g : result[item]) all.push_back(g);
    attachAddons(all, true);
    // This pass walks items and groups in the same order as the one that filled the list, so the
    // counter stays in step. If item 7 has groups 1 and 2 and item 9 has group 2, the list is 1,
    // 2, 2 and its third entry goes to item 9.
    std::size_t at = 0;
    for (const auto item : order)
        for (AddonGroup& g : result[item]) g.addons = all[at++].addons;
    return result;
}

bool AddonService::addAddonLink(std::int64_t groupId, std::optional<std::int64_t> itemId,
                                std::optional<std::int64_t> itemGroupId) const {
    const Args args{groupId, Value(itemId), Value(itemGroupId)};
    // IS matches NULL with NULL, which = never does. One target of a link is empty, so with = an
    // existing link would never be found and would be inserted again. The insert below reuses the
    // arguments, so its columns must keep this order.
    if (queryInt(*gateway_, "SELECT COUNT(*) FROM addon_links WHERE group_id = ? AND item_id IS ? AND item_group_id IS ?", args) > 0)
        return false;
    gateway_->execute("INSERT INTO addon_links (group_id, item_id, item_group_id) VALUES (?, ?, ?)", args);
    return true;
}

// Writes the group's own columns only; the add-ons in the record are not saved here but one by one
// with saveAddon.
std::int64_t AddonService::saveAddonGroup(const AddonGroup& group) const {
    const ValueMap values{{"name", group.name},
                          {"is_multi", group.isMulti ? 1 : 0},
                          {"is_required", group.isRequired ? 1 : 0},
                          {"is_active", group.isActive ? 1 : 0}};
    if (group.id == 0) {
        const SqlStatement insert = buildInsertStatement("addon_groups", values);
        return gateway_->execute(insert.sql, insert.args);
    }
    const SqlStatement update = buildUpdateStatement("addon_groups", values, "id = ?", {group.id});
    gateway_->execute(update.sql, update.args);
    return group.id;
}

// An update overwrites each of these columns, so to change only the price, pass the record as
// loaded with the new price. A different groupId moves the add-on to that group.
std::int64_t AddonService::saveAddon(const Addon& addon) const {
    const ValueMap values{{"group_id", addon.groupId},
                          {"name", addon.name},
                          {"price", addon.price},
                          {"item_id", Value(addon.itemId)},
                          {"is_active", addon.isActive ? 1 : 0}};
    if (addon.id == 0) {
        const SqlStatement insert = buildInsertStatement("addons", values);
        return gateway_->execute(insert.sql, insert.args);
    }
    const SqlStatement update = buildUpdateStatement("addons", values, "id = ?", {addon.id});
    gateway_->execute(update.sql, update.args);
    return addon.id;
}

void AddonService::deleteAddonLink(std::int64_t linkId) const { gateway_->execute("DELETE FROM addon_links WHERE id = ?", {linkId}); }

void AddonService::deleteAddon(std::int64_t addonId) const { gateway_->execute("DELETE FROM addons WHERE id = ?", {addonId}); }

void AddonService::deleteAddonGroup(std::int64_t groupId) const {
    // The name is read before the batch, because afterwards the row is gone and the audit entry
    // could not show it.
    const Rows named = gateway_->query("SELECT name FROM addon_groups WHERE id = ?", {groupId});
    gateway_->batch({{"DELETE FROM addons WHERE group_id = ?", {groupId}},
                     {"DELETE FROM addon_links WHERE group_id = ?", {groupId}},
                     {"DELETE FROM addon_groups WHERE id = ?", {groupId}}});
    // Reached only when the batch did not throw, so a failed delete leaves no audit entry. For an
    // id without a group the entry is written without a name.
    AuditFields fields;
    fields.entity = "addon_groups";
    fields.entityId = groupId;
    if (!named.empty()) fields.details = named.front().text("name");
    writeAuditLog("addon_group_delete", fields);
}

}  // namespace tesvar
