/*
 * Prices a pharmacy dispense, splits it between patient and payer, and posts it with its sale
 * documents, claim, pack events and prescription status. postPharmacyDispense validates the
 * request and quotes it first, then writes everything in one transaction, so a refusal leaves none
 * of it behind. Line i of the filtered request, share i of the quote and coverage line i describe
 * the same item throughout, so these lists must keep their order. The audit entry, the e-invoice
 * hand-over and the Wasfaty confirmation follow the commit; errors of the last two become
 * warnings. confirmWasfatyReport repeats an outstanding confirmation later.
 */
#include "health/pharmacy/dispense_posting.h"

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "accounting/ledger/account_service.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "health/clinic/patient_store.h"
#include "health/insurance/insurance_store.h"
#include "health/pharmacy/pharmacy_errors.h"
#include "health/pharmacy/rasd_store.h"
#include "health/pharmacy/wasfaty_records.h"
#include "health/pharmacy/wasfaty_service.h"
#include "inventory/catalogue/inventory_context.h"
#include "trade/documents/document_service.h"
#include "trade/documents/einvoice_handover.h"

namespace tesvar {
namespace {

// Quantities, not money: a dispensed quantity this close to what is left is all of it.
constexpr double kDispenseQtyTolerance = 0.0001;

// Null and 0 both mean that no record is linked, so callers need to test only one form of absence.
std::optional<std::int64_t> dispenseOptionalId(const Row& row, const char* column) {
    if (row[column].isNull()) return std::nullopt;
    const std::int64_t id = row.integer(column);
    return id == 0 ? std::nullopt : std::optional<std::int64_t>(id);
}

// The posting has been allowed by clinic.pharmacy; the document and partner services it hands on get exactly
// the two rights that posting needs, whatever else the user holds.
LedgerContext dispenseLedgerGranting(const HealthContext& context) {
    LedgerContext ledger = context.ledgerContext();
    // Replaces the check in this local copy only; the user's own rights in the context stay as
    // they are.
    ledger.hasPermission = [](std::string_view key) { return key == "inv.sale.edit" || key == "partners.edit"; };
    return ledger;
}

// Rounding to 4 decimals hides the noise of floating-point sums: 0.1 + 0.2 is shown as "0.3".
std::string dispenseQuantityText(double qty) { return quantityText(roundTo(qty, 4)); }

}  // namespace

// A line already dispensed beyond its prescription has a negative rest, which is shown as 0: with
// 2 prescribed and 3 dispensed the question names 0, not -1.
std::string overDispenseQuestion(double remaining) {
    return "الكمية أكبر من المتبقّي في الوصفة (" + dispenseQuantityText(std::max(0.0, remaining)) + ") — صرفٌ زائد؟";
}

// Prescription 12 with the reference A7 gives a note ending in "RX12 — A7". Without a prescription
// the note calls it an external sale.
std::string pharmacyDocumentNote(std::optional<std::int64_t> prescriptionId, const std::optional<std::string>& reference) {
    std::string note = prescriptionId ? "صيدلية — وصفة RX" + std::to_string(*prescriptionId) : std::string("صيدلية — بيع خارجي");
    if (reference && !reference->empty()) note += " — " + *reference;
    return note;
}

// The row must carry the column names listDispensableLines selects. A missing quantity counts as
// 1, so such a line can still be dispensed and completed; a missing duration stays unset.
PrescriptionLine prescriptionLineFromRow(const Row& row) {
    PrescriptionLine line;
    line.id = row.integer("id");
    line.itemId = dispenseOptionalId(row, "item_id");
    line.drugName = row.text("drug_name");
    line.sfdaCode = row.nonEmptyText("sfda_code");
    line.dose = row.nonEmptyText("dose");
    line.frequency = row.nonEmptyText("frequency");
    line.route = row.nonEmptyText("route");
    if (!row["duration_days"].isNull()) line.durationDays = static_cast<int>(row.integer("duration_days"));
    line.qty = row["qty"].isNull() ? 1.0 : row.number("qty");
    line.instructions = row.nonEmptyText("instructions");
    return line;
}

// The queue pointer may be null; posting then skips the hand-over to e-invoicing.
PharmacyPosting::PharmacyPosting(HealthContext context, EInvoiceQueue* einvoiceQueue)
    : context_(std::move(context)), queue_(einvoiceQueue) {}

// The dispensed amount is summed from the stored dispense lines on every call, leaving out
// cancelled dispenses. Cancelling one therefore gives its quantity back to the prescription
// without any counter to correct.
std::vector<DispensableLine> PharmacyPosting::listDispensableLines(std::int64_t prescriptionId) const {
    std::vector<DispensableLine> out;
    for (const Row& row : context_.db().query(
             "SELECT l.id AS id, l.item_id AS item_id, l.drug_name AS drug_name, l.sfda_code AS sfda_code, l.dose AS dose, "
             "l.frequency AS frequency, l.route AS route, l.duration_days AS duration_days, l.qty AS qty, "
             "l.instructions AS instructions, (SELECT SUM(d.qty) FROM pharmacy_dispense_lines d JOIN pharmacy_dispenses p ON p.id = d.dispense_id "
             "WHERE d.rx_line_id = l.id AND p.status <> 'cancelled') AS dispensed "
             "FROM prescription_lines l WHERE l.prescription_id = ? ORDER BY l.id",
             {prescriptionId}))
        out.push_back({row.number("dispensed"), prescriptionLineFromRow(row)});
    return out;
}

// Returns none for an unknown item. The price is the one of level 1, and needsAuth is set only
// when the item's drug code row says 1, so an item without such a row does not need authorization.
std::optional<DispenseItem> PharmacyPosting::getDispenseItem(std::int64_t itemId) const {
    const Rows rows = context_.db().query(
        "SELECT i.id, i.code, i.name, i.tax_rate, i.unit1, "
        "(SELECT p.price FROM item_prices p WHERE p.item_id = i.id AND p.level = 1 LIMIT 1) AS price, "
        "(SELECT c.needs_auth FROM drug_codes c WHERE c.item_id = i.id) AS needs_auth "
        "FROM items i WHERE i.id = ?",
        {itemId});
    if (rows.empty()) return std::nullopt;
    const Row& row = rows.front();
    DispenseItem item;
    item.id = itemId;
    item.code = row.text("code");
    item.name = row.text("name");
    item.price = row.number("price");
    item.taxRate = row.number("tax_rate");
    item.unitName = row["unit1"].isNull() ? std::string() : row.text("unit1");
    item.needsAuth = row.integer("needs_auth") == 1;
    return item;
}

// Changes no data, so it can serve for showing shares as well as for posting. Throws when an item
// or the prescription does not exist.
DispenseQuote PharmacyPosting::quoteDispense(const std::vector<DispenseRequestLine>& lines,
                                             std::optional<std::int64_t> prescriptionId) const {
    DispenseQuote quote;
    for (const DispenseRequestLine& line : lines) {
        // An item on several lines is read once; the lines share its entry in quote.items.
        if (quote.items.count(line.itemId)) continue;
        auto item = getDispenseItem(line.itemId);
        if (!item) throw BusinessRuleError("الصنف غير موجود");
        quote.items.emplace(line.itemId, std::move(*item));
    }
    std::optional<PolicyClass> policyClass;
    std::optional<double> remaining;
    std::optional<std::string> serviceDate;
    // Without a prescription there is no visit, and so no patient, coverage or payer in the quote;
    // the split is then made without any coverage.
    if (prescriptionId) {
        const Rows visit = context_.db().query(
            "SELECT v.id, v.patient_id, v.coverage_id FROM prescriptions p JOIN visits v ON v.id = p.visit_id WHERE p.id = ?",
            {*prescriptionId});
        if (visit.empty()) throw BusinessRuleError("الوصفة غير موجودة");
        quote.visitId = visit.front().integer("id");
        // The remaining annual limit is taken as of the day of dispensing, not the day of the
        // visit.
        serviceDate = context_.today();
        quote.patient = PatientStore(context_).getPatientById(visit.front().integer("patient_id"));
        if (const auto coverageId = dispenseOptionalId(visit.front(), "coverage_id")) {
            InsuranceStore insurance(context_);
            quote.coverage = insurance.getPatientCoverageById(*coverageId);
            // A coverage id whose record is not found leaves the quote without coverage and payer,
            // like a visit that has none.
            if (quote.coverage) {
                quote.payer = insurance.getPayerById(quote.coverage->payerId);
                if (quote.coverage->classId) policyClass = insurance.getPolicyClassById(*quote.coverage->classId);
                remaining = insurance.remainingAnnualLimit(*quote.coverage, *serviceDate);
            }
        }
    }
    std::vector<CoverageLine> coverageLines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const DispenseItem& item = quote.items.at(lines[i].itemId);
        CoverageLine c;
        c.ref = static_cast<std::int64_t>(i);
        c.category = "pharmacy";
        // The product is worked out in halalas and turned back: a price of 12.50 times 3 is 3750
        // halalas, so the amount is 37.50.
        c.amount = fromHalalas(amountTimes(item.price, lines[i].quantity));
        c.vatRate = item.taxRate;
        c.needsAuth = item.needsAuth;
        // No approval is looked up here, so an item that needs authorization enters the split as
        // not approved.
        c.authApproved = false;
        coverageLines.push_back(std::move(c));
    }
    // The patient always pays VAT at the item's rate in the pharmacy.
    quote.split = splitBillByCoverage(coverageLines, remaining, policyClass, quote.coverage, serviceDate, false);
    return quote;
}

// Gives the patient's ledger partner, creating it on first use. The new id is also stored in the
// passed patient, so a second call returns at once. The patient must already be saved, because the
// link is written to its row.
std::int64_t PharmacyPosting::patientPartnerId(Patient& patient) const {
    if (patient.partnerId) return *patient.partnerId;
    if (!patient.id) throw BusinessRuleError("المريض غير محفوظ");
    DataGateway& db = context_.db();
    Partner partner;
    partner.code = "PT-" + patient.fileNo;
    partner.name = patient.name;
    partner.kind = "customer";
    partner.mobile = patient.mobile;
    partner.notes = "مريض — ملف " + patient.fileNo;
    // The partner and its link on the patient commit together, so no partner is left that its
    // patient does not point to. The second function runs for a retry and clears the ids, since
    // those of an undone attempt name rows that do not exist.
    const std::int64_t id = db.transaction(
        [&] {
            const std::int64_t saved = PartnerAccounts(&db, dispenseLedgerGranting(context_)).savePartner(partner, true);
            db.execute("UPDATE patients SET partner_id = ? WHERE id = ?", {saved, *patient.id});
            return saved;
        },
        [&] { partner.id.reset(); partner.account_id.reset(); });
    patient.partnerId = id;
    return id;
}

// before must hold the amounts read before this dispense's lines were inserted, because the new
// quantities are added here; later amounts would count them twice.
void PharmacyPosting::updatePrescriptionStatus(std::int64_t prescriptionId, const std::vector<DispensableLine>& before,
                                               const std::vector<DispenseRequestLine>& lines) const {
    std::map<std::int64_t, double> now;
    // Several dispensed lines may serve one prescription line, so their quantities are added up
    // first.
    for (const DispenseRequestLine& l : lines)
        if (l.rxLineId) now[*l.rxLineId] += l.quantity;
    bool all = true, any = false;
    for (const DispensableLine& l : before) {
        const auto it = now.find(l.line.id);
        const double dispensed = l.dispensed + (it == now.end() ? 0.0 : it->second);
        // With 10 prescribed, 6 dispensed before and 4 now, the line is complete. The tolerance
        // also accepts 9.99995 as 10. Dispensing 3 now instead would leave 9 and make the
        // prescription partial.
        if (l.line.qty > dispensed + kDispenseQtyTolerance) all = false;
        if (dispensed > 0) any = true;
    }
    // Complete is tested before partial, as a completed prescription has dispensed amounts too.
    const char* status = all ? "dispensed" : any ? "partial" : "open";
    context_.db().execute("UPDATE prescriptions SET status = ? WHERE id = ?", {status, prescriptionId});
}

// Must run inside the posting's transaction and only when the quote has a coverage, which is
// dereferenced without a test. The caller ensures this by calling it only after a payer document
// was made.
std::int64_t PharmacyPosting::createPharmacyClaim(const DispenseQuote& quote, const std::vector<DispenseRequestLine>& lines) const {
    DataGateway& db = context_.db();
    // The claim's lines are the dispense's lines the payer pays part of, in their order, as they are stored.
    static const auto kShareColumns = std::make_shared<const Row::Columns>(Row::Columns{"payer_amount", "patient_amount", "vat_rate"});
    Rows shareRows;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < quote.split.shares.size(); ++i) {
        const LineShare& s = quote.split.shares[i];
        if (s.payerAmount <= 0) continue;
        shareRows.emplace_back(kShareColumns, std::vector<Value>{s.payerAmount, s.patientAmount, s.line.vatRate});
        positions.push_back(i);
    }
    const std::optional<std::int64_t> patientId = quote.patient ? quote.patient->id : std::nullopt;
    // Totals are computed from the same rows that supply the items' VAT, so the claim's header and
    // its lines rest on one set of amounts.
    const std::int64_t claimId = db.execute(
        "INSERT INTO claims (claim_type, visit_id, patient_id, coverage_id, payer_id, status, total, vat, patient_share, created_at) "
        "VALUES ('pharmacy', ?, ?, ?, ?, 'draft', ?, ?, ?, ?)",
        {Value(quote.visitId), Value(patientId), Value(quote.coverage->id), quote.coverage->payerId, shareRowsPayerNet(shareRows),
         shareRowsPayerVat(shareRows), shareRowsPatientTotal(shareRows), context_.nowText()});
    std::vector<SqlStatement> statements;
    // The claim number is made from the id, which is known only after the insert: id 57 becomes
    // CL57.
    statements.push_back({"UPDATE claims SET claim_no = ? WHERE id = ?", {"CL" + std::to_string(claimId), claimId}});
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const std::size_t i = positions[k];
        const LineShare& s = quote.split.shares[i];
        const DispenseItem& item = quote.items.at(lines[i].itemId);
        // An item without a drug code still goes on the claim, with an empty code.
        const auto sfda = queryScalar(db, "SELECT sfda_code FROM drug_codes WHERE item_id = ?", {item.id});
        statements.push_back({"INSERT INTO claim_items (claim_id, seq, std_system, std_code, display, qty, unit_price, net, vat, "
                              "patient_share, payer_share) VALUES (?, ?, 'sfda', ?, ?, ?, ?, ?, ?, ?, ?)",
                              {claimId, static_cast<std::int64_t>(k + 1), sfda && !sfda->isNull() ? sfda->toText() : std::string(),
                               item.name, lines[i].quantity, item.price, s.line.amount, shareRowPayerVat(shareRows[k]),
                               s.patientAmount, s.payerAmount}});
    }
    if (quote.visitId) {
        std::int64_t seq = 0;
        // Primary diagnoses come first and the others follow in the order they were entered, so a
        // primary diagnosis gets sequence 1 when there is one.
        for (const Row& d : db.query("SELECT code_system, code, display, is_primary FROM visit_diagnoses WHERE visit_id = ? "
                                     "ORDER BY is_primary DESC, id",
                                     {*quote.visitId}))
            statements.push_back({"INSERT INTO claim_diagnoses (claim_id, seq, code_system, code, display, is_primary) "
                                  "VALUES (?, ?, ?, ?, ?, ?)",
                                  {claimId, ++seq, d["code_system"], d["code"], d["display"], d["is_primary"]}});
    }
    db.batch(statements);
    return claimId;
}

// Builds the report from the stored dispense lines rather than from the request, so a confirmation
// sent later reports the same as one sent right after posting. Drugs without a linked item or
// without a posted quantity are left out.
std::vector<WasfatyDispenseItem> PharmacyPosting::wasfatyDispensedItems(std::int64_t wasfatyId, std::int64_t dispenseId) const {
    const auto row = WasfatyService(context_).wasfatyPrescription(wasfatyId);
    if (!row) return {};
    std::map<std::int64_t, double> posted;
    for (const Row& r : context_.db().query(
             "SELECT item_id, SUM(qty) AS qty FROM pharmacy_dispense_lines WHERE dispense_id = ? GROUP BY item_id", {dispenseId}))
        posted[r.integer("item_id")] = r.number("qty");
    std::vector<WasfatyDispenseItem> out;
    for (const WasfatyDrug& drug : row->drugs) {
        if (!drug.itemId) continue;
        const auto it = posted.find(*drug.itemId);
        if (it == posted.end() || it->second <= 0) continue;
        // Two prescribed drugs of one item share what was posted for it, each up to what it prescribed.
        const double qty = std::min(it->second, drug.qty > 0 ? drug.qty : it->second);
        // Takes this drug's part out of what is left for the item. With 5 posted and two drugs
        // prescribing 3 and 4, the first reports 3 and the second 2. A drug with no prescribed
        // quantity takes all that is left.
        it->second -= qty;
        if (qty <= 0) continue;
        out.push_back({drug.sfdaCode, drug.drug, roundTo(qty, 4)});
    }
    return out;
}

void PharmacyPosting::confirmWasfatyReport(std::int64_t wasfatyId, const WasfatyClient& client) const {
    context_.requirePermission(kPharmacyWasfatyRight);
    const WasfatyService wasfaty(context_);
    const auto row = wasfaty.wasfatyPrescription(wasfatyId);
    // Only a row that was dispensed and still waits for its confirmation is sent; in any other
    // case the call ends quietly, so repeating it after success does nothing.
    if (!row || row->status != "unconfirmed" || !row->dispenseId) return;
    wasfaty.confirmWasfatyDispense(wasfatyId, client, wasfatyDispensedItems(wasfatyId, *row->dispenseId));
}

// Refusals are thrown as errors and leave nothing posted; problems after the commit come back in
// result.warnings beside a valid dispense id.
PharmacyDispenseResult PharmacyPosting::postPharmacyDispense(const PharmacyDispenseRequest& request,
                                                             const WasfatyClient* client) const {
    context_.requirePermission(kPharmacyDispenseRight);
    // The Wasfaty right is asked for only when a client is passed, since without one this call
    // reports nothing to Wasfaty.
    if (request.wasfatyId && client) context_.requirePermission(kPharmacyWasfatyRight);
    DataGateway& db = context_.db();

    std::vector<DispenseRequestLine> lines;
    // Drops zero, negative and non-finite quantities. From here on, positions refer to this
    // filtered list and not to request.lines.
    for (const DispenseRequestLine& l : request.lines)
        if (l.quantity > 0 && std::isfinite(l.quantity)) lines.push_back(l);
    if (lines.empty()) throw BusinessRuleError("لا شيء للصرف");

    // Packs may not outnumber what is posted of their item: a removed row takes its packs with it, and a
    // lowered quantity leaves no pack reported as dispensed beyond it.
    std::map<std::int64_t, double> postedQty;
    // Summed per item, because one item may stand on several lines while its packs are counted
    // together.
    for (const DispenseRequestLine& l : lines) postedQty[l.itemId] += l.quantity;
    std::map<std::int64_t, int> packCount;
    for (const DispensedPack& p : request.packs) {
        const auto it = postedQty.find(p.itemId);
        // With 2 posted, the third pack is refused. With 1.5 posted only one pack passes, as 2 is
        // above 1.5001. A pack whose item is not posted at all is refused as well.
        if (it == postedQty.end() || ++packCount[p.itemId] > it->second + kDispenseQtyTolerance)
            throw BusinessRuleError("عدد العلب المقروءة أكبر من الكمية المصروفة");
    }

    DispenseQuote quote = quoteDispense(lines, request.prescriptionId);

    std::int64_t warehouse = 0;
    const std::string warehouseSetting = context_.settings ? context_.settings->count("clinic.pharmacy_warehouse")
                                                                 ? context_.settings->at("clinic.pharmacy_warehouse")
                                                                 : std::string()
                                                           : std::string();
    // The setting is used only when it consists of digits. An empty, missing or other text, and
    // also a 0, falls back to the warehouse with the lowest id.
    if (!warehouseSetting.empty() && warehouseSetting.find_first_not_of("0123456789") == std::string::npos)
        warehouse = toIntOrZero(Value(warehouseSetting));
    if (warehouse == 0) warehouse = queryInt(db, "SELECT MIN(id) FROM warehouses");
    if (warehouse == 0) throw BusinessRuleError("عرّف مستودعاً واحداً على الأقل في تسفار");

    const std::string note = pharmacyDocumentNote(request.prescriptionId, request.externalReference);
    const double patientTotal = coveragePatientTotal(quote.split);
    const bool needPatientDoc = exceedsAmount(patientTotal, 0);
    // The payment is held between 0 and what the patient owes: 150 offered for 120 is booked as
    // 120, and a value that is not a number counts as 0.
    const double paid = std::clamp(std::isfinite(request.paidNow) ? request.paidNow : 0.0, 0.0, std::max(0.0, patientTotal));
    const bool fullyPaid = !exceedsAmount(patientTotal, paid);
    // An unpaid rest needs someone to owe it, either the chosen account partner or the
    // prescription's patient. A sale with neither must be paid in full.
    if (needPatientDoc && !fullyPaid && !request.accountPartnerId && !quote.patient)
        throw BusinessRuleError("البيع الخارجي يُدفع كاملاً");
    const bool havePayer = quote.coverage && quote.payer;
    // A covered patient whose items the payer pays nothing of gets no payer document, and so no
    // claim either.
    const bool needPayerDoc = havePayer && exceedsAmount(coveragePayerNet(quote.split), 0);
    // Checked before the transaction starts, because the payer's document is posted on credit to
    // this partner.
    if (needPayerDoc && !quote.payer->partnerId) throw BusinessRuleError("شركة التأمين بلا حساب — احفظ بطاقتها من جديد");

    InventoryContext inventory;
    inventory.ledger = dispenseLedgerGranting(context_);
    DocumentService documents(&db, inventory);
    // Patient lines are marked as a share only when there is a payer; otherwise the patient is
    // simply the buyer.
    const std::string suffix = havePayer ? " (حصة المريض)" : "";
    PharmacyShareSale sale;
    sale.split = quote.split;
    for (const DispenseRequestLine& l : lines) sale.lines.push_back({l.itemId, l.quantity, l.rxLineId});
    for (const auto& [id, item] : quote.items) sale.items[id] = {item.code, item.name, item.unitName, item.price, item.taxRate};

    PharmacyDispenseResult result;
    // Document numbers drawn by the current attempt, kept outside the transaction so they can be
    // handed back when it fails.
    std::vector<std::string> drawnNumbers;
    const std::optional<std::int64_t> patientPartner0 = quote.patient ? quote.patient->partnerId : std::nullopt;
    const std::string now = context_.nowText();
    const std::string today = context_.today();
    try {
        result = db.transaction(
            [&]() -> PharmacyDispenseResult {
                PharmacyDispenseResult r;
                drawnNumbers.clear();
                // Read again inside the commit: another device may have dispensed of the same lines meanwhile.
                const std::vector<DispensableLine> rxBefore =
                    request.prescriptionId ? listDispensableLines(*request.prescriptionId) : std::vector<DispensableLine>();
                // The Wasfaty row is read here, not only guarded in its update: the data server checks at the
                // commit what a transaction read, while an update's count there is not known until then.
                if (request.wasfatyId) {
                    // A row that is missing or no longer open refuses the dispense before any
                    // document is saved.
                    const auto status = queryScalar(db, "SELECT status FROM ext_prescriptions WHERE id = ?", {*request.wasfatyId});
                    if (!status || status->toText() != "open") throw StateFailure("الوصفة مغلقة");
                }
                // Skipped once the user has accepted the over-dispense; the error text is the
                // question to put to them.
                if (request.prescriptionId && !request.overDispenseAccepted) {
                    std::map<std::int64_t, double> remaining;
                    for (const DispensableLine& l : rxBefore)
                        remaining[l.line.id] = l.line.qty - l.dispensed;
                    // Requests are summed per prescription line, so splitting does not get past
                    // the limit: with 3 left, two lines of 2 ask for 4 and are refused.
                    std::map<std::int64_t, double> asked;
                    for (const DispenseRequestLine& l : lines)
                        if (l.rxLineId) asked[*l.rxLineId] += l.quantity;
                    for (const auto& [lineId, qty] : asked) {
                        const auto it = remaining.find(lineId);
                        if (it != remaining.end() && qty > it->second + kDispenseQtyTolerance)
                            throw BusinessRuleError(overDispenseQuestion(it->second));
                    }
                }
                // The last boxes of a drug go once: the drug's balance is the capacity this dispense takes
                // from, so a dispense on another device meanwhile that leaves too little for this one (the last
                // box, or the one before it while a third device took the last) refuses this one whole.
                std::map<std::int64_t, double> taken;
                // One total per item, so that two lines of the same drug are weighed against its
                // stock together and not one by one.
                for (const DispenseRequestLine& l : lines) taken[l.itemId] += l.quantity;
                for (const auto& [item, qty] : taken)
                    (void)takeCapacity(db, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = ?", {item, warehouse}, qty,
                                       {"items", Value(item), "آخر علبة من " + quote.items.at(item).name + " صُرفت مرتين"});
                if (needPatientDoc) {
                    TradeDocument d;
                    d.kind = "sale";
                    d.doc_date = today;
                    d.notes = note;
                    d.warehouse_id = warehouse;
                    d.paid_amount = paid;
                    d.payment_method = request.paymentMethod;
                    if (quote.patient) {
                        d.buyer_name = quote.patient->name;
                        d.buyer_phone = quote.patient->mobile.value_or("");
                    }
                    // Any unpaid rest makes this a credit sale, whatever payment method was asked
                    // for, while paid_amount keeps what was paid now. The chosen account goes
                    // before the patient's own, and the earlier refusal ensures the patient exists
                    // when no account was chosen.
                    if (!fullyPaid) {
                        d.payment_method = "credit";
                        d.partner_id = request.accountPartnerId ? *request.accountPartnerId : patientPartnerId(*quote.patient);
                    }
                    for (std::size_t i = 0; i < quote.split.shares.size(); ++i) {
                        const LineShare& s = quote.split.shares[i];
                        // Lines the payer covers in full do not appear on the patient's document.
                        if (!exceedsAmount(s.patientAmount, 0)) continue;
                        d.lines.push_back(documentLineForShareWithQuantity(sale, i, s.patientAmount, s.patientVatRate, suffix,
                                                                           patientShareQuantity(s, lines[i].quantity)));
                    }
                    r.patientInvoiceId = documents.saveTradeDocumentInTransaction(d, context_.userId);
                    drawnNumbers.push_back(d.doc_no);
                }
                // The payer's document is on credit with nothing paid, and names the membership
                // number in its note.
                if (needPayerDoc) {
                    TradeDocument d;
                    d.kind = "sale";
                    d.doc_date = today;
                    d.notes = note + " — عضوية " + quote.coverage->memberNo;
                    d.warehouse_id = warehouse;
                    d.paid_amount = 0;
                    d.payment_method = "credit";
                    d.partner_id = quote.payer->partnerId;
                    for (std::size_t i = 0; i < quote.split.shares.size(); ++i) {
                        const LineShare& s = quote.split.shares[i];
                        if (!exceedsAmount(s.payerAmount, 0)) continue;
                        // The payer's document carries what the patient's leaves over: if that one
                        // takes 0.6 of a line of 3, this one takes 2.4. Together they move the
                        // line's quantity once.
                        const double patientQty = exceedsAmount(s.patientAmount, 0) ? patientShareQuantity(s, lines[i].quantity) : 0.0;
                        d.lines.push_back(documentLineForShareWithQuantity(sale, i, s.payerAmount, s.line.vatRate, "",
                                                                           roundTo(lines[i].quantity - patientQty, 4)));
                    }
                    r.payerInvoiceId = documents.saveTradeDocumentInTransaction(d, context_.userId);
                    drawnNumbers.push_back(d.doc_no);
                }
                const bool withCoverage = havePayer;
                // Written after the documents, whose ids it stores. The dispense number starts
                // empty because it is made from the new row's own id, id 31 becoming PH31.
                r.dispenseId = db.execute(
                    "INSERT INTO pharmacy_dispenses (dispense_no, prescription_id, visit_id, patient_id, coverage_id, dispense_date, "
                    "gross, payer_share, patient_share, patient_invoice_id, payer_invoice_id, status, created_at, user_id) "
                    "VALUES ('', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'posted', ?, ?)",
                    {Value(request.prescriptionId), Value(quote.visitId),
                     quote.patient ? Value(quote.patient->id) : Value(), withCoverage ? Value(quote.coverage->id) : Value(), today,
                     coverageGrossTotal(quote.split), coveragePayerNet(quote.split), coveragePatientNet(quote.split),
                     Value(r.patientInvoiceId), Value(r.payerInvoiceId), now, Value(context_.userId)});
                std::vector<SqlStatement> statements;
                statements.push_back({"UPDATE pharmacy_dispenses SET dispense_no = ? WHERE id = ?",
                                      {"PH" + std::to_string(r.dispenseId), r.dispenseId}});
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    const LineShare& s = quote.split.shares[i];
                    statements.push_back({"INSERT INTO pharmacy_dispense_lines (dispense_id, rx_line_id, item_id, qty, unit_price, gross, "
                                          "payer_amount, patient_amount, vat_rate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                          {r.dispenseId, Value(lines[i].rxLineId), lines[i].itemId, lines[i].quantity,
                                           quote.items.at(lines[i].itemId).price, s.line.amount, s.payerAmount, s.patientAmount,
                                           s.line.vatRate}});
                    // COALESCE fills in the item only where the prescription line has none, so an
                    // item chosen earlier is kept.
                    if (lines[i].rxLineId)
                        statements.push_back({"UPDATE prescription_lines SET item_id = COALESCE(item_id, ?) WHERE id = ?",
                                              {lines[i].itemId, *lines[i].rxLineId}});
                }
                db.batch(statements);
                // Uses the amounts read at the start of this attempt, since the batch above has
                // already stored the new lines.
                if (request.prescriptionId) updatePrescriptionStatus(*request.prescriptionId, rxBefore, lines);
                // The claim depends on the payer's document, which also guarantees the coverage
                // and payer that createPharmacyClaim reads.
                if (r.payerInvoiceId) {
                    r.claimId = createPharmacyClaim(quote, lines);
                    db.execute("UPDATE pharmacy_dispenses SET claim_id = ? WHERE id = ?", {*r.claimId, r.dispenseId});
                }
                // Each pack is checked again here: one dispensed on another device meanwhile aborts everything.
                const RasdStore rasd(context_);
                // Events carry the dispense id, so they can be recorded only after its row exists.
                for (const DispensedPack& p : request.packs)
                    rasd.recordRasdEvent("dispense", p.pack, p.itemId, r.dispenseId, "pharmacy_dispense");
                if (request.wasfatyId && !request.wasfatyDrugItems.empty()) {
                    // The drugs are read from the stored row again, so items are set on its
                    // current content instead of on what the dialog once loaded.
                    const auto payload = queryScalar(db, "SELECT payload FROM ext_prescriptions WHERE id = ?", {*request.wasfatyId});
                    std::vector<WasfatyDrug> drugs = wasfatyDrugsFromPayload(payload ? payload->toText() : std::string());
                    bool itemsChanged = false;
                    for (const auto& [place, item] : request.wasfatyDrugItems) {
                        // Leaves out a place beyond the drug list, an item that is not part of
                        // this dispense, and a link that is already set, so the payload is
                        // rewritten only when something changed.
                        if (place >= drugs.size() || !postedQty.count(item) || drugs[place].itemId == item) continue;
                        drugs[place].itemId = item;
                        itemsChanged = true;
                    }
                    if (itemsChanged)
                        db.execute("UPDATE ext_prescriptions SET payload = ? WHERE id = ?", {wasfatyDrugsToPayload(drugs), *request.wasfatyId});
                }
                if (request.wasfatyId) {
                    // A linked row waits as unconfirmed until Wasfaty has been told; without the
                    // link it is finished at once. The status condition lets just one dispense
                    // close the row.
                    const std::int64_t changed = db.execute(
                        "UPDATE ext_prescriptions SET status = ?, dispense_id = ?, dispensed_at = ? WHERE id = ? AND status = 'open'",
                        {request.wasfatyLinked ? "unconfirmed" : "dispensed", r.dispenseId, now, *request.wasfatyId});
                    if (changed != 1) throw StateFailure("الوصفة مغلقة");
                }
                return r;
            },
            [&] {
                // A retried attempt starts again from what was read before it.
                drawnNumbers.clear();
                // patientPartnerId may have set the partner in memory during the undone attempt.
                // Keeping that id would make the retry skip creating the partner and refer to a
                // row that was rolled back.
                if (quote.patient) quote.patient->partnerId = patientPartner0;
            });
    } catch (...) {
        // Returns the numbers the failed attempt drew. An error while doing so is swallowed for
        // each number, so the rest are still returned and the caller gets the original error.
        for (const std::string& no : drawnNumbers) {
            if (no.empty()) continue;
            try {
                documents.numbering().giveBackDocumentNumber("sale", no);
            } catch (...) {
            }
        }
        throw;
    }

    // Written after the commit, so a refused dispense leaves no entry. The text reads like "PH31
    // RX12 ext 4", with the last two parts only where they apply.
    context_.writeAudit("create", "pharmacy_dispenses", result.dispenseId,
                        "PH" + std::to_string(result.dispenseId) +
                            (request.prescriptionId ? " RX" + std::to_string(*request.prescriptionId) : std::string()) +
                            (request.wasfatyId ? " ext " + std::to_string(*request.wasfatyId) : std::string()));

    // Like every sale, both documents go to the e-invoice queue once committed; a hand-over error is told,
    // the dispense stands and the queue's own resend picks the document up.
    if (queue_) {
        // Each document is handed over by itself, so an error with the patient's does not hold
        // back the payer's.
        for (const auto& id : {result.patientInvoiceId, result.payerInvoiceId}) {
            if (!id) continue;
            try {
                queue_->queueZatcaSubmission(*id);
            } catch (const std::exception& e) {
                result.warnings.push_back(std::string("تعذّر تسليم الفاتورة للفوترة الإلكترونية: ") + e.what());
            }
        }
    }
    // Runs after the commit, so no transaction stays open during the exchange and a failure cannot
    // undo the dispense. The row was committed as unconfirmed, the status confirmWasfatyReport
    // looks for, so the report can be sent again.
    if (request.wasfatyId && request.wasfatyLinked && client) {
        try {
            WasfatyService(context_).confirmWasfatyDispense(*request.wasfatyId, *client,
                                                            wasfatyDispensedItems(*request.wasfatyId, result.dispenseId));
        } catch (const StateFailure& e) {
            result.warnings.push_back(e.message());
        } catch (const std::exception& e) {
            result.warnings.push_back(e.what());
        }
    }
    return result;
}

}  // namespace tesvar
