#include "trade/common/row_mappers.h"

#include "accounting/common/amounts.h"
#include "access/settings/settings_store.h"
#include "core/format/numbers.h"

namespace tesvar {

namespace {

std::optional<std::string> optionalText(const Row& row, std::string_view column) {
    if (row[column].isNull()) return std::nullopt;
    return row.text(column);
}

}  // namespace

Warehouse warehouseFromRow(const Row& row) {
    Warehouse w;
    w.id = toIntOrZero(row["id"]);
    w.code = row.text("code");
    w.name = row.text("name");
    w.name_lat = optionalText(row, "name_lat");
    w.parent_id = toOptionalId(row["parent_id"]);
    if (!row["wh_type"].isNull()) w.wh_type = row.text("wh_type");
    w.account_id = toOptionalId(row["account_id"]);
    w.address = optionalText(row, "address");
    w.keeper = optionalText(row, "keeper");
    w.security_level = toIntOrZero(row["security_level"]);
    w.is_active = toBoolOrFalse(row["is_active"]);
    w.notes = optionalText(row, "notes");
    return w;
}

std::string rowNameText(const Row& row) { return row.text("name"); }

bool itemCodesPerGroup(const LedgerSettings& settings) { return !getFlagSetting(settings, "product.code_single_series"); }

}  // namespace tesvar
