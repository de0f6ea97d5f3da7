/*
 * Seeds a company database with the rows a visit needs before it can be billed, then adds
 * services, visits and orders on request. The constructor's order matters because later rows take
 * ids from earlier ones: payer before policy, policy before class, and patient and class before
 * the coverage. The three builders write their rows by SQL and return the new id, which a test
 * passes on from service and visit to order.
 */
#include "health/tests/billing_fixture.h"

#include "database/gateway/data_gateway.h"

namespace tesvar::testing {

BillingClinic::BillingClinic(const Options& options) {
    file.addStandardChart();
    if (options.warehouse) file.db().execute("INSERT INTO warehouses (code, name) VALUES ('W1', 'المستودع الرئيسي')");
    doctor = file.addDoctor({});
    patient = file.addPatient("1001");
    file.db().execute("UPDATE patients SET name = 'منى', mobile = '0500000001' WHERE id = ?", {patient});
    if (options.payerAccount) payerPartner = file.addPartner("INS-1", "customer", "121");
    // Without the account payerPartner stays 0, so the payer gets an empty optional instead of a
    // partner id of 0.
    payer = file.addPayer({.partnerId = options.payerAccount ? std::optional<std::int64_t>(payerPartner) : std::nullopt});
    policy = file.addPolicy(payer);
    klass = file.addClass(policy, {.copayPct = options.copayPct, .annualLimit = options.annualLimit});
    coverage = file.addCoverage({.patientId = patient, .payerId = payer, .policyId = policy, .classId = klass});
    file.db().execute("UPDATE patient_coverages SET member_no = 'M-77' WHERE id = ?", {coverage});
    consultation = addService("CON", 200);
}

std::int64_t BillingClinic::addService(const std::string& code, double price, double vatRate, const std::string& category) {
    const std::int64_t item = file.addItem("SRV-" + code, "service");
    return file.db().execute(
        "INSERT INTO service_catalog (code, name, category, price, vat_rate, item_id, is_active) VALUES (?, ?, ?, ?, ?, ?, 1)",
        {code, "خدمة " + code, category, price, vatRate, item});
}

std::int64_t BillingClinic::addVisit(bool insured, const std::string& status) {
    const std::int64_t id = file.db().execute(
        "INSERT INTO visits (patient_id, doctor_id, visit_date, coverage_id, status, visit_type, queue_no) "
        "VALUES (?, ?, '2025-06-15', ?, ?, 'new', ?)",
        {patient, doctor, insured ? Value(coverage) : Value(), status, ++queue_});
    // The visit number is derived from the row's id, so it needs a second statement after the
    // insert: id 7 becomes V7.
    file.db().execute("UPDATE visits SET visit_no = ? WHERE id = ?", {"V" + std::to_string(id), id});
    return id;
}

std::int64_t BillingClinic::addOrder(std::int64_t visitId, std::int64_t serviceId, double qty, std::optional<double> unitPrice,
                                     std::optional<std::string> toothNo) {
    // The optional itself is tested, not its value, so an explicit price of 0 is kept and only a
    // missing one is read from the catalogue.
    const double price = unitPrice ? *unitPrice : queryDouble(file.db(), "SELECT price FROM service_catalog WHERE id = ?", {serviceId});
    return file.db().execute("INSERT INTO visit_orders (visit_id, service_id, qty, unit_price, tooth_no) VALUES (?, ?, ?, ?, ?)",
                             {visitId, serviceId, qty, price, toothNo});
}

void BillingClinic::makeCitizen(const std::string& idNo) {
    file.db().execute("UPDATE patients SET nationality = 'سعودي', id_type = 'national', id_no = ? WHERE id = ?", {idNo, patient});
}

}  // namespace tesvar::testing
