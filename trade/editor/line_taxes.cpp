/*
 * Turns the tax settings into the inclusive-price rule and a new line's rates, and looks up a
 * zero-rated line's exemption code among the options of one settings field. The caption and the
 * mark both start from ownExemptionCode, so they are empty for the same lines.
 */
#include "trade/editor/line_taxes.h"

#include "access/settings/settings_store.h"
#include "accounting/common/amounts.h"
#include "trade/documents/invoice_figures.h"
#include "trade/editor/editor_lookups.h"

namespace tesvar {

bool pricesCountTaxInclusive(bool priceIncludesSetting, bool taxEnabled) { return priceIncludesSetting && taxEnabled; }

bool taxCharged(const LedgerSettings& settings) { return getFlagSetting(settings, "tax.enabled", true); }

bool pricesCountTaxInclusive(const LedgerSettings& settings) {
    return pricesCountTaxInclusive(getFlagSetting(settings, "tax.price_includes", false), taxCharged(settings));
}

double itemExciseRate(DataGateway& gateway, const Item& item) {
    // Answers without asking the gateway when the item has no taxes.
    if (item.tax_ids.empty()) return 0;
    return documentTaxRatesSummary(gateway, item.tax_ids).second;
}

void setNewLineTaxRates(DocumentLine& line, const Item& item, bool taxEnabled, double exciseRate) {
    // Both rates are overwritten even with tax off, so no earlier rate stays on the line.
    line.tax_rate = taxEnabled ? item.tax_rate : 0;
    line.tax2_rate = taxEnabled ? exciseRate : 0;
}

const std::vector<SettingOption>& lineExemptionReasons() {
    // Static, because a reference to it is returned when the catalogue has no such field.
    static const std::vector<SettingOption> none;
    const SettingField* field = findSettingField("zatca.zero_reason_code");
    return field ? field->options : none;
}

bool isLineExemptionReason(std::string_view code) {
    const SettingField* field = findSettingField("zatca.zero_reason_code");
    return field && !code.empty() && field->hasOption(code);
}

namespace {
// The line's own code, trimmed; empty when it has none or carries a rate.
std::string ownExemptionCode(const DocumentLine& line) {
    // A code still on a line that carries a rate is ignored.
    if (!line.vat_exempt_code || !isZeroRate(line.tax_rate)) return {};
    return trimmed(*line.vat_exempt_code);
}
}  // namespace

std::string lineExemptionCaption(const DocumentLine& line) {
    const std::string code = ownExemptionCode(line);
    if (code.empty()) return {};
    for (const SettingOption& o : lineExemptionReasons())
        if (o.value == code) return o.caption;
    return code;
}

std::string lineExemptionMark(const DocumentLine& line) {
    const std::string code = ownExemptionCode(line);
    constexpr std::string_view prefix = "VATEX-SA-";
    // rfind from position 0 matches only at the start: "VATEX-SA-32" gives "32", and a code
    // without the prefix stays whole.
    return code.rfind(prefix, 0) == 0 ? code.substr(prefix.size()) : code;
}

}  // namespace tesvar
