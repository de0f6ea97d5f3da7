#pragma once
// The add-ons management screen without its window: the groups with their add-ons and links, the selected
// group (remembered for the program's run), the texts of its rows and the edits, all through AddonService.
// An edit writes back what it loaded (an add-on's item link, a group's or add-on's active flag); only new
// records start with no item and active.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pos/addons/addon_service.h"

namespace tesvar {

class DataGateway;

struct AddonsScreenData {
    std::vector<AddonGroup> groups;
    std::optional<std::int64_t> selectedId;
    std::vector<AddonLink> links;
    std::map<std::int64_t, int> linkCounts;
};

// One entry of the item group picker: the tree depth first, each level in code order.
struct ItemGroupEntry {
    std::int64_t id = 0;
    std::string name;
    int level = 0;
    bool hasChildren = false;
};

struct AddonGroupForm {
    std::string name;
    bool isMulti = true;
    bool isRequired = false;
};
struct AddonForm {
    std::string name;
    std::string price = "0.00";
};

inline constexpr const char* kAddonLinkExists = "مرتبطةٌ بهذا من قبل";

class AddonsScreenState {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    explicit AddonsScreenState(std::shared_ptr<DataGateway> gateway);

    // The group to select on a reload: the given one, else the selected one, else the one remembered from
    // an earlier opening (UI thread).
    std::optional<std::int64_t> idToSelect(std::optional<std::int64_t> given) const;
    // The reload's reads, safe on a worker: the groups, the wanted group (the first one when it is gone),
    // its links and the link counts.
    AddonsScreenData fetch(std::optional<std::int64_t> wanted) const;
    // Takes a reload's answer and remembers its selection for the run of the program (UI thread).
    void apply(AddonsScreenData data);

    bool loading() const { return loading_; }
    const std::vector<AddonGroup>& groups() const { return data_.groups; }
    const AddonGroup* selected() const;
    const std::vector<AddonLink>& links() const { return data_.links; }

    // Row texts.
    static std::string groupSubtitle(const AddonGroup& group);  // "3 إضافة · إلزامية · اختيار واحد"
    int linkCount(std::int64_t groupId) const;
    static std::string addonPriceText(const Addon& addon);     // "مجانية" for 0
    static std::string linkTitle(const AddonLink& link);       // the item, else the group, else "—"
    static std::string linkSubtitle(const AddonLink& link);
    std::string addonsCardTitle() const;                       // "إضافات «صلصات»"
    std::string deleteGroupMessage() const;

    // The edits, safe on a worker; each takes what it needs from the state first (UI thread).
    AddonGroupForm groupFormFor(bool editing) const;
    // None (and nothing saved) for a blank name; else the saved group's id.
    std::optional<std::int64_t> saveGroup(const AddonGroupForm& form, const std::optional<AddonGroup>& editing) const;
    static AddonForm addonFormFor(const Addon* addon);
    // False (nothing saved) for a blank name; a price that is not a number is 0.
    bool saveAddon(const AddonForm& form, std::int64_t groupId, const std::optional<Addon>& editing) const;
    // False when the link exists already.
    bool linkItem(std::int64_t groupId, std::int64_t itemId) const;
    bool linkItemGroup(std::int64_t groupId, std::int64_t itemGroupId) const;
    void deleteAddon(std::int64_t addonId) const;
    void deleteLink(std::int64_t linkId) const;
    void deleteGroup(std::int64_t groupId) const;

    // The item group picker: the tree, and the item groups the selected group is linked to already.
    std::vector<ItemGroupEntry> itemGroupTree() const;
    std::set<std::int64_t> linkedItemGroupIds() const;

    // The selection remembered across openings, for tests that open the screen twice.
    static void forgetRememberedGroup();

private:
    std::shared_ptr<DataGateway> gateway_;
    AddonService service_;
    AddonsScreenData data_;
    bool loading_ = true;
};

}  // namespace tesvar
