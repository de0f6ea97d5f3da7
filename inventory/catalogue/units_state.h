#pragma once
// The units of measure screen's state: the unit rows, the editor's texts and the actions (save, stop or
// start, delete). Every action that writes re-tests "items.edit" and ends with a reload of the list.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "inventory/catalogue/catalogue_lookups.h"
#include "inventory/catalogue/inventory_context.h"

namespace tesvar {

class DataGateway;

struct UnitsToast {
    std::string text;
    bool error = false;
};

// What the unit dialog shows and hands back.
struct UnitEditorState {
    std::optional<std::int64_t> unitId;  // none: a new unit
    std::string name;
    std::string nameLat;
    std::string title() const { return unitId ? "تعديل وحدة القياس" : "وحدة قياس جديدة"; }
};

class UnitsScreenState {
public:
    UnitsScreenState(std::shared_ptr<DataGateway> gateway, InventoryContext context);

    static constexpr std::string_view kEmptyText = "لا وحدات — أضف «قطعة» و«كرتونة» وما تحتاجه";
    static constexpr std::string_view kNameHint = "قطعة · كرتونة · كيلو · لتر · متر";
    static constexpr std::string_view kLatinHint = "Piece · Carton · Kg · Litre";

    void loadUnits();
    bool loading() const { return loading_; }
    const Rows& rows() const { return rows_; }
    bool canEdit() const { return context_.allowed("items.edit"); }

    // The count at the end of the action bar: the number of rows and " وحدة", translated.
    std::string countText() const;
    static std::string title(const Row& unit);
    static bool isActive(const Row& unit);
    // The Latin name and " · " when there is one, then "فعّالة" or "موقوفة", translated.
    static std::string subtitle(const Row& unit);

    UnitEditorState editorFor(const std::optional<Row>& unit) const;
    // Saves a non-empty trimmed name (the Latin name trimmed, none when empty), brings the unit-name
    // dictionary of the translation up to date for that name and reloads. An empty name saves nothing.
    bool saveFromEditor(const UnitEditorState& editor);
    bool setActive(std::int64_t unitId, bool active);
    // Deletes at once; a refusal (the unit is used by items) becomes an error toast. Reloads either way.
    bool deleteUnit(std::int64_t unitId);

    const std::optional<UnitsToast>& toast() const { return toast_; }
    void clearToast() { toast_.reset(); }

private:
    ItemCatalogLookups& lookups();
    bool refusedWithoutRight();
    void fail(const std::exception& e);
    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    std::optional<ItemCatalogLookups> lookups_;
    bool loading_ = true;
    Rows rows_;
    std::optional<UnitsToast> toast_;
};

// Sets the unit-name dictionary of the translation from the units' Latin names, with `name` mapped to the
// trimmed Latin text, or without an entry for it when that is empty.
void refreshUnitTranslations(ItemCatalogLookups& lookups, const std::string& name, std::string_view nameLat);

}  // namespace tesvar
