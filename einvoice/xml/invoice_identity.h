#pragma once
// The small pieces around the invoice text: the document's UUID, the totals read back from a finished text
// for the QR code, which documents and which phase take part, and the scope of this device's e-invoicing
// unit in queries over zatca_docs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/settings/settings_store.h"
#include "trade/documents/einvoicing_policy.h"

namespace tesvar {

// A random UUID, lowercase, 8-4-4-4-12, with the version digit 4 and the variant digit a; every digit from
// OpenSSL's random generator.
std::string newUuidV4();

struct UblTotals {
    double taxInclusive = 0;  // the first cbc:TaxInclusiveAmount
    double taxTotal = 0;      // the amount of the first cac:TaxTotal that holds nothing but its cbc:TaxAmount
    // What the buyer pays: the first cbc:PayableAmount, the tax-inclusive total when there is none. It
    // differs from taxInclusive only when the invoice declares a payable rounding amount.
    double payable = 0;
};
// None when either total is missing, when an amount is not a plain number with a currency code of capital
// letters, or when the text is no XML at all; it never throws.
std::optional<UblTotals> ublTotalsFromXml(std::string_view invoiceText);

// "sale" and "sale_return" only.
bool isZatcaDocumentKind(std::string_view kind);

// The company's stage of the e-invoicing scheme is trade's `ZatcaPhase` (one enum for the whole program).
// `currentZatcaPhase(settings)` (trade/documents/einvoicing_policy.h) is the one phase rule.
// The one phase rule: currentZatcaPhase is phase 2 (a company on the older switch generates and signs too).
bool zatcaPhase2On(const SettingsMap& settings);

// " AND (z.egs IS NULL OR z.egs = ?)" when this device has a code, else "": a device sees its own e-invoices
// and those not yet bound to any device. The argument is the normalised device code.
std::string deviceUnitFilterSql(const SettingsMap& settings);
std::vector<std::string> deviceUnitFilterArgs(const SettingsMap& settings);

}  // namespace tesvar
