/*
 * Holds a visit's bill while the cashier works on it: the constructor loads the orders with their
 * insurer and patient split, and the text methods format that one loaded copy. Applying points
 * changes the redemption, the amount due and the paid-now field together, so the display and the
 * later save read the same members. Saving sends just the cashier's choices to
 * ClinicBillingService, which loads the visit again and works out the amounts itself. The
 * instalment path runs in order: bnplRefusal, then bnplItems for the provider's request, then
 * saveBnpl once a payment exists. That last step keeps the bill and the payment in step,
 * withdrawing the payment if the bill fails.
 */
#include "health/billing/checkout_state.h"

#include <cmath>
#include <cstdio>

#include "access/modules/module_catalogue.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "health/billing/loyalty_store.h"
#include "health/clinic/citizen_vat.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/bnpl/bnpl_payment_service.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/editor/bnpl_save_step.h"

namespace tesvar {

std::string checkoutAmountText(double value) {
    char buffer[48];
    // Adding 0.0 turns a negative zero into a plain zero, so a tiny negative value that rounds
    // away shows as "0.00" and not "-0.00".
    std::snprintf(buffer, sizeof buffer, "%.2f", roundToHalalas(value) + 0.0);
    return buffer;
}

CheckoutState::CheckoutState(HealthContext context, std::int64_t visitId, EInvoiceQueue* queue)
    : context_(std::move(context)), queue_(queue) {
    // Reads context_ and not the parameter, which has already been moved from.
    billing_ = ClinicBillingService(context_, queue_).loadVisitBilling(visitId);
    if (billing_.orders.empty()) throw BusinessRuleError(std::string(kNothingUnbilled));
    // The field starts at the whole patient share with VAT, so a cashier who leaves it alone takes
    // full payment.
    paidNow_ = checkoutAmountText(patientTotal());
    const SettingsMap settings(context_.settings->begin(), context_.settings->end());
    const LoyaltyStore loyalty(context_.db(), *context_.settings);
    if (isModuleOn(settings, AppModule::crm) && loyalty.isLoyaltyEnabled() && exceedsAmount(patientNet(), 0)) {
        try {
            balance_ = loyalty.patientLoyaltyPoints(billing_.patient.id.value_or(0));
        } catch (...) {
            // The balance here only drives the points row; writeClinicBill reads it again before
            // it takes points, so a failed read need not stop the bill.
            balance_ = 0;
        }
    }
}

std::string CheckoutState::title() const {
    return "فاتورة " + billing_.patient.name + " — " + (billing_.insured() ? billing_.payer->name : std::string("نقدي"));
}

std::vector<CheckoutWarning> CheckoutState::warnings() const {
    std::vector<CheckoutWarning> out;
    // An absent outcome becomes an empty text and warns just like a failed check.
    if (billing_.insured() && billing_.eligibilityOutcome.value_or("") != "eligible")
        out.push_back({std::string(kEligibilityWarning)});
    // Exemption is switched on but this patient did not get it: the reason is shown, and an empty
    // reason adds no strip.
    if (!billing_.exemptionId && isCitizenVatExemptOn(*context_.settings)) {
        const std::string problem = citizenVatProblem(billing_.patient);
        if (!problem.empty()) out.push_back({"لم يُعفَ المريض من الضريبة: " + problem + " — من ملفه"});
    }
    if (billing_.exemptionId)
        out.push_back({"حصة المريض معفاة من الضريبة — " + citizenVatLabel(billing_.patient) + " (هوية " + *billing_.exemptionId + ")",
                       true});
    if (hasAuthMissing(billing_.split)) out.push_back({std::string(kAuthMissingWarning)});
    return out;
}

std::vector<CheckoutLineView> CheckoutState::lines() const {
    std::vector<CheckoutLineView> out;
    for (const LineShare& s : billing_.split.shares) {
        // The split knows an order by its id alone, so the service name is looked up; a share
        // without its order gets a blank name.
        const VisitOrder* order = billing_.orderOf(s);
        out.push_back({order ? order->serviceName : std::string(), formatAmount(s.line.amount), formatAmount(s.payerAmount),
                       formatAmount(s.patientAmount), lineShareStatusLabel(s.status), lineShareStatusColour(s.status),
                       s.status == kShareCovered});
    }
    return out;
}

std::vector<std::string> CheckoutState::totals() const {
    std::vector<std::string> out{"الإجمالي: " + formatAmount(coverageGrossTotal(billing_.split))};
    if (billing_.insured()) out.push_back("على الشركة: " + formatAmount(coveragePayerTotal(billing_.split)) + " (شامل الضريبة)");
    out.push_back("على المريض: " + formatAmount(patientTotal()) + " (شامل الضريبة)");
    return out;
}

bool CheckoutState::pointsRowShown() const {
    return patientTotal() > 0 && balance_ >= LoyaltyStore(context_.db(), *context_.settings).loyaltyMinimumRedeem();
}

bool CheckoutState::paymentRowShown() const { return patientTotal() > 0; }

std::string CheckoutState::pointsText() const {
    // Once points are applied the text shows the discount and the new amount due; before that it
    // shows the balance and its worth. The balance is printed as a whole number, but its worth
    // comes from the unrounded value.
    if (pointsValue_ > 0) return "خصم " + formatAmount(pointsValue_) + " قبل الضريبة — المستحق " + formatAmount(amountDue());
    char whole[48];
    std::snprintf(whole, sizeof whole, "%.0f", balance_);
    return std::string("رصيد النقاط ") + whole + " = " +
           formatAmount(LoyaltyStore(context_.db(), *context_.settings).loyaltyPointsValue(balance_));
}

std::string CheckoutState::paymentNote() const {
    // A prefix test: methods() builds instalment values as "bnpl:" plus the provider key, so one
    // check covers whichever provider is chosen.
    return std::string(method_.rfind("bnpl:", 0) == 0 ? kBnplNote : kUnpaidNote);
}

std::vector<CheckoutMethod> CheckoutState::methods() const {
    std::vector<CheckoutMethod> out{{"cash", "نقداً"}, {"card", "شبكة"}, {"transfer", "تحويل"}};
    if (context_.allowed(kClinicBnplRight)) {
        const BnplTextMap settings(context_.settings->begin(), context_.settings->end());
        for (const std::string& key : enabledBnplProviders(settings)) out.push_back({"bnpl:" + key, "تقسيط — " + bnplProviderLabel(key)});
    }
    return out;
}

void CheckoutState::applyPoints(const std::string& field) {
    const double points = parseAmountText(normalizeDigits(field)).value_or(0);
    // Unreadable text was turned into 0 above and clears the redemption too. The negated test also
    // catches a value that is not a number.
    if (!(points > 0)) {
        points_ = 0;
        pointsValue_ = 0;
    } else {
        const LoyaltyStore loyalty(context_.db(), *context_.settings);
        // This call may throw, so points_ is set after it: a refusal leaves both members at their
        // earlier values.
        pointsValue_ = loyalty.loyaltyRedemptionValue(billing_.patient.id.value_or(0), points, patientNet());
        points_ = points;
    }
    // Replaces whatever the cashier had typed as paid now, since that amount belonged to the
    // earlier total.
    paidNow_ = checkoutAmountText(amountDue());
}

std::string CheckoutState::successText() const {
    return billing_.insured() ? "حُفظت الفاتورة وأُنشئت مسودة المطالبة" : "حُفظت الفاتورة";
}

std::int64_t CheckoutState::save() {
    ClinicBillRequest r;
    r.visitId = billing_.visit.id;
    r.paymentMethod = method_;
    // Unreadable text counts as nothing paid. writeClinicBill limits the amount to what is due and
    // puts the rest on the patient's account.
    r.paidNow = parseAmountText(normalizeDigits(paidNow_)).value_or(0);
    r.points = points_;
    r.pointsValue = pointsValue_;
    return ClinicBillingService(context_, queue_).writeClinicBill(r);
}

std::optional<std::string> CheckoutState::bnplRefusal(const std::string& providerKey) const {
    if (pointsValue_ > 0) return std::string(kPointsWithInstalments);
    std::vector<std::int64_t> services;
    // Looks just at services the patient pays for; an excluded service carried wholly by the
    // insurer does not block instalments.
    for (const LineShare& s : billing_.split.shares)
        if (exceedsAmount(s.patientAmount, 0))
            if (const VisitOrder* o = billing_.orderOf(s)) services.push_back(o->serviceId);
    const std::vector<std::string> excluded = ClinicBillingService(context_, queue_).bnplExcludedServiceNames(services);
    if (!excluded.empty()) return bnplExclusionNote(bnplProviderLabel(providerKey), excluded);
    return std::nullopt;
}

std::vector<BnplOrderItem> CheckoutState::bnplItems() const {
    std::vector<BnplOrderItem> out;
    std::vector<const LineShare*> paid;
    for (const LineShare& s : billing_.split.shares)
        if (exceedsAmount(s.patientAmount, 0)) paid.push_back(&s);
    // Each item carries the patient's VAT; the last takes the rounding, so the items add up to the amount the
    // provider is asked for.
    double left = patientTotal();
    // With a total of 115.01 and two lines of 50.00 at 15%, the first item is 57.50 and the last
    // takes the remaining 57.51.
    for (std::size_t i = 0; i < paid.size(); ++i) {
        const LineShare& s = *paid[i];
        const VisitOrder* o = billing_.orderOf(s);
        const Halalas net = toHalalas(s.patientAmount);
        const double amount = i + 1 == paid.size() ? roundToHalalas(left)
                                                   : fromHalalas(net + percentOfHalalas(net, s.patientVatRate));
        left -= amount;
        out.push_back({o ? o->serviceName : std::string(), 1, amount, "O" + std::to_string(s.line.ref)});
    }
    return out;
}

CheckoutState::BnplSaveOutcome CheckoutState::saveBnpl(const std::string& providerKey, const BnplPayment& payment,
                                                       BnplPaymentService& payments) {
    BnplSaveOutcome outcome;
    const std::string label = bnplProviderLabel(providerKey);
    // The provider's order number names the payment in messages, or our own payment id when there
    // is none.
    const std::string number = payment.orderId().value_or(std::to_string(payment.id()));
    try {
        ClinicBillRequest r;
        r.visitId = billing_.visit.id;
        r.paymentMethod = "credit";
        r.paidNow = 0;
        // Naming the provider's partner makes writeClinicBill ignore any paid amount and book the
        // patient's whole share as owed by the provider. Points are left out because bnplRefusal
        // turns them away earlier.
        r.partnerId = bnplProviderPartnerId(context_.db(), providerKey, context_.ledgerContext());
        r.note = label + " " + payment.orderId().value_or("");
        outcome.billId = ClinicBillingService(context_, queue_).writeClinicBill(r);
    } catch (const std::exception& e) {
        // No bill: the approved payment must not stay with the patient's money and nothing to show for it.
        const std::string why = e.what();
        try {
            // The status is read afresh, because the payment may have moved on since the caller
            // loaded it and the status decides between cancelling and closing.
            const auto fresh = loadBnplPayment(context_.db(), payment.id());
            const std::string status = fresh ? fresh->status() : payment.status();
            if (status == "created") payments.cancelBnplSession(payment.id());
            else if (status == "authorized") payments.closeBnplPayment(payment.id());
            else throw BnplError("لا تُسحب دفعةٌ بحالة " + status);
            outcome.error = "لم تُحفظ الفاتورة: " + why + " — سُحبت دفعة التقسيط رقم " + number;
        } catch (const std::exception&) {
            outcome.error = "لم تُحفظ الفاتورة: " + why + " — دفعة التقسيط رقم " + number +
                            " باقية بلا فاتورة في صفحة التقسيط: ألغِها أو حصّلها من هناك";
        }
        return outcome;
    }
    // The bill is already committed here, so a failure sets the error beside billId and does not
    // undo the bill.
    try {
        attachBnplToBill(payments, context_.db(), payment.id(), *outcome.billId);
    } catch (const std::exception& e) {
        outcome.error = std::string("حُفظت الفاتورة، وتعذّر التحصيل الآن — أعده من صفحة التقسيط: ") + e.what();
    }
    return outcome;
}

std::shared_ptr<BnplPaymentService> CheckoutState::bnplPaymentService(const std::string& provider) const {
    const BnplTextMap settings(context_.settings->begin(), context_.settings->end());
    auto client = bnplProviderClient(provider, settings);
    if (!client) return nullptr;
    // The service gets a bare gateway pointer while ownership stays with the context, so the
    // gateway must be kept alive as long as the service is used.
    return std::make_shared<BnplPaymentService>(context_.gateway.get(), std::move(client), context_.ledgerContext());
}

}  // namespace tesvar
