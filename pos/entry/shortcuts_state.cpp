/*
 * Keeps the editor's items and groups in memory, filters them for display and writes single-field
 * changes back through ItemService. load() must run first: it fills items_ and groups_ and works
 * out the chips, and listed(), countText() and the writes then use that copy. Toggle, order and
 * picture changes all pass through change(), which saves a freshly read item and then mirrors the
 * result into items_. The chips are not worked out again after a write, so they stay put while the
 * user edits.
 */
#include "pos/entry/shortcuts_state.h"

#include <algorithm>
#include <map>

#include <QImageReader>

#include "core/errors/errors.h"
#include "core/media/image_shrink.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/media/media_store.h"
#include "inventory/catalogue/item_service.h"
#include "pos/entry/entry_services.h"
#include "pos/entry/entry_text.h"

namespace tesvar {
namespace {

// An item without an order goes behind the numbered ones: 5 sorts before it, while 1000000 would
// sort after it.
std::int64_t sortKey(const Item& item) { return item.pos_sort == 0 ? 999999 : item.pos_sort; }

// The needle must already be lower-case, as listed() makes it; only the item's text is folded
// here. A missing text never matches.
bool contains(const std::optional<std::string>& text, const std::string& needle) {
    return text && utf8::asciiLower(*text).find(needle) != std::string::npos;
}

}  // namespace

bool compareShortcutOrder(const Item& a, const Item& b) {
    if (sortKey(a) != sortKey(b)) return sortKey(a) < sortKey(b);
    return a.code < b.code;
}

// The gateway is borrowed, not owned, and must outlive this object.
ShortcutsEditorState::ShortcutsEditorState(DataGateway* gateway, InventoryContext context)
    : gateway_(gateway), context_(std::move(context)) {
    if (!gateway_) throw DbException(kNoDatabaseMessage);
}

void ShortcutsEditorState::load() {
    loading_ = true;
    ItemService service(gateway_, context_);
    ItemSearchOptions options;
    options.securityLevel = context_.securityLevel();
    // Inactive items are loaded too, so they appear in the list and in the total of countText().
    options.activeOnly = false;
    options.withUnitPrices = false;
    items_ = service.searchItems(options);
    groups_.clear();
    for (const Row& row : gateway_->query("SELECT id, name, parent_id FROM item_groups ORDER BY id")) {
        ShortcutGroup g;
        g.id = row.integer("id");
        g.name = row.text("name");
        if (!row["parent_id"].isNull()) g.parentId = row.integer("parent_id");
        groups_.push_back(std::move(g));
    }
    // A chip for every group that holds a shortcut item itself or in a group below it.
    std::map<std::int64_t, std::optional<std::int64_t>> parent;
    for (const auto& g : groups_) parent[g.id] = g.parentId;
    std::set<std::int64_t> holding;
    for (const auto& item : items_) {
        if (!item.show_in_pos || !item.group_id) continue;
        std::optional<std::int64_t> at = item.group_id;
        // Climbs from the item's group to the root and stops at the first group already marked,
        // whose ancestors were marked with it. With 1 above 2 above 3, an item in 3 marks 3, 2 and
        // 1, and a later item in 2 stops at once. The same test ends the climb if parents form a
        // loop.
        while (at && holding.insert(*at).second) {
            const auto it = parent.find(*at);
            at = it == parent.end() ? std::nullopt : it->second;
        }
    }
    chips_.clear();
    // Going through groups_ keeps the chips in id order and drops any marked id that has no group
    // row.
    for (const auto& g : groups_)
        if (holding.contains(g.id)) chips_.push_back(g);
    loading_ = false;
}

// One pass is not enough, because a child can have a lower id than its parent. With 9 under 7 and
// 5 under 9, selecting 7 adds 9 in the first pass, 5 in the second, and the third adds nothing and
// ends the loop. The group itself is part of the result.
std::set<std::int64_t> ShortcutsEditorState::descendantGroupIds(std::int64_t group) const {
    std::set<std::int64_t> out{group};
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& g : groups_)
            if (g.parentId && out.contains(*g.parentId) && out.insert(g.id).second) grew = true;
    }
    return out;
}

std::vector<Item> ShortcutsEditorState::listed() const {
    const std::string text = utf8::asciiLower(asciiDigits(utf8::trim(search)));
    std::set<std::int64_t> allowed;
    if (selectedGroup) allowed = descendantGroupIds(*selectedGroup);
    std::vector<Item> out;
    for (const auto& item : items_) {
        // An item without a group passes only while no group is selected.
        if (selectedGroup && (!item.group_id || !allowed.contains(*item.group_id))) continue;
        if (!showAll && !item.show_in_pos) continue;
        if (!text.empty() && !contains(item.name, text) && !contains(item.name_lat, text) && !contains(item.code, text) &&
            !contains(item.barcode1, text))
            continue;
        out.push_back(item);
    }
    // Items with equal order and code keep their loaded order, so rows don't jump between redraws.
    std::stable_sort(out.begin(), out.end(), compareShortcutOrder);
    return out;
}

std::string ShortcutsEditorState::countText() const {
    const auto on = std::count_if(items_.begin(), items_.end(), [](const Item& i) { return i.show_in_pos; });
    return std::to_string(on) + " اختصاراً من " + std::to_string(items_.size()) + " صنف";
}

// The number counts the whole filtered list, including items that already have the wanted flag.
// With 12 listed and 5 of them already on, the question says 12 and bulkToggle() saves 7.
std::string ShortcutsEditorState::bulkQuestion(bool on) const {
    return std::string(on ? "تفعيل" : "إلغاء") + " اختصار " + std::to_string(listed().size()) + " صنف حسب التصفية الحالية؟";
}

// The pointer leads into items_ and is good only until the next load().
Item* ShortcutsEditorState::find(std::int64_t id) {
    for (auto& item : items_)
        if (item.id == id) return &item;
    return nullptr;
}

// Works on a fresh read rather than on the copy in items_, since the whole item is saved and an
// old copy would write back outdated values of its other fields. Exceptions from the service come
// back as text, so callers need no try block.
template <class Change>
std::optional<std::string> ShortcutsEditorState::change(std::int64_t itemId, Change&& apply) {
    if (!context_.allowed("items.edit")) return std::string(kNoItemsEditRight);
    try {
        ItemService service(gateway_, context_);
        auto fresh = service.getItemById(itemId);
        if (!fresh) return std::string(kItemCardItemMissing);
        apply(*fresh);
        service.saveItem(*fresh);
        // Reached only once the save has returned, so a failed write leaves the list as it was.
        // Just the three fields this editor changes are copied; the rest stay as loaded.
        if (Item* shown = find(itemId)) {
            shown->show_in_pos = fresh->show_in_pos;
            shown->pos_sort = fresh->pos_sort;
            shown->image_path = fresh->image_path;
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        return errorText(e);
    }
}

std::optional<std::string> ShortcutsEditorState::toggle(std::int64_t itemId, bool on) {
    return change(itemId, [on](Item& item) { item.show_in_pos = on; });
}

// Input that is empty, holds a non-digit or has ten or more digits becomes 0, which is saved as no
// order: "12" gives 12, "12a" and "-3" give 0. The length test also keeps std::stoll within range.
std::optional<std::string> ShortcutsEditorState::setOrder(std::int64_t itemId, const std::string& text) {
    const std::string t = asciiDigits(utf8::trim(text));
    std::int64_t value = 0;
    if (!t.empty() && t.size() < 10 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        value = std::stoll(t);
    return change(itemId, [value](Item& item) { item.pos_sort = value; });
}

std::optional<std::string> ShortcutsEditorState::setPicture(std::int64_t itemId, const std::filesystem::path& picked) {
    // change() tests the right again, but only after the picture has been stored, so it has to be
    // tested here first.
    if (!context_.allowed("items.edit")) return std::string(kNoItemsEditRight);
    // The picture is looked at before anything is stored: a file that is no picture, or one that declares
    // more pixels than the decoder may allocate, is refused and the item keeps its picture.
    {
        std::string ext = utf8::asciiLower(picked.extension().string());
        const bool known = ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".webp" || ext == ".gif" || ext == ".bmp";
        // The content is checked besides the extension: a text file renamed to .png passes the
        // name test but not canRead(). The block ends the reader before storeImageFile() opens the
        // same file.
        QImageReader reader(QString::fromStdString(picked.string()));
        reader.setAllocationLimit(kDecodeAllocationLimitMiB);
        const QSize size = reader.size();
        // The product is taken in 64 bits because 50000 x 50000 is 2500000000, more than a 32-bit
        // int holds.
        if (!known || !reader.canRead() || !size.isValid() ||
            static_cast<std::int64_t>(size.width()) * size.height() > kMaxDecodedPixels)
            return std::string(kPictureSaveFailed) + std::string(kNotAPicture);
    }
    std::string key;
    try {
        // Decoded under the media layer's allocation limit and shrunk to 800 pixels on its longer side.
        key = storeImageFile(gateway_, picked, 800, "pos_");
    } catch (const std::exception& e) {
        return std::string(kPictureSaveFailed) + errorText(e);
    }
    // The item gets the key only after the image was stored, so it never points at a picture whose
    // storing failed.
    if (auto error = change(itemId, [&key](Item& item) { item.image_path = key; })) return std::string(kPictureSaveFailed) + *error;
    return std::nullopt;
}

std::optional<std::string> ShortcutsEditorState::clearPicture(std::int64_t itemId) {
    return change(itemId, [](Item& item) { item.image_path.reset(); });
}

BulkShortcutOutcome ShortcutsEditorState::bulkToggle(bool on) {
    BulkShortcutOutcome outcome;
    if (!context_.allowed("items.edit")) {
        outcome.error = std::string(kNoItemsEditRight);
        return outcome;
    }
    busy_ = true;
    // listed() is evaluated once and returns copies. With showAll off, switching items off takes
    // each one out of the filter, yet the loop still reaches them all.
    for (const Item& item : listed()) {
        if (item.show_in_pos == on || !item.id) continue;
        if (auto error = toggle(*item.id, on)) {
            // The count is of items saved before the failing one; those already in the wanted
            // state are skipped and not counted.
            outcome.error = fillText(kBulkStopped, std::to_string(outcome.saved)) + *error;
            break;
        }
        ++outcome.saved;
    }
    busy_ = false;
    return outcome;
}

}  // namespace tesvar
