/*
 * Fills a test company's tables with plain SQL, so a test can begin from any state without running
 * the CRM's own actions. The builders write their values as given and return the new row's id,
 * except the opt-out, which returns nothing. All work on the one database behind db(), so rows
 * that refer to others need those ids first: add the patient, then pass its id to a task or a
 * complaint.
 */
#include "crm/testing/crm_fixture.h"

namespace tesvar::testing {

// The rights are handed to the base fixture's context() unchanged, absent ones included; only the
// wrapping is done here.
CrmContext CrmCompany::crmContext(std::optional<std::set<std::string>> rights) const {
    return CrmContext{context(std::move(rights))};
}

// The password_hash is the same fixed text for every user; the flag is stored as 1 or 0.
std::int64_t CrmCompany::addUser(const std::string& username, const std::string& fullName, bool active) {
    return db().execute("INSERT INTO users (username, password_hash, full_name, is_active) VALUES (?, 'x', ?, ?)",
                        {username, fullName, active ? 1 : 0});
}

// The file number comes from the row count: with three patients present the next is "P-4". Numbers
// stay distinct as long as patients are only added, not deleted in between.
std::int64_t CrmCompany::addNamedPatient(const std::string& name, const std::string& mobile) {
    const std::int64_t n = queryInt(db(), "SELECT COUNT(*) FROM patients") + 1;
    return db().execute("INSERT INTO patients (file_no, name, mobile) VALUES (?, ?, ?)",
                        {"P-" + std::to_string(n), name, mobile});
}

// Numbered like the patients, but the count takes in partners of every kind, so the codes of
// customers may skip numbers. An empty phone is bound as a default Value, not as empty text.
std::int64_t CrmCompany::addContactPartner(const std::string& name, const std::string& mobile, const std::string& phone) {
    const std::int64_t n = queryInt(db(), "SELECT COUNT(*) FROM partners") + 1;
    return db().execute("INSERT INTO partners (code, name, kind, mobile, phone) VALUES (?, ?, 'customer', ?, ?)",
                        {"CRM-" + std::to_string(n), name, mobile, phone.empty() ? Value() : Value(phone)});
}

std::int64_t CrmCompany::addGuest(const std::string& name, const std::string& mobile) {
    return db().execute("INSERT INTO htl_guests (name, mobile) VALUES (?, ?)", {name, mobile});
}

std::int64_t CrmCompany::addPilgrim(const std::string& name, const std::string& mobile) {
    return db().execute("INSERT INTO umr_pilgrims (name, mobile) VALUES (?, ?)", {name, mobile});
}

// The values follow the column list, not the field order of LeadRow, where origin stands last; a
// new column must be added at the same place in both lists. The module is fixed to 'clinic'.
std::int64_t CrmCompany::addLead(const LeadRow& row) {
    return db().execute(
        "INSERT INTO leads (origin, ext_id, received_at, name, mobile, status, stage, patient_id, partner_id, module) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'clinic')",
        {row.origin, row.extId, row.receivedAt, row.name, row.mobile, row.status, row.stage, row.patientId,
         row.partnerId});
}

// Reads the lead back as it now stands, for checking what an action changed. An unknown id gives
// an empty Row instead of an error.
Row CrmCompany::lead(std::int64_t id) {
    const Rows rows = db().query("SELECT * FROM leads WHERE id = ?", {id});
    return rows.empty() ? Row() : rows.front();
}

// Status and due date are free, so a done or long overdue task can be made directly. created_at is
// fixed at 1 June 2025, two weeks before the default due date, and does not follow a different
// dueDate.
std::int64_t CrmCompany::addTaskRow(const TaskRow& row) {
    return db().execute(
        "INSERT INTO crm_tasks (kind, title, due_date, status, priority, assigned_to, patient_id, lead_id, "
        "contact_type, contact_id, dedupe_key, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '2025-06-01T08:00:00')",
        {row.kind, row.title, row.dueDate, row.status, row.priority, row.assignedTo, row.patientId, row.leadId,
         row.contactType, row.contactId, row.dedupeKey});
}

// The arguments come in a different order from the columns: kind and time first here, patient and
// lead first in the table.
std::int64_t CrmCompany::addActivity(const std::string& kind, const std::string& at, std::optional<std::int64_t> patientId,
                                     std::optional<std::int64_t> leadId, std::optional<std::string> contactType,
                                     std::optional<std::int64_t> contactId) {
    return db().execute(
        "INSERT INTO crm_activities (patient_id, lead_id, kind, at, contact_type, contact_id) VALUES (?, ?, ?, ?, ?, ?)",
        {patientId, leadId, kind, at, contactType, contactId});
}

std::int64_t CrmCompany::addComplaint(const std::string& subject, const std::string& status, const std::string& openedAt,
                                      std::optional<std::string> dueAt, std::optional<std::int64_t> patientId) {
    const std::int64_t id = db().execute(
        "INSERT INTO crm_complaints (subject, status, opened_at, due_at, patient_id) VALUES (?, ?, ?, ?, ?)",
        {subject, status, openedAt, dueAt, patientId});
    // The ticket number is built from the id, which exists only after the insert, so it needs a
    // second statement: id 7 becomes "C7". The id is kept beforehand because it, not the update's
    // result, is returned.
    db().execute("UPDATE crm_complaints SET ticket_no = 'C' || id WHERE id = ?", {id});
    return id;
}

// The score is not checked against a range here.
std::int64_t CrmCompany::addFeedback(std::int64_t patientId, int nps, const std::string& createdAt,
                                     std::optional<std::int64_t> visitId) {
    return db().execute("INSERT INTO crm_feedback (visit_id, patient_id, nps, created_at) VALUES (?, ?, ?, ?)",
                        {visitId, patientId, nps, createdAt});
}

// Points are stored with their sign, so a negative value makes a deduction.
std::int64_t CrmCompany::addLoyalty(std::int64_t patientId, double points, const std::string& reason,
                                    const std::string& createdAt) {
    return db().execute("INSERT INTO crm_loyalty (patient_id, points, reason, created_at) VALUES (?, ?, ?, ?)",
                        {patientId, points, reason, createdAt});
}

void CrmCompany::addOptOut(const std::string& mobile, const std::string& reason) {
    // With OR REPLACE a row that clashes with a unique key takes the old one's place, so opting
    // the same number out twice does not fail. The number is stored exactly as passed.
    db().execute("INSERT OR REPLACE INTO crm_optouts (mobile, at, reason) VALUES (?, '2025-06-01T08:00:00', ?)",
                 {mobile, reason});
}

}  // namespace tesvar::testing
