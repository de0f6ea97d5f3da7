#pragma once
// The shortcut items editor: which items the cashier's item tiles show (show_in_pos), in which order
// (pos_sort) and with which picture (image_path). Every write re-reads the item, changes that one field and
// saves the whole item in its own transaction; each re-tests "items.edit".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "inventory/catalogue/inventory_context.h"
#include "inventory/catalogue/item.h"

namespace tesvar {

class DataGateway;

// By pos_sort ascending (0 counts as 999999), then by code.
bool compareShortcutOrder(const Item& a, const Item& b);

struct ShortcutGroup {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::int64_t> parentId;
};

struct BulkShortcutOutcome {
    int saved = 0;
    std::optional<std::string> error;  // the message when a save failed; the items before it stay saved
};

inline constexpr std::string_view kShortcutsTitle = "اختصارات المنتجات";
inline constexpr std::string_view kPictureSaveFailed = "تعذّر حفظ الصورة: ";
inline constexpr std::string_view kBulkStopped = "حُفظ {} صنفاً ثم توقّف الحفظ: ";
inline constexpr std::string_view kNotAPicture = "الملف ليس صورة تُقرأ";
inline constexpr std::string_view kNoMatchingItems = "لا أصناف مطابقة";

class ShortcutsEditorState {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    ShortcutsEditorState(DataGateway* gateway, InventoryContext context);

    // The items visible at the user's security level and the group tree; the chips are fixed from here on.
    void load();
    bool loading() const { return loading_; }
    bool busy() const { return busy_; }

    std::string search;
    bool showAll = true;
    std::optional<std::int64_t> selectedGroup;

    // The items the filter lets through, in shortcut order.
    std::vector<Item> listed() const;
    const std::vector<Item>& items() const { return items_; }
    // The groups that hold a shortcut item, directly or below them, when the editor opened.
    const std::vector<ShortcutGroup>& groupChips() const { return chips_; }
    // "N اختصاراً من M صنف".
    std::string countText() const;
    // "تفعيل 12 اختصار … صنف حسب التصفية الحالية؟" without the number pieces translated.
    std::string bulkQuestion(bool on) const;

    // Each returns the refusal or error text, none when saved; a refused write changes nothing.
    std::optional<std::string> toggle(std::int64_t itemId, bool on);
    std::optional<std::string> setOrder(std::int64_t itemId, const std::string& text);
    std::optional<std::string> setPicture(std::int64_t itemId, const std::filesystem::path& picked);
    std::optional<std::string> clearPicture(std::int64_t itemId);
    // Every listed item whose flag differs, one after the other; stops at the first failure.
    BulkShortcutOutcome bulkToggle(bool on);

    // Groups of the tree at or below the group.
    std::set<std::int64_t> descendantGroupIds(std::int64_t group) const;

private:
    template <class Change>
    std::optional<std::string> change(std::int64_t itemId, Change&& change);
    Item* find(std::int64_t id);

    DataGateway* gateway_;
    InventoryContext context_;
    std::vector<Item> items_;
    std::vector<ShortcutGroup> groups_;
    std::vector<ShortcutGroup> chips_;
    bool loading_ = true;
    bool busy_ = false;
};

}  // namespace tesvar
