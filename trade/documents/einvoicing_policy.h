#pragma once
// The company's stage in the tax authority's e-invoicing scheme, read from the settings snapshot, and the
// rule that follows from it everywhere: a posted sale or sales return is a tax document that is no longer
// edited or deleted. Every call reads the snapshot again, so a changed setting counts at the next call.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounting/common/ledger_context.h"

namespace tesvar {

// The order counts: "at least phase 1" compares positions.
enum class ZatcaPhase { off, phase1, phase2 };

// "غير مفعّلة", "المرحلة الأولى (الإصدار والحفظ)", "المرحلة الثانية (الربط والتكامل)".
std::string phaseCaption(ZatcaPhase phase);

// zatca.phase exactly "phase1" / "phase2" (any other non-empty text: off); when it is missing or empty the
// older switch zatca.enabled, exactly "1", means phase 2. The one phase rule of the whole program.
ZatcaPhase currentZatcaPhase(const LedgerSettings& settings);

class EInvoicingPolicy {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    EInvoicingPolicy(DataGateway* gateway, const LedgerSettings& settings);

    ZatcaPhase currentZatcaPhase() const { return tesvar::currentZatcaPhase(settings_); }
    bool isEinvoicingOn() const { return currentZatcaPhase() != ZatcaPhase::off; }
    // Off: locked unless sales.allow_edit_posted is exactly "1"; phase 1 and 2: always locked.
    bool isPostedSaleLocked() const;
    std::string einvoicingActiveMessage() const;
    // Why a posted document of the kind may not be edited or deleted; none when it may.
    std::optional<std::string> postedInvoiceEditBlockMessage(std::string_view kind) const;

private:
    std::string setting(std::string_view key) const;
    const LedgerSettings& settings_;
};

// "نسبة الضريبة في «name» rate%، … لا تقبلها هيئة الزكاة — …": whole rates without decimals, others rounded to
// three decimals in their shortest form.
std::string vatRateRejectedMessage(const std::vector<std::pair<std::string, double>>& items);

// Whether a sale is a standard tax invoice (to a VAT-registered buyer) rather than a simplified one:
// tax.invoice_rule "tax" always, "simplified" never, otherwise ("auto") a taxable partner with a valid Saudi VAT
// number. The editor, the printout and the e-invoice all decide it here.
bool isStandardTaxInvoice(bool partnerTaxable, std::string_view partnerVat, std::string_view rule);

// True for a VAT rate the authority refuses: above 0.004 and 0.005 or more away from both 15 and 5.
bool isRejectedVatRate(double rate);

}  // namespace tesvar
