/*
 * Prepares one admission and sends it to HospitalService. load() reads the beds, doctors and
 * coverages and sets the default choices, the dialog then changes the public fields, and admit()
 * sends them as they stand. load() has to come first, because it is what fills the bed and the
 * doctor.
 */
#include "health/hospital/admission_state.h"

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

AdmissionState::AdmissionState(HealthContext context, std::int64_t patientId, std::string patientName,
                               std::optional<std::int64_t> wishedBed, std::optional<std::int64_t> erVisitId)
    : context_(std::move(context)),
      patientId_(patientId),
      patientName_(std::move(patientName)),
      wishedBed_(wishedBed),
      erVisitId_(erVisitId) {
    if (erVisitId_) admitType = "emergency";
}

std::optional<std::pair<std::int64_t, std::string>> AdmissionState::emergencyPatient(const HealthContext& context,
                                                                                     std::int64_t erVisitId) {
    const Rows rows = context.db().query(
        "SELECT e.patient_id, p.name FROM er_visits e JOIN patients p ON p.id = e.patient_id WHERE e.id = ?", {erVisitId});
    if (rows.empty()) return std::nullopt;
    return std::pair{rows.front().integer("patient_id"), rows.front().text("name")};
}

std::string AdmissionState::load() {
    HospitalService service(context_);
    freeBeds_ = service.listFreeBeds();
    doctors_ = service.listDoctors();
    coverages_ = validCoveragesToday(context_, patientId_);
    // The lists are already replaced when a refusal is returned, but the choices below are not
    // touched yet.
    if (freeBeds_.empty()) return std::string(kNoFreeBeds);
    if (doctors_.empty()) return std::string(kDefineDoctorsFirst);
    bedId = freeBeds_.front().integer("id");
    // The wished bed wins only if it is still among the free ones; otherwise the first free bed
    // stays chosen.
    for (const Row& bed : freeBeds_)
        if (wishedBed_ && bed.integer("id") == *wishedBed_) bedId = wishedBed_;
    doctor = doctors_.front();
    coverageId = primaryCoverageId(coverages_);
    return {};
}

// The text is trimmed first, so " 7 " gives 7. "-1" and "100001" give none, while "0" and "100000"
// are accepted; the upper bound also keeps the cast to int in range.
std::optional<int> AdmissionState::parseExpectedDays(const std::string& text) {
    const auto n = parseIntOrNull(utf8::trim(text));
    if (!n || *n < 0 || *n > 100000) return std::nullopt;
    return static_cast<int>(*n);
}

std::int64_t AdmissionState::admit() const {
    HospitalService service(context_);
    // A missing doctor goes out as a default Doctor and a missing bed as id 0.
    const Doctor chosen = doctor.value_or(Doctor());
    std::optional<std::string> why;
    if (const std::string t(utf8::trim(reason)); !t.empty()) why = t;
    // The emergency route passes the visit's id in place of the patient, the coverage and the
    // admission type.
    if (erVisitId_)
        return service.admitFromEmergency(*erVisitId_, bedId.value_or(0), chosen, why, context_.userId,
                                          parseExpectedDays(expectedDays));
    AdmissionRequest request;
    request.admitType = admitType;
    request.bedId = bedId.value_or(0);
    request.coverageId = coverageId;
    request.doctor = chosen;
    request.patientId = patientId_;
    request.reason = why;
    request.userId = context_.userId;
    request.expectedDays = parseExpectedDays(expectedDays);
    return service.admitPatient(request);
}

}  // namespace tesvar
