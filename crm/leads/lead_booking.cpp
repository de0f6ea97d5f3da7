/*
 * Turns a lead into a booked appointment within one transaction. The lead row is read first, and
 * its source and campaign ids are held for the later writes. The patient is settled next, because
 * the booking, the lead update and the activity entry all need the patient's id. The appointment's
 * id then goes back into the lead and the contact log.
 */
#include "crm/leads/lead_booking.h"

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "crm/leads/lead_list.h"
#include "crm/leads/lead_store.h"
#include "database/gateway/data_gateway.h"
#include "health/clinic/patient_store.h"
#include "health/reception/appointment_service.h"

namespace tesvar {

std::string leadBookingStartDate(std::string_view preferredDate, std::string_view today) {
    // Dates of the same ten-character form sort as text in calendar order, so nothing is parsed:
    // with today "2024-03-10", "2024-03-05" gives today and "2024-03-12" is kept.
    if (preferredDate.size() != 10 || preferredDate < today) return std::string(today);
    return std::string(preferredDate);
}

std::int64_t bookLeadAppointment(const CrmContext& context, const LeadBooking& booking) {
    context.requirePermission("clinic.appointments");
    DataGateway& db = context.db();
    const HealthContext health = context.healthContext();
    return db.transaction([&]() -> std::int64_t {
        const Rows rows = db.query("SELECT * FROM leads WHERE id = ?", {booking.leadId});
        if (rows.empty()) throw BusinessRuleError(std::string(kLeadNotFound));
        const Lead lead{rows.front()};
        if (lead.status() == "booked") throw BusinessRuleError(std::string(kLeadAlreadyBooked));
        const Value sourceId = lead.row["source_id"];
        const Value campaignId = lead.row["campaign_id"];

        std::optional<std::int64_t> patientId = lead.leadPatientId();
        // The lead's own patient wins; the mobile is looked up only when patient_id is null or
        // zero. The source and campaign are written only for a newly created patient, so an
        // existing file keeps its own.
        if (!patientId) patientId = findPatientIdByMobile(db, lead.mobile());
        if (!patientId) {
            Patient patient;
            patient.name = lead.name();
            patient.mobile = lead.mobile();
            patientId = PatientStore(health).savePatient(patient);
            // Where the new patient came from stays with the file for the source and campaign reports.
            db.execute("UPDATE patients SET source_id = ?, campaign_id = ? WHERE id = ?", {sourceId, campaignId, *patientId});
        }

        // Service "A" and source "B" give "A · B"; one alone has no separator, and none at all is
        // passed as no notes.
        std::string notes;
        for (const std::string& part : {lead.service(), lead.row.text("source")})
            if (!part.empty()) notes += (notes.empty() ? "" : " · ") + part;
        const std::int64_t appointmentId = AppointmentService(health).bookAppointment(
            booking.date, booking.doctor, notes.empty() ? std::nullopt : std::optional<std::string>(notes), *patientId,
            booking.time, context.userId, "leads");
        db.execute("UPDATE appointments SET campaign_id = ? WHERE id = ?", {campaignId, appointmentId});

        // One reading of the clock serves the lead and the log entry, so their times agree.
        // COALESCE keeps an earlier first contact.
        const std::string now = context.nowIso();
        db.execute(
            "UPDATE leads SET status = 'booked', stage = 'booked', lost_reason = NULL, patient_id = ?, "
            "appointment_id = ?, handled_by = ?, handled_at = ?, last_contact_at = ?, "
            "first_contact_at = COALESCE(first_contact_at, ?) WHERE id = ?",
            {*patientId, appointmentId, context.userId, now, now, now, booking.leadId});
        db.execute(
            "INSERT INTO crm_activities (lead_id, patient_id, kind, note, outcome, ref_type, ref_id, user_id, at) "
            "VALUES (?, ?, 'booked', ?, 'booked', 'appointment', ?, ?, ?)",
            {booking.leadId, *patientId, "حجز موعد " + booking.date + " " + booking.time, appointmentId,
             context.userId, now});
        return appointmentId;
    });
}

}  // namespace tesvar
