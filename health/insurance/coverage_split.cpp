#include "health/insurance/coverage_split.h"

#include <limits>

#include "core/errors/errors.h"
#include "core/format/numbers.h"

namespace tesvar {

namespace {

constexpr double kUnlimitedRoom = std::numeric_limits<double>::infinity();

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
    double copayRoom = policyClass && policyClass->copayMax > 0 ? policyClass->copayMax : kUnlimitedRoom;
    double limitRoom = remainingLimit ? *remainingLimit : kUnlimitedRoom;
    const double copayPct = policyClass ? policyClass->copayPct : 0;

    CoverageSplit split;
    split.shares.reserve(lines.size());
    for (const CoverageLine& line : lines) {
        LineShare share{.line = line, .patientVatRate = patientVatExempt ? 0.0 : line.vatRate};
        auto allOnPatient = [&](std::string_view status) {
            share.payerAmount = 0;
            share.patientAmount = line.amount;
            share.status = std::string(status);
        };
        const bool needsAuth = valid && splitLineNeedsAuth(line, policyClass);
        if (!valid) {
            allOnPatient(kShareSelfPay);
        } else if (policyClass && policyClass->excludedCategories.count(line.category)) {
            allOnPatient(kShareExcluded);
        } else if (needsAuth && !line.authApproved) {
            allOnPatient(kShareAuthMissing);
        } else {
            double copay = round2(line.amount * copayPct / 100);
            if (copay > copayRoom) copay = round2(copayRoom);
            double payer = round2(line.amount - copay);
            double patient = copay;
            std::string status(kShareCovered);
            if (line.approvedCap && payer > *line.approvedCap) {
                const double above = round2(payer - std::max(0.0, *line.approvedCap));
                payer = round2(payer - above);
                patient = round2(patient + above);
                status = kShareAuthPartial;
            }
            if (payer > limitRoom) {
                const double excess = round2(payer - limitRoom);
                payer = round2(payer - excess);
                patient = round2(patient + excess);
                status = kShareOverLimit;
            }
            share.payerAmount = payer;
            share.patientAmount = patient;
            share.status = std::move(status);
            limitRoom -= payer;
            copayRoom -= copay;
        }
        split.shares.push_back(std::move(share));
    }
    return split;
}

double coverageGrossTotal(const CoverageSplit& split) {
    double sum = 0;
    for (const LineShare& s : split.shares) sum += s.line.amount;
    return round2(sum);
}

double coveragePatientNet(const CoverageSplit& split) {
    double sum = 0;
    for (const LineShare& s : split.shares) sum += s.patientAmount;
    return round2(sum);
}

double coveragePatientVat(const CoverageSplit& split) {
    double sum = 0;
    for (const LineShare& s : split.shares) sum += round2(s.patientAmount * s.patientVatRate / 100);
    return round2(sum);
}

double coveragePatientTotal(const CoverageSplit& split) {
    return round2(coveragePatientNet(split) + coveragePatientVat(split));
}

double coveragePayerNet(const CoverageSplit& split) {
    double sum = 0;
    for (const LineShare& s : split.shares) sum += s.payerAmount;
    return round2(sum);
}

double coveragePayerVat(const CoverageSplit& split) {
    double sum = 0;
    for (const LineShare& s : split.shares) sum += round2(s.payerAmount * s.line.vatRate / 100);
    return round2(sum);
}

double coveragePayerTotal(const CoverageSplit& split) {
    return round2(coveragePayerNet(split) + coveragePayerVat(split));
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
    if (payer + patient <= 0 || payer <= 0.004) return quantity;
    if (patient <= 0.004) return 0;
    return roundTo(quantity * patient / (payer + patient), 4);
}

double payerShareQuantity(const LineShare& share, double quantity) {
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
    line.price = quantity == 0 ? amount : amount / quantity;
    line.discount_rate = 0;
    line.discount_value = 0;
    line.tax_rate = vatRate;
    line.tax2_rate = 0;
    line.cost = 0;
    return line;
}

DocumentLine documentLineForShare(const PharmacyShareSale& sale, std::size_t i, double amount, double vatRate,
                                  const std::string& nameSuffix) {
    return documentLineForShareWithQuantity(sale, i, amount, vatRate, nameSuffix, sale.lines.at(i).quantity);
}

double shareRowPayerVat(const Row& row) {
    return roundTo(toDoubleOrZero(row["payer_amount"]) * toDoubleOrZero(row["vat_rate"]) / 100, 2);
}

double shareRowsPayerNet(const Rows& rows) {
    double sum = 0;
    for (const Row& r : rows) sum += toDoubleOrZero(r["payer_amount"]);
    return sum;
}

double shareRowsPayerVat(const Rows& rows) {
    double sum = 0;
    for (const Row& r : rows) sum += shareRowPayerVat(r);
    return sum;
}

double shareRowsPatientTotal(const Rows& rows) {
    double sum = 0;
    for (const Row& r : rows) sum += toDoubleOrZero(r["patient_amount"]);
    return sum;
}

}  // namespace tesvar
