#include "trade/editor/line_taxes.h"

#include "access/settings/settings_store.h"
#include "trade/editor/editor_lookups.h"

namespace tesvar {

bool pricesCountTaxInclusive(bool priceIncludesSetting, bool taxEnabled) { return priceIncludesSetting && taxEnabled; }

bool taxCharged(const LedgerSettings& settings) { return getFlagSetting(settings, "tax.enabled", true); }

bool pricesCountTaxInclusive(const LedgerSettings& settings) {
    return pricesCountTaxInclusive(getFlagSetting(settings, "tax.price_includes", false), taxCharged(settings));
}

double itemExciseRate(DataGateway& gateway, const Item& item) {
    if (item.tax_ids.empty()) return 0;
    return documentTaxRatesSummary(gateway, item.tax_ids).second;
}

void setNewLineTaxRates(DocumentLine& line, const Item& item, bool taxEnabled, double exciseRate) {
    line.tax_rate = taxEnabled ? item.tax_rate : 0;
    line.tax2_rate = taxEnabled ? exciseRate : 0;
}

}  // namespace tesvar
