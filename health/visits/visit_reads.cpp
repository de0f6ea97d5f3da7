/*
 * Lists a date's visits and their billing counts, and cancels a visit that is still waiting. The
 * two reads are separate queries over the same date, and a caller can join them by visit id. The
 * billing read has no filter on visit type, so its map can hold ids that the visit list leaves
 * out. The cancel tests its right first, lets one conditional update decide, and queries again
 * only to choose the refusal text.
 */
#include "health/visits/visit_reads.h"

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// Spliced into the SQL text as a constant, never bound, so only fixed literals belong here.
constexpr std::string_view kOwnScreenTypes = "('inpatient', 'physio', 'surgery')";

}  // namespace

// The joins to patients and doctors are inner, so a visit whose patient or doctor row is gone does
// not appear. Equal queue numbers fall back to the id, which keeps the order stable between two
// reads.
std::vector<DayVisit> visitsOfDay(const HealthContext& context, std::string_view date) {
    const Rows rows = context.db().query(
        std::string("SELECT v.id, v.patient_id, v.doctor_id, v.coverage_id, v.visit_date, v.queue_no, v.status, v.visit_type, "
                    "p.name AS patient_name, p.file_no, d.name AS doctor_name FROM visits v "
                    "JOIN patients p ON p.id = v.patient_id JOIN doctors d ON d.id = v.doctor_id "
                    "WHERE v.visit_date = ? AND v.visit_type NOT IN ") +
            std::string(kOwnScreenTypes) + " ORDER BY v.queue_no, v.id",
        {std::string(date)});
    std::vector<DayVisit> out;
    out.reserve(rows.size());
    for (const Row& row : rows) {
        DayVisit v;
        v.id = row.integer("id");
        v.patientId = row.integer("patient_id");
        v.doctorId = row.integer("doctor_id");
        // NULL and 0 both mean a visit without coverage, so neither reaches the caller as an id.
        if (!row["coverage_id"].isNull() && row.integer("coverage_id") != 0) v.coverageId = row.integer("coverage_id");
        v.visitDate = row.text("visit_date");
        v.queueNo = static_cast<int>(row.integer("queue_no"));
        v.status = row.text("status");
        v.visitType = row.text("visit_type");
        v.patientName = row.text("patient_name");
        v.fileNo = row.text("file_no");
        v.doctorName = row.text("doctor_name");
        out.push_back(std::move(v));
    }
    return out;
}

// The counts are subqueries, not joins, so they do not multiply each other: two bills and three
// open orders give {2, 3}. A visit with neither still gets an entry, {0, 0}.
std::map<std::int64_t, VisitBillingState> visitBillingStates(const HealthContext& context, std::string_view date) {
    const Rows rows = context.db().query(
        "SELECT v.id, (SELECT COUNT(*) FROM clinic_bills b WHERE b.visit_id = v.id AND b.status <> 'cancelled') AS bills, "
        "(SELECT COUNT(*) FROM visit_orders o WHERE o.visit_id = v.id AND o.bill_id IS NULL AND o.status <> 'cancelled') "
        "AS open_orders FROM visits v WHERE v.visit_date = ?",
        {std::string(date)});
    std::map<std::int64_t, VisitBillingState> out;
    for (const Row& row : rows)
        out[row.integer("id")] = {static_cast<int>(row.integer("bills")), static_cast<int>(row.integer("open_orders"))};
    return out;
}

void cancelReceptionVisit(const HealthContext& context, std::int64_t visitId) {
    context.requirePermission("clinic.reception");
    DataGateway& db = context.db();
    // One statement: a bill written by the cashier between a check and the update cannot slip through.
    const std::int64_t changed = db.execute(
        "UPDATE visits SET status = 'cancelled' WHERE id = ? AND status = 'waiting' AND NOT EXISTS "
        "(SELECT 1 FROM clinic_bills WHERE visit_id = ? AND status <> 'cancelled')",
        {visitId, visitId});
    // The audit is written only when the row really changed.
    if (changed == 1) {
        context.writeAudit("cancel", "visits", visitId, "cancelled at the reception");
        return;
    }
    // The update does not say which condition failed, so the bill is looked for again. A visit id
    // that does not exist ends in the not-waiting refusal.
    if (queryInt(db, "SELECT COUNT(*) FROM clinic_bills WHERE visit_id = ? AND status <> 'cancelled'", {visitId}) > 0)
        throw BusinessRuleError(std::string(kVisitHasBill));
    throw BusinessRuleError(std::string(kVisitNotWaiting));
}

}  // namespace tesvar
