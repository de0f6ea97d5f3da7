/*
 * Turns the dialog and list actions of the units screen into calls on one ItemCatalogLookups and
 * keeps the outcome in rows_ and toast_. An action asks refusedWithoutRight first, then writes,
 * then calls loadUnits, so rows_ is read back from the database and not patched in place. An
 * exception from the write or the reload ends in fail, which makes it an error toast, and the
 * action returns false. Saving also rebuilds the translation's unit dictionary between the write
 * and the reload.
 */
#include "inventory/catalogue/units_state.h"

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

UnitsScreenState::UnitsScreenState(std::shared_ptr<DataGateway> gateway, InventoryContext context)
    : gateway_(std::move(gateway)), context_(std::move(context)) {}

// Built on first use and then kept. It holds the raw gateway pointer, which stays valid because
// gateway_ shares ownership and is declared before lookups_, so it is destroyed after it.
ItemCatalogLookups& UnitsScreenState::lookups() {
    if (!lookups_) lookups_.emplace(gateway_.get(), context_);
    return *lookups_;
}

// Lets a read failure pass to the caller, with the old rows_ still in place; the actions below
// call it inside their try blocks.
void UnitsScreenState::loadUnits() {
    rows_ = lookups().listUnits();
    loading_ = false;
}

std::string UnitsScreenState::countText() const { return tr(std::to_string(rows_.size()) + " وحدة"); }

std::string UnitsScreenState::title(const Row& unit) { return tr(unit["name"].toText()); }

bool UnitsScreenState::isActive(const Row& unit) { return toBoolOrFalse(unit["is_active"].loose()); }

std::string UnitsScreenState::subtitle(const Row& unit) {
    const std::string lat = unit["name_lat"].toText();
    std::string text = lat.empty() ? std::string() : lat + " · ";
    return text + tr(isActive(unit) ? "فعّالة" : "موقوفة");
}

// Without a unit the editor keeps its empty unitId, which saveFromEditor later reads as an insert.
UnitEditorState UnitsScreenState::editorFor(const std::optional<Row>& unit) const {
    UnitEditorState editor;
    if (unit) {
        editor.unitId = unit->integer("id");
        editor.name = (*unit)["name"].toText();
        editor.nameLat = (*unit)["name_lat"].toText();
    }
    return editor;
}

// Returns true when the action must stop, with the toast already set, so callers only have to
// return false.
bool UnitsScreenState::refusedWithoutRight() {
    if (canEdit()) return false;
    toast_ = UnitsToast{std::string(kNoItemsEditRight), true};
    return true;
}

void UnitsScreenState::fail(const std::exception& e) { toast_ = UnitsToast{e.what(), true}; }

bool UnitsScreenState::saveFromEditor(const UnitEditorState& editor) {
    if (refusedWithoutRight()) return false;
    const std::string name(utf8::trim(editor.name));
    // This returns false without a toast, unlike the other refusals.
    if (name.empty()) return false;
    const std::string lat(utf8::trim(editor.nameLat));
    const std::optional<std::string> nameLat = lat.empty() ? std::nullopt : std::optional<std::string>(lat);
    try {
        if (editor.unitId) {
            lookups().updateUnit(*editor.unitId, name, nameLat);
        } else {
            lookups().insertUnit(name, nameLat);
        }
        refreshUnitTranslations(lookups(), name, lat);
        loadUnits();
        return true;
    } catch (const std::exception& e) {
        fail(e);
        return false;
    }
}

bool UnitsScreenState::setActive(std::int64_t unitId, bool active) {
    if (refusedWithoutRight()) return false;
    try {
        lookups().setUnitActive(unitId, active);
        loadUnits();
        return true;
    } catch (const std::exception& e) {
        fail(e);
        return false;
    }
}

bool UnitsScreenState::deleteUnit(std::int64_t unitId) {
    if (refusedWithoutRight()) return false;
    try {
        // A refusal comes back as text and not as an exception, so it needs its own toast and
        // still reaches the reload.
        const std::optional<std::string> refusal = lookups().deleteUnit(unitId);
        if (refusal) toast_ = UnitsToast{*refusal, true};
        loadUnits();
        return !refusal;
    } catch (const std::exception& e) {
        fail(e);
        return false;
    }
}

void refreshUnitTranslations(ItemCatalogLookups& lookups, const std::string& name, std::string_view nameLat) {
    std::map<std::string, std::string> dictionary;
    try {
        dictionary = lookups.loadUnitTranslations();
    } catch (const std::exception&) {
        // The unit is saved; without the other Latin names only this one is brought up to date.
    }
    // Erasing a name that has no entry does nothing, so a unit that never had a Latin name needs
    // no special case.
    if (nameLat.empty()) {
        dictionary.erase(name);
    } else {
        dictionary[name] = std::string(nameLat);
    }
    setRuntimeDictionary(std::move(dictionary));
}

}  // namespace tesvar
