/*
 * Gathers the rows behind one printed claim or approval form. Two entry points, one for a prior
 * authorisation and one for a claim, read their own record, items and diagnoses and settle the
 * form date and approval number. Both then hand over to loadClaimFormData, which adds the visit,
 * vitals, medicines, settings, patient and coverage. The free functions turn stored values into
 * form text and need no database.
 */
#include "health/insurance/claim_forms.h"

#include <cstdio>
#include <utility>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/claim_records.h"

namespace tesvar {

namespace {

// Null, zero and negative ids all count as no link, so callers test one optional instead of
// looking up a row that such an id cannot name.
std::optional<std::int64_t> idOrNone(const Value& value) {
    if (value.isNull()) return std::nullopt;
    const std::int64_t id = toIntOrZero(value);
    if (id <= 0) return std::nullopt;
    return id;
}

// "yyyy-MM-dd" (a longer text is cut to its date) as year, month and day; none for anything else.
struct CivilDate {
    int year = 0, month = 0, day = 0;
};
std::optional<CivilDate> parseDate(std::string_view text) {
    // The length is tested first, which keeps the fixed positions read here and below, up to 9,
    // inside the text.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // A time may follow the date only after "T" or a space: "2024-05-01T10:30" passes,
    // "2024-05-012" does not.
    if (text.size() > 10 && text[10] != 'T' && text[10] != ' ') return std::nullopt;
    // Relies on the digit check above: "2024" builds up as 2, 20, 202, 2024.
    const auto number = [&text](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
        return v;
    };
    CivilDate d{number(0, 4), number(5, 2), number(8, 2)};
    // Digits in the right places can still name no day, as in "2023-02-30".
    if (!isCalendarDay(d.year, d.month, d.day)) return std::nullopt;
    return d;
}

}  // namespace

std::string claimFormVisitType(std::string_view type) {
    static constexpr std::pair<std::string_view, std::string_view> types[]{
        {"new", "New / جديدة"}, {"follow_up", "Follow-up / مراجعة"}, {"emergency", "Emergency / طارئة"}};
    for (const auto& [code, text] : types)
        if (code == type) return std::string(text);
    return std::string(type);
}

std::string claimFormGender(std::string_view gender) {
    if (gender == "M" || gender == "male") return "Male / ذكر";
    if (gender == "F" || gender == "female") return "Female / أنثى";
    return std::string(gender);
}

std::string claimFormValue(const Value& value) {
    if (value.isNull()) return {};
    const std::string text = value.toText();
    return text == "null" ? std::string() : text;
}

std::string formPatientAge(std::string_view birthDate, std::string_view formDate, std::string_view today) {
    const std::optional<CivilDate> birth = parseDate(birthDate);
    if (!birth) return {};
    std::optional<CivilDate> reference = parseDate(formDate);
    if (!reference) reference = parseDate(today);
    if (!reference) return {};
    int age = reference->year - birth->year;
    // The year difference counts a birthday not yet reached, so one is taken off: born 2000-06-15,
    // the age is 23 on 2024-06-14 and 24 a day later.
    if (reference->month < birth->month || (reference->month == birth->month && reference->day < birth->day)) --age;
    return std::to_string(age);
}

// The result of db() is dropped; the call is there so that a missing database fails at
// construction and not at the first query. It goes through the member because the parameter has
// been moved from.
ClaimFormLoader::ClaimFormLoader(HealthContext context) : context_(std::move(context)) { context_.db(); }

Row ClaimFormLoader::queryFirstRow(std::string_view sql, const Args& args) {
    Rows rows = context_.db().query(sql, args);
    // An empty row has size 0, which is how the loaders below recognise a record that is not
    // there.
    if (rows.empty()) return Row();
    return std::move(rows.front());
}

std::map<std::string, std::string> ClaimFormLoader::loadFormSettings() {
    std::map<std::string, std::string> out;
    // A key with no row in settings is absent from the map, so readers must allow for a missing
    // entry.
    for (const Row& r : context_.db().query(
             "SELECT k, v FROM settings WHERE k IN ('company.name', 'company.vat_no', 'nphies.provider_id', "
             "'nphies.provider_name', 'company.phone')"))
        out[r.text("k")] = r.text("v");
    return out;
}

ClaimFormData ClaimFormLoader::loadPriorAuthFormData(std::int64_t priorAuthId) {
    DataGateway& db = context_.db();
    const Row auth = queryFirstRow("SELECT * FROM prior_auths WHERE id = ?", {priorAuthId});
    if (auth.size() == 0) throw std::runtime_error(kPriorAuthNotFound);
    // The item's own code wins over the catalogue's. The unit price is derived: 150 for a quantity
    // of 3 gives 50, and a quantity of 0 takes the amount itself, which avoids dividing by zero.
    // An item needs its catalogue row to be listed, but one without an order stays, with no tooth
    // number.
    Rows items = db.query(
        "SELECT COALESCE(i.std_code, s.std_code) AS code, s.name AS display, i.qty, CASE WHEN i.qty > 0 THEN i.amount / "
        "i.qty ELSE i.amount END AS unit_price, i.amount AS net, o.tooth_no, s.category FROM prior_auth_items i JOIN "
        "service_catalog s ON s.id = i.service_id LEFT JOIN visit_orders o ON o.id = i.order_id WHERE i.prior_auth_id = ? "
        "ORDER BY i.id",
        {priorAuthId});
    const std::optional<std::int64_t> visitId = idOrNone(auth["visit_id"]);
    std::string formDate;
    if (visitId) formDate = queryFirstRow("SELECT visit_date FROM visits WHERE id = ?", {*visitId}).text("visit_date");
    else formDate = leadingDatePart(auth["requested_at"].loose(), context_.today());
    // One dental service is enough to make the whole request dental.
    const bool dental = std::any_of(items.begin(), items.end(), [](const Row& r) { return r.text("category") == "dental"; });
    Rows diagnoses;
    if (visitId)
        diagnoses = db.query("SELECT code, display, is_primary FROM visit_diagnoses WHERE visit_id = ? ORDER BY is_primary DESC, id",
                             {*visitId});
    // Only the payer's reference is passed as the approval number here; the request's own number
    // already goes as the form's reference.
    return loadClaimFormData(auth.text("auth_no"), auth.optionalText("payer_ref"), idOrNone(auth["coverage_id"]), formDate,
                             dental, std::move(diagnoses), std::move(items), auth.integer("patient_id"), visitId);
}

ClaimFormData ClaimFormLoader::loadClaimFormDataForClaim(std::int64_t claimId) {
    DataGateway& db = context_.db();
    const Row claim = queryFirstRow("SELECT * FROM claims WHERE id = ?", {claimId});
    if (claim.size() == 0) throw std::runtime_error(kClaimNotFound);
    const std::optional<std::int64_t> visitId = idOrNone(claim["visit_id"]);
    const std::string formDate =
        visitId ? queryFirstRow("SELECT visit_date FROM visits WHERE id = ?", {*visitId}).text("visit_date")
                : leadingDatePart(claim["created_at"].loose(), context_.today());
    std::optional<std::string> approvalNo;
    if (const auto authId = idOrNone(claim["prior_auth_id"])) {
        const Row auth = queryFirstRow("SELECT payer_ref, auth_no FROM prior_auths WHERE id = ?", {*authId});
        // The payer's reference is preferred; our own authorisation number stands in when the
        // payer gave none.
        approvalNo = auth.optionalText("payer_ref");
        if (!approvalNo && auth.size() > 0) approvalNo = auth.optionalText("auth_no");
    }
    // The form is the claim's sending by hand: the items a follow-up claims again are on that claim's form.
    Rows items = db.query("SELECT std_code AS code, display, qty, unit_price, net, tooth_no FROM claim_items i WHERE claim_id = ? AND " +
                              sqlItemInSending() + " ORDER BY seq",
                          {claimId, claim.integer("resubmission")});
    // A claim keeps its own diagnoses, so these come from it and not from the visit, and a
    // correction made on the claim reaches the form.
    Rows diagnoses = db.query(
        "SELECT code, display, is_primary FROM claim_diagnoses WHERE claim_id = ? ORDER BY is_primary DESC, seq", {claimId});
    return loadClaimFormData(claim.text("claim_no"), approvalNo, idOrNone(claim["coverage_id"]), formDate,
                             claim.text("claim_type") == "oral", std::move(diagnoses), std::move(items),
                             claim.integer("patient_id"), visitId);
}

ClaimFormData ClaimFormLoader::loadClaimFormData(std::string refNo, std::optional<std::string> approvalNo,
                                                 std::optional<std::int64_t> coverageId, std::string formDate, bool dental,
                                                 Rows diagnoses, Rows items, std::int64_t patientId,
                                                 std::optional<std::int64_t> visitId) {
    DataGateway& db = context_.db();
    ClaimFormData out;
    // Without a visit, its row, the vitals and the medicines stay empty.
    if (visitId) {
        out.visit = queryFirstRow(
            "SELECT v.*, d.name AS doctor_name, d.specialty, d.license_no, c.name AS clinic_name FROM visits v LEFT JOIN "
            "doctors d ON d.id = v.doctor_id LEFT JOIN clinics c ON c.id = v.clinic_id WHERE v.id = ?",
            {*visitId});
        // The highest id wins, so a visit measured several times shows its last entered vitals.
        out.vitals = queryFirstRow("SELECT * FROM visit_vitals WHERE visit_id = ? ORDER BY id DESC LIMIT 1", {*visitId});
        out.medications = db.query(
            "SELECT l.* FROM prescription_lines l JOIN prescriptions p ON p.id = l.prescription_id WHERE p.visit_id = ? "
            "ORDER BY l.id",
            {*visitId});
    }
    // Must run before the items are moved into the result. A tooth number on any item selects the
    // dental form even when the caller passed false, as for a "professional" claim with one tooth
    // entered.
    const bool tooth = std::any_of(items.begin(), items.end(), [](const Row& r) { return !r.text("tooth_no").empty(); });
    out.formKind = dental || tooth ? "dcaf" : "ucaf";
    out.refNo = std::move(refNo);
    out.formDate = std::move(formDate);
    out.approvalNo = std::move(approvalNo);
    out.settings = loadFormSettings();
    out.patient = queryFirstRow("SELECT * FROM patients WHERE id = ?", {patientId});
    // The payer is required by the join, so a card whose payer row is gone gives an empty
    // coverage; the policy and class may be missing without losing the card.
    if (coverageId)
        out.coverage = queryFirstRow(
            "SELECT c.*, y.name AS payer_name, y.nphies_id, p.policy_no, p.holder_name, k.name AS class_name FROM "
            "patient_coverages c JOIN payers y ON y.id = c.payer_id LEFT JOIN insurance_policies p ON p.id = c.policy_id "
            "LEFT JOIN policy_classes k ON k.id = c.class_id WHERE c.id = ?",
            {*coverageId});
    out.diagnoses = std::move(diagnoses);
    out.items = std::move(items);
    return out;
}

}  // namespace tesvar
