#include "health/insurance/nphies/nphies_service.h"

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

std::optional<std::int64_t> idOrNone(const Value& value) {
    if (value.isNull()) return std::nullopt;
    return toIntOrZero(value);
}

}  // namespace

Row withColumn(const Row& row, const std::string& column, Value value) {
    auto columns = std::make_shared<Row::Columns>(row.columns());
    std::vector<Value> values = row.values();
    for (std::size_t i = 0; i < columns->size(); ++i)
        if ((*columns)[i] == column) {
            values[i] = std::move(value);
            return Row(std::move(columns), std::move(values));
        }
    columns->push_back(column);
    values.push_back(std::move(value));
    return Row(std::move(columns), std::move(values));
}

NphiesService::NphiesService(HealthContext context) : context_(std::move(context)) {}

FhirMessageBuilder NphiesService::makeBuilder(const NphiesSettings& settings, RandomBytesSource random) const {
    return FhirMessageBuilder(settings.providerIdentity(), context_.now(), std::move(random));
}

Row NphiesService::requireRow(std::string_view sql, const Args& args) {
    Rows rows = context_.db().query(sql, args);
    if (rows.empty()) throw NphiesException(kNphiesRowNotFound);
    return std::move(rows.front());
}

CoverageParties NphiesService::loadCoverageParties(std::int64_t coverageId) {
    CoverageParties out;
    out.coverage = requireRow(
        "SELECT c.*, i.policy_no, k.name AS class_name FROM patient_coverages c LEFT JOIN insurance_policies i ON "
        "i.id = c.policy_id LEFT JOIN policy_classes k ON k.id = c.class_id WHERE c.id = ?",
        {coverageId});
    out.patient = requireRow("SELECT * FROM patients WHERE id = ?", {out.coverage["patient_id"]});
    out.payer = requireRow("SELECT * FROM payers WHERE id = ?", {out.coverage["payer_id"]});
    return out;
}

std::optional<Row> NphiesService::loadVisitDoctor(std::optional<std::int64_t> visitId, const NphiesSettings& settings) {
    if (!visitId) return std::nullopt;
    const Rows rows = context_.db().query(
        "SELECT d.*, c.specialty AS clinic_specialty FROM visits v JOIN doctors d ON d.id = v.doctor_id LEFT JOIN "
        "clinics c ON c.id = v.clinic_id WHERE v.id = ?",
        {*visitId});
    if (rows.empty()) return std::nullopt;
    const Row& doctor = rows.front();
    return withColumn(doctor, "practice_code", settings.practiceCodeFor(doctor.optionalText("clinic_specialty")));
}

std::optional<Row> NphiesService::loadVisitRow(std::optional<std::int64_t> visitId) {
    if (!visitId) return std::nullopt;
    Rows rows = context_.db().query("SELECT * FROM visits WHERE id = ?", {*visitId});
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

FhirJson NphiesService::buildClaimMessage(const NphiesSettings& settings, FhirMessageBuilder& builder, std::int64_t claimId) {
    DataGateway& db = context_.db();
    const Row claim = requireRow("SELECT * FROM claims WHERE id = ?", {claimId});
    const CoverageParties parties = loadCoverageParties(toIntOrZero(claim["coverage_id"]));
    const std::optional<std::int64_t> visitId = idOrNone(claim["visit_id"]);
    ClaimMessageParts parts{.claimType = claim.text("claim_type"),
                            .coverage = parties.coverage,
                            .doctor = loadVisitDoctor(visitId, settings),
                            .diagnoses = db.query("SELECT * FROM claim_diagnoses WHERE claim_id = ? ORDER BY seq", {claimId}),
                            .resourceId = "cl-" + std::to_string(claimId),
                            .identifierValue = claim.text("claim_no"),
                            .items = db.query("SELECT * FROM claim_items WHERE claim_id = ? ORDER BY seq", {claimId}),
                            .patient = parties.patient,
                            .payer = parties.payer,
                            .use = "claim",
                            .visit = loadVisitRow(visitId)};
    if (const std::optional<std::int64_t> authId = idOrNone(claim["prior_auth_id"])) {
        const Rows auth = db.query("SELECT payer_ref FROM prior_auths WHERE id = ?", {*authId});
        if (!auth.empty()) parts.preAuthRef = auth.front().optionalText("payer_ref");
    }
    const FhirJson focus = builder.buildClaim(parts);
    std::vector<FhirJson> further = {builder.buildProviderOrganization(), builder.buildPayerOrganization(parties.payer),
                                     builder.buildPatient(parties.patient),
                                     builder.buildCoverage(parties.coverage, parties.payer)};
    if (parts.doctor) further.push_back(builder.buildPractitioner(*parts.doctor));
    if (parts.visit) further.push_back(builder.buildEncounter(*parts.visit, parts.use));
    return builder.buildMessageBundle("claim-request", focus, further, parties.payer.text("nphies_id"));
}

FhirJson NphiesService::buildPriorAuthMessage(const NphiesSettings& settings, FhirMessageBuilder& builder,
                                              std::int64_t priorAuthId) {
    DataGateway& db = context_.db();
    const Row auth = requireRow("SELECT * FROM prior_auths WHERE id = ?", {priorAuthId});
    const CoverageParties parties = loadCoverageParties(toIntOrZero(auth["coverage_id"]));
    const std::optional<std::int64_t> visitId = idOrNone(auth["visit_id"]);
    // The whole amount is asked of the payer, without tax. The item's own columns are named one by one: with
    // "i.*" its empty std_code would come first and hide the catalogue's code that stands in for it.
    Rows items = db.query(
        "SELECT i.id, i.prior_auth_id, i.order_id, i.service_id, i.qty, i.amount, i.approved_qty, i.approved_amount, "
        "i.status, i.reason_code, s.std_system, COALESCE(i.std_code, s.std_code) AS std_code, s.name AS display, o.tooth_no, "
        "i.amount AS net, 0 AS vat, 0 AS patient_share, i.amount AS payer_share, CASE WHEN i.qty > 0 THEN i.amount / "
        "i.qty ELSE i.amount END AS unit_price FROM prior_auth_items i JOIN service_catalog s ON s.id = i.service_id "
        "LEFT JOIN visit_orders o ON o.id = i.order_id WHERE i.prior_auth_id = ? ORDER BY i.id",
        {priorAuthId});
    Rows diagnoses;
    std::string claimType = "professional";
    if (visitId) {
        diagnoses = db.query("SELECT * FROM visit_diagnoses WHERE visit_id = ? ORDER BY is_primary DESC, id", {*visitId});
        const Rows specialty = db.query(
            "SELECT c.specialty FROM visits v LEFT JOIN clinics c ON c.id = v.clinic_id WHERE v.id = ?", {*visitId});
        const std::string s = specialty.empty() ? std::string() : specialty.front().text("specialty");
        if (s == "dental") claimType = "oral";
        else if (s == "eye") claimType = "vision";
    }
    ClaimMessageParts parts{.claimType = claimType,
                            .coverage = parties.coverage,
                            .doctor = loadVisitDoctor(visitId, settings),
                            .diagnoses = std::move(diagnoses),
                            .resourceId = "pa-" + std::to_string(priorAuthId),
                            .identifierValue = auth.text("auth_no"),
                            .items = std::move(items),
                            .patient = parties.patient,
                            .payer = parties.payer,
                            .use = "preauthorization",
                            .visit = loadVisitRow(visitId),
                            .supportingInfo = auth.optionalText("justification")};
    const FhirJson focus = builder.buildClaim(parts);
    std::vector<FhirJson> further = {builder.buildProviderOrganization(), builder.buildPayerOrganization(parties.payer),
                                     builder.buildPatient(parties.patient),
                                     builder.buildCoverage(parties.coverage, parties.payer)};
    if (parts.doctor) further.push_back(builder.buildPractitioner(*parts.doctor));
    if (parts.visit) further.push_back(builder.buildEncounter(*parts.visit, parts.use));
    return builder.buildMessageBundle("priorauth-request", focus, further, parties.payer.text("nphies_id"));
}

FhirJson NphiesService::buildEligibilityMessage(FhirMessageBuilder& builder, std::int64_t coverageId,
                                                std::string_view serviceDate) {
    const CoverageParties parties = loadCoverageParties(coverageId);
    return tesvar::buildEligibilityMessage(builder, parties.coverage, parties.patient, parties.payer, serviceDate,
                                           context_.now());
}

}  // namespace tesvar
