#pragma once
// The item groups panel's state: the groups tree and its selection, the group editor's values, and the
// actions (new main or sub group, edit, delete). Every action that writes re-tests "items.edit".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "inventory/catalogue/catalogue_lookups.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/catalogue/units_state.h"

namespace tesvar {

class DataGateway;

// One line of the groups tree as the panel lists it: depth-first, children under their parent.
struct GroupLine {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    int depth = 0;
    Row row;
};

// What the group dialog shows and hands back.
struct ItemGroupEditorState {
    std::optional<Row> group;  // none: a new group
    bool sub = false;          // a new group under the selected one
    std::string name;
    std::string colour;                    // a palette key, "" for none
    std::optional<std::string> imagePath;  // the media name, none for no image
    std::string title() const;
    // The "no colour" swatch is the chosen one when the colour is not a palette key.
    bool noColourChosen() const { return !hasPaletteColour(colour); }
};

class ItemGroupsState {
public:
    ItemGroupsState(std::shared_ptr<DataGateway> gateway, InventoryContext context);

    static constexpr std::string_view kNoColour = "بلا لون — يتبع لون الوحدة";
    static constexpr std::string_view kDeleteQuestion = "حذف المجموعة المختارة؟";
    static constexpr std::string_view kEmptyText = "لا مجموعات — أضف مجموعة رئيسية";

    void loadGroups();
    bool loading() const { return loading_; }
    const std::vector<GroupLine>& lines() const { return lines_; }
    bool canEdit() const { return context_.allowed("items.edit"); }

    std::optional<std::int64_t> selectedGroupId() const { return selected_; }
    void selectGroup(std::optional<std::int64_t> id) { selected_ = id; }
    // A sub group needs a selected group to hang under.
    bool canAddSubGroup() const { return selected_.has_value(); }

    ItemGroupEditorState editorForNew(bool sub) const;
    // The selected group read afresh; none when nothing is selected or the group no longer exists.
    std::optional<ItemGroupEditorState> editorForSelected();
    // Saves the editor's group when its trimmed name is not empty (a new one with the next code under its
    // parent; an edited one keeps its code, parent and accounts), then reloads. An empty name saves nothing.
    bool saveFromEditor(const ItemGroupEditorState& editor);
    // Deletes the selected group (after the question): clears the selection and shows "حُذفت المجموعة", or
    // shows the refusal as an error toast.
    bool deleteSelectedGroup();

    const std::optional<UnitsToast>& toast() const { return toast_; }
    void clearToast() { toast_.reset(); }

private:
    ItemCatalogLookups& lookups();
    bool refusedWithoutRight();
    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    std::optional<ItemCatalogLookups> lookups_;
    bool loading_ = true;
    std::vector<GroupLine> lines_;
    std::optional<std::int64_t> selected_;
    std::optional<UnitsToast> toast_;
};

}  // namespace tesvar
