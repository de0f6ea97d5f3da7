/*
 * Turns the settings into an e-invoicing phase and lets that phase decide whether a posted sale or
 * sales return may still be changed. The lock and the refusal sentences all go through the free
 * currentZatcaPhase, so they cannot disagree about the phase. The VAT rate check and the choice
 * between standard and simplified invoice stand apart: they use only their arguments and read no
 * settings.
 */
#include "trade/documents/einvoicing_policy.h"

#include <cmath>

#include "core/format/numbers.h"
#include "core/format/vat_number.h"

namespace tesvar {

std::string phaseCaption(ZatcaPhase phase) {
    switch (phase) {
        case ZatcaPhase::phase1: return "المرحلة الأولى (الإصدار والحفظ)";
        case ZatcaPhase::phase2: return "المرحلة الثانية (الربط والتكامل)";
        case ZatcaPhase::off: break;
    }
    return "غير مفعّلة";
}

// The gateway is only checked here, not kept. The settings are held by reference, so the caller's
// map must outlive this object.
EInvoicingPolicy::EInvoicingPolicy(DataGateway* gateway, const LedgerSettings& settings) : settings_(settings) {
    requireGateway(gateway);
}

std::string EInvoicingPolicy::setting(std::string_view key) const {
    auto it = settings_.find(key);
    return it == settings_.end() ? std::string() : it->second;
}

ZatcaPhase currentZatcaPhase(const LedgerSettings& settings) {
    const auto value = [&settings](std::string_view key) {
        const auto it = settings.find(key);
        return it == settings.end() ? std::string() : it->second;
    };
    const std::string phase = value("zatca.phase");
    if (!phase.empty()) {
        if (phase == "phase1") return ZatcaPhase::phase1;
        if (phase == "phase2") return ZatcaPhase::phase2;
        return ZatcaPhase::off;
    }
    // Reached only with zatca.phase missing or empty: "phase2" there wins over zatca.enabled "0",
    // and an unknown text gives off even when the switch is "1".
    return value("zatca.enabled") == "1" ? ZatcaPhase::phase2 : ZatcaPhase::off;
}

bool EInvoicingPolicy::isPostedSaleLocked() const {
    if (currentZatcaPhase() != ZatcaPhase::off) return true;
    return setting("sales.allow_edit_posted") != "1";
}

std::string EInvoicingPolicy::einvoicingActiveMessage() const {
    return "الفوترة الإلكترونية مفعّلة (" + phaseCaption(currentZatcaPhase()) +
           ") — الفاتورة مستند ضريبي لا يجوز تعديله أو حذفه. صحّح بإشعار دائن (مرتجع مبيعات).";
}

std::optional<std::string> EInvoicingPolicy::postedInvoiceEditBlockMessage(std::string_view kind) const {
    if (kind != "sale" && kind != "sale_return") return std::nullopt;
    // Asked before the lock, which is also true in every active phase; the sentence below is
    // therefore left for phase off without the edit permission.
    if (isEinvoicingOn()) return einvoicingActiveMessage();
    if (isPostedSaleLocked())
        return std::string("فاتورة البيع المعتمدة مستندٌ ضريبيٌّ لا يُعدَّل ولا يُحذف — صحّحها بمرتجع مبيعات (إشعار دائن). "
                           "والمسودّة وحدها تُعدَّل.");
    return std::nullopt;
}

namespace {
std::string rateText(double rate) {
    const double r = rate == std::floor(rate) ? rate : roundTo(rate, 3);
    // Tested again after rounding, so 15.0004 becomes 15 and prints without decimals. The 1e15
    // bound keeps the cast within long long.
    if (r == std::floor(r) && std::fabs(r) < 1e15) return std::to_string(static_cast<long long>(r));
    return formatQuantityPlain(r);
}
}  // namespace

std::string vatRateRejectedMessage(const std::vector<std::pair<std::string, double>>& items) {
    std::string joined;
    for (const auto& [name, rate] : items) {
        if (!joined.empty()) joined += "، ";
        joined += "«" + name + "» " + rateText(rate) + "%";
    }
    return "نسبة الضريبة في " + joined +
           " لا تقبلها هيئة الزكاة — الخاضع للضريبة 15% أو 5%، وغير الخاضع صفر. صحّح النسبة في بطاقة الصنف";
}

// VAT rates in percent, not money: at or below kZeroRatedUpTo a rate is zero-rated; kStandardRateSlack or more
// away from 15 and from 5 it is no rate the authority knows.
constexpr double kZeroRatedUpTo = 0.004;
constexpr double kStandardRateSlack = 0.005;

bool isRejectedVatRate(double rate) {
    // 15.004 passes, being 0.004 from 15; 14.99 is 0.01 away and is refused.
    return rate > kZeroRatedUpTo && std::fabs(rate - 15) >= kStandardRateSlack && std::fabs(rate - 5) >= kStandardRateSlack;
}

bool isStandardTaxInvoice(bool partnerTaxable, std::string_view partnerVat, std::string_view rule) {
    if (rule == "tax") return true;
    if (rule == "simplified") return false;
    return partnerTaxable && isSaudiVatNumber(partnerVat);
}

}  // namespace tesvar
