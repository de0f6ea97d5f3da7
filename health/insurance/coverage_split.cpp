/*
 * Divides a bill between patient and payer and derives totals, labels, quantities and document
 * lines from the result. splitBillByCoverage walks the lines once with two running balances, the
 * co-pay still chargeable and the annual limit still available, so line order affects the outcome.
 * The functions after it read the shares it returns and keep no state between calls. Money is
 * added and subtracted in whole halalas, then stored as double.
 */
#include "health/insurance/coverage_split.h"

#include <limits>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"

namespace tesvar {

namespace {

// Stands for "no cap": no amount compares greater, so the checks in the loop need no separate
// case. The loop does not subtract from it, which keeps it recognisable for the next line.
constexpr Halalas kUnlimitedRoom = std::numeric_limits<Halalas>::max();

// One trigger is enough: the line's flag, its category or its amount. The amount is the gross
// before co-pay and the test is strict: with authOver 500, a line of 500 passes and 500.01 needs
// approval.
bool splitLineNeedsAuth(const CoverageLine& line, const std::optional<PolicyClass>& policyClass) {
    if (line.needsAuth) return true;
    if (!policyClass) return false;
    if (policyClass->authCategories.count(line.category)) return true;
    return policyClass->authOver > 0 && line.amount > policyClass->authOver;
}

}  // namespace

CoverageSplit splitBillByCoverage(const std::vector<CoverageLine>& lines, std::optional<double> remainingLimit,
                                  const std::optional<PolicyClass>& policyClass,
                                  const std::optional<PatientCoverage>& coverage,
                                  const std::optional<std::string>& serviceDate, bool patientVatExempt) {
    const bool valid = coverage && (!serviceDate || isCoverageValidOn(*coverage, *serviceDate));
    // Every share is worked in halalas: the payer's and the patient's parts of a line add up to it exactly.
    Halalas copayRoom = policyClass && policyClass->copayMax > 0 ? toHalalas(policyClass->copayMax) : kUnlimitedRoom;
    // A given limit of 0 is a real limit with nothing left, unlike copayMax, where 0 means no cap.
    Halalas limitRoom = remainingLimit ? toHalalas(*remainingLimit) : kUnlimitedRoom;
    const double copayPct = policyClass ? policyClass->copayPct : 0;

    CoverageSplit split;
    split.shares.reserve(lines.size());
    // Example: copayPct 20, copayMax 50, 300 of limit left, two lines of 200. The first has a
    // co-pay of 40 and charges the payer 160, leaving 10 of co-pay and 140 of limit. The second
    // has its co-pay cut from 40 to 10, so the payer's part is 190; 50 of it exceeds the limit,
    // giving payer 140, patient 60 and "over_limit".
    for (const CoverageLine& line : lines) {
        LineShare share{.line = line, .patientVatRate = patientVatExempt ? 0.0 : line.vatRate};
        // Lines settled this way leave both balances untouched for the lines that follow.
        auto allOnPatient = [&](std::string_view status) {
            share.payerAmount = 0;
            share.patientAmount = line.amount;
            share.status = std::string(status);
        };
        const bool needsAuth = valid && splitLineNeedsAuth(line, policyClass);
        // The order of the tests decides the reason reported: an excluded line that also lacks its
        // approval is shown as excluded, since approval would not make it payable.
        if (!valid) {
            allOnPatient(kShareSelfPay);
        } else if (policyClass && policyClass->excludedCategories.count(line.category)) {
            allOnPatient(kShareExcluded);
        } else if (needsAuth && !line.authApproved) {
            allOnPatient(kShareAuthMissing);
        } else {
            const Halalas amount = toHalalas(line.amount);
            Halalas copay = percentOfHalalas(amount, copayPct);
            if (copay > copayRoom) copay = copayRoom;
            // Taking the remainder, not a second percentage, keeps rounding from losing or adding
            // a halala.
            Halalas payer = amount - copay;
            Halalas patient = copay;
            std::string status(kShareCovered);
            // The approval is held against the payer's part after co-pay: 200 with a co-pay of 40
            // and an approval of 100 moves 60 across, giving 100 each.
            if (line.approvedCap && payer > toHalalas(*line.approvedCap)) {
                const Halalas above = payer - std::max<Halalas>(0, toHalalas(*line.approvedCap));
                payer -= above;
                patient += above;
                status = kShareAuthPartial;
            }
            if (payer > limitRoom) {
                const Halalas excess = payer - limitRoom;
                payer -= excess;
                patient += excess;
                status = kShareOverLimit;
            }
            share.payerAmount = fromHalalas(payer);
            share.patientAmount = fromHalalas(patient);
            share.status = std::move(status);
            // The co-pay balance falls by the percentage co-pay alone; sums moved to the patient
            // by approval or limit do not use it up.
            if (limitRoom != kUnlimitedRoom) limitRoom -= payer;
            if (copayRoom != kUnlimitedRoom) copayRoom -= copay;
        }
        split.shares.push_back(std::move(share));
    }
    return split;
}

double coverageGrossTotal(const CoverageSplit& split) {
    Halalas sum = 0;
    for (const LineShare& s : split.shares) sum += toHalalas(s.line.amount);
    return fromHalalas(sum);
}

double coveragePatientNet(const CoverageSplit& split) {
    Halalas sum = 0;
    for (const LineShare& s : split.shares) sum += toHalalas(s.patientAmount);
    return fromHalalas(sum);
}

double coveragePatientVat(const CoverageSplit& split) {
    Halalas sum = 0;
    for (const LineShare& s : split.shares) sum += percentOfHalalas(toHalalas(s.patientAmount), s.patientVatRate);
    return fromHalalas(sum);
}

double coveragePatientTotal(const CoverageSplit& split) {
    // Adds the two rounded parts, so the total agrees with the net and VAT figures shown beside
    // it.
    return fromHalalas(toHalalas(coveragePatientNet(split)) + toHalalas(coveragePatientVat(split)));
}

double coveragePayerNet(const CoverageSplit& split) {
    Halalas sum = 0;
    for (const LineShare& s : split.shares) sum += toHalalas(s.payerAmount);
    return fromHalalas(sum);
}

double coveragePayerVat(const CoverageSplit& split) {
    Halalas sum = 0;
    for (const LineShare& s : split.shares) sum += percentOfHalalas(toHalalas(s.payerAmount), s.line.vatRate);
    return fromHalalas(sum);
}

double coveragePayerTotal(const CoverageSplit& split) {
    return fromHalalas(toHalalas(coveragePayerNet(split)) + toHalalas(coveragePayerVat(split)));
}

bool hasAuthMissing(const CoverageSplit& split) {
    for (const LineShare& s : split.shares)
        if (s.status == kShareAuthMissing) return true;
    return false;
}

std::string lineShareStatusLabel(std::string_view status) {
    if (status == kShareCovered) return "مغطّاة";
    if (status == kShareExcluded) return "مستثناة من الوثيقة";
    if (status == kShareAuthMissing) return "تحتاج موافقة مسبقة";
    if (status == kShareSelfPay) return "على المريض";
    if (status == kShareOverLimit) return "تجاوزت الحد السنوي";
    if (status == kShareAuthPartial) return "موافقة جزئية";
    return std::string(status);
}

std::string lineShareStatusColour(std::string_view status) { return status == kShareCovered ? "green" : "orange"; }

double patientShareQuantity(const LineShare& share, double quantity) {
    const double payer = share.payerAmount;
    const double patient = share.patientAmount;
    if (payer + patient <= 0 || !exceedsAmount(payer, 0)) return quantity;
    if (!exceedsAmount(patient, 0)) return 0;
    return roundTo(quantity * patient / (payer + patient), 4);
}

double payerShareQuantity(const LineShare& share, double quantity) {
    // Taken as the remainder so the two parts add up: quantity 1 with payer 40 and patient 20
    // gives the patient 0.3333 and the payer 0.6667.
    return roundTo(quantity - patientShareQuantity(share, quantity), 4);
}

bool hasPositiveQuantity(const ShareSaleLine& line) { return line.quantity > 0; }

double patientShareQuantity(const PharmacyShareSale& sale, std::size_t i) {
    return patientShareQuantity(sale.split.shares.at(i), sale.lines.at(i).quantity);
}

DocumentLine documentLineForShareWithQuantity(const PharmacyShareSale& sale, std::size_t i, double amount,
                                              double vatRate, const std::string& nameSuffix, double quantity) {
    const ShareSaleLine& sold = sale.lines.at(i);
    const auto item = sale.items.find(sold.itemId);
    if (item == sale.items.end()) throw BusinessRuleError("الصنف غير موجود");
    DocumentLine line;
    line.item_id = sold.itemId;
    line.item_code = item->second.code;
    line.item_name = item->second.name + nameSuffix;
    line.qty = quantity;
    line.unit_name = item->second.unitName;
    line.unit_factor = 1;
    // Left unrounded so that quantity times price comes back to the share's amount: 10 over a
    // quantity of 3 is 3.3333..., not 3.33.
    line.price = quantity == 0 ? amount : amount / quantity;
    line.discount_rate = 0;
    line.discount_value = 0;
    line.tax_rate = vatRate;
    line.tax2_rate = 0;
    line.cost = 0;
    return line;
}

// Keeps the full sold quantity and lets the price carry the share: 2 units with an amount of 20
// become 2 at 10 each.
DocumentLine documentLineForShare(const PharmacyShareSale& sale, std::size_t i, double amount, double vatRate,
                                  const std::string& nameSuffix) {
    return documentLineForShareWithQuantity(sale, i, amount, vatRate, nameSuffix, sale.lines.at(i).quantity);
}

double shareRowPayerVat(const Row& row) {
    return fromHalalas(percentOfHalalas(toHalalas(row.number("payer_amount")), row.number("vat_rate")));
}

double shareRowsPayerNet(const Rows& rows) {
    Halalas sum = 0;
    for (const Row& r : rows) sum += toHalalas(r.number("payer_amount"));
    return fromHalalas(sum);
}

double shareRowsPayerVat(const Rows& rows) {
    Halalas sum = 0;
    for (const Row& r : rows) sum += toHalalas(shareRowPayerVat(r));
    return fromHalalas(sum);
}

// Adds patient_amount as stored; unlike coveragePatientTotal, it puts no VAT on top.
double shareRowsPatientTotal(const Rows& rows) {
    Halalas sum = 0;
    for (const Row& r : rows) sum += toHalalas(r.number("patient_amount"));
    return fromHalalas(sum);
}

}  // namespace tesvar
