/*
 * Holds what a paged item list shows and turns each user action into a query. Changes of group,
 * text, sort or inactive display all end in reloadItemsList, which starts again at the first page,
 * so no rows of an older filter remain. Counting, select-all and deletion go through the item
 * service inside pages_, with query() supplying the same filter to each. Work is synchronous: a
 * setter returns only after its database reads.
 */
#include "inventory/catalogue/items_list_screen_state.h"

#include <algorithm>

#include "core/format/counted.h"
#include "core/dates/dates.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"

namespace tesvar {

// Members initialise in declaration order: pages_ dereferences gateway_ and takes the moved
// context, so it must stay declared after both. The gateway must not be null.
ItemsListScreenState::ItemsListScreenState(std::shared_ptr<DataGateway> gateway, InventoryContext context)
    : gateway_(std::move(gateway)), context_(context), pages_(*gateway_, std::move(context)) {}

ItemListQuery ItemsListScreenState::query() const {
    return {group_, context_.securityLevel(), !showInactive_, text_};
}

// With no group, text "ab", inactive items hidden and the default sort this gives
// "null|ab|false|code". The security level is not part of the key.
std::string ItemsListScreenState::queryKey() const {
    return (group_ ? std::to_string(*group_) : std::string("null")) + "|" + text_ + "|" + (showInactive_ ? "true" : "false") +
           "|" + sort_;
}

void ItemsListScreenState::reloadItemsList() {
    const ItemListQuery q = query();
    pages_.setQuery(q, sort_);
    rows_ = pages_.loadItemsListPage(0, kPageSize);
    total_ = pages_.service().countItems(q.groupId, q.securityLevel, q.activeOnly, q.text);
    // A selection of 3, 7, 9 becomes 3, 9 when item 7 no longer matches. Skipped for an empty
    // selection, which saves reading every matching id.
    if (!selection_.empty()) {
        const std::vector<std::int64_t> ids = pages_.service().searchItemIds(q.groupId, q.securityLevel, q.activeOnly, q.text);
        const std::set<std::int64_t> matching(ids.begin(), ids.end());
        std::erase_if(selection_, [&](std::int64_t id) { return !matching.count(id); });
    }
}

bool ItemsListScreenState::loadNextPage() {
    if (!hasMore()) return false;
    // The number of rows held is the offset, so rows_ must stay an unbroken run from the first
    // match: with 200 loaded, the next page starts at offset 200.
    std::vector<Item> more = pages_.loadItemsListPage(static_cast<int>(rows_.size()), kPageSize);
    // total_ dates from the last reload, so hasMore() can be true with nothing left to read;
    // returning false ends a caller's loop.
    if (more.empty()) return false;
    for (Item& item : more) rows_.push_back(std::move(item));
    return true;
}

bool ItemsListScreenState::searchChanged(const std::string& text) const {
    // Trimming comes first, so a text of blanks alone counts as cleared and gives true.
    const std::string_view t = utf8::trim(text);
    return t.empty() || utf8::length(t) >= 2;
}

void ItemsListScreenState::applySearch(const std::string& text) {
    text_ = std::string(utf8::trim(text));
    reloadItemsList();
}

void ItemsListScreenState::selectGroup(std::optional<std::int64_t> id) {
    group_ = id;
    reloadItemsList();
}

void ItemsListScreenState::setSort(const std::string& key) {
    sort_ = key.empty() ? "code" : key;
    reloadItemsList();
}

void ItemsListScreenState::toggleShowInactive() {
    showInactive_ = !showInactive_;
    reloadItemsList();
}

std::string ItemsListScreenState::typeText(const Item& item) {
    if (item.item_type == "service") return tr("خدمية");
    if (item.item_type == "asset") return tr("أصل ثابت");
    return tr("مستودعية");
}

std::string ItemsListScreenState::countText() const { return tesvar::countText(total_, kItemsNoun); }

bool ItemsListScreenState::isSelected(std::int64_t id) const {
    return std::find(selection_.begin(), selection_.end(), id) != selection_.end();
}

void ItemsListScreenState::setSelected(std::int64_t id, bool on) {
    if (!canEdit()) return;
    const bool has = isSelected(id);
    if (on && !has) selection_.push_back(id);
    if (!on && has) std::erase(selection_, id);
}

// Compares counts, not ids, and relies on each reload having pruned the selection to matching
// items. An empty list is never fully selected.
bool ItemsListScreenState::everythingSelected() const {
    return total_ > 0 && static_cast<std::int64_t>(selection_.size()) >= total_;
}

void ItemsListScreenState::toggleSelectAllItems() {
    if (!canEdit()) return;
    if (everythingSelected()) {
        selection_.clear();
        return;
    }
    // Covers pages not loaded yet: with 100 of 250 rows on screen, 250 ids are selected.
    const ItemListQuery q = query();
    selection_ = pages_.service().searchItemIds(q.groupId, q.securityLevel, q.activeOnly, q.text);
}

std::string ItemsListScreenState::selectAllText() const {
    return everythingSelected() ? tr("إلغاء التحديد") : tr("تحديد الكل (" + std::to_string(total_) + ")");
}

std::string ItemsListScreenState::deleteSelectedText() const {
    return selection_.empty() ? tr("حذف المحدَّد") : tr("حذف المحدَّد (" + std::to_string(selection_.size()) + ")");
}

std::string ItemsListScreenState::showInactiveText() const { return tr(showInactive_ ? "مع غير الفعّالة" : "الفعّالة فقط"); }

std::string ItemsListScreenState::deleteSelectedItems() {
    int deleted = 0, deactivated = 0;
    for (std::int64_t id : selection_) {
        // A returned value means the deletion was refused, so the item is deactivated instead.
        // Five selected with two refusals report 3 deleted and 2 deactivated.
        if (pages_.service().deleteItem(id)) {
            pages_.service().deactivateItem(id);
            ++deactivated;
        } else {
            ++deleted;
        }
    }
    // Emptied before the reload, which then has no selection to prune.
    selection_.clear();
    reloadItemsList();
    if (deactivated == 0) return tr("حُذفت " + std::to_string(deleted) + " مادة");
    return tr("حُذفت " + std::to_string(deleted) + " مادة · وحُوّلت " + std::to_string(deactivated) +
              " إلى غير فعّالة لوجود مستندات عليها");
}

std::optional<ItemsExport> ItemsListScreenState::exportRows() const {
    std::vector<std::vector<std::string>> rows = exportItemRows(*gateway_, context_, query(), canSeeCost());
    if (rows.empty()) return std::nullopt;
    ItemsExport out;
    out.title = "المواد";
    // The count is taken here because the rows are moved away below.
    out.leadingLines = {{"عدد المواد", std::to_string(rows.size())}, {"التاريخ", todayIsoDate()}};
    out.headers = itemExportTitles();
    out.rows = std::move(rows);
    return out;
}

std::string ItemsListScreenState::exportDoneText(std::size_t count, const std::string& path) const {
    return tr("صُدِّرت " + std::to_string(count) + " مادة: " + path);
}

}  // namespace tesvar
