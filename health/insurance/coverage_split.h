#pragma once
// The coverage split: line by line, how much of a bill the patient pays and how much is charged to the
// insurance payer. A pure computation over what the caller gathered (the lines, the coverage card, its class,
// the remaining annual limit and the service date); it never fails and never reads the database. On every
// line payer + patient = amount, to the halala.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "database/gateway/sql_value.h"
#include "health/insurance/insurance_records.h"

namespace tesvar {

struct CoverageLine {
    std::int64_t ref = 0;      // the visit order id, or the position of the sold line
    std::string category;      // the service's category; "pharmacy" for drugs
    double amount = 0;         // gross before VAT, already rounded to 2 decimals
    double vatRate = 0;        // percent
    bool needsAuth = false;    // the service or drug itself needs a prior authorisation
    bool authApproved = false; // a prior authorisation covering the line was granted
    // The most the payer approved for the line; none: no cap. The part of the payer's share above it goes to
    // the patient ("auth_partial").
    std::optional<double> approvedCap;
    bool operator==(const CoverageLine&) const = default;
};

// The statuses of a share.
inline constexpr std::string_view kShareSelfPay = "self_pay";
inline constexpr std::string_view kShareExcluded = "excluded";
inline constexpr std::string_view kShareAuthMissing = "auth_missing";
inline constexpr std::string_view kShareCovered = "covered";
inline constexpr std::string_view kShareOverLimit = "over_limit";
inline constexpr std::string_view kShareAuthPartial = "auth_partial";

struct LineShare {
    CoverageLine line;
    double payerAmount = 0;    // net charged to the payer
    double patientAmount = 0;  // net the patient pays
    std::string status;
    double patientVatRate = 0;  // the line's rate, or 0 when the patient is exempt
    bool operator==(const LineShare&) const = default;
};

struct CoverageSplit {
    std::vector<LineShare> shares;  // one per input line, in input order
};

// remainingLimit none: no annual limit. A coverage not valid on the service date (or none) makes every line
// self-pay. The co-pay cap and the limit are consumed in input order; comparisons are strict. When a payer
// share is cut both by its approval and by the limit, the line is "over_limit".
CoverageSplit splitBillByCoverage(const std::vector<CoverageLine>& lines, std::optional<double> remainingLimit,
                                  const std::optional<PolicyClass>& policyClass,
                                  const std::optional<PatientCoverage>& coverage,
                                  const std::optional<std::string>& serviceDate, bool patientVatExempt = false);

// Totals, each rounded to 2 decimals over per-line amounts that are rounded first.
double coverageGrossTotal(const CoverageSplit& split);
double coveragePatientNet(const CoverageSplit& split);
double coveragePatientVat(const CoverageSplit& split);
double coveragePatientTotal(const CoverageSplit& split);
double coveragePayerNet(const CoverageSplit& split);
double coveragePayerVat(const CoverageSplit& split);  // at the line's own rate, also for an exempt patient
double coveragePayerTotal(const CoverageSplit& split);
bool hasAuthMissing(const CoverageSplit& split);

// How a share's status is shown: its label and its colour ("green" or "orange").
std::string lineShareStatusLabel(std::string_view status);
std::string lineShareStatusColour(std::string_view status);

// The patient's part of a sold quantity q for a share with payer amount P and patient amount Q: q when
// P + Q is not above 0 or P rounds to no halala; 0 when Q rounds to no halala; else q x Q / (P + Q) to 4
// decimals. The payer's part is the rest, also to 4 decimals.
double patientShareQuantity(const LineShare& share, double quantity);
double payerShareQuantity(const LineShare& share, double quantity);

// A pharmacy sale as its posting splits it: the sold lines, their split (share i belongs to line i) and the
// stock items they name.
struct ShareSaleLine {
    std::int64_t itemId = 0;
    double quantity = 0;
    std::optional<std::int64_t> prescriptionLineId;
};
struct ShareSaleItem {
    std::string code, name, unitName;
    double price = 0;
    double vatRate = 0;
};
struct PharmacyShareSale {
    std::vector<ShareSaleLine> lines;
    CoverageSplit split;
    std::map<std::int64_t, ShareSaleItem> items;
};
// Only lines with a quantity above 0 are sold.
bool hasPositiveQuantity(const ShareSaleLine& line);
double patientShareQuantity(const PharmacyShareSale& sale, std::size_t i);
// The document line of sold line i for one party's share: the line's quantity (or the one given), unit price
// = amount / quantity (the amount itself for a quantity of 0), the item's name with the suffix, no discount,
// the given tax rate. BusinessRuleError "الصنف غير موجود" when the item is not in the sale's map.
DocumentLine documentLineForShare(const PharmacyShareSale& sale, std::size_t i, double amount, double vatRate,
                                  const std::string& nameSuffix);
DocumentLine documentLineForShareWithQuantity(const PharmacyShareSale& sale, std::size_t i, double amount,
                                              double vatRate, const std::string& nameSuffix, double quantity);

// Sums over stored share rows (clinic_bill_lines or pharmacy_dispense_lines: payer_amount, patient_amount,
// vat_rate), each cell read loosely.
double shareRowPayerVat(const Row& row);
double shareRowsPayerNet(const Rows& rows);
double shareRowsPayerVat(const Rows& rows);
double shareRowsPatientTotal(const Rows& rows);

}  // namespace tesvar
