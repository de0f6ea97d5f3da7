#pragma once
// The seller's VAT number on a tax invoice: which setting holds it, and the refusal of a sale or sales return
// issued under e-invoicing without a valid one. The save, the document editor and the cashier's pay key all
// refuse by this one rule, so no tax invoice prints a QR that names no seller.

#include <optional>
#include <string>
#include <string_view>

#include "accounting/common/ledger_context.h"

namespace tesvar {

// The seller's VAT number as the printed QR reads it: zatca.tax_number when the settings hold that key (even
// empty), else the older tax.number1; trimmed.
std::string sellerVatNumber(const LedgerSettings& settings);

// Where the seller's VAT number is entered, as the settings screen names it.
inline constexpr std::string_view kSellerVatSettingsPlace = "الإعدادات ← «الفوترة الإلكترونية» ← «الرقم الضريبي»";

// A sale or sales return issued while e-invoicing is on (either phase) is a tax invoice or receipt whose QR and
// e-invoice name the seller by VAT number: without a valid Saudi one it is refused, with where to enter it.
// None when it may be issued (e-invoicing off, another kind, a valid number).
std::optional<std::string> sellerVatRefusal(const LedgerSettings& settings, std::string_view kind);

}  // namespace tesvar
