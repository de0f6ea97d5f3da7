/*
 * Keeps the emergency board's rows and passes its reads and writes to HospitalService. Rows from
 * read() reach the board through apply(), which drops them once a newer load has begun. The writes
 * do not change the rows held here, so a new load is needed to show their effect.
 */
#include "health/hospital/emergency_board_state.h"

#include "core/state/status_colors.h"
#include "health/hospital/hospital_records.h"

namespace tesvar {

Rows EmergencyBoardState::read() const { return HospitalService(context_).listErVisits(presentOnly_); }

bool EmergencyBoardState::apply(LatestLoad::Ticket ticket, Rows rows) {
    if (!loads_.isLatest(ticket)) return false;
    rows_ = std::move(rows);
    return true;
}

bool EmergencyBoardState::mayAdmit() const { return context_.allowed(kHospitalAdmitRight); }

// The colour table is asked for "in_progress" when the status is "in_treatment"; other statuses
// are looked up as they are.
std::uint32_t EmergencyBoardState::statusChipColor(std::string_view status) {
    return statusColor(status == "in_treatment" ? std::string_view("in_progress") : status);
}

std::string EmergencyBoardState::dischargeQuestion(const Row& row) { return "خروج " + row.text("patient_name") + " من الطوارئ؟"; }

std::string EmergencyBoardState::leftQuestion(const Row& row) { return "غادر " + row.text("patient_name") + " دون علاج؟"; }

// The service checks the right and the allowed change of status, and its refusal passes through to
// the caller.
void EmergencyBoardState::setStatus(std::int64_t erVisitId, const std::string& status) const {
    HospitalService(context_).setErStatus(erVisitId, status);
}

void EmergencyBoardState::setTriage(std::int64_t erVisitId, int level) const { HospitalService(context_).setErTriage(erVisitId, level); }

std::int64_t EmergencyBoardState::registerArrival(const ErArrival& arrival) const {
    return HospitalService(context_).registerErArrival(arrival);
}

std::vector<PatientCoverage> EmergencyBoardState::coveragesToday(std::int64_t patientId) const {
    return validCoveragesToday(context_, patientId);
}

}  // namespace tesvar
