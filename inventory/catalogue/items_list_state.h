#pragma once
// The items directory's state: the groups panel (ItemGroupsState) and the first page of the items that
// match the selected group and the search text, with their on-hand quantities.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "inventory/catalogue/item.h"
#include "inventory/catalogue/item_groups_state.h"
#include "inventory/catalogue/item_service.h"

namespace tesvar {

class ItemsListState {
public:
    ItemsListState(std::shared_ptr<DataGateway> gateway, InventoryContext context);

    static constexpr int kPageSize = 100;
    static constexpr std::string_view kSearchHint = "بحث بالاسم أو الرمز (حرفان) · بالباركود (٤ خانات)…";
    static constexpr std::string_view kEmptyText = "لا توجد مواد — أضف مادة جديدة";

    ItemGroupsState& groups() { return groups_; }
    const ItemGroupsState& groups() const { return groups_; }

    // Reloads the groups, the total and the first page for the selected group and the search text. A text of
    // one character searches nothing new: the list stays as it was.
    void reloadItemsList();
    void setSearchText(const std::string& text);
    void selectGroup(std::optional<std::int64_t> id);
    void setShowInactive(bool on);
    bool showInactive() const { return showInactive_; }

    const std::vector<Item>& items() const { return items_; }
    std::int64_t total() const { return total_; }
    double onHand(std::int64_t itemId) const;
    // The total, a space and "مادة", translated.
    std::string countText() const;
    // "خدمية", "أصل ثابت" or "مستودعية", translated.
    static std::string typeText(const Item& item);
    bool loading() const { return loading_; }

private:
    ItemService& service();
    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    std::optional<ItemService> service_;
    ItemGroupsState groups_;
    std::string text_;
    bool showInactive_ = false;
    bool loading_ = true;
    std::vector<Item> items_;
    std::int64_t total_ = 0;
    std::map<std::int64_t, double> onHand_;
};

}  // namespace tesvar
