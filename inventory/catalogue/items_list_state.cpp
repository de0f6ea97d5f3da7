#include "inventory/catalogue/items_list_state.h"

#include "core/format/utf8.h"
#include "core/text/translation.h"

namespace tesvar {

ItemsListState::ItemsListState(std::shared_ptr<DataGateway> gateway, InventoryContext context)
    : gateway_(gateway), context_(context), groups_(std::move(gateway), std::move(context)) {}

ItemService& ItemsListState::service() {
    if (!service_) service_.emplace(gateway_.get(), context_);
    return *service_;
}

void ItemsListState::reloadItemsList() {
    groups_.loadGroups();
    const std::optional<std::int64_t> group = groups_.selectedGroupId();
    const int level = context_.securityLevel();
    total_ = service().countItems(group, level, !showInactive_, text_);
    items_ = service().searchItems({.groupId = group,
                                    .text = text_,
                                    .securityLevel = level,
                                    .withUnitPrices = false,
                                    .sortBy = "code",
                                    .limit = kPageSize,
                                    .activeOnly = !showInactive_});
    std::vector<std::int64_t> ids;
    for (const Item& item : items_) ids.push_back(item.id.value_or(0));
    onHand_.clear();
    for (std::int64_t id : ids) onHand_[id] = 0;
    for (const auto& [id, qty] : service().itemStockTotals(ids, std::nullopt)) onHand_[id] = qty;
    loading_ = false;
}

void ItemsListState::setSearchText(const std::string& text) {
    const std::string trimmed(utf8::trim(text));
    if (utf8::length(trimmed) == 1) return;
    text_ = trimmed;
    reloadItemsList();
}

void ItemsListState::selectGroup(std::optional<std::int64_t> id) {
    groups_.selectGroup(id);
    reloadItemsList();
}

void ItemsListState::setShowInactive(bool on) {
    showInactive_ = on;
    reloadItemsList();
}

double ItemsListState::onHand(std::int64_t itemId) const {
    const auto it = onHand_.find(itemId);
    return it == onHand_.end() ? 0 : it->second;
}

std::string ItemsListState::countText() const { return tr(std::to_string(total_) + " مادة"); }

std::string ItemsListState::typeText(const Item& item) {
    if (item.item_type == "service") return tr("خدمية");
    if (item.item_type == "asset") return tr("أصل ثابت");
    return tr("مستودعية");
}

}  // namespace tesvar
