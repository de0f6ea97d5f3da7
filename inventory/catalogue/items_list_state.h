#pragma once
// The items directory's state: the groups panel (ItemGroupsState) and the first page of the items that
// match the selected group and the search text, with their on-hand quantities.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "inventory/catalogue/item.h"
#include "inventory/catalogue/item_groups_state.h"
#include "inventory/catalogue/item_service.h"

namespace tesvar {

// How a bulk run ended: the steps run, whether a stop was asked for, and the text of the error a step failed
// with (the run ended there).
struct BatchOutcome {
    int processed = 0;
    bool stopped = false;
    std::optional<std::string> error{};
};

// What the bulk delete asks of its screen. `confirm` gets (title, text, confirm button) and answers whether
// the user agreed; `run` runs step(0) … step(count − 1) one after the other under the progress dialog and
// calls its last argument with the outcome (it may run the steps on another thread, one at a time); `toast`
// shows the final report and `refuse` a refusal.
struct BulkDeleteHooks {
    std::function<bool(const std::string&, const std::string&, const std::string&)> confirm;
    std::function<void(int, std::function<void(int)>, std::function<void(BatchOutcome)>)> run;
    std::function<void(const std::string&)> toast;
    std::function<void(const std::string&)> refuse;
};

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

    // The selection of listed items, in the order they were chosen.
    const std::vector<std::int64_t>& selection() const { return selection_; }
    bool isSelected(std::int64_t id) const;
    void setSelected(std::int64_t id, bool on);
    void clearSelection() { selection_.clear(); }
    // The label of the bulk delete button: "حذف المحدَّد", with " (N)" once something is selected (the
    // button translates it).
    std::string deleteSelectedText() const;
    bool canDeleteSelected() const;
    // The question asked before the bulk delete of the current selection, translated.
    std::string bulkDeleteQuestion() const;

    // Deletes every selected item, or makes it inactive when anything refers to it, under the progress dialog;
    // then clears the selection, reloads the list and reports the counts. Nothing happens with an empty
    // selection; without "items.edit" it is refused and nothing changes.
    void deleteSelectedItems(BulkDeleteHooks hooks);
    // One step of the bulk delete: the item at the index of the run's list.
    void deleteOrDeactivateItem(int index);
    // The report after a bulk run, translated.
    std::string bulkDeleteReport(const BatchOutcome& outcome) const;

    static constexpr std::string_view kDeleteSelected = "حذف المحدَّد";
    static constexpr std::string_view kBulkDeleteTitle = "حذف المواد";
    static constexpr std::string_view kBulkDeleteConfirm = "حذف";
    static constexpr std::string_view kBulkDeleteWarning =
        "المادة التي عليها فاتورة أو مناقلة أو مذكرة تُحوَّل إلى «غير فعّالة» بدل حذفها، فتبقى مستنداتها سليمة. لا رجعة عن حذف المواد النظيفة.";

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
    std::vector<std::int64_t> selection_;
    // The bulk run in progress. Its steps may run on another thread, one at a time, each finished before the
    // next starts and before the run reports back; a step holds the run itself, so one still running when
    // the screen closes outlives the state safely.
    struct BulkDeleteRun;
    std::shared_ptr<BulkDeleteRun> bulk_;
    int deleted_ = 0;
    int deactivated_ = 0;
};

}  // namespace tesvar
