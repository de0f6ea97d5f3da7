/*
 * Keeps a flat, indented copy of the stored group tree and carries a group's edits between the
 * dialog and the database. loadGroups fills the lines, the two editor methods hand out values to
 * edit, and saveFromEditor or deleteSelectedGroup writes through one shared lookups object. After
 * a successful write the lines are loaded again; exceptions on the way end as an error toast and a
 * false result. The selection decides the parent of a new sub group and the target of edit and
 * delete.
 */
#include "inventory/catalogue/item_groups_state.h"

#include <any>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// A node goes in before its children, so a root with one child gives depths 0 and 1. std::any_cast
// throws unless the record holds exactly a Row.
void flatten(const std::vector<ParentTreeNode*>& nodes, int depth, std::vector<GroupLine>& out) {
    for (const ParentTreeNode* node : nodes) {
        GroupLine line{node->id, node->code, node->name, depth, std::any_cast<Row>(node->record)};
        out.push_back(std::move(line));
        flatten(node->children, depth + 1, out);
    }
}

Value itemGroupsOptionalText(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

}  // namespace

std::string ItemGroupEditorState::title() const {
    if (group) return "تعديل المجموعة";
    return sub ? "مجموعة فرعية جديدة" : "مجموعة رئيسية جديدة";
}

ItemGroupsState::ItemGroupsState(std::shared_ptr<DataGateway> gateway, InventoryContext context)
    : gateway_(std::move(gateway)), context_(std::move(context)) {}

// Built on first use and then kept. It is given a raw pointer, and gateway_ is declared before
// lookups_, so the shared pointer is released after it.
ItemCatalogLookups& ItemGroupsState::lookups() {
    if (!lookups_) lookups_.emplace(gateway_.get(), context_);
    return *lookups_;
}

bool ItemGroupsState::refusedWithoutRight() {
    if (canEdit()) return false;
    toast_ = UnitsToast{std::string(kNoItemsEditRight), true};
    return true;
}

// The tree is read before the old lines are cleared, so a failing read leaves the list as it was.
void ItemGroupsState::loadGroups() {
    const ParentTree tree = lookups().loadGroupTree();
    lines_.clear();
    flatten(tree.roots(), 0, lines_);
    loading_ = false;
}

ItemGroupEditorState ItemGroupsState::editorForNew(bool sub) const {
    ItemGroupEditorState editor;
    editor.sub = sub;
    return editor;
}

std::optional<ItemGroupEditorState> ItemGroupsState::editorForSelected() {
    if (!selected_) return std::nullopt;
    std::optional<Row> row = lookups().itemGroupById(*selected_);
    if (!row) return std::nullopt;
    ItemGroupEditorState editor;
    editor.name = (*row)["name"].toText();
    editor.colour = (*row)["color"].toText();
    if (!(*row)["image_path"].isNull()) editor.imagePath = (*row)["image_path"].toText();
    // Moved last because the fields above read from the row; its presence later makes the save an
    // edit.
    editor.group = std::move(row);
    return editor;
}

bool ItemGroupsState::saveFromEditor(const ItemGroupEditorState& editor) {
    if (refusedWithoutRight()) return false;
    const std::string name(utf8::trim(editor.name));
    if (name.empty()) return false;
    const Value colour = editor.colour.empty() ? Value() : Value(editor.colour);
    try {
        ValueMap map;
        if (editor.group) {
            // The whole row goes back, so columns the dialog does not show keep the values read
            // when the editor was filled.
            for (std::size_t i = 0; i < editor.group->size(); ++i) {
                const std::string& column = editor.group->columns()[i];
                if (column == "name") {
                    map.emplace_back(column, name);
                } else if (column == "color") {
                    map.emplace_back(column, colour);
                } else if (column == "image_path") {
                    map.emplace_back(column, itemGroupsOptionalText(editor.imagePath));
                } else {
                    map.emplace_back(column, (*editor.group)[i]);
                }
            }
        } else {
            const std::optional<std::int64_t> parent = editor.sub ? selected_ : std::nullopt;
            // Left blank, the code is drawn inside the save.
            map = {{"code", std::string()},
                   {"name", name},
                   {"parent_id", parent ? Value(*parent) : Value()},
                   {"color", colour},
                   {"image_path", itemGroupsOptionalText(editor.imagePath)}};
        }
        lookups().saveItemGroup(std::move(map));
        loadGroups();
        return true;
    } catch (const std::exception& e) {
        toast_ = UnitsToast{e.what(), true};
        return false;
    }
}

bool ItemGroupsState::deleteSelectedGroup() {
    if (!selected_) return false;
    if (refusedWithoutRight()) return false;
    try {
        if (const std::optional<std::string> refusal = lookups().deleteItemGroup(*selected_)) {
            toast_ = UnitsToast{*refusal, true};
            return false;
        }
        // Dropped before the reload, so a reload that throws cannot leave the deleted group
        // selected.
        selected_.reset();
        loadGroups();
        toast_ = UnitsToast{"حُذفت المجموعة", false};
        return true;
    } catch (const std::exception& e) {
        toast_ = UnitsToast{e.what(), true};
        return false;
    }
}

}  // namespace tesvar
