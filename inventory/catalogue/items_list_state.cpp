/*
 * Shows the first page of items with their stock and deletes the selected ones as a batch. A
 * filter change reloads the groups, the total, the page and the quantities together. Bulk deletion
 * asks for confirmation, hands a separate run object to the caller's runner one index at a time,
 * then copies its tallies back, reloads and reports. The selection survives filter changes and is
 * emptied when a run finishes.
 */
#include "inventory/catalogue/items_list_state.h"

#include "core/format/counted.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"

#include <algorithm>

namespace tesvar {

// The parameters are copied into the first two members and moved into groups_, so groups_ must be
// initialised last, which its place in the class declaration decides.
ItemsListState::ItemsListState(std::shared_ptr<DataGateway> gateway, InventoryContext context)
    : gateway_(gateway), context_(context), groups_(std::move(gateway), std::move(context)) {}

// Built on first use. ItemService's constructor fails for a null gateway, so that failure appears
// here, at the first call that needs the service.
ItemService& ItemsListState::service() {
    if (!service_) service_.emplace(gateway_.get(), context_);
    return *service_;
}

void ItemsListState::reloadItemsList() {
    groups_.loadGroups();
    // Read after loadGroups(), so the count and the page both use the group as it stands once the
    // groups are loaded.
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
    // Each listed item starts at 0, so one that the stock totals leave out still has an entry.
    for (std::int64_t id : ids) onHand_[id] = 0;
    for (const auto& [id, qty] : service().itemStockTotals(ids, std::nullopt)) onHand_[id] = qty;
    loading_ = false;
}

void ItemsListState::setSearchText(const std::string& text) {
    const std::string trimmed(utf8::trim(text));
    // A single character leaves the previous search and its list untouched, while an empty text
    // goes on and clears the search.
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

std::string ItemsListState::countText() const { return tesvar::countText(total_, kItemsNoun); }

std::string ItemsListState::typeText(const Item& item) {
    if (item.item_type == "service") return tr("خدمية");
    if (item.item_type == "asset") return tr("أصل ثابت");
    return tr("مستودعية");
}

bool ItemsListState::isSelected(std::int64_t id) const {
    return std::find(selection_.begin(), selection_.end(), id) != selection_.end();
}

void ItemsListState::setSelected(std::int64_t id, bool on) {
    const auto it = std::find(selection_.begin(), selection_.end(), id);
    if (on && it == selection_.end()) selection_.push_back(id);
    if (!on && it != selection_.end()) selection_.erase(it);
}

std::string ItemsListState::deleteSelectedText() const {
    if (selection_.empty()) return std::string(kDeleteSelected);
    return std::string(kDeleteSelected) + " (" + std::to_string(selection_.size()) + ")";
}

bool ItemsListState::canDeleteSelected() const { return !selection_.empty() && context_.allowed("items.edit"); }

std::string ItemsListState::bulkDeleteQuestion() const {
    const std::string count = std::to_string(selection_.size());
    // Both tests are needed. With 3 items selected in one group and another group of 3 now listed,
    // the counts agree but the listed items are not the selected ones. With 100 listed and
    // selected out of 250, the total differs. Both cases ask about the selected number, not about
    // all items.
    bool everyListed = !items_.empty();
    for (const Item& item : items_)
        if (!isSelected(item.id.value_or(0))) everyListed = false;
    const bool all = everyListed && static_cast<std::int64_t>(selection_.size()) == total_;
    const std::string question = all ? "حذف كل المواد (" + count + ")؟ " : "حذف " + count + " مادة محدَّدة؟ ";
    return tr(question) + tr(std::string(kBulkDeleteWarning));
}

// The work and tallies of one bulk deletion. It holds its own share of the gateway and a copy of
// the ids, so later changes to the selection do not alter a run under way.
struct ItemsListState::BulkDeleteRun {
    BulkDeleteRun(std::shared_ptr<DataGateway> g, const InventoryContext& context, std::vector<std::int64_t> list)
        : gateway(std::move(g)), service(gateway.get(), context), ids(std::move(list)) {}
    // Must stay declared before service, which is constructed from this pointer.
    std::shared_ptr<DataGateway> gateway;
    ItemService service;  // the run's own: the list's service stays with the UI thread
    std::vector<std::int64_t> ids;
    int deleted = 0;
    int deactivated = 0;

    // Handles one id and raises exactly one of the two counters. An index outside the list throws
    // from at().
    void step(int index) {
        const std::int64_t id = ids.at(static_cast<std::size_t>(index));
        if (service.isItemInUse(id)) {
            service.deactivateItem(id);
            ++deactivated;
            return;
        }
        // A refusal here means something started using the item after the check.
        if (service.deleteItem(id)) {
            service.deactivateItem(id);
            ++deactivated;
        } else {
            ++deleted;
        }
    }
};

// The refuse and toast hooks may be empty, but confirm and run are called untested and must be
// set.
void ItemsListState::deleteSelectedItems(BulkDeleteHooks hooks) {
    if (selection_.empty()) return;
    if (!context_.allowed("items.edit")) {
        if (hooks.refuse) hooks.refuse(tr(std::string(kNoItemsEditRight)));
        return;
    }
    if (!hooks.confirm(tr(std::string(kBulkDeleteTitle)), bulkDeleteQuestion(), tr(std::string(kBulkDeleteConfirm))))
        return;
    bulk_ = std::make_shared<BulkDeleteRun>(gateway_, context_, selection_);
    deleted_ = 0;
    deactivated_ = 0;
    // The step callback holds its own pointer to the run and does not touch this object. The
    // finishing callback does, so this object must still exist when the runner calls it.
    hooks.run(
        static_cast<int>(bulk_->ids.size()), [run = bulk_](int index) { run->step(index); },
        [this, toast = hooks.toast](BatchOutcome outcome) {
            // The tallies live in the run, so they are copied before it is released;
            // bulkDeleteReport reads the copies. The selection is cleared even after an early
            // stop, so items not reached must be selected again.
            deleted_ = bulk_->deleted;
            deactivated_ = bulk_->deactivated;
            bulk_.reset();
            selection_.clear();
            reloadItemsList();
            // A failed step was already reported by the run itself.
            if (!outcome.error && toast) toast(bulkDeleteReport(outcome));
        });
}

void ItemsListState::deleteOrDeactivateItem(int index) {
    // Does nothing unless a run is under way.
    if (bulk_) bulk_->step(index);
}

std::string ItemsListState::bulkDeleteReport(const BatchOutcome& outcome) const {
    std::string report;
    // Stopped after 5 items, 3 deleted and 2 deactivated, the report opens with the 5 and then
    // gives both counts.
    if (outcome.stopped) report = tr("أُوقفت العملية بعد " + std::to_string(outcome.processed) + " مادة · ");
    if (deactivated_ > 0)
        report += tr("حُذفت " + std::to_string(deleted_) + " مادة · وحُوّلت " + std::to_string(deactivated_) +
                     " إلى غير فعّالة لوجود مستندات عليها");
    else
        report += tr("حُذفت " + std::to_string(deleted_) + " مادة");
    return report;
}

}  // namespace tesvar
