#pragma once
// What the authority refuses before an invoice exists: the seller's own data in the settings and the few
// document facts its rules ask for. Checked before a document takes a counter of the device's chain, so a
// refusal leaves the chain as it was and says what to correct.

#include <optional>
#include <string>

#include "access/settings/settings_store.h"
#include "trade/documents/invoice_document.h"

namespace tesvar {

// The first seller fact the authority would refuse, as the text the device's readiness shows; none when the
// seller can issue: the seller VAT number (15 digits, first and last 3), the national address (street,
// building number, district, city, postal code), a building number of exactly 4 digits, a postal code of
// exactly 5 digits, and the commercial registration (letters and digits only). Arabic-Indic digits count.
std::optional<std::string> sellerRulesProblem(const SettingsMap& settings);

// The first document fact the authority would refuse, as a message that names the document; none when it
// can be issued: a sale exempt as private healthcare or education to a citizen (VATEX-SA-HEA, VATEX-SA-EDU)
// needs the buyer's national id, and a sales return needs the invoice it returns.
std::optional<std::string> documentRulesProblem(const EInvoiceDocument& document);

}  // namespace tesvar
