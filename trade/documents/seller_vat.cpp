/*
 * Picks the seller's VAT number from the ledger settings and turns a blank or malformed one into
 * the Arabic text shown as the refusal.
 */
#include "trade/documents/seller_vat.h"

#include "core/format/utf8.h"
#include "core/format/vat_number.h"
#include "trade/documents/einvoicing_policy.h"

namespace tesvar {

std::string sellerVatNumber(const LedgerSettings& settings) {
    auto it = settings.find("zatca.tax_number");
    // The fallback hangs on the key being absent, so a blank zatca.tax_number still hides a filled
    // tax.number1 and ends in a refusal.
    if (it == settings.end()) it = settings.find("tax.number1");
    return it == settings.end() ? std::string() : std::string(utf8::trim(it->second));
}

std::optional<std::string> sellerVatRefusal(const LedgerSettings& settings, std::string_view kind) {
    if (kind != "sale" && kind != "sale_return") return std::nullopt;
    if (currentZatcaPhase(settings) == ZatcaPhase::off) return std::nullopt;
    const std::string vat = sellerVatNumber(settings);
    // The number arrives trimmed, so one of spaces alone counts as missing here and never reaches
    // the format check.
    if (vat.empty())
        return "الفوترة الإلكترونية مفعّلة ولا رقم ضريبي للمنشأة — لا تصدر فاتورة ضريبية بلا الرقم الضريبي للبائع. "
               "أدخله في " + std::string(kSellerVatSettingsPlace);
    if (const auto error = saudiVatNumberError(vat))
        return "الرقم الضريبي للمنشأة «" + vat + "» غير صحيح (" + std::string(*error) + ") — صحّحه في " +
               std::string(kSellerVatSettingsPlace);
    return std::nullopt;
}

}  // namespace tesvar
