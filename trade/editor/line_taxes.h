#pragma once
// The two tax rules every road into a sale's lines shares: when stored item prices count as tax-inclusive,
// and which VAT and excise rates a new line carries. The grid's cells, the cashier's entry row, item box,
// packs and scale labels, the line dialog and the item card write-back all ask here, so an item priced 115
// never sells at 100 on one road and at 115 on another, and an excise item never loses its excise because
// it was weighed instead of scanned.

#include <string>
#include <vector>

#include "access/settings/settings_catalogue.h"
#include "accounting/common/ledger_context.h"
#include "accounting/posting/trade_document.h"
#include "inventory/catalogue/item.h"

namespace tesvar {

class DataGateway;

// Stored prices include tax only while tax is charged at all: with tax off an item priced 115 sells at
// 115, not at 100 without any VAT.
bool pricesCountTaxInclusive(bool priceIncludesSetting, bool taxEnabled);
// The same from the settings: tax.price_includes (missing: off) and tax.enabled (missing: on, as a new
// company has it).
bool pricesCountTaxInclusive(const LedgerSettings& settings);
// tax.enabled, missing counting as on.
bool taxCharged(const LedgerSettings& settings);

// The one way back from a tax-inclusive price (a listed price, an add-on's extra, a price typed with its tax)
// to the line's price before tax: excise is charged on the net and VAT on the net with its excise, so both
// come out together. An excise drink listed at 115 then sells at 115, not at 115 × (1 + excise). Inline, so
// the document rules below the editor use the same formula without linking it.
inline double priceBeforeTaxFromInclusive(double inclusive, double vatRate, double exciseRate) {
    return inclusive / ((1 + exciseRate / 100) * (1 + vatRate / 100));
}
// And forth again: what a price before tax is listed at with its excise and VAT.
inline double inclusivePriceFromBeforeTax(double beforeTax, double vatRate, double exciseRate) {
    return beforeTax * (1 + exciseRate / 100) * (1 + vatRate / 100);
}

// The excise rate (percent) of the item's active taxes that are not VAT; 0 for an item without taxes.
double itemExciseRate(DataGateway& gateway, const Item& item);

// A new line's rates: the item's VAT and the given excise while tax is charged, both 0 when it is not.
void setNewLineTaxRates(DocumentLine& line, const Item& item, bool taxEnabled, double exciseRate);

// The reasons a 0 % line may give for its own exemption: the reason codes the e-invoice settings offer for the
// company's untaxed lines, in their order, so a line and the company choose from one list.
const std::vector<SettingOption>& lineExemptionReasons();
// Whether the code is one of those reasons.
bool isLineExemptionReason(std::string_view code);
// A 0 % line's own reason as the line shows it ("VATEX-SA-32 — تصدير السلع"; a code the list lacks as it is);
// empty for a line that follows the document's and the company's, or that carries a rate.
std::string lineExemptionCaption(const DocumentLine& line);
// The short mark beside the line's VAT: the code without its "VATEX-SA-" ("32", "29", "EDU"); empty as above.
std::string lineExemptionMark(const DocumentLine& line);

}  // namespace tesvar
