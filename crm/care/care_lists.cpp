/*
 * Each call runs one SELECT and returns the gateway's rows as they are; the caller supplies the
 * day, period or current time as text, so no clock is read here.
 */
#include "crm/care/care_lists.h"

#include <string>

#include "database/gateway/data_gateway.h"

namespace tesvar {

Rows listCareFeedback(DataGateway& gateway, std::string_view from, std::string_view to) {
    // Cutting the stamp to its first ten characters keeps the whole `to` day: a rating from 18:20
    // that day still counts. The left joins keep ratings without a matching patient or doctor.
    return gateway.query(
        "SELECT f.*, p.name AS patient_name, p.file_no, d.name AS doctor_name FROM crm_feedback f "
        "LEFT JOIN patients p ON p.id = f.patient_id LEFT JOIN doctors d ON d.id = f.doctor_id "
        "WHERE substr(f.created_at, 1, 10) BETWEEN ? AND ? ORDER BY f.created_at DESC, f.id DESC",
        {from, to});
}

Rows listVisitsAwaitingFeedback(DataGateway& gateway, std::string_view today) {
    // One rating of any date takes the visit off the list.
    return gateway.query(
        "SELECT v.id, v.visit_no, v.patient_id, p.name AS patient_name, p.mobile AS patient_mobile, d.name AS doctor_name "
        "FROM visits v JOIN patients p ON p.id = v.patient_id LEFT JOIN doctors d ON d.id = v.doctor_id "
        "WHERE v.visit_date = ? AND v.status IN ('done', 'billed') AND v.visit_type NOT IN ('inpatient', 'physio', 'surgery') "
        "AND NOT EXISTS (SELECT 1 FROM crm_feedback f WHERE f.visit_id = v.id) ORDER BY v.queue_no, v.id",
        {today});
}

Rows listCareComplaints(DataGateway& gateway, std::string_view filter, std::string_view now, std::string_view from,
                        std::string_view to) {
    std::string sql =
        "SELECT c.*, p.name AS patient_name, p.file_no, u.full_name AS assignee FROM crm_complaints c "
        "LEFT JOIN patients p ON p.id = c.patient_id LEFT JOIN users u ON u.id = c.assigned_to WHERE ";
    Args args;
    if (filter == "all") {
        sql += "substr(c.opened_at, 1, 10) BETWEEN ? AND ?";
        args = {from, to};
    } else if (filter == "overdue") {
        // Strict comparison: a complaint due exactly at `now` is not overdue, nor is one with a
        // null due_at.
        sql += "c.status IN ('open', 'in_progress', 'escalated') AND c.due_at < ?";
        args = {now};
    } else {
        // Any unrecognised filter also lands here.
        sql += "c.status IN ('open', 'in_progress', 'escalated')";
    }
    // Sorting precedes the limit, so the oldest openings are dropped.
    sql += " ORDER BY c.opened_at DESC, c.id DESC LIMIT 2000";
    return gateway.query(sql, args);
}

}  // namespace tesvar
