/*
 * Reads two small values for callers: a row's name and the flag for item numbering.
 */
#include "trade/common/row_mappers.h"

#include "access/settings/settings_store.h"

namespace tesvar {

std::string rowNameText(const Row& row) { return row.text("name"); }

bool itemCodesPerGroup(const LedgerSettings& settings) { return !getFlagSetting(settings, "product.code_single_series"); }

}  // namespace tesvar
