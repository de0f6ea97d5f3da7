#pragma once
// The one booking of an appointment for a lead, whichever screen asks (the web leads list or the pipeline):
// the lead's patient (its own, the active patient of its mobile, or a new file carrying the lead's source and
// campaign), the appointment through the reception's booking (its leave and taken-time checks and the unique
// slot index) with the lead's campaign, the lead moved to "booked" on both sides and a "booked" entry in the
// contact log, all in one transaction: a refusal leaves no patient, appointment or lead change behind.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crm/store/crm_context.h"
#include "health/clinic/clinic_records.h"

namespace tesvar {

inline constexpr std::string_view kLeadAlreadyBooked = "حُجز له من قبل";

struct LeadBooking {
    std::int64_t leadId = 0;
    Doctor doctor;
    std::string date, time;  // "yyyy-MM-dd", "HH:mm"
};

// The appointment's id. Needs "clinic.appointments"; "المسجل غير موجود", "حُجز له من قبل", and the booking's
// own refusals ("الطبيب في إجازة في هذا اليوم", "هذا الموعد محجوز").
std::int64_t bookLeadAppointment(const CrmContext& context, const LeadBooking& booking);

// The booking dialog's first date: the lead's preferred date unless it is empty or before today.
std::string leadBookingStartDate(std::string_view preferredDate, std::string_view today);

}  // namespace tesvar
