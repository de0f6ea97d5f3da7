/*
 * Loads, selects and edits add-on groups for a screen, with the database work going through
 * AddonService and one direct query. A reload runs in three steps: idToSelect picks the wanted
 * group, fetch reads everything into a separate AddonsScreenData without touching the state, and
 * apply swaps it in and remembers the selection. The row texts and form fillers then work from
 * that loaded data. Saves and deletes leave the loaded data as it is, so a change shows up only
 * after another reload.
 */
#include "restaurant/addons/addons_screen_state.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {
namespace {

// The group selected last, for the run of the program; read and written on the UI thread only.
std::optional<std::int64_t>& rememberedAddonGroup() {
    static std::optional<std::int64_t> id;
    return id;
}

// Called from the constructor's initialiser list, so a null gateway throws before the service is
// built on it.
DataGateway* addonsGatewayOrThrow(const std::shared_ptr<DataGateway>& gateway) {
    if (!gateway) throw DbException(kNoDatabaseMessage);
    return gateway.get();
}

}  // namespace

// The check reads gateway_ because the parameter has been moved from by then. This relies on
// gateway_ being declared before service_ in the class.
AddonsScreenState::AddonsScreenState(std::shared_ptr<DataGateway> gateway)
    : gateway_(std::move(gateway)), service_(addonsGatewayOrThrow(gateway_)) {}

void AddonsScreenState::forgetRememberedGroup() { rememberedAddonGroup().reset(); }

// The order matters after a save: the id just saved can be passed in and wins over the selection
// still held in the state.
std::optional<std::int64_t> AddonsScreenState::idToSelect(std::optional<std::int64_t> given) const {
    if (given) return given;
    if (data_.selectedId) return data_.selectedId;
    return rememberedAddonGroup();
}

AddonsScreenData AddonsScreenState::fetch(std::optional<std::int64_t> wanted) const {
    AddonsScreenData data;
    data.groups = service_.loadAddonGroups();
    // Without a wanted id the lambda matches nothing and the first group is taken, the same path
    // as for a group deleted meanwhile. With groups 4 and 7, wanting 7 selects 7, and wanting 9
    // selects 4.
    const auto found = std::find_if(data.groups.begin(), data.groups.end(),
                                    [&](const AddonGroup& g) { return wanted && g.id == *wanted; });
    if (found != data.groups.end()) data.selectedId = found->id;
    else if (!data.groups.empty()) data.selectedId = data.groups.front().id;
    // With no groups at all there is no selection, and the links stay empty.
    if (data.selectedId) data.links = service_.loadAddonLinks(*data.selectedId);
    data.linkCounts = service_.countAddonLinks();
    return data;
}

void AddonsScreenState::apply(AddonsScreenData data) {
    data_ = std::move(data);
    // An empty selection is remembered too, which clears an id kept from an earlier load.
    rememberedAddonGroup() = data_.selectedId;
    loading_ = false;
}

// The pointer leads into data_.groups, so it must not be kept across the next apply.
const AddonGroup* AddonsScreenState::selected() const {
    for (const AddonGroup& g : data_.groups)
        if (data_.selectedId && g.id == *data_.selectedId) return &g;
    return nullptr;
}

std::string AddonsScreenState::groupSubtitle(const AddonGroup& group) {
    std::string s = std::to_string(group.addons.size()) + " إضافة";
    if (group.isRequired) s += " · إلزامية";
    if (!group.isMulti) s += " · اختيار واحد";
    return s;
}

int AddonsScreenState::linkCount(std::int64_t groupId) const {
    const auto it = data_.linkCounts.find(groupId);
    // A group missing from the counts has no links to show, hence 0.
    return it == data_.linkCounts.end() ? 0 : it->second;
}

std::string AddonsScreenState::addonPriceText(const Addon& addon) {
    return addon.price == 0 ? std::string("مجانية") : formatAmount(addon.price);
}

std::string AddonsScreenState::linkTitle(const AddonLink& link) {
    if (!link.itemName.empty()) return link.itemName;
    if (!link.groupName.empty()) return link.groupName;
    return "—";
}

std::string AddonsScreenState::linkSubtitle(const AddonLink& link) {
    // A link without an item id is treated as one to an item group.
    return link.itemId ? "صنف بعينه" : "كل أصناف المجموعة وفروعها";
}

std::string AddonsScreenState::addonsCardTitle() const {
    const AddonGroup* g = selected();
    return "إضافات «" + (g ? g->name : std::string()) + "»";
}

std::string AddonsScreenState::deleteGroupMessage() const {
    const AddonGroup* g = selected();
    return "ستُحذف المجموعة «" + (g ? g->name : std::string()) + "» بكل إضافاتها وارتباطاتها.";
}

AddonGroupForm AddonsScreenState::groupFormFor(bool editing) const {
    AddonGroupForm form;
    // Asking to edit with nothing selected gives the same default form as a new group.
    if (const AddonGroup* g = selected(); editing && g) {
        form.name = g->name;
        form.isMulti = g->isMulti;
        form.isRequired = g->isRequired;
    }
    return form;
}

std::optional<std::int64_t> AddonsScreenState::saveGroup(const AddonGroupForm& form, const std::optional<AddonGroup>& editing) const {
    const std::string name(utf8::trim(form.name));
    if (name.empty()) return std::nullopt;
    // An edit starts from the loaded record, so its active flag stays what it was.
    AddonGroup group = editing.value_or(AddonGroup{});
    group.name = name;
    group.isMulti = form.isMulti;
    group.isRequired = form.isRequired;
    return service_.saveAddonGroup(group);
}

AddonForm AddonsScreenState::addonFormFor(const Addon* addon) {
    AddonForm form;
    if (!addon) return form;
    form.name = addon->name;
    char buffer[64];
    // The price is written with two decimals, so 12.5 fills the field as "12.50".
    std::snprintf(buffer, sizeof buffer, "%.2f", addon->price);
    form.price = buffer;
    return form;
}

bool AddonsScreenState::saveAddon(const AddonForm& form, std::int64_t groupId, const std::optional<Addon>& editing) const {
    const std::string name(utf8::trim(form.name));
    if (name.empty()) return false;
    // An edit keeps the item the add-on stands for and its active flag, written by whoever set them.
    Addon addon = editing.value_or(Addon{});
    addon.groupId = groupId;
    addon.name = name;
    // An empty or unreadable price is stored as 0, which addonPriceText then shows as free.
    addon.price = parseAmountText(form.price).value_or(0);
    service_.saveAddon(addon);
    return true;
}

bool AddonsScreenState::linkItem(std::int64_t groupId, std::int64_t itemId) const {
    // Exactly one of the two targets is given: the item here, the item group in linkItemGroup.
    return service_.addAddonLink(groupId, itemId, std::nullopt);
}

bool AddonsScreenState::linkItemGroup(std::int64_t groupId, std::int64_t itemGroupId) const {
    return service_.addAddonLink(groupId, std::nullopt, itemGroupId);
}

void AddonsScreenState::deleteAddon(std::int64_t addonId) const { service_.deleteAddon(addonId); }
void AddonsScreenState::deleteLink(std::int64_t linkId) const { service_.deleteAddonLink(linkId); }
void AddonsScreenState::deleteGroup(std::int64_t groupId) const { service_.deleteAddonGroup(groupId); }

std::vector<ItemGroupEntry> AddonsScreenState::itemGroupTree() const {
    const Rows rows = gateway_->query("SELECT id, name, parent_id FROM item_groups ORDER BY code");
    // The map holds pointers into rows, which stays unchanged until the function returns.
    std::map<std::int64_t, std::vector<const Row*>> children;  // parent (0 at the top) → groups in code order
    std::set<std::int64_t> ids;
    // All ids are collected before any parent is looked up, because a parent may come later in
    // code order than its child.
    for (const Row& r : rows) ids.insert(r.integer("id"));
    for (const Row& r : rows) {
        std::int64_t parent = r.integer("parent_id");
        if (!ids.count(parent) || parent == r.integer("id")) parent = 0;  // a lost parent puts it at the top
        children[parent].push_back(&r);
    }
    std::vector<ItemGroupEntry> out;
    std::set<std::int64_t> seen;
    // Depth first: a group is listed, then its whole subtree, then its next sibling. A top group
    // gets level 0, its child 1 and a grandchild 2.
    std::function<void(std::int64_t, int)> walk = [&](std::int64_t parent, int level) {
        const auto it = children.find(parent);
        if (it == children.end()) return;
        for (const Row* r : it->second) {
            const std::int64_t id = r->integer("id");
            if (!seen.insert(id).second) continue;  // a loop in the tree lists each group once
            out.push_back({id, r->text("name"), level, children.count(id) > 0});
            walk(id, level + 1);
        }
    };
    walk(0, 0);
    return out;
}

std::set<std::int64_t> AddonsScreenState::linkedItemGroupIds() const {
    std::set<std::int64_t> ids;
    for (const AddonLink& l : data_.links)
        if (l.itemGroupId) ids.insert(*l.itemGroupId);
    return ids;
}

}  // namespace tesvar
