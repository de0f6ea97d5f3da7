#pragma once
// The items list screen's state: the filter (group, search text, active only), the sort, the pages loaded
// so far with their balances and move counts, the selection kept across pages and reloads, the labels and
// rules of the action buttons, and the rows of the Excel export.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/catalogue/items_pages.h"

namespace tesvar {

// What the export writes: the titles, the rows, and the two leading lines (count and date).
struct ItemsExport {
    std::string title;
    std::vector<std::pair<std::string, std::string>> leadingLines;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

class ItemsListScreenState {
public:
    ItemsListScreenState(std::shared_ptr<DataGateway> gateway, InventoryContext context);

    static constexpr int kPageSize = 100;
    static constexpr std::string_view kTitle = "دليل المواد";
    static constexpr std::string_view kSearchHint = "بحث بالاسم أو الرمز (حرفان) · بالباركود (٤ خانات)…";
    static constexpr std::string_view kEmpty = "لا توجد مواد — أضف مادة جديدة";
    static constexpr std::string_view kAllItems = "كل المواد";
    static constexpr std::string_view kNoGroups = "لا توجد مجموعات";

    ItemListQuery query() const;
    std::string queryKey() const;
    // Reloads the total and the first page; the selection keeps only the ids that still match.
    void reloadItemsList();
    // The next page, appended; false when every matching item is loaded.
    bool loadNextPage();
    bool hasMore() const { return static_cast<std::int64_t>(rows_.size()) < total_; }

    // A text of one character searches nothing; an empty one clears the search. True when a search is due
    // (the screen waits, then calls applySearch).
    bool searchChanged(const std::string& text) const;
    void applySearch(const std::string& text);
    void selectGroup(std::optional<std::int64_t> id);
    std::optional<std::int64_t> group() const { return group_; }
    void setSort(const std::string& key);
    const std::string& sort() const { return sort_; }
    void toggleShowInactive();
    bool showInactive() const { return showInactive_; }
    const std::string& searchText() const { return text_; }

    const std::vector<Item>& rows() const { return rows_; }
    std::int64_t total() const { return total_; }
    double balance(const Item& item) const { return pages_.balance(item.id.value_or(0)); }
    std::int64_t moves(const Item& item) const { return pages_.moves(item.id.value_or(0)); }
    bool balanceIsLow(const Item& item) const { return item.min_qty > 0 && balance(item) <= item.min_qty; }
    static std::string typeText(const Item& item);
    std::string countText() const;

    // Selection.
    const std::vector<std::int64_t>& selection() const { return selection_; }
    bool isSelected(std::int64_t id) const;
    void setSelected(std::int64_t id, bool on);
    bool everythingSelected() const;
    void toggleSelectAllItems();
    void clearSelection() { selection_.clear(); }

    // The action buttons.
    bool canEdit() const { return context_.allowed("items.edit"); }
    bool canSeeCost() const { return context_.allowed("cost.view"); }
    std::string selectAllText() const;
    std::string deleteSelectedText() const;
    bool oneSelected() const { return selection_.size() == 1; }
    std::string showInactiveText() const;

    // Deletes the selected items, making inactive those that are used; the report.
    std::string deleteSelectedItems();

    // The export of every matching item, or none when nothing matches.
    std::optional<ItemsExport> exportRows() const;
    std::string exportDoneText(std::size_t count, const std::string& path) const;
    std::vector<DuplicateCode> duplicates() const { return findDuplicateCodes(*gateway_); }

    ItemService& service() { return pages_.service(); }
    DataGateway& gateway() { return *gateway_; }
    const InventoryContext& context() const { return context_; }

private:
    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    ItemsPages pages_;
    std::optional<std::int64_t> group_;
    std::string text_;
    std::string sort_ = "code";
    bool showInactive_ = false;
    std::vector<Item> rows_;
    std::int64_t total_ = 0;
    std::vector<std::int64_t> selection_;
};

}  // namespace tesvar
