/*
 * Converts between rows of `warehouses` and the Warehouse record, and holds the list of types.
 * Reading tolerates missing columns, giving each a default or none; writing turns every absent
 * optional back into a null. The two directions are not mirror images: the id is read but not
 * written, so whoever saves a record must carry the id separately.
 */
#include "inventory/warehouses/warehouse.h"

#include "core/format/numbers.h"

namespace tesvar {

namespace {

// A missing column, a null and an empty text all mean none. A stored 0 comes back as 0, not none,
// which is why isStored() tests for both.
std::optional<std::int64_t> idOrNone(const Row& row, std::string_view column) {
    const Value* v = row.find(column);
    if (!v || v->isNull() || (v->isText() && v->textValue().empty())) return std::nullopt;
    return toIntOrZero(v->loose());
}

Value optionalText(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }
Value optionalId(const std::optional<std::int64_t>& id) { return id ? Value(*id) : Value(); }

}  // namespace

const std::vector<std::pair<std::string_view, std::string_view>>& warehouseTypes() {
    // Built on the first call and kept for the life of the program, so the returned reference and
    // its views stay valid.
    static const std::vector<std::pair<std::string_view, std::string_view>> types = {
        {"normal", "عادي"}, {"transit", "بضاعة في الطريق"}, {"showroom", "صالة عرض"}, {"damaged", "تالف"}};
    return types;
}

std::string warehouseTypeLabel(std::string_view value) {
    for (const auto& [stored, label] : warehouseTypes())
        if (stored == value) return std::string(label);
    return std::string(value);
}

Warehouse warehouseFromRow(const Row& row) {
    Warehouse w;
    w.id = idOrNone(row, "id");
    w.code = row.contains("code") ? row.text("code") : std::string();
    w.name = row.contains("name") ? row.text("name") : std::string();
    w.name_lat = row.optionalText("name_lat");
    w.parent_id = idOrNone(row, "parent_id");
    const std::optional<std::string> type = row.optionalText("wh_type");
    // A null or missing type reads as "normal", the same default a new record starts with.
    w.wh_type = type ? *type : std::string("normal");
    w.account_id = idOrNone(row, "account_id");
    w.address = row.optionalText("address");
    w.keeper = row.optionalText("keeper");
    w.security_level = row.contains("security_level") ? row.integer("security_level") : 0;
    // A row read without this column gives an inactive warehouse, although a fresh Warehouse
    // starts active.
    w.is_active = row.contains("is_active") && toBoolOrFalse(row["is_active"].loose());
    w.notes = row.optionalText("notes");
    return w;
}

ValueMap warehouseToRow(const Warehouse& w) {
    return {
        {"code", w.code},
        {"name", w.name},
        {"name_lat", optionalText(w.name_lat)},
        {"parent_id", optionalId(w.parent_id)},
        {"wh_type", w.wh_type},
        {"account_id", optionalId(w.account_id)},
        {"address", optionalText(w.address)},
        {"keeper", optionalText(w.keeper)},
        {"security_level", w.security_level},
        {"is_active", w.is_active ? 1 : 0},
        {"notes", optionalText(w.notes)},
    };
}

}  // namespace tesvar
