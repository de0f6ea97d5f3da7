/*
 * Turns a visit's unbilled orders into a bill, its sale invoices and an insurance claim draft.
 * loadVisitBilling prices the orders and splits each between insurer and patient; writeClinicBill
 * loads that again, makes its refusals, then writes the bill, takes the orders, saves the sales
 * and drafts the claim in one transaction. E-invoice queueing and audit rows wait until the
 * commit. Sums are made in whole halalas and turned back to doubles for storage, with the last
 * line of a spread absorbing the rounding. createClaimDraft builds the same kind of claim from a
 * stored bill, through the same row writer.
 */
#include "health/billing/clinic_billing.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "accounting/ledger/account_service.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "einvoice/queue/zatca_queue.h"
#include "health/billing/loyalty_store.h"
#include "health/clinic/citizen_vat.h"
#include "health/clinic/patient_store.h"
#include "health/insurance/insurance_store.h"
#include "inventory/catalogue/inventory_context.h"
#include "trade/documents/document_service.h"
#include "trade/documents/einvoice_handover.h"
#include "trade/documents/trading_document.h"

namespace tesvar {

namespace {

// Something to bill or to pay: at least a halala once rounded.
bool billAmount(double value) { return exceedsAmount(value, 0); }

// The sales of a bill are the clinic's: a cashier with the billing right saves them whatever the sales
// editor's right says, and nothing else is granted.
InventoryContext billingInventoryContext(const HealthContext& context) {
    InventoryContext inventory;
    inventory.ledger = context.ledgerContext();
    const std::string saleRight = documentEditPermission("sale");
    // The context is captured by value because this function is kept in the returned object and
    // outlives the call. The sale-editing key is answered by the billing right; other keys are
    // passed on unchanged.
    inventory.ledger.hasPermission = [context, saleRight](std::string_view key) {
        if (key == saleRight) return context.allowed(kBillingRight);
        return context.allowed(key);
    };
    return inventory;
}

// What the claim draft is made of, gathered either from the bill just written or read back from the file.
struct ClaimDraftLine {
    std::int64_t serviceId = 0;
    // An empty stdSystem is written as "sbs" by writeClaimDraftRows.
    std::string stdSystem, display;
    std::optional<std::string> stdCode, toothNo;
    std::optional<std::int64_t> priorAuthId;
    // payerAmount and patientAmount are the two shares before VAT, gross is the line's amount
    // before the split, and vatRate is a percentage such as 15.
    double qty = 1, unitPrice = 0, gross = 0, payerAmount = 0, patientAmount = 0, vatRate = 0;
};
// Both ways of making a claim fill this, so the rows come out alike whether the bill was just
// written or read back.
struct ClaimDraftSource {
    std::int64_t billId = 0, visitId = 0, patientId = 0, coverageId = 0, payerId = 0;
    std::optional<std::string> specialty, visitType;
    std::vector<ClaimDraftLine> lines;  // only those with a payer amount above 0
};

// Writes the claim, its items and its diagnoses and returns the claim's id. It opens no
// transaction of its own: both callers run it inside theirs, so a failure halfway leaves no
// partial claim.
std::int64_t writeClaimDraftRows(DataGateway& db, const ClaimDraftSource& source, const std::string& now) {
    Halalas total = 0, vat = 0, patient = 0;
    std::optional<std::int64_t> priorAuth;
    for (const ClaimDraftLine& l : source.lines) {
        total += toHalalas(l.payerAmount);
        // VAT is rounded line by line with the same formula the items use below, so the claim's
        // VAT equals the sum of its items. Payer shares of 80.00 and 40.00 at 15% give a total of
        // 120.00 and VAT of 12.00 + 6.00 = 18.00.
        vat += percentOfHalalas(toHalalas(l.payerAmount), l.vatRate);
        patient += toHalalas(l.patientAmount);
        // The claim row has room for one prior approval: the first line that has one supplies it,
        // and later lines do not replace it.
        if (!priorAuth && l.priorAuthId) priorAuth = l.priorAuthId;
    }
    const std::int64_t id = db.execute(
        "INSERT INTO claims (claim_type, visit_id, bill_id, patient_id, coverage_id, payer_id, prior_auth_id, status, total, "
        "vat, patient_share, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'draft', ?, ?, ?, ?)",
        {claimTypeFor(source.specialty, source.visitType), source.visitId, source.billId, source.patientId,
         source.coverageId, source.payerId, priorAuth, fromHalalas(total), fromHalalas(vat), fromHalalas(patient), now});
    std::vector<SqlStatement> statements;
    // The number comes from the row's own id, so it can be set after the insert and not with it:
    // claim 7 becomes CL7.
    statements.push_back({"UPDATE claims SET claim_no = ? WHERE id = ?", {"CL" + std::to_string(id), id}});
    int seq = 0;
    // Item numbers start at 1 and follow the order of the source lines. The net column takes the
    // line's amount before the split, with the two shares beside it, while vat covers the payer's
    // share alone.
    for (const ClaimDraftLine& l : source.lines)
        statements.push_back({"INSERT INTO claim_items (claim_id, seq, service_id, std_system, std_code, display, qty, "
                              "unit_price, net, vat, patient_share, payer_share, tooth_no) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              {id, ++seq, l.serviceId, l.stdSystem.empty() ? std::string("sbs") : l.stdSystem, l.stdCode,
                               l.display, l.qty, l.unitPrice, l.gross, fromHalalas(percentOfHalalas(toHalalas(l.payerAmount), l.vatRate)),
                               l.patientAmount, l.payerAmount, l.toothNo}});
    // Diagnoses have their own numbering from 1; the sort puts the primary diagnosis first, so it
    // gets the lowest number.
    seq = 0;
    for (const Row& d : db.query("SELECT * FROM visit_diagnoses WHERE visit_id = ? ORDER BY is_primary DESC, id",
                                 {source.visitId}))
        statements.push_back({"INSERT INTO claim_diagnoses (claim_id, seq, code_system, code, display, is_primary) "
                              "VALUES (?, ?, ?, ?, ?, ?)",
                              {id, ++seq, d.text("code_system"), d.text("code"), d.text("display"),
                               d.integer("is_primary")}});
    db.batch(statements);
    return id;
}

// Reads an optional reference: null, zero, a negative number or something that is not a number all
// mean that there is none.
std::optional<std::int64_t> billPositiveId(const Value& v) {
    if (v.isNull()) return std::nullopt;
    const std::int64_t id = toIntOrZero(v);
    return id > 0 ? std::optional<std::int64_t>(id) : std::nullopt;
}

}  // namespace

// Matches through line.ref, which loadVisitBilling sets to the order's id. The pointer leads into
// the orders vector, so it is valid as long as that vector is not changed; null means no order has
// that id.
const VisitOrder* VisitBilling::orderOf(const LineShare& share) const {
    for (const VisitOrder& o : orders)
        if (o.id == share.line.ref) return &o;
    return nullptr;
}

// The patient's share before VAT. Each line is rounded to halalas before adding, so the sum is
// exact and lines below a halala add nothing.
double billPatientNet(const CoverageSplit& split) {
    Halalas net = 0;
    for (const LineShare& s : split.shares)
        if (billAmount(s.patientAmount)) net += toHalalas(s.patientAmount);
    return fromHalalas(net);
}

// The patient's share with VAT, left unrounded: 100.00 at 15% adds 115.00, and fractions of a
// halala stay in the sum.
double billPatientGross(const CoverageSplit& split) {
    double gross = 0;
    for (const LineShare& s : split.shares)
        if (billAmount(s.patientAmount)) gross += s.patientAmount * (1 + s.patientVatRate / 100);
    return gross;
}

// What the patient still owes once points are taken off. The points are a discount before VAT, so
// they lower the total by their own value plus the VAT that went with it.
double checkoutAmountDue(const CoverageSplit& split, double pointsValue) {
    const double total = coveragePatientTotal(split);
    const Halalas net = toHalalas(billPatientNet(split));
    // With no patient share there is nothing to take points from, and the division below would
    // have a zero divisor.
    if (net <= 0) return total;
    // The points take their share of the VAT with them: points × gross ÷ net, one fraction rounded once.
    double grossTimes100 = 0;  // Σ patient halalas × (100 + rate): whole for whole rates
    for (const LineShare& s : split.shares)
        if (billAmount(s.patientAmount)) grossTimes100 += static_cast<double>(toHalalas(s.patientAmount)) * (100 + s.patientVatRate);
    // One line of 100.00 at 15% with 10.00 of points: 1000 × 1150000 ÷ 1000000 = 1150 halalas, so
    // 115.00 becomes 103.50. With a second line of 100.00 at 0% the ratio is 1.075 and the same
    // points take off 10.75.
    const Halalas points = mulDivHalalas(toHalalas(pointsValue), roundTo(grossTimes100, 6), static_cast<double>(net) * 100);
    return fromHalalas(toHalalas(total) - points);
}

// The order of the tests matters: an inpatient visit is institutional even in a dental or eye
// clinic. A missing specialty falls through to professional.
std::string claimTypeFor(const std::optional<std::string>& specialty, const std::optional<std::string>& visitType) {
    if (visitType && *visitType == "inpatient") return "institutional";
    if (specialty && *specialty == "dental") return "oral";
    if (specialty && *specialty == "eye") return "vision";
    return "professional";
}

bool isUnbilledOrder(const VisitOrder& order) { return order.status != "billed"; }

// Builds one invoice line for one party's share of an order. The amount passed in covers the whole
// quantity before VAT, and the caller gives the rate because patient and payer may be taxed
// differently on the same service.
DocumentLine billShareLine(const VisitOrder& order, const ServiceCatalogEntry& service, double amount, double vatRate,
                           std::string_view nameSuffix) {
    DocumentLine line;
    line.item_id = service.itemId;
    line.item_code = "SRV-" + service.code;
    line.item_name = service.name + std::string(nameSuffix);
    line.qty = order.qty;
    line.unit_name = "خدمة";
    line.unit_factor = 1;
    // The document wants a price per unit, so a share of 60.00 for 3 units becomes 20.00. The
    // quotient is not rounded here; a zero quantity takes the amount as it is, which avoids
    // dividing by zero.
    line.price = order.qty == 0 ? amount : amount / order.qty;
    line.discount_rate = 0;
    line.discount_value = 0;
    line.tax_rate = vatRate;
    line.tax2_rate = 0;
    if (order.toothNo && !order.toothNo->empty()) line.note = "سن " + *order.toothNo;
    line.cost = 0;
    return line;
}

// Divides the points' value over the patient's lines in proportion to their amounts. The keys are
// positions in split.shares, not positions among the paid lines, so a caller must look them up
// with the same index.
std::map<std::size_t, double> spreadPointsOverShares(const CoverageSplit& split, double pointsValue) {
    std::map<std::size_t, double> out;
    const double net = billPatientNet(split);
    // An empty map means no discount at all: no points worth a halala, or no patient share to set
    // them against.
    if (!billAmount(pointsValue) || net <= 0) return out;
    std::vector<std::size_t> lines;
    for (std::size_t i = 0; i < split.shares.size(); ++i)
        if (billAmount(split.shares[i].patientAmount)) lines.push_back(i);
    const Halalas points = toHalalas(pointsValue);
    Halalas left = points;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // Points of 10.00 over lines of 33.33, 33.33 and 33.34 give 3.33 and 3.33, and the last
        // line takes the 3.34 that is left. The shares therefore add up to the points exactly.
        const Halalas share = k + 1 == lines.size()
                                  ? left
                                  : mulDivHalalas(points, toHalalas(split.shares[lines[k]].patientAmount), toHalalas(net));
        out[lines[k]] = fromHalalas(share);
        left -= share;
    }
    return out;
}

ClinicBillingService::ClinicBillingService(HealthContext context, EInvoiceQueue* einvoiceQueue)
    : context_(std::move(context)), queue_(einvoiceQueue) {
    context_.db();
}

// Reports the stage that writeClinicBill has reached to an optional hook. A hook that throws makes
// the attempt fail at that stage, along the same path as a real error.
void ClinicBillingService::step(std::string_view name) {
    if (fault_) fault_(name);
}

std::optional<ServiceCatalogEntry> ClinicBillingService::serviceById(std::int64_t id) {
    const Rows rows = db().query("SELECT * FROM service_catalog WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return serviceFromRow(rows.front());
}

std::map<std::int64_t, double> ClinicBillingService::listPayerPrices(std::int64_t payerId) {
    std::map<std::int64_t, double> out;
    for (const Row& r : db().query("SELECT service_id, price FROM payer_prices WHERE payer_id = ?", {payerId}))
        out[r.integer("service_id")] = r.number("price");
    return out;
}

// Gathers what a bill is worked out from: visit, patient, open orders, coverage, prices, approvals
// and exemption, and ends with the split. It writes no bill, so the dialog can call it for display
// and writeClinicBill can call it again for fresh figures.
VisitBilling ClinicBillingService::loadVisitBilling(std::int64_t visitId) {
    VisitService visits(context_);
    const std::optional<Visit> visit = visits.visitById(visitId);
    if (!visit) throw BusinessRuleError(std::string(kVisitMissing));
    VisitBilling b;
    b.visit = *visit;
    const std::optional<Patient> patient = PatientStore(context_).getPatientById(visit->patientId);
    if (!patient) throw BusinessRuleError("المريض غير موجود");
    b.patient = *patient;
    for (VisitOrder& o : visits.listVisitOrders(visitId))
        if (isUnbilledOrder(o)) b.orders.push_back(std::move(o));

    std::optional<PolicyClass> policyClass;
    std::map<std::int64_t, double> prices;
    std::map<std::int64_t, OrderApproval> approvals;
    // Without a coverage, or when its record is not found, the prices and approvals stay empty and
    // the orders keep their own prices.
    if (visit->coverageId) {
        InsuranceStore insurance(context_);
        b.coverage = insurance.getPatientCoverageById(*visit->coverageId);
        if (b.coverage) {
            b.payer = insurance.getPayerById(b.coverage->payerId);
            if (b.coverage->classId) policyClass = insurance.getPolicyClassById(*b.coverage->classId);
            prices = listPayerPrices(b.coverage->payerId);
            // The remaining limit and the approvals are both taken as of the visit's date, not
            // today, so a bill made days later is judged by the day of the visit.
            b.remainingLimit = insurance.remainingAnnualLimit(*b.coverage, visit->visitDate);
            const Rows last = db().query("SELECT * FROM eligibility_checks WHERE coverage_id = ? ORDER BY id DESC LIMIT 1",
                                         {*visit->coverageId});
            if (!last.empty()) b.lastEligibility = last.front();
            std::vector<std::int64_t> ids;
            for (const VisitOrder& o : b.orders) ids.push_back(o.id);
            if (!ids.empty()) approvals = insurance.approvalOfOrders(ids, visit->visitDate);
        }
    }
    b.eligibilityOutcome = visits.eligibilityOutcomeOfVisit(visitId);
    // The exemption id stays empty while the setting is off; its presence is what tells the split
    // to exempt the patient's share.
    if (isCitizenVatExemptOn(*context_.settings)) b.exemptionId = citizenVatId(b.patient);

    std::vector<CoverageLine> lines;
    for (const VisitOrder& o : b.orders) {
        const auto price = prices.find(o.serviceId);
        // A price agreed with the payer replaces the order's own: an order at 250 with a payer
        // price of 200 is billed at 200. It covers the whole line, the patient's part included.
        const double unit = price != prices.end() ? price->second : o.unitPrice;
        // Kept by order id so that the bill lines and the claim later store the same price the
        // split was worked out from.
        b.unitPrice[o.id] = unit;
        CoverageLine line;
        // The order's id travels through the split as the reference, and orderOf uses it to find
        // the way back.
        line.ref = o.id;
        line.category = o.category;
        line.amount = fromHalalas(amountTimes(unit, o.qty));
        line.vatRate = o.vatRate;
        line.needsAuth = o.needsAuth;
        // An order without an approval entry keeps the line's default values for approval and cap.
        if (const auto a = approvals.find(o.id); a != approvals.end()) {
            line.authApproved = a->second.granted;
            line.approvedCap = a->second.cap;
        }
        lines.push_back(line);
    }
    b.split = splitBillByCoverage(lines, b.remainingLimit, policyClass, b.coverage, b.visit.visitDate,
                                  b.exemptionId.has_value());
    return b;
}

// Gives the partner account that carries what the patient still owes, creating and linking one
// when needed. writeClinicBill calls it just when part of the bill stays unpaid, so patients who
// pay in full get no account from billing.
std::int64_t ClinicBillingService::patientPartnerId(const Patient& patient) {
    // The stored link is checked against the partners table, since it may name an account that is
    // gone; in that case a new one is made.
    if (patient.partnerId &&
        queryInt(db(), "SELECT COUNT(*) FROM partners WHERE id = ?", {*patient.partnerId}) > 0)
        return *patient.partnerId;
    Partner partner;
    partner.code = "PT-" + patient.fileNo;
    partner.name = patient.name;
    partner.kind = "customer";
    partner.mobile = patient.mobile;
    partner.email = patient.email;
    partner.is_active = true;
    // Made inside the checkout's transaction: its audit row waits for the commit (see writeClinicBill).
    LedgerContext ledger = context_.ledgerContext();
    ledger.audit = {};
    // The partner and the patient's link to it are written together, so a failure cannot leave a
    // new account that no patient points to.
    return db().transaction([&] {
        PartnerAccounts accounts(&db(), ledger);
        const std::int64_t id = accounts.savePartner(partner);
        db().execute("UPDATE patients SET partner_id = ? WHERE id = ?", {id, patient.id.value_or(0)});
        return id;
    });
}

std::vector<std::string> ClinicBillingService::bnplExcludedServiceNames(const std::vector<std::int64_t>& serviceIds) {
    // Repeated ids collapse and zeros are dropped: 5, 5, 0, 9 gives two placeholders with the
    // arguments 5 and 9.
    std::set<std::int64_t> distinct;
    for (const std::int64_t id : serviceIds)
        if (id != 0) distinct.insert(id);
    // Returns early because an empty list would make "IN ()", which is not valid in standard SQL.
    if (distinct.empty()) return {};
    std::string marks;
    Args args;
    for (const std::int64_t id : distinct) {
        marks += marks.empty() ? "?" : ", ?";
        args.push_back(id);
    }
    std::vector<std::string> out;
    for (const Row& r : db().query("SELECT s.name FROM service_catalog s WHERE s.id IN (" + marks +
                                       ") AND EXISTS (SELECT 1 FROM bnpl_excluded x WHERE x.kind = 'service' AND x.ref_id = s.id) "
                                       "ORDER BY s.id",
                                   args))
        out.push_back(r.text("name"));
    return out;
}

// Makes the whole bill and returns its id. The request carries the cashier's choices; orders,
// prices and split come from a fresh load. The lookups and refusals come first, then one
// transaction for the writing, then the follow-up work that must not undo a committed bill.
std::int64_t ClinicBillingService::writeClinicBill(const ClinicBillRequest& request) {
    context_.requirePermission(kBillingRight);
    // The figures on the cashier's screen may be old by now, so nothing but the visit's id is used
    // to find what is billed.
    const VisitBilling billing = loadVisitBilling(request.visitId);
    // Every refusal before anything is written.
    if (billing.orders.empty()) throw BusinessRuleError(std::string(kNothingUnbilled));
    // The sales documents need a warehouse, and the lowest id is taken. An empty table gives 0
    // here, which is refused.
    const std::int64_t warehouse = queryInt(db(), "SELECT MIN(id) FROM warehouses");
    if (warehouse == 0) throw BusinessRuleError(std::string(kNoWarehouseForBill));
    std::optional<std::int64_t> costCenter;
    if (billing.visit.clinicId) {
        const std::int64_t c = queryInt(db(), "SELECT cost_center_id FROM clinics WHERE id = ?", {*billing.visit.clinicId});
        if (c != 0) costCenter = c;
    }
    // Each service is read once and kept by id. The at() calls further down rely on this loop
    // having found the service of each order.
    std::map<std::int64_t, ServiceCatalogEntry> services;
    for (const VisitOrder& o : billing.orders) {
        if (services.count(o.serviceId)) continue;
        auto s = serviceById(o.serviceId);
        if (!s) throw BusinessRuleError(std::string(kBillServiceMissing));
        services.emplace(o.serviceId, std::move(*s));
    }
    const CoverageSplit& split = billing.split;
    const bool insured = billing.insured();
    // An insured visit whose payer share comes to less than a halala gets neither a payer invoice
    // nor a claim; the patient carries it all.
    const bool payerSale = insured && billAmount(coveragePayerNet(split));
    // The payer's invoice is on credit and needs an account to stand on, so this is refused before
    // any row exists.
    if (payerSale && !billing.payer->partnerId) throw BusinessRuleError(std::string(kPayerWithoutAccount));

    const double patientNet = billPatientNet(split);
    // A redemption can take at most the patient's share before VAT. The inner maximum keeps the
    // upper bound from falling below 0, which std::clamp does not allow.
    const double pointsValue = std::clamp(request.pointsValue, 0.0, std::max(0.0, patientNet));
    const std::map<std::size_t, double> pointShares = spreadPointsOverShares(split, pointsValue);
    // Each share of the points takes its line's VAT with it.
    Halalas reduction = 0;
    // A line at 15% that takes 10.00 of points lowers the amount due by 11.50, so 115.00 becomes
    // 103.50. The rate is the patient's, so an exempt line gives back no VAT.
    for (const auto& [i, share] : pointShares)
        reduction += toHalalas(share) + percentOfHalalas(toHalalas(share), split.shares[i].patientVatRate);
    const double patientDue = fromHalalas(toHalalas(coveragePatientTotal(split)) - reduction);
    // Points are checked and booked just when they have both a value and a count.
    const bool redeems = billAmount(pointsValue) && request.points > 0;

    std::string note = "زيارة " + billing.visit.visitNo + " — ملف " + billing.patient.fileNo;
    if (request.note) note += " — " + *request.note;

    DocumentService documents(&db(), billingInventoryContext(context_));
    // Document numbers handed out during the attempt, kept outside the transaction so the handler
    // below can return them if it fails.
    std::vector<std::string> drawn;
    std::optional<std::int64_t> patientInvoice, payerInvoice, newPartner;
    std::int64_t billId = 0;
    const std::string now = context_.nowText();
    const std::string today = context_.today();
    try {
        billId = db().transaction([&] {
            // The body can run more than once. These variables live outside it, so they are
            // emptied first; otherwise an invoice id from an abandoned attempt could reach the
            // steps after the commit.
            drawn.clear();
            newPartner.reset();
            patientInvoice.reset();
            payerInvoice.reset();
            // The bill number stays empty for now because it is made from the id this insert
            // returns. The final batch fills it in.
            const std::int64_t id = db().execute(
                "INSERT INTO clinic_bills (bill_no, visit_id, patient_id, coverage_id, bill_date, gross, payer_share, "
                "patient_share, vat_payer, vat_patient, created_at, user_id) VALUES ('', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {billing.visit.id, billing.patient.id.value_or(0),
                 insured ? Value(*billing.coverage->id) : Value(), today, coverageGrossTotal(split),
                 coveragePayerNet(split), coveragePatientNet(split), coveragePayerVat(split), coveragePatientVat(split), now,
                 context_.userId});
            step("bill");
            // Each order is taken once: another desk that billed it first leaves this update changing nothing.
            // The undo statements matter only on a link that applies statements as they run; inside a real
            // transaction the rollback takes them back with the rest.
            std::vector<std::int64_t> taken;
            for (const VisitOrder& o : billing.orders) {
                const std::int64_t changed = db().execute(
                    "UPDATE visit_orders SET status = 'billed', bill_id = ? WHERE id = ? AND status NOT IN ('billed','cancelled')",
                    {id, o.id});
                // Anything but one changed row means the order is no longer open, so the whole
                // bill is refused rather than written without that order.
                if (changed != 1) {
                    for (const std::int64_t t : taken)
                        db().execute("UPDATE visit_orders SET status = 'ordered', bill_id = NULL WHERE id = ? AND bill_id = ?",
                                     {t, id});
                    // The empty bill number limits this to a bill that was never finished.
                    db().execute("DELETE FROM clinic_bills WHERE id = ? AND bill_no = ''", {id});
                    throw BusinessRuleError(std::string(kBilledElsewhere));
                }
                taken.push_back(o.id);
            }
            step("orders");
            if (insured) {
                // The split was worked out before the transaction began, and another bill may have
                // used part of the annual limit since. The limit is read again and must match:
                // both absent, or the same amount. Otherwise the split no longer holds and the
                // cashier has to reopen the bill.
                const std::optional<double> limit =
                    InsuranceStore(context_).remainingAnnualLimit(*billing.coverage, billing.visit.visitDate);
                const bool same = limit.has_value() == billing.remainingLimit.has_value() &&
                                  (!limit || sameAmount(*limit, *billing.remainingLimit));
                if (!same) throw BusinessRuleError(std::string(kAnnualLimitChanged));
            }
            // The dialog checked the points when they were applied, but the setting, the minimum
            // or the balance may have changed since, so they are tested again before the deduction
            // is written.
            if (redeems) {
                const LoyaltyStore loyalty(db(), *context_.settings);
                if (!loyalty.isLoyaltyEnabled()) throw BusinessRuleError(std::string(kLoyaltyOff));
                const double minimum = loyalty.loyaltyMinimumRedeem();
                if (request.points < minimum) throw BusinessRuleError(loyaltyMinimumText(minimum));
                const double balance = loyalty.patientLoyaltyPoints(billing.patient.id.value_or(0));
                // The small tolerance lets a patient redeem the full balance even when the stored
                // fraction differs slightly from the number sent.
                if (request.points > balance + kPointsTolerance) throw BusinessRuleError(loyaltyBalanceText(balance));
            }
            step("checks");

            // No patient invoice is made when nothing is due, for instance when the insurer covers
            // everything or the points use up the whole share.
            if (billAmount(patientDue)) {
                // With a third party paying, such as an instalment provider, the amount typed at
                // the desk is ignored. Otherwise it is held between 0 and the amount due: 120.00
                // handed over for 115.00 counts as 115.00.
                const double paid = request.partnerId ? 0.0 : std::clamp(request.paidNow, 0.0, patientDue);
                const bool onCredit = exceedsAmount(patientDue, paid);
                TradeDocument sale;
                sale.kind = "sale";
                sale.doc_date = today;
                sale.warehouse_id = warehouse;
                sale.cost_center_id = costCenter;
                // A named partner takes the debt; failing that, the patient's own account does,
                // but only when something stays open. A fully paid sale has no partner.
                if (request.partnerId) sale.partner_id = request.partnerId;
                else if (onCredit) {
                    sale.partner_id = patientPartnerId(billing.patient);
                    // A different id means the account was made just now; it is remembered so its
                    // audit row can be written after the commit.
                    if (sale.partner_id != billing.patient.partnerId) newPartner = sale.partner_id;
                }
                // For 115.00 due and 40.00 paid by card, the sale is on credit with a card payment
                // of 40.00, leaving 75.00 on the account. When paid in full it keeps the cashier's
                // method.
                sale.payment_method = onCredit ? "credit" : request.paymentMethod;
                // Paid in full: the save takes the document's own total, so no halala of rounding stays open.
                sale.paid_amount = onCredit ? paid : 0;
                // A part paid now keeps the way it was paid, so card and transfer money reach the bank's account
                // and only the rest stays on the patient's.
                if (onCredit && billAmount(paid) && request.paymentMethod != "credit")
                    sale.payments.push_back({request.paymentMethod, paid, std::nullopt, std::nullopt});
                sale.buyer_name = billing.patient.name;
                sale.buyer_phone = billing.patient.mobile.value_or("");
                sale.notes = note;
                // An exempt sale carries the exemption code together with the patient's identity
                // number, which is the ground for charging no VAT.
                if (billing.exemptionId) {
                    sale.vat_exempt_code = std::string(kExemptHealthCode);
                    sale.buyer_id_type = "NAT";
                    sale.buyer_id_no = *billing.exemptionId;
                }
                // Goes by index because pointShares is keyed by the position in split.shares,
                // including positions skipped here.
                for (std::size_t i = 0; i < split.shares.size(); ++i) {
                    const LineShare& s = split.shares[i];
                    if (!billAmount(s.patientAmount)) continue;
                    const VisitOrder& order = *billing.orderOf(s);
                    // Uses the patient's VAT rate, which can differ from the order's rate when the
                    // patient is exempt. On insured bills the name gets a suffix that marks the
                    // line as the patient's part.
                    DocumentLine line = billShareLine(order, services.at(order.serviceId), s.patientAmount, s.patientVatRate,
                                                      insured ? kPatientShareSuffix : std::string_view());
                    // Points enter as a discount on the line, so they come off before VAT, in
                    // agreement with the reduction worked out above.
                    if (const auto share = pointShares.find(i); share != pointShares.end()) line.discount_value = share->second;
                    sale.lines.push_back(std::move(line));
                }
                patientInvoice = documents.saveTradeDocumentInTransaction(sale, context_.userId);
                // The save has filled in doc_no by now; it is noted in case a later step fails.
                drawn.push_back(sale.doc_no);
            }
            step("patient_sale");
            // The insurer's part is a second sale, wholly on credit to the payer's account, with
            // the member number in its notes.
            if (payerSale) {
                TradeDocument sale;
                sale.kind = "sale";
                sale.doc_date = today;
                sale.warehouse_id = warehouse;
                sale.cost_center_id = costCenter;
                sale.partner_id = billing.payer->partnerId;
                sale.payment_method = "credit";
                sale.paid_amount = 0;
                sale.notes = note + " — عضوية " + billing.coverage->memberNo;
                for (const LineShare& s : split.shares) {
                    if (!billAmount(s.payerAmount)) continue;
                    const VisitOrder& order = *billing.orderOf(s);
                    // Takes the order's own VAT rate: the patient's exemption does not reach the
                    // payer's share.
                    sale.lines.push_back(billShareLine(order, services.at(order.serviceId), s.payerAmount, s.line.vatRate, {}));
                }
                payerInvoice = documents.saveTradeDocumentInTransaction(sale, context_.userId);
                drawn.push_back(sale.doc_no);
            }
            step("payer_sale");

            std::vector<SqlStatement> statements;
            // Bill 42 gets the number B42. An invoice that was not made is stored as null.
            statements.push_back({"UPDATE clinic_bills SET bill_no = ?, patient_invoice_id = ?, payer_invoice_id = ? WHERE id = ?",
                                  {"B" + std::to_string(id), patientInvoice, payerInvoice, id}});
            // Each share gets a bill line, even one where a party pays nothing, because its order
            // has been marked as billed. createClaimDraft later rebuilds a claim from these rows,
            // so they keep both shares, the price and the rate.
            for (const LineShare& s : split.shares) {
                const VisitOrder& order = *billing.orderOf(s);
                statements.push_back({"INSERT INTO clinic_bill_lines (bill_id, order_id, service_id, qty, unit_price, gross, "
                                      "payer_amount, patient_amount, vat_rate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                      {id, order.id, order.serviceId, order.qty, billing.unitPrice.at(order.id), s.line.amount,
                                       s.payerAmount, s.patientAmount, s.line.vatRate}});
            }
            // Moves a finished visit on to billed. A visit in another state keeps it, so billing
            // early does not end a visit that is still going on.
            statements.push_back({"UPDATE visits SET status = 'billed' WHERE id = ? AND status = 'done'", {billing.visit.id}});
            // The redemption is booked as negative points that refer to this bill: 200 points used
            // are stored as -200.
            if (redeems)
                statements.push_back({"INSERT INTO crm_loyalty (patient_id, points, reason, ref_type, ref_id, note, created_at, "
                                      "user_id) VALUES (?, ?, 'redeem', 'bill', ?, ?, ?, ?)",
                                      {billing.patient.id.value_or(0), -request.points, id,
                                       "خصم " + formatAmount(pointsValue) + " على B" + std::to_string(id), now.substr(0, 19),
                                       context_.userId}});
            db().batch(statements);
            step("bill_lines");

            // The claim follows the payer's invoice: without one there is nothing to claim. It is
            // written in the same transaction, so an insured bill is not committed without its
            // draft.
            if (payerInvoice) {
                ClaimDraftSource source;
                source.billId = id;
                source.visitId = billing.visit.id;
                source.patientId = billing.patient.id.value_or(0);
                source.coverageId = *billing.coverage->id;
                source.payerId = billing.coverage->payerId;
                source.specialty = billing.visit.clinicSpecialty;
                source.visitType = billing.visit.visitType;
                for (const LineShare& s : split.shares) {
                    // Lines the insurer pays nothing for stay off the claim.
                    if (!(s.payerAmount > 0)) continue;
                    const VisitOrder& order = *billing.orderOf(s);
                    const ServiceCatalogEntry& service = services.at(order.serviceId);
                    ClaimDraftLine l;
                    l.serviceId = order.serviceId;
                    l.stdSystem = service.stdSystem;
                    l.stdCode = service.stdCode;
                    l.display = service.name;
                    l.toothNo = order.toothNo;
                    l.priorAuthId = order.priorAuthId;
                    l.qty = order.qty;
                    l.unitPrice = billing.unitPrice.at(order.id);
                    l.gross = s.line.amount;
                    l.payerAmount = s.payerAmount;
                    l.patientAmount = s.patientAmount;
                    l.vatRate = s.line.vatRate;
                    source.lines.push_back(std::move(l));
                }
                const std::int64_t claim = writeClaimDraftRows(db(), source, now);
                // The link back has to wait until the claim has its id.
                db().execute("UPDATE clinic_bills SET claim_id = ? WHERE id = ?", {claim, id});
            }
            step("claim");
            return id;
        }, [&] {
            // Another device changed what the attempt read: it runs again from the start on fresh data.
            drawn.clear();
            newPartner.reset();
            patientInvoice.reset();
            payerInvoice.reset();
        });
    } catch (...) {
        // A number drawn in the attempt goes back while it is still the last one handed out.
        for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
            try {
                documents.numbering().giveBackDocumentNumber("sale", *it);
            } catch (...) {
            }
        }
        // Passes on the original exception; the inner handlers have ended by now.
        throw;
    }

    // After the commit: the posted sales go to the e-invoice queue; the bill stands whatever the queue does.
    for (const std::optional<std::int64_t>& invoice : {patientInvoice, payerInvoice}) {
        // Either sale may be missing: the patient's when nothing was due, the payer's on a cash
        // bill.
        if (!invoice) continue;
        try {
            // A sale that is not ready is passed over without an error, and the loop goes on to
            // the other one.
            if (!documents.isReadyForEInvoice(*invoice)) continue;
            // Uses the queue the caller supplied, or builds one for this call from the current
            // settings.
            if (queue_) {
                queue_->queueZatcaSubmission(*invoice);
            } else {
                SettingsMap settings(context_.settings->begin(), context_.settings->end());
                ZatcaQueue(context_.gateway, settings).queueZatcaSubmission(*invoice, "sale");
            }
        } catch (...) {
        }
    }
    // Writes the audit row that patientPartnerId held back. It waits for the commit so that a
    // rolled-back account leaves no trace in the log.
    if (newPartner) context_.writeAudit("create", "partners", newPartner, "PT-" + billing.patient.fileNo);
    context_.writeAudit("create", "clinic_bills", billId,
                        "B" + std::to_string(billId) + " — " + billing.visit.visitNo + " — الإجمالي " +
                            formatAmount(coverageGrossTotal(split)) + " — على الشركة " + formatAmount(coveragePayerNet(split)) +
                            " — على المريض " + formatAmount(coveragePatientNet(split)) +
                            (redeems ? " — نقاط " + formatAmount(request.points) : std::string()));
    return billId;
}

// Builds a claim draft from a bill already stored, reading the saved shares and not splitting
// again, so later changes to prices or coverage do not alter the amounts. It returns the new
// claim's id.
std::int64_t ClinicBillingService::createClaimDraft(std::int64_t billId) {
    return db().transaction([&] {
        const Rows bill = db().query(
            "SELECT b.*, v.clinic_id, v.visit_type, c.specialty, k.payer_id FROM clinic_bills b JOIN visits v ON v.id = b.visit_id "
            "LEFT JOIN clinics c ON c.id = v.clinic_id JOIN patient_coverages k ON k.id = b.coverage_id WHERE b.id = ?",
            {billId});
        // The inner join to the coverage drops cash bills, so an unknown bill and an uninsured one
        // both come back empty and share this message.
        if (bill.empty()) throw BusinessRuleError("الفاتورة غير موجودة أو بلا تأمين");
        const Row& b = bill.front();
        ClaimDraftSource source;
        source.billId = billId;
        source.visitId = b.integer("visit_id");
        source.patientId = b.integer("patient_id");
        source.coverageId = b.integer("coverage_id");
        source.payerId = b.integer("payer_id");
        // A visit without a clinic has no specialty, and claimTypeFor then gives professional
        // unless the visit was inpatient.
        source.specialty = b.optionalText("specialty");
        source.visitType = b.optionalText("visit_type");
        // Lines the payer pays nothing for are left out, as in writeClinicBill. The left join
        // keeps a line whose order is gone; it then has no tooth number or prior approval.
        for (const Row& r : db().query(
                 "SELECT l.*, s.name AS service_name, s.std_system, s.std_code, o.tooth_no, o.prior_auth_id "
                 "FROM clinic_bill_lines l JOIN service_catalog s ON s.id = l.service_id "
                 "LEFT JOIN visit_orders o ON o.id = l.order_id WHERE l.bill_id = ? AND l.payer_amount > 0 ORDER BY l.id",
                 {billId})) {
            ClaimDraftLine l;
            l.serviceId = r.integer("service_id");
            l.stdSystem = r.text("std_system");
            l.stdCode = r.optionalText("std_code");
            l.display = r.text("service_name");
            l.toothNo = r.optionalText("tooth_no");
            // Null or zero becomes no approval, so the claim does not refer to an approval with id
            // 0.
            l.priorAuthId = billPositiveId(r["prior_auth_id"]);
            l.qty = r.number("qty");
            l.unitPrice = r.number("unit_price");
            l.gross = r.number("gross");
            l.payerAmount = r.number("payer_amount");
            l.patientAmount = r.number("patient_amount");
            l.vatRate = r.number("vat_rate");
            source.lines.push_back(std::move(l));
        }
        return writeClaimDraftRows(db(), source, context_.nowText());
    });
}

}  // namespace tesvar
