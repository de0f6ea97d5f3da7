#pragma once
// Pricing and posting of one pharmacy dispense: an external sale, a clinic prescription ("RX") or a Wasfaty
// e-prescription.
//
// The quote prices the lines at the items' level-1 prices and splits them between the patient and the
// insurance payer. The posting turns the quote into up to two sales documents: the patient's share, and the
// payer's share on credit to the insurer's customer partner. It also writes the dispense row and its lines,
// recomputes the prescription's status, leaves a draft pharmacy claim for the payer's share, records the
// track-and-trace events of the scanned packs and closes the Wasfaty row locally.
//
// All of it is one gateway transaction, so a failure at any step leaves none of it and a document number
// drawn in the attempt is given back. Everything the posting can refuse is checked before the first write.
// Only the report to the Wasfaty platform and the e-invoice hand-over run after the commit; neither undoes
// the dispense.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/clinic/clinic_records.h"
#include "health/common/health_context.h"
#include "health/insurance/coverage_split.h"
#include "health/insurance/insurance_records.h"
#include "health/pharmacy/dispense_lines.h"
#include "health/pharmacy/wasfaty_client.h"
#include "health/visits/visit_service.h"
#include "inventory/catalogue/gs1_pack.h"

namespace tesvar {

class EInvoiceQueue;

// The right that posts a dispense, and the one that reports it to Wasfaty.
inline constexpr std::string_view kPharmacyDispenseRight = "clinic.pharmacy";
inline constexpr std::string_view kPharmacyWasfatyRight = "clinic.wasfaty";

// The prescription line is the visit's own record (the doctor's workspace writes it).
PrescriptionLine prescriptionLineFromRow(const Row& row);

struct DispensableLine {
    double dispensed = 0;  // by dispenses not cancelled
    PrescriptionLine line;
};

struct DispenseItem {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    double price = 0;    // level 1
    double taxRate = 0;  // percent
    std::string unitName;
    bool needsAuth = false;
};

struct DispenseQuote {
    std::map<std::int64_t, DispenseItem> items;
    CoverageSplit split;  // share i belongs to line i
    std::optional<Patient> patient;
    std::optional<PatientCoverage> coverage;
    std::optional<Payer> payer;
    std::optional<std::int64_t> visitId;
};

// A pack read in the dialog, with the item it was read into.
struct DispensedPack {
    DrugPack pack;
    std::int64_t itemId = 0;
};

struct PharmacyDispenseRequest {
    std::vector<DispenseRequestLine> lines;
    std::optional<std::int64_t> accountPartnerId;  // the Wasfaty account when billed to it
    std::string paymentMethod = "cash";            // "cash" or "card"
    std::optional<std::string> externalReference;  // "وصفتي " and the number
    std::optional<std::int64_t> prescriptionId;    // RX
    double paidNow = 0;
    std::vector<DispensedPack> packs;
    std::optional<std::int64_t> wasfatyId;  // the ext_prescriptions row this dispense closes
    bool wasfatyLinked = false;             // a link is set: the row stays "unconfirmed" until reported
    // Prescribed drugs (by their place in the row) given an item in the dialog: kept on the row with its
    // status, so the report, now or at a later confirmation, lists what was posted for them.
    std::map<std::size_t, std::int64_t> wasfatyDrugItems;
    // The pharmacist agreed to dispense more than a prescription line still has.
    bool overDispenseAccepted = false;
};

struct PharmacyDispenseResult {
    std::int64_t dispenseId = 0;
    std::optional<std::int64_t> patientInvoiceId, payerInvoiceId, claimId;
    // After-commit problems the user is told of: an e-invoice hand-over error, a Wasfaty report refused.
    std::vector<std::string> warnings;
};

// The question asked before dispensing more than a prescription line has left.
std::string overDispenseQuestion(double remaining);
// The note of the sales documents.
std::string pharmacyDocumentNote(std::optional<std::int64_t> prescriptionId, const std::optional<std::string>& reference);

class PharmacyPosting {
public:
    // The queue, when given, receives both sales after the commit.
    explicit PharmacyPosting(HealthContext context, EInvoiceQueue* einvoiceQueue = nullptr);

    std::vector<DispensableLine> listDispensableLines(std::int64_t prescriptionId) const;
    std::optional<DispenseItem> getDispenseItem(std::int64_t itemId) const;
    DispenseQuote quoteDispense(const std::vector<DispenseRequestLine>& lines, std::optional<std::int64_t> prescriptionId) const;
    // The patient's customer partner, made once (with its receivable account) and kept in patients.partner_id;
    // partner and link are written in one transaction.
    std::int64_t patientPartnerId(Patient& patient) const;

    // Posts the dispense (see the file comment). Refusals are BusinessRuleError or StateFailure; the file is
    // then unchanged. With a client and a Wasfaty row, the report is sent after the commit; its failure is a
    // warning and leaves the row "unconfirmed".
    PharmacyDispenseResult postPharmacyDispense(const PharmacyDispenseRequest& request, const WasfatyClient* client = nullptr) const;

    // What a Wasfaty report of the dispense lists: per prescribed drug the quantity posted for its item, from
    // the dispense's stored lines; drugs with none are left out.
    std::vector<WasfatyDispenseItem> wasfatyDispensedItems(std::int64_t wasfatyId, std::int64_t dispenseId) const;
    // The confirm button of an "unconfirmed" row: reports again what its dispense posted (clinic.wasfaty).
    void confirmWasfatyReport(std::int64_t wasfatyId, const WasfatyClient& client) const;

private:
    // Both run inside the posting from what it read before its first write and what it is writing: on the
    // data server a transaction's reads do not see its own writes.
    void updatePrescriptionStatus(std::int64_t prescriptionId, const std::vector<DispensableLine>& before,
                                  const std::vector<DispenseRequestLine>& lines) const;
    std::int64_t createPharmacyClaim(const DispenseQuote& quote, const std::vector<DispenseRequestLine>& lines) const;

    HealthContext context_;
    EInvoiceQueue* queue_;
};

}  // namespace tesvar
