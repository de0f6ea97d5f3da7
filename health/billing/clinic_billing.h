#pragma once
// Visit billing: what a visit has not billed yet, priced (the payer's contract price first) and split between
// the patient and the insurer, and the checkout's write of it: the patient's sale, the insurer's sale on
// credit, the clinic bill with one line per order, the orders and the visit billed, the points redeemed and
// the insurer's claim draft. No widgets.
//
// The write is all or nothing. Every refusal comes before anything is written; then one gateway transaction
// holds both sales (their saves join it), the bill, its lines, the points and the claim. Each order is taken
// with a guarded update that must change exactly one row, so two desks (or two devices) checking out one
// visit at once make one bill; the annual limit and the points balance are read again inside, where the
// write lock holds them still. The e-invoice hand-over of the sales comes after the commit.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "database/gateway/sql_value.h"
#include "health/clinic/clinic_records.h"
#include "health/common/health_context.h"
#include "health/insurance/coverage_split.h"
#include "health/insurance/insurance_records.h"
#include "health/visits/visit_service.h"

namespace tesvar {

class EInvoiceQueue;

inline constexpr std::string_view kBillingRight = "clinic.billing";

inline constexpr std::string_view kNothingUnbilled = "لا خدمات غير مفوترة في هذه الزيارة";
inline constexpr std::string_view kNoWarehouseForBill = "عرّف مستودعاً واحداً على الأقل في تسفار";
inline constexpr std::string_view kPayerWithoutAccount = "شركة التأمين بلا حساب — احفظ بطاقتها من جديد";
inline constexpr std::string_view kBillServiceMissing = "خدمة في الزيارة لم تعد في دليل الخدمات — راجع إعداد العيادة";
inline constexpr std::string_view kBilledElsewhere = "فُوترت الزيارة من جهاز آخر — أعد التحميل";
inline constexpr std::string_view kAnnualLimitChanged = "تغيّر المتبقي من الحد السنوي — أعد فتح الفاتورة";
inline constexpr std::string_view kPatientShareSuffix = " (حصة المريض)";
inline constexpr std::string_view kExemptHealthCode = "VATEX-SA-HEA";

// What checkout shows and writes for one visit.
struct VisitBilling {
    Visit visit;
    Patient patient;
    std::vector<VisitOrder> orders;            // not cancelled, not billed, by id
    std::map<std::int64_t, double> unitPrice;  // by order id: the payer's contract price, else the order's
    CoverageSplit split;                       // one share per order, in order
    std::optional<PatientCoverage> coverage;
    std::optional<Payer> payer;
    std::optional<Row> lastEligibility;           // the card's newest check
    std::optional<std::string> eligibilityOutcome;  // the visit's own check (none when none was recorded)
    std::optional<std::string> exemptionId;         // the national id that frees the patient's share of VAT
    std::optional<double> remainingLimit;           // what the class's annual limit still allows; none: no limit

    bool insured() const { return coverage.has_value() && payer.has_value(); }
    const VisitOrder* orderOf(const LineShare& share) const;
};

// Figures of the checkout derived from the split.
double billPatientNet(const CoverageSplit& split);    // Σ patient amounts of a halala or more, each in its halalas
double billPatientGross(const CoverageSplit& split);  // the same with each line's patient VAT
// The patient total less the points value grossed up by the lines' VAT.
double checkoutAmountDue(const CoverageSplit& split, double pointsValue);

// "institutional" for an inpatient visit, else by the clinic's specialty: "oral" (dental), "vision" (eye),
// "professional".
std::string claimTypeFor(const std::optional<std::string>& specialty, const std::optional<std::string>& visitType);
bool isUnbilledOrder(const VisitOrder& order);
// The sale line of one share: "SRV-" + code, the service's name + suffix, the order's quantity, price =
// amount / quantity (the amount for a quantity of 0), unit "خدمة", the given VAT rate, "سن " + tooth.
DocumentLine billShareLine(const VisitOrder& order, const ServiceCatalogEntry& service, double amount, double vatRate,
                           std::string_view nameSuffix);
// The points value spread over the patient's lines in order (each but the last round2 of its part, the
// last the rest), keyed by share index.
std::map<std::size_t, double> spreadPointsOverShares(const CoverageSplit& split, double pointsValue);

// What the checkout asks to be written.
struct ClinicBillRequest {
    std::int64_t visitId = 0;
    std::string paymentMethod = "cash";  // "cash", "card", "transfer" or "credit"
    double paidNow = 0;
    std::optional<std::int64_t> partnerId;  // an instalment provider's account: the whole share on credit to it
    std::optional<std::string> note;
    double points = 0;
    double pointsValue = 0;
};

// Where a write stops for a test: after the step of that name, the write throws and must leave nothing.
using BillFaultHook = std::function<void(std::string_view step)>;

class ClinicBillingService {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" without an open database. The queue, when given,
    // receives the posted sales after the commit; without one the company's e-invoice queue takes them.
    explicit ClinicBillingService(HealthContext context, EInvoiceQueue* einvoiceQueue = nullptr);
    const HealthContext& context() const { return context_; }

    // BusinessRuleError "الزيارة غير موجودة" for an unknown visit.
    VisitBilling loadVisitBilling(std::int64_t visitId);
    // The bill's id. Re-tests "clinic.billing".
    std::int64_t writeClinicBill(const ClinicBillRequest& request);
    // The claim draft of a bill with a coverage ("CL" + id, its items and the visit's diagnoses), in one
    // transaction (joining the caller's).
    std::int64_t createClaimDraft(std::int64_t billId);

    // The names of those services that are excluded from instalments.
    std::vector<std::string> bnplExcludedServiceNames(const std::vector<std::int64_t>& serviceIds);
    // The customer account of the patient's credit sales ("PT-" + file number), made on first use.
    std::int64_t patientPartnerId(const Patient& patient);

    void setFaultHook(BillFaultHook hook) { fault_ = std::move(hook); }

private:
    std::optional<ServiceCatalogEntry> serviceById(std::int64_t id);
    std::map<std::int64_t, double> listPayerPrices(std::int64_t payerId);
    void step(std::string_view name);
    DataGateway& db() const { return *context_.gateway; }

    HealthContext context_;
    EInvoiceQueue* queue_;
    BillFaultHook fault_;
};

}  // namespace tesvar
