#pragma once
// The bill dialog's state without widgets: the title, the warnings, the lines with their split, the totals,
// the points row and the payment row with the methods offered, and the dialog's three actions: applying
// points, saving, and the instalment path. The dialog draws what this says and passes the cashier's input on.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "health/billing/clinic_billing.h"
#include "trade/bnpl/bnpl_client.h"
#include "trade/bnpl/bnpl_payment_service.h"

namespace tesvar {

class BnplPayment;
class BnplPaymentService;

inline constexpr std::string_view kEligibilityWarning = "لم يُسجَّل تحقّقٌ ناجحٌ من الأهلية لهذه البطاقة — قد تُرفض المطالبة";
inline constexpr std::string_view kAuthMissingWarning =
    "خدماتٌ تحتاج موافقةً مسبقة لم تُعتمد — حُوّلت على المريض. اطلب الموافقة من شاشة الطبيب قبل الفوترة إن أردت تحميلها على الشركة";
inline constexpr std::string_view kPointsWithInstalments = "لا يُجمع استبدال النقاط مع التقسيط";
inline constexpr std::string_view kBnplNote = "يدفع المريض حصته كاملة بالتقسيط، وتُقيَّد على حساب المزوّد حتى يحوّلها";
inline constexpr std::string_view kUnpaidNote = "ما لم يُدفع يُقيَّد على حساب المريض";
inline constexpr std::string_view kClinicBnplRight = "clinic.bnpl";

struct CheckoutWarning {
    std::string text;
    bool exemptNote = false;  // the green note of an exempt patient, not a warning strip
};
struct CheckoutLineView {
    std::string service, gross, payer, patient, status, colour;
    bool covered = false;  // the payer takes the line as it is: shown in the paid mark, else in the pending one
};
struct CheckoutMethod {
    std::string value, label;
};

class CheckoutState {
public:
    // Loads the visit's billing; the load's errors go on, and "لا خدمات غير مفوترة في هذه الزيارة" when
    // nothing is left to bill. The points balance is read only with the CRM module and loyalty on and a
    // patient share to pay; a failing read leaves it 0.
    CheckoutState(HealthContext context, std::int64_t visitId, EInvoiceQueue* queue = nullptr);

    const HealthContext& context() const { return context_; }
    const VisitBilling& billing() const { return billing_; }
    std::string title() const;
    std::vector<CheckoutWarning> warnings() const;
    std::vector<CheckoutLineView> lines() const;
    // "الإجمالي: …", "على الشركة: … (شامل الضريبة)" when insured, then "على المريض: … (شامل الضريبة)" (bold).
    std::vector<std::string> totals() const;
    bool pointsRowShown() const;
    bool paymentRowShown() const;
    std::string pointsText() const;
    std::string paymentNote() const;
    std::vector<CheckoutMethod> methods() const;
    // The instalment payment of `provider` over the company's settings for it; none when the provider is unknown
    // or not set up.
    std::shared_ptr<BnplPaymentService> bnplPaymentService(const std::string& provider) const;

    double patientTotal() const { return coveragePatientTotal(billing_.split); }
    double patientNet() const { return billPatientNet(billing_.split); }
    double amountDue() const { return checkoutAmountDue(billing_.split, pointsValue_); }
    double pointsBalance() const { return balance_; }
    double pointsUsed() const { return points_; }
    double pointsValue() const { return pointsValue_; }

    const std::string& paidNow() const { return paidNow_; }
    void setPaidNow(std::string text) { paidNow_ = std::move(text); }
    const std::string& method() const { return method_; }
    // An empty choice counts as cash.
    void setMethod(std::string method) { method_ = method.empty() ? std::string("cash") : std::move(method); }

    // "تطبيق": an empty or non-positive field clears the redemption; otherwise the checks of the redemption
    // refuse with their text and nothing changes. Either way the paid-now field shows the new amount due.
    void applyPoints(const std::string& field);

    std::string successText() const;
    // Cash, card or transfer: the bill's id.
    std::int64_t save();

    // The instalment path. The refusal before any payment opens: points applied, or a service excluded from
    // instalments; none when the payment may start.
    std::optional<std::string> bnplRefusal(const std::string& providerKey) const;
    // One item per line the patient pays, each with the patient's VAT, so the items add up to the amount.
    std::vector<BnplOrderItem> bnplItems() const;
    struct BnplSaveOutcome {
        std::optional<std::int64_t> billId;
        std::optional<std::string> error;  // what the toast says (the bill may exist, see billId)
    };
    // Saves the bill on credit to the provider's account, links the payment and captures it. A failed save
    // withdraws the approved payment (cancel while created, close once authorised) and says so; a failed
    // withdrawal leaves it on the payments screen, and the toast names it.
    BnplSaveOutcome saveBnpl(const std::string& providerKey, const BnplPayment& payment, BnplPaymentService& payments);

private:
    HealthContext context_;
    EInvoiceQueue* queue_;
    VisitBilling billing_;
    std::string paidNow_;
    std::string method_ = "cash";
    double balance_ = 0, points_ = 0, pointsValue_ = 0;
};

// The paid-now field's text: two decimals, no thousands commas.
std::string checkoutAmountText(double value);

}  // namespace tesvar
